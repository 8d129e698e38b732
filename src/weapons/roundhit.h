// Round hits: what a round's step runs into (model polygons of objects, the
// body parts of people) and what happens then (ground, structure, person,
// water), the energy a round loses in thin material, damage, the record of
// the latest hit that the victims' event handlers read, the fly-by sound and
// the bounce of thrown devices. Damage is computed on every machine that is
// not a network client; only the server lowers hit points.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

// One step of a round, and what the tests found on it. 16.16 throughout.
struct RoundTrace
{
    int32_t start[3];
    int32_t end[3];
    int32_t dir[3]; // unit
    int32_t length;
    uint32_t ammoFlags;
    int32_t boxMin[3];
    int32_t boxMax[3];
    Dcb* ignore1; // the shooter
    Dcb* ignore2; // what the shooter is mounted on (or, a linked gun, rides on)
    Dcb* ignore3; // that object's carrier; for a vehicle that shoots, the person at its controls
    Dcb* ignore4; // the round's target
    uint32_t hitFlags; // of the polygon (or body node) hit
    int32_t hitMaterial; // 19 for a person
    int32_t hit;
    int32_t best; // distance along dir of the nearest hit
    int32_t hitObject; // index in the pool tested
    int32_t hitPart; // model node
    int32_t hitPolygon;
};

// Fills start, end, dir, length and the box of a trace from two points;
// everything else is cleared.
void round_InitTrace(RoundTrace* trace, const FixedVec* start, const FixedVec* end);

// Material codes the hits use (the impact effect of material m is surface
// kind m + 4).
enum
{
    ROUND_MAT_WATER = 7,
    ROUND_MAT_GLASS = 15,
    ROUND_MAT_CLOTH = 16,
    ROUND_MAT_FOLIAGE = 17,
    ROUND_MAT_FLESH = 19,
};

// The latest round hit.
struct RoundHit
{
    int32_t position[3];
    int32_t orient[3];
    int32_t motion[6];
    int32_t damage;
    int32_t part;
    Dcb* round;
    Dcb* shooter;
    Dcb* victim;
    int16_t weaponStat;
};

RoundHit* round_GetLastHit();
// Clears the record and fills it from a round: position, orientation,
// motion, the round, its shooter and its weapon stat.
void round_FillHitRecord(Dcb* round, RoundHit* record);

// The segment against the model polygons of an array of objects; the nearest
// crossing wins (a tie goes to the later object). 0 when it hit something,
// 1 when not. twoSided 1 lets a crossing count from behind unless the polygon
// is one-sided.
int round_HitTestObjects(Dcb* objects, int32_t count, RoundTrace* trace, int32_t twoSided);
// The renderer's variant: 0 at the first hit found.
int round_SegmentFirstHit(Dcb* objects, int32_t count, RoundTrace* trace);
// The segment against the body nodes of the people of OITEMS, widened by the
// margin. 0 when a person was hit.
int round_ProximityTest(RoundTrace* trace, int32_t margin);

// The hit handlers of a round's step, with the impact point.
void round_HitTerrain(Dcb* round, int32_t x, int32_t y, int32_t z);
// poolKind 1 DITEMS, 2 MITEMS.
void round_HitStructure(Dcb* round, int32_t x, int32_t y, int32_t z, int32_t poolKind, RoundTrace* trace);
void round_HitPerson(Dcb* round, int32_t x, int32_t y, int32_t z, RoundTrace* trace);
void round_HitWater(Dcb* round, int32_t x, int32_t y, int32_t z, const int32_t dir[3]);
// Takes energy (16.16, mass x speed squared) from a round; a round that has
// not that much left stops (a thrown grenade is left as it is).
void round_LoseEnergy(int32_t energy, Dcb* round);
// The energy a round loses passing through a material, 0 for the others.
int32_t round_MaterialEnergy(int32_t material);
// Damage of a round to an object (lowered on the server only). 1 when the
// round stops at it, 0 when it may go on.
int round_DamageObject(Dcb* round, Dcb* victim, RoundTrace* trace);
// The fly-by sound for the local player, once per round.
void round_CheckFlyBy(RoundTrace* trace, Dcb* round);
// The bounce of a mover off what the trace struck: out = the surface normal
// (16.16), the mover's velocity turned off it at 0.35 of its horizontal speed.
void round_HitObjectPart(FixedVec* out, Dcb* mover, const RoundTrace* trace, Dcb* struck);
