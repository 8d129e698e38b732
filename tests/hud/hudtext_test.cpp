// The HUD's text routines: half-brightness colours, alignment, scales and the
// virtual screen; measuring; word-wrapping; the paged text boxes. The test
// font's glyphs are 8 pixels wide (advance 8) and 16 high.
#include "hud/hudtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "hud/hud.h"
#include "hud/hudfont.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

// One drawn text call: its colour, glyph count and top-left corner.
struct Line
{
    uint32_t colour;
    int glyphs;
    float x, y, z;
};

class HudTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 1024, 768), 0);
        Screen = Screen2D { 1024, 768, 0, 0, 1023, 767 };
        font = HudFont { gfont_Create(), 1.0f, 1.0f };
        const std::vector<uint8_t> b = FntFixture().Bytes();
        ASSERT_EQ(gfont_LoadFnt(font.font, b.data(), b.size()), 0);
    }
    void TearDown() override
    {
        gfont_DestroyAll();
        gfxtest_End();
    }
    template <class F> std::vector<Line> Lines(F draw)
    {
        const size_t mark = capture_Mark();
        draw();
        std::vector<Line> out;
        for (const CapturedDraw& d : capture_Since(mark)) {
            if (d.type != D3DPT_TRIANGLELIST || d.vertices.empty()) continue;
            Line l { d.vertices[0].diffuse, (int)d.vertices.size() / 6, 1e9f, 1e9f, d.vertices[0].z };
            for (const GScreenVertex& v : d.vertices) {
                l.x = std::min(l.x, v.x);
                l.y = std::min(l.y, v.y);
            }
            out.push_back(l);
        }
        return out;
    }
    HWND window = nullptr;
    HudFont font {};
};

using DrawFn = int (*)(HudFont*, int32_t, int32_t, const char*, uint32_t, uint32_t);

