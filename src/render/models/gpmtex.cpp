/*
 * Gives model surfaces their textures, texture matrices and animation frames. gpm_BindTexture
 * loads an image on first use and keeps the pointer in the record for later calls; when a colour
 * or alpha image fails, it stores a generated placeholder instead. gpm_TexAnimMatrix clears a
 * matrix and has AnimColumn fill one column per controller. gpm_FrameSurface picks one record of a
 * frame run and changes nothing.
 */
#include "render/models/gpmtex.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/rand.h"
#include "core/str.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmfile.h"

namespace {

enum
{
    // Record sizes are 16-bit file values: a placeholder of 32767 x 32767
    // would ask for 4 GB.
    PLACEHOLDER_MAX = 2048,
    BUMP_SCALE_DIVISOR = 64,
};

constexpr double kTwoPi = 6.283185307179586;

// A side of 0 becomes 1 and 32767 becomes 2048, so the pixel array is never empty and stays within
// 16 MB.
int32_t Side(int32_t v)
{
    return v < 1 ? 1 : v > PLACEHOLDER_MAX ? PLACEHOLDER_MAX : v;
}

// Loads the variant as the record asks (alpha only, colour with an alpha
// image, or colour), adding the format flag each needs.
GTexture* LoadVariant(const ModelTexture* t, int variant, uint32_t flags)
{
    if ((t->flags & GPM_MTEX_ALPHA_ONLY) || !t->name[0]) {
        gpm_Trace("'%s'\n", t->secondName);
        return tex_LoadAlphaMask(t->secondName, variant, flags | GPM_TEX_ALPHA8);
    }
    if (t->flags & GPM_MTEX_WITH_ALPHA) {
        gpm_Trace("'%s' + '%s'\n", t->name, t->secondName);
        return tex_LoadWithAlphaFile(t->name, t->secondName, variant, flags | GPM_TEX_ALPHA4);
    }
    gpm_Trace("'%s'\n", t->name);
    return tex_Load(t->name, variant, flags);
}

// One column of the animation matrix: scale at m[k][k], shear at m[1-k][k],
// offset at m[2][k] (k 0 for u, 1 for v).
void AnimColumn(D3DMATRIX* out, int k, uint32_t t, const NodeController* c)
{
    // The caller has zeroed the matrix, so the branches write just the entries they need. Mode 3
    // leaves scale at 0, which drops the vertex coordinate from the result.
    float& scale = out->m[k][k];
    float& shear = out->m[1 - k][k];
    float& offset = out->m[2][k];
    if (!c || c->kind < 16) {
        scale = 1.0f;
        return;
    }
    // The masked product wraps at 65536, one full cycle, and param shifts the start. Rate 256 at t
    // 128 gives 32768; param 64 adds 16384, so phase is 49152, or 0.75 of a cycle.
    const uint32_t phase = (uint32_t)(((uint64_t)c->rate * t) & 0xFFFF) + (uint32_t)c->param * 256;
    const float lo = (float)c->low / 256.0f, hi = (float)c->high / 256.0f;
    const uint8_t kind = c->kind;
    if (kind == 16 || kind == 17) {
        scale = 1.0f;
        offset = (kind == 16 ? 1.0f : -1.0f) * (float)phase / 65536.0f;
        return;
    }
    if (kind == 32 || kind == 33) {
        const double a = (double)phase * kTwoPi / 65536.0;
        const float co = (float)std::cos(a), si = (float)(kind == 32 ? std::sin(a) : -std::sin(a));
        // Rotation about the texture centre (0.5, 0.5).
        scale = co;
        // Each column is half of the rotation, so u and v need matching controllers. For kind 32 a
        // phase of 16384 gives u' = v and v' = 1 - u, which keeps the centre in place.
        if (k == 0) {
            shear = si;
            offset = 0.5f - (co + si) * 0.5f;
        } else {
            shear = -si;
            offset = 0.5f - (co - si) * 0.5f;
        }
        return;
    }
    int mode;
    float w;
    if (kind >= 48 && kind <= 111) {
        // The low four bits of kind pick the wave, the high four the mode: 82 is 0x52, wave 2
        // applied to shear.
        w = lo + (hi - lo) * (float)math_WaveSample(kind & 15, (int32_t)phase) / 65535.0f;
        mode = kind >> 4; // 3..6
    } else if (kind >= 113 && kind <= 116) {
        // Here param is a register index and time plays no part. With low 64 and high 128, a
        // register value of 32768 gives 0.375.
        w = lo + (hi - lo) * (float)CtrlRegValues[c->param] / 65536.0f;
        mode = kind - 110; // 3..6
    } else {
        scale = 1.0f; // a kind nothing gives a meaning: left unanimated
        return;
    }
    switch (mode) {
    case 3: // a constant coordinate
        offset = w;
        break;
    case 4:
        offset = w;
        scale = 1.0f;
        break;
    case 5:
        shear = w;
        scale = 1.0f;
        break;
    default:
        scale = w;
        break;
    }
}

} // namespace

