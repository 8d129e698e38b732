/*
 * Event handlers for searchlights, people, player bodies, gulls, fish and an animal that walks and
 * swims. A handler mostly does not move its object itself: it writes wishes into it (wanted yaw
 * and speed, class words) and sets think_timer. Searchlights and fish score the objects in OItems,
 * roll a random number against the best score and keep the winner as ai->target for later calls.
 * Searchlights and creatures decide on the server, while on a client their handlers just set a
 * long timer. AI state that outlives a call is split between the object's AI record and the
 * parallel table Extra.
 */
#include "world/creature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mission/event.h"
#include "mp/deaths.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "terrain/decal.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/mount.h"
#include "weapons/round.h"
#include "weapons/roundhit.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/move.h"
#include "world/objcreate.h"
#include "world/objutil.h"
#include "world/pathstep.h"
#include "world/segment.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

// One world unit in 16.16 fixed point, the scale of positions, distances and speeds here.
const int32_t U = 65536;

// AI data words the searchlight keeps: the tracking counter and the flags.
enum : uint32_t
{
    AIF_PASSIVE = 0x1,
    AIF_CIRCLE_LEFT = 0x4,
    // Set when the target is found dead. The searchlight still follows it for that call and drops
    // it on the next.
    AIF_TARGET_LOST = 0x40,
    // Holds the result of the last sight check between checks; ai_AdvanceTimers also reads it to
    // choose which of the two sight clocks runs.
    AIF_TARGET_SEEN = 0x80,
};

// The AI timers the record has no room for, and the remembered target
// position, by AI record.
struct AiExtra
{
    // Lowered by one per searchlight event, not per tick, and reloaded with SEARCH_TRACK_TICKS
    // when a target is taken.
    int32_t tracking;
    int32_t countdown[2];
    // At most one of the two is above zero after an advance, because running one resets the other.
    int32_t seenTime, unseenTime;
    // A fish steers for this point, not for the target itself, so it keeps heading for the last
    // place seen once sight is lost.
    FixedVec remembered;
    // Falls by whole think intervals and so may end below zero; test it with <= 0, not == 0.
    int32_t biteCooldown; // fish: ticks until it may bite again
    int32_t actionTimer; // fish and animals: ticks since the last sight check
};
// Entry i belongs to AiDataPool[i]. The tie is the index alone, so an entry has to be cleared when
// its record changes hands.
AiExtra Extra[DCB_AI_RECORDS];

