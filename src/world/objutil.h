// Object utilities shared by the object classes. Least form until they are
// built: see each.
#pragma once
#include <cstdint>

struct Dcb;

// The hit or death animation for a hit body part (0..31), an attack
// quadrant (0..3) and a cause (1 gunfire, 2 explosion, 3..5 others). Least
// form: 178 + quadrant.
int32_t dcb_PickDeathAnim(const Dcb* object, int32_t part, int32_t quadrant, int32_t cause);
