// Movement of the AI helicopters and planes: see aivair.h. Every product of
// a value and a sine is (value x sine) >> 22 in 64-bit arithmetic; angle and
// speed words wrap as the machine's 32-bit words do.
#include "ai/aivair.h"

#include <cstdlib>

#include "ai/aivbrain.h"
#include "ai/aiveffect.h"
#include "ai/aiveh.h"
#include "ai/aivstate.h"
#include "audio/sound.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "render/models/ctrlreg.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

enum : int32_t
{
    ACCEL_FAST = 186413, // rotor accelerations: full speed in 1153, 1317 or 1537 ticks
    ACCEL_MID = 163110,
    ACCEL_SLOW = 139809,
    ROLL_LIMIT = 0x30000000, // 67.5 degrees
    PITCH_LIMIT = 0x28000000, // 56.25 degrees
    TURRET_SNAP = 0x2108421, // about 2.9 degrees
    PLANE_PITCH_RATE = 994205,
    PLANE_PITCH = 298261600, // about 25 degrees
    STOP_SNAP = 384, // a horizontal speed below this stops a craft told to stop
};

int32_t Wrap(int64_t v)
{
    return (int32_t)(uint32_t)(uint64_t)v;
}

int32_t Mul22(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 22);
}

int32_t Clamp(int32_t v, int32_t lim)
{
    return v < -lim ? -lim : v > lim ? lim : v;
}

uint32_t Index(const Dcb* o)
{
    const int32_t i = dcb_NetIndex(o);
    return (uint32_t)(i < 0 ? 0 : i);
}

SoundTrigger* Loop(const Dcb* o, int32_t layer)
{
    return o->def && layer < ITEM_SOUNDLOOPS ? (SoundTrigger*)o->def->soundloop_triggers[layer] : nullptr;
}

void PlayLoop(Dcb* o, int32_t layer, uint8_t id, int32_t pitch, uint16_t level)
{
    SoundTrigger* t = Loop(o, layer);
    if (!t) return;
    FixedVec at;
    math_PointAhead(&at, &o->place, o->radius / 2);
    snd_AttachEmitter(o, t, &at, id, 10, pitch, level, &o->velocity);
}

// The yaw step toward the heading target: an eighth of the way, at most the
// definition's turn rate (a rate from a file can be any word).
int32_t YawStep(const Dcb* o, const AiVehicleBrain* b)
{
    const int32_t diff = Wrap((int64_t)(uint32_t)b->steer.heading - o->place.yaw);
    int64_t lim = b->def ? b->def->tail[AIH_TURN_RATE] : 0;
    if (lim < 0) lim = -lim;
    if (lim > INT32_MAX) lim = INT32_MAX;
    return Clamp(Wrap((int64_t)diff + 4) >> 3, (int32_t)lim);
}

void Damp(Dcb* o, const AiVehicleBrain* b)
{
    FixedVec& v = o->velocity;
    v.x = (int32_t)((254 * (int64_t)v.x + 128) >> 8);
    v.y = (int32_t)((254 * (int64_t)v.y + 128) >> 8);
    v.z = (int32_t)((240 * (int64_t)v.z + 128) >> 8);
    if (b->steer.speed == 0) {
        if (std::abs(v.x) < STOP_SNAP) v.x = 0;
        if (std::abs(v.y) < STOP_SNAP) v.y = 0;
    }
    int64_t climb = b->steer.climb;
    if (climb < 0) climb = -climb;
    if (climb > INT32_MAX) climb = INT32_MAX;
    v.z = Clamp(v.z, (int32_t)climb);
}

// Airborne aircraft push off each other by 1/32 of their overlap, never
// against what they stand on or what stands on them. The plane measures the
// height gap at twice its size, the helicopter at four times (signed).
void Separate(Dcb* o, bool plane)
{
    if (!MItems || (o->flags & DCB_NOT_ALIVE) || !(o->flags & DCB_AIRBORNE)) return;
    if (o->velocity.x == 0 && o->velocity.y == 0) return;
    for (int32_t i = 0; i < MItemCount; i++) {
        const Dcb* p = &MItems[i];
        if (p == o || !p->type_index || (p->flags & DCB_NOT_ALIVE) || p->support == o || o->support == p) continue;
        const int64_t R = (int64_t)o->radius + p->radius;
        const int64_t dx = (int64_t)o->place.x - p->place.x, dy = (int64_t)o->place.y - p->place.y;
        if (std::llabs(dx) > R || std::llabs(dy) > R) continue;
        int64_t dz = ((int64_t)o->place.z - p->place.z) * (plane ? 2 : 4);
        if (plane) dz = std::llabs(dz);
        if (dz > R) continue;
        const int32_t d = math_FastDistance((int32_t)std::llabs(dx), (int32_t)std::llabs(dy), Wrap(std::llabs(dz)));
        if (d > R) continue;
        const int32_t push = (int32_t)((R - d) >> 5);
        int32_t sn, cs;
        math_SinCosNearest((uint32_t)aiveh_Bearing((int32_t)dx, (int32_t)dy), &sn, &cs);
        o->velocity.x += Mul22(cs, push);
        o->velocity.y += Mul22(sn, push);
    }
}

