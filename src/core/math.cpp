/*
 * Fixed-point trigonometry, vector and matrix arithmetic for object placements. The angles of an
 * Orient go through the sine table into a 3x3 rotation, which is stored beside the position in a
 * FixedMatrix; points and vectors are then carried through that matrix, and the angles can be read
 * back out of it. math_InitSinTable has to run before any angle is turned into a sine or cosine.
 * Fixed-point products are widened before they are shifted back, and the matrix products build
 * their result in a local so that a matrix can be updated in place.
 */
#include "core/math.h"

#include <cmath>
#include <cstring>

int32_t SinTable[MATH_SIN_ENTRIES];
// cos(x) is sin(x + a quarter turn), so both views share one table. Interpolating at cosine index
// 1023 reads CosTable[1024], which is SinTable[1280], the last entry.
const int32_t* const CosTable = SinTable + MATH_SIN_STEPS / 4;

// Sums and differences of 32-bit results wrap, as the integer unit does; done
// in unsigned arithmetic so the wrap is defined.
static inline int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t wrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

// floor(a * b / 2^22): a product of two 2^22 values back to 2^22 units.
static inline int32_t mul22(int64_t a, int64_t b) { return (int32_t)((a * b) >> 22); }

// 2^32 / (2 pi): radians to BinAngle units.
static const long double kBinPerRadian = 4294967296.0L / (2.0L * 3.141592653589793238462643383279502884L);

// Truncates toward zero to 64 bits and keeps the low 32, so negative angles
// land in the upper half of the turn.
static BinAngle radiansToBin(long double r)
{
    long double v = r * kBinPerRadian;
    // The signed step is needed because converting a negative floating value straight to an
    // unsigned type is undefined. -pi/2 becomes -2^30, which reads as 0xC0000000, three quarters
    // of a turn.
    return (BinAngle)(uint64_t)(int64_t)v;
}

// ---- trigonometry ----------------------------------------------------------

void math_InitSinTable()
{
    // Entries past a full turn repeat the first ones; reducing the index keeps
    // the quarter points exact (sin(5 pi / 2) in double falls just short of 1).
    for (int i = 0; i < MATH_SIN_ENTRIES; i++) {
        double a = 2.0 * M_PI * (double)(i % MATH_SIN_STEPS) / (double)MATH_SIN_STEPS;
        // The cast drops the fraction toward zero. Entry 256 is exactly 4194304, and entry 1280
        // reduces to index 256 and gets the same value.
        SinTable[i] = (int32_t)(std::sin(a) * 4194304.0);
    }
}

static inline int32_t lerpEntry(const int32_t* t, uint32_t index, int64_t f)
{
    // f / 2^22 is the weight of the next entry and stays below 1. Neighbouring entries differ by
    // up to about 25700, so the product needs 64 bits.
    return t[index] + (int32_t)((f * (int64_t)(t[index + 1] - t[index])) >> 22);
}

void math_SinCos(BinAngle a, int32_t* sine, int32_t* cosine)
{
    uint32_t index = a >> 22;
    int64_t f = a & 0x3FFFFF;
    *sine = lerpEntry(SinTable, index, f);
    *cosine = lerpEntry(CosTable, index, f);
}

void math_SinCosNearest(BinAngle a, int32_t* sine, int32_t* cosine)
{
    // Adding half a step rounds to the nearest entry. The sum wraps in 32 bits, so an angle in the
    // last half step of the turn, such as 0xFFFFFFFF, lands on entry 0.
    uint32_t index = (uint32_t)(a + 0x200000u) >> 22;
    *sine = SinTable[index];
    *cosine = CosTable[index];
}

// ---- vectors ---------------------------------------------------------------

