// Rotor downwash volumes: see fx.h.
//
// All geometry is 16.16 with 64-bit products shifted right by 16. The down
// axis A of a volume is its rotor's up axis negated and shifted from the
// matrix's 2^22 to 16.16, a unit vector.
#include <cstring>

#include "core/gamestate.h"
#include "core/rand.h"
#include "core/settings.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "terrain/polytrn.h"
#include "terrain/trnquery.h"
#include "world/tick.h"

// Keeps a fixed table of rotor wash volumes and lets them act on the surface and on particles. A
// volume is created once, then refreshed with its rotor's transform, reach and strength; the tick
// halves the strength of volumes no longer refreshed and marches puffs down the rotor axis to the
// ground or water. The query functions read the same table to find the volume at or near a point,
// and the push function moves a particle through one. A handle is the slot index with a flag bit,
// so 0 can mean "none". Slots are given back only by the reset, all at once.
DownwashVolume DownwashVolumes[DOWNWASH_VOLUMES];
int32_t DownwashCount;
// Handle of the volume whose puff is being put out, 0 otherwise. fx_FindDownwash answers with it
// while it is set, so a lookup made during the spawn gets the volume that caused it.
int32_t DownwashCurrent;

namespace {

const int32_t kFarFromView = 0x2200000; // 544 units: no surface puffs beyond
const int32_t kPuffFade = 0x200000; // 32 units: puffs thin out from here
const int32_t kAboveSurface = 0x1C000; // 1.75 units

// The 64-bit product keeps the high bits until the shift: 0x18000 * 0x20000 (1.5 * 2.0) gives
// 0x30000. Negative products round down.
int32_t Mul(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 16);
}

int32_t Now()
{
    return (int32_t)WorldTick.tickCount;
}

// A volume below the threshold is passed over by the tick and by the queries but keeps its slot,
// and a later refresh brings it back.
bool Active(const DownwashVolume& v)
{
    return v.strength >= DOWNWASH_ACTIVE;
}

// Null for a handle without the flag bit, which covers 0, and for a slot not handed out since the
// last reset.
DownwashVolume* ByHandle(int32_t handle)
{
    if (!(handle & DOWNWASH_HANDLE)) return nullptr;
    const int32_t i = handle & ~DOWNWASH_HANDLE;
    return i >= 0 && i < DownwashCount ? &DownwashVolumes[i] : nullptr;
}

// An upright rotor has m[2][2] = 0x400000, which gives a z of -0x10000, straight down.
FixedVec DownAxis(const DownwashVolume& v)
{
    return FixedVec { -(v.transform.m[0][2] >> 6), -(v.transform.m[1][2] >> 6), -(v.transform.m[2][2] >> 6) };
}

// The faces count as inside. The box dates from the last refresh, so a volume never refreshed has
// an empty box at the origin.
bool InBox(const DownwashVolume& v, const FixedVec& p)
{
    return p.x >= v.boxMin.x && p.x <= v.boxMax.x && p.y >= v.boxMin.y && p.y <= v.boxMax.y && p.z >= v.boxMin.z
        && p.z <= v.boxMax.z;
}

// How far along the axis the point lies below the hub (b) and the axis point
// level with it (q).
void AxisPoint(const DownwashVolume& v, const FixedVec& p, int32_t* b, FixedVec* q)
{
    const FixedVec a = DownAxis(v);
    // The sign matters to callers: b is negative for a point down the axis. With axis (0, 0, -1),
    // a hub at z 10 and a point at z 4, b is -6 and q.z is 10 - (-1 * -6) = 4.
    const int64_t dot = (int64_t)a.x * ((int64_t)v.hub.x - p.x) + (int64_t)a.y * ((int64_t)v.hub.y - p.y)
        + (int64_t)a.z * ((int64_t)v.hub.z - p.z);
    *b = (int32_t)(dot >> 16);
    q->x = v.hub.x - Mul(a.x, *b);
    q->y = v.hub.y - Mul(a.y, *b);
    q->z = v.hub.z - Mul(a.z, *b);
}