// Moves by the velocity, refreshes the cached ground level every eighth
// tick and keeps the craft above it; the airborne marks follow the
// clearance. Returns whether it flies.
bool MoveAndLand(Dcb* o, AivehRotor* r)
{
    o->place.x = Wrap((int64_t)o->place.x + o->velocity.x);
    o->place.y = Wrap((int64_t)o->place.y + o->velocity.y);
    o->place.z = Wrap((int64_t)o->place.z + o->velocity.z);
    if (((WorldTick.tickCount + Index(o)) & 7) == 0) r->ground = aiveh_GroundLevel(o, 0);
    const bool flying = (int64_t)o->place.z - AIVEH_LANDED_CLEARANCE >= r->ground;
    if (flying) {
        o->flags |= DCB_AIRBORNE;
        r->airborne |= 1;
    } else {
        o->flags &= ~(uint32_t)DCB_AIRBORNE;
        r->airborne &= ~1;
    }
    if (o->place.z <= r->ground) {
        o->place.z = r->ground;
        if (o->velocity.z < 0) o->velocity.z = 0;
    }
    return flying;
}

void Turret(AiVehicleBrain* b, int32_t step)
{
    const int32_t d = Wrap((int64_t)b->turret_target_yaw - b->turret_yaw);
    if (std::abs((int64_t)d) < TURRET_SNAP)
        b->aim_placement = b->aim_target;
    else
        b->turret_yaw = Wrap((int64_t)b->turret_yaw + (d > 0 ? step : -(int64_t)step));
}

void Fly(Dcb* o, AiVehicleBrain* b, AivehRotor* r)
{
    const AiSteering& st = b->steer;
    int32_t& pitch = (int32_t&)o->place.pitch;
    int32_t& roll = (int32_t&)o->place.roll;
    FixedVec& v = o->velocity;
    // 1-4: turn, lean into the speed asked for and the turn, climb.
    const int32_t s = YawStep(o, b);
    o->place.yaw += (uint32_t)s;
    pitch = Wrap((int64_t)pitch - (int64_t)st.speed * 256);
    if (std::abs((int64_t)st.yaw_rate) < 0x10000) roll = Wrap((int64_t)roll - (int64_t)st.yaw_rate * 2048);
    v.z = Wrap((int64_t)v.z + (((int64_t)st.height - o->place.z + 64) >> 7));
    // 5-7: bank against sideslip; pull the nose up when faster than asked.
    int32_t sn, cs;
    math_SinCos(o->place.yaw - (uint32_t)aiveh_Bearing(v.x, v.y), &sn, &cs);
    const int32_t h = math_FastDistance(std::abs(v.x), std::abs(v.y), 0);
    const int32_t hc = h < 0x40000 ? h : 0x40000;
    roll = Wrap((int64_t)roll - (int64_t)(uint32_t)((Mul22(sn, hc) >> 1) << 12));
    roll = Clamp(roll, ROLL_LIMIT);
    const int32_t f = Mul22(cs, h);
    if (std::llabs((int64_t)f) > std::llabs((int64_t)st.speed)) pitch = Wrap((int64_t)pitch + ((int64_t)f - st.speed) * 256);
    pitch = Clamp(pitch, PITCH_LIMIT);
    // 8-9: a nose-down pitch at speed lifts a little; the tilted rotor
    // drives forward and sideways.
    int32_t sp, cp, sr, cr, sy, cy;
    math_SinCos((uint32_t)pitch, &sp, &cp);
    const int32_t t = Mul22(sp, f);
    v.z = Wrap((int64_t)v.z + (t >= 0 ? t >> 2 : t >> 5));
    math_SinCos((uint32_t)roll, &sr, &cr);
    const int32_t fwd = -Mul22(sp, 2505), side = Mul22(sr, 1670);
    math_SinCos(o->place.yaw, &sy, &cy);
    v.x = Wrap((int64_t)v.x + Mul22(cy, fwd) + Mul22(sy, side));
    v.y = Wrap((int64_t)v.y + Mul22(sy, fwd) - Mul22(cy, side));
    // 10: a little turbulence from the place, then pitch and roll settle.
    const int32_t q = (int32_t)((uint32_t)Wrap((int64_t)o->place.x + o->place.y) << 14);
    roll = Wrap((int64_t)roll + ((q ^ 0x16968000) >> 12));
    pitch = Wrap((int64_t)pitch + ((q ^ 0x29694000) >> 12));
    pitch = Wrap((int64_t)pitch - (((int64_t)pitch + 16) >> 5));
    roll = Wrap((int64_t)roll - (((int64_t)roll + 16) >> 5));
    // 11-16
    Damp(o, b);
    if (((WorldTick.tickCount + Index(o)) & 1) == 0) Separate(o, false);
    const bool flying = MoveAndLand(o, r);
    // 17-18
    Turret(b, s);
    r->gear = flying ? (r->gear + AIVEH_GEAR_STEP > 0xFFFF ? 0xFFFF : r->gear + AIVEH_GEAR_STEP)
                     : (r->gear - AIVEH_GEAR_STEP < 0 ? 0 : r->gear - AIVEH_GEAR_STEP);
}

} // namespace

