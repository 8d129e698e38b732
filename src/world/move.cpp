/*
 * Moves world objects one tick at a time: riders on supports, trains, parachutes, searchlights,
 * creatures and falling structures. A mover works on the object's place, velocity and class words,
 * whose meaning changes from one mover to the next. Some movers end by installing a successor in
 * move_fn and clearing move_word: a crane boom goes on to the effect carrier, a tower section to
 * its burn phase, and a rider whose support dies to move_Fall. Ground height, sounds and effects
 * come through WorldHook, whose entries are tested before each call and may be empty.
 */
#include "world/move.h"

#include <cmath>
#include <cstdlib>

#include "core/math.h"
#include "core/netgame.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/worldhooks.h"

WorldHooks WorldHook;

enum : uint32_t
{
    DEG90 = 0x40000000u,
    DEG270 = 0xC0000000u,
};

void move_Empty(Dcb*) { }

// Positions and class words wrap as the 32-bit arithmetic of the original
// movers does, instead of overflowing.
static void AddTo(int32_t& v, int64_t d)
{
    v = (int32_t)((uint32_t)v + (uint32_t)(int64_t)d);
}

int32_t move_Approach(int32_t value, int32_t target, int32_t step)
{
    // The sign of the step is ignored, and the 64-bit difference can't overflow at the ends of the
    // range. The last step lands exactly: 0 towards 10 by 4 gives 4, 8, 10.
    int64_t s = step < 0 ? -(int64_t)step : step;
    int64_t d = (int64_t)target - value;
    if (d > s) return (int32_t)(value + s);
    if (d < -s) return (int32_t)(value - s);
    return target;
}

uint32_t move_ApproachAngle(uint32_t angle, uint32_t target, uint32_t step)
{
    // Reading the wrapped difference as signed picks the shorter way round. From 0xF0000000 to
    // 0x10000000 it is +0x20000000, so the angle rises through zero. A target exactly opposite
    // reads as negative and turns downwards.
    int32_t d = (int32_t)(target - angle);
    if (d > 0 && (uint32_t)d > step) return angle + step;
    if (d < 0 && (uint32_t)(-(int64_t)d) > step) return angle - step;
    return target;
}

static int32_t Ground(int32_t x, int32_t y)
{
    return WorldHook.groundHeight ? WorldHook.groundHeight(x, y) : 0;
}

static uint32_t ScaleOf(const Dcb* o)
{
    // A scale of 0 means unset: the object's own scale wins, then its definition's, then 0x10000,
    // which is 1.0.
    if (o->scale) return o->scale;
    if (o->def && o->def->scale) return o->def->scale;
    return 0x10000;
}

void move_BuildTransform(Dcb* o)
{
    math_OrientToFixedMatrixScaled(&o->transform, &o->place, (int32_t)ScaleOf(o));
}

// Per-tick velocity of speed along the yaw: speed x (cos, sin) / 64.
static void VelocityFromYaw(Dcb* o)
{
    int32_t s, c;
    math_SinCos(o->place.yaw, &s, &c);
    int32_t speed = dcb_Speed(o);
    o->velocity.x = (int32_t)(((int64_t)speed * c >> 22) / 64);
    o->velocity.y = (int32_t)(((int64_t)speed * s >> 22) / 64);
    // The position is advanced here as well, so a caller must not add the velocity a second time.
    // A speed of 0x10000 along yaw 0 moves x by 1024.
    AddTo(o->place.x, o->velocity.x);
    AddTo(o->place.y, o->velocity.y);
}

static int32_t SpeedStep(const Dcb* o)
{
    // Without a definition the step is 0, and move_Approach then leaves the speed as it is.
    return o->def ? o->def->class_params[0] : 0;
}

static int32_t TurnStep(const Dcb* o)
{
    return o->def ? o->def->class_params[1] : 0;
}

// ---- ambient sounds and death effects ----

