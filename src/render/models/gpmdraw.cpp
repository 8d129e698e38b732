/*
 * Draws render models through Direct3D 8: rigid segments one matrix at a time, and skinned bodies
 * by vertex shader, indexed blending, CPU skinning or two-bone blending. A draw stores the frame
 * time, builds the node matrices, then walks batches pass by pass; model_BindMaterial turns a
 * surface and the current pass context into device state, or returns null to skip the batch.
 * Control ends in model_DrawBatch, which issues the primitives. Much travels through shared tables
 * (texture slots, texture matrices, material colours and scalars) and the scratch node matrices,
 * so materials must be bound just before their draw and no other model's nodes built in between.
 */
#include "render/models/gpmdraw.h"

#include <cstring>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "platform/win32/win32.h"
#include "render/drawqueue.h"
#include "render/lightsel.h"
#include "render/models/gpm.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmshaders.h"
#include "render/models/gpmvb.h"
#include "render/render.h"
#include "render/view.h"

// Handed to gpm_FrameSurface by model_BindMaterial when the pass context has texFrames set; all
// zero after render_ClearTexFrames.
int32_t TexFrameSelectors[MODEL_FRAME_SELECTORS];
// The two switches are read by model_Draw and model_DrawAlpha only; model_DrawSurfaces and
// model_DrawAlphaSurfaces draw whatever they say.
int32_t ModelOpaqueDrawOn = 1;
int32_t ModelAlphaDrawOn = 1;
int32_t ModelWireframe;

namespace {

// The skin mode model_BindMaterial reads (fog of skinned passes).
int32_t s_skinMode;

// If a surface carries both alpha flags, model_BindMaterial makes both calls and the less-or-equal
// one comes last.
constexpr uint32_t SURF_ALPHA_GREATER = 0x2;
constexpr uint32_t SURF_ALPHA_LESSEQUAL = 0x4;
constexpr uint32_t SURF_SKIN_FOG = 0x100000;
constexpr uint8_t PASS_PER_LIGHT = 0x1;
constexpr uint8_t PASS_LIGHT_COUNT_VARIANTS = 0x2;
constexpr uint8_t PASS_KEY_LIGHT_VARIANTS = 0x4;
// Tested in flagsA, while the three pass bits above are tested in flagsB, so sharing the value 0x1
// with PASS_PER_LIGHT is no clash.
constexpr uint8_t PASS_SELECT_NO_CULL = 0x1;
// Upper limit on how often one batch is drawn in a pass that repeats per light.
constexpr int32_t PASS_LIGHTS_MAX = 4;

IDirect3DDevice8* Device()
{
    return ghw_GetDevice();
}

// Matrices here take row vectors, with the translation in row 3. Transposed, each shader register
// holds one column, so a dot product with the vertex gives one output coordinate. The output must
// not be the input, since elements are written while others are still to be read.
void Transpose(const Matrix4& a, Matrix4* out)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out->m[r][c] = a.m[c][r];
}

// The count is in registers of four floats, so a whole matrix is 4.
void SetConstants(IDirect3DDevice8* dev, uint32_t reg, const void* data, uint32_t count)
{
    dev->SetVertexShaderConstant(reg, data, count);
}

void SetVec(IDirect3DDevice8* dev, uint32_t reg, float x, float y, float z, float w)
{
    const float v[4] = { x, y, z, w };
    dev->SetVertexShaderConstant(reg, v, 1);
}

bool Visible(const Matrix4& n)
{
    return n.m[3][3] != 0.0f;
}

// Held to the size of the scratch matrix array, so loops over the result stay inside what
// model_BuildNodeMatrices can fill.
int32_t SegmentCount(const RenderModel* m)
{
    return m->segmentCount < MODEL_NODE_MATRICES ? m->segmentCount : MODEL_NODE_MATRICES;
}

// A surface passes the context's masks.
bool Masked(const PassContext* c, const ModelSurface* s)
{
    // True means the surface is left out: it has an excluded bit, or lacks a required one. With
    // requireMask 0x6 and flags 0x2 the second test compares 0x2 with 0x6 and rejects; a
    // requireMask of 0 rejects nothing.
    return (s->flags & c->excludeMask) != 0 || (s->flags & c->requireMask) != c->requireMask;
}

// Passes after the first get zero, so the scene's ambient light enters through one pass and is not
// added again by the later ones.
void SetAmbientPixelConstant(IDirect3DDevice8* dev, int32_t pass)
{
    static const float zero[4] = { 0, 0, 0, 0 };
    dev->SetPixelShaderConstant(GPM_PC_AMBIENT, pass == 0 ? RenderSceneColours.ambient : zero, 1);
}

// Shader data of the chosen lights that reach the lighting context, at most
// max; calls each(n, position, colour, attenuation) and returns how many.
template <class F> int32_t ForEachShaderLight(int32_t max, F each)
{
    // Counts accepted lights, not list positions, so the slots handed to the callback have no
    // gaps: if the second of three chosen lights is skipped, the others get 0 and 1.
    int32_t n = 0;
    for (int32_t j = 0; j < LightChosenCount && j < LIGHT_CHOSEN_MAX && n < max; j++) {
        const int32_t h = LightChosen[j];
        if (!light_AppliesToContext(h)) continue;
        float pos[4], col[4], att[4];
        // A nonzero result means there is no shader data for this light; it is passed over and
        // uses up no slot.
        if (light_GetShaderLight(h, pos, col, att) != 0) continue;
        each(n, pos, col, att);
        n++;
    }
    return n;
}

void SetPointLightConstants(
    IDirect3DDevice8* dev, int32_t n, const float* pos, const float* col, const float* att)
{
    // Each light owns a run of registers: position first, then colour, then attenuation.
    const uint32_t reg = GPM_VC_POINT_LIGHT + GPM_VC_POINT_LIGHT_STRIDE * (uint32_t)n;
    SetConstants(dev, reg, pos, 1);
    SetConstants(dev, reg + 1, col, 1);
    SetConstants(dev, reg + 2, att, 1);
}

