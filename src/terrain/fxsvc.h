// Per-tick steps of the effects that the world tick calls. Least form until
// debris, downwash and attached effects are built: each call is logged.
#pragma once
#include <cstdint>

struct Dcb;

// One tick of the debris pieces and their effect slots.
void fx_TickDebris();
// One tick of the rotor downwash volumes.
void fx_TickDownwashVolumes();
// Moves an object's attached effect with it; 0 (nothing done) for a null
// object or one without an effect.
int32_t part_UpdateAttachedEffect(Dcb* object);
