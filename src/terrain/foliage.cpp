// Terrain foliage: see foliage.h.
#include "terrain/foliage.h"

#include <cmath>
#include <cstring>

#include "core/mathrender.h"
#include "gfx/ghw.h"
#include "gfx/gtex.h"
#include "platform/d3d8/d3d8.h"
#include "render/lightsel.h"
#include "render/models/gpm.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"
#include "terrain/trndraw.h"
#include "terrain/trnquery.h"

// The first three arrays run in parallel by set number: definition i names the graphic, type i
// holds the geometry taken from it, and buffer set i is sized from that type.
FoliageDef FoliageDefs[FOLIAGE_SETS];
FoliageType FoliageTypes[FOLIAGE_SETS];
FoliageBufferSet FoliageBuffers[FOLIAGE_SETS];
// Cells and keys are gathered together by foliage_CollectCells. The cells are what foliage_Draw
// walks; the keys are the bare list in the form foliage_Fill takes.
FoliageCell FoliageCells[FOLIAGE_CELLS];
int32_t FoliageCellCount;
int32_t FoliageKeys[FOLIAGE_CELLS];
int32_t FoliageKeyCount;
// Goes up once per fill, for whichever set; slots are stamped with it, so a slot's age is the
// counter minus its stamp.
uint32_t FoliageFillCounter;

