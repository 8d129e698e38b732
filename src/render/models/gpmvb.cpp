/*
 * Packs the vertices and indices of many models into shared buffer pairs and records in each model
 * where its data went. gpm_PlanModelPaths has to run first, because the pools it chooses decide
 * which lists gpm_PlanVertexBuffers puts a model in. gpm_BuildVertexBuffers then drains those
 * lists through BuildOnePair, which creates a pair, copies the data and fills the bindings. The
 * pairs stay in a static table until gpm_ReleaseVertexBuffers releases them or
 * gpm_ForgetVertexBuffers drops the pointers. The two draw pools are separate from that table and
 * are created on their own.
 */
#include "render/models/gpmvb.h"

#include <cstring>

#include "core/mem.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "render/models/gpmshaders.h"

namespace {

// A list waiting for buffers: models taken from the front, added at the back.
struct ModelList
{
    // Entries head to count - 1 are still waiting. The list owns the array but not the models it
    // points to.
    ModelResource** items;
    int32_t head;
    int32_t count;
    int32_t capacity;
};

ModelList s_lists[GPM_VK_COUNT][GPM_POOL_COUNT];
// Entries below s_tableCount each own one reference to a vertex buffer and one to an index buffer.
GpmVertexBufferEntry s_table[GPM_VB_MAX_PAIRS];
int32_t s_tableCount;
VertexPool s_drawVerts;
IndexPool s_drawIndices;

// Indexed by GpmVertexKind, like the name tables below. A stride must equal the bytes CopyVertices
// writes for that kind, or the vertices after the first would be misplaced.
const int32_t kStride[GPM_VK_COUNT] = { 32, 40, 64, 56, 80, 44 };
const char* const kKindName[GPM_VK_COUNT]
    = { "Segmented1", "Segmented2", "SegTangent", "Skinned", "SkinTangent", "Skinned Old" };
// The "Created VB" lines name two layouts differently from the count lines.
const char* const kCreatedName[GPM_VK_COUNT]
    = { "Segmented1", "Segmented2", "SegTangent", "Skinned", "SkinnedTangent", "Skinned OLD" };
// Padding after each name in the count lines, so the numbers line up.
const char* const kCountPad[GPM_VK_COUNT] = { "  ", "  ", "  ", "     ", " ", " " };

// Pools are numbered from 1, so GPM_POOL_NONE would index before the array; callers filter it out
// first.
ModelList& ListOf(int32_t kind, int32_t pool)
{
    return s_lists[kind][pool - 1];
}

int32_t ListLength(const ModelList& l)
{
    return l.count - l.head;
}

void ListPush(ModelList& l, ModelResource* res)
{
    // Slots already taken at the front are reused before the array grows, so the waiting entries
    // move down to index 0 and keep their order.
    if (l.head > 0 && l.count == l.capacity) {
        memmove(l.items, l.items + l.head, sizeof(ModelResource*) * (size_t)ListLength(l));
        l.count -= l.head;
        l.head = 0;
    }
    if (l.count == l.capacity) {
        // Capacity runs 32, 64, 128 and so on. If no memory comes, this list goes without the new
        // model and its fields stay as they were.
        int32_t cap = l.capacity ? l.capacity * 2 : 32;
        const int32_t bytes = cap * (int32_t)sizeof(ModelResource*);
        void* grown = l.items ? mem_Realloc(l.items, bytes, 16) : mem_AllocTagged(bytes, 16, 0, "GPM VBList");
        if (!grown) {
            gpm_Trace("No memory for the model list: '%s' left without buffers\n", res->name);
            return;
        }
        l.items = (ModelResource**)grown;
        l.capacity = cap;
    }
    l.items[l.count++] = res;
}

void ListClear(ModelList& l)
{
    l.head = 0;
    l.count = 0;
}

void ListFree(ModelList& l)
{
    if (l.items) mem_Free(l.items);
    l = ModelList {};
}

// The lists live only from a plan to the build that empties them.
void FreeLists()
{
    for (auto& perKind : s_lists)
        for (ModelList& l : perKind)
            ListFree(l);
}

// Index positions of the batches of one list, in order.
int32_t GatherList(const PrimitiveBatch* list, int32_t count, uint16_t* dest, int32_t at, int32_t cap)
{
    for (int32_t i = 0; i < count; i++) {
        const PrimitiveBatch& b = list[i];
        // Only whole batches are copied. With at 90 and cap 100, a batch of 12 indices ends the
        // list at 90 rather than being cut.
        if (!b.indices || at + b.count > cap) return at;
        memcpy(dest + at, b.indices, sizeof(uint16_t) * b.count);
        at += b.count;
    }
    return at;
}

int32_t GatherGroup(const PrimitiveGroup* g, int32_t groupCount, uint16_t* dest, int32_t at, int32_t cap)
{
    // Only group 0 is gathered, however many groups there are. An absent group returns the
    // position unchanged, so callers can chain the calls.
    if (!g || groupCount <= 0) return at;
    at = GatherList(g[0].first, g[0].firstCount, dest, at, cap);
    return GatherList(g[0].second, g[0].secondCount, dest, at, cap);
}

// Tangent and binormal of vertex v, or zeros when the stream does not reach it.
void CopyTangents(const ModelHeader* h, int32_t v, uint8_t* out)
{
    const VertexStream* s = h->stream;
    // The size is in bytes, while data advances by six elements per vertex. A stream shorter than
    // the vertex array therefore gives zeros for the vertices past its end.
    if (s && s->data && s->size >= 0 && v < s->size / GPM_STREAM_VERTEX_SIZE)
        memcpy(out, s->data + (size_t)v * 6, GPM_STREAM_VERTEX_SIZE);
    else
        memset(out, 0, GPM_STREAM_VERTEX_SIZE);
}

void CopyVertices(const ModelResource* res, int32_t kind, uint8_t* out)
{
    const ModelHeader* h = &res->header;
    const int32_t stride = kStride[kind];
    const int32_t memSize = gpm_MemVertexSize(h->kind);
    const uint8_t* in = (const uint8_t*)h->vertices;
    // Without source vertices the model still fills its full share of the buffer with zeros, so
    // the base vertices of the models after it stay right.
    if (!in || memSize == 0) {
        memset(out, 0, (size_t)h->vertexCount * (size_t)stride);
        return;
    }
    for (int32_t v = 0; v < h->vertexCount; v++, out += stride, in += memSize) {
        switch (kind) {
        case GPM_VK_SEGMENTED1:
            // The source still advances by memSize, so whatever follows the first 32 bytes of a
            // source vertex is skipped.
            memcpy(out, in, 32); // position, normal, first texture pair
            break;
        case GPM_VK_SEG_TANGENT:
        case GPM_VK_SKIN_TANGENT:
            memcpy(out, in, (size_t)memSize);
            // The tangents go straight after the copied vertex, so memSize plus the stream vertex
            // size has to equal the stride of this kind.
            CopyTangents(h, v, out + memSize);
            break;
        default:
            memcpy(out, in, (size_t)memSize);
            break;
        }
    }
}

// Makes one pair for the models at the front of the list; false when the
// list must be given up.
bool BuildOnePair(ModelList& l, int32_t kind, int32_t pool)
{
    // Takes the longest run from the front that fits, without reordering. With a limit of 32766,
    // models of 20000, 10000 and 5000 vertices give a pair holding the first two; the third opens
    // the next pair. The sum is made in 64 bits so that a huge count cannot wrap past the test.
    int32_t taken = 0, vertices = 0, indices = 0;
    while (l.head + taken < l.count) {
        const ModelResource* next = l.items[l.head + taken];
        if ((int64_t)vertices + next->header.vertexCount > GPM_VB_MAX_VERTICES) break;
        vertices += next->header.vertexCount;
        indices += next->indexTotal;
        taken++;
    }
    if (taken == 0) {
        // Refused at load; a model that still got here could never be placed.
        gpm_Trace("'%s' has %d vertices: no shared buffer takes it\n", l.items[l.head]->name,
                  l.items[l.head]->header.vertexCount);
        // Stepping over the model lets the loop in BuildList move on; otherwise it would meet the
        // same model again without end.
        l.head++;
        return true;
    }
    if (s_tableCount >= GPM_VB_MAX_PAIRS) {
        gpm_Trace("No room for a %dth vertex buffer: %d models left without buffers\n", GPM_VB_MAX_PAIRS + 1,
                  ListLength(l));
        return false;
    }
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return false;
    const int32_t stride = kStride[kind];
    const int32_t vbBytes = vertices * stride;
    const DWORD usage = D3DUSAGE_WRITEONLY | (pool == GPM_POOL_SYSTEM ? (DWORD)D3DUSAGE_SOFTWAREPROCESSING : 0u);
    const D3DPOOL d3dPool = pool == GPM_POOL_SYSTEM ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
    // Only the old skinned layout puts its format word on the buffer itself. For the other kinds
    // the layout travels in the handle stored by gpm_SetBinding.
    const DWORD fvf = kind == GPM_VK_SKINNED_OLD ? (DWORD)GPM_FVF_SKINNED_OLD : 0u;
    // A list of models without vertices or indices still gets a buffer the
    // device accepts.
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    if (dev->CreateVertexBuffer((UINT)(vbBytes > 0 ? vbBytes : stride), usage, fvf, d3dPool, &vb) != D3D_OK || !vb)
        return false;
    if (dev->CreateIndexBuffer((UINT)(indices > 0 ? indices * 2 : 2), usage, D3DFMT_INDEX16, d3dPool, &ib) != D3D_OK
        || !ib) {
        // The vertex buffer is not in the table yet, so it has to be released here or nothing
        // would hold it.
        vb->Release();
        return false;
    }
    // The pair enters the table before the locks are tried, so gpm_ReleaseVertexBuffers also
    // releases a pair whose lock failed.
    s_table[s_tableCount++] = GpmVertexBufferEntry { vb, ib, vbBytes };
    gpm_Trace("Created VB - %s: %ld models  (%ldk)  v =%5ld i =%5ld\n", kCreatedName[kind], (long)taken,
              (long)(vbBytes / 1024), (long)vertices, (long)indices);

    BYTE* vdata = nullptr;
    BYTE* idata = nullptr;
    const bool vLocked = vb->Lock(0, 0, &vdata, 0) == D3D_OK && vdata;
    const bool iLocked = ib->Lock(0, 0, &idata, 0) == D3D_OK && idata;
    if (vLocked && iLocked) {
        const uintptr_t handle = gpm_VertexKindHandle(kind);
        int32_t vAt = 0, iAt = 0;
        for (int32_t i = 0; i < taken; i++) {
            ModelResource* res = l.items[l.head + i];
            CopyVertices(res, kind, vdata + (size_t)vAt * (size_t)stride);
            // The remaining room is passed as the cap, so a model cannot write past the index
            // buffer. Models of 100 and 50 vertices get base vertices 0 and 100, while the base
            // index advances by what was really copied.
            int32_t gathered = gpm_GatherIndices(res, (uint16_t*)idata + iAt, indices - iAt);
            gpm_SetBinding(res, vb, vAt, ib, iAt, stride, handle, pool);
            // Only a model whose binding is filled counts as placed: one left
            // without (a failed lock) is placed again by the next build.
            res->buffersBuilt = 1;
            vAt += res->header.vertexCount;
            iAt += gathered;
        }
    }
    if (vLocked) vb->Unlock();
    if (iLocked) ib->Unlock();
    // The models leave the list even when a lock failed, so the loop ends instead of creating pair
    // after pair for them.
    l.head += taken;
    return true;
}

void BuildList(int32_t kind, int32_t pool)
{
    if (pool == GPM_POOL_NONE) return;
    ModelList& l = ListOf(kind, pool);
    while (ListLength(l) > 0)
        if (!BuildOnePair(l, kind, pool)) break;
    // After an early stop this also discards the models still waiting. They return at the next
    // plan if their buffersBuilt is still clear.
    ListClear(l);
}

} // namespace

