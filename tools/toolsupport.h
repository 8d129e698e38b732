// What the data tools share: heaps for the game's own readers, whole-file
// reads and writes of the paths named on the command line, and the letting
// in of those paths' folders, since the game's file layer refuses absolute
// names outside its data folders.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/sys.h"
#include "platform/files/files.h"

// The three program heaps at the given sizes (bytes), unless they exist, and
// a reset file manager. Tools, tests, fuzz targets and benchmarks start so.
inline bool tool_CreateHeaps(uint32_t mainSize, uint32_t tempSize, uint32_t sysSize)
{
    if (!mem_MainHeap()->arena) {
        SysSettings.mainHeapSize = mainSize;
        SysSettings.tempHeapSize = tempSize;
        SysSettings.sysHeapSize = sysSize;
        if (mem_CreateMain() != 0 || mem_CreateTemp() != 0 || mem_CreateSys() != 0)
            return false;
    }
    file_Reset();
    return true;
}

// Heaps large enough for any archive or table a tool is given.
inline bool tool_Init()
{
    if (tool_CreateHeaps(512u << 20, 64u << 20, 64u << 20))
        return true;
    fprintf(stderr, "cannot set up the heaps\n");
    return false;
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

inline std::string& tool_ScratchPath()
{
    static std::string dir;
    return dir;
}

// Removes path and everything below it; a path that is not there is no
// error.
inline void tool_RemoveDir(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// An empty folder at path (and the folders above it): whatever stood there
// goes first. False when it cannot be made.
inline bool tool_FreshDir(const std::string& path)
{
    tool_RemoveDir(path);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

inline void tool_RemoveScratch()
{
    tool_RemoveDir(tool_ScratchPath());
}

// A fresh folder under /tmp, let into the game's file layer and removed when
// the program ends ("" when it cannot be made).
inline const std::string& tool_ScratchDir()
{
    std::string& dir = tool_ScratchPath();
    if (dir.empty()) {
        char tmpl[] = "/tmp/kvqscratch.XXXXXX";
        if (!mkdtemp(tmpl) || plat_AddDataFolder(tmpl) != 0)
            return dir;
        dir = tmpl;
        atexit(tool_RemoveScratch);
    }
    return dir;
}

inline bool tool_ReadFile(const char* path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // In blocks: a character at a time through the stream's iterators took
    // seconds for the game's 27 MB archive in the sanitizer build. The loop
    // also reads what has no size to ask for first (a pipe, a device).
    out->clear();
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        out->append(block, (size_t)in.gcount());
    return !in.bad();
}

// Through the game's writer of files for the player (plat_ReplaceBegin):
// a regular file is replaced whole by a flushed temporary file renamed over
// it, a link's target is replaced, a device or FIFO is written in place,
// anything else refused. The reason of a failure goes to stderr.
inline bool tool_WriteFile(const std::string& path, const void* data, size_t size)
{
    char why[PLAT_WRITE_ERROR];
    if (plat_WritePathReplacing(path.c_str(), data, size, why, sizeof why) == 0)
        return true;
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
    return false;
}

inline int tool_Fail(const char* tool, const std::string& message)
{
    fprintf(stderr, "%s: %s\n", tool, message.c_str());
    return 1;
}

// A write through the game's writer (plat_WriteFileReplacing) failed: the
// path and the writer's reason.
inline int tool_FailWrite(const char* tool, const std::string& path)
{
    fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), plat_LastWriteError());
    return 1;
}

// The command line of the definition tools, "info <file.def> [plain]": the
// file's game path into *path and whether it is stored plain into *plain.
// 0 to go on, else the exit code: usage()'s on a wrong form, 1 when the heaps
// cannot be made or the file cannot be read.
inline int tool_DefInfoArgs(const char* tool, int argc, char** argv, int (*usage)(), std::string* path, bool* plain)
{
    if (argc < 3 || strcmp(argv[1], "info") != 0 || (argc == 4 && strcmp(argv[3], "plain") != 0) || argc > 4)
        return usage();
    if (!tool_Init()) return 1;
    std::string bytes;
    *path = tool_GamePath(argv[2]);
    if (path->empty() || !tool_ReadFile(argv[2], &bytes))
        return tool_Fail(tool, std::string("cannot open ") + argv[2]);
    *plain = argc == 4;
    return 0;
}
