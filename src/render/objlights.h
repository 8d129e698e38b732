// Lights objects carry: the lamps at the light points of an object's model
// and the short flash at a weapon's muzzle. Both live in the dynamic light
// table; the object keeps the handle in its `light` field.
//
// light_AddModelLights is a least form until the model light points are
// built: it writes "light_AddModelLights <net index>" to the service log.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// The object's flash light at position: made once (radius 1.5, 0xFFE0A0) and
// reused, held for the frame then faded over 5 ticks, lit only with the
// object's own context. value: the weapon's light word (the flash is the
// same for every weapon).
void light_PlaceObjectLight(Dcb* object, const FixedVec* position, int32_t value);
void light_AddModelLights(Dcb* object);
