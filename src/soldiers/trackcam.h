// The follow camera: the object it tracks, how it looks at it (0 the
// object's own first-person view, 1 an external camera circling it, 3 a
// fixed offset behind it), the circling yaw offset, and the placement it
// computes for each frame. Least form until the player's cameras are built:
// the first-person view is the object's own placement, the external modes
// only turn by the yaw offset; calls are logged.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    TRACKCAM_OWN_VIEW = 0,
    TRACKCAM_CIRCLE = 1,
    TRACKCAM_BEHIND = 3,
};

struct FollowCam_t
{
    Dcb* target;
    int32_t mode;
    BinAngle yawOffset; // the game frame turns it while circling a dead player
    int32_t pitchOffset; // BinAngle, signed: the camera keys tilt the orbit
    int32_t distance; // 16.16, the orbit's distance
    Orient place; // set by trackcam_Update
};
extern FollowCam_t FollowCamState;

void trackcam_SetTarget(Dcb* object, int32_t mode);
void trackcam_Update();

// The follow camera is in use.
extern int32_t FollowCameraOn;
// One smoothing step of the follow camera. Least form: the call is logged.
void cam_FollowStep();
