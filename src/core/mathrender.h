// Float render matrices in Direct3D's conventions (row vectors, left-handed,
// Y up), the exact conversions from the fixed-point world of core/math.h, and
// the 3x3 and quaternion helpers of animation and cinematics.
//
// Render axes: X = -(world y) (right), Y = world z (up), Z = world x
// (forward). One world unit (65536 in 16.16) is 1.0 in render units.
#pragma once
#include <cstdint>

#include "core/math.h"

// Row-major; p' = p * M with the translation in row 3.
struct Matrix4
{
    float m[4][4];
};

struct Matrix3
{
    float m[3][3];
};

struct Quat
{
    float x, y, z, w;
};

struct Vec3
{
    float x, y, z;
};

struct Vec4
{
    float x, y, z, w;
};

// ---- conversions between the fixed world and render space ----
void math_FixedMatrixToFloat(Matrix4* out, const FixedMatrix* in);
// Writes all 16 elements (row 3 zero). Values beyond the int32 range saturate.
void math_FloatMatrixToFixed(FixedMatrix* out, const Matrix4* in);
void math_FixedVecToFloat(Vec3* out, const FixedVec* in);
void math_FloatVecToFixed(FixedVec* out, const Vec3* in);
// in: a 16.16 vector already in render axes; out: 16.16.
void math_TransformFixedPoint(const Matrix4* M, const int32_t in[3], int32_t out[3]);

// Float to int32 toward zero; out-of-range values saturate and NaN gives 0.
int32_t math_TruncSat(double v);

// ---- Matrix4 builders and products ----
void math_Matrix4Identity(Matrix4* M);
void math_Matrix4Translation(Matrix4* M, float x, float y, float z);
void math_Matrix4RotationX(Matrix4* M, float angle);
void math_Matrix4RotationY(Matrix4* M, float angle);
void math_Matrix4RotationZ(Matrix4* M, float angle);
// c and s in 2^22 units; axis is the world axis (0 x, 1 y, 2 z), so 0 turns
// about render Z, 1 about render X, 2 about render Y; other axes: identity.
void math_Matrix4RotationCosSin(Matrix4* M, int axis, int32_t c, int32_t s);
// These three return their own static result, overwritten by their next call.
// Arguments may be an earlier result of the same call.
Matrix4* math_Matrix4Multiply(const Matrix4* A, const Matrix4* B);  // A applies first
Matrix4* math_Matrix4Inverse(const Matrix4* M);  // affine; a singular matrix is not detected
Matrix4* math_Matrix4FromDirection(const Vec3* d);
void math_Vec3Transform4(const Matrix4* M, const Vec3* v, Vec4* out);
void math_Matrix4GetRowX(const Matrix4* M, Vec3* out);
void math_Matrix4GetRowY(const Matrix4* M, Vec3* out);
void math_Matrix4GetRowZ(const Matrix4* M, Vec3* out);
void math_Matrix4GetTranslation(const Matrix4* M, Vec3* out);

// ---- Orient to render matrix ----
void math_OrientToMatrix4(Matrix4* out, const Orient* o);
void math_OrientToMatrix4Scaled(Matrix4* out, const Orient* o, int32_t scale);  // scale 16.16
// The Orient's rotation applied about its own position.
void math_OrientToViewMatrix4(Matrix4* out, const Orient* o);

// ---- 3x3 and quaternions ----
void math_QuatClear(Quat* q);
void math_QuatToMatrix3(const Quat* q, Matrix3* out);
void math_Matrix3ToQuat(const Matrix3* M, Quat* out);
void math_QuatSlerp(const Quat* q1, const Quat* q2, float t, Quat* out);
void math_Matrix3Multiply(const Matrix3* A, const Matrix3* B, Matrix3* out);
void math_Matrix3Transpose(const Matrix3* in, Matrix3* out);
// Transposed into the 3x3 part; translation zero.
void math_Matrix3To4(const Matrix3* in, Matrix4* out);
// Angles in degrees.
void math_Matrix3FromEuler(Matrix3* out, float a, float b, float c);
// Any of a, b, c may be NULL.
void math_Matrix3ToEuler(const Matrix3* M, float* a, float* b, float* c);
