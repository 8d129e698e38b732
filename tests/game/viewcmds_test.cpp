// The view commands: view-level and map-view cycles, the command map's page
// choice and sounds, and the environment cube's faces.
#include "game/viewcmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "core/input.h"
#include "core/math.h"
#include "core/svclog.h"
#include "frontend/profile.h"
#include "game/gameframe.h"
#include "gfx/ghw.h"
#include "hud/cmap.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "render/drawqueue.h"
#include "render/models/gpmfile.h"
#include "render/render.h"
#include "render/sky.h"
#include "soldiers/player.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "terrain/env.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

namespace {

// Runs the view commands and the cube-face renderer against global state and checks the globals
// and logs they leave behind. The view tests share one bare player object in OItems[0] and start
// from cleared settings; derived fixtures add only a case table. The cube tests use a capturing
// device instead, reading the camera from GameFrame.frustum and the order of device work from the
// service log. Since the state is global, each test has to set or clear what it reads before
// calling the command.
class ViewCommands : public ::testing::Test
{
protected:
    WeaponType weapon {};
    WeaponSlot slot {};
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so nothing runs without the
        // pools.
        ASSERT_EQ(dcb_AllocPools(), 0);
        objw_Reset();
        player_Reset();
        OItems[0] = Dcb {};
        LocalPlayer.object = &OItems[0];
        ViewSettings = ViewSettings_t {};
        MapViewMode = 0;
        svclog_Clear();
    }
    void TearDown() override
    {
        // The player lets go of the object before the pools that hold it are freed.
        LocalPlayer.object = nullptr;
        objw_Reset();
        dcb_FreePools();
    }
    // The player looks through a scope: the zoomed view is in use.
    void Zoomed()
    {
        weapon.flags = WF_SCOPED;
        weapon.scope_max_mag = 8;
        slot.type = &weapon;
        // The object words keep the address of fixture members, so TearDown resets them while slot
        // and weapon still exist.
        objw_Of(LocalPlayer.object)->currentSlot = &slot;
        LocalPlayer.scopeOn = 1;
    }
};

struct LevelCase
{
    bool zoomed;
    ViewSettings_t before, after;
};

class ViewLevels : public ViewCommands, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(ViewLevels, StepAndWrap)
{
    const LevelCase& c = GetParam();
    if (c.zoomed) Zoomed();
    ViewSettings = c.before;
    // One step per case: the wrap is reached by starting at 10. All three fields are compared, so
    // one that should have stayed put is caught too.
    game_CycleViewLevel();
    EXPECT_EQ(ViewSettings.level, c.after.level);
    EXPECT_EQ(ViewSettings.flag, c.after.flag);
    EXPECT_EQ(ViewSettings.zoomedLevel, c.after.zoomedLevel);
}

// { level, flag, zoomed-view level }
INSTANTIATE_TEST_SUITE_P(Cases, ViewLevels,
    ::testing::Values(LevelCase { false, { 3, 0, 5 }, { 4, 0, 5 } },
        // After 10 comes 0 and the view flag flips, either way.
        LevelCase { false, { 10, 0, 5 }, { 0, 1, 5 } }, LevelCase { false, { 10, 1, 5 }, { 0, 0, 5 } },
        // In the zoomed view only the zoomed-view level moves.
        LevelCase { true, { 3, 1, 5 }, { 3, 1, 6 } }, LevelCase { true, { 10, 1, 10 }, { 10, 1, 0 } }));

// The flags go into the player's object and startDelay into ClientStartDelay; page is the CmapPage
// expected after opening.
struct PageCase
{
    uint32_t flags;
    int32_t startDelay;
    int32_t page;
};

class CommandMapPage : public ViewCommands, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(CommandMapPage, OpeningPicksThePageAndPlaysTheSounds)
{
    const PageCase& c = GetParam();
    // Static storage keeps the global sound pointers valid even if the ASSERT below returns before
    // they are cleared.
    static SoundTrigger open {}, close {};
    snprintf(open.name, sizeof open.name, "open");
    snprintf(close.name, sizeof close.name, "close");
    CmapOpenSound = &open;
    CmapCloseSound = &close;
    OverlayState.commandMap = 0;
    LocalPlayer.object->flags = c.flags;
    ClientStartDelay = c.startDelay;
    Mouse.x = MOUSE_CENTRE_X + 25; // moved while the map was toggled
    snd_ClearRecord();
    game_ToggleCommandMap();
    EXPECT_EQ(OverlayState.commandMap, 1);
    EXPECT_EQ(CmapPage, c.page);
    // Counted by name, so other sounds may accompany opening; closing must record exactly one
    // sound in all.
    EXPECT_EQ(snd_RecordCountName("open"), 1);
    EXPECT_EQ(Mouse.x, MOUSE_CENTRE_X) << "the mouse is polled once";
    svclog_Clear();
    snd_ClearRecord();
    game_ToggleCommandMap();
    EXPECT_EQ(OverlayState.commandMap, 0);
    EXPECT_STREQ(svclog_Text(), "");
    // Fatal on a mismatch, because the next line reads entry 0.
    ASSERT_EQ(snd_RecordCount(), 1);
    EXPECT_STREQ(snd_Record(0)->name, "close");
    CmapOpenSound = CmapCloseSound = nullptr;
    ClientStartDelay = 0;
}

