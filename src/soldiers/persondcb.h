// What the people code does to a person's world object when the mission's
// objects are prepared: its model parts made ready for skeletal posing, and
// the difficulty its hit points follow (its animation controller comes from
// soldiers/animmap.h).
#pragma once
#include <cstdint>

#include "world/dcb.h"

struct ModelHeader;

// -1 easy, 0 normal, 1 hard.
extern int32_t GameDifficulty;

// Every level's kind tag becomes "bone" unless it is "bfst"; then the
// model's hooks are bound from the tags (anim_BindModelHooks). Nothing for
// a null model.
void anim_BindModelParts(ModelHeader* model);

// A person's general countdown (corpse time, burn time, fire delay, idle
// time). People live in OITEMS, where the lifetime word is never counted.
inline int32_t& org_Countdown(Dcb* person)
{
    return person->lifetime;
}
