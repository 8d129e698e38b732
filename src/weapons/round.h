// Rounds in flight: every bullet, pellet, rocket, thrown device, flare and
// fragment is a Dcb in a ring of 512 slots that belongs to this module (never
// linked into the world's pools). A round is made from a RoundLaunch and its
// AmmoDef, then stepped once a frame (62 frames a second) by round_UpdateAll:
// one straight segment tested against the terrain, the water surface and the
// DITEMS, MITEMS and OITEMS pools; the nearest hit goes to the handlers of
// roundhit.h. Velocities are 16.16 per frame, lives are counted in frames.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "weapons/killzone.h"
#include "weapons/roundhit.h"
#include "world/dcb.h"
#include "world/itemdef.h"

enum
{
    ROUND_TABLE = 512,
    DECOY_ENTRIES = 128,
    ROUND_NONE = -1, // "no round was created"; slot 0 is a real slot
    ROUND_ID_MASK = 0x1FF, // the 9-bit id sequence
    ROUND_TRACER_PAUSE = 248, // frames after which the next round is a tracer
};

// Round flag word: a copy of the AmmoDef flags, plus the bits other code sets
// on a live round.
enum : uint32_t
{
    ROUND_IGNOREDMG = 0x1,
    ROUND_IGNORE = 0x2, // at rest: only its life counts down
    ROUND_MUZZLE1 = 0x4,
    ROUND_MUZZLE2 = 0x8,
    ROUND_SHRAPNEL = 0x10,
    ROUND_SILENCED = 0x20,
    ROUND_DETONATESATCHELS = 0x80,
    ROUND_NOCOLLIDE = 0x200,
    ROUND_NOGRAVITY = 0x400,
    ROUND_INSTANTKILLZONE = 0x1000,
    ROUND_GO_OFF = 0x4000, // set on a live round: it goes off where it is at its next step
    ROUND_USEOWNMOVE = 0x8000,
    ROUND_NOAGE = 0x10000,
    ROUND_FORCETRACER = 0x20000,
    ROUND_FGRENADE = 0x80000,
    ROUND_TGRENADE = 0x100000,
    ROUND_SHOTGUN = 0x200000,
    ROUND_CLAYMORE = 0x400000,
    ROUND_FLYBY_DONE = 0x800000, // the fly-by sound has played (also no fly-by test)
    ROUND_IGNORFOILAGE = 0x8000000,
};

// Object flags a round sets on its shooter (read and cleared by the person
// and AI code).
enum : uint32_t
{
    ROUND_SHOOTER_MUZZLE1 = 0x800,
    ROUND_SHOOTER_MUZZLE2 = 0x1000,
    ROUND_SHOOTER_AUDIBLE = 0x4000,
    ROUND_SHOOTER_FIRED = 0x8000000,
};

// The game options the rounds read: GameOptionFlags bits (mp/server.h).
enum : int32_t
{
    ROUND_OPT_NO_TRACERS = 0x1,
    ROUND_OPT_FRIENDLY_FIRE = 0x200,
    ROUND_OPT_SPREAD_MP = 0x2000,
    ROUND_OPT_SPREAD_SP = 0x4000,
};
// Server settings kept here: the fat-round option (players' rounds at least
// 0.1 wide on a multiplayer server), fixed damage (every hit 500) and the
// sight-zero range correction (on by default).
extern int32_t RoundFatRounds;
extern int32_t RoundFixedDamage;
extern int32_t RoundRangeCorrection;

// The id the next created round takes: 0xFFFF numbers it here; any other
// value is used as it stands (a shot replayed for another machine). The
// weapon state machine sets 0xFFFF whenever a slot changes state.
extern uint16_t round_ForcedId;

struct WeaponType;

// A request to create a round. round_Create changes only the yaw and pitch of
// the launch point it refers to (spread and range correction).
struct RoundLaunch
{
    Orient* launchPoint; // x, y, z 16.16 and yaw, pitch, roll
    Dcb* shooter; // may be null
    int32_t ammo; // AmmoDef index
    const WeaponType* weapon; // null: the ammunition's error; round_NoSpread(): no spread
    int32_t aim; // bit 7 the scope zoom was on; bits 0-5 sight-zero index (0 none)
    uint8_t speedScale; // launch speed in 1/256; 0 and 255 full speed
    int32_t weaponStat; // "statid" of the firing weapon, 0 none
    int32_t offsetX, offsetY, offsetZ; // added to an instant kill zone's position
    Dcb* target; // never reported hit by the straight step
    int16_t lastHitKind; // copied into the round (devices pass it on to their blasts)
};
// The `weapon` value that means "no spread at all".
const WeaponType* round_NoSpread();

