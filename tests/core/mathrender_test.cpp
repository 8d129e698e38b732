/*
 * Checks the float matrices and quaternions used for rendering, largely by comparing them with the
 * fixed-point results they must agree with. World x becomes render Z, world y becomes minus render
 * X and world z becomes render Y. Matrix4 takes row vectors, so translation sits in row 3 and the
 * left factor of a product acts first. Matrices returned by pointer are copied here before a later
 * call could overwrite them. Quaternions and Euler angles are checked by going to a matrix and
 * back.
 */
#include "core/mathrender.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The orients go through the fixed-point sine table, so it is filled before each test.
class MathRenderTest : public ::testing::Test
{
protected:
    void SetUp() override { math_InitSinTable(); }
};

void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tol)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

// Looks at the rotation part alone; translation and the last column are left to the caller.
void ExpectIdentity3(const Matrix4& m, float tol)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, tol) << i << "," << j;
}

// A point through a row-vector matrix.
Vec3 Apply(const Matrix4& M, Vec3 p)
{
    // w is dropped without a divide, which is right as long as the last column of M is 0 0 0 1.
    Vec4 r;
    math_Vec3Transform4(&M, &p, &r);
    return Vec3{r.x, r.y, r.z};
}

// No turn, a plain quarter yaw, a mixed turn, and angles past half a turn that act as negative
// ones.
const Orient kOrients[] = {
    {0, 0, 0, 0, 0, 0},
    {65536, 2 * 65536, 3 * 65536, 0x40000000, 0, 0},
    {-5 * 65536, 7, 11 * 65536, 0x12345678, 0x10000000, 0x20000000},
    {1, -2, 3, 0xC0000000, 0xF0000000, 0xE0000000},
};

TEST_F(MathRenderTest, FixedToFloatAppliesTheRenderAxes)
{
    FixedMatrix F;
    Matrix4 M;
    math_FixedTranslation(&F, 65536, 0, 0);
    math_FixedMatrixToFloat(&M, &F);
    ExpectIdentity3(M, 0.0f);
    EXPECT_EQ(M.m[3][0], 0.0f);
    EXPECT_EQ(M.m[3][1], 0.0f);
    EXPECT_EQ(M.m[3][2], 1.0f);  // world x is render Z
    EXPECT_EQ(M.m[0][3], 0.0f);
    EXPECT_EQ(M.m[3][3], 1.0f);

    math_FixedTranslation(&F, 0, 65536, 0);
    math_FixedMatrixToFloat(&M, &F);
    EXPECT_EQ(M.m[3][0], -1.0f);  // world y is -render X

    math_FixedTranslation(&F, 0, 0, 65536);
    math_FixedMatrixToFloat(&M, &F);
    EXPECT_EQ(M.m[3][1], 1.0f);  // world z is render Y

    // A world rotation seen in render space: rows as spelled out element by element.
    math_OrientToFixedMatrix(&F, &kOrients[2]);
    math_FixedMatrixToFloat(&M, &F);
    const double k = 1.0 / 4194304.0;
    // An entry [i][j] takes render axis i in and gives axis j out, so the fixed indices appear
    // swapped, and a minus comes in once for each X involved. [0][1] is -world y to world z, hence
    // -F[2][1]; in [0][0] the two signs cancel.
    EXPECT_FLOAT_EQ(M.m[0][0], (float)(F.m[1][1] * k));
    EXPECT_FLOAT_EQ(M.m[0][1], (float)(-F.m[2][1] * k));
    EXPECT_FLOAT_EQ(M.m[0][2], (float)(-F.m[0][1] * k));
    EXPECT_FLOAT_EQ(M.m[1][0], (float)(-F.m[1][2] * k));
    EXPECT_FLOAT_EQ(M.m[2][0], (float)(-F.m[1][0] * k));
    EXPECT_FLOAT_EQ(M.m[2][2], (float)(F.m[0][0] * k));
}

