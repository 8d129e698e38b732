// Materials: the GMaterial record and its list. So far only what the device
// needs for its built-in materials and for a reset; the stage-pipeline cache,
// selection and the other creation calls arrive with the material work.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

struct GTexture;

struct GMaterial
{
    GObjectHeader header;
    uint32_t flags;  // bit 0 textures from the slot table, bit 1 lighting bytes valid, bit 2 texgen modes valid
    GTexture* textures[4];
    int32_t slots[4];
    uint32_t flagWord;
    int32_t pipelineParam;
    void* pipelineRow;
    int32_t stencilMode;
    uint8_t texGenMode[4];
    uint8_t texMatrix[4];
    uint8_t lightingOn;
    uint8_t diffuseSource;
    uint8_t emissiveSource;
    uint8_t ambientSource;
    GMaterial* next;
};

// A one-texture material with the flag word; NULL without a device.
GMaterial* gmat_Create(GTexture* texture, uint32_t flagWord);
int gmat_Destroy(GMaterial* material);
void gmat_DestroyAll();
int gmat_IsLive(const GMaterial* material);
// The number of texture stages materials may use (the device's maximum).
void gmat_SetStageCount(int count);
int gmat_GetStageCount();
// After a device reset: a neutral pipeline on the device.
void gmat_ResetDeviceState();

// Texture matrices that materials name by index (0 = none); the texture
// manager sets 0 and 1 to identity, the renderers the others.
enum { GMAT_TEX_MATRICES = 24 };
extern D3DMATRIX TexMatrixTable[GMAT_TEX_MATRICES];
