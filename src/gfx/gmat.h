// Materials: how a primitive is coloured. A material flag word names a look
// (blend kind, alpha mode, colour mode in its low 14 bits, per-draw states
// above); its low bits become a stage pipeline found once by trying candidate
// stage operations on the device, kept in a cache of 1024 rows shared by all
// materials. Selecting a material binds its textures, applies its pipeline and
// writes its per-draw states into the render-state shadow.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

struct GTexture;

// Material flag word bits above the pipeline key.
enum : uint32_t {
    GMAT_KEY_MASK = 0x3FFF,
    GMAT_SPECULAR = 0x10000,
    GMAT_FOG = 0x20000,
    GMAT_ALPHATEST = 0x40000,
    GMAT_SEARCHED = 0x80000,  // added to every key a search runs with
    GMAT_NOZWRITE = 0x100000,
    GMAT_NOZTEST = 0x200000,
    GMAT_NOCULL = 0x400000,
    GMAT_CLAMP0 = 0x1000000,
    GMAT_CLAMP1 = 0x2000000,
    GMAT_SELECT_NOLIGHT = 0x10000000,  // select flag only
};

// The stage-state block: 43 words.
enum {
    SP_STAGES = 0,
    SP_SRCBLEND = 1,
    SP_DESTBLEND = 2,
    SP_BLENDENABLE = 3,
    SP_STAGE0 = 4,  // nine words a stage, stage s at 4 + 9 s
    SP_CODE = 40,
    SP_PIXELSHADER = 41,
    SP_VERTEXSHADER = 42,
    SP_WORDS = 43,
};
// Words of one stage, from SP_STAGE0 + 9 * stage.
constexpr int ST_ALPHAOP = 0, ST_ALPHAARG0 = 1, ST_ALPHAARG1 = 2, ST_ALPHAARG2 = 3, ST_COLOROP = 4, ST_COLORARG0 = 5,
              ST_COLORARG1 = 6, ST_COLORARG2 = 7, ST_TEMP = 8;

struct StagePipeline
{
    int32_t word[SP_WORDS];
};

inline int32_t* gmat_StageWords(StagePipeline* b, int stage)
{
    return &b->word[SP_STAGE0 + 9 * stage];
}

// The colour and alpha operations of one stage with their two arguments.
inline void gmat_SetStageOps(StagePipeline* b, int stage, int32_t colourOp, int32_t colourArg1, int32_t colourArg2,
    int32_t alphaOp, int32_t alphaArg1, int32_t alphaArg2)
{
    int32_t* w = gmat_StageWords(b, stage);
    w[ST_COLOROP] = colourOp;
    w[ST_COLORARG1] = colourArg1;
    w[ST_COLORARG2] = colourArg2;
    w[ST_ALPHAOP] = alphaOp;
    w[ST_ALPHAARG1] = alphaArg1;
    w[ST_ALPHAARG2] = alphaArg2;
}

struct PipelineCacheEntry
{
    int32_t key;  // flag word & 0x3FFF, or -1 for an explicit block
    int32_t param;
    StagePipeline block;
};

enum { GMAT_CACHE_ROWS = 1024, GMAT_TEX_SLOTS = 32, GMAT_TEX_MATRICES = 24 };

struct GMaterial
{
    GObjectHeader header;
    uint32_t flags;  // bit 0 textures from the slot table, bit 1 lighting bytes valid, bit 2 texgen modes valid
    GTexture* textures[4];
    int32_t slots[4];
    uint32_t flagWord;
    int32_t pipelineParam;
    PipelineCacheEntry* pipelineRow;  // NULL: none could be made
    int32_t stencilMode;
    uint8_t texGenMode[4];  // 0 = leave the stage alone
    uint8_t texMatrix[4];  // 0 = none, else an index into TexMatrixTable
    uint8_t lightingOn;
    uint8_t diffuseSource;
    uint8_t emissiveSource;
    uint8_t ambientSource;
    GMaterial* next;