namespace {

enum
{
    MEMORY_VERTEX = 8, // the graphics layer's byte counters
    MEMORY_INDEX = 9,
    FOLIAGE_LIGHT = 4, // the device light the foliage is lit by
    ALPHA_TESTED = 0x40000, // model load flags of the sets
    LOAD_CLEAR = 0x30000F,
};

uint32_t Rotl(uint32_t v, int n)
{
    n &= 31;
    // A rotation by 0 is handled apart because it would shift right by 32, which is undefined for
    // a 32-bit value.
    return n ? (v << n) | (v >> (32 - n)) : v;
}

// The leaf's generator: one step, its 16-bit value.
uint32_t Step(uint32_t* state)
{
    *state = Rotl(Rotl(*state, 11) + *state, 4) ^ 1u;
    // Only the low half is handed out; the whole 32-bit state carries on to the next step.
    return *state & 0xFFFF;
}

// Bits 10-14 of a key half: the low five bits of a sector number, signed.
int32_t SectorOf(uint32_t half)
{
    const int32_t s = (int32_t)((half >> 10) & 31);
    // Five bits cover -16 to 15: 15 stays 15, 16 becomes -16 and 31 becomes -1.
    return s >= 16 ? s - 32 : s;
}

// Averages one channel of four colours, its high and low four bits apart, each division rounding
// down. For 0x1F, 0x20, 0x20, 0x20 the high digits sum to 7 and give 1, the low ones sum to 15 and
// give 3, so the result is 0x13. It cannot exceed 255, so it never spills into the next channel.
uint32_t Nibbles(const uint32_t c[4], int shift)
{
    uint32_t hi = 0, lo = 0;
    for (int i = 0; i < 4; i++) {
        hi += (c[i] >> (shift + 4)) & 15;
        lo += (c[i] >> shift) & 15;
    }
    return (16 * (hi / 4) + lo / 4) << shift;
}

// The vertex colour from the four lit colours round the vertex.
uint32_t VertexColour(int32_t p, int32_t q, int32_t mode)
{
    // The samples lie half a unit (0x8000) to each side on both axes. The second coordinate is
    // negated for the colour lookup, whereas the height lookup in foliage_Place takes it as it is.
    const uint32_t c[4] = { polytrn_LitColorAt(p - 0x8000, -(q - 0x8000)), polytrn_LitColorAt(p + 0x8000, -(q - 0x8000)),
        polytrn_LitColorAt(p - 0x8000, -(q + 0x8000)), polytrn_LitColorAt(p + 0x8000, -(q + 0x8000)) };
    const uint32_t g = Nibbles(c, 16) | Nibbles(c, 8) | Nibbles(c, 0);
    const uint32_t a = ((c[0] >> 24) + (c[1] >> 24) + (c[2] >> 24) + (c[3] >> 24)) >> 2;
    switch (mode) {
    // The fourth byte stays 0 here; the other modes set it to 0xFF.
    case 0: return g;
    // Halves each channel and adds 0x40, squeezing it into 0x40 to 0xBF: 0x80 stays 0x80 and 0xFF
    // becomes 0xBF. The mask removes the bit that the shift brings down from the channel above.
    case 1: return ((g >> 1) & 0x7F7F7Fu) + 0xFF404040u;
    // Spreads the average of the four top bytes over red, green and blue as a grey; at most 255,
    // it cannot carry between them.
    case 2: return 0xFF000000u + a * 0x010101u;
    default: return 0xFFFF2020u;
    }
}

// The bytes taken off the counters are worked out from the slot count and slot sizes, so these
// must not change between creation and release, and the clearing must come last. Only a buffer
// that exists is counted off, matching foliage_CreateBuffers, which counts only those it managed
// to create.
void Release(FoliageBufferSet* b)
{
    if (b->vertexBuffer) {
        ghw_SubMemory(MEMORY_VERTEX, b->slotCount * b->verticesPerSlot * (int32_t)sizeof(FoliageVertex));
        b->vertexBuffer->Release();
    }
    if (b->indexBuffer) {
        ghw_SubMemory(MEMORY_INDEX, b->slotCount * b->indicesPerSlot * 2);
        b->indexBuffer->Release();
    }
    std::memset(b, 0, sizeof *b);
}

// The first primitive batch of a segmented model's level 0 that has indices.
const PrimitiveBatch* FirstBatch(const RenderModel* level)
{
    for (int32_t s = 0; level && level->segments && s < level->segmentCount; s++) {
        const ModelSegment& seg = level->segments[s];
        for (int32_t g = 0; seg.groups && g < seg.groupCount; g++)
            for (int32_t b = 0; seg.groups[g].first && b < seg.groups[g].firstCount; b++) {
                const PrimitiveBatch* batch = &seg.groups[g].first[b];
                // Fewer than three indices make no triangle, and placement and drawing need both
                // the indices and the surface.
                if (batch->count >= 3 && batch->indices && batch->surface) return batch;
            }
    }
    return nullptr;
}

// Fills the type only when the model passes the checks; otherwise the type stays zeroed, and its
// null model pointer is what the other functions test to skip the set. The vertex, index and
// surface pointers point into the model's own data, so the model must outlive the type.
void FillType(FoliageType* t, ModelHeader* model)
{
    // Only plain segmented models carry the 40-byte vertices placement reads.
    const RenderModel* level = model->lods[0];
    const PrimitiveBatch* b = model->kind == 'M' && model->vertices ? FirstBatch(level) : nullptr;
    // The span is the offset of the last vertex, not a count: base 10 with span 3 covers vertices
    // 10 to 13, so the model needs at least 14.
    if (!b || b->baseVertex < 0 || b->span < 0 || b->baseVertex + b->span >= model->vertexCount) return;
    t->model = model;
    t->vertices = (const ModelVertexM*)model->vertices + b->baseVertex;
    t->vertexCount = b->span + 1;
    t->indices = b->indices;
    // Drops a trailing partial triangle: 14 indices become 12.
    t->indexCount = b->count - b->count % 3;
    t->surface = b->surface;
    t->level = level;
}

} // namespace

// Copies all sets at once, or clears them for null. Loaded models and buffers are not touched, so
// the definitions must be in place before foliage_Init reads them.
void foliage_SetDefinitions(const FoliageDef* defs)
{
    if (defs)
        std::memcpy(FoliageDefs, defs, sizeof FoliageDefs);
    else
        std::memset(FoliageDefs, 0, sizeof FoliageDefs);
}

// Turns a code into a bit mask with bit k for each set k that lists it; foliage_Place tests the
// same bit layout. Code 0 must return early, because a zeroed match entry would otherwise count as
// a match.
uint8_t foliage_MaskForCode(uint8_t code)
{
    if (code == 0) return 0;
    uint8_t mask = 0;
    for (int32_t k = 0; k < FOLIAGE_SETS; k++) {
        // A set without a graphic is unused, so its match codes are ignored.
        if (!FoliageDefs[k].graphic[0]) continue;
        for (uint8_t c : FoliageDefs[k].match)
            if (c == code) mask |= (uint8_t)(1 << k);
    }
    return mask;
}