TEST_F(HudTextTest, ColoursAreHalvedAndAlignedAtX)
{
    // "AB" is 16 wide; glyph quads start half a pixel up and left.
    struct Case
    {
        DrawFn fn;
        uint32_t colour, drawn;
        float left;
    } cases[] = {
        { hud_DrawText, 0xFFFFFFFFu, 0xFF7F7F7Fu, 99.5f },
        { hud_DrawTextAlpha, 0xFFFFFFFFu, 0xFF7F7F7Fu, 99.5f },
        { hud_DrawText, 0x80FF0000u, 0xFF7F0000u, 99.5f },
        { hud_DrawTextAlpha, 0x80FF0000u, 0x807F0000u, 99.5f },
        { hud_DrawTextCentered, 0x80FF0000u, 0xFF7F0000u, 91.5f },
        { hud_DrawTextCenteredAlpha, 0x80FF0000u, 0x807F0000u, 91.5f },
        { hud_DrawTextRight, 0x80FF0000u, 0xFF7F0000u, 83.5f },
        { hud_DrawTextRightAlpha, 0x80FF0000u, 0x807F0000u, 83.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        auto lines = Lines([&] { EXPECT_EQ(c.fn(&font, 100, 40, "AB", c.colour, 0), 0); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].colour, c.drawn);
        EXPECT_EQ(lines[0].glyphs, 2);
        EXPECT_FLOAT_EQ(lines[0].x, c.left);
        EXPECT_FLOAT_EQ(lines[0].y, 39.5f);
        EXPECT_FLOAT_EQ(lines[0].z, 0.5f);
    }
}

TEST_F(HudTextTest, FlagsScalesAndTheVirtualScreen)
{
    // Flag 0x100 draws the tag as four characters; without it "<b>" makes
    // the A bold (two copies).
    EXPECT_EQ(Lines([&] { hud_DrawText(&font, 0, 0, "<b>A", 0xFFFFFFFFu, 0x100); })[0].glyphs, 4);
    EXPECT_EQ(Lines([&] { hud_DrawText(&font, 0, 0, "<b>A", 0xFFFFFFFFu, 0); })[0].glyphs, 2);

    // On a 512 x 384 screen the virtual (100, 200) is the pixel
    // ((100 x 512 + 384) / 1024, (200 x 384 + 384) / 768) = (50, 100).
    Screen = Screen2D { 512, 384, 0, 0, 511, 383 };
    auto v = Lines([&] { hud_DrawTextVirtual(&font, 100, 200, "AB", 0xFFFFFFFFu, 0); });
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FLOAT_EQ(v[0].x, 49.5f);
    EXPECT_FLOAT_EQ(v[0].y, 99.5f);
    v = Lines([&] { hud_DrawTextRightVirtual(&font, 100, 200, "AB", 0xFFFFFFFFu, 0); });
    EXPECT_FLOAT_EQ(v[0].x, 33.5f);
    v = Lines([&] { hud_DrawTextCenteredVirtual(&font, 100, 200, "AB", 0xFFFFFFFFu, 0); });
    EXPECT_FLOAT_EQ(v[0].x, 41.5f);

    // Half scale: glyphs 4 wide, right alignment by the scaled width.
    HudFont half { font.font, 0.5f, 0.5f };
    v = Lines([&] { hud_DrawTextRight(&half, 100, 0, "AB", 0xFFFFFFFFu, 0); });
    EXPECT_FLOAT_EQ(v[0].x, 91.5f);

    // Without a font nothing is drawn.
    HudFont none {};
    EXPECT_EQ(hud_DrawText(&none, 0, 0, "A", 0xFFFFFFFFu, 0), -1);
}

TEST_F(HudTextTest, FontsLoadAtTheirFixedPointSize)
{
    filestest_Setup();
    const std::vector<uint8_t> b = FntFixture().Bytes();
    ASSERT_TRUE(test_WriteFile("half.fnt", std::string(b.begin(), b.end())));
    HudFont f {};
    hud_FontLoad(&f, "half.fnt", 0x8000);
    ASSERT_NE(f.font, nullptr);
    EXPECT_FLOAT_EQ(f.scaleX, 0.5f);
    EXPECT_FLOAT_EQ(f.scaleY, 0.5f);
    // Measured sizes take the scales: "ABC" 24 x 16 at 1.0.
    EXPECT_EQ(hud_TextWidth("ABC", &f), 12);
    EXPECT_EQ(hud_TextHeight('I', &f), 8);
    int32_t w = 0, h = 0;
    EXPECT_EQ(hud_TextSize("AB\nC", &f, &w, &h), 16);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 16);
    hud_FontLoad(&f, "half.fnt", 0x10000);
    EXPECT_FLOAT_EQ(f.scaleX, 1.0f);
    EXPECT_EQ(hud_TextWidth("ABC", &f), 24);
    hud_FontFree(&f);
    EXPECT_EQ(f.font, nullptr);
    EXPECT_EQ(hud_TextWidth("ABC", &f), 0);
    hud_FontFree(&f); // a cleared record frees nothing
}

