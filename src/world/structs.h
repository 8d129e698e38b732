// Scenery and structure handlers: the event handlers of buildings, doors,
// practice targets, breakable towers, the capture flag and the small
// destructibles and ambient sources. The server decides deaths and tells the
// clients; a client acts on the server's destroy message (event 4) and
// otherwise mostly waits with a long think timer.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct RoundHit;

enum
{
    // A tower keeps one damage byte per part; parts beyond the object's
    // 32-bit part mask cannot be hidden, so a tower has at most 31.
    TOWER_MAX_PARTS = 31,
    // A part breaks when its damage byte exceeds this.
    TOWER_BREAK_DAMAGE = 14,
    // Think timer of a door after any event.
    DOOR_THINK_TICKS = 1920,
    // Flag return counter when the server's setting is below 5.
    FLAG_RETURN_DEFAULT = 210,
    // Think timer that means practically never.
    THINK_NEVER = 0x1000000,
};

// The null class: it thinks practically never.
void obj_NullEvent(Dcb* object, int32_t event, int32_t argument);
// Buildings ("bldg"): on the server a building whose hit points run out
// kills what stands in its box and shows its husk (flags 0xC).
void obj_BuildingEvent(Dcb* object, int32_t event, int32_t argument);
// Doors ("door"): open (7) starts every closed or closing part opening, close
// (8) every open or opening part closing, touch (6) toggles the parts whose
// bits are set in the part selection word (a moving part stays as it is).
void objclass_DoorEvent(Dcb* object, int32_t event, int32_t argument);
// 1 when the object has door parts and its first is open (a mission condition).
int door_IsOpen(const Dcb* object);
// Practice targets ("target"): a hit on part p (1..30) flips door part
// p - first_door when its record p - 1 is closed; other events go to the door
// handler.
void obj_TargetEvent(Dcb* object, int32_t event, int32_t argument);
// Towers ("towr"): n parts (husk_sub_parts) with a damage byte each; a part
// whose damage exceeds 14 breaks off as a falling section; when every part
// above the base has more than 13 the tower is destroyed.
void obj_TowerEvent(Dcb* object, int32_t event, int32_t argument);
// Breaks the tower at part k: a falling section of parts k.. up is cloned
// into a free moving-object slot (none when the pool is full) and the tower
// hides those parts. The section, or null.
Dcb* tower_Break(Dcb* tower, int32_t part, const RoundHit* hit);
// A section brought back by a saved game (an object of a tower's type
// flagged as broken off) falls and takes no events again, as breaking left
// it; any other object is left alone.
void tower_RestoreSection(Dcb* object);
// The tip push (BinAngle a tick) and push speed (16.16) of a section that
// still shows `shown` parts.
void tower_SectionPush(int32_t shown, int32_t* tipPush, int32_t* speed);
// The damage byte of tower part k (0..TOWER_MAX_PARTS), null outside.
uint8_t* tower_Damage(Dcb* tower, int32_t part);
// The capture flag ("flag"), on the server: away from home and left lying
// (still, or on a vehicle) its return counter runs down once a call; at 0
// it is dropped by whoever carries it and goes home.
void obj_FlagEvent(Dcb* object, int32_t event, int32_t argument);
// 1 when the flag is within 2.0 of its home horizontally and vertically.
int flag_AtHome(const Dcb* flag);
// The counter a flag starts from: the server's flag-return setting, 210
// when that is below 5.
int32_t flag_ReturnTime();
// Barrels, charges, bombs, smoke pots and ambient sound sources ("brrl",
// "schg", "ibom", "smok", "envs").
void obj_BarrelEvent(Dcb* object, int32_t event, int32_t argument);
void obj_ChargeEvent(Dcb* object, int32_t event, int32_t argument);
void obj_BombEvent(Dcb* object, int32_t event, int32_t argument);
void obj_SmokeEvent(Dcb* object, int32_t event, int32_t argument);
void obj_AmbientSoundEvent(Dcb* object, int32_t event, int32_t argument);
// Generic destructibles with death effects ("gnrl") and with a looping sound
// while alive ("gnl2"): on the server they die (flag 4, death tick, kill
// report, death sound and effect) and on the next call tell the clients
// (flag 8); a client dies on event 4.
void obj_GenericDeathFxEvent(Dcb* object, int32_t event, int32_t argument);
void obj_GenericLoopEvent(Dcb* object, int32_t event, int32_t argument);
// Init of the generic destructibles: unless it already rests on something,
// the object hit 10.0 straight below it becomes its support.
void obj_FindSupport(Dcb* object);
// Trees ("tree"): a periodic sound while standing; when their hit points
// run out (the server) or the server's destroy message comes (a client)
// they fall: about 150 effects spread over the model's polygons (leaves on
// foliage polygons, loose pieces elsewhere), flags 0xC and a scorch mark.
void obj_TreeEvent(Dcb* object, int32_t event, int32_t argument);
// The effects of a falling tree; how many were spawned (0 without a
// collision model).
int32_t tree_SpreadFallEffects(Dcb* object);
// Buildings that collapse ("bld2") and cranes ("cran"): when they die they
// make two blast impacts, tell the clients and run a collapse of 64 steps of
// 8 ticks (dust along the footprint and an alarm at the first step, a scorch
// at the eighth), then show the husk (flag 8). Destroyed with argument 1 (on
// a copy that joined after the fall) they show the husk at once and play
// nothing. A crane base ("scrane") and
// its boom ("scrane2") standing at the same x and y link as partners; the
// base's death drops the boom.
void obj_CollapseEvent(Dcb* object, int32_t event, int32_t argument);
void obj_CraneEvent(Dcb* object, int32_t event, int32_t argument);
// The locomotive ("loco"), on the server: it runs at its team's train speed
// and marks the markers of its path as it passes them; when its hit points
// run out it stops and bursts into debris.
void obj_LocoEvent(Dcb* object, int32_t event, int32_t argument);
