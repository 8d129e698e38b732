/*
 * Makes, moves and ends the rounds in flight, which live in a fixed pool handed out as a ring.
 * round_Create settles aim, tracer turn and spread, then takes a slot, or passes shotgun and
 * claymore kinds to functions that take several. round_UpdateAll steps each live slot once a
 * frame: round_Update runs the round's move function, finds the nearest of ground, water, objects
 * and persons along the step, calls the matching hit function, and then applies gravity, drag and
 * ageing. round_Free releases trail, light and decoy entry, so a slot must be freed before it is
 * cleared. A second ring holds the decoys, counted down in the same pass.
 */
#include "weapons/round.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "mp/client.h"
#include "mp/server.h"
#include "render/lightsel.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "terrain/weather.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/weapon.h"
#include "world/coll.h"
#include "world/dev.h"
#include "world/flare.h"
#include "world/itemdef.h"
#include "world/move.h"

uint16_t round_ForcedId = 0xFFFF;
int32_t RoundFatRounds;
int32_t RoundFixedDamage;
int32_t RoundRangeCorrection = 1;
// Flares fly by this move function; seekers take what moves by it for a decoy.
void (*RoundAirFlareMove)(Dcb* object) = flare_Move;

static Dcb RoundPool[ROUND_TABLE];
// 4-byte aligned so that the update can skip four empty slots a read.
alignas(4) static uint8_t ActiveMap[ROUND_TABLE];
static uint8_t UsedMap[ROUND_TABLE]; // slots the ring has handed out since mission start
static int32_t RingIndex = ROUND_TABLE - 1; // the first round takes slot 0
static int32_t IdSequence;
static int32_t FragmentAmmo;
static DecoyRecord DecoyRing[DECOY_ENTRIES];
static int32_t DecoyIndex = DECOY_ENTRIES - 1;
static int32_t DecoyUsed;
// Serves as a mark: SpreadError compares its address, and a launch naming it as the weapon gets no
// spread.
static WeaponType NoSpreadWeapon;

enum : int32_t
{
    GRAVITY = 167, // 16.16 a frame squared: 9.8 units/s^2 at 62 frames a second
    GRAVITY_UNDERWATER = 20, // a thrown grenade sinking
    BELOW_WORLD = -0x10000, // -1.0
    FAR_BELOW_WORLD = -16000 * 65536,
    IMPACT_BACK = 0x800, // the impact point lies 1/32 unit short of the hit
    // A struck round is carried 1/16 unit on from its impact point. As that point lies 1/32 short,
    // the round ends 1/32 beyond the surface.
    PAST_HIT = 0x1000,
    SLOW_IN_WATER = 0x4000,
    FRAMES_PER_SECOND = 62,
};

const WeaponType* round_NoSpread()
{
    return &NoSpreadWeapon;
}

Dcb* round_GetPool()
{
    return RoundPool;
}

int32_t round_SlotOf(const Dcb* r)
{
    // The range check tells pool rounds from other objects. round_Update relies on the -1, because
    // round_IsLive answers 0 both for an ended round and for an object that was never in the pool.
    if (!r || r < RoundPool || r >= RoundPool + ROUND_TABLE) return -1;
    return (int32_t)(r - RoundPool);
}

int round_IsLive(const Dcb* r)
{
    const int32_t s = round_SlotOf(r);
    return s >= 0 && ActiveMap[s] != 0;
}

int32_t round_RingIndex()
{
    return RingIndex;
}

void round_SetFragmentAmmo(int32_t ammo)
{
    FragmentAmmo = ammo;
}

static int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

static int32_t WaterLevel()
{
    return dev_WaterLevel();
}

// ---- creation ----

// The next slot of the ring, cleared, numbered and live. A slot still live
// from 512 rounds ago is ended first, so its trail, light and decoy entry do
// not outlive it.
static Dcb* TakeSlot()
{
    uint32_t id;
    if (round_ForcedId == 0xFFFF) {
        IdSequence = (IdSequence + 1) & ROUND_ID_MASK;
        // A client puts its player number from bit 9 up, above the running sequence: player 3 with
        // sequence 5 gives 1536 + 5 = 1541. The server and single play use 0 there. A forced id is
        // taken as it is and does not advance the sequence.
        const int32_t player = NetGame && !LocalServer ? Client.playerNumber : 0;
        id = ((uint32_t)player << 9) | (uint32_t)IdSequence;
    } else {
        id = round_ForcedId;
    }
    RingIndex = (RingIndex + 1) % ROUND_TABLE;
    Dcb* r = &RoundPool[RingIndex];
    if (ActiveMap[RingIndex]) round_Free(r);
    memset(r, 0, sizeof *r);
    round_Id(r) = id;
    dcb_MarkDirty(r);
    ActiveMap[RingIndex] = 1;
    UsedMap[RingIndex] = 1;
    return r;
}