// The pointer's distance from the start of AiDataPool is the index. Null, or a record outside the
// pool, gives null, so callers test the result before use.
AiExtra* ExtraOf(const ItemAiData* ai)
{
    if (!ai) return nullptr;
    const ptrdiff_t i = ai - AiDataPool;
    return i >= 0 && i < DCB_AI_RECORDS ? &Extra[i] : nullptr;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void SetDeathTick(Dcb* o)
{
    // Zero means no death noted yet, so a second call leaves the first death's tick in place.
    if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
}

// Bearing and elevation from a to b.
void Aim(const Dcb* a, const Dcb* b, BinAngle* bearing, BinAngle* elevation)
{
    // The differences are taken in double because two 32-bit coordinates can lie further apart
    // than an int32 holds.
    const double dx = (double)b->place.x - a->place.x, dy = (double)b->place.y - a->place.y,
                 dz = (double)b->place.z - a->place.z;
    *bearing = dev_Angle(dy, dx);
    *elevation = dev_Angle(dz, std::sqrt(dx * dx + dy * dy));
}

int32_t Distance(const Dcb* a, const Dcb* b)
{
    const int64_t dx = llabs((int64_t)b->place.x - a->place.x), dy = llabs((int64_t)b->place.y - a->place.y),
                  dz = llabs((int64_t)b->place.z - a->place.z);
    // An axis gap over half the int32 range (about 16384 units) answers INT32_MAX, which fails a
    // "d >= range" test instead of wrapping to a small distance.
    if (dx > INT32_MAX / 2 || dy > INT32_MAX / 2 || dz > INT32_MAX / 2) return INT32_MAX;
    return math_FastDistance((int32_t)dx, (int32_t)dy, (int32_t)dz);
}

// A client waits for the server's word, and the dead lie still.
bool Resting(Dcb* o)
{
    // True tells the caller to return at once. On the server that happens just for the dead, so
    // code after this check may assume a live object on the server.
    if (LocalServer && !(o->flags & DCB_NOT_ALIVE)) return false;
    o->think_timer = 1024;
    return true;
}

// A death on the server: the decals go, it is dead and finished.
void Dies(Dcb* o)
{
    // Setting DCB_NOT_ALIVE here is what makes the next event take the caller's dead branch, so
    // these steps run once per death.
    scar_RemoveObjectDecals(o);
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    SetDeathTick(o);
}

// Tells the mission events of a sighting in the four pairings of group and unit; team stands for
// the group and mission_id for the unit.
void SpottingFacts(const Dcb* watcher, const Dcb* seen)
{
    event_SetGroupSpottedGroup(watcher->team, seen->team);
    event_SetUnitSpottedGroup(watcher->mission_id, seen->team);
    event_SetGroupSpottedUnit(watcher->team, seen->mission_id);
    event_SetUnitSpottedUnit(watcher->mission_id, seen->mission_id);
}

// The kind a body leaves its mount with: 2 a gun, 1 a vehicle with seats,
// else the event.
int32_t LeaveKind(const Dcb* mount, int32_t event)
{
    // Tested first, so a mount with both attributes counts as a gun.
    if (mount && mount->def && (mount->def->attrib & ITEMA_WEAPON_STORE)) return 2;
    if (mount && mount->def && (mount->def->attrib & MOUNT_PLAYER_CONTROL)) return 1;
    return event;
}

const AmmoDef* AmmoOf(Dcb* round)
{
    return round ? ammo_GetDef(round_AmmoIndex(round)) : nullptr;
}

// A valid body part of a hit, 0 for anything outside 0..31.
int32_t PartOf(const RoundHit* hit)
{
    return hit && hit->part > 0 && hit->part < 32 ? hit->part : 0;
}

// The part of a hit by a round a person takes: death animation, push,
// attacker, secondary effect, the flinch, and on the server the severed part.
void PersonRoundHit(Dcb* o, const RoundHit* hit)
{
    Dcb* round = hit->round;
    const AmmoDef* ammo = AmmoOf(round);
    const int32_t part = PartOf(hit);
    const BinAngle flight = dev_Angle((double)round->velocity.y, (double)round->velocity.x);
    // Quarter the round came from, relative to the facing; unsigned wrap keeps it in 0..3. Head
    // on, flight - yaw is 0x80000000, less 0x60000002 is 0x1FFFFFFE, which gives 0. From behind
    // the difference is 0, which wraps to 0x9FFFFFFE and gives 2.
    const int32_t quadrant = (int32_t)((uint32_t)(flight - o->place.yaw - 0x60000002u) >> 30);
    o->class_words_b[2] = dcb_PickDeathAnim(o, part, quadrant, 1);
    move_BlastPush(o, part, ammo ? ammo->kz_physics : 0, round->place.x, round->place.y, hit->shooter);
    move_NoteAttacker(o, ammo, hit->shooter);
    const bool secondary = ammo && ammo->secondary_effect;
    // The old effect is stopped and its pointer cleared before the new one starts, so the body
    // does not carry two.
    if (secondary) {
        if (o->effect) part_StopEffect(o->effect);
        o->effect = nullptr;
        const FixedVec at { o->place.x, o->place.y, o->place.z };
        part_SpawnEffectByHandle(o, o, &at, ammo->secondary_effect);
    }
    const bool alive = !(o->flags & DCB_NOT_ALIVE);
    // The flinch: about 8 degrees of roll, with opposite signs for a hit from ahead and one from
    // behind. Part 0, an unknown part, counts as well.
    if (part < 5 && alive) {
        if (quadrant == 0) o->prev_place.roll = 0x5B05B00u;
        if (quadrant == 2) o->prev_place.roll = 0xFA4FA500u;
    }
    // Parts come off non-player bodies on the server, when the points are spent but the body is
    // not yet flagged dead. An unknown part (0) severs nothing.
    if (LocalServer && !(o->flags & DCB_PLAYER_BODY) && o->def && !(o->def->attrib & PERSON_NO_DISMEMBER)
        && o->hit_points <= 0 && o->hit_points <= o->def->hp / 2 && alive && part > 0) {
        // Parts already gone are masked out, so the severed piece does not show them a second
        // time.
        const uint32_t fresh = obj_PersonHitMask(part) & ~o->broken_parts;
        o->broken_parts |= fresh;
        // The severed part: a copy that shows only what broke off.
        Dcb* copy = dcb_CloneIntoPool(o);
        if (copy) {
            // A set bit hides a part, so the complement hides everything except the parts that
            // just broke off.
            copy->broken_parts = ~fresh;
            copy->hit_points = 0;
            // The effect stays with the body, which stops it through its own pointer; mission_id 0
            // keeps the piece from standing for the same mission unit.
            copy->effect = nullptr;
            copy->shadow = 0;
            copy->mission_id = 0;
            // The piece gains 1/256 of the round's velocity on top of what it already had from the
            // body.
            copy->velocity.x += round->velocity.x / 256;
            copy->velocity.y += round->velocity.y / 256;
            copy->velocity.z += round->velocity.z / 256;
        }
    }
    // Has to come after the pick above, since it replaces the animation chosen from part and
    // quadrant.
    if (secondary) o->class_words_b[2] = PERSON_SECONDARY_DEATH;
}

// Event 1 of people and player bodies: a person raises its alarm. (A
// player's hit is scored at the kill: server_CreditKill.)
void PersonHit(Dcb* o)
{
    // The alarm does not depend on the hit record: it is raised even if there is none or it has no
    // round, and just the reaction to the round is skipped.
    const RoundHit* hit = round_GetLastHit();
    if (!(o->flags & DCB_PLAYER_BODY)) {
        if (o->ai_data) o->ai_data->alert_level = 2;
        world_SetTeamAlarm(o->side);
    }
    if (hit && hit->round) PersonRoundHit(o, hit);
}

// The server takes the body off at once, unless it is the body of the
// player at this machine, whose leave is requested like any other: a remote
// player's body would otherwise stay on its mount, since nobody asks for it.
void LeaveMount(Dcb* o, int32_t kind)
{
    Dcb* mount = o->mounted_on;
    if (!mount) return;
    if (LocalServer && !(ServerHasPlayer && o == LocalPlayer.body))
        mount_Leave(o, mount, kind);
    else
        mount_RequestLeave(o, mount, kind);
}

} // namespace

