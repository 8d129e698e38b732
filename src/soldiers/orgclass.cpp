/*
 * Starts persons and player bodies, runs the tick functions of the objects in OItems, ties people
 * to seats and reports their state. Both starts reset the headings and then step the animation a
 * number of times derived from an id, so that a crowd does not move in unison; a person who is not
 * at a gun is also settled on the ground. A seat is a vehicle plus a 1-based point number, and
 * point 0 means no seat. Manning a gun is separate and goes through mounted_on.
 */
#include "soldiers/orgclass.h"

#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/animmap.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "weapons/ammodef.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

// Turns an object's move word into its function for the tick below; when this is null, objects
// without a tick_fn of their own are skipped.
ItemMoveFn (*OrgMoveWordFn)(int32_t word) = item_MoveFnOfWord;
// Nonzero stops org_RunTickFunctions for all objects.
int32_t OrgFreezeAll;

namespace {

bool InUse(const Dcb* o)
{
    return o && o->type_index != 0;
}

// Id 0 counts as absent, and so does any id when the person has no controller or no entry table.
bool MapHas(const Dcb* person, int32_t id)
{
    const AnimController* c = person ? person->anim : nullptr;
    return c && c->entries && id > 0 && id < ANIM_IDS && c->entries[id];
}

// One animation step of the person's controller; a zero sample without a
// controller that has an owner.
RootMotionSample AnimationStep(Dcb* person)
{
    RootMotionSample s;
    memset(&s, 0, sizeof s);
    AnimController* c = person->anim;
    if (c && c->owner) anim_UpdateObject(&s, person);
    return s;
}

// The headings and the tilt and lean words a person starts with.
void ResetHeadings(Dcb* p)
{
    PersonPoseWords* w = person_PoseWords(p);
    const int32_t yaw = (int32_t)p->place.yaw;
    dcb_Heading(p) = yaw;
    // The targets start equal to the present yaw, so nothing begins with a turn to make.
    p->person.aim_yaw_target = yaw;
    p->person.torso_yaw_target = yaw;
    p->person.hip_yaw_target = yaw;
    if (w) {
        w->torsoYaw = w->hipYaw = w->bodyHeading = yaw;
        w->headTilt = 0;
        w->kick = 0;
        w->slopePitch = 0;
        w->cameraShake = 0;
        w->dragPartner = 0;
    }
    p->lean = 0;
    p->place.roll = 0;
    p->still_counter = 0;
}

// 1-based number of a named point of the person's model, 0 when the name is
// empty or the model has no such point.
uint8_t PointNumber(const Dcb* p, const char* name)
{
    const ModelHeader* m = p->model;
    if (!name || !name[0] || !m || !m->nodes) return 0;
    // The cap at 255 keeps the 1-based number within its byte: index 254 gives 255, and a later
    // point counts as not found.
    for (int32_t i = 0; i < m->nodeCount && i < 255; i++)
        if (str_ICmp(m->nodes[i].name, name) == 0) return (uint8_t)(i + 1);
    return 0;
}

// Folds an empty name and any result below 1 into 0, so the event_ammo entries hold either 0 or a
// positive index.
int32_t AmmoIndex(const char* name)
{
    if (!name || !name[0]) return 0;
    const int32_t i = ammo_FindIndex(name);
    return i > 0 ? i : 0;
}

// Steps the animation so that people begin at different phases. Unmounted, the person takes on the
// vertical motion of every step, then the root height of the last one, and is settled on the
// ground; mounted, the height stays as it is. Without a controller that has an owner there is
// nothing to step and only the settling remains.
void WarmUp(Dcb* p, int32_t spreadFrom, bool mounted)
{
    if (!p->anim || !p->anim->owner) {
        if (!mounted) org_SettleOnGround(p);
        return;
    }
    const int32_t n = org_AnimationSpread(spreadFrom);
    RootMotionSample last;
    memset(&last, 0, sizeof last);
    for (int32_t i = 0; i < n; i++) {
        last = AnimationStep(p);
        if (!mounted) p->place.z += last.vertical;
    }
    if (!mounted) {
        p->place.z += last.rootHeight;
        org_SettleOnGround(p);
    }
}

} // namespace

int32_t org_AnimationSpread(int32_t missionId)
{
    // Uses the low four bits, so ids 16 apart get the same count. Id 5 gives 10 + 256 + 0 + 32 =
    // 298 steps; the range is 10 to 490.
    return 10 + 256 * (missionId & 1) + 128 * ((missionId >> 1) & 1) + 8 * (missionId & 12);
}

