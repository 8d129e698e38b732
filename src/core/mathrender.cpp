/*
 * Floating-point matrices for rendering, and the conversions between them and the fixed-point
 * world records. Render matrices take points as row vectors: the rows are the local axes, row 3 is
 * the translation, and in a product A * B it is A that acts first, the reverse of the fixed-point
 * matrices. Conversions therefore transpose as well as rename the axes. An Orient becomes a matrix
 * by multiplying in roll, pitch and yaw and then the position. The functions returning a Matrix4
 * pointer each own one static result that their next call overwrites, so a caller must copy what
 * it wants to keep.
 */
#include "core/mathrender.h"

#include <cmath>
#include <cstring>

// Render axis i is world axis kAxis[i] with sign kSign[i]: X = -y, Y = z, Z = x.
static const int kAxis[3] = {1, 2, 0};
// World y points left and render X points right, hence the single minus sign. Flipping one axis is
// also what makes the render frame left-handed.
static const float kSign[3] = {-1.0f, 1.0f, 1.0f};

// Both factors are powers of two and so exact in double; precision is lost only in the final cast
// to float.
static const double kInvOne = 1.0 / 4194304.0;  // 2^-22
static const double kInvUnit = 1.0 / 65536.0;  // 2^-16

// Float to int32 toward zero; out-of-range values saturate and NaN gives 0,
// where a plain conversion would be undefined.
static int32_t truncSat(double v)
{
    // Only NaN differs from itself. It must be caught here, since both range tests below would be
    // false for it and the cast would be undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

int32_t math_TruncSat(double v) { return truncSat(v); }

// ---- conversions -------------------------------------------------------------

void math_FixedMatrixToFloat(Matrix4* out, const FixedMatrix* in)
{
    for (int i = 0; i < 3; i++) {
        // The swapped indices transpose from column to row vectors, and an element takes the sign
        // of both its axes. For example out[2][0], the render X part of the forward axis, is
        // -in[1][0].
        for (int j = 0; j < 3; j++)
            out->m[i][j] = (float)(kSign[i] * kSign[j] * (double)in->m[kAxis[j]][kAxis[i]] * kInvOne);
        out->m[i][3] = 0.0f;
    }
    for (int j = 0; j < 3; j++)
        out->m[3][j] = (float)(kSign[j] * (double)in->m[kAxis[j]][3] * kInvUnit);
    out->m[3][3] = 1.0f;
}

// The reverse of math_FixedMatrixToFloat, truncating instead of rounding. A float holds 24
// significant bits, so rotation elements survive the round trip, while positions beyond 256 world
// units can lose their lowest bits.
void math_FloatMatrixToFixed(FixedMatrix* out, const Matrix4* in)
{
    memset(out, 0, sizeof *out);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out->m[kAxis[j]][kAxis[i]] = truncSat(kSign[i] * kSign[j] * (double)in->m[i][j] * 4194304.0);
    for (int j = 0; j < 3; j++)
        out->m[kAxis[j]][3] = truncSat(kSign[j] * (double)in->m[3][j] * 65536.0);
}

void math_FixedVecToFloat(Vec3* out, const FixedVec* in)
{
    Vec3 r;
    // The negation is done in double, where even INT32_MIN has a positive counterpart.
    r.x = (float)(-(double)in->y * kInvUnit);
    r.y = (float)((double)in->z * kInvUnit);
    r.z = (float)((double)in->x * kInvUnit);
    *out = r;
}

void math_FloatVecToFixed(FixedVec* out, const Vec3* in)
{
    FixedVec r;
    r.x = truncSat((double)in->z * 65536.0);
    r.y = truncSat((double)in->x * -65536.0);
    r.z = truncSat((double)in->y * 65536.0);
    *out = r;
}

// The point is 16.16 but already in the matrix's own axis order, so nothing is renamed here. The
// rotation part keeps the 16.16 scale, and only the translation, in whole units, has to be
// multiplied by 65536.
void math_TransformFixedPoint(const Matrix4* M, const int32_t in[3], int32_t out[3])
{
    double a = in[0], b = in[1], c = in[2];
    int32_t r[3];
    for (int j = 0; j < 3; j++)
        r[j] = truncSat(a * M->m[0][j] + b * M->m[1][j] + c * M->m[2][j] + M->m[3][j] * 65536.0);
    memcpy(out, r, sizeof r);
}

// ---- Matrix4 -----------------------------------------------------------------

void math_Matrix4Identity(Matrix4* M)
{
    memset(M, 0, sizeof *M);
    M->m[0][0] = M->m[1][1] = M->m[2][2] = M->m[3][3] = 1.0f;
}

void math_Matrix4Translation(Matrix4* M, float x, float y, float z)
{
    math_Matrix4Identity(M);
    M->m[3][0] = x;
    M->m[3][1] = y;
    M->m[3][2] = z;
}

// The rotation in the plane of axes p and q: [p][p] = [q][q] = c, [p][q] = s,
// [q][p] = -s.
static void planeRotation(Matrix4* M, int p, int q, float c, float s)
{
    math_Matrix4Identity(M);
    M->m[p][p] = c;
    M->m[p][q] = s;
    M->m[q][p] = -s;
    M->m[q][q] = c;
}

// The order of the plane's axes sets the direction of the turn: for a positive angle in radians, X
// turns Y toward Z, Y turns Z toward X, and Z turns X toward Y.
void math_Matrix4RotationX(Matrix4* M, float angle) { planeRotation(M, 1, 2, std::cos(angle), std::sin(angle)); }
void math_Matrix4RotationY(Matrix4* M, float angle) { planeRotation(M, 2, 0, std::cos(angle), std::sin(angle)); }
void math_Matrix4RotationZ(Matrix4* M, float angle) { planeRotation(M, 0, 1, std::cos(angle), std::sin(angle)); }

// Axis numbers mean roll, pitch and yaw as in math_FixedRotationCosSin, but are mapped to the
// render axes those turns go about. Any other number gives the identity here, where the fixed
// version takes it as yaw.
void math_Matrix4RotationCosSin(Matrix4* M, int axis, int32_t c, int32_t s)
{
    float fc = (float)(c * kInvOne), fs = (float)(s * kInvOne);
    if (axis == 0)
        planeRotation(M, 0, 1, fc, fs);  // about render Z
    else if (axis == 1)
        planeRotation(M, 1, 2, fc, fs);  // about render X
    else if (axis == 2)
        planeRotation(M, 2, 0, fc, fs);  // about render Y
    else
        math_Matrix4Identity(M);
}

// Affine product into a separate result; the fourth columns are not read.
static void multiply4(const Matrix4* A, const Matrix4* B, Matrix4* out)
{
    Matrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++)
            r.m[i][j] = A->m[i][0] * B->m[0][j] + A->m[i][1] * B->m[1][j] + A->m[i][2] * B->m[2][j];
        r.m[i][3] = 0.0f;
    }
    // The fourth column counts as 0, 0, 0, 1, so B's translation reaches row 3 alone. A projection
    // matrix cannot go through this product, since its fourth column would be lost.
    for (int j = 0; j < 3; j++)
        r.m[3][j] += B->m[3][j];
    r.m[3][3] = 1.0f;
    *out = r;
}

