/*
 * Decides when an AI vehicle in combat shoots and along which aim, and steers helicopters and
 * planes while they fight. Each think of the helicopter state advances the brain's clocks first,
 * because weapon readiness is read from them, and then offers the think to the special fire modes
 * and to the target steps; either one ends the think by returning 1. What remains is steering by
 * route, attack run or flight, followed by a fresh shot if the target lies in the field of view.
 * An aimed shot is prepared, scattered, launched and followed by its after-shot rules, and the
 * weapon it leaves in last_weapon is the one fired on between housekeeping thinks. The ground flag
 * lets the firing steps serve ground vehicles too.
 */
#include "ai/aivcombat.h"

#include <cstdlib>

#include "ai/aiveh.h"
#include "ai/aivbrain.h"
#include "ai/aivtarget.h"
#include "core/rand.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/world.h"

int32_t AivehTurnSideCounter = -1;

// Turns are BinAngles with 2^32 to the full circle, so the quarter and half turn sit just under
// the exact value and stay positive as int32_t. Distances are 16.16.
enum : int32_t
{
    QUARTER_TURN = 0x3FFFFFC0,
    PLANE_TURN = 0x18E38E20, // 35 degrees
    HALF_TURN_FLEE = 0x7FFFFF80,
    THREE_UNITS = 0x30000,
    FIVE_UNITS = 0x50000,
    FIFTY_UNITS = 0x320000,
    // Updates a target is kept before the choice is made again; the counter has to exceed this,
    // and it grows by whole housekeeping steps.
    REEVALUATE = 248,
    FACING = 64, // 256ths: a quarter turn either way
};

// Takes one housekeeping step off a timer. A remainder of a step or less goes straight to 0, so a
// timer lowered here does not turn negative.
static int32_t Less16(int32_t v)
{
    return v > AIVEH_HOUSEKEEPING ? v - AIVEH_HOUSEKEEPING : 0;
}

static const AiWeaponDef& Weapon(const AiVehicleBrain* b, int32_t secondary)
{
    return secondary ? b->def->secondary : b->def->primary;
}

// Returns a reference so that aiveh_Launch can take the round from the right counter.
static int32_t& Ammo(AiVehicleBrain* b, int32_t secondary)
{
    return secondary ? b->secondary_ammo : b->primary_ammo;
}

// Updates since the weapon last fired, unpacked from its half of the shared word.
static int32_t Reload(const AiVehicleBrain* b, int32_t secondary)
{
    return (int32_t)(secondary ? b->reload >> 16 : b->reload & 0xFFFF);
}

static const AiNodeList& Nodes(const AiVehicleBrain* b, int32_t secondary)
{
    return secondary ? b->secondary_nodes : b->primary_nodes;
}

// Ready needs a round left and at least rate updates since the last shot. With a rate of 40, a
// count of 39 is refused and 40 passes.
static bool Ready(const AiVehicleBrain* b, int32_t secondary)
{
    return (secondary ? b->secondary_ammo : b->primary_ammo) > 0
        && Reload(b, secondary) >= Weapon(b, secondary).rate;
}

// Fires without testing readiness, so callers ask Prepare or Ready first. Only the fired weapon's
// half of the reload word goes back to 0: from 0x00280014 a primary shot leaves 0x00280000, and
// the secondary goes on reloading undisturbed.
void aiveh_Launch(Dcb* o, const Orient* L, int32_t secondary)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    int32_t& ammo = Ammo(b, secondary);
    if (ammo > 0) ammo--;
    wpn_LaunchAmmo(L, o, Weapon(b, secondary).weapon);
    b->reload = secondary ? b->reload & 0xFFFF : b->reload & 0xFFFF0000u;
}

static int32_t Deflection(int32_t r)
{
    const int32_t a = (int32_t)((double)r * 8947848.0);
    return (math_Random3() & 1) ? a : -a;
}