// Velocity from a yaw and pitch (low 16 bits dropped) at speed s (16.16).
static FixedVec Velocity(BinAngle yaw, BinAngle pitch, int64_t s)
{
    int32_t sp, cp, sy, cy;
    math_SinCos(pitch & 0xFFFF0000u, &sp, &cp);
    math_SinCos(yaw & 0xFFFF0000u, &sy, &cy);
    FixedVec v;
    // The sines and cosines carry 22 fractional bits, so each product is shifted down by 22 and
    // the result keeps the 16.16 scale of s. With yaw and pitch 0 all of s goes into x. Positive
    // pitch points up.
    v.x = Clamp32((((int64_t)cy * cp >> 22) * s) >> 22);
    v.y = Clamp32((((int64_t)sy * cp >> 22) * s) >> 22);
    v.z = Clamp32(((int64_t)sp * s) >> 22);
    return v;
}

static int64_t LaunchSpeed(const AmmoDef* d)
{
    // The definition's velocity is in units a second, and the result is 16.16 units a frame: 620
    // gives 655360, which is 10.0.
    return ((int64_t)d->velocity << 16) / FRAMES_PER_SECOND;
}

// Position, orientation, timers and the ammunition words common to every
// kind of round.
static void SetUp(Dcb* r, const Orient* at, Dcb* shooter, int32_t ammo, const AmmoDef* d)
{
    r->place = *at;
    r->prev_place = *at;
    round_Shooter(r) = shooter;
    round_Life(r) = d->max_age;
    round_MaxAge(r) = d->max_age;
    round_AmmoIndex(r) = ammo;
    r->radius = d->bullet_radius;
    round_Mass(r) = d->bullet_mass;
    // The charges' data keeps the plant word in the mass.
    round_PlantWord(r) = d->bullet_mass;
    round_Flags(r) = d->flag;
    // A round fired indoors skips the ground test and the below-world removal in round_Update,
    // since the room may lie under the terrain.
    if (shooter && (shooter->flags & DCB_INDOORS)) {
        round_Flags(r) |= ROUND_NOCOLLIDE;
        r->flags |= DCB_INDOORS;
    }
}

static void MarkShooter(Dcb* s, const AmmoDef* d)
{
    // Flags are only added here, never taken away, and a launch without a shooter marks nobody.
    if (!s) return;
    if (d->flag & ROUND_MUZZLE1) s->flags |= ROUND_SHOOTER_MUZZLE1;
    if (d->flag & ROUND_MUZZLE2) s->flags |= ROUND_SHOOTER_MUZZLE2;
    if (!(d->flag & ROUND_SILENCED)) s->flags |= ROUND_SHOOTER_AUDIBLE;
    s->flags |= ROUND_SHOOTER_FIRED;
}

static int32_t PieceCount(const AmmoDef* d)
{
    // A negative count means no pieces, 0 is taken as 1, and anything above 32 is cut to 32.
    if (d->spread_count < 0) return 0;
    return d->spread_count < 1 ? 1 : d->spread_count > 32 ? 32 : d->spread_count;
}

int32_t round_CreateClaymoreFan(const Orient* at, Dcb* shooter, int32_t ammo, int32_t weaponStat)
{
    if (!at) return ROUND_NONE;
    const AmmoDef* d = ammo_GetDef(ammo);
    const int32_t n = PieceCount(d);
    if (n == 0) return ROUND_NONE;
    const int64_t half = d->kz_pieslice;
    const int64_t s = LaunchSpeed(d);
    for (int32_t i = 0; i < n; i++) {
        Dcb* r = TakeSlot();
        round_WeaponStat(r) = (int16_t)weaponStat;
        const int64_t a = math_Random3();
        const int64_t b = math_Random3();
        // Yaw spreads to both sides of the aim, but pitch only upwards. A draw of 0x8000 gives a
        // yaw offset of 2 * half / 2 - half = 0 and a pitch offset of half / 2.
        const BinAngle yaw = (at->yaw & 0xFFFF0000u) + (BinAngle)(((a * 2 * half) >> 16) - half);
        const BinAngle pitch = (at->pitch & 0xFFFF0000u) + (BinAngle)((b * half) >> 16);
        r->velocity = Velocity(yaw, pitch, s);
        SetUp(r, at, shooter, ammo, d);
    }
    return RingIndex;
}

int32_t round_CreateShotgunPellets(const Orient* at, Dcb* shooter, int32_t ammo, int32_t weaponStat)
{
    if (!at || !shooter) return ROUND_NONE;
    const AmmoDef* d = ammo_GetDef(ammo);
    const int32_t n = PieceCount(d);
    if (n == 0) return ROUND_NONE;
    const int64_t s = LaunchSpeed(d);
    for (int32_t i = 0; i < n; i++) {
        Dcb* r = TakeSlot();
        round_WeaponStat(r) = (int16_t)weaponStat;
        const float u = (float)math_Random3();
        const float v = (float)math_Random3();
        // The first draw sets how far a pellet strays from the axis and the second in which
        // direction. The cosine favours the rim: a middle draw of 32768 gives cos 45 degrees,
        // about 0.71 of the slice, rather than half.
        const float m = std::cos(u * ((float)M_PI / 2.0f) / 65536.0f) * (float)d->kz_pieslice;
        const float a = v * 2.0f * (float)M_PI / 65536.0f;
        const BinAngle pitch = (at->pitch & 0xFFFF0000u) + (BinAngle)(int32_t)std::trunc(std::cos(a) * m);
        const BinAngle yaw = (at->yaw & 0xFFFF0000u) + (BinAngle)(int32_t)std::trunc(std::sin(a) * m);
        r->velocity = Velocity(yaw, pitch, s);
        SetUp(r, at, shooter, ammo, d);
    }
    // The shooter is marked once for the whole shot, after the loop. The slot returned is that of
    // the last pellet.
    MarkShooter(shooter, d);
    return RingIndex;
}

