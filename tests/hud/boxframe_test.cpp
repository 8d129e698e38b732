// Framed boxes: the style table, building a style from its three pictures
// (cells, pattern size, emblem aspect), and the pieces a box is drawn from.
#include "hud/boxframe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/ghw.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"

namespace {

// A quad as drawn: screen corners, stage-0 rectangle, first stage-1
// coordinate and colour.
struct Quad
{
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    float s1, t1;
    uint32_t colour;
};

void WritePicture(const char* name, int32_t w, int32_t h, uint32_t seed)
{
    ImageBuffer img;
    tex_ClearImage(&img);
    ASSERT_EQ(tex_AllocImage(&img, w, h), 0);
    for (int32_t i = 0; i < w * h; i++)
        img.pixels[i] = 0xFF000000u | (seed * 0x10001u + (uint32_t)i * 0x0305u);
    ASSERT_EQ(tga_Write(&img, name, 32), 0);
    tex_FreeImage(&img);
}

class BoxFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 1024, 768), 0);
        hud_FreeBoxStyles();
        WritePicture("frame.tga", 64, 64, 1);
        WritePicture("pattern.tga", 32, 32, 2);
        WritePicture("emblem.tga", 64, 32, 3);
    }
    void TearDown() override
    {
        hud_FreeBoxStyles();
        gfxtest_End();
    }
    StdBoxStyle* Built(const char* emblem = "emblem.tga")
    {
        StdBoxStyle* s = hud_AddBoxStyle("stdbox");
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(hud_BuildBoxStyle(s, "frame.tga", "pattern.tga", emblem), 0);
        return s;
    }
    std::vector<Quad> Draw(const StdBoxStyle* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
        int32_t title, float scale, uint32_t alpha)
    {
        const int32_t rect[4] = { x0, y0, x1, y1 };
        const size_t mark = capture_Mark();
        hud_DrawBox(s, rect, title, scale, alpha);
        std::vector<Quad> out;
        for (const CapturedDraw& d : capture_Since(mark)) {
            EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
            if (d.vertices.size() != 4) {
                ADD_FAILURE() << "a quad of " << d.vertices.size() << " vertices";
                continue;
            }
            const GScreenVertex &a = d.vertices[0], &b = d.vertices[3];
            EXPECT_FLOAT_EQ(a.z, 0.5f);
            EXPECT_EQ(a.specular, 0xFF000000u);
            // Strip order (x0, y0), (x1, y0), (x0, y1), (x1, y1).
            EXPECT_EQ(d.vertices[1].x, b.x);
            EXPECT_EQ(d.vertices[2].y, b.y);
            out.push_back(Quad { a.x, a.y, b.x, b.y, a.tu0, a.tv0, b.tu0, b.tv0, a.tu1, a.tv1, a.diffuse });
        }
        return out;
    }
    HWND window = nullptr;
};

TEST_F(BoxFrameTest, TheTableHoldsEightStylesFoundInAnyCase)
{
    for (int i = 0; i < BOXSTYLE_MAX; i++) {
        const std::string name = "style" + std::to_string(i);
        StdBoxStyle* s = hud_AddBoxStyle(name.c_str());
        ASSERT_EQ(s, &BoxStyles[i]);
        EXPECT_STREQ(s->name, name.c_str());
    }
    EXPECT_EQ(hud_AddBoxStyle("ninth"), nullptr); // refused, nothing written past the table
    EXPECT_EQ(BoxStyleCount, BOXSTYLE_MAX);
    EXPECT_EQ(hud_FindBoxStyle("STYLE3"), &BoxStyles[3]);
    EXPECT_EQ(hud_FindBoxStyle("ninth"), nullptr);
    EXPECT_EQ(hud_FindBoxStyle(nullptr), nullptr);
    hud_FreeBoxStyles();
    EXPECT_EQ(BoxStyleCount, 0);
    EXPECT_EQ(hud_FindBoxStyle("style0"), nullptr);
    // A long name is cut to the field.
    StdBoxStyle* s = hud_AddBoxStyle(std::string(40, 'n').c_str());
    EXPECT_EQ(std::string(s->name), std::string(31, 'n'));
}