// Yaw and pitch are drawn separately, each from 0 to span - 1 steps. Skill 0 gives a span of 6 and
// up to 3.75 degrees, skill 4 a span of 2 and at most 0.75. From skill 5 up the span is held at 1,
// which means no scatter and also keeps the remainder from dividing by 0.
void aiveh_Scatter(const AiVehicleBrain* b, Orient* L)
{
    int32_t span = 6 - b->aim_skill;
    if (span < 1) span = 1;
    L->yaw += (uint32_t)Deflection((int32_t)((uint32_t)math_Random3() % (uint32_t)span));
    L->pitch += (uint32_t)Deflection((int32_t)((uint32_t)math_Random3() % (uint32_t)span));
}

// Keeps the aim relative to the vehicle so that a locked burst can rebuild it from a later
// placement. The position offsets lie along the world axes and do not turn with the vehicle, while
// the angles do. Angle differences are taken unsigned and wrap, so adding them back gives the same
// direction across the zero angle.
static void StoreAim(const Dcb* o, AiVehicleBrain* b, const Orient* L, int32_t secondary)
{
    int32_t* a = b->aim_offsets[secondary ? 1 : 0];
    a[0] = L->x - o->place.x;
    a[1] = L->y - o->place.y;
    a[2] = L->z - o->place.z;
    a[3] = (int32_t)(L->yaw - o->place.yaw);
    a[4] = (int32_t)(L->pitch - o->place.pitch);
    a[5] = (int32_t)(L->roll - o->place.roll);
}

// AICF_ATEAM wins when both flags are set. This can leave b->target null, so code that runs after
// a shot must test the target again before using it.
static void AfterShot(Dcb* o, AiVehicleBrain* b)
{
    const int32_t flags = b->def->combat_flags;
    if (flags & AICF_ATEAM) {
        // Walking fire: the aim point creeps along the line of fire and
        // starts again behind the target once it is past.
        b->shot_height_offset += AIVEH_WALK_STEP;
        if (b->shot_height_offset > THREE_UNITS) {
            b->shot_height_offset = -THREE_UNITS;
            // Through the setter, so that the target's count of vehicles
            // aiming at it goes down with the link.
            aiveh_SetTarget(o, nullptr);
        }
    } else if (flags & AICF_ATEAM_LOCK) {
        // Any value from 1 up starts the burst clock; aiveh_CombatClocks leaves a timer of 0 at 0.
        b->lock_timer = 1;
    }
}

// AivehShotHeight is one global for all vehicles and keeps the value of whichever wrote it last,
// so it is set for this brain right before each aiveh_FireWeapon call.
static void SetShotHeight(const AiVehicleBrain* b)
{
    const int32_t flags = b->def->combat_flags;
    AivehShotHeight = (flags & AICF_ATEAM) ? b->shot_height_offset : (flags & AICF_ATEAM_LOCK) ? -THREE_UNITS : 0;
}

// A shot of the weapon prepared when it is ready (rounds left, reloaded):
// 1 with the launch placement in *L; *refused when the weapon was ready but
// had no shot.
static bool Prepare(Dcb* o, AiVehicleBrain* b, int32_t secondary, int32_t followUp, int ground, Orient* L,
    bool* refused)
{
    // A weapon that is out of rounds or still reloading returns false with refused left false.
    // Callers use the difference: reloading lets a burst go on, a refusal silences it.
    if (refused) *refused = false;
    if (!Ready(b, secondary)) return false;
    *L = o->place;
    if (ground && followUp && !secondary) L->pitch = 0;
    const AiNodeList& n = Nodes(b, secondary);
    SetShotHeight(b);
    if (aiveh_FireWeapon(o, L, n.count, n.node, &Weapon(b, secondary), Ammo(b, secondary), followUp)) return true;
    if (refused) *refused = true;
    return false;
}

