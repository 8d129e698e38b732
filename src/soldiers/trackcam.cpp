#include "soldiers/trackcam.h"

#include <cmath>
#include <cstdlib>

#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "core/gamestate.h"
#include "core/rand.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

int32_t FollowCameraOn;

namespace {

const int32_t ONE = 0x10000;
const int32_t THREE = 0x30000;
const int32_t SEVEN = 0x70000;
const int32_t PULL_IN_LIMIT = 0x80000; // 8.0: a wider orbit is never pulled in
const int32_t PULL_IN_STEP = 0x4000; // 0.25
const int32_t PULL_IN_MIN = 0x8000; // 0.5
const int32_t LOOK_OFFSET = 0x2000; // 0.125 on every axis of the orbit
const uint32_t CAMERA_LEFT = 0x10, CAMERA_RIGHT = 0x40;
const BinAngle KEY_TURN = 0x1000000; // 1/256 turn per update

int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

bool IsPerson(const Dcb* o)
{
    return o->def && o->def->kind == ITEM_PERSON;
}

// Radians to BinAngle: x 2^31 / pi, truncated toward zero.
BinAngle ToBinAngle(double radians)
{
    return (BinAngle)(uint32_t)(int64_t)(radians * (2147483648.0 / 3.14159265358979323846));
}

// The random value the hit shake filters; it only has to change from frame
// to frame, and reading the generator's state leaves its sequence alone.
uint32_t ShakeRandom()
{
    return RandomStateA ^ ((uint32_t)CommandTick * 2654435761u);
}

// The target's near list, or none when the list does not lie inside the
// shared near array.
int32_t NearList(const Dcb* o, Dcb* const** first)
{
    *first = nullptr;
    if (!o->near_first || o->near_count <= 0) return 0;
    Dcb* const* list = (Dcb* const*)o->near_first;
    Dcb* const* base = WorldTick.nearArray;
    if (list < base || list >= base + NEAR_ARRAY_SIZE || o->near_count > (base + NEAR_ARRAY_SIZE) - list)
        return 0;
    *first = list;
    return o->near_count;
}

// M applied to (x, 0, 0).
FixedVec AlongX(const FixedMatrix& M, int32_t x)
{
    const FixedVec v = { x, 0, 0 };
    FixedVec out;
    math_TransformPoint(&M, &v, &out);
    return out;
}

// Summed push-out of a 0.25 sphere at q from the models of the near objects;
// false when none touches.
bool SpherePush(const FixedVec& q, Dcb* const* near, int32_t count, int64_t push[3])
{
    const int32_t centres[1][4] = { { q.x, q.y, q.z, 0 } };
    const int32_t radii[1] = { PULL_IN_STEP };
    bool touched = false;
    push[0] = push[1] = push[2] = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!near[i]) continue;
        int32_t p[4];
        uint32_t contacts;
        if (!coll_BodyVsObject(centres, radii, 1, near[i], p, &contacts, 0)) continue;
        touched = true;
        for (int k = 0; k < 3; k++)
            push[k] += p[k];
    }
    return touched;
}

// The chase camera's point before the terrain and water limits: distance d
// behind the look point, pulled in before the first near object its sphere
// touches.
FixedVec ChasePoint(const FixedMatrix& M, int32_t d, const Dcb* target)
{
    Dcb* const* near;
    const int32_t count = NearList(target, &near);
    if (count == 0 || d >= PULL_IN_LIMIT) return AlongX(M, -d);
    if (d < PULL_IN_MIN) return AlongX(M, 0);
    FixedVec q = AlongX(M, -d);
    const int32_t steps = d >> 14;
    for (int32_t i = 1; i < steps; i++) {
        const int32_t v = i * PULL_IN_STEP < d ? i * PULL_IN_STEP : d;
        q = AlongX(M, -v);
        int64_t p[3];
        if (!SpherePush(q, near, count, p)) continue;
        const double len = std::sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]);
        if (len <= 0.0) return q; // pushes that cancel out leave the sphere where it is
        FixedVec axis;
        math_FixedMatrixAxisX(&M, &axis);
        double e = std::fabs(
            (p[0] * (double)axis.x + p[1] * (double)axis.y + p[2] * (double)axis.z) / (len * ONE));
        if (e < 0.01) e = 0.01;
        int64_t x = (int64_t)(len / e) - v;
        if (x > -PULL_IN_STEP) x = -PULL_IN_STEP; // at least 0.25 behind the look point
        return AlongX(M, Clamp32(x));
    }
    return q;
}