TEST_F(BoxFrameTest, AStyleCutsA64PictureInto16By16Cells)
{
    StdBoxStyle* s = Built();
    // d = e = 64 / 4 = 16; cell (i, j) runs from (16 i + 0.5) / 64 to (16 (i + 1) + 0.5) / 64.
    const int cells[BOXPARTS][2] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 },
        { 2, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 1, 1 } };
    for (int p = 0; p < BOXPARTS; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(s->parts[p].width, 16);
        EXPECT_EQ(s->parts[p].height, 16);
        EXPECT_FLOAT_EQ(s->parts[p].u0, (16.0f * (float)cells[p][0] + 0.5f) / 64.0f);
        EXPECT_FLOAT_EQ(s->parts[p].v0, (16.0f * (float)cells[p][1] + 0.5f) / 64.0f);
        EXPECT_FLOAT_EQ(s->parts[p].u1, (16.0f * (float)cells[p][0] + 16.5f) / 64.0f);
        EXPECT_FLOAT_EQ(s->parts[p].v1, (16.0f * (float)cells[p][1] + 16.5f) / 64.0f);
    }
    EXPECT_FLOAT_EQ(s->parts[0].u1, 16.5f / 64.0f);
    EXPECT_FLOAT_EQ(s->patternWidth, 32.0f);
    EXPECT_FLOAT_EQ(s->patternHeight, 32.0f);
    EXPECT_EQ(s->insetLeft, 16);
    EXPECT_EQ(s->insetTop, 24);
    EXPECT_EQ(s->insetRight, 16);
    EXPECT_EQ(s->insetBottom, 24);
    EXPECT_FLOAT_EQ(s->emblemAspect, 2.0f);
    // The centre texture is the centre cell alone.
    int32_t w = 0, h = 0;
    ASSERT_NE(ghw_RefGet(s->centreTexture), nullptr);
    gtex_GetSize((GTexture*)ghw_RefGet(s->centreTexture), &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    // Building again replaces the style's objects instead of adding to them.
    const int32_t textures = ghw_ObjectCount(GOBJ_TEXTURE), materials = ghw_ObjectCount(GOBJ_MATERIAL);
    ASSERT_EQ(hud_BuildBoxStyle(s, "frame.tga", "pattern.tga", "emblem.tga"), 0);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_TEXTURE), textures);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), materials);
    hud_FreeBoxStyles();
    EXPECT_EQ(ghw_ObjectCount(GOBJ_TEXTURE), textures - 4);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), materials - 3);
}

TEST_F(BoxFrameTest, ABoxIsItsInnerAreaEmblemAndFramePieces)
{
    const StdBoxStyle* s = Built();
    auto q = Draw(s, 100, 200, 500, 300, 0, 1.0f, 0x80);
    ASSERT_EQ(q.size(), 10u);
    // Inner area 116..484 x 224..276 (368 x 52), the centre cell tiled from
    // the screen's origin: (x + 0.5) / 16.
    EXPECT_EQ(q[0].x0, 116);
    EXPECT_EQ(q[0].y0, 224);
    EXPECT_EQ(q[0].x1, 484);
    EXPECT_EQ(q[0].y1, 276);
    EXPECT_FLOAT_EQ(q[0].u0, 116.5f / 16);
    EXPECT_FLOAT_EQ(q[0].v1, 276.5f / 16);
    EXPECT_EQ(q[0].colour, 0x807F7F7Fu);
    // Emblem of aspect 2: 52 high, 104 wide, centred: 116 + (368 - 104) / 2 = 248.
    EXPECT_EQ(q[1].x0, 248);
    EXPECT_EQ(q[1].x1, 352);
    EXPECT_EQ(q[1].y0, 224);
    EXPECT_EQ(q[1].y1, 276);
    EXPECT_EQ(q[1].u0, 0);
    EXPECT_EQ(q[1].v1, 1);
    EXPECT_EQ(q[1].colour, 0x80282828u);
    // The frame: top row, sides, bottom row.
    const float pieces[8][4] = {
        { 100, 200, 116, 216 }, { 116, 200, 484, 216 }, { 484, 200, 500, 216 }, // top
        { 100, 216, 116, 284 }, { 484, 216, 500, 284 }, // sides
        { 100, 284, 116, 300 }, { 116, 284, 484, 300 }, { 484, 284, 500, 300 }, // bottom
    };
    const int parts[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const Quad& p = q[2 + (size_t)i];
        EXPECT_EQ(p.x0, pieces[i][0]);
        EXPECT_EQ(p.y0, pieces[i][1]);
        EXPECT_EQ(p.x1, pieces[i][2]);
        EXPECT_EQ(p.y1, pieces[i][3]);
        EXPECT_FLOAT_EQ(p.u0, s->parts[parts[i]].u0);
        EXPECT_FLOAT_EQ(p.v1, s->parts[parts[i]].v1);
        // The pattern is fixed to the screen: (x + 0.5) / 32.
        EXPECT_FLOAT_EQ(p.s1, (pieces[i][0] + 0.5f) / 32);
        EXPECT_FLOAT_EQ(p.t1, (pieces[i][1] + 0.5f) / 32);
        EXPECT_EQ(p.colour, 0x807F7F7Fu);
    }
    // A second box elsewhere continues the pattern: the piece at x 116
    // shows the same pattern coordinate whichever box it belongs to.
    auto r = Draw(s, 116, 400, 300, 600, 0, 1.0f, 0xFF);
    ASSERT_EQ(r.size(), 10u);
    EXPECT_FLOAT_EQ(r[2].s1, q[3].s1);
    EXPECT_EQ(r[2].colour, 0xFF7F7F7Fu);
}