// One aimed shot: scatter, launch and the after-shot rules.
static bool TryFire(Dcb* o, AiVehicleBrain* b, int32_t secondary, int32_t followUp, int ground, bool* refused)
{
    Orient L;
    if (!Prepare(o, b, secondary, followUp, ground, &L, refused)) return false;
    // Stored before the scatter, so the locked burst repeats the true aim and not one shot's
    // random error.
    if (b->def->combat_flags & AICF_ATEAM_LOCK) StoreAim(o, b, &L, secondary);
    // The best gunner's cannon does not scatter on a helicopter; rockets and
    // every ground gun do.
    if (secondary || ground || b->aim_skill != 4) aiveh_Scatter(b, &L);
    aiveh_Launch(o, &L, secondary);
    AfterShot(o, b);
    if (!secondary) b->fire_byte |= AIVEH_FIRE_PRIMARY;
    return true;
}

// Clearing last_weapon as well ends the burst: aiveh_ContinuedFire then only turns the turret, and
// a locked burst stays silent.
static void HoldFire(AiVehicleBrain* b)
{
    b->fire_byte = 0;
    b->last_weapon = 0;
}

// Primary, else secondary; the weapon that fired is the last weapon.
static void FireEither(Dcb* o, AiVehicleBrain* b, int ground)
{
    // The secondary is tried only when the primary gave no shot, so one call launches at most one
    // round.
    if (TryFire(o, b, 0, 0, ground, nullptr))
        b->last_weapon = 1;
    else if (TryFire(o, b, 1, 0, ground, nullptr))
        b->last_weapon = 2;
    else
        HoldFire(b);
}

static void RouteStep(AiVehicleBrain* b, int ground)
{
    if (ground)
        aiveh_GroundFollowOrder(b);
    else
        aiveh_HeloFollowOrder(b);
}

// Returns 1 when a special mode has used up the think; the caller must then neither steer nor fire
// any further. An AICF_RC_FIRE vehicle ends here on every think, while an AICF_ATEAM_LOCK vehicle
// does so only while its burst timer runs.
int aiveh_CombatSpecialFire(Dcb* o, int ground, int housekeeping)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return 0;
    const int32_t flags = b->def->combat_flags;
    if (flags & AICF_RC_FIRE) {
        if (b->forced_combat) {
            // Holding the timer at 0 keeps the vehicle in combat for as long as the mission forces
            // it. Once the force is gone the timer climbs to AIVEH_GIVE_UP and the default state
            // is asked for.
            b->pursuit_timer = 0;
            // Fire at will on the mission's word: no scatter, no walking.
            Orient L;
            if (!b->weapons_dry) {
                if (Prepare(o, b, 0, 0, ground, &L, nullptr)) {
                    aiveh_Launch(o, &L, 0);
                    b->last_weapon = 1;
                    b->fire_byte |= AIVEH_FIRE_PRIMARY;
                } else if (Prepare(o, b, 1, 0, ground, &L, nullptr)) {
                    aiveh_Launch(o, &L, 1);
                    b->last_weapon = 2;
                } else {
                    HoldFire(b);
                }
            }
        } else {
            b->fire_byte = 0;
            if (b->pursuit_timer >= AIVEH_GIVE_UP) b->next_state = b->default_state;
        }
        if (housekeeping) {
            // In this mode no target is kept from one housekeeping step to the next.
            aiveh_SetTarget(o, nullptr);
            if (flags & AICF_FOLLOW_WP) RouteStep(b, ground);
        }
        return 1;
    }
    if ((flags & AICF_ATEAM_LOCK) && b->lock_timer > 0) {
        const int32_t w = b->last_weapon;
        if (w == 0 || b->weapons_dry) {
            b->fire_byte = 0;
        } else {
            const int32_t sec = w == 2;
            const int32_t rate = Weapon(b, sec).rate;
            if (Ready(b, sec)) {
                // The burst keeps to the last shot's aim whatever the target does.
                const int32_t* a = b->aim_offsets[sec];
                Orient L = o->place;
                L.x += a[0];
                L.y += a[1];
                L.z += a[2];
                L.yaw += (uint32_t)a[3];
                L.pitch += (uint32_t)a[4];
                L.roll += (uint32_t)a[5];
                // Launched directly, without scatter or AfterShot, so the shots of a burst do not
                // restart its timer and it runs out on time.
                aiveh_Launch(o, &L, sec);
                if (!sec) b->fire_byte |= AIVEH_FIRE_PRIMARY;
            } else if (Reload(b, sec) >= rate * 3 / 4) {
                b->fire_byte = 0;
            }
        }
        if (housekeeping && (flags & AICF_FOLLOW_WP)) RouteStep(b, ground);
        return 1;
    }
    return 0;
}

