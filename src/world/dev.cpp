/*
 * Moves thrown grenades and rocks and placed satchels and claymores by one tick per call, and runs
 * the charges once they are planted. A placed charge flies as a round until MovePlaced finds a
 * rest for it; the host then copies the round into a moving-item slot, and that copy waits for its
 * event handler to set it off. In a network game the host sends the planting as a message, and the
 * receiver checks it before it builds the same item in the same slot. The flight code leaves
 * prev_place at the last tick's place until its end, because the splash, ground and collision
 * tests compare the two places.
 */
#include "world/dev.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/round.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/segment.h"
#include "world/sight.h"
#include "world/worldhooks.h"

enum : uint32_t
{
    // A full turn is 2^32, so one degree is 2^32 / 360 = 11930464, rounded down.
    ONE_DEGREE = 0xB60B60,
    // 64 units short of a quarter turn (0x40000000); the satchel pitch below is likewise 64 units
    // past three quarters of a turn.
    LIE_FLAT_ROLL = 0x3FFFFFC0,
    SATCHEL_REST_PITCH = 0xC0000040,
    IMPACT_EXPLODE = 0xC0000000,
    IMPACT_BLAST = 0xC0000200,
    IMPACT_BOUNCE = 0x80000400,
    IMPACT_BOUNCE_QUIET = 0x400,
};

enum
{
    SURF_WATER = 11,
    PROBE_DEPTH = 0x50000, // 5.0
    // The lowest int, so it loses every comparison with a real height when the higher of two is
    // taken. It has to be tested for before it is used as a height.
    NO_HEIGHT = INT_MIN,
    CLIENT_PLANT_WAIT = 124, // 2 s for the server's planting message
};

// While this hook is null, dev_SlopePush does nothing and returns 0.
int32_t (*DevSupportHit)(Dcb*, const FixedVec*, const FixedVec*, int32_t*, FixedVec*);

int32_t dev_WaterLevel()
{
    return EnvSettings.waterHeight;
}

int32_t dev_TerrainHeight(int32_t x, int32_t y)
{
    return polytrn_HeightAt(x, y);
}

// Scales radians so that half a turn is 2^31: (y 1, x 0) gives 0x40000000 and (y -1, x 0) gives
// 0xC0000000. The step through 64 bits lets an angle of exactly half a turn wrap to 0x80000000
// instead of overflowing a signed int.
BinAngle dev_Angle(double y, double x)
{
    if (y == 0 && x == 0) return 0;
    return (BinAngle)(int64_t)std::llround(std::atan2(y, x) * (2147483648.0 / 3.14159265358979323846));
}

// Product of a value and a 16.16 factor, taken in 64 bits so that it can't overflow before the
// shift. The shift rounds down, so a negative value under a factor between 0 and 1 stops at -1 and
// never reaches 0.
static int32_t Scale(int32_t v, int32_t factor)
{
    return (int32_t)(((int64_t)v * factor) >> 16);
}

// Adds in 64 bits and cuts back to 32, so a sum out of range wraps instead of being a signed
// overflow.
static void AddTo(int32_t& v, int64_t d)
{
    v = (int32_t)(uint32_t)((int64_t)v + d);
}

// Length of the velocity in 16.16 per tick, with anything under DEV_REST_SPEED reported as 0.
// Callers read 0 as "at rest", so the threshold decides when bouncing and object tests stop.
// Doubles keep the squares from overflowing.
static int32_t SpeedOf(const Dcb* o)
{
    double x = o->velocity.x, y = o->velocity.y, z = o->velocity.z;
    int32_t s = (int32_t)std::sqrt(x * x + y * y + z * z);
    return s < DEV_REST_SPEED ? 0 : s;
}

static AmmoDef* AmmoOf(Dcb* o)
{
    return ammo_GetDef(round_AmmoIndex(o));
}

static void PlayEffect(AmmoDef* d, int32_t kind, Dcb* o, uint32_t flags)
{
    ImpactRequest r = {};
    r.owner = o;
    r.x = o->place.x;
    r.y = o->place.y;
    r.z = o->place.z;
    r.flags = flags;
    r.soundSource = o;
    ammo_PlayImpactEffect(d, kind, &r);
}

// The ground under the point 8192 above the previous position: the terrain
// or the highest object top there, and the object found.
static int32_t GroundUnder(Dcb* o, Dcb** found)
{
    const FixedVec above = { o->prev_place.x, o->prev_place.y, o->prev_place.z + 8192 };
    return move_GroundHeight(&above, o, found, 0);
}

