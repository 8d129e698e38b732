/*
 * Turns each model surface into the list of render passes that draws it and keeps all the lists in
 * one fixed table. For a surface, the shader kind is first lowered to what the hardware can do,
 * then a material flag word is worked out, the textures are bound, and a switch on the kind adds
 * the passes. The finished set is copied into the table, and the surface keeps pointers to its own
 * set and up to two shared ones. Those shared entries borrow materials held apart from the table,
 * so the order is shared materials, then shared passes, then surfaces. Clearing the table also
 * drops the shared entries and resets the pass pointers in every listed model.
 */
#include "render/models/gpmmat.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "core/str.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "render/models/gpm.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmshaders.h"
#include "render/models/gpmtex.h"

namespace {

// ---- material flag word bits --------------------------------------------------------------------
enum : uint32_t
{
    MF_STAGE1_MODULATE = 0x200,
    MF_STAGE1_TEXTURED = 0x600,
    MF_STAGE2_PLAIN = 0x20,
    MF_STAGE2_TEXTURED = 0x50,
    MF_BLEND_ALPHA = 0x1,
    MF_BLEND_3 = 0xB,
    MF_BLEND_ADD = 0x2,
    MF_BLEND_5 = 0x8,
    // A pass that keeps the surface's look but draws grey: the low three
    // bits give way to these.
    MF_GREY = 0x20008,
    // Masking with this drops the surface's blend, stage and alpha-test bits, so a pass built from
    // the result takes nothing but fog from the surface.
    MF_SEG_KEEP = GMAT_FOG, // what segmented shader passes keep of the word
    MF_SKIN_KEEP = GMAT_FOG | GMAT_NOCULL, // and skinned ones
};

// Surface flags the builders read.
enum : uint32_t
{
    SF_ALPHA_GREATER = 0x2,
    SF_ALPHA_LESSEQUAL = 0x4,
    SF_CLAMP = 0x8,
    SF_OWN_LIGHTING = 0x100, // the colour block keeps material colours out of the light
};

// Texture slots of the slot table (the draw fills them before selecting).
enum : int8_t
{
    // The first three are the codes BuildSurface writes into a surface's slotCodes;
    // gpm_SetSurfaceTextures uses them to put that surface's own textures in place.
    SLOT_BASE = 1,
    SLOT_SECOND = 2,
    SLOT_BUMP = 3,
    SLOT_SHADOW = 8,
    SLOT_SHADOW_Z = 9,
    SLOT_CUBE_NORMALISER = 16,
    SLOT_CUBE_SKY = 17,
    SLOT_CUBE_SUN = 18,
    SLOT_CHAR1 = 19,
    SLOT_CHAR2 = 20,
    SLOT_PHONG = 21,
    SLOT_LIGHT_RANGE = 24,
    SLOT_CLIP = 25,
};

enum
{
    // MATRIX_ values go to SetStageTexGen as its last argument, TEXGEN_ values as its middle one.
    MATRIX_REFLECT = 2,
    MATRIX_ANIM = 8,
    MATRIX_VISIBILITY = 12,
    TEXGEN_PASS = 1,
    TEXGEN_ANIM = 8, // pass-through coordinates through a 2-D matrix
    TEXGEN_SHINE0 = 10,
    TEXGEN_SHINE1 = 11,
    TEXGEN_CAMERA = 12,
    TEXGEN_REFLECT = 17,
};

enum : uint8_t
{
    FOG_SHADER = 8, // the graphics layer's fog off: the shader writes its own
    FOG_SHADER_FIRST = 9,
    FOG_SHADER_LIGHT = 10,
    FOG_ENV = 2,
    FOG_SHARED = 3,
};

// ---- module state ------------------------------------------------------------------------------
SurfacePassSet s_table[GPM_SURFACE_ENTRIES];
// Number of table entries in use. Entries are handed out in order and never given back singly;
// surfaces point straight into s_table, so a used entry must not move.
int32_t s_count;
// Points into s_table. An element is null until gpm_AddSharedPasses has run, and stays null if the
// table was full.
SurfacePassSet* s_shared[GPM_SHARED_COUNT];

// Shared materials.
struct SharedMaterials
{
    GMaterial* env[2][2]; // [cube 0 sky / 1 sun][variant 1, 2], environment parameter 0
    GMaterial* envBlock[2][2]; // [cube][set A, set B]
    GMaterial* shine;
    GMaterial* projected;
    GMaterial* base;
    GMaterial* blended;
    GMaterial* alphaTested;
};
// Owner of these materials. Passes that use them leave ownsMaterial at 0, so clearing the table
// does not destroy them.
SharedMaterials s_mat;

DWORD NoVertexShader(int32_t, int32_t)
{
    return 0;
}
DWORD NoPixelShader(int32_t)
{
    return 0;
}
// The stand-by functions return handle 0, so passes can be built before any lookup is installed
// without calling through a null pointer.
GpmVertexShaderLookup s_vsLookup = NoVertexShader;
GpmPixelShaderLookup s_psLookup = NoPixelShader;

// Starts a pipeline with everything but the stage count and blending zeroed; callers then fill in
// the stage operations or the pixel shader.
StagePipeline Stage(int32_t stages, int32_t src, int32_t dest, int32_t enable)
{
    StagePipeline b;
    memset(&b, 0, sizeof b);
    b.word[SP_STAGES] = stages;
    b.word[SP_SRCBLEND] = src;
    b.word[SP_DESTBLEND] = dest;
    b.word[SP_BLENDENABLE] = enable;
    return b;
}

// The bump passes without a pixel shader: the normal map (stage 0) dotted
// with the light vector the vertex shader packs into the diffuse colour,
// times the key colour in the texture factor, times the base texture
// (stage 1). Block A writes the first pass, block B adds one light's.
StagePipeline BumpBlock(int perLight)
{
    // The first pass replaces what is in the frame buffer (ONE, ZERO, blending off); a light's
    // pass adds to it (ONE, ONE). Adding therefore only works once the first pass has been drawn.
    StagePipeline b = perLight ? Stage(3, D3DBLEND_ONE, D3DBLEND_ONE, 1) : Stage(3, D3DBLEND_ONE, D3DBLEND_ZERO, 0);
    gmat_SetStageOps(&b, 0, D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    // Alpha takes its own route: stage 0 selects the diffuse alpha, this stage replaces it with
    // the base texture's, and stage 2 hands that on unchanged.
    gmat_SetStageOps(&b, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    gmat_SetStageOps(&b, 2, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    return b;
}

// The reflection of a cube (stage 0) laid over the surface, weighed by the
// base texture's alpha (stage 1): set A blends by that alpha, set B adds the
// reflection tinted by the base colour.
StagePipeline EnvBlock(int setB)
{
    // Both sets add to the frame. With a reflection of 0.8 and a base alpha of 0.5, set A adds 0.8
    // * 0.5 = 0.4 through SRCALPHA; set B ignores alpha in the blend and adds 0.8 times the base
    // colour.
    StagePipeline b = setB ? Stage(2, D3DBLEND_ONE, D3DBLEND_ONE, 1) : Stage(2, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1);
    gmat_SetStageOps(&b, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    if (setB)
        gmat_SetStageOps(&b, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
            D3DTA_CURRENT);
    else
        gmat_SetStageOps(&b, 1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
            D3DTA_CURRENT);
    return b;
}

// Passes are recorded with or without a device; only the making of materials depends on this.
int HasDevice()
{
    return ghw_IsInitialised() && ghw_GetDevice() != nullptr;
}

// A failed caps query counts as no cube maps, which makes EnvironmentPass add nothing.
int CubeTextures()
{
    GhwCaps caps;
    return ghw_IsInitialised() && ghw_GetCaps(&caps) == 0 && caps.word[GHWCAP_CUBEMAP] != 0;
}

// Kind 0 on both axes means the texture stands still; one moving axis is enough to need the
// matrix.
int Animated(const ModelSurface* s)
{
    return s && (s->animU.kind != 0 || s->animV.kind != 0);
}

// ---- building passes ----------------------------------------------------------------------------
struct Build
{
    ModelResource* model;
    ModelSurface* s;
    // Null when the surface has no second layer; the pass builders test this to pick slots and
    // shaders.
    ModelSurface* layer;
    uint32_t word;
    int skinned;
    // Non-zero if the surface still uses tangent space after the capability fallbacks, not merely
    // if its flag is set.
    int tangent;
    // Filled here first and copied to s_table when complete, so a full table leaves no half-built
    // entry behind.
    SurfacePassSet set;
    // The material of the latest pass that got one, and what the build functions return.
    GMaterial* last;
};

// What one pass is made of.
struct PassDesc
{
    // Codes from the slot table; 0 means the stage has no texture.
    int8_t slots[4];
    int32_t flagWord;
    int8_t pixelShader; // -1 none
    uint8_t block; // GPM_BLOCK_*
    int8_t shaders[GPM_PASS_SHADERS]; // -1 none
    uint8_t flagsB;
    uint8_t fog;
};

constexpr int8_t NO = -1;

// Describes a pass with one vertex shader. The other shader places are set to NO because 0 would
// count as a real shader id; callers with several shaders overwrite them afterwards.
PassDesc MakePass(std::initializer_list<int8_t> slots, uint32_t flagWord, int8_t ps, uint8_t block, int8_t vs,
    uint8_t flagsB, uint8_t fog)
{
    PassDesc p {};
    int i = 0;
    // Slots beyond the fourth are dropped, and places not given stay 0.
    for (int8_t v : slots)
        if (i < 4) p.slots[i++] = v;
    p.flagWord = (int32_t)flagWord;
    p.pixelShader = ps;
    p.block = block;
    for (int8_t& v : p.shaders)
        v = NO;
    p.shaders[0] = vs;
    p.flagsB = flagsB;
    p.fog = fog;
    return p;
}

// There are two routes: a pass with a pixel shader or a state block gets an explicit pipeline, any
// other gets a fixed-function material from its flag word and first two slots.
GMaterial* MakeMaterial(const PassDesc& p, DWORD pixelShader)
{
    const uint32_t word = (uint32_t)p.flagWord;
    if (p.pixelShader >= 0 || p.block != GPM_BLOCK_NONE) {
        StagePipeline b = p.block == GPM_BLOCK_A ? BumpBlock(0)
            : p.block == GPM_BLOCK_B             ? BumpBlock(1)
                                                 : Stage(4, 0, 0, 0);
        // Blocks A and B already hold the blend factors BumpBlock chose, so only the pipeline
        // without a block takes its blending from the flag word. Running this for them too could
        // overwrite the adding of light passes.
        if (p.block == GPM_BLOCK_NONE) gmat_GenBlend((int32_t)word, &b, 0);
        b.word[SP_PIXELSHADER] = (int32_t)pixelShader;
        return gmat_CreateFromSlotsWithStates(p.slots[0], p.slots[1], p.slots[2], p.slots[3], &b, word);
    }
    // A second slot of 0 means one texture. Slots 2 and 3 play no part on this route.
    if (p.slots[1] != 0) return gmat_CreateFromSlots2TexGen(p.slots[0], p.slots[1], word, 0);
    return gmat_CreateFromSlotTexGen(p.slots[0], word);
}

// Appends one pass and returns it, or null once GPM_SURFACE_PASSES is reached. If making the
// material fails, the pass is still counted but has a null material, and gpm_SurfacePass then
// returns null for it.
SurfacePass* AddPass(Build& b, const PassDesc& p)
{
    if (b.set.count >= GPM_SURFACE_PASSES) return nullptr;
    SurfacePass* pass = &b.set.pass[b.set.count++];
    memset(pass, 0, sizeof *pass);
    pass->flagWord = (uint32_t)p.flagWord;
    memcpy(pass->slots, p.slots, sizeof pass->slots);
    pass->pixelShader = p.pixelShader;
    pass->stateBlock = p.block;
    pass->flagsB = p.flagsB;
    pass->fogMode = p.fog;
    // Chooses which version of a vertex shader the lookup returns: 1 only for a skinned surface of
    // a model whose header has a stream, otherwise 0.
    pass->shaderSet = b.skinned && b.model->header.stream ? 1 : 0;
    for (int i = 0; i < GPM_PASS_SHADERS; i++) {
        pass->shaderId[i] = p.shaders[i];
        // The handle is fetched now and stored, so installing other lookups later does not change
        // passes already built.
        pass->vertexShader[i] = p.shaders[i] >= 0 ? s_vsLookup(p.shaders[i], pass->shaderSet) : 0;
    }
    // Segmented passes often mask the flag word down to fog and lose GMAT_NOCULL, so two-sidedness
    // travels in flagsA. Skinned passes keep that bit through MF_SKIN_KEEP instead.
    if (!b.skinned && (b.s->flags & GPM_SURF_TWO_SIDED)) pass->flagsA |= GPM_PASS_NO_CULL;
    if (HasDevice()) {
        pass->material = MakeMaterial(p, p.pixelShader >= 0 ? s_psLookup(p.pixelShader) : 0);
        // Marks the material for DestroyPassMaterials; without this it would outlive the table
        // entry.
        pass->ownsMaterial = pass->material != nullptr;
        if (pass->material) b.last = pass->material;
    }
    return pass;
}

// A pass the table has no row for: counted, never drawn.
void AddEmptyPass(Build& b)
{
    if (b.set.count >= GPM_SURFACE_PASSES) return;
    SurfacePass* pass = &b.set.pass[b.set.count++];
    memset(pass, 0, sizeof *pass);
    pass->pixelShader = NO;
    for (int8_t& v : pass->shaderId)
        v = NO;
}

int8_t Pick(int layer, int8_t without, int8_t with)
{
    return layer ? with : without;
}

// The fixed-function pass of an untextured-shader surface: slot 1 (and 2),
// texture animation through matrix 8, the colour block.
void FixedPass(Build& b, int8_t baseSlot, const int8_t* shaders, uint8_t flagsB, uint8_t fog)
{
    PassDesc p = MakePass({ baseSlot, (int8_t)(b.layer ? SLOT_SECOND : 0) }, b.word, NO, GPM_BLOCK_NONE, NO, flagsB, fog);
    // With a null shaders argument all places stay NO and the pass runs without a vertex shader.
    if (shaders) memcpy(p.shaders, shaders, sizeof p.shaders);
    SurfacePass* pass = AddPass(b, p);
    if (!pass) return;
    // Done even when no material was made, so the recorded colour bytes do not depend on the
    // device.
    gpm_FixedStageStates(pass, b.s);
    // The texture matrix is set up for segmented surfaces only, and each stage separately: a still
    // base under a moving layer changes stage 1 alone.
    if (pass->material && !b.skinned) {
        if (Animated(b.s)) pass->material->SetStageTexGen(0, TEXGEN_ANIM, MATRIX_ANIM);
        if (b.layer && Animated(b.layer)) pass->material->SetStageTexGen(1, TEXGEN_ANIM, MATRIX_ANIM);
    }
}

// The environment pass of a plain segmented surface.
void EnvironmentPass(Build& b)
{
    const ModelCaps* caps = gpm_Caps();
    const int mode = b.s->envMode;
    if (mode == 0 || !caps->hardwareTL || !CubeTextures()) return;
    // The bits from 6 up pick the cube and the low two bits the variant. For example 0x42 gives
    // kind 1, the sun cube, and variant 2; 1 gives kind 0, the sky cube, and variant 1.
    const int kind = mode >> 6, variant = mode & 3;
    // This check also guards the array lookups below, which use kind and variant - 1 as indices
    // from 0 to 1.
    if (kind > 1 || variant < 1 || variant > 2) return; // no material for it: the pass is left out
    GMaterial* m = nullptr;
    int own = 0;
    // Parameter 0 takes the materials made from a flag word alone; any other value takes the block
    // materials, where variant 1 is set A and variant 2 is set B.
    if (b.s->envParam == 0) {
        m = s_mat.env[kind][variant - 1];
    } else if (variant == 2 && Animated(b.s) && HasDevice()) {
        // The animation matrix would stick to the shared material and move
        // every other surface's reflection: this surface gets its own.
        StagePipeline block = EnvBlock(1);
        m = gmat_CreateFromSlotsWithStates(kind ? SLOT_CUBE_SUN : SLOT_CUBE_SKY, SLOT_BASE, 0, 0, &block, 0x120000);
        if (m) {
            m->SetStageTexGen(0, TEXGEN_REFLECT, MATRIX_REFLECT);
            m->SetStageTexGen(1, TEXGEN_ANIM, MATRIX_ANIM);
        }
        own = 1;
    } else {
        m = s_mat.envBlock[kind][variant - 1];
    }
    // With a device, a missing material drops the pass. Without one the pass is still recorded,
    // with a null material.
    if (!m && HasDevice()) return;
    if (b.set.count >= GPM_SURFACE_PASSES) return;
    SurfacePass* pass = &b.set.pass[b.set.count++];
    memset(pass, 0, sizeof *pass);
    pass->material = m;
    // Only the surface's private copy is owned. Marking a shared material here would let the first
    // table clear destroy it under all its other users.
    pass->ownsMaterial = (uint8_t)(own && m);
    pass->pixelShader = NO;
    for (int8_t& v : pass->shaderId)
        v = NO;
    pass->slots[0] = kind ? SLOT_CUBE_SUN : SLOT_CUBE_SKY;
    // Repeats the words the materials were created with in gpm_CreateSharedMaterials, so the two
    // places have to change together.
    pass->flagWord = b.s->envParam == 0 ? (variant == 1 ? 0x120600u : 0x120622u) : 0x120000u;
    if (b.s->flags & GPM_SURF_TWO_SIDED) pass->flagsA |= GPM_PASS_NO_CULL;
    pass->fogMode = FOG_ENV;
    pass->colour[1] = kind == 1 ? 9 : 1;
    pass->colour[5] = kind == 1 ? 1 : 10;
    pass->colour[6] = 1;
    pass->colour[7] = 1;
    pass->colour[11] = 3;
    if (m) b.last = m;
}

// The surface's textures drawn grey (its blend bits give way).
void GreyPass(Build& b, int8_t baseSlot, int8_t vs)
{
    // Clears the low three bits and then sets MF_GREY: a word of 0x651 becomes 0x650 and then
    // 0x20658.
    AddPass(b, MakePass({ baseSlot, (int8_t)(b.layer ? SLOT_SECOND : 0) }, (b.word & ~7u) | MF_GREY, NO, GPM_BLOCK_NONE,
                   vs, 0, FOG_SHADER));
}

// The three passes of a bump surface drawn without a pixel shader: the key
// light (block A), then one pass per point light (block B) on the same
// textures, then the grey pass.
void BumpPasses(Build& b, const PassDesc& first, uint32_t lightWord, int8_t vsPoint, int8_t greySlot, int8_t vsGrey)
{
    // This has to come first, since block A overwrites the frame and the light pass after it adds
    // to it.
    AddPass(b, first);
    AddPass(b, MakePass({ first.slots[0], first.slots[1] }, lightWord, NO, GPM_BLOCK_B, vsPoint, GPM_PASS_PER_LIGHT,
                   FOG_SHADER_LIGHT));
    GreyPass(b, greySlot, vsGrey);
}

// Picks the pass list from the shader kind as the fallbacks left it. The order of AddPass calls is
// the order of the passes in the set.
void SegmentedPasses(Build& b)
{
    const int layer = b.layer != nullptr;
    const uint32_t keep = b.word & MF_SEG_KEEP;
    const int kind = b.s->shaderKind;
    // Only a plain surface without tangent space goes the fixed-function way and may get a
    // reflection; kind 0 with tangent space falls into the bump case below.
    if (kind == 0 && !b.tangent) {
        FixedPass(b, SLOT_BASE, nullptr, 0, 0);
        EnvironmentPass(b);
        return;
    }
    switch (kind) {
    case 0:
    case 1:
    case 8: {
        PassDesc p0 = MakePass({ SLOT_BUMP, SLOT_SECOND }, 0x30000, NO, GPM_BLOCK_A, GPM_VS_SEG_OBJ_SUN_PACKED, 0,
            FOG_SHADER_FIRST);
        // Kind 8 keeps its single object-space shader. The other kinds fill two places, and the
        // flag records that they are a choice by key light and not a choice by light count.
        if (kind != 8) {
            p0.shaders[0] = GPM_VS_SEG_UP_PACKED; // key light off
            p0.shaders[1] = GPM_VS_SEG_SUN_PACKED_FOG2; // key light on
            p0.flagsB = GPM_PASS_KEY_LIGHT_SHADERS;
        }
        BumpPasses(b, p0, 0x20000, GPM_VS_SEG_POINT_PACKED, SLOT_BASE, GPM_VS_SEG_GREY);
        break;
    }
    // The second texture slot can be named without testing for a layer, because BuildSurface puts
    // the base texture there when there is none. The layer changes only the vertex shader.
    case 2:
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, SLOT_SECOND }, keep,
                       GPM_PS_PER_PIXEL_SPEC, GPM_BLOCK_NONE, Pick(layer, GPM_VS_SEG_SUN_HALF, GPM_VS_SEG_SUN_HALF2), 0,
                       FOG_SHADER));
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, SLOT_SECOND }, keep,
                       GPM_PS_PER_PIXEL_SPEC, GPM_BLOCK_NONE,
                       Pick(layer, GPM_VS_SEG_POINT_HALF, GPM_VS_SEG_POINT_HALF2), GPM_PASS_PER_LIGHT,
                       FOG_SHADER_LIGHT));
        break;
    // Three passes: key light, reflection, then one per point light. The reflection clears bits
    // 0x1, 0x4 and 0x8 and sets 0x2, so a word holding 0xB for blend 3 ends with 0x2, which is
    // MF_BLEND_ADD.
    case 4:
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_BASE, (int8_t)(layer ? SLOT_SECOND : 0) }, keep,
                       Pick(layer, GPM_PS_BUMP_DIFFUSE, GPM_PS_BUMP_DIFFUSE_DETAIL), GPM_BLOCK_NONE,
                       Pick(layer, GPM_VS_SEG_SUN_PACKED, GPM_VS_SEG_SUN_PACKED3), 0, FOG_SHADER));
        // The reflection is added on top whatever the surface's own blend.
        AddPass(b, MakePass({ SLOT_BUMP, 0, 0, SLOT_CUBE_SUN }, (b.word & ~0xDu) | 0x2u, GPM_PS_ENV_BUMP_TINTED,
                       GPM_BLOCK_NONE, GPM_VS_SEG_ENV_BUMP, 0, FOG_SHADER_LIGHT));
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, SLOT_SECOND }, keep,
                       GPM_PS_PER_PIXEL_SPEC, GPM_BLOCK_NONE,
                       Pick(layer, GPM_VS_SEG_POINT_HALF, GPM_VS_SEG_POINT_HALF2), GPM_PASS_PER_LIGHT,
                       FOG_SHADER_LIGHT));
        break;
    // The reflection pass uses the whole flag word and so the surface's own blend bits; the pass
    // after it is cut down to fog.
    case 5:
        AddPass(b, MakePass({ SLOT_BUMP, 0, 0, SLOT_CUBE_SKY }, b.word, GPM_PS_ENV_BUMP, GPM_BLOCK_NONE,
                       GPM_VS_SEG_ENV_BUMP, 0, FOG_SHADER_FIRST));
        AddPass(b, MakePass({ SLOT_BUMP }, keep, GPM_PS_ALPHA_ONLY, GPM_BLOCK_NONE, GPM_VS_SEG_ENV_BUMP, 0, FOG_SHADER));
        break;
    // Starts like kind 5, but the second pass lays down the bump-lit texture instead of alpha
    // alone.
    case 6:
        AddPass(b, MakePass({ SLOT_BUMP, 0, 0, SLOT_CUBE_SKY }, b.word, GPM_PS_ENV_BUMP, GPM_BLOCK_NONE,
                       GPM_VS_SEG_ENV_BUMP, 0, FOG_SHADER_FIRST));
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_SECOND }, keep, GPM_PS_BUMP_DIFFUSE, GPM_BLOCK_NONE, GPM_VS_SEG_SUN_PACKED,
                       0, FOG_SHADER));
        break;
    // The two kinds share shaders and differ in textures only: 11 reads the surface's own bump and
    // second slots, 12 the two SLOT_CHAR slots. The flag word is 0, so not even the surface's fog
    // bit is kept.
    case 11:
    case 12:
        AddPass(b, MakePass(kind == 11 ? std::initializer_list<int8_t> { SLOT_BUMP, 0, SLOT_PHONG, SLOT_SECOND }
                                   : std::initializer_list<int8_t> { SLOT_CHAR2, 0, SLOT_PHONG, SLOT_CHAR1 },
                       0, GPM_PS_BUMP_LOOKUP_SPEC, GPM_BLOCK_NONE, GPM_VS_SEG_OBJ_SUN_HALF, 0, FOG_SHADER));
        break;
    // A vertex shader over fixed-function stages. It needs no pixel shader, and the fallbacks
    // leave this kind alone on a segmented model.
    case 14:
        AddPass(b, MakePass({ SLOT_BASE, (int8_t)(layer ? SLOT_SECOND : 0) }, b.word, NO, GPM_BLOCK_NONE,
                       GPM_VS_SEG_FRESNEL, 0, FOG_SHADER));
        break;
    // The base light and the grey pass are done without a pixel shader; only the per-light pass in
    // between uses one.
    case 32:
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_SECOND }, keep + GMAT_SPECULAR, NO, GPM_BLOCK_A, GPM_VS_SEG_SUN_PACKED_FOG2,
                       0, FOG_SHADER_FIRST));
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_CUBE_NORMALISER, SLOT_LIGHT_RANGE }, keep, GPM_PS_BUMP_NORMALISED,
                       GPM_BLOCK_NONE, GPM_VS_SEG_SUN_HALF_NO_COLOUR, GPM_PASS_PER_LIGHT, FOG_SHADER_LIGHT));
        GreyPass(b, SLOT_BASE, GPM_VS_SEG_GREY);
        break;
    // Kinds without a row, 3 or 7 for example, get a set of two passes that have no material, so
    // gpm_SurfacePass returns null for both.
    default:
        AddEmptyPass(b);
        AddEmptyPass(b);
        break;
    }
}

