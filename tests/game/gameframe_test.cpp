// The game frame's pass order for the views a player meets (first person,
// dead in a network game, binoculars, the map alone, a cinematic, the scoped
// and sighted views, night vision), its screen tints and failure cases, and
// the two overlays it draws: the load-out window's class roster and the
// death overlay.
#include "game/gameframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/menus.h"
#include "frontend/profile.h"
#include "game/textbox.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "hud/cmap.h"
#include "hud/hud.h"
#include "hud/keyhelp.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mission/cine.h"
#include "mission/cineevent.h"
#include "mission/dlg.h"
#include "mission/mission.h"
#include "mission/save.h"
#include "mp/client.h"
#include "mp/gamelimits.h"
#include "mp/server.h"
#include "render/drawqueue.h"
#include "render/lightsel.h"
#include "render/models/ctrlreg.h"
#include "render/render.h"
#include "render/shadow.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/water.h"
#include "soldiers/command.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/testfs.h"
#include "terrain/mapview.h"
#include "terrain/decal.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "terrain/trndraw.h"
#include "terrain/viewfx.h"
#include "weapons/mountrec.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/spawnarea.h"

namespace {

typedef std::vector<std::string> Lines;

// The overlays' texts and boxes go to the service log, in order with the
// passes: "text x y font colour alignment text", "box l t r b title".
int RecordText(
    Screen2D*, int32_t x, int32_t y, int32_t, const char* text, HudFont* font, uint32_t colour, int align)
{
    svclog_Add("text %d %d f%d %08X a%d %s", x, y, (int)(font - HudFonts), colour, align, text);
    return 0;
}

void RecordBox(Screen2D*, int32_t l, int32_t t, int32_t r, int32_t b, const char* title, uint32_t)
{
    svclog_Add("box %d %d %d %d %s", l, t, r, b, title ? title : "-");
}

// The HUD's place in the pass order.
int RecordHud()
{
    svclog_Add("hud_Draw");
    return 1;
}

class GameFrameTest : public ::testing::Test
{
protected:
    Dcb* body = nullptr;
    HWND window = nullptr;
    WeaponType weapon {};
    WeaponSlot slot {};
    MountType mountType {};
    MountRecord mount {};