void move_RefreshLoopSounds(Dcb* o)
{
    const ItemDef* def = o->def;
    if (!def || !WorldHook.setSoundEmitter) return;
    int32_t range;
    switch (def->kind) {
    case ITEM_DECORATION:
    case ITEM_BUILDING:
    case ITEM_OBJECT:
        range = 31;
        break;
    case ITEM_MARKER:
        range = 72;
        break;
    case 7:
        range = 62;
        break;
    default:
        range = 10;
    }
    // Emitters sit at the object's centre, not its origin. Slots are numbered from 1 by the loop's
    // index, so a skipped trigger leaves the others their own slot.
    FixedVec at = { o->place.x + o->centre.x, o->place.y + o->centre.y, o->place.z + o->centre.z };
    for (int i = 0; i < ITEM_SOUNDLOOPS; i++)
        if (def->soundloop_triggers[i])
            WorldHook.setSoundEmitter(o, def->soundloop_triggers[i], &at, i + 1, range, 1.0f, 0xFFFF);
}

static bool SoundOn()
{
    return WorldHook.soundOn && WorldHook.soundOn();
}

void move_EffectCarrier(Dcb* o)
{
    const ItemDef* def = o->def;
    // attach_slot serves here as a set of done bits: 0x40 for the start effect, 0x20 for the
    // destroy message, 0x80 for the final blast, and a low bit for each death effect. They keep a
    // mover that runs every tick from repeating one-time work.
    uint8_t& done = o->attach_slot;
    if (o->flags & DCB_HUSK) {
        // Progress runs to 0x10000, which is finished; without the hook a husk counts as finished
        // at once.
        int32_t progress = WorldHook.deathProgress ? WorldHook.deathProgress(o) : 0x10000;
        if (NetGame && LocalServer && !(done & 0x20)) {
            done |= 0x20;
            if (WorldHook.sendObjectDestroy) WorldHook.sendObjectDestroy(o, 0);
        }
        // A husk with no model goes straight to the final step and skips its timed effects.
        if (!o->husk_model || progress >= 0x10000) {
            if (LocalServer && !(done & 0x80)) {
                done |= 0x80;
                if (def && def->kind == ITEM_BUILDING && WorldHook.addImpact) {
                    FixedVec at = { o->place.x, o->place.y, o->place.z };
                    WorldHook.addImpact(&at, "kz_OrganicBlast");
                    WorldHook.addImpact(&at, "kz_MItemBlast");
                }
            }
        } else if (def) {
            for (int i = 0; i < ITEM_DEATHFX; i++) {
                const ItemDeathFx& fx = def->deathfx[i];
                // The effect's time is a fraction of the whole progress: 0.5 fires on the first
                // tick where progress exceeds 32768.
                if (!fx.effect[0] || (done & (1u << i)) || !(fx.time * 65536.0f < (float)progress)) continue;
                if (WorldHook.spawnAtModelNodes) WorldHook.spawnAtModelNodes(o, fx.effect, fx.node);
                done |= (uint8_t)(1u << i);
            }
        }
        return;
    }
    if (o->flags & DCB_NOT_ALIVE) return;
    if (!(done & 0x40)) {
        // The bit is set even when there is nothing to spawn, so the check is made once per
        // object.
        done |= 0x40;
        if (o->model && def && def->ups_pfx[0] && WorldHook.spawnAtModelNodes)
            WorldHook.spawnAtModelNodes(o, def->ups_pfx, "pfx0");
    }
    if (SoundOn()) move_RefreshLoopSounds(o);
}

// ---- riding ----

