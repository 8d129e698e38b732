// The world's teams, team queries, zones, listener and mission header bytes:
// see world.h.
#include "world/world.h"

#include <cstring>

#include "core/svclog.h"
#include "mission/cine.h"
#include "soldiers/player.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/playerstart.h"

// Holds mission-wide state behind small functions: a record per team, a block of header bytes, a
// table of location zones and the listener's place. The team setters check the number and write
// straight into the records, while the living are counted from the pools on request. The team
// queries scan the pools afresh at every call. Zone lookups read what world_SetZones last copied
// in, so they find nothing until it has run.
TeamRecord TeamRecords[WORLD_TEAMS];
uint8_t MissionHeaderBytes[MISSION_HEADER_STANDIN];
PlayerStartInfo PlayerStart = { 5, 0, "", nullptr, 0, 0.0f, 0 };

Dcb* world_PlayerObject()
{
    return LocalPlayer.object;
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
    // The mask makes a negative speed a large positive one: -1 becomes 2097151.
    int32_t v = kmh & 0x1FFFFF;
    // v x 256000 stays below 2^31 only for v < 8389; the wider values wrap as
    // 32-bit arithmetic does.
    int32_t a = (int32_t)((uint32_t)v * 256000u) / 60;
    // 60 km/h gives a = 256000 and then 1092266, about 16.67 in 16.16. This product passes 2^31
    // sooner than the first, from v = 1967.
    return (int32_t)((uint32_t)a * 256u) / 60;
}

void world_SetTeamTrainSpeed(int32_t team, int32_t kmh)
{
    if (TeamOk(team)) TeamRecords[team].trainSpeed = world_KmhToSpeed(kmh);
}

void world_CountTeamAlive()
{
    int32_t alive[WORLD_TEAMS] = {};
    world_CountPoolsAlive(alive);
    for (int32_t t = 0; t < WORLD_TEAMS; t++) {
        TeamRecords[t].membersAlive = alive[t];
        TeamRecords[t].generation++;
    }
    // Members without a team are dropped here, after the loop, so team 0's generation still
    // advances.
    TeamRecords[0].membersAlive = 0;
}

// ---- queries ----

// The used part of a pool, never past its capacity.
static int32_t Used(int32_t count, int32_t capacity)
{
    return count < 0 ? 0 : count < capacity ? count : capacity;
}

int world_TeamInArea(int32_t team, int32_t areaRow)
{
    const MissionArea* a = world_Area(areaRow);
    if (!a || team == 0 || !OItems) return 0;
    const struct
    {
        const Dcb* pool;
        int32_t used;
    } pools[] = { { OItems, Used(OItemCount, DCB_OITEMS) }, { MItems, Used(MItemCount, DCB_MITEMS) } };
    for (const auto& p : pools)
        for (int32_t i = 0; i < p.used; i++) {
            const Dcb& o = p.pool[i];
            if (o.type_index && o.team == team && world_PointInArea(a, o.place.x, o.place.y, o.place.z))
                return 1;
        }
    return 0;
}

int world_TeamCarriesTeam(int32_t team, int32_t otherTeam)
{
    if (team == 0 || otherTeam == 0 || !OItems) return 0;
    for (int32_t i = 0; i < Used(OItemCount, DCB_OITEMS); i++) {
        const Dcb& o = OItems[i];
        if (!o.type_index || o.team != team) continue;
        // Only a record of the pools counts as carried.
        const Dcb* c = o.carried;
        // The index test comes first, so the fields of a pointer outside the pools are not read
        // here.
        if (c && dcb_NetIndex(c) >= 0 && c->type_index && c->team == otherTeam) return 1;
    }
    return 0;
}

int32_t world_HeaderByte(int32_t offset)
{
    return offset >= 0 && offset < MISSION_HEADER_STANDIN ? MissionHeaderBytes[offset] : 0;
}

// ---- people, zones and buildings ----

static LocationZone s_zones[LOCATION_ZONES];
static int32_t s_zoneCount;
int32_t PlayerLocation;

void world_ClearZones()
{
    memset(s_zones, 0, sizeof s_zones);
    s_zoneCount = 0;
    PlayerLocation = 0;
}

int world_SetZones(const LocationZone* rows, int32_t count)
{
    if (count < 0) return -1;
    // Null rows empty the table whatever the count; a negative count has already returned with the
    // old zones kept.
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
        // Both bounds are exclusive, so a point on a face is outside. The loop runs on after a
        // match, letting a later overlapping row win.
        if (r->kind == ZONE_KIND_LOCATION && r->xMin < x && x < r->xMax && r->yMin < y && y < r->yMax
            && r->zMin < z && z < r->zMax)
            value = r->value;
    }
    return value;
}

int32_t world_BuildingLocation(int32_t buildingRef)
{
    // The unsigned shift keeps the index non-negative when the top bit is set: 0x80000000 gives
    // 2048, 0x00300000 gives 3.
    const uint32_t index = (uint32_t)buildingRef >> 20;
    if (!DItems || index >= (uint32_t)DCB_DITEMS) return 0;
    const Dcb& b = DItems[index];
    return b.type_index && b.def ? b.def->music : 0;
}

// ---- sound listener ----

Orient ListenerPlace;

void world_UpdateListener()
{
    // Without a local player the listener stays where it last was, and nothing is logged.
    if (!LocalPlayer.object) return;
    ListenerPlace = LocalPlayer.object->place;
    // A cinematic is heard from its camera.
    Orient view;
    if (cine_ViewOrient(&view, ListenerPlace)) ListenerPlace = view;
    svclog_Add("world_UpdateListener");
}
