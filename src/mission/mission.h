// The mission hooks: the small entry points that tie the running mission to
// the rest of the game loop (mission start and teardown, the world tick, the
// frame and the player's camera commands). Several only hand on to
// the cinematic playback (mission/cine.h), so that each caller has its one
// entry point.
#pragma once
#include <cstdint>

// ---- mission start and teardown ----
// The follow camera is reset and tracks the local player's body in the mode
// the player chose, with the zoom reset (only the reset without a player
// object).
void mission_ResetCamera();
// Mission start, after the terrain's start: a mission's own start step
// (nothing to do today).
void mission_StartHook();
// Mission start: clears any cinematic and, unless the mission restarts in
// place (the terrain kept), a saved game is about to be loaded or the game is
// a network game, plays the mission's opening cinematic ("cin" beside the
// mission file) and runs its first tick.
void mission_StartCinematic(int32_t inPlaceRestart);
// Mission teardown: no cinematic is left.
void mission_ClearCinematic();

// ---- the world tick ----
// The local player's gauges as the HUD shows them: smoothed hit points and
// mana, which follow the body's own values over a few ticks.
struct MissionGauges_t
{
    float hitPoints;
    float mana;
};
extern MissionGauges_t MissionGauges;
// The mission's step of each world tick the world runs (not while a
// cinematic holds it): each gauge moves an eighth of the way to the body's
// value, displayed = (current + displayed x 7) x 0.125 (no body: toward 0).
void mission_Tick();

// ---- the frame ----
// 1 while a cinematic runs: the frame is drawn through its cameras.
int32_t mission_CineRunning();
// The field of view of the frame's main view: while a cinematic runs (one
// that has reached its end stops here), the cinematic's; else fov (16.16
// degrees, the player's own view's).
int32_t mission_CineEndCheck(int32_t fov);
// The cinematic's 2-D layer over the finished frame.
void mission_CineOverlay();

// ---- the player's commands ----
// The follow camera's zoom back to 1.0 and its orbit offsets to 0.
void camera_ResetZoom();