// Bits of the parts lost when part k is hit: its own bit plus those the table ties to it. For k =
// 9 that is 0x200 | 0x10000 = 0x10200. Parts 14..31 have no table entry and break alone.
uint32_t obj_PersonHitMask(int32_t k)
{
    static const uint32_t masks[14] = { 0, 0x1E67C, 0x1E678, 0x1E670, 0x1E668, 0x10200, 0x8400, 0x20800,
        0x41000, 0x10000, 0x8000, 0x20000, 0x40000, 0x4000 };
    // Also keeps the shift below in range, as shifting a 32-bit value by 32 or more is undefined.
    if (k <= 0 || k >= 32) return 0;
    const uint32_t bit = 1u << k;
    return k <= 13 ? bit | masks[k] : bit;
}

// Call it when a record is handed to a new owner, or that owner starts with the previous one's
// timers and remembered position.
void ai_ClearExtra(const ItemAiData* ai)
{
    if (AiExtra* x = ExtraOf(ai)) *x = AiExtra {};
}

// Sets the next think n ticks ahead and credits those n ticks to the clocks at once, so call it
// once per think. An object without an AI record still gets its think timer.
void ai_AdvanceTimers(Dcb* o, int32_t n)
{
    if (!o) return;
    o->think_timer = n;
    ItemAiData* ai = o->ai_data;
    AiExtra* x = ExtraOf(ai);
    if (!ai || !x) return;
    for (int32_t& t : ai->time)
        t += n;
    for (int32_t& c : x->countdown)
        c = c > n ? c - n : 0;
    if (ai->options & AIF_TARGET_SEEN) {
        // Sight time runs at three quarters of the pace of unseen time: for n = 64 it gains (64 +
        // 32) / 2 = 48.
        x->seenTime += (n + n / 2) / 2;
        x->unseenTime = 0;
    } else {
        x->seenTime = 0;
        x->unseenTime += n;
    }
}

// Best target in the beam, or null with score 0. Nearness gives 100 * U / units, then the angle
// off the beam and the kind of target scale it. At 10 units and 4 steps off: 655360 * 12 / 16 =
// 491520, doubled to 983040 if it is no player body.
Dcb* obj_SearchlightScan(Dcb* light, int32_t* score)
{
    if (score) *score = 0;
    if (!light || !OItems) return nullptr;
    Dcb* best = nullptr;
    int64_t bestScore = 0;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* p = &OItems[i];
        // Empty slots, side 0, the light's own side and the dead are never targets.
        if (!p->type_index || p->side == 0 || p->side == light->side || (p->flags & DCB_NOT_ALIVE)) continue;
        if (p == LocalPlayer.body && (GameOptionBits & 0x800)) continue;
        BinAngle bearing, elevation;
        Aim(light, p, &bearing, &elevation);
        // The subtraction wraps, so the signed result is the short way round. It is widened before
        // abs because INT32_MIN has no positive int32. Inside the field the offset is in 256ths of
        // a turn; -1 marks a target outside.
        const int32_t offYaw = std::abs((int64_t)(int32_t)(bearing - light->place.yaw)) > SEARCH_FIELD
            ? -1
            : std::abs((int32_t)(bearing - light->place.yaw) / (1 << 24));
        const int32_t offPitch = std::abs((int64_t)(int32_t)(elevation - light->place.pitch)) > SEARCH_FIELD
            ? -1
            : std::abs((int32_t)(elevation - light->place.pitch) / (1 << 24));
        if (offYaw < 0 || offPitch < 0) continue;
        const int32_t d = Distance(light, p);
        if (d >= SEARCH_RANGE) continue;
        const FixedVec from { light->place.x, light->place.y, light->place.z },
            to { p->place.x, p->place.y, p->place.z };
        // The costliest test comes last, after field and range have thinned out the candidates.
        const int32_t seen = coll_RayVsObject(light, &from, p, &to);
        if (seen != 1 && seen != 2) continue;
        const int32_t units = d >> 16;
        // Below one unit the division would be by zero, so such a target scores as if at one unit.
        int64_t s = units < 1 ? 100 * (int64_t)U : 100 * (int64_t)U / units;
        const int32_t off = offYaw > offPitch ? offYaw : offPitch;
        s = s * (16 - off) / 16;
        if (p->flags & 0x4000) s *= 6;
        if (!(p->flags & DCB_PLAYER_BODY)) s *= 2;
        // The !best test lets the first candidate in whatever its score, so best is set whenever
        // someone passed the tests.
        if (!best || s > bestScore) {
            best = p;
            bestScore = s;
        }
    }
    if (score) *score = (int32_t)(bestScore > INT32_MAX ? INT32_MAX : bestScore);
    return best;
}