    void SetUp() override
    {
        math_InitSinTable();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        ghw_EndScene(); // the frame begins its own scene
        TerrainSel = TerrainSelection {};
        gfxtest_LogDeviceCalls({ D3DOP_BeginScene, D3DOP_Present, D3DOP_Clear, D3DOP_SetViewport,
            D3DOP_SetTransform, D3DOP_SetRenderState });
        Screen = Screen2D { 640, 480, 0, 0, 639, 479 };
        ASSERT_EQ(dcb_AllocPools(), 0);
        objw_Reset();
        body = &OItems[0];
        *body = Dcb {};
        body->place = Orient { 10 << 16, 20 << 16, 2 << 16, 0x10000000u, 0, 0 };
        player_Reset();
        LocalPlayer.object = body;
        FollowCamState = FollowCam_t {};
        mission_ResetCamera(); // as mission start does
        GameFrame = GameFrame_t {};
        GameFrameDrawing = GameFrameDrawing_t { RecordText, RecordBox, RecordHud };
        MapViewMode = HudHidden = 0;
        NetGame = ServerHasPlayer = 0;
        MissionOver = 0;
        CommandTick = 0;
        LocalIndoorBits = 0;
        PlayerStart.missionFlags = 0;
        // A 90-degree view 1000 units deep, its fog already on the device.
        env_SetDefaults();
        EnvSettings.fov = 0x5A0000;
        EnvSettings.fogDistance = 1000 << 16;
        env_ApplyToView();
        part_Shutdown();
        part_CreateManager(); // the drawing density lives in the manager
        SaveLoadPending = 0;
        cine_Stop();
        game_InstallViewfxHooks();
        Viewfx.lastFov = Viewfx.lastFirstFrame = 0;
        GameResultCode = NetStatsUpdateCount = 0;
        GameOptionFlags = 0;
        NetGameType = 1;
        ClientWaits = ClientWaits_t {};
        ClientPlayerList = ClientPlayerList_t {};
        SpawnArea = SpawnArea_t {};
        IngameMenuOpen = WeaponDialogOpen = 0;
        GameSettings.particle_density = 2;
        GameSettings.shadow_quality = 0;
        LightSwitchByte = 0;
        RenderResync = 0;
        svclog_Clear();
    }
    void TearDown() override
    {
        GameFrameDrawing = GameFrameDrawing_t { draw2d_Text, game_DrawTextBox, hud_Draw };
        LocalPlayer.object = nullptr;
        FollowCamState = FollowCam_t {};
        NetGame = 0;
        NetGameType = 0;
        objw_Reset();
        dcb_FreePools();
        gfxtest_End();
    }
    static Lines Log()
    {
        Lines out;
        for (int i = 0; i < svclog_Count(); i++)
            out.push_back(svclog_Line(i));
        return out;
    }
    // The lines from the first that begins with `from` up to (not including)
    // the first after it that begins with `to`.
    static Lines Between(const std::string& from, const std::string& to)
    {
        Lines all = Log(), out;
        bool in = false;
        for (const std::string& l : all) {
            if (!in && l.rfind(from, 0) == 0)
                in = true;
            else if (in && l.rfind(to, 0) == 0)
                break;
            if (in) out.push_back(l);
        }
        return out;
    }
    // The body's current weapon: the flags, with its scope on at zoom 4 of 8.
    void Weapon(uint32_t flags)
    {
        weapon.flags = flags;
        weapon.scope_max_mag = 8;
        slot.type = &weapon;
        slot.zoomLevel = 4;
        objw_Of(body)->currentSlot = &slot;
        LocalPlayer.scopeOn = 1;
    }
    void Mounted(BinAngle pitchOffset, int32_t mark)
    {
        mountType.sightPitchMark = mark;
        mount.pitchOffset = pitchOffset;
        mount.type = &mountType;
        body->seat = &mount;
    }
};

// The passes every frame makes before its camera is placed, and after the
// scene's content (common overlays to the present).
// The terrain pre-pass (its shadow pass writes no line) before the faces.
const Lines kBefore = {};
const Lines kPrePass = {};
// The scene's start up to the sky, and the world's passes after the weapon
// and the terrain.
// The terrain's selection composes its tile textures before the scene and
// gives the screen's viewport back (the second "SetViewport"); the sky pass
// sets the view's viewport and camera again (the last two).
const Lines kSceneStart = { "SetViewport 0 0 640 480", "SetTransform PROJECTION",
    "SetViewport 0 0 640 480", "ghw_BeginScene", "scar_BeginFrame", "ghw_Clear 00000000",
    "SetViewport 0 0 640 480", "SetTransform PROJECTION" };
// The world of an empty view: its passes with nothing in the lists.
const Lines kWorld = { "SetViewport 0 0 640 480", "SetTransform PROJECTION", "scar_DrawDecals",
    "SetRenderState LIGHTING 0", "ainode_DebugDraw", "SetRenderState LIGHTING 0" };
// The connection icon between the counters and the fade draws without a
// log line (nothing to draw here: no network game).
const Lines kAfter = { "client_DrawPacketCounters", "ghw_Present" };

// The colours of the full-screen tint quads drawn since mark.
std::vector<uint32_t> TintColours(size_t mark)
{
    std::vector<uint32_t> out;
    for (const CapturedDraw& d : capture_Since(mark))
        if (d.type == D3DPT_TRIANGLESTRIP && d.vertices.size() == 4 && d.vertices[0].x == 0.0f
            && d.vertices[3].x == 640.0f && d.vertices[3].y == 480.0f)
            out.push_back(d.vertices[0].diffuse);
    return out;
}

Lines Join(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(GameFrameTest, FirstPersonDrawsTheWholeSceneInOrder)
{
    GameFrame.firstFrame = 1;
    game_DrawFrame();
    const Lines expected = Join({ kBefore, kPrePass, kSceneStart, kWorld,
        { "hud_Draw", "ai_DrawDebugOverlay" }, kAfter });
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(RenderResync, 1) << "the first frame's time is not simulated";
    EXPECT_EQ(GameFrame.firstFrame, 0);
    EXPECT_EQ(GameFrame.frustum.fov, 0x5A0000);
    EXPECT_EQ(GameFrame.frustum.camera.yaw, body->place.yaw);
    // The device holds the view: 90 degrees across 640 x 480 is an x scale of
    // 1 and a y scale of 640 / 480; near 0.2 and far (fog 1000) + 1 = 1001.
    D3DMATRIX proj;
    ASSERT_EQ(ghw_GetDevice()->GetTransform(D3DTS_PROJECTION, &proj), D3D_OK);
    EXPECT_NEAR(proj.m[0][0], 1.0, 1e-6);
    EXPECT_NEAR(proj.m[1][1], 640.0 / 480.0, 1e-6);
    EXPECT_NEAR(proj.m[3][2], -0.2 * 1001.0 / (1001.0 - 0.2), 1e-6);
    D3DMATRIX view;
    ASSERT_EQ(ghw_GetDevice()->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    EXPECT_EQ(0, memcmp(view.m, GameFrame.frustum.renderView.m, sizeof view.m));
    D3DVIEWPORT8 vp;
    ASSERT_EQ(ghw_GetDevice()->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.MaxZ, 0.999969482421875f);
    RenderResync = 0;
    game_DrawFrame();
    EXPECT_EQ(RenderResync, 0) << "one resync per mission start";
}

TEST_F(GameFrameTest, PrePassAsksForShadowsAndTheReflectionAndTheSceneClearsToTheSkyFog)
{
    GameSettings.shadow_quality = 2;
    EnvSettings.waterHeight = 1 << 16;
    EnvSettings.skyFog.current = 0x123456;
    EnvSettings.fog.current = 0x654321;
    FollowCamState.target = body;
    const int32_t shadowFrames = Shadows.frame;
    const uint32_t reflections = SkyBodies.reflection.frame;
    const int32_t passes = Water.reflectionPasses;
    game_DrawFrame();
    // The shadow pass gives the screen's viewport back after its targets
    // (the first "SetViewport"); the scene's start follows (the faces of an
    // empty view write no line).
    const Lines all = Log();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(Lines(all.begin(), all.begin() + 3),
        Lines({ "SetViewport 0 0 640 480", "SetViewport 0 0 640 480", "SetTransform PROJECTION" }));
    EXPECT_EQ(Shadows.frame, shadowFrames + 1) << "one shadow pass a frame";
    EXPECT_EQ(Water.reflectionPasses, passes + 1) << "the water reflection after the shadows";
    EXPECT_EQ(TerrainSel.prePasses, 1);
    EXPECT_EQ(svclog_CountPrefix("ghw_Clear 00123456"), 1);
    // The sky pass follows the clear straight away with the view's viewport.
    EXPECT_EQ(Between("ghw_Clear", "SetViewport"), Lines({ "ghw_Clear 00123456" }));
    EXPECT_EQ(TerrainSel.skyPasses, 1);
    // The world of a mission with water reflects the sun on it.
    EXPECT_EQ(SkyBodies.reflection.frame, reflections + 1);
    EXPECT_EQ(FollowCamState.target, body) << "the followed body is back after the shadow pass";
    // The dynamic-light switch reaches the pass mode every frame.
    LightSwitchByte = 1;
    game_DrawFrame();
    EXPECT_EQ(LightsSuppressed, 1);
    LightSwitchByte = 0;
    game_DrawFrame();
    EXPECT_EQ(LightsSuppressed, 0);
}

TEST_F(GameFrameTest, TheFramePublishesUploadsAndStepsTheLights)
{
    light_ClearTable();
    const FixedVec at = { 1 << 16, 2 << 16, 3 << 16 };
    const int32_t once = light_Add(&at, 1 << 16, 0xFFFFFF, LIGHT_ONE_FRAME, -1);
    const int32_t held = light_Add(&at, 1 << 16, 0xFFFFFF, LIGHT_HOLD, 31);
    ASSERT_EQ(once, 0x8000);
    ASSERT_EQ(held, 0x8001);
    light_SetSwitch(3, 0);
    CtrlRegValues[CTRLREG_LIGHTSWITCH0 + 3] = 0x10000;
    IDirect3DDevice8* dev = ghw_GetDevice();
    const size_t first = d3dtest_CallCount(dev);
    const int32_t frame = LightFrameCounter;
    game_DrawFrame();
    EXPECT_EQ(LightFrameCounter, frame + 1);
    EXPECT_EQ(CtrlRegValues[CTRLREG_LIGHTSWITCH0 + 3], 0);
    // Both lights were lit in this frame's upload (device lights 6 and up;
    // 0-3 are the scene's), then the step after the frame.
    size_t dynamic = 0;
    for (size_t i = first; i < d3dtest_CallCount(dev); i++) {
        const D3DRecCall* c = d3dtest_Call(dev, i);
        dynamic += c->op == D3DOP_SetLight && c->a[0] >= 6;
    }
    EXPECT_EQ(dynamic, 2u);
    EXPECT_EQ(LightTable[0].flags, LIGHT_IN_USE | LIGHT_SWITCHED_OFF);
    EXPECT_EQ(LightTable[1].type, LIGHT_FADE_OFF);
    EXPECT_EQ(LightTable[1].duration, 31);
    light_ClearTable();
}

TEST_F(GameFrameTest, ChangedFogReachesTheDeviceBeforeTheCameraIsPlaced)
{
    EnvSettings.fogDistance = 500 << 16;
    game_DrawFrame();
    // Fog kind 1: linear from the given 0.5 units to 500.
    EXPECT_EQ(RenderView.fogStart, 0.5f);
    EXPECT_EQ(RenderView.fogEnd, 500.0f);
    EXPECT_EQ(GhwDrawSettings.fogBank[0].end, 500.0f);
    RenderView.fogEnd = 0.0f;
    game_DrawFrame();
    EXPECT_EQ(RenderView.fogEnd, 0.0f) << "an unchanged fog is not pushed again";
}

TEST_F(GameFrameTest, DeadInANetworkGameCirclesTheBodyWithTheDeathOverlay)
{
    NetGame = 1;
    body->flags = DCB_NOT_ALIVE;
    NetStatsUpdateCount = 3;
    MapViewMode = 1;
    game_DrawFrame();
    const Lines expected
        = Join({ kBefore, kPrePass, kSceneStart, kWorld,
            { "box 820 96 1020 720 -", "ai_DrawDebugOverlay" },
            kAfter });
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(LocalPlayer.deathCamera, 1);
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_CIRCLE);
    EXPECT_EQ(FollowCamState.target, body);
    // One turn every 2048 updates; the camera looks back along the orbit.
    EXPECT_EQ(FollowCamState.yawOffset, 3u << 21);
    EXPECT_NEAR((double)(int32_t)(GameFrame.frustum.camera.yaw - (body->place.yaw + (3u << 21))), 0, 1 << 12);
    EXPECT_EQ(MapViewMode, 2) << "a dead player's map closes by itself";
    game_DrawFrame();
    EXPECT_EQ(MapViewMode, 0);

    // Alive again: the camera goes back to the player's chosen mode once.
    body->flags = 0;
    LocalPlayer.chosenCamMode = 3;
    svclog_Clear();
    game_DrawFrame();
    EXPECT_EQ(FollowCamState.mode, 3);
    EXPECT_EQ(LocalPlayer.deathCamera, 0);
}

TEST_F(GameFrameTest, DeathCameraRules)
{
    // Single player, dead: the camera stays, unless the game's result is 2.
    body->flags = DCB_NOT_ALIVE;
    game_DrawFrame();
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_OWN_VIEW);
    GameResultCode = 2;
    game_DrawFrame();
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_CIRCLE);
    // The orbit round the dead body starts at 10.0 and narrows by 1.0 a frame.
    EXPECT_EQ(FollowCamState.distance, 0x90000);
    game_DrawFrame();
    EXPECT_EQ(FollowCamState.distance, 0x80000) << "set only when it changes";

