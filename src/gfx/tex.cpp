/*
 * Turns image files into named, cached textures and keeps the renderer's shared textures,
 * environment cubes, capability words and sun direction. A loader builds a key from the file name
 * and variant, returns the texture already held under it, or else reads the image, reworks its
 * pixels in memory and hands them to the texture layer. Some loaders prefer a DDS lying beside the
 * source file. The cubes are filled only if the capability words allow it, so tex_ResetRenderState
 * or tex_SetFeatureMask has to read those before tex_CreateEnvCubes runs.
 */
#include "gfx/tex.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/imgfile.h"
#include "render/drawqueue.h"
#include "render/render.h"
#include "render/view.h"

// The limit for file paths; the cache keys have the shorter GTEX_NAME_SIZE.
enum
{
    TEX_NAME_MAX = 260
};

// What the device reports, less the features switched off by s_featureMask; all zero until
// ReadCaps has run.
static GhwCaps s_caps;
static uint32_t s_featureMask;
static int32_t s_quality = 2;
// Plain pointers into the texture list. The textures can be destroyed elsewhere, so
// tex_GetSystemTexture checks them before handing them out.
static GTexture* s_system[4];
static GMaterial* s_reflectMaterial;
// Owned here: made with new in tex_CreateEnvCubes and deleted in tex_DestroyEnvCubes.
static GEnvCube *s_sky, *s_sun, *s_normalizer;
static GTexture *s_char1, *s_char2;

// The cubes are deleted, but the system textures and the ramp material are only forgotten, not
// destroyed.
void tex_Reset()
{
    memset(&s_caps, 0, sizeof s_caps);
    s_featureMask = 0;
    s_quality = 2;
    memset(s_system, 0, sizeof s_system);
    s_reflectMaterial = nullptr;
    tex_DestroyEnvCubes();
    s_char1 = s_char2 = nullptr;
}

// ---- names -------------------------------------------------------------------------------
// The cache key; 0, or -1 when it would not fit a texture name.
static int MakeKey(char* key, const char* fmt, const char* a, const char* b, int variant)
{
    // Variants count from 0 but show as '1' and up: "wall.tga" with variant 2 gives "wall.tga:3".
    // With a second name fmt is not used, and the key reads "colour/alpha:1".
    char v = (char)('1' + variant);
    int rc = b ? str_Format(key, GTEX_NAME_SIZE, "%s/%s:%c", a, b, v)
               : str_Format(key, GTEX_NAME_SIZE, fmt, a, v);
    return rc;
}

// The upper-cased copy serves the tests for an extension and the reading of the file; the key is
// made from the name as given.
static int Upper(char* out, const char* name)
{
    if (str_Copy(out, TEX_NAME_MAX, name) != 0) return -1;
    str_Upper(out);
    return 0;
}

// The name with its extension (from the last '.') replaced.
static int WithExtension(char* out, const char* name, const char* ext)
{
    // "a/wall.tga" with ".dds" gives "a/wall.dds"; a name without a dot just gets the extension
    // added.
    if (str_Copy(out, TEX_NAME_MAX, name) != 0) return -1;
    if (char* dot = strrchr(out, '.')) *dot = 0;
    return str_Append(out, TEX_NAME_MAX, ext);
}

// Finds the part anywhere in the string and only in the same case.
static int Has(const char* s, const char* part)
{
    return strstr(s, part) != nullptr;
}

// True only in folder mode for a file that lies on disk. The loaders then skip the DDS, so that
// the source file itself is used.
static int FolderFileOnDisk(const char* name)
{
    return file_State()->folderMode && file_ExistsOnDisk(name);
}

// The sum is unsigned, so a large file wraps around in a defined way.
static int32_t SumBytes(const void* data, size_t n)
{
    const uint8_t* p = (const uint8_t*)data;
    uint32_t sum = 0;
    for (size_t i = 0; i < n; i++)
        sum += p[i];
    return (int32_t)sum;
}

// Reads a TGA (".TGA", or ".MDT" when allowed) or PCX by its upper-cased name.
static int ReadImage(const char* upper, int allowMdt, ImageBuffer* img)
{
    // Clears the record first, so callers may pass an uninitialised one, and after a failure they
    // have nothing to free. An unknown extension fails without reading anything.
    tex_ClearImage(img);
    int rc = -1;
    if (Has(upper, ".TGA") || (allowMdt && Has(upper, ".MDT")))
        rc = tga_Read(img, upper);
    else if (Has(upper, ".PCX"))
        rc = pcx_Read(img, upper);
    if (rc != 0) tex_FreeImage(img);
    return rc == 0 ? 0 : -1;
}

