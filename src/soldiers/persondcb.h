// What the people code does to a person's world object when the mission's
// objects are prepared: its model parts made ready for skeletal posing, its
// animation controller, and the difficulty its hit points follow. The
// controller is the least form until people are built: the request is logged
// (core/svclog.h) and the object keeps no controller.
#pragma once
#include <cstdint>

struct Dcb;
struct ModelHeader;

// -1 easy, 0 normal, 1 hard.
extern int32_t GameDifficulty;

// Every level's kind tag becomes "bone" unless it is "bfst"; the levels'
// draw hooks come from the render-class tables. Nothing for a null model.
void anim_BindModelParts(ModelHeader* model);
// The object's own controller on the current animation map.
void anim_CreateController(Dcb* object);