TEST_F(MathRenderTest, FloatToFixedRoundTripsAndClearsRowThree)
{
    for (const Orient& o : kOrients) {
        FixedMatrix F, back;
        math_OrientToFixedMatrix(&F, &o);
        Matrix4 M;
        math_FixedMatrixToFloat(&M, &F);
        // Junk in the target shows that row 3 is really written as zeros and not just left as it
        // was.
        memset(&back, 0x5A, sizeof back);
        math_FloatMatrixToFixed(&back, &M);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(back.m[r][c], F.m[r][c], 1) << r << "," << c;
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(back.m[3][c], 0);
    }
}

TEST_F(MathRenderTest, FloatToFixedSaturatesInsteadOfOverflowing)
{
    Matrix4 M;
    math_Matrix4Identity(&M);
    M.m[3][2] = 1e12f;  // world x
    // The sign flip for world y has to come before the clamp, so this large negative value ends at
    // INT32_MAX.
    M.m[3][0] = -1e12f;  // -world y
    // NaN fails every comparison, so a plain range check lets it through to a cast with no defined
    // result; it has to become 0.
    M.m[0][0] = std::numeric_limits<float>::quiet_NaN();
    FixedMatrix F;
    math_FloatMatrixToFixed(&F, &M);
    EXPECT_EQ(F.m[0][3], INT32_MAX);
    EXPECT_EQ(F.m[1][3], INT32_MAX);
    EXPECT_EQ(F.m[1][1], 0);

    Vec3 v = {0.0f, -1e20f, 0.0f};
    FixedVec fv;
    math_FloatVecToFixed(&fv, &v);
    EXPECT_EQ(fv.z, INT32_MIN);
}

TEST_F(MathRenderTest, VectorConversions)
{
    // World (1, 2, 3) becomes render (-2, 3, 1).
    FixedVec in = {65536, 131072, 196608};
    Vec3 v;
    math_FixedVecToFloat(&v, &in);
    EXPECT_EQ(v.x, -2.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 1.0f);
    FixedVec back;
    math_FloatVecToFixed(&back, &v);
    EXPECT_EQ(back.x, in.x);
    EXPECT_EQ(back.y, in.y);
    EXPECT_EQ(back.z, in.z);
    // Truncation toward zero on both sides.
    Vec3 f = {0.99999f / 65536.0f, -0.99999f / 65536.0f, 0.0f};
    // Both land at -0.99999 of a raw unit, since render x is negated for world y. Rounding down
    // would give -1 for each.
    math_FloatVecToFixed(&back, &f);
    EXPECT_EQ(back.y, 0);
    EXPECT_EQ(back.z, 0);

    Matrix4 T;
    math_Matrix4Translation(&T, 1.0f, -2.0f, 0.5f);
    // This call rescales by 65536 but does not swap axes: 1 + 1, 0 - 2 and -1 + 0.5, which is
    // -32768.
    int32_t p[3] = {65536, 0, -65536}, out[3];
    math_TransformFixedPoint(&T, p, out);
    EXPECT_EQ(out[0], 2 * 65536);
    EXPECT_EQ(out[1], -2 * 65536);
    EXPECT_EQ(out[2], -32768);
}

TEST_F(MathRenderTest, OrientToMatrix4MatchesTheFixedMatrix)
{
    for (const Orient& o : kOrients) {
        FixedMatrix F;
        Matrix4 expect, got;
        math_OrientToFixedMatrix(&F, &o);
        // The path through the fixed matrix is the reference; the tolerance covers its rounding.
        math_FixedMatrixToFloat(&expect, &F);
        math_OrientToMatrix4(&got, &o);
        ExpectMatrixNear(got, expect, 1e-4f);

        math_OrientToMatrix4Scaled(&got, &o, 3 * 65536);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(got.m[i][j], 3.0f * expect.m[i][j], 3e-4f);
        // As in the fixed version, the scale of 3 must not reach the position.
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(got.m[3][j], expect.m[3][j], 1e-4f);
    }
}