TEST_F(HudTextTest, WrapBreaksAtBlanksWithIndentedContinuations)
{
    // The walk counts each glyph as its width plus 1 (9); continuations start
    // at two blanks' width (16).
    struct Case
    {
        const char* text;
        int32_t width;
        int32_t lines;
        std::vector<std::string> pieces;
    } cases[] = {
        { "abc def", 100, 1, { "abc def" } }, // fits: unchanged
        { "abcdefghijkl", 40, 1, { "abcdefghijkl" } }, // one word too wide: unchanged
        { "", 40, 1, { "" } },
        // "aaaa " reaches 45 > 40 at the blank: the break is that blank;
        // "bbbb cccc" from 16 overflows at its third b, before any blank,
        // and is left too long.
        { "aaaa bbbb cccc", 40, 2, { "aaaa", "bbbb cccc" } },
        // "bbb ccc ddd" from 16: 16 + 4 x 9 = 52, then c 61 > 60.
        { "aaaa bbb ccc ddd", 60, 3, { "aaaa", "bbb", "ccc ddd" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[64];
        str_Copy(buf, sizeof buf, c.text);
        ASSERT_EQ(hud_WrapText(&font, buf, c.width, 0), c.lines);
        const char* p = buf;
        for (const std::string& piece : c.pieces) {
            EXPECT_EQ(piece, p);
            p += strlen(p) + 1;
        }
    }
    char t[8] = "a b";
    EXPECT_EQ(hud_WrapText(nullptr, t, 40, 0), 0);
    HudFont none {};
    EXPECT_EQ(hud_WrapText(&none, t, 40, 0), 0);
    // A width of nothing still ends: every blank breaks.
    char z[16] = " a b ";
    EXPECT_GE(hud_WrapText(&font, z, 0, 0), 1);
}

TEST_F(HudTextTest, BoxLinesEndAtLineBreaksBlanksAndTheOverflowingCharacter)
{
    // Box from x 100, 40 wide (five glyphs), no bottom; lines 16 high.
    struct Case
    {
        const char* text;
        std::vector<std::pair<int, float>> lines; // glyphs, top
    } cases[] = {
        { "A\r\nB", { { 1, 49.5f }, { 1, 65.5f } } },
        { "A\n\nB", { { 1, 49.5f }, { 1, 73.5f } } }, // the empty line is half a line
        { "A\r\rB", { { 1, 49.5f }, { 1, 73.5f } } },
        { "AA BB CC", { { 5, 49.5f }, { 2, 65.5f } } }, // "AA BB" is 40; the blank after it is not
        // The F overflows: the word breaks before it and F starts the next
        // line, nothing lost.
        { "ABCDEFGH", { { 5, 49.5f }, { 3, 65.5f } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string before = c.text;
        int32_t r = -1;
        auto lines = Lines([&] { r = hud_DrawTextBox(c.text, &font, 100, 50, 140, 50, 0, 0xFFFFFFFFu, 0); });
        EXPECT_EQ(r, 0);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].glyphs, c.lines[i].first) << i;
            EXPECT_FLOAT_EQ(lines[i].y, c.lines[i].second) << i;
            EXPECT_FLOAT_EQ(lines[i].x, 99.5f) << i;
            EXPECT_EQ(lines[i].colour, 0xFF7F7F7Fu);
        }
        EXPECT_EQ(before, c.text);
    }
}

TEST_F(HudTextTest, AShortBoxPagesThroughItsLines)
{
    // Bottom 90: after two lines y = 82 and 82 + 16 > 90.
    const char* text = "L1\rL2\rL3\rL4\rL5";
    struct Page
    {
        int32_t skip, result;
        std::vector<float> tops;
    } pages[] = {
        { 0, 2, { 49.5f, 65.5f } },
        { 2, 4, { 49.5f, 65.5f } },
        { 4, 0, { 49.5f } },
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.skip);
        int32_t r = -1;
        auto lines
            = Lines([&] { r = hud_DrawTextBox(text, &font, 100, 50, 200, 90, 0, 0xFFFFFFFFu, p.skip); });
        EXPECT_EQ(r, p.result);
        ASSERT_EQ(lines.size(), p.tops.size());
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_FLOAT_EQ(lines[i].y, p.tops[i]);
    }
    // No bottom: all five lines.
    EXPECT_EQ(Lines([&] {
        EXPECT_EQ(hud_DrawTextBox(text, &font, 100, 50, 200, 50, 0, 0xFFFFFFFFu, 0), 0);
    }).size(),
        5u);
}

