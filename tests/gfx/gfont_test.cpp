// Bitmap fonts: FNT0 images loaded and refused, measuring with tabs and
// markup, the markup tags, glyph sizes, drawing batches and alignment on the
// recording device, and drawing into a memory image without leaving it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "gfx/gdraw.h"
#include "gfx/gfont.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "support/drawcapture.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"

namespace {

// The test font: every glyph 8 x 16, 'A' 10 wide, spacing 1.
struct Fnt : FntFixture
{
    Fnt() { Set('A', 0, 0, 0, 10, 16); }
};

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override { font = gfont_Create(); }
    void TearDown() override { gfont_DestroyAll(); }
    void Load(const Fnt& f) { ASSERT_EQ(gfont_LoadFnt(font, f.Bytes().data(), f.Bytes().size()), 0); }
    std::pair<int32_t, int32_t> Measure(const char* text, const MarkupState* s = nullptr)
    {
        int32_t out[2] = { -1, -1 };
        EXPECT_EQ(gfont_MeasureText(font, text, out, s), 0);
        return { out[0], out[1] };
    }
    GFont* font = nullptr;
};

TEST_F(FontTest, AnImageLoadsItsHeaderAndGlyphs)
{
    // Hand-written header: size value 400 (scale 2), one page, spacing -2,
    // and the record of code 33 at 32 + 20.
    std::vector<uint8_t> b(4512 + 262144, 0);
    const uint8_t head[16] = { 'F', 'N', 'T', '0', 0x90, 0x01, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF };
    memcpy(b.data(), head, sizeof head);
    // code 33: page 0, left 0.25, top 0.5, right 0.5, bottom 0.75
    const uint8_t rec[20] = { 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0x40, 0x3F };
    memcpy(&b[52], rec, sizeof rec);
    ASSERT_EQ(gfont_LoadFnt(font, b.data(), b.size()), 0);
    EXPECT_EQ(font->pageCount, 1);
    EXPECT_EQ(font->spacing, -2);
    EXPECT_FLOAT_EQ(font->scale, 2.0f);
    EXPECT_FLOAT_EQ(font->glyphs[1].left, 0.25f);
    EXPECT_FLOAT_EQ(font->glyphs[1].top, 0.5f);
    EXPECT_FLOAT_EQ(font->glyphs[1].right, 0.5f);
    EXPECT_FLOAT_EQ(font->glyphs[1].bottom, 0.75f);
}

TEST_F(FontTest, MalformedImagesAreRefusedAndLeaveTheFontAlone)
{
    Fnt good;
    Load(good);
    auto bad = [](auto change) {
        Fnt f;
        change(f);
        return f.Bytes();
    };
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        { "magic",
            [&] {
                auto b = good.Bytes();
                b[3] = '1';
                return b;
            }() },
        { "size 0", bad([](Fnt& f) { f.sizeValue = 0; }) },
        { "17 pages",
            [&] {
                auto b = good.Bytes();
                le_PutU32(&b[8], 17);
                return b;
            }() },
        { "page index", bad([](Fnt& f) { f.Set('B', 1, 0, 0, 8, 16); }) },
        { "outside the page", bad([](Fnt& f) { f.glyph[5][3] = 1.5f; }) },
        { "reversed", bad([](Fnt& f) { f.Set('C', 0, 20, 0, 10, 16); }) },
        { "cut short",
            [&] {
                auto b = good.Bytes();
                b.resize(b.size() - 1);
                return b;
            }() },
        { "header only",
            [&] {
                auto b = good.Bytes();
                b.resize(20);
                return b;
            }() },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(gfont_LoadFnt(font, c.second.data(), c.second.size()), -1);
        EXPECT_EQ(font->pageCount, 1);
        EXPECT_EQ(font->spacing, 1);
        EXPECT_FLOAT_EQ(font->glyphs['A' - 32].right, 10 / 256.0f);
    }
}

TEST_F(FontTest, TheWriterRoundTrips)
{
    Fnt f;
    f.spacing = -3;
    f.Set('Z', 0, 100, 200, 130, 230);
    std::vector<uint32_t> page(65536, 0);
    page[257] = 0x80FF00FFu;
    font->keepLoadedPages = 1;
    auto bytes = f.Bytes(page.data());
    ASSERT_EQ(gfont_LoadFnt(font, bytes.data(), bytes.size()), 0);
    std::vector<uint8_t> out(gfont_FntBytes(1));
    ASSERT_EQ(gfont_WriteFnt(font, 800, out.data(), out.size()), (int64_t)out.size());
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(gfont_WriteFnt(font, 800, out.data(), out.size() - 1), -1);
}