void math_NormalizeVec16(int32_t* x, int32_t* y, int32_t* z)
{
    // The squares are summed in 64 bits: a 32-bit sum would wrap beyond about
    // 181 world units and turn a long vector into garbage.
    int64_t sum = (((int64_t)*x * *x) >> 16) + (((int64_t)*y * *y) >> 16) + (((int64_t)*z * *z) >> 16);
    // The sum has 16 fraction bits, so its root has 8. For a vector of 3, 4 and 0 units the sum is
    // 25 * 65536 = 1638400 and r is 1280, which is 5 * 256.
    int64_t r = std::llround(std::sqrt((double)sum));  // the length with an 8-bit fraction
    // The shift brings the length back to 16 fraction bits, and 0x80 is half of the 8 bits it
    // cannot know. With r = 1280, d is 327808 and the 3-unit component becomes 39306, about 0.6.
    int64_t d = (r << 8) | 0x80;  // the 0x80 keeps d above zero for a zero vector
    *x = (int32_t)(((int64_t)*x << 16) / d);
    *y = (int32_t)(((int64_t)*y << 16) / d);
    *z = (int32_t)(((int64_t)*z << 16) / d);
}

int32_t math_FastDistance(int32_t a, int32_t b, int32_t c)
{
    int32_t t;
    if (a < b) {
        t = a;
        a = b;
        b = t;
    }
    if (c > a) {
        t = a;
        a = c;
        c = t;
    }
    if (c > b) {
        t = b;
        b = c;
        c = t;
    }
    // In 64 bits and capped: far points (mid above about 3000 units) would
    // otherwise overflow the 32-bit product.
    int64_t d = (int64_t)a + (((int64_t)b * 11) >> 5) + (c >> 2);
    return d > INT32_MAX ? INT32_MAX : (int32_t)d;
}

static inline int32_t mul16(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 16); }

// Right-handed cross product of 16.16 vectors: one unit of x crossed with one unit of y gives one
// unit of z. Each product is floored on its own. The local r lets out be a or b.
void math_CrossFixed(FixedVec* out, const FixedVec* a, const FixedVec* b)
{
    FixedVec r;
    r.x = wrapSub(mul16(a->y, b->z), mul16(a->z, b->y));
    r.y = wrapSub(mul16(a->z, b->x), mul16(a->x, b->z));
    r.z = wrapSub(mul16(a->x, b->y), mul16(a->y, b->x));
    *out = r;
}

static inline int32_t rowDot(const int32_t* row, const FixedVec* v)
{
    int64_t s = (int64_t)row[0] * v->x + (int64_t)row[1] * v->y + (int64_t)row[2] * v->z;
    // Adding 0x200000, half of 2^22, rounds to nearest. The three products are summed first, so
    // only one rounding happens per row.
    return (int32_t)((s + 0x200000) >> 22);
}

// Rotates first and adds the translation afterwards, already in 16.16 units; that last addition
// wraps. For directions use math_RotateVector, which leaves the translation out.
void math_TransformPoint(const FixedMatrix* M, const FixedVec* v, FixedVec* out)
{
    FixedVec r;
    r.x = wrapAdd(M->m[0][3], rowDot(M->m[0], v));
    r.y = wrapAdd(M->m[1][3], rowDot(M->m[1], v));
    r.z = wrapAdd(M->m[2][3], rowDot(M->m[2], v));
    *out = r;
}

void math_RotateVector(const FixedMatrix* M, const FixedVec* v, FixedVec* out)
{
    FixedVec r;
    r.x = rowDot(M->m[0], v);
    r.y = rowDot(M->m[1], v);
    r.z = rowDot(M->m[2], v);
    *out = r;
}

void math_FixedMatrixAxisX(const FixedMatrix* M, FixedVec* out)
{
    // Six bits fewer take 2^22 units to 16.16: 0x400000 becomes 0x10000. Reading down column 0
    // gives the forward axis in world terms.
    out->x = M->m[0][0] >> 6;
    out->y = M->m[1][0] >> 6;
    out->z = M->m[2][0] >> 6;
}

