/*
 * Keeps pictures as grids of textures and draws them back as scaled, tinted rectangles or quads.
 * Public calls record their caller, check the handle against a linked list of live images, then
 * hand over to a GImage method. SetPixels must succeed before anything can be drawn: it cuts the
 * picture into tiles, row by row, and gives each a texture and a material. The draw methods walk
 * those tiles, turn their used sizes into screen and texture coordinates, and select each tile's
 * material before drawing it. The list, the recorded caller and the report count are plain statics
 * without a lock, so calls must not overlap between threads.
 */
#include "gfx/gimg.h"

#include <cstring>
#include <vector>

#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "platform/win32/win32.h"

// Head of the list of live images, newest first. The constructor adds to it, the destructor takes
// out, and gimg_IsValid accepts a handle only if it is found here.
static GImage* s_images = nullptr;
// The last public call: where it came from and the handle it passed.
static const void* s_callerAddress = nullptr;
static const void* s_callerHandle = nullptr;
static int s_badHandleReports = 0;
static int s_setPixelsDepth = 0;

// Has to stay a macro: __builtin_return_address(0) gives the return address of the function it is
// expanded in, so it names the code that called the public function. Inside a helper function it
// would name the public function instead.
#define NOTE_CALLER(h)                                                                                       \
    do {                                                                                                     \
        s_callerAddress = __builtin_return_address(0);                                                       \
        s_callerHandle = (h);                                                                                \
    } while (0)

GImage::GImage()
{
    memset(&header, 0, sizeof header);
    hasTiles = 0;
    width = height = 0;
    frameHeight = 0;
    memset(tiles, 0, sizeof tiles);
    tilesAcross = tilesDown = 0;
    name[0] = 0;
    ghw_RegisterObject(&header, GOBJ_IMAGE);
    next = s_images;
    s_images = this;
}

// Also runs on an image without tiles, since it visits the whole array and cleared entries have
// nothing to free. The material goes before the texture because it holds a plain pointer to that
// texture.
void GImage::DestroyTiles()
{
    for (uint32_t k = 0; k < GIMG_MAX_TILES; k++) {
        // Stale handles (after Ghw.DestroyAllObjects) are simply dropped.
        if (GObjectHeader* m = ghw_RefGet(tiles[k].material)) gmat_Destroy((GMaterial*)m);
        if (GObjectHeader* t = ghw_RefGet(tiles[k].texture)) gtex_Destroy((GTexture*)t);
        tiles[k] = GImageTile {};
    }
    tilesAcross = tilesDown = 0;
    hasTiles = 0;
}

// Unlinking uses a pointer to the link itself, so the head and a middle entry are handled alike.
// Afterwards gimg_IsValid rejects the address without touching the freed memory.
GImage::~GImage()
{
    DestroyTiles();
    for (GImage** p = &s_images; *p; p = &(*p)->next)
        if (*p == this) {
            *p = next;
            break;
        }
    ghw_UnregisterObject(&header);
}

static void Report(const char* message)
{
    char text[512];
    str_Format(text, sizeof text, "%s\r\n%s\r\n\r\n%s%08X %08X", message,
        "QA - Please include the following data when reporting the problem",
        "Call stack: ", (unsigned)(uintptr_t)s_callerAddress, (unsigned)(uintptr_t)s_callerHandle);
    // A box cannot show over a full-screen device: give the screen back first.
    if (Ghw.m_pDevice && !Ghw.m_PresentParams.Windowed) Ghw.Reset();
    MessageBoxA(Ghw.m_PresentParams.hDeviceWindow, text, "RIra", MB_OK);
}

// The handle is only compared with list entries and never dereferenced, so a dangling pointer can
// be passed in. An unknown handle always gives false; only the message box stops after two, until
// gimg_ResetReports.
bool gimg_IsValid(GImage* image)
{
    if (!image) {
        Report("Application is trying to use a NULL GImage handle");
        return false;
    }
    for (GImage* i = s_images; i; i = i->next)
        if (i == image) return true;
    if (s_badHandleReports < 2) {
        s_badHandleReports++;
        Report("Application is trying to use an invalid GImage handle");
    }
    return false;
}

void gimg_ResetReports()
{
    s_badHandleReports = 0;
}

// Rounds up to a power of two, then cuts to the limit: 100 gives 128, 300 with a limit of 256
// gives 256, and 0 gives 1. A limit of 0 or less means no limit. The loop stops at 0x80000000
// because one more shift would turn p into 0 and never end.
static uint32_t PowerOfTwo(uint32_t v, int32_t limit)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    if (limit > 0 && p > (uint32_t)limit) p = (uint32_t)limit;
    return p ? p : 1;
}

