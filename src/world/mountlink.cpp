/*
 * Steps the local player's view height and keyboard turning each tick, ties riders to mounts, and
 * turns blasts and hits into velocity, stagger and view shake. The easing, the view-mode requests
 * and the blast shake share PlayerView, while stagger times and hurt counts sit in a side table
 * indexed by the object's net index. Turning runs before the mount's update, so a gun or seat
 * follows the angles of the same tick. move_ResetViewSteps clears both stores together.
 */
#include "world/mountlink.h"

#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/player.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/gun.h"
#include "world/itemdef.h"

PlayerViewSteps PlayerView;
int32_t GameSettingBits;

namespace {

// A person's stagger time and hurt count, which the record has no room for.
struct HitWords
{
    int32_t staggerTime;
    int32_t hurtCount;
};
HitWords Hits[DCB_TOTAL];

HitWords* HitsOf(const Dcb* o)
{
    // Objects whose net index falls outside the table have no entry, so callers must accept null;
    // the two getters at the end then report 0.
    const int32_t i = dcb_NetIndex(o);
    return i >= 0 && i < DCB_TOTAL ? &Hits[i] : nullptr;
}

bool HasAttrib(const Dcb* o, uint32_t bit)
{
    return o && o->def && (o->def->attrib & bit);
}

bool CanBePushed(const Dcb* o)
{
    return !(o->ai_data && (o->ai_data->options & AIOPT_NO_PUSH));
}

int32_t Abs32(int32_t v)
{
    // Negating INT32_MIN would overflow, so it becomes INT32_MAX.
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

// 3/4 of a rate, 0 once it is small.
int32_t Slow(int32_t v)
{
    // The cut to 0 under 17 ends the decay: -24 gives -18, and -18 gives -13, which becomes 0.
    // Integer division alone would leave a long tail of tiny rates.
    v = v / 2 + v / 4;
    return Abs32(v) < 17 ? 0 : v;
}

void Push(Dcb* o, int32_t s, int32_t c, int32_t amount)
{
    // The sine and cosine carry 22 fractional bits; the shift brings the 64-bit product back to
    // the scale of amount.
    o->velocity.x += (int32_t)(((int64_t)c * amount) >> 22);
    o->velocity.y += (int32_t)(((int64_t)s * amount) >> 22);
}

} // namespace

void move_ResetViewSteps()
{
    // A zeroed lastZ makes the next easing tick record the position without reacting to the jump
    // from the old one.
    memset(&PlayerView, 0, sizeof PlayerView);
    memset(Hits, 0, sizeof Hits);
}

void move_EaseViewHeight()
{
    Dcb* body = LocalPlayer.body;
    if (!body) return;
    PlayerViewSteps& v = PlayerView;
    const int32_t z = body->place.z;
    if (v.lastZ != 0) {
        // With no rate left, the offset itself drifts home by 32 a tick and snaps to 0 once it is
        // within 32.
        if (v.rate == 0) {
            if (Abs32(v.offset) < 32)
                v.offset = 0;
            else
                v.offset += v.offset > 0 ? -32 : 32;
        }
        // A new target is picked only when none is running. A height change under 0x2000 gives an
        // eighth of the swing: 64 instead of 512.
        if (v.target == 0) {
            if (z > v.lastZ) v.target = 512;
            if (z < v.lastZ) v.target = -512;
            if (z != v.lastZ && Abs32((int32_t)((int64_t)z - v.lastZ)) < 0x2000) v.target >>= 3;
        }
        if (v.target < 0) {
            // The rate builds by 32 a tick up to 256 until the offset passes the target, then
            // decays through Slow. The overshoot is therefore part of the motion.
            if (v.offset >= v.target) {
                v.rate -= 32;
                if (v.rate < -256) v.rate = -256;
            } else {
                v.rate = Slow(v.rate);
            }
        } else if (v.target > 0) {
            if (v.offset <= v.target) {
                v.rate += 32;
                if (v.rate > 256) v.rate = 256;
            } else {
                v.rate = Slow(v.rate);
            }
        }
        v.offset += v.rate;
        // Dropping the target once the rate has died lets the drift at the top take over on the
        // next tick.
        if (v.rate == 0 && v.offset != 0) v.target = 0;
    }
    // This acts on the still flag from the previous tick and dips the view once per stop; the
    // latch holds until the body moves in x or y again.
    if (v.still && !v.stillLatch) {
        v.target = -128;
        v.rate = -8;
        v.stillLatch = 1;
    }
    v.still = body->place.x == v.lastX && body->place.y == v.lastY;
    if (!v.still) v.stillLatch = 0;
    v.heightChange = z - v.lastZ;
    v.lastX = body->place.x;
    v.lastY = body->place.y;
    v.lastZ = z;
}

int32_t move_PlayerTurnStep()
{
    Dcb* body = LocalPlayer.body;
    if (body && !(GameOptionBits & 0x2)) {
        const uint32_t control = body->flags2;
        const uint32_t step = (control & 0x800) ? MOUNT_TURN_STEP_FINE : MOUNT_TURN_STEP;
        if (control & 0x1000) body->place.yaw += step;
        if (control & 0x2000) body->place.yaw -= step;
        if (control & 0x4000) body->place.pitch += step;
        if (control & 0x8000) body->place.pitch -= step;
        const uint32_t p = body->place.pitch;
        // Angles are unsigned, so the half turn splits up from down. A pitch of 0x41FFFFFD is
        // pulled back to 0x40000000, and 0xBFFFFFFF is raised to 0xC0000000.
        if (p > MOUNT_PITCH_TOP && p <= 0x80000000u) body->place.pitch = MOUNT_PITCH_TOP;
        if (p > 0x80000000u && p < MOUNT_PITCH_BOTTOM) body->place.pitch = MOUNT_PITCH_BOTTOM;
        if (Dcb* mount = body->mounted_on) {
            if (HasAttrib(mount, ITEMA_WEAPON_STORE)) {
                // Several bodies can name the same mount, but a gun takes its aim from the one its
                // link points to.
                if (mount->link == body) gun_AimFromGunner(mount);
            } else if (HasAttrib(mount, MOUNT_PLAYER_CONTROL)) {
                dcb_SeatOnMount(body, mount);
            }
        }
    }
    PlayerViewSteps& v = PlayerView;
    // Requests are consumed in the order A, B, C, so when several are set in one tick the last one
    // decides the view mode.
    if (v.requestA) v.requestA = 0, v.viewMode[0] = 0, v.viewMode[1] = 1;
    if (v.requestB) v.requestB = 0, v.viewMode[0] = 1, v.viewMode[1] = 0;
    if (v.requestC) v.requestC = 0, v.viewMode[0] = 0, v.viewMode[1] = 0;
    return 1;
}

int32_t dcb_LinkMount(Dcb* rider, Dcb* mount, int32_t seat)
{
    // The link field doubles as the occupied mark: a mount takes one linked rider until
    // dcb_UnlinkMount clears it.
    if (!rider || !mount || mount->link || !HasAttrib(mount, MOUNT_PLAYER_CONTROL)) return 0;
    rider->mounted_on = mount;
    mount->link = rider;
    rider->seat_number = (uint8_t)seat;
    return 1;
}

int32_t dcb_UnlinkMount(Dcb* rider, Dcb* mount)
{
    // The two sides are cleared without comparing them, so a caller passing both must pass a pair
    // that belongs together.
    if (rider) {
        rider->mounted_on = nullptr;
        rider->seat_number = 0;
    }
    if (mount) mount->link = nullptr;
    return 1;
}

void dcb_SeatOnMount(Dcb* rider, Dcb* mount)
{
    // Seat numbers count from 1 and 0 means no seat; the node index used below is the seat number
    // less one.
    if (!rider || !mount || (rider->flags & DCB_NOT_ALIVE) || !mount->model || rider->seat_number == 0)
        return;
    const ModelHeader* m = mount->model;
    if (!m->nodes || rider->seat_number > m->nodeCount) return;
    // The mount's transform and its render control come first, because the node's world position
    // is computed from the pose they leave.
    dcb_ReadyTransform(mount);
    if (mount->def && mount->def->render_control) mount->def->render_control(mount);
    Orient seat;
    model_NodeWorldPos(&seat, nullptr, mount, &m->nodes[rider->seat_number - 1], m);
    rider->place.x = seat.x;
    rider->place.y = seat.y;
    rider->place.z = seat.z;
    // Yaw and pitch stay the rider's own, so it can look around while the mount carries it; only
    // position and roll come from the seat.
    rider->place.roll = seat.roll;
}

void move_BlastPush(Dcb* o, int32_t stagger, int32_t kind, int32_t blastX, int32_t blastY, Dcb* attacker)
{
    if (!o) return;
    // The angle runs from the blast to the object, which is the direction of the push. d is 3 when
    // the object faces within about 90 degrees of that direction, its back to the blast, and 4
    // otherwise.
    const BinAngle a = dev_Angle((double)o->place.y - blastY, (double)o->place.x - blastX);
    const int32_t off = (int32_t)(o->place.yaw - a);
    const int32_t d = Abs32(off) <= 0x3FFFFFC0 ? 3 : 4;
    const bool alive = !(o->flags & DCB_NOT_ALIVE);
    if (stagger && alive) {
        o->stagger_part = (uint8_t)stagger;
        if (HitWords* h = HitsOf(o)) {
            // The integer results are 1 for a player body, 1 or 2 for a blast from the same team,
            // and 36 or 48 for the rest, by d of 3 or 4.
            if (o->flags & DCB_PLAYER_BODY)
                h->staggerTime = 1;
            else if (attacker && attacker->team == o->team)
                h->staggerTime = d * 2 / 4;
            else
                h->staggerTime = d * 48 / 4;
        }
    }
    int32_t s, c;
    math_SinCos(a, &s, &c);
    switch (kind) {
    case 1:
        // The speed limit stops blasts from stacking: a living object thrown from rest gets 0x1400
        // upward, already above 4096, so a second blast in the same tick adds nothing.
        if (o->velocity.z < 4096 && CanBePushed(o)) {
            o->velocity.z += alive ? 0x1400 : 0xA00;
            Push(o, s, c, alive ? 0x2400 : 0x1200);
        }
        break;
    case 2:
        if ((int64_t)Abs32(o->velocity.x) + Abs32(o->velocity.y) < 4096 && CanBePushed(o))
            Push(o, s, c, alive ? 0x2400 : 0x900);
        break;
    case 3:
        if (!LocalPlayer.body || o != LocalPlayer.body) break;
        // An attacker of another team or side shakes the view whatever the settings; a null
        // attacker or the player's own blast falls to the branch below.
        if (attacker && attacker != o && (attacker->team != o->team || attacker->side != o->side)) {
            LocalPlayer.hitShake = 255;
            PlayerView.shakeAmplitude = 0xA000;
            // The d factors nearly cancel, giving 105 for either facing. The branch below gives
            // 352 for d 3 and 264 for d 4.
            PlayerView.shakeRate = (d * 32768 / 4) / (d * 310 / 4);
        } else if (!NetGame || !(GameSettingBits & 0x200)) {
            LocalPlayer.hitShake = 255;
            PlayerView.shakeAmplitude = 0xA000;
            PlayerView.shakeRate = 0x8000 / (d * 124 / 4);
        }
        break;
    case 4:
        if (o->velocity.z < 4096 && CanBePushed(o)) {
            Push(o, s, c, 0x400);
            o->velocity.z += 0x400;
        }
        break;
    default:
        break;
    }
}

void move_NoteAttacker(Dcb* victim, const AmmoDef* ammunition, Dcb* attacker)
{
    if (!victim) return;
    if (ammunition && ammunition->kz_physics == 3 && victim == LocalPlayer.body && LocalPlayer.hitShake < 128)
        LocalPlayer.hitShake = 128;
    // Hitting oneself can still raise the shake above, but leaves no hurt mark and no damage
    // source.
    if (victim != attacker) {
        victim->hurt_flag = 1;
        if (HitWords* h = HitsOf(victim))
            if (h->hurtCount < 25) h->hurtCount += 10;
        victim->damage_source = attacker;
    }
}

int32_t move_StaggerTime(const Dcb* o)
{
    const HitWords* h = HitsOf(o);
    return h ? h->staggerTime : 0;
}

int32_t move_HurtCount(const Dcb* o)
{
    const HitWords* h = HitsOf(o);
    return h ? h->hurtCount : 0;
}