    // Indoors and dead: circling every frame, without the yaw turn.
    GameResultCode = 0;
    LocalPlayer.deathCamera = 0;
    body->flags = DCB_NOT_ALIVE | DCB_INDOORS;
    FollowCamState.mode = TRACKCAM_OWN_VIEW;
    game_DrawFrame();
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_CIRCLE);
    EXPECT_EQ(LocalPlayer.deathCamera, 0);

    // Alive in a network game with option 0x40: back to the own view.
    body->flags = 0;
    NetGame = 1;
    GameOptionFlags = 0x40;
    FollowCamState.mode = TRACKCAM_BEHIND;
    game_DrawFrame();
    EXPECT_EQ(FollowCamState.mode, TRACKCAM_OWN_VIEW);
}

TEST_F(GameFrameTest, BinocularsNarrowTheViewAndOffsetTheAimOncePerUse)
{
    LocalPlayer.binocularsOn = 1;
    game_DrawFrame();
    EXPECT_EQ(GameFrame.frustum.fov, 0x140000); // 20 degrees
    EXPECT_EQ(svclog_CountPrefix("player_DrawWeaponView"), 0);
    EXPECT_EQ(Between("ainode_DebugDraw", "client_DrawPacketCounters"),
        Lines({ "ainode_DebugDraw", "SetRenderState LIGHTING 0", "hud_Draw", "ai_DrawDebugOverlay" }));
    EXPECT_EQ(TerrainSel.viewsDrawn, 1);
    EXPECT_EQ(TerrainSel.lastDrawNarrow, 1);
    // The offset is 2^25 units in a random direction.
    const double yaw = (int32_t)LocalPlayer.randomShake[0], pitch = (int32_t)LocalPlayer.randomShake[1];
    EXPECT_NEAR(std::sqrt(yaw * yaw + pitch * pitch), 33554432.0, 33554432.0 * 0.01);
    EXPECT_EQ(GameFrame.frustum.camera.yaw, body->place.yaw + (BinAngle)LocalPlayer.randomShake[0]);
    EXPECT_EQ(GameFrame.frustum.camera.pitch, (BinAngle)LocalPlayer.randomShake[1]);

    const int32_t first[2] = { LocalPlayer.randomShake[0], LocalPlayer.randomShake[1] };
    game_DrawFrame();
    EXPECT_EQ(LocalPlayer.randomShake[0], first[0]) << "chosen once per use";
    EXPECT_EQ(LocalPlayer.randomShake[1], first[1]);
    LocalPlayer.binocularsOn = 0;
    game_DrawFrame();
    EXPECT_EQ(GameFrame.binocularOffsetSet, 0);
    EXPECT_EQ(GameFrame.frustum.fov, 0x5A0000);
}

