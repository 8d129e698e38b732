// The texture manager: textures loaded by file name into cached GTextures
// keyed by name and variant (a converted DDS preferred over its TGA or PCX
// source), derived images (doubled colour, alpha masks, a separate alpha
// image, normal maps from heights), the built-in system textures, the three
// environment cubes with their fixed lighting, the sun direction, the render
// feature mask and texture quality, and the reset of the model renderer's
// shared state.
#pragma once
#include <cstdint>

#include "gfx/gcube.h"
#include "gfx/gtex.h"

struct GMaterial;

// Loaders: NULL when the file is missing, of another type or unreadable, or
// when the key would not fit a texture name.
GTexture* tex_Load(const char* name, int variant, uint32_t flags);
GTexture* tex_LoadDoubled(const char* name, int variant, uint32_t flags);
GTexture* tex_LoadAlphaMask(const char* name, int variant, uint32_t flags);
// Flag 0x100 inverts the alpha.
GTexture* tex_LoadAlphaCA(const char* name, int variant, uint32_t flags);
GTexture* tex_LoadWithAlphaFile(const char* colourName, const char* alphaName, int variant, uint32_t flags);
GTexture* tex_LoadBump(const char* name, int variant, uint32_t flags, float scale);
GTexture* tex_LoadBumpAlpha(
    const char* name, const char* alphaName, int variant, uint32_t flags, float scale);

enum : uint32_t
{
    TEX_INVERT_ALPHA = 0x100, // read by tex_LoadAlphaCA
    TEX_NORMAL_MAP = 0x1000000, // carried on normal maps
};

// Normal map of w x h pixels (heights from the blue byte, neighbours
// wrapping, alpha kept) into out.
void tex_NormalMap(const uint32_t* pixels, int32_t w, int32_t h, float scale, uint32_t* out);

void tex_ResetRenderState(float farPlane);
// Sends the fog states again (through "none chosen" to mode 0).
void tex_ResetFogMode();
// Multiplies the screen from (0, 0) to (width, height) by 0x60 / 0xFF.
void tex_DarkenScreen(int32_t width, int32_t height);
void tex_SetFeatureMask(uint32_t mask);
void tex_SetTextureQuality(int32_t quality);
int32_t tex_GetTextureQuality();
// The capability copy with the feature mask applied.
const GhwCaps* tex_GetCaps();

void tex_CreateSystemTextures();
GTexture* tex_GetSystemTexture(int which); // 0 ReflectRamp, 1 GSysClip, 2 GSysGray, 3 gsys_phong
GMaterial* tex_GetReflectMaterial();

void tex_CreateEnvCubes();
void tex_DestroyEnvCubes();
void tex_RefillEnvCubes();
void tex_FillEnvCube(float x, float y, float z, GEnvCubeFaceCallback callback);
GEnvCube* tex_GetSkyCube();
GEnvCube* tex_GetSunCube();
GEnvCube* tex_GetNormalizerCube();

void tex_SetCharTexture1(GTexture* texture);
void tex_SetCharTexture2(GTexture* texture);
GTexture* tex_GetCharTexture1();
GTexture* tex_GetCharTexture2();

void tex_GetSunDirection(float out[3]);
void tex_GetSunDirectionFixed(int32_t out[3]);

// Tests: back to the state at program start.
void tex_Reset();
