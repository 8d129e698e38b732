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
    int32_t shadowsOn;
};
extern WorldTick_t WorldTick;

// Steps of neighbouring simulations the tick calls at fixed places. A hook
// left null does nothing; the defaults of the subsystems not built yet.
struct WorldTickHooks
{
    void (*removeObject)(Dcb* object); // the authority's removal of an expired object
    void (*buildingCover)(Dcb* object);
    void (*attachedEffect)(Dcb* object);
    void (*shadowCaster)(uint16_t handle, Dcb* object);
    void (*facePosition)(uint16_t handle, Dcb* object);
    void (*simSteps)(); // debris, extras, downwash, rounds, impacts
    void (*ageAlarms)();
    void (*listener)();
    void (*cineTick)();
};
extern WorldTickHooks WorldTickHook;

void world_Update(uint32_t tick);
void world_BuildNearList(Dcb* object);
void world_RebuildNearLists();
