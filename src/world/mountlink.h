// Small per-tick services that act on people: the local player's view-height
// easing and keyboard turning, the links between a rider and the vehicle or
// gun it rides (with the rider's seat on the mount's model), and an object's
// reactions to a blast and to being hit.
#pragma once
#include <cstdint>

struct Dcb;
struct AmmoDef;

enum : uint32_t
{
    MOUNT_PLAYER_CONTROL = 0x40, // item attribute: a mount with seats
    MOUNT_TURN_STEP = 0x1FFFFFE, // 2.8125 degrees a tick
    MOUNT_TURN_STEP_FINE = 0xFFFFFF, // with control bit 0x800
    MOUNT_PITCH_TOP = 0x40000000,
    MOUNT_PITCH_BOTTOM = 0xC0000000,
};

// What the easing and the view requests keep from tick to tick.
struct PlayerViewSteps
{
    int32_t offset, rate, target; // the view height offset, its rate and its target
    int32_t lastX, lastY, lastZ; // the last position seen (lastZ 0: none yet)
    int32_t heightChange;
    int32_t still, stillLatch;
    int32_t viewMode[2];
    int32_t requestA, requestB, requestC; // one-shot view-mode requests
    int32_t shakeAmplitude, shakeRate; // the view shake a blast starts
};
extern PlayerViewSteps PlayerView;
// The running game's settings word: bit 0x200 keeps a team-mate's blast from
// shaking the view in a network game.
extern int32_t GameSettingBits;

// Clears the view steps (mission start).
void move_ResetViewSteps();
// One tick of the local player's view-height easing.
void move_EaseViewHeight();
// One tick of the local player's keyboard turning, its mount's update and
// the view-mode requests; 1.
int32_t move_PlayerTurnStep();

// 1 when linked; 0 when the mount already has a rider or has no seats.
int32_t dcb_LinkMount(Dcb* rider, Dcb* mount, int32_t seat);
// Clears both sides of the link (either may be null); 1.
int32_t dcb_UnlinkMount(Dcb* rider, Dcb* mount);
// Puts the rider on its seat: model point (node) `seat` of the mount's model.
void dcb_SeatOnMount(Dcb* rider, Dcb* mount);

// A blast of kind 1 (throw), 2 (shove), 3 (shake) or 4 (lift) from (x, y).
void move_BlastPush(
    Dcb* object, int32_t stagger, int32_t kind, int32_t blastX, int32_t blastY, Dcb* attacker);
// A hit from the attacker with that ammunition (either may be null).
void move_NoteAttacker(Dcb* victim, const AmmoDef* ammunition, Dcb* attacker);
// The stagger time a blast left and the hurt count hits added (0 outside the pools).
int32_t move_StaggerTime(const Dcb* object);
int32_t move_HurtCount(const Dcb* object);
