/*
 * Holds bitmap fonts, loads and writes them as FNT0 data, and measures and draws text with markup
 * tags. LoadFnt checks the data, reads the glyph records and turns each page image into a texture
 * and material. Drawing walks the whole text once for each page, so that one pass batches the
 * glyphs of one material; each pass starts from the same markup state, and the state the last one
 * ends with is kept. DrawTextToBuffer makes the same walk but blends into memTarget from the
 * loadedPages copies, so keepLoadedPages has to be set before loading.
 */
#include "gfx/gfont.h"

#include "core/mathrender.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"

static GFont* s_fonts = nullptr;

static const uint32_t PAGE_TEXTURE_FLAGS = GTEX_CLAMP | GTEX_ONELEVEL | GTEX_ALPHA4; // 0x140001
static const uint32_t PAGE_MATERIAL_FLAGS = 0x651;
// Half of one texel on a page 256 texels wide.
static const float HALF_TEXEL = 1.0f / 512.0f;

GFont::GFont()
{
    memset(&header, 0, sizeof header);
    faceName[0] = 0;
    size = 0;
    rasterFlags = 0;
    for (int i = 0; i < GFONT_PAGES; i++) {
        pageTextures[i] = GObjRef { nullptr, 0 };
        pageMaterials[i] = GObjRef { nullptr, 0 };
        rasterPages[i] = nullptr;
        loadedPages[i] = nullptr;
    }
    pageCount = 0;
    spacing = 0;
    tabWidth = 0;
    memset(glyphs, 0, sizeof glyphs);
    scale = 1.0f;
    keepLoadedPages = 0;
    memTarget = nullptr;
    memTargetStride = 0;
    memTargetHeight = 0;
    lastColour = 0;
    memset(&lastState, 0, sizeof lastState);
    // Registered and linked last, when the other fields already have their values.
    ghw_RegisterObject(&header, GOBJ_FONT);
    next = s_fonts;
    s_fonts = this;
}

// Only unlinks and unregisters. Page textures and materials need ReleasePages first, and the pixel
// copies are freed there or in gfont_Destroy.
GFont::~GFont()
{
    for (GFont** p = &s_fonts; *p; p = &(*p)->next)
        if (*p == this) {
            *p = next;
            break;
        }
    ghw_UnregisterObject(&header);
}

// Can be null for a valid page number too, so callers test the result.
GTexture* GFont::PageTexture(int page) const
{
    if (page < 0 || page >= GFONT_PAGES) return nullptr;
    return (GTexture*)ghw_RefGet(pageTextures[page]);
}

GMaterial* GFont::PageMaterial(int page) const
{
    if (page < 0 || page >= GFONT_PAGES) return nullptr;
    return (GMaterial*)ghw_RefGet(pageMaterials[page]);
}

// Null outside the table. Measure and WalkLine use the result untested because Skipped has already
// dropped the control codes.
const GlyphRecord* GFont::Glyph(int code) const
{
    if (code < GFONT_FIRST_CODE || code >= GFONT_FIRST_CODE + GFONT_GLYPHS) return nullptr;
    return &glyphs[code - GFONT_FIRST_CODE];
}

// The name joins the font's address and the page number, so live fonts don't share page textures.
// If the texture or material can't be made the references are empty and 0 is still returned;
// DrawText then draws nothing for that page.
int GFont::MakePage(int page, const uint32_t* pixels, int keepLoaded)
{
    if (page < 0 || page >= GFONT_PAGES) return -1;
    char name[GTEX_NAME_SIZE];
    str_Format(name, sizeof name, "GFONT%8llX:%02ld", (unsigned long long)(uintptr_t)this, (long)page);
    GTexture* t
        = gtex_CreateFromPixels(name, pixels, GFONT_PAGE_SIDE, GFONT_PAGE_SIDE, 0, PAGE_TEXTURE_FLAGS);
    GMaterial* m = t ? gmat_Create(t, PAGE_MATERIAL_FLAGS) : nullptr;
    pageTextures[page] = ghw_MakeRef(t ? &t->header : nullptr);
    pageMaterials[page] = ghw_MakeRef(m ? &m->header : nullptr);
    if (keepLoaded) {
        // An earlier copy is freed before the pointer is replaced.
        delete[] loadedPages[page];
        loadedPages[page] = new uint32_t[GFONT_PAGE_SIDE * GFONT_PAGE_SIDE];
        memcpy(loadedPages[page], pixels, sizeof(uint32_t) * GFONT_PAGE_SIDE * GFONT_PAGE_SIDE);
    }
    return 0;
}