TEST_F(FontTest, MeasuringWithTabsMarkupAndLines)
{
    Load(Fnt());
    struct Case
    {
        const char* text;
        int32_t tab, w, h;
    } cases[] = {
        { "A", 0, 10, 16 },
        { "A\tA", 0, 28, 16 }, // the tab as a space
        { "A\tA", 32, 42, 16 }, // the second letter starts at 32
        { "AAAA\tA", 32, 74, 16 }, // 40 goes on to 64
        { "<b>A<-b>A", 0, 20, 16 }, // tags take no room
        { "A<b", 0, 26, 16 }, // an unclosed tag is measured as text
        { "<>A>A", 0, 10, 16 }, // '>' right after '<' does not close
        { "A\nAA", 0, 20, 32 },
        { "\x7f\x80\x81\x01"
          "A",
            0, 10, 16 },
        { "", 0, 0, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gfont_SetTabWidth(font, c.tab);
        EXPECT_EQ(Measure(c.text), std::make_pair(c.w, c.h));
    }
    // Markup off in the caller's state: "<b>" is three glyphs.
    MarkupState s { 0, 0, 0, 1, 0, 0, 0 };
    EXPECT_EQ(Measure("<b>", &s).first, 24);
    // A tab-width tag does not change measuring.
    gfont_SetTabWidth(font, 0);
    EXPECT_EQ(Measure("<t40>A\tA").first, 28);
    int32_t out[2];
    EXPECT_EQ(gfont_MeasureText(font, nullptr, out, nullptr), -1);
    EXPECT_EQ(gfont_MeasureText(font, "A", nullptr, nullptr), -1);
}

TEST_F(FontTest, MeasuringAppliesTheScale)
{
    Fnt f;
    f.sizeValue = 400;
    Load(f);
    EXPECT_EQ(Measure("AA"), std::make_pair(40, 32));
}

TEST_F(FontTest, MarkupTags)
{
    const uint32_t draw = 0x80808080u;
    const MarkupState base { 0, 0, 0, 0, draw, draw, 0 };
    struct Case
    {
        const char* tag;
        int result, end;
        uint8_t bold, underline, italic;
        uint32_t colour;
        int32_t tab;
        MarkupState start;
    } cases[] = {
        { "<b>", 0, 2, 1, 0, 0, draw, 0, base },
        { "<-b>", 0, 3, 0, 0, 0, draw, 0, { 1, 0, 0, 0, draw, draw, 0 } },
        { "<b-i>", 0, 4, 1, 0, 0, draw, 0, { 0, 0, 1, 0, draw, draw, 0 } },
        { "<Bu>", 0, 3, 1, 1, 0, draw, 0, base },
        { "<c00FF00>", 0, 8, 0, 0, 0, 0xFF00FF00u, 0, base },
        { "<c000000>", 0, 8, 0, 0, 0, draw, 0, base },
        { "<co>", 0, 3, 0, 0, 0, 0xFF808080u, 0, { 0, 0, 0, 0, 0xFF112233u, draw, 0 } },
        { "<t40>", 0, 4, 0, 0, 0, draw, 40, base },
        { "<t0>", 0, 3, 0, 0, 0, draw, 0, base },
        { "<b", -1, 0, 0, 0, 0, draw, 0, base },
        { "<>", -1, 0, 0, 0, 0, draw, 0, base },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        MarkupState s = c.start;
        int32_t pos = 0;
        EXPECT_EQ(gfont_ParseMarkup(c.tag, nullptr, &pos, &s), c.result);
        if (c.result != 0) {
            EXPECT_EQ(memcmp(&s, &c.start, sizeof s), 0);
            EXPECT_EQ(pos, 0);
            continue;
        }
        EXPECT_EQ(pos, c.end);
        EXPECT_EQ(s.bold, c.bold);
        EXPECT_EQ(s.underline, c.underline);
        EXPECT_EQ(s.italic, c.italic);
        EXPECT_EQ(s.colour, c.colour);
        EXPECT_EQ(s.tabWidth, c.tab);
    }
}

TEST_F(FontTest, GlyphSizes)
{
    Load(Fnt());
    int32_t out[2];
    gfont_SetTabWidth(font, 24);
    EXPECT_EQ(gfont_GetGlyphSize(font, 9, out), 0);
    EXPECT_EQ(out[0], 24);
    EXPECT_EQ(out[1], 16);
    EXPECT_EQ(gfont_GetGlyphSize(font, 10, out), -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(gfont_GetGlyphSize(font, 'A', out), 0);
    EXPECT_EQ(out[0], 10);
    gfont_SetTabWidth(font, -5);
    EXPECT_EQ(font->tabWidth, 0);
    EXPECT_EQ(gfont_GetGlyphSize(font, 9, out), 0);
    EXPECT_EQ(out[0], 8); // a space
    EXPECT_EQ(gfont_GetGlyphSize(font, 'A', nullptr), -1);
}

// ---- drawing ---------------------------------------------------------------------------------------

class FontDrawTest : public FontTest
{
protected:
    void SetUp() override
    {
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        FontTest::SetUp();
    }
    void TearDown() override
    {
        FontTest::TearDown();
        gfxtest_End();
    }
    std::vector<CapturedDraw> Draw(float x, const char* text, uint32_t flags, uint32_t colour = 0xFFFFFFFFu)
    {
        size_t mark = capture_Mark();
        EXPECT_EQ(gfont_DrawText(font, x, 100, colour, text, 1.0f, 1.0f, flags), 0);
        return capture_Since(mark);
    }
    HWND window = nullptr;
};

TEST_F(FontDrawTest, GlyphsAreBatched384VerticesAPage)
{
    Fnt f;
    f.pages = 2;
    f.Set('B', 1, 0, 0, 10, 16);
    Load(f);
    std::string text(65, 'A');
    auto draws = Draw(0, text.c_str(), 0);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].prims, 128);
    EXPECT_EQ(draws[1].prims, 2);
    // One draw per page that has glyphs of the text.
    draws = Draw(0, "AB", 0);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].prims, 2);
    EXPECT_EQ(draws[1].prims, 2);
}

