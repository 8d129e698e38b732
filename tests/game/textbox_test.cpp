// Framed text boxes: the top frame leaves a gap for the title, sized from the
// title's width in the second HUD font, and the title is drawn at its origin.
#include "game/textbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "hud/hud.h"
#include "support/drawcapture.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"

namespace {

class TextBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 1024, 768), 0);
        Screen = Screen2D { 1024, 768, 0, 0, 1023, 767 };
        hud_ClearFonts();
        HudFonts[1] = HudFont { gfont_Create(), 1.0f, 1.0f };
        const std::vector<uint8_t> b = FntFixture().Bytes(); // glyphs 8 wide
        ASSERT_EQ(gfont_LoadFnt(HudFonts[1].font, b.data(), b.size()), 0);
    }
    void TearDown() override
    {
        gfont_DestroyAll();
        hud_ClearFonts();
        gfxtest_End();
    }
    std::vector<CapturedDraw> Draw(void (*draw)())
    {
        size_t mark = capture_Mark();
        draw();
        return capture_Since(mark);
    }
    static size_t Lines(const std::vector<CapturedDraw>& d)
    {
        size_t n = 0;
        for (const CapturedDraw& c : d)
            n += c.type == D3DPT_LINELIST;
        return n;
    }
    HWND window = nullptr;
};

TEST_F(TextBoxTest, AnUntitledBoxHasAClosedFrame)
{
    for (const char* title : { (const char*)nullptr, "" }) {
        static const char* t;
        t = title;
        auto d = Draw([] { game_DrawTextBox(&Screen, 100, 100, 500, 300, t, 200); });
        EXPECT_EQ(Lines(d), 4u);
        EXPECT_EQ(d.size(), 4u); // no text
        EXPECT_EQ(d[0].vertices[0].diffuse >> 24, 200u);
    }
}

TEST_F(TextBoxTest, ATitleOpensTheTopFrame)
{
    auto d = Draw([] { game_TextBox(&Screen, 100, 100, 500, 300, "Title", 255); });
    ASSERT_EQ(Lines(d), 5u);
    // Scale 1024 / 1600 = 0.64; the gap is 5 x 8 + 2 = 42 less trunc(0.64 x
    // 12) = 7, after the stand-in style's inset of trunc(8 x 0.64) = 5.
    EXPECT_FLOAT_EQ(d[0].vertices[1].x, 105);
    EXPECT_FLOAT_EQ(d[1].vertices[0].x, 140);
    // The title at (left + 15, top + 2) in white, halved by the HUD's text routine.
    ASSERT_EQ(d.back().type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.back().prims, 10);
    EXPECT_FLOAT_EQ(d.back().vertices[1].x, 114.5f);
    EXPECT_FLOAT_EQ(d.back().vertices[1].y, 101.5f);
    EXPECT_EQ(d.back().vertices[0].diffuse, 0xFF7F7F7Fu);
}

TEST_F(TextBoxTest, TheStandardBoxDrawsASetTitleEvenWhenEmpty)
{
    auto d = Draw([] { game_DrawStdBox(&Screen, 100, 100, 500, 300, ""); });
    // The gap is 0 + 2, not more than trunc(0.64 x 24) = 15, so it stays 2.
    ASSERT_EQ(Lines(d), 5u);
    EXPECT_FLOAT_EQ(d[1].vertices[0].x, 107);
    EXPECT_EQ(d[0].vertices[0].diffuse >> 24, 255u);
    d = Draw([] { game_DrawStdBox(&Screen, 100, 100, 500, 300, nullptr); });
    EXPECT_EQ(Lines(d), 4u);
}

} // namespace
