/*
 * Keeps a flat table of mission objects and one record per team, and answers questions about them
 * by id, team or area. Objects are appended, then found by scanning the used part of the table,
 * pool by pool where the first match decides. The dcb_ calls that order a change write it to the
 * service log; only the alert setting by id also alters a table entry. Team records change through
 * the state and speed setters and through the living count, which also takes in the Dcb pools.
 * Clearing empties the table and the team records together, so indices and pointers handed out
 * earlier no longer name an object.
 */
#include "world/dcbsvc.h"

#include <cstring>

#include "core/svclog.h"
#include "world/area.h"
#include "world/dcb.h"

// Entries 0 to s_count - 1 are in use. Single entries are not taken out, so an index holds until
// the next clear.
static StandInObject s_objects[STANDIN_OBJECTS];
static int32_t s_count;
TeamRecord TeamRecords[WORLD_TEAMS];
uint8_t MissionHeaderBytes[MISSION_HEADER_STANDIN];

// Stores a copy, so the caller's object may go away afterwards. Gives the new entry's index, or -1
// for a null object or a full table.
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
    // Zeroing the bytes is enough only while StandInObject stays plain data.
    memset(s_objects, 0, sizeof s_objects);
    s_count = 0;
    for (TeamRecord& t : TeamRecords)
        t = TeamRecord {};
}

// The first object with the id in the given pools, searched pool by pool.
static StandInObject* FindIn(int32_t id, const int* pools, int poolCount)
{
    // Id 0 means "no id", so entries without one are not matched by accident.
    if (id == 0) return nullptr;
    // The pool loop is the outer one, so pool order beats table order: with id 7 on a moving
    // object in entry 0 and on a person in entry 5, a list that starts with people gives entry 5.
    for (int p = 0; p < poolCount; p++)
        for (int32_t i = 0; i < s_count; i++)
            if (s_objects[i].pool == pools[p] && s_objects[i].id == id) return &s_objects[i];
    return nullptr;
}

// The order in these lists is the search order of FindIn. Their lengths are passed by hand in each
// call, so a longer or shorter list needs its calls changed too.
static const int kPeopleMoving[] = { WPOOL_PEOPLE, WPOOL_MOVING };
static const int kThreePools[] = { WPOOL_PEOPLE, WPOOL_MOVING, WPOOL_STATIC };
static const int kFourPools[] = { WPOOL_PEOPLE, WPOOL_MOVING, WPOOL_STATIC, WPOOL_MARKERS };

