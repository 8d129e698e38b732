// The condition keywords: each reads world or script state and answers 1 or
// 0 for the accumulator.
#include "mission/event.h"
#include "mission/script/wac.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/structs.h"
#include "world/world.h"

// Answers a script's conditions from the current game state, one small handler for each keyword.
// The table at the end ties a name to its handler and parameter count, and the handler reads its
// arguments through N and M. The timing group compares WacTicks with the tick at which an IF was
// last true, kept in WacConditionTimes with -1 for never. The world group looks up its objects,
// areas and teams anew on each call. Random and squadevent also write system variables.
#define N (*call->v[0])
// Usable only in a handler whose row in WacConditions asks for 2 parameters, as N needs at least
// 1.
#define M (*call->v[1])

// ---- condition times ----
// Differences are taken in 32-bit arithmetic and tested for their sign, as
// the tick count may one day wrap.
static int32_t Diff(int32_t a, int32_t b)
{
    // One tick after 2147483647 the count is -2147483648, and the difference between the two still
    // comes out as 1.
    return (int32_t)((uint32_t)a - (uint32_t)b);
}

static int32_t Time(int32_t ifNumber)
{
    return ifNumber >= 0 && ifNumber < WAC_MAX_IFS ? WacConditionTimes[ifNumber] : -1;
}

// Whether IF g (g at least lowest) was true since this IF last was, at
// least n ticks ago. A target outside the table is false.
static int32_t Follows(int64_t g, int64_t lowest, int32_t n)
{
    // g is 64-bit so that adding a script's offset to the IF number cannot overflow before this
    // range test.
    if (g < lowest || g >= WAC_MAX_IFS) return 0;
    int32_t a = Time((int32_t)g);
    // Equal times do not count as following. If the other IF was true at tick 100, this one at 60,
    // and n is 30, the answer is 1 from tick 130 on. Once this IF's time reaches 100, it is 0
    // until the other's time moves past that.
    if (a == -1 || Diff(Time(WacCurrentIf), a) >= 0) return 0;
    return Diff(Diff(WacTicks, a), n) >= 0;
}

static int32_t C_Previous(WacCall*)
{
    return Follows((int64_t)WacCurrentIf - 1, 0, 0);
}
static int32_t C_Chain(WacCall* call)
{
    return Follows((int64_t)WacCurrentIf - 1, 0, N);
}
static int32_t C_Link(WacCall* call)
{
    // N is relative, so -2 in IF 5 means IF 3. With 1 as the lowest, IF 0 is out of reach.
    return Follows((int64_t)WacCurrentIf + N, 1, M);
}
static int32_t C_Elapse(WacCall* call)
{
    int32_t t = Time(WacCurrentIf);
    // An IF that was never true passes at once, whatever N is.
    return t == -1 || Diff(Diff(WacTicks, t), N) >= 0;
}
static int32_t C_Never(WacCall*)
{
    return Time(WacCurrentIf) == -1;
}
static int32_t C_Past(WacCall* call)
{
    return WacTicks >= N;
}
static int32_t C_Before(WacCall* call)
{
    return WacTicks < N;
}
static int32_t C_OnTick(WacCall* call)
{
    return WacTicks == N;
}
static int32_t C_Random(WacCall* call)
{
    int32_t r = wac_Random(N);
    // Stored on a miss too, so the system variable shows the latest draw.
    WacSysVars[WSV_RND] = r;
    return r == 1;
}

// ---- the player ----

static int32_t InArea(const Dcb* o, int32_t id, int withZ)
{
    if (!o || id == 0) return 0;
    const MissionArea* a = world_Area(world_FindArea(id));
    if (!a) return 0;
    const int32_t x = o->place.x, y = o->place.y;
    if (withZ) return world_PointInArea(a, x, y, o->place.z);
    return a->xMin <= x && x <= a->xMax && a->yMin <= y && y <= a->yMax;
}

// The building an object is inside (its first region entry), 0 outside.
static int32_t BuildingOf(const Dcb* o)
{
    return (int32_t)o->region_entries[0];
}

static int32_t C_Outside(WacCall*)
{
    const Dcb* p = world_PlayerObject();
    // With no player object the answer is 0, so a 0 does not prove that the player is inside.
    return p && BuildingOf(p) == 0;
}
static int32_t C_Location(WacCall* call)
{
    return PlayerLocation == N;
}
static int32_t C_Area(WacCall* call)
{
    return InArea(world_PlayerObject(), N, 0);
}
static int32_t C_Area3D(WacCall* call)
{
    return InArea(world_PlayerObject(), N, 1);
}

