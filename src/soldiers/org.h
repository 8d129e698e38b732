// The person module: its fine step, what people and vehicles stand on and
// the small probes of models that go with it (orgsupport.cpp). The
// player-driven person's move is soldiers/playertick.h.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "world/itemdef.h"

// Start-up: builds the two fixed orientation matrices of the soldier code.
void org_InitFixedOrients();

struct Dcb;

enum
{
    ORG_COLUMN_MAX = 33, // samples of a support column
};

// The height of what supports an object at its position offset by (dx, dy),
// looked for in a column of up to 33 points from dz above its position down
// in steps of `step` (along the ladder while it climbs one), down to the
// terrain's smooth height (0 indoors). Objects of its near list with a
// collision model may carry it: never those whose definition has attribute
// 0x2, and unless `all` only those with 0x200. The object's support
// becomes the object stood on, or null.
int32_t org_SupportHeight(Dcb* object, int32_t dx, int32_t dy, int32_t dz, int32_t step, int32_t all);
// First contact of a column of points (each a sphere of radius r, highest
// first) with the solid volumes of other's collision model: the earliest
// point that touches, lifted out of the volumes and lowered by r, in out.
// 1 on contact.
int org_ColumnVsModel(const FixedVec* points, int32_t r, int32_t count, Dcb* other, FixedVec* out);
// Summed push-out of spheres from other's solid volumes, in world axes.
// 1 when they touch and the sum moves them; a sum of zero length is no touch.
int org_SpheresVsModel(
    const FixedVec* centres, const int32_t* radii, int32_t count, Dcb* other, int32_t out[3]);
// Ground fitting of a vehicle: support heights 5.5 units ahead and behind
// and 1.375 to either side give the pitch ((front - back) within +-10.0,
// times 1024) and roll ((left - right) within +-2.5, times 4096); the
// result is their mean less 240/256 of the model's collision floor.
int32_t org_GroundFit(Dcb* object, int32_t* pitch, int32_t* roll, int32_t all);
// A named user point of the object's model (the husk's once destroyed),
// name compared without regard to case. pos, when given, first receives the
// object's position, then the point's world position; dir, when given, the
// heading of the point's direction. 1 when found (and, with pos, placed).
int org_FindUserPoint(Dcb* object, const char* name, FixedVec* pos, BinAngle* dir);

enum : uint32_t
{
    ORG_AI_PASSIVE = 0x1, // AI option: holds its fire, looks for nobody
    ORG_TARGET_CLASSES = 497, // the object classes a person looks for
    ORG_ATTR_SCAN_KIND8 = 0x400, // item attribute: the person scores targets as kind 8
};
// The best enemy a person sees within range (16.16), or null; a passive
// person finds nobody. On the machine that runs the server the find is
// recorded as spotted and engaged facts of the person's team and unit
// against the target's team and unit.
Dcb* org_FindTarget(Dcb* person, int32_t range);

// The heights the player's body moves with: its root over its feet, and its
// top over its feet, standing, crouched and prone (while its clips carry no
// heights of their own). The top is where its eyes are; prone, the body is
// as short as a body gets (0.5625).
enum
{
    ORG_ROOT_HEIGHT = 0x10000,
    ORG_TOP_HEIGHT = 0x1C000, // 1.75
    ORG_CROUCH_ROOT_HEIGHT = 0xA000, // 0.625: the crouch lowers the pelvis 0.35
    ORG_CROUCH_TOP_HEIGHT = 0x14000, // 1.25
    ORG_PRONE_ROOT_HEIGHT = 0x2000, // 0.125
    ORG_PRONE_TOP_HEIGHT = 0xB000, // 0.6875
    // Ground speeds per tick while no animation drives the body: running
    // about 3.9 units a second, walking about 1.5.
    ORG_RUN_STEP = 0x1000,
    ORG_WALK_STEP = 0x600,
};
