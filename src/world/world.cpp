// The world's stand-in objects, teams, zones, listener and mission header
// bytes: see world.h.
#include "world/world.h"

#include <cstring>

#include "core/svclog.h"
#include "soldiers/player.h"
#include "world/area.h"
#include "world/dcb.h"

static StandInObject s_objects[STANDIN_OBJECTS];
static int32_t s_count;
TeamRecord TeamRecords[WORLD_TEAMS];
uint8_t MissionHeaderBytes[MISSION_HEADER_STANDIN];

int32_t world_StandInAdd(const StandInObject* object)
{
    if (!object || s_count >= STANDIN_OBJECTS) return -1;
    s_objects[s_count] = *object;
    return s_count++;
}

StandInObject* world_StandIn(int32_t index)
{
    return index >= 0 && index < s_count ? &s_objects[index] : nullptr;
}

int32_t world_StandInCount()
{
    return s_count;
}

void world_StandInClear()
{
    memset(s_objects, 0, sizeof s_objects);
    s_count = 0;
    for (TeamRecord& t : TeamRecords)
        t = TeamRecord {};
}

StandInObject* world_FindInPools(int32_t id, const int* pools, int poolCount)
{
    if (id == 0) return nullptr;
    for (int p = 0; p < poolCount; p++)
        for (int32_t i = 0; i < s_count; i++)
            if (s_objects[i].pool == pools[p] && s_objects[i].id == id) return &s_objects[i];
    return nullptr;
}

static const int kThreePools[] = { WPOOL_PEOPLE, WPOOL_MOVING, WPOOL_STATIC };
static const int kFourPools[] = { WPOOL_PEOPLE, WPOOL_MOVING, WPOOL_STATIC, WPOOL_MARKERS };

StandInObject* world_FindById(int32_t id, int withMarkers)
{
    return withMarkers ? world_FindInPools(id, kFourPools, 4) : world_FindInPools(id, kThreePools, 3);
}

StandInObject* world_PlayerObject()
{
    for (int32_t i = 0; i < s_count; i++)
        if (s_objects[i].pool == WPOOL_PEOPLE && (s_objects[i].flags & DCBF_PLAYER)) return &s_objects[i];
    return nullptr;
}

// ---- teams ----

static bool TeamOk(int32_t team)
{
    return team >= 0 && team < WORLD_TEAMS;
}

void world_SetTeamAlarm(int32_t team)
{
    if (TeamOk(team)) TeamRecords[team].state = 2;
}

void world_SetTeamCautious(int32_t team)
{
    if (TeamOk(team)) TeamRecords[team].state = 1;
}

void world_SetTeamQuiet(int32_t team)
{
    if (TeamOk(team)) TeamRecords[team].state = 0;
}

int32_t world_KmhToSpeed(int32_t kmh)
{
    int32_t v = kmh & 0x1FFFFF;
    // v x 256000 stays below 2^31 only for v < 8389; the wider values wrap as
    // 32-bit arithmetic does.
    int32_t a = (int32_t)((uint32_t)v * 256000u) / 60;
    return (int32_t)((uint32_t)a * 256u) / 60;
}

void world_SetTeamTrainSpeed(int32_t team, int32_t kmh)
{
    if (TeamOk(team)) TeamRecords[team].trainSpeed = world_KmhToSpeed(kmh);
}

void world_CountTeamAlive()
{
    int32_t alive[WORLD_TEAMS] = {};
    for (int32_t i = 0; i < s_count; i++) {
        const StandInObject& o = s_objects[i];
        if (o.pool <= WPOOL_STATIC && TeamOk(o.team) && !(o.flags & DCBF_DEAD) && o.hitPoints > 0)
            alive[o.team]++;
    }
    world_CountPoolsAlive(alive);
    for (int32_t t = 0; t < WORLD_TEAMS; t++) {
        TeamRecords[t].membersAlive = alive[t];
        TeamRecords[t].generation++;
    }
    TeamRecords[0].membersAlive = 0;
}

// ---- queries ----

int world_TeamInArea(int32_t team, int32_t areaRow)
{
    const MissionArea* a = world_Area(areaRow);
    if (!a || team == 0) return 0;
    for (int32_t i = 0; i < s_count; i++) {
        const StandInObject& o = s_objects[i];
        if ((o.pool == WPOOL_PEOPLE || o.pool == WPOOL_MOVING) && o.team == team
            && world_PointInArea(a, o.x, o.y, o.z))
            return 1;
    }
    return 0;
}

int world_TeamCarriesTeam(int32_t team, int32_t otherTeam)
{
    if (team == 0 || otherTeam == 0) return 0;
    for (int32_t i = 0; i < s_count; i++) {
        const StandInObject& o = s_objects[i];
        if (o.pool == WPOOL_PEOPLE && o.team == team && o.carriedTeam == otherTeam) return 1;
    }
    return 0;
}

int32_t world_HeaderByte(int32_t offset)
{
    return offset >= 0 && offset < MISSION_HEADER_STANDIN ? MissionHeaderBytes[offset] : 0;
}

// ---- people, zones and buildings ----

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
    uint32_t index = (uint32_t)buildingRef >> 20;
    return index < BUILDINGS ? s_buildingLocation[index] : 0;
}

void world_SetBuildingLocation(int32_t staticIndex, int32_t value)
{
    if (staticIndex >= 0 && staticIndex < BUILDINGS) s_buildingLocation[staticIndex] = value;
}

// ---- sound listener ----

Orient ListenerPlace;

void world_UpdateListener()
{
    if (!LocalPlayer.object) return;
    ListenerPlace = LocalPlayer.object->place;
    svclog_Add("world_UpdateListener");
}
