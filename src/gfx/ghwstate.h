// The draw settings of RIra (colours, depths, the draw material, the pen,
// fog), the alpha test, the overrides and the cull flip; the clear and the
// back-buffer snapshot; the render-state shadow that materials write into and
// that reaches the device in one flush, only where a value changed.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

struct GMaterial;

// One fog bank: the six fog states sent when a fog mode switches to it.
struct GhwFogBank
{
    int32_t tableMode;  // D3DFOGMODE
    int32_t vertexMode;
    float start;
    float end;
    float density;
    int32_t rangeFog;
};

// Everything the setters below store. All 0 at program start; ghw_Init sets
// the fog mode to -1 (none chosen). The configuration code stores and loads
// this record as a whole.
struct GhwSettings
{
    uint32_t fogColor;  // ARGB
    uint32_t clearColor;
    uint32_t drawColor;
    uint32_t textureFactor;
    float clearDepth;
    float drawDepth;
    GMaterial* drawMaterial;  // NULL = built-in material 1
    int32_t penX;
    int32_t penY;
    int32_t fogMode;
    GhwFogBank fogBank[2];  // A and B
};

extern GhwSettings GhwDrawSettings;

// Render-state shadow slots (GhwDevice::m_RenderState).
enum {
    GHW_SLOT_ZWRITE = 0,
    GHW_SLOT_ZTEST = 1,
    GHW_SLOT_ALPHATEST = 2,
    GHW_SLOT_FOG = 3,
    GHW_SLOT_SPECULAR = 4,
    GHW_SLOT_FILTER0 = 5,  // 5 to 8: stages 0 to 3, non-zero = linear
    GHW_SLOT_CLAMP0 = 9,  // 9 to 12: stages 0 to 3, non-zero = clamp
    GHW_SLOT_TFACTOR = 13,
    GHW_SLOT_STENCIL = 14,
    GHW_SLOT_FOGCOLOR = 15,
};

// Override slots of ghw_SetOverride.
enum {
    GHW_OVERRIDE_STENCIL = 1,
    GHW_OVERRIDE_TEXTURE0 = 2,  // 2 to 5: the GTexture pointer of stages 0 to 3
    GHW_OVERRIDE_BLEND = 6,  // a material flag word whose blend kind wins
};

void ghw_SetFogColor(uint32_t color);
void ghw_SetClearColor(uint32_t color);
void ghw_SetDrawColor(uint32_t color);
void ghw_SetClearDepth(float depth);
void ghw_SetDrawDepth(float depth);
// Reaches the device through the next material selection. Returns the value.
uint32_t ghw_SetTextureFactor(uint32_t value);
// value >= 0: pass when alpha is greater than value; < 0: pass when it is at
// most -value. Sent at once; whether the test is on is up to the material.
void ghw_SetAlphaTest(int32_t value);
// Returns the previous draw material.
GMaterial* ghw_SetDrawMaterial(GMaterial* material);

// rect {x0, y0, x1, y1} or NULL for the whole target; flags 1 colour, 2 depth
// (the stencil is cleared to 0 too when there is one). 0 or -1.
int ghw_Clear(const int32_t* rect, int flags);
// Copies the render target (rect or NULL = the viewport) into pixels as
// 0x00RRGGBB through the gamma ramp, at most capacity pixels; only mode 1
// converts. 0 or -1.
int ghw_TakeSnapshot(const int32_t* rect, uint32_t* pixels, int32_t capacity, int mode);

// Mode / 4 picks bank A, B or no fog; mode & 3 the fog colour (own, grey,
// black, white). Modes of 12 and more (or negative) send no bank.
void ghw_SetFogMode(int32_t mode);
// Only computes the banks; they reach the device when ghw_SetFogMode next
// changes bank.
void ghw_SetFogRange(float start, float end, int linear);

// Slot 1 to 6; value -1 switches the override off. 0, or -1 for another slot.
int ghw_SetOverride(int slot, intptr_t value);
void ghw_SetCullFlip(int flag);
// Sends the shadow slots that changed (all of them after a resend request).
void ghw_ApplyRenderStates();
// 1 texture bytes, 2 bytes of distinct textures bound this frame, 4 render
// targets, 5 vertex pools, 6 index pools, 7 cube maps; else 0.
int32_t ghw_GetStat(int kind);
