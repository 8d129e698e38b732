/*
 * Keeps person records, zones and building values in static arrays, answering lookups by checked
 * index or by a scan of the zones. world_PersonInfoClear empties them all together with
 * PlayerLocation, so zones and building values have to be set again after it.
 */
#include "world/personsvc.h"

#include <cstring>

#include "world/dcbsvc.h"

enum
{
    BUILDINGS = 4096
};

static StandInPersonInfo s_info[STANDIN_OBJECTS];
static LocationZone s_zones[LOCATION_ZONES];
static int32_t s_zoneCount;
static int32_t s_buildingLocation[BUILDINGS];
int32_t PlayerLocation;

StandInPersonInfo* world_PersonInfo(int32_t index)
{
    return index >= 0 && index < STANDIN_OBJECTS ? &s_info[index] : nullptr;
}

void world_PersonInfoClear()
{
    memset(s_info, 0, sizeof s_info);
    memset(s_zones, 0, sizeof s_zones);
    s_zoneCount = 0;
    memset(s_buildingLocation, 0, sizeof s_buildingLocation);
    PlayerLocation = 0;
}

int world_SetZones(const LocationZone* rows, int32_t count)
{
    if (count < 0) return -1;
    // Null rows empty the zone list, whatever the count.
    if (!rows) count = 0;
    if (count > LOCATION_ZONES) count = LOCATION_ZONES;
    if (count) memcpy(s_zones, rows, sizeof(LocationZone) * (size_t)count);
    s_zoneCount = count;
    return 0;
}

int32_t world_ZoneLocation(int32_t x, int32_t y, int32_t z)
{
    int32_t value = 0;
    for (int32_t i = 0; i < s_zoneCount; i++) {
        const LocationZone* r = &s_zones[i];
        if (r->kind == ZONE_KIND_LOCATION && r->xMin < x && x < r->xMax && r->yMin < y && y < r->yMax
            && r->zMin < z && z < r->zMax)
            value = r->value;
    }
    return value;
}

int32_t world_BuildingLocation(int32_t buildingRef)
{
    // The unsigned shift keeps references with the top bit set positive: 0x80500000 gives index
    // 2053.
    uint32_t index = (uint32_t)buildingRef >> 20;
    return index < BUILDINGS ? s_buildingLocation[index] : 0;
}

void world_SetBuildingLocation(int32_t staticIndex, int32_t value)
{
    if (staticIndex >= 0 && staticIndex < BUILDINGS) s_buildingLocation[staticIndex] = value;
}