void obj_SearchlightEvent(Dcb* o, int32_t, int32_t)
{
    if (!o || Resting(o)) return;
    int32_t* w = o->class_block.class_word;
    if (o->hit_points < 1) {
        Dies(o);
        // The wanted yaw becomes the present one, so the dead light does not go on turning to its
        // last aim.
        dcb_WantYaw(o) = (int32_t)o->place.yaw;
        o->velocity = { 0, 0, 0 };
        o->spin[0] = o->spin[1] = o->spin[2] = 0;
        return;
    }
    // First call: the mounted pose is kept as home, yaw in w[0] and pitch in w[1]. w[0] == 0 means
    // not set up yet, so the low bit is forced on; a light facing yaw 0 would otherwise be set up
    // again on each call.
    if (w[0] == 0) {
        w[0] = (int32_t)(o->place.yaw | 1);
        w[1] = (int32_t)o->place.pitch;
        w[2] = SEARCH_HALF_WIDTH;
        dcb_WantYaw(o) = (int32_t)((uint32_t)w[0] + SEARCH_HALF_WIDTH);
        w[4] = (int32_t)o->place.pitch;
    }
    ItemAiData* ai = o->ai_data;
    AiExtra* x = ExtraOf(ai);
    // The order matters: the counter falls only while there is a target. When it runs out, control
    // drops through to clear the target and scan again in this same call.
    if (ai && x && ai->target && --x->tracking > 0) {
        Dcb* t = ai->target;
        if (!(ai->options & AIF_TARGET_LOST)) {
            if (t->flags & DCB_NOT_ALIVE) ai->options |= AIF_TARGET_LOST;
            x->remembered = { t->place.x, t->place.y, t->place.z };
            BinAngle bearing, elevation;
            Aim(o, t, &bearing, &elevation);
            // Random jitter of up to 0x200000, about 0.18 degrees either way, so the beam does not
            // sit dead still on its target.
            const int64_t wobble = ((int64_t)(math_Random() & 0xFFFF) - 0x8000) * 64;
            // Measured from the home yaw, not the present one, so the clamp below keeps the wanted
            // yaw within SEARCH_HALF_WIDTH of home wherever the target goes.
            const int64_t yawOff = (int64_t)(int32_t)(bearing - (uint32_t)w[0]) + wobble;
            dcb_WantYaw(o) = (int32_t)((uint32_t)w[0]
                + (uint32_t)Clamp((int32_t)std::max<int64_t>(std::min<int64_t>(yawOff, INT32_MAX), INT32_MIN),
                    -SEARCH_HALF_WIDTH, SEARCH_HALF_WIDTH));
            // Pitch may leave home by 0x8000000 at most, which is 11.25 degrees.
            const int32_t pitchOff = Clamp((int32_t)(elevation - (uint32_t)w[1]), -0x8000000, 0x8000000);
            w[4] = (int32_t)((uint32_t)w[1] + (uint32_t)pitchOff);
            o->think_timer = 32;
            return;
        }
        ai->target = nullptr;
    }
    int32_t score = 0;
    Dcb* p = obj_SearchlightScan(o, &score);
    if (!p) {
        if (ai) ai->target = nullptr;
    } else if (ai && x) {
        // Score times ratio, set against a 16-bit random number. A score of 983040 with ratio 4096
        // gives 61440 of 65536, about 94 percent; at alert level 0 it is 15360, about 23 percent.
        int64_t chance = ((int64_t)score * ai->ratio[0]) >> 16;
        if (ai->alert_level == 0) chance /= 4;
        if ((math_Random3() & 0xFFFF) < chance) {
            SpottingFacts(o, p);
            ai->target = p;
            ai->options &= ~AIF_TARGET_LOST;
            x->tracking = SEARCH_TRACK_TICKS;
        }
    }
    o->think_timer = 16;
}

void obj_PersonEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    if (event == DCBEV_HIT) {
        PersonHit(o);
        return;
    }
    if (event == DCBEV_DESTROYED) {
        o->hit_points = 0;
        const RoundHit* hit = round_GetLastHit();
        // With no round in the last hit the death animation is left as it was.
        if (hit && hit->round) {
            const BinAngle flight = dev_Angle((double)hit->round->velocity.y, (double)hit->round->velocity.x);
            const int32_t quadrant = (int32_t)((uint32_t)(flight - o->place.yaw - 0x60000002u) >> 30);
            o->class_words_b[2] = dcb_PickDeathAnim(o, PartOf(hit), quadrant, 1);
            o->flags |= 0x400;
        }
        return;
    }
    o->think_timer = 62;
}

void obj_PlayerBodyEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o || (o->flags & DCB_NOT_ALIVE)) return;
    // No return here: a hit that used up the points runs on into the death branch below in the
    // same call.
    if (event == DCBEV_HIT) PersonHit(o);
    if (event == DCBEV_DESTROYED) {
        if (o->def && o->def->sounddeath[0])
            snd_PlayAtPos(o->def->sounddeath, o->place.x, o->place.y, o->place.z);
        if (LocalServer) LeaveMount(o, LeaveKind(o->mounted_on, DCBEV_DESTROYED));
    }
    if (o->hit_points < 1) {
        // A default for deaths without a chosen animation; one already picked by PersonRoundHit is
        // kept.
        if (o->class_words_b[2] == 0) o->class_words_b[2] = dcb_PickDeathAnim(o, 0, 0, 1);
        o->flags |= 0x200;
        o->class_words_b[1] = o->class_words_b[2];
        o->class_words_b[0] = 0;
        // After a DCBEV_DESTROYED on the server this may be the second request; LeaveMount does
        // nothing once mounted_on is null.
        LeaveMount(o, LeaveKind(o->mounted_on, event));
    }
    if (event != 1 && event != 3 && event != 4 && event != 5)
        o->flags &= ~(0x100u | 0x8000u | 0x10000u | 0x2000000u | 0x10000000u);
    ai_AdvanceTimers(o, 64);
}

// ---- gulls, fish and the walking and swimming animal ----