void gpm_PlanModelPaths(ModelResource* res, const ModelCaps* caps)
{
    ModelHeader* h = &res->header;
    const int32_t hwtl = caps->hardwareTL != 0, vs = caps->vertexShaders != 0;
    // The flag is only raised in the loops below, so it has to start clear for a model that is
    // planned again.
    if (h->kind == 'M' || h->kind == 'P') res->usesSecondaryPath = 0;
    for (int lod = 0; lod < h->lodCount && lod < GPM_MAX_LODS; lod++) {
        RenderModel* m = h->lods[lod];
        if (!m || !m->segments) continue;
        for (int32_t s = 0; s < m->segmentCount; s++) {
            ModelSegment& seg = m->segments[s];
            if (h->kind == 'M') {
                // Without vertex shaders the segment draws on the primary path whatever it holds.
                // With them it does so only if a batch below asks for it, so an empty segment
                // draws on neither.
                seg.drawsPrimary = !vs;
                seg.drawsSecondary = 0;
                if (seg.groupCount <= 0 || !seg.groups) continue;
                const PrimitiveGroup& g = seg.groups[0];
                for (int pass = 0; pass < 2; pass++) {
                    const PrimitiveBatch* list = pass ? g.second : g.first;
                    const int32_t count = pass ? g.secondCount : g.firstCount;
                    for (int32_t b = 0; b < count; b++) {
                        // One segment can end up on both paths: on T&L hardware a tangent-space
                        // batch sets secondary, and a plain batch beside it sets primary.
                        if (hwtl && list[b].surface && (list[b].surface->flags & GPM_SURF_TANGENT_SPACE)) {
                            seg.drawsSecondary = 1;
                            res->usesSecondaryPath = 1;
                        } else {
                            seg.drawsPrimary = 1;
                        }
                    }
                }
            } else if (h->kind == 'P') {
                seg.drawsPrimary = 0;
                seg.drawsSecondary = 0;
                if (vs) {
                    seg.drawsSecondary = 1;
                    res->usesSecondaryPath = 1;
                    continue;
                }
                const SkinBlock* skin = m->skin;
                // The test reads the LOD's skin block, not the segment, so the segments of one LOD
                // get the same answer. Primary is set after it in either case.
                if (skin && skin->groupCount > 0 && skin->groups) {
                    const PrimitiveGroup& g = skin->groups[0];
                    for (int32_t b = 0; b < g.firstCount; b++)
                        if (g.first[b].surface && g.first[b].surface->shaderKind != 0) {
                            seg.drawsSecondary = 1;
                            res->usesSecondaryPath = 1;
                        }
                }
                seg.drawsPrimary = 1;
            }
        }
    }
    // The pools are chosen after the loops because the last case below needs the final
    // usesSecondaryPath. Equal pools mean one copy of the model; different ones mean a copy in
    // each, and GPM_POOL_NONE means no secondary copy.
    if (h->kind == 'P') {
        if (vs) {
            res->primaryPool = GPM_POOL_VIDEO;
            res->secondaryPool = GPM_POOL_VIDEO;
        } else if (caps->indexedBlending) {
            res->primaryPool = GPM_POOL_VIDEO;
            res->secondaryPool = GPM_POOL_SYSTEM;
        } else {
            res->primaryPool = GPM_POOL_SYSTEM;
            res->secondaryPool = GPM_POOL_SYSTEM;
        }
    } else if (!hwtl) {
        res->primaryPool = GPM_POOL_SYSTEM;
        res->secondaryPool = GPM_POOL_SYSTEM;
    } else if (vs) {
        res->primaryPool = GPM_POOL_VIDEO;
        res->secondaryPool = GPM_POOL_VIDEO;
    } else {
        res->primaryPool = GPM_POOL_VIDEO;
        res->secondaryPool = res->usesSecondaryPath ? GPM_POOL_SYSTEM : GPM_POOL_NONE;
    }
}

