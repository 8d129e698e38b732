/*
 * Draws and presents each frame of the running mission from the local player's state.
 * game_DrawFrame picks the camera and its field of view, renders the offscreen pictures (night
 * vision, scope, a cinematic's second camera), and only then builds GameFrame.frustum for the main
 * scene and draws that between begin and end of scene. The view effects reach back through hooks
 * into PrepareZoomScene and DrawZoomScene, which share that one frustum, so every offscreen view
 * has to be finished before the main one is set up. The class roster and the death overlay are
 * laid out in fixed screen coordinates and draw through the GameFrameDrawing table.
 */
#include "game/gameframe.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/ai.h"
#include "ai/ainode.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/mathrender.h"
#include "core/str.h"
#include "game/bms.h"
#include "game/screenshot.h"
#include "game/textbox.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/menumusic.h"
#include "frontend/menus.h"
#include "frontend/profile.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/gtarget.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/keyhelp.h"
#include "hud/mapview.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mission/cine.h"
#include "mission/mission.h"
#include "mission/dlg.h"
#include "mission/save.h"
#include "mission/script/wac.h"
#include "mp/client.h"
#include "mp/gamelimits.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "render/drawqueue.h"
#include "render/face.h"
#include "render/objlod.h"
#include "render/render.h"
#include "render/sky.h"
#include "render/view.h"
#include "soldiers/command.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "soldiers/weaponview.h"
#include "terrain/decal.h"
#include "terrain/env.h"
#include "render/lightsel.h"
#include "render/water.h"
#include "terrain/particles/particle.h"
#include "game/viewcmds.h"
#include "terrain/skylayer.h"
#include "terrain/snap.h"
#include "terrain/trndraw.h"
#include "terrain/viewfx.h"
#include "weapons/mountrec.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/spawnarea.h"

GameFrame_t GameFrame;
int32_t HudHidden;
GameFrameDrawing_t GameFrameDrawing = { draw2d_Text, game_DrawTextBox, hud_Draw };