// Loads each defined set's model and then builds the buffers, whose slot sizes come from the
// geometry found. A set whose model fails to load keeps a zeroed type and gets no buffers.
void foliage_Init()
{
    std::memset(FoliageTypes, 0, sizeof FoliageTypes);
    for (int32_t i = 0; i < FOLIAGE_SETS; i++) {
        if (!FoliageDefs[i].graphic[0]) continue;
        // Set again before each load, as the flags are meant for the next load; they are cleared
        // after the loop so that later models do not inherit them.
        gpm_SetNextLoadFlags(ALPHA_TESTED, LOAD_CLEAR);
        ModelHeader* model = gpm_LoadModel(FoliageDefs[i].graphic, nullptr);
        if (!model) continue;
        gpm_ExcludeFromChecksums(model);
        FillType(&FoliageTypes[i], model);
    }
    gpm_SetNextLoadFlags(0, 0);
    for (int32_t i = 0; i < FOLIAGE_SETS; i++)
        foliage_CreateBuffers(&FoliageBuffers[i], i);
}

// Builds one set's buffers, each cut into equal slots that hold one cell's plants. It may be
// called again on a set in use, since it releases first, but the structure must then be either
// zeroed or properly filled.
void foliage_CreateBuffers(FoliageBufferSet* b, int32_t set)
{
    if (!b || set < 0 || set >= FOLIAGE_SETS) return;
    Release(b);
    // Stored after the release, which clears the whole structure.
    b->set = set;
    const FoliageType& t = FoliageTypes[set];
    if (!t.model) return;
    b->verticesPerSlot = FOLIAGE_INSTANCES * t.vertexCount;
    b->indicesPerSlot = FOLIAGE_INSTANCES * t.indexCount;
    const bool staticVB = Ghw.m_Workarounds.staticVB != 0;
    b->usage = staticVB ? D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    // Direct3D accepts the no-overwrite lock only on dynamic buffers, so usage and lock flags must
    // change together.
    b->lockFlags = staticVB ? 0 : D3DLOCK_NOOVERWRITE;
    // As many whole slots as keep the vertex total below the limit, then capped to the slot array.
    // A type too large for even one slot gives 0 and no buffers.
    int32_t n = b->verticesPerSlot > 0 ? (FOLIAGE_VERTEX_LIMIT - 1) / b->verticesPerSlot : 0;
    if (n > FOLIAGE_SLOTS) n = FOLIAGE_SLOTS;
    // Key 0 is a real cell (sector 0, origin 0), so a cleared slot must be marked empty with -1.
    for (FoliageSlot& s : b->slots)
        s.key = -1;
    b->slotCount = n;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (n <= 0 || b->indicesPerSlot <= 0 || !dev) return;
    const UINT ibBytes = (UINT)(n * b->indicesPerSlot * 2);
    const UINT vbBytes = (UINT)(n * b->verticesPerSlot * (int32_t)sizeof(FoliageVertex));
    if (dev->CreateIndexBuffer(ibBytes, b->usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b->indexBuffer) != D3D_OK)
        b->indexBuffer = nullptr;
    if (dev->CreateVertexBuffer(vbBytes, b->usage, FOLIAGE_FVF, D3DPOOL_DEFAULT, &b->vertexBuffer) != D3D_OK)
        b->vertexBuffer = nullptr;
    if (b->indexBuffer) ghw_AddMemory(MEMORY_INDEX, (int32_t)ibBytes);
    if (b->vertexBuffer) ghw_AddMemory(MEMORY_VERTEX, (int32_t)vbBytes);
}

// Buffers in the default pool must be gone before a device reset can succeed;
// foliage_RecreateBuffers makes them again afterwards. The loaded types are kept.
void foliage_ReleaseBuffers()
{
    for (FoliageBufferSet& b : FoliageBuffers)
        Release(&b);
}

// The new buffers start with every slot empty, so the cells have to be requested again before
// anything is drawn.
void foliage_RecreateBuffers()
{
    for (int32_t i = 0; i < FOLIAGE_SETS; i++)
        foliage_CreateBuffers(&FoliageBuffers[i], i);
}