AivehRotor* aiveh_Rotor(Dcb* object)
{
    static_assert(sizeof(AivehRotor) <= sizeof object->class_block, "the rotor fits the class words");
    return object ? (AivehRotor*)object->class_block.class_word : nullptr;
}

int32_t aiveh_KeepDownwash(Dcb* o, int32_t handle, int32_t strength)
{
    // A handle from before a load or a new mission's reset names no volume of
    // this helicopter's: it takes a new one.
    const int32_t at = handle & ~DOWNWASH_HANDLE;
    if (handle == 0 || at >= DownwashCount || DownwashVolumes[at].owner != o)
        return fx_CreateDownwash(o, AIVEH_WASH_INNER, AIVEH_WASH_RADIUS, strength);
    fx_UpdateDownwash(handle, o, &o->transform, AIVEH_WASH_REACH, strength);
    return handle;
}

void aiveh_SetRotorRegisters(uint32_t angle)
{
    // Both rotors at the rotor's angle, in 16-bit turns: the tail rotor's
    // model turns it faster by its own gearing.
    CtrlRegValues[CTRLREG_HELO_ROTOR] = (int32_t)((angle >> 16) & 0xFFFF);
    CtrlRegValues[CTRLREG_HELO_TAILROTOR] = (int32_t)((angle >> 16) & 0xFFFF);
}

int32_t aiveh_RotorUpdate(Dcb* o, AiVehicleBrain* b, int32_t parkedState, int32_t effects)
{
    if (!o || !b) return 1;
    AivehRotor* r = aiveh_Rotor(o);
    if (r->acceleration == 0) {
        const int32_t x = math_LibRand() % 100;
        r->acceleration = x <= 33 ? ACCEL_FAST : x <= 66 ? ACCEL_MID : ACCEL_SLOW;
    }
    if (b->current_state == parkedState) {
        r->speed = r->speed - AIVEH_ROTOR_SPINDOWN < 0 ? 0 : r->speed - AIVEH_ROTOR_SPINDOWN;
    } else {
        const int64_t s = (int64_t)r->speed + r->acceleration;
        r->speed = s > AIVEH_ROTOR_FULL ? AIVEH_ROTOR_FULL : (int32_t)s;
    }
    r->angle += (uint32_t)r->speed;
    if (effects) {
        if (!(o->flags & DCB_STATIC)) move_BuildTransform(o);
        // The downwash handle is kept in the low half of the side record's
        // last word.
        uint32_t& word = (uint32_t&)b->side->word[7];
        const int32_t handle = aiveh_KeepDownwash(o, (int32_t)(word & 0xFFFF), r->speed / 3276);
        word = (word & 0xFFFF0000u) | ((uint32_t)handle & 0xFFFF);
    }
    if ((uint32_t)r->speed > (uint32_t)AIVEH_ROTOR_SOUND) PlayLoop(o, 0, 0, 0x10000, 0xFFFF);
    if (LocalServer && r->speed < AIVEH_ROTOR_FULL) {
        o->place.z = aiveh_GroundLevel(o, 0);
        return 0;
    }
    return 1;
}

