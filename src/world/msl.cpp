/*
 * Guides missiles and drops the shells of a barrage, one tick per call. The seeker and lofted
 * movers copy a round's class words into a MissileState, change the copy and store it with
 * msl_SetState. That store must come before a broadcast that carries state, because Pack reads the
 * round again and not the copy. The deciding machine reports locks, losses and phases through
 * Broadcast; on a client, Apply writes them into the same words, where the next move finds them.
 * Guidance ends in msl_Steer, which replaces the round's velocity.
 */
#include "world/msl.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "ai/aiveffect.h"
#include "core/bytes.h"
#include "core/netgame.h"
#include "hud/hitind.h"
#include "mp/msgids.h"
#include "mp/msgstate.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/hlbn.h"
#include "weapons/round.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/netstate.h"
#include "world/targetscan.h"
#include "world/tick.h"

// Angles count a full turn as 2^32, so 0x40000000 is a quarter turn and BEHIND lies 64 steps short
// of it: an aim point square to the side already counts as behind.
enum : int32_t
{
    TWO_DEGREES = 0x16C16C0,
    BEHIND = 0x3FFFFFC0,
    HUNDRED_DEGREES = 0x471C7180,
    NEVER_THINKS = 0x1000000,
    CLOSE_ENOUGH = 0x8000, // 0.5
};

Dcb* (*MslScan)(Dcb* round) = msl_HeatScan;

// ---- the words ----
// class_word[0]: flags (low half) and phase (high half); [1..6] the aim;
// [7] rescan. work_ptr: the target. work6[0] range, [1..3] base aim, [4]
// last distance.

void msl_GetState(const Dcb* o, MissileState* s)
{
    const int32_t* w = o->class_block.class_word;
    // Word 0 holds two halves: 0x00030002 reads as phase 3 with MSL_LOCKED set. The unsigned cast
    // keeps a high phase from smearing sign bits in the shift.
    s->seeker_flags = (uint16_t)((uint32_t)w[0] & 0xFFFF);
    s->phase = (uint16_t)((uint32_t)w[0] >> 16);
    s->aim = Orient { w[1], w[2], w[3], (BinAngle)w[4], (BinAngle)w[5], (BinAngle)w[6] };
    s->rescan = w[7];
    s->target = (Dcb*)o->work_ptr;
    s->range = o->work6[0];
    for (int i = 0; i < 3; i++) s->base_aim[i] = o->work6[1 + i];
    s->last_distance = o->work6[4];
}

// Stores the whole record, so a change made to these words after the matching msl_GetState is
// lost.
void msl_SetState(Dcb* o, const MissileState* s)
{
    int32_t* w = o->class_block.class_word;
    w[0] = (int32_t)((uint32_t)s->seeker_flags | ((uint32_t)s->phase << 16));
    w[1] = s->aim.x;
    w[2] = s->aim.y;
    w[3] = s->aim.z;
    w[4] = (int32_t)s->aim.yaw;
    w[5] = (int32_t)s->aim.pitch;
    w[6] = (int32_t)s->aim.roll;
    w[7] = s->rescan;
    o->work_ptr = s->target;
    o->work6[0] = s->range;
    for (int i = 0; i < 3; i++) o->work6[1 + i] = s->base_aim[i];
    o->work6[4] = s->last_distance;
}

// The marker uses words 1 to 4 for its own counters where a missile keeps its aim, so a marker's
// words mean nothing as a MissileState aim.
void msl_GetArty(const Dcb* o, ArtyState* a)
{
    const int32_t* w = o->class_block.class_word;
    a->start = w[1];
    a->max_age = w[2];
    a->shells = w[3];
    a->delay = w[4];
    a->shellAmmo = (int32_t)o->class_word_c;
}

// False in single player too, so a local game takes the same deciding branches as a server.
static bool Client()
{
    return NetGame && !LocalServer;
}