void org_SettleOnGround(Dcb* p)
{
    if (!p || !p->ai_data || !p->anim) return;
    const RootMotionSample step = AnimationStep(p);
    p->place.z += step.vertical;
    const int32_t root = step.rootHeight;
    // The collision move is made from the feet: z goes down by the root height and comes back up
    // by the same amount afterwards.
    p->place.z -= root;
    const int32_t h = move_MoveWithCollision(p, root, step.topHeight);
    p->place.z += root;
    // A result of ORG_SETTLE_DROP or more leaves the height alone; a negative one raises the
    // person.
    if (h < ORG_SETTLE_DROP) p->place.z -= h;
    p->still_counter = 0;
}

void org_SettleAnimation(Dcb* p)
{
    if (!p) return;
    // The samples are dropped, so their vertical motion is not added to the person's height here.
    for (int32_t i = 0; i < ORG_SETTLE_STEPS; i++)
        AnimationStep(p);
}

void org_Init(Dcb* p)
{
    if (!p) return;
    ItemAiData* a = p->ai_data;
    const ItemDef* d = p->def;
    ResetHeadings(p);
    p->person.aim_pitch_target = 0;
    p->person.station_phase = 0;
    p->person.look_object = nullptr;
    p->person.prev_look_object = nullptr;
    // Taken before the mounting and settling below, so it keeps the place the person was given.
    p->person.spawn_point[0] = p->place.x;
    p->person.spawn_point[1] = p->place.y;
    p->person.spawn_point[2] = p->place.z;
    p->person.spawn_point[3] = (int32_t)p->place.yaw;
    if (d) {
        p->person.event_ammo[0] = AmmoIndex(d->ammo_closeattack);
        p->person.event_ammo[3] = AmmoIndex(d->ammo_marker3);
        p->person.event_ammo[1] = AmmoIndex(d->ammo_easyrocket);
        p->person.event_ammo[2] = AmmoIndex(d->ammo_advancedrocket);
        p->person.mount_point4 = PointNumber(p, d->launchups_closeattack);
        p->person.muzzle_point = PointNumber(p, d->launchups_rocket);
        p->person.mount_point16 = PointNumber(p, d->launchups_marker3);
    }
    // A guard placed at a gun mans it at once (not when a game is restored).
    if (MapHas(p, ORG_ANIM_EMPLACED) && !p->mounted_on) objclass_MountNearestGun(p);
    // Later tests override earlier ones: a pending order beats idle, sitting beats walking, the
    // seated guard beats sitting, and a manned gun beats them all.
    int32_t first = ANIM_IDLE;
    if (a && a->order_pending) first = ORG_ANIM_WALK;
    if ((p->flags & 0x40) && MapHas(p, ORG_ANIM_SIT)) first = ORG_ANIM_SIT;
    if (a && (a->options & ORG_AI_SEATED) && MapHas(p, ORG_ANIM_GUARD)) first = ORG_ANIM_GUARD;
    // Read after the mounting attempt above, so a guard who has just taken a gun counts as mounted
    // and is not settled on the ground.
    const bool mounted = p->mounted_on != nullptr;
    if (mounted) {
        p->support = p->mounted_on->support;
        first = ORG_ANIM_EMPLACED;
    }
    p->person.current_anim = first;
    p->person.queued_anim = 0;
    WarmUp(p, p->mission_id, mounted);
    if (PersonPoseWords* w = person_PoseWords(p)) {
        int32_t s, c;
        math_SinCos(p->place.yaw, &s, &c);
        // The products are formed in 64 bits so they cannot overflow before the shift. The aim
        // point lies ahead along the yaw, level with the body's own z.
        w->aimPoint[0] = (int32_t)((int64_t)p->prev_place.x + (((int64_t)c * ORG_AIM_AHEAD) >> 22));
        w->aimPoint[1] = (int32_t)((int64_t)p->prev_place.y + (((int64_t)s * ORG_AIM_AHEAD) >> 22));
        w->aimPoint[2] = p->prev_place.z;
    }
}

// Unlike org_Init this applies no height from the animation steps and does no settling, so the
// body stays at the height it was placed at.
void plyr_Init(Dcb* p)
{
    if (!p) return;
    // The prone and crouch input bits.
    p->flags2 &= ~0x30000u;
    p->person.weapon_index = wpn_FindIndex("WPN_CAR15AUTO");
    if (!NetGame) LocalPlayer.body = p;
    // A definition without positive hp leaves the hit points as they were.
    if (p->def && p->def->hp > 0) p->hit_points = p->def->hp;
    if (p->def) p->mana = p->def->mana;
    p->person.current_anim = ANIM_IDLE;
    p->person.queued_anim = 0;
    // The word before the mission id numbers the body among the players.
    p->mission_id = PLYR_MISSION_BASE + p->work0;
    ResetHeadings(p);
    if (p->anim && p->anim->owner) {
        // Spread by the body's number, not by the mission id made from it: body 0 takes 10 steps,
        // body 1 takes 266.
        const int32_t n = org_AnimationSpread(p->work0);
        for (int32_t i = 0; i < n; i++)
            AnimationStep(p);
    }
}

