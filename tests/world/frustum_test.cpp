// The view frustum: projection distance and plane sines from the field of
// view, and the sphere test's classifications and screen projection.
#include "world/frustum.h"

#include <gtest/gtest.h>

#include "terrain/envsvc.h"

namespace {

const int32_t UNIT = 65536;

class FrustumTest : public ::testing::Test
{
protected:
    ViewFrustum f {};
    void SetUp() override
    {
        math_InitSinTable();
        ViewDistance = 0x7FFFFFFF;
        Build(0, 0, 639, 479, 0x5A0000);
    }
    void Build(int32_t l, int32_t t, int32_t r, int32_t b, int32_t fov)
    {
        ViewParams p {};
        p.tag = 77;
        p.screenWidth = 640;
        p.screenHeight = 480;
        p.left = l;
        p.top = t;
        p.right = r;
        p.bottom = b;
        p.fov = fov;
        world_BuildViewFrustum(&f, &p);
    }
};

TEST_F(FrustumTest, NinetyDegreesOnSixForty)
{
    EXPECT_EQ(f.distance, 320);
    EXPECT_EQ(f.planes[FRUSTUM_LEFT].nx, 2965820); // sa
    EXPECT_EQ(f.planes[FRUSTUM_LEFT].ny, -2965821); // -ca
    EXPECT_EQ(f.planes[FRUSTUM_RIGHT].ny, 2965821);
    EXPECT_EQ(f.planes[FRUSTUM_TOP].nx, 2516582); // sb
    EXPECT_EQ(f.planes[FRUSTUM_TOP].nz, -3355443); // -cb
    EXPECT_EQ(f.planes[FRUSTUM_BOTTOM].nz, 3355443);
    EXPECT_EQ(f.planes[FRUSTUM_NEAR].offset, 0x800);
    EXPECT_EQ(f.centreX, 320);
    EXPECT_EQ(f.centreY, 240);
    EXPECT_EQ(f.centreX16, 320 << 16);
    EXPECT_EQ(f.tag, 77);
    EXPECT_EQ(f.viewWidth, 640);
    EXPECT_EQ(f.viewHeight, 480);
}

TEST_F(FrustumTest, SixtyDegreesAndOddHeight)
{
    Build(0, 0, 639, 480, 0x3C0000);
    EXPECT_EQ(f.distance, 554);
    EXPECT_EQ(f.centreY, 240);
    EXPECT_EQ(f.viewHeight, 481);
}

TEST_F(FrustumTest, SphereClasses)
{
    // Behind the near plane by more than the radius: culled, centre kept.
    FixedVec c = { -10 * UNIT, 0, 0 };
    EXPECT_EQ(world_FrustumTestSphere(&f, &c, UNIT), FRUSTUM_CULLED);
    EXPECT_EQ(c.x, -10 * UNIT);
    EXPECT_EQ(f.lastClass, FRUSTUM_CULLED);

    // On the axis 100 units ahead: inside, projected to the screen centre.
    c = { 100 * UNIT, 0, 0 };
    EXPECT_EQ(world_FrustumTestSphere(&f, &c, UNIT), FRUSTUM_INSIDE);
    EXPECT_EQ(c.x, 320 << 16);
    EXPECT_EQ(c.y, 240 << 16);
    EXPECT_EQ(c.z, 100 * UNIT);
    // 3.2 pixels, give or take the 16.16 reciprocal.
    EXPECT_NEAR(f.projectedRadius, 209715, 200);

    // The camera inside a big sphere.
    c = { UNIT, 0, 0 };
    EXPECT_EQ(world_FrustumTestSphere(&f, &c, 50 * UNIT), FRUSTUM_AROUND_CAMERA);
    EXPECT_EQ(f.projectedRadius, 0x10000000);
    EXPECT_EQ(c.x, UNIT);

    // Far to the left: culled by the left plane.
    c = { 10 * UNIT, 100 * UNIT, 0 };
    EXPECT_EQ(world_FrustumTestSphere(&f, &c, UNIT), FRUSTUM_CULLED);

    // Near side beyond the view distance: culled, no bit for the far limit.
    ViewDistance = 50 * UNIT;
    c = { 100 * UNIT, 0, 0 };
    EXPECT_EQ(world_FrustumTestSphere(&f, &c, UNIT), FRUSTUM_CULLED);
}

TEST_F(FrustumTest, SphereTouchingTheRightEdgeSetsItsBit)
{
    // 100 ahead, 100 to the right: right on the 45-degree right plane
    // (value about 0), within 1.125 r.
    FixedVec c = { 100 * UNIT, -100 * UNIT, 0 };
    int32_t r = world_FrustumTestSphere(&f, &c, UNIT);
    EXPECT_EQ(r, 8);
}

} // namespace
