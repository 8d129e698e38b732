#include "hud/worldline.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/draw2d.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "world/frustum.h"

namespace {

constexpr int32_t U = 65536;

// A camera whose space is the world's: x the depth, y to the left of the
// screen, z up; focal length 100 pixels, centre (500, 400).
class WorldLineTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(capture_OpenScreen(&window, 1024, 768), 0);
        WorldView = ViewFrustum {};
        for (int i = 0; i < 3; i++)
            WorldView.view.m[i][i] = MATH_ONE;
        WorldView.distance = 100;
        WorldView.centreX16 = 500 << 16;
        WorldView.centreY16 = 400 << 16;
    }
    void TearDown() override { gfxtest_End(); }
    // The two ends of every line drawn since the mark, in pixels.
    static std::vector<std::vector<int>> Lines(size_t mark)
    {
        std::vector<std::vector<int>> out;
        for (const CapturedDraw& d : capture_Since(mark)) {
            if (d.type != D3DPT_LINELIST && d.type != D3DPT_LINESTRIP) continue;
            for (size_t i = 0; i + 1 < d.vertices.size(); i += 2)
                out.push_back({ (int)d.vertices[i].x, (int)d.vertices[i].y, (int)d.vertices[i + 1].x,
                    (int)d.vertices[i + 1].y, (int)(d.vertices[i].diffuse >> 24) });
        }
        return out;
    }
};

TEST_F(WorldLineTest, LinesAreProjectedAndCutAtTheNearDistance)
{
    struct Case
    {
        FixedVec a, b;
        int32_t drawn;
        std::vector<int> ends; // x0 y0 x1 y1
    } cases[] = {
        // 10 units ahead, one unit left and two up: 10 and 20 pixels off the centre.
        { { 10 * U, 0, 0 }, { 10 * U, U, 2 * U }, 1, { 500, 400, 490, 380 } },
        // Both ends behind the eye, or within half a unit in front of it.
        { { -U, 0, 0 }, { -5 * U, U, 0 }, 0, {} },
        { { U / 2, 0, 0 }, { U / 4, U, 0 }, 0, {} },
        // From 10 units ahead back to 1 unit behind: cut where the depth is
        // 0.5 (9.5/11 of the way, 9.5 units to the left), which projects
        // 1900 pixels left: the screen's edge.
        { { 10 * U, 0, 0 }, { -U, 11 * U, 0 }, 1, { 500, 400, 0, 400 } },
        // Cut at the near distance a unit to the left: 200 pixels left.
        { { 10 * U, 0, 0 }, { -U, U * 22 / 19, 0 }, 1, { 500, 400, 300, 400 } },
    };
    for (const Case& c : cases) {
        const size_t mark = capture_Mark();
        EXPECT_EQ(hud_DrawWorldLine(&c.a, &c.b, 0xFFFFFF, 0), c.drawn);
        const auto lines = Lines(mark);
        if (!c.drawn) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(lines[0][i], c.ends[i], 1) << i;
    }
    // Fade 255 leaves alpha 1; 256 draws nothing.
    const FixedVec a { 10 * U, 0, 0 }, b { 10 * U, U, 0 };
    size_t mark = capture_Mark();
    EXPECT_EQ(hud_DrawWorldLine(&a, &b, 0xFF0000, 255), 1);
    auto lines = Lines(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], 1);
    mark = capture_Mark();
    EXPECT_EQ(hud_DrawWorldLine(&a, &b, 0xFF0000, 256), 0);
    EXPECT_TRUE(Lines(mark).empty());
}

TEST_F(WorldLineTest, ArrowsAndRings)
{
    // A shaft that is not drawn draws no head.
    const FixedVec behind0 { -U, 0, 0 }, behind1 { -2 * U, U, 0 };
    size_t mark = capture_Mark();
    EXPECT_EQ(hud_DrawWorldArrow(&behind0, &behind1, 0xFFFFFF, 0), 0);
    EXPECT_TRUE(Lines(mark).empty());
    // A head behind the eye: the shaft alone, and still 1.
    const FixedVec ahead { 10 * U, 0, 0 }, back { -10 * U, 5 * U, 0 };
    mark = capture_Mark();
    EXPECT_EQ(hud_DrawWorldArrow(&ahead, &back, 0xFFFFFF, 0), 1);
    EXPECT_EQ(Lines(mark).size(), 1u);
    // A vertical arrow 12 units up at 10 ahead: the head's base at 10 up,
    // across the diagonal (1, 1) a quarter unit each way, the tip at 11 1/13.
    const FixedVec foot { 10 * U, 0, 0 }, top { 10 * U, 0, 12 * U };
    mark = capture_Mark();
    EXPECT_EQ(hud_DrawWorldArrow(&foot, &top, 0xFFFFFF, 0), 1);
    const auto lines = Lines(mark);
    ASSERT_EQ(lines.size(), 4u);
    // The base line, left to right: depth 10 ± 0.177, horizontal ± 0.177.
    const auto& base = lines[3];
    EXPECT_NEAR(base[1], 400 - 100 * 10 / 10.18, 1.5);
    EXPECT_NEAR(base[0], 500 - 100 * 0.177 / 10.177, 1);
    EXPECT_NEAR(base[2], 500 + 100 * 0.177 / 9.823, 1);
    // A ring of radius 2 round a point 10 ahead: eight segments.
    mark = capture_Mark();
    EXPECT_EQ(hud_DrawWorldRing(&foot, 2 * U, 0xFFFFFF, 0), 8);
    EXPECT_EQ(Lines(mark).size(), 8u);
    // Round the eye itself, the segments behind it are not drawn.
    const FixedVec eye { 0, 0, 0 };
    EXPECT_LT(hud_DrawWorldRing(&eye, 4 * U, 0xFFFFFF, 0), 8);
    EXPECT_EQ(hud_DrawWorldRing(&eye, 4 * U, 0xFFFFFF, 256), 0);
}

} // namespace