// Follows the support's move since its previous place: its translation, and
// the turn from its old orientation to its new one about its position.
static void FollowSupport(Dcb* o)
{
    Dcb* s = o->support;
    // The support's place and prev_place must still span exactly the move to follow; adding the
    // same span twice would carry the rider too far.
    AddTo(o->place.x, (int64_t)s->place.x - s->prev_place.x);
    AddTo(o->place.y, (int64_t)s->place.y - s->prev_place.y);
    AddTo(o->place.z, (int64_t)s->place.z - s->prev_place.z);
    uint32_t dy = s->place.yaw - s->prev_place.yaw;
    uint32_t dp = s->place.pitch - s->prev_place.pitch;
    uint32_t dr = s->place.roll - s->prev_place.roll;
    // A support that only slid needs no rotation, which spares the rider the rounding of the
    // matrix steps.
    if (!dy && !dp && !dr) return;
    Orient oldAngles = { 0, 0, 0, s->prev_place.yaw, s->prev_place.pitch, s->prev_place.roll };
    Orient newAngles = { 0, 0, 0, s->place.yaw, s->place.pitch, s->place.roll };
    FixedMatrix mOld, mInv, mNew;
    math_OrientToFixedMatrix(&mOld, &oldAngles);
    math_FixedMatrixTransposeNeg(&mOld, &mInv);
    math_OrientToFixedMatrix(&mNew, &newAngles);
    // Both have now moved by the same amount, so this offset is still the one from before the
    // turn. The old orientation's inverse takes it into the support's own frame and the new
    // orientation brings it back out.
    FixedVec rel = { (int32_t)((uint32_t)o->place.x - (uint32_t)s->place.x),
        (int32_t)((uint32_t)o->place.y - (uint32_t)s->place.y),
        (int32_t)((uint32_t)o->place.z - (uint32_t)s->place.z) };
    FixedVec local, turned;
    math_RotateVector(&mInv, &rel, &local);
    math_RotateVector(&mNew, &local, &turned);
    o->place.x = s->place.x;
    o->place.y = s->place.y;
    o->place.z = s->place.z;
    AddTo(o->place.x, turned.x);
    AddTo(o->place.y, turned.y);
    AddTo(o->place.z, turned.z);
    // The support's pitch and roll change, seen from the object's heading.
    int32_t sn, cs;
    // Facing the support's way, the rider takes its pitch change as pitch; turned 90 degrees from
    // it, the support's roll change becomes the rider's pitch, and its pitch change becomes
    // negative roll.
    math_SinCos(o->place.yaw - s->place.yaw, &sn, &cs);
    int64_t p = (int64_t)(int32_t)dp, r = (int64_t)(int32_t)dr;
    o->place.yaw += dy;
    o->place.pitch += (uint32_t)(int32_t)((p * cs + r * sn) >> 22);
    o->place.roll += (uint32_t)(int32_t)((r * cs - p * sn) >> 22);
}

void move_RideSupport(Dcb* o)
{
    // The old place is stored before any movement, so that objects riding on this one can measure
    // its move in turn.
    o->prev_place = o->place;
    if (o->support) {
        FollowSupport(o);
        // The support's last move is still followed before the rider lets go, so it starts falling
        // from where the support left it.
        if (o->support->flags & DCB_NOT_ALIVE) {
            o->bounce_count = 1;
            o->move_fn = move_Fall;
            o->move_word = 0;
            o->velocity.z = -0x4000;
            o->support = nullptr;
        }
    }
    if (o->flags & DCB_STATIC) move_BuildTransform(o);
    if (!(o->flags & DCB_NOT_ALIVE) && SoundOn()) move_RefreshLoopSounds(o);
}

void move_FollowSupport(Dcb* o)
{
    // Unlike move_RideSupport, this neither stores prev_place nor lets go of a dead support, and
    // it clears the static flag and rebuilds the transform on every call.
    if (o->support) FollowSupport(o);
    o->flags &= ~DCB_STATIC;
    move_BuildTransform(o);
    if (!(o->flags & DCB_NOT_ALIVE) && SoundOn()) move_RefreshLoopSounds(o);
}

// ---- trains ----

void move_Cargo(Dcb* o)
{
    // Speed is taken afresh from the puller each tick, so cargo with no puller stands still.
    o->velocity = FixedVec { 0, 0, 0 };
    o->yaw_rate = 0;
    if (o->puller) {
        o->velocity.y = o->puller->velocity.y;
        AddTo(o->place.y, o->velocity.y);
    }
    int32_t s, c;
    // The sway depends on position, not time, so a halted wagon holds its tilt. Shifting y by 11
    // makes one cycle every 32 units of track, and four times the cosine peaks at 0x1000000, about
    // 1.4 degrees.
    math_SinCos((uint32_t)o->place.y << 11, &s, &c);
    o->place.roll = (uint32_t)(4 * c);
}