// Either flag 0x1000000 or a nonzero start delay is enough for page 4. The last case sets the
// neighbouring bit, 0x800000, which must leave page 0.
INSTANTIATE_TEST_SUITE_P(Cases, CommandMapPage,
    ::testing::Values(PageCase { 0, 0, 0 }, PageCase { 0x1000000, 0, 4 }, PageCase { 0, 30, 4 },
        PageCase { 0x1000000, 30, 4 }, PageCase { 0x800000, 0, 0 }));

// ---- environment cube faces ----

class EnvCube : public ::testing::Test
{
protected:
    HWND window = nullptr;
    void SetUp() override
    {
        math_InitSinTable();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 256, 256), 0);
        ghw_EndScene();
        // Only these calls are logged, so the scene test can compare the whole text without
        // listing draws.
        gfxtest_LogDeviceCalls(
            { D3DOP_BeginScene, D3DOP_EndScene, D3DOP_Clear, D3DOP_SetViewport, D3DOP_SetTransform });
        env_SetDefaults();
        EnvCubeCentre = FixedVec { 5 << 16, 6 << 16, 40 << 16 };
        // Reappears in the expected log as the clear colour FF336699, with full alpha in front.
        EnvSettings.fog.current = 0x336699;
        svclog_Clear();
    }
    void TearDown() override { gfxtest_End(); }
};

TEST_F(EnvCube, FacesLookAlongTheSixAxesFromTheCentre)
{
    // Indexed by face number. A full turn is 2^32, so 0x40000000 is 90 degrees, 0x80000000 is 180
    // and 0xC0000000 is 270.
    const struct
    {
        BinAngle yaw, pitch;
    } faces[6] = { { 0xC0000000u, 0 }, { 0x40000000u, 0 }, { 0, 0x40000000u }, { 0, 0xC0000000u }, { 0, 0 },
        { 0x80000000u, 0 } };
    for (int32_t face = 0; face < 6; face++) {
        // Emptied for each face, so values left by the previous one cannot satisfy the checks.
        GameFrame.frustum = ViewFrustum {};
        render_EnvCubeFace(nullptr, face, 64);
        const ViewFrustum& f = GameFrame.frustum;
        EXPECT_EQ(f.camera.yaw, faces[face].yaw) << face;
        EXPECT_EQ(f.camera.pitch, faces[face].pitch) << face;
        EXPECT_EQ(f.camera.roll, 0u);
        EXPECT_EQ(f.camera.z, 40 << 16);
        // 90 degrees in 16.16 (90 << 16); six square views this wide meet at their edges and cover
        // every direction.
        EXPECT_EQ(f.fov, 0x5A0000);
        EXPECT_EQ(f.viewWidth, 64);
        EXPECT_EQ(f.viewHeight, 64);
    }
}

TEST_F(EnvCube, AFaceIsOneSceneInOrder)
{
    // A batch left queued is drawn (and so emptied) by the face's scene.
    static const PrimitiveBatch batch {};
    const Matrix4 at {};
    ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &at, nullptr, &batch, 1.0f), 0);
    // A running counter, so the test compares its growth rather than its value.
    const uint32_t suns = SkyBodies.lightFrame;
    render_EnvCubeFace(nullptr, 4, 32);
    EXPECT_EQ(tex_QueueCount(), 0);
    EXPECT_EQ(SkyBodies.lightFrame, suns + 1) << "the sun's layer in the face";
    // The sky's view (the face's 32 x 32 viewport and its camera) before the
    // scene and again in the sky pass.
    EXPECT_STREQ(svclog_Text(),
        "ghw_Clear FF336699\nSetViewport 0 0 32 32\nSetTransform PROJECTION\nghw_BeginScene\n"
        "SetViewport 0 0 32 32\nSetTransform PROJECTION\nghw_EndScene\n");
    // A face out of range, or no size, draws nothing.
    svclog_Clear();
    // Valid faces are 0 to 5, so 6 and -1 lie just outside; the last call uses a valid face so
    // that only its size can stop it.
    render_EnvCubeFace(nullptr, 6, 32);
    render_EnvCubeFace(nullptr, -1, 32);
    render_EnvCubeFace(nullptr, 0, 0);
    EXPECT_EQ(svclog_Added(), 0);
}

} // namespace
