// 2-D drawing on the virtual screen: unit conversions, segment clipping, the
// lines, rectangles, circles and text that reach the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/math.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "gfx/ghwstate.h"
#include "hud/hud.h"
#include "support/drawcapture.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"

namespace {

// Checks the two conversions between the 1024 x 768 virtual screen and a 640 x 480 device, then
// the clip rectangle, with no device open: these calls only work on the Screen2D they are given.
TEST(Draw2dUnits, ConversionsAndClipReset)
{
    Screen2D s { 640, 480, 0, 0, 0, 0 };
    // By the rule the line test below uses, x 1023 gives (1023 x 640 + 384) / 1024 = 639.75, cut
    // to 639, the last column. The division drops the fraction towards zero, so -100 gives -62.125
    // and then -62. Points off the screen are converted too, not clamped.
    struct Case
    {
        int32_t x, y, px, py;
    } cases[] = { { 1023, 767, 639, 479 }, { 512, 384, 320, 240 }, { 0, 0, 0, 0 }, { -100, -100, -62, -62 } };
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y;
        draw2d_ToScreen(&s, &x, &y);
        EXPECT_EQ(x, c.px) << c.x;
        EXPECT_EQ(y, c.py) << c.y;
    }
    int32_t x = 320, y = 240;
    draw2d_ToVirtual(&s, &x, &y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);
    // The call hands back the screen it was given. The far edges are inclusive, so 640 x 480 gives
    // 639 and 479.
    EXPECT_EQ(draw2d_ResetClip(&s), &s);
    EXPECT_EQ(s.clipX1, 639);
    EXPECT_EQ(s.clipY1, 479);
    EXPECT_EQ(s.clipX0, 0);
}

// Runs the clipper alone against the inclusive window 0..1023 by 0..767. A result of 0 means some
// of the segment is left, with its end points moved in place; -1 means nothing is left.
TEST(Draw2dUnits, SegmentClipping)
{
    struct Case
    {
        const char* name;
        int32_t a[2], b[2];
        int result;
        int32_t ca[2], cb[2];
    } cases[] = {
        { "inside", { 10, 10 }, { 20, 20 }, 0, { 10, 10 }, { 20, 20 } },
        { "from the left", { -100, 100 }, { 100, 100 }, 0, { 0, 100 }, { 100, 100 } },
        { "wholly right", { 1030, 0 }, { 1100, 700 }, -1, {}, {} },
        { "across both sides", { -10, 0 }, { 1033, 0 }, 0, { 0, 0 }, { 1023, 0 } },
        { "diagonal from above left", { -10, -10 }, { 10, 10 }, 0, { 0, 0 }, { 10, 10 } },
        { "above after the side pass", { -100, -1 }, { 2000, -50 }, -1, {}, {} },
        { "into the bottom", { 100, 700 }, { 100, 900 }, 0, { 100, 700 }, { 100, 767 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t ax = c.a[0], ay = c.a[1], bx = c.b[0], by = c.b[1];
        ASSERT_EQ(draw2d_ClipSegment(&ax, &ay, &bx, &by, 0, 0, 1023, 767), c.result);
        // The end points count only when something is left, so the rejected rows leave theirs
        // empty and they are not compared.
        if (c.result == 0) {
            EXPECT_EQ(ax, c.ca[0]);
            EXPECT_EQ(ay, c.ca[1]);
            EXPECT_EQ(bx, c.cb[0]);
            EXPECT_EQ(by, c.cb[1]);
        }
    }
}

// Opens a fresh recording device for each test. A test takes a mark, draws, and reads back only
// the draws made since that mark.
class Draw2dTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        // A failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        math_InitSinTable();
        screen = Screen2D { 640, 480, 0, 0, 0, 0 };
        // The initializer leaves the far clip edges at 0, which would cut everything down to the
        // corner pixel; this opens them to 639 and 479.
        draw2d_ResetClip(&screen);
    }
    void TearDown() override
    {
        gfont_DestroyAll();
        gfxtest_End();
    }
    HWND window = nullptr;
    Screen2D screen;
};

// The line is clipped in virtual units first and scaled afterwards: x -100 becomes 0 and then
// pixel 0, while x 100 becomes (64000 + 384) / 1024 = 62.
TEST_F(Draw2dTest, VirtualLinesAreClippedScaledAndOpaque)
{
    const int32_t p0[3] = { -100, 100, 0 }, p1[3] = { 100, 100, 0 };
    size_t mark = capture_Mark();
    draw2d_Line(&screen, p0, p1, 0x00112233u);
    auto d = capture_Since(mark);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, D3DPT_LINESTRIP);
    ASSERT_EQ(d[0].vertices.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].vertices[0].x, 0); // (0 x 640 + 384) / 1024
    EXPECT_FLOAT_EQ(d[0].vertices[0].y, 63); // (100 x 480 + 384) / 768
    EXPECT_FLOAT_EQ(d[0].vertices[1].x, 62);
    // The colour went in with alpha 0, so the opaque FF is put there by the line call itself.
    EXPECT_EQ(d[0].vertices[0].diffuse, 0xFF112233u);
    // Wholly right of the screen, or shrinking to one pixel: nothing.
    const int32_t r0[3] = { 1024, 5, 0 }, r1[3] = { 2000, 5, 0 }, q1[3] = { -100, 101, 0 };
    mark = capture_Mark();
    // Virtual columns end at 1023, so a line starting at 1024 and running right has no part on the
    // screen.
    draw2d_Line(&screen, r0, r1, 0xFFFFFFFFu);
    draw2d_Line(&screen, p0, q1, 0xFFFFFFFFu);
    EXPECT_TRUE(capture_Since(mark).empty());
    // Alpha lines keep the alpha they are given.
    mark = capture_Mark();
    // The separate alpha 0x40 replaces the FF in the colour.
    draw2d_LineAlpha(&screen, 0, 0, 512, 384, 0xFF445566u, 0x40);
    d = capture_Since(mark);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].vertices[1].diffuse, 0x40445566u);
    EXPECT_FLOAT_EQ(d[0].vertices[1].x, 320);
}

