// A run-length compression plug-in for tests and fuzz targets: pairs of
// (count, byte), the compressed size given in bits as the socket layer
// expects, so compressed datagrams can be sent and expanded without the
// real plug-in.
#pragma once
#include <cstdint>
#include <cstring>

#include "net/socket.h"

inline int rletest_Init()
{
    return 0;
}

inline int rletest_Compress(const void* in, int size, void* out, int capacity)
{
    const uint8_t* p = (const uint8_t*)in;
    uint8_t* o = (uint8_t*)out;
    int n = 0;
    for (int i = 0; i < size;) {
        int run = 1;
        while (i + run < size && run < 255 && p[i + run] == p[i])
            run++;
        if (n + 2 > capacity) return -1;
        o[n++] = (uint8_t)run;
        o[n++] = p[i];
        i += run;
    }
    return n * 8;
}

inline int rletest_Expand(const void* in, int size, void* out, int capacity)
{
    const uint8_t* p = (const uint8_t*)in;
    uint8_t* o = (uint8_t*)out;
    int n = 0;
    for (int i = 0; i + 1 < size; i += 2) {
        if (n + p[i] > capacity) return -1;
        memset(o + n, p[i + 1], p[i]);
        n += p[i];
    }
    return n;
}

inline const CompressPlugin* rletest_Plugin()
{
    static const CompressPlugin plugin = { rletest_Init, rletest_Compress, rletest_Expand };
    return &plugin;
}
