// The terrain's tile-texture cache: 72 render targets, each holding the
// composed colour texture of one visible tile (colour map quadrant, tile-strip
// overlays). A tile keeps its texture while it stays in view; a new tile takes
// the entry used longest ago, never one used in the last frame.
#pragma once
#include <cstdint>

struct GTarget;

enum
{
    TILECACHE_ENTRIES = 72,
    TILECACHE_EMPTY_OFFSET = 0x12345678,
};

struct TileCacheEntry
{
    int32_t depth; // -1 empty
    int32_t key; // -1 empty
    int32_t sectorX, sectorZ; // offsets in units
    uint32_t stamp; // frame of the last use, 0 never
    GTarget* target;
};

struct TileCacheState
{
    TileCacheEntry entries[TILECACHE_ENTRIES];
    GTarget* large; // the one target of the large size
    int32_t noise; // the noise layer is drawn while set
    int32_t composed; // tiles composed since the last reset
};
extern TileCacheState TileCache;

void tilecache_CreateTargets();
void tilecache_ReleaseTargets();
// Every entry empty (key -1, depth -1, stamp 0), after a device reset.
void tilecache_MarkAllEmpty();
// The entry of a tile (flat tiles share one), or -1.
int32_t tilecache_Find(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ);
// Finds or claims the tile's entry at frame `frame` and composes a claimed
// one: the entry, or -1 when every entry was used in the last frame.
int32_t tilecache_Compose(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ, uint32_t frame);
// The target of the tile's entry (its stamp refreshed), or null.
GTarget* tilecache_TargetFor(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ, uint32_t frame);

// Empties the cache and the scorch list and flips the noise flag.
void polytrn_ResetTileCache();
// Empties every entry whose tile square overlaps the rectangle (world x, v
// units; corners in any order).
void polytrn_InvalidateTileRect(float x0, float v0, float x1, float v1);