    void SetSlots(int32_t slot0, int32_t slot1, int32_t slot2, int32_t slot3);
    // Stages outside 0 to 3 are ignored.
    void SetStageTexGen(int stage, int mode, int matrixIndex);
    void DisableTexGen();
    // bytes: enable, diffuse, emissive, ambient source; NULL clears the enable.
    void SetLightingBlock(const uint8_t* bytes);
    void SetLighting(int enable, int diffuse, int emissive, int ambient);
};

// Textures other subsystems put here each frame for slot materials.
extern GTexture* TexSlotTable[GMAT_TEX_SLOTS];
// Texture matrices that materials name by index (0 = none); the texture
// manager sets 0 and 1 to identity, the renderers the others.
extern D3DMATRIX TexMatrixTable[GMAT_TEX_MATRICES];

// ---- creation: all NULL without a device ------------------------------------------------------
// A description is words 0 to 40 of a StagePipeline.
GMaterial* gmat_Create(GTexture* texture, uint32_t flagWord);
GMaterial* gmat_Create2(GTexture* texture0, GTexture* texture1, uint32_t flagWord, int32_t param);
GMaterial* gmat_CreateFromSlots(int32_t slot0, int32_t slot1, uint32_t flagWord, int32_t param);
GMaterial* gmat_CreateTexGen(GTexture* texture, uint32_t flagWord);
GMaterial* gmat_Create2TexGen(GTexture* texture0, GTexture* texture1, uint32_t flagWord, int32_t param);
GMaterial* gmat_CreateFromSlotTexGen(int32_t slot0, uint32_t flagWord);
GMaterial* gmat_CreateFromSlots2TexGen(int32_t slot0, int32_t slot1, uint32_t flagWord, int32_t param);
GMaterial* gmat_CreateWithStates(GTexture* texture, const int32_t* description, uint32_t flagWord);
GMaterial* gmat_Create2WithStates(GTexture* texture0, GTexture* texture1, const int32_t* description,
                                  uint32_t flagWord);
GMaterial* gmat_Create4WithShader(GTexture* texture0, GTexture* texture1, GTexture* texture2, GTexture* texture3,
                                  const int32_t* description, DWORD pixelShader, uint32_t flagWord);
GMaterial* gmat_Create2WithShader(GTexture* texture0, GTexture* texture1, const int32_t* description,
                                  DWORD pixelShader, uint32_t flagWord);
// block: all 43 words.
GMaterial* gmat_CreateFromSlotsWithStates(int32_t slot0, int32_t slot1, int32_t slot2, int32_t slot3,
                                          const StagePipeline* block, uint32_t flagWord);

// 0, or RIRA_E_BADHANDLE for NULL. selectFlags are ORed into the flag word
// for this one draw; 0x10000000 also turns lighting off.
int gmat_Select(GMaterial* material, uint32_t selectFlags);
int gmat_Destroy(GMaterial* material);
void gmat_DestroyAll();
int gmat_IsLive(const GMaterial* material);
// Rows of the pipeline cache in use.
int gmat_CacheRows();
// The number of texture stages materials may use (the device's maximum).
void gmat_SetStageCount(int count);
int gmat_GetStageCount();
// A new device: nothing sent before is known to be on it.
void gmat_ForgetDeviceState();
// After a device reset: a neutral pipeline on the device.
void gmat_ResetDeviceState();
// Sets a stage's texture-coordinate mode (cached) and, when given, its
// texture matrix.
void ghw_SetTexCoordGen(int stage, int mode, const D3DMATRIX* matrix);

// ---- applying blocks and searching them -----------------------------------------------------------
// Sends a block's blend and stage states (resendBlend forces the blend states).
void gmat_ApplyBlock(const StagePipeline* block, int resendBlend);
// Generators: write permutation n of their words; return non-zero when n is
// the last permutation.
int gmat_GenBlend(int32_t arg, StagePipeline* block, int n);
int gmat_GenAlpha(int32_t arg, StagePipeline* block, int stage, int n);
int gmat_GenColour(int32_t arg, StagePipeline* block, int stage, int n);
// Searches with the material's textures bound; always yield a block.
const StagePipeline* gmat_SearchOne(uint32_t flagWord);
const StagePipeline* gmat_SearchTwo(uint32_t flagWord, int32_t param);