TEST_F(GameFrameTest, MapAloneDrawsNoWorldAndNoTints)
{
    MapViewMode = 2;
    LocalPlayer.hitFlash = 200;
    const size_t mark = capture_Mark();
    game_DrawFrame();
    // The map over the whole screen, in its own viewport, centred on the body.
    EXPECT_EQ(Between("ghw_Clear", "client_"),
        Lines({ "ghw_Clear 00000000", "SetRenderState LIGHTING 0", "SetViewport 0 0 640 480",
            "SetViewport 0 0 640 480" }));
    EXPECT_EQ(PolytrnMap.origin.x, 10 << 16);
    EXPECT_EQ(PolytrnMap.origin.y, 20 << 16);
    EXPECT_EQ(PolytrnMap.centreX, 320);
    EXPECT_EQ(PolytrnMap.centreY, 240);
    EXPECT_TRUE(TintColours(mark).empty());
    EXPECT_EQ(svclog_CountPrefix("ghw_Present"), 1) << "the map, overlays and menu still are";
}

TEST_F(GameFrameTest, ACinematicDrawsTheWorldThroughItsCameraWithoutHudMapOrTints)
{
    // A lost mission's ending runs: its cinematic shows the game's own view
    // (camera 0) until a cinematic camera takes over.
    cine_StartLoseEnding();
    ASSERT_EQ(cine_IsPlaying(), 1);
    LocalPlayer.hitFlash = 200;
    MapViewMode = 1;
    const size_t mark = capture_Mark();
    game_DrawFrame();
    EXPECT_EQ(svclog_CountPrefix("scar_DrawDecals"), 1) << "the world is drawn";
    EXPECT_EQ(svclog_CountPrefix("hud_Draw"), 0);
    EXPECT_TRUE(TintColours(mark).empty());
    EXPECT_EQ(GameFrame.frustum.camera.x, 10 << 16) << "the player's own view";

    // Camera 1 at (5, 6, 7) facing north.
    CineView.mainCamera = 1;
    CineView.cameras[1].place = Orient { 5 << 16, 6 << 16, 7 << 16, 0x40000000u, 0, 0 };
    game_DrawFrame();
    EXPECT_EQ(GameFrame.frustum.camera.x, 5 << 16);
    EXPECT_EQ(GameFrame.frustum.camera.y, 6 << 16);
    EXPECT_EQ(GameFrame.frustum.camera.z, 7 << 16);
    EXPECT_EQ(GameFrame.frustum.camera.yaw, 0x40000000u);
    cine_Stop();
}

struct ZoomCase
{
    const char* name;
    uint32_t weaponFlags;
    int32_t mountMark; // -1 no mount
    int32_t fov;
    BinAngle pitch; // the body looks level; the mount's offset is 0x1000
    const char* sightPicture;
    int32_t narrowTerrain;
};

