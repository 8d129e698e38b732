// Falling, bouncing, ground height and the collision response of people's
// bodies. Units: positions 16.16, velocities 16.16 per tick (62 ticks a
// second), angles BinAngle.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "core/math.h"
#include "core/netgame.h"
#include "mp/gamelimits.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/powerup.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/segment.h"
#include "world/tick.h"

MoveState_t MoveState;

enum : int32_t
{
    GRAVITY = 167, // per tick per tick: about 9.8 units a second a second
    ONE = 0x10000,
    WIDE_RADIUS = 0x6200, // both body spheres on a ladder, and a remote body on the host
    MIN_RADIUS = 0x1800,
    STAND_ROOT = 0x10000, // a standing body's root over its feet
    STAND_TOP = 0x1CCCC, // and its top: 1.8 units
};

enum : uint32_t
{
    DEG8 = 0x5B05B00u,
    DEG15 = 0xAAAAAA0u,
    DEG60 = 0x2AAAAA80u,
};

static int32_t ShortId(const Dcb* o)
{
    return o && o->def ? o->def->id : 0;
}

static int IsFlagItem(int32_t id)
{
    return id == FLAG_ITEM_SIDE1 || id == FLAG_ITEM_SIDE2 || id == FLAG_ITEM_ANY;
}

static BinAngle AngleOf(double y, double x)
{
    return (BinAngle)(int64_t)llround(atan2(y, x) * (2147483648.0 / 3.14159265358979323846));
}

static int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

