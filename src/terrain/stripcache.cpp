/*
 * Keeps decoded terrain tiles in Direct3D 8 buffers cut into equal slots, slot i starting at i
 * times the level's largest tile. Creation sizes and allocates the buffers of the levels present;
 * a request then matches keys to slots and decodes absent tiles over the oldest ones, and a lookup
 * only reads what requests have left. They share StripCaches, where a zero slotCount shuts a level
 * to both. A tile must be requested before it is looked up, and the buffer pointers a lookup hands
 * out go stale on release.
 */
#include "terrain/stripcache.h"

#include <cstring>

#include "gfx/ghw.h"
#include "gfx/gtex.h"

StripCacheState StripCaches;

enum
{
    MEMORY_VERTEX = 8, // the graphics layer's byte counters
    MEMORY_INDEX = 9,
};

int32_t stripcache_SlotCount(int32_t level, int32_t slotLimit, int32_t maxVertices)
{
    if (maxVertices <= 0) return 0;
    int32_t wanted = slotLimit;
    if (level < 4) {
        int32_t n = 3 << (2 * level);
        if (n < wanted) wanted = n;
    }
    int32_t slots = 0, total = 0;
    // The strict test keeps the total under 65535. With 5000 vertices a tile and a limit of 44,
    // level 1 gets its 12 slots (60000 vertices), while level 3 wants 44 and stops at 13 (65000).
    while (slots < wanted && total + maxVertices < STRIPCACHE_VERTEX_LIMIT) {
        total += maxVertices;
        slots++;
    }
    return slots;
}

// The byte counts are rebuilt from the same products CreateCache added, so the counters balance
// only while slotCount and the tile sizes stay as they were at creation.
static void ReleaseCache(TileStripCache* c)
{
    if (c->vertexBuffer) {
        ghw_SubMemory(MEMORY_VERTEX, c->slotCount * c->maxVertices * (int32_t)sizeof(LodVertex));
        c->vertexBuffer->Release();
    }
    if (c->indexBuffer) {
        ghw_SubMemory(MEMORY_INDEX, c->slotCount * c->maxIndices * 2);
        c->indexBuffer->Release();
    }
    *c = TileStripCache {};
}

static void CreateCache(int32_t level)
{
    // The record is cleared without releasing anything, so stripcache_ReleaseAll must have run
    // first or the old buffers would leak.
    TileStripCache* c = &StripCaches.caches[level];
    *c = TileStripCache {};
    c->level = level;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev || !lod_LevelPresent(level)) return;
    c->maxVertices = lod_MaxVertices(level);
    c->maxIndices = lod_MaxIndices(level);
    // D3DLOCK_NOOVERWRITE is valid only on dynamic buffers, so usage and lock flags have to change
    // together.
    int staticVB = Ghw.m_Workarounds.staticVB != 0;
    c->usage = staticVB ? (int32_t)D3DUSAGE_WRITEONLY : (int32_t)(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    c->lockFlags = staticVB ? 0 : (int32_t)D3DLOCK_NOOVERWRITE;
    int32_t slots = stripcache_SlotCount(level, StripCaches.slotLimit, c->maxVertices);
    if (slots <= 0 || c->maxIndices <= 0) {
        c->slotCount = 0;
        return;
    }
    // A zeroed slot would match a request for key 0 and pass for a decoded tile.
    for (TileStripSlot& s : c->slots)
        s.key = -1;
    int32_t vbBytes = slots * c->maxVertices * (int32_t)sizeof(LodVertex);
    int32_t ibBytes = slots * c->maxIndices * 2;
    if (dev->CreateIndexBuffer((UINT)ibBytes, (DWORD)c->usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &c->indexBuffer)
            != D3D_OK
        || dev->CreateVertexBuffer((UINT)vbBytes, (DWORD)c->usage, 0, D3DPOOL_DEFAULT, &c->vertexBuffer) != D3D_OK) {
        // Without both buffers the level has no cache and its tiles are not drawn.
        if (c->indexBuffer) c->indexBuffer->Release();
        if (c->vertexBuffer) c->vertexBuffer->Release();
        c->indexBuffer = nullptr;
        c->vertexBuffer = nullptr;
        c->slotCount = 0;
        return;
    }
    c->slotCount = slots;
    ghw_AddMemory(MEMORY_VERTEX, vbBytes);
    ghw_AddMemory(MEMORY_INDEX, ibBytes);
}

