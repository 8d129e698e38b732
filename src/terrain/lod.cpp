/*
 * Reads tiled, bit-packed terrain geometry through a bounded bit reader, an indexing pass and
 * on-demand decoders, which all work on the one LodStream state. Tiles vary in length, so loading
 * walks them once and records where each one's vertices and strips begin, plus the largest counts
 * per level. The decoders then seek straight to those offsets. lod_Prepare has to run before
 * loading, because indexing relies on the grid and level count it sets. The decoders share one
 * reader, so no vertex decode may come between opening a tile's strips and reading them.
 */
#include "terrain/lod.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/textlookup.h"
#include "terrain/trnstate.h"

LodStreamState LodStream;

// ---- bit stream ----

void bits_Attach(BitStream* s, const uint8_t* data, int32_t size)
{
    *s = BitStream {};
    s->data = data;
    s->size = data && size > 0 ? size : 0;
}

int64_t bits_Left(const BitStream* s)
{
    // Computed in 64 bits because size * 8 overflows int32_t from 256 MB upwards. The result is
    // negative when the position lies past the block, which is what bits_Seek tests for.
    return (int64_t)s->size * 8 - ((int64_t)s->bytePos * 8 + s->bitPos);
}

uint32_t bits_Read(BitStream* s, int32_t width)
{
    // Once failed, the reader refuses further fields until bits_Seek or bits_Attach clears the
    // flag, so a caller may read several fields and test once afterwards. Width 0 is legal and
    // sets no failure.
    if (width <= 0 || width > 16 || s->failed || bits_Left(s) < width) {
        if (width != 0) s->failed = 1;
        return 0;
    }
    // The last bytes of the block are gathered one by one: a 32-bit load
    // there would read past the block.
    uint32_t word;
    // One 32-bit load is enough for any field: at most 7 used bits plus 16 makes 23.
    if (s->bytePos + 4 <= s->size) {
        word = le_U32(s->data + s->bytePos);
    } else {
        word = 0;
        for (int32_t i = 0; s->bytePos + i < s->size; i++)
            word |= (uint32_t)s->data[s->bytePos + i] << (8 * i);
    }
    s->fieldWidth = width;
    s->fieldMask = (1u << width) - 1;
    uint32_t v = (word >> s->bitPos) & s->fieldMask;
    // For example, bit 6 plus a 4-bit field gives 10: one byte forward, then bit 2.
    s->bitPos += width;
    s->bytePos += s->bitPos >> 3;
    s->bitPos &= 7;
    return v;
}

void bits_Skip(BitStream* s, int64_t bits)
{
    if (s->failed || bits < 0 || bits_Left(s) < bits) {
        s->failed = 1;
        return;
    }
    int64_t at = (int64_t)s->bitPos + bits;
    s->bytePos += (int32_t)(at >> 3);
    s->bitPos = (int32_t)(at & 7);
}

void bits_AlignByte(BitStream* s)
{
    if (s->bitPos) {
        s->bytePos++;
        s->bitPos = 0;
    }
}

void bits_AlignDword(BitStream* s)
{
    bits_AlignByte(s);
    // Alignment counts from the start of the block, not from a memory address: byte 9 becomes 12,
    // byte 8 stays.
    s->bytePos = (s->bytePos + 3) & ~3;
    // Aligning may step onto the block end but never past it.
    if (s->bytePos > s->size) {
        s->bytePos = s->size;
        s->failed = 1;
    }
}

void bits_Seek(BitStream* s, int32_t bytePos, int32_t bitPos)
{
    // Seeking clears an earlier failure, so one bad tile does not spoil the next decode. A target
    // outside the block sets the flag again and parks the reader at the end.
    s->failed = 0;
    s->bytePos = bytePos + (bitPos >> 3);
    s->bitPos = bitPos & 7;
    if (bytePos < 0 || bitPos < 0 || bits_Left(s) < 0) {
        s->bytePos = s->size;
        s->bitPos = 0;
        s->failed = 1;
    }
}

