// The action keywords: each changes the world, the script's variables, the
// environment, sound or text, and gives a result for the accumulator (0 when
// done, 1 when the object it names is missing, unless a row says otherwise).
#include <algorithm>
#include <cstdlib>

#include "ai/ainode.h"
#include "ai/aivbrain.h"
#include "audio/sound.h"
#include "core/loaderr.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "platform/win32/win32.h"
#include "render/face.h"
#include "render/view.h"
#include "soldiers/animmap.h"
#include "soldiers/msglog.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "weapons/round.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/world.h"

// N, M and K are the words behind the first three arguments, not copies, so assigning to N changes
// the script's own variable. The pointers are never null; a missing or string argument reads as 0.
#define N (*call->v[0])
#define M (*call->v[1])
#define K (*call->v[2])

enum : int32_t
{
    UNIT = 0x10000,
    TEXT_TIME = 930, // updates a script text stays on screen (15 s)
    TICKS_A_SECOND = 62,
};

// ---- variables: the result is the new value ----

static int32_t A_Set(WacCall* call)
{
    return N = M;
}
static int32_t A_Add(WacCall* call)
{
    // Adding as unsigned lets an overflow wrap instead of being undefined: 2147483647 + 1 gives
    // -2147483648.
    return N = (int32_t)((uint32_t)N + (uint32_t)M);
}
static int32_t A_Sub(WacCall* call)
{
    // A result that would fall below zero because N is smaller than M becomes 0: 3 - 5 gives 0, 5
    // - 3 gives 2.
    return N = N < M ? 0 : (int32_t)((uint32_t)N - (uint32_t)M);
}
static int32_t A_Inc(WacCall* call)
{
    return N = (int32_t)((uint32_t)N + 1u);
}
static int32_t A_Dec(WacCall* call)
{
    // Counting down stops at 0, so a script can use the variable as a timer; a value already
    // negative goes on down.
    if (N != 0) N = (int32_t)((uint32_t)N - 1u);
    return N;
}

// ---- finding what an action names ----

static Dcb* Person(int32_t id)
{
    // Only the people pool is searched, so the id of a vehicle or a building gives null here and
    // the callers answer 1.
    return dcb_FindInPools(id, DCB_IN_PEOPLE);
}

// The person nearest to the player (fast distance, the player himself left
// out), alive or dead; null without a player or anyone else.
static Dcb* NearestPerson()
{
    const Dcb* p = world_PlayerObject();
    if (!p || !OItems) return nullptr;
    Dcb* best = nullptr;
    int64_t bestDistance = 0;
    // The count is held to the array's size, so the walk cannot leave OItems whatever OItemCount
    // says.
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* o = &OItems[i];
        if (o == p || !o->type_index || !o->def || o->def->kind != ITEM_PERSON) continue;
        // The differences are taken in 64 bits because two 32-bit coordinates can lie further
        // apart than an int32_t holds. They are then capped at INT32_MAX, since math_FastDistance
        // is given 32-bit values.
        const int64_t dx = std::llabs((int64_t)o->place.x - p->place.x),
                      dy = std::llabs((int64_t)o->place.y - p->place.y),
                      dz = std::llabs((int64_t)o->place.z - p->place.z);
        const int64_t d = math_FastDistance((int32_t)std::min<int64_t>(dx, INT32_MAX),
            (int32_t)std::min<int64_t>(dy, INT32_MAX), (int32_t)std::min<int64_t>(dz, INT32_MAX));
        // The comparison is strict, so of two people equally far away the one earlier in OItems
        // wins.
        if (!best || d < bestDistance) best = o, bestDistance = d;
    }
    return best;
}

// fn(object, a, b) for every object of the team in the pools given.
typedef void (*TeamFn)(Dcb* object, int32_t a, int32_t b);
static void ForTeam(int32_t team, uint32_t pools, TeamFn fn, int32_t a, int32_t b = 0)
{
    struct Call
    {
        TeamFn fn;
        int32_t a, b;
    } c = { fn, a, b };
    // The lambda captures nothing, so that it can be passed as a plain function pointer; the real
    // function and its two numbers travel behind the void pointer. They live on this stack frame
    // and are valid only until ForTeam returns.
    dcb_ForTeam(
        team, pools,
        [](Dcb* o, void* arg) {
            const Call* k = (const Call*)arg;
            k->fn(o, k->a, k->b);
        },
        &c);
}

// The pools whose objects the hit point actions reach. Markers are left out; A_SS2SSN adds them,
// because a sound may also come from a marker.
static const uint32_t kThreePools = DCB_IN_PEOPLE | DCB_IN_MOVING | DCB_IN_STATIC;

