// AI wingman: see aivwing.h.
#include "ai/aivwing.h"

#include <cmath>
#include <cstdlib>

#include "ai/aivbrain.h"
#include "ai/aivtarget.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// One static record serves the mission. The owner's brain holds only a pointer to it, so it is
// never freed, just overwritten.
AiWingmanRecord AiWingman;
Dcb* AiWingmanOwner;

namespace {

// Clamps a 64-bit sum to the 32-bit range, so adding an altitude to a very high flight floor stays
// at the limit instead of wrapping negative.
int32_t Sat(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

const Dcb* Player()
{
    return LocalPlayer.body;
}

// The leader of a wingman placed in a team: the first other live AI
// helicopter of the team.
Dcb* LeaderOf(const Dcb* o)
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* p = &MItems[i];
        // Team 0 never yields a leader, even between two objects that both carry 0.
        if (p == o || !p->type_index || p->team != o->team || o->team == 0 || (p->flags & DCB_NOT_ALIVE)) continue;
        const AiVehicleBrain* b = aiveh_Brain(p);
        // The default state is tested, not the current one, so a helicopter counts as a wingman
        // even while it is fighting or evading.
        if (b && b->def && b->def->type == AIDEF_HELO && b->default_state != AIST_HELO_WINGMAN) return p;
    }
    return nullptr;
}

int32_t Speed(const Dcb* t)
{
    // Horizontal speed only; climb is ignored. Doubles keep the squares of 16.16 values from
    // overflowing.
    const double vx = t->velocity.x, vy = t->velocity.y;
    return Sat((int64_t)std::llround(std::sqrt(vx * vx + vy * vy)));
}

} // namespace

void aiveh_ResetWingman()
{
    AiWingman = AiWingmanRecord {};
    AiWingmanOwner = nullptr;
}

void aiveh_MakeWingman(Dcb* o, AiVehicleBrain* b)
{
    // The first caller keeps the record until the reset. A later one leaves with its brain's
    // wingman pointer unchanged.
    if (!o || !b || AiWingmanOwner) return;
    AiWingman = AiWingmanRecord {};
    // The hold placement starts out valid, so a hold order given while there is no player body
    // still has a place to keep.
    AiWingman.start = AiWingman.hold = o->place;
    AiWingmanOwner = o;
    b->wingman = &AiWingman;
}

void aiveh_HeloWingmanEnter(Dcb* o)
{
    if (AiVehicleBrain* b = aiveh_Brain(o)) b->think_interval = 16;
}

