// The per-tick movers of the scenery and ambient classes. Each takes the
// object; the world tick calls them, the class handlers pick the targets
// (want_yaw, want_speed, class words) they move towards.
#pragma once
#include <cstdint>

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
// Gravity for a dropped object (least form: 167 a tick down, stops on the ground).
void move_Fall(Dcb* object);
// Surface height (16.16) under a point: the highest top of a static or
// moving object below it, or the terrain's smooth height where that is
// higher (unless ignoreTerrain). standsOn (may be null) gets the object
// found below the point, or null, even when the terrain won. Least form
// until the segment tests are built: an object's top is its z plus its
// radius, and it lies under the point when the point is within its radius
// horizontally.
int32_t move_GroundHeight(const FixedVec* point, Dcb* ignore, Dcb** standsOn, int32_t ignoreTerrain);

// Shared steps.
void move_TurnTowards(Dcb* object);
void move_FollowSupport(Dcb* object);

// A value moved towards a target by at most step (step taken as its size).
int32_t move_Approach(int32_t value, int32_t target, int32_t step);
// An angle moved the short way towards a target by at most step.
uint32_t move_ApproachAngle(uint32_t angle, uint32_t target, uint32_t step);
// Rebuilds the transform from place and scale.
void move_BuildTransform(Dcb* object);
