// Particle definitions and effects. Least form until the particle system is
// built: nothing is loaded, effect names registered by the content or a test
// stand for stock definitions (handles 1, 2, ... in order), and every spawn is
// recorded instead of drawn, so callers can be checked.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    PART_NAME = 32,
    PART_MAX_STOCK = 256,
    PART_RECORD = 64, // spawns kept in the record (oldest dropped first)
    PART_SPAWN_POSDIR = 2, // EffectSpawnRequest flags: position and direction given
};

typedef void (*EffectEndFn)(void* argument, int32_t instance);

struct EffectSpawnRequest
{
    uint32_t flags;
    uint16_t handle; // EffectHandle, 1-based
    Dcb* owner;
    FixedVec position;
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

// Registers a stock effect name; its handle (the existing one for a known
// name), 0 when the table is full or the name empty.
uint16_t part_AddStockName(const char* name);
// The EffectHandle of an effect definition, letter case ignored; 0 when it
// cannot be found.
uint16_t part_GetStockHandle(const char* name);
// Spawns an effect; the instance (1, 2, ...), 0 for handle 0.
int32_t part_SpawnEffect(const EffectSpawnRequest* request, int32_t unused);
// Spawns at a position, pointing along the orienting object when one is given.
int32_t part_SpawnEffectByHandle(Dcb* owner, const Dcb* orient, const FixedVec* position, uint16_t handle);
// Forgets the stock names and the record.
void part_ResetStandIn();

int32_t part_SpawnCount();
const EffectSpawn* part_SpawnAt(int32_t i);
void part_ClearSpawns();
