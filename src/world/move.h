// The per-tick movers of the scenery and ambient classes. Each takes the
// object; the world tick calls them, the class handlers pick the targets
// (want_yaw, want_speed, class words) they move towards.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct FixedVec;

// The empty function: the world tick treats it like no move function.
void move_Empty(Dcb* object);

void move_RefreshLoopSounds(Dcb* object); // envs
void move_EffectCarrier(Dcb* object); // upfx
void move_RideSupport(Dcb* object); // genx
void move_Cargo(Dcb* object); // carg
void move_Locomotive(Dcb* object); // loco
void move_Parachute(Dcb* object); // para
void move_DoorPoseHooks(Dcb* object); // door
void move_Searchlight(Dcb* object); // slgt
void move_Gull(Dcb* object); // sgul
void move_Fish(Dcb* object); // prnh
void move_Animal(Dcb* object); // peng
void move_TowerSection(Dcb* object); // towr
void move_TowerSectionBurn(Dcb* object);
void move_CraneBoomFall(Dcb* object);

// ---- falling, bouncing and people's bodies ----

// Game-mode flag items and their bases (short item ids).
enum
{
    FLAG_ITEM_SIDE1 = 4091,
    FLAG_ITEM_SIDE2 = 4093,
    FLAG_ITEM_ANY = 4095,
    FLAG_BASE_SIDE1 = 4098,
    FLAG_BASE_SIDE2 = 4100,
    FLAG_BASE_SIDE4 = 4102,
    FLAG_BASE_SIDE3 = 4103,
};

// The control word's movement bits: only a moving person takes or touches items.
enum : uint32_t
{
    CONTROL_MOVING = 0x180000,
};

// What the last move_MoveWithCollision left for the code after it (the
// ladder and the regions are in CollState).
struct MoveState_t
{
    int32_t playerBody; // the mover was a player's body
    int32_t contact; // something solid pushed it
};
extern MoveState_t MoveState;

// The surface height under a point: the highest object top below it among the
// static and moving objects (not `ignore`), or the terrain where that is
// higher or nothing is below (unless ignoreTerrain, for indoor askers). out,
// when given, receives the object found below, even when the terrain won.
int32_t move_GroundHeight(const FixedVec* point, Dcb* ignore, Dcb** out, int32_t ignoreTerrain);
// Gravity for a dropped object: each tick z += vz, then vz -= 167; on landing
// z is the ground, the velocity 0, support the object landed on, and the move
// function the one for resting on that support.
void move_Fall(Dcb* object);
// A thrown object's flight: its velocity (plus its support's) swept through
// the static, moving and people pools; a hit turns the velocity on the hit
// surface and uses up a bounce, a free flight slows and falls (334 a tick).
// It comes to rest with its definition's move function when the bounces are
// used up or it stands still with none left, and stops on the terrain.
void move_Bounce(Dcb* object);
struct SegmentTest;
// Reflects the velocity on the polygon the record names (node and polygon
// of the hit object's collision model): minus 1.37 times its normal part,
// then 0.9 of the whole. Without such a polygon the horizontal velocity
// turns round, once per object.
void move_BounceOffModel(Dcb* object, const SegmentTest* seg, Dcb* hit);
// A person's collision response for one tick. The caller has moved the body
// by its velocity and lowered it by lower (the root's height over the feet);
// upper is the body's top above the lowered position. Pushes the body out of
// the solid volumes of its near list (two spheres, two passes), runs ladders,
// hurt and team volumes, regions, doors and touches, keeps people apart, and
// returns the lowered height above the support (0 or below: on it).
int32_t move_MoveWithCollision(Dcb* object, int32_t lower, int32_t upper);
// The touch rules of takeable and game-mode flag items (authority only).
void move_TouchItem(Dcb* toucher, Dcb* item);
// A player's body that stays where it is: the items it touches there (the
// first pass of move_MoveWithCollision with a remote body's spheres, standing
// on its root) are handed to powerup_Touch and move_TouchItem; nothing is
// pushed. For a dedicated server, which moves no player's body itself.
void move_TouchAt(Dcb* body);

// Shared steps.
void move_TurnTowards(Dcb* object);
void move_FollowSupport(Dcb* object);

// A value moved towards a target by at most step (step taken as its size).
int32_t move_Approach(int32_t value, int32_t target, int32_t step);
// An angle moved the short way towards a target by at most step.
uint32_t move_ApproachAngle(uint32_t angle, uint32_t target, uint32_t step);
// Rebuilds the transform from place and scale.
void move_BuildTransform(Dcb* object);
