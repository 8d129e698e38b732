// Movement of the AI ground vehicles, trains and boats: once a world tick
// they follow the heading and speed their brain's steering block asks for.
// Ground vehicles fit themselves to the ground under four wheel points and
// keep apart from the vehicles round them; boats float on a swelling water
// surface, heel in turns and trim with their speed.
#include "ai/aivmove.h"

#include <cmath>
#include <climits>
#include <cstdlib>

#include "ai/aivbrain.h"
#include "ai/aiveh.h"
#include "ai/aivstate.h"
#include "core/netgame.h"
#include "soldiers/org.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/tick.h"

enum : int32_t
{
    TURRET_STEP = 0x2108421, // about 2.9 degrees a tick
    PITCH_ROLL_LIMIT = 0x28000000,
    RATE_LIMIT = 0x1000000,
    HARD_LANDING = -7680,
};

// The ground vehicles' words on the object: the rates of the turns, and in
// the class block the wheel angle, the steering words and the last speed
// change.
static int32_t& RollRate(Dcb* o)
{
    return (int32_t&)o->spin[0];
}
static int32_t& PitchRate(Dcb* o)
{
    return (int32_t&)o->spin[1];
}
int32_t& aiveh_WheelAngle(Dcb* o)
{
    return o->class_block.class_word[0];
}
int32_t& aiveh_SteeringWord(Dcb* o)
{
    return o->class_block.class_word[1];
}
static int32_t& PrevSteering(Dcb* o)
{
    return o->class_block.class_word[2];
}
static int32_t& LastSpeedChange(Dcb* o)
{
    return o->class_block.class_word[3];
}

static int32_t Clamp(int32_t v, int32_t lim)
{
    return v < -lim ? -lim : v > lim ? lim : v;
}

// The turn limit of a definition: its rate's size (a rate from a file can
// be any word).
static int32_t TurnLimit(const AiDef* d)
{
    const int64_t t = d->tail[AIG_TURN_RATE];
    return (int32_t)(t < 0 ? (-t > INT32_MAX ? INT32_MAX : -t) : t);
}

// Angle and rate words wrap as the machine's 32-bit words do.
static int32_t Wrap(int64_t v)
{
    return (int32_t)(uint32_t)(uint64_t)v;
}

static int32_t Mul22(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 22);
}

// A per-object phase for the work done every fourth tick.
static uint32_t Phase(const Dcb* o)
{
    const int32_t i = dcb_NetIndex(o);
    return (WorldTick.tickCount + (uint32_t)(i < 0 ? 0 : i)) & 3;
}

static void Turret(AiVehicleBrain* b)
{
    const int32_t diff = b->turret_target_yaw - b->turret_yaw;
    if (std::abs((int64_t)diff) < TURRET_STEP)
        b->aim_placement = b->aim_target;
    else
        b->turret_yaw += diff > 0 ? TURRET_STEP : -TURRET_STEP;
}

