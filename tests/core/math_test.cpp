/*
 * Checks the fixed-point sine table, vector and matrix routines, with exact integers where the
 * rounding is fixed and small tolerances where errors add up. Angles are 32-bit fractions of a
 * turn that wrap by themselves; rotation terms use 4194304 for 1.0, and positions use 65536 for
 * one unit. Vectors are columns, so a matrix keeps its translation in column 3 of the first three
 * rows. Most matrices start from an orient or a single-axis turn and are then applied, multiplied,
 * inverted or turned back into angles. The sine table has to be filled before any of this.
 */
#include "core/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Fills the shared sine table before each test, so that a test also works when run alone or in
// another order.
class MathTest : public ::testing::Test
{
protected:
    void SetUp() override { math_InitSinTable(); }
};

FixedVec Vec(int32_t x, int32_t y, int32_t z) { return FixedVec{x, y, z}; }

// Signed distance between two angles, in table steps (2^22).
double AngleSteps(BinAngle a, BinAngle b) { return std::abs((double)(int32_t)(a - b)) / 4194304.0; }

TEST_F(MathTest, SineTableHasExactQuarterPoints)
{
    // A turn is 1024 entries, so 256 is a quarter. Entry 1 is sin(2 pi / 1024) * 4194304, about
    // 25735.8, cut to 25735. The table runs on to 1280 because the cosine reads 256 entries ahead
    // and blending needs one more.
    struct {
        int index;
        int32_t value;
    } cases[] = {{0, 0},       {1, 25735},   {128, 2965820}, {256, 4194304}, {512, 0},
                 {768, -4194304}, {1024, 0}, {1280, 4194304}};
    for (auto& c : cases)
        EXPECT_EQ(SinTable[c.index], c.value) << "entry " << c.index;
    // The cosine is the same storage read a quarter turn further on, not a second table.
    EXPECT_EQ(CosTable, SinTable + 256);
}

TEST_F(MathTest, SinCosAtQuarterTurns)
{
    struct {
        BinAngle a;
        int32_t s, c;
    } cases[] = {
        {0, 0, 4194304},
        {0x40000000, 4194304, 0},
        {0x80000000, 0, -4194304},
        {0xC0000000, -4194304, 0},
    };
    for (auto& k : cases) {
        int32_t s, c;
        math_SinCos(k.a, &s, &c);
        EXPECT_EQ(s, k.s) << std::hex << k.a;
        EXPECT_EQ(c, k.c) << std::hex << k.a;
    }
}

TEST_F(MathTest, SinCosIsExactOnEntriesAndFloorsBetweenThem)
{
    // The top ten bits of an angle pick the entry and the low 22 are the fraction, so i << 22 has
    // no fraction and must give the bare entry.
    for (uint32_t i = 0; i < 1024; i++) {
        int32_t s, c;
        math_SinCos(i << 22, &s, &c);
        ASSERT_EQ(s, SinTable[i]);
        ASSERT_EQ(c, SinTable[i + 256]);
    }
    // Halfway from entry 0 to entry 1: 25735 / 2 = 12867.5 rounds down.
    int32_t s, c;
    math_SinCos(0x200000, &s, &c);
    EXPECT_EQ(s, 12867);
    // A falling cosine rounds toward minus infinity, not toward zero.
    int64_t diff = SinTable[257] - SinTable[256];
    // The step here is -79; half of it, -39.5, becomes -40. The product is taken in 64 bits
    // because a larger step times the fraction would not fit in 32.
    EXPECT_EQ(c, SinTable[256] + (int32_t)((0x200000 * diff) >> 22));
    EXPECT_LT(c, SinTable[256]);
}

TEST_F(MathTest, SinCosNearestRoundsAndWraps)
{
    // Adding half a step, 0x200000, and taking the top ten bits gives the expected index.
    // 0xFFF00000 wraps to 0x00100000, entry 0; 0x001FFFFF just misses entry 1 and 0x00200000 just
    // reaches it.
    struct {
        BinAngle a;
        int index;
    } cases[] = {{0xFFF00000, 0}, {0x001FFFFF, 0}, {0x00200000, 1}, {0x40000000, 256}};
    for (auto& k : cases) {
        int32_t s, c;
        math_SinCosNearest(k.a, &s, &c);
        EXPECT_EQ(s, SinTable[k.index]) << std::hex << k.a;
        EXPECT_EQ(c, CosTable[k.index]) << std::hex << k.a;
    }
}

