// Fixed-point world math: 16.16 vectors, 32-bit binary angles, placements and
// integer 3x4 matrices whose rotation elements count 1.0 as 2^22.
//
// World frame: right-handed, x forward (yaw 0), y left, z up. One world unit
// is 65536 in a FixedVec. Everything here is integer arithmetic on records the
// caller owns; the only state is the sine table, filled once at start-up.
// The float render matrices and the conversions live in core/mathrender.h.
#pragma once
#include <cstdint>

// A full turn is 2^32 and wraps on its own; a quarter turn is 0x40000000.
// The top 10 bits index the sine table, the low 22 bits interpolate.
typedef uint32_t BinAngle;

enum : int32_t {
    MATH_ONE = 0x400000,  // 1.0 in a matrix rotation element or a sine (2^22)
    MATH_UNIT = 0x10000,  // one world unit in 16.16
};

struct FixedVec
{
    int32_t x, y, z;  // 16.16
};

// A point p maps to p'_r = sum_c m[r][c] * p_c / 2^22 + m[r][3]. Column c of
// the rotation is the world direction of local axis c (forward, left, up).
// Row 3 is zero in every matrix built here and never read by the products.
struct FixedMatrix
{
    int32_t m[4][4];
};

// Placement of an object: position and the three turns. The matrix of an
// Orient is Yaw * Pitch * Roll: a local vector is rolled, pitched, then yawed.
struct Orient
{
    int32_t x, y, z;  // 16.16 world units
    BinAngle yaw;  // +x toward +y, counter-clockwise seen from above
    BinAngle pitch;  // nose up: +x toward +z
    BinAngle roll;  // left side up: +y toward +z
};

// Sine in 2^22 units, 1024 steps a turn. The 1281 entries give both views an
// entry i + 1 for every index 0..1023; the cosine view starts at entry 256.
// Filled by math_InitSinTable and read-only afterwards.
enum { MATH_SIN_STEPS = 1024, MATH_SIN_ENTRIES = 1281 };
extern int32_t SinTable[MATH_SIN_ENTRIES];
extern const int32_t* const CosTable;

// ---- trigonometry ----
void math_InitSinTable();
// Interpolated between table entries; exact at every multiple of 2^22.
void math_SinCos(BinAngle a, int32_t* sine, int32_t* cosine);
// Nearest table entry, no interpolation.
void math_SinCosNearest(BinAngle a, int32_t* sine, int32_t* cosine);

// ---- vectors ----
// Scales the 16.16 vector to length 65536 in place; a zero vector stays zero.
void math_NormalizeVec16(int32_t* x, int32_t* y, int32_t* z);
// Length estimate of a vector from its three absolute components.
int32_t math_FastDistance(int32_t a, int32_t b, int32_t c);
// The integer square root of a 64-bit value (the largest r with r * r <= v).
uint64_t math_ISqrt64(uint64_t v);
void math_CrossFixed(FixedVec* out, const FixedVec* a, const FixedVec* b);
void math_TransformPoint(const FixedMatrix* M, const FixedVec* v, FixedVec* out);
void math_RotateVector(const FixedMatrix* M, const FixedVec* v, FixedVec* out);
// The forward axis (column 0) as a 16.16 vector.
void math_FixedMatrixAxisX(const FixedMatrix* M, FixedVec* out);
// The point at distance d (16.16) along o's forward axis.
void math_PointAhead(FixedVec* out, const Orient* o, int32_t d);

// ---- matrices ----
void math_FixedIdentity(FixedMatrix* M);
// axis 0 Roll (about x), 1 Pitch (about y), anything else Yaw (about z).
void math_FixedRotationCosSin(FixedMatrix* M, int axis, int32_t c, int32_t s);
void math_FixedTranslation(FixedMatrix* M, int32_t x, int32_t y, int32_t z);
// out = A * B (B applies first). out may be A or B.
void math_FixedMatrixMultiply(const FixedMatrix* A, const FixedMatrix* B, FixedMatrix* out);
// Transposed rotation, negated (not rotated) translation. out may be in.
void math_FixedMatrixTransposeNeg(const FixedMatrix* in, FixedMatrix* out);
// Inverse of a rotation scaled by s (16.16, kept between 1/16 and 32 by the
// callers); translation negated, not rotated.
void math_FixedMatrixInvertScaled(const FixedMatrix* in, FixedMatrix* out, int32_t s);
void math_OrientToFixedMatrix(FixedMatrix* M, const Orient* o);
void math_OrientToFixedMatrixScaled(FixedMatrix* M, const Orient* o, int32_t s);
void math_OrientToFixedViewMatrix(FixedMatrix* M, const Orient* o);
// Recovers the angles and the position of a matrix built as Yaw * Pitch * Roll.
void math_FixedMatrixToAngles(Orient* out, const FixedMatrix* M);
void math_OrthonormalizeFixed(FixedMatrix* M);
// M = M * (Yaw * Pitch * Roll): turns M in its own local frame.
void math_FixedRotateAngles(FixedMatrix* M, BinAngle yaw, BinAngle pitch, BinAngle roll);