// ---- people and teams ----

static int32_t A_Kill(WacCall* call)
{
    // The team or id goes straight to the world code here and in the actions below up to A_GToWp.
    // Their result is 0 whether or not anything matched.
    dcb_KillTeam(N);
    return 0;
}
static int32_t A_Remove(WacCall* call)
{
    dcb_RemoveTeam(N);
    return 0;
}
static int32_t A_KillSsn(WacCall* call)
{
    dcb_KillById(N);
    return 0;
}
static int32_t A_RemoveSsn(WacCall* call)
{
    dcb_RemoveById(N);
    return 0;
}
static int32_t A_Teleport(WacCall* call)
{
    dcb_TeleportTeamToMarker(N, M);
    return 0;
}
static int32_t A_TeleSsn(WacCall* call)
{
    dcb_TeleportToMarker(N, M);
    return 0;
}
// Paths start at the group's marker nearest to each walker.
static int32_t A_SsnToWp(WacCall* call)
{
    dcb_FollowPathById(N, M, -1);
    return 0;
}
static int32_t A_GToWp(WacCall* call)
{
    dcb_TeamFollowPath(N, M, -1);
    return 0;
}
static int32_t A_SsnHP(WacCall* call)
{
    Dcb* o = dcb_FindInPools(N, kThreePools);
    if (!o) return 1;
    // Hit points are 16 bits wide and the cast keeps only the low half: 70000 would be stored as
    // 4464.
    o->hit_points = (int16_t)M;
    return 0;
}
static int32_t A_GroupHP(WacCall* call)
{
    ForTeam(
        N, kThreePools, [](Dcb* o, int32_t hp, int32_t) { o->hit_points = (int16_t)hp; }, M);
    // The result is 1 even when members were changed, so a script cannot learn from it whether the
    // team had any. A_GroupSpawn does the same.
    return 1;
}
static int32_t A_SsnSpawn(WacCall* call)
{
    Dcb* o = Person(N);
    if (!o) return 1;
    o->person.respawns_left = (int16_t)M;
    return 0;
}
static int32_t A_GroupSpawn(WacCall* call)
{
    ForTeam(
        N, DCB_IN_PEOPLE, [](Dcb* o, int32_t v, int32_t) { o->person.respawns_left = (int16_t)v; }, M);
    return 1;
}