// ---- FNT0 ----------------------------------------------------------------------------------

size_t gfont_FntBytes(int32_t pages)
{
    return (size_t)FNT0_PAGES_OFFSET + (size_t)(pages < 0 ? 0 : pages) * FNT0_PAGE_BYTES;
}

// Glyph edges are stored as fractions of the page side, so 0 to 1 covers the page; NaN and
// infinity fail too.
static bool FractionOk(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}

// Everything LoadFnt later reads by plain offsets is checked here, in an order where each test may
// rely on the one before. why always gets a text, empty on success.
int gfont_CheckFnt(const void* data, size_t size, const char** why)
{
    const char* dummy;
    if (!why) why = &dummy;
    ByteReader r = br_Make(data, data ? size : 0);
    char magic[4] = { 0, 0, 0, 0 };
    if (!data || !br_Bytes(&r, magic, 4) || memcmp(magic, "FNT0", 4) != 0) {
        *why = "not an FNT0 file";
        return -1;
    }
    uint32_t sizeValue = br_U32(&r);
    uint32_t pages = br_U32(&r);
    br_I32(&r);
    if (!br_Skip(&r, 16)) {
        *why = "header cut short";
        return -1;
    }
    // LoadFnt divides by this value to get the scale.
    if (sizeValue == 0) {
        *why = "size value 0";
        return -1;
    }
    // Tested while unsigned, so a huge count is refused before the cast to int32 in the size test
    // below.
    if (pages < 1 || pages > GFONT_PAGES) {
        *why = "page count outside 1 to 16";
        return -1;
    }
    if (size < gfont_FntBytes((int32_t)pages)) {
        *why = "file shorter than its pages";
        return -1;
    }
    for (int i = 0; i < GFONT_GLYPHS; i++) {
        uint32_t page = br_U32(&r);
        float l = br_F32(&r), t = br_F32(&r), rt = br_F32(&r), b = br_F32(&r);
        // Glyph pages later index the font's page arrays, so each must be one the data holds.
        if (page >= pages) {
            *why = "glyph on a page the file does not have";
            return -1;
        }
        if (!FractionOk(l) || !FractionOk(t) || !FractionOk(rt) || !FractionOk(b) || rt < l || b < t) {
            *why = "glyph rectangle outside its page";
            return -1;
        }
    }
    *why = "";
    return 0;
}

int GFont::LoadFnt(const void* data, size_t bytes)
{
    // Comes before ReleasePages, so data that fails the check leaves the loaded font as it was.
    if (gfont_CheckFnt(data, bytes, nullptr) != 0) return -1;
    // Pages are named after the font, so a second load would find the first
    // load's textures and keep showing their pixels: release them first.
    ReleasePages();
    const uint8_t* p = (const uint8_t*)data;
    uint32_t sizeValue = le_U32(p + 4);
    pageCount = (int32_t)le_U32(p + 8);
    spacing = le_I32(p + 12);
    for (int i = 0; i < GFONT_GLYPHS; i++) {
        const uint8_t* g = p + FNT0_GLYPHS_OFFSET + i * FNT0_GLYPH_BYTES;
        glyphs[i].page = le_U32(g);
        glyphs[i].left = le_F32(g + 4);
        glyphs[i].top = le_F32(g + 8);
        glyphs[i].right = le_F32(g + 12);
        glyphs[i].bottom = le_F32(g + 16);
    }
    // A size value of 800 gives scale 1, 640 gives 1.25 and 1600 gives 0.5.
    scale = 800.0f / (float)sizeValue;
    std::vector<uint32_t> pixels(GFONT_PAGE_SIDE * GFONT_PAGE_SIDE);
    for (int32_t page = 0; page < pageCount; page++) {
        const uint8_t* src = p + FNT0_PAGES_OFFSET + (size_t)page * FNT0_PAGE_BYTES;
        for (size_t k = 0; k < pixels.size(); k++)
            pixels[k] = le_U32(src + 4 * k);
        MakePage(page, pixels.data(), keepLoadedPages);
    }
    return 0;
}