void move_Locomotive(Dcb* o)
{
    bool forward = o->place.yaw < 0x80000000u;
    // Trains run along y only: the yaw is snapped to 90 or 270 degrees, whichever half it lies in,
    // and that half gives the sign of the speed.
    o->place.yaw = forward ? DEG90 : DEG270;
    int32_t speed = dcb_Speed(o);
    if (speed != 0) {
        o->velocity.y = forward ? speed / 64 : -(speed / 64);
        AddTo(o->place.y, o->velocity.y);
    } else if (o->puller) {
        if (o->puller->velocity.y != 0) {
            o->velocity.y = o->puller->velocity.y;
            AddTo(o->place.y, o->velocity.y);
        }
    } else {
        o->velocity.y = 0;
    }
    int32_t step = SpeedStep(o);
    if (o->flags & DCB_NOT_ALIVE) step *= 2;
    // The tick's movement used the speed read at the top, so the new speed counts from the next
    // tick. A dead engine reaches its wanted speed at twice the step.
    dcb_Speed(o) = move_Approach(speed, dcb_WantSpeed(o), step);
}

// ---- parachutes ----

void move_Parachute(Dcb* o)
{
    // The last 218 ticks of the think timer: the canopy tips over and slows.
    if ((int64_t)o->think_timer * 300 <= 0x10000) {
        // At 218 ticks left the product is just under 90 degrees, so the tilt starts without a
        // visible jump and reaches 0 with the timer.
        o->place.pitch = (uint32_t)o->think_timer * 0x4B0000u;
        AddTo(o->place.z, -(int64_t)(0x400));
    } else {
        o->place.pitch = DEG90;
        AddTo(o->place.z, -(int64_t)(0xC00));
    }
    // Sixteen units below zero the timer is set very high, which also keeps later ticks in the
    // upright branch; the test there multiplies in 64 bits because this value times 300 would not
    // fit in 32.
    if (o->place.z < -16 * 0x10000) o->think_timer = 0x0FFFFFFF;
}

// ---- doors ----

void move_DoorPoseHooks(Dcb* o)
{
    if (o->def && o->def->model_normal && WorldHook.setDoorHooks) WorldHook.setDoorHooks(o);
}

// ---- searchlights ----

void move_TurnTowards(Dcb* o)
{
    o->yaw_rate = 0;
    int32_t max = TurnStep(o);
    int32_t& rate = o->class_block.class_word[3];
    int32_t diff = (int32_t)((uint32_t)dcb_WantYaw(o) - o->place.yaw);
    // Distance and rate are compared in 1/65536 of a turn, the upper 16 bits of an angle.
    int32_t whole = abs(diff >> 16);
    // With a maximum of 80, the rate climbs by 10 a tick while more than 640 remain, then brakes
    // by 10 a tick down to 10. This makes the beam start and stop softly.
    if ((int64_t)whole > 8 * (int64_t)max) {
        rate = (int64_t)rate + max / 8 > max ? max : rate + max / 8;
    } else if (rate > max / 8) {
        rate -= max / 8;
    }
    if (whole < rate) {
        // Arriving snaps to the wanted yaw and leaves yaw_rate at 0, which move_Searchlight reads
        // as the end of a sweep.
        o->place.yaw = (uint32_t)dcb_WantYaw(o);
    } else {
        int32_t step = (int32_t)((uint32_t)rate << 16);
        if (diff < 0) step = -step;
        o->place.yaw += (uint32_t)step;
        o->yaw_rate = step;
    }
    o->place.pitch
        = move_ApproachAngle(o->place.pitch, (uint32_t)o->class_block.class_word[4], (uint32_t)max << 16);
}

void move_Searchlight(Dcb* o)
{
    if (o->flags & DCB_NOT_ALIVE) return;
    int32_t* w = o->class_block.class_word;
    // Clients just turn towards the wanted yaw; choosing the next end of the sweep is left to the
    // server.
    if (!LocalServer) {
        move_TurnTowards(o);
        return;
    }
    // A zero centre yaw in w[0] turns the light's movement off on the server.
    if (w[0] == 0) return;
    if (o->ai_data && o->ai_data->target) {
        move_TurnTowards(o);
        return;
    }
    move_TurnTowards(o);
    if (o->yaw_rate == 0) {
        // w[2] is the swing to either side of w[0]. Flipping its sign at each arrival sends the
        // light back and forth: a swing of 0x20000000 sweeps 45 degrees each way, with w[1] as the
        // pitch.
        w[2] = -w[2];
        dcb_WantYaw(o) = w[0] + w[2];
        w[4] = w[1];
    }
}

// ---- creatures ----

