// What the mission script reads of people and objects beyond the stand-in
// table of world/dcbsvc.h: a record per stand-in (same index) with the
// animation, AI and riding values, the location zones and the buildings'
// location values. Least form until world objects are built.
#pragma once
#include <cstdint>

struct StandInPersonInfo
{
    int32_t rateWord; // the item definition's "sqb_rate" word; 0 = not a rated person
    int32_t animState;
    int32_t mode;
    int32_t fire;
    int32_t hasFace;
    int32_t faceNext; // next expression of its face
    int32_t mana;
    int32_t aiAttackMax, aiEngageMax, aiEngageMin; // 16.16
    uint32_t aiFlags;
    int32_t pathGroup, pathStart;
    int32_t aiTargetId; // mission id of its AI target, 0 none
    int32_t building; // building reference, 0 outside
    int32_t ridesId; // mission id of the vehicle it rides, 0 none
    int32_t onGun; // mounted on a gun
    int32_t doorState; // doors: 2 = open
    int32_t seenHostileId; // the player's: the hostile person it sees, 0 none
};

// The record of stand-in index; NULL outside the stand-in table's size.
StandInPersonInfo* world_PersonInfo(int32_t index);
void world_PersonInfoClear();

// Location zones (kind 5 rows of the mission's zone table).
struct LocationZone
{
    int32_t xMin, yMin, zMin, xMax, yMax, zMax; // 16.16
    int32_t kind;
    int32_t value;
};
enum
{
    LOCATION_ZONES = 64,
    ZONE_KIND_LOCATION = 5
};
// Copies at most LOCATION_ZONES rows; -1 for a negative count.
int world_SetZones(const LocationZone* rows, int32_t count);
// The value of the last location zone holding the point strictly inside, 0
// when none.
int32_t world_ZoneLocation(int32_t x, int32_t y, int32_t z);
// The location value ("music" key of its item definition) of the building a
// building reference names (static object index in the upper 12 bits).
int32_t world_BuildingLocation(int32_t buildingRef);
void world_SetBuildingLocation(int32_t staticIndex, int32_t value);
// The local player's location number, kept by the people update.
extern int32_t PlayerLocation;