// The counterpart of SegmentedPasses for skinned models. kindBefore is the shader kind as it was
// before the fallbacks, needed to find the right base texture.
void SkinnedPasses(Build& b, int kindBefore)
{
    const int layer = b.layer != nullptr;
    const uint32_t keep = b.word & MF_SKIN_KEEP;
    const int8_t baseOrSecond = layer ? SLOT_SECOND : SLOT_BASE;
    switch (b.s->shaderKind) {
    case 0: {
        // A surface of kind 11 or 12 has its colour texture in SLOT_CHAR1. Without hardware
        // transform it arrives here as kind 0, and only kindBefore still tells that SLOT_BASE is
        // the wrong slot.
        const int8_t base = (kindBefore == 11 || kindBefore == 12) ? SLOT_CHAR1 : SLOT_BASE;
        // On the secondary path four vertex shaders are stored, one per light count, and fog comes
        // from the shader. Otherwise the pass has no vertex shader and fog mode 0.
        if (b.model->usesSecondaryPath) {
            const int8_t shaders[GPM_PASS_SHADERS]
                = { GPM_VS_SKIN_SUN, GPM_VS_SKIN_SUN1, GPM_VS_SKIN_SUN2, GPM_VS_SKIN_SUN3 };
            FixedPass(b, base, shaders, GPM_PASS_LIGHT_COUNT_SHADERS, FOG_SHADER);
        } else {
            FixedPass(b, base, nullptr, 0, 0);
        }
        break;
    }
    case 7:
        AddPass(b, MakePass({ SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, baseOrSecond }, keep,
                       GPM_PS_POINT_DIFFUSE, GPM_BLOCK_NONE, GPM_VS_SKIN_NORMAL_HALF, 0, FOG_SHADER));
        break;
    // Also where kinds 11 and 12 end up without pixel shaders, which is why the textures come from
    // the SLOT_CHAR slots and the grey pass draws SLOT_CHAR1.
    case 8:
        BumpPasses(b,
            MakePass({ SLOT_CHAR2, SLOT_BASE }, keep + GMAT_SPECULAR, NO, GPM_BLOCK_A, GPM_VS_SKIN_BONE_SUN_PACKED, 0,
                FOG_SHADER_FIRST),
            keep, GPM_VS_SKIN_BONE_POINT_PACKED, SLOT_CHAR1, GPM_VS_SKIN_GREY);
        break;
    case 11:
    case 12:
        AddPass(b, MakePass({ SLOT_CHAR2, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, SLOT_CHAR1 }, keep,
                       GPM_PS_POINT_DOT, GPM_BLOCK_NONE, GPM_VS_SKIN_BONE_SUN_ROW, 0, FOG_SHADER));
        // The sun's and each light's share are added to the first pass's sky
        // light, not drawn over it.
        AddPass(b, MakePass({ SLOT_CHAR2, 0, SLOT_PHONG, SLOT_CHAR1 }, keep | MF_BLEND_ADD, GPM_PS_BUMP_LOOKUP_SPEC,
                       GPM_BLOCK_NONE, GPM_VS_SKIN_BONE_SUN_HALF, 0, FOG_SHADER_LIGHT));
        AddPass(b, MakePass({ SLOT_CHAR2, 0, SLOT_PHONG, SLOT_CHAR1 }, keep | MF_BLEND_ADD, GPM_PS_BUMP_LOOKUP_SPEC,
                       GPM_BLOCK_NONE, GPM_VS_SKIN_BONE_POINT_HALF, GPM_PASS_PER_LIGHT, FOG_SHADER_LIGHT));
        break;
    // Also serves kind 16 when there are no pixel shaders; both kinds read the surface's own bump
    // slot.
    case 15:
        BumpPasses(b,
            MakePass({ SLOT_BUMP, SLOT_BASE }, keep + GMAT_SPECULAR, NO, GPM_BLOCK_A, GPM_VS_SKIN_TAN_SUN_PACKED, 0,
                FOG_SHADER_FIRST),
            keep, GPM_VS_SKIN_TAN_POINT_PACKED, SLOT_BASE, GPM_VS_SKIN_GREY);
        break;
    case 16:
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, baseOrSecond }, keep,
                       GPM_PS_PER_PIXEL_SPEC_V1, GPM_BLOCK_NONE, GPM_VS_SKIN_TAN_SUN_HALF_RAMP, 0, FOG_SHADER));
        AddPass(b, MakePass({ SLOT_BUMP, SLOT_CUBE_NORMALISER, SLOT_CUBE_NORMALISER, baseOrSecond }, keep,
                       GPM_PS_PER_PIXEL_SPEC, GPM_BLOCK_NONE, GPM_VS_SKIN_TAN_POINT_HALF, GPM_PASS_PER_LIGHT,
                       FOG_SHADER_LIGHT));
        break;
    default:
        AddEmptyPass(b);
        AddEmptyPass(b);
        break;
    }
}