// The skinning shaders' palette: three rows of each bone's transposed node
// matrix, and the given vector (a direction when w == 0, else a point)
// turned into that bone's space as the fourth row, w = 1.
void SetPaletteConstants(IDirect3DDevice8* dev, const PrimitiveBatch* b, const Matrix4* nodes,
    int32_t nodeCount, const float v[3], bool point)
{
    // Palette entries past the register space are dropped rather than written over other
    // constants.
    const int32_t entries
        = b->paletteSize < GPM_PALETTE_ENTRIES ? (int32_t)b->paletteSize : (int32_t)GPM_PALETTE_ENTRIES;
    for (int32_t j = 0; j < entries; j++) {
        const int32_t bone = b->palette[j];
        // A bone without a node matrix is skipped, so its registers keep what an earlier batch
        // loaded.
        if (bone >= nodeCount) continue;
        Matrix4 t;
        Transpose(nodes[bone], &t);
        float regs[4][4];
        memcpy(regs, t.m, sizeof(float) * 12);
        // Moving the vector into bone space once per bone spares the shader from turning each
        // normal into world space for lighting.
        const Matrix4 inv = *math_Matrix4Inverse(&nodes[bone]);
        // Row vector times inverse, with the translation row added for points only. If the inverse
        // just shifts x by 5, the point (1, 0, 0) becomes (6, 0, 0) while the direction (1, 0, 0)
        // stays as it is.
        for (int c = 0; c < 3; c++)
            regs[3][c]
                = v[0] * inv.m[0][c] + v[1] * inv.m[1][c] + v[2] * inv.m[2][c] + (point ? inv.m[3][c] : 0.0f);
        regs[3][3] = 1.0f;
        SetConstants(dev, gpm_PaletteRegister(j), regs, 4);
    }
}

// Replaces the clip matrix with one built from the chosen depth slice instead of the full view
// projection. The slice must already be a valid index into RenderView.depthSlice.
void SetDepthSlice(IDirect3DDevice8* dev, const Matrix4* m, int32_t slice)
{
    Matrix4 t;
    Transpose(*math_Matrix4Multiply(m, &RenderView.depthSlice[slice]), &t);
    SetConstants(dev, GPM_VC_CLIP, &t, 4);
    Transpose(*m, &t);
    SetConstants(dev, GPM_VC_WORLD, &t, 4);
    // Sent without a transpose on purpose: normals need the inverse transpose, and register layout
    // transposes once more, which cancels out. Each register is then a row of the plain inverse.
    SetConstants(dev, GPM_VC_NORMAL_MATRIX, math_Matrix4Inverse(m), 4);
}

// A surface's texture animation into texture matrix `which`.
void SetTexAnim(const ModelSurface* s, int32_t which)
{
    // With neither axis animated the table entry is not written and keeps its present matrix.
    if (s->animU.kind == 0 && s->animV.kind == 0) return;
    gpm_TexAnimMatrix(&TexMatrixTable[which], model_PhaseTime(), &s->animU, &s->animV);
}

