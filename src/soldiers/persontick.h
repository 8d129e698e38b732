// The computer-driven person's tick: the move function of classes "org1"
// and "org0" (guards), with the steps the player-driven tick shares
// (animation requests, turning, motion, gravity, water, platforms, death,
// corpse and respawn).
#pragma once
#include <cstdint>

#include "soldiers/orgpath.h" // ORG_BLOCKED_FACING, which the path following sets

struct Dcb;
struct RootMotionSample;

// Person flags beside the record's own (world/dcb.h).
constexpr uint32_t ORG_USE_REQUEST = 0x40; // player: the use key was pressed
constexpr uint32_t ORG_LAUNCHED = 0x4000; // launched a round (cleared at the next target scan)
constexpr uint32_t ORG_IN_WATER = 0x20000;
constexpr uint32_t ORG_SLIDING = 0x40000; // on a slope too steep to stand on
constexpr uint32_t ORG_FROZEN = 0x80000;
constexpr uint32_t ORG_SUBMERGED = 0x800000; // the splash of going under is made

// ItemAiData options the tick reads.
constexpr uint32_t ORG_AI_SEATED = 0x2;
constexpr uint32_t ORG_AI_SEEK_HEIGHT = 0x40000; // the vertical speed seeks the station height

// Item attributes the tick reads.
constexpr uint32_t ORG_ATTR_TILTS = 0x200; // the body tilts with the ground
constexpr uint32_t ORG_ATTR_KEEP_CORPSE = 0x400000;

enum
{
    // Heights and distances (16.16).
    ORG_AIRBORNE_DROP = 0xF000, // support falling away by more than this: airborne
    ORG_MIN_BODY_HEIGHT = 0x9000,
    ORG_GRAVITY_PLAYER = 0xD0, // per update
    ORG_GRAVITY_AI = 0xD00, // per fourth update
    ORG_FALL_FLOOR_PLAYER = -0x4000,
    ORG_FALL_FLOOR_AI = -0x10000,
    // Animation ids the ticks play.
    ORG_ANIM_IDLE = 1,
    ORG_ANIM_IDLE_2 = 2,
    ORG_ANIM_IDLE_3 = 3,
    ORG_ANIM_IDLE_CROUCH = 13,
    ORG_ANIM_IDLE_PRONE = 14,
    ORG_ANIM_CLIMB_IDLE = 30,
    ORG_ANIM_CLIMB_UP = 31,
    ORG_ANIM_CLIMB_TOP = 32,
    ORG_ANIM_CLIMB_DOWN = 33,
    ORG_ANIM_RUN = 36,
    ORG_ANIM_WALK = 44,
    ORG_ANIM_CROUCH_WALK = 52,
    ORG_ANIM_PRONE_WALK = 60,
    ORG_ANIM_SWIM_IDLE = 70,
    ORG_ANIM_SWIM_FORWARD = 71,
    ORG_ANIM_GUARD = 85,
    ORG_ANIM_SIT = 94,
    ORG_ANIM_ROLL_LEFT = 95,
    ORG_ANIM_ROLL_RIGHT = 96,
    ORG_ANIM_EMPLACED = 97,
    ORG_ANIM_EMPLACED_2 = 98,
    ORG_ANIM_RUN_2 = 100,
    ORG_ANIM_RUN_3 = 101,
    ORG_ANIM_DRAGGEE = 110,
    ORG_ANIM_SWIM_BACK = 111,
    ORG_ANIM_SWIM_LEFT = 112,
    ORG_ANIM_SWIM_RIGHT = 113,
    ORG_ANIM_JUMP_START = 114,
    ORG_ANIM_JUMP_LOOP = 115,
    ORG_ANIM_DEATH_DROWN = 244,
    // The corpse time of a definition that names none: 30 seconds.
    ORG_DEFAULT_CORPSE_TIME = 30 * 62,
    ORG_CORPSE_EFFECT_AT = 186,
};