TEST_F(BoxFrameTest, ATitleOpensATabOfItsWidthInTheTopRow)
{
    const StdBoxStyle* s = Built();
    // Top row: part 8, part 9 over exactly 100 pixels, part 10, part 1, part 2.
    auto q = Draw(s, 100, 200, 500, 300, 100, 1.0f, 0xFF);
    ASSERT_EQ(q.size(), 12u);
    const float top[5][2] = { { 100, 116 }, { 116, 216 }, { 216, 232 }, { 232, 484 }, { 484, 500 } };
    const int parts[5] = { 8, 9, 10, 1, 2 };
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q[2 + (size_t)i].x0, top[i][0]);
        EXPECT_EQ(q[2 + (size_t)i].x1, top[i][1]);
        EXPECT_FLOAT_EQ(q[2 + (size_t)i].u0, s->parts[parts[i]].u0);
        EXPECT_FLOAT_EQ(q[2 + (size_t)i].v0, s->parts[parts[i]].v0);
    }
    // At half scale the insets and cells halve; the title width does not.
    q = Draw(s, 100, 200, 500, 300, 100, 0.5f, 0xFF);
    ASSERT_EQ(q.size(), 12u);
    EXPECT_EQ(q[0].x0, 108);
    EXPECT_EQ(q[0].y0, 212);
    EXPECT_EQ(q[3].x0, 108);
    EXPECT_EQ(q[3].x1, 208);
    EXPECT_EQ(q[2].y1, 208);
}

TEST_F(BoxFrameTest, MissingPicturesLeaveNothingToDraw)
{
    StdBoxStyle* s = hud_AddBoxStyle("stdbox");
    EXPECT_EQ(hud_BuildBoxStyle(s, "nothere.tga", "pattern.tga", "emblem.tga"), -1);
    EXPECT_EQ(hud_BuildBoxStyle(s, "frame.tga", "nothere.tga", "emblem.tga"), -1);
    WritePicture("tiny.tga", 3, 3, 4);
    EXPECT_EQ(hud_BuildBoxStyle(s, "tiny.tga", "pattern.tga", "emblem.tga"), -1);
    EXPECT_EQ(hud_BuildBoxStyle(nullptr, "frame.tga", "pattern.tga", "emblem.tga"), -1);
    EXPECT_TRUE(Draw(s, 100, 200, 500, 300, 0, 1.0f, 0xFF).empty());
    EXPECT_TRUE(Draw(nullptr, 100, 200, 500, 300, 0, 1.0f, 0xFF).empty());
    // Without its emblem a style draws the rest.
    s = Built("nothere.tga");
    EXPECT_EQ(Draw(s, 100, 200, 500, 300, 0, 1.0f, 0xFF).size(), 9u);
    // After the graphics layer destroyed every object (mission end) the
    // style draws nothing and frees without touching them.
    s = Built();
    Ghw.DestroyAllObjects();
    EXPECT_TRUE(Draw(s, 100, 200, 500, 300, 0, 1.0f, 0xFF).empty());
    hud_FreeBoxStyles();
}

} // namespace