Matrix4* math_Matrix4Multiply(const Matrix4* A, const Matrix4* B)
{
    static Matrix4 result;
    multiply4(A, B, &result);
    return &result;
}

// Inverts the 3x3 part by cofactors over the determinant, so scaled matrices work too: a uniform
// scale of 2 has det 8 and k 0.125, and a diagonal element becomes 4 * 0.125 = 0.5. The
// determinant must not be zero, and the fourth column is taken as 0, 0, 0, 1.
Matrix4* math_Matrix4Inverse(const Matrix4* M)
{
    static Matrix4 result;
    const float(*m)[4] = M->m;
    float det = m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[0][1] * (m[2][2] * m[1][0] - m[1][2] * m[2][0]) +
                m[0][2] * (m[2][1] * m[1][0] - m[1][1] * m[2][0]);
    float k = 1.0f / det;
    Matrix4 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    // The inverse translation is the old one negated and carried through the inverted 3x3 part, so
    // those nine elements must be finished first.
    for (int j = 0; j < 3; j++)
        r.m[3][j] = -(m[3][0] * r.m[0][j] + m[3][1] * r.m[1][j] + m[3][2] * r.m[2][j]);
    for (int i = 0; i < 3; i++)
        r.m[i][3] = 0.0f;
    r.m[3][3] = 1.0f;
    // Copied only at the end, because M may be the static result of an earlier call.
    result = r;
    return &result;
}

