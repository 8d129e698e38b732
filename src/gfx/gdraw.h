// Dynamic vertex and index pools: ring-like write-only buffers that hand out
// consecutive ranges with no-overwrite locks and start again from 0 with a
// discarding lock when full or when a scene begins. RIra owns one of each;
// other subsystems make their own. On top of RIra's pools, the immediate
// primitives of all 2-D drawing: lines, lists, strips and fans of
// pre-transformed vertices, indexed triangles and textured rectangles; when a
// pool cannot take them they are drawn from the caller's memory.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

// The pre-transformed vertex of the immediate primitives (FVF 0x2C4).
struct GScreenVertex
{
    float x, y;  // pixels
    float z;  // 0 to 1
    float rhw;
    uint32_t diffuse;  // ARGB
    uint32_t specular;
    float tu0, tv0;
    float tu1, tv1;
};
static_assert(sizeof(GScreenVertex) == 40, "one vertex of the pools is 40 bytes");

enum : DWORD { GSCREEN_FVF = 0x2C4 };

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

// Every call draws with the material and states selected before, except the
// lines, which select the draw material (or built-in material 1 without depth
// test and write) themselves. Points are {x, y}.
int gdraw_Line(const int32_t* p0, const int32_t* p1);
int gdraw_LineXY(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int gdraw_LineTo(const int32_t* p);
int gdraw_LineToXY(int32_t x, int32_t y);
int gdraw_MoveTo(const int32_t* p);
int gdraw_MoveToXY(int32_t x, int32_t y);
// type: D3DPT_LINELIST to D3DPT_TRIANGLEFAN. 0 when drawn through the pool,
// else the result of drawing from memory.
int gdraw_Primitive(int type, const GScreenVertex* vertices, int32_t count);
// Triangle lists, strips and fans with 16-bit indices into the vertices.
int gdraw_IndexedPrimitive(int type, const GScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t indexCount);
// Rectangles {left, top, right, bottom}: texture coordinates and pixels. 0.
int gdraw_TexturedRect(const float* texRect, const float* screenRect);