// Destroys the owned materials and merely lets go of the borrowed ones. Pointers and marks are
// cleared, so a second call on the same set does nothing.
void DestroyPassMaterials(SurfacePassSet* set)
{
    for (int i = 0; i < set->count && i < GPM_SURFACE_PASSES; i++) {
        SurfacePass& p = set->pass[i];
        if (p.ownsMaterial && p.material) gmat_Destroy(p.material);
        p.material = nullptr;
        p.ownsMaterial = 0;
    }
}

// Textures, slot codes, passes, the table entry and the extra pass sets.
GMaterial* BuildSurface(ModelResource* model, ModelSurface* s, ModelSurface* layer, int skinned)
{
    if (!model || !s) return nullptr;
    // Must be read before gpm_ApplyCapabilityFallbacks, which overwrites shaderKind in the surface
    // itself.
    const int kindBefore = s->shaderKind;
    Build b {};
    b.model = model;
    b.s = s;
    b.layer = layer;
    b.skinned = skinned;
    // Has to run before textures and passes are chosen: it settles the shader kind, the reflection
    // settings and whether a bump texture is wanted at all.
    b.tangent = gpm_ApplyCapabilityFallbacks(model, s);
    b.word = gpm_SurfaceMaterialFlags(model, s, layer);

    GTexture* base = nullptr;
    GTexture* second = nullptr;
    GTexture* bump = nullptr;
    // Without a textured stage nothing is bound, and all the slot textures stay null.
    if (s->stage1Mode == 2 || s->stage2Mode == 2) {
        base = gpm_BindTexture(s->texture, 0, 0);
        if (b.tangent) bump = gpm_BindTexture(s->texture, 0, 1);
        if (layer) second = gpm_BindTexture(layer->texture, 1, 0);
    }
    // Lets shaders that read the second slot find the base texture on a surface with one layer.
    if (!layer) second = base;
    const uint8_t codes[4] = { SLOT_BASE, SLOT_SECOND, SLOT_BUMP, 0 };
    memcpy(s->slotCodes, codes, sizeof codes);
    s->slotTextures[0] = base;
    s->slotTextures[1] = second;
    s->slotTextures[2] = bump;
    s->slotTextures[3] = nullptr;

    if (skinned)
        SkinnedPasses(b, kindBefore);
    else
        SegmentedPasses(b);
    b.set.used = 1;

    s->passes[GPM_PASSES_NORMAL] = nullptr;
    // The surface pointer is set to null just before, so a surface that finds the table full does
    // not keep pointing at an older entry.
    if (s_count < GPM_SURFACE_ENTRIES) {
        s_table[s_count] = b.set;
        s->passes[GPM_PASSES_NORMAL] = &s_table[s_count++];
    } else {
        // No room: the surface is not drawn, and nothing made for it is kept.
        DestroyPassMaterials(&b.set);
        // The material may just have been destroyed, so it must not be returned.
        b.last = nullptr;
    }

    SurfacePassSet* alt = nullptr;
    SurfacePassSet* third = nullptr;
    // Chooses the two shared sets. A fixed-function surface goes by its blend: 1 gives the
    // alpha-tested set, or shine and base; 2 gives the blended set; other values give neither. A
    // surface with shader passes gets projected and base whatever its blend.
    if (s->shaderKind == 0 && !b.tangent) {
        if (s->blend == 1) {
            if (s->flags & SF_ALPHA_GREATER) {
                third = s_shared[GPM_SHARED_ALPHA_TESTED];
            } else {
                alt = s_shared[GPM_SHARED_SHINE];
                third = s_shared[GPM_SHARED_BASE];
            }
        } else if (s->blend == 2) {
            third = s_shared[GPM_SHARED_BLENDED];
        }
    } else {
        alt = s_shared[skinned ? GPM_SHARED_PROJECTED_SKINNED : GPM_SHARED_PROJECTED];
        third = s_shared[GPM_SHARED_BASE];
    }
    s->passes[GPM_PASSES_ALTERNATIVE] = alt;
    s->passes[GPM_PASSES_THIRD] = third;
    return b.last;
}