// Move function of "org1", once per world update for every live person.
void org_Tick(Dcb* person);
// Move function of "org0": sight, approach and engage distances 300.0 and
// order 126 (hold and guard), then org_Tick.
void org_GuardTick(Dcb* person);
// The animation request that ends a decision: the requested id replaces the
// current animation at once or waits in the queued field.
void org_RequestAnimation(Dcb* person, int32_t id);

// The person's phase: the world tick plus 36 times its mission id, which
// spreads periodic work over the updates.
uint32_t org_Phase(const Dcb* person);
// 1 when the person's animation map has its own entry for id (one that
// differs from the entry of id 0); 0 without a controller.
int org_MapHas(const Dcb* person, int32_t id);
// One animation step: the controller switches to the current id, takes the
// queued one when the current ends and gives the root motion and the key's
// event bits. A body without a controller, or a clip without heights, gets
// no motion and the standing heights: the player's body those of org.h,
// other people their feet as the root. Tests replace it.
extern void (*OrgAnimStep)(Dcb* person, RootMotionSample* sample, uint32_t* events);
void org_AnimStepDefault(Dcb* person, RootMotionSample* sample, uint32_t* events);
// How far below its position a person's feet are (16.16): the player's body
// keeps its root over its feet by its stance; other people stand on theirs
// (0).
int32_t org_FeetBelow(const Dcb* person);

// The first update of a death (hit points 0 or below, not yet flagged dead):
// dismounts, starts the corpse countdown with the death sound, chooses the
// death animation (calling the killed event when `killedEvent`), marks the
// body dead and releases its brain.
void org_BeginDeath(Dcb* person, int killedEvent);
// The corpse countdown of one update; 1 when the person was removed.
int org_CorpseStep(Dcb* person, int respawn);
// The turning of the body toward the heading and of the yaw toward the aim
// of one update (not mounted, AI rules).
void org_TurnStep(Dcb* person, uint32_t phase);
// Keeps the yaw within 90 degrees of the body heading.
void org_ClampYawToBody(Dcb* person);
// The forward-and-sideways root motion turned from the body's frame into
// world axes by the body heading.
void org_RotateMotion(Dcb* person, int32_t mx, int32_t my, int32_t* wx, int32_t* wy);
// The head offset from the body height and the lean.
void org_SetHeadOffset(Dcb* person, int32_t bodyHeight);
// Ground speed settling: 7/8 kept, what is left below 9 stops.
int32_t org_Settle(int32_t v);
// Riding what the person stands on: it moves by the platform's displacement
// since the last update and turns with its yaw (the desired heading too
// when turnHeading; the player's body keeps its jump timer there).
void org_RidePlatform(Dcb* person, int turnHeading);
// A sound of the person's definition (by its name field) played at it.
void org_PlayDefSound(Dcb* person, const char* name);
// The signed difference a - b of two angles (or wrapping words).
int32_t org_AngleDiff(int32_t a, int32_t b);
// a + b as binary angles: the sum wraps round the turn.
int32_t org_AngleAdd(int32_t a, int32_t b);
// The step a value takes toward its target in one update: (difference +
// round) / div, rounded away from zero by `round`, at most max either way.
int32_t org_StepToward(int32_t diff, int32_t round, int32_t div, int32_t max);
// The standing animation ids the hips and torso turn lazily for (1-20, 69,
// 70, 72, 76, 77, 79, 80, 86, 93, 104-107 and, for the AI, 119).
int org_IsStandingId(int32_t id, int withStop);
// Horizontal squared distance in 64 bits.
int64_t org_DistSq2D(int32_t ax, int32_t ay, int32_t bx, int32_t by);
// Slides the person down open terrain steeper than it can stand on: the
// motion becomes scale (16.16) times the height gradient (flag 0x40000).
void org_SlopeSlide(Dcb* person, RootMotionSample* sample, int32_t scale);
// Frame events of one update: the definition's six event sounds and the
// footsteps; with launch, the event and fire rounds of an AI person.
void org_FrameEvents(Dcb* person, uint32_t events, int32_t rootHeight, int fireRequest, int launch);