// Only column 0 of the rotation is needed, since the local point is (d, 0, 0). A negative d gives
// a point behind o.
void math_PointAhead(FixedVec* out, const Orient* o, int32_t d)
{
    FixedMatrix R;
    math_FixedIdentity(&R);
    math_FixedRotateAngles(&R, o->yaw, o->pitch, o->roll);
    const int32_t pos[3] = {o->x, o->y, o->z};
    int32_t r[3];
    for (int i = 0; i < 3; i++)
        r[i] = wrapAdd((int32_t)(((int64_t)R.m[i][0] * d + 0x200000) >> 22), pos[i]);
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
}

// ---- matrices --------------------------------------------------------------

void math_FixedIdentity(FixedMatrix* M)
{
    memset(M, 0, sizeof *M);
    M->m[0][0] = M->m[1][1] = M->m[2][2] = MATH_ONE;
}

// c and s are in 2^22 units. Pitch has its signs mirrored against a right-handed turn about y, so
// that a positive angle lifts +x toward +z as Orient defines it.
void math_FixedRotationCosSin(FixedMatrix* M, int axis, int32_t c, int32_t s)
{
    memset(M, 0, sizeof *M);
    int32_t(*m)[4] = M->m;
    if (axis == 0) {  // roll, about x
        m[0][0] = MATH_ONE;
        m[1][1] = c;
        m[1][2] = -s;
        m[2][1] = s;
        m[2][2] = c;
    } else if (axis == 1) {  // pitch, about y
        m[0][0] = c;
        m[0][2] = -s;
        m[1][1] = MATH_ONE;
        m[2][0] = s;
        m[2][2] = c;
    } else {  // yaw, about z
        m[0][0] = c;
        m[0][1] = -s;
        m[1][0] = s;
        m[1][1] = c;
        m[2][2] = MATH_ONE;
    }
}

void math_FixedTranslation(FixedMatrix* M, int32_t x, int32_t y, int32_t z)
{
    math_FixedIdentity(M);
    M->m[0][3] = x;
    M->m[1][3] = y;
    M->m[2][3] = z;
}

void math_FixedMatrixMultiply(const FixedMatrix* A, const FixedMatrix* B, FixedMatrix* out)
{
    int32_t r[3][4];
    for (int i = 0; i < 3; i++) {
        const int32_t* a = A->m[i];
        for (int j = 0; j < 4; j++) {
            // For j = 3 this turns B's translation by A's rotation; A's own translation is added
            // below. The missing row 3 counts as 0, 0, 0, 1, and row 3 of out is not written.
            int64_t s = (int64_t)a[0] * B->m[0][j] + (int64_t)a[1] * B->m[1][j] + (int64_t)a[2] * B->m[2][j];
            r[i][j] = (int32_t)((s + 0x200000) >> 22);
        }
        r[i][3] = wrapAdd(a[3], r[i][3]);
    }
    for (int i = 0; i < 3; i++)
        memcpy(out->m[i], r[i], sizeof r[i]);
}

void math_FixedMatrixTransposeNeg(const FixedMatrix* in, FixedMatrix* out)
{
    int32_t r[3][4];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            r[i][j] = in->m[j][i];
        // The negated position has to be added to a point before it is rotated.
        // math_TransformPoint adds the translation after rotating, so this matrix is not a drop-in
        // inverse for it.
        r[i][3] = wrapSub(0, in->m[i][3]);
    }
    for (int i = 0; i < 3; i++)
        memcpy(out->m[i], r[i], sizeof r[i]);
}