// Returns the bytes written or -1. The caller supplies sizeValue, from which LoadFnt will work out
// the scale when it reads the data back.
int64_t gfont_WriteFnt(const GFont* font, uint32_t sizeValue, uint8_t* out, size_t cap)
{
    if (!font || font->pageCount < 1 || font->pageCount > GFONT_PAGES) return -1;
    size_t need = gfont_FntBytes(font->pageCount);
    if (!out || cap < need) return -1;
    // Also leaves zeros in the 16 header bytes that gfont_CheckFnt skips.
    memset(out, 0, FNT0_PAGES_OFFSET);
    memcpy(out, "FNT0", 4);
    le_PutU32(out + 4, sizeValue);
    le_PutU32(out + 8, (uint32_t)font->pageCount);
    le_PutU32(out + 12, (uint32_t)font->spacing);
    for (int i = 0; i < GFONT_GLYPHS; i++) {
        uint8_t* g = out + FNT0_GLYPHS_OFFSET + i * FNT0_GLYPH_BYTES;
        le_PutU32(g, font->glyphs[i].page);
        le_PutF32(g + 4, font->glyphs[i].left);
        le_PutF32(g + 8, font->glyphs[i].top);
        le_PutF32(g + 12, font->glyphs[i].right);
        le_PutF32(g + 16, font->glyphs[i].bottom);
    }
    for (int32_t page = 0; page < font->pageCount; page++) {
        uint8_t* dst = out + FNT0_PAGES_OFFSET + (size_t)page * FNT0_PAGE_BYTES;
        // Rastered pixels win over loaded ones. A page with neither copy is written as zeros, so a
        // loaded font has to keep its pages if it is to be written again.
        const uint32_t* src = font->rasterPages[page] ? font->rasterPages[page] : font->loadedPages[page];
        for (size_t k = 0; k < (size_t)GFONT_PAGE_SIDE * GFONT_PAGE_SIDE; k++)
            le_PutU32(dst + 4 * k, src ? src[k] : 0);
    }
    return (int64_t)need;
}

int GFont::ReleasePages()
{
    for (int32_t i = 0; i < pageCount && i < GFONT_PAGES; i++) {
        // Handles gone with Ghw.DestroyAllObjects are simply forgotten.
        if (GMaterial* m = PageMaterial(i)) gmat_Destroy(m);
        // The material was made on this texture, so it goes first.
        if (GTexture* t = PageTexture(i)) gtex_Destroy(t);
        pageMaterials[i] = GObjRef { nullptr, 0 };
        pageTextures[i] = GObjRef { nullptr, 0 };
    }
    // Copies are freed whatever the page count says, so none can leak.
    for (int i = 0; i < GFONT_PAGES; i++) {
        delete[] rasterPages[i];
        rasterPages[i] = nullptr;
        delete[] loadedPages[i];
        loadedPages[i] = nullptr;
    }
    return 0;
}

// ---- measuring -------------------------------------------------------------------------------

static MarkupState DefaultState(const GFont* f, uint32_t colour)
{
    // savedColour starts as the draw colour; this is what a colour tag with the letter o returns
    // to.
    MarkupState s;
    s.bold = s.underline = s.italic = s.markupOff = 0;
    s.colour = s.savedColour = colour;
    s.tabWidth = f->tabWidth;
    return s;
}

// The codes that take no space and draw nothing. Tab and newline are below 32 as well, so the
// walks deal with them before asking.
static bool Skipped(int code)
{
    return code < 32 || code == 127 || code == 128 || code == 129;
}