// Runs on the thinks between housekeeping steps and goes on with the weapon that last fired. While
// that weapon reloads fire_byte is left alone; it is cleared only when a ready weapon gets no
// shot. last_weapon survives the refusal, so the next think tries again.
void aiveh_ContinuedFire(Dcb* o, int ground)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !b->target) return;
    if (b->last_weapon == 1 || b->last_weapon == 2) {
        const int32_t sec = b->last_weapon == 2;
        bool refused = false;
        TryFire(o, b, sec, 1, ground, &refused);
        if (refused) b->fire_byte = 0;
        return;
    }
    // No burst running: the turret follows the target without firing.
    const int32_t sec = (b->def->primary.flags & AIWF_TURRET) ? 0 : (b->def->secondary.flags & AIWF_TURRET) ? 1 : -1;
    if (sec >= 0) {
        Orient L = o->place;
        const AiNodeList& n = Nodes(b, sec);
        SetShotHeight(b);
        // Nothing is launched here, so no round or reload time is spent. The placement is kept
        // only for AICF_ATEAM_LOCK, and otherwise dropped.
        if (aiveh_FireWeapon(o, &L, n.count, n.node, &Weapon(b, sec), Ammo(b, sec), 1)
            && (b->def->combat_flags & AICF_ATEAM_LOCK))
            StoreAim(o, b, &L, sec);
    }
    b->fire_byte = 0;
}

// Opens fire when the target's bearing is within half the view field to either side. A target
// outside it changes nothing, so a burst already running is not cut off here.
void aiveh_ConeFire(Dcb* o, int ground)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !b->target) return;
    const Dcb* t = b->target;
    const int32_t bearing = aiveh_Bearing(t->place.x - o->place.x, t->place.y - o->place.y);
    const uint32_t rel = (uint32_t)aiveh_Off256((uint32_t)bearing, o->place.yaw);
    // The forced bit and the | 2 below keep the limit at 1 or more, even for a field of 0. A field
    // with top byte 0x40 becomes 0x41, then 0x43, and halves to 33, about 46 degrees to each side.
    // With top byte 0x80 the ground limit is 65, while the signed reading gives -63, which is huge
    // once unsigned and lets all bearings through.
    const uint32_t view = (uint32_t)b->def->view_fov | 0x1000000u;
    // A helicopter reads the field's top byte as signed, so that a field of
    // half a turn or more lets every bearing pass.
    const int32_t top = ground ? (int32_t)(view >> 24) : ((int32_t)view >> 24);
    if (rel > (uint32_t)((top | 2) >> 1)) return;
    FireEither(o, b, ground);
}

// Must run once a think, before any firing step. Each reload half is masked by itself, so a carry
// out of the primary's count cannot spill into the secondary's. The burst timer counts from 1
// until it has passed AIVEH_LOCK_BURST, and the following call puts it back to 0.
void aiveh_CombatClocks(AiVehicleBrain* b)
{
    const int32_t ti = b->think_interval;
    const uint32_t step = (uint32_t)ti & 0xFFFF;
    b->reload = (((b->reload & 0xFFFF) + step) & 0xFFFF) | ((((b->reload >> 16) + step) & 0xFFFF) << 16);
    if ((b->def->combat_flags & AICF_ATEAM_LOCK) && b->lock_timer >= 1 && b->lock_timer <= AIVEH_LOCK_BURST)
        b->lock_timer += ti;
    else
        b->lock_timer = 0;
}