// A shared one-pass entry.
SurfacePassSet* AddShared(GMaterial* m, uint32_t flagWord, int8_t slot0, int8_t slot1, int8_t vs, uint8_t fog)
{
    if (s_count >= GPM_SURFACE_ENTRIES) return nullptr;
    SurfacePassSet* set = &s_table[s_count++];
    memset(set, 0, sizeof *set);
    SurfacePass& p = set->pass[0];
    // The material is borrowed: the memset above left ownsMaterial at 0, so clearing the table
    // leaves it to gpm_DestroySharedMaterials.
    p.material = m;
    p.flagWord = flagWord;
    p.slots[0] = slot0;
    p.slots[1] = slot1;
    p.pixelShader = NO;
    for (int8_t& v : p.shaderId)
        v = NO;
    p.shaderId[0] = vs;
    p.vertexShader[0] = vs >= 0 ? s_vsLookup(vs, 0) : 0;
    p.fogMode = fog;
    set->used = 1;
    set->count = 1;
    return set;
}

// Takes the pointer by reference and nulls it, so destroying twice or destroying something never
// made has no effect.
void Destroy(GMaterial*& m)
{
    if (m) gmat_Destroy(m);
    m = nullptr;
}

// Every surface of every listed model may point into s_table. Once the entries are wiped those
// pointers would lead to empty sets, or later to another surface's passes.
void ForgetSurfaces()
{
    for (ModelResource* res = gpm_FirstModel(); res; res = res->next)
        for (int l = 0; l < GPM_MAX_LODS; l++) {
            RenderModel* lod = res->header.lods[l];
            for (int32_t i = 0; lod && lod->surfaces && i < lod->surfaceCount; i++)
                memset(lod->surfaces[i].passes, 0, sizeof lod->surfaces[i].passes);
        }
}