void aiveh_HeloMove(Dcb* o)
{
    if (!o) return;
    o->prev_place = o->place;
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    if (b->current_state == AIST_HELO_DEAD) {
        const int32_t g = aiveh_GroundLevel(o, 0);
        if (o->place.z < g) o->place.z = g;
        return;
    }
    if (b->forced_combat) PlayLoop(o, 1, 1, 0x10000, 0xFFFF);
    aiveh_WinchUpdate(o);
    if ((WorldTick.tickCount & 3) == 0 && o->hit_points == 1) {
        static uint16_t smoke;
        if (!smoke) smoke = part_GetStockHandle("Effect_DebrisSmokes");
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        if (smoke) part_SpawnEffectByHandle(o, nullptr, &at, smoke);
    }
    const int32_t fly = aiveh_RotorUpdate(o, b, AIST_HELO_PRETTY, 1);
    // A client's copy follows the server's state records.
    if (!LocalServer) {
        aivstate_ClientSmooth(o);
        return;
    }
    if (!fly) {
        o->place.z = aiveh_GroundLevel(o, 0);
        return;
    }
    Fly(o, b, aiveh_Rotor(o));
    // People ride on the cabin floor: what they stand on must be where the
    // helicopter is now, not where the rotor step found it.
    if (!(o->flags & DCB_STATIC)) move_BuildTransform(o);
}

void aiveh_PlaneMove(Dcb* o)
{
    if (!o) return;
    o->prev_place = o->place;
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || b->current_state == AIST_HELO_DEAD) return;
    aiveh_WinchUpdate(o);
    int32_t fly = 1;
    if (o->def && ((const uint8_t*)&o->def->class_params[0])[0]) { // a propeller (first rotor-part node)
        fly = aiveh_RotorUpdate(o, b, AIST_HELO_PRETTY, 0);
    } else if (b->current_state == AIST_HELO_PRETTY) {
        return;
    }
    const AiSteering& st = b->steer;
    if (!LocalServer) {
        aivstate_ClientSmooth(o);
    } else if (!fly) {
        o->place.z = aiveh_GroundLevel(o, 0);
        return;
    } else {
        int32_t& pitch = (int32_t&)o->place.pitch;
        int32_t& roll = (int32_t&)o->place.roll;
        FixedVec& v = o->velocity;
        const int32_t s = YawStep(o, b);
        o->place.yaw += (uint32_t)s;
        v.z = Wrap((int64_t)v.z + (((int64_t)st.height - o->place.z + 64) >> 7));
        // The limits compare unsigned: a climbing plane's negative rate and
        // pitch become the limits, so a plane never shows its nose down.
        uint32_t rate = (uint32_t)Wrap(-(int64_t)v.z * 32);
        if (rate > (uint32_t)PLANE_PITCH_RATE) rate = PLANE_PITCH_RATE;
        o->spin[1] = rate; // the pitch rate word
        pitch = Wrap((int64_t)pitch + (int32_t)rate);
        if ((uint32_t)pitch > (uint32_t)PLANE_PITCH) pitch = PLANE_PITCH;
        int32_t sn, cs;
        math_SinCos(o->place.yaw - (uint32_t)aiveh_Bearing(v.x, v.y), &sn, &cs);
        int32_t hc = math_FastDistance(std::abs(v.x), std::abs(v.y), 0);
        if (hc > 0x10000) hc = 0x10000;
        roll = (int32_t)((uint32_t)-Mul22(sn, hc) << 13);
        const int32_t k = st.speed >> 7;
        int32_t sy, cy;
        math_SinCos(o->place.yaw, &sy, &cy);
        v.x = Wrap((int64_t)v.x + Mul22(cy, k));
        v.y = Wrap((int64_t)v.y + Mul22(sy, k));
        pitch = Wrap((int64_t)pitch - (((int64_t)pitch + 16) >> 5));
        roll = Wrap((int64_t)roll - (((int64_t)roll + 16) >> 5));
        Damp(o, b);
        if (((WorldTick.tickCount + Index(o)) & 1) == 0) Separate(o, true);
        MoveAndLand(o, aiveh_Rotor(o));
        Turret(b, TURRET_SNAP);
    }
    if (!(o->flags & DCB_NOT_ALIVE) && st.speed != 0) {
        int64_t v = (int64_t)st.speed * 512;
        if (v > 0xFFFF) v = 0xFFFF;
        if (v < 0) v = 0;
        PlayLoop(o, 0, 0, (int32_t)v + 1, (uint16_t)v);
    }
}