void move_Gull(Dcb* o)
{
    int32_t* w = o->class_block.class_word;
    if (o->flags & DCB_NOT_ALIVE) {
        int32_t g = Ground(o->place.x, o->place.y);
        // A dead bird falls with w[4] as its vertical speed, and comes to rest 0x1000 above the
        // ground.
        if (o->place.z >= g + 0x1000) {
            AddTo(o->place.z, w[4]);
            AddTo(w[4], -(int64_t)(167));
            AddTo(o->place.x, o->velocity.x);
            AddTo(o->place.y, o->velocity.y);
        }
        if (o->place.z < g + 0x1000) {
            if (w[4] < -0x1000 && WorldHook.playImpactSound) WorldHook.playImpactSound(o);
            o->place.z = g + 0x1000;
            // An eighth of the fall speed returns as a bounce, so landing at -8192 sends it up at
            // 1024. Smaller rebounds stay under the sound's threshold.
            w[4] = -(w[4] / 8);
            o->velocity.x /= 4;
            o->velocity.y /= 4;
        }
        // The wings fold up while it falls faster than 334 and settle flat as the bounces die out.
        w[0] = move_Approach(w[0], w[4] < -334 ? 0x30000000 : 0, 0x2000000);
        return;
    }
    int32_t speed = dcb_Speed(o);
    int32_t s = speed >> 9;
    AddTo(o->place.x, o->velocity.x);
    AddTo(o->place.y, o->velocity.y);
    // Height is held in a band from w[3] to w[3] plus the speed; inside it neither correction
    // applies, which avoids jitter.
    if (o->place.z < w[3])
        AddTo(o->place.z, s);
    else if ((int64_t)o->place.z > (int64_t)w[3] + speed)
        AddTo(o->place.z, -(int64_t)(s));
    bool leader = w[5] == 0;
    // A bird with w[5] at 0 turns sixteen times more slowly than the others, and climbs at double
    // rate when below its height.
    o->place.yaw = move_ApproachAngle(o->place.yaw, (uint32_t)dcb_WantYaw(o), leader ? 0x80000u : 0x800000u);
    if (leader && o->place.z < w[3]) AddTo(o->place.z, s);
    int32_t flap = speed >= 0x30000 ? 0x2000000 : 0x3000000;
    // w[0] is the wing angle. With w[2] set it levels out for a glide; otherwise w[1] holds the
    // stroke's direction and flips past 33.75 degrees either way. Slower birds beat faster.
    if (w[2]) {
        w[0] = move_Approach(w[0], 0, flap);
    } else if (w[1] == 0) {
        AddTo(w[0], -(int64_t)(flap));
        if (w[0] < -0x18000000) w[1] = 1;
    } else {
        AddTo(w[0], flap);
        if (w[0] > 0x18000000) w[1] = 0;
    }
}

static void RollOver(Dcb* o, uint32_t step)
{
    if (o->place.roll < DEG90) o->place.roll = o->place.roll + step > DEG90 ? DEG90 : o->place.roll + step;
}

void move_Fish(Dcb* o)
{
    int32_t* w = o->class_block.class_word;
    AddTo(o->place.z, w[0]);
    AddTo(w[0], w[1]);
    // The body tilts against its vertical speed: a w[0] of 256 gives 5.625 degrees of negative
    // pitch.
    o->place.pitch = (0u - (uint32_t)w[0]) * 0x40000u;
    if (o->flags & DCB_NOT_ALIVE) {
        RollOver(o, 0x1000000);
        // The swim phase is cut to one cycle and then run down, so the tail of a dead fish comes
        // to a stop.
        w[3] &= 0x1FF0000;
        if (w[3] > 0x100000) w[3] -= 0x100000;
        return;
    }
    bool hasTarget = o->ai_data && o->ai_data->target;
    int32_t off = (int32_t)((uint32_t)dcb_WantYaw(o) - o->place.yaw);
    // Ahead means the wanted yaw lies within 90 degrees to either side of the present one.
    bool ahead = hasTarget && off > -(int32_t)DEG90 && off < (int32_t)DEG90;
    int32_t& eager = w[4];
    // Eagerness over 224 fades slowly, by 2 a tick. Below that it drops by 8, to a floor between
    // 89 and 96 while a target is ahead, and to about zero otherwise. Each point adds 0x1000 to
    // the wanted speed.
    if (eager > 224)
        eager -= 2;
    else if (ahead ? eager >= 97 : eager >= 1)
        eager -= 8;
    int64_t target = (int64_t)eager * 0x1000 + dcb_WantSpeed(o);
    dcb_Speed(o) = move_Approach(dcb_Speed(o), (int32_t)(uint32_t)target, SpeedStep(o));
    if (dcb_Speed(o) == 0)
        o->velocity.x = o->velocity.y = 0;
    else
        VelocityFromYaw(o);
    uint32_t before = o->place.yaw;
    uint32_t turn = (uint32_t)TurnStep(o) << 16;
    // The turn comes after the move, so this tick's travel used the old heading. Having a target
    // makes the fish turn four times as fast.
    o->place.yaw = move_ApproachAngle(o->place.yaw, (uint32_t)dcb_WantYaw(o), hasTarget ? turn * 4 : turn);
    o->yaw_rate = (int32_t)(o->place.yaw - before);
    AddTo(w[3], 4 * (int64_t)dcb_Speed(o) + 0x20000);
}