int Print(char* out, size_t cap, size_t* at, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
// Appends to out at *at and moves *at to the new end, so calls can be chained. The result is
// non-zero on failure, and a full buffer gives -1 without writing.
int Print(char* out, size_t cap, size_t* at, const char* fmt, ...)
{
    if (*at >= cap) return -1;
    va_list ap;
    va_start(ap, fmt);
    // The position is then advanced by the length of the text actually stored, not by the length
    // asked for, so this call must leave a terminated string.
    int rc = str_FormatV(out + *at, cap - *at, fmt, ap);
    va_end(ap);
    *at += strlen(out + *at);
    return rc;
}

} // namespace

// Null restores the function that returns 0. Handles are looked up while passes are built, so
// install the lookups before building surfaces or adding the shared passes.
void gpm_SetShaderLookups(GpmVertexShaderLookup vertex, GpmPixelShaderLookup pixel)
{
    s_vsLookup = vertex ? vertex : NoVertexShader;
    s_psLookup = pixel ? pixel : NoPixelShader;
}

// Translates stage modes, blend and surface flags into one word. Both stages at mode 2 with blend
// 2 give 0x600 | 0x50 | 0x1 = 0x651, to which GMAT_NOZWRITE and GMAT_FOG are added.
uint32_t gpm_SurfaceMaterialFlags(const ModelResource* model, const ModelSurface* s, const ModelSurface* layer)
{
    if (!s) return 0;
    uint32_t w = 0;
    if (s->stage1Mode == 1) w |= MF_STAGE1_MODULATE;
    if (s->stage1Mode == 2) w |= MF_STAGE1_TEXTURED;
    if (s->stage2Mode == 0 || s->stage2Mode == 1) w |= MF_STAGE2_PLAIN;
    if (s->stage2Mode == 2) w |= MF_STAGE2_TEXTURED;
    switch (s->blend) {
    case 2:
        w |= MF_BLEND_ALPHA;
        break;
    case 3:
        w |= MF_BLEND_3;
        break;
    case 4:
        w |= MF_BLEND_ADD;
        break;
    case 5:
        w |= MF_BLEND_5;
        break;
    default:
        break;
    }
    // The two limits overlap at blend 2, which stops writing depth but keeps fog; blends from 3 up
    // lose fog as well.
    if (s->blend > 1) w |= GMAT_NOZWRITE;
    if (s->blend < 3) w |= GMAT_FOG;
    if (s->flags & (SF_ALPHA_GREATER | SF_ALPHA_LESSEQUAL)) w |= GMAT_ALPHATEST;
    if (s->flags & SF_CLAMP) w |= GMAT_CLAMP0;
    if (layer && (layer->flags & SF_CLAMP)) w |= GMAT_CLAMP1;
    if (s->flags & GPM_SURF_TWO_SIDED) w |= GMAT_NOCULL;
    // The model can strip bits and force others on. The OR comes last, so a forced bit wins even
    // if the mask removes it.
    if (model) w = (w & model->loadMask) | model->loadOrFlags;
    return w;
}

