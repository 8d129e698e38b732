/*
 * Turns a world point into distances and angles as seen from a transform's frame.
 */
#include "world/objclass.h"

#include <cmath>

static const double RAD_TO_BIN = 2147483648.0 / 3.14159265358979323846;

void objclass_TargetAngles(TargetAngles* out, const FixedMatrix* m, const FixedVec* point)
{
    const int64_t d[3] = { (int64_t)point->x - m->m[0][3], (int64_t)point->y - m->m[1][3],
        (int64_t)point->z - m->m[2][3] };
    int64_t l[3];
    // Multiplying by the columns applies the transposed rotation, which undoes it; the shift drops
    // the matrix's 22 fraction bits.
    for (int c = 0; c < 3; c++) l[c] = (m->m[0][c] * d[0] + m->m[1][c] * d[1] + m->m[2][c] * d[2]) >> 22;
    // 1/256 units: the squares of world-sized offsets stay exact in a double.
    const double x = (double)(l[0] >> 8), y = (double)(l[1] >> 8), z = (double)(l[2] >> 8);
    const double h = std::sqrt(x * x + y * y);
    const double r = std::sqrt(x * x + y * y + z * z);
    out->horizontal = (int32_t)std::fmin(h * 256.0, 2147483647.0);
    out->distance = (int32_t)std::fmin(r * 256.0, 2147483647.0);
    // Straight behind, pi becomes 2147483648, one past int32_t, so it is rounded in 64 bits and
    // wraps to the equal negative half turn.
    out->azimuth = (BinAngle)(int32_t)llround(std::atan2((double)l[1], (double)l[0]) * RAD_TO_BIN);
    out->elevation = (BinAngle)(int32_t)llround(std::atan2(z, h) * RAD_TO_BIN);
}
