// What a person's `seat` points to while it rides or mans something: the
// mount record. The game frame reads its pitch offset (third word) and,
// through the mount type (fifteenth word), whether the sighted view keeps
// that offset (the type's thirteenth word). Least form until mounts are
// built: only these words are named.
#pragma once
#include <cstdint>

#include "core/math.h"

struct MountType
{
    int32_t words[12];
    int32_t sightPitchMark; // non-zero: the sighted view takes the mount's pitch offset
};

struct MountRecord
{
    int32_t words0[2];
    BinAngle pitchOffset;
    int32_t words1[11];
    MountType* type;
};
