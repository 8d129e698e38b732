/*
 * Runs the dynamic vertex and index pools and draws the immediate 2-D primitives from them. Both
 * pool classes are thin wrappers over PoolLock, PoolUnlock and PoolRelease, which keep the
 * position of the next free element. A pool draw locks a range, copies its vertices, unlocks,
 * binds the buffer and draws from the start element the lock returned. A pool allows one open lock
 * at a time, and Create must have succeeded before a lock can.
 */
#include "gfx/gdraw.h"

#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"

static VertexPool s_vertexPool;
static IndexPool s_indexPool;

VertexPool* gdraw_VertexPool()
{
    return &s_vertexPool;
}

IndexPool* gdraw_IndexPool()
{
    return &s_indexPool;
}

// The ring logic both pool kinds share; `size` is the element size in bytes.
template <class Pool>
static int PoolLock(Pool* p, int32_t size, int32_t count, int rest, int32_t* countOut, int32_t* start, void** data)
{
    // Cleared before any test, so a failed lock leaves the caller a null pointer.
    if (data)
        *data = nullptr;
    // A count above the capacity could not fit even after a restart, so it is refused at once.
    if (p->locked || (!rest && (count > p->capacity || count < 0)))
        return -1;
    if (!p->buffer)
        return -1;
    // No-overwrite promises the driver that ranges already handed out stay untouched. That holds
    // because next moves past each range until a discarding lock supplies fresh storage.
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // LockRest never hands out a tail of fewer than 16 elements.
    int restart = rest ? (p->discardNext || p->capacity < p->next + 16) : (p->discardNext || p->next + count > p->capacity);
    // With capacity 1600 and next 1590, a lock of 10 still fits but one of 20 restarts at 0. For
    // LockRest, next 1584 leaves exactly 16 elements and goes on; 1585 restarts.
    int32_t next = restart ? 0 : p->next;
    if (rest)
        count = p->capacity - next;
    BYTE* bytes = nullptr;
    if (restart)
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    if (p->buffer->Lock((UINT)(next * size), (UINT)(count * size), &bytes, flags) != D3D_OK || !bytes)
        return -1;
    // Cleared only after the lock has worked, so a failed discard is asked for again next time.
    if (restart)
        p->discardNext = 0;
    p->lastCount = count;
    p->next = next + count;
    p->locked = 1;
    if (start)
        *start = next;
    if (countOut)
        *countOut = count;
    if (data)
        *data = bytes;
    return 0;
}

template <class Pool>
static int PoolUnlock(Pool* p, int32_t used)
{
    if (!p->locked || !p->buffer)
        return -1;
    // Gives the unused tail back: a lock of 100 at 200 moves next to 300, and 30 used sets it to
    // 230. A used count below 0 or above the range leaves the whole range taken.
    if (used < p->lastCount && used >= 0)
        p->next -= p->lastCount - used;
    // Cleared before the result of the buffer's Unlock is known, so a failure there does not block
    // later locks.
    p->locked = 0;
    return p->buffer->Unlock() == D3D_OK ? 0 : -1;
}

template <class Pool>
static int PoolRelease(Pool* p, int category, int32_t bytes)
{
    // Without a buffer nothing was booked, so the memory count is left alone and a repeated
    // release only returns -1.
    if (!p->buffer)
        return -1;
    ghw_SubMemory(category, bytes);
    p->buffer->Release();
    p->buffer = nullptr;
    p->locked = 0;
    return 0;
}

VertexPool::VertexPool() : buffer(nullptr), capacity(0), stride(0), next(0), locked(0), discardNext(0), lastCount(0)
{
}

int VertexPool::Create(DWORD fvf, int32_t elementStride, int32_t count)
{
    Release();  // a second Create would otherwise lose the buffer and its bytes
    // Overwritten only after Release, which works out the bytes to take off from the old capacity
    // and stride.
    stride = elementStride;
    capacity = count;
    next = 0;
    locked = 0;
    // The first lock of a new buffer discards, whatever the position.
    discardNext = 1;
    buffer = nullptr;
    IDirect3DDevice8* dev = ghw_GetDevice();
    // On failure the buffer stays null: Lock then returns -1, and gdraw_Primitive and its like
    // draw from the caller's memory.
    if (!dev || count <= 0 || elementStride <= 0 ||
        dev->CreateVertexBuffer((UINT)(count * elementStride), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, fvf,
                                D3DPOOL_DEFAULT, &buffer) != D3D_OK) {
        buffer = nullptr;
        return -1;
    }
    ghw_AddMemory(8, count * elementStride);
    return 0;
}

int VertexPool::Release()
{
    return PoolRelease(this, 8, capacity * stride);
}

int VertexPool::Lock(int32_t count, int32_t* start, void** data)
{
    return PoolLock(this, stride, count, 0, nullptr, start, data);
}