namespace {

const int32_t BINOCULAR_FOV = 0x140000; // 20 degrees
const int32_t MEDIC_REQUEST_COMMAND = 216; // "MedicReq"
const uint32_t WHITE = 0xFFFFFF;

enum
{
    ALIGN_LEFT = 0,
    ALIGN_CENTRE = 2,
};

// The second HUD font is the bold face of labels, the fourth the large one.
HudFont* LabelFont()
{
    return &HudFonts[1];
}

HudFont* LargeFont()
{
    return &HudFonts[3];
}

void Text(int32_t x, int32_t y, const char* text, HudFont* font, uint32_t colour, int alignment)
{
    if (GameFrameDrawing.text) GameFrameDrawing.text(&Screen, x, y, 0, text, font, colour, alignment);
}

void Box(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* title)
{
    if (GameFrameDrawing.box) GameFrameDrawing.box(&Screen, left, top, right, bottom, title, 255);
}

// Deathmatch, king of the hill and free-for-all have no classes or teams to
// respawn with.
bool FreeForAll(int32_t gameType)
{
    return gameType == 0 || gameType == 4 || gameType == 9;
}

// The mount the body rides or mans, if any.
const MountRecord* Mount(const Dcb* body)
{
    // The seat is cast without a check, so it must hold a MountRecord or null; callers test the
    // result for null.
    return static_cast<const MountRecord*>(body->seat);
}

void SetViewAndCamera(const ViewFrustum& f)
{
    // The frustum's right and bottom edges are inclusive, hence the added 1: edges 0 and 1023 make
    // a viewport 1024 wide.
    render_SetViewport(f.left, f.top, f.right - f.left + 1, f.bottom - f.top + 1);
    // The field of view is held in 16.16 degrees, so 0x140000 becomes 20.0 here.
    render_SetCamera(&f.renderView, (float)f.fov * (1.0f / 65536.0f));
}

// Which object the follow camera tracks and how.
void ChooseCamera(Dcb* p)
{
    FollowCam_t& cam = FollowCamState;
    const bool indoors = (p->flags & DCB_INDOORS) != 0;
    const bool alive = !(p->flags & DCB_NOT_ALIVE);
    if (indoors) {
        // Indoors a living player's camera is left as it stands; only a dead one is changed to
        // circling.
        if (!alive) trackcam_SetTarget(p, TRACKCAM_CIRCLE);
    } else if (alive && !MissionOver) {
        // deathCamera is raised by the circling branch below. It makes the first frame after the
        // player is alive again restore the chosen camera mode, once, and is then cleared.
        if (LocalPlayer.deathCamera) {
            trackcam_SetTarget(p, LocalPlayer.chosenCamMode);
            LocalPlayer.deathCamera = 0;
        } else if (NetGame && (GameOptionFlags & 0x40)
            && (cam.target != p || cam.mode != TRACKCAM_OWN_VIEW)) {
            trackcam_SetTarget(p, TRACKCAM_OWN_VIEW);
        }
    } else if (NetGame || GameResultCode == 2) {
        // A living player gets here too once the mission is over. In single player the camera
        // circles only with result code 2; otherwise it stays where it was.
        if (cam.target != p || cam.mode != TRACKCAM_CIRCLE) trackcam_SetTarget(p, TRACKCAM_CIRCLE);
        // A full turn is 2 to the 32nd, so 512 updates give 0x40000000, a quarter turn. The shift
        // is done unsigned so that high bits drop off and the angle simply wraps.
        cam.yawOffset = (BinAngle)((uint32_t)NetStatsUpdateCount << 21); // one turn every 2048 updates
        LocalPlayer.deathCamera = 1;
    }
}

// Field of view and aim of the view.
void AimView(ViewParams& v, const Dcb* p, bool scoped, bool sighted)
{
    // Binoculars outrank the sights and the sights outrank the scope. Each path sets v.fov, which
    // the cinematic step in game_DrawFrame later takes as its input.
    GameFrame_t& g = GameFrame;
    if (LocalPlayer.binocularsOn) {
        // The flag holds the offset steady while the binoculars stay up; without it a new random
        // offset each frame would make the view jump.
        if (!g.binocularOffsetSet) {
            g.binocularOffsetSet = 1;
            player_RandomShake(); // the binocular aim offset, once per use
        }
        v.camera.yaw += (BinAngle)LocalPlayer.randomShake[0];
        v.camera.pitch += (BinAngle)LocalPlayer.randomShake[1];
        v.fov = BINOCULAR_FOV;
        return;
    }
    // Lowering the binoculars clears the flag, so the next use draws a fresh offset.
    g.binocularOffsetSet = 0;
    const MountRecord* mount = Mount(p);
    if (sighted) {
        v.fov = (int32_t)(EnvSettings.fov * 0.8);
        // With the sights the mount's pitch offset counts only if the mount's type carries
        // sightPitchMark; with a scope it counts for every mount.
        if (mount && mount->type && mount->type->sightPitchMark) v.camera.pitch -= mount->pitchOffset;
    } else if (scoped) {
        int32_t z = 1;
        player_GetZoomLevel(&z, nullptr);
        // A weapon without magnification answers 0; the view stays unzoomed
        // rather than dividing by it.
        if (z < 1) z = 1;
        // The 16.16 angle is divided by a whole zoom step: 80 degrees (0x500000) at zoom 4 gives
        // 20 degrees (0x140000).
        v.fov = EnvSettings.fov / z;
        if (mount) v.camera.pitch -= mount->pitchOffset;
    } else {
        v.fov = EnvSettings.fov;
    }
}

// The night-vision view's scene, drawn by viewfx into its zoom target: the
// main frustum is built for that view (the frame builds its own again after).
void ScaledViewAndCamera(const ViewFrustum& f, float aspectFactor)
{
    render_SetViewport(f.left, f.top, f.right - f.left + 1, f.bottom - f.top + 1);
    render_SetCameraScaled(&f.renderView, (float)f.fov * (1.0f / 65536.0f), 1.0f, aspectFactor);
}

void PrepareZoomScene(const ViewParams* view, float detail)
{
    GameFrame_t& g = GameFrame;
    // Overwrites the shared frustum, which DrawZoomScene then reads. The two calls belong
    // together, with no other view built in between.
    world_BuildViewFrustum(&g.frustum, view);
    SetViewAndCamera(g.frustum);
    if (LocalIndoorBits & 0x2) return;
    TerrainView t;
    polytrn_MakeView(&t, detail);
    t.depthLimit = 4;
    polytrn_CollectView(&t);
}

void DrawZoomScene(const ViewParams* view, float aspectFactor, int32_t weapon, int32_t sightOverlay)
{
    // Relies on the frustum PrepareZoomScene left behind and must run inside a begun scene. The
    // view argument serves only to size the sight overlay.
    GameFrame_t& g = GameFrame;
    ghw_SetFogMode(0);
    render_SetFog(0.5f, (float)EnvSettings.fogDistance / 65536.0f, EnvSettings.fogType);
    if (!(LocalIndoorBits & 0x4)) polytrn_SetViewAndDrawSkyScaled(1, 1.0f, aspectFactor);
    if (weapon) player_RenderWeaponModel(aspectFactor);
    ghw_SetFogMode(0);
    // Viewport and camera are set again after the sky and the weapon, and once more after the
    // terrain, so each pass starts from this view's own values whatever the previous one left set.
    ScaledViewAndCamera(g.frustum, aspectFactor);
    gmat_Select(ghw_GetStdMaterial(1), 0);
    if (!(LocalIndoorBits & 0x2)) polytrn_DrawView(0);
    ScaledViewAndCamera(g.frustum, aspectFactor);
    // Half the main view's particle density
    const int32_t d = std::clamp(GameSettings.particle_density, 0, 2);
    // Density settings 2, 1 and 0 give 0.5, 0.25 and 0.125 here, against 1.0, 0.5 and 0.25 in the
    // main view.
    part_SetDensity((float)((0x10000 >> (2 - d)) / 131072.0));
    render_World(&g.frustum, 0);
    ainode_DebugDraw();
    if (sightOverlay) {
        // The overlay is laid out by Screen's size, so Screen takes the target's dimensions for
        // this one call. The whole struct is saved because resetting the clip changes it as well.
        const Screen2D saved = Screen;
        Screen.width = view->screenWidth;
        Screen.height = view->screenHeight;
        draw2d_ResetClip(&Screen);
        player_DrawScopeOverlay();
        Screen = saved;
    }
}

int32_t BinocularsOn()
{
    return LocalPlayer.binocularsOn;
}

int32_t ZoomLevel()
{
    // Hands on the weapon's answer unclamped, so it can be 0 for a weapon without magnification;
    // SnapViewOf raises that to 1 itself.
    int32_t z = 1;
    player_GetZoomLevel(&z, nullptr);
    return z;
}

// The save-slot picture's view: the follow camera, with the binoculars' aim
// offset as the frame adds it.
int32_t SnapViewOf(SnapView* out)
{
    const FollowCam_t& cam = FollowCamState;
    const Dcb* p = LocalPlayer.object;
    // Without a player object nothing is written to out, and the 0 tells the caller so.
    if (!p) return 0;
    out->camera = cam.place;
    out->ownView = cam.target == p && cam.mode == TRACKCAM_OWN_VIEW;
    out->binoculars = LocalPlayer.binocularsOn;
    out->nightVision = LocalPlayer.nightVision != 0 && cam.mode == TRACKCAM_OWN_VIEW;
    if (out->binoculars) {
        out->camera.yaw += (BinAngle)LocalPlayer.randomShake[0];
        out->camera.pitch += (BinAngle)LocalPlayer.randomShake[1];
    }
    // Both fields are written only while a zoom is active; otherwise they keep what the caller's
    // struct held.
    if (player_ZoomActive()) {
        out->scoped = player_ScopedZoom() != 0;
        out->sighted = player_SightedZoom() != 0;
    }
    const int32_t z = ZoomLevel();
    out->zoomLevel = z < 1 ? 1 : z;
    return 1;
}

void Tints(int32_t camMode)
{
    // Only the low byte of each strength counts, so a value of 256 draws nothing.
    const uint32_t w = (uint32_t)LocalPlayer.blastFlash & 0xFF;
    const uint32_t r = (uint32_t)LocalPlayer.hitFlash & 0xFF;
    const uint32_t b = (uint32_t)LocalPlayer.screenTint & 0xFF;
    // The strength becomes the alpha of a white quad: 0x80 gives 0x80FFFFFF.
    if (w) render_DrawTintQuad(&Screen, 0, 0, (w << 24) | 0xFFFFFFu, 2);
    // Takes half the strength from green and blue, leaving red: 255 gives 127 * 0x101 = 0x7F7F,
    // hence the colour 0xFFFF8080. The camera behind the player shows no hit flash.
    if (r && camMode != TRACKCAM_BEHIND) render_DrawTintQuad(&Screen, 0, 0, 0xFFFFFFFFu - (r >> 1) * 0x101u, 0);
    // The same sum one byte higher lowers red and green instead, so full strength gives
    // 0xFF8080FF, a blue tint.
    if (b) render_DrawTintQuad(&Screen, 0, 0, 0xFFFFFFFFu - (b >> 1) * 0x10100u, 0);
    sky_DrawGlare();
}

// A black line round the edge of the screen.
void ScreenBorder()
{
    gmat_Select(ghw_GetStdMaterial(1), 0x300000);
    ghw_SetDrawColor(0);
    ghw_SetDrawDepth(0.9f);
    const int32_t w = Screen.width, h = Screen.height;
    gdraw_MoveToXY(0, 0);
    gdraw_LineToXY(w - 1, 0);
    gdraw_LineToXY(w - 1, h - 1);
    gdraw_LineToXY(0, h - 1);
    gdraw_LineToXY(0, 0);
}

} // namespace