void gimg_TileSize(uint32_t width, uint32_t height, uint32_t* tileWidth, uint32_t* tileHeight)
{
    GhwCaps caps;
    // Cleared first so that a capability word ghw_GetCaps leaves alone reads as 0, which
    // PowerOfTwo takes as no limit.
    memset(&caps, 0, sizeof caps);
    ghw_GetCaps(&caps);
    *tileWidth = PowerOfTwo(width, caps.word[GHWCAP_MAXTEXWIDTH]);
    *tileHeight = PowerOfTwo(height, caps.word[GHWCAP_MAXTEXHEIGHT]);
}

int GImage::SetPixels(
    const uint32_t* pixels, uint32_t w, uint32_t h, uint32_t materialFlags, uint32_t textureFlags)
{
    // Counts calls in progress, and a nested one is only logged, not refused. Every return path
    // below has to lower it again, or all later calls would be logged as nested.
    if (++s_setPixelsDepth > 1) ghw_Log("GImage semaphore error!!\n");
    if (!gimg_IsValid(this)) {
        s_setPixelsDepth--;
        return -1;
    }
    // The old tiles go before the new picture is checked, so a refused picture leaves the image
    // empty and the draw methods return -1.
    if (hasTiles) DestroyTiles();
    uint32_t tw, th;
    gimg_TileSize(w, h, &tw, &th);
    // Rounded-up division, in 64 bits so that neither the sum nor the product wraps. With a 256
    // limit, a 300x200 picture gets 256x256 tiles, 2 across and 1 down. A width or height of 0
    // gives no tiles, which is accepted here but turned away by Drawable.
    const uint64_t across = ((uint64_t)w + tw - 1) / tw, down = ((uint64_t)h + th - 1) / th;
    // The record holds 32 tiles; a bigger picture is refused whole.
    if (!pixels || across * down > GIMG_MAX_TILES) {
        ghw_LogFormat("GImage::SetPixels()   %ux%u needs more than %d tiles\n", w, h, GIMG_MAX_TILES);
        s_setPixelsDepth--;
        return -1;
    }
    hasTiles = 1;
    width = w;
    height = h;
    tilesAcross = (uint32_t)across;
    tilesDown = (uint32_t)down;
    uint32_t k = 0;
    for (uint32_t r = 0; r < tilesDown; r++)
        for (uint32_t c = 0; c < tilesAcross; c++, k++) {
            std::vector<uint32_t> tile;
            // A tile starts as all zero pixels, so the part beyond the picture's right or bottom
            // edge holds 0 rather than leftovers.
            tile.assign((size_t)tw * th, 0u);
            // The used part is a full tile except in the last column or row: a width of 300 in
            // tiles of 256 gives 256, then 300 - 256 = 44.
            const uint32_t uw = (w - c * tw) < tw ? (w - c * tw) : tw;
            const uint32_t uh = (h - r * th) < th ? (h - r * th) : th;
            for (uint32_t y = 0; y < uh; y++)
                memcpy(&tile[(size_t)y * tw], pixels + (size_t)(r * th + y) * w + (size_t)c * tw, uw * 4u);
            char texName[GTEX_NAME_SIZE];
            // The image address and tile number together keep names distinct among the tiles of
            // all live images.
            str_Format(texName, sizeof texName, "GIMG:%p:%ld", (void*)this, (long)k);
            GTexture* t = gtex_CreateFromPixels(
                texName, tile.data(), (int32_t)tw, (int32_t)th, 0, textureFlags | GTEX_CLAMP);
            // A tile whose texture or material cannot be made does not stop the loop. The call
            // still returns 0, and the tile keeps its place in the grid.
            GMaterial* m = t ? gmat_Create(t, materialFlags) : nullptr;
            tiles[k] = GImageTile { tw, th, uw, uh, ghw_MakeRef(t ? &t->header : nullptr),
                ghw_MakeRef(m ? &m->header : nullptr) };
        }
    frameHeight = 0;
    s_setPixelsDepth--;
    return 0;
}

// A true result also means width and height are not 0, because a zero size gives zero tiles; the
// divisions in Draw and DrawFrame rely on that.
static bool Drawable(GImage* image)
{
    return gimg_IsValid(image) && image->hasTiles && image->tilesAcross && image->tilesDown;
}