int32_t round_SpawnFragment(const Orient* at, Dcb* owner, int32_t speed)
{
    // No fragment is made until a valid ammunition index above 0 has been set through
    // round_SetFragmentAmmo.
    if (!at || FragmentAmmo <= 0 || !AmmoDefs || FragmentAmmo >= AmmoDefCount) return ROUND_NONE;
    const AmmoDef* d = ammo_GetDef(FragmentAmmo);
    Dcb* r = TakeSlot();
    // The speed is divided by 64, so 64.0 becomes 1.0 a frame.
    r->velocity = Velocity(at->yaw, at->pitch, speed >> 6);
    r->place = *at;
    r->prev_place = *at;
    // The shrapnel flag makes round_Update leave the ignore list without the owner, so a fragment
    // can hit the person who caused it.
    round_Flags(r)
        = ROUND_SHRAPNEL | (owner && (owner->flags & DCB_INDOORS) ? (uint32_t)ROUND_NOCOLLIDE : 0u);
    round_Life(r) = 400;
    round_MaxAge(r) = 400;
    round_Shooter(r) = owner;
    round_AmmoIndex(r) = FragmentAmmo;
    round_Mass(r) = d->bullet_mass;
    return RingIndex;
}

void round_RandomConeOffset(int32_t* yawOffset, int32_t* pitchOffset, int32_t error)
{
    int32_t y = 0, p = 0;
    if (error != 0) {
        const float u = (float)math_Random3();
        const float v = (float)math_Random3();
        // The error is in 16.16 degrees, and the factor is 65536 / 360. One degree, 65536, becomes
        // about 11930464, which is 1/360 of the full 32-bit circle. An error of 0 skips this block
        // and draws no random numbers.
        const float m = std::cos(u * ((float)M_PI / 2.0f) / 65536.0f) * (float)error * 182.04443359375f;
        const float a = v * 2.0f * (float)M_PI / 65536.0f;
        y = (int32_t)std::trunc(std::sin(a) * m);
        p = (int32_t)std::trunc(std::cos(a) * m);
    }
    if (yawOffset) *yawOffset = y;
    if (pitchOffset) *pitchOffset = p;
}

// The tracer count of a stream: every "tracerRate"-th round, and the first
// after a pause of more than 248 frames. 1 when this round is a tracer.
static int TracerTurn(Dcb* s, const AmmoDef* d)
{
    // Without a rate, or without a shooter that can keep the count, each round is a tracer.
    if (d->tracerRate == 0 || !s || !s->ai_data) return 1;
    ItemAiData* ai = s->ai_data;
    if (UpdateCount - ai->last_shot_frame > ROUND_TRACER_PAUSE) {
        // The count restarts at 0, which is the tracer itself. At rate 3 the rounds after a pause
        // count 0, 1, 2, 0, so the first and the fourth are tracers.
        ai->tracer_count = 0;
    } else if (++ai->tracer_count >= d->tracerRate) {
        ai->tracer_count = 0;
    }
    ai->last_shot_frame = UpdateCount;
    return ai->tracer_count == 0;
}

static int SpreadError(const RoundLaunch* l, const AmmoDef* d, int32_t* error)
{
    *error = 0;
    // A launch without a weapon uses the ammunition's own error, whoever fires. With a weapon,
    // only player bodies get spread, and only when the option bit for single or network play is
    // set.
    if (!l->weapon) {
        *error = d->error;
        return 1;
    }
    const Dcb* s = l->shooter;
    if (l->weapon == &NoSpreadWeapon || !s || !(s->flags & DCB_PLAYER_BODY)) return 0;
    if (!(GameOptionFlags & (NetGame ? ROUND_OPT_SPREAD_MP : ROUND_OPT_SPREAD_SP))) return 0;
    // The sighted error applies when bit 0x80 of aim is set or when the local player looks through
    // his scope; otherwise the hip error does.
    const int aimUp = (l->aim & 0x80) || (s == LocalPlayer.object && LocalPlayer.scopeOn);
    *error = aimUp ? l->weapon->error_up : l->weapon->error_hip;
    return 1;
}

static void SatchelsOff(Dcb* shooter)
{
    const int32_t satchel = ammo_FindIndex("satchel");
    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        Dcb* o = &MItems[i];
        // The charges are not ended here: setting hit_points to -1 leaves the rest to their own
        // handling.
        if (o->type_index != 0 && o->link == shooter && round_AmmoIndex(o) == satchel) o->hit_points = -1;
    }
    dev_DetonateSatchels(shooter);
}