// The nearest object the segment a..b runs into among the static and the
// moving objects (never the device itself): the object, with the record in
// *hit (hitDistance: from a to the surface); null when nothing blocks it.
static Dcb* HitObjects(Dcb* o, const FixedVec* a, const FixedVec* b, SegmentTest* hit)
{
    // A segment that can't be set up counts as blocked by nothing.
    if (coll_InitSegment(hit, a, b, 0)) return nullptr;
    hit->excluded[0] = o;
    Dcb* best = nullptr;
    Dcb* const pools[2] = { DItems, MItems };
    const int32_t counts[2] = { DItemCount, MItemCount };
    for (int p = 0; p < 2; p++) {
        // Each traversal shortens the segment to its blocker, so the second
        // pool can only find a nearer one.
        if (!pools[p] || coll_ObjectBlocks(pools[p], counts[p], hit, 1) != 0 || !hit->hit) continue;
        if (hit->hitIndex >= 0 && hit->hitIndex < counts[p]) best = &pools[p][hit->hitIndex];
    }
    return best;
}

static FixedVec Xyz(const Orient& p)
{
    return FixedVec { p.x, p.y, p.z };
}

static bool Indoors(const Dcb* o)
{
    return (o->flags & DCB_INDOORS) != 0;
}

// ---- class init ----

void dev_SpinInit(Dcb* o)
{
    if (!o) return;
    o->spin[0] = o->spin[1] = o->spin[2] = ONE_DEGREE;
}

void dev_ClaymoreInit(Dcb* o)
{
    if (!o) return;
    o->spin[0] = o->spin[1] = o->spin[2] = 0;
    // A nonzero plant word makes MovePlaced call Plant when the round comes to rest.
    round_PlantWord(o) = 1;
}

// A planted charge rides the object it lies on, or keeps still.
static DcbMoveFn PlantedMove(const Dcb* o)
{
    return o->support ? move_FollowSupport : nullptr;
}

// Acts only for direction 0, where the object is being restored. The move function is derived from
// support, so support must already hold its restored value when this runs.
int dev_ExplosvSaveClass(Dcb* o, uint8_t*, int32_t direction)
{
    if (!o || direction != 0) return 0;
    round_PlantWord(o) = 1;
    // A saved game keeps no routine other than the death sequences': the
    // one planting gave it.
    o->move_fn = PlantedMove(o);
    return 0;
}

// ---- grenades and rocks ----

static void Splash(Dcb* o, AmmoDef* d, int32_t water)
{
    // Compares the last tick's height with the new one, so the splash plays on the tick that
    // crosses the surface downwards and not while the object stays under it.
    if (o->place.z <= water && o->prev_place.z > water) PlayEffect(d, SURF_WATER, o, IMPACT_EXPLODE);
}

// Per-tick factors: spin keeps 64225 / 65536 = 0.98 and velocity 61603 / 65536 = 0.94, which
// leaves about 54% of the speed after ten ticks.
static void WaterDrag(Dcb* o)
{
    for (BinAngle& s : o->spin) s = (BinAngle)Scale((int32_t)s, 64225);
    o->velocity.x = Scale(o->velocity.x, 61603);
    o->velocity.y = Scale(o->velocity.y, 61603);
    o->velocity.z = Scale(o->velocity.z, 61603);
}

// Slows and moves the object in the horizontal plane only. Callers add gravity and the vertical
// step themselves, so height has no air drag.
static void Drag(Dcb* o, const AmmoDef* d)
{
    if (o->velocity.x != 0) {
        o->velocity.x = Scale(o->velocity.x, d->drag);
        AddTo(o->place.x, o->velocity.x);
    }
    if (o->velocity.y != 0) {
        o->velocity.y = Scale(o->velocity.y, d->drag);
        AddTo(o->place.y, o->velocity.y);
    }
}

// Closing step of a placed charge's tick. A surface of -1 means nothing was touched; from the
// sixth contact on the effect is played with the quiet flags. The transform is built last, from
// the final place.
static void ImpactAndFuse(Dcb* o, AmmoDef* d, int32_t surface)
{
    if (surface >= 0)
        PlayEffect(d, surface + 4, o, o->bounce_count <= 5 ? IMPACT_BOUNCE : IMPACT_BOUNCE_QUIET);
    if (o->think_timer == 2) round_Flags(o) |= ROUND_GO_OFF;
    move_BuildTransform(o);
}

