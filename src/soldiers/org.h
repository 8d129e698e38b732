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