int32_t gpm_VertexKindOf(const ModelResource* res, const ModelCaps* caps)
{
    const ModelHeader* h = &res->header;
    const bool stream = caps->hardwareTL && (h->flags & GPM_HAS_STREAM);
    switch (h->kind) {
    case 'M':
        // A tangent stream wins over a second layer, so a model with both takes the tangent layout
        // on T&L hardware.
        return stream ? GPM_VK_SEG_TANGENT : res->hasSecondLayer ? GPM_VK_SEGMENTED2 : GPM_VK_SEGMENTED1;
    case 'S':
        return GPM_VK_SKINNED_OLD;
    case 'P':
        return stream ? GPM_VK_SKIN_TANGENT : GPM_VK_SKINNED;
    default:
        return -1;
    }
}

int32_t gpm_VertexKindStride(int32_t kind)
{
    return kind >= 0 && kind < GPM_VK_COUNT ? kStride[kind] : 0;
}

const char* gpm_VertexKindName(int32_t kind)
{
    return kind >= 0 && kind < GPM_VK_COUNT ? kKindName[kind] : "";
}

uintptr_t gpm_VertexKindHandle(int32_t kind)
{
    // BuildOnePair stores this value in the bindings, so the declarations must exist before the
    // buffers are built.
    switch (kind) {
    case GPM_VK_SEGMENTED1:
        return GPM_FVF_SEGMENTED1;
    case GPM_VK_SEGMENTED2:
        return GPM_FVF_SEGMENTED2;
    case GPM_VK_SEG_TANGENT:
        return gpm_DeclarationHandle(GPM_DECL_SEG_TANGENT);
    case GPM_VK_SKINNED:
        return gpm_DeclarationHandle(GPM_DECL_SKINNED_FIXED);
    case GPM_VK_SKIN_TANGENT:
        return gpm_DeclarationHandle(GPM_DECL_SKIN_TANGENT_FIXED);
    case GPM_VK_SKINNED_OLD:
        return GPM_FVF_SKINNED_OLD;
    default:
        return 0;
    }
}