// The DDS beside a source file, as a texture in its own format; found = 0
// when there is none.
static GTexture* LoadDds(const char* key, const char* name, int variant, uint32_t flags, int* found)
{
    char dds[TEX_NAME_MAX];
    *found = 0;
    // A path too long for the new extension counts as no DDS, and the caller goes on to the source
    // file.
    if (WithExtension(dds, name, ".dds") != 0 || !file_Exists(dds)) return nullptr;
    *found = 1;
    int32_t size = 0;
    void* data = file_LoadFileSizedEx(dds, &size);
    // found is already 1 here, so a DDS that exists but cannot be loaded makes the caller return
    // NULL rather than try the source file.
    if (!data) return nullptr;
    GTexture* t = gtex_CreateFromFileImage(key, data, size, variant, flags | GTEX_FILEFORMAT | GTEX_ALPHA4);
    // The sum covers the first half of the file's bytes.
    if (t) t->contentSum = SumBytes(data, (size_t)size / 2);
    mem_Free(data);
    return t;
}

// Takes over the image and frees its pixels whether or not a texture was made. The sum runs over
// width x height x 2 bytes, half of the 4-byte pixels.
static GTexture* Create(const char* key, ImageBuffer* img, int variant, uint32_t flags, int sum)
{
    GTexture* t = gtex_CreateFromPixels(key, img->pixels, img->width, img->height, variant, flags);
    if (t && sum) t->contentSum = SumBytes(img->pixels, (size_t)img->width * (size_t)img->height * 2);
    tex_FreeImage(img);
    return t;
}

// The start of every loader: the key and the upper-cased name. 0 when the
// texture is to be loaded; otherwise *done is the cached texture, or NULL
// for a name that does not fit.
static int Begin(const char* fmt, const char* name, int variant, char* key, char* upper, GTexture** done)
{
    *done = nullptr;
    // A result of 1 with NULL in *done means the name was missing or too long; callers return
    // *done as it is in both cases.
    if (!name || MakeKey(key, fmt, name, nullptr, variant) != 0 || Upper(upper, name) != 0) return 1;
    *done = gtex_FindByName(key);
    return *done ? 1 : 0;
}

// ---- loaders ----------------------------------------------------------------------------------
GTexture* tex_Load(const char* name, int variant, uint32_t flags)
{
    // key and upper are filled by Begin and are valid only if it returns 0.
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX];
    GTexture* done;
    if (Begin("%s:%c", name, variant, key, upper, &done) != 0) return done;
    if (!Has(name, ".MDT") && !FolderFileOnDisk(name)) {
        int found;
        GTexture* t = LoadDds(key, name, variant, flags, &found);
        // Returns even when t is NULL: once a DDS has been found, its result is final.
        if (found) return t;
    }
    ImageBuffer img;
    if (ReadImage(upper, 1, &img) != 0) return nullptr;
    if (Has(upper, ".TGA")) flags |= GTEX_ALPHA4;
    return Create(key, &img, variant, flags, 1);
}

// The key has the same form as in tex_Load, so a name and variant already loaded there comes back
// from the cache without doubling.
GTexture* tex_LoadDoubled(const char* name, int variant, uint32_t flags)
{
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX];
    GTexture* done;
    if (Begin("%s:%c", name, variant, key, upper, &done) != 0) return done;
    ImageBuffer img;
    if (ReadImage(upper, 0, &img) != 0) return nullptr;
    for (int32_t i = 0; i < img.pixelCount; i++) {
        uint32_t p = img.pixels[i], out = p & 0xFF000000u;
        for (int s = 0; s < 24; s += 8) {
            // Each channel is doubled and capped on its own, 100 to 200 and 200 to 255, so that
            // none carries into the next. The alpha is kept.
            uint32_t c = (p >> s & 255) * 2;
            out |= (c > 255 ? 255 : c) << s;
        }
        img.pixels[i] = out;
    }
    if (Has(upper, ".TGA")) flags |= GTEX_ALPHA4;
    return Create(key, &img, variant, flags, 0);
}