// Call before collecting for a new view: foliage_CollectCells only appends.
void foliage_ClearCells()
{
    FoliageCellCount = 0;
    FoliageKeyCount = 0;
}

// Walks the quadtree down to its leaves and records those near enough to the camera. The offsets
// sx and sz place the tree in the world and pass unchanged to the children; null children are
// skipped by the first test.
void foliage_CollectCells(const TerrainQuadNode* n, int32_t sx, int32_t sz, int32_t flat)
{
    if (!n) return;
    if (!n->leaf) {
        for (const TerrainQuadNode* child : n->children)
            foliage_CollectCells(child, sx, sz, flat);
        return;
    }
    const TerrainView& view = TerrainSel.view;
    // Distance from the camera to an interval along one axis, 0 inside it: for 8 to 24, a camera
    // at 30 gives 6 and one at 10 gives 0.
    const auto axis = [](float p, float a, float b) { return p < a ? a - p : (p > b ? p - b : 0.0f); };
    const float dx = axis(view.cameraX, (float)sx + n->row0, (float)sx + n->row1);
    const float dz = axis(view.cameraZ, (float)sz + n->column0, (float)sz + n->column1);
    const float dy = std::fabs((flat ? 0.0f : n->centreHeight) - view.cameraY);
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Doubling the distance halves the reach. The doubled value is also stored in the cell, so the
    // fade in foliage_Draw starts at half the distance too.
    if (Terrain.detail.foliageLevel == 1 || view.foliageFar) d *= 2.0f;
    if (d > FOLIAGE_NEAR) return;
    const uint32_t rowSector = (uint32_t)(sx >> 9), columnSector = (uint32_t)(sz >> 9);
    // Each half holds ten bits of origin and five of sector, column above row. Sector -1 with
    // origin 40 gives 0x7C28, which foliage_Place takes apart again into 40 and, through SectorOf,
    // -1.
    uint32_t key = ((columnSector * 1024u + (uint32_t)n->columnOrigin) & 0x7FFFu) << 16
        | ((rowSector * 1024u + (uint32_t)n->rowOrigin) & 0x7FFFu);
    if (flat) key |= 0x80000000u;
    // When the list is full, further cells are dropped in the order the tree is walked, not by
    // distance.
    if (FoliageCellCount < FOLIAGE_CELLS)
        FoliageCells[FoliageCellCount++] = FoliageCell { (int32_t)key, n->depth, 0, sx, sz, d, n };
    if (FoliageKeyCount < FOLIAGE_CELLS) FoliageKeys[FoliageKeyCount++] = (int32_t)key;
}

void foliage_Request(int32_t set, const int32_t* keys, int32_t count)
{
    if (set < 0 || set >= FOLIAGE_SETS || !FoliageTypes[set].model || !FoliageBuffers[set].vertexBuffer) return;
    foliage_Fill(&FoliageBuffers[set], keys, count);
}