// One tick of flight: move, splash and water drag, terrain bounce, ride on a support, bounce off
// objects, settle on the ground, fuse. Each step works on the place the one before it left, so the
// order matters.
void dev_MoveGrenade(Dcb* o)
{
    if (!o) return;
    AmmoDef* d = AmmoOf(o);
    int32_t water = dev_WaterLevel();
    // 1-2
    Drag(o, d);
    // Gravity per tick in 16.16. At 62 ticks a second, 167 x 62 x 62 / 65536 is about 9.8 units
    // per second squared; under water it is about a third of that.
    AddTo(o->velocity.z, o->place.z <= water ? -55 : -167);
    AddTo(o->place.z, o->velocity.z);
    o->place.yaw += o->spin[0];
    o->place.pitch += o->spin[1];
    // 3-4
    int32_t speed = SpeedOf(o);
    Splash(o, d, water);
    if (o->place.z <= water) WaterDrag(o);
    // 5
    int32_t surface = -1;
    if (!(round_Flags(o) & ROUND_NOCOLLIDE) && !Indoors(o)) {
        int32_t t = dev_TerrainHeight(o->place.x, o->place.y);
        if (o->place.z < t) {
            o->place.z = t;
            // A terrain bounce keeps 0.8 of the horizontal speed and spin and turns the vertical
            // speed round at 0.2: falling at -65536 becomes rising at 13107.
            o->velocity.x = Scale(o->velocity.x, 52428);
            o->velocity.y = Scale(o->velocity.y, 52428);
            for (BinAngle& s : o->spin) s = (BinAngle)Scale((int32_t)s, 52428);
            if (speed != 0) {
                o->velocity.z = Scale(o->velocity.z, -13107);
                o->bounce_count++;
                surface = polytrn_MaterialAt(o->place.x, o->place.y);
                // Adds between -5 and +4 whole degrees per tick to the spin, so bounces don't all
                // tumble alike.
                o->spin[0] += (BinAngle)((math_LibRand() % 10 - 5) * (int32_t)ONE_DEGREE);
                o->spin[1] += (BinAngle)((math_LibRand() % 10 - 5) * (int32_t)ONE_DEGREE);
            } else {
                o->spin[0] = o->spin[1] = o->spin[2] = 0;
                o->place.roll = LIE_FLAT_ROLL;
                o->place.pitch = 0;
            }
        }
    }
    // 6-7
    if (o->support) move_FollowSupport(o);
    Dcb* below = nullptr;
    // Looks from the previous place, before this tick's fall, so the surface the grenade started
    // above is found even if the step has already carried it through.
    int32_t ground = GroundUnder(o, &below);
    // 8: objects on the way turn it on the surface they show
    SegmentTest seg;
    const FixedVec from = Xyz(o->prev_place), to = Xyz(o->place);
    Dcb* hit = speed != 0 ? HitObjects(o, &from, &to, &seg) : nullptr;
    if (hit) {
        // Back where it was, short of the surface: the volume tests may name
        // a hit past the surface, and a step from there carries a grenade
        // through a thin wall.
        o->place.x = from.x;
        o->place.y = from.y;
        o->place.z = from.z;
        move_BounceOffModel(o, &seg, hit);
        o->bounce_count++;
        // The effect call adds 4 to terrain materials to get the effect kind; taking 4 off here
        // makes the sum come out as SURF_OBJ.
        surface = SURF_OBJ - 4;
    }
    // 9
    if (surface >= 0)
        PlayEffect(d, surface + 4, o, o->bounce_count <= 5 ? IMPACT_BOUNCE : IMPACT_BOUNCE_QUIET);
    // 10
    if (o->place.z < ground && o->velocity.z < 0) {
        o->place.z = ground;
        o->support = below;
        if (below) {
            o->spin[0] = o->spin[1] = 0;
            o->place.roll = LIE_FLAT_ROLL;
            o->velocity.z = 0;
            o->velocity.x = Scale(o->velocity.x, 52428);
            o->velocity.y = Scale(o->velocity.y, 52428);
        }
    }
    // 11-12
    if (o->think_timer == 2) round_Flags(o) |= ROUND_GO_OFF;
    move_BuildTransform(o);
    // 13: the fuse; the blast's damage is the ammunition's kill zone
    // 14
    o->prev_place = o->place;
    // An arm_age of 0 means no timed explosion. The test is for equality, so the explosion plays
    // on the one tick where the age matches and not on later ones.
    if (d->arm_age != 0 && round_Age(o) == d->arm_age) {
        PlayEffect(d, SURF_OBJ, o, IMPACT_EXPLODE);
        // The kill zone goes off with the explosion the player sees: left to
        // the round's end it would hurt a second later, with a second blast.
        if (d->kztype) {
            round_AddImpactAt(d, &o->place, round_Shooter(o), nullptr, round_WeaponStat(o), 0, 0, 0);
            // The round is given up here; nothing after this may use it.
            round_Free(o);
        }
    }
}