GTexture* tex_LoadAlphaMask(const char* name, int variant, uint32_t flags)
{
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX];
    GTexture* done;
    if (Begin("%s:%c", name, variant, key, upper, &done) != 0) return done;
    ImageBuffer img;
    if (ReadImage(upper, 1, &img) != 0) return nullptr;
    // A PCX is decoded with alpha 255 throughout, so its blue channel supplies the alpha under a
    // white colour: blue 64 gives 0x40FFFFFF. Other images keep their pixels.
    if (Has(name, ".PCX"))
        for (int32_t i = 0; i < img.pixelCount; i++)
            img.pixels[i] = (img.pixels[i] & 255) << 24 | 0xFFFFFFu;
    return Create(key, &img, variant, flags, 1);
}

GTexture* tex_LoadAlphaCA(const char* name, int variant, uint32_t flags)
{
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX];
    GTexture* done;
    if (Begin("%s:CA:%c", name, variant, key, upper, &done) != 0) return done;
    ImageBuffer img;
    if (ReadImage(upper, 0, &img) != 0) return nullptr;
    for (int32_t i = 0; i < img.pixelCount; i++) {
        uint32_t blue = img.pixels[i] & 255;
        // Blue 64 gives alpha 64, or 191 with TEX_INVERT_ALPHA; the colour becomes white.
        img.pixels[i] = ((flags & TEX_INVERT_ALPHA) ? 255 - blue : blue) << 24 | 0xFFFFFFu;
    }
    return Create(key, &img, variant, flags | GTEX_ALPHA4, 0);
}

// Alpha values of an 8-bit palette: the grey of each entry.
static void AlphaTable(const PalImage* pal, uint8_t table[256])
{
    for (int i = 0; i < 256; i++) {
        uint32_t c = pal->palette[i];
        // 85 / 256 stands in for a third: a grey of 100 gives 300 * 85 >> 8 = 99, and white gives
        // 254.
        table[i] = (uint8_t)((((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) * 85) >> 8);
    }
}

// Clears the record first, so the caller may pass an uninitialised one and has something to free
// only when the result is 0.
static int ReadAlphaPcx(const char* alphaName, PalImage* pal)
{
    char upper[TEX_NAME_MAX];
    tex_ClearPalImage(pal);
    if (!alphaName || Upper(upper, alphaName) != 0 || !Has(upper, ".PCX") || !file_Exists(alphaName))
        return -1;
    if (pcx_ReadPal8(pal, alphaName) != 0) {
        tex_FreePalImage(pal);
        return -1;
    }
    return 0;
}

GTexture* tex_LoadWithAlphaFile(const char* colourName, const char* alphaName, int variant, uint32_t flags)
{
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX];
    // Both names go into one key, so together with the separators and the variant they must fit
    // into 64 characters.
    if (!colourName || !alphaName || MakeKey(key, nullptr, colourName, alphaName, variant) != 0
        || Upper(upper, colourName) != 0)
        return nullptr;
    if (GTexture* t = gtex_FindByName(key)) return t;
    if (!FolderFileOnDisk(colourName)) {
        int found;
        GTexture* t = LoadDds(key, colourName, variant, flags, &found);
        if (found) return t;
    }
    ImageBuffer img;
    if (ReadImage(upper, 1, &img) != 0) return nullptr;
    PalImage pal;
    // These formats bring their own alpha, so the alpha file is not even opened.
    if (Has(upper, ".TGA") || Has(upper, ".MDT")) {
        flags |= GTEX_ALPHA4;
    } else if (ReadAlphaPcx(alphaName, &pal) == 0) {
        // Only an alpha image of the colour image's size can be laid over it.
        if (pal.width == img.width && pal.height == img.height) {
            // The grey is worked out once for each of the 256 entries and then looked up for each
            // pixel. If the alpha file is missing or of another size, the colour image goes on
            // with the alpha it has.
            uint8_t table[256];
            AlphaTable(&pal, table);
            for (int32_t i = 0; i < img.pixelCount; i++)
                img.pixels[i] = (img.pixels[i] & 0xFFFFFFu) | (uint32_t)table[pal.pixels[i]] << 24;
        }
        // Needed whether or not the sizes matched.
        tex_FreePalImage(&pal);
    }
    return Create(key, &img, variant, flags, 1);
}

