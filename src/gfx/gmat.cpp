// Materials, the pipeline cache, binding, selection and the caches that keep
// selection cheap: blend factors and texture-coordinate modes are sent only
// when they change, everything else goes through the render-state shadow.
#include "gfx/gmat.h"

#include <cstring>

#include "gfx/ghwstate.h"
#include "gfx/gtex.h"

// Textures that slot materials look up at bind time, so changing an entry changes every material
// using that slot at its next selection. The pointers are not owned here.
GTexture* TexSlotTable[GMAT_TEX_SLOTS];
// Matrices a material names by index. Entry 0 is never sent by gmat_Select, because index 0 stands
// for no matrix there.
D3DMATRIX TexMatrixTable[GMAT_TEX_MATRICES];

static GMaterial* s_materials;  // newest first
static int s_stageCount = 1;
// Materials keep pointers into this array and may share a row, so rows must not move or be reused
// while a material lives. They are only dropped together, in gmat_DestroyAll.
static PipelineCacheEntry s_cache[GMAT_CACHE_ROWS];
static int s_rows;
// What was last sent; -1 = unknown, so the next application sends it.
static int32_t s_blendEnable = -1, s_srcBlend = -1, s_destBlend = -1;
// Last coordinate mode sent for each stage. gmat_Select never asks for mode 0, so 0 makes its next
// request for that stage go out.
static int s_texGenMode[4];

// ---- applying a block ----------------------------------------------------------------------------
static void ApplyBlend(IDirect3DDevice8* d, const StagePipeline* block, int resend)
{
    StagePipeline over;
    // An active override replaces the blend words of whatever block was passed. The replacement is
    // built on the stack and used only within this call, so the cached row stays unchanged.
    if (Ghw.m_OverrideOn[GHW_OVERRIDE_BLEND - 1]) {
        memset(&over, 0, sizeof(over));
        gmat_GenBlend((int32_t)Ghw.m_Override[GHW_OVERRIDE_BLEND - 1], &over, 0);
        block = &over;
    }
    const int32_t src = block->word[SP_SRCBLEND], dest = block->word[SP_DESTBLEND];
    const int32_t enable = block->word[SP_BLENDENABLE];
    if (resend) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, (DWORD)enable);
        if (enable) {
            d->SetRenderState(D3DRS_SRCBLEND, (DWORD)src);
            d->SetRenderState(D3DRS_DESTBLEND, (DWORD)dest);
        }
    } else {
        if (enable != s_blendEnable)
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, (DWORD)enable);
        s_blendEnable = enable;
        // With blending off the factors do not matter; the cache keeps what
        // the device has.
        if (!enable)
            return;
        if (src != s_srcBlend || dest != s_destBlend) {
            d->SetRenderState(D3DRS_SRCBLEND, (DWORD)src);
            d->SetRenderState(D3DRS_DESTBLEND, (DWORD)dest);
        }
    }
    s_blendEnable = enable;
    s_srcBlend = src;
    s_destBlend = dest;
}

// Sends one stage's nine words. The third operand, ARG0, matters only to operations with three
// inputs, so it goes out just when asked for and non-zero; otherwise the device keeps its earlier
// value.
static void StageWords(IDirect3DDevice8* d, DWORD stage, const int32_t* w, int withArg0)
{
    d->SetTextureStageState(stage, D3DTSS_ALPHAOP, (DWORD)w[ST_ALPHAOP]);
    if (withArg0 && w[ST_ALPHAARG0])
        d->SetTextureStageState(stage, D3DTSS_ALPHAARG0, (DWORD)w[ST_ALPHAARG0]);
    d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, (DWORD)w[ST_ALPHAARG1]);
    d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, (DWORD)w[ST_ALPHAARG2]);
    d->SetTextureStageState(stage, D3DTSS_COLOROP, (DWORD)w[ST_COLOROP]);
    if (withArg0 && w[ST_COLORARG0])
        d->SetTextureStageState(stage, D3DTSS_COLORARG0, (DWORD)w[ST_COLORARG0]);
    d->SetTextureStageState(stage, D3DTSS_COLORARG1, (DWORD)w[ST_COLORARG1]);
    d->SetTextureStageState(stage, D3DTSS_COLORARG2, (DWORD)w[ST_COLORARG2]);
    d->SetTextureStageState(stage, D3DTSS_RESULTARG, w[ST_TEMP] ? D3DTA_TEMP : D3DTA_CURRENT);
}