class ZoomedViews : public GameFrameTest, public ::testing::WithParamInterface<ZoomCase>
{
};

TEST_P(ZoomedViews, FieldOfViewPitchAndSightPicture)
{
    const ZoomCase& c = GetParam();
    Weapon(c.weaponFlags);
    if (c.mountMark >= 0) Mounted(0x1000, c.mountMark);
    IDirect3DDevice8* dev = ghw_GetDevice();
    dev->SetRenderState(D3DRS_ALPHAREF, 7);
    game_DrawFrame();
    EXPECT_EQ(GameFrame.frustum.fov, c.fov);
    EXPECT_EQ(GameFrame.frustum.camera.pitch, c.pitch);
    EXPECT_EQ(svclog_CountPrefix("player_DrawWeaponView"), 0) << "no first-person weapon through a sight";
    // The sight overlay draws its layers with an alpha test of 128.
    const bool overlay = std::string(c.sightPicture) == "sight overlay";
    Lines picture = { "ainode_DebugDraw", "SetRenderState LIGHTING 0" };
    if (!overlay && *c.sightPicture) picture.push_back(c.sightPicture);
    EXPECT_EQ(Between("ainode_DebugDraw", "hud_Draw"), picture);
    DWORD alphaRef = 0;
    ASSERT_EQ(dev->GetRenderState(D3DRS_ALPHAREF, &alphaRef), D3D_OK);
    EXPECT_EQ(alphaRef == 128, overlay) << alphaRef;
    EXPECT_EQ(TerrainSel.viewsDrawn, 1);
    EXPECT_EQ(TerrainSel.lastDrawNarrow, c.narrowTerrain);
    EXPECT_EQ(TerrainSel.viewsCollected, 1);
    EXPECT_FLOAT_EQ(TerrainSel.view.detail, c.narrowTerrain ? 1.33f : 1.0f)
        << "the scope selects finer terrain";
}

// Sighted: 0.8 of 90 degrees = 72 (0x480000); scoped at zoom 4: 22.5 degrees
// (0x168000). The sighted view takes the mount's pitch only with the mark.
INSTANTIATE_TEST_SUITE_P(Views, ZoomedViews,
    ::testing::Values(ZoomCase { "sighted", WF_SIGHTED, -1, 0x480000, 0, "sight overlay", 0 },
        ZoomCase { "sightedMarkedMount", WF_SIGHTED, 1, 0x480000, (BinAngle)-0x1000, "sight overlay", 0 },
        ZoomCase { "sightedPlainMount", WF_SIGHTED, 0, 0x480000, 0, "sight overlay", 0 },
        ZoomCase { "scoped", WF_SCOPED, -1, 0x168000, 0, "", 1 },
        ZoomCase { "scopedOnMount", WF_SCOPED, 0, 0x168000, (BinAngle)-0x1000, "", 1 },
        ZoomCase { "both", WF_SCOPED | WF_SIGHTED, -1, 0x480000, 0, "sight overlay", 1 }),
    [](const ::testing::TestParamInfo<ZoomCase>& i) { return std::string(i.param.name); });

TEST_F(GameFrameTest, AScopeWithoutMagnificationDoesNotDivideByZero)
{
    Weapon(WF_SCOPED);
    weapon.scope_max_mag = 0;
    game_DrawFrame();
    EXPECT_EQ(GameFrame.frustum.fov, 0x5A0000);
}

struct NightCase
{
    const char* name;
    uint32_t weaponFlags;
    int binoculars;
    int32_t fov; // of the night-vision render, 16.16 degrees
};

class NightVision : public GameFrameTest, public ::testing::WithParamInterface<NightCase>
{
};

TEST_P(NightVision, PassesAndPictureByView)
{
    const NightCase& c = GetParam();
    if (c.weaponFlags) Weapon(c.weaponFlags);
    LocalPlayer.binocularsOn = (uint8_t)c.binoculars;
    LocalPlayer.nightVision = 1;
    const uint32_t sunFrames = SkyBodies.lightFrame;
    game_DrawFrame();
    EXPECT_EQ(Viewfx.lastFov, c.fov) << "the pre-render for the device in use";
    EXPECT_EQ(Viewfx.lastFirstFrame, 1);
    EXPECT_EQ(Between("ghw_Clear", "client_"),
        Lines({ "ghw_Clear 00000000", "SetRenderState LIGHTING 0", "hud_Draw", "ai_DrawDebugOverlay" }));
    EXPECT_EQ(SkyBodies.lightFrame, sunFrames) << "no world behind night vision";
    // The next frame's pass is told that the mode did not change.
    game_DrawFrame();
    EXPECT_EQ(Viewfx.lastFov, c.fov);
    EXPECT_EQ(Viewfx.lastFirstFrame, 0);
}

// Plain 80 degrees, binoculars 20, scoped 60 over the zoom (4), sighted 64.
INSTANTIATE_TEST_SUITE_P(Views, NightVision,
    ::testing::Values(NightCase { "plain", 0, 0, 80 << 16 }, NightCase { "binoculars", 0, 1, 20 << 16 },
        NightCase { "scoped", WF_SCOPED, 0, (60 << 16) / 4 }, NightCase { "sighted", WF_SIGHTED, 0, 64 << 16 }),
    [](const ::testing::TestParamInfo<NightCase>& i) { return std::string(i.param.name); });