// Flies exactly like a grenade; whether it explodes depends on arm_age and kztype in its own
// ammunition row.
void dev_MoveRock(Dcb* o)
{
    dev_MoveGrenade(o);
}

// ---- planting ----

// The index of a fixed ammunition row, -1 when the table has none (index 0
// is the default row every unknown name falls back to).
static int32_t NamedAmmo(const char* name)
{
    int32_t i = ammo_FindIndex(name);
    return i > 0 ? i : -1;
}

// Both the event handler and the ammunition index in work5[0] must match, so an object that shares
// only one of them is not taken for a charge.
int32_t dev_IsCharge(const Dcb* o)
{
    if (!o || o->type_index == 0) return 0;
    if (o->event_handler != dev_SatchelEvent && o->event_handler != dev_ClaymoreEvent) return 0;
    int32_t a = const_cast<Dcb*>(o)->work5[0];
    return a == NamedAmmo("satchel") || a == NamedAmmo("claymore");
}

static bool IsSatchel(const Dcb* o)
{
    return dev_IsCharge(o) && const_cast<Dcb*>(o)->work5[0] == NamedAmmo("satchel");
}

// The owner's planted charges above the limit: the oldest (lowest think
// timer below 0) goes. Only satchel and claymore charges count, so neither a
// vehicle the owner rides nor anything else linked to it is ever removed.
static void CapCharges(Dcb* owner)
{
    if (!owner || !MItems) return;
    int32_t count = 0;
    Dcb* oldest = nullptr;
    for (int32_t i = 0; i < MItemCount; i++) {
        Dcb* m = &MItems[i];
        if (m->link != owner || !m->def || m->def->id == 0 || !dev_IsCharge(m)) continue;
        count++;
        // The charge just planted has timer 0 and so can't be picked. Of timers -300 and -20 the
        // one at -300 goes. At most one charge is removed per call, which is enough as Plant calls
        // this after each planting.
        if (m->think_timer < 0 && (!oldest || m->think_timer < oldest->think_timer)) oldest = m;
    }
    if (count > DEV_MAX_CHARGES && oldest) server_RemoveObject(oldest);
}

// Keeps the upper half of an angle, in steps of 360 / 65536 degrees. SATCHEL_REST_PITCH,
// 0xC0000040, therefore arrives as 0xC0000000.
static int16_t High16(BinAngle a)
{
    return (int16_t)(a >> 16);
}

// Object indices travel plus one, so that 0 can mean no owner or no support. The ammunition row
// comes from the round and the place from the planted copy, which must be final by now.
static void SendPlant(Dcb* planted, const Dcb* round)
{
    AmmoDef* d = ammo_GetDef(const_cast<Dcb*>(round)->work5[0]);
    PlantMessage m = {};
    m.itemType = (uint16_t)planted->type_index;
    m.owner = (uint16_t)(dcb_NetIndex(planted->link) + 1);
    m.friendlyType = (uint16_t)d->frndlyTrcrID;
    m.foeType = (uint16_t)d->foeTrcrID;
    m.slot = (uint16_t)(dcb_NetIndex(planted) + 1);
    m.support = (uint16_t)(dcb_NetIndex(planted->support) + 1);
    m.x = planted->place.x;
    m.y = planted->place.y;
    m.z = planted->place.z;
    m.yaw = High16(planted->place.yaw);
    m.pitch = High16(planted->place.pitch);
    m.roll = High16(planted->place.roll);
    uint8_t out[PLANT_MSG_SIZE];
    dev_WritePlant(&m, out);
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_DEVICE_STATE, 1, -1, out, PLANT_MSG_SIZE);
}

static void SetUpModel(Dcb* o)
{
    if (o->def) {
        o->model = o->def->model_normal;
        o->husk_model = o->def->model_husk;
        o->final_husk_model = o->def->model_husk_final;
    }
    move_BuildTransform(o);
}

// Turns a resting round into a moving item. The host copies the whole round into a free slot and
// lets the round run out, so the charge outlives it.
static void Plant(Dcb* o)
{
    // A client doesn't plant by itself: it keeps the round for 124 ticks, and dev_OnPlantMessage
    // replaces it when the host's message arrives.
    if (!LocalServer) {
        round_Flags(o) &= ~ROUND_NOAGE;
        o->think_timer = CLIENT_PLANT_WAIT;
        return;
    }
    Dcb* slot = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    if (!slot) return;
    *slot = *o;
    slot->removed_index = 0;
    SetUpModel(slot);
    slot->velocity = FixedVec { 0, 0, 0 };
    slot->move_fn = PlantedMove(slot);
    // Planted charges count down from 0 so that the oldest has the lowest timer.
    slot->think_timer = 0;
    slot->prev_place = slot->place;
    round_PlantWord(o) = 0;
    // Already below the 2 at which ImpactAndFuse sets ROUND_GO_OFF, so the used-up round doesn't
    // get that flag on its way out.
    o->think_timer = 1;
    round_Flags(o) &= ~ROUND_NOAGE;
    if (NetGame) SendPlant(slot, o);
    CapCharges(slot->link);
}