TEST_F(MathTest, NormalizeVec16)
{
    int32_t x = 0, y = 0, z = 0;
    // A zero vector has no direction and must come back as zero, not divide by its length.
    math_NormalizeVec16(&x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);

    // 3.0 units: sum 589824, root 768, d = 196736, (196608 << 16) / 196736.
    x = 196608, y = 0, z = 0;
    math_NormalizeVec16(&x, &y, &z);
    EXPECT_EQ(x, 65493);
    EXPECT_EQ(y, 0);

    // Here the root is 512 and the divisor 512 * 256 + 128 = 131200. The added 128 makes short
    // vectors come out slightly under 65536, so callers cannot expect an exact unit length.
    x = 0, y = -131072, z = 0;
    math_NormalizeVec16(&x, &y, &z);
    EXPECT_EQ(y, -65472);  // truncates toward zero: (-131072 << 16) / 131200

    // 300 units each way is beyond a 32-bit sum of squares; it still comes
    // out as a unit vector.
    x = 300 * 65536, y = 300 * 65536, z = 0;
    math_NormalizeVec16(&x, &y, &z);
    EXPECT_NEAR(x, 46341, 2);  // 65536 / sqrt(2)
    EXPECT_NEAR(y, 46341, 2);
    EXPECT_EQ(z, 0);
}

TEST_F(MathTest, FastDistanceIgnoresArgumentOrder)
{
    // The largest part counts whole, the middle one 11/32 and the smallest a quarter: 4 + 1 + 0 =
    // 5, as 3 * 11/32 is cut to 1.
    const int32_t v[3] = {3, 4, 0};
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& p : perms)
        EXPECT_EQ(math_FastDistance(v[p[0]], v[p[1]], v[p[2]]), 5);
    // max 65536, mid 32768 -> 11264, min 16384 -> 4096.
    EXPECT_EQ(math_FastDistance(16384, 65536, 32768), 65536 + 11264 + 4096);
    // Far points do not wrap to a negative distance.
    EXPECT_EQ(math_FastDistance(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX);
    // 2^30 * 43/32 = 1442840576 still fits in 32 bits, so it has to come out unclamped.
    EXPECT_GT(math_FastDistance(1 << 30, 1 << 30, 0), 1 << 30);
}

TEST_F(MathTest, CrossFixedFollowsRightHand)
{
    FixedVec x = Vec(65536, 0, 0), y = Vec(0, 65536, 0), out;
    math_CrossFixed(&out, &x, &y);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 65536);
    // Products round down: (-1 * 1) >> 16 = -1.
    FixedVec a = Vec(0, -1, 0), b = Vec(0, 0, 1);
    math_CrossFixed(&out, &a, &b);
    EXPECT_EQ(out.x, -1);
    // out may be an input.
    math_CrossFixed(&x, &x, &y);
    // Storing out.x first would turn x.x from 65536 into 0 before z is worked out from it, and z
    // would be 0.
    EXPECT_EQ(x.z, 65536);
}

TEST_F(MathTest, ElementaryRotationsAndTranslation)
{
    FixedMatrix M;
    // The arguments are axis, cosine, sine, so 0 and MATH_ONE make a quarter turn. About axis 2 it
    // takes forward, +x, to +y.
    math_FixedRotationCosSin(&M, 2, 0, MATH_ONE);  // yaw a quarter turn
    FixedVec fwd = Vec(65536, 0, 0), out;
    math_RotateVector(&M, &fwd, &out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 65536);
    // Positive pitch lifts +x to +z, the opposite sense to a right-handed turn about +y. Yaw and
    // roll do follow the right hand.
    math_FixedRotationCosSin(&M, 1, 0, MATH_ONE);  // pitch: nose up
    math_RotateVector(&M, &fwd, &out);
    EXPECT_EQ(out.z, 65536);
    math_FixedRotationCosSin(&M, 0, 0, MATH_ONE);  // roll: left side up
    FixedVec left = Vec(0, 65536, 0);
    math_RotateVector(&M, &left, &out);
    EXPECT_EQ(out.z, 65536);
    EXPECT_EQ(M.m[0][0], MATH_ONE);
    // The corner is 0, not MATH_ONE, so nothing may count on a last row of 0 0 0 1 in a rotation
    // built this way.
    EXPECT_EQ(M.m[3][3], 0);

    math_FixedTranslation(&M, 1, 2, 3);
    FixedVec p = Vec(65536, -65536, 7);
    // Translations are added in raw position units: 65536 + 1, -65536 + 2 and 7 + 3.
    math_TransformPoint(&M, &p, &out);
    EXPECT_EQ(out.x, 65537);
    EXPECT_EQ(out.y, -65534);
    EXPECT_EQ(out.z, 10);
}