TEST_F(GameFrameTest, ScreenTintsInOrderAndNoRedFlashBehindTheBody)
{
    LocalPlayer.blastFlash = 0x80;
    LocalPlayer.hitFlash = 200;
    LocalPlayer.screenTint = 200;
    size_t mark = capture_Mark();
    game_DrawFrame();
    // White by its alpha; red lowers green and blue; blue lowers red and green.
    EXPECT_EQ(TintColours(mark), std::vector<uint32_t>({ 0x80FFFFFFu, 0xFFFF9B9Bu, 0xFF9B9BFFu }));
    FollowCamState.mode = TRACKCAM_BEHIND;
    mark = capture_Mark();
    game_DrawFrame();
    EXPECT_EQ(TintColours(mark), std::vector<uint32_t>({ 0x80FFFFFFu, 0xFF9B9BFFu }));
}

TEST_F(GameFrameTest, IndoorBitsSkipTerrainAndSky)
{
    LocalIndoorBits = 0x4;
    game_DrawFrame();
    EXPECT_EQ(TerrainSel.skyPasses, 0);
    EXPECT_EQ(TerrainSel.viewsDrawn, 1);
    // Mission flag 0x10 makes every frame after the first an indoor one.
    LocalIndoorBits = 0;
    PlayerStart.missionFlags = 0x10;
    svclog_Clear();
    game_DrawFrame();
    EXPECT_EQ(TerrainSel.viewsDrawn, 2) << "the bits are taken before the flag sets them";
    EXPECT_EQ(TerrainSel.skyPasses, 1);
    EXPECT_EQ(LocalIndoorBits, 0x2);
    svclog_Clear();
    const int32_t collected = TerrainSel.viewsCollected;
    game_DrawFrame();
    EXPECT_EQ(TerrainSel.viewsDrawn, 2);
    EXPECT_EQ(TerrainSel.viewsCollected, collected);
    EXPECT_EQ(TerrainSel.prePasses, 3);
    EXPECT_EQ(TerrainSel.lastPrePassWorld, 0);
}

TEST_F(GameFrameTest, HiddenHudAndParticleDensity)
{
    HudHidden = 1;
    GameSettings.particle_density = 0;
    game_DrawFrame();
    EXPECT_EQ(svclog_CountPrefix("hud_Draw"), 0);
    EXPECT_EQ(svclog_CountPrefix("ai_DrawDebugOverlay"), 0);
    EXPECT_FLOAT_EQ(ParticleManager->density, 0.25f);
    GameSettings.particle_density = 1;
    game_DrawFrame();
    EXPECT_FLOAT_EQ(ParticleManager->density, 0.5f);
}

TEST_F(GameFrameTest, NothingIsDrawnWithoutAPlayerOrWhileALoadWaits)
{
    SaveLoadPending = 1;
    game_DrawFrame();
    EXPECT_EQ(svclog_Added(), 0);
    SaveLoadPending = 0;
    LocalPlayer.object = nullptr;
    game_DrawFrame();
    EXPECT_EQ(svclog_Added(), 0);
}

TEST_F(GameFrameTest, AFailedSceneStartEndsTheFrameUnpresented)
{
    GameFrame.firstFrame = 1;
    ASSERT_EQ(ghw_BeginScene(), 0); // a second begin fails
    svclog_Clear(); // the frame's own calls only
    game_DrawFrame();
    EXPECT_EQ(svclog_CountPrefix("ghw_BeginScene"), 0);
    EXPECT_EQ(svclog_CountPrefix("ghw_Present"), 0);
    EXPECT_EQ(GameFrame.firstFrame, 1);
    ghw_EndScene();
}

TEST_F(GameFrameTest, ALostDeviceDrawsAndPresentsNothing)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    const uint32_t presents = d3dtest_PresentCount(dev);
    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICELOST);
    game_DrawFrame();
    EXPECT_EQ(svclog_Added(), 0);
    EXPECT_EQ(d3dtest_PresentCount(dev), presents);
    d3dtest_SetCooperativeLevel(dev, D3D_OK);
    game_DrawFrame();
    EXPECT_EQ(d3dtest_PresentCount(dev), presents + 1);
}

TEST_F(GameFrameTest, TheOverlaysKeepTheirOrderWithFrameCaptureOnOrOff)
{
    // The recording device reports no viewport, so the screenshot finds
    // nothing to copy and writes no file here (ScreenshotRun checks the files
    // on the OpenGL device): what stays to check is that the frame's overlays
    // and counters come in their order with capture on or off.
    const struct
    {
        int32_t fixed;
        uint32_t capture;
    } cases[] = { { 1, 2 }, { 1, 1 }, { 0, 2 } };
    for (const auto& c : cases) {
        FixedFrameMode = c.fixed;
        CaptureSwitches = c.capture;
        svclog_Clear();
        game_DrawFrame();
        const Lines l = Log();
        const auto counters = std::find(l.begin(), l.end(), "client_DrawPacketCounters");
        ASSERT_TRUE(counters != l.begin() && counters != l.end()) << c.fixed << " " << c.capture;
        EXPECT_EQ(*(counters - 1), "ai_DrawDebugOverlay");
    }
    FixedFrameMode = 0;
    CaptureSwitches = 0;
}

