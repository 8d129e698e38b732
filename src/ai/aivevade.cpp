// The helicopter's evasion: the table of manoeuvres an attacked helicopter
// flies (break, break and turn back, run, hover and face, climb) and the
// state that picks one by where its threat is and ends in combat or in its
// default state. The side record's words: 0 the manoeuvre's code, 1 its last
// result, 2 its elapsed ticks, 3 the side flag taken when it began.
#include "ai/aivevade.h"

#include "ai/aivbrain.h"
#include "ai/aivcombat.h"
#include "ai/aivtarget.h"
#include "world/dcb.h"
#include "world/world.h"

namespace {

enum : int32_t
{
    // Angles spread one full turn over 32 bits, so 0x40000000 would be an exact quarter; this is
    // 64 units short of it.
    QUARTER = 0x3FFFFFC0,
    RUN_TURN = 0x7F49F420, // about 179 degrees
    SPIN = 0x7FFFFFFF,
    FIVE = 0x50000,
    W_CODE = 0,
    W_RESULT = 1,
    W_ELAPSED = 2,
    W_SIDE = 3,
};

bool IsPlane(const AiVehicleBrain* b)
{
    return b->def->subtype == AISUB_PLANE;
}

bool NoAction(const AiVehicleBrain* b)
{
    return (b->def->combat_flags & AICF_NO_ACTION) != 0;
}

// Where an evasion ends: the default state for a vehicle that never fights,
// else combat.
int32_t After(const AiVehicleBrain* b)
{
    // A vehicle that never fights must not be sent to combat, so each ending that is not combat
    // outright goes through here.
    return NoAction(b) ? b->default_state : AIST_HELO_COMBAT;
}

int32_t Sat(int64_t v)
{
    // Height sums are made in 64 bits and clamped here, so a sum past the 32-bit range sticks at
    // the limit instead of changing sign.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// A manoeuvre over: hover and face from now on, and "ended".
int32_t Ended(AiVehicleBrain* b)
{
    // The finished code is replaced so that a further call, if the state stays, hovers from a
    // fresh count. The 0 returned is what lets aiveh_HeloEvadeUpdate leave the state.
    b->side->word[W_CODE] = AIEVADE_HOVER;
    b->side->word[W_ELAPSED] = 0;
    return 0;
}

void Common(AiVehicleBrain* b, bool climb)
{
    b->steer.pitch = b->steer.roll = 0;
    if (!climb) {
        // One and a half times the combat climb: 0x1000 gives 0x800 * 3 = 0x1800. Halving first
        // drops an odd lowest bit.
        b->steer.climb = Sat((int64_t)(b->def->tail[AIH_COMBAT_CLIMB] >> 1) * 3);
        b->steer.yaw_rate = 0;
    }
}

// A missing target taken from the attacker or a fresh choice.
void CompleteTarget(Dcb* o, AiVehicleBrain* b)
{
    // The attacker is preferred to a search, and a target already held is kept.
    if (b->target || NoAction(b)) return;
    Dcb* t = b->attacker ? b->attacker : aiveh_ChooseTarget(o);
    if (t) aiveh_SetTarget(o, t);
}

void Face(Dcb* o, AiVehicleBrain* b)
{
    // With no target the heading already set stands; HoverAndFace relies on this to keep its
    // search turn.
    if (const Dcb* t = b->target)
        b->steer.heading = aiveh_Bearing(t->place.x - o->place.x, t->place.y - o->place.y);
}

int32_t LowFloor(Dcb* o)
{
    return Sat((int64_t)aiveh_FlightFloor(o) + FIVE);
}

// The heading is not written here: it was fixed by aiveh_HeloEvadeEnter and is simply held. With a
// think interval of 16 the calls at 0 to 240 steer, and the one that finds 256 ends it.
int32_t Break(Dcb* o, AiVehicleBrain* b)
{
    Common(b, false);
    if (b->side->word[W_ELAPSED] >= 248) return Ended(b);
    b->steer.height = LowFloor(o);
    b->side->word[W_ELAPSED] += b->think_interval;
    return 1;
}

int32_t BreakAndTurnBack(Dcb* o, AiVehicleBrain* b)
{
    Common(b, false);
    b->steer.speed = b->combat_speed;
    int32_t& elapsed = b->side->word[W_ELAPSED];
    if (elapsed >= 372) return Ended(b);
    b->steer.height = LowFloor(o);
    if (elapsed >= 186) {
        // From 186 on the heading is refreshed on each call, so it follows a moving threat.
        CompleteTarget(o, b);
        Face(o, b);
    } else if (elapsed + b->think_interval >= 186) {
        // The last call of the break: the further quarter turn back.
        const uint32_t q = (uint32_t)QUARTER;
        // This undoes the first turn: side 1 began at yaw minus QUARTER, so adding it returns to
        // the entry yaw, and side 0 is the reverse. At an interval of 16 it happens in the call at
        // 176, since 176 + 16 reaches 186. Unsigned sums wrap cleanly past a full turn.
        b->steer.heading = (int32_t)((uint32_t)b->steer.heading + (b->side->word[W_SIDE] ? q : 0u - q));
    }
    elapsed += b->think_interval;
    return 1;
}

int32_t Run(Dcb* o, AiVehicleBrain* b)
{
    Common(b, false);
    if (b->side->word[W_ELAPSED] >= 434) return Ended(b);
    b->steer.height = LowFloor(o);
    b->side->word[W_ELAPSED] += b->think_interval;
    return 1;
}

int32_t HoverAndFace(Dcb* o, AiVehicleBrain* b)
{
    Common(b, false);
    b->steer.speed = 0;
    int32_t& elapsed = b->side->word[W_ELAPSED];
    if (elapsed > 744) {
        b->next_state = After(b);
        return 0;
    }
    // Taking the present position anew on each call lets the hover point drift with the helicopter
    // instead of pulling it back.
    b->steer.x = o->place.x;
    b->steer.y = o->place.y;
    b->steer.height = Sat((int64_t)aiveh_GroundLevel(o, FIVE) + FIVE);
    const bool armed = !b->weapons_dry;
    if (armed) {
        // The heading is set almost half a turn ahead of the current yaw every time, so it is not
        // reached and the helicopter keeps turning until Face finds it a target.
        b->steer.heading = (int32_t)(o->place.yaw + (uint32_t)SPIN);
        b->steer.yaw_rate = 0;
    } else {
        b->steer.heading = (int32_t)o->place.yaw;
        b->steer.yaw_rate = b->turn_side * 0x4000;
    }
    CompleteTarget(o, b);
    if (armed && b->target && !NoAction(b)) {
        Face(o, b);
        // An armed helicopter with a target leaves early for combat: at an interval of 16, at 384
        // rather than at 752, the first count above 744.
        if (elapsed > 372) {
            b->next_state = AIST_HELO_COMBAT;
            return 0;
        }
    }
    elapsed += b->think_interval;
    return 1;
}

int32_t Climb(Dcb* o, AiVehicleBrain* b)
{
    Common(b, true);
    b->steer.speed = b->combat_speed;
    b->steer.climb = b->def->tail[AIH_COMBAT_CLIMB];
    // Unlike the low manoeuvres this height has no terrain in it; the minimum applied at the end
    // of aiveh_HeloEvadeUpdate keeps it above the ground.
    b->steer.height = Sat((int64_t)b->def->tail[AIH_COMBAT_ALTITUDE] + b->height_jitter);
    b->steer.heading = (int32_t)o->place.yaw;
    int32_t& elapsed = b->side->word[W_ELAPSED];
    if (elapsed > 496) {
        b->next_state = After(b);
        return 0;
    }
    elapsed += b->think_interval;
    return 1;
}

// The placeholders of the table: nothing, and over at once.
int32_t Nothing(Dcb*, AiVehicleBrain*)
{
    return 0;
}

int32_t HeloRun(Dcb* o, AiVehicleBrain*)
{
    return aiveh_HeloAttackRun(o);
}

int32_t PlaneRun(Dcb* o, AiVehicleBrain*)
{
    return aiveh_PlaneAttackRun(o);
}

struct EvadeManeuverEntry
{
    int32_t code;
    int32_t (*fn)(Dcb* object, AiVehicleBrain* brain);
};

// aiveh_RunManeuver takes the first row whose code matches, so codes must stay distinct or the
// later row is unreachable.
const EvadeManeuverEntry Maneuvers[] = {
    { AIEVADE_BREAK, Break },
    { AIEVADE_BREAK_TURN, BreakAndTurnBack },
    { AIEVADE_RUN, Run },
    { AIEVADE_HOVER, HoverAndFace },
    { AIEVADE_CLIMB, Climb },
    { AIVEH_ATTACK_RUN_HELO, HeloRun },
    { 0x10001, Nothing },
    { 0x10002, Nothing },
    { 0x10003, Nothing },
    { 0x10004, Nothing },
    { AIVEH_ATTACK_RUN_PLANE, PlaneRun },
};

// Another state's enter run at once from the evasion's enter.
void Redirect(Dcb* o, AiVehicleBrain* b, int32_t state)
{
    // Written before the enter runs, so that an enter which picks yet another state has the last
    // word.
    b->next_state = state;
    if (AiStateHandlers[state].enter) AiStateHandlers[state].enter(o);
}

void Begin(AiVehicleBrain* b, int32_t code)
{
    // The side word is left alone; a caller that starts a turn must set it itself.
    b->side->word[W_CODE] = code;
    b->side->word[W_RESULT] = 0;
    b->side->word[W_ELAPSED] = 0;
}

} // namespace

int32_t aiveh_RunManeuver(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !b->side) return 0;
    // The row is chosen before it runs, so a manoeuvre may change the code word during its own
    // call, as Ended does.
    for (const EvadeManeuverEntry& e : Maneuvers)
        if (e.code == b->side->word[W_CODE]) return b->side->word[W_RESULT] = e.fn(o, b);
    // A code no row has (a damaged save): hover and face.
    Begin(b, AIEVADE_HOVER);
    return b->side->word[W_RESULT] = HoverAndFace(o, b);
}

