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

// Primitives that `count` vertices of `type` make (D3DPT_LINELIST to
// D3DPT_TRIANGLEFAN), or -1 for any other type.
int32_t gdraw_PrimitiveCount(int type, int32_t count);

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

// ---- 2-D polygon clipping -----------------------------------------------------------------------
// Screen triangles clipped against one global rectangle {left, top, right,
// bottom} (edges inside). The result is an index list over the caller's
// vertices drawn as a fan; vertices the clipping makes are appended to the
// caller's array (at most 8 a triangle: keep room) unless an identical one
// from firstShared on is already there.
void gdraw_SetClipRect(const float* rect);
const float* gdraw_GetClipRect();
// Returns the indices written to out (0, 3 when wholly inside, up to 7).
int gdraw_ClipTriangle(GScreenVertex* vertices, int32_t* vertexCount, const uint16_t* triangle, uint16_t* out,
                       int32_t firstShared);
// 0 both inside, -1 both outside, 1 entering (A out, B in), 2 leaving; out
// gets the crossing vertex for 1 and 2.
int gdraw_IntersectLeft(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge);
int gdraw_IntersectRight(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge);
int gdraw_IntersectTop(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge);
int gdraw_IntersectBottom(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge);
enum { GDRAW_CLIP_SCRATCH = 32, GDRAW_CLIP_POLY = 8 };
// One pass; returns the indices written to out.
int gdraw_ClipLeft(GScreenVertex* scratch, int32_t* nextFree, int count, const uint16_t* in, uint16_t* out,
                   float edge);
int gdraw_ClipRight(GScreenVertex* scratch, int32_t* nextFree, int count, const uint16_t* in, uint16_t* out,
                    float edge);
int gdraw_ClipTop(GScreenVertex* scratch, int32_t* nextFree, int count, const uint16_t* in, uint16_t* out,
                  float edge);
int gdraw_ClipBottom(GScreenVertex* scratch, int32_t* nextFree, int count, const uint16_t* in, uint16_t* out,
                     float edge);