void game_InstallViewfxHooks()
{
    ViewfxHook.prepareZoomScene = PrepareZoomScene;
    ViewfxHook.drawZoomScene = DrawZoomScene;
    ViewfxHook.binocularsOn = BinocularsOn;
    ViewfxHook.zoomLevel = ZoomLevel;
    SnapHook.view = SnapViewOf;
    SnapHook.drawScopeOverlay = player_DrawScopeOverlay;
    WaterHook.buildView = world_BuildViewFrustum;
}

void game_ClearView(uint32_t colour)
{
    ghw_SetClearColor(colour);
    // The bit pattern is exactly 1 minus 2 to the power of -15. CineSecondView clears its target
    // to the same depth.
    ghw_SetClearDepth(std::bit_cast<float>(0x3F7FFE00u)); // 0.99997 as the device takes it
    ghw_Clear(nullptr, 3);
}

// A cinematic's cross-fade: its second camera's view, small, into the
// cinematic's target; the cinematic's 2-D layer blends it over the picture.
static void CineSecondView()
{
    Orient camera {};
    GTarget* target = nullptr;
    if (!cine_SecondView(&camera, &target)) return;
    ViewParams v {};
    v.camera = camera;
    v.screenWidth = CINE_TARGET_WIDTH;
    v.screenHeight = CINE_TARGET_HEIGHT;
    v.right = CINE_TARGET_WIDTH - 1;
    v.bottom = CINE_TARGET_HEIGHT - 1;
    v.fov = cine_LookupFov();
    // Has to come before the target is selected and the scene begun, and before game_DrawFrame
    // builds its main frustum, which this call overwrites.
    PrepareZoomScene(&v, 0.5f);
    // A nonzero result means the target was not selected, so there is nothing to deselect on this
    // way out.
    if (gtarget_Select(target, EnvSettings.skyFog.current, std::bit_cast<float>(0x3F7FFE00u)) != 0) return;
    if (ghw_BeginScene() == 0) {
        DrawZoomScene(&v, 1.0f, 0, 0);
        ghw_EndScene();
    }
    // Runs even if the scene could not begin, because the target is already selected by then.
    gtarget_Deselect(target);
}