void aiveh_HeloEvadeEnter(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !b->side) return;
    aiveh_Alarmed(o);
    b->steer.speed = b->combat_speed;
    if (!b->target && b->attacker) aiveh_SetTarget(o, b->attacker);
    const int32_t flags = b->def->evade_flags;
    // When both flags are set, following the route wins over fleeing.
    if (flags & AICF_FOLLOW_WP) {
        Redirect(o, b, b->target ? AIST_HELO_COMBAT : AIST_HELO_FOLLOWWP);
        return;
    }
    if (flags & AICF_FLEE) {
        Redirect(o, b, AIST_HELO_COMBAT);
        return;
    }
    aiveh_HeloDeathCheck(o);
    if (b->pursuit_timer < 0) b->pursuit_timer = 0;
    aiveh_ChooseTurnSide(b);
    if (IsPlane(b)) {
        Redirect(o, b, AIST_HELO_COMBAT);
        return;
    }
    b->think_interval = 16;
    const Dcb* t = b->target ? b->target : b->attacker;
    if (!t) {
        Begin(b, AIEVADE_HOVER);
        return;
    }
    const uint32_t bearing = (uint32_t)aiveh_Bearing(t->place.x - o->place.x, t->place.y - o->place.y);
    // The top byte of the wrapped difference counts 256 steps a turn, and rel folds it to 0..128
    // on either side. A threat at 350 degrees from the nose gives raw 248, so rel 8 and f 1: a
    // break with a turn back, heading yaw minus QUARTER.
    const int32_t raw = (int32_t)((bearing - o->place.yaw) >> 24);
    const int32_t rel = raw >= 128 ? 256 - raw : raw;
    const int32_t f = raw >= 128 ? 1 : 0;
    const uint32_t yaw = o->place.yaw;
    if (rel <= 31) {
        Begin(b, rel <= 10 ? AIEVADE_BREAK_TURN : AIEVADE_BREAK);
        b->steer.heading = (int32_t)(f ? yaw - (uint32_t)QUARTER : yaw + (uint32_t)QUARTER);
    } else if (rel <= 63) {
        Begin(b, AIEVADE_RUN);
        b->steer.heading = (int32_t)(f ? yaw - (uint32_t)RUN_TURN : yaw + (uint32_t)RUN_TURN);
    } else {
        Begin(b, AIEVADE_HOVER);
        return;
    }
    // Kept for BreakAndTurnBack, which needs the first turn's direction to reverse it.
    b->side->word[W_SIDE] = f;
}

void aiveh_HeloEvadeUpdate(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    if (IsPlane(b)) {
        aiveh_FlareTimerStep(o, b->think_interval);
        return;
    }
    if (aiveh_HeloDeathCheck(o)) return;
    aiveh_FlareTimerStep(o, b->think_interval);
    // A manoeuvre that chose its own next state, such as combat from the hover, is not overruled.
    if (aiveh_RunManeuver(o) == 0 && b->next_state == b->current_state) b->next_state = After(b);
    // Applied last so that it binds every manoeuvre: a break asks for 5.0 above the flight floor,
    // but a minimum of 10.0 raises that to 10.0.
    const int32_t least = Sat((int64_t)aiveh_FlightFloor(o) + b->def->tail[AIH_MIN_AGL]);
    if (b->steer.height < least) b->steer.height = least;
}

void aiveh_HeloEvadeExit(Dcb* o)
{
    // A hover without ammunition sets a yaw rate; cleared here, it does not carry over into the
    // next state.
    if (AiVehicleBrain* b = aiveh_Brain(o)) b->steer.yaw_rate = 0;
}