uint32_t gpm_PlaceholderPixel(int32_t x, int32_t y)
{
    return ((x ^ y) & 4) ? 0xFF505050u : 0xFF303030u;
}

GTexture* gpm_PlaceholderTexture(int variant, int32_t width, int32_t height, uint32_t flags)
{
    const int32_t w = Side(width), h = Side(height);
    char name[GTEX_NAME_SIZE];
    str_Format(name, sizeof name, "S%ldW%ldH%ld", (long)variant, (long)w, (long)h);
    // The name uses the clamped sides, so requests for 4000 x 4000 and 2048 x 2048 share one
    // texture.
    if (GTexture* t = gtex_FindByName(name)) return t;
    std::vector<uint32_t> pixels((size_t)w * (size_t)h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            pixels[(size_t)y * (size_t)w + (size_t)x] = gpm_PlaceholderPixel(x, y);
    return gtex_CreateFromPixels(name, pixels.data(), w, h, variant, flags);
}

uint32_t gpm_TexturePixelSum(const GTexture* texture)
{
    return texture ? (uint32_t)texture->contentSum : 0u;
}

GTexture* gpm_BindTexture(ModelTexture* t, int variant, int bump)
{
    if (!t || variant < 0 || variant > 1) return nullptr;
    uint32_t flags = gpm_TextureDetailFlags();
    if (gpm_PlaceholderSizeFlag()) {
        // The clamp is written into the record and so outlasts the flag.
        if (t->width > GPM_PLACEHOLDER_LIMIT) t->width = GPM_PLACEHOLDER_LIMIT;
        if (t->height > GPM_PLACEHOLDER_LIMIT) t->height = GPM_PLACEHOLDER_LIMIT;
    }
    if (bump) {
        if (!t->bump && t->name[0]) {
            gpm_Trace("'%s' + '%s'\n", t->name, t->secondName);
            t->bump = tex_LoadBumpAlpha(t->name, t->secondName, variant,
                flags + (variant == 0 ? (uint32_t)GPM_TEX_BUMP_FIRST : 0u), 1.0f / (float)BUMP_SCALE_DIVISOR);
        }
        return (GTexture*)t->bump;
    }
    void*& slot = variant == 0 ? t->variant0 : t->variant1;
    if (!slot) {
        GTexture* made = LoadVariant(t, variant, flags);
        // Keeping the placeholder in the slot saves a new search for the missing image on later
        // calls.
        if (!made) made = gpm_PlaceholderTexture(variant, t->width, t->height, flags);
        slot = made;
    }
    return (GTexture*)slot;
}

void gpm_TexAnimMatrix(D3DMATRIX* out, uint32_t t, const NodeController* u, const NodeController* v)
{
    memset(out, 0, sizeof *out);
    out->m[2][2] = 1.0f;
    out->m[3][3] = 1.0f;
    AnimColumn(out, 0, t, u);
    AnimColumn(out, 1, t, v);
}

ModelSurface* gpm_FrameSurface(const RenderModel* lod, ModelSurface* s, const int32_t* selectors)
{
    if (!s || !lod || !selectors || !(s->flags & GPM_SURF_FRAME_RUN)) return s;
    if (s->frameSelector < 0 || s->frameSelector >= GPM_TEX_FRAME_SELECTORS || s->frameCount < 1) return s;
    // The remainder keeps the selector's sign: -1 with 4 frames gives -1, which the next line
    // turns into 3.
    int32_t frame = selectors[s->frameSelector] % s->frameCount;
    if (frame < 0) frame += s->frameCount;
    const ptrdiff_t step = s->hasSecondLayer ? 2 : 1;
    const ptrdiff_t at = s - lod->surfaces;
    if (!lod->surfaces || at < 0 || at >= lod->surfaceCount) return s;
    // The whole run, the last frame's layer included, must lie in the array.
    const ptrdiff_t last = at + step * (s->frameCount - 1) + (step - 1);
    if (last >= lod->surfaceCount) return s;
    return s + step * frame;
}