// The flight of satchels and claymores up to their rest.
static void MovePlaced(Dcb* o, bool satchel)
{
    AmmoDef* d = AmmoOf(o);
    int32_t water = dev_WaterLevel();
    Drag(o, d);
    AddTo(o->velocity.z, satchel && o->place.z <= water ? -55 : -167);
    AddTo(o->place.z, o->velocity.z);
    o->place.yaw -= o->spin[0];
    if (satchel)
        o->place.pitch -= o->spin[1];
    else
        o->place.pitch = 0;
    int32_t speed = SpeedOf(o);
    Splash(o, d, water);
    if (o->place.z <= water) {
        if (satchel) {
            WaterDrag(o);
        } else {
            o->velocity.x /= 2;
            o->velocity.y /= 2;
            // Gives a steady sinking speed: gravity takes -167 to -334, the move uses that, and
            // the halving brings it back to -167.
            if (o->velocity.z < -167) o->velocity.z /= 2;
        }
    }
    // The probe 5.0 down from the previous position while falling: the top of
    // an object there is the height it may rest on.
    int32_t probe = NO_HEIGHT;
    SegmentTest seg;
    const FixedVec from = Xyz(o->prev_place);
    if (satchel ? o->velocity.z < 1 : o->velocity.z <= 0) {
        const FixedVec down = { from.x, from.y, from.z - PROBE_DEPTH };
        // The segment is vertical, so the distance to the hit is also the drop in height and gives
        // the top of the object directly.
        if (HitObjects(o, &from, &down, &seg)) probe = from.z - seg.hitDistance;
    }
    if (o->support) dev_SlopePush(o);
    int32_t surface = -1;
    int32_t terrain = NO_HEIGHT;
    if (!(round_Flags(o) & ROUND_NOCOLLIDE) && !Indoors(o)) {
        terrain = dev_TerrainHeight(o->place.x, o->place.y);
        if (o->place.z < terrain) {
            o->place.z = terrain;
            // Unlike a grenade, a placed charge doesn't bounce off the terrain: it loses all its
            // speed at the first touch.
            o->velocity = FixedVec { 0, 0, 0 };
            o->support = nullptr;
            o->bounce_count++;
            surface = polytrn_MaterialAt(o->place.x, o->place.y);
        }
    }
    // Flying into an object: back to the previous place, resting against it.
    const FixedVec to = Xyz(o->place);
    if (Dcb* hit = HitObjects(o, &from, &to, &seg)) {
        o->place = o->prev_place;
        o->support = hit;
        o->spin[0] = o->spin[1] = 0;
        o->place.roll = 0;
        o->bounce_count++;
        surface = SURF_OBJ - 4;
    }
    // A satchel rests on the higher of object and terrain; a claymore takes the terrain whenever
    // it was tested and the object only otherwise. With an object top at 5.0 over terrain at 3.0,
    // the satchel gets 5.0 and the claymore 3.0.
    int32_t h = satchel ? (probe > terrain ? probe : terrain) : (terrain != NO_HEIGHT ? terrain : probe);
    bool falling = satchel ? o->velocity.z < 1 : o->velocity.z <= 0;
    if (h != NO_HEIGHT && o->place.z < h && falling) {
        o->place.z = h;
        o->support = nullptr;
    }
    // Six contacts force a rest wherever the charge is: with h set to its own height and speed 0
    // the test below must pass, so it can't jitter against an object for ever.
    if (o->bounce_count >= 6) {
        o->velocity = FixedVec { 0, 0, 0 };
        h = o->place.z;
        speed = 0;
    }
    // At rest means at most 255 / 65536 above the height found. The NO_HEIGHT test has to come
    // first, as that value stands for no surface at all.
    if (h != NO_HEIGHT && o->place.z >= h && o->place.z < h + 256
        && (h == terrain || speed == 0 || o->velocity.z <= 0)) {
        if (o->support) {
            o->move_fn = move_FollowSupport;
        } else {
            // Lifts the charge 1/16 unit clear of the surface. With no move function it stays
            // there, while a supported charge goes on moving with its object.
            o->place.z += 4096;
            if (satchel) o->place.pitch = SATCHEL_REST_PITCH;
            o->move_fn = nullptr;
        }
        o->velocity.z = 0;
        o->spin[0] = o->spin[1] = 0;
        ImpactAndFuse(o, d, surface);
        o->prev_place = o->place;
        // Must come last: Plant copies the whole record, so place, prev_place, move function and
        // transform have to be final.
        if (round_PlantWord(o)) Plant(o);
        return;
    }
    ImpactAndFuse(o, d, surface);
    o->prev_place = o->place;
}