// Returns 1 when the think is finished and 0 when the caller should go on to steer and fire; after
// a 0 the target is set. With weapons left, the thinks between housekeeping steps end in
// aiveh_ContinuedFire, so new steering comes only with housekeeping. A dry vehicle passes on every
// think, as it has only its escape to steer.
int aiveh_CombatTargetSteps(Dcb* o, int ground, int housekeeping)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !b->target) return 1;
    if (b->target->hit_points <= 0) {
        aiveh_SetTarget(o, nullptr);
        return 1;
    }
    if (!housekeeping && !b->weapons_dry) {
        aiveh_ContinuedFire(o, ground);
        return 1;
    }
    // The target is known but the crew has not reacted yet: no shot, and only a route follower
    // goes on steering.
    if (b->reaction_timer > 0) {
        if (b->def->combat_flags & AICF_FOLLOW_WP) RouteStep(b, ground);
        return 1;
    }
    if (b->reeval_counter > REEVALUATE) {
        // Cleared before choosing, so a new choice waits the full time again even when the same
        // target comes back.
        b->reeval_counter = 0;
        aiveh_SetTarget(o, b->def->type == AIDEF_HELO ? aiveh_ChooseTarget(o) : aiveh_ChooseGroundTarget(o));
        if (!b->target) return 1;
    }
    return 0;
}

// ---- the helicopter's combat state ----

static bool Plane(const AiVehicleBrain* b)
{
    return b->def->subtype == AISUB_PLANE;
}

// Alternates between vehicles through the shared counter, so that they do not all circle the same
// way. From the initial -1 the first call reaches -2, which is even, and gives +1; the next
// reaches -3 and gives -1. A side once chosen is kept.
void aiveh_ChooseTurnSide(AiVehicleBrain* b)
{
    if (!b || b->turn_side != 0) return;
    AivehTurnSideCounter--;
    b->turn_side = (AivehTurnSideCounter & 1) ? -1 : 1;
}

void aiveh_HeloCombatEnter(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    aiveh_SetAlerts(o, AIALERT_RED);
    world_SetTeamAlarm(o->team);
    aiveh_NeighbourAlarm(o);
    b->steer.speed = b->combat_speed;
    b->side->word[0] = Plane(b) ? AIVEH_ATTACK_RUN_PLANE : AIVEH_ATTACK_RUN_HELO;
    aiveh_ChooseTurnSide(b);
    // Thinking on every update lets a burst fire as soon as its weapon is reloaded. The exit does
    // not put the interval back, so a state that needs another one sets it on entry.
    b->think_interval = 1;
}

void aiveh_HeloCombatExit(Dcb* o)
{
    if (AiVehicleBrain* b = aiveh_Brain(o)) {
        // The attack run's circling rate would otherwise carry over into the next state's
        // steering.
        b->steer.yaw_rate = 0;
        b->fire_byte = 0;
    }
}

static int32_t Tail(const AiVehicleBrain* b, int32_t i)
{
    return b->def->tail[i];
}

// Height of flight away: combat altitude and jitter over the floor, and at
// least the least height above the ground.
static int32_t FleeHeight(Dcb* o, const AiVehicleBrain* b, int32_t floor)
{
    int32_t h = floor + Tail(b, AIH_COMBAT_ALTITUDE) + b->height_jitter;
    const int32_t least = floor + Tail(b, AIH_MIN_AGL);
    (void)o;
    return h < least ? least : h;
}

// For a vehicle with a brain this is the ordered speed, which can be negative while it backs away;
// for anything else it is the horizontal speed, never negative.
static int32_t OwnSpeed(const Dcb* t)
{
    if (const AiVehicleBrain* tb = aiveh_Brain(t)) return tb->steer.speed;
    return math_FastDistance(std::abs(t->velocity.x), std::abs(t->velocity.y), 0);
}