namespace {

const int32_t GULL_LEADER_SPEED = 3 * U;
const int32_t GULL_MAX_SPEED = 6 * U;
const int32_t GULL_CRUISE = 64 * U;
// 1/256 of a turn. With 16 ticks between calls the wanted heading goes round once in 4096 ticks.
const uint32_t GULL_CIRCLE_STEP = 0x1000000; // the leader's turn a call
// Largest speed change per call: from rest the leader needs 6 calls to reach 3 * U.
const int32_t GULL_SPEED_STEP = 0x8000;
const uint32_t DEG90 = 0x40000000u;
const int32_t FISH_RANGE = 100 * U;
const int32_t FISH_SIGHT_TICKS = 372;
const int32_t FISH_BITE_COOLDOWN = 248;
const uint32_t FISH_CIRCLE_TURN = 0x11000000u;
const int32_t FISH_PERSON_BONUS = 0x20000; // person flag: a fish's favourite prey

// Ground and water under a point (16.16).
int32_t GroundAt(int32_t x, int32_t y)
{
    return dev_TerrainHeight(x, y);
}

int32_t Water()
{
    return dev_WaterLevel();
}

BinAngle BearingTo(const Dcb* o, int32_t x, int32_t y)
{
    return dev_Angle((double)y - o->place.y, (double)x - o->place.x);
}

int32_t FastDistanceTo(const Dcb* o, const FixedVec& p)
{
    const int64_t dx = llabs((int64_t)p.x - o->place.x), dy = llabs((int64_t)p.y - o->place.y),
                  dz = llabs((int64_t)p.z - o->place.z);
    if (dx > INT32_MAX / 2 || dy > INT32_MAX / 2 || dz > INT32_MAX / 2) return INT32_MAX;
    return math_FastDistance((int32_t)dx, (int32_t)dy, (int32_t)dz);
}

void PlayAt(const char* trigger, const Dcb* o)
{
    snd_PlayAtPos(trigger, o->place.x, o->place.y, o->place.z);
}

// The server's effect at a point: made here, and sent to the other players.
void EffectAt(const char* effect, const FixedVec& at, const char* sound)
{
    // With no such effect (handle 0) nothing is spawned, but the sound and the message still go
    // out.
    const uint16_t handle = part_GetStockHandle(effect);
    if (handle) part_SpawnEffectByHandle(nullptr, nullptr, &at, handle);
    if (sound) snd_PlayAtPos(sound, at.x, at.y, at.z);
    server_SendEffect(at.x, at.y, at.z, handle, sound);
}

// The gulls of the same kind and side in the moving pool, alive: the number
// of them before this one is its rank (0 leads), the first is the leader.
int32_t GullRank(const Dcb* o, Dcb** leader)
{
    *leader = nullptr;
    int32_t rank = 0;
    if (!MItems) return 0;
    for (int32_t i = 0; i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* g = &MItems[i];
        // Stopping at its own slot makes rank follow pool order. When a gull ahead of it dies, the
        // ranks close up on the next call, and the next in line leads without any handover.
        if (g == o) break;
        if (!g->type_index || g->type_index != o->type_index || g->side != o->side || (g->flags & DCB_NOT_ALIVE))
            continue;
        if (!*leader) *leader = g;
        rank++;
    }
    return rank;
}

void GullFollow(Dcb* o, const Dcb* leader, int32_t rank)
{
    int32_t* w = o->class_block.class_word;
    const int32_t* lw = leader->class_block.class_word;
    // k is the row behind the leader and the sign of s the side: ranks 1, 2, 3, 4 give s = -1, 1,
    // -2, 2.
    const int64_t k = (rank + 1) / 2, s = rank & 1 ? -k : k;
    const int64_t vx = leader->velocity.x, vy = leader->velocity.y;
    // Ranks 2k-1 and 2k fly mirror places either side of the leader's track.
    const int64_t px = (int64_t)leader->place.x + 16 * vx + 64 * (vy * s - vx * k);
    // The 16 * v term is where the leader will be at the next think; each row lies 64 ticks of
    // travel further back and out. With the leader flying along +x at 3 units per 64 ticks, rank 1
    // aims 2.25 units behind it and 3 to the side at +y, and rank 2 does the same at -y.
    const int64_t py = (int64_t)leader->place.y + 16 * vy - 64 * (vy * k + vx * s);
    const FixedVec point = { (int32_t)(uint32_t)px, (int32_t)(uint32_t)py, leader->place.z };
    w[3] = lw[3];
    const int32_t d = FastDistanceTo(o, point);
    // Close enough to hold station: match the leader's heading and fly slightly slower, so as not
    // to run past it.
    if (d < 3 * U) {
        dcb_WantYaw(o) = (int32_t)leader->place.yaw;
        dcb_WantSpeed(o) = (int32_t)((int64_t)leader->class_words_b[0] * 63 / 64); // its speed
        return;
    }
    int32_t want = (int64_t)d * 4 > GULL_MAX_SPEED ? GULL_MAX_SPEED : d * 4;
    const BinAngle bearing = BearingTo(o, point.x, point.y);
    const int32_t turn = (int32_t)(bearing - o->place.yaw);
    dcb_WantYaw(o) = (int32_t)bearing;
    // The signed difference exceeds 90 degrees either way when the place lies behind the gull.
    if (turn > (int32_t)DEG90 || turn < -(int32_t)DEG90) {
        // Overshot the place: glide, slow down and take the leader's heading.
        w[2] = 1;
        // With want starting at 6 units: 20 units away it is halved once to 3, 10 units away twice
        // to 1.5, and under 6 units the step below sets 0x6000, or 0.375.
        for (int i = 0; i < 2; i++)
            if ((int64_t)d < 4 * (int64_t)want) {
                want /= 2;
                dcb_WantYaw(o) = (int32_t)leader->place.yaw;
            }
        if (d < 6 * U) {
            want = 0x6000;
            dcb_WantYaw(o) = (int32_t)leader->place.yaw;
        }
    }
    dcb_WantSpeed(o) = want;
}

// Per-tick velocity of speed along the yaw, as the movers keep it.
void VelocityAlongYaw(Dcb* o)
{
    // Sine and cosine are scaled by 1 << 22 and speed is distance per 64 ticks, hence the shift
    // and the division. A speed of 3 * U gives 3072 per tick. The vertical velocity is left alone.
    int32_t sn, cs;
    math_SinCos(o->place.yaw, &sn, &cs);
    const int64_t speed = dcb_Speed(o);
    o->velocity.x = (int32_t)((speed * cs >> 22) / 64);
    o->velocity.y = (int32_t)((speed * sn >> 22) / 64);
}

} // namespace

