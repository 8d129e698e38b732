// Action scripts: small named scripts that say what happens, audibly and
// visibly, when a weapon fires, reloads or is raised, or a power-up is picked
// up. Blocks of "action" ... "end" lines inside "weapon.def" and
// "powerup.def" fill one table of 512 records; the function each record runs
// is bound by name from a fixed table, so data binds behaviour without code.
#pragma once
#include <cstdint>

#include "core/lineread.h"
#include "core/math.h"

struct Dcb;
struct WsndTrigger;
struct EffectSpawnRequest;
struct EffectInstance;
struct ActionDef;

// subject: the WeaponSlot for weapons, the power-up object for power-ups
// (may be null); object: the slot's owner, or the person who touched the
// power-up. Returns 0.
typedef int (*ActionFn)(ActionDef* action, void* subject, Dcb* object);
// The effect's end callback: the effect and the slot it was started for.
typedef void (*ActionEndFn)(EffectInstance* effect, void* argument);

enum
{
    ACT_TABLE_SIZE = 512,
    ACT_RAMP_SIZE = 30,
    ACT_FUNCTION_COUNT = 15,
    ACT_NAME = 64,
    ACT_ANIM = 64,
    ACT_POINT_NAME = 18,
    ACT_DEFAULT_CTRLREGINC = 8192,
};

struct ActionDef
{
    ActionFn function; // default act_Null
    int32_t params; // packed "function" values
    const WsndTrigger* soundset;
    const WsndTrigger* soundsetend;
    uint16_t particle; // EffectHandle, 0 = none
    int32_t animIndex; // animation id in the weapon's map, -1 = none
    int32_t ctrlreg; // control-register index, 0 = none
    int32_t ctrlreginc; // ramp step per frame
    int32_t delaystart; // frames, -1 = automatic
    int32_t delay; // frames, -1 = automatic
    uint8_t viewPoint; // 1-based model point on the first-person model
    uint8_t worldPoint; // 1-based model point on the world model
    char anim[ACT_ANIM];
    char name[ACT_NAME]; // empty = free record
    char particleuserpoint[ACT_POINT_NAME];
};

struct ActionFunctionEntry
{
    const char* name;
    ActionFn function;
    int32_t required; // parameter count
};

struct ActionPending
{
    ActionDef* action; // null = free
    int32_t cycles;
    int32_t value;
    int32_t step;
};

// What the action functions ask of the world, the weapons and the local
// player. The owners install them once they exist; until then an object sits
// at the origin, nothing is the local player's and a slot is neither
// replaying nor firing.
struct ActHooks
{
    void (*objectPosition)(const Dcb* object, FixedVec* out);
    int (*isLocalPlayerObject)(const Dcb* object);
    // The slot's phase is the replay of a shot another machine fired.
    int (*slotIsReplay)(const void* slot);
    // The weapon state machine's part of the default function for a slot in
    // its fire state: the head sound of the first shot and the shot count.
    void (*slotFired)(ActionDef* action, void* slot, Dcb* object);
    // The origin of an effect from the weapon's model points (flags 2 set
    // with position and direction when a point was found); the object's
    // position when absent. Returns the model point used or null.
    const void* (*effectOrigin)(EffectSpawnRequest* request, Dcb* object, ActionDef* action, void* slot);
    // A slot's running effect and its light: stores the instance and the
    // slot's state, and places the owner's light when the round's ammunition
    // carries a muzzle light.
    void (*slotEffectStarted)(void* slot, Dcb* object, int32_t instance, const FixedVec* position);
};

// Clears the table, the ramps and the hooks (mission code and tests).
void act_Init();
void act_SetHooks(const ActHooks* hooks);

// One line of an open block; prefix (the weapon's or power-up's name) or
// null. Non-zero after a logged problem; readers ignore the result.
int act_ParseLine(TokenLine* line, int32_t lineNumber, const char* prefix);
// The record opened by the last "action" line.
ActionDef* act_Current();
ActionDef* act_FindByName(const char* name);
ActionDef* act_FindFree();
void act_Reset(ActionDef* action);
ActionDef* act_Table();

// The named-function table and its binding: the owners of the weapon,
// helicopter and power-up functions put theirs in by name (1 when the row
// exists). Until then those rows do nothing.
const ActionFunctionEntry* act_FunctionTable();
int act_BindFunction(const char* name, ActionFn function);

// The default action function.
int act_Null(ActionDef* action, void* subject, Dcb* object);
int wpn_std_null(ActionDef* action, void* subject, Dcb* object);

void act_StartCtrlRegRamp(ActionDef* action, void* subject, Dcb* object);
// Once per frame from the local player's per-frame step.
void act_UpdateRamps();
const ActionPending* act_Ramps();

void act_PlayStartSound(ActionDef* action, void* slot, Dcb* object, const FixedVec* position);
void act_PlayEndSound(ActionDef* action, void* slot, Dcb* object, const FixedVec* position);
void act_StartParticle(ActionDef* action, void* slot, Dcb* object, ActionEndFn callback);