TEST_F(Draw2dTest, PixelShapes)
{
    struct Case
    {
        const char* name;
        void (*draw)(Screen2D*);
        // Draw calls expected on the device. A fill costs one line a row, so rows 5 to 8 make 4,
        // but a single column is one upright line, not 16 short ones.
        size_t lines;
    } cases[] = {
        { "horizontal fill", [](Screen2D* s) { draw2d_FillRect(s, 10, 5, 20, 5, 0, 1); }, 1 },
        { "single column", [](Screen2D* s) { draw2d_FillRect(s, 10, 5, 10, 20, 0, 1); }, 1 },
        { "wide fill", [](Screen2D* s) { draw2d_FillRect(s, 10, 5, 40, 8, 0, 1); }, 4 },
        { "reversed", [](Screen2D* s) { draw2d_FillRect(s, 10, 8, 40, 5, 0, 1); }, 0 },
        { "frame", [](Screen2D* s) { draw2d_Frame(s, 10, 10, 20, 20, 0, 1); }, 4 },
        { "filled frame", [](Screen2D* s) { draw2d_FrameFilled(s, 10, 10, 40, 13, 0, 1, 2); }, 2 + 4 },
        { "octagon", [](Screen2D* s) { draw2d_Octagon(s, 50, 50, 0, 10, 1); }, 8 },
        { "diamond", [](Screen2D* s) { draw2d_Diamond(s, 50, 50, 0, 10, 1); }, 4 },
        { "triangle", [](Screen2D* s) { draw2d_Triangle(s, 50, 50, 0, 10, 1); }, 3 },
        { "plus", [](Screen2D* s) { draw2d_Plus(s, 50, 50, 0, 10, 1); }, 2 },
        { "cross", [](Screen2D* s) { draw2d_Cross(s, 50, 50, 0, 10, 1); }, 2 },
        { "point after clipping",
            [](Screen2D* s) {
                // Clipping pulls the left end from x -10 to 0, onto the other end, and a line of
                // no length is not drawn.
                const int32_t a[3] = { -10, 0, 0 }, b[3] = { 0, 0, 0 };
                draw2d_LinePixels(s, a, b, 1);
            },
            0 },
        { "circle of radius 0",
            [](Screen2D* s) {
                Circle2D c { 50, 50, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu };
                draw2d_Circle(s, &c);
            },
            0 },
        // Fill rows -2 to 1 with half widths 0 (a point: not drawn), 1, 2, 1;
        // outline n = trunc(2 x 4.19) = 8 segments an eighth of a turn apart.
        { "circle of radius 2",
            [](Screen2D* s) {
                Circle2D c { 50, 50, 0, 2, 0xFFFFFFFFu, 0xFFFFFFFFu };
                draw2d_Circle(s, &c);
            },
            3 + 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mark for each shape keeps the earlier shapes out of its count.
        size_t mark = capture_Mark();
        c.draw(&screen);
        EXPECT_EQ(capture_Since(mark).size(), c.lines);
    }
}

// Text is placed by its width: align 0 starts at x, 1 ends there and 2 is centred on it.
TEST_F(Draw2dTest, TextAlignments)
{
    // Every glyph 8 wide and 16 high on one page.
    const std::vector<uint8_t> b = FntFixture().Bytes();
    HudFont font { gfont_Create(), 1.0f, 1.0f };
    ASSERT_EQ(gfont_LoadFnt(font.font, b.data(), b.size()), 0);
    screen = Screen2D { 1024, 768, 0, 0, 1023, 767 };
    // "AB" is 16 wide; x 512 stays 512 on a 1024-wide screen.
    const float left[3] = { 511.5f, 495.5f, 503.5f };
    for (int align = 0; align < 3; align++) {
        size_t mark = capture_Mark();
        EXPECT_EQ(draw2d_Text(&screen, 512, 100, 0, "AB", &font, 0xFFFFFFFFu, align), 0);
        auto d = capture_Since(mark);
        // Both glyphs share a page, so they go out in one draw.
        ASSERT_EQ(d.size(), 1u) << align;
        EXPECT_FLOAT_EQ(d[0].vertices[1].x, left[align]) << align;
        EXPECT_EQ(d[0].vertices[0].diffuse, 0xFF7F7F7Fu); // opaque, halved
    }
    // The mark comes before the refused align 3, so the single draw found below also shows that
    // the refused call drew nothing.
    size_t mark = capture_Mark();
    EXPECT_EQ(draw2d_Text(&screen, 512, 100, 0, "AB", &font, 0xFFFFFFFFu, 3), -1);
    EXPECT_EQ(draw2d_TextAlpha(&screen, 512, 100, 0, "A", &font, 0x40FFFFFFu, 0), 0);
    auto d = capture_Since(mark);
    ASSERT_EQ(d.size(), 1u);
    // Only the colour channels are halved, FF to 7F; the alpha 0x40 passes through unchanged.
    EXPECT_EQ(d[0].vertices[0].diffuse, 0x407F7F7Fu);
    font.font->ReleasePages();
}

} // namespace