// The end of both attack runs: the height within the band over the floor,
// the speed's size within the least and the combat speed (its sign kept),
// level flight at the combat climb.
static void RunTail(AiVehicleBrain* b, int32_t floor)
{
    AiSteering& s = b->steer;
    const int32_t least = floor + Tail(b, AIH_MIN_AGL);
    // The jitter is added on top of the upper limit, so aircraft held there still fly at different
    // heights. With the floor at 0 and a jitter of 7.0, a wanted height of 80.0 becomes 57.0.
    if (s.height < least)
        s.height = least;
    else if (s.height > floor + FIFTY_UNITS)
        s.height = floor + b->height_jitter + FIFTY_UNITS;
    const int32_t combat = b->combat_speed, minSpeed = Tail(b, AIH_MIN_SPEED);
    int32_t size = std::abs(s.speed);
    // The combat speed is applied last and wins should the least speed be larger. A speed of 0
    // comes out as plus the least speed.
    if (size < minSpeed) size = minSpeed;
    if (size > combat) size = combat;
    s.speed = s.speed < 0 ? -size : size;
    s.x = s.y = s.pitch = s.roll = 0;
    s.climb = Tail(b, AIH_COMBAT_CLIMB);
}

static int32_t AttackRun(Dcb* o, const AiVehicleBrain* b)
{
    return Plane(b) ? aiveh_PlaneAttackRun(o) : aiveh_HeloAttackRun(o);
}

// Writes only the steering, apart from the pursuit timer and giving up; the return value is 0 on
// every path. By distance it closes at combat speed outside the chase range, slows and circles
// inside it, and matches the target's speed when nearer than the least chase distance.
int32_t aiveh_HeloAttackRun(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return 0;
    AiSteering& s = b->steer;
    s.yaw_rate = 0;
    const int32_t combat = b->combat_speed;
    const int32_t climb = Tail(b, AIH_COMBAT_CLIMB);
    Dcb* t = b->target;
    if (!t) {
        if (b->weapons_dry) {
            s.speed = s.pitch = s.roll = 0;
            s.climb = (climb >> 1) * 3;
            s.x = o->place.x;
            s.y = o->place.y;
            s.height = aiveh_GroundLevel(o, FIVE_UNITS) + FIVE_UNITS;
            s.heading = (int32_t)(o->place.yaw + (uint32_t)HALF_TURN_FLEE);
            return 0;
        }
        const uint32_t yaw = o->place.yaw;
        // A patrol turn: a quarter turn one way, straight, then the other way.
        s.heading = (int32_t)(b->pursuit_timer <= 124 ? yaw + (uint32_t)QUARTER_TURN
                : b->pursuit_timer <= 310              ? yaw
                                                       : yaw - (uint32_t)QUARTER_TURN);
        s.speed = b->patrol_speed;
        s.climb = Tail(b, AIH_PATROL_CLIMB);
        return 0;
    }
    const int32_t dx = t->place.x - o->place.x, dy = t->place.y - o->place.y;
    const int32_t bearing = aiveh_Bearing(dx, dy);
    const int32_t rel = aiveh_Off256((uint32_t)bearing, o->place.yaw);
    const int32_t relT = aiveh_Off256((uint32_t)aiveh_Bearing(-dx, -dy), t->place.yaw);
    const int32_t floor = aiveh_FlightFloor(o);
    s.heading = bearing;
    s.height = floor + Tail(b, AIH_COMBAT_ALTITUDE) + b->height_jitter;
    const int32_t d = math_FastDistance(std::abs(dx), std::abs(dy), 0);
    if (b->weapons_dry) {
        s.heading = (int32_t)((uint32_t)bearing + (uint32_t)HALF_TURN_FLEE);
        s.height = FleeHeight(o, b, floor);
        s.pitch = s.roll = 0;
        s.speed = combat;
        s.climb = climb;
        return 0;
    }
    const int32_t minChase = Tail(b, AIH_MIN_CHASE), maxChase = Tail(b, AIH_MAX_CHASE);
    if (d > b->def->radar_dist) {
        // The timer counts the time since the last firing solution. Inside radar distance it may
        // pass the limit without effect, but a target that then slips out of range is given up at
        // once.
        if (b->pursuit_timer > AIVEH_GIVE_UP) {
            b->next_state = b->default_state;
            aiveh_SetTarget(o, nullptr);
            return 0;
        }
    } else if (d < maxChase) {
        s.height = t->place.z + b->height_jitter;
        if (d < minChase) {
            s.speed = OwnSpeed(t);
            // Face to face too close: back away.
            if (rel <= FACING && relT <= FACING) s.speed = -s.speed;
            if (aiveh_InFiringSolution(o)) b->pursuit_timer = 0;
        } else {
            s.speed = combat / 4;
            const int32_t k = d - minChase;
            const int32_t ti = b->think_interval > 0 ? b->think_interval : 1;
            // Keeps one think's travel from overshooting the least chase distance. With 0x1000
            // left, an interval of 1 and a quarter speed of 0x2000, the speed drops to 0x1000;
            // RunTail may raise it again to the least speed. The product is taken in 64 bits so
            // that it cannot overflow.
            if ((int64_t)k < (int64_t)ti * s.speed) s.speed = k / ti;
            if (rel <= FACING && aiveh_InFiringSolution(o)) b->pursuit_timer = 0;
        }
        s.yaw_rate = b->turn_side * AIVEH_TURN_RATE_CIRCLE;
    } else {
        if (rel <= FACING && aiveh_InFiringSolution(o)) b->pursuit_timer = 0;
        s.speed = combat;
    }
    RunTail(b, floor);
    return 0;
}