static int32_t C_SquadEvent(WacCall* call)
{
    // The first slot in use with this event wins and ends the search. On a miss the system
    // variables keep their former values.
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++)
        if (WacSquadEvents[i].lifetime != 0 && WacSquadEvents[i].eventId == N) {
            WacSysVars[WSV_SQUADSSN] = WacSquadEvents[i].missionId;
            WacSysVars[WSV_SQUADWHO] = WacSquadEvents[i].who;
            WacSquadLastMatched = i;
            return 1;
        }
    return 0;
}

// ---- values ----
static int32_t C_True(WacCall* call)
{
    return N != 0;
}
static int32_t C_False(WacCall* call)
{
    return N == 0;
}
static int32_t C_Eq(WacCall* call)
{
    return N == M;
}
static int32_t C_Ne(WacCall* call)
{
    return N != M;
}
static int32_t C_Lt(WacCall* call)
{
    return N < M;
}
static int32_t C_Gt(WacCall* call)
{
    return N > M;
}
static int32_t C_Le(WacCall* call)
{
    return N <= M;
}
static int32_t C_Ge(WacCall* call)
{
    return N >= M;
}
static int32_t C_WaveReady(WacCall*)
{
    return WacRadio.channel == 0;
}

// ---- teams and objects ----
static int32_t LiveMembers(int32_t team)
{
    // A team outside the table has 0 live members, so groupdead is true for it and groupalive
    // false.
    return team >= 0 && team < WORLD_TEAMS ? TeamRecords[team].membersAlive : 0;
}
static int32_t C_GroupDead(WacCall* call)
{
    return LiveMembers(N) <= 0;
}
static int32_t C_GroupAlive(WacCall* call)
{
    return LiveMembers(N) > 0;
}

static int IsDead(const Dcb* o)
{
    return (o->flags & DCB_NOT_ALIVE) != 0;
}

static Dcb* PersonOrMoving(int32_t id)
{
    return dcb_FindInPools(id, DCB_IN_PEOPLE | DCB_IN_MOVING);
}

static Dcb* InThreePools(int32_t id)
{
    return dcb_FindInPools(id, DCB_IN_PEOPLE | DCB_IN_MOVING | DCB_IN_STATIC);
}

static int32_t C_SsnDead(WacCall* call)
{
    const Dcb* o = InThreePools(N);
    // An id found in none of the three pools counts as dead.
    return !o || IsDead(o);
}
static int32_t C_SsnAlive(WacCall* call)
{
    const Dcb* o = InThreePools(N);
    return o && !IsDead(o);
}
static int32_t C_SsnWounded(WacCall* call)
{
    const Dcb* o = InThreePools(N);
    // Half is rounded down: with 25 points in the def, 12 is wounded and 13 is not.
    return o && o->hit_points <= ((o->def ? o->def->hp : 0) >> 1);
}

// The mission id of the vehicle or gun a person rides or mans (or of the
// vehicle whose seat it holds), 0 for none.
static int32_t RideId(const Dcb* person)
{
    const Dcb* v = person->mounted_on ? person->mounted_on : person->person.seat_vehicle;
    return v && dcb_NetIndex(v) >= 0 ? v->mission_id : 0;
}