int GImage::Draw(const int32_t* rect, uint32_t colour)
{
    if (!Drawable(this) || !rect) return -1;
    ghw_SetDrawColor(colour);
    // Screen pixels per picture pixel. A 300 wide picture in a 600 wide rectangle has sx = 2, so
    // tiles using 256 and 44 pixels cover 512 and 88 screen pixels.
    const float sx = (float)(rect[2] - rect[0]) / (float)width,
                sy = (float)(rect[3] - rect[1]) / (float)height;
    float y = (float)rect[1];
    for (uint32_t r = 0; r < tilesDown; r++) {
        const GImageTile& first = tiles[r * tilesAcross];
        const float bottom = y + (float)first.usedHeight * sy;
        float x = (float)rect[0];
        for (uint32_t c = 0; c < tilesAcross; c++) {
            const GImageTile& t = tiles[r * tilesAcross + c];
            const float right = x + (float)t.usedWidth * sx;
            // Both ends are shifted by half a texel because Direct3D 8 puts pixel centres on whole
            // coordinates; without it an unscaled picture would be sampled between texels and
            // blur.
            const float u0 = 0.5f / (float)t.width, v0 = 0.5f / (float)t.height;
            const float tex[4] = { u0, v0, u0 + (float)t.usedWidth / (float)t.width,
                v0 + (float)t.usedHeight / (float)t.height };
            const float scr[4] = { x, y, right, bottom };
            if (GObjectHeader* m = ghw_RefGet(t.material)) {
                gmat_Select((GMaterial*)m, 0);
                gdraw_TexturedRect(tex, scr);
            }
            // The next tile starts at the very value this one ended on, so no rounding gap opens
            // between them. It advances for a skipped tile too, which keeps the others in place.
            x = right;
        }
        y = bottom;
    }
    return 0;
}

// The tile row holding frame `frame`: its index and start; RIRA_E_RANGE for a
// frame outside the image, -1 without such a row.
static int SelectFrame(
    const GImage* im, int32_t frame, uint32_t* row, float* rowStart, float* top, float* bottom)
{
    // Frames are stacked from the top down. With frameHeight 64, frame 5 covers rows 320 to 384;
    // in tiles of 256 that is tile row 1 with rowStart 256, so callers read from 64 to 128 inside
    // the tile.
    const int64_t t = (int64_t)frame * im->frameHeight, b = (int64_t)(frame + 1) * im->frameHeight;
    if (t < 0 || b > (int64_t)im->height) return RIRA_E_RANGE;
    int64_t start = 0;
    for (uint32_t r = 0; r < im->tilesDown; r++) {
        const int64_t h = im->tiles[r * im->tilesAcross].usedHeight;
        if (t >= start && t < start + h) {
            *row = r;
            *rowStart = (float)start;
            *top = (float)t;
            *bottom = (float)b;
            return 0;
        }
        start += h;
    }
    return -1;
}

int GImage::DrawFrame(const int32_t* rect, uint32_t colour, int32_t frame)
{
    if (!Drawable(this) || !rect) return -1;
    ghw_SetDrawColor(colour);
    const float sx = (float)(rect[2] - rect[0]) / (float)width;
    uint32_t row;
    float rowStart, top, bottom;
    if (int e = SelectFrame(this, frame, &row, &rowStart, &top, &bottom)) return e;
    float x = (float)rect[0];
    for (uint32_t c = 0; c < tilesAcross; c++) {
        const GImageTile& t = tiles[row * tilesAcross + c];
        const float right = x + (float)t.usedWidth * sx;
        const float u0 = 0.5f / (float)t.width, hv = 0.5f / (float)t.height;
        // The frame edges are made relative to the tile row and divided by the full tile height,
        // not the used height, because texture coordinates span the padding as well.
        const float tex[4] = { u0, (top - rowStart) / (float)t.height + hv,
            u0 + (float)t.usedWidth / (float)t.width, (bottom - rowStart) / (float)t.height + hv };
        const float scr[4] = { x, (float)rect[1], right, (float)rect[3] };
        if (GObjectHeader* m = ghw_RefGet(t.material)) {
            gmat_Select((GMaterial*)m, 0);
            gdraw_TexturedRect(tex, scr);
        }
        x = right;
    }
    return 0;
}