// Makes the listed cells resident. Keys already held only have their slots refreshed; each other
// key is placed into the slot unused for longest. Returns how many different keys were missing, or
// 0 when there are no slots.
int32_t foliage_Fill(FoliageBufferSet* b, const int32_t* keys, int32_t count)
{
    if (!b || !keys || count <= 0) return 0;
    const uint32_t now = ++FoliageFillCounter;
    for (FoliageSlot& s : b->slots)
        s.requested = 0;
    int32_t missing[FOLIAGE_CELLS];
    int32_t missingCount = 0;
    for (int32_t i = 0; i < count; i++) {
        bool held = false;
        for (int32_t s = 0; s < b->slotCount && !held; s++)
            if (b->slots[s].key == keys[i]) {
                b->slots[s].requested = 1;
                // All held keys are stamped before any slot is replaced, so they count as newest
                // and older slots are taken first.
                b->slots[s].stamp = now;
                held = true;
            }
        if (held) continue;
        bool listed = false;
        // A key listed twice is placed only once.
        for (int32_t m = 0; m < missingCount && !listed; m++)
            listed = missing[m] == keys[i];
        if (!listed && missingCount < FOLIAGE_CELLS) missing[missingCount++] = keys[i];
    }
    if (b->slotCount <= 0) return 0;
    for (int32_t m = 0; m < missingCount; m++) {
        int32_t pick = 0;
        for (int32_t s = 1; s < b->slotCount; s++)
            if (now - b->slots[s].stamp > now - b->slots[pick].stamp) pick = s;
        FoliageSlot& slot = b->slots[pick];
        BYTE* v = nullptr;
        BYTE* ix = nullptr;
        const UINT vOffset = (UINT)(pick * b->verticesPerSlot * (int32_t)sizeof(FoliageVertex));
        const UINT vSize = (UINT)(b->verticesPerSlot * (int32_t)sizeof(FoliageVertex));
        const UINT iOffset = (UINT)(pick * b->indicesPerSlot * 2), iSize = (UINT)(b->indicesPerSlot * 2);
        // Each lock is remembered on its own, so if only one succeeds that buffer is still
        // unlocked below.
        const bool vLocked = b->vertexBuffer && b->vertexBuffer->Lock(vOffset, vSize, &v, b->lockFlags) == D3D_OK && v;
        const bool iLocked = b->indexBuffer && b->indexBuffer->Lock(iOffset, iSize, &ix, b->lockFlags) == D3D_OK && ix;
        if (vLocked && iLocked) {
            foliage_Place(b, missing[m], (FoliageVertex*)v, (uint16_t*)ix, &slot.indexCount, &slot.vertexCount,
                &slot.strip);
            // Slots have a fixed size, so the start depends on the slot number alone, however many
            // plants were placed.
            slot.firstIndex = pick * b->indicesPerSlot;
        }
        if (vLocked) b->vertexBuffer->Unlock();
        if (iLocked) b->indexBuffer->Unlock();
        // A failed lock still gives the slot the key: it keeps the counts it had.
        slot.key = missing[m];
        slot.stamp = now;
    }
    return missingCount;
}

