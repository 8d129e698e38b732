// The path step that things walking, swimming or rolling along a path share:
// where the current target of the object's path lies, and what happens when
// it is reached. The path state lives in the object's AI record: the path
// mode in its order word (1 a marker group, 6 stay put), the marker group
// and the index of the current marker.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    PATH_NONE = 0,
    PATH_MARKERS = 1,
    PATH_STAY = 6,
};

// The current target: 1 with its bearing, distance (the larger horizontal
// axis difference plus half the smaller), the marker's radius and heading;
// 0 when the object has no path, its group has no markers or the mode is
// not followed (the caller then clears the mode with obj_PathClear). For
// PATH_STAY the distance is 0, the radius 1.0 and the yaw is left alone.
int32_t obj_PathStep(Dcb* object, BinAngle* yaw, int32_t* distance, int32_t* radius, BinAngle* heading);
// The marker reached (distance at most the radius, or under twice the
// object's speed): its fact bit is set for the object's team and for its
// mission object id, the path goes on to the next marker (wrapping to the
// first), and a one-way group ends the path. Returns 1 when it was reached.
int32_t obj_PathReached(Dcb* object, int32_t distance, int32_t radius);
void obj_PathClear(Dcb* object);
