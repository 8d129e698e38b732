// What one camera sees: the placement, the viewport, the projection scale
// and five bounding planes, in the simulation's fixed-point view space and in
// float render space; and the sphere test that culls against them and
// projects what it keeps.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "core/mathrender.h"

struct ViewParams
{
    int32_t tag;
    Orient camera;
    int32_t screenWidth, screenHeight;
    int32_t left, top, right, bottom; // pixels, right and bottom inclusive
    int32_t unused[2];
    int32_t fov; // horizontal full angle, degrees in 16.16
};

struct FrustumPlane
{
    int32_t nx, ny, nz; // 2^22 units, pointing inward
    int32_t offset; // 16.16
};

struct RenderPlane
{
    float a, b, c, d;
};

enum
{
    FRUSTUM_NEAR = 0,
    FRUSTUM_LEFT,
    FRUSTUM_RIGHT,
    FRUSTUM_TOP,
    FRUSTUM_BOTTOM,
    FRUSTUM_PLANES,
    // Sphere test results besides the plane bits 2, 4, 8, 0x10, 0x20.
    FRUSTUM_INSIDE = 0,
    FRUSTUM_CULLED = 1,
    FRUSTUM_AROUND_CAMERA = 0x3E,
};

struct ViewFrustum
{
    int32_t tag;
    Orient camera;
    int32_t screenWidth, screenHeight;
    int32_t left, top, right, bottom;
    int32_t viewWidth, viewHeight;
    int32_t fov;
    int32_t distance; // projection distance, pixels
    int32_t centreX, centreY;
    int32_t centreX16, centreY16;
    int32_t cosYaw, sinYaw, cosPitch, sinPitch, cosRoll, sinRoll;
    FrustumPlane planes[FRUSTUM_PLANES]; // near, left, right, top, bottom
    FixedMatrix view;
    Matrix4 renderView;
    RenderPlane renderPlanes[FRUSTUM_PLANES]; // left, right, top, bottom, front
    int32_t lastClass;
    int32_t projectedRadius; // 16.16 pixels
};

// The view globals: a copy of the frustum built last, from which the sky and
// terrain passes take the viewport and camera of the view being drawn.
extern ViewFrustum WorldView;

void world_BuildViewFrustum(ViewFrustum* f, const ViewParams* p);
// centre: view space, 16.16; overwritten with its screen projection (x, y in
// 16.16 pixels, z the depth) unless the result is 1 or 62.
int32_t world_FrustumTestSphere(ViewFrustum* f, FixedVec* centre, int32_t radius);
// A float sphere (centre in render axes, radius in units) as the visible-set
// gathering tests it: converted to the fixed world, taken into view space
// and tested; 1 (visible) unless the test culls it. The frustum keeps the
// test's classification and projected radius.
int world_FrustumSeesFloatSphere(ViewFrustum* f, const Vec3* centre, float radius);