// Reads 0x00RRGGBB and ignores the top byte: 0x00FF8000 gives 1.0, about 0.502, 0.0, and a fourth
// value of 0.
void Unpack(uint32_t c, float out[4])
{
    out[0] = (float)((c >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((c >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(c & 0xFF) / 255.0f;
    out[3] = 0.0f;
}

// Rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128, where model_PackColour takes the integer
// part. The early returns keep the conversion to unsigned within 0..255.
uint32_t PackChannel(float v)
{
    if (v <= 0.0f) return 0;
    if (v >= 1.0f) return 255;
    return (uint32_t)(v * 255.0f + 0.5f);
}

// Nothing is clamped, so a sum may exceed 1.
D3DCOLORVALUE Sum(const float* a, const float* b)
{
    return D3DCOLORVALUE { a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3] };
}

// Alpha is left alone: render_SetSurfaceMaterial works it out separately from the scalars.
void Scale(D3DCOLORVALUE* c, const float* f)
{
    c->r *= f[0];
    c->g *= f[1];
    c->b *= f[2];
}

// Vertices a batch spans: the highest index + 1 for segmented batches, the
// vertex count for skinned and blended ones.
uint32_t SegmentedRange(const PrimitiveBatch* b)
{
    // Here span is the highest index, so 99 means 100 vertices. A negative span gives 0, which
    // model_DrawBatch takes as nothing to draw.
    return b->span >= 0 ? (uint32_t)b->span + 1 : 0;
}

// The same field already holds a count for these batches, so nothing is added; using the segmented
// reading would claim one vertex too many.
uint32_t SkinnedRange(const PrimitiveBatch* b)
{
    return b->span > 0 ? (uint32_t)b->span : 0;
}

// Draws once, or once per chosen light with its constants in 21-23 (a pass
// made for one light at a time); before each light `perLight` may reload
// what depends on it.
template <class F>
void DrawPasses(IDirect3DDevice8* dev, const SurfacePass* e, const PrimitiveBatch* b, int32_t baseIndex,
    uint32_t range, F perLight)
{
    // An ordinary pass draws once and never calls perLight, so whatever depends on a light must
    // already hold its default values.
    if (!(e->flagsB & PASS_PER_LIGHT)) {
        model_DrawBatch(dev, b, baseIndex, range);
        return;
    }
    // If no chosen light reaches the object, the callback never runs and the batch is not drawn at
    // all in this pass.
    ForEachShaderLight(PASS_LIGHTS_MAX, [&](int32_t, const float* pos, const float* col, const float* att) {
        // Slot 0 every time, because each draw handles a single light.
        SetPointLightConstants(dev, 0, pos, col, att);
        perLight(pos);
        model_DrawBatch(dev, b, baseIndex, range);
    });
}

// The skin block's first list, then its second, pass by pass, each batch
// whose material binds: draw(batch, pass entry, pass number).
template <class F> void ForEachSkinnedPass(const RenderModel* m, const SkinBlock* skin, F draw)
{
    // Only the first group is drawn. Callers check that groups exists and groupCount is above zero
    // before coming here.
    const PrimitiveGroup& g = skin->groups[0];
    for (int32_t l = 0; l < 2; l++) {
        const PrimitiveBatch* list = l == 0 ? g.first : g.second;
        const int32_t count = l == 0 ? g.firstCount : g.secondCount;
        // The pass is the outer loop, so all batches of a list finish pass 0 before any starts
        // pass 1, and the whole first list is done before the second.
        for (int32_t p = 0; p < MODEL_PASSES && list; p++)
            for (int32_t i = 0; i < count; i++)
                if (const SurfacePass* e = model_BindMaterial(m, list[i].surface, p)) draw(&list[i], e, p);
    }
}

// Draws a palette-skinned body in the way k names: shader, CPU skinning or indexed blending. The
// early returns all come before render_SetSkinMode, so none of them leaves a skin mode switched
// on.
void SkinnedDraw(const RenderModel* m, const Matrix4* base, const Matrix4* object, int32_t k)
{
    IDirect3DDevice8* dev = Device();
    const SkinBlock* skin = m->skin;
    if (!dev || !skin || !skin->binding || skin->groupCount <= 0 || !skin->groups) return;
    const ModelBinding* d = skin->binding;
    if (!d->primary.vertexBuffer && !d->secondary.vertexBuffer) return;
    const PassContext* c = tex_CurrentPass();
    // Shadow and visibility passes draw skinned bodies another way.
    if (k == MODEL_SKIN_SHADER && (c->altSet || c->thirdSet)) return;
    VertexPool* pool = nullptr;
    if (k == MODEL_SKIN_SOFTWARE) {
        // CPU skinning needs a pool to write into and a readable copy of the source vertices;
        // without either, the body is not drawn.
        pool = gpm_DrawVertexPool();
        if (!pool || !pool->buffer || !d->vertices) return;
    }
    render_SetSkinMode(k);
    // May point at the shared scratch array, so nothing inside the loop below may build another
    // model's matrices.
    const Matrix4* nodes = model_BuildNodeMatrices(m, base, object);
    const int32_t nodeCount = SegmentCount(m);
    const Vec3& key = RenderSceneColours.keyDirection;
    const float keyDir[3] = { key.x, key.y, key.z };
    if (k == MODEL_SKIN_SHADER) {
        // The palette already takes vertices to world space, so the clip constant is the view
        // projection alone, with no model matrix in it.
        SetConstants(dev, GPM_VC_CLIP, &RenderView.viewProjectionT, 4);
        SetVec(dev, GPM_VC_INDEX_SCALE, GPM_INDEX_SCALE, 1.0f, 255.0f, 0.0f);
        ghw_SetTextureFactor(RenderSceneColours.keyFactor);
    } else if (k == MODEL_SKIN_SOFTWARE) {
        // model_SkinVertex writes positions already moved by the node matrices, so a world
        // transform other than identity would move them a second time.
        Matrix4 id;
        math_Matrix4Identity(&id);
        dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&id);
    }
    ForEachSkinnedPass(m, skin, [&](const PrimitiveBatch* b, const SurfacePass* e, int32_t p) {
        // Starts from the primary half; the shader path may switch to the secondary, which is why
        // it reads baseIndex again. A return inside this callback skips one batch, not the rest of
        // the body.
        const ModelBindingHalf* half = &d->primary;
        int32_t baseIndex = half->baseIndex;
        const uint32_t range = SkinnedRange(b);
        if (k == MODEL_SKIN_SHADER) {
            DWORD shader = e->vertexShader[0];
            // The light count is itself the index of the shader: two loaded lights pick
            // vertexShader[2], none picks entry 0. Such a pass therefore needs an entry for each
            // count up to GPM_POINT_LIGHTS.
            if (e->flagsB & PASS_LIGHT_COUNT_VARIANTS) {
                const int32_t n = ForEachShaderLight(
                    GPM_POINT_LIGHTS, [&](int32_t j, const float* pos, const float* col, const float* att) {
                        SetPointLightConstants(dev, j, pos, col, att);
                    });
                shader = e->vertexShader[n];
            }
            // Loads the key light's direction in bone space; a pass made per light later
            // overwrites it with that light's position.
            SetPaletteConstants(dev, b, nodes, nodeCount, keyDir, false);
            render_SetShaderConstants();
            if (shader)
                half = &d->secondary;
            else
                shader = (DWORD)d->format;
            // A shader handle goes with the secondary half; a zero handle falls back to the
            // primary half and its fixed vertex format.
            if (!half->vertexBuffer || !half->indexBuffer) return;
            baseIndex = half->baseIndex;
            dev->SetStreamSource(0, half->vertexBuffer, (UINT)half->stride);
            // Direct3D 8 adds this base to every index, so a batch's indices count from its own
            // first vertex.
            dev->SetIndices(half->indexBuffer, (UINT)(half->baseVertex + b->baseVertex));
            dev->SetVertexShader(shader);
            SetAmbientPixelConstant(dev, p);
        } else if (k == MODEL_SKIN_SOFTWARE) {
            Matrix4 palette[GPM_PALETTE_SIZE];
            // Entries past the local array are cut off. Bones without a node take node 0, so each
            // filled entry is a real matrix, unlike the shader path, which leaves such registers
            // as they were.
            const int32_t entries
                = b->paletteSize < GPM_PALETTE_SIZE ? (int32_t)b->paletteSize : (int32_t)GPM_PALETTE_SIZE;
            for (int32_t j = 0; j < entries; j++)
                palette[j] = b->palette[j] < nodeCount ? nodes[b->palette[j]] : nodes[0];
            // A batch larger than the whole pool is left out rather than drawn in part.
            if (!half->indexBuffer || range == 0 || (int32_t)range > pool->capacity) return;
            int32_t start = 0;
            void* out = nullptr;
            if (pool->Lock((int32_t)range, &start, &out) != 0 || !out) return;
            // The source pointer already includes the batch's base vertex, so the index base set
            // below is only the place the pool gave out.
            model_SkinVertex((const ModelVertexP*)d->vertices + b->baseVertex, (ModelSkinnedVertex*)out,
                (int32_t)range, palette, entries);
            pool->Unlock();
            dev->SetStreamSource(0, pool->buffer, MODEL_SKIN_STRIDE);
            dev->SetIndices(half->indexBuffer, (UINT)start);
            dev->SetVertexShader(MODEL_SKIN_FVF);
        } else {
            if (!half->vertexBuffer || !half->indexBuffer) return;
            // Entry j of the palette goes to world matrix j, the number the vertices' blend
            // indices refer to. Bones without a node leave their matrix unchanged.
            for (int32_t j = 0; j < b->paletteSize && j < GPM_PALETTE_SIZE; j++)
                if (b->palette[j] < nodeCount)
                    dev->SetTransform(D3DTS_WORLDMATRIX(j), (const D3DMATRIX*)&nodes[b->palette[j]]);
            dev->SetStreamSource(0, half->vertexBuffer, (UINT)half->stride);
            dev->SetIndices(half->indexBuffer, (UINT)(half->baseVertex + b->baseVertex));
            dev->SetVertexShader((DWORD)d->format);
        }
        DrawPasses(dev, e, b, baseIndex, range, [&](const float* pos) {
            // Only the shader path lights in bone space, so only it must turn each new light
            // position into every bone's space before the draw.
            if (k == MODEL_SKIN_SHADER) SetPaletteConstants(dev, b, nodes, nodeCount, pos, true);
        });
    });
    render_SetSkinMode(MODEL_SKIN_OFF);
    ghw_SetTexCoordGen(0, 0, &TexMatrixTable[0]);
}

// The simplest skinned path: two world matrices per batch through fixed-function blending. It
// draws each batch once per pass and does not repeat draws per light.
void TwoBoneDraw(const RenderModel* m, const Matrix4* base, const Matrix4* object)
{
    IDirect3DDevice8* dev = Device();
    const SkinBlock* skin = m->skin;
    if (!dev || !skin || !skin->binding || skin->groupCount <= 0 || !skin->groups) return;
    const ModelBindingHalf& half = skin->binding->primary;
    if (!half.vertexBuffer || !half.indexBuffer) return;
    const Matrix4* nodes = model_BuildNodeMatrices(m, base, object);
    const int32_t nodeCount = SegmentCount(m);
    render_SetSkinMode(MODEL_SKIN_TWO_BONE);
    ForEachSkinnedPass(m, skin, [&](const PrimitiveBatch* b, const SurfacePass*, int32_t) {
        for (int32_t j = 0; j < 2; j++) {
            // A bone number without a node falls back to node 0, so both matrices are set for
            // every batch.
            const int32_t bone = b->palette[j] < nodeCount ? b->palette[j] : 0;
            dev->SetTransform(D3DTS_WORLDMATRIX(j), (const D3DMATRIX*)&nodes[bone]);
        }
        dev->SetStreamSource(0, half.vertexBuffer, (UINT)half.stride);
        dev->SetIndices(half.indexBuffer, (UINT)(half.baseVertex + b->baseVertex));
        dev->SetVertexShader(MODEL_TWO_BONE_FVF);
        model_DrawBatch(dev, b, half.baseIndex, SkinnedRange(b));
    });
    render_SetSkinMode(MODEL_SKIN_OFF);
    ghw_SetTexCoordGen(0, 0, &TexMatrixTable[0]);
}

// Pool and shader of a segmented batch's pass.
const ModelBindingHalf* SegmentedPool(
    const ModelBinding* d, const SurfacePass* e, const PassContext* c, DWORD* shader)
{
    // forceTransform sends every batch to the primary half, whatever shaders its pass has.
    // Otherwise a nonzero entry 0 opens the shader path, and passes with key light variants use
    // entry 1 while the key light is on and entry 0 while it is off.
    if (!c->forceTransform && e->vertexShader[0]) {
        *shader = (e->flagsB & PASS_KEY_LIGHT_VARIANTS) ? e->vertexShader[RenderSceneLights.keyOn ? 1 : 0]
                                                        : e->vertexShader[0];
        return &d->secondary;
    }
    *shader = (DWORD)d->format;
    return &d->primary;
}

// Draws the first list of every visible segment at once, pass by pass. Constants and transforms
// that belong to the segment are loaded before its passes, those that depend on the pass or batch
// inside the loops.
void DrawFirstLists(IDirect3DDevice8* dev, const RenderModel* m, const Matrix4* nodes, int32_t nseg)
{
    const PassContext* c = tex_CurrentPass();
    const bool hardwareTL = gpm_Caps()->hardwareTL != 0;
    for (int32_t i = 0; i < nseg; i++) {
        if (!Visible(nodes[i])) continue;
        const ModelSegment* seg = &m->segments[i];
        const ModelBinding* d = seg->binding;
        if (!d || seg->groupCount <= 0 || !seg->groups) continue;
        // The context comes first because the choice of lights depends on it, both here and in
        // ForEachShaderLight when a pass is drawn per light.
        light_SetObjectContext(nullptr, i);
        light_ApplyChosen();
        // Segment constants are for shader batches, the world transform below for fixed-function
        // ones; a segment may hold both kinds and then needs both.
        if (seg->drawsSecondary) {
            dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, (DWORD)d->secondary.software);
            model_SetSegmentConstants(&nodes[i]);
            ghw_SetTextureFactor(RenderSceneColours.keyFactor);
        }
        // forceTransform is tested as well because SegmentedPool then picks the primary half even
        // in segments marked as secondary only.
        if (seg->drawsPrimary || c->forceTransform) {
            dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, (DWORD)d->primary.software);
            dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&nodes[i]);
        }
        const PrimitiveGroup& g = seg->groups[0];
        for (int32_t p = 0; p < MODEL_PASSES && g.first; p++) {
            for (int32_t k = 0; k < g.firstCount; k++) {
                const PrimitiveBatch* b = &g.first[k];
                const SurfacePass* e = model_BindMaterial(m, b->surface, p);
                if (!e) continue;
                DWORD shader;
                const ModelBindingHalf* half = SegmentedPool(d, e, c, &shader);
                if (!half->vertexBuffer || !half->indexBuffer) continue;
                // Only shader batches read these constants. The slice matrix must follow
                // model_SetSegmentConstants, as both write the clip registers and the later one
                // counts.
                if (half == &d->secondary) {
                    SetAmbientPixelConstant(dev, p);
                    model_SetSliceConstants(&nodes[i], p);
                }
                // Set again per batch because the two halves of a binding can differ in whether
                // they need software processing.
                dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, (DWORD)half->software);
                dev->SetStreamSource(0, half->vertexBuffer, (UINT)half->stride);
                dev->SetVertexShader(shader);
                dev->SetIndices(half->indexBuffer, (UINT)(half->baseVertex + b->baseVertex));
                // One draw per light needs the device to light vertices.
                if ((e->flagsB & PASS_PER_LIGHT) && !hardwareTL) continue;
                // The callback is empty because a rigid segment has one matrix, and none of its
                // constants change with the light.
                DrawPasses(dev, e, b, half->baseIndex, SegmentedRange(b), [](const float*) {});
            }
        }
    }
}