// The AI distances: [0] maximum attack, [1] maximum and [2] minimum engagement.
static int32_t Whole(int32_t units)
{
    // Turns whole units into 16.16 by a shift made unsigned, so that negative values are well
    // defined: 3 gives 0x30000. Only -32768..32767 keep their value.
    return (int32_t)((uint32_t)units << 16);
}
static int32_t SetDistance(int32_t id, int32_t which, int32_t units)
{
    Dcb* o = Person(id);
    if (!o) return 1;
    // A person without AI data is left alone, yet the result is still 0: it tells that the person
    // exists, not that a distance was set.
    if (o->ai_data) o->ai_data->distance[which] = Whole(units);
    return 0;
}
static int32_t SetTeamDistance(int32_t team, int32_t which, int32_t units)
{
    ForTeam(
        team, DCB_IN_PEOPLE,
        [](Dcb* o, int32_t w, int32_t u) {
            if (o->ai_data) o->ai_data->distance[w] = Whole(u);
        },
        which, units);
    return 0;
}
static int32_t A_SsnMin(WacCall* call)
{
    return SetDistance(N, 2, M);
}
static int32_t A_SsnMax(WacCall* call)
{
    return SetDistance(N, 1, M);
}
static int32_t A_SsnAtt(WacCall* call)
{
    return SetDistance(N, 0, M);
}
static int32_t A_GroupMin(WacCall* call)
{
    return SetTeamDistance(N, 2, M);
}
static int32_t A_GroupMax(WacCall* call)
{
    return SetTeamDistance(N, 1, M);
}
static int32_t A_GroupAtt(WacCall* call)
{
    return SetTeamDistance(N, 0, M);
}
static int32_t A_SsnGuard(WacCall* call)
{
    Dcb* o = Person(N);
    if (!o) return 1;
    // Only bit 1 changes, set for a non-zero M and cleared for 0; the other option bits keep their
    // values.
    if (ItemAiData* ai = o->ai_data) ai->options = M ? ai->options | 0x2u : ai->options & ~0x2u;
    return 0;
}
// A compass bearing (0 north, 90 east) to the heading a person walks.
int32_t wac_BearingToHeading(int32_t degrees)
{
    // The 64-bit product cannot overflow for any bearing. North (0) gives 90 x 65536 / 360 =
    // 16384, so the heading is 0x40000000; east (90) gives 0; south (180) gives -16384, which is
    // 0xC0000000. The shift below drops whole turns, so 450 degrees equals 90.
    const int32_t turn = (int32_t)((int64_t)(90 - (int64_t)degrees) * 65536 / 360);
    return (int32_t)((uint32_t)turn << 16);
}
static int32_t A_SsnTurn(WacCall* call)
{
    Dcb* o = Person(N);
    if (!o) return 1;
    dcb_Heading(o) = wac_BearingToHeading(M);
    return 0;
}
// Order 125: go to the person whose mission id is the start index.
static int32_t A_Ssn2Ssn(WacCall* call)
{
    if (N == 0 || !OItems) return 1;
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* o = &OItems[i];
        // The walk does not stop at the first match: each object in use that carries the id gets
        // the order, and it is not limited to people. The result is 1 in all cases.
        if (!o->type_index || o->mission_id != N) continue;
        ainode_ReleaseOccupancy(o);
        if (ItemAiData* ai = o->ai_data) {
            ai->path_group = 125;
            // The target's id is stored as it stands, without a check here that such a person
            // exists.
            ai->path_start = M;
        }
        o->person.order_object = nullptr;
    }
    return 1;
}
static int32_t A_SsnUse(WacCall* call)
{
    if (!Person(N)) return 1;
    // A result of 0 tells only that the person exists; whether a gun was near enough to mount is
    // not reported.
    dcb_MountNearestGunById(N);
    return 0;
}
static int32_t A_SsnRelease(WacCall* call)
{
    Dcb* o = Person(N);
    if (!o) return 1;
    // Someone not on a gun is already released, so this returns early and leaves any order 125 in
    // place.
    if (!o->mounted_on) return 0;
    // This has to come before the links are cleared below, because mounted_on is what names the
    // gun to leave.
    objclass_DismountGun(o, o->mounted_on);
    // For a player's body the fields below are not touched here; for anyone else they are reset so
    // that nothing still points at the gun.
    if (!(o->flags & DCB_PLAYER_BODY)) {
        o->person.order_object = nullptr;
        o->mounted_on = nullptr;
        o->seat = nullptr;
        o->weapon_word = 0;
        o->class_word_c = 0;
    }
    // Only order 125 (go to a person) is cancelled; a person following another path group keeps
    // it.
    if (ItemAiData* ai = o->ai_data)
        if (ai->path_group == 125) ai->path_group = ai->order_pending = 0;
    return 0;
}

static int32_t SetAnim(Dcb* o, int32_t state)
{
    // The null check sits here so that the three actions below can pass on the result of their
    // search unchecked.
    if (!o) return 1;
    o->person.current_anim = state;
    return 0;
}
static int32_t A_NearAnim(WacCall* call)
{
    return SetAnim(NearestPerson(), N);
}
static int32_t A_Anim(WacCall* call)
{
    return SetAnim(world_PlayerObject(), N);
}
static int32_t A_SsnAnim(WacCall* call)
{
    return SetAnim(Person(N), M);
}
static int32_t A_ForceAnim(WacCall* call)
{
    WacForceAnimation = N;
    char text[80];
    if (N != 0)
        str_Format(text, sizeof text, "force anim_%s", anim_ScriptEntryById(N)->name);
    else
        str_Copy(text, sizeof text, "force anim OFF");
    console_AddMessage(text, -1, TEXT_TIME);
    return 0;
}

// Faces: a person shows an expression only when it wears a face, and no
// person of ours does yet, so these find the person and change nothing.
enum : int32_t
{
    SCRIPT_FACE_REPEATS = 80,
};

// The person's face shows expression n next, for 80 of its changes; a
// person without a face is left alone. Numbers outside the nine expressions
// are refused: the face would look up a gesture no file has.
static int32_t SetFace(const Dcb* o, int32_t n)
{
    if (!o) return 1;
    FaceInstance* f = model_FaceInstance(o->face);
    if (f && f->object && n >= 0 && n < FACE_EXPRESSIONS) {
        f->pending = n;
        f->repeats = SCRIPT_FACE_REPEATS;
    }
    return 0;
}
static int32_t A_Face(WacCall* call)
{
    return SetFace(world_PlayerObject(), N);
}
static int32_t A_NearFace(WacCall* call)
{
    return SetFace(NearestPerson(), N);
}
static int32_t A_SsnFace(WacCall* call)
{
    return SetFace(Person(N), M);
}