// Takes the blue channel as a height and stores the direction of the surface as a colour, keeping
// the source alpha. out must not be px: later pixels still need the old heights of their
// neighbours.
void tex_NormalMap(const uint32_t* px, int32_t w, int32_t h, float scale, uint32_t* out)
{
    auto height = [&](int32_t x, int32_t y) {
        // Coordinates wrap, so the map tiles. The remainder of a negative number is negative,
        // hence the second step: for a width of 4, -1 becomes 3.
        x = ((x % w) + w) % w;
        y = ((y % h) + h) % h;
        return (float)(px[(size_t)y * (size_t)w + (size_t)x] & 255);
    };
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            // The differences span two texels, which the 2 in the third component matches. With
            // scale 1, a height rising by 2 to the right and level downwards gives (-2, 0, 2) and
            // the colour 37, 127, 217.
            float v[3] = { -scale * (height(x + 1, y) - height(x - 1, y)),
                -scale * (height(x, y - 1) - height(x, y + 1)), 2.0f };
            // At least 2 because of the third component, so the divisions cannot be by zero.
            float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            v[0] /= len;
            // The second change of sign makes green fall where the height rises down the picture,
            // as red falls where it rises to the right.
            v[1] = -v[1] / len;
            v[2] /= len;
            uint32_t c[3];
            for (int k = 0; k < 3; k++) {
                // Maps -1 to 1 onto 0 to 255, so a flat component of 0 becomes 127.
                float f = (v[k] + 1.0f) * 127.5f;
                c[k] = f <= 0 ? 0u : f >= 255 ? 255u : (uint32_t)f;
            }
            uint32_t src = px[(size_t)y * (size_t)w + (size_t)x];
            out[(size_t)y * (size_t)w + (size_t)x] = (src & 0xFF000000u) | c[0] << 16 | c[1] << 8 | c[2];
        }
}

static GTexture* CreateNormalMap(
    const char* key, ImageBuffer* img, int variant, uint32_t flags, float scale, int tga)
{
    // A separate buffer, as tex_NormalMap cannot work in place.
    std::vector<uint32_t> normals((size_t)img->width * (size_t)img->height);
    tex_NormalMap(img->pixels, img->width, img->height, scale, normals.data());
    GTexture* t = gtex_CreateFromPixels(key, normals.data(), img->width, img->height, variant,
        flags | TEX_NORMAL_MAP | (tga ? (uint32_t)GTEX_ALPHA4 : 0u));
    tex_FreeImage(img);
    return t;
}

GTexture* tex_LoadBump(const char* name, int variant, uint32_t flags, float scale)
{
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX];
    GTexture* done;
    if (Begin("%s:B:%c", name, variant, key, upper, &done) != 0) return done;
    // Text after a colon tells keys apart but is not part of the file name: "wall.tga:x" has a key
    // of its own and still reads "WALL.TGA".
    if (char* colon = strchr(upper, ':')) *colon = 0;
    ImageBuffer img;
    if (ReadImage(upper, 0, &img) != 0) return nullptr;
    return CreateNormalMap(key, &img, variant, flags, scale, Has(upper, ".TGA"));
}

GTexture* tex_LoadBumpAlpha(const char* name, const char* alphaName, int variant, uint32_t flags, float scale)
{
    char key[GTEX_NAME_SIZE], upper[TEX_NAME_MAX], other[TEX_NAME_MAX];
    GTexture* done;
    if (Begin("%s:BA:%c", name, variant, key, upper, &done) != 0) return done;
    ImageBuffer img;
    // The image must start out cleared, because the readers and tex_AllocImage first free whatever
    // pixels the record points to.
    tex_ClearImage(&img);
    int tga = Has(upper, ".TGA");
    if (tga) {
        // An .mdt beside the TGA goes into the texture as it is, without passing through
        // tex_NormalMap.
        if (WithExtension(other, name, ".mdt") == 0 && file_Exists(other)) {
            if (tga_Read(&img, other) != 0) {
                tex_FreeImage(&img);
                return nullptr;
            }
            GTexture* t
                = gtex_CreateFromPixels(key, img.pixels, img.width, img.height, variant, flags | 0x1100000);
            tex_FreeImage(&img);
            return t;
        }
        int rc;
        // A loose file in folder mode comes first, then a DDS beside it, and the TGA by its name
        // last.
        if (FolderFileOnDisk(name))
            rc = tga_Read(&img, name);
        else if (WithExtension(other, name, ".dds") == 0 && file_Exists(other))
            rc = dds_Read(&img, other);
        else
            rc = tga_Read(&img, name);
        if (rc != 0) {
            tex_FreeImage(&img);
            return nullptr;
        }
        // The old blue becomes the alpha, the old alpha a grey colour.
        for (int32_t i = 0; i < img.pixelCount; i++) {
            uint32_t p = img.pixels[i];
            // 0x80112233 becomes 0x33808080. tex_NormalMap reads heights from blue, so the old
            // alpha acts as the height, and the old blue survives as the alpha of the finished
            // map.
            img.pixels[i] = (p << 24) | ((p >> 24) * 0x010101u);
        }
    } else {
        // Without a TGA the heights come from the alpha file alone; the first name only makes the
        // key.
        PalImage pal;
        if (ReadAlphaPcx(alphaName, &pal) != 0) return nullptr;
        uint8_t table[256];
        AlphaTable(&pal, table);
        // The height image takes its sides from the alpha file; its pixels are opaque greys.
        if (tex_AllocImage(&img, pal.width, pal.height) != 0) {
            tex_FreePalImage(&pal);
            return nullptr;
        }
        for (int32_t i = 0; i < img.pixelCount; i++)
            img.pixels[i] = 0xFF000000u + table[pal.pixels[i]] * 0x010101u;
        tex_FreePalImage(&pal);
    }
    return CreateNormalMap(key, &img, variant, flags, scale, tga);
}

