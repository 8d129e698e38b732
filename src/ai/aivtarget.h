// AI vehicle targeting, sight and firing: which object a vehicle picks among
// what it senses, whether a weapon could hit the current target now, and the
// preparation of one shot (the muzzle node it leaves from, where it points,
// the turret slewing toward the aim). The combat states decide when to fire
// and launch the round themselves.
//
// Units: positions 16.16 world units, angles BinAngle; a field is the full
// width of a cone.
#pragma once
#include <cstdint>

#include "core/math.h"

struct AiVehicleBrain;
struct AiWeaponDef;
struct Dcb;
struct ModelNode;

enum : int32_t
{
    AIVEH_AIM_CAP = 16, // more vehicles than this aiming at one object leave it be
    AIVEH_FIRE_NODE = 0x80, // fire byte: a weapon node is chosen (index in bits 0-5)
    AIVEH_FIRE_PRIMARY = 0x40, // fire byte: the node is in the primary list
    AIVEH_DOWN_45 = -0x1FFFFFE0, // the pitch of WEAPON_PITCHLOCKED_MINUS45
    AIVEH_TURRET_SLOW = 0x2108421, // BinAngle a call: about 2.9 degrees
    AIVEH_TURRET_SLOW_ON = 0x18C6318, // on target below think interval x this
    AIVEH_TURRET_FAST = 0x4210842,
    AIVEH_TURRET_FAST_ON = 0x318C631,
    // Collision flags of the aim query (sensors, any side, people and
    // moving things); the follow-up shot adds the no-sight bit.
    AIVEH_AIM_FLAGS = 0x6F,
    AIVEH_AIM_FOLLOWUP = 0x8000,
};

// The shot height offset of the next aim query (16.16): when not 0 the aim
// point moves that far along the shooter's heading for the query; the query
// clears it.
extern int32_t AivehShotHeight;

// Helicopter target choice: the best sensed, visible object over the four
// target kinds in the definition's priority order; an ordered target that is
// sensed and visible at once. Null when nothing is, while the mission is
// over, or for a side-0 vehicle without AI option 0x200.
Dcb* aiveh_ChooseTarget(Dcb* vehicle);
// The same rules for ground vehicles (and the combat re-evaluation of
// definitions that are not helicopters).
Dcb* aiveh_ChooseGroundTarget(Dcb* vehicle);

// The score of a sensed candidate (16.16): F the top byte of the sensing
// field, rel the bearing off the heading in 256ths of a turn (0..128), d the
// distance in whole units, aimCount the vehicles aiming at it already.
int32_t aiveh_TargetScore(int32_t F, int32_t rel, int32_t d, uint32_t flags, int32_t aimCount);
// A bearing off a heading in 256ths of a turn, folded to 0..128.
int32_t aiveh_Off256(uint32_t bearing, uint32_t heading);

// 1 when the primary weapon (with ammunition), else the secondary, could hit
// the current target now.
int32_t aiveh_InFiringSolution(Dcb* vehicle);
// Prepares one shot of the weapon w from the node list (count, nodes):
// *launch (the vehicle's placement on entry) gets the launch position and
// direction. 1: fire now; 0: no shot (no target, outside the field of fire,
// a slow turret still coming round).
int32_t aiveh_FireWeapon(Dcb* vehicle, Orient* launch, int32_t nodeCount, const ModelNode* const* nodes,
    const AiWeaponDef* w, int32_t ammoLeft, int32_t followUp);

// The turret's control registers (the helicopter's or the ground
// vehicle's gun yaw and pitch) from the brain's turret.
void aiveh_TurretRegisters(const AiVehicleBrain* brain);
// The "prim", "sec" and "flare" node lists of the brain's model (at most 16
// each, case ignored), collected when a brain is attached.
void aiveh_CollectNodes(AiVehicleBrain* brain);