void obj_GullEvent(Dcb* o, int32_t, int32_t)
{
    if (!o || Resting(o)) return;
    int32_t* w = o->class_block.class_word;
    if (o->hit_points < 1) {
        // No timer: the next tick takes the dead branch.
        Dies(o);
        dcb_WantSpeed(o) = 0;
        w[4] = 0;
        PlayAt(GULL_DEATH_SOUND, o);
        return;
    }
    Dcb* leader = nullptr;
    const int32_t rank = GullRank(o, &leader);
    w[5] = rank;
    // Cleared before GullFollow, which sets it again if the gull has to glide on this call.
    w[2] = 0;
    if (rank == 0 || !leader) {
        dcb_WantSpeed(o) = GULL_LEADER_SPEED;
        w[3] = GULL_CRUISE;
        dcb_WantYaw(o) = (int32_t)((uint32_t)dcb_WantYaw(o) + GULL_CIRCLE_STEP);
        // One call in 16 on average, so about every 256 ticks.
        if ((math_Random3() & 15) == 0) PlayAt(GULL_CALL_SOUND, o);
    } else {
        GullFollow(o, leader, rank);
    }
    dcb_Speed(o) = move_Approach(dcb_Speed(o), dcb_WantSpeed(o), GULL_SPEED_STEP);
    VelocityAlongYaw(o);
    o->think_timer = 16;
}

// Best prey in view, or null with score 0. At 20 units dead ahead the base is 327680: a target
// with FISH_PERSON_BONUS scores 1966080, another just 1280, so a flagged one wins even from much
// further off.
Dcb* obj_FishScan(Dcb* fish, int32_t* score)
{
    if (score) *score = 0;
    if (!fish || !OItems) return nullptr;
    const ItemAiData* ai = fish->ai_data;
    // The half-width of its view, in 256ths of a turn.
    const int32_t w = ai ? ((ai->facing >> 9) | 1) : 1;
    const int32_t water = Water();
    const FixedVec eye = { fish->place.x, fish->place.y, fish->place.z + U };
    Dcb* best = nullptr;
    int64_t bestScore = 0;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* p = &OItems[i];
        if (!p->type_index || p->side == 0) continue;
        if (p == LocalPlayer.body && (GameOptionBits & 0x800)) continue;
        // Prey more than a unit above the surface is out of reach.
        if ((int64_t)p->place.z > (int64_t)water + U) continue;
        const BinAngle bearing = BearingTo(fish, p->place.x, p->place.y);
        const int32_t off = std::abs((int32_t)(bearing - fish->place.yaw) / (1 << 24));
        if (off >= w) continue;
        const FixedVec at = { p->place.x, p->place.y, p->place.z };
        const int32_t d = FastDistanceTo(fish, at);
        if (d >= FISH_RANGE) continue;
        const int32_t seen = coll_RayVsObject(fish, &eye, p, &at);
        if (seen < 1 || seen > 3) continue;
        const int32_t units = d >> 16;
        int64_t s = units < 1 ? 100 * (int64_t)U : 100 * (int64_t)U / units;
        s = s * (w - off) / w;
        s = (p->flags & FISH_PERSON_BONUS) ? s * 6 : s / 256;
        if (!best || s > bestScore) {
            best = p;
            bestScore = s;
        }
    }
    if (score) *score = (int32_t)(bestScore > INT32_MAX ? INT32_MAX : bestScore);
    return best;
}

// Keeps the fish between low and low + band by choosing a push, w[1], from its height and from
// w[0]. Outside the band it pushes back until w[0] reaches the limit for that direction; inside,
// it pushes against the sign of w[0] so that the motion dies out.
void obj_FishDepth(Dcb* o, int32_t low, int32_t band, int32_t fast)
{
    if (!o) return;
    int32_t* w = o->class_block.class_word;
    w[2] = (int32_t)((int64_t)o->place.z - GroundAt(o->place.x, o->place.y));
    const int64_t z = o->place.z, high = (int64_t)low + band;
    int32_t a = 0;
    if (z < low) {
        if (w[0] < 256) a = 64;
    } else if (z > high) {
        if (w[0] >= -255) a = -64;
    } else if (w[0] > 0) {
        a = -32;
    } else if (w[0] < 0) {
        a = 32;
    }
    // The slow form is an eighth of the push: 64 becomes 8 and 32 becomes 4, with no rounding as
    // the values are multiples of 8.
    w[1] = fast ? a : a >> 3;
}

