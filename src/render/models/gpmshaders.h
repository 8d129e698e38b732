// The model shaders: the vs.1.1 and ps.1.1 texts the model module assembles
// at mission start, the five vertex declarations of its shared buffers and
// the constant registers the drawing code fills for them. The texts are
// fixed; the handles the materials select are named by the enums below.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "render/models/gpm.h"

// Vertex shaders, in the order they are assembled: the segmented ones (SegTangent
// declaration) first, then the skinned ones, each created twice (Skinned, then
// SkinTangent shader declaration). vsSkinNormalHalfB is a second handle pair
// of the vsSkinNormalHalf text.
enum GpmVertexShader : int32_t
{
    GPM_VS_SEG_SUN_PACKED_FOG2,
    GPM_VS_SEG_UP_PACKED,
    GPM_VS_SEG_SUN_HALF,
    GPM_VS_SEG_SUN_HALF2,
    GPM_VS_SEG_POINT_HALF,
    GPM_VS_SEG_POINT_HALF2,
    GPM_VS_SEG_POINT_PACKED,
    GPM_VS_SEG_OBJ_SUN_PACKED,
    GPM_VS_SEG_OBJ_SUN_HALF,
    GPM_VS_SEG_POINT_RANGE,
    GPM_VS_SEG_SUN_PACKED,
    GPM_VS_SEG_SUN_PACKED3,
    GPM_VS_SEG_GREY,
    GPM_VS_SEG_PROJECTED,
    GPM_VS_SEG_SUN_HALF_NO_COLOUR,
    GPM_VS_SEG_ENV_BUMP,
    GPM_VS_SEG_FRESNEL,
    GPM_VS_SKIN_SUN,
    GPM_VS_SKIN_SUN1,
    GPM_VS_SKIN_SUN2,
    GPM_VS_SKIN_SUN3,
    GPM_VS_SKIN_GREY,
    GPM_VS_SKIN_BONE_SUN_PACKED,
    GPM_VS_SKIN_BONE_POINT_PACKED,
    GPM_VS_SKIN_NORMAL_HALF,
    GPM_VS_SKIN_NORMAL_HALF_B,
    GPM_VS_SKIN_BONE_SUN_ROW,
    GPM_VS_SKIN_BONE_SUN_HALF,
    GPM_VS_SKIN_BONE_POINT_HALF,
    GPM_VS_SKIN_TAN_SUN_PACKED,
    GPM_VS_SKIN_TAN_POINT_PACKED,
    GPM_VS_SKIN_TAN_SUN_HALF_RAMP,
    GPM_VS_SKIN_TAN_POINT_HALF,
    GPM_VS_COUNT,
    GPM_VS_FIRST_SKINNED = GPM_VS_SKIN_SUN,
    GPM_VS_SEGMENTED_COUNT = GPM_VS_FIRST_SKINNED,
    GPM_VS_SKINNED_COUNT = GPM_VS_COUNT - GPM_VS_FIRST_SKINNED,
};

// Pixel shaders (created only when the device has them).
enum GpmPixelShader : int32_t
{
    GPM_PS_BUMP_DIFFUSE,
    GPM_PS_BUMP_DIFFUSE_DETAIL,
    GPM_PS_BUMP_NORMALISED,
    GPM_PS_BUMP_LOOKUP_2D,
    GPM_PS_ENV_BUMP_TINTED,
    GPM_PS_ENV_BUMP,
    GPM_PS_ALPHA_ONLY,
    GPM_PS_POINT_DOT,
    GPM_PS_PER_PIXEL_SPEC,
    GPM_PS_PER_PIXEL_SPEC_V1,
    GPM_PS_BUMP_LOOKUP_SPEC,
    GPM_PS_BUMP_LOOKUP_TINTED,
    GPM_PS_POINT_DIFFUSE,
    GPM_PS_COUNT,
};

// Vertex declarations, all of stream 0. The shader ones read the four palette
// indices as a packed colour (byte 0 arrives in z, 1 in y, 2 in x, 3 in w,
// each divided by 255); the fixed-function ones as four unsigned bytes.
enum GpmDeclaration : int32_t
{
    GPM_DECL_SEG_TANGENT, // 64-byte vertex; segmented shaders and fixed function
    GPM_DECL_SKINNED_SHADER, // 56-byte vertex
    GPM_DECL_SKIN_TANGENT_SHADER, // 80-byte vertex
    GPM_DECL_SKINNED_FIXED,
    GPM_DECL_SKIN_TANGENT_FIXED,
    GPM_DECL_COUNT,
};

