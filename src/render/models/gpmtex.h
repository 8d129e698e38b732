// Model textures: the textures a ModelTexture record is drawn with (colour,
// colour with a separate alpha image, alpha only, bump), the checkered
// placeholder that stands in for a missing image, the texture-animation
// matrix of a surface's u and v controllers, and the choice of a frame of a
// surface's texture frame run.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8types.h"

struct GTexture;
struct ModelTexture;
struct ModelSurface;
struct NodeController;
struct RenderModel;

enum
{
    GPM_TEX_FRAME_SELECTORS = 16, // texture-frame selectors object renderers set before drawing
    GPM_PLACEHOLDER_LIMIT = 256, // placeholder sides while the placeholder-size flag is set
};

// Texture flags the model textures add to the detail flags.
enum : uint32_t
{
    GPM_TEX_ALPHA8 = 0x200000, // alpha-only textures
    GPM_TEX_ALPHA4 = 0x100000, // colour with a separate alpha image
    GPM_TEX_BUMP_FIRST = 0x1000, // bump textures of variant 0
    GPM_TEX_PROJECTOR = 0x40001, // one level, clamped
};

// Record texture flags.
enum : uint16_t
{
    GPM_MTEX_ALPHA_ONLY = 0x08, // the second name alone gives the alpha of a white texture
    GPM_MTEX_WITH_ALPHA = 0x100, // the first name gives the colour, the second the alpha
};

// The texture of variant 0 or 1 of the record, or its bump texture (bump
// non-zero), made on first use and kept in the record. A missing image gives
// the checkered placeholder instead; the bump texture may stay NULL. NULL for
// a NULL record or a variant other than 0 and 1.
GTexture* gpm_BindTexture(ModelTexture* texture, int variant, int bump);
// The checkered placeholder "S<variant>W<width>H<height>": 4 x 4-pixel
// squares of 0xFF505050 where bit 2 of x ^ y is set and 0xFF303030 elsewhere.
// Sides below 1 become 1; sides above 2048 are held to 2048 (the record's
// 16-bit sizes come from the file).
GTexture* gpm_PlaceholderTexture(int variant, int32_t width, int32_t height, uint32_t flags);
// The pixel colour of the placeholder at (x, y).
uint32_t gpm_PlaceholderPixel(int32_t x, int32_t y);
// The byte sum of a texture's pixels that the model checksums add up; 0 for
// NULL.
uint32_t gpm_TexturePixelSum(const GTexture* texture);

// The texture matrix of a surface's u and v controllers at t (program clock
// in 1/256 s). Row vectors: row 2 holds the offset. Either controller may be
// NULL (no animation along it).
void gpm_TexAnimMatrix(D3DMATRIX* out, uint32_t t, const NodeController* u, const NodeController* v);

// The surface to draw for s of render model lod under the selectors: s
// itself unless s has a frame run (flag 0x10) with a selector index below
// 16; else frame (selector mod frame count, never negative) of its run, the
// records that follow s one apart, or two apart when s has a second layer.
// A run whose frame count is below 1 or that would reach past the LOD's
// surface array draws s. NULL only for a NULL s.
ModelSurface* gpm_FrameSurface(const RenderModel* lod, ModelSurface* s, const int32_t* selectors);
