// The terrain's tile caches: one per LOD level, each a fixed number of
// decoded tiles in one vertex buffer and one index buffer. The selection
// asks a level's cache for the tiles it needs each frame; missing tiles are
// decoded from the LOD stream (lod.h) into the least recently used slots,
// within a per-call budget, and a lookup answers a draw range for one of the
// tile's eight triangulations.
#pragma once
#include <cstdint>

#include "terrain/lod.h"

class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;

enum
{
    STRIPCACHE_MAX_SLOTS = 44,
    STRIPCACHE_MAX_REQUEST = 1024, // distinct keys one request considers
    STRIPCACHE_VERTEX_LIMIT = 0xFFFF, // 16-bit indices reach this many vertices
};

struct TileStripRange
{
    int32_t firstIndex; // in the level's index buffer
    int32_t indexCount; // 0 for a strip the stream could not give
    int32_t vertexSpan;
    int32_t kind; // 1 triangle strip, 0 triangle list
};

struct TileStripSlot
{
    int32_t key; // -1 empty
    uint32_t stamp; // call counter when last requested or filled
    int32_t stripCount;
    int32_t used; // requested in the current call
    TileStripRange strips[LOD_STRIPS];
};

struct TileStripCache
{
    int32_t level;
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    int32_t usage;
    int32_t lockFlags;
    int32_t maxVertices;
    int32_t maxIndices;
    int32_t slotCount; // 0: the level has no cache
    int32_t decodedThisCall;
    int32_t decodedTotal;
    TileStripSlot slots[STRIPCACHE_MAX_SLOTS];
};

struct TileDrawRange
{
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    int32_t baseVertex;
    int32_t vertexSpan;
    int32_t firstIndex;
    int32_t indexCount;
    int32_t kind;
};

struct StripCacheState
{
    float lodFactor;
    int32_t slotLimit; // 12 + trunc(32 x LOD factor)
    uint32_t counter; // calls of stripcache_Request over every level
    TileStripCache caches[LOD_LEVELS];
};
extern StripCacheState StripCaches;

// The slot count of a level: min(3 x 4^level, limit) tiles, fewer while the
// tiles' vertices would pass what 16-bit indices reach.
int32_t stripcache_SlotCount(int32_t level, int32_t slotLimit, int32_t maxVertices);
// Clamps the factor to 0-1 and creates the cache of every level present in
// the LOD stream on the graphics layer's device. 0.
int stripcache_CreateAll(float lodFactor);
void stripcache_ReleaseAll();
int stripcache_RecreateAll();
// 0 for a level outside 0-7 or without a cache, else the tiles decoded.
int32_t stripcache_Request(int32_t level, const int32_t* keys, int32_t keyCount, int32_t budget);
// 0 and the range, -1 for a level outside 0-7 or a key not cached.
int stripcache_Lookup(int32_t level, int32_t key, int32_t morph, TileDrawRange* out);
// The definition's {x lock, y lock} of each quadrant, for the vertex decode.
void stripcache_SetLocks(const int32_t* topLeft, const int32_t* topRight, const int32_t* bottomLeft,
                         const int32_t* bottomRight);
// The definition's detail density (128 by default): the detail texture
// repeats every 512 / density cells.
void stripcache_SetDetailDensity(int32_t density);
