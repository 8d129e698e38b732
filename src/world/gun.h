// Emplaced guns (class "ewep", item attribute EWeap): a gun that stands in
// the world or sits on a parent object at one of its "addeweap" nodes, that
// a person mans, aims and fires. The gun carries its own weapon slot and its
// own rounds (the second class word; -1 unlimited). While manned, its yaw and
// pitch offsets follow the gunner's aim and are held to the weapon's
// traverse limits; the gun model's control registers read them.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "render/models/gpmhooks.h"

struct Dcb;
struct WeaponSlot;
struct WeaponType;

enum
{
    GUN_USE_RANGE = 3 * 65536, // a person mounts from within 3.0 of the "USEGUN" node
    GUN_SPIN_TICKS = 60, // barrel spin-down after the last shot
    GUN_SLOT_DISMOUNTED = 7, // the slot state a dismounted gun is left in
};

// The gun's words beside its object record (its own slot, the player's slot
// to go back to, the traverse and the barrel).
struct GunState
{
    WeaponSlot* slot; // the gun's own slot (never null for a gun in the pools)
    WeaponSlot* savedSlot; // the local player's slot before mounting
    uint8_t fireCount; // shots still to sound; the weapon code sets it
    uint8_t spinCount; // ticks of barrel spin-down left
    int16_t yawOffset; // high 16 bits of the gun's yaw relative to its gunner
    int16_t pitchOffset;
    int16_t barrelSpin;
    uint8_t cameraNode; // 1 + node index of "CAMERA" on the gun model, 0 none
    uint8_t mountNode; // 1 + node index on the parent's model, 0 none
    uint8_t useNode; // 1 + node index of "USEGUN" on the gun model, 0 none
    const void* sound; // the definition's interrupt sound trigger
    int16_t loadedOwnSlot; // a loaded game's gunner's own slot, -1 none (until the remount)
};

// The emplaced gun's save hook ("EMPLACE"): its bytes in the object record.
enum { GUN_RECORD_AT = 600 };
int gun_SaveClass(Dcb* gun, uint8_t* record, int32_t direction);
// Once a saved game is read whole: every gun's gunner mounts it again, the
// local player holding its weapon with his own to go back to.
void gun_RemountAfterLoad();

// The gun words of an object in the pools, null outside them.
GunState* gun_State(const Dcb* gun);
// The weapon type of the gun's slot, null without.
WeaponType* gun_Weapon(const Dcb* gun);

// Class behaviour.
void gun_Init(Dcb* gun);
void gun_Move(Dcb* gun);
void gun_Event(Dcb* gun, int32_t event, int32_t argument);
// The aim a gunner gives the gun: offsets from the gun's yaw and pitch to the
// gunner's (the next gun_Move holds them to the traverse limits).
void gun_AimFromGunner(Dcb* gun);

// The gun's slot when the object's definition has EWeap, else null.
WeaponSlot* objclass_GunState(const Dcb* object);
// Rounds of a gun (-1 unlimited); the class is not used.
int32_t objclass_GetAmmo(const Dcb* object, int32_t ammoClass);
// Subtracts count, not below 0; -1 stays -1. The new value.
int32_t objclass_UseAmmo(int32_t count, Dcb* object, int32_t ammoClass);
// Adds / sets count, at most the weapon's startrounds; -1 stays -1. The new value.
int32_t gun_AddAmmo(Dcb* object, int32_t count, int32_t ammoClass);
int32_t gun_SetAmmo(Dcb* object, int32_t count, int32_t ammoClass);

// The person mans the gun: allowed on the server when the gun is free or
// already his, else only when force is non-zero (the result is then force).
// The local player's current slot is remembered and the gun's equipped.
int32_t objclass_MountGun(Dcb* person, Dcb* gun, int32_t extra, int32_t force);
// The person leaves the gun; the local player gets his remembered slot back.
// 0 when the gun is null or has no definition, else 1.
int32_t objclass_DismountGun(Dcb* person, Dcb* gun);
// The nearest free (or his own) living gun on the person's near list whose
// "USEGUN" node lies within 3.0 of him: he is placed there and mans it. The
// gun's slot, or null when none is in reach.
WeaponSlot* objclass_MountNearestGun(Dcb* person);
void gun_PlacePersonAtUseNode(Dcb* person, Dcb* gun);

// Where the object's weapon fires from: the node its slot's weapon names on
// the object's model, or the object's own place. Any output may be null.
void objclass_MountPointTransform(
    Orient* place, FixedVec* world, FixedMatrix* matrix, Dcb* object, WeaponSlot* slot, const void* node);
// The camera of a person on a gun.
void gun_CameraPlace(Orient* place, Dcb* person);

// Render hooks: the yaw, pitch and barrel-spin registers, and the draw.
void gun_SetCtrlRegs(Dcb* gun);
void gun_Draw(RenderModel* level, int32_t frustum, Dcb* gun, int32_t levelIndex);

// Removes the guns created for the object (same group byte, EWeap) from the
// moving pool; the object's group becomes 0.
void gun_RemoveGroupGuns(Dcb* object);