static int32_t A_SquadClear(WacCall*)
{
    // Lifetime 0 is what marks a slot as free, so the other fields can stay. When no event was
    // matched the index is -1, and only the two system variables are cleared.
    if (WacSquadLastMatched >= 0 && WacSquadLastMatched < WAC_SQUAD_SLOTS)
        WacSquadEvents[WacSquadLastMatched].lifetime = 0;
    WacSysVars[WSV_SQUADSSN] = WacSysVars[WSV_SQUADWHO] = 0;
    return 0;
}
static int32_t A_BlockFire(WacCall* call)
{
    // The results run the other way from most rows: 0 for a weapon kind outside 0..9, 1 when the
    // block was set or lifted.
    if (N < 0 || N >= WAC_WEAPON_KINDS) return 0;
    WacBlockFire[N] = M != 0;
    return 1;
}

// ---- vehicles ----

// The AI vehicles take their speed orders through their message queue.
static int32_t VehicleSpeed(int32_t id, int32_t kind, int32_t value)
{
    Dcb* o = dcb_FindInPools(id, DCB_IN_MOVING);
    // Here too 0 means that no such vehicle was found and 1 that the order was posted. The speed
    // is not applied at this point, only queued for the vehicle.
    if (!o) return 0;
    aiveh_PostSelf(o, kind, value);
    return 1;
}
static int32_t A_SsnCSpd(WacCall* call)
{
    return VehicleSpeed(N, 10, M);
}
static int32_t A_SsnPSpd(WacCall* call)
{
    return VehicleSpeed(N, 11, M);
}

// ---- world, effects and rounds ----

static int32_t A_OpenDoors(WacCall* call)
{
    dcb_TeamDoorEvent(N, DCBEV_OPEN);
    return 0;
}
static int32_t A_CloseDoors(WacCall* call)
{
    dcb_TeamDoorEvent(N, DCBEV_CLOSE);
    return 0;
}
static int32_t A_TargetFx(WacCall* call)
{
    event_AttachMarkerEffects(N);
    return 0;
}

static FixedVec At(const Dcb* o)
{
    return FixedVec { o->place.x, o->place.y, o->place.z };
}

// One unit along the object's yaw and pitch.
static FixedVec Ahead(const Dcb* o)
{
    // The point one unit ahead less the object's own position leaves a pure direction, about
    // 0x10000 long, as SpawnEffect wants it.
    FixedVec p;
    math_PointAhead(&p, &o->place, UNIT);
    return FixedVec { p.x - o->place.x, p.y - o->place.y, p.z - o->place.z };
}

static int32_t SpawnEffect(int32_t handle, const FixedVec& at, const FixedVec& direction, Dcb* owner)
{
    // The request holds the handle in 16 bits, so a larger number would be cut to some other
    // effect's handle. 0 is what the name lookup gives for an unknown effect.
    if (handle <= 0 || handle > 0xFFFF) return 1;
    EffectSpawnRequest req {};
    req.flags = EFFECT_DIRECTION_GIVEN;
    req.handle = (uint16_t)handle;
    req.owner = owner;
    req.position = at;
    req.direction = direction;
    part_SpawnEffect(&req, nullptr);
    return 0;
}

// The script's generator stepped once; its whole state.
static uint32_t RandomState()
{
    // The drawn number is of no use, being always 1 for n = 1; the call is made for the step it
    // takes. Each use therefore changes what later wac_Random calls give.
    wac_Random(1);
    return WacRandomState;
}

static int32_t A_FxRain(WacCall* call)
{
    const Dcb* p = world_PlayerObject();
    if (N == 0 || !p) return 1;
    const uint32_t r = RandomState();
    // The high half of r moves x by 0 to just under 6 units, the low half, read as signed, moves y
    // by up to 3 units either way. With r = 0x80004000, x grows by 6 x 32768 (3 units) and y by 6
    // x 16384 (1.5 units).
    const FixedVec at = { (int32_t)((uint32_t)p->place.x + 6u * (r >> 16)),
        (int32_t)((uint32_t)p->place.y + (uint32_t)(6 * (int32_t)(int16_t)(r & 0xFFFF))),
        (int32_t)((uint32_t)p->place.z + 8u * UNIT) };
    return SpawnEffect(N, at, FixedVec { 0, 0, -0x8000 }, nullptr);
}
static int32_t A_Fx2Tgt(WacCall* call)
{
    Dcb* m = dcb_FindKeyedMarker(M);
    if (N == 0 || !m) return 1;
    return SpawnEffect(N, At(m), Ahead(m), nullptr);
}

