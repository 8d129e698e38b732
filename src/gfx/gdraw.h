// Dynamic vertex and index pools: ring-like write-only buffers that hand out
// consecutive ranges with no-overwrite locks and start again from 0 with a
// discarding lock when full or when a scene begins. RIra owns one of each;
// other subsystems make their own.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

class VertexPool
{
public:
    VertexPool();
    int Create(DWORD fvf, int32_t stride, int32_t count);
    int Release();
    int Lock(int32_t count, int32_t* start, void** data);
    int LockRest(int32_t* count, int32_t* start, void** data);
    int Unlock();
    int UnlockUsed(int32_t used);

    IDirect3DVertexBuffer8* buffer;
    int32_t capacity;
    int32_t stride;
    int32_t next;
    int32_t locked;
    int32_t discardNext;
    int32_t lastCount;
};

class IndexPool
{
public:
    IndexPool();
    int Create(int32_t count);
    int Release();
    int Lock(int32_t count, int32_t* start, void** data);
    int LockRest(int32_t* count, int32_t* start, void** data);
    int Unlock();
    int UnlockUsed(int32_t used);

    IDirect3DIndexBuffer8* buffer;
    int32_t capacity;
    int32_t next;
    int32_t locked;
    int32_t discardNext;
    int32_t lastCount;
};

// RIra's own pools: 1600 pre-transformed 40-byte vertices (FVF 0x2C4) and 8192
// 16-bit indices, made by ghw_Init and after every reset.
VertexPool* gdraw_VertexPool();
IndexPool* gdraw_IndexPool();
