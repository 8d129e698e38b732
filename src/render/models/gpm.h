// The model cache: every loaded 3DI model, found by file name, read once a
// mission, prepared when loading ends and released at mission end; the
// checksum list multiplayer compares.
#pragma once
#include <cstdint>

#include "render/models/gpmfile.h"

struct ModelCaps
{
    int32_t hardwareTL;
    int32_t vertexShaders;
    int32_t pixelShaders;
    int32_t indexedBlending;
};

// gpm_Reset flags: capabilities to turn off.
enum : uint32_t
{
    GPM_RESET_NO_HWTL = 0x1,
    GPM_RESET_NO_VERTEX_SHADERS = 0x2,
    GPM_RESET_NO_PIXEL_SHADERS = 0x4,
    GPM_RESET_NO_INDEXED_BLENDING = 0x8,
};

enum : uint32_t
{
    GPM_TEX_HALF = 0x10000,
    GPM_TEX_QUARTER = 0x20000,
    GPM_TEX_NO_DEVICE = 0x10000000,
};

// The model handle (its header) for a file name, loading it when it is not
// cached. *loadedNow (may be NULL) is 1 when the file was read now. NULL
// when the file is missing or refused, or the name does not fit.
ModelHeader* gpm_LoadModel(const char* name, int32_t* loadedNow);
// The first node of that name in any case; NULL for a NULL handle, an
// empty name or a model without nodes.
ModelNode* gpm_FindNamedNode(ModelHeader* model, const char* name);
void gpm_SetColorScheme(int scheme);
// orFlags apply to the surfaces of every model read until the next
// successful load; clearBits are the material bits to clear.
void gpm_SetNextLoadFlags(uint32_t orFlags, uint32_t clearBits);
void gpm_SetModelTextureDetail(int level);
void gpm_SetDeviceTextures(int on);
void gpm_SetTextureSizeFlag(int value);
void gpm_ExcludeFromChecksums(ModelHeader* model);
void gpm_TerrainHook();
void gpm_Reset(uint32_t flags);
void gpm_FinishLoading();
void gpm_CreateBuffers();
void gpm_ReleaseTextures();
void gpm_ReleaseBuffers();
void gpm_Exit();
void gpm_OnDeviceLost();
void gpm_OnDeviceRestore();
// Either out pointer may be NULL.
void gpm_GetModelChecksums(const uint32_t** checksums, int32_t* count);

// Looking inside the cache (tools, tests, later stages of the renderer).
ModelResource* gpm_ResourceOf(ModelHeader* model);
ModelResource* gpm_FirstModel();
int32_t gpm_ModelCount();
const ModelCaps* gpm_Caps();
// The device's capabilities (none without a device) less those the reset
// flags turn off; gpm_Reset and the shader module read theirs with it.
void gpm_ReadCaps(uint32_t resetFlags, ModelCaps* out);
uint32_t gpm_TextureDetailFlags();
int gpm_DeviceTexturesOn();
int gpm_PlaceholderSizeFlag();
void gpm_PendingLoadFlags(uint32_t* orFlags, uint32_t* mask);
// Removes a resource from the model list (gpm_FreeModel calls it).
void gpm_Unlink(ModelResource* res);
// The cache name of a requested name: everything from the first '.' on
// becomes ".3DI" (appended when there is no dot). -1 when it does not fit.
int gpm_CacheName(const char* name, char* out, int cap);

// Model shadows on (1) or off (0); the world tick and the fine step read it
// (ShadowsOn, render/shadow.h). Least form: the call is also logged.
void gpm_SetShadows(int32_t on);