// Draws or queues the second lists. Normally each batch goes to the draw queue with a depth;
// MODEL_DRAW_SECOND_NOW or the context's drawNow draws it here instead, in list order.
void DrawSecondLists(
    IDirect3DDevice8* dev, const RenderModel* m, const Matrix4* nodes, int32_t nseg, uint32_t flags)
{
    const PassContext* c = tex_CurrentPass();
    if (c->altSet) return;
    const Matrix4& view = RenderView.view;
    for (int32_t i = 0; i < nseg; i++) {
        if (!Visible(nodes[i])) continue;
        const ModelSegment* seg = &m->segments[i];
        const ModelBinding* d = seg->binding;
        if (!d || seg->groupCount <= 0 || !seg->groups) continue;
        const PrimitiveGroup& g = seg->groups[0];
        if (!g.second || g.secondCount <= 0) continue;
        const Matrix4& n = nodes[i];
        if (!(flags & MODEL_DRAW_SECOND_NOW) && !c->drawNow) {
            // View-space z of the segment's origin: its translation row times the third column of
            // the view matrix. All batches of a segment sort from this one point, not from their
            // own centres.
            const float depth = n.m[3][0] * view.m[0][2] + n.m[3][1] * view.m[1][2] + n.m[3][2] * view.m[2][2]
                + view.m[3][2];
            for (int32_t k = 0; k < g.secondCount; k++) {
                const PrimitiveBatch* b = &g.second[k];
                // Tested on queueing, against the context that is current now, so a surface this
                // pass excludes never enters the queue.
                if (!b->surface || Masked(c, b->surface)) continue;
                // Later batches of one segment a hair nearer, so they draw after.
                tex_QueueSurface(m, seg, &n, d, b, depth - (float)k * 0.00001f);
            }
            continue;
        }
        if (seg->drawsSecondary) model_SetSegmentConstants(&n);
        // Set even for segments with shader batches, since SegmentedPool may choose the
        // fixed-function half for any single batch.
        dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&n);
        // Starts empty for each segment, so its first batch always sets the stream and later ones
        // do so only when the buffer changes.
        IDirect3DVertexBuffer8* last = nullptr;
        for (int32_t k = 0; k < g.secondCount; k++) {
            const PrimitiveBatch* b = &g.second[k];
            // Only pass 0 is bound, so a second-list batch drawn here gets a single draw, with no
            // later passes or repeats per light.
            const SurfacePass* e = model_BindMaterial(m, b->surface, 0);
            if (!e) continue;
            DWORD shader;
            const ModelBindingHalf* half = SegmentedPool(d, e, c, &shader);
            if (!half->vertexBuffer || !half->indexBuffer) continue;
            if (half->vertexBuffer != last) {
                dev->SetStreamSource(0, half->vertexBuffer, (UINT)half->stride);
                last = half->vertexBuffer;
            }
            dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, (DWORD)half->software);
            dev->SetVertexShader(shader);
            dev->SetIndices(half->indexBuffer, (UINT)(half->baseVertex + b->baseVertex));
            model_DrawBatch(dev, b, half->baseIndex, SegmentedRange(b));
        }
    }
}

} // namespace

