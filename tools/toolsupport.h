// What the data tools share: heaps for the game's own readers, whole-file
// reads and writes of the paths named on the command line, and the letting
// in of those paths' folders, since the game's file layer refuses absolute
// names outside its data folders.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/sys.h"
#include "platform/files/files.h"

// Heaps large enough for any archive or table a tool is given.
inline bool tool_Init()
{
    SysSettings.mainHeapSize = 512u << 20;
    SysSettings.tempHeapSize = 64u << 20;
    SysSettings.sysHeapSize = 64u << 20;
    if (mem_CreateMain() != 0 || mem_CreateTemp() != 0 || mem_CreateSys() != 0) {
        fprintf(stderr, "cannot set up the heaps\n");
        return false;
    }
    file_Reset();
    return true;
}

// The absolute form of a command-line path whose folder the game's file
// layer now accepts ("" when the folder does not exist).
inline std::string tool_GamePath(const char* path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec || plat_AddDataFolder(p.parent_path().c_str()) != 0)
        return "";
    return p.string();
}

inline bool tool_ReadFile(const char* path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad();
}

inline bool tool_WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write((const char*)data, (std::streamsize)size);
    return (bool)out;
}

inline int tool_Fail(const char* tool, const std::string& message)
{
    fprintf(stderr, "%s: %s\n", tool, message.c_str());
    return 1;
}