// Rewrites the surface in place to suit the hardware and returns whether tangent space is still
// used. Null arguments give 0 and change nothing.
int gpm_ApplyCapabilityFallbacks(const ModelResource* model, ModelSurface* s)
{
    if (!model || !s) return 0;
    const ModelCaps* caps = gpm_Caps();
    int tangent = (s->flags & GPM_SURF_TANGENT_SPACE) != 0;
    uint8_t& kind = s->shaderKind;
    if (!model->skinned) {
        if (!caps->hardwareTL) {
            // Kind 0 with tangent cleared leads SegmentedPasses to its fixed-function branch; with
            // tangent left on it would build bump passes with vertex shaders.
            if (kind != 14) kind = 0;
            tangent = 0;
        }
        // If hardware transform was missing too, the kind is already 0 or 14 and none of these
        // branches applies.
        if (!caps->pixelShaders) {
            if (kind == 5) {
                kind = 0;
                s->secondColour = 0xFFFFFFFFu;
                // Stands in for the pixel shader reflection: mode 1 is the sky cube, variant 1,
                // and a non-zero parameter selects the block material of set A.
                s->envMode = 1;
                s->envParam = 1;
                tangent = 0;
            } else if (kind == 6) {
                kind = 0;
                tangent = 0;
            } else if (kind == 4) {
                kind = 0;
                s->secondColour = 0xFFC0C0C0u;
                // Mode 0x42 is the sun cube, variant 2, so EnvironmentPass adds the reflection
                // tinted by the base texture, set B.
                s->envMode = 0x42;
                s->envParam = 1;
                tangent = 0;
            } else if (kind == 11 || kind == 12) {
                kind = 8;
            } else if (kind != 0 && kind != 14) {
                kind = 1;
            }
        }
    } else {
        if (!caps->hardwareTL) {
            kind = 0;
            tangent = 0;
        }
        if (!caps->pixelShaders) {
            // Each replacement keeps the layout of the original: 8 reads the SLOT_CHAR slots as 11
            // and 12 do, and 15 reads the surface's own bump slot as 16 does.
            if (kind == 11 || kind == 12) kind = 8;
            if (kind == 16) kind = 15;
        }
    }
    return tangent;
}

// Fills the pass's colour bytes from the stage modes, the colour animation and the lighting flag,
// replacing whatever was there.
void gpm_FixedStageStates(SurfacePass* pass, const ModelSurface* s)
{
    if (!pass || !s) return;
    uint8_t* c = pass->colour;
    memset(c, 0, GPM_COLOUR_BYTES);
    c[7] = 3;
    c[6] = s->stage2Mode == 1 ? 2 : 1;
    c[5] = s->stage1Mode == 1 ? 2 : 1;
    c[11] = 10;
    const uint8_t k = s->colourAnim.kind;
    // The animation kinds fall into two groups. 24, 48 to 63 and 113 set byte 0; 114 and 64 to 79
    // set byte 2, so 70, which is 0x46, sets byte 2. Any other kind sets neither.
    if (k == 24 || (k >= 48 && k <= 63) || k == 113)
        c[0] = 4;
    else if (k == 114 || (k & 0xF0) == 0x40)
        c[2] = 4;
    if (!(s->flags & SF_OWN_LIGHTING)) {
        c[4] = 1;
        c[3] = 6;
    }
}

// The layer may be null. The returned material belongs to the pass table or to the shared
// materials, so the caller must not destroy it; it is null without a device or when the table is
// full.
GMaterial* gpm_BuildSegmentedSurface(ModelResource* model, ModelSurface* surface, ModelSurface* layer)
{
    return BuildSurface(model, surface, layer, 0);
}

