// The words of a world object that the weapons and the local player read and
// write: flags, owner, mana, the current weapon and slot, the mount, and the
// weapon store of a manned gun. Least form until the object record names
// them: they sit in a side table with one entry per pool index (the wire
// index of dcb_NetIndex), so callers already speak in objects, and the
// record's own fields replace the table without touching them.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ItemDef;
struct WeaponSlot;

enum
{
    WOBJ_STORE_COUNTS = 30, // per AmmoClass id; the shared clips read indexes 0..9
    WOBJ_NAME = 20,
};

// Object flags these modules read.
enum : uint32_t
{
    WOBJ_PLAYER = 0x1,
    WOBJ_HIDDEN = 0x2,
    WOBJ_DEAD = 0x4,
    WOBJ_INDOORS = 0x10,
};

// Item attribute bits.
enum : uint32_t
{
    ITEMATTR_WEAPON_STORE = 0x20, // a manned gun that carries its own ammunition
    ITEMATTR_CAMERA_MOUNT = 0x40,
};

struct WObjFields
{
    uint32_t flags; // WOBJ_*
    uint32_t ownerId; // network player id of the owner
    int16_t hitPoints;
    int16_t mana; // -1 or less: no mana
    int32_t characterType;
    int32_t faceNumber;
    char name[WOBJ_NAME];
    int32_t halfExtents[3]; // 16.16
    Orient place;
    int32_t aimPitch;
    uint32_t inputBits;
    Dcb* mounted; // the gun or vehicle the person mans
    Dcb* rider;
    WeaponSlot* currentSlot;
    int32_t currentWeaponId; // the weapon a dropped weapon object stands for
    int32_t weaponIndex; // weapon id of the current slot
    uint8_t armGesture;
    uint8_t taken; // a weapon object already picked up
    // A weapon-store object's own counts (-1 unlimited) and its single slot.
    int32_t storeCounts[WOBJ_STORE_COUNTS];
    WeaponSlot* gunSlot;
};

// The fields of an object in the pools; null for null or a pointer outside
// them.
WObjFields* wobj_Fields(const Dcb* object);
// Clears every entry (mission start and tests).
void wobj_Reset();
// The object's item definition: the item index of its first word; null for
// index 0, out of range or without definitions.
ItemDef* wobj_ItemDef(const Dcb* object);
// 1 when the object's item definition carries the weapon store.
int wobj_CarriesStore(const Dcb* object);
// 1 when the object is a person (or object) mounted on something.
int wobj_IsMounted(const Dcb* object);
Dcb* wobj_Mount(const Dcb* object);

// The weapon store's counts: index 0..29, -1 = unlimited; 0 outside.
int32_t wobj_GetAmmo(const Dcb* object, int32_t index);
int32_t wobj_SetAmmo(Dcb* object, int32_t count, int32_t index);
int32_t wobj_AddAmmo(Dcb* object, int32_t count, int32_t index);
// Subtracts, not below 0; unlimited stays.
void wobj_UseAmmo(int32_t count, Dcb* object, int32_t index);

// A fresh item definition appended to the table (grown by 50 as the
// reader grows it); null when it cannot grow.
ItemDef* wobj_AddItemDef();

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