static void DisableStage(IDirect3DDevice8* d, DWORD stage)
{
    d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Makes the device match a block. Stage words lie nine apart from SP_STAGE0, so stage 2 starts at
// offset 18. A one-texture block sets stage 0 and turns stage 1 off, which ends the texture
// cascade there. With a stage count of 0, stage 0 itself is left as it was.
void gmat_ApplyBlock(const StagePipeline* block, int resendBlend)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d || !block)
        return;
    ApplyBlend(d, block, resendBlend);
    const int32_t stages = block->word[SP_STAGES];
    const int32_t* w = block->word;
    if (stages != 0)
        StageWords(d, 0, &w[SP_STAGE0], 0);
    if (stages < 2)
        DisableStage(d, 1);
    else
        StageWords(d, 1, &w[SP_STAGE0 + 9], 1);
    if (stages > 2)
        StageWords(d, 2, &w[SP_STAGE0 + 18], 0);
    else if (s_stageCount >= 2)
        DisableStage(d, 2);
    if (stages > 3)
        StageWords(d, 3, &w[SP_STAGE0 + 27], 0);
    else if (s_stageCount >= 3)
        DisableStage(d, 3);
}

// ---- binding -------------------------------------------------------------------------------------
static void Bind(const GMaterial* m)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d)
        return;
    for (int stage = 0; stage < 4; stage++) {
        // Stages 0 and 1 are handled on any device; the higher two only when the stage count
        // covers them.
        if (stage >= 2 && s_stageCount <= stage)
            break;
        GTexture* t = m->textures[stage];
        if (m->flags & 1) {
            int32_t slot = m->slots[stage];
            // A slot number outside the table counts as no texture, so a bad index unbinds the
            // stage instead of reading past the array.
            t = (slot >= 0 && slot < GMAT_TEX_SLOTS) ? TexSlotTable[slot] : nullptr;
        }
        if (Ghw.m_OverrideOn[GHW_OVERRIDE_TEXTURE0 - 1 + stage])
            t = (GTexture*)Ghw.m_Override[GHW_OVERRIDE_TEXTURE0 - 1 + stage];
        if (!t) {
            d->SetTexture((DWORD)stage, nullptr);
            continue;
        }
        t->MarkUsed(Ghw.m_FrameCounter);
        d->SetTexture((DWORD)stage, t->deviceTexture);
        // Filter and clamp only go into the shadow here. They reach the device when
        // ghw_ApplyRenderStates runs, which gmat_Select does as its last step. A stage without a
        // texture keeps its earlier values.
        Ghw.m_RenderState[GHW_SLOT_FILTER0 + stage] = (t->flags & GTEX_POINT) ? 0 : 1;
        Ghw.m_RenderState[GHW_SLOT_CLAMP0 + stage] = (t->flags & GTEX_CLAMP) ? 1 : 0;
    }
}

// ---- the cache -------------------------------------------------------------------------------------
static PipelineCacheEntry* StoreRow(int32_t key, int32_t param, const StagePipeline* block)
{
    PipelineCacheEntry* row = &s_cache[s_rows++];
    row->key = key;
    row->param = param;
    row->block = *block;
    return row;
}