int bits_ReadBytes(BitStream* s, void* out, int32_t n)
{
    bits_AlignByte(s);
    // n is compared with the room left rather than added to bytePos, since that sum could
    // overflow.
    if (s->failed || n < 0 || s->bytePos > s->size || s->size - s->bytePos < n) {
        s->failed = 1;
        return -1;
    }
    memcpy(out, s->data + s->bytePos, (size_t)n);
    s->bytePos += n;
    return 0;
}

// ---- indexing ----

static void ClearLevels()
{
    // The fresh records have tileCount 0, which marks a level as absent until IndexLevel completes
    // it.
    for (int32_t L = 0; L < LOD_LEVELS; L++) {
        LodLevel& lv = LodStream.levels[L];
        lv = LodLevel {};
        lv.tileSize = LodStream.grid ? LodStream.grid >> L : LOD_GRID >> L;
        lv.textureScale = 1.0f;
    }
}

// The tile header fields after the two spare fields.
struct TileHead
{
    int32_t n, w, s, end, r;
};

// Consumes 56 bits, 7 bytes in all. Nothing is checked here; the callers test the reader's failed
// flag afterwards.
static TileHead ReadTileHead(BitStream* b)
{
    TileHead h;
    bits_Skip(b, 20);
    h.n = (int32_t)bits_Read(b, 16);
    h.w = (int32_t)bits_Read(b, 4);
    h.s = (int32_t)bits_Read(b, 7);
    h.end = (int32_t)bits_Read(b, 1);
    h.r = (int32_t)bits_Read(b, 8);
    return h;
}

// Walks one tile record from a dword boundary; 0, or -1 for a truncated or
// looping record.
static int IndexTile(BitStream* b, LodLevel* lv, int32_t tile, int32_t* end)
{
    bits_AlignDword(b);
    lv->vertexOffsets[tile] = (uint32_t)b->bytePos;
    TileHead h = ReadTileHead(b);
    // Indexing needs only the length of the vertex list, N pairs of W bits, to find the strips
    // behind it.
    bits_Skip(b, (int64_t)h.n * 2 * h.w);
    bits_AlignDword(b);
    lv->stripOffsets[tile] = (uint32_t)b->bytePos;
    int32_t total = 0;
    for (int32_t k = 0; k < h.s && !b->failed; k++) {
        bits_AlignByte(b);
        int32_t m = (int32_t)bits_Read(b, 16);
        bits_Skip(b, 16);
        // R = 0 with indices to cover would never advance.
        if (m > 0 && h.r == 0) return -1;
        // Each group has its own 16-bit head, so the strip can't be skipped in one step. With M =
        // 10 and R = 4 the groups hold 4, 4 and 2 indices.
        for (int32_t left = m; left > 0 && !b->failed; left -= h.r) {
            int32_t k4 = (int32_t)bits_Read(b, 4);
            bits_Skip(b, 12);
            bits_Skip(b, (int64_t)(left < h.r ? left : h.r) * k4);
        }
        total += m;
    }
    if (b->failed) return -1;
    if (h.n > lv->maxVertices) lv->maxVertices = h.n;
    // This maximum covers all strips of a tile together, not the longest single strip.
    if (total > lv->maxIndices) lv->maxIndices = total;
    *end = h.end;
    return 0;
}

static int IndexLevel(BitStream* b, int32_t L)
{
    LodLevel& lv = LodStream.levels[L];
    int32_t T = LodStream.grid >> L;
    int32_t across = LodStream.grid / T;
    int32_t end = 0;
    for (int32_t i = 0; i < across * across; i++) {
        if (IndexTile(b, &lv, i, &end) < 0) {
            lv.maxVertices = lv.maxIndices = 0;
            return -1;
        }
        // The end flag stops the walk early and becomes singleTile, which makes lod_TileIndex send
        // every key to tile 0.
        if (end) break;
    }
    lv.tileSize = T;
    // Set only after the walk has succeeded, so a level that broke off stays absent. For grid 1024
    // and level 2, T is 256 and the count is 4 * 4 = 16.
    lv.tileCount = across * across;
    lv.singleTile = end;
    return 0;
}