// Markers come last, so a marker is found only when no person, moving or static object has the id.
StandInObject* world_FindById(int32_t id, int withMarkers)
{
    return withMarkers ? FindIn(id, kFourPools, 4) : FindIn(id, kThreePools, 3);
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

// Turns km/h into metres per second in 16.16, multiplying by 256000 x 256 / 3600 in two steps to
// keep the products small. For 36: 36 x 256000 / 60 = 153600, then 153600 x 256 / 60 = 655360,
// which is 10.0.
int32_t world_KmhToSpeed(int32_t kmh)
{
    // Only the low 21 bits count, so a negative speed turns into a large positive one.
    int32_t v = kmh & 0x1FFFFF;
    // v x 256000 stays below 2^31 only for v < 8389; the wider values wrap as
    // 32-bit arithmetic does.
    int32_t a = (int32_t)((uint32_t)v * 256000u) / 60;
    // This product has the tighter range: it stays below 2^31 only up to v = 1966.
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
    // Adds the living of the Dcb pools on top of the table's own, so both must be counted before
    // the records are written.
    world_CountPoolsAlive(alive);
    for (int32_t t = 0; t < WORLD_TEAMS; t++) {
        TeamRecords[t].membersAlive = alive[t];
        // Goes up with each recount, even when the number of living stays the same.
        TeamRecords[t].generation++;
    }
    // Team 0 is nobody's team, so its count is dropped.
    TeamRecords[0].membersAlive = 0;
}

// ---- queries ----

int dcb_IsAliveById(int32_t id)
{
    const StandInObject* o = FindIn(id, kThreePools, 3);
    // Only the dead flag decides here; hit points are not looked at, unlike in
    // world_CountTeamAlive.
    return o && !(o->flags & DCBF_DEAD);
}

int dcb_AlertLevelIsById(int32_t id, int32_t level)
{
    const StandInObject* o = FindIn(id, kPeopleMoving, 2);
    return o && o->hasAi && o->alertLevel == level;
}

int dcb_LostHitPointsById(int32_t id, int32_t value)
{
    const StandInObject* o = FindIn(id, kPeopleMoving, 2);
    // With a maximum of 100 and a value of 30, this holds from 70 hit points down. An object
    // without a maximum gives 0.
    return o && o->maxHitPoints > 0 && o->maxHitPoints - value >= o->hitPoints;
}

int dcb_HasHitPointsById(int32_t id, int32_t value)
{
    const StandInObject* o = FindIn(id, kPeopleMoving, 2);
    return o && o->hitPoints >= value;
}

int dcb_IsUndamagedById(int32_t id)
{
    const StandInObject* o = FindIn(id, kPeopleMoving, 2);
    return o && o->maxHitPoints > 0 && o->hitPoints >= o->maxHitPoints;
}

int dcb_InAreaById(int32_t id, int32_t areaRow)
{
    const MissionArea* a = world_Area(areaRow);
    if (!a || id == 0) return 0;
    // Scans directly instead of using FindIn, so when several objects share the id, any one of
    // them inside the area is enough.
    for (int32_t i = 0; i < s_count; i++) {
        const StandInObject& o = s_objects[i];
        if ((o.pool == WPOOL_PEOPLE || o.pool == WPOOL_MOVING) && o.id == id
            && world_PointInArea(a, o.x, o.y, o.z))
            return 1;
    }
    return 0;
}

int dcb_CarriesTeamById(int32_t id, int32_t team)
{
    const int people[] = { WPOOL_PEOPLE };
    const StandInObject* o = FindIn(id, people, 1);
    // A negative carriedTeam matches nothing, not even a negative team argument.
    return o && o->carriedTeam >= 0 && o->carriedTeam == team;
}

// Dead members count too, since neither flags nor hit points are checked.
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

int world_SatchelInArea(int32_t areaRow)
{
    const MissionArea* a = world_Area(areaRow);
    if (!a) return 0;
    for (int32_t i = 0; i < s_count; i++) {
        const StandInObject& o = s_objects[i];
        if (o.pool == WPOOL_MOVING && o.satchel && world_PointInArea(a, o.x, o.y, o.z)) return 1;
    }
    return 0;
}

// ---- changes ----

void dcb_TeamFollowPath(int32_t team, int32_t pathGroup, int32_t start)
{
    svclog_Add("dcb_TeamFollowPath %d %d %d", team, pathGroup, start);
}

void dcb_KillTeam(int32_t team)
{
    svclog_Add("dcb_KillTeam %d", team);
}

void dcb_RemoveTeam(int32_t team)
{
    svclog_Add("dcb_RemoveTeam %d", team);
}

void dcb_ApplyAiSettingToTeam(int32_t team, int32_t kind, int32_t value)
{
    svclog_Add("dcb_ApplyAiSettingToTeam %d %d %d", team, kind, value);
}

void dcb_ApplyAiSettingInArea(
    int32_t side, int32_t kind, int32_t value, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    for (int32_t i = 0; i < s_count; i++) {
        const StandInObject& o = s_objects[i];
        // Height plays no part. One log line is written per person found, and the alert level
        // stays as it was.
        if (o.pool == WPOOL_PEOPLE && o.side == side && xMin <= o.x && o.x <= xMax && yMin <= o.y
            && o.y <= yMax)
            svclog_Add("dcb_ApplyAiSetting %d %d %d", o.id, kind, value);
    }
}

void dcb_ApplyAiSettingById(int32_t id, int32_t kind, int32_t value)
{
    StandInObject* o = FindIn(id, kThreePools, 3);
    if (!o) return;
    // Logged before the player check, so a setting aimed at a player body still shows in the log
    // while its alert level stays untouched.
    svclog_Add("dcb_ApplyAiSetting %d %d %d", id, kind, value);
    if (o->flags & DCBF_PLAYER) return;
    if (kind == 5)
        o->alertLevel = 2;
    else if (kind == 6)
        o->alertLevel = 0;
    else if (kind == 22) {
        o->alertLevel = 1;
        o->cautiousTimer = 3720;
    }
}

void dcb_SetTeamSide(int32_t team, int32_t side)
{
    svclog_Add("dcb_SetTeamSide %d %d", team, side);
}

void dcb_ChangeTeam(int32_t team, int32_t newTeam)
{
    svclog_Add("dcb_ChangeTeam %d %d", team, newTeam);
}

void dcb_TeleportTeamToMarker(int32_t team, int32_t key)
{
    svclog_Add("dcb_TeleportTeamToMarker %d %d", team, key);
}

void dcb_FollowPathById(int32_t id, int32_t pathGroup, int32_t start)
{
    svclog_Add("dcb_FollowPathById %d %d %d", id, pathGroup, start);
}

void dcb_KillById(int32_t id)
{
    svclog_Add("dcb_KillById %d", id);
}

void dcb_RemoveById(int32_t id)
{
    svclog_Add("dcb_RemoveById %d", id);
}

void dcb_SetSpeedById(int32_t id, int32_t kmh)
{
    // The log holds the converted speed, so 36 km/h appears as 655360.
    svclog_Add("dcb_SetSpeedById %d %d", id, world_KmhToSpeed(kmh));
}

void dcb_SetSideById(int32_t id, int32_t side)
{
    svclog_Add("dcb_SetSideById %d %d", id, side);
}

void dcb_SetTeamById(int32_t id, int32_t team)
{
    svclog_Add("dcb_SetTeamById %d %d", id, team);
}

void dcb_TeleportToMarker(int32_t id, int32_t key)
{
    svclog_Add("dcb_TeleportToMarker %d %d", id, key);
}

void dcb_TeamDoorEvent(int32_t team, int32_t event)
{
    if (team == 0) return;
    const int order[] = { WPOOL_STATIC, WPOOL_MOVING };
    // Two passes put the doors of static objects before those of moving ones, whatever their order
    // in the table.
    for (int p = 0; p < 2; p++)
        for (int32_t i = 0; i < s_count; i++) {
            const StandInObject& o = s_objects[i];
            if (o.pool == order[p] && o.team == team && o.door)
                svclog_Add("objclass_DoorEvent %d %d", o.id, event);
        }
}

void dcb_MountNearestGunById(int32_t id)
{
    const int people[] = { WPOOL_PEOPLE };
    StandInObject* o = FindIn(id, people, 1);
    // Someone already on a gun stays there, and nothing is logged.
    if (!o || o->mounted) return;
    svclog_Add("objclass_MountNearestGun %d", id);
}

void dcb_SetPreferredIdById(int32_t id, int32_t value)
{
    svclog_Add("dcb_SetPreferredIdById %d %d", id, value);
}

void dcb_SetOnlyIdById(int32_t id, int32_t value)
{
    svclog_Add("dcb_SetOnlyIdById %d %d", id, value);
}

void dcb_SetPreferredTeamById(int32_t id, int32_t value)
{
    svclog_Add("dcb_SetPreferredTeamById %d %d", id, value);
}

void dcb_SetOnlyTeamById(int32_t id, int32_t value)
{
    svclog_Add("dcb_SetOnlyTeamById %d %d", id, value);
}

void dcb_SetTeamPreferredId(int32_t team, int32_t value)
{
    svclog_Add("dcb_SetTeamPreferredId %d %d", team, value);
}

void dcb_SetTeamOnlyId(int32_t team, int32_t value)
{
    svclog_Add("dcb_SetTeamOnlyId %d %d", team, value);
}

void dcb_SetTeamPreferredTeam(int32_t team, int32_t value)
{
    svclog_Add("dcb_SetTeamPreferredTeam %d %d", team, value);
}

void dcb_SetTeamOnlyTeam(int32_t team, int32_t value)
{
    svclog_Add("dcb_SetTeamOnlyTeam %d %d", team, value);
}

// An offset outside the header reads as 0, which a caller can't tell from a stored 0.
int32_t world_HeaderByte(int32_t offset)
{
    return offset >= 0 && offset < MISSION_HEADER_STANDIN ? MissionHeaderBytes[offset] : 0;
}