TEST_F(GameFrameTest, TheScreenGetsABlackBorder)
{
    const size_t mark = capture_Mark();
    game_DrawFrame();
    std::vector<std::pair<float, float>> ends;
    for (const CapturedDraw& d : capture_Since(mark))
        if ((d.type == D3DPT_LINELIST || d.type == D3DPT_LINESTRIP) && !d.vertices.empty()) {
            EXPECT_EQ(d.vertices[0].diffuse & 0xFFFFFF, 0u);
            ends.emplace_back(d.vertices.back().x, d.vertices.back().y);
        }
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_FLOAT_EQ(ends[1].first, 639.0f);
    EXPECT_FLOAT_EQ(ends[1].second, 479.0f);
    EXPECT_FLOAT_EQ(ends[3].first, 0.0f);
    EXPECT_FLOAT_EQ(ends[3].second, 0.0f);
}

TEST_F(GameFrameTest, CommonOverlaysAndTheLoadOutWindow)
{
    ServerHasPlayer = 1;
    IngameMenuOpen = 1;
    WeaponDialogOpen = 1;
    NetGame = 1;
    NetGameType = 0; // no roster in deathmatch
    // The frame's draw counters become last frame's once the scene is drawn.
    TexCountersNow.triangles = 7;
    game_DrawFrame();
    EXPECT_EQ(TexCountersLast.triangles, 7u);
    EXPECT_EQ(TexCountersNow.triangles, 0u);
    EXPECT_EQ(Between("client_", "ghw_Present"),
        Lines({ "client_DrawPacketCounters",
            "box 256 64 768 704 " }));
    WeaponDialogOpen = 0;
    svclog_Clear();
    game_DrawFrame();
    EXPECT_EQ(svclog_CountPrefix("box"), 0);
}

// ---- overlays with their texts ----

class OverlayTest : public GameFrameTest
{
protected:
    std::string dir;
    void SetUp() override
    {
        GameFrameTest::SetUp();
        filestest_Setup();
        dir = filestest_Dir("gameframe");
        // Each text is its own key, so the tests see which one was drawn.
        std::string src = "[Overlays]\r\n";
        for (const char* k :
            { "STROVR_CQB", "STROVR_MEDIC", "STROVR_SNIPER", "STROVR_GUNNER", "ZEDEDUV_PENALTYTIMER",
                "ZEDEDUV_PSPRESPAWN", "ZEDEDUV_MEDICTIMER", "ZEDEDUV_CALLMEDIC_NOKEY", "ZEDEDUV_RESPAWN",
                "ZEDEDUV_RESPAWNBLUE", "ZEDEDUV_RESPAWNRED", "ZEDEDUV_WNDTITLE_LOADOUT" })
            src += std::string(k) + "=" + k + "\r\n";
        src += "ZEDEDUV_CALLMEDIC=Press %s for a medic\r\n[client]\r\n";
        for (const char* k : { "strcli05", "strcli06", "strcli17", "strcli18" })
            src += std::string(k) + "=" + k + "\r\n";
        ASSERT_TRUE(test_WriteFile(dir + "/g.txt", src));
        ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/g.txt " + dir + "/g.bin"), 0);
        GameTextTable = text_LoadResource((dir + "/g.bin").c_str(), TEXT_OWNER_STARTUP);
        ASSERT_NE(GameTextTable, nullptr);
        cmd_BuildTable();
        NetGame = 1;
        body->flags = DCB_NOT_ALIVE;
    }
    void TearDown() override
    {
        mem_Free(GameTextTable);
        GameTextTable = nullptr;
        GameFrameTest::TearDown();
    }
};

TEST_F(OverlayTest, DeathOverlayTimersAndTheMedicHint)
{
    ClientWaits = ClientWaits_t { 5, 0, 7 };
    game_DrawDeathOverlay();
    // Labels in the second font, values in the fourth, white and centred.
    EXPECT_EQ(Log(),
        Lines({ "box 820 96 1020 720 -", "text 920 160 f1 00FFFFFF a2 ZEDEDUV_PENALTYTIMER",
            "text 920 180 f3 00FFFFFF a2 5", "text 920 360 f1 00FFFFFF a2 ZEDEDUV_MEDICTIMER",
            "text 920 380 f3 00FFFFFF a2 7",
            "text 920 460 f1 00FFFFFF a2 Press 9 for a medic" }));

    CommandTable[216].key = 0; // unbound
    svclog_Clear();
    game_DrawDeathOverlay();
    EXPECT_EQ(svclog_CountPrefix("text 920 460 f1 00FFFFFF a2 ZEDEDUV_CALLMEDIC_NOKEY"), 1);

    body->work6[0] = 1; // the word after the class hides the medic lines
    svclog_Clear();
    game_DrawDeathOverlay();
    EXPECT_EQ(svclog_CountPrefix("text 920 3"), 0);
    EXPECT_EQ(svclog_CountPrefix("text 920 460"), 0);

    MissionOver = 1;
    svclog_Clear();
    game_DrawDeathOverlay();
    EXPECT_EQ(svclog_Added(), 0);
}

TEST_F(OverlayTest, FreeForAllWithoutSpawnPointsShowsTheSmallBoxAtOnce)
{
    for (int32_t type : { 0, 4, 9 }) {
        NetGameType = type;
        svclog_Clear();
        game_DrawDeathOverlay();
        EXPECT_EQ(Log(),
            Lines({ "box 820 96 1020 720 -", "box 252 640 772 710 -",
                "text 512 660 f3 0000FF00 a2 ZEDEDUV_RESPAWN" }))
            << type;
    }
}