static void GroundFit(Dcb* o, AiVehicleBrain* b)
{
    int32_t sn, cs;
    math_SinCosNearest(o->place.yaw, &sn, &cs);
    // The forward vector at 2.75 units and a quarter of it across.
    const int32_t S = Mul22(sn, 0x2C000), C = Mul22(cs, 0x2C000), Sq = S >> 2, Cq = C >> 2;
    const int32_t U = MATH_UNIT;
    const int32_t h[4] = {
        org_SupportHeight(o, C - Sq, S + Cq, U, U, 0), // front left
        org_SupportHeight(o, -(C + Sq), Cq - S, U, U, 0), // back left
        org_SupportHeight(o, C + Sq, S - Cq, U, U, 0), // front right
        org_SupportHeight(o, Sq - C, -(S + Cq), U, U, 0), // back right
    };
    enum { FL, BL, FR, BR };
    int lowest = FL;
    for (int k = 1; k < 4; k++)
        if (h[k] < h[lowest]) lowest = k;
    int32_t& pitch = (int32_t&)o->place.pitch;
    int32_t& roll = (int32_t&)o->place.roll;
    const int32_t dp = Clamp(lowest == FL || lowest == BL ? h[FR] - h[BR] : h[FL] - h[BL], 0x50000);
    PitchRate(o) += (int32_t)(((int64_t)dp * 2048 - pitch + 4) >> 2);
    const int32_t dr = Clamp(lowest == FL || lowest == FR ? h[BL] - h[BR] : h[FL] - h[FR], 0x14000);
    RollRate(o) += (int32_t)(((int64_t)dr * 8192 - roll + 4) >> 2);
    RollRate(o) = Clamp(RollRate(o), RATE_LIMIT);
    PitchRate(o) = Clamp(PitchRate(o), RATE_LIMIT);
    int64_t sum = 0;
    for (int k = 0; k < 4; k++)
        if (k != lowest) sum += h[k];
    const int32_t G = (int32_t)(sum / 3);
    int32_t dz = (int32_t)(((int64_t)G - o->place.z + 2) >> 2);
    if (dz < -2672) dz = -2672;
    o->velocity.z += dz;
    if (o->velocity.z > 2004) o->velocity.z = 2004;
    if ((int64_t)o->place.z < (int64_t)G - 0x3000) o->place.z = G - 0x3000;
    if (o->place.z < G && o->velocity.z < HARD_LANDING) {
        o->place.z = G;
        aiveh_PostSelf(o, AIMSG_DEAD, 0);
    }
    int32_t& speed = dcb_Speed(o);
    int32_t s, c;
    math_SinCosNearest((uint32_t)o->yaw_rate << 4, &s, &c);
    speed = Mul22(speed, c);
    math_SinCosNearest(o->place.pitch, &s, &c);
    speed = Mul22(speed, c);
    (void)b;
}

// Vehicles push each other apart along the line between them, each counting
// with its full radius along its length and half of it across.
static void Separate(Dcb* o)
{
    if (!MItems) return;
    int32_t pushX = 0, pushY = 0;
    for (int32_t i = 0; i < MItemCount; i++) {
        Dcb* p = &MItems[i];
        if (p == o || !p->type_index || p->support == o || o->support == p) continue;
        const int32_t R = o->radius + p->radius;
        const int32_t dx = o->place.x - p->place.x, dy = o->place.y - p->place.y;
        const int64_t dz2 = ((int64_t)o->place.z - p->place.z) * 2;
        if (std::abs((int64_t)dx) > R || std::abs((int64_t)dy) > R || std::llabs(dz2) > R) continue;
        const int32_t d = math_FastDistance(std::abs(dx), std::abs(dy), (int32_t)std::llabs(dz2));
        if (d > R) continue;
        const uint32_t a = (uint32_t)aiveh_Bearing(dx, dy);
        int32_t s, c;
        math_SinCosNearest(p->place.yaw - a, &s, &c);
        int32_t E = p->radius / 2 + Mul22(std::abs(c), p->radius / 2);
        math_SinCosNearest(o->place.yaw - a, &s, &c);
        E += o->radius / 2 + Mul22(std::abs(c), o->radius / 2);
        if (d > E) continue;
        const int32_t push = (E - d) >> 4;
        math_SinCosNearest(a, &s, &c);
        pushX += Mul22(c, push);
        pushY += Mul22(s, push);
    }
    o->place.x += pushX;
    o->place.y += pushY;
}