// On success the position is left on the closing '>', and the caller's loop steps past it: "<b>x"
// moves it from 0 to 2. An unclosed tag returns -1 with position and state untouched, and the
// callers then treat the '<' as an ordinary glyph. Text that does not start with '<' returns 0
// unchanged.
int gfont_ParseMarkup(const char* text, const char* end, int32_t* position, MarkupState* state)
{
    if (!text || !position || !state) return -1;
    const char* c = text + *position;
    if ((end && c >= end) || *c != '<') return 0;
    // Worked on as a copy, so a tag that never closes changes nothing.
    MarkupState s = *state;
    enum
    {
        TAGS,
        COLOUR,
        TAB
    } mode
        = TAGS;
    bool off = false;
    uint32_t value = 0;
    int32_t i = *position + 1;
    // A '>' directly after the '<' does not close the tag.
    for (bool first = true;; i++, first = false) {
        if (end && text + i >= end) return -1;
        char ch = text[i];
        if (ch == 0) return -1;
        if (ch == '>' && !first) break;
        // Everything up to the '>' now belongs to the colour, so style letters have to come first:
        // "<bcFF0000>" is bold and red, while a b after the digits would be read as one more hex
        // digit.
        if (mode == COLOUR) {
            if (ch >= '0' && ch <= '9')
                value = (value << 4) + (uint32_t)(ch - '0');
            else if (ch >= 'A' && ch <= 'F')
                value = (value << 4) + (uint32_t)(ch - 'A' + 10);
            else if (ch >= 'a' && ch <= 'f')
                value = (value << 4) + (uint32_t)(ch - 'a' + 10);
            else if (ch == 'o' || ch == 'O')
                value = s.savedColour;
            continue;
        }
        if (mode == TAB) {
            if (ch >= '0' && ch <= '9') value = value * 10 + (uint32_t)(ch - '0');
            continue;
        }
        switch (ch) {
        // Holds for the letters after it in the same tag: "<b-iu>" turns bold on and italic and
        // underline off.
        case '-':
            off = true;
            break;
        case 'b':
        case 'B':
            s.bold = off ? 0 : 1;
            break;
        case 'i':
        case 'I':
            s.italic = off ? 0 : 1;
            break;
        case 'u':
        case 'U':
            s.underline = off ? 0 : 1;
            break;
        case 'c':
        case 'C':
            mode = COLOUR;
            value = 0;
            break;
        case 't':
        case 'T':
            mode = TAB;
            value = 0;
            break;
        default:
            break;
        }
    }
    // A value of 0 counts as no colour given, so "<c000000>" changes nothing and "<cFF000000>"
    // gives black. The result is made opaque whatever digits were written.
    if (mode == COLOUR && value != 0) s.colour = value | 0xFF000000u;
    if (mode == TAB && value != 0) s.tabWidth = (int32_t)value;
    *state = s;
    *position = i;
    return 0;
}

int GFont::GetGlyphSize(int code, int32_t out[2]) const
{
    if (!out) return -1;
    // Lets a caller pass a signed char: -28 becomes 228.
    code &= 0xFF;
    const GlyphRecord& space = glyphs[0];
    // Every glyph reports the height of the first record, which serves as the space.
    const int32_t height = math_TruncSat((space.bottom - space.top) * scale * 256.0f);
    // The tab width is returned as it stands, without the scale.
    if (code == '\t' && tabWidth != 0) {
        out[0] = tabWidth;
        out[1] = height;
        return 0;
    }
    if (code == '\t') code = ' ';
    if (code < 32) {
        out[0] = out[1] = 0;
        return -1;
    }
    const GlyphRecord& g = *Glyph(code);
    // A glyph 10 texels wide with spacing 2 at scale 1.25 gives (10 + 2 - 1) * 1.25 = 13.75,
    // rounded to 14.
    out[0] = math_TruncSat(std::floor(((g.right - g.left) * 256.0f + (float)spacing - 1.0f) * scale + 0.5f));
    out[1] = height;
    return 0;
}

// A pen position for drawing into a memory image: far outside any image the
// glyph is clipped away anyway, and the margin keeps the glyph offsets added
// to it inside int32.
static int32_t PenToInt(float v)
{
    const int32_t p = math_TruncSat(v);
    return p > (1 << 24) ? (1 << 24) : p < -(1 << 24) ? -(1 << 24) : p;
}