static int32_t Abs32(int32_t v)
{
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

// ---- ground height ----

// The nearest object of the array whose solid volumes the segment from
// `from` down to `to` enters, with the distance down to where it enters;
// null when none. The volumes give a roof its own height, where a bounding
// sphere would give the top of the sphere.
static Dcb* FirstBelow(Dcb* pool, int32_t count, const FixedVec* from, const FixedVec* to, Dcb* ignore, int32_t* distance)
{
    SegmentTest seg;
    if (!pool || coll_InitSegment(&seg, from, to, 0)) return nullptr;
    seg.excluded[0] = ignore;
    if (coll_ObjectBlocks(pool, count, &seg, 1) != 0 || !seg.hit || seg.hitIndex < 0 || seg.hitIndex >= count)
        return nullptr;
    *distance = seg.hitDistance;
    return &pool[seg.hitIndex];
}

int32_t move_GroundHeight(const FixedVec* point, Dcb* ignore, Dcb** out, int32_t ignoreTerrain)
{
    Dcb* found = nullptr;
    int32_t distance = 0;
    const FixedVec floor = { point->x, point->y, 0 };
    // Only what lies below the point can carry it.
    if (point->z > 0) {
        int32_t d;
        Dcb* hit = FirstBelow(DItems, DItemCount, point, &floor, ignore, &d);
        if (hit) {
            found = hit;
            distance = d;
        }
        hit = FirstBelow(MItems, MItemCount, point, &floor, ignore, &d);
        if (hit && (!found || d < distance)) {
            found = hit;
            distance = d;
        }
    }
    int32_t height = found ? point->z - distance : point->z;
    if (!ignoreTerrain) {
        const int32_t ground = polytrn_HeightAtSmooth(point->x, point->y);
        if (!found || height < ground) height = ground;
    }
    if (out) *out = found;
    return height;
}

// ---- falling ----

void move_Fall(Dcb* o)
{
    o->prev_place = o->place;
    const int32_t vz = o->velocity.z;
    const int32_t candidate = (int32_t)((uint32_t)o->place.z + (uint32_t)vz);
    o->velocity.z = (int32_t)((uint32_t)vz - (uint32_t)GRAVITY);
    const FixedVec probe = { o->place.x, o->place.y, (int32_t)((uint32_t)o->place.z + 4096u) };
    Dcb* support = nullptr;
    const int32_t ground = move_GroundHeight(&probe, o, &support, (o->flags & DCB_INDOORS) != 0);
    if (ground < candidate) {
        o->place.x = (int32_t)((uint32_t)o->place.x + (uint32_t)o->velocity.x);
        o->place.y = (int32_t)((uint32_t)o->place.y + (uint32_t)o->velocity.y);
        o->place.z = candidate;
    } else {
        o->place.z = ground;
        o->support = support;
        o->velocity = FixedVec { 0, 0, 0 };
        if (!o->def)
            o->move_fn = nullptr;
        else if (IsFlagItem(o->def->id))
            o->move_fn = support ? move_RideSupport : nullptr;
        else
            // On a wreck the object stays where it lies: riding it would drop
            // it again at once.
            o->move_fn = support && (support->flags & DCB_NOT_ALIVE) ? move_FollowSupport : move_RideSupport;
    }
    move_BuildTransform(o);
    math_FixedRotateAngles(&o->transform, o->spin[0], o->spin[1], o->spin[2]);
}

// ---- bouncing ----

// A thrown object keeps "its velocity was turned round once" in the word a
// person keeps its lean in.
static int32_t& Reversed(Dcb* o)
{
    return o->lean;
}

void move_BounceOffModel(Dcb* o, const SegmentTest* seg, Dcb* hit)
{
    const ModelHeader* m = hit ? ((hit->flags & DCB_HUSK) && hit->husk_model ? hit->husk_model : hit->model) : nullptr;
    const CollisionModel* c = m ? m->collision : nullptr;
    const CollShape* shape = hit ? coll_ShapeOf(hit) : nullptr;
    const int32_t node = seg->hitNode, polygon = seg->hitPolygon;
    const CollisionPart* part = c && c->parts && node >= 0 && node < c->partCount ? &c->parts[node] : nullptr;
    const CollisionFace* face = part && part->faces && polygon >= 0 && polygon < part->faceCount ? &part->faces[polygon] : nullptr;
    const int32_t ni = face ? face->normal : -1;
    if (!face || !part->normals || ni < 0 || ni >= part->normalCount || !shape || node >= shape->nodeCount) {
        // Without a surface to reflect on the object turns back, once.
        if (Reversed(o) == 0) {
            o->velocity.x = -o->velocity.x;
            o->velocity.y = -o->velocity.y;
            Reversed(o) = 1;
        }
        return;
    }
    const FaceNormal& fn = part->normals[ni];
    const FixedMatrix& mx = shape->nodes[node].matrix;
    int64_t n[3];
    for (int r = 0; r < 3; r++)
        n[r] = ((int64_t)mx.m[r][0] * fn.x + (int64_t)mx.m[r][1] * fn.y + (int64_t)mx.m[r][2] * fn.z) >> 22; // 16384 = 1.0
    int64_t v[3] = { o->velocity.x, o->velocity.y, o->velocity.z };
    const int64_t d = (v[0] * n[0] + v[1] * n[1] + v[2] * n[2]) >> 14;
    for (int k = 0; k < 3; k++) {
        v[k] -= ((n[k] * d >> 14) * 89784) >> 16;
        v[k] = v[k] * 58982 >> 16;
    }
    o->velocity = { Clamp32(v[0]), Clamp32(v[1]), Clamp32(v[2]) };
}

void move_Bounce(Dcb* o)
{
    o->prev_place = o->place;
    FixedVec v = o->velocity;
    if (o->support) {
        v.x += o->support->velocity.x;
        v.y += o->support->velocity.y;
        v.z += o->support->velocity.z;
    }
    if (v.x == 0 && v.y == 0 && v.z == 0) {
        if (o->bounce_count == 0 && o->def) o->move_fn = o->def->move_fn;
        return;
    }
    const FixedVec from = { o->place.x, o->place.y, o->place.z };
    const FixedVec to = { (int32_t)((uint32_t)from.x + (uint32_t)v.x), (int32_t)((uint32_t)from.y + (uint32_t)v.y),
        (int32_t)((uint32_t)from.z + (uint32_t)v.z) };
    SegmentTest seg;
    if (coll_InitSegment(&seg, &from, &to, 0)) return;
    // A thrown thing never hits itself.
    seg.excluded[0] = o;
    struct Pool
    {
        Dcb* base;
        int32_t count;
    } pools[3] = { { DItems, DItemCount }, { MItems, MItemCount }, { OItems, OItemCount } };
    Dcb* best = nullptr;
    SegmentTest bestSeg = seg;
    int32_t bestDistance = seg.length;
    for (int p = 0; p < 3; p++) {
        if (!pools[p].base) continue;
        SegmentTest t = seg;
        if (coll_SegmentVsObjects(pools[p].base, pools[p].count, &t) != 0) continue;
        if (t.hitIndex < 0 || t.hitIndex >= pools[p].count || (best && t.hitDistance >= bestDistance)) continue;
        best = &pools[p].base[t.hitIndex];
        bestSeg = t;
        bestDistance = t.hitDistance;
        if (p == 2 && Reversed(o) && o->bounce_count < 255) o->bounce_count++;
    }
    if (best && bestDistance < seg.length && o->bounce_count > 0) {
        move_BounceOffModel(o, &bestSeg, best);
    } else if (!best) {
        o->velocity.x -= (int32_t)(((int64_t)o->velocity.x * 1024) >> 16);
        o->velocity.y -= (int32_t)(((int64_t)o->velocity.y * 1024) >> 16);
        int64_t vz = (int64_t)o->velocity.z - 2 * GRAVITY;
        o->velocity.z = (int32_t)(vz < -65535 ? -65535 : vz > 65534 ? 65534 : vz);
    }
    // A hit keeps the object where it was (its velocity now turned); only a
    // free flight moves it, by its velocity. Moving past the hit, as a step
    // from the segment's end would, carries it through thin walls.
    if (!best) {
        o->place.x = to.x;
        o->place.y = to.y;
        o->place.z = to.z;
    }
    o->flags &= ~DCB_STATIC;
    if (best && o->bounce_count > 0 && --o->bounce_count == 0) {
        o->velocity = FixedVec { 0, 0, 0 };
        if (o->def) o->move_fn = o->def->move_fn;
    }
    // On the terrain it stops.
    const int32_t ground = polytrn_HeightAtSmooth(o->place.x, o->place.y);
    if (o->place.z < ground + 1) {
        o->place.z = ground;
        o->velocity = FixedVec { 0, 0, 0 };
    }
    if ((WorldTick.tickCount & 15) == 0) world_UpdateBuildingCover(o);
}

// ---- the body's collision response ----

// The person's action state (its second class word b).
static int32_t ActionState(const Dcb* o)
{
    return o->class_words_b[1];
}

static int InStates(int32_t s, const int32_t* list, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (list[i] == s) return 1;
    return 0;
}

struct Body
{
    Dcb* o;
    int32_t centres[2][4];
    int32_t radii[2];
    int32_t mode;
    int ignore; // riding, or an AI body that must not be pushed
    int onLadder;
    int playerBody;
    int local;
};

// A solid object's push, as the body takes it: objects never lift a body (its
// support does); a push mostly into something below is dropped whole.
static void FilterPush(int32_t push[4])
{
    if (push[2] < 0) {
        if ((int64_t)Abs32(push[0]) + Abs32(push[1]) < (int64_t)Abs32(push[2]))
            push[0] = push[1] = push[2] = 0;
        else
            push[2] = 0;
    }
}

static int IsSolid(const Dcb* other)
{
    return !other->def || !(other->def->attrib & (ITEMA_POWERUP | ITEMA_MOVECB));
}

// The push of one solid object: its effect on a falling or jumping body, and
// into the pass's total. 1 when it counts as a contact.
static int TakePush(Body& b, int32_t push[4], int64_t total[3])
{
    FilterPush(push);
    if (b.ignore) return 0;
    Dcb* o = b.o;
    if (push[2] > 0 && o->velocity.z > -GRAVITY && (o->flags & DCB_AIRBORNE)) {
        if (Abs32(push[0]) < push[2] && Abs32(push[1]) < push[2])
            o->velocity.z = -GRAVITY;
        else
            o->velocity.z -= GRAVITY / 2;
    }
    for (int k = 0; k < 3; k++) total[k] -= push[k];
    return 1;
}

static void Hurt(Dcb* o, int32_t points)
{
    if (o->hit_points <= 0) return;
    o->hit_points = (int16_t)(o->hit_points - points);
    o->damage_source = o;
}

static void EnterOrHoldLadder(Body& b)
{
    Dcb* o = b.o;
    const CollState_t& c = CollState;
    const int32_t dz = (int32_t)((int64_t)c.ladderTop - o->place.z);
    if (b.onLadder) {
        o->flags |= DCB_ON_LADDER;
    } else {
        const int facing = Abs32((int32_t)(o->place.yaw - c.ladderYaw)) < (int32_t)DEG60;
        const int climbing = (dz < 0 || facing) && ((dz > 0) == ((int32_t)o->place.pitch > 0));
        if (b.playerBody && !climbing) return;
        o->place.x = c.ladderX;
        o->place.y = c.ladderY;
        b.radii[0] = b.radii[1] = WIDE_RADIUS;
        o->flags |= DCB_ON_LADDER;
        if (dz < 0 && o->place.z > EnvSettings.waterHeight)
            o->place.z -= ONE;
        else
            o->place.z += 0x5000;
        b.onLadder = 1;
    }
    if (b.playerBody) {
        const int32_t turn = ((int32_t)(c.ladderYaw - o->prev_place.yaw) + 8) / 16;
        o->place.yaw += (BinAngle)turn;
        o->prev_place.yaw += (BinAngle)turn;
    } else {
        o->place.yaw = c.ladderYaw;
        dcb_Heading(o) = (int32_t)c.ladderYaw;
        o->prev_place.yaw = c.ladderYaw;
    }
    o->prev_place.pitch = c.ladderPitch;
    int32_t s, co;
    math_SinCos(c.ladderYaw, &s, &co);
    o->place.x += (int32_t)(((int64_t)co * 0x1000) >> 22);
    o->place.y += (int32_t)(((int64_t)s * 0x1000) >> 22);
    const int64_t ex = (int64_t)c.ladderX - o->place.x, ey = (int64_t)c.ladderY - o->place.y;
    o->place.x += (int32_t)llround((double)ex / 64.0);
    o->place.y += (int32_t)llround((double)ey / 64.0);
}

// What the body's touch of one near object does besides pushing: hurt
// volumes, team-change volumes, ladders, markers, regions and doors.
static void Contacts(Body& b, Dcb* other, uint32_t contacts)
{
    Dcb* o = b.o;
    if (LocalServer) {
        if (contacts & CONTACT_HURT1) Hurt(o, 1);
        if (contacts & CONTACT_HURT6) Hurt(o, 6);
        if (contacts & CONTACT_HURT50) Hurt(o, 50);
        if ((contacts & CONTACT_TEAM) && other->def && (other->def->attrib & ITEMA_CHANGE_TEAM)
            && !(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0 && NetGameType != 0 && NetGameType != 4
            && NetGameType != 9 && !MissionOver && ServerRoundState == 0)
            server_TeamChangeTouch(other, o->side, o);
    }
    if ((contacts & CONTACT_LADDER) && !(o->flags & DCB_NOT_ALIVE)
        && (b.onLadder || b.playerBody || (o->ai_data && (o->ai_data->options & AIOPT_LADDERS))))
        EnterOrHoldLadder(b);
    if (contacts & CONTACT_MARK6) o->flags |= DCB_TOUCHED_MARK6;
    if (contacts & CONTACT_REGION) {
        if (b.local) LocalIndoorBits |= (int32_t)CollState.regionBits;
        if (CollState.regionBits & 0x2) o->flags |= DCB_INDOORS;
    }
    if ((contacts & CONTACT_DOOR) && other->event_handler) other->event_handler(other, DCBEV_TOUCHED, 0);
}

// A touched object that does not push: a power-up a player's body takes, or
// a flag or base under the touch rules.
static void Touch(Body& b, Dcb* other)
{
    if ((other->def->attrib & ITEMA_POWERUP) && b.playerBody)
        powerup_Touch(b.o, other);
    else if (!(other->def->attrib & ITEMA_POWERUP))
        move_TouchItem(b.o, other);
}

// One pass over the near list. The first pass also runs the contacts and the
// touches; both count only solid objects into the total. 1 when something
// solid pushed.
static int Pass(Body& b, Dcb** list, int32_t count, int first, int64_t total[3])
{
    int touched = 0;
    for (int32_t i = 0; i < count; i++) {
        Dcb* other = list[i];
        if (!other) continue;
        int32_t push[4];
        uint32_t contacts = 0;
        const int touch = coll_BodyVsObject(b.centres, b.radii, 2, other, push, &contacts, b.mode);
        if (touch) {
            if (IsSolid(other)) {
                if (TakePush(b, push, total)) touched = 1;
            } else if (first) {
                Touch(b, other);
            }
        }
        if (first) Contacts(b, other, contacts);
    }
    return touched;
}

static void PlaceSpheres(Body& b, int32_t lower, int32_t upper);

void move_TouchAt(Dcb* o)
{
    if (!o || !o->type_index || (o->flags & DCB_NOT_ALIVE) || o->hit_points < 1) return;
    Dcb** list = (Dcb**)o->near_first;
    const int32_t count = list ? o->near_count : 0;
    if (count <= 0) return;
    Body b {};
    b.o = o;
    b.playerBody = (o->flags & DCB_PLAYER_BODY) != 0;
    b.mode = (b.playerBody ? COLL_PLAYER : 0) | COLL_REMOTE_PLAYER;
    // The body's place is its root, a unit over its feet; a standing body
    // reaches 1.8 units up.
    const int32_t z = o->place.z;
    o->place.z -= STAND_ROOT;
    PlaceSpheres(b, STAND_ROOT, STAND_TOP);
    o->place.z = z;
    for (int32_t i = 0; i < count && o->type_index; i++) {
        Dcb* other = list[i];
        if (!other || !other->type_index || !other->def || IsSolid(other)) continue;
        int32_t push[4];
        uint32_t contacts = 0;
        if (coll_BodyVsObject(b.centres, b.radii, 2, other, push, &contacts, b.mode)) Touch(b, other);
    }
}

static void PlaceSpheres(Body& b, int32_t lower, int32_t upper)
{
    Dcb* o = b.o;
    int32_t r1 = lower / 2;
    int32_t r2 = (upper - lower) / 2 + lower / 16;
    int32_t f = 0xE000 - 2 * r2;
    if (f < 0x1000) f = 0x1000;
    if (r2 < f) {
        r2 = f;
        r1 -= 0x1000;
    }
    if (o->lean != 0) {
        int32_t s, c;
        math_SinCos((BinAngle)o->lean, &s, &c);
        const int64_t widen = 3 * (((int64_t)(upper - lower) * s) >> 22) / 8;
        r2 += (int32_t)(widen < 0 ? -widen : widen);
    }
    if (b.onLadder || (b.mode & COLL_REMOTE_PLAYER)) {
        r1 = r2 = WIDE_RADIUS;
    } else {
        if (r1 < MIN_RADIUS) r1 = MIN_RADIUS;
        if (r2 < MIN_RADIUS) r2 = MIN_RADIUS;
    }
    b.radii[0] = r1;
    b.radii[1] = r2;
    const int32_t base = o->place.z + lower;
    b.centres[0][0] = b.centres[1][0] = o->place.x;
    b.centres[0][1] = b.centres[1][1] = o->place.y;
    b.centres[0][2] = base + 0x1000;
    b.centres[1][2] = base + 0x1000 + r2 - lower / 16;
    b.centres[0][3] = b.centres[1][3] = 0;
    if (b.onLadder) {
        // The lower sphere leans into the ladder's slope.
        int32_t ps, pc, ys, yc;
        math_SinCos(o->prev_place.pitch, &ps, &pc);
        math_SinCos(o->prev_place.yaw, &ys, &yc);
        const int64_t along = ((int64_t)0x1000 * ps) >> 22;
        b.centres[0][0] += (int32_t)((along * yc) >> 22);
        b.centres[0][1] += (int32_t)((along * ys) >> 22);
        b.centres[0][2] = base + (int32_t)(((int64_t)0x1000 * pc) >> 22);
    }
}

// People never stand inside each other: each nudges itself out by a quarter
// of the overlap a tick.
static void Separate(Dcb* o, int32_t lower)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        const Dcb* p = &OItems[i];
        if (p == o || !p->type_index || (p->flags & DCB_NOT_ALIVE)) continue;
        const int64_t r = ((int64_t)o->radius + p->radius) * 30 / 100;
        const int64_t dx = (int64_t)o->place.x - p->place.x, dy = (int64_t)o->place.y - p->place.y;
        const int64_t dz = (int64_t)p->place.z - o->place.z - lower;
        if (llabs(dx) > r || llabs(dy) > r || llabs(dz) > r) continue;
        const int32_t d = math_FastDistance((int32_t)llabs(dx), (int32_t)llabs(dy), 0);
        if (d > r) continue;
        int32_t s, c;
        math_SinCos(AngleOf((double)dy, (double)dx), &s, &c);
        const int64_t step = (r - d) / 4;
        o->place.x += (int32_t)((step * c) >> 22);
        o->place.y += (int32_t)((step * s) >> 22);
    }
}

