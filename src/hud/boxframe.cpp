/*
 * Builds and draws skinned boxes from a fixed table of named styles. A style is added to the
 * table, then built from a frame picture, a tiling pattern and an optional emblem, which become
 * textures and materials held as references. Drawing reads the stored cells, insets and references
 * and sends screen-space quads in a fixed order: centre, emblem, then frame pieces. A style whose
 * frame material is absent draws nothing, so an added style stays invisible until it is built.
 * Freeing the styles destroys their objects and empties the table.
 */
#include "hud/boxframe.h"

#include <cstring>
#include <vector>

#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"

StdBoxStyle BoxStyles[BOXSTYLE_MAX];
int32_t BoxStyleCount;

namespace {

const uint32_t FRAME_TEXTURE_FLAGS = GTEX_ALPHA4 | GTEX_ONELEVEL; // 0x140000
const uint32_t PATTERN_TEXTURE_FLAGS = GTEX_ONELEVEL;
const uint32_t EMBLEM_TEXTURE_FLAGS = GTEX_ONELEVEL;
const uint32_t CENTRE_TEXTURE_FLAGS = GTEX_ALPHA4;
const uint32_t FRAME_MATERIAL_FLAGS = 0x651;
const int32_t FRAME_MATERIAL_PIPELINE = 2;
const uint32_t EMBLEM_MATERIAL_FLAGS = 0x622;
const uint32_t BOX_SELECT_FLAGS = GMAT_NOZWRITE | GMAT_NOZTEST;
const float BOX_DEPTH = 0.5f;
const uint32_t BOX_SPECULAR = 0xFF000000u;
const uint32_t FRAME_RGB = 0x7F7F7F;
const uint32_t EMBLEM_RGB = 0x282828; // the emblem sits darkened behind the text

// Cells (column, row) of the frame picture, in part order.
const int8_t kCells[BOXPARTS][2] = {
    { 0, 0 },
    { 1, 0 },
    { 2, 0 },
    { 0, 1 },
    { 2, 1 },
    { 0, 2 },
    { 1, 2 },
    { 2, 2 },
    { 0, 3 },
    { 1, 3 },
    { 2, 3 },
    { 1, 1 },
};

// The cast relies on the object header sitting at the start of the texture, because Ref stores the
// header's address.
GTexture* Texture(GObjRef r)
{
    return (GTexture*)ghw_RefGet(r);
}

GMaterial* Material(GObjRef r)
{
    return (GMaterial*)ghw_RefGet(r);
}

// A null object becomes an empty reference, so a failed creation needs no check while building;
// hud_DrawBox tests the materials before it uses them.
GObjRef Ref(GTexture* t)
{
    return t ? ghw_MakeRef(&t->header) : GObjRef { nullptr, 0 };
}

GObjRef Ref(GMaterial* m)
{
    return m ? ghw_MakeRef(&m->header) : GObjRef { nullptr, 0 };
}

// Destroys what still lives of the style's objects and forgets them all.
void Release(StdBoxStyle* s)
{
    // Materials go before the textures they were created from.
    for (GObjRef* m : { &s->frameMaterial, &s->centreMaterial, &s->emblemMaterial }) {
        if (GMaterial* p = Material(*m)) gmat_Destroy(p);
        *m = GObjRef { nullptr, 0 };
    }
    for (GObjRef* t : { &s->frameTexture, &s->patternTexture, &s->centreTexture, &s->emblemTexture }) {
        if (GTexture* p = Texture(*t)) gtex_Destroy(p);
        *t = GObjRef { nullptr, 0 };
    }
}

// A texture named by the format and the record's address, so that two
// styles never share one.
GTexture* MakeTexture(
    const char* format, const StdBoxStyle* s, const ImageBuffer& img, int variant, uint32_t flags)
{
    char name[GTEX_NAME_SIZE];
    str_Format(name, sizeof name, format, (const void*)s);
    return gtex_CreateFromPixels(name, img.pixels, img.width, img.height, variant, flags);
}

// All pieces share the pattern's tile size, so the second texture runs on across their seams.
void Piece(const StdBoxStyle* s, int part, float x0, float y0, float x1, float y1, uint32_t colour)
{
    const BoxPart& p = s->parts[part];
    const float tex[4] = { p.u0, p.v0, p.u1, p.v1 };
    const float scr[4] = { x0, y0, x1, y1 };
    hud_DrawBoxQuad(tex, scr, s->patternWidth, s->patternHeight, colour);
}

} // namespace

