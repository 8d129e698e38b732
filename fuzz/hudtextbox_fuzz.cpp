// HUD text boxes and word-wrapping: any text in any box, scaled or raw, with
// any alignment, paging and indents, is laid out to its end or to the box's
// bottom without reading past the text, looping or failing. The input is 8
// bytes of box (width, height, scale, align, skip lines, indents) and the text.
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "gfx/gfont.h"
#include "hud/hud.h"
#include "hud/hudtext.h"

// A font of glyphs 0 to 15 pixels wide by code and 12 high, made in memory:
// the layout only measures it (there is no device to draw on).
static GFont* TestFont()
{
    static GFont* font = nullptr;
    if (font) return font;
    font = gfont_Create();
    font->spacing = 1;
    for (int i = 0; i < GFONT_GLYPHS; i++) {
        const float w = (float)((i * 7) % 16);
        font->glyphs[i] = GlyphRecord { 0, 0, 0, w / 256, 12.0f / 256 };
    }
    gfont_SetTabWidth(font, 20);
    return font;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each character is measured with the line before it: keep texts short.
    if (size < 8 || size > 4096) return 0;
    GFont* f = TestFont();
    const int32_t width = (int32_t)data[0] * 2 - 16; // nothing, negative and wide boxes too
    const int32_t height = (int32_t)data[1];
    const float scale = (float)(data[2] % 8 + 1) / 4.0f;
    const int32_t align = data[3] % 8;
    const int32_t skip = (int8_t)data[4];
    const int32_t indentFirst = data[5] & 1, indentFollowing = data[5] & 2;
    std::vector<char> text(data + 8, data + size);
    text.push_back(0);

    HudFont hf { f, scale, scale };
    const std::vector<char> before = text;
    hud_DrawTextBox(text.data(), &hf, 10, 20, 10 + width, 20 + height, align, 0xFFFFFFFFu, skip);
    hud_DrawTextBoxRaw(text.data(), f, 10, 20, 10 + width, 20 + height, align, 0x80FF8040u, skip, indentFirst,
        indentFollowing);
    if (text != before) __builtin_trap(); // the boxes leave the text as it was

    // Wrapping: the pieces it makes stay inside the text.
    const int32_t lines = hud_WrapText(&hf, text.data(), width, 0);
    if (lines < 1 || (size_t)lines > text.size()) __builtin_trap();
    hud_TextWidth(text.data(), &hf);
    return 0;
}
