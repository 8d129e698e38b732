// AI vehicle combat: the helicopters' combat state (attack runs round the
// target, the fire decision every 16 updates with a burst kept going
// between them, remote-controlled fire, walking fire and locked bursts) and
// the firing steps the ground vehicles' combat state shares with it.
//
// Units: heights 16.16 world units, angles BinAngle, times updates.
#pragma once
#include <cstdint>

#include "core/math.h"

struct AiMessage;
struct AiVehicleBrain;
struct AiWeaponDef;
struct Dcb;

enum : int32_t
{
    AIVEH_ATTACK_RUN_HELO = 0x10000, // the side record's row of the attack run
    AIVEH_ATTACK_RUN_PLANE = 0x10005,
    AIVEH_GIVE_UP = 620, // updates of pursuit without a firing solution
    AIVEH_GIVE_UP_PLANE = 930,
    AIVEH_HOUSEKEEPING = 16,
    AIVEH_LOCK_BURST = 186, // updates a locked burst lasts
    AIVEH_SCATTER = 8947848, // BinAngle: three quarters of a degree
    AIVEH_WALK_STEP = 0x2AA6, // walking fire's creep a shot, about 0.1667
    AIVEH_TURN_RATE_CIRCLE = 0x4000, // yaw rate of circling a target
};

// Decremented each time a brain takes its turn side; never reset.
extern int32_t AivehTurnSideCounter;

void aiveh_HeloCombatEnter(Dcb* object);
void aiveh_HeloCombatUpdate(Dcb* object);
void aiveh_HeloCombatExit(Dcb* object);
int aiveh_HeloCombatMessages(Dcb* object, const AiMessage* message);
// The helicopter attack run: steering round the target (or a patrol turn
// without one). Always 0.
int32_t aiveh_HeloAttackRun(Dcb* object);
// The plane's attack run: at the target and on past it a while, or a wide
// patrol turn without one. Always 0.
int32_t aiveh_PlaneAttackRun(Dcb* object);
// Takes a turn side (+1 or -1, alternating between brains) when it has none.
void aiveh_ChooseTurnSide(AiVehicleBrain* brain);

// Both reload counters and the locked burst's timer grow by the think
// interval (the burst's timer only while it runs).
void aiveh_CombatClocks(AiVehicleBrain* brain);
// The firing steps of both combat states (ground: the ground vehicles'
// differences). Remote-controlled fire and the locked burst: 1 when they
// took the update.
int aiveh_CombatSpecialFire(Dcb* object, int ground, int housekeeping);
// With a target held: a dead target let go, the burst between decisions,
// the reaction time and the re-evaluation every 248 updates. 1 when the
// update ends there.
int aiveh_CombatTargetSteps(Dcb* object, int ground, int housekeeping);
// The burst between two decisions, by the last weapon (or the turret
// tracking the target without firing).
void aiveh_ContinuedFire(Dcb* object, int ground);
// The decision: the target inside the firing cone, the primary fires when
// it can, else the secondary.
void aiveh_ConeFire(Dcb* object, int ground);
// A round of the weapon from the placement: its ammunition goes down by
// one and its reload counter starts again.
void aiveh_Launch(Dcb* object, const Orient* launch, int32_t secondary);
// The scatter of the aim skill: yaw and pitch each deflected by 0 up to
// (5 - aim skill) x three quarters of a degree, either way.
void aiveh_Scatter(const AiVehicleBrain* brain, Orient* launch);