void move_Animal(Dcb* o)
{
    int32_t* w = o->class_block.class_word;
    if (o->flags & DCB_NOT_ALIVE) {
        // Death clears the three limb phases and tips the body onto its side without changing its
        // position.
        w[0] = w[1] = w[2] = 0;
        RollOver(o, 0x3000000);
        return;
    }
    int32_t g = Ground(o->place.x, o->place.y);
    uint32_t turn = (uint32_t)TurnStep(o) << 16;
    auto walkOrSwim = [&](int32_t target) {
        dcb_Speed(o) = move_Approach(dcb_Speed(o), target, SpeedStep(o));
        if (dcb_Speed(o) == 0)
            o->velocity.x = o->velocity.y = 0;
        else
            VelocityFromYaw(o);
        o->place.yaw = move_ApproachAngle(o->place.yaw, (uint32_t)dcb_WantYaw(o), turn);
    };
    // w[4] selects the gait, and this mover reads it without changing it: walking, dropping into
    // water, swimming, leaping out onto land, and slowing down to stand up.
    switch (w[4]) {
    case 0:
        walkOrSwim(0x8000);
        o->place.z = g + 0x1000;
        AddTo(w[0], 0x40000);
        AddTo(w[1], ((int64_t)dcb_Speed(o) + 0x4000) * 16);
        AddTo(w[2], 0x60000);
        o->place.pitch = 0;
        break;
    case 1: {
        dcb_Speed(o) = 0x24000;
        VelocityFromYaw(o);
        AddTo(o->place.z, w[3]);
        AddTo(w[3], -(int64_t)(167));
        int32_t water = WorldHook.waterLevel ? WorldHook.waterLevel(o->place.x, o->place.y) : 0;
        // Sinking stops 0x1000 under the surface; until then the nose keeps dipping by the same
        // angle each tick.
        if (o->place.z <= water - 0x1000) w[3] = 0;
        o->place.pitch -= 0x2000000;
        break;
    }
    case 2:
        walkOrSwim(0x24000);
        AddTo(w[0], (int64_t)dcb_Speed(o) * 4 + 0x40000);
        AddTo(w[1], (int64_t)dcb_Speed(o) * 8 + 0x40000);
        w[2] = 0;
        o->place.pitch = 0xC8000000u;
        break;
    case 3:
        dcb_Speed(o) = 0x30000;
        VelocityFromYaw(o);
        AddTo(o->place.z, w[3]);
        AddTo(w[3], -(int64_t)(167));
        if (o->place.z <= g) {
            o->place.z = g;
            // Only a downward speed is cancelled, so a leap that starts at ground level keeps its
            // upward speed.
            if (w[3] < 0) w[3] = 0;
        }
        o->place.pitch = 0xE0000000u;
        break;
    case 4:
        dcb_Speed(o) = move_Approach(dcb_Speed(o), 0x8000, SpeedStep(o));
        VelocityFromYaw(o);
        o->place.z = g + 0x2000;
        // The body rises only after the slide has slowed to walking speed. From the leap's pitch
        // of 0xE0000000 it takes three ticks to reach level, and the clamp stops it from tipping
        // past.
        if (dcb_Speed(o) <= 0x8000 && (int32_t)o->place.pitch < 0) {
            int64_t p = (int64_t)(int32_t)o->place.pitch + 0xC000000;
            o->place.pitch = (uint32_t)(int32_t)(p > 0 ? 0 : p);
        }
        break;
    default:
        break;
    }
    // The waddle follows phase 1.
    int32_t u = (int32_t)(((uint32_t)w[1] - 0x400000u) & 0x1FF0000u);
    // This folds the phase into a triangle wave between plus and minus 0x800000, and the factor 8
    // makes that a roll of up to 5.625 degrees to each side.
    o->place.roll = (uint32_t)((u > 0x1000000 ? 0x1800000 - u : u - 0x800000) * -8);
}

