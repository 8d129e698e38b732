// The terrain's tile-texture cache: 72 render targets, each holding the
// composed colour texture of one visible tile (colour map quadrant, tile-strip
// overlays). A tile keeps its texture while it stays in view; a new tile takes
// the entry used longest ago, never one used in the last frame.
#pragma once
#include <cstdint>

struct Dcb;
struct GScreenVertex;
struct GTarget;

enum
{
    TILECACHE_ENTRIES = 72,
    TILECACHE_EMPTY_OFFSET = 0x12345678,
    TILECACHE_SHADOW_CANDIDATES = 1024,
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
    int32_t shadowTiles; // tiles given object shadows since the last reset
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

// Empties the cache and the scorch list and flips the noise flag (the noise
// layer is drawn while it is set: in every second mission).
void polytrn_ResetTileCache();
// Empties every entry whose tile square overlaps the rectangle (16.16 world
// x and y; touching edges count; corners in any order). The flat tiles'
// shared entry is never emptied.
void polytrn_InvalidateTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// An overlay quad over screen {left, top, right, bottom} with the atlas
// rectangle tex {u0, v0, u1, v1}: orientation bit 0 mirrors left-right, bit 1
// top-bottom, bit 2 then turns it a quarter; every coordinate is moved half
// an atlas texel the way it runs. QuadVertices gives the strip's four
// vertices (top left, top right, bottom left, bottom right).
void tilecache_QuadVertices(
    const float screen[4], const float tex[4], uint32_t colour, int32_t orientation, GScreenVertex out[4]);
void tilecache_DrawQuad(const float screen[4], const float tex[4], uint32_t colour, int32_t orientation);
// The objects whose shadows fall on a tile: static objects first, then the
// moving ones of the few kinds that stand still long enough (at most
// capacity). Returns the count.
int32_t tilecache_ShadowCandidates(
    int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ, const Dcb** out, int32_t capacity);
// Draws the candidates from above into the shadow target (the large
// target); 1 when it drew, 0 without candidates or target.
int32_t tilecache_ObjectShadows(int32_t depth, int32_t key, int32_t sectorX, int32_t sectorZ);