// Measures text up to `end` (NULL: to its terminator) with a copy of state.
static void Measure(const GFont* f, const char* text, const char* end, MarkupState s, int32_t out[2])
{
    // Sums are kept in page texels and scaled once at the end. The height starts at one line, so
    // empty text still measures one line high.
    const float lineHeight = (f->glyphs[0].bottom - f->glyphs[0].top) * 256.0f;
    float x = 0, widest = 0, y = lineHeight;
    for (int32_t i = 0; end ? text + i < end : text[i] != 0; i++) {
        int code = (uint8_t)text[i];
        if (code == '<' && !s.markupOff && gfont_ParseMarkup(text, end, &i, &s) == 0) continue;
        if (code == '\n') {
            y += lineHeight;
            x = 0;
            continue;
        }
        if (code == '\t') {
            // The font's own tab width: a tab-width tag does not change
            // measuring.
            const int32_t t = f->tabWidth;
            if (t > 0) {
                // With a tab width of 40, x = 50 goes to 80, and x = 80, already on a stop, goes
                // on to 120. The widest value is only raised by glyphs, so a trailing tab adds
                // nothing.
                x = x < 0 ? 0.0f : (std::floor(x / (float)t) + 1.0f) * (float)t;
                continue;
            }
            code = ' ';
        }
        if (Skipped(code)) continue;
        const GlyphRecord& g = *f->Glyph(code);
        x += (g.right - g.left) * 256.0f + (float)f->spacing - 1.0f;
        if (x > widest) widest = x;
    }
    out[0] = math_TruncSat(widest * f->scale);
    out[1] = math_TruncSat(y * f->scale);
}

int GFont::MeasureText(const char* text, int32_t out[2], const MarkupState* state) const
{
    if (!text || !out) return -1;
    Measure(this, text, nullptr, state ? *state : DefaultState(this, 0), out);
    return 0;
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

// The per-page batches of one draw.
struct Batch
{
    GScreenVertex glyphs[GFONT_GLYPH_BATCH];
    int32_t glyphCount = 0;
    GScreenVertex lines[GFONT_LINE_BATCH];
    int32_t lineCount = 0;
    GMaterial* material = nullptr;
    uint32_t extra = 0;

    void FlushGlyphs()
    {
        if (glyphCount > 0) {
            // Selected at each flush because FlushLines puts another material in its place.
            gmat_Select(material, extra);
            gdraw_Primitive(D3DPT_TRIANGLELIST, glyphs, glyphCount);
        }
        glyphCount = 0;
    }
    void FlushLines()
    {
        if (lineCount > 0) {
            gmat_Select(ghw_GetStdMaterial(1), GMAT_NOZTEST | GMAT_NOZWRITE);
            gdraw_Primitive(D3DPT_LINELIST, lines, lineCount);
        }
        lineCount = 0;
    }
    // Does not test for room; the caller flushes first when six more vertices would not fit.
    void Vertex(float x, float y, float z, uint32_t c, float u, float v)
    {
        glyphs[glyphCount++] = GScreenVertex { x, y, z, 1.0f, c, 0, u, v, u, v };
    }
};

// Doubles red, green and blue up to 255 and leaves alpha alone: 0xFF204080 becomes 0xFF4080FF.
uint32_t DoubledRgb(uint32_t c)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = (c >> shift) & 0xFF;
        out |= (v >= 128 ? 255u : v * 2) << shift;
    }
    return out;
}

// Where the pen goes for a tab with tab width t (t > 0), the line starting at x0.
float TabStop(float pen, float x0, int32_t t)
{
    // An aligned line can begin left of x0; its first tab then goes to x0 itself. Otherwise, with
    // x0 = 100 and t = 40, a pen at 150 moves to 180.
    if (pen < x0) return x0;
    return x0 + (std::floor((pen - x0) / (float)t) + 1.0f) * (float)t;
}

} // namespace

// Walks one line [line, end) for one page pass; `glyph` is called for each
// glyph with the pen position and `advance` gives the next pen position.
template <class GlyphFn, class AdvanceFn>
static void WalkLine(const GFont* f, const char* line, const char* end, float x0, float pen, MarkupState* s,
    GlyphFn glyph, AdvanceFn advance)
{
    for (int32_t i = 0; line + i < end; i++) {
        int code = (uint8_t)line[i];
        if (code == '<' && !s->markupOff && gfont_ParseMarkup(line, end, &i, s) == 0) continue;
        if (code == '\t') {
            // This width comes from the running state, so a tag can change it in the middle of the
            // text.
            if (s->tabWidth > 0) {
                pen = TabStop(pen, x0, s->tabWidth);
                continue;
            }
            code = ' ';
        }
        if (Skipped(code)) continue;
        const GlyphRecord& g = *f->Glyph(code);
        float next = advance(g, pen);
        glyph(g, pen);
        pen = next;
    }
}