// The item a round shows (its tracer, or the device thrown): the friendly
// one, the foe's for a round of another side than the local player's.
static void BindTracerItem(Dcb* r, const AmmoDef* d)
{
    const Dcb* local = LocalPlayer.object;
    int32_t item = d->frndlyTrcrID;
    // The foe's item needs a number above 0; without one, both sides show the friendly item.
    if (local && r->side != local->side && d->foeTrcrID > 0) item = d->foeTrcrID;
    const int noTracers = (GameOptionFlags & ROUND_OPT_NO_TRACERS) && !(d->flag & ROUND_FORCETRACER);
    // An item number outside the table, or tracers switched off, leaves the round flying without
    // item or model. ROUND_FORCETRACER overrides the option, but not a bad number.
    if (item > 0 && item < ItemDefCount && !noTracers) {
        r->type_index = item;
        dcb_BindItemDef(r);
    } else {
        r->type_index = 0;
        r->def = nullptr;
        r->model = nullptr;
    }
}

static void AddMovingLight(Dcb* r, const AmmoDef* d, const Orient* at)
{
    if (d->light_moveRadius == 0) return;
    const FixedVec p = { at->x, at->y, at->z + d->light_moveRadius / 2 };
    const int32_t h = light_Add(&p, d->light_moveRadius, d->light_moveColour, 1, -1);
    // 0 means no light, so a failed light_Add is stored as 0. The handle is cast back to 16
    // unsigned bits wherever it is used, because it may look negative in the int16_t.
    round_LightHandle(r) = (int16_t)(h > 0 ? h : 0);
}

int32_t round_Create(RoundLaunch* l)
{
    if (!l || !l->launchPoint) return ROUND_NONE;
    // This is the caller's own launch point. The sight correction and the spread are added to it
    // in place and are still there after the call.
    Orient* at = l->launchPoint;
    AmmoDef* d = ammo_GetDef(l->ammo);
    Dcb* s = l->shooter;
    // 1: the sight's range correction
    if (s && (l->aim & 0x3F) && RoundRangeCorrection) {
        const WeaponType* w = s->weapon_word ? wpn_GetType(s->weapon_word) : nullptr;
        int32_t index = l->aim & 0x3F;
        // The low six bits of aim reach 63, so an index past the drop table uses its last entry.
        // Index 0 means no correction and never gets here.
        if (index > WPN_DROP_ENTRIES - 1) index = WPN_DROP_ENTRIES - 1;
        if (w) at->pitch += w->dropTable[index];
    }
    // 2
    const int tracer = TracerTurn(s, d);
    // 3: kinds that make no single round
    if (d->flag & ROUND_INSTANTKILLZONE) {
        round_AddImpactAt(d, at, s, nullptr, l->weaponStat, l->offsetX, l->offsetY, l->offsetZ);
        return ROUND_NONE;
    }
    if (d->flag & ROUND_DETONATESATCHELS) {
        SatchelsOff(s);
        return ROUND_NONE;
    }
    if (d->flag & ROUND_CLAYMORE) return round_CreateClaymoreFan(at, s, l->ammo, l->weaponStat);
    if (d->flag & ROUND_SHOTGUN) {
        const int32_t last = round_CreateShotgunPellets(at, s, l->ammo, l->weaponStat);
        if (s && s->def && s->def->kind == ITEM_PERSON) s->lean += (int32_t)d->recoil << 20;
        return last;
    }
    // 4: spread
    int32_t error = 0;
    // The shotgun and claymore kinds have returned by now, so their pieces get the scatter of
    // their own functions and not this cone as well.
    if (SpreadError(l, d, &error) && error != 0) {
        int32_t dy, dp;
        round_RandomConeOffset(&dy, &dp, error);
        at->yaw += (BinAngle)dy;
        at->pitch += (BinAngle)dp;
    }
    // 5-7
    Dcb* r = TakeSlot();
    round_Target(r) = l->target;
    round_WeaponStat(r) = (int16_t)l->weaponStat;
    int64_t speed = LaunchSpeed(d);
    // The scale is in 256ths and works from 1 to 254: 128 gives half speed. 0 and values from 255
    // up leave the full speed.
    if (l->speedScale > 0 && l->speedScale < 255) speed = (speed * ((int64_t)l->speedScale << 8)) >> 16;
    r->velocity = Velocity(at->yaw, at->pitch, speed);
    SetUp(r, at, s, l->ammo, d);
    r->last_hit_kind = l->lastHitKind;
    // round_Update halves this before anything else that uses it: 3 becomes 1 in the first update
    // and 0 from the second on.
    round_StateCounter(r) = 3;
    if (s) {
        // The side has to be set before BindTracerItem, which compares it with the local player's
        // to choose the item.
        r->side = s->side;
        r->weapon_word = s->weapon_word;
    }
    // 8
    BindTracerItem(r, d);
    // 9
    if (s) {
        MarkShooter(s, d);
        if (s->def && s->def->kind == ITEM_PERSON) s->lean += (int32_t)d->recoil << 20;
    }
    // 10
    AddMovingLight(r, d, at);
    // 11
    if (!tracer) r->model = nullptr;
    return RingIndex;
}

Dcb* round_Restore(int32_t ammo, Dcb* shooter, const Orient* place)
{
    // Unlike round_Create, this adds no spread, counts no tracer turn and puts no mark or recoil
    // on the shooter. The velocity stays at the zero of the cleared slot.
    if (!AmmoDefs || ammo < 0 || ammo >= AmmoDefCount || !place) return nullptr;
    AmmoDef* d = ammo_GetDef(ammo);
    Dcb* r = TakeSlot();
    SetUp(r, place, shooter, ammo, d);
    round_StateCounter(r) = 3;
    if (shooter) {
        r->side = shooter->side;
        r->weapon_word = shooter->weapon_word;
    }
    BindTracerItem(r, d);
    AddMovingLight(r, d, place);
    return r;
}