// Normalised copy of v, or the zero vector when v has no length.
static Vec3 normalized(Vec3 v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f)
        return Vec3{0.0f, 0.0f, 0.0f};
    return Vec3{v.x / len, v.y / len, v.z / len};
}

// Builds an orthogonal frame with Z along d and X level, then stores the axes as columns, so a row
// vector times the result gives its components along X, Y and Z; d itself ends up along +Z. A d
// pointing straight up or down, or of zero length, leaves X and Y as zero columns.
Matrix4* math_Matrix4FromDirection(const Vec3* d)
{
    static Matrix4 result;
    Vec3 Z = normalized(*d);
    Vec3 X = normalized(Vec3{Z.z, 0.0f, -Z.x});  // up x Z
    Vec3 Y = normalized(Vec3{Z.y * X.z - Z.z * X.y, Z.z * X.x - Z.x * X.z, Z.x * X.y - Z.y * X.x});
    math_Matrix4Identity(&result);
    const Vec3* cols[3] = {&X, &Y, &Z};
    for (int c = 0; c < 3; c++) {
        result.m[0][c] = cols[c]->x;
        result.m[1][c] = cols[c]->y;
        result.m[2][c] = cols[c]->z;
    }
    return &result;
}

// Treats v as a point with w = 1 and reads all four columns, so projection matrices work here. The
// result is not divided by w.
void math_Vec3Transform4(const Matrix4* M, const Vec3* v, Vec4* out)
{
    float r[4];
    for (int j = 0; j < 4; j++)
        r[j] = v->x * M->m[0][j] + v->y * M->m[1][j] + v->z * M->m[2][j] + M->m[3][j];
    *out = Vec4{r[0], r[1], r[2], r[3]};
}

static void getRow(const Matrix4* M, int row, Vec3* out) { *out = Vec3{M->m[row][0], M->m[row][1], M->m[row][2]}; }

void math_Matrix4GetRowX(const Matrix4* M, Vec3* out) { getRow(M, 0, out); }
void math_Matrix4GetRowY(const Matrix4* M, Vec3* out) { getRow(M, 1, out); }
void math_Matrix4GetRowZ(const Matrix4* M, Vec3* out) { getRow(M, 2, out); }
void math_Matrix4GetTranslation(const Matrix4* M, Vec3* out) { getRow(M, 3, out); }

// ---- Orient to render matrix -------------------------------------------------

// acc = acc * roll * pitch * yaw, each turn skipped when its angle is 0. The
// sine is negated: the render frame is left-handed.
static void applyOrientTurns(Matrix4* acc, const Orient* o)
{
    // Listed in the axis order of math_Matrix4RotationCosSin. Since A acts first in a render
    // product, multiplying in this order rolls, then pitches, then yaws.
    const BinAngle angles[3] = {o->roll, o->pitch, o->yaw};
    for (int axis = 0; axis < 3; axis++) {
        if (angles[axis] == 0)
            continue;
        int32_t s, c;
        math_SinCos(angles[axis], &s, &c);
        Matrix4 R;
        math_Matrix4RotationCosSin(&R, axis, c, -s);
        multiply4(acc, &R, acc);
    }
}

static Vec3 renderPosition(const Orient* o)
{
    FixedVec p = {o->x, o->y, o->z};
    Vec3 r;
    math_FixedVecToFloat(&r, &p);
    return r;
}

