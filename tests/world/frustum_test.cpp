// The view frustum: projection distance and plane sines from the field of
// view, and the sphere test's classifications and screen projection.
#include "world/frustum.h"

#include <gtest/gtest.h>

#include "core/mathrender.h"
#include "terrain/env.h"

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
    void Build(int32_t l, int32_t t, int32_t r, int32_t b, int32_t fov, Orient camera = {})
    {
        ViewParams p {};
        p.camera = camera;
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

TEST_F(FrustumTest, NearPlaneBoundaries)
{
    const int32_t r = UNIT, t = 0x12000; // touch margin 1.125 r
    const struct
    {
        int32_t x; // depth; the near value is x - 2048
        int32_t result;
        int projected;
    } cases[] = {
        { 2048 - r - 1, FRUSTUM_CULLED, 0 }, // more than r behind the near plane
        { 2048 - r, FRUSTUM_AROUND_CAMERA, 0 }, // exactly -r: kept, but around the camera
        { 2048 + t, 0x3E, 1 }, // exactly 1.125 r: close to the near plane (and the sides)
        { 2048 + t + 1, 0x3C, 1 },
    };
    for (const auto& k : cases) {
        FixedVec c = { k.x, 0, 0 };
        EXPECT_EQ(world_FrustumTestSphere(&f, &c, r), k.result) << k.x;
        EXPECT_EQ(f.lastClass, k.result) << k.x;
        EXPECT_EQ(c.z, k.projected ? k.x : 0) << k.x;
        EXPECT_EQ(c.x, k.projected ? 320 << 16 : k.x) << k.x;
    }
}

TEST_F(FrustumTest, RebuildKeepsTheLastTestsResults)
{
    FixedVec c = { 100 * UNIT, 0, 0 };
    world_FrustumTestSphere(&f, &c, UNIT);
    const int32_t radius = f.projectedRadius;
    Build(0, 0, 319, 239, 0x5A0000);
    EXPECT_EQ(f.lastClass, FRUSTUM_INSIDE);
    EXPECT_EQ(f.projectedRadius, radius);
    EXPECT_EQ(f.distance, 160);
    EXPECT_EQ(f.centreX, 160);
}

TEST_F(FrustumTest, ZeroFieldOfViewSaturatesTheDistance)
{
    Build(0, 0, 639, 479, 0);
    EXPECT_EQ(f.distance, INT32_MAX);
    EXPECT_EQ(f.planes[FRUSTUM_LEFT].nx, 0); // sin 0
}

// The float planes, (a, b, c, d) with a X + b Y + c Z + d >= 0 inside, in
// render axes (X right = -world y, Y up = world z, Z forward = world x).
const float FA = 2965821.0f / 4194304.0f, FSA = 2965820.0f / 4194304.0f; // 0.70710683, 0.70710659
const float FB = 3355443.0f / 4194304.0f, FSB = 2516582.0f / 4194304.0f; // 0.79999995, 0.59999990

struct PlaneCase
{
    const char* name;
    Orient camera;
    RenderPlane planes[FRUSTUM_PLANES]; // left, right, top, bottom, front
};

TEST_F(FrustumTest, RenderPlanesOfNinetyDegreesOnSixForty)
{
    const PlaneCase cases[] = {
        // At the origin looking along world x: right (1,0,0), up (0,1,0), forward (0,0,1).
        { "origin",
            { 0, 0, 0, 0, 0, 0 },
            { { FA, 0, FSA, 0 }, { -FA, 0, FSA, 0 }, { 0, -FB, FSB, 0 }, { 0, FB, FSB, 0 }, { 0, 0, 1, 0 } } },
        // At world (10, 20, 5), render (-20, 5, 10), turned a quarter left to
        // look along world y: right = world x (0,0,1), up (0,1,0), forward (-1,0,0).
        { "yaw 90",
            { 10 * UNIT, 20 * UNIT, 5 * UNIT, 0x40000000, 0, 0 },
            { { -FSA, 0, FA, -(20 * FSA + 10 * FA) }, { -FSA, 0, -FA, -(20 * FSA - 10 * FA) },
                { -FSB, -FB, 0, -(20 * FSB - 5 * FB) }, { -FSB, FB, 0, -(20 * FSB + 5 * FB) },
                { -1, 0, 0, -20 } } },
        // At the origin looking straight up: right (1,0,0), up = world -x
        // (0,0,-1), forward (0,1,0).
        { "pitch 90",
            { 0, 0, 0, 0, 0x40000000, 0 },
            { { FA, FSA, 0, 0 }, { -FA, FSA, 0, 0 }, { 0, FSB, FB, 0 }, { 0, FSB, -FB, 0 }, { 0, 1, 0, 0 } } },
    };
    for (const PlaneCase& k : cases) {
        Build(0, 0, 639, 479, 0x5A0000, k.camera);
        for (int i = 0; i < FRUSTUM_PLANES; i++) {
            const RenderPlane& got = f.renderPlanes[i];
            const RenderPlane& want = k.planes[i];
            EXPECT_NEAR(got.a, want.a, 1e-5) << k.name << " plane " << i;
            EXPECT_NEAR(got.b, want.b, 1e-5) << k.name << " plane " << i;
            EXPECT_NEAR(got.c, want.c, 1e-5) << k.name << " plane " << i;
            EXPECT_NEAR(got.d, want.d, 1e-4) << k.name << " plane " << i;
        }
    }
}

TEST_F(FrustumTest, ViewMatricesTakeTheWorldToTheCamera)
{
    // At (10, 20, 5) looking along world y: a point 10 ahead is at depth 10,
    // one unit to world -x is one unit to the camera's left (view y).
    Build(0, 0, 639, 479, 0x5A0000, { 10 * UNIT, 20 * UNIT, 5 * UNIT, 0x40000000, 0, 0 });
    const struct
    {
        FixedVec world, view;
    } points[] = {
        { { 10 * UNIT, 30 * UNIT, 5 * UNIT }, { 10 * UNIT, 0, 0 } },
        { { 9 * UNIT, 20 * UNIT, 5 * UNIT }, { 0, UNIT, 0 } },
        { { 10 * UNIT, 20 * UNIT, 7 * UNIT }, { 0, 0, 2 * UNIT } },
    };
    for (const auto& p : points) {
        FixedVec v;
        math_TransformPoint(&f.view, &p.world, &v);
        EXPECT_NEAR(v.x, p.view.x, 2);
        EXPECT_NEAR(v.y, p.view.y, 2);
        EXPECT_NEAR(v.z, p.view.z, 2);
        // The render matrix gives the same point in camera axes (X right, Y up, Z ahead).
        const Vec3 world = { -(float)p.world.y / UNIT, (float)p.world.z / UNIT, (float)p.world.x / UNIT };
        Vec4 cam;
        math_Vec3Transform4(&f.renderView, &world, &cam);
        EXPECT_NEAR(cam.x, -(float)p.view.y / UNIT, 1e-4);
        EXPECT_NEAR(cam.y, (float)p.view.z / UNIT, 1e-4);
        EXPECT_NEAR(cam.z, (float)p.view.x / UNIT, 1e-4);
    }
}

TEST_F(FrustumTest, FloatSpheresInRenderAxes)
{
    // Camera at world (10, 20, 5) looking along world y, which is render -X.
    Build(0, 0, 639, 479, 0x5A0000, { 10 * UNIT, 20 * UNIT, 5 * UNIT, 0x40000000, 0, 0 });
    const struct
    {
        Vec3 centre; // render axes: (-world y, world z, world x)
        float radius;
        int seen;
    } cases[] = {
        { { -30, 5, 10 }, 1.0f, 1 }, // 10 ahead
        { { -10, 5, 10 }, 1.0f, 0 }, // 10 behind
        { { -10, 5, 10 }, 12.0f, 1 }, // behind, but reaching past the camera
        { { -30, 5, 40 }, 1.0f, 0 }, // 10 ahead, 30 to the right
        { { -30, 5, 19.5f }, 1.0f, 1 }, // 10 ahead, 9.5 to the right: touches the edge
    };
    for (const auto& k : cases)
        EXPECT_EQ(world_FrustumSeesFloatSphere(&f, &k.centre, k.radius), k.seen) << k.centre.x << " " << k.centre.z;
    EXPECT_EQ(f.lastClass, 8) << "close to the right plane";
}

} // namespace