// The words a round keeps in its record (and a planted charge keeps when it is
// copied into the world).
inline int32_t& round_AmmoIndex(Dcb* r)
{
    return r->work5[0];
}
inline int32_t& round_MaxAge(Dcb* r)
{
    return r->work5[1];
}
inline int32_t& round_PlantWord(Dcb* r)
{
    return r->work5[2];
}
inline uint32_t& round_Flags(Dcb* r)
{
    return *reinterpret_cast<uint32_t*>(&r->work5[3]);
}
inline uint32_t& round_Id(Dcb* r)
{
    return *reinterpret_cast<uint32_t*>(&r->work4[0]);
}
inline int32_t& round_Mass(Dcb* r)
{
    return r->work4[1];
}
inline int32_t& round_Life(Dcb* r)
{
    return r->think_timer;
}
inline Dcb*& round_Shooter(Dcb* r)
{
    return r->link;
}
inline Dcb*& round_Target(Dcb* r)
{
    return r->damage_source;
}
inline int16_t& round_WeaponStat(Dcb* r)
{
    return r->values[0];
}
inline int16_t& round_HitCount(Dcb* r)
{
    return r->values[1];
}
inline int16_t& round_LightHandle(Dcb* r)
{
    return r->light;
}
inline uint8_t& round_StateCounter(Dcb* r)
{
    return r->work_bytes1[0];
}
// Frames since launch.
inline int32_t round_Age(Dcb* r)
{
    return r->work5[1] - r->think_timer;
}

// An air flare's entry in the decoy ring: seekers take its object for a target.
struct DecoyRecord
{
    Dcb* object; // null = free
    int32_t size; // 16.16
    int32_t x, y, z; // 16.16
    int32_t countdown; // frames
};
inline DecoyRecord*& round_Decoy(Dcb* r)
{
    return *reinterpret_cast<DecoyRecord**>(&r->seat);
}

// The 512 round records.
Dcb* round_GetPool();
// The slot of a round record, or -1 for a pointer outside the pool.
int32_t round_SlotOf(const Dcb* round);
// 1 while the slot's active-map byte is set.
int round_IsLive(const Dcb* round);
// The slot used last.
int32_t round_RingIndex();

// Creates the round(s) of a request. The ring index of the last round made,
// or ROUND_NONE when none was (instant kill zone, satchel detonation, no
// pellets, a null request).
int32_t round_Create(RoundLaunch* launch);
// A round of a saved game made again in the ring's next slot: its
// ammunition's set-up, shooter, side and shown item as round_Create gives
// them, at `place`, with nothing done to the shooter (no recoil, no muzzle
// flags) and no spread. The caller puts back what the round had changed in
// flight. Null for an ammunition index outside the table.
Dcb* round_Restore(int32_t ammo, Dcb* shooter, const Orient* place);
// The fan of a claymore: "spread_count" rounds (1..32) within +-"kz_pieslice".
int32_t round_CreateClaymoreFan(const Orient* launchPoint, Dcb* shooter, int32_t ammo, int32_t weaponStat);
// The pellets of a shotgun shot; needs a shooter.
int32_t round_CreateShotgunPellets(const Orient* launchPoint, Dcb* shooter, int32_t ammo, int32_t weaponStat);
// A fragment of an explosion (speed in 1/64 of a 16.16 step a frame), or
// ROUND_NONE while no fragment ammunition is set.
int32_t round_SpawnFragment(const Orient* launchPoint, Dcb* owner, int32_t speed);
// The ammunition fragments use (0: no fragments).
void round_SetFragmentAmmo(int32_t ammo);
// Random yaw and pitch offsets (BinAngle) for an error in degrees (16.16).
void round_RandomConeOffset(int32_t* yawOffset, int32_t* pitchOffset, int32_t error);

// One frame of every live round, then the decoy ring's countdowns.
void round_UpdateAll();
// One frame of one round.
void round_Update(Dcb* round);
// Drag ("drag", 16.16) relative to the wind above the water, plain below.
void round_ApplyDrag(Dcb* round);
// Ends a round: trail effect, decoy entry and light released, slot freed.
void round_Free(Dcb* round);
// The first slot holding that id, live or not; null when none does.
Dcb* round_FindById(uint16_t id);

// The decoy ring. With a record of this object: countdown non-zero refreshes
// it, 0 frees it. A record of another object gives null. Without a record a
// new entry is taken from the ring.
DecoyRecord* round_SetDecoy(Dcb* object, DecoyRecord* record, int32_t countdown);
// The used entries (the first round_DecoyCount of the ring).
int32_t round_DecoyCount();
DecoyRecord* round_DecoyAt(int32_t index);
// 1 when the object moves as an air flare (a decoy); 0 for null. The flare
// class's move function, installed at start-up (tests change it).
int round_IsAirFlare(const Dcb* object);
extern void (*RoundAirFlareMove)(Dcb* object);

// Mission start: every round, the active map, the hit record, the decoy ring
// and the impact list are cleared; ring index and id sequence keep going.
void round_ClearAll();
// The control hook of the tracer kind "trcr": streak length to register 1,
// distance from the camera to register 2.
void round_TracerRenderHook(Dcb* round);