int stripcache_CreateAll(float lodFactor)
{
    // The negated test also turns NaN into 0.
    if (!(lodFactor >= 0.0f)) lodFactor = 0.0f;
    if (lodFactor > 1.0f) lodFactor = 1.0f;
    stripcache_ReleaseAll();
    StripCaches.lodFactor = lodFactor;
    // Factor 0 gives 12 slots, 0.5 gives 28 and 1 gives 44.
    StripCaches.slotLimit = 12 + (int32_t)(32.0f * lodFactor);
    if (StripCaches.slotLimit > STRIPCACHE_MAX_SLOTS) StripCaches.slotLimit = STRIPCACHE_MAX_SLOTS;
    for (int32_t L = 0; L < LOD_LEVELS; L++)
        CreateCache(L);
    return 0;
}

void stripcache_ReleaseAll()
{
    for (int32_t L = 0; L < LOD_LEVELS; L++) {
        ReleaseCache(&StripCaches.caches[L]);
        StripCaches.caches[L].level = L;
    }
}

// Buffers in the default pool do not survive a device reset. The rebuilt caches start empty and
// fill again through requests.
int stripcache_RecreateAll()
{
    return stripcache_CreateAll(StripCaches.lodFactor);
}

static TileStripCache* CacheOf(int32_t level)
{
    if (level < 0 || level >= LOD_LEVELS) return nullptr;
    TileStripCache* c = &StripCaches.caches[level];
    return c->slotCount > 0 ? c : nullptr;
}

static int32_t FindSlot(const TileStripCache* c, int32_t key)
{
    for (int32_t i = 0; i < c->slotCount; i++)
        if (c->slots[i].key == key) return i;
    return -1;
}

// Decodes a tile into a slot. A lock or decode that fails leaves the slot
// empty, so the tile is asked for again instead of drawing what the slot
// held before.
static void FillSlot(TileStripCache* c, int32_t slotIndex, int32_t key)
{
    TileStripSlot& s = c->slots[slotIndex];
    const LodLevel* lv = lod_LevelRecord(c->level);
    s = TileStripSlot {};
    s.key = -1;
    // Stamped before anything can fail, so a slot whose decode failed is not at once the oldest
    // again for the next missing tile.
    s.stamp = StripCaches.counter;

    BYTE* data = nullptr;
    UINT vbStride = (UINT)c->maxVertices * sizeof(LodVertex);
    if (c->vertexBuffer->Lock((UINT)slotIndex * vbStride, vbStride, &data, (DWORD)c->lockFlags) != D3D_OK || !data)
        return;
    // The decoder sees only the masked bits, but the slot keeps the full key, so keys that differ
    // outside the mask are cached separately.
    int32_t n = lod_DecodeVertices(lv, key & LOD_KEY_MASK, (LodVertex*)data, c->maxVertices);
    c->vertexBuffer->Unlock();
    if (n < 0) return;

    if (lod_OpenStrips(lv, key & LOD_KEY_MASK) < 0) return;
    data = nullptr;
    UINT ibStride = (UINT)c->maxIndices * 2;
    if (c->indexBuffer->Lock((UINT)slotIndex * ibStride, ibStride, &data, (DWORD)c->lockFlags) != D3D_OK || !data)
        return;
    uint16_t* out = (uint16_t*)data;
    int32_t used = 0;
    for (int32_t k = 0; k < LOD_STRIPS; k++) {
        TileStripRange& r = s.strips[k];
        // Strips are packed one behind the other: in slot 2, with 6000 indices a tile and 500
        // already used, the next starts at 12500.
        r.firstIndex = slotIndex * c->maxIndices + used;
        lod_DecodeStrip(lv, out + used, c->maxIndices - used, &r.indexCount, &r.vertexSpan, &r.kind);
        used += r.indexCount;
    }
    c->indexBuffer->Unlock();
    s.stripCount = LOD_STRIPS;
    // Written last, because the key is what makes the slot visible to FindSlot.
    s.key = key;
}

