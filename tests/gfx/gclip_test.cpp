// Screen-triangle clipping: whole triangles pass untouched, clipped ones come
// back as fans with the crossing vertices appended once, and texture
// coordinates of crossings are perspective-correct.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/gdraw.h"

namespace {

GScreenVertex V(float x, float y, float u = 0, float v = 0, float rhw = 1.0f)
{
    return GScreenVertex { x, y, 0.5f, rhw, 0xFFFFFFFFu, 0, u, v, 0, 0 };
}

class ClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const float rect[4] = { 0, 0, 100, 100 };
        gdraw_SetClipRect(rect);
    }
    int Clip(std::vector<GScreenVertex>& verts, int32_t& count, std::vector<uint16_t> tri,
        std::vector<uint16_t>& out)
    {
        out.assign(8, 0xFFFF);
        int n = gdraw_ClipTriangle(verts.data(), &count, tri.data(), out.data(), 4);
        out.resize((size_t)(n > 0 ? n : 0));
        return n;
    }
};

TEST_F(ClipTest, WholeAndVanishingTriangles)
{
    struct Case
    {
        const char* name;
        GScreenVertex a, b, c;
        int want;
    } cases[] = {
        { "inside", V(10, 10), V(50, 10), V(10, 50), 3 },
        { "touching right and bottom", V(10, 10), V(100, 10), V(100, 100), 3 },
        { "wholly left", V(-30, 10), V(-5, 10), V(-10, 50), 0 },
        { "wholly below", V(10, 130), V(50, 101), V(10, 150), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GScreenVertex> v = { c.a, c.b, c.c, V(0, 0) };
        v.resize(24);
        int32_t count = 4;
        std::vector<uint16_t> out;
        EXPECT_EQ(Clip(v, count, { 2, 0, 1 }, out), c.want);
        EXPECT_EQ(count, 4);
        if (c.want == 3) {
            EXPECT_EQ(out, (std::vector<uint16_t> { 2, 0, 1 }));
        }
    }
}

TEST_F(ClipTest, OneCornerOutsideTheLeftGivesFourCorners)
{
    // A quad from x -20 to 20 and y 0 to 40: its left half is outside.
    std::vector<GScreenVertex> v = { V(-20, 0, 0, 0), V(20, 0, 1, 0), V(20, 40, 1, 1), V(-20, 40, 0, 1) };
    v.resize(24);
    int32_t count = 4;
    std::vector<uint16_t> first, second;
    ASSERT_EQ(Clip(v, count, { 0, 1, 2 }, first), 4);
    EXPECT_EQ(count, 6); // two crossings appended
    // Corner 0 is replaced by the crossings on edges 2-0 and 0-1.
    EXPECT_EQ(first, (std::vector<uint16_t> { 4, 5, 1, 2 }));
    EXPECT_FLOAT_EQ(v[4].x, 0);
    EXPECT_FLOAT_EQ(v[4].y, 20);
    EXPECT_FLOAT_EQ(v[4].tu0, 0.5f);
    EXPECT_FLOAT_EQ(v[4].tv0, 0.5f);
    EXPECT_FLOAT_EQ(v[5].x, 0);
    EXPECT_FLOAT_EQ(v[5].y, 0);
    // The second triangle shares the crossing on the diagonal: reused, and
    // only the crossing on the bottom edge is new.
    ASSERT_EQ(Clip(v, count, { 0, 2, 3 }, second), 3);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(second, (std::vector<uint16_t> { 4, 2, 6 }));
    EXPECT_FLOAT_EQ(v[6].x, 0);
    EXPECT_FLOAT_EQ(v[6].y, 40);
}

TEST_F(ClipTest, ACornerOutsideTwoSidesGivesFiveCorners)
{
    std::vector<GScreenVertex> v = { V(-10, -10), V(50, 10), V(10, 50) };
    v.resize(24);
    int32_t count = 3;
    std::vector<uint16_t> out(8);
    const uint16_t tri[3] = { 0, 1, 2 };
    EXPECT_EQ(gdraw_ClipTriangle(v.data(), &count, tri, out.data(), 3), 5);
    EXPECT_EQ(count, 3 + 3); // (0, 20), (0, 0) and (20, 0); the first left crossing was above the top
    for (int32_t i = 3; i < count; i++) {
        EXPECT_GE(v[(size_t)i].x, 0.0f);
        EXPECT_GE(v[(size_t)i].y, 0.0f);
    }
}

TEST_F(ClipTest, CrossingsArePerspectiveCorrect)
{
    const GScreenVertex a = V(-10, 0, 0.2f, 0.6f, 1.0f), b = V(10, 0, 0.8f, 0.4f, 0.5f);
    GScreenVertex out {};
    EXPECT_EQ(gdraw_IntersectLeft(&a, &b, &out, 0), 1); // entering
    EXPECT_FLOAT_EQ(out.x, 0);
    EXPECT_FLOAT_EQ(out.rhw, 0.75f);
    EXPECT_FLOAT_EQ(out.tu0, (0.5f * 0.8f * 0.5f + 0.5f * 0.2f * 1.0f) / 0.75f);
    EXPECT_FLOAT_EQ(out.tv0, (0.5f * 0.4f * 0.5f + 0.5f * 0.6f * 1.0f) / 0.75f);
    EXPECT_EQ(gdraw_IntersectLeft(&b, &a, &out, 0), 2); // leaving
    GScreenVertex untouched = V(7, 7);
    out = untouched;
    EXPECT_EQ(gdraw_IntersectRight(&a, &b, &out, 20), 0);
    EXPECT_EQ(gdraw_IntersectTop(&a, &b, &out, 5), -1);
    EXPECT_FLOAT_EQ(out.x, 7);
    EXPECT_EQ(gdraw_IntersectBottom(&a, &b, &out, 5), 0);
}

} // namespace
