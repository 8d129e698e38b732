// Weapon slots: a person carries weapons in a set of 180 slots, one per
// category/rank position of the weapon table (category x 18 + rank), with
// each slot's state-machine words, clip and sight settings. Ammunition
// outside the clips is a reserve per AmmoClass plus ten shared clips.
#pragma once
#include <cstdint>

#include "weapons/weapon.h"

struct Dcb;
struct WeaponListEntry;

enum
{
    WPN_SLOTS = WPN_CATEGORIES * WPN_RANKS, // 180
    WPN_SHARED_CLIPS = 10,
    WPN_SLOT_STATE_BYTES = 8,
    WPN_SAVED_SLOTS_BYTES = WPN_SLOTS * WPN_SLOT_STATE_BYTES, // 1440
    WPN_LIST_ENTRIES = 60,
};

struct WeaponSlot
{
    int32_t timer;
    int32_t burstLeft;
    BinAngle sightElevation;
    int8_t zeroSetting; // -1 = none / off
    int32_t zoomLevel;
    int32_t raise; // -900 lowered .. 0 raised; -901 lowered and handed over
    int32_t clipRounds;
    void* effect;
    int32_t effectState;
    int32_t state; // WeaponAction
    int32_t requestedState;
    int32_t previousState;
    WeaponType* type; // null = empty slot
    Dcb* owner;
    int32_t launchPoint[6];
    uint8_t launchPointSet;
    uint8_t phase;
    uint8_t shotCount;
    uint8_t extra;
    Dcb* target;
};

struct WeaponSlotSet
{
    WeaponSlot slots[WPN_SLOTS];
};

// Where a person's reserve lives: the set and arrays of its server player
// slot on the machine that runs the server. The multiplayer server installs
// the lookup; without it (or when it answers 0) the local player's arrays
// serve.
struct WpnPersonStore
{
    WeaponSlotSet* set;
    int32_t* reserves; // 30
    int32_t* sharedClips; // 10
};
extern int (*WpnServerStoreOf)(const Dcb* person, WpnPersonStore* out);

// The slot number of a weapon type, -1 for null.
int32_t wpnslots_IndexOf(const WeaponType* type);

void wpnslots_InitSlot(WeaponSlot* slot, WeaponType* type, Dcb* owner);
void wpnslots_ClearAll(WeaponSlotSet* set, Dcb* owner);
WeaponSlot* wpnslots_AddType(WeaponSlotSet* set, WeaponType* type, Dcb* owner);
WeaponSlot* wpnslots_AddWeapon(WeaponSlotSet* set, Dcb* owner, Dcb* pickedUp);
WeaponSlot* wpnslots_FindByType(const WeaponType* type, WeaponSlotSet* set);
// The weapon-list entry the loader reads: enabled byte, name, the type found.
struct WeaponListItem
{
    uint8_t enabled;
    char name[35];
    WeaponType* type;
};
void wpnslots_loadall(WeaponSlotSet* set, Dcb* owner, WeaponListItem* list);
void wpnslots_SaveState(const WeaponSlotSet* set, uint8_t out[WPN_SAVED_SLOTS_BYTES]);
void wpnslots_RestoreState(WeaponSlotSet* set, const uint8_t in[WPN_SAVED_SLOTS_BYTES]);
void wpnslots_SumStartRounds(const WeaponSlotSet* set, int32_t out[WPN_CLASSES], int32_t characterType);
int32_t wpn_GetStartRounds(const WeaponType* type, int32_t characterType);
void wpnslots_FillClips(WeaponSlotSet* set, Dcb* person);
void wpnslots_EmptyClips(WeaponSlotSet* set, Dcb* person);
void wpnslots_SetSlotAmmo(WeaponSlot* slot, Dcb* person, int32_t n);

// The reserve and shared clips of a person (see WpnServerStoreOf).
int wpnslots_StoreOf(const Dcb* person, WpnPersonStore* out);

// Ammunition of a person.
int32_t ammo_GetCount(int32_t ammoClass, const Dcb* person);
int32_t ammo_GetCarried(int32_t ammoClass, const Dcb* person);
int32_t ammo_SetCount(int32_t n, int32_t ammoClass, Dcb* person);
int32_t ammo_Add(int32_t n, int32_t ammoClass, Dcb* person);
// Mounted: the mount's count; class 1: the mana word; a weapon-store
// object: its own count; else the reserve. Never below 0; unlimited stays.
void ammo_Subtract(int32_t n, int32_t ammoClass, Dcb* person);
void ammo_Take(int32_t n, int32_t ammoClass, Dcb* person);
int32_t ammo_GetSharedClip(int32_t n, const Dcb* person);
void ammo_SetSharedClip(int32_t n, Dcb* person, int32_t value);

int wpn_HasAmmo(const WeaponSlot* slot, const Dcb* person);
int32_t wpn_GetRounds(const WeaponSlot* slot, const Dcb* person, int32_t* reserve, int32_t* clip);
void wpn_UseRound(WeaponSlot* slot, Dcb* person);
void wpn_ReloadSlot(Dcb* person, int32_t index);
// The shots in a slot's clip: its shared clip or its own.
int32_t wpn_ClipCount(const WeaponSlot* slot, const Dcb* person);