// ---- falling structures ----

void move_CraneBoomFall(Dcb* o)
{
    int32_t land = Ground(o->place.x, o->place.y);
    if (o->work_ptr && WorldHook.boomLandingRaise) AddTo(land, WorldHook.boomLandingRaise(o));
    // Speed is added before the position, so a boom starting from rest has dropped 1, 3 and then 6
    // units after three ticks.
    AddTo(o->velocity.z, -(int64_t)(0x10000));
    AddTo(o->place.z, o->velocity.z);
    if (o->place.z <= land) {
        // Landing marks the boom as destroyed and passes it to the effect carrier, so this branch
        // runs once.
        o->hit_points = -1;
        o->think_timer = 0;
        o->move_fn = move_EffectCarrier;
        o->move_word = 0;
        o->place.z = land;
    }
}

// A tower section's own words: flags byte, lowest part byte, tip speed, tip push.
struct TowerWords
{
    // Bit 1 means the base was on the ground last tick, bit 2 the far end; a nonzero upper half
    // reverses the spin.
    uint8_t* flags;
    uint8_t* lowest;
    // The burn phase uses these two words differently: the first holds the section's length, the
    // second the distance its effects have reached.
    int32_t* tipSpeed;
    int32_t* tipPush;
};

static TowerWords Tower(Dcb* o)
{
    return TowerWords { &o->work_storage[0], &o->work_storage[1], &o->class_block.class_word[6],
        &o->class_block.class_word[7] };
}

static int32_t SectionLength(Dcb* o, const TowerWords& t)
{
    int32_t length = 0;
    int32_t top = o->def ? o->def->husk_sub_parts : 0;
    // A set bit in part_mask leaves that part out of the length. The limit of 32 keeps the shift
    // within the mask.
    for (int32_t part = *t.lowest; part <= top && part < 32; part++)
        if (!(o->part_mask & (1u << part)) && WorldHook.partHeight)
            AddTo(length, WorldHook.partHeight(o, part));
    return length;
}

static void Spawn(Dcb* owner, const FixedVec& at)
{
    if (owner->def && owner->def->particledeath[0] && WorldHook.spawnEffectAt)
        WorldHook.spawnEffectAt(owner, owner->def->particledeath, &at);
}

static FixedVec AlongAxis(Dcb* o, int32_t distance)
{
    // The transform is rebuilt first because place may have changed since it was last made; the
    // call therefore also refreshes the object's own transform.
    move_BuildTransform(o);
    FixedVec local = { 0, 0, distance }, world;
    math_TransformPoint(&o->transform, &local, &world);
    return world;
}

// Yaw and pitch that lay the axis from the base to a point.
static void AimAxisAt(Dcb* o, const FixedVec& to)
{
    double dx = (double)to.x - o->place.x, dy = (double)to.y - o->place.y, dz = (double)to.z - o->place.z;
    double horiz = sqrt(dx * dx + dy * dy);
    const double toBin = 4294967296.0 / (2 * 3.14159265358979323846);
    // The angle may be negative, so it passes through a signed 64-bit integer before wrapping to
    // unsigned. The axis stands upright at pitch 0, so a point level with the base needs a pitch
    // of 90 degrees.
    o->place.yaw = (uint32_t)(int64_t)(atan2(dy, dx) * toBin);
    o->place.pitch = DEG90 - (uint32_t)(int64_t)(atan2(dz, horiz) * toBin);
}