// Takes everything up to the end. Finish with UnlockUsed to hand back what was not filled; a plain
// Unlock leaves next at the capacity, so the next lock starts over from 0.
int VertexPool::LockRest(int32_t* count, int32_t* start, void** data)
{
    return PoolLock(this, stride, 0, 1, count, start, data);
}

int VertexPool::Unlock()
{
    // Passing the full count means nothing is given back.
    return PoolUnlock(this, lastCount);
}

int VertexPool::UnlockUsed(int32_t used)
{
    return PoolUnlock(this, used);
}

IndexPool::IndexPool() : buffer(nullptr), capacity(0), next(0), locked(0), discardNext(0), lastCount(0) {}

// Works as VertexPool::Create with a fixed element of two bytes: 8192 indices book 16384 bytes.
int IndexPool::Create(int32_t count)
{
    Release();
    capacity = count;
    next = 0;
    locked = 0;
    discardNext = 1;
    buffer = nullptr;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev || count <= 0 ||
        dev->CreateIndexBuffer((UINT)(count * 2), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                               D3DPOOL_DEFAULT, &buffer) != D3D_OK) {
        buffer = nullptr;
        return -1;
    }
    ghw_AddMemory(9, count * 2);
    return 0;
}

int IndexPool::Release()
{
    return PoolRelease(this, 9, capacity * 2);
}

int IndexPool::Lock(int32_t count, int32_t* start, void** data)
{
    return PoolLock(this, 2, count, 0, nullptr, start, data);
}

int IndexPool::LockRest(int32_t* count, int32_t* start, void** data)
{
    return PoolLock(this, 2, 0, 1, count, start, data);
}

int IndexPool::Unlock()
{
    return PoolUnlock(this, lastCount);
}

int IndexPool::UnlockUsed(int32_t used)
{
    return PoolUnlock(this, used);
}

// ---- immediate primitives ---------------------------------------------------------------------------
enum { VERTEX_BYTES = (int)sizeof(GScreenVertex) };

// Bound again for each pool draw, because DrawPrimitiveUP leaves stream 0 unset. In Direct3D 8 an
// FVF code is set through SetVertexShader.
static void UsePool(IDirect3DDevice8* d)
{
    d->SetVertexShader(GSCREEN_FVF);
    d->SetStreamSource(0, s_vertexPool.buffer, VERTEX_BYTES);
}

// Incomplete primitives are dropped: 7 vertices make 2 listed triangles or 5 in a strip. Short
// strips give 0 or less (2 vertices give 0, none give -2), so callers test for more than 0.
int32_t gdraw_PrimitiveCount(int type, int32_t count)
{
    switch (type) {
    case D3DPT_LINELIST:
        return count / 2;
    case D3DPT_LINESTRIP:
        return count - 1;
    case D3DPT_TRIANGLELIST:
        return count / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count - 2;
    default:
        return -1;
    }
}

// Line types give -1, and gdraw_IndexedPrimitive then draws nothing.
static int IndexedCount(int type, int32_t indexCount)
{
    if (type == D3DPT_TRIANGLELIST)
        return indexCount / 3;
    if (type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN)
        return indexCount - 2;
    return -1;
}

int gdraw_MoveTo(const int32_t* p)
{
    return gdraw_MoveToXY(p[0], p[1]);
}

int gdraw_MoveToXY(int32_t x, int32_t y)
{
    GhwDrawSettings.penX = x;
    GhwDrawSettings.penY = y;
    return 0;
}

// Leaves the pen at the second point, so gdraw_LineTo calls chain into a polyline.
int gdraw_LineXY(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    int32_t start = 0;
    void* data = nullptr;
    int locked = s_vertexPool.Lock(2, &start, &data) == 0 && data;
    if (locked) {
        const GhwSettings& g = GhwDrawSettings;
        // rhw is 1 as the points are already in pixels. The first texture coordinate runs from 0
        // to 1, which stretches a textured draw material along the line.
        GScreenVertex v[2] = {
            {(float)x0, (float)y0, g.drawDepth, 1.0f, g.drawColor, 0, 0.0f, 0.0f, 0.0f, 0.0f},
            {(float)x1, (float)y1, g.drawDepth, 1.0f, g.drawColor, 0, 1.0f, 0.0f, 0.0f, 0.0f},
        };
        memcpy(data, v, sizeof(v));
    }
    // The draw material is used with its own states; only the built-in one has depth test and
    // write switched off here.
    if (GhwDrawSettings.drawMaterial)
        gmat_Select(GhwDrawSettings.drawMaterial, 0);
    else
        gmat_Select(ghw_GetStdMaterial(1), GMAT_NOZTEST | GMAT_NOZWRITE);
    if (locked) {
        s_vertexPool.Unlock();
        if (d) {
            UsePool(d);
            d->DrawPrimitive(D3DPT_LINELIST, (UINT)start, 1);
        }
    }
    gdraw_MoveToXY(x1, y1);
    return 0;
}

int gdraw_Line(const int32_t* p0, const int32_t* p1)
{
    return gdraw_LineXY(p0[0], p0[1], p1[0], p1[1]);
}