int lod_Index(const uint8_t* block, int32_t size)
{
    ClearLevels();
    BitStream* b = &LodStream.bits;
    bits_Attach(b, block, size);
    if (size < LOD_HEADER) return -1;
    int32_t used = le_U16(block + 6);
    // The file may claim more levels than lod_Prepare allowed for; the surplus is not indexed.
    if (used > LodStream.levelCount) used = LodStream.levelCount;
    bits_Seek(b, LOD_HEADER, 0);
    if (memcmp(block, "CPT0", 4) == 0) {
        bits_AlignDword(b);
    } else {
        // An unknown tag is passed over four bytes at a time until "POLY" turns up. Running off
        // the block ends the search with -1.
        for (;;) {
            bits_AlignDword(b);
            char tag[4];
            if (bits_ReadBytes(b, tag, 4) < 0) return -1;
            if (memcmp(tag, "POLY", 4) == 0) break;
            if (memcmp(tag, "DPTH", 4) == 0) {
                if (b->size - b->bytePos < LOD_DEPTH_CHUNK) return -1;
                const uint8_t* p = b->data + b->bytePos;
                if (LodStream.depthTarget)
                    for (int32_t i = 0; i < LOD_DEPTH_CHUNK / 2; i++)
                        LodStream.depthTarget[i] = le_U16(p + 2 * i);
                // The chunk is stepped over even when there is no target, otherwise its samples
                // would be searched for tags.
                b->bytePos += LOD_DEPTH_CHUNK;
            }
        }
        bits_AlignDword(b);
    }
    for (int32_t L = 0; L < used; L++)
        if (IndexLevel(b, L) < 0) {
            sys_ErrLogF("LOD stream: level %d stops at byte %d (truncated or malformed tile)\n", L, b->bytePos);
            return -1;
        }
    return 0;
}

static void FreeBlock()
{
    if (LodStream.block && LodStream.ownsBlock) mem_Free(LodStream.block);
    LodStream.block = nullptr;
    LodStream.size = 0;
    LodStream.ownsBlock = 0;
    // Detaches the reader so that it keeps no pointer into the freed block.
    bits_Attach(&LodStream.bits, nullptr, 0);
}

int lod_Load(const char* fileName)
{
    // A second load replaces the block but keeps the grid and level count.
    FreeBlock();
    ClearLevels();
    if (!fileName || !fileName[0] || !file_Exists(fileName)) return -1;
    int32_t size = file_FileSizeEx(fileName);
    if (size <= 0) return -1;
    uint8_t* block = (uint8_t*)mem_AllocTaggedId(size, 4, 0, "LodStorageStream", LOD_OWNER_ID);
    if (!block) return -1;
    if (file_RawLoadBlockEx(fileName, block, 0, size) != size) {
        mem_Free(block);
        return -1;
    }
    // The block is stored before indexing and kept even if that fails, because levels indexed up
    // to then still decode from it.
    LodStream.block = block;
    LodStream.size = size;
    LodStream.ownsBlock = 1;
    TerrainChecks.lodStream = mission_ByteSum(block, size);
    return lod_Index(block, size);
}

void lod_Prepare(int32_t grid, int32_t minTile, uint16_t* heightField)
{
    // The old block must be freed first: the reset on the next line would lose its pointer. That
    // reset also clears the locks and tile texels, so their setters belong after this call.
    lod_Close();
    LodStream = LodStreamState {};
    if (grid <= 0 || grid > LOD_GRID) grid = LOD_GRID;
    if (minTile <= 0) minTile = LOD_MIN_TILE;
    LodStream.grid = grid;
    LodStream.gridMask = grid - 1;
    LodStream.heightField = heightField;
    // A "DPTH" chunk therefore overwrites the same samples that vertex heights are read from.
    LodStream.depthTarget = heightField;
    int32_t n = 0;
    // For grid 1024 and smallest tile 64 this counts 1024, 512, 256, 128 and 64, giving 5 levels.
    for (int32_t t = grid; t >= minTile && n < LOD_LEVELS; t >>= 1)
        n++;
    LodStream.levelCount = n;
    LodStream.detailScale = 0.25f; // the default density of 128
    ClearLevels();
}

