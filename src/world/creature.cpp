#include "world/creature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mission/event.h"
#include "mp/deaths.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "terrain/decal.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/mount.h"
#include "weapons/round.h"
#include "weapons/roundhit.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/objcreate.h"
#include "world/objutil.h"
#include "world/segment.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

const int32_t U = 65536;

// AI data words the searchlight keeps: the tracking counter and the flags.
enum : uint32_t
{
    AIF_TARGET_LOST = 0x40,
    AIF_TARGET_SEEN = 0x80,
};

// The AI timers the record has no room for, and the remembered target
// position, by AI record.
struct AiExtra
{
    int32_t tracking;
    int32_t countdown[2];
    int32_t seenTime, unseenTime;
    FixedVec remembered;
};
AiExtra Extra[DCB_AI_RECORDS];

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
    if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
}

// Bearing and elevation from a to b.
void Aim(const Dcb* a, const Dcb* b, BinAngle* bearing, BinAngle* elevation)
{
    const double dx = (double)b->place.x - a->place.x, dy = (double)b->place.y - a->place.y,
                 dz = (double)b->place.z - a->place.z;
    *bearing = dev_Angle(dy, dx);
    *elevation = dev_Angle(dz, std::sqrt(dx * dx + dy * dy));
}

int32_t Distance(const Dcb* a, const Dcb* b)
{
    const int64_t dx = llabs((int64_t)b->place.x - a->place.x), dy = llabs((int64_t)b->place.y - a->place.y),
                  dz = llabs((int64_t)b->place.z - a->place.z);
    if (dx > INT32_MAX / 2 || dy > INT32_MAX / 2 || dz > INT32_MAX / 2) return INT32_MAX;
    return math_FastDistance((int32_t)dx, (int32_t)dy, (int32_t)dz);
}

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
    const int32_t quadrant = (int32_t)((uint32_t)(flight - o->place.yaw - 0x60000002u) >> 30);
    o->class_words_b[2] = dcb_PickDeathAnim(o, part, quadrant, 1);
    move_BlastPush(o, part, ammo ? ammo->kz_physics : 0, round->place.x, round->place.y, hit->shooter);
    move_NoteAttacker(o, ammo, hit->shooter);
    const bool secondary = ammo && ammo->secondary_effect;
    if (secondary) {
        if (o->effect) part_StopEffect(o->effect);
        o->effect = nullptr;
        const FixedVec at { o->place.x, o->place.y, o->place.z };
        part_SpawnEffectByHandle(o, o, &at, ammo->secondary_effect);
    }
    const bool alive = !(o->flags & DCB_NOT_ALIVE);
    if (part < 5 && alive) {
        if (quadrant == 0) o->prev_place.roll = 0x5B05B00u;
        if (quadrant == 2) o->prev_place.roll = 0xFA4FA500u;
    }
    if (LocalServer && !(o->flags & DCB_PLAYER_BODY) && o->def && !(o->def->attrib & PERSON_NO_DISMEMBER)
        && o->hit_points <= 0 && o->hit_points <= o->def->hp / 2 && alive && part > 0) {
        const uint32_t fresh = obj_PersonHitMask(part) & ~o->broken_parts;
        o->broken_parts |= fresh;
        // The severed part: a copy that shows only what broke off.
        Dcb* copy = dcb_CloneIntoPool(o);
        if (copy) {
            copy->broken_parts = ~fresh;
            copy->hit_points = 0;
            copy->effect = nullptr;
            copy->shadow = 0;
            copy->mission_id = 0;
            copy->velocity.x += round->velocity.x / 256;
            copy->velocity.y += round->velocity.y / 256;
            copy->velocity.z += round->velocity.z / 256;
        }
    }
    if (secondary) o->class_words_b[2] = PERSON_SECONDARY_DEATH;
}

// Event 1 of people and player bodies; the body reports every hit to the
// player scoring, a person raises its alarm.
void PersonHit(Dcb* o, bool alwaysReport)
{
    const RoundHit* hit = round_GetLastHit();
    if (o->flags & DCB_PLAYER_BODY) {
        if (hit && (hit->round || alwaysReport))
            server_OnPlayerHitPlayer(0, o, hit->shooter, hit->weaponStat);
    } else {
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

uint32_t obj_PersonHitMask(int32_t k)
{
    static const uint32_t masks[14] = { 0, 0x1E67C, 0x1E678, 0x1E670, 0x1E668, 0x10200, 0x8400, 0x20800,
        0x41000, 0x10000, 0x8000, 0x20000, 0x40000, 0x4000 };
    if (k <= 0 || k >= 32) return 0;
    const uint32_t bit = 1u << k;
    return k <= 13 ? bit | masks[k] : bit;
}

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
        x->seenTime += (n + n / 2) / 2;
        x->unseenTime = 0;
    } else {
        x->seenTime = 0;
        x->unseenTime += n;
    }
}