// Straight-line distances of the nearest-volume searches: the squares taken
// down to 2^10 units before adding, the root scaled back (x 2048).
int32_t CoarseDistance(int64_t a, int64_t b, int64_t c)
{
    // Offsets of 3.0 and 4.0 give 9216 + 16384 = 25600, whose root 160 times 2048 is 0x50000, or
    // 5.0. Answers come in steps of 2048, 1/32 of a unit.
    const uint64_t sum = (uint64_t)((a * a) >> 22) + (uint64_t)((b * b) >> 22) + (uint64_t)((c * c) >> 22);
    const uint64_t d = math_ISqrt64(sum) * 2048;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)d;
}

int32_t GroundOrWater(int32_t x, int32_t y, bool* water)
{
    const int32_t ground = polytrn_HeightAt(x, y);
    // A water height of 0 means no water here, and water lying below the ground counts as ground.
    const int32_t w = EnvSettings.waterHeight;
    *water = w != 0 && w > ground;
    return *water ? w : ground;
}

// Gates puffs, water rings and particle pushes. The strength decay and the lookups do not ask it.
bool SurfaceEffectsOn()
{
    return GameSettings.rotorwash != 0;
}

void DustGone(EffectInstance* effect, void* argument)
{
    // The argument points into the static table, so it outlives the effect. The comparison matters
    // when an older effect ends after its successor has started: the successor's pointer must
    // stay. Clearing dustEffect lets the next puff spawn again.
    DownwashVolume* v = (DownwashVolume*)argument;
    if (v && v->dustInstance == effect) {
        v->dustInstance = nullptr;
        v->dustEffect = 0;
    }
}

uint16_t SurfaceEffect(bool water, int32_t x, int32_t y)
{
    const char* name = "Effect_RwDust";
    if (water) {
        name = "Effect_RwWater";
    } else {
        switch (polytrn_MaterialAt(x, y)) {
        case TSD_GRASS: name = "Effect_RwGrass"; break;
        case TSD_SNOW: name = "Effect_RwSnow"; break;
        case TSD_SAND: name = "Effect_RwSand"; break;
        default: break;
        }
    }
    return part_GetStockHandle(name);
}

// One puff: a point of the rotor disc marched down the axis until it meets
// the ground or the water, where the surface's effect puts out a particle.
void Puff(DownwashVolume& v, int32_t handle, BinAngle angle)
{
    int32_t s, c;
    math_SinCos(angle, &s, &c);
    // A random 16-bit fraction of a 16.16 length: the product needs 64 bits.
    const int32_t r = (int32_t)(((int64_t)math_Random4() * (v.innerRadius - 0x60000)) >> 16) + 0x50000;
    const FixedVec disc = { (int32_t)(((int64_t)c * r) >> 22), (int32_t)(((int64_t)s * r) >> 22), 0 };
    FixedVec p;
    math_TransformPoint(&v.transform, &disc, &p);
    const FixedVec a = DownAxis(v);
    const int32_t half = v.reach / 2;
    // The axis is a unit vector, so each step is one unit. A reach of 32 units gives 16 to 31
    // steps, which scatters how deep the puffs search; a reach of 0 or less gives none.
    const int32_t steps = (int32_t)((half + (((int64_t)math_Random4() * half) >> 16)) >> 16);
    for (int32_t i = 0; i < steps; i++) {
        const FixedVec before = p;
        p.x += a.x;
        p.y += a.y;
        p.z += a.z;
        bool water = false;
        const int32_t h = GroundOrWater(p.x, p.y, &water);
        if (h <= p.z) continue;
        // Go back to the point before contact and lift it, so the particle starts above the
        // surface. The water flag comes from the contact point, the ground material from this one.
        p.x = before.x;
        p.y = before.y;
        p.z = before.z + kAboveSurface;
        // Set across the spawn and emit calls and cleared before returning. Left set, it would be
        // the answer to every later fx_FindDownwash, whatever the point.
        DownwashCurrent = handle;
        const uint16_t effect = SurfaceEffect(water, p.x, p.y);
        // A volume runs one surface effect at a time and replaces it when the surface under the
        // puff calls for another. The handle is remembered even if no instance came back, so the
        // spawn is not repeated for each puff.
        if (effect != v.dustEffect) {
            if (v.dustInstance) part_StopEffect(v.dustInstance);
            v.dustInstance = nullptr;
            if (effect > 0) {
                EffectSpawnRequest rq = {};
                rq.handle = effect;
                rq.position = p;
                rq.callback = DustGone;
                rq.argument = &v;
                v.dustInstance = part_SpawnEffect(&rq, nullptr);
            }
            v.dustEffect = effect;
        }
        if (v.dustInstance) part_EmitAt(v.dustInstance, &p);
        DownwashCurrent = 0;
        return;
    }
}

