// What the game frame asks of the terrain, environment and view effects:
// the environment's view values, the terrain's passes around the scene, the
// night-vision passes and pictures, the binocular and scope masks, and the
// per-frame starts and ends of lights, decals and particles. Least form
// until the terrain and view effects are built: the environment values are
// plain, the zoom test follows the player's scope state, and every pass is
// logged with its arguments.
#pragma once
#include <cstdint>

#include "core/math.h"

struct EnvironmentSettings_t
{
    int32_t fov; // degrees in 16.16
    int32_t viewDistance; // 16.16 units
    uint32_t clearColour; // 0xRRGGBB
    uint32_t fogColour; // 0xRRGGBB
};
// 90 degrees, 1000 units, black; set by the environment (and tests).
extern EnvironmentSettings_t EnvSettings;
void env_ResetSettings();

// Pushes changed fog and ambient values to the device before a view.
void env_ApplyToView();
void env_DrawSunGlare();

// 1 while the local player's zoomed view is in use: a living body whose
// current weapon is scoped or sighted with its scope on.
int32_t viewfx_IsZoomActive();
void viewfx_NightVisionPass(const Orient* camera, int32_t changed, int32_t weapon);
void viewfx_NightVisionScopedPass(const Orient* camera, int32_t changed);
void viewfx_NightVisionSightedPass(const Orient* camera, int32_t changed);
void viewfx_DrawNightVision();
void viewfx_DrawNightVisionScoped();
void viewfx_DrawBinocularMask();
void viewfx_DrawScopeMask();

// Terrain work before the scene, the terrain's preparation for the camera
// (narrow: 1.0 aspect instead of 1.33), the sky, the terrain itself, and the
// sky preparation of an environment-cube face.
void polytrn_PrepareFrame(int32_t drawTerrain);
void polytrn_RenderView(int32_t narrow);
void polytrn_SetViewAndDrawSky(int32_t flag);
void polytrn_DrawTerrain(int32_t narrow);
void polytrn_PrepareSky();
// The point the environment cube is rendered from (16.16).
extern FixedVec EnvCubeCentre;

void decal_BeginFrame();
void light_BeginFrame();
void light_EndFrame();
// The particle manager's time scale (the last value set is kept).
void part_SetTimeScale(float scale);
extern float PartTimeScale;