void aiveh_HeloWingmanUpdate(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || aiveh_HeloDeathCheck(o)) return;
    AiWingmanRecord* w = (AiWingmanRecord*)b->wingman;
    if (!w) {
        // A second wingman has no record: he flies as on his route.
        b->next_state = AIST_HELO_FOLLOWWP;
        return;
    }
    // The leader is looked for until found: he may be placed after the wingman.
    if (w->kind == AIWING_FOLLOW && !w->followed)
        if (Dcb* l = LeaderOf(o)) {
            w->kind = AIWING_ESCORT;
            w->followed = l;
        }
    // Runs before the followed object's placement is read below. After a loss this update follows
    // the player, and the next one searches for a leader again.
    if (w->followed && (w->followed->flags & DCB_NOT_ALIVE || !w->followed->type_index)) {
        w->followed = nullptr;
        w->kind = AIWING_FOLLOW;
    }
    const Dcb* Q = Player();
    // The point to fly to. It starts as the wingman's own placement, so with nothing to track the
    // distance comes out 0.
    Orient P = o->place;
    const Dcb* tracked = nullptr;
    switch (w->kind) {
    case AIWING_ATTACK:
        if (b->ordered_target) {
            tracked = b->ordered_target;
            break;
        }
        w->kind = AIWING_FOLLOW;
        [[fallthrough]];
    case AIWING_FOLLOW:
    case AIWING_FOLLOW_HOLD_FIRE:
        tracked = Q;
        break;
    case AIWING_ESCORT:
        tracked = w->followed;
        if (!tracked) w->kind = AIWING_FOLLOW;
        break;
    case AIWING_HOLD:
        P = w->hold;
        break;
    }
    if (tracked) P = tracked->place;
    Dcb* candidate = nullptr;
    if (!(b->def->combat_flags & AICF_NO_ACTION) && w->kind != AIWING_FOLLOW_HOLD_FIRE) {
        candidate = aiveh_ChooseTarget(o);
        // An attack order accepts only the ordered target, and only when the chooser itself
        // returns it.
        if (w->kind == AIWING_ATTACK && candidate != b->ordered_target) candidate = nullptr;
        if (w->kind == AIWING_ESCORT && candidate) {
            const AiVehicleBrain* cb = aiveh_Brain(candidate);
            const bool person = candidate->def && candidate->def->kind == ITEM_PERSON;
            // What the candidate aims at: a vehicle's brain target or a person's last target.
            // Anything else gives null and is not engaged by an escort.
            const Dcb* aim = cb ? cb->target : person ? candidate->person.last_target : nullptr;
            if (aim != w->followed) candidate = nullptr;
        }
    }
    // Stepped before the early return below, so the flare timer also advances on updates that
    // engage a target.
    aiveh_FlareTimerStep(o, b->think_interval);
    if (candidate) {
        aiveh_HeloAcquire(o, candidate);
        return;
    }
    AiSteering& s = b->steer;
    s.x = P.x;
    s.y = P.y;
    s.height = P.z;
    s.pitch = (int32_t)P.pitch;
    s.roll = (int32_t)P.roll;
    const int32_t dx = P.x - o->place.x, dy = P.y - o->place.y;
    s.heading = aiveh_Bearing(dx, dy);
    const int32_t d = math_FastDistance(std::abs(dx), std::abs(dy), 0);
    const int32_t floor = aiveh_FlightFloor(o);
    const AiDef* def = b->def;
    // Far off, catching up matters more than matching: full combat speed at patrol altitude above
    // the floor, whatever height the goal has.
    if (d >= AIWING_FAR) {
        s.speed = b->combat_speed;
        s.height = Sat((int64_t)floor + def->tail[AIH_PATROL_ALTITUDE]);
    } else if (w->kind == AIWING_HOLD) {
        // This 0 is raised to the definition's minimum speed below, so a holding helicopter stops
        // only if that minimum allows it.
        s.speed = 0;
    } else if (tracked) {
        const AiVehicleBrain* tb = aiveh_Brain(tracked);
        const bool player = tracked == Q;
        // An AI craft is matched by the speed and height it is steering for, the player or a
        // brainless object by its measured motion.
        int32_t speed = tb && !player ? tb->steer.speed : Speed(tracked);
        int32_t height = tb && !player ? tb->steer.height : tracked->place.z;
        if (d < AIWING_NEAR && (player || w->kind == AIWING_ESCORT)) {
            // Slower than the one ahead, so the gap opens again: a speed of 1000 becomes 850
            // behind an AI leader and 600 behind the player.
            speed = (int32_t)(speed * (tb && !player ? 0.85 : 0.6));
            height = Sat((int64_t)height + AIWING_ABOVE);
        }
        s.speed = speed;
        s.height = height;
    }
    // Applied after every branch, so a goal on or near the ground cannot pull the helicopter below
    // its minimum height over the floor.
    const int32_t least = Sat((int64_t)floor + def->tail[AIH_MIN_AGL]);
    if (s.height < least) s.height = least;
    const int32_t minSpeed = def->tail[AIH_MIN_SPEED];
    if (s.speed < minSpeed) s.speed = minSpeed;
    // The upper limit comes last, so it wins if the minimum speed is the larger of the two.
    if (s.speed > b->combat_speed) s.speed = b->combat_speed;
    s.climb = def->tail[AIH_PATROL_CLIMB];
}

int aiveh_WingmanOrder(Dcb* o, const AiMessage* m)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !m || !b->wingman) return 0;
    if (m->code < AIMSG_WINGMAN_FIRST || m->code > AIMSG_WINGMAN_LAST) return 0;
    AiWingmanRecord* w = (AiWingmanRecord*)b->wingman;
    Dcb* player = LocalPlayer.body;
    bool fly = false;
    switch (m->code) {
    case 13:
        // The current target is left alone here; codes 14, 15 and 19 clear it through
        // aiveh_SetTarget.
        w->kind = AIWING_FOLLOW;
        b->ordered_target = nullptr;
        w->followed = nullptr;
        break;
    case 14:
        w->kind = AIWING_FOLLOW_HOLD_FIRE;
        aiveh_SetTarget(o, nullptr);
        b->ordered_target = nullptr;
        w->followed = nullptr;
        fly = true;
        break;
    case 15:
        w->kind = AIWING_ESCORT;
        // Already escorting the player: the order changes nothing more, and a fight in progress
        // goes on.
        if (w->followed == player) break;
        aiveh_SetTarget(o, nullptr);
        w->followed = player;
        b->ordered_target = nullptr;
        fly = true;
        break;
    case 18:
        w->kind = AIWING_HOLD;
        // A copy of where the player is now; his later movement does not shift the hold point.
        if (player) w->hold = player->place;
        b->ordered_target = nullptr;
        w->followed = nullptr;
        break;
    case 19:
        w->kind = AIWING_HOLD;
        // Sends the wingman back to where it stood when the record was made.
        w->hold = w->start;
        aiveh_SetTarget(o, nullptr);
        b->ordered_target = nullptr;
        w->followed = nullptr;
        fly = true;
        break;
    default:
        // 16 and 17 take the player's locked or designated target, which a
        // player on foot does not have: nothing more.
        w->kind = m->code == 16 ? AIWING_ESCORT : AIWING_ATTACK;
        break;
    }
    // Requested only from another state, so a wingman already keeping station does not enter the
    // state anew.
    if (fly && b->current_state != AIST_HELO_WINGMAN) b->next_state = AIST_HELO_WINGMAN;
    return 1;
}