// Returns the new setting, 1 for on and 0 for off.
int32_t render_ToggleOpaqueDraw()
{
    ModelOpaqueDrawOn = !ModelOpaqueDrawOn;
    return ModelOpaqueDrawOn;
}

int32_t render_ToggleAlphaDraw()
{
    ModelAlphaDrawOn = !ModelAlphaDrawOn;
    return ModelAlphaDrawOn;
}

void render_ClearTexFrames()
{
    memset(TexFrameSelectors, 0, sizeof TexFrameSelectors);
}

// Draws a model's rigid parts with a fresh frame time and puts the render defaults back
// afterwards.
void model_Draw(const RenderModel* m, const Matrix4* base)
{
    if (!ModelOpaqueDrawOn) return;
    IDirect3DDevice8* dev = Device();
    // Holds the fill mode found on entry so that wireframe can be undone after the draw.
    DWORD fill = D3DFILL_SOLID;
    if (ModelWireframe && dev) {
        dev->GetRenderState(D3DRS_FILLMODE, &fill);
        dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    }
    // Must come before the draw, because node matrices, colours and texture animation are all
    // evaluated from this stored time.
    model_SetFrameTime(timeGetTime());
    model_DrawSurfaces(m, base, nullptr, 0);
    render_RestoreModelDefaults();
    if (ModelWireframe && dev) dev->SetRenderState(D3DRS_FILLMODE, fill);
}

// Counterpart of model_Draw for skinned models; the wireframe switch has no effect here.
void model_DrawAlpha(const RenderModel* m, const Matrix4* base)
{
    if (!ModelAlphaDrawOn) return;
    model_SetFrameTime(timeGetTime());
    model_DrawAlphaSurfaces(m, base, nullptr, 0);
    render_RestoreModelDefaults();
}

// Uses the frame time as already stored, and leaves restoring the material defaults to its caller.
// Both list functions read the same node matrices, so these are built once.
void model_DrawSurfaces(const RenderModel* m, const Matrix4* base, const Matrix4* object, uint32_t flags)
{
    IDirect3DDevice8* dev = Device();
    if (!dev || !m || !base || !m->segments || m->segmentCount <= 0) return;
    const Matrix4* nodes = model_BuildNodeMatrices(m, base, object);
    const int32_t nseg = SegmentCount(m);
    // Shared shader constants are loaded once, and only if some visible segment uses shaders; the
    // per-segment ones follow in the list functions.
    for (int32_t i = 0; i < nseg; i++)
        if (Visible(nodes[i]) && m->segments[i].drawsSecondary) {
            render_SetShaderConstants();
            break;
        }
    DrawFirstLists(dev, m, nodes, nseg);
    DrawSecondLists(dev, m, nodes, nseg, flags);
    // The last batch may have left software processing on, which would carry over into whatever is
    // drawn next.
    dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
}

// Picks the skinning method, shaders first. A null model is allowed and is then judged by the
// device's abilities alone.
int32_t model_SkinPath(const RenderModel* m)
{
    const ModelCaps* caps = gpm_Caps();
    if (caps->vertexShaders) return MODEL_SKIN_SHADER;
    // A segment bound for shaders forces the shader path even on a device without them;
    // render_SetSkinMode then switches to software vertex processing.
    for (int32_t i = 0; m && m->segments && i < m->segmentCount; i++)
        if (m->segments[i].drawsSecondary) return MODEL_SKIN_SHADER;
    if (caps->indexedBlending) return MODEL_SKIN_INDEXED;
    // The device can transform and light but not blend by index, so the CPU does the blending and
    // the hardware keeps the rest.
    if (caps->hardwareTL) return MODEL_SKIN_SOFTWARE;
    // Indexed blending done by the runtime's software vertex processing.
    return MODEL_SKIN_INDEXED;
}

