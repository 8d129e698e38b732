#include "render/models/gpmocc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/models/gpmfile.h"
#include "render/models/occfixture.h"

namespace {

float Side(const float p[4], Vec3 at)
{
    return p[0] * at.x + p[1] * at.y + p[2] * at.z + p[3];
}

struct Built
{
    float sil[64][4], face[64][4];
    int32_t silCount = -1, faceCount = -1;
};

Built Build(const Occluder* occ, const Matrix4* M, Vec3 eye)
{
    Built b;
    EXPECT_EQ(gpm_BuildOccluderPlanes(occ, M, &eye, b.sil, 64, &b.silCount, b.face, 64, &b.faceCount), 0);
    return b;
}

Matrix4 Moved(float x, float y, float z)
{
    Matrix4 M;
    math_Matrix4Translation(&M, x, y, z);
    return M;
}

TEST(GpmOccluderPlanes, FaceOnCubeGivesFourSilhouettesAndFiveFacePlanes)
{
    Cube c;
    // Placed at (10, 0, 20); the eye straight in front of its -z side
    const Matrix4 M = Moved(10.0f, 0.0f, 20.0f);
    const Vec3 eye = { 10.0f, 0.0f, 15.0f };
    Built b = Build(&c.occ, &M, eye);
    ASSERT_EQ(b.silCount, 4);
    ASSERT_EQ(b.faceCount, 5);
    const Vec3 behind = { 10.2f, -0.3f, 30.0f }; // in the cube's shadow
    const Vec3 aside = { 14.0f, 0.0f, 30.0f }; // seen past its +x edge
    int outside = 0;
    for (int i = 0; i < 4; i++) {
        // Unit normals through the eye; the hidden side is the negative one
        EXPECT_NEAR(b.sil[i][0] * b.sil[i][0] + b.sil[i][1] * b.sil[i][1] + b.sil[i][2] * b.sil[i][2], 1.0f, 1e-5f);
        EXPECT_NEAR(Side(b.sil[i], eye), 0.0f, 1e-4f);
        EXPECT_LT(Side(b.sil[i], behind), 0.0f);
        outside += Side(b.sil[i], aside) > 0.0f;
    }
    EXPECT_EQ(outside, 1);
    // The far side's plane is among the five, at z = 21 and facing +z; the
    // point behind lies beyond it
    bool far = false;
    for (int i = 0; i < 5; i++)
        if (std::fabs(b.face[i][2] - 1.0f) < 1e-6f) {
            far = true;
            EXPECT_NEAR(b.face[i][3], -21.0f, 1e-5f);
            EXPECT_GT(Side(b.face[i], behind), 0.0f);
        }
    EXPECT_TRUE(far);
}

TEST(GpmOccluderPlanes, EdgeOnCubeLeavesSixEdges)
{
    Cube c;
    Matrix4 M;
    math_Matrix4Identity(&M);
    // In front of the edge between the -x and -z sides
    Built b = Build(&c.occ, &M, { -5.0f, 0.0f, -5.0f });
    EXPECT_EQ(b.silCount, 6);
    EXPECT_EQ(b.faceCount, 4);
}

TEST(GpmOccluderPlanes, TurnedPlacementTurnsThePlanes)
{
    Cube c;
    // A quarter turn about Y then a move: the cube's sides map onto sides,
    // so the counts and the far-plane distance stay those of the plain cube
    Matrix4 R, T;
    math_Matrix4RotationY(&R, 1.5707963f);
    math_Matrix4Translation(&T, 0.0f, 0.0f, 20.0f);
    const Matrix4 M = *math_Matrix4Multiply(&R, &T);
    Built b = Build(&c.occ, &M, { 0.0f, 0.0f, 15.0f });
    ASSERT_EQ(b.silCount, 4);
    ASSERT_EQ(b.faceCount, 5);
    int far = 0;
    for (int i = 0; i < 5; i++)
        if (b.face[i][2] > 0.999f) {
            far++;
            EXPECT_NEAR(b.face[i][3], -21.0f, 1e-4f);
        }
    EXPECT_EQ(far, 1);
}

TEST(GpmOccluderPlanes, TwoTrianglesOfOnePlaneGiveOneFacePlane)
{
    Cube c;
    c.occ.faceCount = 2; // the -x side alone
    Matrix4 M;
    math_Matrix4Identity(&M);
    Built b = Build(&c.occ, &M, { 5.0f, 0.0f, 0.0f }); // sees its back
    EXPECT_EQ(b.faceCount, 1);
    EXPECT_EQ(b.silCount, 0);
    EXPECT_FLOAT_EQ(b.face[0][0], -1.0f);
    EXPECT_FLOAT_EQ(b.face[0][3], -1.0f);
}

TEST(GpmOccluderPlanes, ShortArraysKeepTheirBoundsAndOversizedOccludersAreRefused)
{
    Cube c;
    Matrix4 M;
    math_Matrix4Identity(&M);
    float sil[3][4] = {}, face[2][4] = {};
    int32_t ns = 0, nf = 0;
    const Vec3 eye = { 0.0f, 0.0f, -5.0f };
    ASSERT_EQ(gpm_BuildOccluderPlanes(&c.occ, &M, &eye, sil, 3, &ns, face, 2, &nf), 0);
    EXPECT_EQ(ns, 4); // full counts reported, only three and two written
    EXPECT_EQ(nf, 5);

    c.occ.faceCount = GPM_OCC_MAX_FACES + 1;
    EXPECT_EQ(gpm_BuildOccluderPlanes(&c.occ, &M, &eye, sil, 3, &ns, face, 2, &nf), -1);
    EXPECT_EQ(ns, 0);
    EXPECT_EQ(nf, 0);
}

} // namespace