GMaterial* gpm_BuildSkinnedSurface(ModelResource* model, ModelSurface* surface, ModelSurface* layer)
{
    return BuildSurface(model, surface, layer, 1);
}

// Table entries hold plain pointers to these materials. After this call the shared passes and the
// reflection passes must not be drawn until they have been rebuilt.
void gpm_DestroySharedMaterials()
{
    for (auto& cube : s_mat.env)
        for (GMaterial*& m : cube)
            Destroy(m);
    for (auto& cube : s_mat.envBlock)
        for (GMaterial*& m : cube)
            Destroy(m);
    Destroy(s_mat.shine);
    Destroy(s_mat.projected);
    Destroy(s_mat.base);
    Destroy(s_mat.blended);
    Destroy(s_mat.alphaTested);
}

// Destroys the earlier set first, so it can be called again without leaking. Without a device all
// pointers stay null, and gpm_AddSharedPasses then records entries without materials.
void gpm_CreateSharedMaterials()
{
    gpm_DestroySharedMaterials();
    if (!HasDevice()) return;
    static const uint8_t lit[4] = { 1, 0, 0, 0 };
    const int8_t cubes[2] = { SLOT_CUBE_SKY, SLOT_CUBE_SUN };
    for (int c = 0; c < 2; c++) {
        const uint32_t words[2] = { 0x120600, 0x120622 };
        for (int v = 0; v < 2; v++)
            if (GMaterial* m = s_mat.env[c][v] = gmat_CreateFromSlotTexGen(cubes[c], words[v]))
                m->SetStageTexGen(0, TEXGEN_REFLECT, MATRIX_REFLECT);
        // The index matches variant - 1 in EnvironmentPass: 0 is set A, 1 is set B.
        for (int set = 0; set < 2; set++) {
            StagePipeline block = EnvBlock(set);
            if (GMaterial* m = s_mat.envBlock[c][set]
                = gmat_CreateFromSlotsWithStates(cubes[c], SLOT_BASE, 0, 0, &block, 0x120000))
                m->SetStageTexGen(0, TEXGEN_REFLECT, MATRIX_REFLECT);
        }
    }
    if (GMaterial* m = s_mat.shine = gmat_CreateFromSlots(SLOT_SHADOW, SLOT_SHADOW_Z, 0x1100000, 0)) {
        m->SetLightingBlock(lit);
        m->SetStageTexGen(0, TEXGEN_SHINE0, MATRIX_VISIBILITY);
        m->SetStageTexGen(1, TEXGEN_SHINE1, MATRIX_VISIBILITY);
    }
    // Same slots and flag word as the shine material, but here the texture coordinates pass
    // straight through, because the shared entry comes with a vertex shader that supplies them.
    if (GMaterial* m = s_mat.projected = gmat_CreateFromSlots(SLOT_SHADOW, SLOT_SHADOW_Z, 0x1100000, 0)) {
        m->SetLightingBlock(nullptr);
        m->SetStageTexGen(0, TEXGEN_PASS, 0);
        m->SetStageTexGen(1, TEXGEN_PASS, 0);
    }
    struct
    {
        GMaterial** m;
        uint32_t word;
        int32_t param;
    } extra[3] = { { &s_mat.base, 0x60630, 7 }, { &s_mat.blended, 0x60651, 2 }, { &s_mat.alphaTested, 0x60630, 2 } };
    // A creation that fails leaves its pointer null, and the loop goes on with the others.
    for (auto& e : extra)
        if (GMaterial* m = *e.m = gmat_CreateFromSlots(SLOT_BASE, SLOT_CLIP, e.word, e.param)) {
            m->SetLightingBlock(lit);
            m->SetStageTexGen(1, TEXGEN_CAMERA, MATRIX_VISIBILITY);
        }
}

// Takes six table entries. Run it after gpm_CreateSharedMaterials, whose pointers it copies, and
// before any surface is built, because BuildSurface copies the entries of s_shared as they are at
// that moment. It is needed again after each clearing of the table.
void gpm_AddSharedPasses()
{
    s_shared[GPM_SHARED_SHINE] = AddShared(s_mat.shine, 0x1100000, SLOT_SHADOW, SLOT_SHADOW_Z, NO, FOG_SHARED);
    for (int k : { GPM_SHARED_PROJECTED, GPM_SHARED_PROJECTED_SKINNED })
        s_shared[k]
            = AddShared(s_mat.projected, 0x1100000, SLOT_SHADOW, SLOT_SHADOW_Z, GPM_VS_SEG_PROJECTED, FOG_SHARED);
    const struct
    {
        GMaterial* m;
        uint32_t word;
        int which;
    } extra[3] = { { s_mat.base, 0x60630, GPM_SHARED_BASE }, { s_mat.blended, 0x60651, GPM_SHARED_BLENDED },
        { s_mat.alphaTested, 0x60630, GPM_SHARED_ALPHA_TESTED } };
    for (const auto& e : extra) {
        SurfacePassSet* set = s_shared[e.which] = AddShared(e.m, e.word, SLOT_BASE, SLOT_CLIP, NO, 0);
        // With a full table the shared pointer stays null, and surfaces that would use this set
        // get none.
        if (!set) continue;
        uint8_t* c = set->pass[0].colour;
        // The same bytes gpm_FixedStageStates gives a surface with no colour animation, neither
        // stage at mode 1 and SF_OWN_LIGHTING clear.
        c[3] = 6;
        c[4] = 1;
        c[5] = 1;
        c[6] = 1;
        c[7] = 3;
        c[11] = 10;
    }
}

// Calls f (surface, its layer or NULL) for every surface of every LOD, a
// surface with a second layer and the layer counting as one.
template <class F> void ForEachSurface(ModelResource* model, F f)
{
    for (int l = 0; l < GPM_MAX_LODS; l++) {
        RenderModel* lod = model->header.lods[l];
        if (!lod || !lod->surfaces) continue;
        for (int32_t i = 0; i < lod->surfaceCount; i++) {
            ModelSurface* s = &lod->surfaces[i];
            // A layer flag on the last record names nothing: no layer.
            ModelSurface* layer = s->hasSecondLayer && i + 1 < lod->surfaceCount ? s + 1 : nullptr;
            f(s, layer);
            // Steps over the layer's record. With three records and a layer flag on the first, f
            // gets (0, 1) and then (2, null).
            if (layer) i++;
        }
    }
}

// Builds all surfaces of all detail levels. Each call takes new table entries; those from an
// earlier call stay in use until the table is cleared.
void gpm_BuildModelSurfaces(ModelResource* model)
{
    if (!model) return;
    const int skinned = model->skinned != 0;
    ForEachSurface(model, [&](ModelSurface* s, ModelSurface* layer) {
        BuildSurface(model, s, layer, skinned);
        // A layer is drawn as part of the surface before it, so its own record must not offer any
        // passes.
        if (layer) memset(layer->passes, 0, sizeof layer->passes);
    });
}