void obj_FishAttack(Dcb* o)
{
    ItemAiData* ai = o ? o->ai_data : nullptr;
    AiExtra* x = ExtraOf(ai);
    if (!ai || !x || !ai->target) return;
    Dcb* t = ai->target;
    const FixedVec eye = { o->place.x, o->place.y, o->place.z + U };
    const FixedVec at = { t->place.x, t->place.y, t->place.z };
    // The ray test is spread out: at 8 ticks a think it runs on about every 47th call, and
    // AIF_TARGET_SEEN stands in for it in between.
    if (x->actionTimer > FISH_SIGHT_TICKS) {
        x->actionTimer = 0;
        if (coll_RayVsObject(o, &eye, t, &at) > 0) {
            SpottingFacts(o, t);
            ai->options |= AIF_TARGET_SEEN;
        } else {
            ai->options &= ~AIF_TARGET_SEEN;
        }
    }
    if (ai->options & AIF_TARGET_SEEN) {
        x->remembered = at;
        if (t->flags & DCB_NOT_ALIVE) ai->options |= AIF_TARGET_LOST;
    }
    const BinAngle bearing = BearingTo(o, x->remembered.x, x->remembered.y);
    dcb_WantYaw(o) = (int32_t)bearing;
    const int32_t d = FastDistanceTo(o, x->remembered);
    const int32_t off = (int32_t)(bearing - o->place.yaw);
    int32_t* w = o->class_block.class_word;
    // Within 4 units and not yet past the prey.
    if (d < 4 * U && off <= (int32_t)DEG90 && off >= -(int32_t)DEG90) {
        if (w[4] < 112) w[4] += 32;
        // Close in by circling round the prey.
        const uint32_t turn = (ai->options & AIF_CIRCLE_LEFT) ? 0u - FISH_CIRCLE_TURN : FISH_CIRCLE_TURN;
        // The turn of about 24 degrees is added to the direct bearing, so the fish curves round
        // the prey while it closes in.
        dcb_WantYaw(o) = (int32_t)((uint32_t)dcb_WantYaw(o) + turn);
    }
    if (d < 3 * U / 4) {
        dcb_Speed(o) = -0x40000; // it backs off after each pass
        // Once the cooldown is out each close pass has one chance in 8 to bite. The cooldown is
        // reloaded only by a bite, while the blood and sound come on failed rolls too.
        if (x->biteCooldown <= 0) {
            const FixedVec mid = { (int32_t)(((int64_t)o->place.x + t->place.x) / 2),
                (int32_t)(((int64_t)o->place.y + t->place.y) / 2), (int32_t)(((int64_t)o->place.z + t->place.z) / 2) };
            if ((math_Random3() & 7) == 0) {
                AmmoDef* bite = ammo_GetDef(ammo_FindIndex(FISH_BITE_AMMO));
                if (bite) round_AddImpact(bite, &mid, o, 0, 0.0f);
                x->biteCooldown = FISH_BITE_COOLDOWN;
            }
            EffectAt(FISH_BLOOD_EFFECT, mid, FISH_BITE_SOUND);
        }
    }
    // It aims for the prey's height but stays at least half a unit under the surface, even if the
    // prey floats higher.
    const int32_t below = Water() - U / 2;
    obj_FishDepth(o, below < t->place.z ? below : t->place.z, U / 4, 1);
}

void obj_FishEvent(Dcb* o, int32_t, int32_t)
{
    if (!o) return;
    // Resting is not used here, since a dead fish has to go on thinking to float up.
    if (!LocalServer) {
        o->think_timer = 1024;
        return;
    }
    // Set before the rest because the cooldown and the sight timer below are advanced by this
    // value.
    o->think_timer = 8;
    if (o->flags & DCB_NOT_ALIVE) {
        // Belly up, it floats to the surface.
        obj_FishDepth(o, Water() - 256, 256, 0);
        o->think_timer = 16;
        return;
    }
    if (o->hit_points < 1) {
        Dies(o);
        dcb_WantSpeed(o) = 0;
        return;
    }
    ItemAiData* ai = o->ai_data;
    AiExtra* x = ExtraOf(ai);
    int32_t* w = o->class_block.class_word;
    // A target without the person flag lasts for the call that chose it and is dropped at the next
    // one.
    if (ai && ai->target && !(ai->target->flags & FISH_PERSON_BONUS)) ai->target = nullptr;
    if (ai && x && !ai->target && !(ai->options & AIF_PASSIVE)) {
        int32_t score = 0;
        Dcb* p = obj_FishScan(o, &score);
        int64_t chance = ((int64_t)score * ai->ratio[0]) >> 16;
        if (ai->alert_level == 0) chance /= 4;
        if (p && (math_Random3() & 0xFFFF) < chance) {
            SpottingFacts(o, p);
            ai->target = p;
            ai->options &= ~AIF_TARGET_LOST;
            // The first bite has to wait 32 to 95 ticks after the prey is chosen.
            x->biteCooldown = (math_Random3() & 0x3F) + 32;
            x->remembered = { p->place.x, p->place.y, p->place.z };
        }
    }
    if (!ai || !ai->target) {
        BinAngle yaw = 0, heading = 0;
        int32_t distance = 0, radius = 0;
        if (obj_PathStep(o, &yaw, &distance, &radius, &heading)) {
            obj_PathReached(o, distance, radius);
            dcb_WantYaw(o) = (int32_t)yaw;
            dcb_WantSpeed(o) = U;
            if ((math_Random3() & 31) == 0) w[4] = 256;
        } else {
            obj_PathClear(o);
            dcb_WantSpeed(o) = 0;
        }
    }
    if (ai && ai->target) {
        obj_FishAttack(o);
        // Counted down after the attack has tested it, and only while there is a target.
        if (x && x->biteCooldown > 0) x->biteCooldown -= o->think_timer;
    } else {
        obj_FishDepth(o, Water() - U / 2, U / 4, 1);
    }
    if (x) x->actionTimer += o->think_timer;
}