void WaterRing(const DownwashVolume& v)
{
    const int32_t water = EnvSettings.waterHeight;
    // Rings come on every eighth tick, on the same ticks for all volumes.
    if (water == 0 || (Now() & 7) != 0 || v.reach <= 0) return;
    const int32_t depth = v.hub.z - water;
    const FixedVec a = DownAxis(v);
    // Strength falls linearly with height: a hub 8 units above the water with a reach of 32 gives
    // 0.75. A hub under water would exceed 1 and is capped; at full reach nothing is left.
    double f = 1.0 - (double)depth / (double)v.reach;
    if (f > 1.0) f = 1.0;
    if (f <= 0.0) return;
    polytrn_AddWake(v.hub.x + Mul(a.x, depth), v.hub.y + Mul(a.y, depth), 0, (float)f);
}

} // namespace

// Old handles stop resolving until their slots are handed out again, and the owner check in
// fx_UpdateDownwash then turns away a previous holder. A late DustGone finds no matching instance
// in the cleared slot.
void fx_ResetDownwash()
{
    std::memset(DownwashVolumes, 0, sizeof DownwashVolumes);
    DownwashCount = 0;
    DownwashCurrent = 0;
    fx_ResetDebris();
}

// Returns 0 when the table is full. Hub and box stay zero until the first fx_UpdateDownwash, which
// has to follow before the volume means anything at the rotor's place.
int32_t fx_CreateDownwash(Dcb* owner, int32_t innerRadius, int32_t radius, int32_t strength)
{
    if (DownwashCount >= DOWNWASH_VOLUMES) return 0;
    const int32_t i = DownwashCount++;
    DownwashVolume& v = DownwashVolumes[i];
    v = DownwashVolume {};
    v.owner = owner;
    v.innerRadius = innerRadius;
    v.radius = radius;
    // The influence reaches three times the outer radius, held at the int32 limit instead of
    // wrapping.
    v.influenceRadius = (int32_t)((int64_t)radius * 3 > 0x7FFFFFFF ? 0x7FFFFFFF : (int64_t)radius * 3);
    v.strength = strength;
    v.lastRefresh = Now();
    return i | DOWNWASH_HANDLE;
}

void fx_UpdateDownwash(int32_t handle, const Dcb* owner, const FixedMatrix* transform, int32_t reach, int32_t strength)
{
    DownwashVolume* v = ByHandle(handle);
    // A stale handle may name a slot that now belongs to another object, so the owner must match.
    if (!v || v->owner != owner || !transform) return;
    v->transform = *transform;
    v->hub = FixedVec { transform->m[0][3], transform->m[1][3], transform->m[2][3] };
    v->reach = reach;
    // The box extends this far from the hub on every side: influence 30 and reach 32 give 62
    // units. Extent and corners are clamped, since a wrapped corner would make InBox reject
    // everything.
    const int64_t extent = (int64_t)v->influenceRadius + reach;
    const int32_t e = extent > 0x3FFFFFFF ? 0x3FFFFFFF : (extent < 0 ? 0 : (int32_t)extent);
    const auto lo = [e](int32_t c) { return (int32_t)((int64_t)c - e < INT32_MIN ? INT32_MIN : (int64_t)c - e); };
    const auto hi = [e](int32_t c) { return (int32_t)((int64_t)c + e > INT32_MAX ? INT32_MAX : (int64_t)c + e); };
    v->boxMin = FixedVec { lo(v->hub.x), lo(v->hub.y), lo(v->hub.z) };
    v->boxMax = FixedVec { hi(v->hub.x), hi(v->hub.y), hi(v->hub.z) };
    // Writing the strength afresh also undoes any halving done while the volume was stale.
    v->strength = strength;
    v->lastRefresh = Now();
}