// ---- flight ----

static int HasMove(const Dcb* r)
{
    // move_Empty counts as having no move function, so such a round still gets gravity and drag
    // from round_Update.
    return r->move_fn && r->move_fn != move_Empty;
}

static void CountLife(Dcb* r)
{
    // Life stops at 0, and the round is freed at the start of its next update. A round with life 2
    // is thus stepped twice and ended on the third call.
    if (round_Life(r) > 1)
        round_Life(r)--;
    else if (round_Life(r) == 1)
        round_Life(r) = 0;
}

static void Trail(Dcb* r, const AmmoDef* d)
{
    if (d->moveParticle == 0) return;
    if (!r->effect) {
        // round_Free leaves life at 0 and no effect, so a round ended by its hit earlier in this
        // update does not grow a new trail.
        if (round_Life(r) == 0) return;
        EffectSpawnRequest q = {};
        q.flags = 1;
        q.handle = (uint16_t)d->moveParticle;
        q.owner = r;
        q.position = { r->place.x, r->place.y, r->place.z };
        q.direction = r->velocity;
        r->effect = part_SpawnEffect(&q, nullptr);
    } else {
        part_UpdateAttachedEffect(r);
    }
}

static void StopTrail(Dcb* r)
{
    if (r->effect) {
        part_StopEffect(r->effect);
        r->effect = nullptr;
    }
}

static void ImpactEffect(AmmoDef* d, int32_t kind, Dcb* r, int32_t x, int32_t y, int32_t z)
{
    ImpactRequest q = {};
    q.owner = r;
    q.x = x;
    q.y = y;
    q.z = z;
    q.flags = 0xC0000200u;
    q.soundSource = r;
    ammo_PlayImpactEffect(d, kind, &q);
}

static int64_t Sqrt64(double v)
{
    return v <= 0 ? 0 : (int64_t)std::llround(std::sqrt(v));
}

// The terrain candidate along the step, or -1.
static int64_t TerrainDistance(const RoundTrace* t, int64_t length)
{
    const FixedVec from = { t->start[0], t->start[1], t->start[2] };
    const FixedVec to = { t->end[0], t->end[1], t->end[2] };
    FixedVec h;
    // Any result but 0 means that the step meets no ground.
    if (polytrn_SegmentIntersect(&from, &to, &h) != 0) return -1; // 1: clear of the ground
    double sq = 0;
    const int32_t hv[3] = { h.x, h.y, h.z };
    for (int k = 0; k < 3; k++) {
        const double e = (double)hv[k] - t->start[k];
        sq += e * e;
    }
    // the 16.16 square (>> 16), its root, << 8: a 16.16 length
    int64_t dist = Sqrt64(std::floor(sq / 65536.0)) << 8;
    // A hit past the end of the step is placed anew when the end lies under the smoothed ground.
    // From height 10 to 6 with ground at 8 the drop is 4, of which 2 lie above the ground, so the
    // hit is at half the length. A drop of about 0.1 or less uses the full length and avoids a
    // tiny divisor.
    if (dist > length) {
        const int32_t ground = polytrn_HeightAtSmooth(t->end[0], t->end[1]);
        if (t->end[2] < ground) {
            const int64_t drop = llabs((int64_t)t->start[2] - t->end[2]);
            if (drop <= 0x1999)
                dist = length;
            else
                dist = length * llabs((int64_t)t->start[2] - ground) / drop;
        }
    }
    return dist;
}

static void PointAlong(const RoundTrace* t, int64_t dist, int32_t out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = Clamp32(t->start[k] + (((int64_t)t->dir[k] * dist) >> 16));
}