void foliage_Place(const FoliageBufferSet* b, int32_t key, FoliageVertex* out, uint16_t* indices,
    int32_t* indexCount, int32_t* vertexCount, int32_t* strip)
{
    *indexCount = *vertexCount = *strip = 0;
    // The counts are already zero, so each early return leaves an empty slot that foliage_Draw
    // skips.
    if (!b || key & FOLIAGE_KEY_FLAT || b->set < 0 || b->set >= FOLIAGE_SETS) return;
    const int32_t set = b->set;
    const FoliageType& t = FoliageTypes[set];
    if (!t.model || !out || !indices) return;
    const uint32_t k = (uint32_t)key & 0x7FFFFFFFu;
    const int32_t col = (int32_t)((k >> 16) & 1023), row = (int32_t)(k & 1023);
    const int32_t columnSector = SectorOf(k >> 16), rowSector = SectorOf(k);
    const bool forceOn = (FoliageDefs[set].attrib & FOLIAGE_ATTRIB_FORCEON) != 0;
    // The seed depends on the key alone, so a cell evicted and placed again gets the same plants,
    // whichever slot it lands in.
    uint32_t state = Rotl(0xA55B1EEDu, (int)(k & 31)) + k;
    int32_t placed = 0;
    for (int32_t j = 0; j < FOLIAGE_INSTANCES; j++) {
        // All three values are drawn before any test can skip the plant, so a skipped plant does
        // not shift the ones after it.
        const uint32_t a = Step(&state), bb = Step(&state), c = Step(&state);
        // Plants stand on a grid six wide, 2.6 units apart, each shifted by less than 1.8. For j =
        // 7, column 1 and row 1, both offsets run from 3.6 to just under 5.4; the next column
        // starts at 6.2, so neighbours keep at least 0.8 apart.
        const float u = 1.0f + 2.6f * (float)(j % 6) + (float)a * 1.8f / 65536.0f;
        const float w = 1.0f + 2.6f * (float)(j / 6) + (float)bb * 1.8f / 65536.0f;
        const float angle = (float)c * 6.2831853f / 65536.0f;
        if (!forceOn) {
            // Rebuilds the 16.16 world position from sector and origin: sector -1, origin 40 and
            // offset 3.5 give -468.5. The sum is done unsigned so that it wraps instead of
            // overflowing.
            const int32_t wx = (int32_t)((uint32_t)(columnSector * 512 + (col & 511)) * 65536u + (uint32_t)(int32_t)(u * 65536.0f));
            const int32_t wv = (int32_t)((uint32_t)(rowSector * 512 + (row & 511)) * 65536u + (uint32_t)(int32_t)(w * 65536.0f));
            if (polytrn_TileOverrideNear(wx, wv, 0x20000) == 1) continue;
        }
        const int32_t mu = (int32_t)(65536.0f * ((float)col + u)), mv = (int32_t)(65536.0f * ((float)row + w));
        // The mask is checked at each plant's own position, so a cell can be partly covered.
        // Force-on sets skip only the tile test above, not this one.
        if (!(polytrn_FoliageMaskAtCell(mu, -mv) & (1 << set))) continue;
        const float cs = std::cos(angle), sn = std::sin(angle);
        FoliageVertex* v = out + placed * t.vertexCount;
        for (int32_t i = 0; i < t.vertexCount; i++) {
            const ModelVertexM& m = t.vertices[i];
            // Turns the model about its vertical axis, then moves it to the plant's place in the
            // cell. X runs along columns and W along rows, which is why W goes into the vertex x
            // and X into z.
            const float X = cs * m.pos[0] - sn * m.pos[2] + u;
            const float W = sn * m.pos[0] + cs * m.pos[2] + w;
            const int32_t P = (int32_t)(65536.0f * ((float)col + X)), Q = (int32_t)(65536.0f * ((float)row + W));
            // Stored relative to the sector (nine bits); the world matrix in foliage_Draw adds the
            // cell's offset. The height and colour lookups use the full ten-bit origin instead.
            v[i].x = (float)(row & 511) + W;
            v[i].z = (float)(col & 511) + X;
            // The ground height is read for each vertex, not once per plant, so the foliage
            // follows a slope. Model heights are halved.
            v[i].y = (float)polytrn_HeightAtCell(P, Q) / 65536.0f + 0.5f * m.pos[1];
            std::memcpy(v[i].normal, m.normal, sizeof v[i].normal);
            v[i].u = m.uv0[0];
            v[i].v = m.uv0[1];
            // The test uses the model's height before halving, so the lower colour reaches 0.0625
            // units above the ground.
            const int32_t mode = m.pos[1] > 0.125f ? FoliageDefs[set].colorUpper : FoliageDefs[set].colorLower;
            v[i].colour = VertexColour(P, Q, mode);
        }
        // Rebased to the slot's first vertex: with 12 vertices a type, the third plant placed adds
        // 24. Skipped plants leave no gap, because the offset uses the number placed and not j.
        for (int32_t q = 0; q < t.indexCount; q++)
            indices[placed * t.indexCount + q] = (uint16_t)(t.indices[q] + placed * t.vertexCount);
        placed++;
    }
    *indexCount = placed * t.indexCount;
    *vertexCount = placed * t.vertexCount;
}

// Finds the slot holding the key and describes its draw; -1 when the set is unused or the cell is
// not resident. A hit also binds the model's material, so call it directly before drawing.
int32_t foliage_Lookup(int32_t set, int32_t key, FoliageDraw* out)
{
    if (set < 0 || set >= FOLIAGE_SETS || !out) return -1;
    const FoliageType& t = FoliageTypes[set];
    const FoliageBufferSet& b = FoliageBuffers[set];
    if (!t.model) return -1;
    for (int32_t s = 0; s < b.slotCount; s++) {
        const FoliageSlot& slot = b.slots[s];
        if (slot.key != key) continue;
        model_BindMaterial(t.level, t.surface, 0);
        *out = FoliageDraw { b.vertexBuffer, b.indexBuffer, s * b.verticesPerSlot, slot.vertexCount, slot.firstIndex,
            slot.indexCount, slot.strip };
        return 0;
    }
    return -1;
}

// Opaque up to the fade distance, then 0.025 less per unit: 0.75 at 10 units past it and 0 at 40.
// There is no clamp here, so the caller's distance limit sets the lowest value.
float foliage_Alpha(float d)
{
    return d > FOLIAGE_FADE ? 1.0f - (d - FOLIAGE_FADE) * 0.025f : 1.0f;
}