void org_RunTickFunctions()
{
    Dcb* player = LocalPlayer.body;
    // A dedicated host has no body of its own, but its players' bodies
    // still play their animations: rounds meet them in the poses shown.
    const bool dedicated = NetGame && LocalServer && !ServerHasPlayer;
    // A missing local body stops the whole pass, except on a dedicated host.
    if (OrgFreezeAll || GamePaused || (!player && !dedicated) || !OItems) return;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        if (!o->type_index) continue;
        // A word that names no move function is a class's state word, never
        // something to call.
        DcbPersonTickFn fn = o->person.tick_fn;
        // The object's own tick_fn goes first; the move word is consulted only when there is none.
        if (!fn) fn = o->move_word && OrgMoveWordFn ? OrgMoveWordFn(o->move_word) : nullptr;
        if (!fn || fn == move_Empty) continue;
        // The local body is ticked here only while ServerHasPlayer is set.
        if (o == player && !ServerHasPlayer) continue;
        fn(o);
        // Comes after the function so that the world follows the place it has just set.
        world_FollowMove(o);
    }
}

// Seats the person on the first used MItems object with this mission id; id 0 clears the seat. The
// result is a node or object count and not a success flag, so ask org_GetSeatVehicle whether there
// is a seat.
int32_t org_AttachByMissionId(Dcb* p, int32_t id)
{
    if (!p) return 0;
    if (id == 0) {
        p->person.seat_vehicle = nullptr;
        p->person.seat_point = 0;
        return 0;
    }
    const int32_t count = MItems ? (MItemCount < DCB_MITEMS ? MItemCount : DCB_MITEMS) : 0;
    for (int32_t i = 0; i < count; i++) {
        Dcb* o = &MItems[i];
        if (!InUse(o) || o->mission_id != id) continue;
        const ModelHeader* m = o->model;
        if (!m || !m->nodes) return 0;
        // The search runs on after a match, so the last point named "attach" wins: matches at
        // indices 2 and 5 leave seat_point 6.
        for (int32_t n = 0; n < m->nodeCount && n < 255; n++) {
            if (str_ICmp(m->nodes[n].name, "attach") != 0) continue;
            p->person.seat_vehicle = o;
            p->person.seat_point = (uint8_t)(n + 1);
        }
        return m->nodeCount;
    }
    return count;
}

Dcb* org_GetSeatVehicle(const Dcb* p)
{
    return p && p->person.seat_point ? p->person.seat_vehicle : nullptr;
}

// More than a test: when the point is free, the person is seated there and 1 is returned. Someone
// already seated gets 0 and must be detached first.
int32_t org_CanExitAt(Dcb* p, Dcb* o, int32_t point)
{
    if (!p || !p->ai_data || p->person.seat_point) return 0;
    if (o && point) {
        const ModelHeader* m = o->model;
        if (!m || !m->nodes || point < 0 || point > m->nodeCount || point > 255) return 0;
        // The node's world position depends on the object's transform, which has to be current for
        // anything that can move.
        if (!(o->flags & DCB_STATIC)) dcb_ReadyTransform(o);
        Orient at;
        model_NodeWorldPos(&at, nullptr, o, &m->nodes[point - 1], m);
        const int32_t count = OItems ? (OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS) : 0;
        for (int32_t i = 0; i < count; i++) {
            const Dcb* q = &OItems[i];
            if (q == p || !InUse(q) || (q->flags & DCB_NOT_ALIVE)) continue;
            const int64_t dx = (int64_t)q->place.x - at.x, dy = (int64_t)q->place.y - at.y,
                          dz = (int64_t)q->place.z - at.z;
            // Any other living object in this box blocks the seat. A distance of exactly
            // ORG_SEAT_SPAN is outside in x and y but still inside in z.
            if (dx > -ORG_SEAT_SPAN && dx < ORG_SEAT_SPAN && dy > -ORG_SEAT_SPAN && dy < ORG_SEAT_SPAN
                && dz > -(ORG_SEAT_SPAN + 1) && dz < ORG_SEAT_SPAN + 1)
                return 0;
        }
    }
    if (!o || point <= 0 || point > 255) return 0;
    p->ai_data->options |= ORG_AI_SEATED;
    p->person.seat_vehicle = o;
    p->person.seat_point = (uint8_t)point;
    return 1;
}

// Works only for the vehicle the person is seated in. It drops the link and the seated option and
// leaves the person's place unchanged.
int32_t org_DetachFromVehicle(Dcb* p, Dcb* o)
{
    if (!p || !p->ai_data || !o || p->person.seat_vehicle != o || !p->person.seat_point) return 0;
    p->ai_data->options &= ~ORG_AI_SEATED;
    p->person.seat_vehicle = nullptr;
    p->person.seat_point = 0;
    return 1;
}