// INT_MIN has no positive twin; it becomes INT_MAX, so an error of exactly half a turn still
// exceeds the angle limits.
static int32_t Abs(int32_t a)
{
    return a < 0 ? (a == INT_MIN ? INT_MAX : -a) : a;
}

// The linked-state message of a round to the clients.
static void Broadcast(Dcb* round, int32_t value, int32_t retries)
{
    if (!NetGame || !LocalServer) return;
    if (!round_IsLive(round)) return;
    uint8_t buf[64];
    int32_t length = 0;
    if (msg_PackLinkedObjectState(round, buf, sizeof buf, value, &length) != 0) return;
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_LINKED_STATE, 1, retries, buf, length);
}

// Marks the caller's copy as spent but sets ROUND_GO_OFF on the round itself, so the caller still
// has to store the copy. The broadcast may precede that store because its class part is a constant
// byte.
static void Spend(Dcb* o, MissileState* s)
{
    s->seeker_flags |= MSL_SPENT;
    round_Flags(o) |= ROUND_GO_OFF;
    if (!Client()) Broadcast(o, MSL_STATE_SPENT, -1);
}

static Orient AimPoint(Dcb* t)
{
    FixedVec p;
    dcb_GetAimPoint(&p, t);
    Orient a = t->place;
    a.x = p.x;
    a.y = p.y;
    a.z = p.z;
    return a;
}

// The handler writes straight into the copy's aim and target. Without a handler both stay as they
// were, so a caller that must tell the cases apart clears the target first.
static void AskLauncher(Dcb* launcher, int32_t mode, MissileState* s)
{
    if (!launcher || !launcher->def || !launcher->def->target_handler) return;
    launcher->def->target_handler(launcher, mode, &s->aim, &s->target);
}

// ---- angles and steering ----

static void AnglesTo(Dcb* o, const Orient* aim, TargetAngles* a)
{
    FixedMatrix m;
    Orient at = o->place;
    math_OrientToFixedMatrix(&m, &at);
    FixedVec p = { aim->x, aim->y, aim->z };
    objclass_TargetAngles(a, &m, &p);
}