int lod_Open(int32_t grid, int32_t minTile, uint16_t* heightField, const char* fileName)
{
    lod_Prepare(grid, minTile, heightField);
    return lod_Load(fileName);
}

void lod_Close()
{
    FreeBlock();
    LodStream.levelCount = 0;
    ClearLevels();
}

int lod_LevelPresent(int32_t level)
{
    return level >= 0 && level < LOD_LEVELS && LodStream.levels[level].tileCount != 0;
}

const LodLevel* lod_LevelRecord(int32_t level)
{
    return level >= 0 && level < LOD_LEVELS ? &LodStream.levels[level] : nullptr;
}

int32_t lod_MaxVertices(int32_t level)
{
    return lod_LevelPresent(level) ? LodStream.levels[level].maxVertices : 0;
}

int32_t lod_MaxIndices(int32_t level)
{
    return lod_LevelPresent(level) ? LodStream.levels[level].maxIndices : 0;
}

void lod_SetLocks(const int32_t locks[4][2])
{
    // The size comes from the member, because the array parameter is really a pointer.
    memcpy(LodStream.locks, locks, sizeof LodStream.locks);
}

void lod_SetDetailDensity(float density)
{
    LodStream.detailScale = density / 512.0f;
}

void lod_SetTileTexels(int32_t texels)
{
    // One texel would make the scale (texels - 1) / texels zero, so 1 and below select the plain 0
    // to 1 mapping.
    LodStream.tileTexels = texels > 1 ? texels : 0;
}

// ---- decoding ----

int32_t lod_TileIndex(const LodLevel* level, int32_t key)
{
    // An absent level also yields 0 here, so the decoders check tileCount themselves.
    if (!level || level->tileCount == 0 || level->singleTile || level->tileSize <= 0) return 0;
    int32_t row = key & 0xFFF, column = (key >> 16) & 0xFFF;
    int32_t across = LOD_GRID / level->tileSize;
    // With tile size 256, row 300 and column 600 give 1 * 4 + 2 = tile 6.
    int32_t i = (row / level->tileSize) * across + column / level->tileSize;
    return i < level->tileCount ? i : -1;
}

int32_t lod_DecodeVertices(const LodLevel* level, int32_t key, LodVertex* out, int32_t capacity)
{
    int32_t tile = lod_TileIndex(level, key);
    if (!level || level->tileCount == 0 || tile < 0) return -1;
    BitStream* b = &LodStream.bits;
    bits_Seek(b, (int32_t)level->vertexOffsets[tile], 0);
    TileHead h = ReadTileHead(b);
    if (b->failed || h.n > capacity) return -1;

    int32_t row = key & 0xFFF, column = (key >> 16) & 0xFFF;
    // Bit 512 of row and column picks the map quarter, and with it the lock pair.
    const int32_t* lock = LodStream.locks[((row & 512) ? 2 : 0) + ((column & 512) ? 1 : 0)];
    // Unlocked, a sample past the map edge wraps round the whole map: column 1024 reads column 0.
    // Locked, it wraps inside its own half, so from the right half 1024 reads column 512.
    int32_t colMask = lock[0] ? 511 : 1023, colBase = lock[0] ? (column & 512) : 0;
    int32_t rowMask = lock[1] ? 511 : 1023, rowBase = lock[1] ? (row & 512) : 0;
    int32_t flat = (key & LOD_KEY_FLAT) != 0;
    float invT = 1.0f / (float)level->tileSize, inset = 0.0f;
    if (LodStream.tileTexels > 1) {
        const float texels = (float)LodStream.tileTexels;
        inset = 0.5f / texels;
        invT *= (texels - 1.0f) / texels;
    }
    float d = LodStream.detailScale;
    const uint16_t* hf = LodStream.heightField;

    for (int32_t i = 0; i < h.n; i++) {
        int32_t a = (int32_t)bits_Read(b, h.w), bb = (int32_t)bits_Read(b, h.w);
        if (b->failed) return -1;
        LodVertex& v = out[i];
        // Positions are relative to the 512-cell quarter, while the height sample and detail
        // coordinates use the full row and column.
        v.x = (float)((row & 511) + bb);
        v.z = (float)((column & 511) + a);
        int32_t sample = (((row + bb) & rowMask) + rowBase) * LOD_GRID + ((column + a) & colMask) + colBase;
        v.y = hf ? (float)hf[sample] * 0.00390625f : 0.0f;
        v.diffuse = 0xFFFFFFFFu;
        v.u0 = inset + invT * (float)a;
        v.v0 = inset + invT * (float)bb;
        v.u1 = (float)(column + a) * d;
        v.v1 = (float)(row + bb) * d;
        if (flat) v.y = v.u0 = v.v0 = 0.0f;
    }
    return h.n;
}