void game_DrawFrame()
{
    GameFrame_t& g = GameFrame;
    FollowCam_t& cam = FollowCamState;
    Dcb* p = LocalPlayer.object;
    if (ghw_CheckDevice() != 0 || !p || SaveLoadPending) return;
    const bool cinematic = mission_CineRunning() != 0;
    // Bit 0x2 of LocalIndoorBits keeps the terrain out of the picture and bit 0x4 the sky; the
    // zoom scene tests the same bits.
    const bool drawTerrain = !(LocalIndoorBits & 0x2);
    const bool drawSky = !(LocalIndoorBits & 0x4);
    if (PlayerStart.missionFlags & 0x10) LocalIndoorBits |= 0x2;
    ChooseCamera(p);
    const bool alive = !(p->flags & DCB_NOT_ALIVE);
    bool scoped = false, sighted = false;
    if (player_ZoomActive()) {
        scoped = player_ScopedZoom() != 0;
        sighted = player_SightedZoom() != 0;
    }
    const bool binoculars = LocalPlayer.binocularsOn != 0;
    // A cinematic's own camera shows no weapon, and no HUD whichever
    // camera it looks through.
    const bool drawWeapon = cam.target == p && cam.mode == TRACKCAM_OWN_VIEW && !scoped && !sighted && !binoculars
        && (!cinematic || cine_OwnViewShown());
    const bool drawHud = !HudHidden && !cinematic;
    // The speech of the radio voice follows its speaker: pan and fall-off.
    wac_UpdateRadio();
    env_ApplyToView();
    // Moves the camera that ChooseCamera has just set up. It must run before cam.place is copied
    // into the view, or the picture would lag a frame behind.
    trackcam_Update();
    ViewParams v {};
    v.camera = cam.place;
    v.screenWidth = Screen.width;
    v.screenHeight = Screen.height;
    v.left = Screen.clipX0;
    v.top = Screen.clipY0;
    v.right = Screen.clipX1;
    v.bottom = Screen.clipY1;
    // The shake's three waves, added to the 16.16 position as they are
    const int32_t shake = LocalPlayer.hitShake;
    if (shake) {
        // A quarter of the shake is the largest offset per axis: 0x10000 moves the camera by at
        // most a quarter of a unit. The shake value is also the phase, at a different rate for
        // each axis, so the camera wanders instead of sliding along one line, and comes to rest as
        // the shake falls to 0.
        const int32_t a = shake >> 2;
        v.camera.x += (int32_t)(std::sin(shake * 2.0 / 3.0) * a);
        v.camera.y += (int32_t)(std::cos(shake * 0.5) * a);
        v.camera.z += (int32_t)(std::sin(shake * 5.0 / 14.0) * a);
    }
    AimView(v, p, scoped, sighted);
    if (cinematic) {
        // A copy is needed because v.camera is the output of the next call while the player's own
        // view is its input.
        const Orient own = v.camera;
        cine_ViewOrient(&v.camera, own);
        // Starts from the angle AimView chose, so it has to follow that call.
        v.fov = mission_CineEndCheck(v.fov);
    }
    // The whole units of the 16.16 fog distance plus one, so the far plane lies beyond the fog's
    // end: 500.5 units give 501.
    render_SetFarPlane((float)((EnvSettings.fogDistance >> 16) + 1));
    render_SetNearPlane(0.2f);
    TerrainEnvCubeFace = game_EnvCubeFace;
    polytrn_PrePass(drawTerrain ? 1 : 0);
    model_FaceRenderAll();
    // Night vision renders into its targets before the scene
    const bool night = LocalPlayer.nightVision != 0 && cam.mode == TRACKCAM_OWN_VIEW;
    // Nonzero only on the frame where the mode differs from the one stored at the end of this
    // block.
    const int32_t changed = LocalPlayer.nightVision != g.lastNightVision;
    if (night) {
        if (binoculars)
            viewfx_RenderNightView(&v.camera, changed, 0);
        else if (scoped)
            viewfx_RenderNightScopeView(&v.camera, changed);
        else if (sighted)
            viewfx_RenderNightSightView(&v.camera, changed);
        else
            viewfx_RenderNightView(&v.camera, changed, 1);
    } else if (scoped) {
        viewfx_RenderScopeView(&v.camera);
    }
    g.lastNightVision = LocalPlayer.nightVision;
    if (cinematic) CineSecondView();
    // The night, scope and cinematic pictures may have left their own view in the shared frustum.
    // An offscreen view added after this point would spoil the main scene.
    world_BuildViewFrustum(&g.frustum, &v);
    SetViewAndCamera(g.frustum);
    {
        if (drawTerrain) polytrn_RenderView(scoped);
        // Leaving here presents nothing and keeps firstFrame set, so the resync still follows the
        // first frame that is really shown.
        if (ghw_BeginScene() != 0) return;
        tex_ResetFogMode();
        draw2d_ResetClip(&Screen);
        scar_BeginFrame();
        light_PublishSwitches();
        light_UploadAll();
        light_DisableAll();
        bool tints = true;
        if (night) {
            game_ClearView(0);
            render_LightingOff();
            // The same order of choice as in the rendering step above, so the picture composed is
            // the one filled this frame.
            if (binoculars) {
                viewfx_ComposeNightVision();
                viewfx_DrawBinocularOverlay();
            } else if (scoped) {
                viewfx_ComposeNightScope();
            } else if (sighted) {
                viewfx_ComposeNightSight();
            } else {
                viewfx_ComposeNightVision();
            }
            if (drawHud) {
                if (GameFrameDrawing.hud) GameFrameDrawing.hud();
                ai_DrawDebugOverlay();
            }
        } else {
            // The map alone skips the world and the tints
            game_ClearView(EnvSettings.skyFog.current);
            if (MapViewMode == 2) {
                tints = false;
            } else {
                if (drawSky) polytrn_SetViewAndDrawSky(1);
                // Behind the menus the view has no gun in hand.
                if (drawWeapon && !BmsActive) player_DrawWeaponView();
                if (drawTerrain) polytrn_DrawView(scoped || binoculars ? 1 : 0);
                // The weapon and terrain passes come before this, so the main camera is put back
                // for the world's objects.
                SetViewAndCamera(g.frustum);
                const int32_t d = std::clamp(GameSettings.particle_density, 0, 2);
                part_SetDensity((float)((0x10000 >> (2 - d)) / 65536.0));
                render_World(&g.frustum, 0);
                ainode_DebugDraw();
                render_LightingOff();
                if (binoculars)
                    viewfx_DrawBinocularOverlay();
                else if (sighted)
                    player_DrawScopeOverlay();
                else if (scoped)
                    viewfx_DrawScopeRing();
                if (NetGame) hud_DrawMessageLines();
                // In a network game the death overlay takes the HUD's place. The HUD itself needs
                // a living player seen through his own eyes; other cameras get just the AI debug
                // overlay.
                if (NetGame && !alive) {
                    game_DrawDeathOverlay();
                    if (drawHud) ai_DrawDebugOverlay();
                } else if (cam.mode == TRACKCAM_OWN_VIEW && alive) {
                    if (drawHud) {
                        if (GameFrameDrawing.hud) GameFrameDrawing.hud();
                        ai_DrawDebugOverlay();
                    }
                } else if (drawHud) {
                    ai_DrawDebugOverlay();
                }
                render_DrawLabels(&g.frustum);
            }
        }
        if (tints && !cinematic) Tints(cam.mode);
        // A dead player's open map closes within two frames
        if (MapViewMode != 0 && !cinematic) {
            if (alive) {
                render_LightingOff();
                hud_DrawFullMap();
            } else if (++MapViewMode > 2) {
                // A map in mode 1 goes to 2 on the first frame after death, reaches 3 on the next
                // and is reset to 0 here; one already in mode 2 closes at once.
                MapViewMode = 0;
            }
        }
    }
    // A captured run saves every frame it draws.
    if (FixedFrameMode && (CaptureSwitches & 2)) game_SaveScreenshot();
    client_DrawPacketCounters();
    client_DrawNetIcon();
    ScreenBorder();
    tex_ResetDrawCounters();
    mission_CineOverlay();
    light_StepTypes();
    ovr_DrawAll(&Screen);
    if (menus_IngameMenuIsOpen()) {
        if (WeaponDialogOpen) {
            Box(256, 64, 768, 704, text_GameString("Overlays", "ZEDEDUV_WNDTITLE_LOADOUT"));
            if (NetGame) game_DrawClassRoster();
        }
        menus_DrawIngameMenu();
    } else if (BmsActive) {
        // The menus over their background mission: this is the front-end
        // frame, and its drawn hook sees the finished menu picture.
        frontend_RenderOverlay();
        if (frontend_FrameDrawnHook) frontend_FrameDrawnHook();
    }
    // The time the first frame took is not simulated
    ghw_EndScene();
    ghw_Present();
    if (g.firstFrame) {
        // Set after the present, so the whole cost of the first frame already lies behind the
        // resync.
        RenderResync = 1;
        g.firstFrame = 0;
    }
}

