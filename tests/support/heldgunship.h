// The "Gunship" mission's gunship held still for a picture: 14 units in
// front of the player, 3 above the ground, nose down toward him so that its
// rotor is seen from above and its tail rotor shows over the fin, with the
// player turned to look at it. Called every frame: its own flight would take
// it away.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// The first vehicle of the item id in use, or null.
Dcb* heldgunship_Find(int32_t itemId);
// Radians as a BinAngle.
BinAngle heldgunship_Angle(double radians);
// Holds the helicopter in front of the body and turns the body toward it.
void heldgunship_Hold(Dcb* heli, Dcb* body);
