// The passes over the object pools that make a loaded mission's objects
// ready: their item types' models, their bindings to their definitions,
// people's animation, model lights and ambient effects, the names of goal
// objects, and the interior parts of buildings.
#pragma once
#include <cstdint>

#include "world/dcb.h"

// Enables the player, helicopter and AI item types and binds every placed
// object to its definition. With refresh non-zero the loading screen is
// redrawn between the stages.
void game_PrepareMissionObjects(int32_t refresh);
// What the stages redraw the loading screen with; null means
// game_LoadingRefresh (tests watch the redraws through it).
extern void (*PrepareRedrawHook)();

// Model lights of every MITEMS and DITEMS object.
void game_AttachObjectLights();
// The definitions' ambient effects at their emitter nodes (or at the object)
// for MITEMS, DITEMS and OITEMS; each object keeps the last one spawned.
void game_AttachObjectEffects();
// Goal objects (item attribute 0x8000) get a marker kind and a team name,
// the game-mode items their names, from the "Overlays" strings.
void game_NameGoalObjects();
// Refills the building-part table and the buildings' part lists from the
// interior-region volumes of their models, then every object's building cover.
void game_IndexBuildingParts();

enum
{
    GOAL_MARKER_BUILDING = 6,
    GOAL_MARKER_OBJECT = 4,
    // Entry 0 is never filled; entries 1..16383 are.
    BUILDING_PART_TABLE = 16384,
    BUILDING_PART_LIST = 16,
};

// The kind of map marker an object shows (0 = none yet).
inline uint8_t& dcb_MarkerKind(Dcb* o)
{
    return o->work_bytes8[0];
}

// The region code of every interior-region volume of every building, in the
// order game_IndexBuildingParts met them; BuildingPartCount is the next entry.
extern uint32_t BuildingPartTable[BUILDING_PART_TABLE];
extern int32_t BuildingPartCount;

// A building's own parts: ((DITEMS index << 8) & 0xFFFFF | (group & 0x1F)) << 12,
// the form of an interior-region entry.
struct BuildingPartList
{
    int32_t count;
    uint32_t parts[BUILDING_PART_LIST];
};
// The part list of DITEMS slot index; null outside the pool.
const BuildingPartList* game_BuildingParts(int32_t index);