// Whether a live person whose id is one of a, b rides a vehicle with an id
// of c, d (b, d 0 for one id).
static int32_t Rides(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!OItems) return 0;
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        const Dcb* o = &OItems[i];
        if (!o->type_index || IsDead(o)) continue;
        const int32_t ride = RideId(o);
        if (ride == 0) continue;
        // A 0 in a admits any rider, which is how ssnride asks about the vehicle alone.
        if (a != 0 && o->mission_id != a && o->mission_id != b) continue;
        if (ride == c || (d != 0 && ride == d)) return 1;
    }
    return 0;
}
static int32_t C_SsnRide(WacCall* call)
{
    return N != 0 && Rides(0, 0, N, 0);
}
static int32_t C_SsnRideSsn(WacCall* call)
{
    if (N == 0 && M == 0) return 0;
    // A zero id is replaced by the other one. With 7 and 9 the answer is 1 when 7 rides 9 or 9
    // rides 7, as either id may be the person's.
    int32_t a = N != 0 ? N : M, b = M != 0 ? M : N;
    return Rides(a, b, a, b);
}
static int32_t C_MeRide(WacCall* call)
{
    const Dcb* p = world_PlayerObject();
    // RideId gives 0 for a player who rides nothing, so an N of 0 has to be refused or it would
    // match.
    return p && !IsDead(p) && N != 0 && RideId(p) == N;
}
static int32_t C_Event(WacCall* call)
{
    return N >= 0 && N < EventCount && EventTable && EventTable[N].fired != 0;
}
static int32_t C_SsnGun(WacCall* call)
{
    const Dcb* o = dcb_FindInPools(N, DCB_IN_PEOPLE);
    // A gun is told from a vehicle by its event handler alone.
    return o && !IsDead(o) && o->mounted_on && o->mounted_on->event_handler == gun_Event;
}
static int32_t C_SsnLoc(WacCall* call)
{
    const Dcb* o = PersonOrMoving(N);
    if (!o) return 0;
    const int32_t building = BuildingOf(o);
    const int32_t location = building != 0 ? world_BuildingLocation(building)
                                           : world_ZoneLocation(o->place.x, o->place.y, o->place.z);
    return location == M;
}
static int32_t C_SsnArea(WacCall* call)
{
    return InArea(PersonOrMoving(N), M, 0);
}
static int32_t C_SsnArea3D(WacCall* call)
{
    return InArea(PersonOrMoving(N), M, 1);
}
static int32_t C_DoorOpen(WacCall* call)
{
    if (N == 0 || !DItems) return 0;
    const int32_t used = DItemCount < DCB_DITEMS ? DItemCount : DCB_DITEMS;
    for (int32_t i = 0; i < used; i++) {
        const Dcb* o = &DItems[i];
        // The script's id is compared with the door's team field. The first match decides, and
        // further doors with the same id are not looked at.
        if (o->type_index && o->team == N && o->event_handler == objclass_DoorEvent) return door_IsOpen(o);
    }
    return 0;
}
static int32_t C_WeaponFired(WacCall* call)
{
    return N >= 0 && N < WAC_WEAPON_KINDS && WacWeaponFired[N] != 0;
}

// A row's index is compiled into scripts, so inserting or reordering rows changes the meaning of
// code already saved. The count is the number of arguments the compiler emits.
const ScriptKeyword WacConditions[WAC_CONDITIONS] = {
    { "previous", C_Previous, 0 },
    { "chain", C_Chain, 1 },
    { "link", C_Link, 2 },
    { "elapse", C_Elapse, 1 },
    { "never", C_Never, 0 },
    { "past", C_Past, 1 },
    { "before", C_Before, 1 },
    { "ontick", C_OnTick, 1 },
    { "random", C_Random, 1 },
    { "outside", C_Outside, 0 },
    { "location", C_Location, 1 },
    { "area", C_Area, 1 },
    { "area3D", C_Area3D, 1 },
    { "squadevent", C_SquadEvent, 1 },
    { "true", C_True, 1 },
    { "false", C_False, 1 },
    { "eq", C_Eq, 2 },
    { "ne", C_Ne, 2 },
    { "lt", C_Lt, 2 },
    { "gt", C_Gt, 2 },
    { "le", C_Le, 2 },
    { "ge", C_Ge, 2 },
    { "waveready", C_WaveReady, 0 },
    { "groupdead", C_GroupDead, 1 },
    { "groupalive", C_GroupAlive, 1 },
    { "ssndead", C_SsnDead, 1 },
    { "ssnalive", C_SsnAlive, 1 },
    { "ssnwounded", C_SsnWounded, 1 },
    { "ssnride", C_SsnRide, 1 },
    { "ssnridessn", C_SsnRideSsn, 2 },
    { "meride", C_MeRide, 1 },
    { "event", C_Event, 1 },
    { "ssngun", C_SsnGun, 1 },
    { "ssnloc", C_SsnLoc, 2 },
    { "ssnarea", C_SsnArea, 2 },
    { "ssnarea3D", C_SsnArea3D, 2 },
    { "dooropen", C_DoorOpen, 1 },
    { "weaponfired", C_WeaponFired, 1 },
};
