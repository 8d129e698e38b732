// The computer-driven person's tick: the move function of classes "org1"
// and "org0" (guards), with the steps the player-driven tick shares
// (animation requests, turning, motion, gravity, water, platforms, death,
// corpse and respawn). Least form until it is built: people stand still.
#pragma once
#include <cstdint>

struct Dcb;

// Move function of "org1", once per world update for every live person.
void org_Tick(Dcb* person);
// Move function of "org0": sight, approach and engage distances 300.0 and
// order 126 (hold and guard), then org_Tick.
void org_GuardTick(Dcb* person);
// The animation request that ends a decision: the requested id replaces the
// current animation at once or waits in the queued field.
void org_RequestAnimation(Dcb* person, int32_t id);
