// One frame of a running mission for the local player: the camera (first
// person, circling a dead player, a cinematic), the view (plain, scoped,
// sighted, binoculars, night vision, the map), the render passes around one
// scene, the weapon, sight pictures, HUD, screen tints and overlays. Passes of
// subsystems not built yet are recorded in the service log.
#pragma once
#include <cstdint>

#include "world/frustum.h"

struct Dcb;

struct GameFrame_t
{
    int32_t deathCamera; // the camera circles the dead player
    int32_t binocularOffsetSet;
    int32_t lastNightVision;
    int32_t firstFrame; // set by mission start, cleared by the first frame
    // The follow camera: tracked object, mode (0 own view, 1 circling, 3
    // behind) and yaw offset.
    Dcb* camTarget;
    int32_t camMode;
    int32_t camYawOffset;
    int32_t chosenCamMode;
    int32_t whiteFlash, blueTint; // 0..255 (the red flash is the player's hit flash)
    int32_t envFov; // degrees in 16.16
    int32_t netUpdateCount; // the network statistics' update count
    int32_t netOptions; // bit 0x40: the camera stays on the player's own view
    ViewFrustum frustum; // the main frustum all parts of the frame share
    int (*deviceCheck)(); // null: ghw_CheckDevice; non-zero skips the frame
};
extern GameFrame_t GameFrame;
extern int32_t MapViewMode; // 0 no map, 1 over the world view, 2 the map alone
extern int32_t HudHidden;

void game_DrawFrame();
