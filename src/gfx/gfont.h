// Bitmap fonts: up to 16 glyph pages of 256 x 256 texels, each a GTexture
// with its material, and one glyph record per code 32 to 255. A font is filled
// from an "FNT0" image in memory or rasterised from a system face; it
// measures and draws single-byte text with tabs, newlines, alignment, bold,
// italic, underline, colours and angle-bracket markup, on the screen as
// textured triangles or into a 32-bit memory image.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/ghw.h"

struct GTexture;
struct GMaterial;

enum
{
    GFONT_PAGES = 16,
    GFONT_FIRST_CODE = 32,
    GFONT_GLYPHS = 224,
    GFONT_PAGE_SIDE = 256,
    GFONT_FACE_SIZE = 80,
    FNT0_GLYPH_BYTES = 20,
    FNT0_HEADER_BYTES = 32,
    FNT0_GLYPHS_OFFSET = 32,
    FNT0_PAGES_OFFSET = 32 + GFONT_GLYPHS * FNT0_GLYPH_BYTES, // 4512
    FNT0_PAGE_BYTES = GFONT_PAGE_SIDE * GFONT_PAGE_SIDE * 4,
    GFONT_GLYPH_BATCH = 384, // vertices: 64 glyph quads
    GFONT_LINE_BATCH = 128,
};

// Draw flags.
enum : uint32_t
{
    GFONT_CENTRE = 0x1,
    GFONT_RIGHT = 0x2,
    GFONT_DEPTHTEST = 0x4,
    GFONT_BOLD = 0x10,
    GFONT_ITALIC = 0x20,
    GFONT_UNDERLINE = 0x40,
    GFONT_NOMARKUP = 0x100,
};

// Raster flags.
enum : uint32_t
{
    GFONT_R_BOLD = 0x1,
    GFONT_R_ITALIC = 0x2,
    GFONT_R_THICK = 0x4,
    GFONT_R_HALO = 0x8,
    GFONT_R_KEEP = 0x100,
};

// Fractions of the page side (texel = fraction x 256).
struct GlyphRecord
{
    uint32_t page;
    float left, top, right, bottom;
};

// The style a text is drawn in; callers that draw a text in pieces pass one.
struct MarkupState
{
    uint8_t bold;
    uint8_t underline;
    uint8_t italic;
    uint8_t markupOff;
    uint32_t colour; // ARGB
    uint32_t savedColour; // what the "o" colour code restores
    int32_t tabWidth; // pixels
};

struct GFont
{
    GObjectHeader header;
    char faceName[GFONT_FACE_SIZE];
    int32_t size; // twice the point size of a rasterised font; 0 otherwise
    uint32_t rasterFlags;
    // Held by serial so that a font left alive across Ghw.DestroyAllObjects
    // draws nothing instead of touching freed pages.
    GObjRef pageTextures[GFONT_PAGES];
    GObjRef pageMaterials[GFONT_PAGES];
    uint32_t* rasterPages[GFONT_PAGES];
    uint32_t* loadedPages[GFONT_PAGES];
    int32_t pageCount;
    int32_t spacing; // extra advance in page texels
    int32_t tabWidth; // never negative; 0 makes a tab a space
    GlyphRecord glyphs[GFONT_GLYPHS];
    float scale;
    int32_t keepLoadedPages;
    uint32_t* memTarget; // DrawTextToBuffer draws here
    int32_t memTargetStride; // pixels per row
    int32_t memTargetHeight; // rows; nothing is written outside them
    uint32_t lastColour;
    MarkupState lastState;
    GFont* next;

    GFont();
    ~GFont();
    GFont(const GFont&) = delete;
    GFont& operator=(const GFont&) = delete;

    int LoadFnt(const void* data, size_t size);
    // 0, or E_FAIL (0x80004005) when no font of that face can be made (the old
    // pages are released by then).
    int32_t InitFromSystemFont(const char* face, int32_t pointSize, uint32_t flags);
    int ReleasePages();
    int GetGlyphSize(int code, int32_t out[2]) const;
    int MeasureText(const char* text, int32_t out[2], const MarkupState* state) const;
    int DrawText(float x, float y, uint32_t colour, const char* text, float sx, float sy, uint32_t flags,
        float z, MarkupState* state);
    int DrawTextToBuffer(
        float x, float y, uint32_t colour, const char* text, uint32_t flags, MarkupState* state);
    void BlendGlyph(int32_t x, int32_t y, uint32_t colour, const GlyphRecord& glyph);
    // Turns a finished 1024 x 1024 sheet into the next page (rasteriser).
    void FinishPage(uint32_t* sheet);

    GTexture* PageTexture(int page) const;
    GMaterial* PageMaterial(int page) const;
    // Glyph of a code 32 to 255, else NULL.
    const GlyphRecord* Glyph(int code) const;
    // The state after a draw becomes the font's last state (and the caller's).
    void KeepFinalState(const MarkupState& s, MarkupState* state);
    // Makes page `page` from 256 x 256 pixels (texture, material, copies).
    int MakePage(int page, const uint32_t* pixels, int keepLoaded);
};

// The character at text[*position] must be '<'; on success *position is the
// index of the closing '>' and the state holds the tag's changes. A text that
// ends inside the tag fails (-1) and changes nothing. `end` bounds the text
// (NULL: up to its terminator).
int gfont_ParseMarkup(const char* text, const char* end, int32_t* position, MarkupState* state);

GFont* gfont_Create();
int gfont_Destroy(GFont* font);
// 0; -1 for a wrong magic or a malformed file (the font is not changed then).
int gfont_LoadFnt(GFont* font, const void* data, size_t size);
int gfont_ReleasePages(GFont* font);
int gfont_SetTabWidth(GFont* font, int32_t width);
int gfont_GetGlyphSize(GFont* font, int code, int32_t out[2]);
int gfont_MeasureText(GFont* font, const char* text, int32_t out[2], const MarkupState* state);
int gfont_DrawText(
    GFont* font, float x, float y, uint32_t colour, const char* text, float sx, float sy, uint32_t flags);
GFont* gfont_First();
// Destroys every font (pages first).
void gfont_DestroyAll();

// Checks an FNT0 image without making anything: 0 when it would load, else
// -1 with a reason in `why` (may be NULL).
int gfont_CheckFnt(const void* data, size_t size, const char** why);
// Writes an FNT0 image of the font's glyph records and page pixels (the
// rasterised or loaded page copies; a page without a copy is written
// transparent black). Returns the bytes written, or -1 when `cap` is too
// small or the font has no pages.
int64_t gfont_WriteFnt(const GFont* font, uint32_t sizeValue, uint8_t* out, size_t cap);
// Bytes an FNT0 image of `pages` pages takes.
size_t gfont_FntBytes(int32_t pages);

// Image steps of the rasteriser: one dilation pass over a side x side sheet,
// and the reduction of a 2 outSide square to outSide (grey from the blue
// bytes, alpha averaged).
void gfont_Dilate(uint32_t* sheet, int32_t side, int passes);
void gfont_HalveGrey(uint32_t* out, const uint32_t* in, int32_t outSide);