// Unlike the helicopter's run it has no circling or backing away: a plane passes its target, flies
// straight on and comes round again.
int32_t aiveh_PlaneAttackRun(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return 0;
    AiSteering& s = b->steer;
    const uint32_t yaw = o->place.yaw;
    Dcb* t = b->target;
    if (!t) {
        // A wide patrol turn: 35 degrees one way, straight, the other way.
        s.heading = (int32_t)(b->pursuit_timer <= 310 ? yaw + (uint32_t)PLANE_TURN
                : b->pursuit_timer <= 620              ? yaw
                                                       : yaw - (uint32_t)PLANE_TURN);
        s.climb = Tail(b, AIH_PATROL_CLIMB);
        s.speed = b->patrol_speed;
        return 0;
    }
    const int32_t combat = b->combat_speed;
    const int32_t dx = t->place.x - o->place.x, dy = t->place.y - o->place.y;
    const int32_t bearing = aiveh_Bearing(dx, dy);
    // Past the target a plane flies on a while before it turns back.
    const bool past = aiveh_Off256((uint32_t)bearing, yaw) >= FACING;
    // The pursuit timer restarts with each firing solution ahead, so a plane that has just shot
    // and passed holds its course until the timer exceeds AIVEH_LOCK_BURST, then turns back.
    s.heading = past && b->pursuit_timer <= AIVEH_LOCK_BURST ? (int32_t)yaw : bearing;
    // Not measured from the floor as the helicopter's height is; RunTail brings it into the band
    // over the floor afterwards.
    s.height = Tail(b, AIH_COMBAT_ALTITUDE) + b->height_jitter;
    const int32_t floor = aiveh_FlightFloor(o);
    const int32_t d = math_FastDistance(std::abs(dx), std::abs(dy), 0);
    if (b->weapons_dry) {
        s.heading = (int32_t)((uint32_t)bearing + (uint32_t)HALF_TURN_FLEE);
        if (s.height < floor + Tail(b, AIH_MIN_AGL)) s.height = floor + Tail(b, AIH_MIN_AGL);
        s.pitch = s.roll = 0;
        s.speed = combat;
    } else if (d > b->def->radar_dist) {
        if (b->pursuit_timer > AIVEH_GIVE_UP_PLANE) {
            b->next_state = b->default_state;
            aiveh_SetTarget(o, nullptr);
            return 0;
        }
    } else {
        if (!past && aiveh_InFiringSolution(o)) b->pursuit_timer = 0;
        s.speed = combat;
        if (d < Tail(b, AIH_MAX_CHASE)) {
            s.height = t->place.z + b->height_jitter;
            if (d < Tail(b, AIH_MIN_CHASE)) {
                // This close it holds its course and does not chase a bearing that swings quickly.
                s.heading = (int32_t)yaw;
                if (!past) s.speed = OwnSpeed(t);
            }
        }
    }
    RunTail(b, floor);
    return 0;
}