// Chooses the skinned path by model kind; any other kind draws nothing. The flags argument is not
// used.
void model_DrawAlphaSurfaces(const RenderModel* m, const Matrix4* base, const Matrix4* object, uint32_t)
{
    if (!m || !base) return;
    if (m->kind == GPM_KIND_TWO_BONE)
        TwoBoneDraw(m, base, object);
    else if (m->kind == GPM_KIND_PALETTE)
        SkinnedDraw(m, base, object, model_SkinPath(m));
}

// Sets textures, fog, material, alpha test and colours for one pass of a surface, and returns its
// pass entry. Null means do not draw: the pass does not exist, has no material, or is barred by
// the context. All such tests come before the first state change, so a refused surface leaves
// device and tables as they were.
const SurfacePass* model_BindMaterial(const RenderModel* model, const ModelSurface* s, int32_t pass)
{
    if (!s || pass < 0 || pass >= GPM_SURFACE_PASSES) return nullptr;
    const PassContext* c = tex_CurrentPass();
    // thirdSet wins over altSet when both are on.
    const SurfacePassSet* set = (const SurfacePassSet*)(c->thirdSet ? s->passes[2]
            : c->altSet                                             ? s->passes[1]
                                                                    : s->passes[0]);
    if (!set || pass >= set->count) return nullptr;
    const SurfacePass* e = &set->pass[pass];
    // A pass without a material has nothing to draw with, the first one too.
    if (!e->material) return nullptr;
    if (pass > 0 && c->firstPassOnly) return nullptr;
    // The pass entry was taken from the original surface; from here on the flags, textures,
    // colours and animations come from the frame's surface.
    if (c->texFrames && model) s = gpm_FrameSurface(model, (ModelSurface*)s, TexFrameSelectors);
    if (Masked(c, s)) return nullptr;

    for (int k = 0; k < 4; k++) {
        // Code 0 marks an unused entry, and codes beyond the table are ignored. Slots not named
        // keep the texture of an earlier surface.
        const uint8_t slot = s->slotCodes[k];
        if (slot != 0 && slot < GMAT_TEX_SLOTS) TexSlotTable[slot] = (GTexture*)s->slotTextures[k];
    }
    GTexture* char1 = tex_GetCharTexture1();
    GTexture* char2 = tex_GetCharTexture2();
    // Must follow the loop above, since without a character texture these slots take what the
    // surface has just put in slots 1 and 3.
    TexSlotTable[19] = char1 ? char1 : TexSlotTable[1];
    TexSlotTable[20] = char2 ? char2 : TexSlotTable[3];
    TexSlotTable[21] = tex_GetSystemTexture(3);
    TexSlotTable[25] = tex_GetSystemTexture(1);
    // Comes last so that it replaces both the surface's own texture and any character texture.
    if (c->textureOverride) TexSlotTable[1] = TexSlotTable[2] = TexSlotTable[19] = c->textureOverride;

    int32_t fog = e->fogMode;
    // These two methods run without a vertex shader, so the pass's own fog mode is dropped and the
    // surface flag alone decides between 4 and 0.
    if (s_skinMode == MODEL_SKIN_SOFTWARE || s_skinMode == MODEL_SKIN_INDEXED)
        fog = (s->flags & SURF_SKIN_FOG) ? 4 : 0;
    ghw_SetFogMode(fog);

    if (c->texAnim) {
        SetTexAnim(s, 8);
        // The second layer is the surface stored directly after this one, so hasSecondLayer may
        // only be set where such a neighbour exists.
        if (s->hasSecondLayer) SetTexAnim(s + 1, 9);
    }

    const bool hemisphere = (e->flagsB & PASS_KEY_LIGHT_VARIANTS) && !RenderSceneLights.keyOn;
    ghw_SetTextureFactor(hemisphere ? RenderSceneColours.hemisphereFactor : RenderSceneColours.keyFactor);

    const uint32_t select = (e->flagsA & PASS_SELECT_NO_CULL) ? GMAT_NOCULL : 0u;
    // With neither a selection nor an override in the context, no material is selected and the
    // caller's stays in force.
    if (c->materialSelect)
        gmat_Select(e->material, select);
    else if (c->materialOverride)
        gmat_Select(c->materialOverride, select);

    // A reference value in the context overrides the surface's own. In the surface's case the sign
    // carries the comparison: positive for greater, negative for less or equal.
    if (c->alphaRef != 0) {
        ghw_SetAlphaTest(c->alphaRef);
    } else if (c->alphaTests) {
        if (s->flags & SURF_ALPHA_GREATER) ghw_SetAlphaTest(s->alphaRef);
        if (s->flags & SURF_ALPHA_LESSEQUAL) ghw_SetAlphaTest(-(int32_t)s->alphaRef);
    }

    if (c->materialColours) {
        const uint32_t t = model_PhaseTime();
        MaterialScalarTable[3] = model_EvalScalar(&s->alphaAnim, t);
        // Starts from the present table entry because model_EvalColour leaves its output alone for
        // a surface without a colour controller; the write-back then changes nothing.
        D3DCOLORVALUE colour { MaterialColourTable[RENDER_COLOUR_ANIMATED][0],
            MaterialColourTable[RENDER_COLOUR_ANIMATED][1], MaterialColourTable[RENDER_COLOUR_ANIMATED][2],
            0.0f };
        model_EvalColour(&colour, &s->colourAnim, t);
        MaterialColourTable[RENDER_COLOUR_ANIMATED][0] = colour.r;
        MaterialColourTable[RENDER_COLOUR_ANIMATED][1] = colour.g;
        MaterialColourTable[RENDER_COLOUR_ANIMATED][2] = colour.b;
        // Comes after the table writes, since it looks up the animated alpha and colour there.
        render_SetSurfaceMaterial(s, e);
    }
    return e;
}