void gpm_PlanVertexBuffers()
{
    const ModelCaps* caps = gpm_Caps();
    for (ModelResource* res = gpm_FirstModel(); res; res = res->next) {
        // Models already placed are skipped, so planning again after more models are loaded lists
        // just the ones without buffers.
        if (res->buffersBuilt) continue;
        const int32_t kind = gpm_VertexKindOf(res, caps);
        if (kind < 0) continue;
        const int32_t second = res->secondaryPool, first = res->primaryPool;
        if (second >= GPM_POOL_SYSTEM && second <= GPM_POOL_VIDEO) ListPush(ListOf(kind, second), res);
        // The inequality keeps a model with equal pools from being packed twice. With video
        // primary and system secondary it goes into two lists, and each build fills one half of
        // its binding.
        if (first != second && first >= GPM_POOL_SYSTEM && first <= GPM_POOL_VIDEO) ListPush(ListOf(kind, first), res);
    }
    for (int32_t pool = GPM_POOL_VIDEO; pool >= GPM_POOL_SYSTEM; pool--)
        for (int32_t kind = 0; kind < GPM_VK_COUNT; kind++)
            gpm_Trace("Model Count - %s %s:%s%ld\n", pool == GPM_POOL_VIDEO ? "Vid" : "Sys", kKindName[kind],
                      kCountPad[kind], (long)ListLength(ListOf(kind, pool)));
}