void game_DrawClassRoster()
{
    if (FreeForAll(NetGameType)) return;
    static const char* const titles[] = { "strcli05", "strcli06", "strcli17", "strcli18" };
    const Dcb* p = LocalPlayer.object;
    const int side = p ? p->side : 0;
    // Sides 1 to 4 index the titles from 0. Any other side, or no player object, leaves the title
    // empty.
    const char* title = side >= 1 && side <= 4 ? text_GameString("client", titles[side - 1]) : "";
    Box(24, 64, 240, 704, title);
    static const struct
    {
        int32_t charClass;
        const char* heading;
    } classes[] = {
        { 5, "STROVR_CQB" },
        { 6, "STROVR_MEDIC" },
        { 7, "STROVR_SNIPER" },
        { 8, "STROVR_GUNNER" },
    };
    // Keeps the loop inside the fixed entries array whatever count the list reports.
    const int32_t count = std::clamp(ClientPlayerList.count, 0, (int32_t)CLIENT_PLAYER_LIST);
    int32_t y = 96;
    // One pass over the whole list per class, so players come out grouped. With one player in the
    // first class its heading is at 96, the name at 114 and the next heading at 140; an empty
    // class still shows its heading.
    for (const auto& c : classes) {
        Text(64, y, text_GameString("Overlays", c.heading), LabelFont(), 0xFFFFFFA0u, ALIGN_LEFT);
        y += 18;
        for (int32_t i = 0; i < count; i++) {
            const PlayerListEntry* rec = ClientPlayerList.entries[i].record;
            if (!rec || !rec->inUse || !rec->person) continue;
            const Dcb* person = rec->person;
            if ((person->flags & DCB_INACTIVE) || person->char_class != c.charClass) continue;
            char name[sizeof person->name + 1]; // a full name has no terminator
            str_CopyN(name, sizeof name, person->name, sizeof person->name);
            Text(64, y, name, LabelFont(), 0xFF00FF00u, ALIGN_LEFT);
            y += 16;
        }
        y += 10;
    }
}

