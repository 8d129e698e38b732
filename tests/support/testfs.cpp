/*
 * Gives tests disposable folders, whole-file access, and helpers for child processes and ports.
 * Folders are made under the process's current working folder, which test_EnterBuiltDataDir
 * changes, so the order of calls decides where later folders and relative paths land. The working
 * folder and KVQ_HOME belong to the whole process, and nothing here puts them back.
 */
#include "testfs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../../tools/toolsupport.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

std::string test_MakeTempDir(const char* name)
{
    std::string dir = (fs::current_path() / "tmp" / name).string();
    tool_FreshDir(dir);
    return dir;
}

// The built files lie one level above KVQ_TOOLS_DIR. The loop stops at the first missing name,
// with the names before it already copied; a copy that fails for another reason throws.
static std::string CopyBuilt(std::initializer_list<const char*> names, const fs::path& dir)
{
    for (const char* name : names) {
        fs::path from = fs::path(KVQ_TOOLS_DIR) / ".." / name;
        if (!fs::exists(from)) return from.string();
        fs::copy_file(from, dir / name, fs::copy_options::overwrite_existing);
    }
    return "";
}

std::string test_CopyBuiltData(std::initializer_list<const char*> names)
{
    const std::string missing = CopyBuilt(names, fs::current_path());
    plat_ForgetFileIndex();
    return missing;
}

std::string test_EnterBuiltDataDir(std::initializer_list<const char*> names)
{
    // current_test_info() is null while no test is running, so this belongs in SetUp or a test
    // body.
    std::string dir = test_MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string missing = CopyBuilt(names, dir);
    if (!missing.empty()) return missing;
    // Runs keep the settings' display and detail levels: the marker file
    // skips the video test (a test of the video test removes it).
    if (!test_WriteFile(dir + "/_VIDTEST.TXT", "")) return dir + "/_VIDTEST.TXT";
    // Entered last, so an early return leaves the working folder as it was. From here on
    // test_MakeTempDir("x") makes "tmp/x" inside this folder.
    fs::current_path(dir);
    plat_ForgetFileIndex();
    return "";
}

std::string test_MakeHome()
{
    std::string dir = test_MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    setenv("KVQ_HOME", dir.c_str(), 1);
    plat_AddDataFolder(dir.c_str());
    return dir;
}

std::string test_ReadFile(const std::string& path)
{
    std::string bytes;
    if (!tool_ReadFile(path.c_str(), &bytes)) return "";
    return bytes;
}

bool test_WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    fs::path p(path);
    // The error code is not looked at: if the folder could not be made, opening the file fails
    // below.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

bool test_FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string test_DevNullProblem()
{
    struct stat st;
    if (stat("/dev/null", &st) != 0) return "/dev/null is missing on this machine";
    if (!S_ISCHR(st.st_mode)) return "/dev/null is not a character device on this machine (was it replaced?)";
    if (major(st.st_rdev) != 1 || minor(st.st_rdev) != 3) return "/dev/null is not the null device (1,3)";
    return "";
}

std::vector<std::string> test_WriteLeftovers(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 7 && n.compare(n.size() - 7, 7, ".kvqtmp") == 0) out.push_back(n);
    }
    return out;
}

std::string test_Hex(const char* hex)
{
    std::string out;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'  ? c - 'a' + 10
            : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                    : -1;
    };
    // A pair must be two adjacent digits. "1 23" gives the one byte 0x23: the lone 1 has no
    // partner and is stepped over like the space. A digit at the very end meets the terminator as
    // its partner and is dropped too.
    for (const char* p = hex; *p;) {
        int hi = digit(p[0]);
        int lo = hi < 0 ? -1 : digit(p[1]);
        if (hi < 0 || lo < 0) {
            p++;
            continue;
        }
        out.push_back((char)(hi * 16 + lo));
        p += 2;
    }
    return out;
}

std::string test_RunTool(const std::string& args, int* status)
{
    std::string cmd = std::string(KVQ_TOOLS_DIR) + "/" + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    // pclose gives a wait status, not the bare exit code: on Linux a tool that exits with 1 gives
    // 256. -1 also stands for a shell that could not be started.
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    *status = p ? pclose(p) : -1;
    return out;
}

void test_DieWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request was made.
    if (getppid() == 1) _exit(1);
}

int test_FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a {};
    // The port stays 0, so bind lets the system choose one and getsockname reads it back. Closing
    // the socket frees the port for the caller but does not reserve it.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, (sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}