// ---- system textures ------------------------------------------------------------------------------
void tex_CreateSystemTextures()
{
    // A grey ramp across 64 columns, from 0 to 252 in steps of 4, the same in all 8 rows.
    std::vector<uint32_t> px(64 * 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 64; x++)
            px[(size_t)y * 64 + x] = 0xFF000000u | (uint32_t)(4 * x) * 0x010101u;
    s_system[0] = gtex_CreateFromPixels("ReflectRamp", px.data(), 64, 8, 0, GTEX_CLAMP);
    // One material for the ramp, however often the textures are asked for.
    if (s_system[0] && !gmat_IsLive(s_reflectMaterial)) s_reflectMaterial = gmat_Create(s_system[0], 0x606);

    px.assign(16, 0);
    // The colour is one grey throughout; alpha is 0 in the two left columns and 255 in the two
    // right ones.
    for (int i = 0; i < 16; i++)
        px[(size_t)i] = (i % 4 >= 2 ? 0xFF000000u : 0) | 0x7F7F7Fu;
    // The flag word is GTEX_CLAMP, GTEX_POINT, GTEX_ONELEVEL and GTEX_ALPHA4.
    s_system[1] = gtex_CreateFromPixels("GSysClip", px.data(), 4, 4, 0, 0x140003);
    px.assign(16, 0xFF808080u);
    s_system[2] = gtex_CreateFromPixels("GSysGray", px.data(), 4, 4, 0, 0);

    px.assign(256 * 256, 0);
    for (int y = 0; y < 256; y++) {
        float f = (float)y / 255.0f;
        // Squaring in steps gives the 4th, 16th and 64th powers for red, green and blue. Row 255
        // gives 255 in all three; row 128 has only 16 in red and 0 in the others. Alpha holds the
        // column, so the two texture axes can be looked up independently.
        float f4 = f * f * f * f, f16 = f4 * f4 * f4 * f4, f64 = f16 * f16 * f16 * f16;
        uint32_t rgb = (uint32_t)(255 * f4) << 16 | (uint32_t)(255 * f16) << 8 | (uint32_t)(255 * f64);
        for (int x = 0; x < 256; x++)
            px[(size_t)y * 256 + (size_t)x] = (uint32_t)x << 24 | rgb;
    }
    s_system[3] = gtex_CreateFromPixels("gsys_phong", px.data(), 256, 256, 0, 0x100001);
}

GTexture* tex_GetSystemTexture(int which)
{
    // Gives NULL for an index outside 0 to 3 and for a texture that has been destroyed since.
    return which >= 0 && which < 4 && gtex_IsValid(s_system[which]) ? s_system[which] : nullptr;
}

GMaterial* tex_GetReflectMaterial()
{
    return gmat_IsLive(s_reflectMaterial) ? s_reflectMaterial : nullptr;
}

// ---- capabilities, quality, state ----------------------------------------------------------------
static void ReadCaps()
{
    memset(&s_caps, 0, sizeof s_caps);
    ghw_GetCaps(&s_caps);
    // The mask is applied after the device has been asked: a mask of 5 switches off GHWCAP_HWTL
    // and GHWCAP_HWPS and leaves the others as reported.
    if (s_featureMask & 1) s_caps.word[GHWCAP_HWTL] = 0;
    if (s_featureMask & 2) s_caps.word[GHWCAP_HWVS] = 0;
    if (s_featureMask & 4) s_caps.word[GHWCAP_HWPS] = 0;
    if (s_featureMask & 8) s_caps.word[GHWCAP_PALSKIN] = 0;
}