// Draws every collected cell for each set that has it resident; a cell not yet filled is simply
// skipped. It changes lights, material sources and the world matrix, and restores the model
// defaults at the end.
void foliage_Draw(const TerrainView* view)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev || !view || FoliageCellCount == 0) return;
    render_LightsOff();
    D3DLIGHT8 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    // Only the ambient part is set, so this light adds the same to every vertex whatever its
    // normal; the direction merely has to be non-zero.
    light.Ambient = D3DCOLORVALUE { 2.0f * TerrainLightColors[0][0], 2.0f * TerrainLightColors[0][1],
        2.0f * TerrainLightColors[0][2], 1.0f };
    light.Direction = D3DVECTOR { 1.0f, 0.0f, 0.0f };
    light.Range = 100000.0f;
    light.Attenuation0 = 1.0f;
    dev->SetLight(FOLIAGE_LIGHT, &light);
    dev->LightEnable(FOLIAGE_LIGHT, TRUE);
    for (int32_t i = 0; i < FoliageCellCount; i++) {
        const FoliageCell& cell = FoliageCells[i];
        for (int32_t set = 0; set < FOLIAGE_SETS; set++) {
            FoliageDraw d;
            if (foliage_Lookup(set, cell.key, &d) != 0 || d.indexCount == 0 || !d.vertexBuffer || !d.indexBuffer)
                continue;
            Matrix4 world;
            math_Matrix4Translation(&world, (float)cell.rowOffset, 0.0f, (float)cell.columnOffset);
            render_SetWorldMatrix(&world);
            if (!view->keepMaterial) {
                dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
                // The ambient material comes from the vertex colour, which is how the colours made
                // in foliage_Place reach the screen.
                dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
                dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
                dev->SetRenderState(D3DRS_AMBIENT, 0);
                D3DMATERIAL8 mat;
                std::memset(&mat, 0, sizeof mat);
                // With lighting on, the vertex alpha comes from the diffuse material, so the
                // distance fade is carried here.
                mat.Diffuse = D3DCOLORVALUE { 0.8f, 1.0f, 0.7f, foliage_Alpha(cell.distance) };
                dev->SetMaterial(&mat);
            }
            dev->SetRenderState(D3DRS_LIGHTING, TRUE);
            if (const TerrainQuadNode* n = cell.node) {
                const Vec3 lo = { (float)cell.rowOffset + n->row0, n->minHeight, (float)cell.columnOffset + n->column0 };
                const Vec3 hi = { (float)cell.rowOffset + n->row1, n->maxHeight, (float)cell.columnOffset + n->column1 };
                FixedVec a, c;
                math_FloatVecToFixed(&a, &lo);
                math_FloatVecToFixed(&c, &hi);
                // The corners are sorted again after conversion, so the box stays valid even if an
                // axis changes sign.
                const FixedVec mn = { std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z) };
                const FixedVec mx = { std::max(a.x, c.x), std::max(a.y, c.y), std::max(a.z, c.z) };
                light_EnableForBox(&mn, &mx);
            }
            dev->SetVertexShader(FOLIAGE_FVF);
            dev->SetStreamSource(0, d.vertexBuffer, sizeof(FoliageVertex));
            // The base vertex moves the slot-relative 16-bit indices to the slot's place in the
            // shared buffer.
            dev->SetIndices(d.indexBuffer, (UINT)d.baseVertex);
            // A strip of n indices makes n - 2 triangles, a list n / 3.
            if (d.strip)
                dev->DrawIndexedPrimitive(
                    D3DPT_TRIANGLESTRIP, 0, (UINT)d.vertexCount, (UINT)d.firstIndex, (UINT)(d.indexCount - 2));
            else
                dev->DrawIndexedPrimitive(
                    D3DPT_TRIANGLELIST, 0, (UINT)d.vertexCount, (UINT)d.firstIndex, (UINT)(d.indexCount / 3));
        }
    }
    // The foliage light must not stay on for whatever is drawn next.
    dev->LightEnable(FOLIAGE_LIGHT, FALSE);
    light_DisableAll();
    render_RestoreModelDefaults();
}
