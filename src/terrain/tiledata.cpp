// The tile-data chunks of a network game: see tiledata.h.
#include "terrain/tiledata.h"

#include <cstring>

#include "core/bytes.h"
#include "core/mem.h"
#include "core/str.h"
#include "terrain/trnstate.h"

namespace {

const uint8_t kMagic[4] = { '0', 'l', 'i', 't' };

// The count the header of the list being received announced (-1 before
// any) and the block made for it: chunks fill only that block, never a list
// the terrain loaded or freed since.
int32_t s_expected = -1;
const uint8_t* s_block;

void PutOverride(uint8_t* p, const TileOverride& o)
{
    le_PutU32(p, (uint32_t)o.x);
    le_PutU32(p + 4, (uint32_t)o.w);
    p[8] = o.kind;
    p[9] = o.orientation;
    p[10] = o.unused[0];
    p[11] = o.unused[1];
}

TileOverride GetOverride(const uint8_t* p)
{
    TileOverride o {};
    o.x = le_I32(p);
    o.w = le_I32(p + 4);
    o.kind = p[8];
    o.orientation = p[9];
    o.unused[0] = p[10];
    o.unused[1] = p[11];
    return o;
}

struct ChunkView
{
    int32_t start, end; // as carried
    int32_t first; // the first override index carried
    int32_t headerCount; // -1 without a header
    const uint8_t* overrides;
    int32_t carried;
};

// The chunk's parts, checked against its own bytes; false when they do not
// fit (a negative span, overrides past the end, a short header).
bool View(const uint8_t* chunk, int32_t size, ChunkView* v, const char** why)
{
    *why = "short";
    if (!chunk || size < TILEDATA_HEAD) return false;
    v->start = le_I16(chunk);
    v->end = le_I16(chunk + 2);
    v->headerCount = -1;
    int32_t at = TILEDATA_HEAD;
    if (v->start == -1) {
        if (size < TILEDATA_HEAD + TILEDATA_FILE_HEADER) return false;
        *why = "bad magic";
        if (memcmp(chunk + at, kMagic, 4) != 0) return false;
        v->headerCount = le_I32(chunk + at + 4);
        *why = "bad count";
        if (v->headerCount < 0 || v->headerCount > TILEDATA_MAX_OVERRIDES) return false;
        at += TILEDATA_FILE_HEADER;
        v->first = 0;
    } else {
        *why = "bad start";
        if (v->start < 0) return false;
        v->first = v->start;
    }
    *why = "bad end";
    if (v->end < 0) return false;
    v->carried = v->end > v->first ? v->end - v->first : 0;
    *why = "overrides past the chunk";
    if ((int64_t)v->carried * TILEDATA_OVERRIDE > (int64_t)size - at) return false;
    v->overrides = chunk + at;
    return true;
}

} // namespace

int polytrn_WriteTileDataChunk(uint8_t* buffer, int32_t size, int16_t* cursor, int32_t* written)
{
    if (written) *written = 0;
    const int32_t count = Terrain.overrides ? Terrain.overrideCount : -1;
    if (!buffer || !cursor || !written || size < TILEDATA_HEAD || count < 0 || count > TILEDATA_MAX_OVERRIDES)
        return 1;
    const int32_t from = *cursor;
    // A list of no overrides still goes as one header chunk.
    const bool headerOnly = count == 0 && from == 0;
    if (!headerOnly && (from < 0 || from >= count)) return 1;
    int32_t room = size - TILEDATA_HEAD;
    int32_t at = TILEDATA_HEAD;
    int16_t start = (int16_t)from;
    // The header goes only with a first override (or for an empty list): a
    // chunk of the header alone leaves the cursor at 0, and the next call
    // would send the header again, endlessly.
    if (from == 0 && room >= TILEDATA_FILE_HEADER && room < TILEDATA_FILE_HEADER + TILEDATA_OVERRIDE && !headerOnly)
        return 1;
    if (from == 0 && room >= TILEDATA_FILE_HEADER) {
        start = -1;
        memcpy(buffer + at, kMagic, 4);
        le_PutU32(buffer + at + 4, (uint32_t)count);
        le_PutU32(buffer + at + 8, 0);
        le_PutU32(buffer + at + 12, 0);
        at += TILEDATA_FILE_HEADER;
        room -= TILEDATA_FILE_HEADER;
    } else if (headerOnly) {
        return 1; // no room for the header it needs
    }
    int32_t next = from;
    while (room >= TILEDATA_OVERRIDE && next < count) {
        PutOverride(buffer + at, Terrain.overrides[next]);
        at += TILEDATA_OVERRIDE;
        room -= TILEDATA_OVERRIDE;
        next++;
    }
    le_PutU16(buffer, (uint16_t)start);
    le_PutU16(buffer + 2, (uint16_t)next);
    // After the header-only chunk of an empty list the cursor stands past it.
    *cursor = (int16_t)(headerOnly ? 1 : next);
    *written = at;
    return 0;
}

