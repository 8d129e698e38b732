// The computer-driven person's tick and the steps the player's tick shares.
#include "soldiers/persontick.h"

#include <initializer_list>

#include "ai/brain.h"
#include "core/bytes.h"
#include "core/math.h"
#include "core/netgame.h"
#include "mp/deaths.h"
#include "soldiers/animmap.h"
#include "soldiers/org.h"
#include "soldiers/orgdecide.h"
#include "soldiers/orgpath.h"
#include "soldiers/persondcb.h"
#include "soldiers/playertick.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/objwords.h"
#include "weapons/wsnd.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/gun.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/objutil.h"
#include "world/sight.h"
#include "world/tick.h"

// org_Tick calls this hook once a tick without testing it, so a replacement must never be null and
// must fill both the sample and the events.
void (*OrgAnimStep)(Dcb* person, RootMotionSample* sample, uint32_t* events) = org_AnimStepDefault;

namespace {

// One world unit in 16.16. The angles below count 2^32 to a full turn, so 0x40000000 is 90
// degrees.
const int32_t U = 0x10000;
const int32_t DEG30 = 0x15555555;
const int32_t DEG5 = 0x038E38E4;
const int32_t DEG45 = 0x20000000;
const int32_t DEG90 = 0x40000000;

bool In(int32_t id, std::initializer_list<int32_t> set)
{
    for (int32_t v : set)
        if (v == id) return true;
    return false;
}

// These families steer org_RequestAnimation: leaving one for another usually starts the new clip
// at once, while a change within one waits in the queue.
bool IdleFamily(int32_t id)
{
    return In(id, { 1, 2, 3, 15, 16, 70, 72 });
}
bool WalkFamily(int32_t id)
{
    return In(id, { 44, 48, 71, 73, 102 });
}
bool RunFamily(int32_t id)
{
    return In(id, { 36, 74, 103 });
}
// Ids that travel. Only these follow the node path in org_Tick, and only these get the fallback
// speed when no clip moves the body.
bool MovingSet(int32_t id)
{
    return In(id, { 36, 44, 48, 71, 73, 74, 78, 82, 83, 87, 88, 102, 103, 109 });
}

int32_t Diff(int32_t a, int32_t b)
{
    return org_AngleDiff(a, b);
}

int32_t Toward(int32_t diff, int32_t round, int32_t div, int32_t max)
{
    return org_StepToward(diff, round, div, max);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Both tests are needed: hit points can be used up before org_BeginDeath sets the flag.
bool Alive(const Dcb* p)
{
    return !(p->flags & DCB_NOT_ALIVE) && p->hit_points > 0;
}

bool Mounted(const Dcb* p)
{
    return p->mounted_on && p->hit_points > 0 && p->mounted_on->def;
}

// A definition without a positive first timing gets the default time.
int32_t CorpseTime(const Dcb* p)
{
    return p->def && p->def->destroy_timing[0] > 0 ? p->def->destroy_timing[0] : ORG_DEFAULT_CORPSE_TIME;
}

// The fallback ground speed of a moving id whose clip carries no motion.
int32_t FallbackStep(int32_t id)
{
    // The directional ids come in blocks of eight: 36 to 43 run, 44 to 59 walk and 60 to 67 go at
    // half walking speed; the listed ids are single ones.
    if ((id >= 36 && id <= 43) || In(id, { 74, 78, 82, 87, 88, 100, 101, 103 })) return ORG_RUN_STEP;
    if ((id >= 44 && id <= 59) || In(id, { 71, 73, 102, 109, 111, 112, 113 })) return ORG_WALK_STEP;
    if ((id >= 60 && id <= 67) || In(id, { 83 })) return ORG_WALK_STEP / 2;
    return 0;
}

// The direction of a directional id in the body's frame (counter-clockwise).
uint32_t FallbackDirection(int32_t id)
{
    // base is the first id of the block of eight. Id 47 has base 44 and k 3, which gives
    // 0xA0000000, or 135 degrees clockwise from ahead. For k 0 the product wraps to 0, straight
    // ahead, and so it does for single ids.
    int32_t base = id >= 36 && id <= 67 ? 36 + (id - 36) / 8 * 8 : id;
    int32_t k = id - base;
    if (id == 111) return 0x80000000u;
    if (id == 112) return 0x40000000u;
    if (id == 113) return 0xC0000000u;
    return (uint32_t)(8 - k) * 0x20000000u;
}

} // namespace

// Unsigned subtraction wraps, which gives the short way round: 0x10000000 minus 0xF0000000 is
// 0x20000000, 45 degrees, and not a turn of 315 the other way.
int32_t org_AngleDiff(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a - (uint32_t)b);
}

