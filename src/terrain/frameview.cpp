/*
 * Keeps the environment's view values and the particle time scale as plain globals, and works out
 * whether the local player's zoomed view is in use. The frame, sky, terrain, mask and night-vision
 * calls only add their name and scalar arguments to the service log, so the log shows the order in
 * which they were made.
 */
#include "terrain/frameview.h"

#include "core/svclog.h"
#include "soldiers/player.h"
#include "soldiers/playerview.h"
#include "world/dcb.h"

// In 16.16, 0x5A0000 is 0x5A = 90 whole degrees; a distance of 32768 units or more would not fit
// the int32_t.
EnvironmentSettings_t EnvSettings = { 0x5A0000, 1000 << 16, 0, 0 };
FixedVec EnvCubeCentre;
float PartTimeScale = 1.0f;

void env_ResetSettings()
{
    // These repeat the initialisers above; change both together, or a reset no longer restores the
    // starting state.
    EnvSettings = EnvironmentSettings_t { 0x5A0000, 1000 << 16, 0, 0 };
    EnvCubeCentre = FixedVec {};
    PartTimeScale = 1.0f;
}

void env_ApplyToView()
{
    svclog_Add("env_ApplyToView");
}

void env_DrawSunGlare()
{
    svclog_Add("env_DrawSunGlare");
}

int32_t viewfx_IsZoomActive()
{
    const Dcb* body = LocalPlayer.body;
    // The null test must come first, since flags is read through the pointer.
    if (!body || (body->flags & DCB_NOT_ALIVE)) return 0;
    return player_ScopedZoom() != 0 || player_SightedZoom() != 0;
}

void viewfx_NightVisionPass(const Orient*, int32_t changed, int32_t weapon)
{
    svclog_Add("viewfx_NightVisionPass %d %d", changed, weapon);
}

void viewfx_NightVisionScopedPass(const Orient*, int32_t changed)
{
    svclog_Add("viewfx_NightVisionScopedPass %d", changed);
}

void viewfx_NightVisionSightedPass(const Orient*, int32_t changed)
{
    svclog_Add("viewfx_NightVisionSightedPass %d", changed);
}

void viewfx_DrawNightVision()
{
    svclog_Add("viewfx_DrawNightVision");
}

void viewfx_DrawNightVisionScoped()
{
    svclog_Add("viewfx_DrawNightVisionScoped");
}

void viewfx_DrawBinocularMask()
{
    svclog_Add("viewfx_DrawBinocularMask");
}

void viewfx_DrawScopeMask()
{
    svclog_Add("viewfx_DrawScopeMask");
}

void polytrn_PrepareFrame(int32_t drawTerrain)
{
    svclog_Add("polytrn_PrepareFrame %d", drawTerrain);
}

void polytrn_RenderView(int32_t narrow)
{
    svclog_Add("polytrn_RenderView %d", narrow);
}

void polytrn_SetViewAndDrawSky(int32_t flag)
{
    svclog_Add("polytrn_SetViewAndDrawSky %d", flag);
}

void polytrn_DrawTerrain(int32_t narrow)
{
    svclog_Add("polytrn_DrawTerrain %d", narrow);
}

void polytrn_PrepareSky()
{
    svclog_Add("polytrn_PrepareSky");
}

void decal_BeginFrame()
{
    svclog_Add("decal_BeginFrame");
}

void light_BeginFrame()
{
    svclog_Add("light_BeginFrame");
}

void light_EndFrame()
{
    svclog_Add("light_EndFrame");
}

void part_SetTimeScale(float scale)
{
    // Kept exactly as given until the next call or env_ResetSettings.
    PartTimeScale = scale;
    svclog_Add("part_SetTimeScale %g", (double)scale);
}