TEST_F(MathRenderTest, ViewMatrixTurnsAboutTheOwnPosition)
{
    const Orient& o = kOrients[2];
    Matrix4 V;
    math_OrientToViewMatrix4(&V, &o);
    FixedVec fp = {o.x, o.y, o.z};
    Vec3 p;
    math_FixedVecToFloat(&p, &fp);
    // The view matrix turns about the orient's own position, so that point has to map to itself.
    Vec3 q = Apply(V, p);
    EXPECT_NEAR(q.x, p.x, 1e-4f);
    EXPECT_NEAR(q.y, p.y, 1e-4f);
    EXPECT_NEAR(q.z, p.z, 1e-4f);
    // One unit ahead of it turns like the Orient's rotation.
    Matrix4 R;
    Orient at0 = o;
    // Without its position the orient gives a bare rotation, which can be compared with the offset
    // from p.
    at0.x = at0.y = at0.z = 0;
    math_OrientToMatrix4(&R, &at0);
    Vec3 ahead = Apply(V, Vec3{p.x, p.y, p.z + 1.0f});
    Vec3 turned = Apply(R, Vec3{0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(ahead.x - p.x, turned.x, 1e-4f);
    EXPECT_NEAR(ahead.y - p.y, turned.y, 1e-4f);
    EXPECT_NEAR(ahead.z - p.z, turned.z, 1e-4f);
}

TEST_F(MathRenderTest, RotationBuilders)
{
    const float a = 0.3f;
    // Cutting to steps of 1/4194304 costs less than 2.4e-7, well inside the 1e-6 allowed below.
    const int32_t c = (int32_t)(std::cos(a) * 4194304.0), s = (int32_t)(std::sin(a) * 4194304.0);
    Matrix4 fromCs, ref;
    // World axis 0 (x) is render Z, 1 (y) is render X, 2 (z) is render Y.
    math_Matrix4RotationCosSin(&fromCs, 0, c, s);
    math_Matrix4RotationZ(&ref, a);
    ExpectMatrixNear(fromCs, ref, 1e-6f);
    math_Matrix4RotationCosSin(&fromCs, 1, c, s);
    math_Matrix4RotationX(&ref, a);
    ExpectMatrixNear(fromCs, ref, 1e-6f);
    math_Matrix4RotationCosSin(&fromCs, 2, c, s);
    math_Matrix4RotationY(&ref, a);
    ExpectMatrixNear(fromCs, ref, 1e-6f);
    // An axis outside 0 to 2 gives the identity.
    math_Matrix4RotationCosSin(&fromCs, 7, c, s);
    math_Matrix4Identity(&ref);
    ExpectMatrixNear(fromCs, ref, 0.0f);

    math_Matrix4RotationX(&ref, a);
    // With row vectors the positive sine of an X or Z turn sits above the diagonal; for Y it sits
    // below.
    EXPECT_FLOAT_EQ(ref.m[1][2], std::sin(a));
    EXPECT_FLOAT_EQ(ref.m[2][1], -std::sin(a));
    math_Matrix4RotationY(&ref, a);
    EXPECT_FLOAT_EQ(ref.m[0][2], -std::sin(a));
    math_Matrix4RotationZ(&ref, a);
    EXPECT_FLOAT_EQ(ref.m[0][1], std::sin(a));
}

TEST_F(MathRenderTest, MultiplyAndInverse)
{
    Matrix4 R, T;
    math_Matrix4RotationY(&R, 0.7f);
    math_Matrix4Translation(&T, 1.0f, 2.0f, 3.0f);
    // Copied out of the shared result, since the next multiply overwrites it. The point (1, 0, 0)
    // is first turned to (cos 0.7, 0, -sin 0.7) and then moved by (1, 2, 3).
    Matrix4 M = *math_Matrix4Multiply(&R, &T);  // rotate, then move
    Vec3 p = Apply(M, Vec3{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(p.x, std::cos(0.7f) + 1.0f, 1e-6f);
    EXPECT_NEAR(p.z, -std::sin(0.7f) + 3.0f, 1e-6f);

    // Feeding the static result back in is safe.
    const Matrix4* again = math_Matrix4Multiply(&M, &T);
    // The input is the static result itself, so the product must be complete before it is stored.
    // The y move adds up to 2 + 2 + 2 = 6.
    const Matrix4* chained = math_Matrix4Multiply(again, &T);
    EXPECT_NEAR(chained->m[3][1], 6.0f, 1e-5f);

    Matrix4 inv = *math_Matrix4Inverse(&M);
    Matrix4 I = *math_Matrix4Multiply(&M, &inv);
    ExpectIdentity3(I, 1e-5f);
    for (int j = 0; j < 3; j++)
        EXPECT_NEAR(I.m[3][j], 0.0f, 1e-5f);
    EXPECT_EQ(inv.m[0][3], 0.0f);
    EXPECT_EQ(inv.m[3][3], 1.0f);

    Vec3 row;
    math_Matrix4GetTranslation(&M, &row);
    EXPECT_EQ(row.y, 2.0f);
    math_Matrix4GetRowX(&M, &row);
    EXPECT_EQ(row.x, M.m[0][0]);
    math_Matrix4GetRowY(&M, &row);
    // A turn about Y leaves the second row at 0 1 0.
    EXPECT_EQ(row.y, 1.0f);
    math_Matrix4GetRowZ(&M, &row);
    EXPECT_EQ(row.z, M.m[2][2]);

    Vec4 w;
    Vec3 one = {1.0f, 1.0f, 1.0f};
    math_Vec3Transform4(&T, &one, &w);
    EXPECT_EQ(w.w, 1.0f);
    EXPECT_EQ(w.z, 4.0f);
}

TEST_F(MathRenderTest, FromDirection)
{
    Vec3 zero = {0.0f, 0.0f, 0.0f};
    // A zero direction cannot be normalised; the 3x3 part is zeros, not NaN, while the corner
    // stays 1.
    const Matrix4* M = math_Matrix4FromDirection(&zero);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(M->m[i][j], 0.0f);
    EXPECT_EQ(M->m[3][3], 1.0f);

    Vec3 fwd = {0.0f, 0.0f, 5.0f};
    Matrix4 ident;
    math_Matrix4Identity(&ident);
    ExpectMatrixNear(*math_Matrix4FromDirection(&fwd), ident, 1e-6f);

    // The direction, divided by sqrt(9 + 1 + 16), forms the third column.
    Vec3 d = {3.0f, 1.0f, -4.0f};
    M = math_Matrix4FromDirection(&d);
    float len = std::sqrt(26.0f);
    EXPECT_NEAR(M->m[0][2], 3.0f / len, 1e-6f);
    EXPECT_NEAR(M->m[1][2], 1.0f / len, 1e-6f);
    EXPECT_NEAR(M->m[1][0], 0.0f, 1e-6f);  // X stays horizontal
    // Dots every pair of columns: 1 with itself, 0 with another, so the axes are unit length and
    // at right angles.
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            float dot = M->m[0][a] * M->m[0][b] + M->m[1][a] * M->m[1][b] + M->m[2][a] * M->m[2][b];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f);
        }

    // Straight up has no horizontal part from which to take a level X axis, so this input needs a
    // case of its own.
    Vec3 up = {0.0f, 2.0f, 0.0f};
    M = math_Matrix4FromDirection(&up);
    EXPECT_EQ(M->m[0][0], 0.0f);
    EXPECT_EQ(M->m[1][1], 0.0f);
    EXPECT_EQ(M->m[1][2], 1.0f);
}

TEST_F(MathRenderTest, SlerpEndsAndBlends)
{
    Quat q1 = {0.0f, 0.0f, 0.0f, 1.0f};
    // One radian about Y: a quaternion holds the sine and cosine of half the angle. Halfway along
    // is half a radian, hence sin(0.25).
    Quat q2 = {0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)};
    Quat out;
    math_QuatSlerp(&q1, &q2, 0.0f, &out);
    EXPECT_NEAR(out.w, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    math_QuatSlerp(&q1, &q2, 1.0f, &out);
    EXPECT_NEAR(out.y, q2.y, 1e-6f);
    EXPECT_NEAR(out.w, q2.w, 1e-6f);
    math_QuatSlerp(&q1, &q2, 0.5f, &out);
    EXPECT_NEAR(out.y, std::sin(0.25f), 1e-5f);

    // Opposite hemisphere: the shorter arc ends at -q2.
    Quat neg = {-q2.x, -q2.y, -q2.z, -q2.w};
    math_QuatSlerp(&q1, &neg, 1.0f, &out);
    EXPECT_NEAR(out.y, q2.y, 1e-6f);
    EXPECT_NEAR(out.w, q2.w, 1e-6f);

    // Nearly equal: a straight blend of the components.
    Quat q3 = {0.0f, 0.05f, 0.0f, 0.99875f};
    math_QuatSlerp(&q1, &q3, 0.25f, &out);
    EXPECT_FLOAT_EQ(out.y, 0.25f * 0.05f);
    EXPECT_FLOAT_EQ(out.w, 0.75f + 0.25f * 0.99875f);

    // Clearing gives zeros, not the identity, whose w of 1 would show in the sum.
    math_QuatClear(&out);
    EXPECT_EQ(out.x + out.y + out.z + out.w, 0.0f);
}

TEST_F(MathRenderTest, QuaternionMatrixRoundTrip)
{
    Matrix3 I = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Quat q;
    math_Matrix3ToQuat(&I, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    // Turns near half a turn take the three other branches.
    const Quat cases[] = {
        {0.2f, 0.3f, 0.1f, 0.927362f},
        {0.98f, 0.1f, 0.1f, 0.141421f},
        {0.1f, 0.98f, 0.1f, 0.141421f},
        {0.1f, 0.1f, 0.98f, 0.141421f},
    };
    for (const Quat& c : cases) {
        Matrix3 M;
        Quat back;
        math_QuatToMatrix3(&c, &M);
        math_Matrix3ToQuat(&M, &back);
        // q and -q are the same rotation and the way back may return either, so the signs are
        // matched before comparing.
        float sign = (back.w * c.w + back.x * c.x) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * back.x, c.x, 1e-4f);
        EXPECT_NEAR(sign * back.y, c.y, 1e-4f);
        EXPECT_NEAR(sign * back.z, c.z, 1e-4f);
        EXPECT_NEAR(sign * back.w, c.w, 1e-4f);
    }
}

TEST_F(MathRenderTest, Matrix3Helpers)
{
    Matrix3 A = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    // As the right factor, B swaps the first two columns: row 1 2 3 becomes 2 1 3.
    Matrix3 B = {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
    Matrix3 P, T;
    math_Matrix3Multiply(&A, &B, &P);
    EXPECT_EQ(P.m[0][0], 2.0f);
    EXPECT_EQ(P.m[0][1], 1.0f);
    EXPECT_EQ(P.m[2][2], 10.0f);
    math_Matrix3Transpose(&A, &T);
    EXPECT_EQ(T.m[0][2], 7.0f);
    Matrix4 M;
    // Element [1][0], 4, lands at [0][1], and the added row and column are those of the identity.
    math_Matrix3To4(&A, &M);
    EXPECT_EQ(M.m[0][1], 4.0f);  // transposed
    EXPECT_EQ(M.m[3][0], 0.0f);
    EXPECT_EQ(M.m[1][3], 0.0f);
    EXPECT_EQ(M.m[3][3], 1.0f);
}

TEST_F(MathRenderTest, EulerRoundTrip)
{
    // Angles are in degrees. The middle one stays inside 90 either way: at 90 the outer two merge,
    // and past it another triple gives the same matrix.
    const float cases[][3] = {{0, 0, 0}, {30, 20, 10}, {-45, 15, 80}, {120, -30, -60}};
    for (auto& c : cases) {
        Matrix3 M;
        math_Matrix3FromEuler(&M, c[0], c[1], c[2]);
        float a, b, cc;
        math_Matrix3ToEuler(&M, &a, &b, &cc);
        EXPECT_NEAR(a, c[0], 1e-3f);
        EXPECT_NEAR(b, c[1], 1e-3f);
        EXPECT_NEAR(cc, c[2], 1e-3f);
        float onlyA = 0;
        // Null outputs are skipped, and the one asked for must not change because of it.
        math_Matrix3ToEuler(&M, &onlyA, nullptr, nullptr);
        EXPECT_EQ(onlyA, a);
    }
}

}  // namespace