TEST_F(FontDrawTest, AQuadsCornersAndTexture)
{
    Load(Fnt());
    auto draws = Draw(20, "A", 0, 0xFF123456u);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 6u);
    const auto& v = draws[0].vertices;
    // bottom-left, top-left, bottom-right; top-right, bottom-right, top-left.
    const float h = 16.5f; // (bottom + 1/512 - top) x 256
    const float xs[6] = { 19.5f, 19.5f, 29.5f, 29.5f, 29.5f, 19.5f };
    const float ys[6] = { 100 + h - 0.5f, 99.5f, 100 + h - 0.5f, 99.5f, 100 + h - 0.5f, 99.5f };
    for (int i = 0; i < 6; i++) {
        EXPECT_FLOAT_EQ(v[(size_t)i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(v[(size_t)i].y, ys[i]) << i;
        EXPECT_EQ(v[(size_t)i].diffuse, 0xFF123456u);
        EXPECT_FLOAT_EQ(v[(size_t)i].z, 0.5f);
    }
    EXPECT_FLOAT_EQ(v[0].tv0, 16 / 256.0f + 1 / 512.0f);
    EXPECT_FLOAT_EQ(v[1].tv0, 0.0f);
    EXPECT_FLOAT_EQ(v[2].tu0, 10 / 256.0f);
    // Italic leans the top by h / 8.
    draws = Draw(20, "A", GFONT_ITALIC);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, 19.5f - h / 8);
    EXPECT_FLOAT_EQ(draws[0].vertices[1].x, 19.5f + h / 8);
}

TEST_F(FontDrawTest, CentredAndRightAlignedLines)
{
    Load(Fnt());
    // "AA" is 20 wide: centred at 100 it starts at 90, right-aligned at 80
    // and its last glyph ends at 100.
    auto draws = Draw(100, "AA", GFONT_CENTRE);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, 89.5f);
    draws = Draw(100, "AA", GFONT_RIGHT);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, 79.5f);
    EXPECT_FLOAT_EQ(draws[0].vertices[9].x, 99.5f);
    // Each line of a text is aligned on its own.
    draws = Draw(100, "AA\nA", GFONT_RIGHT);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 18u);
    EXPECT_FLOAT_EQ(draws[0].vertices[12].x, 89.5f);
}

