// Set-up shared by the fuzz targets of the file readers: the program heaps,
// made once, and a scratch folder outside the working folder where each
// input is written as a file for the readers that take file names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tools/toolsupport.h"
#include "core/mem.h"

inline const std::string& fuzz_ScratchDir()
{
    const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20))
        abort();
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

// Blocks held in the program heaps now, to show that a refused input left
// none behind.
inline int32_t fuzz_HeapBlocks()
{
    int32_t count, gaps;
    uint32_t bytes;
    mem_GetStats(&count, &bytes, &gaps);
    return count;
}
