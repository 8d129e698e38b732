// Particle definitions. Least form until the particle system is built:
// nothing is loaded, so there is nothing to free.
#pragma once

// Frees the particle definitions (shutdown).
void part_FreeDefinitions();

#include <cstdint>
// ---- effect spawning ----
// Least form until the particle system is built: a spawn is logged and hands
// out one of a few stand-in instances; the instance's callback runs when the
// effect is killed (part_KillStandInEffect).
struct EffectInstance
{
    int32_t serial; // 0: the slot is free
    void (*callback)(EffectInstance* effect, void* arg);
    void* callbackArg;
};
typedef void (*EffectCallback)(EffectInstance* effect, void* arg);
enum { EFFECT_DIRECTION_GIVEN = 1, EFFECT_STANDIN_INSTANCES = 16 };
struct EffectSpawnRequest
{
    int32_t flags;
    int32_t handle; // stock effect + 1; 0: use the definition name
    const char* definition;
    void* owner;
    int32_t position[3]; // 16.16
    int32_t direction[3];
    EffectCallback callback;
    void* callbackArg;
};
// NULL when nothing was spawned (no definition, or every stand-in is in use).
EffectInstance* part_SpawnEffect(const EffectSpawnRequest* request, void* directionSource);
// Ends a stand-in effect: its callback runs, then the slot is free.
void part_KillStandInEffect(EffectInstance* effect);
void part_ResetStandInEffects();