// Names are not checked for duplicates: hud_FindBoxStyle returns the first match, so a later style
// of the same name is reachable only through the pointer returned here. The pointer keeps its
// meaning until hud_FreeBoxStyles, since the table never moves.
StdBoxStyle* hud_AddBoxStyle(const char* name)
{
    // The table is fixed; a ninth style is refused instead of written past it.
    if (!name || BoxStyleCount < 0 || BoxStyleCount >= BOXSTYLE_MAX) return nullptr;
    StdBoxStyle* s = &BoxStyles[BoxStyleCount++];
    memset(s, 0, sizeof *s);
    str_Copy(s->name, sizeof s->name, name);
    return s;
}

StdBoxStyle* hud_FindBoxStyle(const char* name)
{
    if (!name) return nullptr;
    for (int32_t i = 0; i < BoxStyleCount && i < BOXSTYLE_MAX; i++)
        if (str_ICmp(BoxStyles[i].name, name) == 0) return &BoxStyles[i];
    return nullptr;
}

// Returns 0 when built and -1 when the style is null or the frame or pattern cannot be used. A
// missing or unreadable emblem is no failure; the style is then built without one.
int hud_BuildBoxStyle(
    StdBoxStyle* style, const char* frameFile, const char* patternFile, const char* emblemFile)
{
    if (!style) return -1;
    ImageBuffer frame, pattern, emblem;
    // All three are cleared first because the failure path frees frame and pattern even if one was
    // never read.
    tex_ClearImage(&frame);
    tex_ClearImage(&pattern);
    tex_ClearImage(&emblem);
    const bool framed = frameFile && tga_Read(&frame, frameFile) == 0 && frame.pixels;
    const bool patterned = framed && patternFile && tga_Read(&pattern, patternFile) == 0 && pattern.pixels;
    // A frame under 4 x 4 has empty cells: nothing to cut or tile.
    if (!framed || !patterned || frame.width < 4 || frame.height < 4) {
        tex_FreeImage(&frame);
        tex_FreeImage(&pattern);
        return -1;
    }
    const bool emblemed
        = emblemFile && tga_Read(&emblem, emblemFile) == 0 && emblem.pixels && emblem.height > 0;
    // Released only after the pictures have been accepted, so a failed rebuild leaves the old look
    // intact. It must precede MakeTexture, as the same record produces the same texture names
    // again.
    Release(style);

    GTexture* frameTex = MakeTexture("BoxTexA%p", style, frame, 0, FRAME_TEXTURE_FLAGS);
    GTexture* patternTex = MakeTexture("BoxTexB%p", style, pattern, 1, PATTERN_TEXTURE_FLAGS);
    style->frameTexture = Ref(frameTex);
    style->patternTexture = Ref(patternTex);
    style->frameMaterial
        = Ref(gmat_Create2(frameTex, patternTex, FRAME_MATERIAL_FLAGS, FRAME_MATERIAL_PIPELINE));
    if (emblemed) {
        GTexture* emblemTex = MakeTexture("BoxMG%p", style, emblem, 0, EMBLEM_TEXTURE_FLAGS);
        style->emblemTexture = Ref(emblemTex);
        style->emblemMaterial = Ref(gmat_Create(emblemTex, EMBLEM_MATERIAL_FLAGS));
    }

    const int32_t wf = frame.width, hf = frame.height;
    // The frame is a 4 x 4 grid of cells, rounded down: a width of 66 gives cells of 16 and leaves
    // the last 2 columns unused.
    const int32_t d = wf >> 2, e = hf >> 2;
    for (int part = 0; part < BOXPARTS; part++) {
        const int32_t i = kCells[part][0], j = kCells[part][1];
        // Both edges are shifted half a texel. In a 64-pixel-wide frame, column 1 runs from 16.5 /
        // 64 to 32.5 / 64.
        style->parts[part]
            = BoxPart { d, e, ((float)(i * d) + 0.5f) / (float)wf, ((float)(j * e) + 0.5f) / (float)hf,
                  ((float)((i + 1) * d) + 0.5f) / (float)wf, ((float)((j + 1) * e) + 0.5f) / (float)hf };
    }
    style->patternWidth = (float)pattern.width;
    style->patternHeight = (float)pattern.height;

    // The centre cell is copied into its own texture because it has to repeat, which a cell inside
    // the frame picture cannot do. For a 64 x 64 frame this takes rows and columns 16 to 31.
    std::vector<uint32_t> centre((size_t)d * (size_t)e);
    for (int32_t y = 0; y < e; y++)
        memcpy(&centre[(size_t)y * (size_t)d], &frame.pixels[(size_t)(e + y) * (size_t)wf + (size_t)d],
            (size_t)d * sizeof(uint32_t));
    ImageBuffer cell;
    tex_ClearImage(&cell);
    cell.width = (int16_t)d;
    cell.height = (int16_t)e;
    // Borrowed from the vector, so this image must not go to tex_FreeImage.
    cell.pixels = centre.data();
    GTexture* centreTex = MakeTexture("BoxCtr%p", style, cell, 0, CENTRE_TEXTURE_FLAGS);
    style->centreTexture = Ref(centreTex);
    style->centreMaterial = Ref(gmat_Create(centreTex, FRAME_MATERIAL_FLAGS));

    style->insetLeft = 16;
    style->insetTop = 24;
    style->insetRight = 16;
    style->insetBottom = 24;
    // Width over height, 2.0 for a 128 x 64 emblem. Zero tells hud_DrawBox that there is no
    // emblem.
    style->emblemAspect = emblemed ? (float)emblem.width / (float)emblem.height : 0.0f;

    tex_FreeImage(&frame);
    tex_FreeImage(&pattern);
    tex_FreeImage(&emblem);
    return 0;
}