void dev_MoveSatchel(Dcb* o)
{
    if (o) MovePlaced(o, true);
}

void dev_MoveClaymore(Dcb* o)
{
    if (o) MovePlaced(o, false);
}

// Turns a satchel still in flight to face along the surface normal, then pushes either kind of
// charge down a steep slope. Returns 1 only when it pushed.
int32_t dev_SlopePushNormal(Dcb* o, const FixedVec* n)
{
    if (!o || !n) return 0;
    if (o->move_fn == dev_MoveSatchel) {
        o->place.yaw = dev_Angle(n->y, n->x);
        double horiz = std::sqrt((double)n->x * n->x + (double)n->y * n->y);
        o->place.pitch = dev_Angle(n->z, horiz);
        o->place.roll = 0;
    }
    int32_t c = -n->z; // minus the upward part, 16.16
    // Holds for an upward part of the normal between 0 and 0.5, that is, slopes steeper than 60
    // degrees. Flatter ground, upright walls and overhangs give no push.
    if (c > -0x8000 && c < 0) {
        // The steeper the slope, the stronger the push. With an upward part of 0.25 the factor is
        // 0.75 x 512, and a normal x of 0.5 (32768) adds 192 to the x velocity.
        int64_t f = (int64_t)(c + 0x10000) * 512; // (c + 1) x 512, 16.16
        AddTo(o->velocity.x, ((int64_t)n->x * f) >> 32);
        AddTo(o->velocity.y, ((int64_t)n->y * f) >> 32);
        return 1;
    }
    return 0;
}

int32_t dev_SlopePush(Dcb* o)
{
    if (!o || !o->support || !DevSupportHit) return 0;
    // Starts 1/16 unit below the previous place and runs to the present one. A surface 1024 (1/64
    // unit) or more along that line is not in contact and doesn't push.
    FixedVec a = { o->prev_place.x, o->prev_place.y, o->prev_place.z - 4096 };
    FixedVec b = { o->place.x, o->place.y, o->place.z };
    int32_t distance = 0;
    FixedVec normal = {};
    if (!DevSupportHit(o->support, &a, &b, &distance, &normal) || distance >= 1024) return 0;
    return dev_SlopePushNormal(o, &normal);
}

// ---- planted charges ----

static void LaunchAt(Dcb* o, int32_t ammo)
{
    if (ammo < 0) return;
    Orient place = o->place;
    RoundLaunch l = {};
    l.launchPoint = &place;
    l.shooter = o->link;
    l.ammo = ammo;
    l.weapon = round_NoSpread();
    l.lastHitKind = o->last_hit_kind;
    round_Create(&l);
}

// Ends a charge that has gone off. The network notice goes out while the object still exists;
// callers must not use it afterwards.
static void Finish(Dcb* o)
{
    if (LocalServer && NetGame && WorldHook.sendObjectDestroy) WorldHook.sendObjectDestroy(o, 0);
    dcb_Remove(o);
}

void dev_SatchelEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    // The host decides by hit points whatever the event is; a client goes off only when told of
    // the destruction, so both explode from the host's decision.
    bool go = LocalServer ? o->hit_points < 1 : event == DCBEV_DESTROYED;
    if (!go) return;
    int32_t boom = NamedAmmo("satchelboom");
    LaunchAt(o, boom);
    PlayEffect(boom >= 0 ? &AmmoDefs[boom] : nullptr, SURF_OBJ, o, IMPACT_BLAST);
    Finish(o);
}

// Trigger of a planted claymore: a person of another side (any side with game
// option 0x8000) in range and inside the half slice before it whom a ray from
// 0.3 above the claymore reaches; or a moving vehicle of another side there.
static bool InSlice(const Dcb* c, const Dcb* t, int32_t range, uint32_t half)
{
    int64_t dx = (int64_t)t->place.x - c->place.x, dy = (int64_t)t->place.y - c->place.y;
    int64_t dz = (int64_t)t->place.z - c->place.z;
    double d = std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
    if (d > range) return false;
    BinAngle bearing = dev_Angle((double)dy, (double)dx);
    // The difference wraps as a signed angle and so takes the short way round: bearing 350 against
    // yaw 10 gives -20 degrees. Negating it in 64 bits keeps exactly half a turn from overflowing.
    // Height counts in the distance but not in the angle.
    int32_t off = (int32_t)(bearing - c->place.yaw);
    uint32_t a = off < 0 ? (uint32_t)(-(int64_t)off) : (uint32_t)off;
    return a <= half;
}