Dcb* obj_SearchlightScan(Dcb* light, int32_t* score)
{
    if (score) *score = 0;
    if (!light || !OItems) return nullptr;
    Dcb* best = nullptr;
    int64_t bestScore = 0;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* p = &OItems[i];
        if (!p->type_index || p->side == 0 || p->side == light->side || (p->flags & DCB_NOT_ALIVE)) continue;
        if (p == LocalPlayer.body && (GameOptionBits & 0x800)) continue;
        BinAngle bearing, elevation;
        Aim(light, p, &bearing, &elevation);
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
        const int32_t seen = coll_RayVsObject(light, &from, p, &to);
        if (seen != 1 && seen != 2) continue;
        const int32_t units = d >> 16;
        int64_t s = units < 1 ? 100 * (int64_t)U : 100 * (int64_t)U / units;
        const int32_t off = offYaw > offPitch ? offYaw : offPitch;
        s = s * (16 - off) / 16;
        if (p->flags & 0x4000) s *= 6;
        if (!(p->flags & DCB_PLAYER_BODY)) s *= 2;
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
    if (!o) return;
    if (!LocalServer || (o->flags & DCB_NOT_ALIVE)) {
        o->think_timer = 1024;
        return;
    }
    int32_t* w = o->class_block.class_word;
    if (o->hit_points < 1) {
        scar_RemoveObjectDecals(o);
        o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        SetDeathTick(o);
        dcb_WantYaw(o) = (int32_t)o->place.yaw;
        o->velocity = { 0, 0, 0 };
        o->spin[0] = o->spin[1] = o->spin[2] = 0;
        return;
    }
    if (w[0] == 0) {
        w[0] = (int32_t)(o->place.yaw | 1);
        w[1] = (int32_t)o->place.pitch;
        w[2] = SEARCH_HALF_WIDTH;
        dcb_WantYaw(o) = (int32_t)((uint32_t)w[0] + SEARCH_HALF_WIDTH);
        w[4] = (int32_t)o->place.pitch;
    }
    ItemAiData* ai = o->ai_data;
    AiExtra* x = ExtraOf(ai);
    if (ai && x && ai->target && --x->tracking > 0) {
        Dcb* t = ai->target;
        if (!(ai->options & AIF_TARGET_LOST)) {
            if (t->flags & DCB_NOT_ALIVE) ai->options |= AIF_TARGET_LOST;
            x->remembered = { t->place.x, t->place.y, t->place.z };
            BinAngle bearing, elevation;
            Aim(o, t, &bearing, &elevation);
            const int64_t wobble = ((int64_t)(math_Random() & 0xFFFF) - 0x8000) * 64;
            const int64_t yawOff = (int64_t)(int32_t)(bearing - (uint32_t)w[0]) + wobble;
            dcb_WantYaw(o) = (int32_t)((uint32_t)w[0]
                + (uint32_t)Clamp((int32_t)std::max<int64_t>(std::min<int64_t>(yawOff, INT32_MAX), INT32_MIN),
                    -SEARCH_HALF_WIDTH, SEARCH_HALF_WIDTH));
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
        PersonHit(o, false);
        return;
    }
    if (event == DCBEV_DESTROYED) {
        o->hit_points = 0;
        const RoundHit* hit = round_GetLastHit();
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
    if (event == DCBEV_HIT) PersonHit(o, true);
    if (event == DCBEV_DESTROYED) {
        if (o->def && o->def->sounddeath[0])
            snd_PlayAtPos(o->def->sounddeath, o->place.x, o->place.y, o->place.z);
        if (LocalServer) LeaveMount(o, LeaveKind(o->mounted_on, DCBEV_DESTROYED));
    }
    if (o->hit_points < 1) {
        if (o->class_words_b[2] == 0) o->class_words_b[2] = dcb_PickDeathAnim(o, 0, 0, 1);
        o->flags |= 0x200;
        o->class_words_b[1] = o->class_words_b[2];
        o->class_words_b[0] = 0;
        LeaveMount(o, LeaveKind(o->mounted_on, event));
    }
    if (event != 1 && event != 3 && event != 4 && event != 5)
        o->flags &= ~(0x100u | 0x8000u | 0x10000u | 0x2000000u | 0x10000000u);
    ai_AdvanceTimers(o, 64);
}