// Finds or adds the row for a one-texture flag word. The stage count is compared as well as the
// key, because a two-texture row can have the same key. A hit is applied to the device at once; a
// miss stores the block gmat_SearchOne returns.
static PipelineCacheEntry* OneTextureRow(uint32_t flagWord)
{
    const int32_t key = (int32_t)(flagWord & GMAT_KEY_MASK);
    for (int i = 0; i < s_rows; i++)
        if (s_cache[i].key == key && s_cache[i].block.word[SP_STAGES] == 1) {
            gmat_ApplyBlock(&s_cache[i].block, Ghw.m_Workarounds.resendBlend);
            return &s_cache[i];
        }
    // With the cache full the material is still created, but with a null row, and gmat_Select then
    // skips its blend, stage and shader setup.
    if (s_rows >= GMAT_CACHE_ROWS)
        return nullptr;
    const StagePipeline* found = gmat_SearchOne(flagWord);
    return StoreRow(key, 0, found);
}

// Works like OneTextureRow, but param is part of the match: the same flags with another param need
// a row of their own.
static PipelineCacheEntry* TwoTextureRow(uint32_t flagWord, int32_t param)
{
    const int32_t key = (int32_t)(flagWord & GMAT_KEY_MASK);
    for (int i = 0; i < s_rows; i++)
        if (s_cache[i].key == key && s_cache[i].block.word[SP_STAGES] >= 2 && s_cache[i].param == param) {
            gmat_ApplyBlock(&s_cache[i].block, Ghw.m_Workarounds.resendBlend);
            return &s_cache[i];
        }
    if (s_rows >= GMAT_CACHE_ROWS)
        return nullptr;
    const StagePipeline* found = gmat_SearchTwo(flagWord, param);
    return StoreRow(key, param, found);
}

// Rows made from caller-supplied blocks carry key -1 and are found by comparing every byte. Blocks
// must therefore be zeroed before they are filled, or equal ones would differ in unused words and
// use up extra rows.
static PipelineCacheEntry* ExplicitRow(const StagePipeline* block)
{
    for (int i = 0; i < s_rows; i++)
        if (s_cache[i].key == -1 && memcmp(&s_cache[i].block, block, sizeof(*block)) == 0) {
            gmat_ApplyBlock(&s_cache[i].block, Ghw.m_Workarounds.resendBlend);
            return &s_cache[i];
        }
    if (s_rows >= GMAT_CACHE_ROWS)
        return nullptr;
    return StoreRow(-1, -1, block);
}

int gmat_CacheRows()
{
    return s_rows;
}

// ---- creation ----------------------------------------------------------------------------------------
static GMaterial* NewMaterial(uint32_t flagWord)
{
    if (!ghw_GetDevice())
        return nullptr;
    GMaterial* m = new GMaterial;
    memset(m, 0, sizeof(*m));
    ghw_RegisterObject(&m->header, GOBJ_MATERIAL);
    // Bits of flags: 1 takes textures from the slot table, 2 makes selection send the lighting
    // settings, 4 uses the per-stage coordinate modes.
    m->flags = 4;
    m->flagWord = flagWord;
    m->next = s_materials;
    s_materials = m;
    return m;
}

// Stores plain pointers without taking ownership. Destroying the material leaves the textures
// alone, and they have to outlive its last selection.
static void SetTextures(GMaterial* m, GTexture* t0, GTexture* t1, GTexture* t2, GTexture* t3)
{
    m->textures[0] = t0;
    m->textures[1] = t1;
    m->textures[2] = t2;
    m->textures[3] = t3;
}

static void UseSlots(GMaterial* m, int32_t s0, int32_t s1, int32_t s2, int32_t s3)
{
    m->flags |= 1;
    m->SetSlots(s0, s1, s2, s3);
}

// Mode 1 gives each stage its own coordinate set with no transform. Mode 0, left by NewMaterial,
// makes gmat_Select skip the stage, so it keeps the mode of whatever was selected before.
static void PassThrough(GMaterial* m)
{
    for (uint8_t& mode : m->texGenMode)
        mode = 1;
}

// Completes a one-texture material. This already changes the device: the textures are bound and a
// cache hit is applied. Select the wanted material again before drawing after a creation.
static GMaterial* OneTexture(GMaterial* m)
{
    if (!m)
        return nullptr;
    m->pipelineParam = 0;
    Bind(m);
    m->pipelineRow = OneTextureRow(m->flagWord);
    return m;
}

