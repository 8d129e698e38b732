// One frame of a running mission for the local player: the camera (first
// person, circling a dead player, a cinematic), the view (plain, scoped,
// sighted, binoculars, night vision, the map), the render passes around one
// scene, the weapon, sight pictures, HUD, screen tints and overlays; and the
// two overlays of the frame itself, the load-out window's class roster and
// the death overlay with its timers and spawn-area map.
#pragma once
#include <cstdint>

#include "hud/overlay.h"
#include "world/frustum.h"

struct HudFont;
struct Screen2D;

struct GameFrame_t
{
    int32_t binocularOffsetSet; // the aim offset of this use of the binoculars is chosen
    int32_t lastNightVision; // the night-vision mode of the previous frame
    int32_t firstFrame; // set by mission start, cleared by the first frame
    ViewFrustum frustum; // the main frustum all parts of the frame share
};
extern GameFrame_t GameFrame;
extern int32_t HudHidden; // hides the HUD and the AI debug overlay

// The 2-D drawing the overlays use (draw2d_Text and game_DrawTextBox);
// tests put recorders in its place. Null entries draw nothing.
struct GameFrameDrawing_t
{
    int (*text)(Screen2D* s, int32_t x, int32_t y, int32_t z, const char* text, HudFont* font,
        uint32_t colour, int alignment);
    void (*box)(Screen2D* s, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* title,
        uint32_t alpha);
    int (*hud)(); // hud_Draw
};
extern GameFrameDrawing_t GameFrameDrawing;

// Draws and presents one frame; nothing while the device is lost or being
// reset, without a player object, while a saved game waits to load, or when
// the scene cannot begin.
void game_DrawFrame();
// Points the view effects' hooks at the frame's scene drawing and the
// local player's devices, and the water's at the world's view builder
// (start-up).
void game_InstallViewfxHooks();
// Clears target and depth (to 0.99997) with the colour, as every view does.
void game_ClearView(uint32_t colour);
// The load-out window's roster of the players' classes (not in DM, KOTH, FM).
void game_DrawClassRoster();
// The overlay of a dead player in a network game: timers, the respawn hint
// and, from 60 updates after death, the map zooming out to the spawn area.
void game_DrawDeathOverlay();