static void NoteBlocked(Dcb* o)
{
    const int64_t mx = (int64_t)o->place.x - o->prev_place.x, my = (int64_t)o->place.y - o->prev_place.y;
    if (mx + my == 0) return;
    const BinAngle heading = (BinAngle)dcb_Heading(o);
    if (Abs32((int32_t)(heading - o->prev_place.yaw)) >= (int32_t)DEG8) return;
    if (Abs32((int32_t)(AngleOf((double)my, (double)mx) - heading)) < (int32_t)DEG15 && o->blocked_counter < 255)
        o->blocked_counter++;
}

int32_t move_MoveWithCollision(Dcb* o, int32_t lower, int32_t upper)
{
    Body b {};
    b.o = o;
    const int riding = o->mounted_on && o->hit_points >= 1 && o->mounted_on->def;
    b.ignore = riding || (o->ai_data && (o->ai_data->options & AIOPT_NO_PUSH));
    b.playerBody = (o->flags & DCB_PLAYER_BODY) != 0;
    b.local = o == LocalPlayer.object;
    const int remote = NetGame && LocalServer && b.playerBody && !b.local;
    b.onLadder = (o->flags & DCB_ON_LADDER) != 0;

    // An AI body standing still does its collision work in 13 ticks of 25.
    if (!b.playerBody) {
        static const int32_t still[] = { 1, 2, 15, 16, 85, 99, 116 };
        const int same = o->place.x == o->prev_place.x && o->place.y == o->prev_place.y && o->place.z == o->prev_place.z;
        if (same || InStates(ActionState(o), still, sizeof still / sizeof still[0])) {
            if (o->still_counter < 13) {
                o->still_counter++;
            } else if (o->velocity.x == 0 && o->velocity.y == 0) {
                o->still_counter = (uint8_t)(o->still_counter >= 24 ? 0 : o->still_counter + 1);
                o->place.z -= o->velocity.z;
                o->velocity.z = 0;
                return 0;
            }
        } else {
            o->still_counter = 0;
        }
    }

    // A ladder holds a body only while this tick's contacts renew it.
    o->flags &= ~(DCB_INDOORS | DCB_ON_LADDER | DCB_TOUCHED_MARK6);
    if (b.local) LocalIndoorBits = 0;
    CollState.regionBits = 0;
    CollState.regionCount = 0;
    memset(CollState.regions, 0, sizeof CollState.regions);
    MoveState.playerBody = b.playerBody;

    int contact = 0;
    Dcb** list = (Dcb**)o->near_first;
    const int32_t count = list ? o->near_count : 0;
    if (count > 0) {
        b.mode = (b.onLadder ? COLL_ON_LADDER : 0) | (b.playerBody ? COLL_PLAYER : 0) | (remote ? COLL_REMOTE_PLAYER : 0);
        PlaceSpheres(b, lower, upper);
        int64_t first[3] = { 0, 0, 0 }, second[3] = { 0, 0, 0 };
        contact = Pass(b, list, count, 1, first);
        int touched2 = 0;
        if (contact) {
            for (int i = 0; i < 2; i++) {
                b.centres[i][0] += (int32_t)first[0];
                b.centres[i][1] += (int32_t)first[1];
            }
            touched2 = Pass(b, list, count, 0, second);
        }
        if (!touched2 || b.onLadder) {
            o->place.x += (int32_t)first[0];
            o->place.y += (int32_t)first[1];
        } else {
            o->place.x += (int32_t)((first[0] + second[0]) / 2);
            o->place.y += (int32_t)((first[1] + second[1]) / 2);
        }
        o->place.z += (int32_t)first[2];
        memcpy(o->region_entries, CollState.regions, sizeof o->region_entries);
        if (contact) {
            o->still_counter = 0;
            NoteBlocked(o);
        }
    }

    MoveState.contact = contact;
    static const int32_t apart[] = { 72, 85, 108, 109, 110 };
    if (!contact && !(o->flags & DCB_NOT_ALIVE) && !b.ignore
        && !InStates(ActionState(o), apart, sizeof apart / sizeof apart[0]))
        Separate(o, lower);

    const int32_t z = o->place.z;
    o->place.z = (int32_t)(((int64_t)z + lower + 4095) & ~(int64_t)4095);
    const int32_t support = org_SupportHeight(o, 0, 0, 0, 4096, 1);
    o->place.z = z;
    return (int32_t)((int64_t)z - support);
}