void gpm_BuildVertexBuffers()
{
    for (int32_t pool = GPM_POOL_VIDEO; pool >= GPM_POOL_SYSTEM; pool--)
        for (int32_t kind = 0; kind < GPM_VK_COUNT; kind++)
            BuildList(kind, pool);
    FreeLists();
    // The total covers the whole table, including pairs from earlier builds, and counts vertex
    // bytes but not index bytes.
    int64_t bytes = 0;
    for (int32_t i = 0; i < s_tableCount; i++)
        bytes += s_table[i].vertexBytes;
    gpm_Trace("Total VB Usage: %3.2fMb\n", (double)bytes / 1048576.0);
}

void gpm_ReleaseVertexBuffers()
{
    // The models' buffersBuilt marks and bindings are not touched here. A rebuild needs the marks
    // cleared, since gpm_PlanVertexBuffers passes over models that carry them.
    while (s_tableCount > 0) {
        GpmVertexBufferEntry& e = s_table[--s_tableCount];
        if (e.vertexBuffer) e.vertexBuffer->Release();
        if (e.indexBuffer) e.indexBuffer->Release();
        e = GpmVertexBufferEntry {};
    }
    FreeLists();
    gpm_ReleaseDrawPools();
}

void gpm_ForgetVertexBuffers()
{
    // Nothing is released, so calling this while the table still owns live pairs would leak them.
    // The draw pools are left alone.
    s_tableCount = 0;
    memset(s_table, 0, sizeof s_table);
    FreeLists();
}