static int32_t Launch(int32_t ammo, Orient from, Dcb* owner)
{
    RoundLaunch l {};
    // The launch point is this function's own copy, so the caller's place is not exposed to
    // changes; the pointer is good only until Launch returns.
    l.launchPoint = &from;
    l.shooter = owner;
    l.ammo = ammo;
    l.weapon = round_NoSpread();
    round_Create(&l);
    return 0;
}

// Rounds of "ammorain" fall from this far above the player.
static const int32_t RAIN_HEIGHT = 40 * UNIT;
// With a full turn of 2^32, 0xC0000000 is -90 degrees; the added 0x40 shifts that by only a few
// millionths of a degree.
static const BinAngle STRAIGHT_DOWN = 0xC0000040u;

static int32_t A_AmmoRain(WacCall* call)
{
    Dcb* p = world_PlayerObject();
    if (N == 0 || !p) return 1;
    const uint32_t r = RandomState();
    // Each shift pair puts bits of r at the top of the word and brings them down with their sign,
    // giving about -65536..65535, or one unit either way in 16.16; times 25 that is up to 25
    // units. With r = 0x00400000, dx is 32768 x 25 = 12.5 units and dy is 0.
    const int32_t dx = ((int32_t)(r << 8) >> 15) * 25, dy = ((int32_t)(r << 16) >> 15) * 25;
    const Orient from
        = { (int32_t)((uint32_t)p->place.x + (uint32_t)dx), (int32_t)((uint32_t)p->place.y + (uint32_t)dy),
              (int32_t)((uint32_t)p->place.z + (uint32_t)RAIN_HEIGHT), 0, STRAIGHT_DOWN, 0 };
    // The player counts as the shooter of this rain. A_AmmoArea launches with no shooter, and
    // A_Ammo2Tgt names the marker itself.
    return Launch(N, from, p);
}
static int32_t A_AmmoArea(WacCall* call)
{
    const MissionArea* a = world_Area(world_FindArea(M));
    if (N == 0 || !a) return 1;
    // Picks a value from lo to hi, both included: for 10 and 12 the span is 2, and the remainder
    // by 3 gives 10, 11 or 12. An empty or reversed range gives lo without stepping the generator.
    auto between = [](int32_t lo, int32_t hi) {
        if (hi <= lo) return lo;
        const int64_t span = (int64_t)hi - lo;
        return (int32_t)(lo + (int64_t)(RandomState() >> 1) % (span + 1));
    };
    const int32_t x = between(a->xMin, a->xMax), y = between(a->yMin, a->yMax);
    // The ground under the point; the search starts 400 above the area's floor.
    const int32_t ground = polytrn_HeightAt(x, y);
    const int32_t top = (int32_t)std::min<int64_t>((int64_t)a->zMin + 400 * UNIT, INT32_MAX);
    const int32_t surface = ground < top ? ground : top;
    // wac_Random(51) - 1 is 0..50, so rounds start 200 to 250 whole units above the surface. With
    // the area's floor at 0, ground at 30 gives 230..280, while ground at 500 counts as 400 and
    // gives 600..650.
    const int64_t z = (int64_t)surface + 200 * UNIT + (int64_t)(wac_Random(51) - 1) * UNIT;
    const Orient from = { x, y, (int32_t)std::min<int64_t>(z, INT32_MAX), 0, STRAIGHT_DOWN, 0 };
    return Launch(N, from, nullptr);
}
static int32_t A_Ammo2Tgt(WacCall* call)
{
    Dcb* m = dcb_FindKeyedMarker(M);
    if (N == 0 || !m) return 1;
    return Launch(N, m->place, m);
}

// ---- environment ----