int GImage::DrawQuad(const float* quad, uint32_t colour, int32_t frame)
{
    if (!Drawable(this) || !quad) return -1;
    ghw_SetDrawColor(colour);
    uint32_t row;
    float rowStart, top, bottom;
    if (int e = SelectFrame(this, frame, &row, &rowStart, &top, &bottom)) return e;
    const float z = GhwDrawSettings.drawDepth;
    for (uint32_t c = 0; c < tilesAcross; c++) {
        const GImageTile& t = tiles[row * tilesAcross + c];
        GObjectHeader* m = ghw_RefGet(t.material);
        if (!m) continue;
        const float u0 = 0.5f / (float)t.width, u1 = u0 + (float)t.usedWidth / (float)t.width;
        const float hv = 0.5f / (float)t.height;
        const float v0 = (top - rowStart) / (float)t.height + hv,
                    v1 = (bottom - rowStart) / (float)t.height + hv;
        // Room for the four corners and what clipping two triangles appends.
        GScreenVertex v[4 + 2 * 8];
        const float uv[4][2] = { { u0, v0 }, { u1, v0 }, { u1, v1 }, { u0, v1 } };
        // Corners are already in screen space, so the reciprocal w is 1. The colour is written
        // into each vertex, and both texture coordinate sets get the same values.
        for (int i = 0; i < 4; i++)
            v[i] = GScreenVertex { quad[2 * i], quad[2 * i + 1], z, 1.0f, colour, 0xFF000000u, uv[i][0],
                uv[i][1], uv[i][0], uv[i][1] };
        // Shared by both triangles and not reset between them: vertices appended while clipping
        // the first stay in v, and those of the second go after them.
        int32_t count = 4;
        gmat_Select((GMaterial*)m, 0);
        static const uint16_t tris[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
        for (const auto& tri : tris) {
            uint16_t idx[GDRAW_CLIP_POLY];
            const int n = gdraw_ClipTriangle(v, &count, tri, idx, 4);
            // A result of 0 or less leaves nothing to draw. Otherwise the clipped polygon is sent
            // as a fan, which suits a convex shape given in order.
            if (n > 0) gdraw_IndexedPrimitive(D3DPT_TRIANGLEFAN, v, count, idx, n);
        }
    }
    return 0;
}

// ---- public calls ---------------------------------------------------------------------------------

GImage* gimg_Create()
{
    NOTE_CALLER(nullptr);
    return new GImage();
}

// Only records the caller and the handle, so code that uses GImage methods directly can make a
// later report point to itself.
int gimg_NoteCaller(GImage* image)
{
    NOTE_CALLER(image);
    return 0;
}

int gimg_Destroy(GImage* image)
{
    NOTE_CALLER(image);
    if (!gimg_IsValid(image)) return -1;
    delete image;
    return 0;
}

int gimg_DestroyAll()
{
    NOTE_CALLER(nullptr);
    // Each delete unlinks the head in the destructor, which is what moves this loop on and ends
    // it.
    while (s_images)
        delete s_images;
    return 0;
}

int gimg_SetPixels(GImage* image, const uint32_t* pixels, uint32_t width, uint32_t height,
    uint32_t materialFlags, uint32_t textureFlags)
{
    NOTE_CALLER(image);
    if (!gimg_IsValid(image)) return -1;
    return image->SetPixels(pixels, width, height, materialFlags, textureFlags);
}

int gimg_SetPixelsFrames(GImage* image, const uint32_t* pixels, uint32_t width, uint32_t height,
    int32_t frameHeight, uint32_t materialFlags, uint32_t textureFlags)
{
    NOTE_CALLER(image);
    if (!gimg_IsValid(image)) return -1;
    int r = image->SetPixels(pixels, width, height, materialFlags, textureFlags);
    // Has to follow SetPixels, which sets frameHeight back to 0. It is stored even when SetPixels
    // failed, but then there are no tiles to draw.
    image->frameHeight = frameHeight;
    return r;
}

int gimg_Draw(GImage* image, const int32_t* rect, uint32_t colour)
{
    NOTE_CALLER(image);
    return gimg_IsValid(image) ? image->Draw(rect, colour) : -1;
}

int gimg_DrawFrame(GImage* image, const int32_t* rect, uint32_t colour, int32_t frame)
{
    NOTE_CALLER(image);
    return gimg_IsValid(image) ? image->DrawFrame(rect, colour, frame) : -1;
}

int gimg_DrawQuad(GImage* image, const float* quad, uint32_t colour, int32_t frame)
{
    NOTE_CALLER(image);
    return gimg_IsValid(image) ? image->DrawQuad(quad, colour, frame) : -1;
}

void gimg_LogAll()
{
    for (GImage* i = s_images; i; i = i->next)
        ghw_LogFormat("GImage:  %08x   %ldx%ld  %ld  %s\n", (unsigned)(uintptr_t)i, (long)i->width,
            (long)i->height, (long)i->frameHeight, i->name);
}

// Start of a walk over all live images through next, newest first; null when there are none.
GImage* gimg_First()
{
    return s_images;
}
