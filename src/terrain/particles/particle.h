// The effect interface: the game's whole use of particle effects. A request
// (an effect at a point, facing a direction, owned by an object) becomes a
// live effect; stock effect handles name effect definitions; effects are
// moved, stopped and killed; and the mission's entry points load, bind,
// prepare, update, draw and release. Positions cross this interface as
// 16.16 world vectors and become render floats inside.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "terrain/particles/partmgr.h"

struct Dcb;

enum
{
    EFFECT_DIRECTION_GIVEN = 1, // EffectSpawnRequest flags: the direction is given
    PART_SPAWN_POSDIR = 2, // position and direction given
    PART_RECORD = 64, // spawn requests kept (oldest dropped first)
    PART_STOCK_BINDINGS = 75,
};

struct EffectSpawnRequest
{
    uint32_t flags; // bits 0 and 1: the direction is given
    uint16_t handle; // EffectHandle, 1-based; 0: by definition name
    const char* definition;
    Dcb* owner;
    FixedVec position; // 16.16
    FixedVec direction;
    EffectEndFn callback; // destroy callback of the new effect
    void* argument;
};

// One spawn request as it was made, and what it gave.
struct EffectSpawn
{
    EffectSpawnRequest request; // its definition points at name
    char name[PART_ID];
    const Dcb* orient; // part_SpawnEffectByHandle's orienting object
    int32_t instance; // the effect's serial, 0 when nothing was spawned
};

// The stock effect ids in binding order, and the handles bound to them.
extern const char* const PartStockIds[PART_STOCK_BINDINGS];
extern uint16_t PartStockHandles[PART_STOCK_BINDINGS];
// Drawing on (1) or off.
extern int32_t PartRendering;

// ---- mission and program entry points ----
// Binds the stock handles (a missing stock effect is logged once) and
// resolves every definition; nothing before definitions are loaded.
void part_BindStockEffects();
void part_ResolveAndBuildPages();
// Device objects: the particle buffers, made at mission start and after a
// device reset; released (what is written drawn first) at mission end and
// when the device is lost.
void part_RestoreDevice();
void part_ReleaseDevice();
void part_ReleasePages();
void part_KillAllEffects();
// Once per game update: light colours, wind, and every effect by 0.016 s.
void part_UpdateAll();
// Draws every live effect in the current view (after the opaque scene).
void part_RenderAll();
// 1.0 draws every particle, 0.5 every second, 0.25 every fourth.
void part_SetDensity(float density);
int32_t part_ToggleRendering();
// The environment's colours for the particle tints and the weather wind
// (16.16 world units a second) for the particles that drift with it.
void part_SetEnvironment(uint32_t sun, uint32_t ambient, uint32_t ceiling, uint32_t floor, uint32_t gain,
    const FixedVec* wind);
// Run when an effect is freed, to clear its owner's attached-effect word
// (set by the game; none by default).
extern void (*PartOwnerHook)(Dcb* owner, EffectInstance* effect);

// ---- stock handles ----
// The handle of an effect definition (letter case ignored): its place in
// the stock table from 1, adding it, or a copy of "stockeffect" under that
// id when no file defines it; 0 when particles are off or neither exists.
uint16_t part_GetStockHandle(const char* name);

// ---- spawning ----
// A new effect for a request (directionSource: a direction to use instead
// of the request's), or null: particles off, a handle beyond the stock
// table, a name no definition has (logged once per name), or an unresolved
// definition.
EffectInstance* part_SpawnEffect(const EffectSpawnRequest* request, const FixedVec* directionSource);
// At a point with a stock handle; the effect's serial, 0 when none.
int32_t part_SpawnEffectByHandle(Dcb* owner, const Dcb* orient, const FixedVec* position, uint16_t handle);
EffectInstance* part_SpawnEffectByName(const char* name, int32_t x, int32_t y, int32_t z, Dcb* owner, Dcb* attach);
void part_SetEffectCallback(EffectInstance* effect, EffectEndFn callback, void* argument);

// ---- moving, stopping, killing ----
void part_SetEffectPosition(EffectInstance* effect, const FixedVec* position);
// Moves an object's attached effect to the object; 0 (nothing done) for a
// null object or one without an effect.
int32_t part_UpdateAttachedEffect(Dcb* object);
// Emission ends; the effect is freed when its last particle dies.
void part_StopEffect(EffectInstance* effect);
// Emission ends for every live effect the object owns whose definition has
// that name (letter case ignored); how many were stopped.
int32_t part_StopObjectEffectsByName(const Dcb* owner, const char* name);
// Every particle goes at once; the effect is freed by the next update.
void part_KillEffect(EffectInstance* effect);
// Every emitter that is not a child puts out one particle at the point, straight up.
void part_EmitAt(EffectInstance* effect, const FixedVec* position);

// ---- the spawn record (console and tests) ----
int32_t part_SpawnCount();
const EffectSpawn* part_SpawnAt(int32_t i);
void part_ClearSpawns();