// Builds the Direct3D material from the pass's colour bytes, most of which are indices into the
// shared colour and scalar tables. The surface's own alpha and colours are written to the tables
// first, so that those indices can reach them.
void render_SetSurfaceMaterial(const ModelSurface* s, const SurfacePass* e)
{
    IDirect3DDevice8* dev = Device();
    if (!dev || !s || !e) return;
    MaterialScalarTable[2] = (float)s->alpha / 255.0f;
    Unpack(s->colour, MaterialColourTable[RENDER_COLOUR_SURFACE1]);
    Unpack(s->secondColour, MaterialColourTable[RENDER_COLOUR_SURFACE2]);
    const uint8_t* b = e->colour;
    // The remainder keeps any byte from the pass data inside the table.
    auto colour = [](uint8_t i) { return MaterialColourTable[i % RENDER_COLOURS]; };
    auto scalar = [](uint8_t i) { return MaterialScalarTable[i % RENDER_SCALARS]; };
    D3DMATERIAL8 mat {};
    // Three factors multiply: scalars of 0.5 and 1.0 with a global alpha of 0.5 give 0.25. Set
    // outside the branch below, so silhouettes keep their transparency.
    mat.Diffuse.a = scalar(b[7]) * scalar(b[6]) * RenderView.globalAlpha;
    DWORD ambientState = 0, ambientSource = 0, emissiveSource = 0;
    // For a silhouette every colour stays zero and both sources stay 0, which is D3DMCS_MATERIAL,
    // so lighting yields black.
    if (!RenderSceneLights.silhouette) {
        mat.Ambient = Sum(colour(b[0]), colour(b[1]));
        mat.Emissive = Sum(colour(b[2]), colour(b[3]));
        mat.Diffuse.r = colour(b[4])[0];
        mat.Diffuse.g = colour(b[4])[1];
        mat.Diffuse.b = colour(b[4])[2];
        // Indices 0 and 1 mean no tint; a higher one multiplies all three colours, after the sums
        // are made.
        if (b[5] > 1) {
            Scale(&mat.Diffuse, colour(b[5]));
            Scale(&mat.Ambient, colour(b[5]));
            Scale(&mat.Emissive, colour(b[5]));
        }
        const float* a = colour(b[11]);
        // Direct3D packs colours as ARGB, so the table's fourth value goes to the top byte.
        ambientState
            = PackChannel(a[3]) << 24 | PackChannel(a[0]) << 16 | PackChannel(a[1]) << 8 | PackChannel(a[2]);
        ambientSource = b[8];
        emissiveSource = b[9];
    }
    dev->SetRenderState(D3DRS_AMBIENT, ambientState);
    dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, ambientSource);
    dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, emissiveSource);
    dev->SetMaterial(&mat);
    // Takes diffuse from the material just set; a vertex colour would otherwise replace it.
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Loads the constants shared by all segments and batches: scene colours, key light, eye position,
// alpha and fog. Those that depend on a matrix are set elsewhere.
void render_SetShaderConstants()
{
    IDirect3DDevice8* dev = Device();
    if (!dev) return;
    const SceneShaderColours& sc = RenderSceneColours;
    const RenderViewState& v = RenderView;
    SetConstants(dev, GPM_VC_AMBIENT, sc.ambient, 1);
    SetVec(dev, GPM_VC_NUMBERS, 0.0f, 0.5f, 1.0f, 0.25f);
    SetConstants(dev, GPM_VC_HEMI_DOWN, sc.lower, 1);
    SetConstants(dev, GPM_VC_HEMI_UP, sc.upper, 1);
    SetVec(dev, GPM_VC_RAMP, 10.0f, 0.5f, 0.0f, 0.0f);
    SetVec(dev, GPM_VC_AXIS_SCALE, -1.0f, 1.0f, 1.0f, 1.0f);
    SetConstants(dev, GPM_VC_KEY_COLOUR, sc.key, 1);
    SetVec(dev, GPM_VC_KEY_DIRECTION, sc.keyDirection.x, sc.keyDirection.y, sc.keyDirection.z, 0.8f);
    // The eye is the translation row of the camera's world matrix.
    SetVec(dev, GPM_VC_EYE, v.camera.m[3][0], v.camera.m[3][1], v.camera.m[3][2], 1.0f);
    SetVec(dev, GPM_VC_ALPHA, 0.0f, 0.0f, 0.0f, v.globalAlpha);
    // Fog range in projected depth; a closed range (start = end) gets flat
    // slopes instead of a division by zero.
    SetVec(dev, GPM_VC_ALPHA + 1, v.fogEnd != 0.0f ? 32.0f / v.fogEnd : 0.0f, 0.0f, 0.0f, 0.0f);
    // Both fog distances go through the projection's z terms, without the divide by w. If these
    // were 1 and 0, a range of 100 to 300 would give a start of 100 and slopes of 1/200 = 0.005
    // and 1.1/200 = 0.0055.
    const float a = v.projection.m[2][2] * v.fogStart + v.projection.m[3][2];
    const float b = v.projection.m[2][2] * v.fogEnd + v.projection.m[3][2];
    const float span = b - a;
    SetVec(dev, GPM_VC_FOG, a, span != 0.0f ? 1.0f / span : 0.0f, 1.0f, span != 0.0f ? 1.1f / span : 0.0f);
    dev->SetPixelShaderConstant(GPM_PC_KEY_COLOUR, sc.key, 1);
    dev->SetPixelShaderConstant(GPM_PC_AMBIENT, sc.ambient, 1);
    // Sent as differences from ambient, so adding ambient back gives the full colour. A component
    // is negative where ambient is the brighter one.
    const float upper[4] = { sc.upper[0] - sc.ambient[0], sc.upper[1] - sc.ambient[1],
        sc.upper[2] - sc.ambient[2], sc.upper[3] - sc.ambient[3] };
    dev->SetPixelShaderConstant(GPM_PC_UPPER_MINUS_AMBIENT, upper, 1);
    const float lower[4] = { sc.lower[0] - sc.ambient[0], sc.lower[1] - sc.ambient[1],
        sc.lower[2] - sc.ambient[2], sc.lower[3] - sc.ambient[3] };
    dev->SetPixelShaderConstant(GPM_PC_LOWER_MINUS_AMBIENT, lower, 1);
}