// The hit shake of the chase view: slow waves of the shake value and the
// game tick, scaled by it.
void ChaseShake(Orient& v, int32_t h, uint32_t r)
{
    const double w = h;
    const double t = CommandTick;
    const int32_t a = ((4 * h < 255 ? 4 * h : 255) * (int32_t)((r & 0xFF) + 64)) >> 8;
    v.yaw += (BinAngle)(int32_t)(a * std::sin(0.4 * w));
    v.pitch
        += (BinAngle)((int32_t)(a * std::sin(0.2857143 * w)) - ((int32_t)(a * std::sin(0.7352941 * t)) >> 2));
    v.roll
        = (BinAngle)((int32_t)(a * std::sin(0.1818182 * w)) - ((int32_t)(a * std::cos(0.8620690 * t)) >> 2));
}

// The first-person hit shake: the noise is filtered into the three shake
// words, whose share grows with the shake value up to 64. All of it wraps at
// 32 bits.
void EyeShake(FollowCam_t& c, Orient& v, int32_t h, uint32_t r)
{
    const uint32_t a = (uint32_t)(h < 64 ? h : 64);
    auto filter = [](int32_t old, uint32_t noise) {
        return (int32_t)(7u * (uint32_t)old + (uint32_t)((int32_t)noise >> 5)) >> 3;
    };
    c.shakeRoll = filter(c.shakeRoll, r * 2u);
    c.shakePitch = filter(c.shakePitch, r << 17);
    c.shakeYaw = filter(c.shakeYaw, r << 9);
    v.roll += (BinAngle)((int32_t)(a * (uint32_t)c.shakeRoll) >> 6);
    v.pitch += (BinAngle)((int32_t)(a * (uint32_t)c.shakePitch) >> 6);
    v.yaw += (BinAngle)((int32_t)(a * (uint32_t)c.shakeYaw) >> 6);
}

void EyeView(FollowCam_t& c, const Dcb* body)
{
    const Dcb* t = c.target;
    Orient& v = c.place;
    v = t->place;
    if (IsPerson(t)) {
        const FixedVec head = trackcam_HeadOffset(body);
        v.x += head.x;
        v.y += head.y;
        v.z += head.z;
        // The person tick keeps no kick or head tilt yet: both are 0.
        v.roll = (BinAngle)(body->lean / 4);
    } else if (!(t->def && t->def->control_camera && t->def->control_camera(c.target, &v))) {
        // A vehicle whose control type places no camera: a unit over it.
        v.z += ONE;
    }
    if (LocalPlayer.hitShake) EyeShake(c, v, LocalPlayer.hitShake, ShakeRandom());
}

void ChaseView(FollowCam_t& c, const Dcb* body)
{
    const Dcb* t = c.target;
    if (body->flags & DCB_NOT_ALIVE) {
        int32_t& d = c.distance;
        if (d > SEVEN)
            d -= ONE;
        else if (d > THREE)
            d = d - THREE < 8 ? THREE : d - (d - THREE) / 8;
    }
    const Orient orbit
        = { c.focus.x, c.focus.y, c.focus.z, c.targetYaw + c.yawOffset, t->place.pitch + c.pitchOffset, 0 };
    FixedMatrix M;
    math_OrientToFixedMatrix(&M, &orbit);
    const FixedVec look = { LOOK_OFFSET, LOOK_OFFSET, LOOK_OFFSET };
    FixedVec L;
    math_TransformPoint(&M, &look, &L);
    M.m[0][3] = L.x;
    M.m[1][3] = L.y;
    M.m[2][3] = L.z;
    FixedVec C = ChasePoint(M, c.distance, t);

    const int32_t water = Clamp32((int64_t)EnvSettings.waterHeight + TRACKCAM_CLEARANCE);
    if (body->place.z > water && C.z < water) C.z = water;
    const int32_t floor = (body->flags & DCB_INDOORS)
        ? 0
        : Clamp32((int64_t)polytrn_HeightAtSmooth(C.x, C.y) + TRACKCAM_CLEARANCE);
    if (C.z < floor) C.z = floor;

    // Aim at the look point.
    const double dx = (double)L.x - C.x, dy = (double)L.y - C.y, dz = (double)L.z - C.z;
    Orient& v = c.place;
    v = { C.x, C.y, C.z, ToBinAngle(std::atan2(dy, dx)), 0, 0 };
    int32_t s, co;
    math_SinCosNearest(v.yaw, &s, &co);
    const double h = (double)(((int64_t)(L.y - (int64_t)C.y) * s + (int64_t)(L.x - (int64_t)C.x) * co) >> 22);
    v.pitch = ToBinAngle(std::atan2(dz, h));
    if (LocalPlayer.hitShake) ChaseShake(v, LocalPlayer.hitShake, ShakeRandom());
}

} // namespace