namespace {

// A timer's label and value centred at x = 920; nothing while it is 0.
bool Timer(int32_t value, const char* key, int32_t labelY)
{
    // The result tells the caller whether the timer was shown, which decides on the medic hint.
    if (value == 0) return false;
    Text(920, labelY, text_GameString("Overlays", key), LabelFont(), WHITE, ALIGN_CENTRE);
    char digits[16];
    str_Format(digits, sizeof digits, "%i", (int)value);
    Text(920, labelY + 20, digits, LargeFont(), WHITE, ALIGN_CENTRE);
    return true;
}

void MedicHint()
{
    const CommandRow* row = cmd_Row(MEDIC_REQUEST_COMMAND);
    char line[256];
    // A binding on any one device is enough to name it; with no row or no binding the other text
    // is used.
    if (row && (row->key || row->mouseTrigger || row->joyButton)) {
        char binding[64];
        keyhelp_BindingText(row, binding, sizeof binding);
        // The text comes from the table: it is only a format for one text.
        text_FormatData(line, sizeof line, text_GameString("Overlays", "ZEDEDUV_CALLMEDIC"), "s", binding);
    } else {
        str_Copy(line, sizeof line, text_GameString("Overlays", "ZEDEDUV_CALLMEDIC_NOKEY"));
    }
    Text(920, 460, line, LabelFont(), WHITE, ALIGN_CENTRE);
}

// The map zooms out from the body to the whole spawn area between
// 60 and 120 updates after death.
void SpawnAreaMap(const Dcb* p, int32_t e)
{
    // Held in 64 bits because the margin and the sums of two edges below could overflow 32-bit map
    // coordinates.
    const int64_t px = p->place.x, py = p->place.y;
    int32_t bx0, by0, bx1, by1;
    int64_t x0 = px, y0 = py, x1 = px, y1 = py;
    // Zero means bounds were found. Otherwise the box stays a point at the body and gets its size
    // from the margin alone.
    if (world_SpawnBounds(&bx0, &by0, &bx1, &by1) == 0) {
        x0 = bx0;
        y0 = by0;
        x1 = bx1;
        y1 = by1;
    }
    const int64_t margin = 0x140000; // 20 units round the body
    // Widens the box so that the body is always inside: for a body at 100 and an area from 200 to
    // 300 units, x runs from 80 to 300.
    x0 = std::min(x0, px - margin);
    y0 = std::min(y0, py - margin);
    x1 = std::max(x1, px + margin);
    y1 = std::max(y1, py + margin);
    const int64_t hw = (x1 - x0) >> 1, hh = (y1 - y0) >> 1;
    const int64_t cx = (x1 + x0) >> 1, cy = (y1 + y0) >> 1;
    // Runs from 0 at 60 updates through 0.5 at 90 to 1 at 120, and stays there.
    const float t = std::clamp((float)(e - 60) / 60.0f, 0.0f, 1.0f);
    // The weight of the body's position in the map's centre, falling from 1 to 0 along a cosine;
    // at t = 0.5 it is still about 0.71.
    const double c = std::cos(t * M_PI / 2);
    // The share of the box's half size that is shown: 0, then 0.375 at t = 0.5, then 1. It grows
    // slowly at first, while the centre is still near the body.
    const double s = (t + t * t) / 2.0;
    const double X = (1 - c) * (double)cx + c * (double)px;
    const double Y = (1 - c) * (double)cy + c * (double)py;
    // The constant is 16 units in 16.16, so the map starts 16 units each way round the body rather
    // than at zero size. In the example above the half width of 110 ends as 126 round a centre of
    // 190.
    const double rx = s * (double)hw + 1048576.0, ry = s * (double)hh + 1048576.0;
    hud_DrawRespawnMap(math_TruncSat(X - rx), math_TruncSat(Y - ry), math_TruncSat(X + rx), math_TruncSat(Y + ry));
}

} // namespace

