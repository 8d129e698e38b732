// Model materials: every surface of a loaded model gets a short list of
// render passes, each a graphics-layer material with its texture slots and
// stage states plus the vertex shader it is drawn with. The passes follow the
// surface's shader kind, its texture modes, its second layer and what the
// device can do; surfaces that need what the device lacks fall back to
// simpler kinds. The pass lists live in one table of at most 4096 entries,
// with six shared one-pass entries (shine, projected twice, base, blended,
// alpha-tested) that surfaces use as their alternative and third sets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8types.h"

struct GMaterial;
struct ModelResource;
struct ModelSurface;

enum
{
    GPM_SURFACE_ENTRIES = 4096,
    GPM_SURFACE_PASSES = 4, // passes an entry holds
    GPM_COLOUR_BYTES = 12,
    GPM_PASS_SHADERS = 4, // vertex-shader slots of a pass
};

// The three pass sets of a surface (ModelSurface::passes), chosen by the
// draw's pass context.
enum GpmPassSet : int
{
    GPM_PASSES_NORMAL = 0,
    GPM_PASSES_ALTERNATIVE = 1,
    GPM_PASSES_THIRD = 2,
};

// The shared one-pass entries, in the order they are appended.
enum GpmSharedPass : int
{
    GPM_SHARED_SHINE,
    GPM_SHARED_PROJECTED, // segmented surfaces
    GPM_SHARED_PROJECTED_SKINNED,
    GPM_SHARED_BASE,
    GPM_SHARED_BLENDED,
    GPM_SHARED_ALPHA_TESTED,
    GPM_SHARED_COUNT,
};

// SurfacePass::flagsA
enum : uint8_t
{
    GPM_PASS_NO_CULL = 0x1, // select the material with GMAT_NOCULL
};

// SurfacePass::flagsB
enum : uint8_t
{
    GPM_PASS_PER_LIGHT = 0x1, // draw once per point light reaching the object, with its constants
    GPM_PASS_LIGHT_COUNT_SHADERS = 0x2, // vertexShader[n]: the variant for n point lights
    GPM_PASS_KEY_LIGHT_SHADERS = 0x4, // vertexShader[0] key light off, [1] on
};

// SurfacePass::stateBlock
enum : uint8_t
{
    GPM_BLOCK_NONE = 0,
    GPM_BLOCK_A = 1, // first bump pass
    GPM_BLOCK_B = 2, // per-light bump pass
};

// One pass of a surface. The first four fields are what the draw reads; the
// rest records what the pass was made of, so that tools can print a plan
// and tests can check it without a device.
struct SurfacePass
{
    GMaterial* material; // NULL: the pass is not drawn
    uint8_t flagsA;
    uint8_t unused;
    uint8_t flagsB;
    uint8_t fogMode; // the graphics layer's fog mode while the pass draws
    DWORD vertexShader[GPM_PASS_SHADERS]; // 0: the binding's fixed vertex format
    // Indices into the draw's material colour and scalar tables.
    uint8_t colour[GPM_COLOUR_BYTES];

    uint32_t flagWord; // the material flag word it was made with
    int8_t slots[4]; // texture slots of stages 0..3 (0 none)
    int8_t pixelShader; // GpmPixelShader, -1 none
    int8_t shaderId[GPM_PASS_SHADERS]; // GpmVertexShader, -1 none
    uint8_t shaderSet; // skinned: 0 Skinned declaration handles, 1 SkinTangent
    uint8_t stateBlock; // GPM_BLOCK_*
    uint8_t ownsMaterial; // 0 for the shared materials
};

// One entry of the surface material table.
struct SurfacePassSet
{
    SurfacePass pass[GPM_SURFACE_PASSES];
    uint8_t used; // 1 once appended
    uint8_t count;
};

// Where the passes take their shader handles from: the shader module's
// handle of a vertex shader (set 0 the segmented or Skinned-declaration
// handle, 1 the SkinTangent one) and of a pixel shader; 0 when not built.
typedef DWORD (*GpmVertexShaderLookup)(int32_t which, int32_t set);
typedef DWORD (*GpmPixelShaderLookup)(int32_t which);
// NULL restores the lookups that answer 0.
void gpm_SetShaderLookups(GpmVertexShaderLookup vertex, GpmPixelShaderLookup pixel);

// ---- building --------------------------------------------------------------------------------
// The surface's material flag word (masked by the model's loadMask, then
// or-ed with its loadOrFlags). layer is its second layer or NULL.
uint32_t gpm_SurfaceMaterialFlags(
    const ModelResource* model, const ModelSurface* surface, const ModelSurface* layer);
// Rewrite the surface's shader kind (and, for segmented kinds 4 and 5, its
// fallback colour and environment) for what the device lacks; returns
// whether the tangent flag still counts.
int gpm_ApplyCapabilityFallbacks(const ModelResource* model, ModelSurface* surface);
// Create the surface's passes, append its table entry and set its three pass
// sets; textures first when it is textured. layer: its second layer or NULL.
// Returns the last material made.
GMaterial* gpm_BuildSegmentedSurface(ModelResource* model, ModelSurface* surface, ModelSurface* layer);
GMaterial* gpm_BuildSkinnedSurface(ModelResource* model, ModelSurface* surface, ModelSurface* layer);
// The colour block of a surface pass.
void gpm_FixedStageStates(SurfacePass* pass, const ModelSurface* surface);
// Shared materials (destroying earlier ones first) and the shared entries.
void gpm_CreateSharedMaterials();
void gpm_DestroySharedMaterials();
void gpm_AddSharedPasses();
// Builds every surface of every LOD of the model, computes its textureSum
// and makes its projector textures and materials.
void gpm_PrepareModelTextures(ModelResource* model);
// Builds every surface again (after a device reset); sums and projectors stay.
void gpm_BuildModelSurfaces(ModelResource* model);
// Destroys the model's projector materials (its textures stay with the
// texture cache) and forgets its surfaces' pass sets.
void gpm_ReleaseModelTextures(ModelResource* model);
// Destroys the materials of every entry and empties the table.
void gpm_ClearSurfaceTable();
// Empties the table without touching materials (mission start, after the
// graphics layer destroyed everything).
void gpm_ForgetSurfaceTable();

// ---- drawing ---------------------------------------------------------------------------------
// The pass set of a surface (GpmPassSet), or NULL.
const SurfacePassSet* gpm_SurfacePassSet(const ModelSurface* surface, int set);
// Pass p of the surface's set, or NULL when there is no set, no such pass or
// the pass has no material: the draw skips those.
const SurfacePass* gpm_SurfacePass(const ModelSurface* surface, int set, int p);
// Puts the surface's base, second and bump textures into the texture slot
// table at the slots its slot codes name.
void gpm_SetSurfaceTextures(const ModelSurface* surface);

// ---- looking inside --------------------------------------------------------------------------
int32_t gpm_SurfaceTableCount();
const SurfacePassSet* gpm_SurfaceTableEntry(int32_t index);
// A shared entry (GpmSharedPass), NULL when the table had no room.
const SurfacePassSet* gpm_SharedPassEntry(int which);
// One line per pass ("pass 0: material flags 0x50062B slots 1,0,0,0 ps - vs
// - fog 8 ..."), for modeltool plan. Returns the length written, or -1 when
// it did not fit (the text is cut).
int gpm_FormatPassSet(const SurfacePassSet* set, char* out, size_t cap);