FixedVec trackcam_HeadOffset(const Dcb* person)
{
    FixedVec v = { 0, 0, 0 };
    if (!person || !IsPerson(person)) return v;
    v = person->body_offset;
    // Before the person's first tick it has none yet: a standing body's.
    if (v.x == 0 && v.y == 0 && v.z == 0) v.z = ORG_TOP_HEIGHT - ORG_ROOT_HEIGHT;
    return v;
}

void trackcam_Reset()
{
    FollowCam_t& c = FollowCamState;
    c.mode = 0;
    c.target = nullptr;
    c.place = Orient {};
    c.yawOffset = c.pitchOffset = 0;
    c.distance = 0;
    FollowCameraOn = 0;
}

void trackcam_SetTarget(Dcb* object, int32_t mode)
{
    if (!object) return;
    FollowCam_t& c = FollowCamState;
    if (object != c.target) {
        c.target = object;
        c.yawOffset = 0;
        c.pitchOffset = TRACKCAM_NEW_PITCH;
        c.distance = TRACKCAM_NEW_DISTANCE;
        c.focus = { object->place.x, object->place.y, object->place.z };
        c.targetYaw = object->place.yaw;
    }
    FollowCameraOn = 1;
    // Sounds heard from inside the head, or from the outside.
    sndtrig_SetEnvMask(mode == TRACKCAM_OWN_VIEW ? 2 : 4);
    if (mode != c.mode) {
        c.mode = mode;
        const Dcb* body = LocalPlayer.body;
        if (body && (body->flags & DCB_NOT_ALIVE)) c.distance = TRACKCAM_DEAD_DISTANCE;
    }
}

void cam_FollowStep()
{
    FollowCam_t& c = FollowCamState;
    const Dcb* body = LocalPlayer.body;
    if (!c.target || !body) return;
    const int32_t now[3] = { body->place.x, body->place.y, body->place.z };
    const int32_t before[3] = { body->prev_place.x, body->prev_place.y, body->prev_place.z };
    for (int k = 0; k < 3; k++) {
        // A teleport would overflow the x 256 movement: it saturates.
        const int32_t m = Clamp32(((int64_t)now[k] - before[k]) * 256);
        c.sway[k] = Clamp32(c.sway[k] + (((int64_t)c.lastMove[k] - c.sway[k] - m + 16) >> 5));
        c.lastMove[k] = m;
    }
    if (LocalPlayer.viewRequest & CAMERA_LEFT) c.yawOffset -= KEY_TURN;
    if (LocalPlayer.viewRequest & CAMERA_RIGHT) c.yawOffset += KEY_TURN;
    const FixedVec head = trackcam_HeadOffset(body);
    const int32_t point[3]
        = { c.target->place.x + head.x, c.target->place.y + head.y, c.target->place.z + head.z };
    int32_t* focus[3] = { &c.focus.x, &c.focus.y, &c.focus.z };
    for (int k = 0; k < 3; k++)
        *focus[k] = Clamp32(*focus[k] + (((int64_t)point[k] - *focus[k] + 4) >> 2));
    c.targetYaw = c.target->place.yaw;
}

void trackcam_Update()
{
    FollowCam_t& c = FollowCamState;
    if (c.fixed) {
        c.place = c.fixedPlace;
        return;
    }
    const Dcb* body = LocalPlayer.body;
    if (!c.target || !body) {
        c.place = Orient {};
        return;
    }
    if (c.mode == TRACKCAM_OWN_VIEW)
        EyeView(c, body);
    else
        ChaseView(c, body);
    // The game's sounds are heard from the camera.
    const FixedVec ear = { c.place.x, c.place.y, c.place.z };
    snd_SetListenerObject(body, body->support, body->mounted_on);
    snd_SetListener(&ear, c.place.yaw, c.place.pitch);
}

void trackcam_SetFixedPlace(const Orient* place)
{
    FollowCam_t& c = FollowCamState;
    c.fixed = place != nullptr;
    c.fixedPlace = place ? *place : Orient {};
}