// Draws with whichever material was selected last. The second texture coordinates come from the
// screen position, not the rectangle: with a tile width of 64, x = 100 gives 100.5 / 64, about
// 1.57. The tile sizes must not be zero.
void hud_DrawBoxQuad(
    const float* texRect, const float* screenRect, float tileWidth, float tileHeight, uint32_t colour)
{
    GScreenVertex v[4];
    for (int k = 0; k < 4; k++) {
        // Bit 0 of k picks right over left and bit 1 bottom over top, giving the strip order top
        // left, top right, bottom left, bottom right.
        const float x = screenRect[(k & 1) ? 2 : 0], y = screenRect[(k & 2) ? 3 : 1];
        v[k] = GScreenVertex { x, y, BOX_DEPTH, 1.0f, colour, BOX_SPECULAR, texRect[(k & 1) ? 2 : 0],
            texRect[(k & 2) ? 3 : 1], (x + 0.5f) / tileWidth, (y + 0.5f) / tileHeight };
    }
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
}

void hud_DrawBox(
    const StdBoxStyle* style, const int32_t* rect, int32_t titleWidth, float scale, uint32_t alpha)
{
    GMaterial* frameMaterial = style ? Material(style->frameMaterial) : nullptr;
    if (!frameMaterial || !rect) return;
    const StdBoxStyle& s = *style;
    const float x0 = (float)rect[0], y0 = (float)rect[1], x1 = (float)rect[2], y1 = (float)rect[3];
    // Only the low byte counts, so 0x180 acts as 0x80. The colours added later fill just the lower
    // 24 bits and cannot carry into the alpha.
    const uint32_t a = (alpha & 0xFF) << 24;
    const float d = (float)s.parts[BOXPART_CENTRE].width, e = (float)s.parts[BOXPART_CENTRE].height;

    // The inner area, the centre cell repeated at its pixel size and
    // anchored to the screen.
    const float ix0 = x0 + (float)s.insetLeft * scale, iy0 = y0 + (float)s.insetTop * scale;
    // The insets scale with the box, but the centre cell's tiling does not.
    const float ix1 = x1 - (float)s.insetRight * scale, iy1 = y1 - (float)s.insetBottom * scale;
    if (GMaterial* m = Material(s.centreMaterial)) {
        gmat_Select(m, BOX_SELECT_FLAGS);
        const float tex[4] = { (ix0 + 0.5f) / d, (iy0 + 0.5f) / e, (ix1 + 0.5f) / d, (iy1 + 0.5f) / e };
        const float scr[4] = { ix0, iy0, ix1, iy1 };
        hud_DrawBoxQuad(tex, scr, d, e, a + FRAME_RGB);
    }

    // The emblem: its aspect fitted inside the inner area and centred.
    GMaterial* emblem = Material(s.emblemMaterial);
    if (emblem && s.emblemAspect > 0.0f) {
        const float w = ix1 - ix0, h = iy1 - iy0;
        float ex0 = ix0, ey0 = iy0, ex1 = ix1, ey1 = iy1;
        // In an inner area of 200 x 100 with aspect 1, the emblem is 100 wide and starts 50 in
        // from the left; at 100 x 200 the other branch centres it vertically.
        if (w > h * s.emblemAspect) {
            ex0 = ix0 + (w - h * s.emblemAspect) * 0.5f;
            ex1 = ex0 + h * s.emblemAspect;
        } else {
            ey0 = iy0 + (h - w / s.emblemAspect) * 0.5f;
            ey1 = ey0 + w / s.emblemAspect;
        }
        gmat_Select(emblem, BOX_SELECT_FLAGS);
        const float tex[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
        const float scr[4] = { ex0, ey0, ex1, ey1 };
        hud_DrawBoxQuad(tex, scr, 1.0f, 1.0f, a + EMBLEM_RGB);
    }

    // The frame, the pattern fixed to the screen under every piece alike.
    gmat_Select(frameMaterial, BOX_SELECT_FLAGS);
    const uint32_t c = a + FRAME_RGB;
    // Corners and edge thickness scale; the pieces between them stretch to fill the gap.
    auto W = [&](int part) { return (float)s.parts[part].width * scale; };
    auto H = [&](int part) { return (float)s.parts[part].height * scale; };
    const float topBottom = y0 + H(BOXPART_TOPLEFT);
    const float rightEdge = x1 - W(BOXPART_TOPRIGHT);
    if (titleWidth <= 0) {
        Piece(&s, BOXPART_TOPLEFT, x0, y0, x0 + W(BOXPART_TOPLEFT), topBottom, c);
        Piece(&s, BOXPART_TOP, x0 + W(BOXPART_TOPLEFT), y0, rightEdge, topBottom, c);
    } else {
        // The title width is in screen pixels and is not scaled. With 16-pixel cells, scale 1, x0
        // = 0 and a title of 100, the title piece spans 16 to 116, its right cap ends at 132, and
        // the plain top edge fills the rest up to the right corner.
        const float t0 = x0 + W(BOXPART_TITLELEFT), t1 = t0 + (float)titleWidth;
        const float t2 = t1 + W(BOXPART_TITLERIGHT);
        Piece(&s, BOXPART_TITLELEFT, x0, y0, t0, topBottom, c);
        Piece(&s, BOXPART_TITLE, t0, y0, t1, topBottom, c);
        Piece(&s, BOXPART_TITLERIGHT, t1, y0, t2, topBottom, c);
        Piece(&s, BOXPART_TOP, t2, y0, rightEdge, topBottom, c);
    }
    Piece(&s, BOXPART_TOPRIGHT, rightEdge, y0, x1, topBottom, c);
    const float bottomTop = y1 - H(BOXPART_BOTTOMLEFT);
    Piece(&s, BOXPART_LEFT, x0, topBottom, x0 + W(BOXPART_LEFT), bottomTop, c);
    Piece(&s, BOXPART_RIGHT, rightEdge, topBottom, x1, bottomTop, c);
    Piece(&s, BOXPART_BOTTOMLEFT, x0, bottomTop, x0 + W(BOXPART_BOTTOMLEFT), y1, c);
    Piece(&s, BOXPART_BOTTOM, x0 + W(BOXPART_BOTTOMLEFT), bottomTop, x1 - W(BOXPART_BOTTOMRIGHT), y1, c);
    Piece(&s, BOXPART_BOTTOMRIGHT, x1 - W(BOXPART_BOTTOMRIGHT), bottomTop, x1, y1, c);
}

// Pointers from hud_AddBoxStyle or hud_FindBoxStyle must be dropped after this: their records are
// blank and will be handed out again for new styles.
void hud_FreeBoxStyles()
{
    for (StdBoxStyle& s : BoxStyles) {
        Release(&s);
        memset(&s, 0, sizeof s);
    }
    BoxStyleCount = 0;
}
