// Soldier orientation helpers. Least form until the soldiers are built.
#pragma once
#include <cstdint>

#include "world/itemdef.h"

// Start-up: builds the two fixed orientation matrices of the soldier code.
void org_InitFixedOrients();

// The "Game Loop" fine step (every 4 ms): the people whose move word holds
// a move function (the player helicopter's) run it, and their attached
// effect, shadow and face follow. Nothing while paused or without a local
// player; a dedicated server leaves its own player slot's body alone.
void org_TickAll();
// Turns a move word into the function it stands for (null for a plain
// word); tests replace it.
extern ItemMoveFn (*OrgMoveWordFn)(int32_t word);

struct Dcb;

// The height of what supports a person at its position offset by (dx, dy),
// looking down from dz above its feet in steps of `step`; `all` lets any
// object carry it, not only landable ones. The person's support becomes the
// object stood on, or null. Least form until the soldiers are built: the
// terrain's smooth height (0 indoors), or the highest solid top of a near
// object under the point (Powerup objects never, only Landable ones unless
// `all`), found by a straight segment from a quarter unit above dz in place
// of a column of `step` samples.
int32_t org_SupportHeight(Dcb* person, int32_t dx, int32_t dy, int32_t dz, int32_t step, int32_t all);

// The heights the player's body moves with: its root over its feet, and its
// top over its feet.
enum
{
    ORG_ROOT_HEIGHT = 0x10000,
    ORG_TOP_HEIGHT = 0x1C000,
    // Ground speeds per tick while no animation drives the body: running
    // about 3.9 units a second, walking about 1.5.
    ORG_RUN_STEP = 0x1000,
    ORG_WALK_STEP = 0x600,
};

// The move function of the player-driven person ("org2"). Least form until
// the person tick is built: nothing while the body is inactive (being
// spawned); otherwise the body walks or runs along its input direction,
// falls, and moves with collision, standing on what supports it.
void org_PlayerTick(Dcb* person);