int polytrn_ReadTileDataChunk(const uint8_t* chunk, int32_t size)
{
    ChunkView v;
    const char* why = nullptr;
    if (!View(chunk, size, &v, &why)) return 1;
    if (v.headerCount >= 0) {
        TileOverride* block = nullptr;
        if (v.headerCount > 0) {
            block = (TileOverride*)mem_AllocTaggedId(v.headerCount * (int32_t)sizeof(TileOverride), 4, 0,
                "PolyTrn MP TileData", TERRAIN_OWNER_ID);
            if (!block) return 1;
            memset(block, 0, (size_t)v.headerCount * sizeof(TileOverride));
        }
        if (v.end > v.headerCount) {
            if (block) mem_Free(block);
            return 1;
        }
        if (Terrain.tileInfoData) mem_Free(Terrain.tileInfoData);
        Terrain.tileInfoData = (uint8_t*)block;
        Terrain.overrides = block;
        Terrain.overrideCount = 0;
        s_expected = v.headerCount;
        s_block = Terrain.tileInfoData;
    } else if (s_expected < 0 || Terrain.tileInfoData != s_block || (s_expected > 0 && !s_block)) {
        return 1; // no header chunk for the list the terrain holds
    } else if (v.end > s_expected) {
        return 1;
    }
    if (v.carried == 0) return 0;
    TileOverride* block = (TileOverride*)Terrain.tileInfoData;
    for (int32_t i = 0; i < v.carried; i++)
        block[v.first + i] = GetOverride(v.overrides + (size_t)i * TILEDATA_OVERRIDE);
    // A chunk that comes twice, or out of order, counts its overrides once:
    // the list holds up to the furthest override received.
    if (v.end > Terrain.overrideCount) Terrain.overrideCount = v.end;
    return 0;
}

int32_t polytrn_TileDataExpected()
{
    return s_expected > 0 ? s_expected : 0;
}

void polytrn_GetTileDataBlob(const void** data, int32_t* size)
{
    if (data) *data = nullptr;
    if (size) *size = 0;
}

int32_t polytrn_DescribeTileDataChunk(const uint8_t* chunk, int32_t size, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    ChunkView v;
    const char* why = nullptr;
    if (!View(chunk, size, &v, &why)) {
        str_Format(out, cap, "(malformed: %s)", why);
        return (int32_t)strlen(out);
    }
    char line[96];
    if (v.headerCount >= 0)
        str_Format(out, cap, "header %d overrides, %d..%d", (int)v.headerCount, (int)v.first, (int)v.end - 1);
    else
        str_Format(out, cap, "overrides %d..%d", (int)v.first, (int)v.end - 1);
    for (int32_t i = 0; i < v.carried; i++) {
        const TileOverride o = GetOverride(v.overrides + (size_t)i * TILEDATA_OVERRIDE);
        str_Format(line, sizeof line, "%s (%d,%d) kind %u orientation %u", i ? ";" : ":", (int)(o.x >> 16),
            (int)(o.w >> 16), (unsigned)o.kind, (unsigned)o.orientation);
        str_Append(out, cap, line);
    }
    return (int32_t)strlen(out);
}
