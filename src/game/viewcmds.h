// Player commands that change what the frame shows (view levels, the
// command map, the map view) and the face callback of the environment cube.
#pragma once
#include <cstdint>

#include "gfx/gcube.h"

struct Matrix4;

// The zoomed-view level while the zoomed view is in use, else the view
// level; each runs 0..10 and then starts again at 0, the view level
// flipping the view flag as it wraps.
void game_CycleViewLevel();
// Opens or closes the command map; opening picks page 4 in the armoury or
// while the start delay runs, else page 0. The mouse movement made
// meanwhile is dropped.
void game_ToggleCommandMap();

// The sounds the command map plays as it opens and closes (null until the
// HUD's sounds are loaded).
extern const struct SoundTrigger* CmapOpenSound;
extern const struct SoundTrigger* CmapCloseSound;

// Renders face 0..5 of the environment cube, size x size pixels with a
// 90-degree view, from EnvCubeCentre into the current target. The cube's
// view matrix is not used.
void render_EnvCubeFace(const Matrix4* view, int32_t face, int32_t size);
// The same, as the graphics layer's cube fill calls it.
void game_EnvCubeFace(const D3DMATRIX* view, int face, int size);