static GMaterial* TwoTexture(GMaterial* m, int32_t param)
{
    if (!m)
        return nullptr;
    m->pipelineParam = param;
    Bind(m);
    m->pipelineRow = TwoTextureRow(m->flagWord, param);
    return m;
}

static GMaterial* Explicit(GMaterial* m, const StagePipeline* block)
{
    if (!m)
        return nullptr;
    // Materials with an explicit block start with plain coordinates on all four stages;
    // SetStageTexGen can change that afterwards.
    PassThrough(m);
    m->pipelineParam = -1;
    Bind(m);
    m->pipelineRow = ExplicitRow(block);
    return m;
}

// A block from a description (words 0 to 40) and a pixel shader.
static StagePipeline FromDescription(const int32_t* description, DWORD pixelShader)
{
    StagePipeline b;
    memset(&b, 0, sizeof(b));
    if (description)
        memcpy(b.word, description, sizeof(int32_t) * (SP_CODE + 1));
    b.word[SP_PIXELSHADER] = (int32_t)pixelShader;
    return b;
}

GMaterial* gmat_Create(GTexture* texture, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        SetTextures(m, texture, nullptr, nullptr, nullptr);
    return OneTexture(m);
}

GMaterial* gmat_Create2(GTexture* texture0, GTexture* texture1, uint32_t flagWord, int32_t param)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        SetTextures(m, texture0, texture1, nullptr, nullptr);
    return TwoTexture(m, param);
}

// Only slot numbers are stored, so the slots may still be empty now; what they hold is looked up
// at each binding.
GMaterial* gmat_CreateFromSlots(int32_t slot0, int32_t slot1, uint32_t flagWord, int32_t param)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        UseSlots(m, slot0, slot1, 0, 0);
    return TwoTexture(m, param);
}

// Differs from gmat_Create in setting mode 1 on all stages, so selection sends coordinate modes
// instead of inheriting the previous ones.
GMaterial* gmat_CreateTexGen(GTexture* texture, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m) {
        SetTextures(m, texture, nullptr, nullptr, nullptr);
        PassThrough(m);
    }
    return OneTexture(m);
}

GMaterial* gmat_Create2TexGen(GTexture* texture0, GTexture* texture1, uint32_t flagWord, int32_t param)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m) {
        SetTextures(m, texture0, texture1, nullptr, nullptr);
        PassThrough(m);
    }
    return TwoTexture(m, param);
}

GMaterial* gmat_CreateFromSlotTexGen(int32_t slot0, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m) {
        UseSlots(m, slot0, 0, 0, 0);
        PassThrough(m);
    }
    return OneTexture(m);
}

GMaterial* gmat_CreateFromSlots2TexGen(int32_t slot0, int32_t slot1, uint32_t flagWord, int32_t param)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m) {
        UseSlots(m, slot0, slot1, 0, 0);
        PassThrough(m);
    }
    return TwoTexture(m, param);
}

GMaterial* gmat_CreateWithStates(GTexture* texture, const int32_t* description, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        SetTextures(m, texture, nullptr, nullptr, nullptr);
    StagePipeline b = FromDescription(description, 0);
    return Explicit(m, &b);
}

GMaterial* gmat_Create2WithStates(GTexture* texture0, GTexture* texture1, const int32_t* description,
                                  uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        SetTextures(m, texture0, texture1, nullptr, nullptr);
    StagePipeline b = FromDescription(description, 0);
    return Explicit(m, &b);
}

GMaterial* gmat_Create4WithShader(GTexture* texture0, GTexture* texture1, GTexture* texture2, GTexture* texture3,
                                  const int32_t* description, DWORD pixelShader, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        SetTextures(m, texture0, texture1, texture2, texture3);
    StagePipeline b = FromDescription(description, pixelShader);
    return Explicit(m, &b);
}

