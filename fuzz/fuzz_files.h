// Set-up shared by the fuzz targets of the file readers: the program heaps,
// made once, and a scratch folder outside the working folder where each
// input is written as a file for the readers that take file names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/sys.h"
#include "platform/files/files.h"

inline std::string& fuzz_ScratchPath()
{
    static std::string dir;
    return dir;
}

inline void fuzz_RemoveScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(fuzz_ScratchPath(), ec);
}

inline const std::string& fuzz_ScratchDir()
{
    std::string& dir = fuzz_ScratchPath();
    if (dir.empty()) {
        char tmpl[] = "/tmp/kvqfuzz.XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made || plat_AddDataFolder(made) != 0)
            abort();
        dir = made;
        atexit(fuzz_RemoveScratch);
        SysSettings.mainHeapSize = 96u << 20;
        SysSettings.tempHeapSize = 2u << 20;
        SysSettings.sysHeapSize = 1u << 20;
        if (mem_CreateMain() != 0 || mem_CreateTemp() != 0 || mem_CreateSys() != 0)
            abort();
    }
    file_Reset();
    return dir;
}

// Writes the input to name in the scratch folder; its full path.
inline std::string fuzz_WriteInput(const char* name, const uint8_t* data, size_t size)
{
    std::string path = fuzz_ScratchDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    return path;
}
