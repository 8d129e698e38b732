// The AI vehicle tests' definition files: a ".aip" written in the keyed
// form the game reads (the head and the scrambled text), by the library's
// own writer.
#pragma once
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/testfs.h"

inline bool aivtest_WriteKeyed(const std::string& path, const std::string& plain)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    const bool ok = cfg_BuildKeyedDef(plain.data(), plain.size(), DEFKEY_AIDEF, &b) == 0
        && test_WriteFile(path, std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)));
    bytebuf_Release(&b);
    return ok;
}
