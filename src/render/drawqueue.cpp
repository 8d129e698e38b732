/*
 * Keeps the stack of pass settings that drawing code consults, and a queue of surfaces held back
 * to be drawn in order of depth. Queueing settles the texture frame, colour and alpha of a surface
 * at once; tex_DrawSortedQueue later draws the entries from the largest key to the smallest and
 * empties the queue. Segments, bindings, batches and surfaces are held by pointer, so they must
 * outlive that draw. Draw counters for the present and the previous round are kept alongside. All
 * of it is plain shared state without locking.
 */
#include "render/drawqueue.h"

#include <algorithm>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"

TexDrawCounters TexCountersNow;
TexDrawCounters TexCountersLast;

namespace {

// The base record starts as the render-state reset leaves it.
PassContext s_stack[TEX_PASS_STACK] = { { 0x10000, 0, 1, 1, nullptr, 1, 1, 1, nullptr, 0, 0, 0, 0, 0, 0 } };
// Records in use, the base included, so the current one is at s_depth - 1 and the value stays
// between 1 and TEX_PASS_STACK.
int32_t s_depth = 1;
// Pushes refused while the stack was full; their pops are owed nothing.
int32_t s_refused;
TexDrawCounters s_saved;
SortedDrawEntry s_queue[TEX_QUEUE_MAX];
int32_t s_queued;
int32_t s_order[TEX_QUEUE_MAX];

// The new record starts as a copy of the one below, so nested passes add up: a pusher changes only
// its own fields and the pop brings the old values back.
PassContext* Push()
{
    if (s_depth >= TEX_PASS_STACK) {
        s_refused++;
        return nullptr;
    }
    s_stack[s_depth] = s_stack[s_depth - 1];
    return &s_stack[s_depth++];
}

} // namespace

// Drops every pushed record and refused push at once; pops still outstanding then find only the
// base record and do nothing.
void tex_ResetPassStack()
{
    memset(s_stack, 0, sizeof s_stack);
    s_depth = 1;
    s_refused = 0;
    PassContext& p = s_stack[0];
    p.excludeMask = 0x10000;
    p.texFrames = p.materialSelect = p.alphaTests = p.texAnim = p.materialColours = 1;
}

const PassContext* tex_CurrentPass()
{
    return &s_stack[s_depth - 1];
}

int32_t tex_PassDepth()
{
    return s_depth;
}

int32_t tex_PushPassAltSet()
{
    PassContext* p = Push();
    if (!p) return -1;
    // Added to the inherited mask, not put in its place: over the base record, 0x10000 becomes
    // 0x30000.
    p->excludeMask |= 0x20000;
    p->materialColours = 0;
    p->altSet = 1;
    return 0;
}

int32_t tex_PushPassForceTransform()
{
    PassContext* p = Push();
    if (!p) return -1;
    p->forceTransform = 1;
    return 0;
}

int32_t tex_PushPassTexMatrix(const Matrix4* matrix)
{
    PassContext* p = Push();
    if (!p) return -1;
    p->drawNow = 1;
    p->thirdSet = 1;
    p->alphaRef = 128;
    // Reached only when the push succeeded, so a refused push leaves the table alone. The matrix
    // lies outside the stack: popping the pass does not bring back the earlier one, and a null
    // matrix uses what is already there.
    if (matrix) memcpy(&TexMatrixTable[12], matrix, sizeof(D3DMATRIX));
    return 0;
}

int32_t tex_PushPassNoColours()
{
    PassContext* p = Push();
    if (!p) return -1;
    p->materialColours = 0;
    return 0;
}

void tex_PopPass()
{
    // Pops come in reverse order, so the refused pushes are the first to be undone. After two
    // refusals on a full stack, two pops only lower s_refused and the third removes a real record.
    if (s_refused > 0) {
        s_refused--;
        return;
    }
    if (s_depth > 1) s_depth--;
}

int32_t tex_QueueSurface(const RenderModel* model, const ModelSegment* segment, const Matrix4* matrix,
    const ModelBinding* binding, const PrimitiveBatch* batch, float key)
{
    if (s_queued >= TEX_QUEUE_MAX || !batch || !matrix) return -1;
    SortedDrawEntry& e = s_queue[s_queued++];
    e.segment = segment;
    e.matrix = *matrix;
    e.binding = binding;
    e.batch = batch;
    e.key = key;
    e.surface = batch->surface;
    // Resolved now because the pass and the frame selectors may have changed by the time the queue
    // is drawn.
    if (e.surface && model && tex_CurrentPass()->texFrames)
        e.surface = gpm_FrameSurface(model, batch->surface, TexFrameSelectors);
    e.colour[0] = e.colour[1] = e.colour[2] = 0.0f;
    e.colour[3] = 0.0f;
    e.alpha = 1.0f;
    if (e.surface) {
        // Animation is sampled at queueing time and stored as plain numbers. An entry without a
        // surface keeps black and alpha 1, and is skipped when drawing.
        const uint32_t t = model_PhaseTime();
        e.alpha = model_EvalScalar(&e.surface->alphaAnim, t);
        D3DCOLORVALUE c { 0, 0, 0, 0 };
        model_EvalColour(&c, &e.surface->colourAnim, t);
        e.colour[0] = c.r;
        e.colour[1] = c.g;
        e.colour[2] = c.b;
    }
    return 0;
}