static bool ClaymoreTriggered(Dcb* c)
{
    AmmoDef* d = AmmoOf(c);
    bool anySide = (GameOptionFlags & 0x8000) != 0;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb* p = &OItems[i];
        if (p->type_index == 0 || (p->flags & (DCB_INACTIVE | DCB_NOT_ALIVE))) continue;
        if (!anySide && p->side == c->side) continue;
        if (!InSlice(c, p, d->kz_minradius, d->kz_pieslice)) continue;
        FixedVec from = { c->place.x, c->place.y, c->place.z + 19660 };
        FixedVec to;
        dcb_GetAimPoint(&to, p);
        if (coll_LineOfSight(c, p, &from, &to, 0)) return true;
    }
    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        Dcb* v = &MItems[i];
        if (v->type_index == 0 || !v->def || v->def->kind != 1 || v->side == c->side) continue;
        double s = std::sqrt((double)v->velocity.x * v->velocity.x + (double)v->velocity.y * v->velocity.y
            + (double)v->velocity.z * v->velocity.z);
        // 6552 is about 0.1 unit per tick, or 6.2 units a second; slower vehicles pass. No line of
        // sight is asked for here, and game option 0x8000 has no effect on vehicles.
        if (s > 6552 && InSlice(c, v, d->kz_minradius, d->kz_pieslice)) return true;
    }
    return false;
}

void dev_ClaymoreEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    bool go = LocalServer ? (ClaymoreTriggered(o) || o->hit_points < 1) : event == DCBEV_DESTROYED;
    if (!go) return;
    LaunchAt(o, NamedAmmo("claymoreshrapnel"));
    int32_t zone = NamedAmmo("claymorekillzone");
    LaunchAt(o, zone);
    // The effect comes from the kill zone's row, not from the shrapnel's.
    PlayEffect(zone >= 0 ? &AmmoDefs[zone] : nullptr, SURF_OBJ, o, IMPACT_BLAST);
    Finish(o);
}

// Takes away both kinds of charge without setting them off, since their event handlers are not
// called.
void objclass_RemoveOwnedCharges(Dcb* owner)
{
    if (!owner || !MItems) return;
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].link == owner && dev_IsCharge(&MItems[i])) server_RemoveObject(&MItems[i]);
}

// Only marks the satchels: the explosion follows when dev_SatchelEvent next runs on the host and
// finds hit points below 1. Claymores are left alone.
void dev_DetonateSatchels(Dcb* owner)
{
    if (!owner || !MItems) return;
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].link == owner && IsSatchel(&MItems[i])) MItems[i].hit_points = -1;
}

int32_t dev_SatchelInArea(const MissionArea* area)
{
    if (!area || !MItems) return 0;
    for (int32_t i = 0; i < MItemCount; i++) {
        const Dcb* m = &MItems[i];
        if (IsSatchel(m) && world_PointInArea(area, m->place.x, m->place.y, m->place.z)) return 1;
    }
    return 0;
}

// ---- the planting message ----

void dev_WritePlant(const PlantMessage* m, uint8_t out[PLANT_MSG_SIZE])
{
    le_PutU16(out + 0, m->itemType);
    le_PutU16(out + 2, m->owner);
    le_PutU16(out + 4, m->friendlyType);
    le_PutU16(out + 6, m->foeType);
    le_PutU16(out + 8, m->slot);
    le_PutU16(out + 10, m->support);
    le_PutU32(out + 12, (uint32_t)m->x);
    le_PutU32(out + 16, (uint32_t)m->y);
    le_PutU32(out + 20, (uint32_t)m->z);
    le_PutU16(out + 24, (uint16_t)m->yaw);
    le_PutU16(out + 26, (uint16_t)m->pitch);
    le_PutU16(out + 28, (uint16_t)m->roll);
    le_PutU16(out + 30, 0);
}