int lod_OpenStrips(const LodLevel* level, int32_t key)
{
    int32_t tile = lod_TileIndex(level, key);
    // Cleared before any check, so after a failed open lod_DecodeStrip finds no strips left and
    // refuses.
    LodStream.runLength = 0;
    LodStream.vertexCount = 0;
    LodStream.stripsLeft = 0;
    if (!level || level->tileCount == 0 || tile < 0) return -1;
    BitStream* b = &LodStream.bits;
    bits_Seek(b, (int32_t)level->vertexOffsets[tile], 0);
    TileHead h = ReadTileHead(b);
    if (b->failed) return -1;
    LodStream.runLength = h.r;
    LodStream.vertexCount = h.n;
    LodStream.stripsLeft = h.s;
    bits_Seek(b, (int32_t)level->stripOffsets[tile], 0);
    return b->failed ? -1 : 0;
}

int32_t lod_DecodeStrip(const LodLevel* level, uint16_t* out, int32_t capacity, int32_t* count, int32_t* span,
                        int32_t* kind)
{
    (void)level;
    BitStream* b = &LodStream.bits;
    *count = *span = *kind = 0;
    // A tile with fewer strips than the caller asks for would otherwise hand
    // out the next tile's bytes as strips.
    if (LodStream.stripsLeft <= 0) return -1;
    LodStream.stripsLeft--;
    bits_AlignByte(b);
    int32_t m = (int32_t)bits_Read(b, 16);
    int32_t sp = (int32_t)bits_Read(b, 15);
    int32_t kd = (int32_t)bits_Read(b, 1);
    int32_t r = LodStream.runLength;
    if (b->failed || (m > 0 && r == 0)) return -1;
    // A strip that is too long or has a bad index is still read to its end, unwritten, so that the
    // reader stands at the next strip.
    int32_t bad = m > capacity;
    int32_t written = 0;
    for (int32_t left = m; left > 0; left -= r) {
        int32_t n = left < r ? left : r;
        int32_t k = (int32_t)bits_Read(b, 4);
        int32_t base = (int32_t)bits_Read(b, 12);
        for (int32_t j = 0; j < n; j++) {
            // Indices are stored as offsets from the group's base: base 40 and a 3-bit value of 5
            // give 45. With K = 0 the whole group repeats the base.
            int32_t idx = base + (int32_t)bits_Read(b, k);
            if (idx >= LodStream.vertexCount) bad = 1;
            if (!bad) out[written++] = (uint16_t)idx;
        }
        if (b->failed) return -1;
    }
    // An index at or past the tile's vertices would draw another tile's
    // vertices from the shared buffer: the strip is dropped.
    if (bad) return -1;
    *count = m;
    *span = sp;
    *kind = kd;
    return m;
}
