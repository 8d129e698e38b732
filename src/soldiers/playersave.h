// The local player in a saved game: the player block with the body's object
// record after it, the ammunition (30 rows of shared clip and reserve, then
// the rounds of each of the 180 weapon slots) and the weapon slot set.
//
// Player block (3656 bytes, words little-endian, objects as 1-based
// indices, weapon slots as slot number + 1, 0 none):
//   0 body  4 pending slot  8 special slot  12 slot before the special one
//   16 helicopter word  20 current slot number  24 scope  28 crouched
//   32 prone  36 radar range  40 map range  44 linked object  48 hit shake
//   52 hit flash  56 blast flash  60 screen tint  64 view place (6 words)
//   88 view shake (3)  100 weapon offset (3)  112 input locked
//   116 binoculars  120 random shake (2)  128 night vision  132 dot size
//   136 grenade hold start  140 medic wait  144 zoom level  148 death
//   update  152 camera mode  156 death camera  160 look object
//   164 aim point (3)  176 aim distance  180 grenade ready  184 body alive
//   188 has body  192 the body's current slot  196 its weapon index
//   200 the saved slot state (1440 bytes)
// Weapon slot (96 bytes): timer, burst left, sight elevation, zero setting,
// zoom level, raise, clip rounds, effect state, state, requested state,
// previous state, the weapon's stat id (0 empty), owner, launch point (6),
// launch-point-set/phase/shot count/extra bytes, target.
#pragma once
#include <cstdint>

enum
{
    PLAYERSAVE_BLOCK = 3656,
    PLAYERSAVE_AMMO = 1080,
    PLAYERSAVE_SLOT = 96,
};

// The weapon id (its row of the weapon table) of the weapon the local
// player holds, 0 for none.
int32_t playersave_HeldWeapon();
// Installs the player, ammunition and weapon slot sections.
void playersave_InstallSections();