static int32_t Clamp(int32_t v, int32_t limit)
{
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// Each axis closes its error by at most one turn rate a tick: an azimuth of 0x1000000 at the
// default 0x66C43E takes two full turns and a shorter third.
void msl_Steer(Dcb* o, const TargetAngles* a, int32_t speed)
{
    const AmmoDef* d = ammo_GetDef(round_AmmoIndex(o));
    int32_t pit = d->turnrate_maxpit > 0 ? d->turnrate_maxpit : MSL_DEFAULT_TURN;
    int32_t yaw = d->turnrate_maxyaw > 0 ? d->turnrate_maxyaw : MSL_DEFAULT_TURN;
    o->place.pitch += (BinAngle)Clamp((int32_t)a->elevation, pit);
    o->place.yaw += (BinAngle)Clamp((int32_t)a->azimuth, yaw);
    Orient dir = o->place;
    // With the position at zero, the point ahead is the velocity itself. The old velocity is
    // overwritten, so anything added to it must come after this call.
    dir.x = dir.y = dir.z = 0;
    dir.roll = 0;
    math_PointAhead(&o->velocity, &dir, speed);
}

static int32_t AmmoSpeed(Dcb* o)
{
    // Turns units a second into fixed point a tick: 310 gives 310 / 62 = 5 MATH_UNIT. The 64-bit
    // product keeps fast ammo from overflowing before the division.
    return (int32_t)((int64_t)ammo_GetDef(round_AmmoIndex(o))->velocity * MATH_UNIT / 62);
}

Dcb* msl_HeatScan(Dcb* o)
{
    if (!o) return nullptr;
    const AmmoDef* d = ammo_GetDef(round_AmmoIndex(o));
    TargetScan scan = {};
    scan.orientation = &o->place;
    scan.owner = o;
    scan.flags = TSCAN_HEAT | TSCAN_PEOPLE | TSCAN_MOVING | TSCAN_ROUNDS | TSCAN_SKIP_LINK;
    scan.kind = NetGame ? 11 : 6;
    scan.heatRange = (int32_t)d->heat_det_range << 16;
    scan.heatCone = (BinAngle)d->boresight_maxang;
    // The launcher's side counts while the round is linked to one; otherwise the round's own side
    // does.
    scan.side = o->link ? o->link->side : o->side;
    return coll_RoundVsObjects(&scan, nullptr, 0);
}

Dcb* msl_SeekTarget(Dcb* o)
{
    return MslScan ? MslScan(o) : nullptr;
}

// ---- handlers ----

void msl_Event(Dcb* o, int32_t, int32_t)
{
    if (o) o->think_timer = NEVER_THINKS;
}

void msl_ClearInit(Dcb* o)
{
    if (!o) return;
    o->class_block.class_word[0] = 0;
}

void msl_SeekerInit(Dcb* o)
{
    if (!o) return;
    // The countdown runs only above 0 and the search only at 0, so -1 leaves a client waiting for
    // the server's word.
    o->class_block.class_word[7] = Client() ? -1 : MSL_RESCAN_TICKS;
}

void msl_MoveRocket(Dcb* o)
{
    if (!o) return;
    MissileState s;
    msl_GetState(o, &s);
    if (s.phase == 0) s.phase = 1;
    msl_SetState(o, &s);
}

// Leaves the aim alone, so the missile flies on towards the last point it had. A rescan of 0 lets
// the deciding machine search at once; -1 stops the search.
static void Release(MissileState* s, int32_t rescan)
{
    s->target = nullptr;
    s->seeker_flags &= (uint16_t)~MSL_LOCKED;
    s->rescan = rescan;
}

void msl_MoveSeeker(Dcb* o)
{
    if (!o) return;
    MissileState s;
    msl_GetState(o, &s);
    if (s.seeker_flags & MSL_SPENT) return;
    // 1
    if (s.rescan > 0) s.rescan--;
    // 2: the launcher's own target on the first tick
    if (round_Age(o) < 2 && !(s.seeker_flags & MSL_INIT)) {
        s.seeker_flags |= MSL_INIT;
        s.target = nullptr;
        AskLauncher(o->link, 0, &s);
        if (s.target) {
            s.seeker_flags |= MSL_LOCKED;
            s.rescan = Client() ? -1 : MSL_RESCAN_TICKS;
        } else {
            // In a network game the countdown stays off for a round fired without a target, unless
            // the angle check further down starts it again.
            s.rescan = NetGame ? -1 : MSL_RESCAN_TICKS;
        }
        msl_SetState(o, &s);
        return;
    }
    if (Client()) {
        // 3
        if (s.target && s.target->hit_points < 1) Release(&s, -1);
    } else {
        // 4
        if (s.target && s.target->hit_points < 1) {
            // With rescan at 0 the search below runs in this same tick, so a dead target can be
            // replaced without a gap.
            Release(&s, 0);
            msl_SetState(o, &s);
            Broadcast(o, MSL_STATE_LOST, -1);
        }
        if (s.rescan == 0) {
            s.rescan = MSL_RESCAN_TICKS;
            // The search also runs while locked, and may switch targets; finding nothing keeps the
            // present one.
            Dcb* found = msl_SeekTarget(o);
            if (found && round_IsAirFlare(found)) {
                // The flare's place is copied once and not followed, so the missile heads for
                // where the flare was seen.
                s.aim = found->place;
                s.target = nullptr;
                s.rescan = MSL_RESCAN_TICKS;
                msl_SetState(o, &s);
                Broadcast(o, MSL_STATE_DECOYED, -1);
            } else if (found) {
                s.target = found;
                msl_SetState(o, &s);
                Broadcast(o, MSL_STATE_LOCKED, -1);
            }
        }
    }
    // 5
    if (!s.target) {
        s.seeker_flags &= (uint16_t)~MSL_LOCKED;
        // An aim of all zeros means no point was ever given: the round keeps its velocity and is
        // not steered.
        if (s.aim.x == 0 && s.aim.y == 0 && s.aim.z == 0) {
            msl_SetState(o, &s);
            return;
        }
    } else {
        s.seeker_flags |= MSL_LOCKED;
        s.aim = AimPoint(s.target);
    }
    // 6
    TargetAngles a;
    AnglesTo(o, &s.aim, &a);
    int32_t az = Abs((int32_t)a.azimuth), el = Abs((int32_t)a.elevation);
    if (!Client()) {
        // Restarts the countdown on every tick spent more than two degrees off, so a new search
        // waits until the round has pointed close to its aim for 15 ticks.
        if (az > TWO_DEGREES || el > TWO_DEGREES) s.rescan = MSL_RESCAN_TICKS;
        // Eight times the search cone: 4 degrees holds a lock out to 32. The product is 64-bit
        // because a wide cone times 8 passes the int32 range.
        int64_t limit = 8 * (int64_t)ammo_GetDef(round_AmmoIndex(o))->boresight_maxang;
        if ((s.seeker_flags & MSL_LOCKED) && (az > limit || el > limit)) {
            Release(&s, 0);
            msl_SetState(o, &s);
            Broadcast(o, MSL_STATE_LOST, -1);
        }
    }
    if (az > BEHIND || el > BEHIND) {
        Spend(o, &s);
        msl_SetState(o, &s);
        return;
    }
    s.last_distance = a.distance;
    if (a.distance < CLOSE_ENOUGH) {
        Spend(o, &s);
        msl_SetState(o, &s);
        return;
    }
    msl_SetState(o, &s);
    // 7
    hlbn_MissileWarning(s.target);
    aiveh_MissileWarning(s.target);
    // A missile closing on the player shows on his threat ring and map
    // bezel: it reports itself each frame it homes.
    if (const Dcb* me = LocalPlayer.body)
        if (s.target == me || s.target == me->mounted_on || s.target == hlbn_LocalHeli()) hud_AddMapBlip(o);
    // 8
    msl_Steer(o, &a, AmmoSpeed(o));
}

// Lofted flight: {distance fraction, height factor} by phase, 16.16.
static const int32_t Loft[5][2] = {
    { 0x10000, 0x9999 }, { 0x8CCC, 0x8000 }, { 0x8000, 0x6666 }, { 0x4CCC, 0x2666 }, { 0x2666, 0 },
};

// Works in doubles because the squares of 32-bit differences can overflow 64-bit integers, and
// caps the result at INT_MAX.
static int32_t Horizontal(const Dcb* o, const Orient* aim)
{
    double dx = (double)aim->x - o->place.x, dy = (double)aim->y - o->place.y;
    double h = std::sqrt(dx * dx + dy * dy);
    return h >= (double)INT_MAX ? INT_MAX : (int32_t)h;
}

// Compares by cross multiplication, without division: with fraction 0x8000 and range 600, 299 is
// below and 300 is not. A range of 0 is never below.
static bool Below(int32_t distance, int32_t range, int32_t fraction)
{
    return range > 0 && (int64_t)distance * 65536 < (int64_t)fraction * range;
}

static bool LauncherIsHeli(const Dcb* l)
{
    return l->def && l->def->move_param == MOVE_PARAM_HLBN;
}

// Phase 0 waits and picks the aim, 1 and 2 fly at a raised copy of the launch aim, 3 at the
// launcher's present aim raised less, 4 straight at it. Client and server both run this; a phase
// message can also move a client on.
void msl_MoveHellfire(Dcb* o)
{
    if (!o) return;
    MissileState s;
    msl_GetState(o, &s);
    if (s.seeker_flags & MSL_SPENT) return;
    if (!o->link) {
        Spend(o, &s);
        msl_SetState(o, &s);
        return;
    }
    if (!LauncherIsHeli(o->link)) return;
    Dcb* l = o->link;
    if (s.phase == 0) {
        // Here rescan counts up: starting from 0, six ticks pass unguided and the seventh picks
        // the aim.
        if (s.rescan < 6) {
            s.rescan++;
            msl_SetState(o, &s);
            return;
        }
        if (l->ai_data && l->ai_data->target) {
            s.target = l->ai_data->target;
            s.seeker_flags |= MSL_LOCKED;
            s.aim = AimPoint(s.target);
        } else {
            AskLauncher(l, 5, &s);
        }
        int32_t range = Horizontal(o, &s.aim);
        if (range == 0) {
            Spend(o, &s);
            msl_SetState(o, &s);
            return;
        }
        // The clamped range scales both the climb and the phase limits. A shot at 200 units counts
        // as 300, so phase 1 aims about 150 above the target and ends under about 165.
        s.range = range < MSL_RANGE_MIN ? MSL_RANGE_MIN : (range > MSL_RANGE_MAX ? MSL_RANGE_MAX : range);
        s.base_aim[0] = s.aim.x;
        s.base_aim[1] = s.aim.y;
        s.base_aim[2] = s.aim.z;
        s.phase = 1;
        msl_SetState(o, &s);
        Broadcast(o, MSL_STATE_LAUNCH, LocalServer ? 80 : -1);
    }
    s.seeker_flags &= (uint16_t)~MSL_CHANGED;
    auto raise = [&](int32_t factor) {
        return (int32_t)((int64_t)factor * s.range >> 16);
    };
    if (s.phase == 1 || s.phase == 2) {
        // Starts again from the stored launch aim each tick; adding the height to last tick's aim
        // would make it climb without end.
        s.aim.x = s.base_aim[0];
        s.aim.y = s.base_aim[1];
        s.aim.z = (int32_t)((int64_t)s.base_aim[2] + raise(Loft[s.phase][1]));
        if (Below(Horizontal(o, &s.aim), s.range, Loft[s.phase][0])) {
            s.phase++;
            s.seeker_flags |= MSL_CHANGED;
        }
    } else if (s.phase == 3) {
        AskLauncher(l, 5, &s);
        s.aim.z = (int32_t)((int64_t)s.aim.z + raise(Loft[3][1]));
        if (Below(Horizontal(o, &s.aim), s.range, Loft[3][0])) {
            s.phase = 4;
            // INT_MAX keeps the overshoot test below from firing on this first tick of phase 4,
            // when no earlier distance applies.
            s.last_distance = INT_MAX;
            s.rescan = 0;
            s.seeker_flags |= MSL_CHANGED;
        }
    }
    if (s.seeker_flags & MSL_CHANGED) {
        msl_SetState(o, &s);
        Broadcast(o, MSL_STATE_PHASE, -1);
    }
    TargetAngles a;
    int32_t horizontal;
    if (s.phase == 4) {
        AskLauncher(l, 5, &s);
        AnglesTo(o, &s.aim, &a);
        horizontal = Horizontal(o, &s.aim);
        // Both signs are needed to call it a miss: the aim lies well behind and the distance is
        // growing. A wide angle alone may still be turned off.
        if ((Abs((int32_t)a.azimuth) > HUNDRED_DEGREES || Abs((int32_t)a.elevation) > HUNDRED_DEGREES)
            && horizontal > s.last_distance) {
            Spend(o, &s);
            msl_SetState(o, &s);
            return;
        }
    } else {
        AnglesTo(o, &s.aim, &a);
        horizontal = Horizontal(o, &s.aim);
    }
    s.last_distance = horizontal;
    int64_t base = AmmoSpeed(o);
    double vx = o->velocity.x, vy = o->velocity.y, vz = o->velocity.z;
    int64_t speed = (int64_t)std::sqrt(vx * vx + vy * vy + vz * vz);
    int64_t lo = base * 3 / 8, hi = base * 3 / 2;
    // Keeps the speed of the last tick between 3/8 and 3/2 of the ammo's: a base of 8 allows 3 to
    // 12.
    speed = speed < lo ? lo : (speed > hi ? hi : speed);
    msl_SetState(o, &s);
    msl_Steer(o, &a, (int32_t)speed);
    // Must follow msl_Steer, which would overwrite it. The drop also feeds into the speed measured
    // next tick.
    o->velocity.z -= 167;
}

// ---- artillery ----

static uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// A fixed sequence: the same seed gives the same shells. The final flip moves a seed of 0 on to 1.
static uint32_t Step(uint32_t x)
{
    x = Rotl(x, 11) + x;
    return Rotl(x, 4) ^ 1;
}

void msl_ArtyInit(Dcb* o)
{
    if (!o) return;
    const AmmoDef* d = ammo_GetDef(round_AmmoIndex(o));
    int32_t* w = o->class_block.class_word;
    w[0] = 0;
    w[1] = (int32_t)WorldTick.tickCount;
    w[2] = d->max_age;
    w[3] = ARTY_SHELLS;
    w[4] = d->arm_age;
    o->class_word_c = (uint32_t)ammo_FindIndex("ARTYRND");
}

void msl_MoveArty(Dcb* o)
{
    if (!o) return;
    o->velocity = FixedVec { 0, 0, 0 };
    int32_t* w = o->class_block.class_word;
    uint32_t now = WorldTick.tickCount;
    // A shell falls on one tick in 32, in a slot taken from the roll's upper half, so ten shells
    // span at least 9 x 32 = 288 ticks. The marker's pitch and roll act as seed and slot here.
    if (w[3] > 0 && (int64_t)now - (uint32_t)w[1] >= w[4] && (now & 31) == ((o->place.roll >> 16) & 31)) {
        uint32_t first = Step(o->place.pitch);
        uint32_t second = Step(first);
        o->place.pitch = second;
        // At most 0x1FFFF x 50 = 6553550, just under 100 units in 16.16.
        int32_t distance = (int32_t)(first & 0x1FFFF) * 50;
        BinAngle bearing = o->place.yaw - (second << 16);
        int32_t sn, cs;
        math_SinCos(bearing, &sn, &cs);
        Orient shell = {};
        shell.x = (int32_t)(o->place.x + (((int64_t)distance * cs) >> 22));
        shell.y = (int32_t)(o->place.y + (((int64_t)distance * sn) >> 22));
        // The height is taken over the shell's own landing point, not the marker's.
        shell.z = (int32_t)((int64_t)polytrn_CoarseHeightAt(shell.x, shell.y) + ARTY_DROP_HEIGHT);
        shell.yaw = bearing;
        shell.pitch = (BinAngle)-(int32_t)BEHIND;
        wpn_LaunchAmmo(&shell, o->link, (int32_t)o->class_word_c);
        w[3]--;
    }
    if (NetGame) Broadcast(o, MSL_STATE_LAUNCH, LocalServer ? 80 : -1);
}

// ---- the linked-state class part ----

static bool Put32(NetStateCursor* c, uint32_t v)
{
    if (c->end - c->cursor < 4) return false;
    le_PutU32(c->cursor, v);
    c->cursor += 4;
    return true;
}

// Can stop after one or two words; the -1 that Pack then returns tells the caller to discard them.
static bool PutAim(NetStateCursor* c, int32_t x, int32_t y, int32_t z)
{
    return Put32(c, (uint32_t)x) && Put32(c, (uint32_t)y) && Put32(c, (uint32_t)z);
}

static int32_t Pack(NetStateCursor* c, Dcb* o)
{
    MissileState s;
    msl_GetState(o, &s);
    bool ok = true;
    switch (c->value) {
    case MSL_STATE_SPENT:
    case MSL_STATE_LOST:
        ok = c->end - c->cursor >= 1;
        // A filler byte; Apply insists on reading it, so both ends must keep it.
        if (ok) *c->cursor++ = 0;
        break;
    case MSL_STATE_LOCKED:
        ok = Put32(c, (uint32_t)(s.target ? dcb_NetIndex(s.target) : -1));
        break;
    case MSL_STATE_PHASE:
        ok = Put32(c, s.phase) && PutAim(c, s.aim.x, s.aim.y, s.aim.z);
        break;
    case MSL_STATE_DECOYED:
        ok = PutAim(c, s.aim.x, s.aim.y, s.aim.z);
        break;
    case MSL_STATE_LAUNCH:
        // The server's launch message carries no class bytes, and Apply reads none.
        if (c->mode == NETSTATE_CLIENT_PACK) ok = PutAim(c, s.base_aim[0], s.base_aim[1], s.base_aim[2]);
        break;
    default:
        return -1;
    }
    return ok ? 0 : -1;
}

// Bytes are checked before the copy is stored, so a refused message leaves the missile words and
// the cursor untouched.
static int32_t Apply(NetStateCursor* c, Dcb* o)
{
    if (LocalServer) return 0;
    ByteReader r = br_Make(c->cursor, (size_t)(c->end - c->cursor));
    MissileState s;
    msl_GetState(o, &s);
    switch (c->value) {
    case MSL_STATE_SPENT:
        br_U8(&r);
        if (r.bad) return -1;
        s.seeker_flags |= MSL_SPENT;
        round_Flags(o) |= ROUND_GO_OFF;
        break;
    case MSL_STATE_LOST:
        br_U8(&r);
        if (r.bad) return -1;
        Release(&s, -1);
        break;
    case MSL_STATE_LOCKED: {
        uint32_t index = br_U32(&r);
        // The unsigned compare also turns away the -1 that Pack writes when there is no target.
        Dcb* t = index < (uint32_t)DCB_TOTAL ? dcb_ByNetIndex((int32_t)index) : nullptr;
        if (r.bad || !t || t->type_index == 0) return -1;
        s.target = t;
        s.seeker_flags |= MSL_LOCKED;
        s.rescan = -1;
        break;
    }
    case MSL_STATE_PHASE: {
        uint32_t phase = br_U32(&r);
        int32_t x = br_I32(&r), y = br_I32(&r), z = br_I32(&r);
        if (r.bad || phase > 4) return -1;
        s.phase = (uint16_t)phase;
        s.aim.x = x;
        s.aim.y = y;
        s.aim.z = z;
        break;
    }
    case MSL_STATE_DECOYED: {
        int32_t x = br_I32(&r), y = br_I32(&r), z = br_I32(&r);
        if (r.bad) return -1;
        s.aim.x = x;
        s.aim.y = y;
        s.aim.z = z;
        Release(&s, -1);
        break;
    }
    case MSL_STATE_LAUNCH:
        break;
    default:
        return -1;
    }
    msl_SetState(o, &s);
    // Advances by exactly the bytes read, which is how the caller learns the length used.
    c->cursor = (uint8_t*)r.cur;
    return 0;
}

int32_t msl_NetState(NetStateCursor* c)
{
    if (!c || !c->object || !c->cursor || c->cursor > c->end) return -1;
    switch (c->mode) {
    case NETSTATE_SERVER_PACK:
    case NETSTATE_CLIENT_PACK:
        return Pack(c, c->object);
    case NETSTATE_CLIENT_UNPACK:
        return Apply(c, c->object);
    case NETSTATE_SERVER_UNPACK:
        return 0;
    default:
        return -1;
    }
}
