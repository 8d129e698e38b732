/*
 * Loads font files into GFont objects, frees them, and draws text into a caller's pixel array
 * instead of onto the screen. Both loaders go through one helper and differ in whether the font
 * keeps its loaded pages. Composing lends the font a temporary buffer as its memory target for a
 * single draw call and then copies the result back, so the font must not be drawing elsewhere
 * meanwhile.
 */
#include "hud/hudfont.h"

#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/svclog.h"
#include "gfx/gfont.h"
#include "hud/hud.h"

static GFont* LoadFont(const char* fileName, int keepPages)
{
    int32_t size = 0;
    void* data = fileName ? file_LoadFileSizedEx(fileName, &size) : nullptr;
    if (!data) return nullptr;
    GFont* f = gfont_Create();
    if (f) {
        f->keepLoadedPages = keepPages;
        // A negative size is passed as 0, since the cast to size_t would turn it into a huge
        // length.
        if (gfont_LoadFnt(f, data, (size_t)(size > 0 ? size : 0)) != 0) {
            gfont_Destroy(f);
            f = nullptr;
        }
    }
    mem_Free(data);
    return f;
}

void hud_FreeMemoryFont(GFont* font)
{
    if (!font) return;
    gfont_ReleasePages(font);
    gfont_Destroy(font);
}

int hud_FontLoad(HudFont* font, const char* fileName, int32_t scale)
{
    if (!font) return -1;
    hud_FontFree(font);
    font->scaleX = font->scaleY = (float)scale / 65536.0f;
    font->font = LoadFont(fileName, 0);
    return font->font ? 0 : -1;
}

void hud_FontFree(HudFont* font)
{
    if (!font) return;
    hud_FreeMemoryFont(font->font);
    *font = HudFont {};
}

GFont* hud_LoadMemoryFont(const char* fileName, int32_t tabWidth)
{
    GFont* f = LoadFont(fileName, 1);
    if (f) gfont_SetTabWidth(f, tabWidth);
    return f;
}

int hud_ComposeText(const char* text, GFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom,
    int32_t type, uint32_t* pixels, int32_t width, int32_t height)
{
    svclog_Add("hud_ComposeText %d", type);
    if (!text || !font || !pixels || width <= 0 || height <= 0) return -1;
    // The box, cut to the picture.
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > width) right = width;
    if (bottom > height) bottom = height;
    // A box wholly outside the picture is empty after the cut: left 700 in a picture 640 wide
    // leaves right at 640.
    if (right <= left || bottom <= top) return -1;
    const int32_t bw = right - left, bh = bottom - top;
    // The font draws into a copy of the box, which keeps every glyph inside it.
    std::vector<uint32_t> box((size_t)bw * (size_t)bh);
    for (int32_t y = 0; y < bh; y++)
        memcpy(&box[(size_t)y * (size_t)bw], &pixels[(size_t)(top + y) * (size_t)width + (size_t)left],
            (size_t)bw * sizeof(uint32_t));
    font->memTarget = box.data();
    font->memTargetStride = bw;
    font->memTargetHeight = bh;
    float x = 0.0f;
    uint32_t flags = 0;
    if (type == HUD_COMPOSE_CENTRE) {
        x = (float)bw * 0.5f;
        flags = GFONT_CENTRE;
    } else if (type == HUD_COMPOSE_RIGHT) {
        x = (float)bw;
        flags = GFONT_RIGHT;
    }
    font->DrawTextToBuffer(x, 0.0f, 0xFFFFFFFFu, text, flags, nullptr);
    // The target points into the local vector, which is gone after the return, so it has to be
    // cleared here.
    font->memTarget = nullptr;
    font->memTargetStride = font->memTargetHeight = 0;
    for (int32_t y = 0; y < bh; y++)
        memcpy(&pixels[(size_t)(top + y) * (size_t)width + (size_t)left], &box[(size_t)y * (size_t)bw],
            (size_t)bw * sizeof(uint32_t));
    return 0;
}