const GhwCaps* tex_GetCaps()
{
    return &s_caps;
}

void tex_SetFeatureMask(uint32_t mask)
{
    s_featureMask = mask;
    // Asks the device again, so that taking a bit out of the mask brings its feature back.
    ReadCaps();
}

void tex_SetTextureQuality(int32_t quality)
{
    // Cubes that exist keep their size; the value counts at the next tex_CreateEnvCubes.
    s_quality = quality;
}

int32_t tex_GetTextureQuality()
{
    return s_quality;
}

void tex_ResetRenderState(float farPlane)
{
    render_ResetViewState(farPlane);
    ReadCaps();
    // 0.99997: a hair in front of the far plane.
    const uint32_t depthBits = 0x3F7FFE00u;
    float depth;
    // Copies the bit pattern, so the depth is exactly 1 - 1/32768 with no rounding of a decimal
    // constant.
    memcpy(&depth, &depthBits, sizeof depth);
    ghw_SetClearDepth(depth);
    tex_ResetPassStack();
    memset(ModelRender.vsConstants, 0, sizeof ModelRender.vsConstants);
    ModelRender.vsConstants[39] = 1.0f;
    for (int m = 0; m < 2; m++) {
        memset(&TexMatrixTable[m], 0, sizeof TexMatrixTable[m]);
        for (int k = 0; k < 4; k++)
            TexMatrixTable[m].m[k][k] = 1.0f;
    }
}

// ---- environment cubes ---------------------------------------------------------------------
static int CubesFillable()
{
    // Bit 1 of the feature mask clears GHWCAP_HWTL and so also stops the cubes from being filled.
    return s_caps.word[GHWCAP_HWTL] && s_caps.word[GHWCAP_CUBEMAP];
}

// Scales the direction to length 1, so callers can pass any length but zero. The colour comes in
// as red, green, blue and is stored as blue, green, red.
static LightLobe Lobe(float x, float y, float z, int r, int g, int b, float intensity, int exponent)
{
    float len = std::sqrt(x * x + y * y + z * z);
    return LightLobe { x / len, y / len, z / len, (uint8_t)b, (uint8_t)g, (uint8_t)r, 0, intensity,
        exponent };
}

// Uses s_sun without a test, so callers make sure that the cube exists. The sun's direction is
// negated for its lobe.
static void FillSun()
{
    float sun[3];
    tex_GetSunDirection(sun);
    LightLobe lobes[2]
        = { Lobe(0, -1, 0, 64, 128, 255, 0.15f, 1), Lobe(-sun[0], -sun[1], -sun[2], 255, 240, 160, 1.5f, 8) };
    s_sun->Fill(lobes, 2);
}

// The position matters only with a callback, which draws the faces. Without one the sky is filled
// from five fixed lobes. Nothing happens before the cube is created.
void tex_FillEnvCube(float x, float y, float z, GEnvCubeFaceCallback callback)
{
    if (!s_sky) return;
    if (callback) {
        s_sky->RenderFaces(x, y, z, callback);
        return;
    }
    LightLobe lobes[5] = {
        Lobe(0, -1, 0, 64, 64, 255, 0.3f, 2),
        Lobe(0, 1, 0, 255, 192, 0, 0.25f, 3),
        Lobe(-0.15f, -1.0f, -0.2f, 255, 240, 128, 1.25f, 50),
        Lobe(-0.5f, -1.0f, -0.65f, 255, 240, 128, 1.0f, 60),
        Lobe(-0.45f, -1.0f, 0.5f, 255, 240, 128, 1.0f, 60),
    };
    s_sky->Fill(lobes, 5);
}