TEST_F(MathTest, TransformPointRoundsHalfUp)
{
    FixedMatrix M;
    math_FixedIdentity(&M);
    // A half here turns 3 into 1.5: (3 * 2^21 + 2^21) >> 22 = 2. For -3 the same steps give -1,
    // where rounding away from zero would give -2.
    M.m[0][0] = MATH_ONE / 2;
    FixedVec v = Vec(3, 0, 0), out;
    math_TransformPoint(&M, &v, &out);
    EXPECT_EQ(out.x, 2);  // 1.5 -> 2
    v.x = -3;
    math_TransformPoint(&M, &v, &out);
    EXPECT_EQ(out.x, -1);  // -1.5 + 0.5 floors to -1
}

TEST_F(MathTest, MultiplyMayWriteOverEitherInput)
{
    Orient oa = {65536, 2 * 65536, -3 * 65536, 0x12345678, 0x0F000000, 0x30000000};
    Orient ob = {-5 * 65536, 7, 11 * 65536, 0xA0000000, 0xF8000000, 0x05000000};
    FixedMatrix A, B, sep;
    math_OrientToFixedMatrix(&A, &oa);
    math_OrientToFixedMatrix(&B, &ob);
    math_FixedMatrixMultiply(&A, &B, &sep);

    // Each call overwrites a copy, so A and B stay intact for the other call; sep, written to
    // separate storage, is the reference.
    FixedMatrix a2 = A, b2 = B;
    math_FixedMatrixMultiply(&a2, &B, &a2);
    math_FixedMatrixMultiply(&A, &b2, &b2);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(a2.m[r][c], sep.m[r][c]);
            EXPECT_EQ(b2.m[r][c], sep.m[r][c]);
        }
}

TEST_F(MathTest, OrientToMatrixZeroAnglesIsIdentity)
{
    Orient o = {65536, -2, 3 * 65536, 0, 0, 0};
    FixedMatrix M;
    math_OrientToFixedMatrix(&M, &o);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(M.m[r][c], r == c ? MATH_ONE : 0);
    EXPECT_EQ(M.m[0][3], 65536);
    EXPECT_EQ(M.m[1][3], -2);
    EXPECT_EQ(M.m[2][3], 3 * 65536);

    o.yaw = 0x40000000;
    math_OrientToFixedMatrix(&M, &o);
    FixedVec fwd = Vec(65536, 0, 0), out;
    math_RotateVector(&M, &fwd, &out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 65536);
    EXPECT_EQ(out.z, 0);
    // The first column is the forward axis. It is returned in position units, 4194304 / 64 =
    // 65536.
    math_FixedMatrixAxisX(&M, &out);
    EXPECT_EQ(out.y, 65536);

    FixedMatrix V;
    math_OrientToFixedViewMatrix(&V, &o);
    // Twelve values are the first three rows; the last row is left out of the comparison.
    EXPECT_EQ(memcmp(V.m, M.m, sizeof(int32_t) * 12), 0);
}

TEST_F(MathTest, OrientMatrixRoundTripsThroughAngles)
{
    // Pitch stays within a quarter turn of level. Beyond that another set of angles gives the same
    // matrix, and at exactly a quarter turn yaw and roll can no longer be told apart.
    const Orient cases[] = {
        {0, 0, 0, 0, 0, 0},
        {65536, -65536, 123456, 0x40000000, 0, 0},
        {-7 * 65536, 3, 99, 0x12345678, 0x10000000, 0x20000000},
        {1, 2, 3, 0xC0000000, 0xF0000000, 0xE0000000},
        {0, 0, 0, 0x80000000, 0x30000000, 0x7F000000},
        {5, 5, 5, 0x01000000, 0xD0000000, 0x90000000},
    };
    for (const Orient& o : cases) {
        FixedMatrix M;
        math_OrientToFixedMatrix(&M, &o);
        Orient back;
        math_FixedMatrixToAngles(&back, &M);
        // Two table steps are about 0.7 degrees, as one step is 360 / 1024. Positions are copied
        // and must match exactly.
        EXPECT_LT(AngleSteps(back.yaw, o.yaw), 2.0) << std::hex << o.yaw;
        EXPECT_LT(AngleSteps(back.pitch, o.pitch), 2.0) << std::hex << o.pitch;
        EXPECT_LT(AngleSteps(back.roll, o.roll), 2.0) << std::hex << o.roll;
        EXPECT_EQ(back.x, o.x);
        EXPECT_EQ(back.y, o.y);
        EXPECT_EQ(back.z, o.z);
    }
}

