// What the people code does to a person's world object when the mission's
// objects are prepared: its model parts made ready for skeletal posing, and
// the difficulty its hit points follow (its animation controller comes from
// soldiers/animmap.h).
#pragma once
#include <cstdint>

struct Dcb;
struct ModelHeader;

// -1 easy, 0 normal, 1 hard.
extern int32_t GameDifficulty;

// Every level's kind tag becomes "bone" unless it is "bfst"; the levels'
// draw hooks come from the render-class tables. Nothing for a null model.
void anim_BindModelParts(ModelHeader* model);
