#include "gfx/gdraw.h"

#include "gfx/ghw.h"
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
    if (data)
        *data = nullptr;
    if (p->locked || (!rest && (count > p->capacity || count < 0)))
        return -1;
    if (!p->buffer)
        return -1;
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // LockRest never hands out a tail of fewer than 16 elements.
    int restart = rest ? (p->discardNext || p->capacity < p->next + 16) : (p->discardNext || p->next + count > p->capacity);
    int32_t next = restart ? 0 : p->next;
    if (rest)
        count = p->capacity - next;
    BYTE* bytes = nullptr;
    if (restart)
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    if (p->buffer->Lock((UINT)(next * size), (UINT)(count * size), &bytes, flags) != D3D_OK || !bytes)
        return -1;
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
    if (used < p->lastCount && used >= 0)
        p->next -= p->lastCount - used;
    p->locked = 0;
    return p->buffer->Unlock() == D3D_OK ? 0 : -1;
}

template <class Pool>
static int PoolRelease(Pool* p, int category, int32_t bytes)
{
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
    stride = elementStride;
    capacity = count;
    next = 0;
    locked = 0;
    discardNext = 1;
    buffer = nullptr;
    IDirect3DDevice8* dev = ghw_GetDevice();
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

int VertexPool::LockRest(int32_t* count, int32_t* start, void** data)
{
    return PoolLock(this, stride, 0, 1, count, start, data);
}

int VertexPool::Unlock()
{
    return PoolUnlock(this, lastCount);
}

int VertexPool::UnlockUsed(int32_t used)
{
    return PoolUnlock(this, used);
}

IndexPool::IndexPool() : buffer(nullptr), capacity(0), next(0), locked(0), discardNext(0), lastCount(0) {}

int IndexPool::Create(int32_t count)
{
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