void tex_CreateEnvCubes()
{
    // Quality 0, 1 and 2 give sky sides of 64, 128 and 256. For any other value the sky falls back
    // to 128 but the normalizer to 256.
    int sky = s_quality == 0 ? 64 : s_quality == 2 ? 256 : 128;
    int normalizer = s_quality == 0 ? 64 : s_quality == 1 ? 128 : 256;
    // Old cubes are deleted first, so the function can be called again after a change of quality.
    tex_DestroyEnvCubes();
    s_sky = new GEnvCube(sky);
    s_sky->CreateResources();
    // Without the capabilities the cube still exists but stays unfilled.
    if (CubesFillable()) tex_FillEnvCube(0, 0, 0, nullptr);
    s_sun = new GEnvCube(64);
    s_sun->CreateResources();
    if (CubesFillable()) FillSun();
    s_normalizer = new GEnvCube(normalizer);
    s_normalizer->CreateResources();
    if (CubesFillable()) s_normalizer->FillNormalizer();
}

// Fills the normalizer and sun cubes again; the sky cube is left to tex_FillEnvCube.
void tex_RefillEnvCubes()
{
    if (s_normalizer && CubesFillable()) s_normalizer->FillNormalizer();
    if (s_sun && CubesFillable()) FillSun();
    ModelRender.vertexBlendMode = -1;
}

// Deleting a null pointer does nothing, so this may run before any cube exists. Pointers taken
// from the getters earlier are invalid afterwards.
void tex_DestroyEnvCubes()
{
    delete s_sky;
    delete s_sun;
    delete s_normalizer;
    s_sky = s_sun = s_normalizer = nullptr;
}

GEnvCube* tex_GetSkyCube()
{
    return s_sky;
}

GEnvCube* tex_GetSunCube()
{
    return s_sun;
}

GEnvCube* tex_GetNormalizerCube()
{
    return s_normalizer;
}

// ---- character textures and the sun --------------------------------------------------------------
void tex_SetCharTexture1(GTexture* texture)
{
    // Only the pointer is kept, and the getter returns it without checking that the texture still
    // exists.
    s_char1 = texture;
}

void tex_SetCharTexture2(GTexture* texture)
{
    s_char2 = texture;
}

GTexture* tex_GetCharTexture1()
{
    return s_char1;
}

GTexture* tex_GetCharTexture2()
{
    return s_char2;
}

// The sun's two components in 16.16, scaled by cos 10 degrees (64540 / 65536).
static void SunFixed(int32_t* s, int32_t* c)
{
    // The product is formed in 64 bits because 65536 * 64540 does not fit into 32; shifted back it
    // gives 64540, or about 0.985.
    int32_t sine, cosine;
    math_SinCos((BinAngle)0x9FFFF600u, &sine, &cosine);
    *s = (int32_t)(((int64_t)(sine >> 6) * 64540) >> 16);
    *c = (int32_t)(((int64_t)((-cosine) >> 6) * 64540) >> 16);
}

void tex_GetSunDirection(float out[3])
{
    int32_t s, c;
    SunFixed(&s, &c);
    // This is -11380 / 65536, about the sine of 10 degrees, which with the cosine factor in
    // SunFixed keeps the vector close to length 1.
    out[0] = -0.17364502f;
    out[1] = (float)c / 65536.0f;
    out[2] = (float)s / 65536.0f;
}

void tex_GetSunDirectionFixed(int32_t out[3])
{
    int32_t s, c;
    SunFixed(&s, &c);
    // The axes differ from tex_GetSunDirection: x here is its z, y is its x with the sign changed,
    // and z is its y. Scaling one result does not give the other.
    out[0] = s;
    out[1] = 11380;
    out[2] = c;
}

// ---- fog and darkening ------------------------------------------------------------------------
void tex_ResetFogMode()
{
    // Through "none chosen" so that the fog states are sent again.
    ghw_SetFogMode(-1);
    ghw_SetFogMode(0);
}

void tex_DarkenScreen(int32_t width, int32_t height)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev)
        return;
    gmat_Select(ghw_GetStdMaterial(2), GMAT_NOZWRITE | GMAT_NOZTEST);
    // Source times destination: a source of 0x60 in each channel leaves 96 / 255 of the picture,
    // so 200 becomes about 75.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    const float w = (float)width, h = (float)height;
    const uint32_t c = 0xFF606060u;
    const GScreenVertex v[4] = {
        {0, 0, 0.5f, 0.5f, c, 0, 0, 0, 0, 0},
        {w, 0, 0.5f, 0.5f, c, 0, 1, 0, 1, 0},
        {0, h, 0.5f, 0.5f, c, 0, 0, 1, 0, 1},
        {w, h, 0.5f, 0.5f, c, 0, 1, 1, 1, 1},
    };
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
    // The blend states were set straight on the device, so ordinary alpha blending is set again
    // for the draws that follow.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}
