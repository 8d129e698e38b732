// The font rasteriser's platform side: system faces found through
// fontconfig (the Windows face names resolve to metric-compatible free
// fonts) and drawn with FreeType, antialiased, white on black, into a 32-bit
// sheet, as the Windows font calls did into a DIB section.
#pragma once
#include <cstdint>

struct PlatformFont;

// height < 0: the character height in pixels (the em size), as a Windows
// font height; > 0: the cell height. weight 400 or 700. NULL when no face of
// that name can be found or opened; `error` (may be NULL) then says why.
PlatformFont* fonts_Create(const char* face, int32_t height, int32_t weight, int italic, const char** error);
void fonts_Destroy(PlatformFont* font);
// The file fontconfig chose for the font.
const char* fonts_FileName(const PlatformFont* font);
// Width (advance) and height (ascent + descent) of one ANSI character, in pixels.
void fonts_TextExtent(PlatformFont* font, uint8_t code, int32_t* cx, int32_t* cy);
// Fills the character's cell (its extent at (x, y)) black, then draws the
// character with its cell's top-left at (x, y): grey in blue, green and red,
// alpha 0. Pixels outside the sheet of side x side are not touched.
void fonts_DrawChar(PlatformFont* font, uint8_t code, uint32_t* sheet, int32_t side, int32_t x, int32_t y);