void game_DrawDeathOverlay()
{
    if (MissionOver) return;
    const Dcb* p = LocalPlayer.object;
    Box(820, 96, 1020, 720, nullptr);
    Timer(client_GetPenaltyDelay(), "ZEDEDUV_PENALTYTIMER", 160);
    Timer(client_GetRespawnDelay(), "ZEDEDUV_PSPRESPAWN", 260);
    // The word after the class hides the medic's timer and hint.
    if (p && p->work6[0] == 0 && Timer(client_GetMedicDelay(), "ZEDEDUV_MEDICTIMER", 360)) MedicHint();
    // With no spawn points to show in these game types, the respawn prompt appears at once,
    // without the map or the 60-update wait.
    if (FreeForAll(NetGameType) && !world_HasSpawnPoints()) {
        Box(252, 640, 772, 710, nullptr);
        Text(512, 660, text_GameString("Overlays", "ZEDEDUV_RESPAWN"), LargeFont(), 0xFF00, ALIGN_CENTRE);
        return;
    }
    const int32_t e = CommandTick - LocalPlayer.deathUpdate;
    // Also guards the null player, whose position and side are read below.
    if (e < 60 || !p) return;
    Box(212, 96, 812, 740, nullptr);
    SpawnAreaMap(p, e);
    Text(512, 632, text_GameString("Overlays", "ZEDEDUV_RESPAWN"), LargeFont(), WHITE, ALIGN_CENTRE);
    if (world_HasSpawnPoints()) {
        const char* key = p->side == 1 ? "ZEDEDUV_RESPAWNBLUE"
            : p->side == 2             ? "ZEDEDUV_RESPAWNRED"
                                       : nullptr;
        // Only sides 1 and 2 have a line of their own; the rest show just the general prompt.
        if (key) Text(512, 672, text_GameString("Overlays", key), LargeFont(), WHITE, ALIGN_CENTRE);
    }
}