struct SpawnMapCase
{
    int32_t updatesSinceDeath;
    bool map; // the respawn map is drawn
    int32_t x, y; // the terrain's centre (units)
    float scale; // units a pixel
};

class SpawnMap : public OverlayTest, public ::testing::WithParamInterface<SpawnMapCase>
{
};

// Spawn area (0, 0)-(100, 60), the body at (-10, 30): widened by 20 units
// round the body the box is (-30, 0)-(100, 60), half sizes 65 and 30, centre
// (35, 30). At 60 updates the region is the body ± 16 units; at 120 and
// later the centre ± (half size + 16). The respawn map draws the region's
// centre at the body's height into its box (170, 90)-(470, 390) at 640 x 480,
// 1.2 times the larger of 150 units and the region's sides over its 300
// pixels.
TEST_P(SpawnMap, ZoomsOutFromTheBodyToTheSpawnArea)
{
    const SpawnMapCase& c = GetParam();
    SpawnArea = SpawnArea_t { 3, { 0, 0, 100 << 16, 60 << 16 } };
    body->place.x = -10 << 16;
    body->place.y = 30 << 16;
    body->side = 2;
    LocalPlayer.deathUpdate = 1000;
    CommandTick = 1000 + c.updatesSinceDeath;
    PolytrnMap.scale = 99.0f; // no terrain quad drawn yet
    game_DrawDeathOverlay();
    if (!c.map) {
        EXPECT_EQ(Log(), Lines({ "box 820 96 1020 720 -" }));
        EXPECT_EQ(PolytrnMap.scale, 99.0f);
        return;
    }
    const Lines log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(
        Lines(log.begin(), log.begin() + 2), Lines({ "box 820 96 1020 720 -", "box 212 96 812 740 -" }));
    // The terrain quad in the box (170, 90)-(470, 390), at the body's height.
    EXPECT_EQ(PolytrnMap.origin.x, c.x << 16);
    EXPECT_EQ(PolytrnMap.origin.y, c.y << 16);
    EXPECT_EQ(PolytrnMap.origin.z, 2 << 16);
    EXPECT_EQ(PolytrnMap.centreX, 320);
    EXPECT_EQ(PolytrnMap.centreY, 240);
    EXPECT_NEAR(PolytrnMap.scale, c.scale, 1e-5);
    EXPECT_EQ(Lines(log.end() - 2, log.end()),
        Lines({ "text 512 632 f3 00FFFFFF a2 ZEDEDUV_RESPAWN",
            "text 512 672 f3 00FFFFFF a2 ZEDEDUV_RESPAWNRED" }));
}

INSTANTIATE_TEST_SUITE_P(Updates, SpawnMap,
    ::testing::Values(SpawnMapCase { 59, false, 0, 0, 0 },
        // (-26, 14)-(6, 46): 150 units
        SpawnMapCase { 60, true, -10, 30, 0.6f },
        // (-46, -16)-(116, 76): 162 units wide
        SpawnMapCase { 120, true, 35, 30, 0.648f }, SpawnMapCase { 500, true, 35, 30, 0.648f }));

TEST_F(OverlayTest, ClassRosterListsActivePlayersUnderTheirClass)
{
    static Dcb people[4];
    PlayerList* list = playerlist_Create(4, 16, 16, 16);
    ASSERT_NE(list, nullptr);
    const struct
    {
        const char* name;
        int32_t charClass;
        uint32_t flags;
        uint8_t inUse;
    } rows[] = {
        { "Able", 6, 0, 1 },
        { "Baker", 6, DCB_INACTIVE, 1 },
        { "Charlie", 8, 0, 0 },
        { "Dog", 5, 0, 1 },
    };
    for (int i = 0; i < 4; i++) {
        people[i] = Dcb {};
        snprintf(people[i].name, sizeof people[i].name, "%s", rows[i].name);
        people[i].char_class = rows[i].charClass;
        people[i].flags = rows[i].flags;
        PlayerListEntry* e = playerlist_SetPerson(playerlist_GetOrAdd(list, i), &people[i]);
        if (!rows[i].inUse) playerlist_Release(e);
        ClientPlayerList.entries[i].person = &people[i];
        ClientPlayerList.entries[i].record = &list->entries[i];
    }
    ClientPlayerList.count = 4;
    body->side = 2;
    game_DrawClassRoster();
    // A class without players keeps its heading.
    EXPECT_EQ(Log(),
        Lines({ "box 24 64 240 704 strcli06", "text 64 96 f1 FFFFFFA0 a0 STROVR_CQB",
            "text 64 114 f1 FF00FF00 a0 Dog", "text 64 140 f1 FFFFFFA0 a0 STROVR_MEDIC",
            "text 64 158 f1 FF00FF00 a0 Able", "text 64 184 f1 FFFFFFA0 a0 STROVR_SNIPER",
            "text 64 212 f1 FFFFFFA0 a0 STROVR_GUNNER" }));

    ClientPlayerList.count = 1000; // more than the list holds
    body->side = 7;
    svclog_Clear();
    game_DrawClassRoster();
    EXPECT_EQ(svclog_CountPrefix("box 24 64 240 704 "), 1);
    for (int32_t type : { 0, 4, 9 }) {
        NetGameType = type;
        svclog_Clear();
        game_DrawClassRoster();
        EXPECT_EQ(svclog_Added(), 0) << type;
    }
    playerlist_Free(list);
}

} // namespace