void fx_TickDownwashVolumes()
{
    if (GamePaused || CinePlaying) return;
    const bool effects = SurfaceEffectsOn();
    const FixedVec& view = TerrainQueryCamera.position;
    for (int32_t i = 0; i < DownwashCount; i++) {
        DownwashVolume& v = DownwashVolumes[i];
        if (!Active(v)) continue;
        // The halving runs whatever the effects setting: a volume whose
        // helicopter is gone would otherwise push at full strength for the
        // rest of the mission.
        if (Now() - v.lastRefresh > DOWNWASH_STALE) v.strength /= 2;
        if (!effects) continue;
        const int64_t dx = v.hub.x > view.x ? (int64_t)v.hub.x - view.x : (int64_t)view.x - v.hub.x;
        const int64_t dy = v.hub.y > view.y ? (int64_t)v.hub.y - view.y : (int64_t)view.y - v.hub.y;
        // Cheap length, the larger offset plus half the smaller, which does not fall below the
        // true one: 400 and 300 give 550, so that volume is skipped although it is 500 away.
        const int64_t d = dx > dy ? dx + dy / 2 : dy + dx / 2;
        if (d > kFarFromView) continue;
        int64_t k = v.strength;
        // Takes off 1/512 of the distance beyond 32 units, so a strength of 1.0 reaches zero just
        // at the 544-unit limit.
        if (d >= kPuffFade) k -= (d - kPuffFade) >> 9;
        // The random part rounds by chance: k = 0xE000 is 1.75 puffs, giving two in three cases
        // out of four and one otherwise. A negative count runs no loop.
        const int64_t puffs = (k + (math_Random4() & 0x7FFF)) >> 15;
        // The start angle advances by 0x4000000 a tick plus a random part, and each puff then
        // steps half a turn, so successive puffs fall on opposite sides of the disc.
        BinAngle angle = (BinAngle)(((uint32_t)math_Random4() + (uint32_t)Now() * 0x4000u) << 12);
        for (int64_t n = 0; n < puffs; n++) {
            angle -= 0x80000000u;
            Puff(v, i | DOWNWASH_HANDLE, angle);
        }
        WaterRing(v);
    }
}

// The first active volume in table order that holds the point answers, not the strongest or
// nearest. The result falls from 65536 on the axis to 0 at the influence radius, so a quarter of
// the way out gives 49152. Strength does not scale it. On the axis itself the direction stays
// zero.
int32_t fx_DownwashAt(const FixedVec* at, FixedVec* direction)
{
    if (direction) *direction = FixedVec {};
    if (!at) return 0;
    for (int32_t i = 0; i < DownwashCount; i++) {
        const DownwashVolume& v = DownwashVolumes[i];
        if (!Active(v) || !InBox(v, *at) || v.influenceRadius <= 0) continue;
        int32_t b;
        FixedVec q;
        AxisPoint(v, *at, &b, &q);
        const int64_t ox = (int64_t)at->x - q.x, oy = (int64_t)at->y - q.y, oz = (int64_t)at->z - q.z;
        const int64_t d = (int64_t)math_ISqrt64((uint64_t)(ox * ox + oy * oy));
        if (d >= v.influenceRadius) continue;
        if (direction && d > 0) {
            // A 16.16 reciprocal: a distance of 4.0 gives 0x4000, or 0.25. The horizontal parts
            // become a unit vector; z is scaled by the same factor.
            const int64_t scale = ((int64_t)1 << 32) / d;
            *direction = FixedVec { (int32_t)((ox * scale) >> 16), (int32_t)((oy * scale) >> 16),
                (int32_t)((oz * scale) >> 16) };
        }
        return (int32_t)(65536.0 - 65536.0 * (double)d / (double)v.influenceRadius);
    }
    return 0;
}

int32_t fx_FindDownwash(const FixedVec* at)
{
    if (DownwashCurrent) return DownwashCurrent;
    if (!at) return 0;
    int32_t best = 0, bestDistance = 0;
    for (int32_t i = 0; i < DownwashCount; i++) {
        const DownwashVolume& v = DownwashVolumes[i];
        if (!Active(v) || !InBox(v, *at)) continue;
        const int32_t d = CoarseDistance((int64_t)v.hub.x - at->x, (int64_t)v.hub.y - at->y, (int64_t)v.hub.z - at->z);
        // On equal distances the lower slot stays. best doubles as the "found" flag, which works
        // because a valid handle is not 0.
        if (d >= v.influenceRadius || (best && d >= bestDistance)) continue;
        best = i | DOWNWASH_HANDLE;
        bestDistance = d;
    }
    return best;
}