void math_FixedMatrixInvertScaled(const FixedMatrix* in, FixedMatrix* out, int32_t s)
{
    int64_t S = (int64_t)s * 64;  // 16.16 to 2^22 units
    // The transpose of a rotation scaled by s still carries s, so dividing by s squared leaves
    // 1/s. For s = 2.0, S is 2^23, q is 2^24 and k is 2^20, or 0.25; an element of 2.0 comes out
    // as 0.5.
    uint64_t q = (uint64_t)(S * S) >> 22;
    // A scale too small to square into 2^22 units has no usable inverse; the
    // rotation comes out zero instead of dividing by zero.
    uint64_t k = q ? (1ull << 44) / q : 0;
    int32_t r[3][4];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            r[i][j] = (int32_t)(int64_t)(((__int128)k * in->m[j][i]) >> 22);
        r[i][3] = wrapSub(0, in->m[i][3]);
    }
    for (int i = 0; i < 3; i++)
        memcpy(out->m[i], r[i], sizeof r[i]);
    out->m[3][3] = MATH_ONE;
}

// Yaw * Pitch * Roll * (S * I) with S in 2^22 units, built the way the world
// has always built it: every term floored on its own, no rounding constant.
static void buildYawPitchRoll(int32_t T[3][3], BinAngle yaw, BinAngle pitch, BinAngle roll, int64_t S)
{
    int32_t s, c;
    memset(T, 0, sizeof(int32_t) * 9);
    if (roll != 0) {
        math_SinCos(roll, &s, &c);
        T[0][0] = (int32_t)S;
        T[1][1] = mul22(c, S);
        // s is negated before the floor, so with a scale this element can be one unit below
        // -T[2][1]: -2.5 floors to -3, while 2.5 floors to 2.
        T[1][2] = mul22(-(int64_t)s, S);
        T[2][1] = mul22(s, S);
        T[2][2] = mul22(c, S);
    } else {
        T[0][0] = T[1][1] = T[2][2] = (int32_t)S;
    }
    if (pitch != 0) {
        math_SinCos(pitch, &s, &c);
        for (int j = 0; j < 3; j++) {
            // Both old values are saved because each of the two new rows needs both. Pitch mixes
            // rows 0 and 2, yaw below mixes rows 0 and 1, and this order makes roll act first on a
            // vector.
            int32_t r0 = T[0][j], r2 = T[2][j];
            T[0][j] = wrapSub(mul22(c, r0), mul22(s, r2));
            T[2][j] = wrapAdd(mul22(s, r0), mul22(c, r2));
        }
    }
    if (yaw != 0) {
        math_SinCos(yaw, &s, &c);
        for (int j = 0; j < 3; j++) {
            int32_t r0 = T[0][j], r1 = T[1][j];
            T[0][j] = wrapSub(mul22(c, r0), mul22(s, r1));
            T[1][j] = wrapAdd(mul22(s, r0), mul22(c, r1));
        }
    }
}

static void storeRotation(FixedMatrix* M, const int32_t T[3][3], int32_t x, int32_t y, int32_t z)
{
    const int32_t t[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            M->m[i][j] = T[i][j];
        M->m[i][3] = t[i];
    }
}

void math_OrientToFixedMatrix(FixedMatrix* M, const Orient* o)
{
    int32_t T[3][3];
    buildYawPitchRoll(T, o->yaw, o->pitch, o->roll, MATH_ONE);
    storeRotation(M, T, o->x, o->y, o->z);
}

// Only the rotation part takes the scale; the position is stored as it is. Multiplying by 64 turns
// 16.16 into 2^22 units, so 0x10000 becomes MATH_ONE.
void math_OrientToFixedMatrixScaled(FixedMatrix* M, const Orient* o, int32_t s)
{
    int32_t T[3][3];
    buildYawPitchRoll(T, o->yaw, o->pitch, o->roll, (int64_t)s * 64);
    storeRotation(M, T, o->x, o->y, o->z);
}

void math_OrientToFixedViewMatrix(FixedMatrix* M, const Orient* o)
{
    math_OrientToFixedMatrix(M, o);
}