void move_TowerSection(Dcb* o)
{
    TowerWords t = Tower(o);
    int32_t length = SectionLength(o, t);
    bool negative = (*t.flags & 0xF0) != 0;
    o->place.yaw += negative ? (uint32_t)-0x1000000 : 0x1000000u;
    if (!(*t.flags & 2)) {
        // Tipping gathers speed up to 90 degrees and is pulled back beyond it, until the far end
        // is down.
        AddTo(*t.tipSpeed, o->place.pitch <= DEG90 ? 0x1000000 : -0x1000000);
        o->place.pitch += (uint32_t)*t.tipSpeed + (uint32_t)*t.tipPush;
    }
    // These are last tick's contacts. Zeroing a downward speed matters below, where a vertical
    // speed of 0 counts as landed.
    if (*t.flags & 3) {
        o->velocity.x /= 2;
        o->velocity.y /= 2;
        if (o->velocity.z < 0) o->velocity.z = 0;
    }
    int32_t g = Ground(o->place.x, o->place.y);
    bool landedNow = false;
    if ((int64_t)o->place.z + o->velocity.z > (int64_t)g + 0x4000 && o->velocity.z != 0) {
        AddTo(o->place.x, o->velocity.x);
        AddTo(o->place.y, o->velocity.y);
        AddTo(o->place.z, o->velocity.z);
        AddTo(o->velocity.z, -(int64_t)(0x8000));
    } else {
        landedNow = true;
        // The base bounces once, with an eighth of its fall speed; bounce_count also tells the
        // far-end test below that a bounce has been spent.
        if (o->bounce_count == 0) {
            o->velocity.x /= 4;
            o->velocity.y /= 4;
            o->velocity.z = -(o->velocity.z / 8);
            o->bounce_count = 1;
        }
        o->place.z = g + 0x4000;
        // The flag still holds last tick's state here, so the effect appears on the tick of
        // contact and not on each one spent lying there.
        if (!(*t.flags & 1)) Spawn(o, FixedVec { o->place.x, o->place.y, o->place.z });
    }
    bool farDown = (*t.flags & 2) != 0;
    FixedVec far = AlongAxis(o, length);
    int32_t farGround = Ground(far.x, far.y);
    if (far.z <= farGround + 0x4000) {
        FixedVec farPoint = { far.x, far.y, farGround };
        Spawn(o, farPoint);
        farDown = true;
        *t.tipSpeed = 0;
        // With both ends down, the axis is laid from the base to the ground point under the far
        // end, so the section follows a slope.
        if (landedNow) AimAxisAt(o, farPoint);
        // If the far end strikes first, it kicks back instead of settling: the push is reversed at
        // about a fifth, 0x1000000 becoming -0x333300, and farDown is cleared so that the tipping
        // goes on.
        if (o->bounce_count == 0 && !landedNow) {
            o->velocity.x /= 2;
            o->velocity.y /= 2;
            o->velocity.z = -(o->velocity.z / 8);
            *t.tipPush = (int32_t)(-((int64_t)*t.tipPush * 0x3333 >> 16));
            o->bounce_count++;
            farDown = false;
        } else if (landedNow) {
            // The lower half gets its effects at once, 4 units apart, and the burn phase takes the
            // upper half one per tick. A length of 32 units gives 16, 12, 8 and 4 here, then 16,
            // 20, 24 and 28 there.
            for (int32_t d = length / 2; d > 0; d -= 0x40000)
                Spawn(o, AlongAxis(o, d));
            *t.tipSpeed = length;
            *t.tipPush = length / 2;
            o->move_fn = move_TowerSectionBurn;
            o->move_word = 0;
            return;
        }
    }
    *t.flags = (uint8_t)((*t.flags & 0xFC) | (landedNow ? 1 : 0) | (farDown ? 2 : 0));
}

void move_TowerSectionBurn(Dcb* o)
{
    TowerWords t = Tower(o);
    // The section has stopped moving, so it becomes static on the first burn tick, with its
    // transform brought up to date.
    if (!(o->flags & DCB_STATIC)) {
        o->flags |= DCB_STATIC;
        move_BuildTransform(o);
    }
    int32_t length = *t.tipSpeed;
    int32_t& counter = *t.tipPush;
    if (counter < length) {
        Spawn(o, AlongAxis(o, counter));
        AddTo(counter, 0x40000);
        return;
    }
    // A last effect at the base ends the sequence, and clearing move_fn leaves the section without
    // a mover.
    Spawn(o, FixedVec { o->place.x, o->place.y, o->place.z });
    o->move_fn = nullptr;
    o->move_word = 0;
}
