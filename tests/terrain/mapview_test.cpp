#include "terrain/mapview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "gfx/gdraw.h"
#include "gfx/gimg.h"
#include "gfx/gtex.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/imgtest.h"
#include "terrain/trnstate.h"

namespace {

constexpr int32_t U = 65536;

// The terrain's quadrant textures (plain 4 x 4 pictures) and a sector map
// with ground in sector (0, 0) only.
class TerrainMapTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    void SetUp() override
    {
        filestest_Setup();
        ASSERT_EQ(capture_OpenScreen(&window, 1024, 768), 0);
        polytrn_ClearState(&Terrain);
        const std::vector<uint32_t> px(16, 0xFF40A040u);
        for (GTexture*& t : Terrain.colorTex)
            t = gtex_CreateFromPixels("MapTest", px.data(), 4, 4, 0, 0x100001);
        Terrain.sectorMaskX = Terrain.sectorMaskY = -16;
        // Sector (0, 0): columns 0..511 along x, rows 0..511 along v = -y.
        Terrain.SectorMap[0][0] = 1;
    }
    void TearDown() override
    {
        for (GTexture*& t : Terrain.colorTex) {
            if (t) gtex_Destroy(t);
            t = nullptr;
        }
        Terrain.SectorMap[0][0] = 0;
        if (PolytrnMapIcons) gimg_Destroy(PolytrnMapIcons);
        PolytrnMapIcons = nullptr;
        gfxtest_End();
    }
    static std::vector<CapturedDraw> Fans(size_t mark)
    {
        std::vector<CapturedDraw> out;
        for (const CapturedDraw& d : capture_Since(mark))
            if (d.type == D3DPT_TRIANGLEFAN) out.push_back(d);
        return out;
    }
};

TEST_F(TerrainMapTest, TheQuadFillsTheWindowTurnedWithTheHeading)
{
    // A 60 x 80 window (diagonal 100) at 2 units a pixel over (100, -200):
    // the sectors within 160 units are visited, and only the one with
    // ground under the window draws: of its two triangles the one the window
    // lies in (above the diagonal from (0, -512) to (512, 0)), cut to it.
    const FixedVec origin { 100 * U, -200 * U, 0 };
    const float rect[4] = { 10, 20, 70, 100 };
    size_t mark = capture_Mark();
    polytrn_DrawMapQuad(&origin, rect, 2.0f, 0x40000000u, 0, 0x80606060u);
    std::vector<CapturedDraw> fans = Fans(mark);
    ASSERT_EQ(fans.size(), 1u);
    for (const CapturedDraw& d : fans)
        for (const GScreenVertex& v : d.vertices) {
            EXPECT_GE(v.x, rect[0]);
            EXPECT_LE(v.x, rect[2]);
            EXPECT_GE(v.y, rect[1]);
            EXPECT_LE(v.y, rect[3]);
            EXPECT_EQ(v.diffuse, 0x80606060u);
            EXPECT_FLOAT_EQ(v.z, 0.99f);
        }
    // A quarter turn draws unturned; the origin is the window's centre.
    EXPECT_EQ(PolytrnMap.centreX, 40);
    EXPECT_EQ(PolytrnMap.centreY, 60);
    float m[3];
    polytrn_WorldToMap(m, &origin);
    EXPECT_FLOAT_EQ(m[0], 40.0f);
    EXPECT_FLOAT_EQ(m[1], 60.0f);
    const FixedVec east { 110 * U, -200 * U, 0 }, north { 100 * U, -190 * U, 0 };
    polytrn_WorldToMap(m, &east);
    EXPECT_FLOAT_EQ(m[0], 45.0f);
    polytrn_WorldToMap(m, &north);
    EXPECT_FLOAT_EQ(m[1], 55.0f);
    EXPECT_FLOAT_EQ(polytrn_WorldToMapScale(10 * U), 5.0f);

    // Heading 0, a quarter turn less: east is up.
    polytrn_DrawMapQuad(&origin, rect, 2.0f, 0, 1, 0xD0606060u);
    polytrn_WorldToMap(m, &east);
    EXPECT_NEAR(m[0], 40.0f, 1e-4);
    EXPECT_NEAR(m[1], 55.0f, 1e-4);

    // Away from the ground (sector map slot 0) the window shows the first
    // quadrant's corner colour (texture coordinates 0), and the transform
    // follows the origin.
    const FixedVec far { 5000 * U, 5000 * U, 0 };
    mark = capture_Mark();
    polytrn_DrawMapQuad(&far, rect, 2.0f, 0x40000000u, 0, 0xFF606060u);
    fans = Fans(mark);
    ASSERT_GE(fans.size(), 1u);
    EXPECT_EQ(fans[0].vertices[0].tu0, 0.0f);
    EXPECT_EQ(fans[0].vertices[0].tv0, 0.0f);
    EXPECT_EQ(PolytrnMap.origin.x, far.x);
    // A scale of 0 would make every point infinite: one unit a pixel.
    polytrn_DrawMapQuad(&origin, rect, 0.0f, 0x40000000u, 0, 0xFF606060u);
    EXPECT_EQ(PolytrnMap.scale, 1.0f);
}

TEST_F(TerrainMapTest, TheMapIconPictureTakesItsIndicesAsCoverage)
{
    polytrn_LoadMapIcons();
    EXPECT_EQ(PolytrnMapIcons, nullptr) << "no h7mapicn.pcx";
    std::vector<uint8_t> indices(12 * 24, 0);
    for (int i = 0; i < 12; i++)
        indices[(size_t)i * 12 + (size_t)i] = 255;
    uint32_t palette[256] = {};
    ASSERT_EQ(imgtest_WritePal8("h7mapicn.pcx", indices, 12, 24, palette), 0);
    polytrn_LoadMapIcons();
    ASSERT_NE(PolytrnMapIcons, nullptr);
    const int32_t box[4] = { 0, 0, 12, 12 };
    EXPECT_EQ(gimg_DrawFrame(PolytrnMapIcons, box, 0xFFFFFFFFu, 1), 0) << "frames 12 pixels high: two";
    std::filesystem::remove("h7mapicn.pcx");
}

} // namespace
