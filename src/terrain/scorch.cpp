// The terrain's scorch marks: see scorch.h.
#include "terrain/scorch.h"

#include <cstring>

#include "core/bytes.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "terrain/tilecache.h"
#include "terrain/trnstate.h"

// Keeps one global list of burn rectangles that feeds the composing of tile textures. Marks enter
// it from game events or from a network host's chunks, and each one added invalidates the cached
// tiles under it, so they are composed again with scorch_PaintTile drawing the list over them. The
// chunk functions carry the same list between machines: the writer advances a caller's cursor, and
// the reader takes chunks only in that order.
ScorchList Scorches;

static const uint32_t kScorchMaterial = 0x300628;
// Filled on first use by SlotMaterial; an entry can outlive its material, so gmat_IsLive is asked
// before one is used or destroyed.
static GMaterial* s_materials[SCORCH_SLOTS];

// Null for a slot out of range or without a texture, which makes the painter skip the mark.
static GMaterial* SlotMaterial(int32_t slot)
{
    if (slot < 0 || slot >= SCORCH_SLOTS || !Terrain.scorchTex[slot]) return nullptr;
    GMaterial*& m = s_materials[slot];
    if (!m || !gmat_IsLive(m)) m = gmat_Create(Terrain.scorchTex[slot], kScorchMaterial);
    return m;
}

void scorch_ReleaseMaterials()
{
    for (GMaterial*& m : s_materials) {
        if (m && gmat_IsLive(m)) gmat_Destroy(m);
        m = nullptr;
    }
}

// Invalidates no tiles, unlike adding: marks already composed into a cached tile stay visible
// until that tile is composed again.
void scorch_Clear()
{
    Scorches.count = 0;
}

// Sums in 64 bits and clamps, so a mark at the edge of the range is cut off there instead of
// wrapping to the far side: 0x7FFFFFFF + 0x4000 stays 0x7FFFFFFF.
static int32_t Add(int32_t a, int32_t b)
{
    const int64_t v = (int64_t)a + b;
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : (int32_t)v);
}

void polytrn_AddScorchMark(int32_t slot, int32_t x, int32_t y, int32_t hw, int32_t hh)
{
    ScorchList& s = Scorches;
    if (s.count < 0 || s.count >= SCORCH_MAX) return;
    // A negative half size would swap the corners and break x0 <= x1, which the overlap test and
    // scorch_ReadChunk rely on.
    if (hw < 0) hw = -hw;
    if (hh < 0) hh = -hh;
    ScorchMark& m = s.marks[s.count++];
    m = { slot, Add(x, -hw), Add(y, -hh), Add(x, hw), Add(y, hh) };
    polytrn_InvalidateTileRect(m.x0, m.y0, m.x1, m.y1);
}