TEST_F(MathTest, ScaledOrientMatrix)
{
    Orient o = {1, 2, 3, 0x20000000, 0x08000000, 0x10000000};
    FixedMatrix M, S;
    math_OrientToFixedMatrix(&M, &o);
    math_OrientToFixedMatrixScaled(&S, &o, 65536);
    EXPECT_EQ(memcmp(M.m, S.m, sizeof(int32_t) * 12), 0);

    math_OrientToFixedMatrixScaled(&S, &o, 2 * 65536);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(S.m[r][c], 2 * M.m[r][c], 4);
        // The scale applies to the 3x3 part and leaves the position alone.
        EXPECT_EQ(S.m[r][3], M.m[r][3]);
    }

    // The scaled inverse undoes it.
    FixedMatrix inv, prod;
    math_FixedMatrixInvertScaled(&S, &inv, 2 * 65536);
    EXPECT_EQ(inv.m[3][3], MATH_ONE);
    // The inverse merely negates the position, 1 to -1, without rotating or scaling it. So the
    // product below is checked in its 3x3 part, not in column 3.
    EXPECT_EQ(inv.m[0][3], -1);
    math_FixedMatrixMultiply(&inv, &S, &prod);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(prod.m[r][c], r == c ? MATH_ONE : 0, 16);
}

TEST_F(MathTest, InvertScaledSurvivesAScaleTooSmallToInvert)
{
    FixedMatrix in, out;
    math_FixedIdentity(&in);
    // A scale of 0 has no reciprocal; the 3x3 part comes out as zeros instead of dividing by zero.
    math_FixedMatrixInvertScaled(&in, &out, 0);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(out.m[r][c], 0);
}

TEST_F(MathTest, TransposeNegInvertsARotation)
{
    Orient o = {65536, 2 * 65536, 3 * 65536, 0x11111111, 0x22222222, 0x33333333};
    FixedMatrix M, T, prod;
    math_OrientToFixedMatrix(&M, &o);
    math_FixedMatrixTransposeNeg(&M, &T);
    EXPECT_EQ(T.m[0][1], M.m[1][0]);
    EXPECT_EQ(T.m[2][3], -3 * 65536);
    // The transpose negates the position without rotating it, so M times T would not cancel in
    // column 3. R keeps just the rotation.
    FixedMatrix R = M;
    R.m[0][3] = R.m[1][3] = R.m[2][3] = 0;
    math_FixedMatrixMultiply(&T, &R, &prod);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(prod.m[r][c], r == c ? MATH_ONE : 0, 128);  // the built matrix floors every term
    // In place.
    math_FixedMatrixTransposeNeg(&M, &M);
    EXPECT_EQ(memcmp(M.m, T.m, sizeof(int32_t) * 12), 0);
}

TEST_F(MathTest, OrthonormalizeKeepsAnOrthonormalMatrix)
{
    // Sine and cosine straight from the table: orthonormal to a unit or two.
    FixedMatrix M, N;
    math_FixedRotationCosSin(&M, 2, SinTable[256 + 100], SinTable[100]);
    M.m[0][3] = 9;
    M.m[2][3] = -7;
    N = M;
    math_OrthonormalizeFixed(&N);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(N.m[r][c], M.m[r][c], 4) << r << "," << c;
        EXPECT_EQ(N.m[r][3], M.m[r][3]);
    }
    // A skewed matrix comes back with unit columns.
    N.m[0][0] += 300000;
    math_OrthonormalizeFixed(&N);
    for (int c = 0; c < 3; c++) {
        double x = N.m[0][c], y = N.m[1][c], z = N.m[2][c];
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 4194304.0, 4.0);
    }
}

TEST_F(MathTest, RotateAnglesTurnsInTheLocalFrameAndKeepsTranslation)
{
    Orient o = {0, 0, 0, 0x10000000, 0x20000000, 0x30000000};
    FixedMatrix M, R;
    // Turning on the right, M * R, leaves column 3 as it is. On the left, R * M would swing 100,
    // 200, 300 around the origin.
    math_FixedTranslation(&M, 100, 200, 300);
    math_FixedRotateAngles(&M, o.yaw, o.pitch, o.roll);
    math_OrientToFixedMatrix(&R, &o);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(M.m[r][c], R.m[r][c]);
    }
    EXPECT_EQ(M.m[0][3], 100);
    EXPECT_EQ(M.m[1][3], 200);
    EXPECT_EQ(M.m[2][3], 300);
}

TEST_F(MathTest, PointAheadFollowsTheForwardAxis)
{
    // A quarter yaw points forward along +y, so ten units ahead moves y from 2 to 12. With pitch
    // alone below, forward is +z and z goes from 3 to 4.
    Orient o = {65536, 2 * 65536, 3 * 65536, 0x40000000, 0, 0};
    FixedVec out;
    math_PointAhead(&out, &o, 10 * 65536);
    EXPECT_EQ(out.x, 65536);
    EXPECT_EQ(out.y, 12 * 65536);
    EXPECT_EQ(out.z, 3 * 65536);
    o.yaw = 0;
    o.pitch = 0x40000000;
    math_PointAhead(&out, &o, 65536);
    EXPECT_EQ(out.x, 65536);
    EXPECT_EQ(out.z, 4 * 65536);
}

}  // namespace
