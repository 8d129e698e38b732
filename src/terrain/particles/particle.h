// Particle definitions, pools and effects. Least form until the particle
// system is built: nothing is loaded, effect names registered by the content or
// a test stand for stock definitions (handles 1, 2, ... in order), every spawn
// is recorded (and logged) instead of drawn, so callers can be checked, and the
// calls of mission start, the game loop, the frame and teardown are logged.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct EffectInstance;

enum
{
    PART_NAME = 32,
    PART_MAX_STOCK = 256,
    PART_RECORD = 64, // spawns kept in the record (oldest dropped first)
    EFFECT_DIRECTION_GIVEN = 1, // EffectSpawnRequest flags: the direction is given
    PART_SPAWN_POSDIR = 2, // position and direction given
    EFFECT_STANDIN_INSTANCES = 64, // effects with an end callback alive at once
};

// Runs when the effect ends.
typedef void (*EffectEndFn)(EffectInstance* effect, void* argument);

struct EffectInstance
{
    int32_t serial; // 0: the slot is free
    EffectEndFn callback;
    void* argument;
};

struct EffectSpawnRequest
{
    uint32_t flags;
    uint16_t handle; // EffectHandle, 1-based; 0: by definition name
    const char* definition;
    void* owner;
    FixedVec position; // 16.16
    FixedVec direction;
    EffectEndFn callback;
    void* argument;
};

struct EffectSpawn
{
    EffectSpawnRequest request;
    const Dcb* orient; // part_SpawnEffectByHandle's orienting object
    int32_t instance;
};

// Frees the particle definitions (shutdown).
void part_FreeDefinitions();

void part_LoadDefinitions();
void part_LoadStockEffects();
void part_InitPools();
void part_CreateBuffers();
void part_FinishLoading();
void part_FreeBuffers();
void part_FreeObjects();
void part_KillAllEffects();
void part_UpdateAll(int32_t updateCounter);
// Moves an object's attached effect with it; 0 (nothing done) for a null
// object or one without an effect.
int32_t part_UpdateAttachedEffect(Dcb* object);
// The particle manager's time scale (the last value set is kept).
void part_SetTimeScale(float scale);
// Draws every live effect of the current view; least form: logged.
void part_RenderAll();
extern float PartTimeScale;

// Registers a stock effect name; its handle (the existing one for a known
// name), 0 when the table is full or the name empty.
uint16_t part_AddStockName(const char* name);
// The EffectHandle of an effect definition, letter case ignored; 0 when it
// cannot be found.
uint16_t part_GetStockHandle(const char* name);
// Spawns an effect from a request (directionSource: a FixedVec or null). The
// new instance, or null when nothing was spawned (no handle and no name, or
// every stand-in instance with an end callback is in use).
EffectInstance* part_SpawnEffect(const EffectSpawnRequest* request, const FixedVec* directionSource);
// Spawns at a position, pointing along the orienting object when one is
// given; the instance's serial, 0 for handle 0.
int32_t part_SpawnEffectByHandle(Dcb* owner, const Dcb* orient, const FixedVec* position, uint16_t handle);
// Ends a stand-in effect: its callback runs, then the slot is free.
void part_KillStandInEffect(EffectInstance* effect);
// Spawns the effect definition of that name at a point, owned by owner;
// the instance or null, as part_SpawnEffect. Every instance it gives can
// carry an end callback (part_SetEffectCallback).
EffectInstance* part_SpawnEffectByName(const char* name, int32_t x, int32_t y, int32_t z, Dcb* owner, Dcb* attach);
void part_SetEffectCallback(EffectInstance* effect, EffectEndFn callback, void* argument);
// Moves a live effect; least form: nothing to move.
void part_SetEffectPosition(EffectInstance* effect, const FixedVec* position);
// Stops the effect's emitters; a stand-in effect ends at once (its callback
// runs).
void part_StopEffect(EffectInstance* effect);
// Forgets the stock names, the record and the live instances.
void part_ResetStandIn();

int32_t part_SpawnCount();
const EffectSpawn* part_SpawnAt(int32_t i);
void part_ClearSpawns();
