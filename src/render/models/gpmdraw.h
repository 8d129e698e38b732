// Object drawing: every object renderer draws a model instance with
// model_Draw (the segmented body) and then model_DrawAlpha (the skinned or
// two-bone body). Together they build the node matrices, light each segment,
// bind each batch's material pass by pass, pick the fixed-function,
// vertex-shader, indexed-blend or software-skin path by device capability,
// draw, and hand the second batch list to the sorted draw queue.
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "platform/d3d8/d3d8.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmmat.h"
#include "render/models/gpmtex.h"

struct GMaterial;

enum
{
    MODEL_FRAME_SELECTORS = GPM_TEX_FRAME_SELECTORS,
    MODEL_PASSES = 3,
    // The software-skinned vertex of the model draw pool: position, normal,
    // diffuse, two texture sets.
    MODEL_SKIN_FVF = 0x252,
    MODEL_SKIN_STRIDE = 44,
    MODEL_TWO_BONE_FVF = 0x216,
};

// model_DrawSurfaces flags.
enum : uint32_t
{
    MODEL_DRAW_SECOND_NOW = 0x1, // draw the second lists in place
};

// Skin paths of model_DrawAlphaSurfaces and the modes of render_SetSkinMode.
enum
{
    MODEL_SKIN_OFF = 0,
    MODEL_SKIN_SHADER = 1,
    MODEL_SKIN_SOFTWARE = 2,
    MODEL_SKIN_INDEXED = 3,
    MODEL_SKIN_TWO_BONE = 4,
};

struct ModelSkinnedVertex
{
    float pos[3];
    float normal[3];
    uint32_t diffuse;
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(ModelSkinnedVertex) == MODEL_SKIN_STRIDE, "the draw pool's vertex");

// Texture-frame selectors object renderers set before drawing (a damage
// skin, a muzzle-flash frame); the world render clears them once a view.
extern int32_t TexFrameSelectors[MODEL_FRAME_SELECTORS];
// The player's switches (both on at start) and the wireframe debug flag.
extern int32_t ModelOpaqueDrawOn;
extern int32_t ModelAlphaDrawOn;
extern int32_t ModelWireframe;

// Each returns the new state.
int32_t render_ToggleOpaqueDraw();
int32_t render_ToggleAlphaDraw();
void render_ClearTexFrames();

// base: one matrix per segment (an ordinary object passes its world matrix
// for every one; people their bones).
void model_Draw(const RenderModel* m, const Matrix4* base);
void model_DrawAlpha(const RenderModel* m, const Matrix4* base);
void model_DrawSurfaces(const RenderModel* m, const Matrix4* base, const Matrix4* object, uint32_t flags);
void model_DrawAlphaSurfaces(
    const RenderModel* m, const Matrix4* base, const Matrix4* object, uint32_t flags);
// The skin path a palette-skinned model takes on this device.
int32_t model_SkinPath(const RenderModel* m);

// The pass entry to draw surface s with in pass p, after binding its
// textures, fog, texture animation, material, alpha test and colours; NULL
// when the pass is not drawn. model bounds the texture-frame run.
const SurfacePass* model_BindMaterial(const RenderModel* model, const ModelSurface* s, int32_t pass);
void render_SetSurfaceMaterial(const ModelSurface* s, const SurfacePass* e);
void render_SetShaderConstants();
void render_SetSkinMode(int32_t mode);
int32_t render_SkinMode();
void render_RestoreModelDefaults();
// Software skinning into the draw pool's layout; palette holds a batch's
// bone matrices (entries past paletteSize fall back to entry 0).
void model_SkinVertex(const ModelVertexP* src, ModelSkinnedVertex* dst, int32_t count, const Matrix4* palette,
    int32_t paletteSize);

// Helpers the sorted draw queue shares.
// Vertex constants 0-3 = transpose(M x view x projection), 4-7 =
// transpose(M), 40-43 = inverse(M).
void model_SetSegmentConstants(const Matrix4* m);
// With the device's depth slices: the slice of pass p in constants 0-7.
void model_SetSliceConstants(const Matrix4* m, int32_t pass);
// One DrawIndexedPrimitive of a batch with the counters: a list or strip of
// vertexRange vertices from baseIndex + the batch's first index.
void model_DrawBatch(IDirect3DDevice8* dev, const PrimitiveBatch* b, int32_t baseIndex, uint32_t vertexRange);