// The scale sits in the matrix before the turns and the translation is multiplied in last, so the
// position is neither scaled nor rotated.
static void orientToMatrix4From(Matrix4* out, const Orient* o, float scale)
{
    Matrix4 acc;
    math_Matrix4Identity(&acc);
    acc.m[0][0] = acc.m[1][1] = acc.m[2][2] = scale;
    applyOrientTurns(&acc, o);
    Vec3 p = renderPosition(o);
    Matrix4 T;
    math_Matrix4Translation(&T, p.x, p.y, p.z);
    multiply4(&acc, &T, out);
}

void math_OrientToMatrix4(Matrix4* out, const Orient* o) { orientToMatrix4From(out, o, 1.0f); }

void math_OrientToMatrix4Scaled(Matrix4* out, const Orient* o, int32_t scale)
{
    // The scale is 16.16: 0x18000 becomes 1.5.
    orientToMatrix4From(out, o, (float)(scale * kInvUnit));
}

// Moves o's position to the origin, applies the turns and moves it back. The result rotates points
// about that position, which itself stays where it is.
void math_OrientToViewMatrix4(Matrix4* out, const Orient* o)
{
    Vec3 p = renderPosition(o);
    Matrix4 acc, T;
    math_Matrix4Translation(&acc, -p.x, -p.y, -p.z);
    applyOrientTurns(&acc, o);
    math_Matrix4Translation(&T, p.x, p.y, p.z);
    multiply4(&acc, &T, out);
}

// ---- 3x3 and quaternions -----------------------------------------------------

void math_QuatClear(Quat* q) { *q = Quat{0.0f, 0.0f, 0.0f, 0.0f}; }

// Expects a unit quaternion and writes the row-vector layout of planeRotation: x = y = 0 with z =
// w = 0.7071 gives m[0][1] = 1, turning x toward y. A quaternion cleared to zero gives the
// identity, because every product vanishes.
void math_QuatToMatrix3(const Quat* q, Matrix3* out)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    Matrix3 r = {{
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w)},
        {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w)},
        {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y)},
    }};
    *out = r;
}

void math_Matrix3ToQuat(const Matrix3* M, Quat* out)
{
    const float* m = &M->m[0][0];
    Quat q;
    float trace = m[0] + m[4] + m[8];
    if (trace > 0.0f) {
        // For a rotation, trace + 1 is 4w^2, so r is 2w and k is 1 / (4w). Each difference of
        // mirrored elements is 4w times one component, which k then isolates.
        float r = std::sqrt(trace + 1.0f);
        float k = 0.5f / r;
        q = Quat{k * (m[5] - m[7]), k * (m[6] - m[2]), k * (m[1] - m[3]), 0.5f * r};
    } else {
        int i;
        // With w small or zero, the largest diagonal element picks the component to solve first,
        // which keeps the root well away from zero. A half turn about x has the diagonal 1, -1,
        // -1: i is 0, r is 2 and x comes out as 1.
        if (m[0] > m[4])
            i = (m[0] < m[8]) ? 2 : 0;
        else
            i = (m[8] > m[4]) ? 2 : 1;
        float r, k;
        if (i == 0) {
            r = std::sqrt(1.0f + m[0] - m[4] - m[8]);
            k = 0.5f / r;
            q = Quat{0.5f * r, k * (m[3] + m[1]), k * (m[6] + m[2]), k * (m[5] - m[7])};
        } else if (i == 1) {
            r = std::sqrt(1.0f + m[4] - m[0] - m[8]);
            k = 0.5f / r;
            q = Quat{k * (m[3] + m[1]), 0.5f * r, k * (m[7] + m[5]), k * (m[6] - m[2])};
        } else {
            r = std::sqrt(1.0f + m[8] - m[0] - m[4]);
            k = 0.5f / r;
            q = Quat{k * (m[6] + m[2]), k * (m[7] + m[5]), 0.5f * r, k * (m[1] - m[3])};
        }
    }
    *out = q;
}