void round_Update(Dcb* r)
{
    if (!r) return;
    // 1
    if (!AmmoDefs || round_AmmoIndex(r) < 0 || round_AmmoIndex(r) >= AmmoDefCount || round_Life(r) <= 0) {
        round_Free(r);
        return;
    }
    AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    // 2
    round_StateCounter(r) >>= 1;
    uint32_t flags = round_Flags(r);
    // 3
    if (flags & ROUND_GO_OFF) {
        // A round told to go off does so where it stands. Without a kill-zone type it vanishes
        // with no impact and no effect.
        if (d->kztype) {
            round_AddImpactAt(d, &r->place, round_Shooter(r), nullptr, round_WeaponStat(r), 0, 0, 0);
            ImpactEffect(d, SURF_OBJ, r, r->place.x, r->place.y, r->place.z);
        }
        round_Free(r);
        return;
    }
    // 4
    if (flags & ROUND_USEOWNMOVE) {
        if (HasMove(r)) r->move_fn(r);
        // The move function may have freed the round, and then nothing more may be done with it.
        // The slot test keeps an object from outside the pool from being taken for a freed one.
        if (!round_IsLive(r) && round_SlotOf(r) >= 0) return;
        world_UpdateBuildingCover(r);
        if (!(round_Flags(r) & ROUND_NOAGE)) CountLife(r);
        Trail(r, d);
        return;
    }
    // 5
    if (HasMove(r)) r->move_fn(r);
    if (round_SlotOf(r) >= 0 && !round_IsLive(r)) return;
    // Read again because the move function may have changed the flags since they were fetched.
    flags = round_Flags(r);
    // Such a round only ages and is not traced against anything. A thrown grenade in this state
    // plays its effect and ends once 10 frames or fewer are left.
    if (flags & ROUND_IGNORE) {
        CountLife(r);
        if (round_Life(r) <= 10 && (flags & ROUND_TGRENADE)) {
            ImpactEffect(d, SURF_DIRT, r, r->place.x, r->place.y, r->place.z);
            world_UpdateBuildingCover(r);
            StopTrail(r);
            round_Free(r);
        }
        return;
    }
    // 6
    if (!(flags & ROUND_NOCOLLIDE) && r->place.z < BELOW_WORLD) {
        round_Free(r);
        return;
    }
    // 7
    const int32_t water = WaterLevel();
    const double vx = r->velocity.x, vy = r->velocity.y, vz = r->velocity.z;
    const int64_t length = Sqrt64(vx * vx + vy * vy + vz * vz);
    // Under water and slower than a quarter unit a frame, the round is spent. It still finishes
    // this step and is freed by the next update.
    if (r->place.z < water && length < SLOW_IN_WATER) {
        round_Life(r) = 0;
        r->type_index = 0;
    }
    // 8
    if (length == 0) {
        r->velocity.z -= GRAVITY;
        CountLife(r);
        return;
    }
    // 9
    const FixedVec start = { r->place.x, r->place.y, r->place.z };
    const FixedVec end = { Clamp32((int64_t)start.x + r->velocity.x),
        Clamp32((int64_t)start.y + r->velocity.y), Clamp32((int64_t)start.z + r->velocity.z) };
    RoundTrace trace;
    round_InitTrace(&trace, &start, &end);
    // Dividing once and multiplying three times gives a direction of length about 1.0 in 16.16.
    // For a speed of 655360 along x the inverse is 6553 and dir x becomes 65530, just under 65536.
    const int64_t inverse = ((int64_t)1 << 32) / length;
    const int32_t v[3] = { r->velocity.x, r->velocity.y, r->velocity.z };
    for (int k = 0; k < 3; k++)
        trace.dir[k] = Clamp32(((int64_t)v[k] * inverse) >> 16);
    trace.length = Clamp32(length);
    trace.best = trace.length;
    trace.ammoFlags = flags;
    Dcb* shooter = round_Shooter(r);
    // The shooter, what he rides and the person at the controls are left out of the trace, or a
    // round would strike them as it leaves the muzzle.
    if (!(flags & ROUND_SHRAPNEL) && shooter) {
        trace.ignore1 = shooter;
        // A linked gun fires over the carrier it rides on.
        trace.ignore2 = shooter->mounted_on ? shooter->mounted_on : dcb_RidesOn(shooter);
        // A vehicle's rounds pass the person at its controls (a helicopter's
        // pilot stands at its door, beside its wing rails).
        trace.ignore3 = shooter->mounted_on ? shooter->mounted_on->support
            : shooter->link && shooter->link->mounted_on == shooter ? shooter->link
                                                                      : nullptr;
    }
    trace.ignore4 = round_Target(r);
    if (end.z < FAR_BELOW_WORLD) {
        round_Free(r);
        return;
    }
    // 10: candidates, the earlier kept on a tie
    int kind = -1;
    int64_t best = 0;
    RoundTrace kept = trace;
    if (!(flags & ROUND_NOCOLLIDE) && !(r->flags & DCB_INDOORS)) {
        const int64_t t = TerrainDistance(&trace, length);
        if (t >= 0) kind = 0, best = t;
    }
    // Water counts when the step crosses its level in either direction; a level of 0 switches the
    // test off. From 2.0 above the surface with a fall of 4.0 a frame and a length of 5.0, the
    // crossing is at half the step, 2.5.
    if (water != 0 && ((start.z > water && end.z < water) || (start.z < water && end.z > water))
        && v[2] != 0) {
        const int64_t t = llabs((((int64_t)water - start.z) << 16) / v[2]) * length >> 16;
        if (kind < 0 || t < best) kind = 4, best = t;
    }
    Dcb* const pools[2] = { DItems, MItems };
    const int32_t counts[2] = { DItemCount, MItemCount };
    for (int p = 0; p < 2; p++) {
        // Each pool gets its own copy of the trace, so what one test writes does not reach the
        // next. kept takes the copy of the nearest hit for the hit functions.
        RoundTrace t = trace;
        if (pools[p] && round_HitTestObjects(pools[p], counts[p], &t, 1) == 0
            && (kind < 0 || t.best < best)) {
            kind = 1 + p;
            best = t.best;
            kept = t;
        }
    }
    {
        RoundTrace t = trace;
        int32_t margin = r->radius;
        // With fat rounds on, the server widens the rounds of players on other machines to a
        // margin of about 0.1 unit. Its own player's rounds keep their radius.
        if (NetGame && LocalServer && RoundFatRounds && shooter && (shooter->flags & DCB_PLAYER_BODY)
            && shooter != LocalPlayer.object && margin < 0x1999)
            margin = 0x1999;
        if (OItems && round_ProximityTest(&t, margin) == 0 && (kind < 0 || t.best < best)) {
            kind = 3;
            best = t.best;
            kept = t;
        }
    }
    // 11
    int32_t next[3] = { end.x, end.y, end.z };
    if (kind >= 0) {
        // A hit at 5.0 is reported at 4.96875, just in front of the surface, and the round is then
        // set down at 5.03125. Stopping at the surface would let the next step meet it again.
        int64_t t = best - IMPACT_BACK;
        int32_t at[3];
        PointAlong(&trace, t, at);
        int32_t past = PAST_HIT;
        switch (kind) {
        case 0:
            round_HitTerrain(r, at[0], at[1], at[2]);
            break;
        case 1:
        case 2:
            round_HitStructure(r, at[0], at[1], at[2], kind, &kept);
            break;
        case 3:
            // A person's radius is added too, so the next step starts on the far side of the body
            // rather than inside it.
            if (kept.hitObject >= 0 && kept.hitObject < OItemCount) past += OItems[kept.hitObject].radius;
            round_HitPerson(r, at[0], at[1], at[2], &kept);
            break;
        default:
            round_HitWater(r, at[0], at[1], at[2], trace.dir);
            break;
        }
        t += past;
        // The new place follows the direction traced before the hit, whatever the hit function did
        // to the velocity; a changed velocity takes effect in the next update.
        PointAlong(&trace, t, next);
    }
    // 12
    Trail(r, d);
    // 13: fly-by
    const uint32_t noFlyBy = ROUND_FGRENADE | ROUND_TGRENADE | ROUND_FLYBY_DONE;
    if (!(round_Flags(r) & noFlyBy) && round_IsLive(r)) {
        const Orient& ear = FollowCamState.place;
        const int64_t range = d->zipRange;
        // Height is left out: either end of the step within zipRange of the camera in both x and y
        // is enough to call the finer round_CheckFlyBy.
        const int nearX = llabs((int64_t)start.x - ear.x) < range || llabs((int64_t)next[0] - ear.x) < range;
        const int nearY = llabs((int64_t)start.y - ear.y) < range || llabs((int64_t)next[1] - ear.y) < range;
        if (nearX && nearY) round_CheckFlyBy(&trace, r);
    }
    // 14
    r->prev_place = r->place;
    r->place.x = next[0];
    r->place.y = next[1];
    r->place.z = next[2];
    // 15
    if (!HasMove(r)) {
        if (!(round_Flags(r) & ROUND_NOGRAVITY))
            r->velocity.z
                -= (round_Flags(r) & ROUND_TGRENADE) && r->place.z <= water ? GRAVITY_UNDERWATER : GRAVITY;
        round_ApplyDrag(r);
    }
    // 16
    CountLife(r);
    // round_Free sets the handle to 0, so the light of a round that ended in this update is not
    // touched again.
    if (round_LightHandle(r)) {
        const FixedVec p = { r->place.x, r->place.y, r->place.z };
        light_SetPosition((uint16_t)round_LightHandle(r), &p);
    }
}

