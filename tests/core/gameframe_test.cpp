// The game frame's pass order for the views a player meets: first person,
// dead in a network game, binoculars and the map alone.
#include "core/gameframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/svclog.h"
#include "mp/netgame.h"
#include "soldiers/player.h"
#include "world/coll.h"
#include "world/dcb.h"

namespace {

// Stands in for the device check and reports 0, so the frame goes on to draw.
int NoDeviceLoss() { return 0; }

// Runs game_DrawFrame against a service log that holds a line per call, so the order of the passes
// can be compared as text. The view state lives in globals, so SetUp puts them back to a plain
// first-person view.
class GameFrameTest : public ::testing::Test
{
protected:
    Dcb body {};
    void SetUp() override
    {
        math_InitSinTable();
        GameFrame = {};
        GameFrame.deviceCheck = NoDeviceLoss;
        // 90 in 16.16 fixed point, the field of view a frame gets when nothing narrows it.
        GameFrame.envFov = 0x5A0000;
        GameFrame.camTarget = &body;
        MapViewMode = 0;
        HudHidden = 0;
        NetGame = 0;
        MissionOver = 0;
        LocalIndoorBits = 0;
        LocalPlayer.object = &body;
        LocalPlayer.binocularsOn = 0;
        LocalPlayer.hitFlash = 0;
        LocalPlayer.nightVision = 0;
        LocalPlayer.zoomLevel = 0;
        svclog_Clear();
    }
    void TearDown() override
    {
        // The object points at the fixture's own body, which is gone after the test, so the global
        // must not keep it.
        LocalPlayer.object = nullptr;
        NetGame = 0;
    }
    static std::vector<std::string> Log()
    {
        std::vector<std::string> out;
        for (int i = 0; i < svclog_Count(); i++) out.push_back(svclog_Line(i));
        return out;
    }
};

TEST_F(GameFrameTest, FirstPersonDrawsTheWholeScene)
{
    GameFrame.firstFrame = 1;
    RenderResync = 0;
    game_DrawFrame();
    // The whole list is compared, so an extra, missing or moved pass fails the test.
    const std::vector<std::string> expected = { "polytrn_RenderView", "ghw_BeginScene", "ghw_Clear",
        "polytrn_SetViewAndDrawSky", "player_DrawWeaponView", "polytrn_DrawTerrain", "render_World", "hud_Draw",
        "render_DrawNameTags", "ovr_DrawAll", "ghw_Present" };
    EXPECT_EQ(Log(), expected);
    // The first frame asks for a resync, which keeps its drawing time out of the simulation, and
    // clears its own flag.
    EXPECT_EQ(RenderResync, 1);
    EXPECT_EQ(GameFrame.firstFrame, 0);
    EXPECT_EQ(GameFrame.frustum.fov, 0x5A0000);
}

TEST_F(GameFrameTest, DeadInANetworkGameCirclesTheBody)
{
    NetGame = 1;
    body.flags = DCB_NOT_ALIVE;
    GameFrame.netUpdateCount = 3;
    game_DrawFrame();
    // Against first person, the weapon view is gone, and the net messages and the death overlay
    // take the place of hud_Draw.
    const std::vector<std::string> expected = { "trackcam_SetTarget 1", "polytrn_RenderView", "ghw_BeginScene",
        "ghw_Clear", "polytrn_SetViewAndDrawSky", "polytrn_DrawTerrain", "render_World", "hud_DrawNetMessages",
        "game_DrawDeathOverlay", "render_DrawNameTags", "ovr_DrawAll", "ghw_Present" };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(GameFrame.deathCamera, 1);
    // The camera turns by 2^21 for each net update: 3 updates give 6291456.
    EXPECT_EQ(GameFrame.camYawOffset, 3 << 21);
}

TEST_F(GameFrameTest, BinocularsNarrowTheViewAndMaskIt)
{
    LocalPlayer.binocularsOn = 1;
    game_DrawFrame();
    // 20 in 16.16 fixed point, down from the 90 set up above.
    EXPECT_EQ(GameFrame.frustum.fov, 0x140000);
    EXPECT_EQ(svclog_CountPrefix("player_PickBinocularOffset"), 1);
    EXPECT_EQ(svclog_CountPrefix("player_DrawWeaponView"), 0);
    EXPECT_EQ(svclog_CountPrefix("viewfx_DrawBinocularMask"), 1);
    game_DrawFrame(); // the offset is picked once per use
    EXPECT_EQ(svclog_CountPrefix("player_PickBinocularOffset"), 1);
}

TEST_F(GameFrameTest, MapAloneDrawsNoWorldAndNoTints)
{
    MapViewMode = 2;
    // Stays set for both frames, so the missing tint in the first comes from the map view alone.
    LocalPlayer.hitFlash = 200;
    game_DrawFrame();
    const std::vector<std::string> expected = { "polytrn_RenderView", "ghw_BeginScene", "ghw_Clear",
        "cmap_DrawMapView", "ovr_DrawAll", "ghw_Present" };
    EXPECT_EQ(Log(), expected);
    // Over the world view the red flash tints (green and blue lowered).
    MapViewMode = 0;
    svclog_Clear();
    game_DrawFrame();
    // 9B is 155, which is 100 below full, at a hitFlash of 200; red stays at FF.
    EXPECT_EQ(svclog_CountPrefix("render_ScreenTint FFFF9B9B 0"), 1);
}

} // namespace