// Blends two unit quaternions along the arc between them, giving q1 at t = 0 and q2 at t = 1,
// possibly with its signs flipped. t is not clamped.
void math_QuatSlerp(const Quat* q1, const Quat* q2, float t, Quat* out)
{
    Quat a = *q1, b = *q2;
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0.0f) {  // the shorter arc
        // q and -q are the same rotation, so flipping b changes the path but not the end point.
        b = Quat{-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa, wb;
    // Past this test dot is below 0.99, so st is far enough from zero to divide by. Closer pairs
    // are blended linearly without renormalising, which leaves the length very slightly under 1.
    if (1.0f - dot > 0.01f) {
        float theta = std::acos(dot);
        float st = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / st;
        wb = std::sin(t * theta) / st;
    } else {  // nearly equal: a straight blend
        wa = 1.0f - t;
        wb = t;
    }
    *out = Quat{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

void math_Matrix3Multiply(const Matrix3* A, const Matrix3* B, Matrix3* out)
{
    Matrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = A->m[i][0] * B->m[0][j] + A->m[i][1] * B->m[1][j] + A->m[i][2] * B->m[2][j];
    *out = r;
}

void math_Matrix3Transpose(const Matrix3* in, Matrix3* out)
{
    Matrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = in->m[j][i];
    *out = r;
}

// The 3x3 part is stored transposed, so in this conversion the rows of in become the columns of
// out. The translation is zero.
void math_Matrix3To4(const Matrix3* in, Matrix4* out)
{
    Matrix3 t;
    math_Matrix3Transpose(in, &t);
    math_Matrix4Identity(out);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out->m[i][j] = t.m[i][j];
}

// Turns every row's pair of columns (j, k) by theta radians.
static void rotateColumns(Matrix3* M, int j, int k, double theta)
{
    float c = (float)std::cos(theta), s = (float)std::sin(theta);
    for (int r = 0; r < 3; r++) {
        // Both old values are read first, since each new column needs both. The effect is M times
        // a plane rotation on its right.
        float mj = M->m[r][j], mk = M->m[r][k];
        M->m[r][j] = c * mj - s * mk;
        M->m[r][k] = s * mj + c * mk;
    }
}

// Angles are in degrees and are applied as c, then b, then a. Row 2 of the result is (sin a cos b,
// sin b, cos a cos b), which is where math_Matrix3ToEuler starts reading them back.
void math_Matrix3FromEuler(Matrix3* out, float a, float b, float c)
{
    const double toRad = M_PI / 180.0;
    Matrix3 M = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    rotateColumns(&M, 0, 1, -(c * toRad));
    rotateColumns(&M, 1, 2, -(b * toRad));
    rotateColumns(&M, 0, 2, -(a * toRad));
    *out = M;
}

// Inverts math_Matrix3FromEuler for b between -90 and 90 degrees; beyond that it returns another
// triple for the same rotation. Null pointers skip an output.
void math_Matrix3ToEuler(const Matrix3* M, float* a, float* b, float* c)
{
    const float toDeg = (float)(180.0 / M_PI);
    const float(*m)[3] = M->m;
    float ra = std::atan2(m[2][0], m[2][2]);
    if (a)
        *a = ra * toDeg;
    if (!b && !c)
        return;
    float ca = std::cos(ra), sa = std::sin(ra);
    float rb = std::atan2(m[2][1], m[2][0] * sa + m[2][2] * ca);
    // Undoing the a turn on row 1 leaves u = sin c and v = -cos c sin b. Combined with m[1][1] =
    // cos c cos b, the second atan2 argument below reduces to cos c, so c needs rb even when b was
    // not asked for.
    float u = m[1][0] * ca - m[1][2] * sa;
    float v = m[1][2] * ca + m[1][0] * sa;
    float rc = std::atan2(u, m[1][1] * std::cos(rb) - v * std::sin(rb));
    if (b)
        *b = rb * toDeg;
    if (c)
        *c = rc * toDeg;
}