TEST_F(FontDrawTest, BoldUnderlineAndTagsAsText)
{
    Load(Fnt());
    auto draws = Draw(0, "<b>A<-b>A", 0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].prims, 6); // two copies of the first, one of the second
    draws = Draw(0, "<b>", GFONT_NOMARKUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].prims, 6); // three glyphs
    // Underline: one line a glyph in the colour with its channels doubled.
    draws = Draw(0, "<u>A", 0, 0xFF402080u);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].type, D3DPT_LINELIST);
    EXPECT_EQ(draws[1].prims, 1);
    EXPECT_EQ(draws[1].vertices[0].diffuse, 0xFF8040FFu);
    EXPECT_FLOAT_EQ(draws[1].vertices[0].y, 100 + 16.5f - 1.5f);
    // The colour tag reaches the vertices; the final state is kept.
    draws = Draw(0, "<c00FF00>A", 0);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(font->lastColour, 0xFF00FF00u);
}

TEST_F(FontDrawTest, TabStopsFollowTheStateOfTheDraw)
{
    Load(Fnt());
    auto draws = Draw(10, "A<t40>\tA", 0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].vertices[6].x, 10 + 40 - 0.5f);
}

TEST_F(FontDrawTest, AFontWhosePagesAreGoneDrawsNothing)
{
    Load(Fnt());
    ASSERT_EQ(Ghw.DestroyAllObjects(), 0);
    EXPECT_TRUE(Draw(0, "AAA", 0).empty());
    // Releasing stale pages is harmless.
    EXPECT_EQ(gfont_ReleasePages(font), 0);
}

TEST_F(FontTest, DrawingWithoutADeviceFails)
{
    Load(Fnt());
    EXPECT_EQ(gfont_DrawText(font, 0, 0, 0xFFFFFFFFu, "A", 1, 1, 0), -1);
}

// ---- memory images -------------------------------------------------------------------------------

TEST_F(FontTest, DrawingIntoMemoryBlendsAndStaysInside)
{
    Fnt f;
    std::vector<uint32_t> page(65536, 0);
    // 'A' is white and opaque in texels 0..9 of rows 0..16.
    for (int y = 0; y <= 16; y++)
        for (int x = 0; x < 10; x++)
            page[(size_t)y * 256 + (size_t)x] = 0xFFFFFFFFu;
    font->keepLoadedPages = 1;
    auto bytes = f.Bytes(page.data());
    ASSERT_EQ(gfont_LoadFnt(font, bytes.data(), bytes.size()), 0);

    // A 16 x 8 target inside a guard band.
    const int W = 16, H = 8, G = 64;
    std::vector<uint32_t> mem((size_t)(W * H + 2 * G), 0xDEADBEEFu);
    uint32_t* target = mem.data() + G;
    for (int i = 0; i < W * H; i++)
        target[i] = 0;
    font->memTarget = target;
    font->memTargetStride = W;
    font->memTargetHeight = H;
    EXPECT_EQ(font->DrawTextToBuffer(0, 0, 0xFF0000FFu, "A", 0, nullptr), 0);
    // (0 x 1 + ((255 x 255) >> 8) x 255) >> 8 = 253 in blue, alpha byte 0.
    EXPECT_EQ(target[0], 0x000000FDu);
    EXPECT_EQ(target[9], 0x000000FDu);
    EXPECT_EQ(target[10], 0u);
    // Glyphs running off every side write nothing outside the target.
    for (float x : { -5.0f, 12.0f })
        for (float y : { -5.0f, 4.0f })
            EXPECT_EQ(font->DrawTextToBuffer(x, y, 0xFFFFFFFFu, "<u><b>AAAA", 0, nullptr), 0);
    // Pens far past the int32 range (a hostile tab or position) draw nothing
    // and convert without overflow.
    for (float x : { 3e9f, -3e9f, 1e30f })
        EXPECT_EQ(font->DrawTextToBuffer(x, x, 0xFFFFFFFFu, "<u><b>AAAA", 0, nullptr), 0);
    for (int i = 0; i < G; i++) {
        EXPECT_EQ(mem[(size_t)i], 0xDEADBEEFu);
        EXPECT_EQ(mem[(size_t)(G + W * H + i)], 0xDEADBEEFu);
    }
}

} // namespace
