// An object's full health: its definition's hit points, which the
// difficulty doubles or halves for the local player in single player.
#pragma once
#include <cstdint>

struct Dcb;

// The definition's hp (0 without one); outside a network game the local
// player's is doubled on easy (held at 32767) and halved, towards zero, on
// hard.
int16_t dcb_MaxHealth(const Dcb* object);
// hit_points = dcb_MaxHealth.
void dcb_ResetHealth(Dcb* object);
// hit_points raised to dcb_MaxHealth when below it.
void dcb_RaiseHealthToMax(Dcb* object);