int gdraw_LineTo(const int32_t* p)
{
    return gdraw_LineXY(GhwDrawSettings.penX, GhwDrawSettings.penY, p[0], p[1]);
}

int gdraw_LineToXY(int32_t x, int32_t y)
{
    return gdraw_LineXY(GhwDrawSettings.penX, GhwDrawSettings.penY, x, y);
}

int gdraw_Primitive(int type, const GScreenVertex* vertices, int32_t count)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d || !vertices || count < 0)
        return -1;
    const int32_t prims = gdraw_PrimitiveCount(type, count);
    int32_t start = 0;
    void* data = nullptr;
    if (s_vertexPool.Lock(count, &start, &data) == 0) {
        if (!data)
            return -1;
        memcpy(data, vertices, (size_t)count * VERTEX_BYTES);
        // Before the draw, since a vertex buffer must not be drawn from while it is locked.
        s_vertexPool.Unlock();
        UsePool(d);
        if (prims > 0)
            d->DrawPrimitive((D3DPRIMITIVETYPE)type, (UINT)start, (UINT)prims);
        return 0;
    }
    d->SetVertexShader(GSCREEN_FVF);
    if (prims <= 0)
        return 0;
    // Reached only when the pool gave no range; here the result of the draw is passed on.
    return d->DrawPrimitiveUP((D3DPRIMITIVETYPE)type, (UINT)prims, vertices, VERTEX_BYTES) == D3D_OK ? 0 : -1;
}

int gdraw_IndexedPrimitive(int type, const GScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t indexCount)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d || !vertices || !indices || vertexCount < 0 || indexCount < 0)
        return -1;
    const int32_t prims = IndexedCount(type, indexCount);
    int32_t vstart = 0, istart = 0;
    void* vdata = nullptr;
    void* idata = nullptr;
    const int vlocked = s_vertexPool.Lock(vertexCount, &vstart, &vdata) == 0;
    // The index pool is tried only once the vertices have their range, so a failure leaves at most
    // the vertex lock to undo.
    const int ilocked = vlocked && s_indexPool.Lock(indexCount, &istart, &idata) == 0;
    if (vlocked && ilocked && vdata && idata) {
        memcpy(vdata, vertices, (size_t)vertexCount * VERTEX_BYTES);
        memcpy(idata, indices, (size_t)indexCount * 2);
        s_vertexPool.Unlock();
        s_indexPool.Unlock();
        UsePool(d);
        // The base vertex is added to each index, so the caller's indices are copied unchanged:
        // index 2 with vstart 300 reads vertex 302.
        d->SetIndices(s_indexPool.buffer, (UINT)vstart);
        if (prims > 0)
            d->DrawIndexedPrimitive((D3DPRIMITIVETYPE)type, 0, (UINT)vertexCount, (UINT)istart, (UINT)prims);
        return 0;
    }
    // The vertex range stays used; the pools stay usable.
    if (vlocked)
        s_vertexPool.Unlock();
    if (ilocked)
        s_indexPool.Unlock();
    d->SetVertexShader(GSCREEN_FVF);
    if (prims <= 0)
        return 0;
    return d->DrawIndexedPrimitiveUP((D3DPRIMITIVETYPE)type, 0, (UINT)vertexCount, (UINT)prims, indices,
                                     D3DFMT_INDEX16, vertices, VERTEX_BYTES) == D3D_OK
               ? 0
               : -1;
}

// Returns 0 even when nothing can be drawn. Both texture coordinate sets get the same values, and
// the pixel rectangle {10, 20, 110, 70} becomes a strip of two triangles from (10,20) to (110,70).
int gdraw_TexturedRect(const float* t, const float* s)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d || !t || !s)
        return 0;
    const GhwSettings& g = GhwDrawSettings;
    const float z = g.drawDepth;
    const uint32_t c = g.drawColor, spec = 0xFF000000u;
    // Strip order: top left, top right, bottom left, bottom right.
    const GScreenVertex v[4] = {
        {s[0], s[1], z, 1.0f, c, spec, t[0], t[1], t[0], t[1]},
        {s[2], s[1], z, 1.0f, c, spec, t[2], t[1], t[2], t[1]},
        {s[0], s[3], z, 1.0f, c, spec, t[0], t[3], t[0], t[3]},
        {s[2], s[3], z, 1.0f, c, spec, t[2], t[3], t[2], t[3]},
    };
    int32_t start = 0;
    void* data = nullptr;
    if (s_vertexPool.Lock(4, &start, &data) == 0) {
        if (data) {
            memcpy(data, v, sizeof(v));
            s_vertexPool.Unlock();
            UsePool(d);
            d->DrawPrimitive(D3DPT_TRIANGLESTRIP, (UINT)start, 2);
            return 0;
        }
        s_vertexPool.Unlock();
    }
    d->SetVertexShader(GSCREEN_FVF);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, VERTEX_BYTES);
    return 0;
}