int32_t org_AngleAdd(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// One easing step: a rounded fraction of the difference, limited to max either way. With round 2
// and div 4 a difference of 10 gives 3, and a difference of 1 gives 0, so a remainder under half
// the divisor is never closed.
int32_t org_StepToward(int32_t diff, int32_t round, int32_t div, int32_t max)
{
    int64_t s = ((int64_t)diff + (diff < 0 ? -round : round)) / div;
    if (s > max) s = max;
    if (s < -max) s = -max;
    return (int32_t)s;
}

// withStop also accepts id 119, as org_TurnStep asks for when it decides how torso and hips turn.
int org_IsStandingId(int32_t id, int withStop)
{
    return (id >= 1 && id <= 20) || In(id, { 69, 70, 72, 76, 77, 79, 80, 86, 93 }) || (id >= 104 && id <= 107)
        || (withStop && id == 119);
}

// The offset spreads periodic work over ticks. As 36 is a multiple of 4, tests on phase & 3 still
// fall on the same tick for everyone, while phase & 15 splits people into four groups and phase &
// 63 into sixteen.
uint32_t org_Phase(const Dcb* p)
{
    return WorldTick.tickCount + 36u * (uint32_t)p->mission_id;
}

int org_MapHas(const Dcb* p, int32_t id)
{
    if (!p || !p->anim || !p->anim->entries || id <= 0 || id >= ANIM_IDS) return 0;
    AnimEntry* const* e = p->anim->entries;
    return e[id] && e[id] != e[0];
}

// The player's body's heights by its stance: prone counts only on foot and
// on the ground, as the player tick takes it.
static RootMotionSample PlayerStanceHeights(const Dcb* p)
{
    const uint32_t input = p->flags2;
    // Prone is tested before crouch, so it wins when both bits are set. A rider gets the standing
    // heights whatever the input says.
    if ((input & ORG_IN_PRONE) && !p->mounted_on && !(p->flags & (DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER)))
        return RootMotionSample { 0, 0, 0, ORG_PRONE_ROOT_HEIGHT, ORG_PRONE_TOP_HEIGHT };
    if ((input & ORG_IN_CROUCH) && !p->mounted_on)
        return RootMotionSample { 0, 0, 0, ORG_CROUCH_ROOT_HEIGHT, ORG_CROUCH_TOP_HEIGHT };
    return RootMotionSample { 0, 0, 0, ORG_ROOT_HEIGHT, ORG_TOP_HEIGHT };
}

// Other people and null give 0, because their place is already at their feet.
int32_t org_FeetBelow(const Dcb* p)
{
    return p && (p->flags & DCB_PLAYER_BODY) ? PlayerStanceHeights(p).rootHeight : 0;
}

void org_AnimStepDefault(Dcb* p, RootMotionSample* s, uint32_t* events)
{
    // Without clip heights the player's body keeps its root over its feet,
    // as the view and the weapon are placed from it, at its stance's
    // heights; other people are placed and stand on their feet.
    if (p->flags & DCB_PLAYER_BODY)
        *s = PlayerStanceHeights(p);
    else
        *s = RootMotionSample { 0, 0, 0, 0, ORG_TOP_HEIGHT - ORG_ROOT_HEIGHT };
    *events = 0;
    // The heights set above stay in force on this path, and the motion is zero, which lets
    // org_Tick move the body at its fallback speed.
    if (!p->anim) {
        // No clip to wait for: a queued id follows at once.
        if (p->person.queued_anim) {
            p->person.current_anim = p->person.queued_anim;
            p->person.queued_anim = 0;
        }
        return;
    }
    RootMotionSample r = {};
    anim_UpdateObject(&r, p);
    s->x = r.x;
    s->y = r.y;
    s->vertical = r.vertical;
    // Clips made without root heights keep the body's standing heights.
    if (r.rootHeight != 0 || r.topHeight > 0x2000) {
        s->rootHeight = r.rootHeight;
        s->topHeight = r.topHeight;
    }
    *events = AnimKeyFlags;
}

// Either starts the id now or queues it behind the running clip. The rules run in order and later
// ones override earlier ones: idle to walk starts at once, walk to run is first allowed and then
// put back in the queue, and one idle id to another is queued.
void org_RequestAnimation(Dcb* p, int32_t r)
{
    if (!p) return;
    const int32_t c = p->person.current_anim;
    // Asking for the running id changes nothing, so an id queued earlier stays queued.
    if (r == c) return;
    bool now = false;
    // (a)
    if (IdleFamily(c) && !IdleFamily(r)) now = true;
    if ((RunFamily(c) || c == 78) && !RunFamily(r)) now = true;
    if (c == 82 && r != 82) now = true;
    if (WalkFamily(c) && !WalkFamily(r)) now = true;
    // (b)
    if (WalkFamily(c) && (r == 82 || RunFamily(r))) now = false;
    if (c == 82 && RunFamily(r)) now = false;
    // (c)
    if (c == ORG_ANIM_GUARD || c == ORG_ANIM_JUMP_LOOP) now = true;
    // These ids interrupt whatever is playing, whatever the rules above decided.
    if ((r >= 89 && r <= 92) || r == ORG_ANIM_JUMP_LOOP || r > 177) now = true;
    // Id 0 means that nothing plays yet, so there is no clip to wait for. Starting an id drops the
    // queued one, which would otherwise replace it later.
    if (c == 0 || now) {
        p->person.current_anim = r;
        p->person.queued_anim = 0;
    } else {
        p->person.queued_anim = r;
    }
}

// A name without a matching trigger is passed over silently, so a definition need not fill every
// sound.
void org_PlayDefSound(Dcb* p, const char* name)
{
    if (!p || !name || !name[0]) return;
    const WsndTrigger* t = wsnd_FindTrigger(name);
    if (!t) return;
    FixedVec at = { p->place.x, p->place.y, p->place.z };
    wsnd_PlayAtObject(t, &at, p);
}

// The square of a 16.16 distance has 32 fraction bits, so two units give 4 << 32. Compare it with
// squared distances only.
int64_t org_DistSq2D(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const int64_t dx = (int64_t)ax - bx, dy = (int64_t)ay - by;
    return dx * dx + dy * dy;
}

// Loses an eighth a tick: 100 becomes 88. The snap to zero is needed because rounding would
// otherwise hold the value at 4 for ever.
int32_t org_Settle(int32_t v)
{
    v = (int32_t)(((int64_t)v * 7 + (v < 0 ? -4 : 4)) / 8);
    return v > -9 && v < 9 ? 0 : v;
}

// Turns a living person into a corpse. It sets DCB_NOT_ALIVE, by which org_Tick knows not to call
// it again, and starts the countdown that org_CorpseStep then runs.
void org_BeginDeath(Dcb* p, int killedEvent)
{
    if (p->mounted_on) {
        // The gun is given up before anything else, and the weapon slot and ammunition that
        // belonged to it are cleared along with it.
        objclass_DismountGun(p, p->mounted_on);
        p->mounted_on = nullptr;
        if (ObjWeaponWords* w = objw_Of(p)) w->currentSlot = nullptr;
        p->person.weapon_index = 0;
        p->person.event_ammo[1] = p->person.event_ammo[2] = 0;
    }
    // Bit 0 of the options asks for a quick end: no death sound, no respawns left and a countdown
    // shorter by 61. org_CorpseStep reads the same bit again.
    if (!(p->person.respawn_options & 1)) {
        org_Countdown(p) = CorpseTime(p);
        const uint8_t* header = mission_HeaderBytes();
        // The mission flag picks the night sound, but only for a definition that names one;
        // otherwise the usual death sound plays.
        const bool night = header && (le_U32(header + MHDR_FLAGS) & 0x100000);
        if (p->def)
            org_PlayDefSound(p, night && p->def->SSNightDead[0] ? p->def->SSNightDead : p->def->sounddeath);
    } else {
        p->person.respawns_left = 0;
        org_Countdown(p) = CorpseTime(p) - 61;
    }
    // A death animation already chosen is kept. The event handler is told only when none had been
    // chosen and the caller wants the event.
    if (!p->person.death_anim) {
        p->person.death_anim = dcb_PickDeathAnim(p, 0, 0, 4);
        if (killedEvent) {
            p->damage_source = nullptr;
            if (p->event_handler) p->event_handler(p, 1, 0);
        }
    }
    // Water overrides the chosen animation, and the drowning id also stands in when no valid one
    // was found.
    p->person.current_anim = (p->flags & ORG_IN_WATER) ? ORG_ANIM_DEATH_DROWN : p->person.death_anim;
    if (p->person.current_anim <= 0) p->person.current_anim = ORG_ANIM_DEATH_DROWN;
    p->person.queued_anim = 0;
    p->flags |= DCB_NOT_ALIVE;
    p->person.death_tick = (int32_t)WorldTick.tickCount;
    if (p->ai_data) p->ai_data->options &= ~(ORG_AI_SEATED | ORG_AI_SEEK_HEIGHT);
    // The choice has been copied to current_anim; clearing it lets the next death after a respawn
    // choose afresh.
    p->person.death_anim = 0;
    if (NetGame && LocalServer) server_SendObjectDeath(p);
    ai_ReleaseBrain(p);
}

// Whether the local player's body sees the point.
static int PlayerSees(Dcb* p, const FixedVec* at)
{
    // A missing or dead player sees nothing, so the corpse step is then free to remove or respawn
    // people. The eye is the body's place raised by its head offset.
    Dcb* me = LocalPlayer.body;
    if (!me || me == p || (me->flags & DCB_NOT_ALIVE)) return 0;
    FixedVec from = { me->place.x, me->place.y, me->place.z + me->body_offset.z };
    return coll_LineOfSight(me, p, &from, at, 0);
}

// Uses up one respawn and brings the person back at the spawn point with full health. The place
// has to be set before org_ResetMotion, which starts a clean motion state from wherever the person
// is.
static void Respawn(Dcb* p)
{
    p->person.respawns_left--;
    p->person.queued_anim = 0;
    if (p->ai_data) p->ai_data->target = nullptr;
    p->person.respawn_options = 0;
    p->person.cover = 0;
    p->person.alert_time = 0;
    p->person.magazine = 0;
    p->flags &= ~DCB_NOT_ALIVE;
    if (p->def) {
        p->hit_points = dcb_MaxHealth(p);
        p->mana = p->def->mana;
    }
    p->place.x = p->person.spawn_point[0];
    p->place.y = p->person.spawn_point[1];
    p->place.z = p->person.spawn_point[2];
    p->place.yaw = (BinAngle)p->person.spawn_point[3];
    PersonPoseWords* w = person_PoseWords(p);
    w->slopePitch = 0;
    p->place.roll = 0;
    // Matching the previous place keeps the jump from corpse to spawn point from looking like
    // travel.
    p->prev_place = p->place;
    org_ResetMotion(p, 1);
    p->person.current_anim = ORG_ANIM_IDLE;
    // org_BeginDeath released the brain, so the person needs one again.
    if (p->ai_data) ai_GetBrain(p);
}

// Counts the corpse's time down and then removes, keeps or respawns it. A result of 1 means the
// person was removed, and the caller must not touch it again. With respawn 0 only a quick corpse
// is removed.
int org_CorpseStep(Dcb* p, int respawn)
{
    const bool quick = p->person.respawn_options & 1;
    // A definition that keeps its corpses stops the countdown, except for a quick one.
    if (!(p->def && (p->def->attrib & ORG_ATTR_KEEP_CORPSE)) || quick) org_Countdown(p)--;
    if (org_Countdown(p) >= 1) return 0;
    org_Countdown(p) = 0;
    if (!respawn) {
        if (quick) {
            dcb_Remove(p);
            return 1;
        }
        return 0;
    }
    FixedVec at = { p->place.x, p->place.y, p->place.z };
    // With no respawns left, a single-player corpse stays while the player sees it, unless its
    // definition has a death particle effect. It is looked at again after 62 counts.
    if (p->person.respawns_left <= 0) {
        if (NetGame || (p->def && p->def->particledeath[0]) || !PlayerSees(p, &at)) {
            dcb_Remove(p);
            return 1;
        }
        org_Countdown(p) = 62;
        return 0;
    }
    // In a single-player game nobody appears in view: the respawn waits another 62 counts while
    // the player sees the spawn point.
    FixedVec spawn = { p->person.spawn_point[0], p->person.spawn_point[1], p->person.spawn_point[2] };
    if (!NetGame && PlayerSees(p, &spawn)) {
        org_Countdown(p) = 62;
        return 0;
    }
    Respawn(p);
    return 0;
}

// Keeps the yaw within 90 degrees of the legs. It has to run after both have changed, and so it
// ends org_TurnStep.
void org_ClampYawToBody(Dcb* p)
{
    const int32_t body = person_PoseWords(p)->bodyHeading;
    const int32_t d = Diff((int32_t)p->place.yaw, body);
    if (d > DEG90) p->place.yaw = (BinAngle)org_AngleAdd(body, DEG90);
    if (d < -DEG90) p->place.yaw = (BinAngle)org_AngleAdd(body, -DEG90);
}

// Turns the body in layers: the legs ease toward the desired heading, torso and hips follow
// targets of their own, and the yaw and pitch ease toward the aim. Each layer is then held within
// reach of the legs.
void org_TurnStep(Dcb* p, uint32_t phase)
{
    PersonPoseWords* w = person_PoseWords(p);
    DcbPerson& q = p->person;
    const int32_t id = q.current_anim;
    const bool tilts = p->def && (p->def->attrib & ORG_ATTR_TILTS);
    // The legs turn toward the desired heading and the yaw with them.
    const int32_t turn = Toward(Diff(dcb_Heading(p), w->bodyHeading), 2, 4, 0x1E00000);
    w->bodyHeading = org_AngleAdd(w->bodyHeading, turn);
    p->place.yaw += (uint32_t)turn;
    // A seated person's torso and hips are locked to the legs, with no easing.
    if (p->ai_data && (p->ai_data->options & ORG_AI_SEATED)) {
        w->torsoYaw = w->hipYaw = w->bodyHeading;
    } else {
        if (!tilts || org_IsStandingId(id, 1)) {
            // The aim is halfway between legs and heading. A new target is taken at once when it
            // is more than 30 degrees off, but smaller errors over 5 degrees wait for one tick in
            // 64, so the body does not shuffle constantly. Hips and torso check half a cycle
            // apart.
            const int32_t mid = org_AngleAdd(w->bodyHeading, Diff(dcb_Heading(p), w->bodyHeading) / 2);
            const int32_t dh = Diff(mid, q.hip_yaw_target);
            if (dh > DEG30 || dh < -DEG30 || (((phase - 32) & 63) == 0 && (dh > DEG5 || dh < -DEG5)))
                q.hip_yaw_target = mid;
            const int32_t dt = Diff(mid, q.torso_yaw_target);
            if (dt > DEG30 || dt < -DEG30 || ((phase & 63) == 0 && (dt > DEG5 || dt < -DEG5)))
                q.torso_yaw_target = mid;
        } else {
            // A tilting creature on the move closes half of the torso's and a quarter of the hips'
            // difference here, and the targets jump straight to the heading, so the slower easing
            // below only adds a little.
            w->torsoYaw = org_AngleAdd(w->torsoYaw, Diff(dcb_Heading(p), w->torsoYaw) / 2);
            w->hipYaw = org_AngleAdd(w->hipYaw, Diff(dcb_Heading(p), w->hipYaw) / 4);
            q.torso_yaw_target = q.hip_yaw_target = dcb_Heading(p);
        }
        // Tilting creatures ease by a sixteenth a tick, others by a quarter; both are limited to
        // about 7 degrees.
        const int32_t div = tilts ? 16 : 4, round = tilts ? 8 : 2;
        w->torsoYaw
            = org_AngleAdd(w->torsoYaw, Toward(Diff(q.torso_yaw_target, w->torsoYaw), round, div, 0x5000000));
        w->hipYaw = org_AngleAdd(w->hipYaw, Toward(Diff(q.hip_yaw_target, w->hipYaw), round, div, 0x5000000));
        // Neither part may twist more than 45 degrees from the legs.
        for (int32_t* y : { &w->torsoYaw, &w->hipYaw }) {
            const int32_t d = Diff(*y, w->bodyHeading);
            if (d > DEG45) *y = org_AngleAdd(w->bodyHeading, DEG45);
            if (d < -DEG45) *y = org_AngleAdd(w->bodyHeading, -DEG45);
        }
    }
    // The yaw follows the aim.
    const int32_t dy = Diff(q.aim_yaw_target, (int32_t)p->place.yaw);
    const int32_t dp = Diff(q.aim_pitch_target, (int32_t)p->place.pitch);
    // Fast aim closes a quarter of the difference, up to about 2.6 degrees a tick. Slow aim closes
    // an eighth, up to about 1.2 degrees of yaw and 1.05 of pitch.
    if (q.fast_aim) {
        p->place.yaw += (uint32_t)Toward(dy, 2, 4, 0x1E00000);
        p->place.pitch += (uint32_t)Toward(dp, 2, 4, 0x1E00000);
    } else {
        p->place.yaw += (uint32_t)Toward(dy, 4, 8, 0xE00000);
        p->place.pitch += (uint32_t)Toward(dp, 4, 8, 0xC00000);
    }
    org_ClampYawToBody(p);
}

// Turns motion from the body's frame, x ahead and y left, into the world. It uses the heading of
// the legs and not the yaw, so aiming aside does not bend the path walked.
void org_RotateMotion(Dcb* p, int32_t mx, int32_t my, int32_t* wx, int32_t* wy)
{
    int32_t s, c;
    math_SinCos((BinAngle)person_PoseWords(p)->bodyHeading, &s, &c);
    *wx = (int32_t)(((int64_t)c * mx - (int64_t)s * my) >> 22);
    *wy = (int32_t)(((int64_t)c * my + (int64_t)s * mx) >> 22);
}

// Places the head for a lean: the height shrinks with the cosine, and three quarters of it times
// the sine goes sideways, to the right for a positive lean. Without lean the offset is straight
// up.
void org_SetHeadOffset(Dcb* p, int32_t height)
{
    if (height < ORG_MIN_BODY_HEIGHT) height = ORG_MIN_BODY_HEIGHT;
    int32_t s, c;
    math_SinCos((BinAngle)p->lean, &s, &c);
    p->body_offset.z = (int32_t)(((int64_t)height * c) >> 22);
    const int32_t reach = (int32_t)(((int64_t)height * 3 / 4 * s) >> 22);
    // Right-hand direction of the yaw: (sin, -cos).
    int32_t ys, yc;
    math_SinCos(p->place.yaw, &ys, &yc);
    p->body_offset.x = (int32_t)(((int64_t)reach * ys) >> 22);
    p->body_offset.y = (int32_t)(((int64_t)-reach * yc) >> 22);
}

// Carries the person along with what it stands on. Call it once a tick after the support is known;
// a new platform is only recorded at first and starts to carry on the next call.
void org_RidePlatform(Dcb* p, int turnHeading)
{
    DcbPerson& q = p->person;
    Dcb* f = p->support;
    // Only a platform seen last update moves the person: where it stood
    // then is remembered here, since not every mover keeps its previous
    // placement.
    if (f && f != p && f == q.ride_platform) {
        // The shift comes before the turn, because the turn takes the offset from the platform's
        // new centre.
        p->place.x += f->place.x - q.ride_place[0];
        p->place.y += f->place.y - q.ride_place[1];
        p->place.z += f->place.z - q.ride_place[2];
        const int32_t dyaw = Diff((int32_t)f->place.yaw, q.ride_place[3]);
        if (dyaw != 0) {
            // The offset from the platform's centre turns with it.
            int32_t s, c;
            math_SinCos((BinAngle)dyaw, &s, &c);
            // A person two units along +x from the centre ends two units along +y after a quarter
            // turn.
            const int64_t ox = (int64_t)p->place.x - f->place.x, oy = (int64_t)p->place.y - f->place.y;
            p->place.x = f->place.x + (int32_t)((c * ox - s * oy) >> 22);
            p->place.y = f->place.y + (int32_t)((c * oy + s * ox) >> 22);
            PersonPoseWords* w = person_PoseWords(p);
            // All headings and their targets turn by the same amount; a target left behind would
            // make the easing turn the body back. The desired heading joins in only when the
            // caller asks for it.
            p->place.yaw += (uint32_t)dyaw;
            w->bodyHeading = org_AngleAdd(w->bodyHeading, dyaw);
            if (turnHeading) dcb_Heading(p) = org_AngleAdd(dcb_Heading(p), dyaw);
            w->torsoYaw = org_AngleAdd(w->torsoYaw, dyaw);
            w->hipYaw = org_AngleAdd(w->hipYaw, dyaw);
            q.torso_yaw_target = org_AngleAdd(q.torso_yaw_target, dyaw);
            q.hip_yaw_target = org_AngleAdd(q.hip_yaw_target, dyaw);
            q.aim_yaw_target = org_AngleAdd(q.aim_yaw_target, dyaw);
        }
    }
    // The platform's place is stored on every call, so the next one sees just the movement since
    // now. A person is never its own platform.
    q.ride_platform = f && f != p ? f : nullptr;
    if (q.ride_platform) {
        q.ride_place[0] = f->place.x;
        q.ride_place[1] = f->place.y;
        q.ride_place[2] = f->place.z;
        q.ride_place[3] = (int32_t)f->place.yaw;
    }
}

namespace {

// Ground tilt of a tilting creature, a crawler or a corpse (step 8).
void GroundTilt(Dcb* p, uint32_t phase)
{
    PersonPoseWords* w = person_PoseWords(p);
    const int32_t id = p->person.current_anim;
    const bool alive = !(p->flags & DCB_NOT_ALIVE);
    const bool tilts = p->def && (p->def->attrib & ORG_ATTR_TILTS);
    const bool off = p->flags & (DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER);
    // Living people who neither tilt nor play id 83 or 84, and anybody off the ground, ease back
    // to level by a sixteenth a tick.
    if ((alive && !tilts && id != 83 && id != 84) || off) {
        w->slopePitch -= Toward(w->slopePitch, 8, 16, INT32_MAX);
        p->place.roll -= (uint32_t)Toward((int32_t)p->place.roll, 8, 16, INT32_MAX);
        return;
    }
    // The four probes are costly, so the fit runs on one phase in eight.
    if ((phase & 7) != 0) return;
    int32_t s, c;
    math_SinCos(p->place.yaw, &s, &c);
    const int32_t fx = (int32_t)(((int64_t)c * 0x5800) >> 22), fy = (int32_t)(((int64_t)s * 0x5800) >> 22);
    // Each probe rewrites p->support, so the right-hand one, made last, leaves the value that the
    // following steps of org_Tick read.
    const int32_t front = org_SupportHeight(p, fx, fy, U / 4, U / 16, 1);
    const int32_t back = org_SupportHeight(p, -fx, -fy, U / 4, U / 16, 1);
    const int32_t left = org_SupportHeight(p, -fy / 4, fx / 4, U / 4, U / 16, 1);
    const int32_t right = org_SupportHeight(p, fy / 4, -fx / 4, U / 4, U / 16, 1);
    const int32_t lim = 0x271C71A0;
    // An eighth of a unit between front and back gives 0x8000000, or 11.25 degrees. The side
    // probes are four times closer, hence the fourfold factor for roll. Both stop at 55 degrees.
    const int64_t p64 = ((int64_t)front - back) * 0x4000;
    const int32_t pitch = (int32_t)(p64 > lim ? lim : (p64 < -lim ? -lim : p64));
    const int64_t r64 = ((int64_t)left - right) * 0x10000;
    const int32_t roll = (int32_t)(r64 > lim ? lim : (r64 < -lim ? -lim : r64));
    const int32_t push = 0x800;
    // Beyond 48 degrees the body is pushed toward the lower side: backward when the front is
    // higher, to the right when the left is higher.
    if (pitch > 0x22222200) {
        p->velocity.x -= (int32_t)(((int64_t)c * push) >> 22);
        p->velocity.y -= (int32_t)(((int64_t)s * push) >> 22);
    } else if (pitch < -0x22222200) {
        p->velocity.x += (int32_t)(((int64_t)c * push) >> 22);
        p->velocity.y += (int32_t)(((int64_t)s * push) >> 22);
    }
    if (roll > 0x22222200) {
        p->velocity.x += (int32_t)(((int64_t)s * push) >> 22);
        p->velocity.y -= (int32_t)(((int64_t)c * push) >> 22);
    } else if (roll < -0x22222200) {
        p->velocity.x -= (int32_t)(((int64_t)s * push) >> 22);
        p->velocity.y += (int32_t)(((int64_t)c * push) >> 22);
    }
    // A corpse's aim is set along the slope, and org_TurnStep then lays the body down at the slow
    // rate.
    if (!alive) {
        p->person.aim_pitch_target = pitch;
        p->person.aim_yaw_target = dcb_Heading(p);
        p->person.fast_aim = 0;
    }
    w->slopePitch += Toward(Diff(pitch, w->slopePitch), 4, 8, INT32_MAX);
    p->place.roll += (uint32_t)Toward(Diff(roll, (int32_t)p->place.roll), 4, 8, INT32_MAX);
}

// Slope sliding on open terrain (step 10, first bullet).
} // namespace

// On open terrain with a steep enough gradient this overwrites the horizontal motion sampled from
// the clip, so it must run after the animation step and before that motion is used. On any
// support, in the air, in water, on a ladder or indoors it only clears the sliding flag.
void org_SlopeSlide(Dcb* p, RootMotionSample* s, int32_t scale)
{
    if (p->support || (p->flags & (DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER | DCB_INDOORS))) {
        p->flags &= ~ORG_SLIDING;
        return;
    }
    int32_t gx = 0, gy = 0;
    polytrn_HeightGradientAt(p->place.x, p->place.y, &gx, &gy);
    if (math_FastDistance(gx < 0 ? -gx : gx, gy < 0 ? -gy : gy, 0) >= 0x300) {
        // Each axis is limited to one unit a tick. With scale 0x66640 a gradient of 0x300 gives
        // -4915.
        s->x = (int32_t)Clamp((int32_t)(((int64_t)-scale * gx) >> 16), -U, U);
        s->y = (int32_t)Clamp((int32_t)(((int64_t)-scale * gy) >> 16), -U, U);
        // The body must move down at least this fast, or it would leave the falling ground; a
        // faster fall is kept.
        if (p->velocity.z > -0xA7) p->velocity.z = -0xA7;
        p->flags |= ORG_SLIDING;
    } else {
        p->flags &= ~ORG_SLIDING;
    }
}

// Frame events: sounds, footsteps and the rounds of the AI (step 16).
void org_FrameEvents(Dcb* p, uint32_t events, int32_t rootHeight, int fireRequest, int launch)
{
    ItemDef* d = p->def;
    if (d) {
        const char* ev[6] = { d->SSAudio1, d->SSAudio2, d->SSAudio3, d->SSAudio4, d->SSAudio5, d->SSAudio6 };
        // The six sounds sit on bits 0x20 to 0x400, so SSAudio4 answers to 0x100. Bits 1 and 2 are
        // the two feet.
        for (int i = 0; i < 6; i++)
            if (events & (0x20u << i)) org_PlayDefSound(p, ev[i]);
        for (int foot = 0; foot < 2; foot++) {
            if (!(events & (1u << foot))) continue;
            const char* name;
            // Taking off the root height gives the feet. Water is tested first, then terrain or an
            // object decides between the two sets of steps.
            if (p->place.z - rootHeight < dev_WaterLevel())
                name = d->SSFootWater;
            else if (!p->support)
                name = foot ? d->SSRFootGND : d->SSLFootGND;
            else
                name = foot ? d->SSRFootOBJ : d->SSLFootOBJ;
            org_PlayDefSound(p, name);
        }
    }
    // Without launch only the sounds are played.
    if (!launch) return;
    DcbPerson& q = p->person;
    const struct
    {
        uint32_t bit;
        int32_t ammo;
        uint8_t point;
    } events2[2] = { { 4, q.event_ammo[0], q.mount_point4 }, { 0x10, q.event_ammo[3], q.mount_point16 } };
    for (const auto& e : events2) {
        // Each bit has its own ammunition and launch point, and an ammunition of 0 turns the event
        // off. weapon_index holds the ammunition only during the launch.
        if (!(events & e.bit) || !e.ammo) continue;
        Orient at;
        person_UserPointPlacement(&at, p, e.point);
        q.weapon_index = e.ammo;
        wpn_LaunchAmmo(&at, p, e.ammo);
        q.weapon_index = 0;
        p->flags |= ORG_LAUNCHED;
        q.last_target = p->ai_data ? p->ai_data->target : nullptr;
    }
    // The clip's fire bit and a request from the decision lead to the same single shot, so both
    // together do not fire twice.
    if (events & 8) fireRequest = 1;
    if (fireRequest && q.event_ammo[1]) {
        Orient at;
        person_UserPointPlacement(&at, p, q.muzzle_point);
        wpn_LaunchAmmo(&at, p, q.event_ammo[1]);
        // The magazine loses one for the shot, even when a second, different ammunition leaves the
        // muzzle with it.
        q.magazine--;
        if (q.event_ammo[2] && q.event_ammo[2] != q.event_ammo[1]) wpn_LaunchAmmo(&at, p, q.event_ammo[2]);
        p->flags |= ORG_LAUNCHED;
        q.last_target = p->ai_data ? p->ai_data->target : nullptr;
    }
}

namespace {

// Water entry, float and leave (step 20.5).
void Water(Dcb* p, int32_t rootHeight, int32_t headHeight)
{
    const int32_t w = dev_WaterLevel();
    // The two heights differ so that a floating person does not flicker in and out: it enters once
    // 0x3000 above the middle of the body is under water, and leaves only when a point 0x3000
    // below its place rises to the surface.
    int32_t test = p->place.z - 0x3000;
    if (!(p->flags & ORG_IN_WATER)) test += headHeight / 2 + 0x6000;
    if (test < w && !(p->flags & DCB_ON_LADDER)) {
        // Position and time are mixed, so people in different spots bob out of step.
        const int32_t a
            = (int32_t)(((p->place.x >> 12) + (p->place.y >> 12)) + 4 * (int32_t)WorldTick.tickCount);
        int32_t s, c;
        // 3.1 / 256 radians a step of a: the table's 2^32 turn is 2 pi. The
        // phase is negative west and south of the origin and passes 2^32 in
        // far water: it goes through int64_t and wraps to the turn, as a
        // negative or too large double has no uint32_t value.
        const int64_t phase = (int64_t)((double)a * 3.1 / 256.0 / (2 * 3.14159265358979) * 4294967296.0);
        math_SinCos((BinAngle)(uint32_t)(uint64_t)phase, &s, &c);
        const int32_t wave = (int32_t)(((int64_t)1224 * s) / (1 << 22));
        // Floats the body with its middle a little under the moving surface, the wave being about
        // 0.019 units either way. A root height below zero lowers it further.
        p->place.z = w + wave - headHeight / 2 - 0x4C9 + (rootHeight < 0 ? rootHeight : 0);
        if (!(p->flags & ORG_IN_WATER)) {
            // The splash itself belongs to the effects and the sound code.
            p->flags |= ORG_SUBMERGED;
        }
        p->flags |= ORG_IN_WATER;
        p->flags &= ~DCB_AIRBORNE;
    } else {
        p->flags &= ~(ORG_IN_WATER | ORG_SUBMERGED);
    }
}

} // namespace

// The distances and the order are written again before every tick, so that a decision made inside
// org_Tick finds them set to 300 units and the guard order.
void org_GuardTick(Dcb* p)
{
    if (!p) return;
    if (p->ai_data) {
        for (int32_t& d : p->ai_data->distance)
            d = 300 * U;
        p->ai_data->path_group = 126; // the order value: hold and guard
    }
    org_Tick(p);
}

// Runs one tick in a fixed order: animation sample, path, death, ground, decision, turning, and
// last motion with collision. Later steps use what earlier ones left in the sample, the support
// and the headings, so they cannot be swapped freely.
void org_Tick(Dcb* p)
{
    if (!p || !p->type_index || (p->flags & DCB_INACTIVE)) return;
    DcbPerson& q = p->person;
    PersonPoseWords* w = person_PoseWords(p);
    // 1-2
    const uint32_t phase = org_Phase(p);
    const bool mounted = Mounted(p);
    if (WorldFrozenFlag) return;
    // 3
    RootMotionSample s;
    uint32_t events = 0;
    OrgAnimStep(p, &s, &events);
    // 4
    if ((phase & 3) == 2 && q.station_phase == 0 && MovingSet(q.current_anim)) {
        // Only the heading that the path step sets is wanted here; the id it asks for is dropped,
        // so the running animation goes on.
        int32_t discard = ORG_ANIM_RUN;
        org_FollowNodePath(p, &discard);
        // The dragged partner's heading is reversed, so it faces away from the direction of the
        // path.
        if (w->dragPartner && person_WordObject(w->dragPartner) == p)
            dcb_Heading(p) = org_AngleAdd(dcb_Heading(p), (int32_t)0x80000000u);
    }
    // 5
    p->prev_place = p->place;
    // 6
    if (p->hit_points <= 0 && !(p->flags & DCB_NOT_ALIVE)) org_BeginDeath(p, 1);
    // 7
    if (p->flags & DCB_NOT_ALIVE) {
        if (p->ai_data) p->ai_data->options &= ~ORG_AI_SEATED;
        // The person may have been removed, so nothing after this may touch it.
        if (org_CorpseStep(p, 1)) return;
    }
    // 8
    GroundTilt(p, phase);
    // 10
    if (!p->support) org_SlopeSlide(p, &s, 0x66640);
    org_RidePlatform(p, 1);
    // 11-12
    const bool server = LocalServer || !NetGame;
    // The decision's fire request waits for the next frame-event step.
    int fire = q.fire_request;
    const bool hasMap = p->anim || (p->def && p->def->anim_def[0]);
    if ((phase & 15) == 0 && server && Alive(p) && hasMap) {
        // Decisions fall on one phase in sixteen, and only where the game is decided: on the
        // server or in a single-player game.
        org_Decide(p);
        // Nobody asked for anything yet: the person stands at ease.
        if (q.current_anim == 0) org_RequestAnimation(p, ORG_ANIM_IDLE);
    }
    // 13
    w->kick -= Toward(w->kick, 4, 8, INT32_MAX);
    // Kick, lean and shake die away toward zero by a fixed fraction a tick; lean is the slowest.
    p->lean -= Toward(p->lean, 8, 16, INT32_MAX);
    w->cameraShake -= Toward(w->cameraShake, 4, 8, INT32_MAX);
    {
        // The head follows the body's roll by a thirty-second a tick, except when idling prone,
        // where it returns to level.
        const int32_t target = q.current_anim == ORG_ANIM_IDLE_PRONE ? 0 : (int32_t)p->place.roll;
        w->headTilt += Toward(Diff(target, w->headTilt), 16, 32, INT32_MAX);
    }
    if (!mounted) {
        org_TurnStep(p, phase);
    } else {
        // The rider keeps his own yaw; the mount's turning style is the
        // mounting code's.
        Dcb* m = p->mounted_on;
        const int32_t yaw = (int32_t)p->place.yaw;
        w->bodyHeading = w->torsoYaw = w->hipYaw = q.torso_yaw_target = q.hip_yaw_target = yaw;
        q.current_anim = ORG_ANIM_EMPLACED;
        q.queued_anim = 0;
        // Sharing the mount's support lets org_RidePlatform carry the rider with whatever the
        // mount stands on.
        p->support = m->support;
        p->place.yaw += (uint32_t)Toward(Diff(q.aim_yaw_target, (int32_t)p->place.yaw), 2, 4, 0x2000000);
        p->place.pitch
            += (uint32_t)Toward(Diff(q.aim_pitch_target, (int32_t)p->place.pitch), 4, 8, INT32_MAX);
        org_ClampYawToBody(p);
    }
    // 14
    int32_t mx = s.x, my = s.y;
    // A jump drifts ahead at a fixed 1/64 unit a tick, whatever the clip says.
    if (q.current_anim == ORG_ANIM_JUMP_LOOP) mx = 0x400;
    if (!p->anim && mx == 0 && my == 0 && MovingSet(q.current_anim) && Alive(p)) {
        // No clip drives the body: it moves at the id's ground speed.
        int32_t sn, cs;
        math_SinCos(FallbackDirection(q.current_anim), &sn, &cs);
        const int32_t step = FallbackStep(q.current_anim);
        mx = (int32_t)(((int64_t)step * cs) >> 22);
        my = (int32_t)(((int64_t)step * sn) >> 22);
    }
    int32_t wx, wy;
    org_RotateMotion(p, mx, my, &wx, &wy);
    const int32_t height = s.topHeight - s.rootHeight;
    org_SetHeadOffset(p, height);
    // 15
    if (mounted) {
        if ((phase & 7) == 0) {
            // Collision works from the feet, so the root height is taken off for the call and put
            // back after it.
            p->place.z -= s.rootHeight;
            move_MoveWithCollision(p, s.rootHeight, s.topHeight);
            p->place.z += s.rootHeight;
        }
        // A rider stops here: gravity, velocity, frame events and water below are for people on
        // foot.
        return;
    }
    // 16
    if ((phase & 1) && (events || fire)) {
        // This runs on odd phases and org_Decide on multiples of 16, so clearing the request
        // cannot lose one made in the same tick.
        org_FrameEvents(p, events, s.rootHeight, fire, 1);
        q.fire_request = 0;
    }
    // 17
    p->velocity.x = org_Settle(p->velocity.x);
    p->velocity.y = org_Settle(p->velocity.y);
    // 18
    if (p->seat == p) {
        p->place.x += (q.station_point[0] - p->place.x) / 8;
        p->place.y += (q.station_point[1] - p->place.y) / 8;
        if (p->place.z < q.station_point[2]) p->place.z = q.station_point[2];
    }
    // 19
    if (p->flags & ORG_IN_WATER) s.vertical = 0;
    // The ladder cancels the clip's horizontal motion, but not the velocity.
    if (p->flags & DCB_ON_LADDER) wx = wy = 0;
    p->place.x += p->velocity.x + wx;
    p->place.y += p->velocity.y + wy;
    p->place.z += s.vertical;
    // 20
    if ((phase & 3) == 0) {
        if (p->ai_data && (p->ai_data->options & ORG_AI_SEEK_HEIGHT)) {
            // Seeking a height replaces gravity: an eighth of the gap, rising by at most one unit;
            // the fall floor below still limits the descent.
            p->velocity.z = Clamp((q.station_point[2] - p->place.z + 4) / 8, INT32_MIN, U);
        } else if (!(p->flags & (ORG_IN_WATER | DCB_ON_LADDER))) {
            p->velocity.z -= ORG_GRAVITY_AI;
        }
        if (p->velocity.z < ORG_FALL_FLOOR_AI) p->velocity.z = ORG_FALL_FLOOR_AI;
        // Vertical velocity is applied once in four phases, so it counts distance per four ticks,
        // unlike the horizontal one.
        p->place.z += p->velocity.z - s.rootHeight;
        const int32_t h = move_MoveWithCollision(p, s.rootHeight, s.topHeight);
        p->place.z += s.rootHeight;
        // The result is the height above the ground. Zero or less means standing on it or sunk in,
        // and subtracting it lifts the body out: -0x800 raises it by 0x800.
        if (h < 1) {
            p->place.z -= h;
            p->velocity.z = 0;
            // The flag makes the landing sound play once, at the end of a fall.
            if (p->flags & DCB_AIRBORNE) {
                if (p->def)
                    org_PlayDefSound(
                        p, (p->flags & DCB_NOT_ALIVE) ? p->def->SSFallDead : p->def->SSFallAlive);
                p->flags &= ~DCB_AIRBORNE;
            }
        } else if (h > ORG_AIRBORNE_DROP && !(p->flags & (DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER))) {
            p->flags |= DCB_AIRBORNE;
            // The flag is set for everyone, but only living, unseated people whose map has the
            // clip switch to the jump loop.
            if (Alive(p) && !(p->ai_data && (p->ai_data->options & ORG_AI_SEATED))
                && org_MapHas(p, ORG_ANIM_JUMP_LOOP)) {
                q.current_anim = ORG_ANIM_JUMP_LOOP;
                q.queued_anim = 0;
            }
        }
        if ((p->flags & DCB_ON_LADDER) && Alive(p)) {
            p->velocity.z = 0;
            q.current_anim = ORG_ANIM_CLIMB_UP;
        }
        // Water sets the height outright, so the change is measured, undone and handed out in
        // quarters over four ticks: a rise of 1024 becomes 256 a tick.
        const int32_t before = p->place.z;
        Water(p, s.rootHeight, height);
        q.vertical_ease = (p->place.z - before + (p->place.z - before < 0 ? -2 : 2)) / 4;
        p->place.z = before;
    }
    // 21
    p->place.z += q.vertical_ease;
    // The transform is built last, from the final place of this tick.
    move_BuildTransform(p);
}
