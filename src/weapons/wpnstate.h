// The weapon state machine: each slot of a person's set runs its nine
// actions (idle, emptyidle, fire, recoil, reload, empty, switchto,
// switchfrom, switchrank); callers request a state and the per-frame update
// moves the slot into it once the running action is done. The actions'
// functions are bound by name from "weapon.def" (wpn_BindActions).
//
// A null slot, a slot without a type or without an owner is left alone by
// every call here (0).
#pragma once
#include <cstdint>

struct ActionDef;
struct Dcb;
struct EffectInstance;
struct FixedVec;
struct WeaponSlot;

// ActionPhase: how far the slot's current action has got.
enum : uint8_t
{
    WPH_NONE = 0, // just set up
    WPH_ENTERED = 1, // the update moved the slot into a new state
    WPH_RUNNING = 2, // the start effects have been started
    WPH_DONE = 4, // finished: the update may move on
    WPH_REPLAY = 0x40, // the shots of a remote shooter; transitions keep it
};

// The fire command whose binding a held automatic trigger re-queues.
enum
{
    WPN_FIRE_COMMAND = 149,
};

// Once a frame: the current slot of every person.
void wpn_UpdateAll();
void wpn_UpdateSlot(WeaponSlot* slot);
// Command 149: wpn_PullTrigger(slot, 149, 0).
int wpn_RequestFire(WeaponSlot* slot);
// The low byte of extra goes to the round as its launch-speed scale.
int wpn_PullTrigger(WeaponSlot* slot, int32_t command, int32_t extra);
int wpn_IsReady(const WeaponSlot* slot);
void wpn_RequestReload(WeaponSlot* slot);
int wpn_RequestSwitchFrom(WeaponSlot* slot);
void wpn_RequestSwitchRank(WeaponSlot* slot);
// The fire test of a slot for a shooter; a failed test may request the next
// state (empty, emptyidle or recoil).
int wpn_CanFire(WeaponSlot* slot, Dcb* shooter);

// The nine action functions (subject: the WeaponSlot, object: its owner).
int wpn_std_idle(ActionDef* action, void* subject, Dcb* object);
int wpn_std_emptyidle(ActionDef* action, void* subject, Dcb* object);
int wpn_std_fire(ActionDef* action, void* subject, Dcb* object);
int wpn_std_recoil(ActionDef* action, void* subject, Dcb* object);
int wpn_std_reload(ActionDef* action, void* subject, Dcb* object);
int wpn_std_empty(ActionDef* action, void* subject, Dcb* object);
int wpn_std_switchto(ActionDef* action, void* subject, Dcb* object);
int wpn_std_switchfrom(ActionDef* action, void* subject, Dcb* object);
int wpn_std_switchrank(ActionDef* action, void* subject, Dcb* object);

// Puts the nine functions into the action table's named rows. Start-up,
// before any "weapon.def" is read (the reader binds by name).
void wpn_BindActions();

// The effects step of an action (callback: the particle's end, or null) and
// the step of an action that cannot do its work this frame.
void wpn_ActionEffects(
    ActionDef* action, WeaponSlot* slot, Dcb* object, void (*callback)(EffectInstance*, void*));
void wpn_ActionEffectsBusy(ActionDef* action, WeaponSlot* slot, Dcb* object);
// Finishing an action: timer = its delay, the end sound when it was running,
// phase done.
void wpn_FinishAction(ActionDef* action, WeaponSlot* slot, Dcb* object);
// The fire particle's end: the slot forgets it.
void wpn_FireEffectEnded(EffectInstance* effect, void* slot);

// What the action scripts ask of a weapon slot (their hooks).
int wpn_SlotIsReplay(const void* slot);
// The default function's part for a slot in its fire state: the head sound
// of the first shot and the shot count.
void wpn_SlotFired(ActionDef* action, void* slot, Dcb* object);
void wpn_SlotEffectStarted(void* slot, Dcb* object, int32_t instance, const FixedVec* position);
