// Steps the fired and guided object classes share.
#pragma once
#include <cstdint>

#include "core/math.h"

// Where a point lies from a frame: distances 16.16, angles signed BinAngles.
struct TargetAngles
{
    int32_t horizontal; // sqrt(x^2 + y^2)
    int32_t distance; // 3-D
    BinAngle azimuth; // atan2(y, x), left positive
    BinAngle elevation; // atan2(z, horizontal)
};

// The point in the transform's frame (offset from its origin, rotated back):
// distances and the azimuth and elevation. Distances come from 1/256 units
// so that the squares stay in range.
void objclass_TargetAngles(TargetAngles* out, const FixedMatrix* transform, const FixedVec* point);
