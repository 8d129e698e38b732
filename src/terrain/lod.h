// The terrain's LOD stream: one prebuilt file of up to five levels of tiles,
// each tile a bit-packed list of planar vertex positions and eight triangle
// strips. Heights are not stored per vertex; the decoder reads them from the
// height field, so one stream serves every height map. The file is loaded
// into one block at terrain load and indexed once; the strip caches
// (stripcache.h) then decode single tiles on demand.
//
// File layout (little-endian): "CPT0" or another kind at 0, the u16 level
// count at 6, and from 160 either the tile data ("CPT0") or a chunk list of
// dword-aligned 4-byte tags ("DPTH" + 2 MB of height samples, "POLY" ends the
// list). Each tile starts dword-aligned: 10 + 10 spare bits, N (16), W (4),
// S (7), end flag (1), R (8), N x {a, b} of W bits; then, dword-aligned, S
// byte-aligned strips of M (16), span (15), kind (1) and ceil(M / R) groups
// of K (4), B (12) and min(R, left) K-bit indices.
#pragma once
#include <cstdint>

// LSB-first field reader over a memory block. Every read is bounded by the
// block: a read that would pass its end sets `failed`, yields 0 and leaves
// the position where it was, so a walk over a truncated block stops cleanly.
struct BitStream
{
    const uint8_t* data;
    int32_t size;
    int32_t owned;
    int32_t bytePos;
    int32_t bitPos; // 0-7, bits already used in the byte at bytePos
    int32_t fieldWidth;
    uint32_t fieldMask;
    int32_t failed;
};

void bits_Attach(BitStream* s, const uint8_t* data, int32_t size);
// width 0-16; 0 reads nothing and yields 0.
uint32_t bits_Read(BitStream* s, int32_t width);
void bits_Skip(BitStream* s, int64_t bits);
void bits_AlignByte(BitStream* s);
void bits_AlignDword(BitStream* s);
// A bit count above 7 is folded into the byte position.
void bits_Seek(BitStream* s, int32_t bytePos, int32_t bitPos);
// Byte-aligns, then copies n bytes; -1 (nothing read) past the end.
int bits_ReadBytes(BitStream* s, void* out, int32_t n);
// Bits left before the block end.
int64_t bits_Left(const BitStream* s);

enum
{
    LOD_LEVELS = 8, // records kept; the loader fills at most LOD_USED_LEVELS
    LOD_USED_LEVELS = 5,
    LOD_MAX_TILES = 1024,
    LOD_HEADER = 160,
    LOD_GRID = 1024,
    LOD_MIN_TILE = 64,
    LOD_DEPTH_CHUNK = 0x200000, // 1024 x 1024 16-bit samples
    LOD_STRIPS = 8, // triangulations a tile carries, finest first
    LOD_KEY_MASK = (int32_t)0x83FF03FF,
    LOD_KEY_FLAT = (int32_t)0x80000000, // no terrain there: heights and tex0 forced to 0
    LOD_OWNER_ID = 0xA101,
};

struct LodLevel
{
    int32_t tileSize; // T = 1024 >> level
    int32_t tileCount; // (1024 / T)^2; 0 = not present
    uint32_t vertexOffsets[LOD_MAX_TILES];
    uint32_t stripOffsets[LOD_MAX_TILES];
    int32_t singleTile; // every position decodes tile 0
    float textureScale;
    int32_t maxVertices;
    int32_t maxIndices;
};

// One decoded vertex as the vertex caches hold it: render axes (x along
// rows, y up, z along columns), colour, the tile's own texture set and the
// detail set.
struct LodVertex
{
    float x, y, z;
    uint32_t diffuse;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(LodVertex) == 32, "the vertex caches hold 32-byte vertices");

struct LodStreamState
{
    uint8_t* block; // owned when loaded from a file
    int32_t size;
    int32_t ownsBlock;
    const uint16_t* heightField; // vertex heights come from here; null reads 0
    uint16_t* depthTarget; // where a "DPTH" chunk is copied; null skips it
    int32_t grid, gridMask;
    int32_t levelCount; // halvings of the grid that stay at or above the smallest tile
    int32_t runLength; // R of the tile whose strips are open
    int32_t vertexCount; // N of the tile whose strips are open
    int32_t stripsLeft; // of its S strips
    int32_t locks[4][2]; // {x lock, y lock}: top-left, top-right, bottom-left, bottom-right
    float detailScale; // detail density / 512
    int32_t tileTexels; // texels across a tile's texture; 0: coordinates 0 to 1 over the tile
    BitStream bits;
    LodLevel levels[LOD_LEVELS];
};
extern LodStreamState LodStream;

// An empty stream over the height field (also the "DPTH" target): the grid,
// its mask and the level count set, no block, no locks, density 128.
void lod_Prepare(int32_t grid, int32_t minTile, uint16_t* heightField);
// lod_Prepare, then loads the file. lod_Load's result.
int lod_Open(int32_t grid, int32_t minTile, uint16_t* heightField, const char* fileName);
// 0 loaded and indexed; -1 missing file (stream stays empty) or a walk that
// stopped at a malformed or truncated record (levels indexed before stay).
int lod_Load(const char* fileName);
// Indexes a block the caller keeps alive (tools, fuzzing); lod_Load's result.
int lod_Index(const uint8_t* block, int32_t size);
void lod_Close();
int lod_LevelPresent(int32_t level);
const LodLevel* lod_LevelRecord(int32_t level);
int32_t lod_MaxVertices(int32_t level);
int32_t lod_MaxIndices(int32_t level);
// The tile index of a key within its level (tile 0 for a single-tile level).
int32_t lod_TileIndex(const LodLevel* level, int32_t key);
// Writes the tile's vertices (at most capacity); the count written, -1 for
// a malformed tile.
int32_t lod_DecodeVertices(const LodLevel* level, int32_t key, LodVertex* out, int32_t capacity);
// Reads R and N of the tile and positions the reader at its strip block.
// 0, or -1 for a tile that cannot be read.
int lod_OpenStrips(const LodLevel* level, int32_t key);
// Decodes the next strip; M written (at most capacity). A strip whose
// indices reach the tile's vertex count, or that would loop (R = 0), or that
// runs past the block, or that the tile does not have (past its S strips),
// comes back with count 0 (dropped) and -1.
int32_t lod_DecodeStrip(const LodLevel* level, uint16_t* out, int32_t capacity, int32_t* count, int32_t* span,
                        int32_t* kind);
void lod_SetLocks(const int32_t locks[4][2]);
void lod_SetDetailDensity(float density);
// The tile textures are texels pixels square with their edge texels' centres
// on the tile's edges: a vertex a cells into a tile of T cells gets the
// texture coordinate (0.5 + a (texels - 1) / T) / texels. 0 (the default)
// gives a / T.
void lod_SetTileTexels(int32_t texels);