int32_t stripcache_Request(int32_t level, const int32_t* keys, int32_t keyCount, int32_t budget)
{
    TileStripCache* c = CacheOf(level);
    if (!c || !keys) return 0;
    StripCaches.counter++;
    uint32_t now = StripCaches.counter;
    for (int32_t i = 0; i < c->slotCount; i++)
        c->slots[i].used = 0;

    // Being static, the list is shared by all calls, so two requests must not overlap.
    static int32_t missing[STRIPCACHE_MAX_REQUEST];
    int32_t missingCount = 0;
    for (int32_t i = 0; i < keyCount; i++) {
        int32_t slot = FindSlot(c, keys[i]);
        if (slot >= 0) {
            c->slots[slot].used = 1;
            c->slots[slot].stamp = now;
            continue;
        }
        int32_t seen = 0;
        for (int32_t j = 0; j < missingCount && !seen; j++)
            seen = missing[j] == keys[i];
        if (!seen && missingCount < STRIPCACHE_MAX_REQUEST) missing[missingCount++] = keys[i];
    }
    // The list keeps the caller's key order, so the first keys win when the budget is short; the
    // rest must be asked for again.
    if (missingCount > budget) missingCount = budget < 0 ? 0 : budget;

    c->decodedThisCall = 0;
    for (int32_t m = 0; m < missingCount; m++) {
        int32_t oldest = 0;
        uint32_t oldestAge = 0;
        for (int32_t i = 0; i < c->slotCount; i++) {
            // Unsigned subtraction stays right when the counter wraps: now 2 and stamp 0xFFFFFFFF
            // give age 3. Slots stamped in this call have age 0, and ties go to the lowest index.
            uint32_t age = now - c->slots[i].stamp;
            if (i == 0 || age > oldestAge) {
                oldest = i;
                oldestAge = age;
            }
        }
        c->decodedThisCall++;
        c->decodedTotal++;
        FillSlot(c, oldest, missing[m]);
    }
    return c->decodedThisCall;
}

int stripcache_Lookup(int32_t level, int32_t key, int32_t morph, TileDrawRange* out)
{
    TileStripCache* c = CacheOf(level);
    if (!c) return -1;
    int32_t slot = FindSlot(c, key);
    if (slot < 0 || key == -1) return -1;
    const TileStripSlot& s = c->slots[slot];
    if (morph < 0) morph = 0;
    if (morph > 15) morph = 15;
    // With eight strips, morph 0 and 1 pick strip 0, 7 picks strip 3 and 15 picks strip 7, so the
    // index stays in range.
    const TileStripRange& r = s.strips[(s.stripCount * morph) / 16];
    out->vertexBuffer = c->vertexBuffer;
    out->indexBuffer = c->indexBuffer;
    // Indices are decoded without a slot offset, so the draw must add this base.
    out->baseVertex = slot * c->maxVertices;
    out->vertexSpan = r.vertexSpan;
    out->firstIndex = r.firstIndex;
    out->indexCount = r.indexCount;
    out->kind = r.kind;
    return 0;
}

void stripcache_SetLocks(const int32_t* topLeft, const int32_t* topRight, const int32_t* bottomLeft,
                         const int32_t* bottomRight)
{
    const int32_t* from[4] = {topLeft, topRight, bottomLeft, bottomRight};
    int32_t locks[4][2] = {};
    // A null quadrant keeps the zero pair. Cached tiles are not decoded again here, so locks
    // should be set before tiles are requested.
    for (int i = 0; i < 4; i++)
        if (from[i]) {
            locks[i][0] = from[i][0];
            locks[i][1] = from[i][1];
        }
    lod_SetLocks(locks);
}

void stripcache_SetDetailDensity(int32_t density)
{
    lod_SetDetailDensity((float)density);
}