void round_UpdateAll()
{
    for (int32_t i = 0; i < ROUND_TABLE; i += 4) {
        uint32_t four;
        // Reads four flags at once, which needs ROUND_TABLE to be a multiple of 4. The flags are
        // read again one by one below, because an update may free or create rounds; one created in
        // a later slot is stepped in this same pass.
        memcpy(&four, &ActiveMap[i], 4);
        if (!four) continue;
        for (int32_t k = i; k < i + 4; k++)
            if (ActiveMap[k]) round_Update(&RoundPool[k]);
    }
    for (int32_t i = 0; i < DecoyUsed; i++) {
        DecoyRecord& e = DecoyRing[i];
        if (!e.object) continue;
        // The entry lets go of its object as the count goes from 1 to 0. One made with countdown 0
        // goes negative instead and does not end by counting.
        if (e.countdown == 1) e.object = nullptr;
        e.countdown--;
    }
}

static int32_t Scale16(int32_t a, int32_t f)
{
    return Clamp32(((int64_t)a * f) >> 16);
}

void round_ApplyDrag(Dcb* r)
{
    if (!r) return;
    const int32_t f = ammo_GetDef(round_AmmoIndex(r))->drag;
    // The factor is the share of speed kept each frame, so 0x10000, 1.0, means no drag.
    if (f == 0x10000) return;
    if (r->place.z > WaterLevel()) {
        const int32_t w[3] = { WeatherWind.driftX, WeatherWind.driftY, 0 };
        int32_t* v[3] = { &r->velocity.x, &r->velocity.y, &r->velocity.z };
        // Drag works on the speed relative to the air, so the drift is added before scaling and
        // taken off after it. With speed 10.0, drift 1.0 and factor 0.5, the result is 11.0 * 0.5
        // - 1.0 = 4.5. At or below the water level the wind plays no part.
        for (int k = 0; k < 3; k++)
            *v[k] = Clamp32((int64_t)Scale16(Clamp32((int64_t)*v[k] + w[k]), f) - w[k]);
    } else {
        r->velocity.x = Scale16(r->velocity.x, f);
        r->velocity.y = Scale16(r->velocity.y, f);
        r->velocity.z = Scale16(r->velocity.z, f);
    }
}