TEST_F(HudTextTest, BoxAlignmentScalesColoursAndTags)
{
    // Centred on 100 + 40 / 2, right-aligned to 140; "AB" is 16 wide.
    const std::pair<int32_t, float> aligns[] = { { 0, 99.5f }, { 4, 111.5f }, { 5, 123.5f }, { 7, 99.5f } };
    for (const auto& entry : aligns) {
        const int32_t align = entry.first;
        const float x = entry.second;
        auto l = Lines([&] { hud_DrawTextBox("AB", &font, 100, 50, 140, 50, align, 0x80FFFFFFu, 0); });
        ASSERT_EQ(l.size(), 1u);
        EXPECT_FLOAT_EQ(l[0].x, x) << align;
        EXPECT_EQ(l[0].colour, 0x807F7F7Fu); // alpha kept, channels halved
    }
    // A colour tag holds over the following lines.
    auto tagged
        = Lines([&] { hud_DrawTextBox("<c00FF00>A\rB", &font, 100, 50, 140, 50, 0, 0xFFFFFFFFu, 0); });
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(tagged[0].colour, 0xFF00FF00u);
    EXPECT_EQ(tagged[1].colour, 0xFF00FF00u);
    // Half scale: the 40-pixel box holds ten glyphs; lines are 8 high.
    HudFont half { font.font, 0.5f, 0.5f };
    auto h = Lines([&] { hud_DrawTextBox("ABCDEFGHIJ K", &half, 100, 50, 140, 50, 0, 0xFFFFFFFFu, 0); });
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].glyphs, 10);
    EXPECT_FLOAT_EQ(h[1].y, 57.5f);
    // Nothing to lay out.
    HudFont none {};
    EXPECT_EQ(hud_DrawTextBox("A", &none, 100, 50, 140, 50, 0, 0xFFFFFFFFu, 0), 0);
    EXPECT_EQ(hud_DrawTextBox(nullptr, &font, 100, 50, 140, 50, 0, 0xFFFFFFFFu, 0), 0);
    EXPECT_TRUE(Lines([&] { hud_DrawTextBox("A", &font, 100, 50, 100, 50, 0, 0xFFFFFFFFu, 0); }).empty());
    // A glyph wider than the box takes a line of its own.
    auto narrow
        = Lines([&] { EXPECT_EQ(hud_DrawTextBox("AB", &font, 100, 50, 104, 50, 0, 0xFFFFFFFFu, 0), 0); });
    EXPECT_EQ(narrow.size(), 2u);
}

TEST_F(HudTextTest, RawBoxesIndentByTheTabWidthAndKeepTheColour)
{
    gfont_SetTabWidth(font.font, 24);
    struct Case
    {
        const char* text;
        int32_t first, following;
        std::vector<std::pair<float, float>> lines; // left, top
    } cases[] = {
        // The first line and the one after the empty line get the indent.
        { "AB\r\rCD", 1, 0, { { 123.5f, 49.5f }, { 123.5f, 73.5f } } },
        { "AB\r\rCD", 0, 0, { { 99.5f, 49.5f }, { 99.5f, 73.5f } } },
        // "AAAA BBB" is 64 > 60: "BBBB" follows with 24 + 32 = 56.
        { "AAAA BBBB", 0, 1, { { 99.5f, 49.5f }, { 123.5f, 65.5f } } },
        // Tags alone still go to the font, half a line, and the colour holds.
        { "<c00FF00>\rA", 0, 0, { { 99.5f, 57.5f } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto lines = Lines([&] {
            EXPECT_EQ(hud_DrawTextBoxRaw(
                          c.text, font.font, 100, 50, 160, 50, 0, 0xFFFFFFFFu, 0, c.first, c.following),
                0);
        });
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_FLOAT_EQ(lines[i].x, c.lines[i].first) << i;
            EXPECT_FLOAT_EQ(lines[i].y, c.lines[i].second) << i;
        }
        EXPECT_EQ(lines.back().colour, c.text[0] == '<' ? 0xFF00FF00u : 0xFFFFFFFFu);
    }
}

} // namespace