void render_SetSkinMode(int32_t mode)
{
    // Stored before the early return below, because model_BindMaterial needs the requested mode
    // even when the device state stays the same.
    s_skinMode = mode;
    // CPU-skinned vertices arrive finished, so for the device this mode equals no blending.
    const int32_t acting = mode == MODEL_SKIN_SOFTWARE ? MODEL_SKIN_OFF : mode;
    IDirect3DDevice8* dev = Device();
    // Compares with the last mode applied, so blending states changed without going through here
    // would not be noticed.
    if (!dev || acting == ModelRender.vertexBlendMode) return;
    ModelRender.vertexBlendMode = acting;
    const ModelCaps* caps = gpm_Caps();
    DWORD blend = D3DVBF_DISABLE, indexed = FALSE, software = FALSE;
    if (acting == MODEL_SKIN_SHADER) {
        software = !caps->vertexShaders;
    } else if (acting == MODEL_SKIN_INDEXED) {
        // Three stored weights and an implied fourth, the same four influences that
        // model_SkinVertex uses.
        blend = D3DVBF_3WEIGHTS;
        indexed = TRUE;
        software = !caps->indexedBlending;
    } else if (acting == MODEL_SKIN_TWO_BONE) {
        // One stored weight; the second matrix gets the remainder to 1.
        blend = D3DVBF_1WEIGHTS;
    }
    dev->SetRenderState(D3DRS_VERTEXBLEND, blend);
    dev->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, indexed);
    dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, software);
}

// Gives the mode as requested: during CPU skinning this is MODEL_SKIN_SOFTWARE, although the
// device is set up as for MODEL_SKIN_OFF.
int32_t render_SkinMode()
{
    return s_skinMode;
}

// Puts back identity texture matrices, material colour sources and a white material lit by the
// scene's ambient, so that later drawing does not inherit the last surface's settings.
void render_RestoreModelDefaults()
{
    IDirect3DDevice8* dev = Device();
    if (!dev) return;
    D3DMATRIX id {};
    for (int k = 0; k < 4; k++)
        id.m[k][k] = 1.0f;
    // Four texture stages are reset on devices with pixel shaders, otherwise two.
    const int stages = gpm_Caps()->pixelShaders ? 4 : 2;
    for (int s = 0; s < stages; s++)
        ghw_SetTexCoordGen(s, 0, &id);
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 mat {};
    mat.Diffuse = D3DCOLORVALUE { 1.0f, 1.0f, 1.0f, 1.0f };
    const float* a = RenderSceneColours.ambient;
    mat.Ambient = D3DCOLORVALUE { a[0], a[1], a[2], 0.0f };
    dev->SetMaterial(&mat);
}

// Blends each position over up to four bones on the CPU. The palette needs at least one matrix,
// because bone numbers beyond its size fall back to entry 0.
void model_SkinVertex(const ModelVertexP* src, ModelSkinnedVertex* dst, int32_t count, const Matrix4* palette,
    int32_t paletteSize)
{
    for (int32_t i = 0; i < count; i++) {
        const ModelVertexP& v = src[i];
        // The fourth weight is what the stored three leave over: 0.5, 0.25 and 0 give 0.25, so the
        // weights add up to 1.
        const float w[4]
            = { v.weight[0], v.weight[1], v.weight[2], 1.0f - (v.weight[0] + v.weight[1] + v.weight[2]) };
        float p[3] = { 0, 0, 0 };
        for (int j = 0; j < 4; j++) {
            // Skips needless work; a bone with no weight adds nothing.
            if (w[j] == 0.0f) continue;
            const Matrix4& m = palette[v.bone[j] < paletteSize ? v.bone[j] : 0];
            for (int c = 0; c < 3; c++)
                p[c] += w[j]
                    * (v.pos[0] * m.m[0][c] + v.pos[1] * m.m[1][c] + v.pos[2] * m.m[2][c] + m.m[3][c]);
        }
        // The normal follows the first bone only.
        const Matrix4& m0 = palette[v.bone[0] < paletteSize ? v.bone[0] : 0];
        ModelSkinnedVertex& o = dst[i];
        // The translation row is left out for the normal, as it is a direction. It is not brought
        // back to unit length, so scale in the bone matrix carries into it.
        for (int c = 0; c < 3; c++) {
            o.pos[c] = p[c];
            o.normal[c] = v.normal[0] * m0.m[0][c] + v.normal[1] * m0.m[1][c] + v.normal[2] * m0.m[2][c];
        }
        o.diffuse = 0;
        o.uv0[0] = v.uv0[0];
        o.uv0[1] = v.uv0[1];
        o.uv1[0] = v.uv1[0];
        o.uv1[1] = v.uv1[1];
    }
}

// Loads a segment's clip, world and normal matrices. The segment matrix stands first in the
// product because vertices are row vectors: model to world, then world to clip.
void model_SetSegmentConstants(const Matrix4* m)
{
    IDirect3DDevice8* dev = Device();
    if (!dev) return;
    Matrix4 t;
    Transpose(*math_Matrix4Multiply(m, &RenderView.viewProjection), &t);
    SetConstants(dev, GPM_VC_CLIP, &t, 4);
    Transpose(*m, &t);
    SetConstants(dev, GPM_VC_WORLD, &t, 4);
    SetConstants(dev, GPM_VC_NORMAL_MATRIX, math_Matrix4Inverse(m), 4);
}

// Gives each pass its own depth slice, held to the last one; contexts with altSet use slice 3
// whatever the pass. Does nothing unless the view asks for slices, so the clip matrix of
// model_SetSegmentConstants then stays.
void model_SetSliceConstants(const Matrix4* m, int32_t pass)
{
    IDirect3DDevice8* dev = Device();
    if (!dev || !RenderView.wantsDepthSlices) return;
    const int32_t slice = tex_CurrentPass()->altSet ? 3 : pass;
    SetDepthSlice(dev, m, slice < RENDER_DEPTH_SLICES ? slice : RENDER_DEPTH_SLICES - 1);
}

void model_DrawBatch(IDirect3DDevice8* dev, const PrimitiveBatch* b, int32_t baseIndex, uint32_t vertexRange)
{
    const uint32_t start = (uint32_t)(baseIndex + b->firstIndex);
    // An empty range or a negative first index draws nothing; the start computed above is then
    // unused.
    if (b->firstIndex < 0 || vertexRange == 0) return;
    if (b->strip) {
        if (b->count < 3) return;
        // Each index after the first two adds a triangle, so 10 indices make 8.
        const uint32_t tris = (uint32_t)b->count - 2;
        dev->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, vertexRange, start, tris);
        tex_CountDraw(1, tris, vertexRange);
    } else {
        // Whole triangles only: 10 indices make 3 and the last index is ignored.
        const uint32_t tris = (uint32_t)b->count / 3;
        if (tris == 0) return;
        dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexRange, start, tris);
        tex_CountDraw(0, tris, vertexRange);
    }
}