// One page pass over a whole text: lines split at '\n', each aligned by its
// measured width times `alignScale`, then walked; `glyph` gets (record, pen x,
// line y).
template <class GlyphFn, class AdvanceFn>
static void WalkText(const GFont* f, float x, float y, uint32_t colour, const char* text, uint32_t flags,
    float alignScale, float lineStep, MarkupState* s, GlyphFn glyph, AdvanceFn advance)
{
    float penY = y;
    const char* line = text;
    while (true) {
        const char* end = line;
        while (*end && *end != '\n')
            end++;
        float pen = x;
        if (flags & (GFONT_CENTRE | GFONT_RIGHT)) {
            int32_t m[2];
            Measure(f, line, end, DefaultState(f, colour), m);
            // With alignScale 1, a line measured 100 wide at x = 400 starts at 350 when centred
            // and at 300 when right-aligned. Centring wins if both flags are set.
            pen -= (float)m[0] * alignScale * ((flags & GFONT_CENTRE) ? 0.5f : 1.0f);
        }
        // Tab stops are counted from x, not from the aligned pen. The state is passed on from line
        // to line, so a style opened on one line goes on in the next.
        WalkLine(
            f, line, end, x, pen, s, [&](const GlyphRecord& g, float p) { glyph(g, p, penY); }, advance);
        penY += lineStep;
        if (!*end) break;
        line = end + 1;
    }
}

// The state a draw starts from: the caller's or the default, with the
// style flags of the draw on top.
static MarkupState StartState(const GFont* f, uint32_t colour, uint32_t flags, const MarkupState* state)
{
    // With a caller's state the text starts in that state's colour, not in the colour argument.
    // The flags can only switch styles on.
    MarkupState s = state ? *state : DefaultState(f, colour);
    if (flags & GFONT_NOMARKUP) s.markupOff = 1;
    if (flags & GFONT_BOLD) s.bold = 1;
    if (flags & GFONT_ITALIC) s.italic = 1;
    if (flags & GFONT_UNDERLINE) s.underline = 1;
    return s;
}

// Handing the stored state to the next draw lets its text go on in the same style and colour.
void GFont::KeepFinalState(const MarkupState& s, MarkupState* state)
{
    lastState = s;
    lastColour = s.colour;
    if (state) *state = s;
}