void gpm_PrepareModelTextures(ModelResource* model)
{
    if (!model) return;
    gpm_BuildModelSurfaces(model);
    model->texturesPrepared = 1;
    // Started from zero after every rebuild, so preparing a model twice does not count its
    // textures twice.
    model->textureSum = 0;
    ForEachSurface(model, [&](ModelSurface* s, ModelSurface* layer) {
        // BuildSurface bound no textures for such a surface, so there is nothing to add.
        if (s->stage1Mode != 2 && s->stage2Mode != 2) return;
        model->textureSum += gpm_TexturePixelSum((const GTexture*)s->slotTextures[0]);
        if (layer) model->textureSum += gpm_TexturePixelSum((const GTexture*)s->slotTextures[1]);
    });
    for (int l = 0; l < GPM_MAX_LODS; l++) {
        RenderModel* lod = model->header.lods[l];
        for (int32_t p = 0; lod && lod->projectors && p < lod->projectorCount; p++) {
            Projector& pr = lod->projectors[p];
            const ModelTexture* t = pr.surface ? pr.surface->texture : nullptr;
            // A projector that already has its texture is skipped, so a repeated call neither
            // loads it again nor loses its materials.
            if (!t || !t->secondName[0] || pr.texture) continue;
            GTexture* tex = tex_Load(t->secondName, 0, GPM_TEX_PROJECTOR);
            pr.texture = tex;
            // The texture stays null after a failed load, so the next call tries again.
            if (!tex) continue;
            pr.material0 = gmat_CreateTexGen(tex, 0x406);
            pr.material1 = gmat_Create(tex, 0x632);
        }
    }
}

void gpm_ReleaseModelTextures(ModelResource* model)
{
    if (!model) return;
    model->texturesPrepared = 0;
    for (int l = 0; l < GPM_MAX_LODS; l++) {
        RenderModel* lod = model->header.lods[l];
        if (!lod) continue;
        // Only the pointers go. The passes and their materials remain in the table until
        // gpm_ClearSurfaceTable.
        for (int32_t i = 0; lod->surfaces && i < lod->surfaceCount; i++)
            memset(lod->surfaces[i].passes, 0, sizeof lod->surfaces[i].passes);
        for (int32_t p = 0; p < lod->projectorCount && lod->projectors; p++) {
            Projector& pr = lod->projectors[p];
            if (pr.material0) gmat_Destroy((GMaterial*)pr.material0);
            if (pr.material1) gmat_Destroy((GMaterial*)pr.material1);
            if (GTexture* tex = (GTexture*)pr.texture) {
                // Projectors of one image share one cached texture: destroy it once.
                for (int k = 0; k < GPM_MAX_LODS; k++) {
                    RenderModel* other = model->header.lods[k];
                    for (int32_t q = 0; other && other->projectors && q < other->projectorCount; q++)
                        if (other->projectors[q].texture == tex) other->projectors[q].texture = nullptr;
                }
                gtex_Destroy(tex);
            }
            pr.texture = pr.material0 = pr.material1 = nullptr;
        }
    }
}

// The materials have to be destroyed first, since forgetting the table wipes the only pointers to
// those it owns.
void gpm_ClearSurfaceTable()
{
    for (int32_t i = 0; i < s_count; i++)
        DestroyPassMaterials(&s_table[i]);
    gpm_ForgetSurfaceTable();
}

// Empties the table without destroying any material, so use it directly only when the owned
// materials are already gone. It also drops the shared entries, which need gpm_AddSharedPasses
// before the next build.
void gpm_ForgetSurfaceTable()
{
    // Only the used entries are wiped, so this must come before the count is reset.
    memset(s_table, 0, sizeof(SurfacePassSet) * (size_t)s_count);
    s_count = 0;
    memset(s_shared, 0, sizeof s_shared);
    ForgetSurfaces();
}

// Here set is one of the GPM_PASSES_ indices, 0 to 2. The result is null for a surface not built
// or a shared set it does not have.
const SurfacePassSet* gpm_SurfacePassSet(const ModelSurface* s, int set)
{
    if (!s || set < 0 || set > 2) return nullptr;
    return (const SurfacePassSet*)s->passes[set];
}

const SurfacePass* gpm_SurfacePass(const ModelSurface* s, int set, int p)
{
    const SurfacePassSet* e = gpm_SurfacePassSet(s, set);
    // Null can also come from a pass in the middle that has no material, so a caller walking the
    // set should go by its count and not stop at the first null.
    if (!e || !e->used || p < 0 || p >= e->count || p >= GPM_SURFACE_PASSES) return nullptr;
    const SurfacePass* pass = &e->pass[p];
    return pass->material ? pass : nullptr;
}

void gpm_SetSurfaceTextures(const ModelSurface* s)
{
    if (!s) return;
    for (int i = 0; i < 4; i++) {
        const uint8_t code = s->slotCodes[i];
        // A null texture is written as well, so the previous surface's texture does not linger in
        // slots 1 to 3. The unused fourth code is 0 and is skipped.
        if (code != 0 && code < GMAT_TEX_SLOTS) TexSlotTable[code] = (GTexture*)s->slotTextures[i];
    }
}

int32_t gpm_SurfaceTableCount()
{
    return s_count;
}

// The pointer leads into the table itself; the entry it shows is wiped or reused once the table is
// cleared.
const SurfacePassSet* gpm_SurfaceTableEntry(int32_t index)
{
    return index >= 0 && index < s_count ? &s_table[index] : nullptr;
}

const SurfacePassSet* gpm_SharedPassEntry(int which)
{
    return which >= 0 && which < GPM_SHARED_COUNT ? s_shared[which] : nullptr;
}

// Writes one line of text per pass. Returns the length, 0 with an empty string for a null set, or
// -1 if there is no buffer or a write failed.
int gpm_FormatPassSet(const SurfacePassSet* set, char* out, size_t cap)
{
    if (!out || cap == 0) return -1;
    out[0] = 0;
    if (!set) return 0;
    size_t at = 0;
    int bad = 0;
    for (int i = 0; i < set->count && i < GPM_SURFACE_PASSES; i++) {
        const SurfacePass& p = set->pass[i];
        const GpmShaderText* ps = p.pixelShader >= 0 ? gpm_PixelShaderText(p.pixelShader) : nullptr;
        bad |= Print(out, cap, &at, "pass %d: %s flags 0x%X slots %d,%d,%d,%d ps %s vs", i,
            p.material ? "material" : "no material", p.flagWord, p.slots[0], p.slots[1], p.slots[2], p.slots[3],
            ps ? ps->name : "-");
        // Tells whether a shader name was written: it puts a comma before each later name, and a
        // dash stands in when there was none.
        int any = 0;
        for (int k = 0; k < GPM_PASS_SHADERS; k++)
            if (const GpmShaderText* vs = p.shaderId[k] >= 0 ? gpm_VertexShaderText(p.shaderId[k]) : nullptr) {
                bad |= Print(out, cap, &at, "%s%s", any ? "," : " ", vs->name);
                any = 1;
            }
        bad |= Print(out, cap, &at, "%s%s fog %d flagsB %d%s\n", any ? "" : " -",
            p.stateBlock == GPM_BLOCK_A       ? " block A"
                : p.stateBlock == GPM_BLOCK_B ? " block B"
                                              : "",
            p.fogMode, p.flagsB, (p.flagsA & GPM_PASS_NO_CULL) ? " no-cull" : "");
    }
    // After a failure the buffer still holds the text written so far.
    return bad ? -1 : (int)at;
}