// ---- touching flag items ----

static int32_t CarriedId(const Dcb* toucher)
{
    return ShortId(toucher->carried);
}

static void Take(Dcb* toucher, Dcb* item)
{
    if (toucher->carried) return;
    dcb_TryPickUp(toucher, item);
    toucher->protection = 0;
}

void move_TouchItem(Dcb* toucher, Dcb* item)
{
    if (!LocalServer || !toucher || !item || !item->type_index) return;
    if (!(toucher->flags2 & (CONTROL_MOVING)) || (toucher->flags & DCB_NOT_ALIVE)) return;
    const int player = (toucher->flags & DCB_PLAYER_BODY) != 0;
    if (player && !toucher->carried && item->def && (item->def->attrib & ITEMA_TAKEABLE)) {
        dcb_TryPickUp(toucher, item);
        return;
    }
    if (!player) return;
    const int32_t id = ShortId(item);
    const int32_t side = toucher->side;
    const int32_t carried = CarriedId(toucher);
    int capture = 0;
    switch (id) {
    case FLAG_ITEM_SIDE1:
    case FLAG_ITEM_SIDE2:
        if (side == (id == FLAG_ITEM_SIDE1 ? 1 : 2)) {
            const int32_t x = item->place.x, y = item->place.y, z = item->place.z;
            if (dcb_ReturnHome(item)) server_FlagReturned(toucher, item, x, y, z);
        } else {
            Take(toucher, item);
        }
        return;
    case FLAG_ITEM_ANY: Take(toucher, item); return;
    case FLAG_BASE_SIDE1:
        capture = (side == 1 || NetGameType == 9) && (carried == FLAG_ITEM_SIDE2 || carried == FLAG_ITEM_ANY);
        break;
    case FLAG_BASE_SIDE2: capture = side == 2 && (carried == FLAG_ITEM_SIDE1 || carried == FLAG_ITEM_ANY); break;
    case FLAG_BASE_SIDE4: capture = side == 4 && carried == FLAG_ITEM_ANY; break;
    case FLAG_BASE_SIDE3: capture = side == 3 && carried == FLAG_ITEM_ANY; break;
    default: return;
    }
    // A carried record without a definition is a stale link: both ends let go.
    if (toucher->carried && !toucher->carried->def) {
        if (toucher->carried->link == toucher) toucher->carried->link = nullptr;
        toucher->carried = nullptr;
        return;
    }
    if (capture) server_FlagCaptured(toucher, toucher->carried);
}
