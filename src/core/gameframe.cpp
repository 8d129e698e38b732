/*
 * Draws one frame for the local player: it settles the follow camera, builds the view and its
 * frustum, then goes through the passes in drawing order up to the present. Pass only writes a
 * pass's name to the service log, so the log shows that order. GameFrame and MapViewMode carry
 * state from one frame to the next.
 */
#include "core/gameframe.h"

#include <cmath>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/svclog.h"
#include "gfx/ghw.h"
#include "mp/netgame.h"
#include "soldiers/player.h"
#include "world/coll.h"
#include "world/dcb.h"

GameFrame_t GameFrame;
int32_t MapViewMode;
int32_t HudHidden;

static void Pass(const char* name)
{
    svclog_Add("%s", name);
}

static void SetCamera(Dcb* target, int32_t mode)
{
    GameFrame.camTarget = target;
    GameFrame.camMode = mode;
    svclog_Add("trackcam_SetTarget %d", mode);
}

void game_DrawFrame()
{
    GameFrame_t& g = GameFrame;
    Dcb* p = LocalPlayer.object;
    // 1
    if ((g.deviceCheck ? g.deviceCheck() : ghw_CheckDevice()) != 0 || !p) return;
    // 2
    const int drawTerrain = !(LocalIndoorBits & 0x2);
    const int drawSky = !(LocalIndoorBits & 0x4);
    // 3: the camera
    const int indoors = (p->flags & DCB_INDOORS) != 0;
    const int alive = !(p->flags & DCB_NOT_ALIVE);
    if (indoors && !alive) {
        SetCamera(p, 1);
    } else if (!indoors && alive && !MissionOver) {
        // Set by the network branch below while the player was dead outdoors; the first outdoor
        // frame alive again restores the chosen mode, once.
        if (g.deathCamera) {
            SetCamera(p, g.chosenCamMode);
            g.deathCamera = 0;
        } else if (NetGame && (g.netOptions & 0x40) && (g.camTarget != p || g.camMode != 0)) {
            SetCamera(p, 0);
        }
    } else if (!indoors && NetGame) {
        if (g.camTarget != p || g.camMode != 1) SetCamera(p, 1);
        // The yaw wraps after 2048 counts (2048 << 21 is 2^32); the unsigned shift keeps that wrap
        // well defined.
        g.camYawOffset = (int32_t)((uint32_t)g.netUpdateCount << 21);
        g.deathCamera = 1;
    }
    // 4-5
    const int scoped = LocalPlayer.zoomLevel > 0 && LocalPlayer.scopeOn;
    const int sighted = 0;
    const int binoculars = LocalPlayer.binocularsOn != 0;
    const int drawWeapon = g.camTarget == p && g.camMode == 0 && !scoped && !sighted && !binoculars;
    // 6-8
    ViewParams v {};
    v.camera = p->place;
    v.screenWidth = 640;
    v.screenHeight = 480;
    v.right = 639;
    v.bottom = 479;
    const int32_t shake = LocalPlayer.hitShake;
    // Only the view's copy of the place is moved. A shake of 8 gives a = 2, so y moves by cos(4) *
    // 2 = -1.3, cut to -1; a shake of 1 to 3 gives a = 0 and no movement.
    if (shake) {
        const int32_t a = shake >> 2;
        v.camera.x += (int32_t)(std::sin(shake * 2.0 / 3.0) * a);
        v.camera.y += (int32_t)(std::cos(shake * 0.5) * a);
        v.camera.z += (int32_t)(std::sin(shake * 5.0 / 14.0) * a);
    }
    if (binoculars) {
        // Picked once each time the binoculars go up; the else branch arms it again.
        if (!g.binocularOffsetSet) {
            g.binocularOffsetSet = 1;
            Pass("player_PickBinocularOffset");
        }
        v.fov = 0x140000;
    } else {
        g.binocularOffsetSet = 0;
        v.fov = scoped ? (int32_t)(g.envFov / (LocalPlayer.zoomLevel > 0 ? LocalPlayer.zoomLevel : 1)) : g.envFov;
    }
    // 11: night vision
    const int night = LocalPlayer.nightVision != 0 && g.camMode == 0;
    if (night) Pass("viewfx_NightVisionPass");
    g.lastNightVision = LocalPlayer.nightVision;
    // 12-14
    world_BuildViewFrustum(&g.frustum, &v);
    if (drawTerrain) Pass("polytrn_RenderView");
    Pass("ghw_BeginScene");
    if (night) {
        Pass("viewfx_DrawNightVision");
        if (!HudHidden) Pass("hud_Draw");
    } else {
        Pass("ghw_Clear");
        if (MapViewMode == 2) goto map;
        if (drawSky) Pass("polytrn_SetViewAndDrawSky");
        if (drawWeapon) Pass("player_DrawWeaponView");
        if (drawTerrain) Pass("polytrn_DrawTerrain");
        Pass("render_World");
        if (binoculars) Pass("viewfx_DrawBinocularMask");
        else if (scoped) Pass("viewfx_DrawScopeMask");
        if (NetGame) Pass("hud_DrawNetMessages");
        if (NetGame && !alive) {
            Pass("game_DrawDeathOverlay");
        } else if (g.camMode == 0 && alive && !HudHidden) {
            Pass("hud_Draw");
        }
        Pass("render_DrawNameTags");
    }
    // 17: tints
    if (g.whiteFlash) svclog_Add("render_ScreenTint %08X 2", ((uint32_t)g.whiteFlash << 24) | 0xFFFFFFu);
    // Takes half the flash off the two lowest bytes, green and blue, which leaves red: 128 gives
    // FFFFBFBF. Halving keeps a flash of up to 255 from borrowing out of a byte.
    if (LocalPlayer.hitFlash && g.camMode != 3)
        svclog_Add("render_ScreenTint %08X 0", 0xFFFFFFFFu - (uint32_t)(LocalPlayer.hitFlash >> 1) * 0x101u);
    if (g.blueTint) svclog_Add("render_ScreenTint %08X 0", 0xFFFFFFFFu - (uint32_t)(g.blueTint >> 1) * 0x10100u);
map:
    // 18
    if (MapViewMode != 0) {
        // A dead player gets no map, and the mode runs out by itself: 1 becomes 2 in this frame,
        // then 3 and so 0 in the next.
        if (alive) {
            Pass("cmap_DrawMapView");
        } else if (++MapViewMode > 2) {
            MapViewMode = 0;
        }
    }
    // 19-23
    Pass("ovr_DrawAll");
    Pass("ghw_Present");
    // A frame that returned early leaves firstFrame set, so the resync waits for the first frame
    // really drawn.
    if (g.firstFrame) {
        RenderResync = 1;
        g.firstFrame = 0;
    }
}
