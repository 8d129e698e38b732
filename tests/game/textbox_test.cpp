// Framed text boxes: the top frame leaves a tab for the title, sized from the
// title's width in the second HUD font, and the title is drawn at its origin.
#include "game/textbox.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "gfx/imgfile.h"
#include "hud/boxframe.h"
#include "hud/hud.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"

namespace {

class TextBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 1024, 768), 0);
        Screen = Screen2D { 1024, 768, 0, 0, 1023, 767 };
        hud_ClearFonts();
        HudFonts[1] = HudFont { gfont_Create(), 1.0f, 1.0f };
        const std::vector<uint8_t> b = FntFixture().Bytes(); // glyphs 8 wide
        ASSERT_EQ(gfont_LoadFnt(HudFonts[1].font, b.data(), b.size()), 0);
        // The "stdbox" style from a 64 x 64 frame: cells of 16 x 16.
        for (auto [name, w, h] :
            { std::tuple { "border.tga", 64, 64 }, { "boxtile.tga", 32, 32 }, { "monogram.tga", 64, 32 } }) {
            ImageBuffer img;
            tex_ClearImage(&img);
            ASSERT_EQ(tex_AllocImage(&img, w, h), 0);
            for (int32_t i = 0; i < w * h; i++)
                img.pixels[i] = 0xFF808080u;
            ASSERT_EQ(tga_Write(&img, name, 32), 0);
            tex_FreeImage(&img);
        }
        hud_FreeBoxStyles();
        ASSERT_EQ(
            hud_BuildBoxStyle(hud_AddBoxStyle("stdbox"), "border.tga", "boxtile.tga", "monogram.tga"), 0);
    }
    void TearDown() override
    {
        hud_FreeBoxStyles();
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
    // The frame's and box's quads, in order.
    static std::vector<CapturedDraw> Quads(const std::vector<CapturedDraw>& d)
    {
        std::vector<CapturedDraw> q;
        for (const CapturedDraw& c : d)
            if (c.type == D3DPT_TRIANGLESTRIP) q.push_back(c);
        return q;
    }
    HWND window = nullptr;
};

TEST_F(TextBoxTest, AnUntitledBoxHasAClosedFrame)
{
    for (const char* title : { (const char*)nullptr, "" }) {
        static const char* t;
        t = title;
        auto d = Draw([] { game_DrawTextBox(&Screen, 100, 100, 500, 300, t, 200); });
        auto q = Quads(d);
        // Inner area, emblem, three top pieces, two sides, three bottom pieces.
        ASSERT_EQ(q.size(), 10u);
        EXPECT_EQ(d.size(), 10u); // no text
        EXPECT_EQ(q[0].vertices[0].diffuse >> 24, 200u);
        // Scale 1024 / 1600 = 0.64: the top-left corner is 16 x 0.64 wide.
        EXPECT_FLOAT_EQ(q[2].vertices[0].x, 100);
        EXPECT_FLOAT_EQ(q[2].vertices[3].x, 110.24f);
        EXPECT_FLOAT_EQ(q[3].vertices[3].x, 500 - 10.24f);
    }
}

TEST_F(TextBoxTest, ATitleOpensTheTopFrame)
{
    auto d = Draw([] { game_TextBox(&Screen, 100, 100, 500, 300, "Title", 255); });
    auto q = Quads(d);
    ASSERT_EQ(q.size(), 12u);
    // The tab's middle is 5 x 8 + 2 = 42 less trunc(0.64 x 12) = 7 wide,
    // after the tab's left end of 16 x 0.64.
    EXPECT_FLOAT_EQ(q[3].vertices[0].x, 110.24f);
    EXPECT_FLOAT_EQ(q[3].vertices[3].x, 145.24f);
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
    auto q = Quads(d);
    ASSERT_EQ(q.size(), 12u);
    EXPECT_FLOAT_EQ(q[3].vertices[3].x - q[3].vertices[0].x, 2);
    EXPECT_EQ(q[0].vertices[0].diffuse >> 24, 255u);
    d = Draw([] { game_DrawStdBox(&Screen, 100, 100, 500, 300, nullptr); });
    EXPECT_EQ(Quads(d).size(), 10u);
}

TEST_F(TextBoxTest, WithoutTheStyleOnlyTheTitleIsDrawn)
{
    hud_FreeBoxStyles();
    auto d = Draw([] { game_TextBox(&Screen, 100, 100, 500, 300, "Title", 255); });
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, D3DPT_TRIANGLELIST);
}

} // namespace