// Undoes the turns one at a time. Column 0 is (cos yaw cos pitch, sin yaw cos pitch, sin pitch),
// which gives yaw, then pitch within a quarter turn either way; column 2 turned back by both
// leaves the sine and cosine of roll. With the nose straight up or down, m[0][0] and m[1][0] are
// 0, so yaw comes out 0 and roll takes the whole turn.
void math_FixedMatrixToAngles(Orient* out, const FixedMatrix* M)
{
    const int32_t(*m)[4] = M->m;
    int32_t sy, cy, sp, cp;
    BinAngle yaw = radiansToBin(atan2l((long double)m[1][0], (long double)m[0][0]));
    math_SinCos(yaw, &sy, &cy);
    int64_t horiz = (int64_t)mul22(m[0][0], cy) + mul22(m[1][0], sy);
    BinAngle pitch = radiansToBin(atan2l((long double)m[2][0], (long double)horiz));
    math_SinCos(pitch, &sp, &cp);
    int64_t rs = (int64_t)mul22(m[0][2], sy) - mul22(m[1][2], cy);
    int64_t back = (int64_t)mul22(m[0][2], cy) + mul22(m[1][2], sy);
    int64_t rc = (int64_t)mul22(m[2][2], cp) - ((back * sp) >> 22);
    BinAngle roll = radiansToBin(atan2l((long double)rs, (long double)rc));
    out->yaw = yaw;
    out->pitch = pitch;
    out->roll = roll;
    out->x = m[0][3];
    out->y = m[1][3];
    out->z = m[2][3];
}

static void cross22(const int32_t a[3], const int32_t b[3], int32_t out[3])
{
    out[0] = wrapSub(mul22(a[1], b[2]), mul22(a[2], b[1]));
    out[1] = wrapSub(mul22(a[2], b[0]), mul22(a[0], b[2]));
    out[2] = wrapSub(mul22(a[0], b[1]), mul22(a[1], b[0]));
}

// Rebuilds the forward axis from left and up, then left from up and the new forward, then up from
// those two. The up axis keeps its direction and the old forward axis is never used. Lengths are
// corrected only after the cross products, so the input should already be close to a rotation.
void math_OrthonormalizeFixed(FixedMatrix* M)
{
    int32_t col[3][3];  // col[c] = rotation column c
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++)
            col[c][r] = M->m[r][c];
    cross22(col[1], col[2], col[0]);
    cross22(col[2], col[0], col[1]);
    cross22(col[0], col[1], col[2]);
    for (int c = 0; c < 3; c++) {
        double x = col[c][0], y = col[c][1], z = col[c][2];
        double len = std::sqrt(x * x + y * y + z * z);
        // A column of zero length is left as zero rather than divided by.
        if (len != 0.0) {
            double k = 4194304.0 / len;
            for (int r = 0; r < 3; r++)
                col[c][r] = (int32_t)(col[c][r] * k);
        }
        for (int r = 0; r < 3; r++)
            M->m[r][c] = col[c][r];
    }
}

void math_FixedRotateAngles(FixedMatrix* M, BinAngle yaw, BinAngle pitch, BinAngle roll)
{
    int32_t T[3][3];
    buildYawPitchRoll(T, yaw, pitch, roll, MATH_ONE);
    FixedMatrix R;
    memset(&R, 0, sizeof R);
    storeRotation(&R, T, 0, 0, 0);
    // M is both input and output, which the multiply allows. R has no translation, so M's position
    // stays unchanged.
    math_FixedMatrixMultiply(M, &R, M);
}

uint64_t math_ISqrt64(uint64_t v)
{
    // Digit by digit, two bits a step.
    uint64_t x = v, res = 0, one = 1ull << 62;
    // Starts at the largest power of four not above v. For v = 0 one runs down to 0 and the result
    // is 0. For v = 10 it starts at 4, res becomes 4 and then 3, and 3 is returned.
    while (one > x)
        one >>= 2;
    while (one) {
        if (x >= res + one) {
            x -= res + one;
            res = (res >> 1) + one;
        } else {
            res >>= 1;
        }
        one >>= 2;
    }
    return res;
}