static uint32_t Packed(WacCall* call)
{
    // Each channel is clamped to a byte so that it cannot spill into its neighbour: 300, -5, 16
    // packs to 0xFF0010.
    auto channel = [](int32_t v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return channel(N) << 16 | channel(M) << 8 | channel(K);
}
static int32_t FadeColour(EnvColour* c, WacCall* call)
{
    // The target has to be stored before the fade is started, because the call is given only the
    // colour and the time.
    c->target = Packed(call);
    env_FadeColorTo(c, WacColourFadeTime);
    return 0;
}
static int32_t A_ColourFade(WacCall* call)
{
    // Seconds become ticks, 10 giving 620, and the product is capped at INT32_MAX. The time stays
    // in force for each later colour action, so a script sets it before the colours it is meant
    // for.
    WacColourFadeTime
        = (int32_t)((int64_t)N * TICKS_A_SECOND > INT32_MAX ? INT32_MAX : (int64_t)N * TICKS_A_SECOND);
    return 0;
}
static int32_t A_Sun(WacCall* call)
{
    return FadeColour(&EnvSettings.sun, call);
}
static int32_t A_Sky(WacCall* call)
{
    return FadeColour(&EnvSettings.sky, call);
}
static int32_t A_Ground(WacCall* call)
{
    return FadeColour(&EnvSettings.ambient, call);
}
static int32_t A_Cloud(WacCall* call)
{
    return FadeColour(&EnvSettings.cloud, call);
}
static int32_t A_Ceiling(WacCall* call)
{
    return FadeColour(&EnvSettings.ceiling, call);
}
static int32_t A_Floor(WacCall* call)
{
    return FadeColour(&EnvSettings.floor, call);
}
static int32_t A_Fog(WacCall* call)
{
    return FadeColour(&EnvSettings.fog, call);
}
static int32_t A_SkyFog(WacCall* call)
{
    return FadeColour(&EnvSettings.skyFog, call);
}
static int32_t A_Gain(WacCall* call)
{
    return FadeColour(&EnvSettings.lightLevel, call);
}
static int32_t A_Lightning(WacCall* call)
{
    // Unlike the colours above, this one is set at once and ignores the fade time.
    EnvSettings.lightningColour = Packed(call);
    return 0;
}
static int32_t Scaled(int32_t n, int32_t k)
{
    // Multiplies in 64 bits and then holds the result to the int32_t range: 40000 x 65536 does not
    // fit and becomes INT32_MAX instead of a negative number.
    const int64_t v = (int64_t)n * k;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}
static int32_t A_Quake(WacCall* call)
{
    EnvSettings.quakeTicks = Scaled(N, 6);
    return 0;
}
static int32_t A_Flash(WacCall*)
{
    EnvSettings.lightningA = 16;
    return 0;
}
static int32_t A_FarFlash(WacCall*)
{
    EnvSettings.lightningB = 32;
    return 0;
}
static int32_t A_Fov(WacCall* call)
{
    EnvSettings.fovTarget = Scaled(N, UNIT);
    return 0;
}
static int32_t A_SkySpeed(WacCall* call)
{
    EnvSettings.skySpeedTarget = Scaled(N, 1024);
    return 0;
}
static int32_t A_SkyHeight(WacCall* call)
{
    EnvSettings.skyHeightTarget = Scaled(N, UNIT);
    return 0;
}
static int32_t A_FogType(WacCall* call)
{
    EnvSettings.fogType = N;
    // The renderer is told at once, with the current fog distance turned from 16.16 into a float;
    // the distance itself does not change.
    render_SetFog(0.5f, (float)(EnvSettings.fogDistance / 65536.0), N);
    return 0;
}

// The step per tick that reaches target from current in T ticks:
// |target - current + T / 2| / T.
static int32_t StepOver(int32_t current, int32_t target, int32_t seconds)
{
    int64_t t = (int64_t)seconds * TICKS_A_SECOND;
    // Zero or negative seconds count as one tick, which also keeps the division below from
    // dividing by zero.
    if (t <= 0) t = 1;
    // Half of T is added before the sign is dropped, so it rounds a rise up and a fall down. Over
    // one second (62 ticks), 0 to 620 gives 651 / 62 = 10, but 620 to 0 gives 589 / 62 = 9. The
    // step carries no sign; the direction has to come from comparing current and target.
    int64_t d = (int64_t)target - current + t / 2;
    if (d < 0) d = -d;
    d /= t;
    return d > INT32_MAX ? INT32_MAX : (int32_t)d;
}
// A fog distance target in whole units: at least 2, at most the far limit.
static int32_t FogTarget(int32_t units)
{
    int64_t t = (int64_t)units * UNIT;
    // A limit of 0 or less means no limit. The minimum is applied after it, so 2 units win even
    // over a smaller limit.
    if (EnvSettings.fogLimit > 0 && t > EnvSettings.fogLimit) t = EnvSettings.fogLimit;
    if (t < 2 * UNIT) t = 2 * UNIT;
    return t > INT32_MAX ? INT32_MAX : (int32_t)t;
}
static int32_t A_FogDist(WacCall* call)
{
    EnvironmentSettings& e = EnvSettings;
    e.fogDistanceTarget = FogTarget(N);
    const int64_t d = (int64_t)e.fogDistanceTarget - e.fogDistance;
    // The step is the whole remaining distance, so the fog arrives in a single step: from 1000 to
    // 300 units it is 700.
    e.fogDistanceStep = (int32_t)std::min<int64_t>(d < 0 ? -d : d, INT32_MAX);
    return 0;
}
static int32_t A_MoveFog(WacCall* call)
{
    EnvironmentSettings& e = EnvSettings;
    e.fogDistanceTarget = FogTarget(N);
    // The step is worked out from the stored target, already limited by FogTarget, and not from N;
    // the target must therefore be set first.
    e.fogDistanceStep = StepOver(e.fogDistance, e.fogDistanceTarget, M);
    return 0;
}
static int32_t A_SunFade(WacCall* call)
{
    EnvironmentSettings& e = EnvSettings;
    // Only the upper end is limited: cover above 100 counts as 100.
    e.sunCoverTarget = Scaled(N > 100 ? 100 : N, UNIT);
    e.sunCoverStep = StepOver(e.sunCover, e.sunCoverTarget, M);
    return 0;
}

// ---- sound and voice ----

static int32_t PlayAt(int32_t trigger, const Dcb* o)
{
    // The object is checked before the local player, so a missing one gives 1 even on a machine
    // that plays no sound.
    if (!o) return 1;
    if (!netgame_HasLocalPlayer()) return 0;
    const FixedVec at = At(o);
    snd_PlayAtObject(wac_SoundTrigger(trigger), &at, o);
    return 0;
}
static int32_t A_Sound(WacCall* call)
{
    // M is in whole units and becomes 16.16. Only the low byte of K is used, so 255 stays 255 but
    // 256 becomes 0.
    if (netgame_HasLocalPlayer()) snd_PlayPanned(wac_SoundTrigger(N), Scaled(M, UNIT), K & 0xFF);
    return 0;
}
static int32_t A_SS2SSN(WacCall* call)
{
    return PlayAt(N, dcb_FindInPools(M, kThreePools | DCB_IN_MARKERS));
}
static int32_t A_Sound2Tgt(WacCall* call)
{
    return PlayAt(N, dcb_FindKeyedMarker(M));
}
static int32_t A_Wave(WacCall* call)
{
    const Dcb* p = world_PlayerObject();
    // A missing player needs no check, because a null source stands for the player in
    // wac_PlayFileWave. A_NearWave and A_SsnWave do need their person and give 1 without one.
    return wac_PlayFileWave(call->s[0], p, p, M);
}
static int32_t A_NearWave(WacCall* call)
{
    const Dcb* o = NearestPerson();
    if (!o) return 1;
    return wac_PlayFileWave(call->s[0], o, o, M);
}
static int32_t A_SsnWave(WacCall* call)
{
    const Dcb* o = Person(N);
    if (!o) return 1;
    return wac_PlayFileWave(call->s[1], o, o, K);
}
static int32_t A_SsnRadio(WacCall* call)
{
    // Id 0 asks for a voice with nobody shown speaking and still plays; any other id must name a
    // person, or nothing plays and the result is 1. The source is the player, so distance does not
    // weaken the voice.
    const Dcb* talker = N != 0 ? Person(N) : nullptr;
    if (N != 0 && !talker) return 1;
    return wac_PlayFileWave(call->s[1], world_PlayerObject(), talker, 100);
}

// ---- messages ----

static void Numbered(char* out, size_t cap, WacCall* call)
{
    str_Format(out, cap, "%s %i", call->s[0], (int)M);
}
static int32_t A_Text(WacCall* call)
{
    console_AddChatLine(call->s[0], -1, TEXT_TIME);
    return 0;
}
static int32_t A_TextN(WacCall* call)
{
    // The 16 bytes beyond the string space leave room for the blank, a number of up to 11
    // characters with its sign, and the closing zero.
    char text[WAC_STRING_SPACE + 16];
    Numbered(text, sizeof text, call);
    console_AddChatLine(text, -1, TEXT_TIME);
    return 0;
}
static int32_t A_Consol(WacCall* call)
{
    console_AddMessage(call->s[0], -1, TEXT_TIME);
    return 0;
}
static int32_t A_ConsolN(WacCall* call)
{
    char text[WAC_STRING_SPACE + 16];
    Numbered(text, sizeof text, call);
    console_AddMessage(text, -1, TEXT_TIME);
    return 0;
}
// The script author's stop: Cancel ends the program.
static int32_t Report(const char* text)
{
    if (sys_MessageBox(nullptr, text, "Script Report", MB_OKCANCEL) == IDCANCEL) sys_FatalExit();
    return 0;
}
static int32_t A_Report(WacCall* call)
{
    return Report(call->s[0]);
}
static int32_t A_ReportN(WacCall* call)
{
    char text[WAC_STRING_SPACE + 16];
    Numbered(text, sizeof text, call);
    return Report(text);
}

// A call word holds the row number in its low 15 bits, so moving or inserting a row changes the
// meaning of code files already compiled; new actions go at the end, with WAC_ACTIONS raised to
// match. A name has 12 bytes including its closing zero, which "skyfogcolor" just fills. Two names
// may share a handler, as "fog" and "fogcolor" do.
const ScriptKeyword WacActions[WAC_ACTIONS] = {
    { "SSNtoWP", A_SsnToWp, 2 },
    { "GtoWP", A_GToWp, 2 },
    { "kill", A_Kill, 1 },
    { "remove", A_Remove, 1 },
    { "killSSN", A_KillSsn, 1 },
    { "removeSSN", A_RemoveSsn, 1 },
    { "teleport", A_Teleport, 2 },
    { "teleSSN", A_TeleSsn, 2 },
    { "targetfx", A_TargetFx, 1 },
    { "ammo2tgt", A_Ammo2Tgt, 2 },
    { "fx2tgt", A_Fx2Tgt, 2 },
    { "ammorain", A_AmmoRain, 1 },
    { "ammoarea", A_AmmoArea, 2 },
    { "fxrain", A_FxRain, 1 },
    { "sound2tgt", A_Sound2Tgt, 2 },
    { "flash", A_Flash, 0 },
    { "farflash", A_FarFlash, 0 },
    { "quake", A_Quake, 1 },
    { "set", A_Set, 2 },
    { "add", A_Add, 2 },
    { "sub", A_Sub, 2 },
    { "inc", A_Inc, 1 },
    { "dec", A_Dec, 1 },
    { "sound", A_Sound, 3 },
    { "nearwave", A_NearWave, 2 },
    { "wave", A_Wave, 2 },
    { "SSNwave", A_SsnWave, 3 },
    { "SSNradio", A_SsnRadio, 2 },
    { "nearanim", A_NearAnim, 1 },
    { "SS2SSN", A_SS2SSN, 2 },
    { "nearface", A_NearFace, 1 },
    { "face", A_Face, 1 },
    { "anim", A_Anim, 1 },
    { "forceanim", A_ForceAnim, 1 },
    { "SSNanim", A_SsnAnim, 2 },
    { "GroupMin", A_GroupMin, 2 },
    { "GroupMax", A_GroupMax, 2 },
    { "GroupAtt", A_GroupAtt, 2 },
    { "GroupSpawn", A_GroupSpawn, 2 },
    { "GroupHP", A_GroupHP, 2 },
    { "SSNMin", A_SsnMin, 2 },
    { "SSNMax", A_SsnMax, 2 },
    { "SSNAtt", A_SsnAtt, 2 },
    { "SSNSpawn", A_SsnSpawn, 2 },
    { "SSNHP", A_SsnHP, 2 },
    { "report", A_Report, 1 },
    { "report#", A_ReportN, 2 },
    { "text", A_Text, 1 },
    { "text#", A_TextN, 2 },
    { "consol", A_Consol, 1 },
    { "consol#", A_ConsolN, 2 },
    { "opendoors", A_OpenDoors, 1 },
    { "closedoors", A_CloseDoors, 1 },
    { "colorfade", A_ColourFade, 1 },
    { "sun", A_Sun, 3 },
    { "sky", A_Sky, 3 },
    { "ground", A_Ground, 3 },
    { "floor", A_Floor, 3 },
    { "ceiling", A_Ceiling, 3 },
    { "lightning", A_Lightning, 3 },
    { "cloud", A_Cloud, 3 },
    { "fogcolor", A_Fog, 3 },
    { "fog", A_Fog, 3 },
    { "skyfogcolor", A_SkyFog, 3 },
    { "skyfog", A_SkyFog, 3 },
    { "fov", A_Fov, 1 },
    { "skyspeed", A_SkySpeed, 1 },
    { "skyheight", A_SkyHeight, 1 },
    { "fogtype", A_FogType, 1 },
    { "fogdist", A_FogDist, 1 },
    { "movefog", A_MoveFog, 2 },
    { "sunfade", A_SunFade, 2 },
    { "gain", A_Gain, 3 },
    { "ssnpspd", A_SsnPSpd, 2 },
    { "ssncspd", A_SsnCSpd, 2 },
    { "ssnuse", A_SsnUse, 1 },
    { "ssnrelease", A_SsnRelease, 1 },
    { "ssn2ssn", A_Ssn2Ssn, 2 },
    { "ssnface", A_SsnFace, 2 },
    { "squadclear", A_SquadClear, 0 },
    { "ssnturn", A_SsnTurn, 2 },
    { "ssnguard", A_SsnGuard, 2 },
    { "blockfire", A_BlockFire, 2 },
};