void obj_AnimalEvent(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    o->think_timer = 8;
    if (!LocalServer) {
        // Resting would put a client to sleep before the death code below, so the client does its
        // share of the death here, on the event.
        if (event == DCBEV_DESTROYED) {
            scar_RemoveObjectDecals(o);
            PlayAt(ANIMAL_DEATH_SOUND, o);
            o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        }
        o->think_timer = 1024;
        return;
    }
    if (Resting(o)) return;
    if (o->hit_points < 1) {
        Dies(o);
        dcb_WantSpeed(o) = 0;
        PlayAt(ANIMAL_DEATH_SOUND, o);
        return;
    }
    int32_t* w = o->class_block.class_word;
    // A reference into the class words: assigning to state is what carries it over to the next
    // call.
    int32_t& state = w[4];
    BinAngle yaw = 0, heading = 0;
    int32_t distance = 0, radius = 0;
    if (!obj_PathStep(o, &yaw, &distance, &radius, &heading)) {
        obj_PathClear(o);
        dcb_WantSpeed(o) = 0;
    } else {
        obj_PathReached(o, distance, radius);
        dcb_WantSpeed(o) = ANIMAL_SPEED;
        // One swimming call in 8 picks a new heading within 22.5 degrees either side of the
        // marker's bearing; the others keep the last wish. Within 6 units it heads straight for
        // the marker, so the wandering cannot make it miss.
        if (state == ANIMAL_SWIMMING && distance > 6 * U) {
            // Swimming far from the marker it wanders a little.
            if ((math_Random3() & 0x1C) == 0x1C)
                dcb_WantYaw(o) = (int32_t)(yaw + ((uint32_t)((math_Random3() & 0x7FFF) + 0x3C000) << 14));
        } else {
            dcb_WantYaw(o) = (int32_t)yaw;
        }
    }
    // The ground ahead: 128 ticks of travel, 96 while swimming.
    int32_t sn, cs;
    // Uses the present yaw, not the wanted one, so the ground is sampled where the animal is
    // really heading.
    math_SinCos(o->place.yaw, &sn, &cs);
    const int64_t reach = state == ANIMAL_SWIMMING ? (int64_t)dcb_Speed(o) * 3 / 2 : 2 * (int64_t)dcb_Speed(o);
    const int32_t aheadX = (int32_t)(uint32_t)((int64_t)o->place.x + (reach * cs >> 22));
    const int32_t aheadY = (int32_t)(uint32_t)((int64_t)o->place.y + (reach * sn >> 22));
    const int32_t ahead = GroundAt(aheadX, aheadY), ground = GroundAt(o->place.x, o->place.y);
    const int32_t water = Water();
    const FixedVec here = { o->place.x, o->place.y, o->place.z };
    // The states run in a ring: walking, diving, swimming, leaping, landing and walking again. At
    // most one step is taken per call.
    switch (state) {
    case ANIMAL_DIVING:
        // Swimming starts once the water is over a quarter unit deep here and the body is 1/16
        // unit under the surface, so a shallow puddle does not count.
        if ((int64_t)ground < (int64_t)water - 0x4000 && (int64_t)o->place.z <= (int64_t)water - 0x1000) {
            state = ANIMAL_SWIMMING;
            EffectAt(ANIMAL_SPLASH_EFFECT, here, ANIMAL_SPLASH_SOUND);
            o->place.pitch = 0xC8000000u; // nose down, 78.75 degrees
        }
        break;
    case ANIMAL_SWIMMING:
        if (ahead > water) {
            state = ANIMAL_LEAPING;
            EffectAt(ANIMAL_SPLASH_EFFECT, here, ANIMAL_SPLASH_SOUND);
            w[3] = 0x1C00;
        }
        break;
    case ANIMAL_LEAPING:
        // w[3] starts the leap at 0x1C00 and must be used up first; height alone could end the
        // leap on its first call, while the animal is still close to the ground.
        if (w[3] < 1 && (int64_t)o->place.z <= (int64_t)ground + 0x1000) {
            state = ANIMAL_LANDING;
            o->place.pitch = 0xC4000000u;
        }
        break;
    case ANIMAL_LANDING:
        // Landing set the pitch to 0xC4000000, negative as a signed angle; the state holds until
        // the nose is back at level or above.
        if ((int32_t)o->place.pitch >= 0) state = ANIMAL_WALKING;
        break;
    // Walking, and any value that is not one of the four states above.
    default:
        if (ahead < water) {
            state = ANIMAL_DIVING;
            w[3] = 0x1000;
        }
        break;
    }
    if (AiExtra* x = ExtraOf(o->ai_data)) x->actionTimer += o->think_timer;
}
