// The optical devices in the running game: the whole game starts headless
// from WinMain on "Range Day" (c1m1.bms), drawing on the OpenGL device at
// 1024 x 768, and the frames are read back.
//
// B puts the binoculars up: the screen is black round two round lenses side
// by side, the world showing through them. N switches night vision on: the
// world is drawn again into the night-vision target and laid over the screen
// in green, its bloom building up frame by frame; B with it shows the night
// picture inside the binocular mask, also after a device reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/ghw.h"
#include "gfx/gtarget.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/viewfx.h"

namespace {

const int32_t W = 1024, H = 768;
const int KEY_B = PLAT_SC_A + ('B' - 'A'), KEY_N = PLAT_SC_A + ('N' - 'A');

struct Seen
{
    int32_t read;
    int32_t binoculars, nightVision; // the player's devices in that frame
    int32_t cornerDark; // of the four 24 x 24 corners away from the border line, pixels near black
    int32_t centreDark; // of a 64 x 64 block at each lens centre
    double red, green, blue; // mean channels over the screen's middle half
    int32_t fov; // the night-vision pre-render's field of view (16.16 degrees)
    RefShot shot;
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t shaderFlag, overlayLoaded, zoomTarget;
    // A device reset while night vision is on: the zoom target's texture
    // before and after, and the glow quads' pool after.
    uint32_t zoomTexBefore, zoomTexAfter;
    int32_t quadPoolAfterReset;
    Seen plain, binoculars, nightFirst, night, nightBinoculars, after;
};

RunResult g_run;

bool Dark(uint32_t p)
{
    return ((p >> 16) & 0xFF) < 16 && ((p >> 8) & 0xFF) < 16 && (p & 0xFF) < 16;
}

int32_t DarkIn(const std::vector<uint32_t>& px, int32_t x0, int32_t y0, int32_t side)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y0 + side; y++)
        for (int32_t x = x0; x < x0 + side; x++)
            n += Dark(px[(size_t)y * W + x]);
    return n;
}

void Take(Seen* s, const char* refName, RefShotRect rect)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->binoculars = LocalPlayer.binocularsOn;
    s->nightVision = LocalPlayer.nightVision;
    s->fov = Viewfx.lastFov;
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    if (!s->read) return;
    // The lenses are centred 0.21 screen heights either side of the middle.
    const int32_t off = (int32_t)(0.21 * H);
    for (int32_t x : { 4, W - 28 })
        for (int32_t y : { 4, H - 28 })
            s->cornerDark += DarkIn(px, x, y, 24);
    s->centreDark = DarkIn(px, W / 2 - off - 32, H / 2 - 32, 64) + DarkIn(px, W / 2 + off - 32, H / 2 - 32, 64);
    double sum[3] = {};
    int32_t n = 0;
    for (int32_t y = H / 4; y < 3 * H / 4; y += 2)
        for (int32_t x = W / 4; x < 3 * W / 4; x += 2, n++) {
            const uint32_t p = px[(size_t)y * W + x];
            sum[0] += (p >> 16) & 0xFF;
            sum[1] += (p >> 8) & 0xFF;
            sum[2] += p & 0xFF;
        }
    s->red = sum[0] / n;
    s->green = sum[1] / n;
    s->blue = sum[2] / n;
    if (refName) s->shot = refshot_Check(px, W, H, rect, refName);
}

void Press(int32_t f, int32_t at, int key)
{
    if (f == at) gamerun_Key(key, 1);
    if (f == at + 1) gamerun_Key(key, 0);
}

