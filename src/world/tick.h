// The world's simulation tick: which objects think and move in this tick and
// in which order, and the near lists that movement walks instead of pools.
//
// MITEMS run every tick, DITEMS one eighth of them (index = tick mod 8, their
// think timers stepping by 8), markers one sixty-fourth (index = tick mod 64,
// timers by 64), people last. Near lists are rebuilt every 33rd call.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    NEAR_ARRAY_SIZE = 3000,
    NEAR_REBUILD_CALLS = 32, // the counter runs 0..32; the 33rd call rebuilds
};

struct WorldTick_t
{
    Dcb* nearArray[NEAR_ARRAY_SIZE];
    int32_t nearUsed;
    int32_t rebuildCounter;
    int32_t rebuildCompanion;
    uint32_t tickCount; // ticks simulated (neither paused nor in a cinematic)
};
extern WorldTick_t WorldTick;
// Set while a cinematic freezes the world, cleared by the player code; the
// terrain's per-update step then skips the dynamic lights' fades.
extern int32_t WorldFrozenFlag;

// One world tick; tick is the game loop's update counter, whose low bits
// choose the DITEMS eighth and the markers sixty-fourth that run.
void world_Update(uint32_t tick);
// What follows a person's move: its attached effect, its shadow (when
// shadows are on) and its face.
void world_FollowMove(Dcb* person);
// Rebuilds one object's near list (vehicles, people, power-ups and objects;
// other kinds keep theirs), appending to the shared near array.
void world_BuildNearList(Dcb* object);
// Empties the near array and rebuilds the lists of every occupied, active
// person and moving object.
void world_RebuildNearLists();