void round_Free(Dcb* r)
{
    if (!r) return;
    // Each handle is cleared once its resource is released, so a second call finds nothing left to
    // release. The rest of the record stays readable until the slot is taken again.
    StopTrail(r);
    if (round_Decoy(r)) {
        round_SetDecoy(r, round_Decoy(r), 0);
        round_Decoy(r) = nullptr;
    }
    if (round_LightHandle(r)) {
        light_Remove((uint16_t)round_LightHandle(r));
        round_LightHandle(r) = 0;
    }
    dcb_ClearDirty(r);
    const int32_t s = round_SlotOf(r);
    // An object outside the pool has no flag to clear; it only loses its trail, light, decoy and
    // life.
    if (s >= 0) ActiveMap[s] = 0;
    round_Life(r) = 0;
}

Dcb* round_FindById(uint16_t id)
{
    for (Dcb& r : RoundPool)
        if (UsedMap[&r - RoundPool] && round_Id(&r) == id) return &r;
    return nullptr;
}

// ---- decoys ----

DecoyRecord* round_SetDecoy(Dcb* object, DecoyRecord* record, int32_t countdown)
{
    if (record && object) {
        // The ring may have given the entry to another object in the meantime. A stale pointer is
        // refused, so it can't move or end a decoy that isn't its own.
        if (record < DecoyRing || record >= DecoyRing + DECOY_ENTRIES || record->object != object)
            return nullptr;
        // With a record given, countdown 0 ends the decoy; any other value renews its place and
        // time and sets its size to 2.0.
        if (countdown == 0) {
            record->object = nullptr;
            return record;
        }
        record->x = object->place.x;
        record->y = object->place.y;
        record->z = object->place.z;
        record->countdown = countdown;
        record->size = 0x20000;
        return record;
    }
    if (!object) return nullptr;
    // Without a record the next ring entry is taken, even if it is still running, so the oldest
    // decoy gives way when all are in use.
    DecoyIndex = (DecoyIndex + 1) % DECOY_ENTRIES;
    if (DecoyUsed < DECOY_ENTRIES) DecoyUsed++;
    DecoyRecord* e = &DecoyRing[DecoyIndex];
    e->countdown = countdown;
    e->object = object;
    e->x = object->place.x;
    e->y = object->place.y;
    e->z = object->place.z;
    e->size = object->box_radius;
    return e;
}

int32_t round_DecoyCount()
{
    return DecoyUsed;
}

DecoyRecord* round_DecoyAt(int32_t index)
{
    return index >= 0 && index < DecoyUsed ? &DecoyRing[index] : nullptr;
}

int round_IsAirFlare(const Dcb* o)
{
    return o && RoundAirFlareMove && o->move_fn == RoundAirFlareMove;
}

void round_ClearAll()
{
    memset(RoundPool, 0, sizeof RoundPool);
    memset(ActiveMap, 0, sizeof ActiveMap);
    memset(UsedMap, 0, sizeof UsedMap);
    memset(round_GetLastHit(), 0, sizeof(RoundHit));
    memset(DecoyRing, 0, sizeof DecoyRing);
    // Set to the last entry so that the next decoy takes entry 0, in step with DecoyUsed, which
    // round_DecoyAt uses as its limit.
    DecoyIndex = DECOY_ENTRIES - 1;
    DecoyUsed = 0;
    RoundImpactCount = 0;
}

// ---- tracers ----

static int32_t Band(double m, double low, double high)
{
    if (m <= low) return 0;
    if (m >= high) return 0xFFFF;
    // The distance above low is divided by high, not by the span. For the fade band, 10.0 to
    // 1280.0, a camera distance of 645.0 gives 635 / 1280 of 65536, which is 32512.
    return (int32_t)((m - low) * 65536.0 / high);
}

void round_TracerRenderHook(Dcb* r)
{
    if (!r) return;
    const double dx = (double)r->place.x - r->prev_place.x, dy = (double)r->place.y - r->prev_place.y,
                 dz = (double)r->place.z - r->prev_place.z;
    const double vx = r->velocity.x, vy = r->velocity.y, vz = r->velocity.z;
    const double moved = std::llround(std::sqrt(dx * dx + dy * dy + dz * dz));
    const double speed = std::llround(std::sqrt(vx * vx + vy * vy + vz * vz));
    // The smaller of distance moved and speed is used, so a round stopped short by a hit draws a
    // short streak, and one that has not moved yet draws none.
    const int32_t streak = Band(moved < speed ? moved : speed, 2114, 1353001);
    const Orient& cam = FollowCamState.place;
    const double cx = (double)r->place.x - cam.x, cy = (double)r->place.y - cam.y,
                 cz = (double)r->place.z - cam.z;
    int32_t fade = Band((double)std::llround(std::sqrt(cx * cx + cy * cy + cz * cz)), 0xA0000, 0x5000000);
    if (LocalPlayer.scopeOn && LocalPlayer.zoomLevel > 0) fade /= 4;
    // These two registers are shared by all rounds, so they hold the values of the last round
    // passed in and must be set anew for each.
    CtrlRegValues[1] = streak; // "LOD_FADE_IN"
    CtrlRegValues[2] = fade; // "LOD_FADE_OUT"
}