static void HeloAcquire(Dcb* o, AiVehicleBrain* b, Dcb* t)
{
    aiveh_GroundAcquire(o, t, 0);
    // Set after the shared acquire step, so the helicopter state stands whatever that step asked
    // for. In combat already, this equals the current state and no change is pending.
    b->next_state = AIST_HELO_COMBAT;
}

void aiveh_HeloCombatUpdate(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    const AiDef* d = b->def;
    if (o->hit_points <= 0) {
        // Only posts the code; the state changes when the message is delivered. A wreck already
        // below ground level skips the dying state.
        aiveh_PostSelf(o, o->place.z < aiveh_GroundLevel(o, 0) ? AIMSG_DEAD : AIMSG_DYING, 0);
        return;
    }
    b->tick_gatherer += b->think_interval;
    aiveh_CombatClocks(b);
    // Timers and target choice move in housekeeping steps although the state thinks on every
    // update; only the weapon clocks follow each think.
    const bool housekeeping = b->tick_gatherer >= AIVEH_HOUSEKEEPING;
    if (housekeeping) {
        aiveh_FlareTimerStep(o, AIVEH_HOUSEKEEPING);
        b->pursuit_timer += AIVEH_HOUSEKEEPING;
        b->tick_gatherer = 0;
        b->reaction_timer = Less16(b->reaction_timer);
        b->flare_timer = Less16(b->flare_timer);
        b->reeval_counter += AIVEH_HOUSEKEEPING;
    }
    if (aiveh_CombatSpecialFire(o, 0, housekeeping)) return;
    AiSteering& s = b->steer;
    if (!b->target) {
        // Walking fire starts again from below for the next target.
        b->shot_height_offset = -THREE_UNITS;
        s.x = s.y = 0;
        const int32_t floor = aiveh_FlightFloor(o);
        s.height = floor + Tail(b, AIH_COMBAT_ALTITUDE) + b->height_jitter;
        s.pitch = s.roll = 0;
        s.speed = b->combat_speed;
        s.climb = Tail(b, AIH_COMBAT_CLIMB);
        if (d->combat_flags & AICF_FOLLOW_WP) {
            aiveh_HeloFollowOrder(b);
        } else if (d->combat_flags & AICF_FLEE) {
            s.heading = (int32_t)o->place.yaw;
            s.height = FleeHeight(o, b, floor);
        } else {
            AttackRun(o, b);
            if (Dcb* t = aiveh_ChooseTarget(o)) {
                HeloAcquire(o, b, t);
                // Leaving here matters: with the pursuit timer run out, the check below would drop
                // the new target and ask for the default state.
                return;
            }
        }
        if (b->pursuit_timer >= (Plane(b) ? AIVEH_GIVE_UP_PLANE : AIVEH_GIVE_UP)) {
            aiveh_SetTarget(o, nullptr);
            b->next_state = b->default_state;
        }
        return;
    }
    if (aiveh_CombatTargetSteps(o, 0, housekeeping)) return;
    if (d->combat_flags & AICF_FOLLOW_WP) {
        aiveh_HeloFollowOrder(b);
    } else if (!b->weapons_dry && !(d->combat_flags & AICF_FLEE)) {
        AttackRun(o, b);
    } else {
        const Dcb* t = b->target;
        s.heading = (int32_t)((uint32_t)aiveh_Bearing(t->place.x - o->place.x, t->place.y - o->place.y)
            + (uint32_t)HALF_TURN_FLEE);
        s.height = FleeHeight(o, b, aiveh_FlightFloor(o));
        s.speed = b->combat_speed;
        s.climb = Tail(b, AIH_COMBAT_CLIMB);
    }
    // The attack run may have given the target up just above, so it is tested again.
    if (b->target) aiveh_ConeFire(o, 0);
}

int aiveh_HeloCombatMessages(Dcb* o, const AiMessage* m)
{
    // A hit can break off the attack, as the shared handler is given the evade state for it. The
    // dying and dead states answer the two codes aiveh_HeloCombatUpdate posts.
    return aiveh_StateMessages(o, m, AIST_HELO_EVADE, AIST_HELO_DYING, AIST_HELO_DEAD);
}