void org_GetAiTarget(Dcb* p, int32_t, Orient* placement, Dcb** target)
{
    if (!p || !p->ai_data) return;
    Dcb* t = p->ai_data->target;
    // Without a target the placement keeps its old contents while *target becomes null, so check
    // the target before using the placement.
    if (placement && t) *placement = t->place;
    if (target) *target = t;
}

void org_FillStatus(OrgStatus* s, Dcb* p)
{
    if (!s) return;
    memset(s, 0, sizeof *s);
    // Stays -1 unless a current slot in a state before WA_SWITCHTO supplies a count, which tells
    // "no count" from an empty clip.
    s->roundsLeft = -1;
    s->person = p;
    if (!p) return;
    const uint32_t input = p->flags2;
    // The first match wins: a gun with its own store, then any other mount or seat, then the input
    // bits, where 0x20000 beats 0x10000.
    if (p->mounted_on && objw_CarriesStore(p->mounted_on))
        s->stance = 4;
    else if (p->mounted_on || org_GetSeatVehicle(p))
        s->stance = 3;
    else if (input & 0x20000u)
        s->stance = 2;
    else if (input & 0x10000u)
        s->stance = 1;
    s->stamp = WorldTick.tickCount;
    s->side = p->side;
    const int32_t max = p->def ? p->def->hp : 0;
    // Health is a 16.16 share of the definition's hp: 150 of 200 gives 49152, or 0.75. Without a
    // positive maximum it reads as full.
    int64_t h = max > 0 ? ((int64_t)p->hit_points << 16) / max : 0x10000;
    if (h > 0x10000) h = 0x10000;
    if (h < 0) h = 0;
    s->health = (int32_t)h;
    if (p->ai_data && p->ai_data->target) {
        s->target = p->ai_data->target;
        s->targetIsAi = 1;
    } else {
        s->target = p->person.look_object;
    }
    if (p->ai_data) s->aiBits = p->ai_data->options & 0x201u;
    if (const PersonPoseWords* w = person_PoseWords(p)) {
        for (int i = 0; i < 3; i++)
            s->aimPoint[i] = w->aimPoint[i];
        const int64_t dx = (int64_t)w->aimPoint[0] - p->place.x, dy = (int64_t)w->aimPoint[1] - p->place.y,
                      dz = (int64_t)w->aimPoint[2] - p->place.z;
        // Distances can exceed 32 bits after the 64-bit subtraction, so they are clamped before
        // math_FastDistance gets them.
        const auto mag = [](int64_t v) {
            return (int32_t)((v < 0 ? -v : v) > INT32_MAX ? INT32_MAX : (v < 0 ? -v : v));
        };
        s->aimDistance = math_FastDistance(mag(dx), mag(dy), mag(dz));
    }
    if (p->flags & DCB_PLAYER_BODY)
        str_Copy(s->name, sizeof s->name, p->name);
    else if (p->def)
        str_Copy(s->name, sizeof s->name, p->def->name);
    const ObjWeaponWords* ww = objw_Of(p);
    if (ww && ww->currentSlot) {
        WeaponSlot* slot = ww->currentSlot;
        s->slot = slot;
        s->weaponId = ww->weaponIndex;
        s->slotIndex = wpnslots_IndexOf(slot->type);
        if (slot->state < WA_SWITCHTO) s->roundsLeft = slot->clipRounds;
    }
    const double vx = p->velocity.x / 256.0, vy = p->velocity.y / 256.0;
    // Horizontal speed only. Velocities of 7680 and 10240 become 30 and 40, length 50, and 50 *
    // 300 / 585 is cut to 25.
    const double v = std::sqrt(vx * vx + vy * vy) * 300.0 / 585.0;
    s->speed = v > 2147483647.0 ? INT32_MAX : (int32_t)v;
}

void org_WeaponTransform(Dcb* p, const ModelNode* point, FixedMatrix* matrix, Orient* placement, int32_t)
{
    if (!p) return;
    Dcb* manned = p->mounted_on;
    // A gun that carries its own store supplies the transform from its own slot and the given
    // point. Otherwise the point is ignored and the person's own place and transform are returned.
    if (manned && objw_CarriesStore(manned)) {
        WeaponSlot* slot = objclass_GunState(manned);
        objclass_MountPointTransform(placement, nullptr, matrix, manned, slot, point);
        return;
    }
    if (placement) *placement = p->place;
    if (matrix) {
        // Brings the transform up to date before it is copied out.
        dcb_ReadyTransform(p);
        *matrix = p->transform;
    }
}