// Vertex-shader constant registers (four floats each). Matrices go in
// transposed, so that one dp4 with a register gives one output component.
enum : uint32_t
{
    GPM_VC_CLIP = 0, // c0..c3 object-to-clip columns; c2 alone gives the fog depth
    GPM_VC_WORLD = 4, // c4..c6 object-to-world rows
    GPM_VC_AMBIENT = 8,
    GPM_VC_INDEX_SCALE = 9, // x: index value to register offset, y: 1.0
    GPM_VC_NUMBERS = 10, // (0, 0.5, 1, ...)
    GPM_VC_HEMI_DOWN = 11, // ambient of a normal pointing down
    GPM_VC_HEMI_UP = 12,
    GPM_VC_RAMP = 13, // x scale, y bias
    GPM_VC_AXIS_SCALE = 14,
    GPM_VC_KEY_COLOUR = 15,
    GPM_VC_KEY_DIRECTION = 16, // xyz the way the light travels; w point-vector scale
    GPM_VC_EYE = 17,
    GPM_VC_ALPHA = 18, // w: diffuse alpha
    GPM_VC_FOG = 20, // (start, 1 / (end - start), 1, 1.1 / (end - start))
    GPM_VC_POINT_LIGHT = 21, // light n: position 21 + 3n, colour 22 + 3n, attenuation 23 + 3n
    GPM_VC_POINT_LIGHT_STRIDE = 3,
    GPM_POINT_LIGHTS = 3,
    GPM_VC_PROJECTION0 = 32, // segmented: c32..c35 rows, the last one the offset
    GPM_VC_PROJECTION1 = 36,
    GPM_VC_NORMAL_MATRIX = 40, // c40..c42
    GPM_VC_PALETTE = 32, // skinned: entry k at 32 + 4k: three bone rows, one bone-space vector
    GPM_VC_PALETTE_STRIDE = 4,
    // The shaders reach 16 entries: c32 + 4 x 15 + 3 = c95, the last register.
    GPM_PALETTE_ENTRIES = 16,
    GPM_VC_COUNT = 96,
};

// The c9.x that turns a packed-colour index (k / 255) into the register
// offset 4k: 1023 / 255 = 4.0118, so 4k + 0.18 at most for k <= 15, which
// truncation and rounding both take to 4k.
inline constexpr float GPM_INDEX_SCALE = 1023.0f;

constexpr uint32_t gpm_PaletteRegister(int32_t entry)
{
    return GPM_VC_PALETTE + GPM_VC_PALETTE_STRIDE * (uint32_t)entry;
}

// Pixel-shader constants the drawing code sets; others are defined in the texts.
enum : uint32_t
{
    GPM_PC_KEY_COLOUR = 4,
    GPM_PC_AMBIENT = 5,
    GPM_PC_UPPER_MINUS_AMBIENT = 6,
    GPM_PC_LOWER_MINUS_AMBIENT = 7,
};

struct GpmShaderText
{
    const char* name; // the handle's name
    const char* text;
    // Vertex shaders: the declarations it is created with (second -1 for
    // segmented shaders). Pixel shaders: both -1.
    int32_t declaration[2];
};

// NULL for an index out of range.
const GpmShaderText* gpm_VertexShaderText(int32_t which);
const GpmShaderText* gpm_PixelShaderText(int32_t which);
// The declaration's tokens, ended by D3DVSD_END(); NULL out of range.
const DWORD* gpm_Declaration(int32_t which);
// Bytes of one vertex the declaration reads; 0 out of range.
int32_t gpm_DeclarationStride(int32_t which);

// ---- the shaders on the device -----------------------------------------------------------

// The shader module's own copy of the capabilities, read from the device
// and masked by the gpm_Reset flags as the model module's copy is.
void gpm_ReadShaderCaps(uint32_t resetFlags);
const ModelCaps* gpm_ShaderCaps();
// Assembles every vertex shader text and creates it on the device (the
// skinned ones twice), then the five declarations. Without hardware T&L or
// without usable vertex shaders everything is made for software vertex
// processing. A shader the device refuses keeps handle 0.
void gpm_BuildVertexShaders();
// The 13 pixel shaders, only when pixel shaders are usable.
void gpm_BuildPixelShaders();
// Delete every handle that is not 0 and clear it; a second call deletes
// nothing.
void gpm_DeleteVertexShaders();
void gpm_DeletePixelShaders();

// Handles, 0 while not created. A segmented shader has one (tangent 0); a
// skinned one is made with the Skinned shader declaration (tangent 0) and
// with the SkinTangent one (tangent 1), matching the buffer it draws from.
DWORD gpm_VertexShaderHandle(int32_t which, int32_t tangent);
DWORD gpm_PixelShaderHandle(int32_t which);
// Declarations made without a function: GPM_DECL_SEG_TANGENT,
// GPM_DECL_SKINNED_FIXED and GPM_DECL_SKIN_TANGENT_FIXED draw their buffers
// with the fixed-function pipeline. The shader declarations have no handle
// of their own (0).
DWORD gpm_DeclarationHandle(int32_t which);
// 1 while the vertex shaders were made for software vertex processing (the
// draw sets D3DRS_SOFTWAREVERTEXPROCESSING around them).
int gpm_VertexShadersSoftware();