void scorch_PaintTile(int32_t left, int32_t top, int32_t side, float T)
{
    const ScorchList& s = Scorches;
    if (side <= 0) return;
    // 64 bits, because a left edge of 32768 units or more no longer fits 32 bits once shifted to
    // 16.16.
    const int64_t l = (int64_t)left << 16, t = (int64_t)top << 16, w = (int64_t)side << 16;
    const float scale = T / (float)side / 65536.0f; // pixels per 16.16 unit
    const int32_t count = s.count < 0 ? 0 : (s.count > SCORCH_MAX ? SCORCH_MAX : s.count);
    for (int32_t i = 0; i < count; i++) {
        const ScorchMark& m = s.marks[i];
        // The comparisons are strict, so a mark that only touches the tile's edge is still drawn.
        if (m.x0 > l + w || m.y0 > t || m.x1 < l || m.y1 < t - w) continue;
        GMaterial* mat = SlotMaterial(m.slot);
        if (!mat) continue;
        gmat_Select(mat, 0x700000);
        ghw_SetDrawColor(Terrain.textureDoubling ? 0xFF808080u : 0xFFFFFFFFu);
        ghw_SetDrawDepth(0.5f);
        // world y grows towards the texture's top row
        const int64_t bottom = t - w;
        // With side 16 and T 255, a y0 on the tile's lower edge gives 255 and a y1 on its upper
        // edge gives 0; texture corner (0, 0) therefore goes with the mark's (x0, y0).
        const float scr[4] = { (float)(m.x0 - l) * scale, T - (float)(m.y0 - bottom) * scale,
            (float)(m.x1 - l) * scale, T - (float)(m.y1 - bottom) * scale };
        const float tex[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
        gdraw_TexturedRect(tex, scr);
    }
}

void polytrn_AddScorchByKind(int32_t x, int32_t y, int32_t kind)
{
    svclog_Add("polytrn_AddScorchByKind %d %d %d", (int)x, (int)y, (int)kind);
    switch (kind) {
    // These are half sizes: 0x4000 is 0.25 in 16.16, so the mark is half a unit across.
    case 1: polytrn_AddScorchMark(math_Random() % 3, x, y, 0x4000, 0x4000); break;
    case 2:
    case 7: polytrn_AddScorchMark(math_Random() % 3, x, y, 0x40000, 0x40000); break;
    case 8: polytrn_AddScorchMark(4, x, y, 0xC0000, 0x140000); break;
    default: break; // other kinds leave no mark
    }
}

// ---- the marks of a network game's join ----------------------------------------------

namespace {

// The total the list being received announced (-1 before any): a later
// chunk goes on only the list its first chunk started.
int32_t s_receiving = -1;

// The marks pointer looks into the caller's chunk and is valid only as long as that buffer.
struct ScorchChunkView
{
    int32_t first, total, carried;
    const uint8_t* marks;
};

// The reason is set ahead of each check, so *why means something only when the result is false.
// Slots and corners are not looked at here.
bool ViewChunk(const uint8_t* chunk, int32_t size, ScorchChunkView* v, const char** why)
{
    *why = "short";
    if (!chunk || size < SCORCH_CHUNK_HEAD) return false;
    v->first = le_U16(chunk);
    v->total = le_U16(chunk + 2);
    *why = "a mark cut short";
    // A 38-byte chunk is the 4-byte head and 34 bytes of marks, so it carries 2.
    if ((size - SCORCH_CHUNK_HEAD) % SCORCH_CHUNK_MARK != 0) return false;
    v->carried = (size - SCORCH_CHUNK_HEAD) / SCORCH_CHUNK_MARK;
    *why = "too many marks";
    if (v->total > SCORCH_MAX) return false;
    *why = "marks past the total";
    if (v->first + v->carried > v->total) return false;
    v->marks = chunk + SCORCH_CHUNK_HEAD;
    return true;
}

// The corners start at odd offsets behind the one-byte slot, hence the reads through le_I32
// instead of a cast to the struct.
ScorchMark GetMark(const uint8_t* p)
{
    return { p[0], le_I32(p + 1), le_I32(p + 5), le_I32(p + 9), le_I32(p + 13) };
}

} // namespace

// The list must stay unchanged between the calls for one client: each chunk announces the count of
// the moment, and the reader refuses a later chunk whose total differs from the first one's.
int scorch_WriteChunk(uint8_t* buffer, int32_t size, int32_t* cursor, int32_t* written)
{
    if (written) *written = 0;
    const ScorchList& s = Scorches;
    const int32_t count = s.count < 0 ? 0 : (s.count > SCORCH_MAX ? SCORCH_MAX : s.count);
    if (!buffer || !cursor || !written || size < SCORCH_CHUNK_HEAD) return 1;
    const int32_t from = *cursor;
    // An empty list goes once, as a chunk of no marks.
    const bool emptyList = count == 0 && from == 0;
    // An empty list leaves the cursor at 1, so the second call ends here.
    if (!emptyList && (from < 0 || from >= count)) return 1;
    if (!emptyList && size < SCORCH_CHUNK_HEAD + SCORCH_CHUNK_MARK) return 1;
    int32_t at = SCORCH_CHUNK_HEAD, next = from;
    // A 40-byte buffer takes two marks (4 + 34 = 38); a third would need 55.
    while (next < count && at + SCORCH_CHUNK_MARK <= size) {
        const ScorchMark& m = s.marks[next++];
        buffer[at] = (uint8_t)m.slot;
        le_PutU32(buffer + at + 1, (uint32_t)m.x0);
        le_PutU32(buffer + at + 5, (uint32_t)m.y0);
        le_PutU32(buffer + at + 9, (uint32_t)m.x1);
        le_PutU32(buffer + at + 13, (uint32_t)m.y1);
        at += SCORCH_CHUNK_MARK;
    }
    le_PutU16(buffer, (uint16_t)from);
    le_PutU16(buffer + 2, (uint16_t)count);
    *cursor = emptyList ? 1 : next;
    *written = at;
    return 0;
}

// Works in two passes, checking every mark before the first change, so a refusal halfway through
// leaves the list and the tiles as they were.
int scorch_ReadChunk(const uint8_t* chunk, int32_t size, const char** why)
{
    const char* ignored = nullptr;
    if (!why) why = &ignored;
    ScorchChunkView v;
    if (!ViewChunk(chunk, size, &v, why)) return 1;
    ScorchList& s = Scorches;
    *why = "out of order";
    // After a first chunk with 2 of 3 marks, only first 2 with total 3 is accepted. A mark added
    // locally in between moves the count and breaks the sequence.
    if (v.first != 0 && (v.total != s_receiving || v.first != s.count)) return 1;
    for (int32_t i = 0; i < v.carried; i++) {
        const ScorchMark m = GetMark(v.marks + (size_t)i * SCORCH_CHUNK_MARK);
        *why = "bad slot";
        if (m.slot < 0 || m.slot >= SCORCH_SLOTS) return 1;
        *why = "corners the wrong way round";
        if (m.x0 > m.x1 || m.y0 > m.y1) return 1;
    }
    // The host's list replaces this machine's: its tiles are recomposed.
    if (v.first == 0) {
        s_receiving = v.total;
        // The old rectangles are invalidated before the count is reset, while they can still be
        // reached.
        for (int32_t i = 0; i < s.count && i < SCORCH_MAX; i++)
            polytrn_InvalidateTileRect(s.marks[i].x0, s.marks[i].y0, s.marks[i].x1, s.marks[i].y1);
        s.count = 0;
    }
    // Needs no bounds check: the count equals first here, and first + carried is at most the
    // total, itself at most SCORCH_MAX.
    for (int32_t i = 0; i < v.carried; i++) {
        const ScorchMark m = GetMark(v.marks + (size_t)i * SCORCH_CHUNK_MARK);
        s.marks[s.count++] = m;
        polytrn_InvalidateTileRect(m.x0, m.y0, m.x1, m.y1);
    }
    return 0;
}

int32_t scorch_DescribeChunk(const uint8_t* chunk, int32_t size, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    ScorchChunkView v;
    const char* why = nullptr;
    if (!ViewChunk(chunk, size, &v, &why)) {
        str_Format(out, cap, "(malformed: %s)", why);
        return (int32_t)strlen(out);
    }
    // The second number is the last index carried, so a chunk of no marks reads "marks 0..-1 of
    // 0".
    str_Format(out, cap, "marks %d..%d of %d", (int)v.first, (int)(v.first + v.carried - 1), (int)v.total);
    char line[96];
    for (int32_t i = 0; i < v.carried; i++) {
        const ScorchMark m = GetMark(v.marks + (size_t)i * SCORCH_CHUNK_MARK);
        // The shift rounds down, so a corner at -0.5 prints as -1.
        str_Format(line, sizeof line, "%s slot %d (%d,%d)-(%d,%d)", i ? ";" : ":", (int)m.slot, (int)(m.x0 >> 16),
            (int)(m.y0 >> 16), (int)(m.x1 >> 16), (int)(m.y1 >> 16));
        str_Append(out, cap, line);
    }
    return (int32_t)strlen(out);
}