int32_t tex_QueueCount()
{
    return s_queued;
}

const SortedDrawEntry* tex_QueueEntry(int32_t index)
{
    return index >= 0 && index < s_queued ? &s_queue[index] : nullptr;
}

// Sorts indices and leaves the entries in place; order needs room for tex_QueueCount() values.
// Keys 5, 9, 5 give the order 1, 0, 2.
int32_t tex_SortQueue(int32_t* order)
{
    for (int32_t i = 0; i < s_queued; i++)
        order[i] = i;
    // Stable: equal depths keep their queue order, so a segment's later
    // batches (queued a hair nearer) still come after its earlier ones.
    std::stable_sort(
        order, order + s_queued, [](int32_t a, int32_t b) { return s_queue[a].key > s_queue[b].key; });
    return s_queued;
}

void tex_DrawSortedQueue()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    const int32_t n = tex_SortQueue(s_order);
    // Without a device the entries are dropped, so they do not pile up into a later draw.
    if (!dev || n == 0) {
        s_queued = 0;
        return;
    }
    tex_PushPassNoColours(); // a refused push is still popped below
    render_SetShaderConstants();
    for (int32_t i = 0; i < n; i++) {
        const SortedDrawEntry& q = s_queue[s_order[i]];
        const ModelSurface* s = q.surface;
        if (!s || !q.binding || !q.batch) continue;
        const SurfacePassSet* set = (const SurfacePassSet*)s->passes[0];
        // The first pass decides for the whole surface: with a vertex shader there, the secondary
        // buffers are used and the matrix goes into shader constants; otherwise the primary
        // buffers and the fixed world transform serve.
        const bool shaderPath = set && set->count > 0 && set->pass[0].vertexShader[0] != 0;
        const ModelBindingHalf& pool = shaderPath ? q.binding->secondary : q.binding->primary;
        if (!pool.vertexBuffer || !pool.indexBuffer) continue;
        if (shaderPath) {
            model_SetSegmentConstants(&q.matrix);
            ghw_SetTextureFactor(RenderSceneColours.keyFactor);
        } else {
            dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&q.matrix);
        }
        dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, (DWORD)pool.software);
        for (int32_t p = 0; p < MODEL_PASSES; p++) {
            const SurfacePass* e = model_BindMaterial(nullptr, s, p);
            if (!e) continue;
            // In Direct3D 8, SetVertexShader takes either a vertex format code or a shader handle,
            // so the binding's format stands in for passes without a shader of their own.
            DWORD shader = (DWORD)q.binding->format;
            if (shaderPath && e->vertexShader[0]) {
                shader = e->vertexShader[0];
                const float zero[4] = { 0, 0, 0, 0 };
                // Ambient light goes to the first pass only; later passes get zero in the same
                // constant.
                dev->SetPixelShaderConstant(5, p == 0 ? RenderSceneColours.ambient : zero, 1);
                model_SetSliceConstants(&q.matrix, p);
            }
            MaterialScalarTable[3] = q.alpha;
            memcpy(MaterialColourTable[RENDER_COLOUR_ANIMATED], q.colour, sizeof q.colour);
            render_SetSurfaceMaterial(s, e);
            dev->SetStreamSource(0, pool.vertexBuffer, (UINT)pool.stride);
            dev->SetVertexShader(shader);
            // Direct3D 8 adds this base to each index, so a pool at 1000 and a batch at 24 make
            // index 0 read vertex 1024.
            dev->SetIndices(pool.indexBuffer, (UINT)(pool.baseVertex + q.batch->baseVertex));
            model_DrawBatch(dev, q.batch, pool.baseIndex, (uint32_t)q.batch->span + 1);
        }
    }
    tex_PopPass();
    ghw_SetTexCoordGen(0, 0, nullptr);
    s_queued = 0;
    // Entries may have switched software processing on, and the state would otherwise carry over
    // to whatever is drawn next.
    dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
}

// Starts a new round of counting and also discards surfaces queued but not yet drawn.
void tex_ResetDrawCounters()
{
    TexCountersLast = TexCountersNow;
    TexCountersNow = TexDrawCounters {};
    s_queued = 0;
}

// There is a single slot, so a second save overwrites the first and pairs cannot nest. Draws
// counted between save and restore vanish from the totals.
void tex_SaveDrawCounters()
{
    s_saved = TexCountersNow;
}

void tex_RestoreDrawCounters()
{
    TexCountersNow = s_saved;
}

void tex_GetDrawCounters(uint32_t out[3])
{
    out[0] = TexCountersNow.triangles;
    out[1] = TexCountersNow.vertices;
    out[2] = TexCountersNow.listCalls + TexCountersNow.stripCalls;
}

void tex_CountDraw(int32_t strip, uint32_t triangles, uint32_t vertices)
{
    TexCountersNow.triangles += triangles;
    TexCountersNow.vertices += vertices;
    if (strip)
        TexCountersNow.stripCalls++;
    else
        TexCountersNow.listCalls++;
}