int32_t gpm_ModelListLength(int32_t kind, int32_t pool)
{
    if (kind < 0 || kind >= GPM_VK_COUNT || pool < GPM_POOL_SYSTEM || pool > GPM_POOL_VIDEO) return 0;
    return ListLength(ListOf(kind, pool));
}

int32_t gpm_GatherIndices(const ModelResource* res, uint16_t* dest, int32_t cap)
{
    const ModelHeader* h = &res->header;
    int32_t at = 0;
    if (!dest || cap <= 0) return 0;
    for (int lod = 0; lod < h->lodCount && lod < GPM_MAX_LODS; lod++) {
        const RenderModel* m = h->lods[lod];
        if (!m) continue;
        // A skinned LOD takes its indices from the skin block in place of its segments, so they
        // are not gathered twice.
        if ((m->layoutFlags & GPM_LOD_SKINNED) && m->skin) {
            at = GatherGroup(m->skin->groups, m->skin->groupCount, dest, at, cap);
        } else {
            for (int32_t s = 0; s < m->segmentCount && m->segments; s++)
                at = GatherGroup(m->segments[s].groups, m->segments[s].groupCount, dest, at, cap);
        }
        // The reader numbers the loose batches of every LOD after its groups,
        // so they are gathered wherever they are, or the next LOD's positions
        // would be off.
        for (int32_t i = 0; i < m->looseCount && m->loose; i++) {
            const LooseBatch& b = m->loose[i];
            if (!b.indices || at + b.count > cap) break;
            memcpy(dest + at, b.indices, sizeof(uint16_t) * b.count);
            at += b.count;
        }
    }
    return at;
}

void gpm_SetBinding(ModelResource* res, IDirect3DVertexBuffer8* vb, int32_t baseVertex, IDirect3DIndexBuffer8* ib,
                    int32_t baseIndex, int32_t stride, uintptr_t handle, int32_t pool)
{
    const ModelBindingHalf half { vb, ib, baseVertex, baseIndex, stride, pool == GPM_POOL_SYSTEM ? 1 : 0 };
    // When both pools are equal, both tests pass and one copy serves both halves. Otherwise this
    // runs once per pool, and the format and vertex pointer are written again with the same
    // values.
    if (pool == res->primaryPool) res->binding.primary = half;
    if (pool == res->secondaryPool) res->binding.secondary = half;
    res->binding.format = handle;
    res->binding.vertices = res->header.vertices;
}

int32_t gpm_VertexBufferCount()
{
    return s_tableCount;
}

const GpmVertexBufferEntry* gpm_VertexBufferAt(int32_t index)
{
    // The pointer leads into the static table, so its contents are cleared when the pairs are
    // released or forgotten.
    return index >= 0 && index < s_tableCount ? &s_table[index] : nullptr;
}

int gpm_CreateDrawPools()
{
    // The sizes are taken from the models read so far, so a larger skinned batch read later needs
    // the pools made again. A span of 150 gives room for 200 vertices, a span of 900 for 900.
    int32_t vertices = gpm_MaxSkinSpan();
    if (vertices < GPM_DRAW_POOL_MIN_VERTICES) vertices = GPM_DRAW_POOL_MIN_VERTICES;
    int32_t indices = gpm_MaxSkinIndices();
    // No skinned batch read yet: one triangle's room keeps the pool valid.
    if (indices < 3) indices = 3;
    int a = s_drawVerts.Create(GPM_FVF_DRAW_POOL, GPM_DRAW_POOL_STRIDE, vertices);
    int b = s_drawIndices.Create(indices);
    // Both pools are tried even if the first fails. On -1 one of them may exist, and
    // gpm_ReleaseDrawPools is what frees it.
    return a == 0 && b == 0 ? 0 : -1;
}

void gpm_ReleaseDrawPools()
{
    s_drawVerts.Release();
    s_drawIndices.Release();
}

VertexPool* gpm_DrawVertexPool()
{
    return s_drawVerts.buffer ? &s_drawVerts : nullptr;
}

IndexPool* gpm_DrawIndexPool()
{
    return s_drawIndices.buffer ? &s_drawIndices : nullptr;
}