// Unlike fx_FindDownwash this ignores box and influence radius and uses the caller's range, which
// shrinks to each better distance found.
const DownwashVolume* fx_NearestDownwash(const FixedVec* at, int32_t range)
{
    if (!at) return nullptr;
    const DownwashVolume* answer = nullptr;
    int32_t best = range;
    for (int32_t i = 0; i < DownwashCount; i++) {
        const DownwashVolume& v = DownwashVolumes[i];
        if (!Active(v)) continue;
        const int64_t fx = v.hub.x > at->x ? (int64_t)v.hub.x - at->x : (int64_t)at->x - v.hub.x;
        const int64_t fy = v.hub.y > at->y ? (int64_t)v.hub.y - at->y : (int64_t)at->y - v.hub.y;
        if (fx > best || fy > best) continue;
        const int64_t dz = (int64_t)v.hub.z - at->z;
        // The hub must not be below the point, and height counts half. Strength limits the depth:
        // at 0x8000 with 20 units of range left, a hub may be up to 20 units above.
        if (dz < 0 || (((int64_t)v.strength * best) >> 16) < dz / 2) continue;
        const int32_t d = CoarseDistance(fx, fy, dz / 2);
        if (d < best) {
            answer = &v;
            best = d;
        }
    }
    return answer;
}

// Moves one particle a step, as a ring-shaped flow: down and outward inside the inner radius, back
// inward and up between there and the outer radius. Further out, inside the box, only the floor
// clamp applies.
void fx_PushInDownwash(int32_t handle, FixedVec* p, FixedVec* vel)
{
    const DownwashVolume* vp = ByHandle(handle);
    if (!SurfaceEffectsOn() || !vp || !p || !vel || !Active(*vp) || !InBox(*vp, *p)) return;
    const DownwashVolume& v = *vp;
    int32_t b;
    FixedVec q;
    AxisPoint(v, *p, &b, &q);
    int64_t ox = (int64_t)p->x - q.x, oy = (int64_t)p->y - q.y;
    // Whole 1/256 units: the root of the 16.16 sum, moved back to 16.16.
    const int64_t d = (int64_t)math_ISqrt64((uint64_t)((ox * ox + oy * oy) >> 16)) << 8;
    // Below about 1/256 unit there is no usable direction and d may be 0, so the offset is just
    // scaled up. It stays under an eighth of a unit vector, which keeps the sideways push weak on
    // the axis.
    if (d > 256) {
        const int64_t scale = ((int64_t)1 << 32) / d;
        ox = (ox * scale) >> 16;
        oy = (oy * scale) >> 16;
    } else {
        ox *= 16;
        oy *= 16;
    }
    bool water = false;
    const int32_t floor = GroundOrWater(p->x, p->y, &water) + kAboveSurface;
    if (d < v.innerRadius) {
        const int64_t along = b < 0 ? -(int64_t)b : b;
        // b is negative below the hub, so this test limits only points above it, to half the
        // reach. Below, g ends the push at full reach: with strength 1.0 it is 2048 at the hub and
        // 1024 halfway.
        if (b < v.reach / 2 && v.reach > 0) {
            const int64_t g = along * 256 / v.reach;
            if (g <= 255) vel->z -= (int32_t)((((256 - g) << 3) * v.strength) >> 16);
        }
        if (vel->z > 0) vel->z -= 1024;
        p->z -= 4096;
        // Still in the air after this step, the outward push is 256 at strength 1.0. On reaching
        // the floor it is 1024, as the downward flow turns sideways.
        if (floor < (int64_t)p->z + vel->z) {
            vel->x += (int32_t)((ox * v.strength) >> 24);
            vel->y += (int32_t)((oy * v.strength) >> 24);
        } else {
            p->z = floor;
            vel->z = 0;
            vel->x += (int32_t)((ox * v.strength) >> 22);
            vel->y += (int32_t)((oy * v.strength) >> 22);
        }
    } else if (d < v.radius) {
        // Drag of 1/16 plus an inward pull of 512 for a unit offset, while the rise builds by 128
        // up to about 2048.
        vel->x -= (vel->x >> 4) + (int32_t)(ox >> 7);
        vel->y -= (vel->y >> 4) + (int32_t)(oy >> 7);
        if (vel->z < 2048) vel->z += 128;
    }
    if (p->z <= floor) {
        p->z = floor;
        if (vel->z < 0) vel->z = 0;
    }
}