int GFont::DrawText(float x, float y, uint32_t colour, const char* text, float sx, float sy, uint32_t flags,
    float z, MarkupState* state)
{
    const MarkupState start = StartState(this, colour, flags, state);
    if (!ghw_GetDevice()) return -1;
    if (!text) return 0;
    const float sxs = sx * scale, sys = sy * scale;
    const float lineStep = (glyphs[0].bottom - glyphs[0].top) * sys * 256.0f;
    MarkupState s = start;
    static Batch b; // big: kept out of the stack
    for (int32_t page = 0; page < pageCount && page < GFONT_PAGES; page++) {
        // Each pass reads the tags afresh, so it must not begin with what the previous pass ended
        // with.
        s = start;
        b.material = PageMaterial(page);
        b.extra = (flags & GFONT_DEPTHTEST) ? GMAT_NOZWRITE : (GMAT_NOZWRITE | GMAT_NOZTEST);
        b.glyphCount = b.lineCount = 0;
        // A page without a material is still walked, so the final state comes out the same.
        const bool draw = b.material != nullptr;
        auto advance = [&](const GlyphRecord& g, float p) {
            float w = (g.right - g.left) * sxs * 256.0f;
            // The pen is rounded to a whole pixel after each glyph: from 100, a glyph 10 wide with
            // spacing 2 at scale 1 moves it to 111. Bold and italic do not change the advance.
            return std::floor(((float)spacing - 1.0f) * sxs + w + p + 0.5f);
        };
        auto glyph = [&](const GlyphRecord& g, float p, float penY) {
            if (!draw || g.page != (uint32_t)page) return;
            const float w = (g.right - g.left) * sxs * 256.0f;
            const float h = (g.bottom + HALF_TEXEL - g.top) * sys * 256.0f;
            // Italic moves the bottom edge left and the top edge right by an eighth of the height
            // each: 4 pixels either way for a glyph 32 high.
            const float sl = s.italic ? h * 0.125f : 0.0f;
            // Bold is the same glyph drawn again one pixel to the right.
            for (int copy = 0; copy < (s.bold ? 2 : 1); copy++) {
                const float gx = p + (float)copy;
                if (b.glyphCount + 6 > GFONT_GLYPH_BATCH) b.FlushGlyphs();
                // Direct3D 8 puts pixel centres on whole coordinates, so half a pixel is taken off
                // to line texels up with pixels.
                const float yb = penY + h - 0.5f, yt = penY - 0.5f;
                const float vb = g.bottom + HALF_TEXEL;
                b.Vertex(gx - sl - 0.5f, yb, z, s.colour, g.left, vb);
                b.Vertex(gx + sl - 0.5f, yt, z, s.colour, g.left, g.top);
                b.Vertex(gx + w - sl - 0.5f, yb, z, s.colour, g.right, vb);
                b.Vertex(gx + w + sl - 0.5f, yt, z, s.colour, g.right, g.top);
                b.Vertex(gx + w - sl - 0.5f, yb, z, s.colour, g.right, vb);
                b.Vertex(gx + sl - 0.5f, yt, z, s.colour, g.left, g.top);
                if (s.underline) {
                    if (b.lineCount + 2 > GFONT_LINE_BATCH) b.FlushLines();
                    // The second bold copy draws its underline one pixel higher, which makes the
                    // line two pixels thick.
                    const float uy = penY + h - 1.5f - (float)copy;
                    const uint32_t uc = DoubledRgb(s.colour);
                    b.lines[b.lineCount++] = GScreenVertex { gx - 0.5f, uy, z, 1.0f, uc, 0, 0, 0, 0, 0 };
                    b.lines[b.lineCount++] = GScreenVertex { gx - 0.5f + w, uy, z, 1.0f, uc, 0, 0, 0, 0, 0 };
                }
            }
        };
        // The lambdas hold s by reference while WalkText changes it through the pointer, so each
        // glyph sees the tags before it.
        WalkText(this, x, y, colour, text, flags, sxs, lineStep, &s, glyph, advance);
        // Both batches must be emptied before the next page sets its own material.
        b.FlushGlyphs();
        b.FlushLines();
    }
    KeepFinalState(s, state);
    return 0;
}

void GFont::BlendGlyph(int32_t x, int32_t y, uint32_t colour, const GlyphRecord& g)
{
    // Draws nothing for a page whose pixels were not kept at loading.
    if (g.page >= GFONT_PAGES || !loadedPages[g.page] || !memTarget || memTargetStride <= 0) return;
    const uint32_t* src = loadedPages[g.page];
    const int32_t sx = (int32_t)(g.left * 256.0f), sy = (int32_t)(g.top * 256.0f);
    const int32_t w = (int32_t)((g.right - g.left) * 256.0f);
    const int32_t h = (int32_t)((g.bottom - g.top) * 256.0f) + 1;
    const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    for (int32_t j = 0; j < h; j++) {
        const int32_t ty = y + j, syj = sy + j;
        // Rows are clipped against the target and the page alike; the stride below also serves as
        // the target's width.
        if (ty < 0 || ty >= memTargetHeight || syj < 0 || syj >= GFONT_PAGE_SIDE) continue;
        for (int32_t i = 0; i < w; i++) {
            const int32_t tx = x + i, sxi = sx + i;
            if (tx < 0 || tx >= memTargetStride || sxi < 0 || sxi >= GFONT_PAGE_SIDE) continue;
            const uint32_t sp = src[syj * GFONT_PAGE_SIDE + sxi];
            const uint32_t a = sp >> 24;
            uint32_t& tp = memTarget[(size_t)ty * (size_t)memTargetStride + (size_t)tx];
            // The page texel is tinted by the colour, then blended by its alpha: target 100, texel
            // 255, colour 200 and alpha 128 give a tint of 199 and a result of 149.
            auto mix = [&](int shift, uint32_t c) {
                uint32_t t = (tp >> shift) & 0xFF, sv = (sp >> shift) & 0xFF;
                return ((t * (256 - a) + ((sv * c) >> 8) * a) >> 8) & 0xFF;
            };
            tp = (mix(16, cr) << 16) | (mix(8, cg) << 8) | mix(0, cb);
        }
    }
}

