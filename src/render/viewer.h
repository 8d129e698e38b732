// Who the world is drawn for. The follow camera's record: the soldiers'
// trackcam module steers it (soldiers/trackcam.h), the world's drawing reads
// its mode and target. And what the drawing asks of the local player above
// it, through hooks the player module sets when its record starts
// (player_Reset); until then the player sees without night vision.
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
    int32_t mode;
    Dcb* target; // null: no camera
    Orient place; // the camera of the current frame
    BinAngle yawOffset; // orbit offsets (camera keys; the game frame turns it round a dead body)
    BinAngle pitchOffset;
    int32_t distance; // orbit distance, 16.16
    FixedVec focus; // the smoothed point the orbit looks at
    BinAngle targetYaw; // the target's yaw at the last update
    int32_t lastMove[3]; // the local body's movement of the previous update, x 256
    int32_t sway[3]; // smoothed change of that movement; the weapon view adds it
    int32_t shakeRoll, shakePitch, shakeYaw; // filtered noise of the first-person hit shake
    // A placement the camera keeps whatever it tracks (screenshots and
    // benchmarks from a chosen point); mission start leaves it alone.
    int32_t fixed;
    Orient fixedPlace;
};
extern FollowCam_t FollowCamState;

struct RenderViewerHooks
{
    // Non-zero while the local player's night vision is on.
    int32_t (*nightVision)();
};
extern RenderViewerHooks RenderViewer;
