// FNT0 fonts: any bytes are refused or loaded, and a loaded font measures
// and draws text into a small memory image without leaving it.
#include <vector>

#include "fuzz_target.h"
#include "gfx/gfont.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (5u << 20)) return 0;
    GFont* font = gfont_Create();
    font->keepLoadedPages = 1;
    if (gfont_LoadFnt(font, data, size) == 0) {
        int32_t m[2];
        const char* text = "A\tb<b>c<c00FF00>\xe9<u>W\nx<t40>\ty\x80<";
        gfont_SetTabWidth(font, 24);
        font->MeasureText(text, m, nullptr);
        for (int code = 0; code < 256; code++)
            font->GetGlyphSize(code, m);
        std::vector<uint32_t> target(40 * 20, 0);
        font->memTarget = target.data();
        font->memTargetStride = 40;
        font->memTargetHeight = 20;
        font->DrawTextToBuffer(-3, 2, 0xFFFFFFFFu, text, GFONT_CENTRE, nullptr);
        font->DrawTextToBuffer(30, -8, 0xFF804020u, text, GFONT_RIGHT | GFONT_BOLD, nullptr);
    }
    gfont_ReleasePages(font);
    gfont_Destroy(font);
    return 0;
}
