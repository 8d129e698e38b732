// World debug lines: a line, an arrow and a flat ring given in world
// coordinates (16.16), projected with the camera of the frame being drawn
// (WorldView), cut at 0.5 units in front of the eye and drawn as 2-D lines
// in screen pixels. The AI tasks' debug display draws its paths with them.
//
// colour: 24-bit RGB; fade 0 opaque, 1..255 more and more transparent (255
// leaves alpha 1), 256 and more draws nothing.
#pragma once
#include <cstdint>

#include "core/math.h"

// 1 when a line was drawn: 0 when both ends lie at most 0.5 units in front
// of the eye (or behind it) or the fade hides it.
int32_t hud_DrawWorldLine(const FixedVec* a, const FixedVec* b, uint32_t colour, int32_t fade);
// The line a-b with a flat head at b; 1 when the shaft was drawn (the head
// may still lie behind the eye), else 0 and no head. A vertical arrow gets
// its head across the (1, 1) diagonal.
int32_t hud_DrawWorldArrow(const FixedVec* a, const FixedVec* b, uint32_t colour, int32_t fade);
// Eight segments round the centre at its height; how many were drawn.
int32_t hud_DrawWorldRing(const FixedVec* centre, int32_t radius, uint32_t colour, int32_t fade);
