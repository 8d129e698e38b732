#include "testfs.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string test_MakeTempDir(const char* name)
{
    fs::path p = fs::current_path() / "tmp" / name;
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p, ec);
    return p.string();
}

std::string test_ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool test_WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

bool test_FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}