// The region kept with the binoculars: the left lens with the mask round its
// upper half.
const RefShotRect kRegion { 40, 60, 560, 420 };
// And for the first night frame: the ground, the range wall and the patrol.
const RefShotRect kGround { 200, 360, 880, 700 };
const int32_t kPlain = 10, kBinoc = 12, kBinocShot = 18, kNight = 20, kNightShot = 28, kBoth = 30,
              kBothShot = 36, kOff = 38, kAfter = 46, kQuit = 50;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    if (f == kPlain) {
        Take(&r.plain, nullptr, kRegion);
        r.shaderFlag = Viewfx.shaderFlag;
        r.overlayLoaded = Viewfx.overlayMaterial != nullptr;
        r.zoomTarget = Viewfx.zoomTarget != nullptr;
    }
    Press(f, kBinoc, KEY_B);
    if (f == kBinocShot) Take(&r.binoculars, "viewfx_binoculars", kRegion);
    Press(f, kNight, KEY_B);
    Press(f, kNight + 2, KEY_N);
    // The first night-vision frame: its bloom was cleared, one glow pass in it.
    if (LocalPlayer.nightVision && Viewfx.lastFirstFrame && !r.nightFirst.read)
        Take(&r.nightFirst, "viewfx_nightfirst", kGround);
    if (f == kNightShot) Take(&r.night, nullptr, kRegion);
    // The device wants a reset: the view effects give up their targets and
    // glow quads before it and make them again after.
    if (f == kNightShot + 1) {
        if (Viewfx.zoomTarget) r.zoomTexBefore = d3dtest_ResourceId(Viewfx.zoomTarget->m_pTex);
        d3dtest_SetCooperativeLevel(ghw_GetDevice(), D3DERR_DEVICENOTRESET);
    }
    Press(f, kBoth, KEY_B);
    if (f == kBothShot) {
        Take(&r.nightBinoculars, "viewfx_nightbinoculars", kRegion);
        if (Viewfx.zoomTarget) r.zoomTexAfter = d3dtest_ResourceId(Viewfx.zoomTarget->m_pTex);
        r.quadPoolAfterReset = Viewfx.quadPoolMade;
    }
    Press(f, kOff, KEY_B);
    Press(f, kOff + 2, KEY_N);
    if (f == kAfter) Take(&r.after, nullptr, kRegion);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class ViewfxRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(ViewfxRun, BinocularsAndNightVisionShowTheirPictures)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "viewfx.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    for (const Seen* s : { &r.plain, &r.binoculars, &r.night, &r.nightBinoculars, &r.after })
        ASSERT_EQ(s->read, 1);
    EXPECT_EQ(r.overlayLoaded, 1) << "Binoculr.tga and its material";
    EXPECT_EQ(r.zoomTarget, 1);
    EXPECT_EQ(r.shaderFlag, 1) << "the OpenGL device takes the night-vision shaders";

    const int32_t corners = 4 * 24 * 24, centres = 2 * 64 * 64;
    // The plain view: daylight, no mask.
    EXPECT_EQ(r.plain.binoculars, 0);
    EXPECT_LT(r.plain.cornerDark, corners / 4);
    // Binoculars: black corners (the HUD's compass and panels are drawn over
    // the mask), clear lenses.
    EXPECT_EQ(r.binoculars.binoculars, 1);
    EXPECT_GE(r.binoculars.cornerDark, corners * 9 / 10);
    EXPECT_LT(r.binoculars.centreDark, centres / 10);
    // Night vision: green, nothing of the mask, rendered at 80 degrees.
    const Seen& nf = r.nightFirst;
    ASSERT_EQ(nf.read, 1) << "no first night-vision frame was seen";
    EXPECT_EQ(nf.nightVision, 1);
    EXPECT_EQ(nf.fov, 80 << 16);
    EXPECT_GT(nf.green, nf.red * 1.3) << nf.red << " " << nf.green << " " << nf.blue;
    EXPECT_GT(nf.green, nf.blue * 1.3);
    EXPECT_GT(nf.green, 60.0) << "a picture, not a black screen";
    EXPECT_LT(nf.cornerDark, corners / 2);
    // The bloom builds up over the following frames: in Range Day's daylight
    // it washes the picture out toward white.
    EXPECT_EQ(r.night.nightVision, 1);
    EXPECT_GT(r.night.red, nf.red + 20.0);
    // Green is at its top from the first frame: it stays there, give or take
    // the few points the weapon in hand sways over between the two frames.
    EXPECT_GE(r.night.green, nf.green - 5.0);
    // Both, after the device reset: the night picture inside the mask,
    // rendered at 20 degrees.
    EXPECT_EQ(r.quadPoolAfterReset, 1);
    EXPECT_NE(r.zoomTexBefore, 0u);
    EXPECT_NE(r.zoomTexAfter, 0u);
    EXPECT_NE(r.zoomTexAfter, r.zoomTexBefore) << "the reset made the targets again";
    EXPECT_EQ(r.nightBinoculars.fov, 20 << 16);
    EXPECT_GE(r.nightBinoculars.cornerDark, corners * 9 / 10);
    EXPECT_GT(r.nightBinoculars.green, 200.0);
    EXPECT_LT(r.nightBinoculars.centreDark, centres / 10);
    // Both off: the ordinary picture again.
    EXPECT_EQ(r.after.nightVision, 0);
    EXPECT_EQ(r.after.binoculars, 0);
    EXPECT_LT(r.after.cornerDark, corners / 4);
    EXPECT_LT(r.after.green, r.after.red * 1.5 + 20.0);

    for (const Seen* s : { &r.binoculars, &r.nightFirst, &r.nightBinoculars }) {
        EXPECT_EQ(s->shot.found, 1);
        EXPECT_LE(s->shot.differing, s->shot.pixels / 50);
    }
}

} // namespace