void aiveh_GroundMove(Dcb* o)
{
    if (!o) return;
    o->prev_place = o->place;
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || b->current_state == AIST_GROUND_DEAD) return;
    // A client's copy follows the server's state records; its wheels turn
    // with the speed it is seen to have.
    if (!LocalServer) {
        aivstate_ClientSmooth(o);
        const int32_t h = math_FastDistance(std::abs(o->velocity.x), std::abs(o->velocity.y), 0);
        if (h > 0x100)
            aiveh_WheelAngle(o) = Wrap((int64_t)(uint32_t)aiveh_WheelAngle(o) + ((uint32_t)h << 13));
        else
            aiveh_SteeringWord(o) = PrevSteering(o) = 0;
        return;
    }
    if (b->current_state == AIST_GROUND_PRETTY) return;
    const AiDef* d = b->def;
    // 1-2: turn toward the heading; the road shakes the body a little.
    int32_t yawRate = 0;
    if (b->steer.speed != 0)
        yawRate = Clamp((int32_t)((uint32_t)b->steer.heading - o->place.yaw + 32u) >> 6, TurnLimit(d));
    o->yaw_rate = yawRate;
    o->place.yaw += (uint32_t)yawRate;
    const int32_t q = (int32_t)((uint32_t)(o->place.x + o->place.y) << 14);
    RollRate(o) = Wrap((int64_t)RollRate(o) + ((q ^ 0x16968000) >> 15) + (yawRate >> 3));
    PitchRate(o) = Wrap((int64_t)PitchRate(o) + ((q ^ 0x29690000) >> 15));
    FixedMatrix M;
    math_OrientToFixedMatrix(&M, &o->place);
    FixedVec F;
    math_FixedMatrixAxisX(&M, &F);
    // 5: ground speed toward the speed target.
    int32_t& speed = dcb_Speed(o);
    int32_t a = (int32_t)(((int64_t)b->steer.speed - speed + 32) >> 6);
    if (a > 128) a = 128;
    LastSpeedChange(o) = a;
    speed = Wrap((int64_t)speed + a);
    if (std::abs(speed) < 48) speed = 0;
    if (a == 0) speed = b->steer.speed;
    // 6-9
    o->velocity.x = (int32_t)(((int64_t)F.x * speed) >> 16);
    o->velocity.y = (int32_t)(((int64_t)F.y * speed) >> 16);
    o->place.x = Wrap((int64_t)o->place.x + o->velocity.x);
    o->place.y = Wrap((int64_t)o->place.y + o->velocity.y);
    aiveh_WheelAngle(o) = Wrap((int64_t)(uint32_t)aiveh_WheelAngle(o) + ((uint32_t)speed << 13));
    aiveh_SteeringWord(o) = Wrap(-12 * (int64_t)yawRate);
    PrevSteering(o) = aiveh_SteeringWord(o);
    // 10: the ground under the wheels, every fourth tick.
    if (Phase(o) == 0) GroundFit(o, b);
    // 11
    o->place.z = Wrap((int64_t)o->place.z + o->velocity.z);
    o->place.roll += (uint32_t)RollRate(o);
    o->place.pitch += (uint32_t)PitchRate(o);
    o->place.pitch = (uint32_t)Clamp((int32_t)o->place.pitch, PITCH_ROLL_LIMIT);
    o->place.roll = (uint32_t)Clamp((int32_t)o->place.roll, PITCH_ROLL_LIMIT);
    o->velocity.z = (int32_t)((249 * (int64_t)o->velocity.z + 128) >> 8);
    RollRate(o) = (RollRate(o) >> 8) * 242;
    PitchRate(o) = (PitchRate(o) >> 8) * 242;
    // 12
    if (Phase(o) == 2 && !(o->flags & DCB_NOT_ALIVE) && speed != 0) Separate(o);
    Turret(b);
}

void aiveh_TrainMove(Dcb* o)
{
    aiveh_GroundMove(o);
}

// How the three boat classes differ.
struct BoatKind
{
    bool rotor; // its rotor turns (without effects) while it floats
    int32_t turnK, turnN;
    int32_t heel; // shift, -1 = none
    int32_t trim; // shift, -1 = pitch 0
    bool level; // pitch and roll held at 0
    bool fineWaves; // the wave phase of the rotor boat
    double swellP, swellQ; // 0 = none
};
static const BoatKind BoatKinds[3] = {
    { false, 8, 4, 9, 11, false, false, 16777216.0, 2293760.0 }, // cbot
    { true, 32, 6, 8, 8, false, true, 3276800.0, 393216.0 }, // cbbt
    { false, 32, 7, -1, -1, true, true, 0.0, 0.0 }, // cjbt
};