GMaterial* gmat_Create2WithShader(GTexture* texture0, GTexture* texture1, const int32_t* description,
                                  DWORD pixelShader, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        SetTextures(m, texture0, texture1, nullptr, nullptr);
    StagePipeline b = FromDescription(description, pixelShader);
    return Explicit(m, &b);
}

// Takes a whole block, shader words included, where the description variants copy only the words
// up to SP_CODE. A null block counts as all zeros.
GMaterial* gmat_CreateFromSlotsWithStates(int32_t slot0, int32_t slot1, int32_t slot2, int32_t slot3,
                                          const StagePipeline* block, uint32_t flagWord)
{
    GMaterial* m = NewMaterial(flagWord);
    if (m)
        UseSlots(m, slot0, slot1, slot2, slot3);
    StagePipeline b;
    memset(&b, 0, sizeof(b));
    if (block)
        b = *block;
    return Explicit(m, &b);
}

// ---- material methods --------------------------------------------------------------------------------
void GMaterial::SetSlots(int32_t slot0, int32_t slot1, int32_t slot2, int32_t slot3)
{
    slots[0] = slot0;
    slots[1] = slot1;
    slots[2] = slot2;
    slots[3] = slot3;
}

// Takes effect at the next selection. Mode 0 leaves the stage as it is then, and matrix index 0
// sends no matrix. Both values are stored as bytes, so they must fit in 0 to 255; a stage outside
// 0 to 3 is ignored.
void GMaterial::SetStageTexGen(int stage, int mode, int matrixIndex)
{
    if (stage < 0 || stage > 3)
        return;
    texGenMode[stage] = (uint8_t)mode;
    texMatrix[stage] = (uint8_t)matrixIndex;
}

// Does not leave the coordinates alone: with bit 4 clear, gmat_Select puts all four stages in mode
// 1. The stored modes are kept but no longer read.
void GMaterial::DisableTexGen()
{
    flags &= ~4u;
}

// Reads four bytes: enable, diffuse, emissive, ambient. Null turns lighting off and keeps the
// stored sources. Flag 2 is set either way, because without it selection would not send the off
// state and the previous material's lighting would stay.
void GMaterial::SetLightingBlock(const uint8_t* bytes)
{
    if (bytes) {
        lightingOn = bytes[0];
        diffuseSource = bytes[1];
        emissiveSource = bytes[2];
        ambientSource = bytes[3];
    } else {
        lightingOn = 0;
    }
    flags |= 2;
}

void GMaterial::SetLighting(int enable, int diffuse, int emissive, int ambient)
{
    lightingOn = (uint8_t)enable;
    diffuseSource = (uint8_t)diffuse;
    emissiveSource = (uint8_t)emissive;
    ambientSource = (uint8_t)ambient;
    flags |= 2;
}

