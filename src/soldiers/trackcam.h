// The follow camera: from where the world is seen. It tracks one object
// (normally the local player's body) either at the object's eyes (mode 0) or
// orbiting behind it at a distance (any other mode; the game frame also
// knows mode 3, in which the red hit tint is not drawn). Once per game
// update cam_FollowStep smooths the tracked point and the local body's
// movement; once per rendered frame trackcam_Update computes the camera
// placement `place`, which the renderer, the sound listener, the HUD and the
// cinematics read.
//
// Positions are 16.16 world units, angles BinAngle; sines come from the
// nearest entry of the sine table (2^22 = 1.0).
#pragma once
#include <cstdint>

#include "core/math.h"
#include "render/viewer.h" // FollowCam_t, FollowCamState and the modes: the drawing reads them

struct Dcb;

enum : int32_t
{
    TRACKCAM_NEW_PITCH = 0x4000000, // 5.625 degrees above the target's pitch
    TRACKCAM_NEW_DISTANCE = 0x30000, // 3.0
    TRACKCAM_DEAD_DISTANCE = 0xA0000, // 10.0: the orbit round a dead body starts wide
    TRACKCAM_CLEARANCE = 0x4000, // 0.25 above terrain and water
};

// Mission start: mode, target, place, offsets and distance become 0.
void trackcam_Reset();
// Tracks object in mode. A new object starts with offsets (0, 5.625 degrees),
// distance 3.0 and the focus on it; a change of mode while the local body is
// dead widens the distance to 10.0. Nothing for a null object.
void trackcam_SetTarget(Dcb* object, int32_t mode);
// Once per rendered frame: place becomes the camera (all zero without a
// target or a local body).
void trackcam_Update();
// Holds the camera at `place` from the next update on; NULL lets it follow
// its target again.
void trackcam_SetFixedPlace(const Orient* place);

// 1 while the camera tracks an object: the update then runs its step.
extern int32_t FollowCameraOn;
// Once per game update: the focus eases toward the tracked point, the sway
// follows the local body's movement, the camera keys turn the orbit.
void cam_FollowStep();

// The offset from a person's position to its eyes: the head offset its tick
// keeps (its body's height over its root, leaned), so the eyes follow the
// stance and the lean.
FixedVec trackcam_HeadOffset(const Dcb* person);
