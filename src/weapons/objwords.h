// The weapon and player words of a world object that the object record has
// no field for. Everything the record names (flags, hit points, mana,
// character class, name, place, the control word, the mount and its rider,
// the item definition) is read from the Dcb itself; what is left here is:
//  - the person words the person tick lays out in its class working storage
//    (aim pitch, current slot, current weapon id, weapon index, arm-gesture
//    counter) and a dropped weapon's "taken" byte, until that tick gives
//    them their places;
//  - the body's 32-bit owner id (the record's owner_slot is the 8-bit player
//    slot number, not the network player id), the profile's face number (the
//    record's face word is the face-gesture handle) and the half extents the
//    player code sets (the record keeps only centre and box radius);
//  - the gun state of a weapon-store object: its ammunition counts and its
//    single slot, which live beside the object, not in it.
// One entry per object index (dcb_NetIndex); objw_Reset clears them at
// mission start.
#pragma once
#include <cstdint>

struct Dcb;
struct WeaponSlot;

enum
{
    OBJW_STORE_COUNTS = 30, // per AmmoClass id; the shared clips read indexes 0..9
};

struct ObjWeaponWords
{
    uint32_t ownerId; // network player id of the owner
    int32_t faceNumber;
    int32_t halfExtents[3]; // 16.16
    int32_t aimPitch;
    WeaponSlot* currentSlot;
    int32_t currentWeaponId; // the weapon a dropped weapon object stands for
    int32_t weaponIndex; // weapon id of the current slot
    uint8_t armGesture;
    uint8_t taken; // a weapon object already picked up
    // A weapon-store object's own counts (-1 unlimited) and its single slot.
    int32_t storeCounts[OBJW_STORE_COUNTS];
    WeaponSlot* gunSlot;
};

// The words of an object in the pools; null for null or a pointer outside
// them.
ObjWeaponWords* objw_Of(const Dcb* object);
// Clears every entry (mission start and tests).
void objw_Reset();
// 1 when the object's item definition carries the weapon store.
int objw_CarriesStore(const Dcb* object);

// The weapon store's counts: index 0..29, -1 = unlimited; 0 outside.
int32_t objw_GetAmmo(const Dcb* object, int32_t index);
int32_t objw_SetAmmo(Dcb* object, int32_t count, int32_t index);
int32_t objw_AddAmmo(Dcb* object, int32_t count, int32_t index);
// Subtracts, not below 0; unlimited stays.
void objw_UseAmmo(int32_t count, Dcb* object, int32_t index);

// The game rule flags of the running game (0x20 movement locked, 0x100
// infinite ammunition, 0x800 the hidden toggle).
extern uint32_t GameRuleFlags;
enum : uint32_t
{
    RULE_MOVEMENT_LOCKED = 0x20,
    RULE_INFINITE_AMMO = 0x100,
    RULE_TOGGLE_123 = 0x800,
};
// This machine's network player id: a player body is the local player's
// when its owner id equals it.
extern uint32_t LocalNetPlayerId;