// ---- texture coordinates --------------------------------------------------------------------------------
void ghw_SetTexCoordGen(int stage, int mode, const D3DMATRIX* matrix)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d || stage < 0 || stage > 3)
        return;
    if (mode != s_texGenMode[stage]) {
        DWORD index = (DWORD)stage, flags = D3DTTFF_DISABLE;
        int flagsFirst = 0;
        switch (mode) {
        case 2:
        case 3:
        case 4:
        case 5:
            index = (DWORD)(mode - 2);
            break;
        case 8:
            flags = D3DTTFF_COUNT2;
            break;
        case 9:
            flags = D3DTTFF_COUNT3;
            break;
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
        case 18:
            index = mode < 16 ? D3DTSS_TCI_CAMERASPACEPOSITION : D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
            // The low two bits choose the transform: 12 and 16 give two coordinates, 13 and 17
            // three, 14 and 18 three with projection. Mode 17 is thus a reflection vector with
            // three coordinates.
            flags = (mode & 3) == 0 ? D3DTTFF_COUNT2
                    : (mode & 3) == 1 ? D3DTTFF_COUNT3
                                      : (DWORD)(D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
            flagsFirst = 1;
            break;
        default:
            break;
        }
        if (flagsFirst)
            d->SetTextureStageState((DWORD)stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        d->SetTextureStageState((DWORD)stage, D3DTSS_TEXCOORDINDEX, index);
        if (!flagsFirst)
            d->SetTextureStageState((DWORD)stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        s_texGenMode[stage] = mode;
    }
    // Sent even when the mode is unchanged, because the cache remembers only modes and the matrix
    // contents may differ.
    if (matrix)
        d->SetTransform((D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + stage), matrix);
}

// ---- selection -------------------------------------------------------------------------------------------
int gmat_Select(GMaterial* m, uint32_t selectFlags)
{
    if (!m)
        return RIRA_E_BADHANDLE;
    IDirect3DDevice8* d = ghw_GetDevice();
    Bind(m);
    if (d && m->pipelineRow) {
        const StagePipeline* b = &m->pipelineRow->block;
        // With a pixel shader only the blend part of the block is applied, since the shader takes
        // the place of the stage operations. The other branch sets shader 0, or an earlier
        // material's shader would keep overriding the stages.
        if (b->word[SP_PIXELSHADER]) {
            ApplyBlend(d, b, Ghw.m_Workarounds.resendBlend);
            d->SetPixelShader((DWORD)b->word[SP_PIXELSHADER]);
        } else {
            gmat_ApplyBlock(b, Ghw.m_Workarounds.resendBlend);
            d->SetPixelShader(0);
        }
        if (b->word[SP_VERTEXSHADER])
            d->SetVertexShader((DWORD)b->word[SP_VERTEXSHADER]);
    }
    if (d) {
        // The select flag wins over the material's own settings. A material without flag 2 sends
        // nothing, so lighting stays as it was.
        if (selectFlags & GMAT_SELECT_NOLIGHT) {
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
        } else if (m->flags & 2) {
            if (m->lightingOn) {
                d->SetRenderState(D3DRS_LIGHTING, TRUE);
                d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, m->diffuseSource);
                d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, m->ambientSource);
                d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, m->emissiveSource);
            } else {
                d->SetRenderState(D3DRS_LIGHTING, FALSE);
            }
        }
        for (int stage = 0; stage < 4; stage++) {
            // Three cases: bit 4 clear forces mode 1, a non-zero mode is sent with its matrix, and
            // mode 0 leaves the stage untouched.
            if (!(m->flags & 4)) {
                ghw_SetTexCoordGen(stage, 1, nullptr);
            } else if (m->texGenMode[stage]) {
                uint8_t index = m->texMatrix[stage];
                ghw_SetTexCoordGen(stage, m->texGenMode[stage],
                                   (index && index < GMAT_TEX_MATRICES) ? &TexMatrixTable[index] : nullptr);
            }
        }
    }
    // The flags are combined with OR, so a caller can add to the material's flags for one
    // selection but cannot take any away.
    const uint32_t w = selectFlags | m->flagWord;
    int32_t* s = Ghw.m_RenderState;
    s[GHW_SLOT_ZTEST] = !(w & GMAT_NOZTEST);
    s[GHW_SLOT_ZWRITE] = !(w & GMAT_NOZWRITE);
    s[GHW_SLOT_FOG] = (int32_t)(w & GMAT_FOG);
    s[GHW_SLOT_ALPHATEST] = (int32_t)(w & GMAT_ALPHATEST);
    s[GHW_SLOT_SPECULAR] = (int32_t)(w & GMAT_SPECULAR);
    // Can only switch clamping on. Without the flag, the value Bind took from the texture stands.
    if (w & GMAT_CLAMP0)
        s[GHW_SLOT_CLAMP0] = 1;
    if (w & GMAT_CLAMP1)
        s[GHW_SLOT_CLAMP0 + 1] = 1;
    s[GHW_SLOT_TFACTOR] = (int32_t)GhwDrawSettings.textureFactor;
    // An active stencil override replaces the mode of each material selected while it is on.
    s[GHW_SLOT_STENCIL] = Ghw.m_OverrideOn[GHW_OVERRIDE_STENCIL - 1]
                              ? (int32_t)Ghw.m_Override[GHW_OVERRIDE_STENCIL - 1]
                              : m->stencilMode;
    // The flip swaps which winding is culled, for views that reverse the winding such as mirrors.
    // A no-cull material is not affected by it.
    if (w & GMAT_NOCULL)
        s[GHW_SLOT_CULL] = D3DCULL_NONE;
    else
        s[GHW_SLOT_CULL] = Ghw.m_CullFlip ? D3DCULL_CW : D3DCULL_CCW;
    ghw_ApplyRenderStates();
    return 0;
}