// Checks the length only; longer bodies are accepted and the rest ignored. The values may still be
// out of range, so dev_CheckPlant has to pass before any of them is used as an index.
int32_t dev_ReadPlant(const uint8_t* body, int32_t length, PlantMessage* m)
{
    if (!body || !m || length < PLANT_MSG_SIZE) return -1;
    ByteReader r = br_Make(body, (size_t)length);
    m->itemType = br_U16(&r);
    m->owner = br_U16(&r);
    m->friendlyType = br_U16(&r);
    m->foeType = br_U16(&r);
    m->slot = br_U16(&r);
    m->support = br_U16(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->yaw = br_I16(&r);
    m->pitch = br_I16(&r);
    m->roll = br_I16(&r);
    return r.bad ? -1 : 0;
}

static bool TypeOk(uint16_t t, bool zeroOk, int32_t itemTypes)
{
    if (t == 0) return zeroOk;
    return t < itemTypes;
}

// Returns 0 and a null reason when the message can be used, otherwise -1 and the first reason
// found. Owner and support may equal DCB_TOTAL because they travel plus one. A slot of 0 becomes
// -1 and fails the range test, and a charge can't be its own support.
int32_t dev_CheckPlant(const PlantMessage* m, int32_t itemTypes, const char** why)
{
    const char* w = nullptr;
    int32_t slot = (int32_t)m->slot - 1;
    if (slot < DCB_FIRST_MITEM || slot >= DCB_FIRST_MITEM + DCB_MITEMS)
        w = "slot not a moving item";
    else if (!TypeOk(m->itemType, false, itemTypes))
        w = "bad item type";
    else if (!TypeOk(m->friendlyType, true, itemTypes) || !TypeOk(m->foeType, true, itemTypes))
        w = "bad round item type";
    else if (m->owner > DCB_TOTAL || m->support > DCB_TOTAL || (m->support != 0 && m->support == m->slot))
        w = "bad owner or support";
    if (why) *why = w;
    return w ? -1 : 0;
}

static void PlaceFromMessage(Dcb* item, const PlantMessage* m, Dcb* support)
{
    item->support = support;
    item->move_fn = support ? move_FollowSupport : nullptr;
    item->place.x = m->x;
    item->place.y = m->y;
    item->place.z = m->z;
    // Goes through uint16_t so that a negative angle keeps its bit pattern: -16384 becomes 0xC000
    // and then 0xC0000000.
    item->place.yaw = (BinAngle)(uint16_t)m->yaw << 16;
    item->place.pitch = (BinAngle)(uint16_t)m->pitch << 16;
    item->place.roll = (BinAngle)(uint16_t)m->roll << 16;
    // With both places equal, no movement from an earlier place is left over.
    item->prev_place = item->place;
    item->velocity = FixedVec { 0, 0, 0 };
    move_BuildTransform(item);
}

int32_t dev_OnPlantMessage(const uint8_t* body, int32_t length)
{
    PlantMessage m;
    // Stands if the read fails. A passed check sets it to null, so a null reason in the log line
    // means that only the item pool was absent.
    const char* why = "short message";
    if (dev_ReadPlant(body, length, &m) != 0 || dev_CheckPlant(&m, ItemDefCount, &why) != 0 || !MItems) {
        sys_ErrLogF("planting message dropped: %s", why ? why : "no world");
        return -1;
    }
    Dcb* item = dcb_ByNetIndex(m.slot - 1);
    Dcb* owner = m.owner ? dcb_ByNetIndex(m.owner - 1) : nullptr;
    Dcb* support = m.support ? dcb_ByNetIndex(m.support - 1) : nullptr;
    bool matched = false;
    Dcb* pool = round_GetPool();
    for (int32_t slot = 0; slot < ROUND_TABLE; slot++) {
        Dcb* r = &pool[slot];
        if (!round_IsLive(r)) continue;
        bool mine = (m.friendlyType && r->type_index == m.friendlyType)
            || (m.foeType && r->type_index == m.foeType && r->link == owner);
        if (!mine) continue;
        r->support = support;
        // Cleared before the copy below, so neither the round nor the item made from it asks to be
        // planted again.
        round_PlantWord(r) = 0;
        if (r->type_index) {
            *item = *r;
            item->removed_index = 0;
            SetUpModel(item);
        }
        round_Flags(r) &= ~ROUND_NOAGE;
        r->think_timer = 1;
        PlaceFromMessage(item, &m, support);
        matched = true;
    }
    // With no flying round to take over, the item is built from its type alone. The definition
    // must be bound before SetUpModel, which takes the models from it.
    if (!matched) {
        memset(item, 0, sizeof *item);
        item->type_index = m.itemType;
        dcb_BindItemDef(item);
        SetUpModel(item);
        item->link = owner;
        round_PlantWord(item) = 0;
        PlaceFromMessage(item, &m, support);
    }
    // The slot number already carries its plus one, so the difference is a count: the first moving
    // item gives 1. The count is only ever raised, so that loops over MItems reach the new item.
    int32_t used = m.slot - DCB_FIRST_MITEM;
    if (MItemCount < used) MItemCount = used;
    return 0;
}
