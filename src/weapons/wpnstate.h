// The weapon state machine: each slot of a person's set runs its nine
// actions (idle, emptyidle, fire, recoil, reload, empty, switchto,
// switchfrom, switchrank); callers request a state and the per-frame update
// moves the slot into it once the running action is done. Least form until
// the machine is built: each call is written to the service log and nothing
// is taken.
#pragma once
#include <cstdint>

struct Dcb;
struct WeaponSlot;

// Once a frame: the current slot of every person.
void wpn_UpdateAll();
void wpn_UpdateSlot(WeaponSlot* slot);
// Command 149: wpn_PullTrigger(slot, 149, 0).
int wpn_RequestFire(WeaponSlot* slot);
int wpn_PullTrigger(WeaponSlot* slot, int32_t command, int32_t extra);
int wpn_IsReady(const WeaponSlot* slot);
void wpn_RequestReload(WeaponSlot* slot);
int wpn_RequestSwitchFrom(WeaponSlot* slot);
void wpn_RequestSwitchRank(WeaponSlot* slot);
// The fire test of a slot for a shooter.
int wpn_CanFire(WeaponSlot* slot, Dcb* shooter);