int GFont::DrawTextToBuffer(
    float x, float y, uint32_t colour, const char* text, uint32_t flags, MarkupState* state)
{
    const MarkupState start = StartState(this, colour, flags, state);
    if (!text || !memTarget) return 0;
    // No scale is applied here: glyphs are drawn at the size they have on the page.
    const float lineStep = (glyphs[0].bottom - glyphs[0].top) * 256.0f;
    MarkupState s = start;
    for (int32_t page = 0; page < pageCount && page < GFONT_PAGES; page++) {
        s = start;
        auto advance = [&](const GlyphRecord& g, float p) {
            return std::floor((g.right - g.left) * 256.0f + (float)spacing - 1.0f + p + 0.5f);
        };
        auto glyph = [&](const GlyphRecord& g, float p, float penY) {
            if (g.page != (uint32_t)page) return;
            const int32_t gx = PenToInt(p), gy = PenToInt(penY);
            BlendGlyph(gx, gy, s.colour, g);
            if (s.bold) BlendGlyph(gx + 1, gy, s.colour, g);
            if (s.underline) {
                // The row just below the glyph rectangle, which is the extra last row BlendGlyph
                // covers. The colour is stored unblended and clipped pixel by pixel.
                const int32_t row = gy + (int32_t)((g.bottom - g.top) * 256.0f);
                const int32_t n = (int32_t)((g.right - g.left) * 256.0f);
                for (int32_t i = 0; i < n; i++)
                    if (row >= 0 && row < memTargetHeight && gx + i >= 0 && gx + i < memTargetStride)
                        memTarget[(size_t)row * (size_t)memTargetStride + (size_t)(gx + i)] = s.colour;
            }
        };
        WalkText(this, x, y, colour, text, flags, 1.0f, lineStep, &s, glyph, advance);
    }
    KeepFinalState(s, state);
    return 0;
}

// ---- the C calls ---------------------------------------------------------------------------------

GFont* gfont_Create()
{
    return new GFont();
}

int gfont_Destroy(GFont* font)
{
    if (!font) return 0;
    // Pages should be released by the owner; copies must not leak either way.
    for (int i = 0; i < GFONT_PAGES; i++) {
        delete[] font->rasterPages[i];
        font->rasterPages[i] = nullptr;
        delete[] font->loadedPages[i];
        font->loadedPages[i] = nullptr;
    }
    delete font;
    return 0;
}

void gfont_DestroyAll()
{
    // Reads the head afresh each time, as the destructor unlinks the font just deleted. Pages are
    // released first, because gfont_Destroy leaves textures and materials alone.
    while (s_fonts) {
        GFont* f = s_fonts;
        f->ReleasePages();
        gfont_Destroy(f);
    }
}

GFont* gfont_First()
{
    return s_fonts;
}

int gfont_LoadFnt(GFont* font, const void* data, size_t size)
{
    return font ? font->LoadFnt(data, size) : -1;
}

int gfont_ReleasePages(GFont* font)
{
    return font ? font->ReleasePages() : 0;
}

int gfont_SetTabWidth(GFont* font, int32_t width)
{
    // A negative width becomes 0, which makes a tab behave as a space.
    if (font) font->tabWidth = width < 0 ? 0 : width;
    return 0;
}

int gfont_GetGlyphSize(GFont* font, int code, int32_t out[2])
{
    return font ? font->GetGlyphSize(code, out) : -1;
}

int gfont_MeasureText(GFont* font, const char* text, int32_t out[2], const MarkupState* state)
{
    return font ? font->MeasureText(text, out, state) : -1;
}

int gfont_DrawText(
    GFont* font, float x, float y, uint32_t colour, const char* text, float sx, float sy, uint32_t flags)
{
    // Draws at depth 0.5 with a fresh state; the state it ends with can still be read from the
    // font's lastState.
    return font ? font->DrawText(x, y, colour, text, sx, sy, flags, 0.5f, nullptr) : -1;
}
