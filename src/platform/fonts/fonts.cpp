/*
 * Finds a system font file for a face name, opens it at a pixel size and paints single
 * Windows-1252 characters into a square sheet. fonts_Create takes the file and face index from
 * FindFace, then fixes the ascent and descent that later place each glyph. Measuring and drawing
 * both turn the byte into a code point with ToUnicode and load its glyph into the face's one glyph
 * slot, so a load replaces the glyph before it. The code page table and the fontconfig start are
 * shared by all fonts and made on first use.
 */
#include "platform/fonts/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>

struct PlatformFont
{
    // Each font has a library of its own, so fonts can be destroyed in any order.
    FT_Library lib;
    FT_Face face;
    std::string file;
    int32_t ascent; // pixels
    int32_t descent;
};

// The ANSI code page (Windows-1252) as Unicode, through the C library's
// converter: 0 for the bytes the code page leaves undefined.
static uint32_t ToUnicode(uint8_t code)
{
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        iconv_t cd = iconv_open("UTF-32LE", "CP1252");
        for (int c = 0; c < 256; c++) {
            // ASCII maps to itself without the converter, so it still works when iconv_open fails;
            // the upper half then stays 0.
            table[c] = c < 128 ? (uint32_t)c : 0;
            if (c < 128 || cd == (iconv_t)-1) continue;
            char in[1] = { (char)c };
            uint8_t out[4] = { 0, 0, 0, 0 };
            char* ip = in;
            char* op = (char*)out;
            size_t il = 1, ol = 4;
            // ol == 0 asks for exactly one 4-byte unit: 0x80, the euro sign, gives AC 20 00 00,
            // which is put together as 0x20AC.
            if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 0)
                table[c] = (uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16
                    | (uint32_t)out[3] << 24;
            // Back to the initial state, so a byte that failed cannot affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        if (cd != (iconv_t)-1) iconv_close(cd);
        built = true;
    }
    return table[code];
}

static bool FindFace(const char* face, int32_t weight, int italic, std::string* file, int* index)
{
    static bool started = false;
    if (!started) {
        if (!FcInit()) return false;
        // Fontconfig keeps its configuration for the whole run; hand it back at exit.
        atexit(FcFini);
        // Set only after success, so a failed FcInit is tried again on the next call.
        started = true;
    }
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)face);
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: the first applies the configured aliases, the
    // second fills in what the pattern leaves unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        *file = (const char*)path;
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    // The path belongs to the match, so it had to be copied before this.
    FcPatternDestroy(match);
    return ok;
}

PlatformFont* fonts_Create(const char* face, int32_t height, int32_t weight, int italic, const char** error)
{
    const char* dummy;
    if (!error) error = &dummy;
    if (!face || !face[0] || height == 0) {
        *error = "no face name or size";
        return nullptr;
    }
    std::string file;
    int index = 0;
    if (!FindFace(face, weight, italic, &file, &index)) {
        *error = "fontconfig found no font for the face (install fonts-liberation)";
        return nullptr;
    }
    PlatformFont* f = new PlatformFont();
    f->file = file;
    if (FT_Init_FreeType(&f->lib) != 0) {
        delete f;
        *error = "FreeType did not start";
        return nullptr;
    }
    if (FT_New_Face(f->lib, file.c_str(), index, &f->face) != 0) {
        FT_Done_FreeType(f->lib);
        delete f;
        *error = "the font file fontconfig chose cannot be opened";
        return nullptr;
    }
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    // A negative height is the em size; a positive one the whole cell
    // (ascent + descent), as Windows font heights are.
    int32_t px = height < 0 ? -height : height;
    // The descender is negative, so the difference is the cell in font units. Height 20 with 2048
    // units per em, ascender 1854 and descender -434 gives 20 * 2048 / 2288 = 17.
    if (height > 0 && f->face->units_per_EM > 0 && f->face->ascender - f->face->descender > 0)
        px = (int32_t)((int64_t)px * f->face->units_per_EM / (f->face->ascender - f->face->descender));
    if (px < 1) px = 1;
    FT_Set_Pixel_Sizes(f->face, 0, (FT_UInt)px);
    // Metrics are in 1/64 pixel and are rounded up so the cell does not cut the glyphs: 912 (14.25
    // pixels) gives 15.
    f->ascent = (int32_t)((f->face->size->metrics.ascender + 63) >> 6);
    f->descent = (int32_t)((-f->face->size->metrics.descender + 63) >> 6);
    *error = "";
    return f;
}

void fonts_Destroy(PlatformFont* font)
{
    if (!font) return;
    // The face goes first, since it belongs to the library.
    FT_Done_Face(font->face);
    FT_Done_FreeType(font->lib);
    delete font;
}

const char* fonts_FileName(const PlatformFont* font)
{
    return font ? font->file.c_str() : "";
}

void fonts_TextExtent(PlatformFont* font, uint8_t code, int32_t* cx, int32_t* cy)
{
    *cx = 0;
    *cy = font ? font->ascent + font->descent : 0;
    uint32_t u = ToUnicode(code);
    if (!font || !u) return;
    FT_UInt gi = FT_Get_Char_Index(font->face, u);
    // The advance is rounded to the nearest pixel: 480 (7.5) gives 8. A failed load leaves the
    // width 0.
    if (FT_Load_Glyph(font->face, gi, FT_LOAD_DEFAULT) == 0)
        *cx = (int32_t)((font->face->glyph->advance.x + 32) >> 6);
}

void fonts_DrawChar(PlatformFont* font, uint8_t code, uint32_t* sheet, int32_t side, int32_t x, int32_t y)
{
    if (!font || !sheet) return;
    int32_t cx, cy;
    fonts_TextExtent(font, code, &cx, &cy);
    for (int32_t j = 0; j < cy; j++)
        for (int32_t i = 0; i < cx; i++)
            if (x + i >= 0 && x + i < side && y + j >= 0 && y + j < side)
                sheet[(size_t)(y + j) * (size_t)side + (size_t)(x + i)] = 0;
    uint32_t u = ToUnicode(code);
    if (!u) return;
    FT_UInt gi = FT_Get_Char_Index(font->face, u);
    if (FT_Load_Glyph(font->face, gi, FT_LOAD_DEFAULT) != 0
        || FT_Render_Glyph(font->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_GlyphSlot g = font->face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // The loop below reads one coverage byte a pixel; other bitmap formats leave just the black
    // cell.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    // bitmap_top counts up from the baseline, which lies at y + ascent: y 10, ascent 15 and top 11
    // start the bitmap at row 14.
    const int32_t ox = x + g->bitmap_left, oy = y + font->ascent - g->bitmap_top;
    for (int32_t j = 0; j < (int32_t)bm.rows; j++) {
        const int32_t ty = oy + j;
        if (ty < 0 || ty >= side) continue;
        const uint8_t* row = bm.buffer + (ptrdiff_t)j * bm.pitch;
        for (int32_t i = 0; i < (int32_t)bm.width; i++) {
            const int32_t tx = ox + i;
            if (tx < 0 || tx >= side || !row[i]) continue;
            uint32_t& p = sheet[(size_t)ty * (size_t)side + (size_t)tx];
            uint32_t v = row[i], old = p & 0xFF;
            // Ink can overhang the cell onto a neighbour, so the brighter value stays.
            if (v > old) p = (v << 16) | (v << 8) | v;
        }
    }
}