static void Boat(Dcb* o, const BoatKind& k)
{
    if (!o) return;
    o->prev_place = o->place;
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    const AiDef* d = b->def;
    const bool parked = b->current_state == AIST_GROUND_PRETTY, dead = b->current_state == AIST_GROUND_DEAD;
    if (d->subtype == AISUB_BOAT) {
        // A parked or wrecked boat drifts to rest and keeps floating.
        if (parked || dead) b->steer.speed = 0;
        if (k.rotor) aiveh_RotorUpdate(o, b, AIST_GROUND_PRETTY, 0);
    } else if (parked || dead) {
        return;
    }
    if (!LocalServer) {
        aivstate_ClientSmooth(o);
        return;
    }
    // 1-2
    o->yaw_rate = Clamp((int32_t)((uint32_t)b->steer.heading - o->place.yaw + (uint32_t)k.turnK) >> k.turnN, TurnLimit(d));
    RollRate(o) = PitchRate(o) = 0;
    FixedMatrix M;
    math_OrientToFixedMatrix(&M, &o->place);
    FixedVec F;
    math_FixedMatrixAxisX(&M, &F);
    const int32_t target = b->steer.speed;
    int32_t vx = o->velocity.x, vy = o->velocity.y;
    vx += (int32_t)(((((int64_t)F.x * target) >> 16) + 32) >> 6);
    vy += (int32_t)(((((int64_t)F.y * target) >> 16) + 32) >> 6);
    vx = (int32_t)((252 * (int64_t)vx + 128) >> 8);
    vy = (int32_t)((252 * (int64_t)vy + 128) >> 8);
    if (target == 0) {
        if (std::abs(vx) < 384) vx = 0;
        if (std::abs(vy) < 384) vy = 0;
    }
    // 3-8: heel into the turn, trim with the speed through the water.
    int32_t sn, cs;
    math_SinCos(o->place.yaw - (uint32_t)aiveh_Bearing(vx, vy), &sn, &cs);
    int32_t hc = math_FastDistance(std::abs(vx), std::abs(vy), 0);
    if (hc > 0x10000) hc = 0x10000;
    const int32_t f = Mul22(cs, hc);
    int32_t& roll = (int32_t&)o->place.roll;
    int32_t& pitch = (int32_t&)o->place.pitch;
    if (k.heel >= 0) roll = Wrap((int64_t)roll - (int32_t)((uint32_t)Mul22(sn, hc) << k.heel));
    pitch = k.trim >= 0 ? (int32_t)((uint32_t)f << k.trim) : 0;
    if (f > target) {
        vx = (int32_t)((252 * (int64_t)vx) >> 8);
        vy = (int32_t)((252 * (int64_t)vy) >> 8);
    }
    if (k.level)
        pitch = roll = 0;
    else
        roll = Wrap((int64_t)roll - (((int64_t)roll + 16) >> 5));
    // 9: the surface: land where the terrain stands over the water, else
    // the water with its swell.
    const int32_t T = polytrn_HeightAtSmooth(o->place.x, o->place.y), W = EnvSettings.waterHeight;
    int32_t H;
    if (T > W) {
        H = T;
    } else {
        const uint32_t tick = WorldTick.tickCount;
        const int32_t xy = (int32_t)((uint32_t)o->place.x + (uint32_t)o->place.y);
        const double u = k.fineWaves ? (double)((xy >> 16) + (int32_t)tick) * (double)0.0047619049f
                                     : (double)((xy >> 12) + 4 * (int32_t)tick) * 0.00390625;
        if (k.swellP != 0.0) {
            pitch = Wrap((int64_t)pitch + (int64_t)std::trunc(std::cos(1.6 * u) * k.swellP));
            roll = Wrap((int64_t)roll + (int64_t)std::trunc(std::sin(2.4 * u) * k.swellQ));
        }
        H = W - 1024 - (int32_t)std::trunc(std::sin(3.1 * u) * -1224.0);
    }
    // 10
    o->velocity.x = vx;
    o->velocity.y = vy;
    o->place.x = Wrap((int64_t)o->place.x + vx);
    o->place.y = Wrap((int64_t)o->place.y + vy);
    o->velocity.z = Wrap((int64_t)H - o->place.z);
    o->place.z = H;
    o->place.yaw += (uint32_t)o->yaw_rate;
    Turret(b);
}

void aiveh_BoatMove(Dcb* o)
{
    Boat(o, BoatKinds[0]);
}

void aiveh_RotorBoatMove(Dcb* o)
{
    Boat(o, BoatKinds[1]);
}

void aiveh_LevelBoatMove(Dcb* o)
{
    Boat(o, BoatKinds[2]);
}