// ---- lifetime ------------------------------------------------------------------------------------------------
int gmat_IsLive(const GMaterial* m)
{
    for (GMaterial* p = s_materials; p; p = p->next)
        if (p == m)
            return 1;
    return 0;
}

// Liveness is checked before anything is read from m, so destroying twice returns an error. The
// cache row stays, as other materials may share it, and the textures are not touched.
int gmat_Destroy(GMaterial* m)
{
    if (!m || !gmat_IsLive(m))
        return RIRA_E_BADHANDLE;
    for (GMaterial** link = &s_materials; *link; link = &(*link)->next)
        if (*link == m) {
            *link = m->next;
            break;
        }
    // Back to null, which means the built-in material, so the draw settings do not keep a freed
    // pointer.
    if (GhwDrawSettings.drawMaterial == m)
        GhwDrawSettings.drawMaterial = nullptr;
    ghw_UnregisterObject(&m->header);
    delete m;
    return 0;
}

void gmat_DestroyAll()
{
    // All rows can go at once because every material pointing into them is destroyed just below,
    // and destroying does not read the row.
    s_rows = 0;
    while (s_materials)
        gmat_Destroy(s_materials);
    memset(TexSlotTable, 0, sizeof(TexSlotTable));
    memset(s_texGenMode, 0, sizeof(s_texGenMode));
}

void gmat_SetStageCount(int count)
{
    // At least 1, so 0 or a negative count becomes 1. Bind and gmat_ApplyBlock use it to decide
    // how far they touch stages 2 and 3.
    s_stageCount = count < 1 ? 1 : count;
}

int gmat_GetStageCount()
{
    return s_stageCount;
}

// Changes only what is remembered and makes no device call. Use it when the device state may have
// changed elsewhere, so that the next selection sends its values again.
void gmat_ForgetDeviceState()
{
    s_blendEnable = s_srcBlend = s_destBlend = -1;
    memset(s_texGenMode, 0, sizeof(s_texGenMode));
}

// Empties the slot table and applies a neutral block: stage 0 outputs the diffuse colour without
// reading a texture, and blending is off because its word stays 0.
void gmat_ResetDeviceState()
{
    memset(TexSlotTable, 0, sizeof(TexSlotTable));
    // A reset puts the device's coordinate states back to their defaults.
    memset(s_texGenMode, 0, sizeof(s_texGenMode));
    StagePipeline neutral;
    memset(&neutral, 0, sizeof(neutral));
    neutral.word[SP_STAGES] = 1;
    neutral.word[SP_SRCBLEND] = D3DBLEND_ONE;
    neutral.word[SP_DESTBLEND] = D3DBLEND_ZERO;
    int32_t* s0 = gmat_StageWords(&neutral, 0);
    s0[ST_ALPHAOP] = D3DTOP_SELECTARG1;
    s0[ST_ALPHAARG1] = D3DTA_DIFFUSE;
    s0[ST_ALPHAARG2] = D3DTA_CURRENT;
    s0[ST_COLOROP] = D3DTOP_SELECTARG1;
    s0[ST_COLORARG1] = D3DTA_DIFFUSE;
    s0[ST_COLORARG2] = D3DTA_CURRENT;
    // The 1 asks for a resend, so the blend enable state goes out whatever the cache held, and the
    // cache then matches this block.
    gmat_ApplyBlock(&neutral, 1);
}

