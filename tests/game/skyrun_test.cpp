// The sky and the shadows in the running game, as a player sees them: Range
// Day starts headless from WinMain under the OpenGL device at 1024 x 768 and
// the camera is held where the test wants it.
//   - The sun stands over the horizon, a bright disc over the hills; looked
//     at for a while its glare builds up and the screen whitens.
//   - At night (the environment's time of day and colours set to night, the
//     mission's stars flag on) the dark sky is full of small stars.
//   - With the shadow setting at "High", the house lays its shadow picture
//     on the ground and a soldier his silhouette, both gone when the setting
//     is off; the soldier's shadow falls away from the sun by day, and at
//     at dusk away from a lamp beside him, in another place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "core/settings.h"
#include "render/shadow.h"
#include "render/sky.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/env.h"
#include "terrain/light.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/playerstart.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t U = 65536;
const int32_t kQuit = 200;

enum Mode
{
    SUN,
    STARS,
    SHADOWS
};

// A box of the frame, inclusive.
struct Box
{
    int32_t x0, y0, x1, y1;
};

// Where the soldier's shadow lies in a frame: the pixels of the box that a
// frame without shadows shows brighter, and their middle.
struct Shade
{
    int32_t pixels;
    int32_t cx, cy; // middle, pixels
};

struct RunResult
{
    int32_t gameFrames, menuFrames, read;
    // SUN
    int32_t sunPixels; // white pixels round the sun in the first frame
    int32_t groundPixels; // green ground under the horizon
    int32_t glareLevel;
    int32_t whiteBefore, whiteAfter; // white pixels round the sun, before and after the glare builds up
    RefShot sunShot;
    // STARS
    int32_t starPixels; // bright points in the dark sky
    int32_t darkSky;
    RefShot starShot;
    // SHADOWS
    int32_t registered, soldierKind, houseKind, lampAdded;
    Shade dayHouse, daySoldier, duskSoldier;
    RefShot shadowShot, duskShot;
};

RunResult g_run;
Mode g_mode;

// The camera the test holds, degrees.
void Hold(double x, double y, double z, double yaw, double pitch)
{
    const Orient o = { (int32_t)(x * U), (int32_t)(y * U), (int32_t)(z * U),
        (BinAngle)(int64_t)std::llround(yaw / 360.0 * 4294967296.0),
        (BinAngle)(int64_t)std::llround(pitch / 360.0 * 4294967296.0), 0 };
    trackcam_SetFixedPlace(&o);
}

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

int32_t Brightness(uint32_t p)
{
    return (Channel(p, 16) + Channel(p, 8) + Channel(p, 0)) / 3;
}

int32_t MeanBrightness(const std::vector<uint32_t>& px, Box b)
{
    int64_t sum = 0, n = 0;
    for (int32_t y = b.y0; y <= b.y1; y++)
        for (int32_t x = b.x0; x <= b.x1; x++, n++)
            sum += Brightness(px[(size_t)y * W + x]);
    return n ? (int32_t)(sum / n) : 0;
}

const Box kAroundSun = { 256, 0, 767, 300 };

int32_t WhitePixels(const std::vector<uint32_t>& px, Box b)
{
    int32_t n = 0;
    for (int32_t y = b.y0; y <= b.y1; y++)
        for (int32_t x = b.x0; x <= b.x1; x++)
            n += Brightness(px[(size_t)y * W + x]) >= 250;
    return n;
}

// Pixels of the box darker by more than 12 in `shaded` than in `plain`.
Shade Darkened(const std::vector<uint32_t>& shaded, const std::vector<uint32_t>& plain, Box b)
{
    Shade s {};
    int64_t sx = 0, sy = 0;
    if (shaded.empty() || plain.empty()) return s;
    for (int32_t y = b.y0; y <= b.y1; y++)
        for (int32_t x = b.x0; x <= b.x1; x++) {
            const size_t i = (size_t)y * W + x;
            if (Brightness(plain[i]) - Brightness(shaded[i]) > 12) {
                s.pixels++;
                sx += x;
                sy += y;
            }
        }
    if (s.pixels) {
        s.cx = (int32_t)(sx / s.pixels);
        s.cy = (int32_t)(sy / s.pixels);
    }
    return s;
}

// The environment's time of day and its colours, as a mission script's
// colour commands set them: dusk (3) or night (4).
void TimeOfDay(int32_t code)
{
    EnvironmentSettings& e = EnvSettings;
    TimeOfDayCode = code;
    const bool night = code == 4;
    const struct
    {
        EnvColour* colour;
        uint32_t night, dusk;
    } colours[] = { { &e.sky, 0x06080C, 0x503C40 }, { &e.skyFog, 0x04060A, 0x6A5048 }, { &e.fog, 0x04060A, 0x6A5048 },
        { &e.sun, 0x101418, 0x906040 }, { &e.ambient, 0x0C0C10, 0x303038 }, { &e.cloud, 0x080808, 0x604840 },
        { &e.lightLevel, 0x181820, 0x343034 } };
    for (const auto& c : colours) {
        c.colour->target = night ? c.night : c.dusk;
        env_FadeColorTo(c.colour, 1);
    }
    if (!night) return;
    // No sun by night, and the mission's stars.
    e.sunCover = e.sunCoverTarget = 100 * U;
    PlayerStart.missionFlags |= 0x100000;
}

// The first patrolman: the soldier the shadow run stands where it wants.
Dcb* Soldier()
{
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index && o->def && o->def->kind == ITEM_PERSON && o != LocalPlayer.body) return o;
    }
    return nullptr;
}

// The house ("decoration 4003" of Range Day) stands at (-30, -30); the
// soldier is kept 10 units north of it and the camera looks down on both.
const double kSoldierX = -30.0, kSoldierY = -16.0;
const Box kSoldierBox = { 380, 430, 640, 600 };
const Box kHouseBox = { 330, 150, 660, 330 };

void StandSoldier(RunResult& r)
{
    Dcb* s = Soldier();
    if (!s) return;
    s->place.x = (int32_t)(kSoldierX * U);
    s->place.y = (int32_t)(kSoldierY * U);
    s->place.z = polytrn_HeightAt(s->place.x, s->place.y);
    s->place.yaw = 0;
    s->velocity = FixedVec {};
    r.registered = s->shadow != 0;
    if (s->shadow) r.soldierKind = ShadowRecords[s->shadow & 0x7FFF].kind;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    static std::vector<uint32_t> shaded;
    if (g_mode == SUN) {
        // Ten units over the start, looking west-north-west 20 degrees up:
        // the sun stands 24 degrees above the middle of the picture, the
        // hills below.
        if (f >= 3) Hold(0, 0, 58, 166, 20);
        if (f == 6) {
            const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
            r.read = !px.empty();
            if (r.read) {
                for (int32_t y = 60; y <= 170; y++)
                    for (int32_t x = 450; x <= 575; x++)
                        r.sunPixels += Brightness(px[(size_t)y * W + x]) >= 250;
                for (int32_t y = 700; y < H; y++)
                    for (int32_t x = 300; x <= 700; x++) {
                        const uint32_t p = px[(size_t)y * W + x];
                        r.groundPixels += Channel(p, 8) > Channel(p, 16) + 20 && Channel(p, 8) > Channel(p, 0) + 20;
                    }
                r.whiteBefore = WhitePixels(px, kAroundSun);
            }
        }
        if (f == 40) {
            const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
            r.glareLevel = SkyBodies.sunGlare.level;
            if (!px.empty()) {
                r.whiteAfter = WhitePixels(px, kAroundSun);
                r.sunShot = refshot_Check(px, W, H, { 128, 0, 895, 767 }, "sky_sun", 60);
            }
        }
    } else if (g_mode == STARS) {
        if (f == 3) TimeOfDay(4);
        // North-east and 50 degrees up, away from the sun's place.
        if (f >= 3) Hold(0, 0, 50, 45, 50);
        if (f == 90) {
            const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
            r.read = !px.empty();
            if (r.read) {
                const Box sky = { 0, 0, 1023, 500 };
                r.darkSky = MeanBrightness(px, sky);
                for (int32_t y = sky.y0 + 1; y < sky.y1; y++)
                    for (int32_t x = sky.x0 + 1; x < sky.x1; x++) {
                        const int32_t b = Brightness(px[(size_t)y * W + x]);
                        // A point brighter than the pixels round it.
                        const int32_t around = (Brightness(px[(size_t)y * W + x - 1]) + Brightness(px[(size_t)y * W + x + 1])
                                                   + Brightness(px[(size_t)(y - 1) * W + x])
                                                   + Brightness(px[(size_t)(y + 1) * W + x]))
                            / 4;
                        r.starPixels += b > r.darkSky + 40 && b >= around;
                    }
                r.starShot = refshot_Check(px, W, H, { 256, 0, 767, 383 }, "sky_stars", 60);
            }
        }
    } else {
        if (f >= 3) {
            StandSoldier(r);
            // 30 units up, 10 north of the soldier, looking south and down
            // at the soldier (near, lower half) and the house behind him.
            const double ground = polytrn_HeightAt((int32_t)(kSoldierX * U), (int32_t)(kSoldierY * U)) / (double)U;
            Hold(kSoldierX, kSoldierY + 10.0, ground + 30.0, 270, -60);
        }
        if (f == 5) {
            for (int32_t i = 0; DItems && i < DItemCount; i++)
                if (DItems[i].def && DItems[i].def->shadow[0] && DItems[i].shadow)
                    r.houseKind = ShadowRecords[DItems[i].shadow & 0x7FFF].kind + 1;
        }
        // Each picture with shadows, then the same without them.
        if (f == 40 || f == 150) shaded = gamerun_ReadFrame(W, H);
        if (f == 41 || f == 151) GameSettings.shadow_quality = 0;
        if (f == 43 || f == 153) {
            const std::vector<uint32_t> plain = gamerun_ReadFrame(W, H);
            r.read = !plain.empty() && !shaded.empty();
            if (f == 43) {
                r.daySoldier = Darkened(shaded, plain, kSoldierBox);
                r.dayHouse = Darkened(shaded, plain, kHouseBox);
                r.shadowShot = refshot_Check(shaded, W, H, { 256, 100, 767, 611 }, "sky_shadows", 60);
            } else {
                r.duskSoldier = Darkened(shaded, plain, kSoldierBox);
                r.duskShot = refshot_Check(shaded, W, H, { 256, 100, 767, 611 }, "sky_shadows_dusk", 60);
            }
        }
        if (f == 44 || f == 154) GameSettings.shadow_quality = 3;
        if (f == 60) {
            // Dusk, and a lamp 3 units east of the soldier, 1.5 up.
            TimeOfDay(3);
            const FixedVec at = { (int32_t)((kSoldierX + 3.0) * U), (int32_t)(kSoldierY * U),
                polytrn_HeightAt((int32_t)(kSoldierX * U), (int32_t)(kSoldierY * U)) + 3 * U / 2 };
            r.lampAdded = light_Add(&at, 20 * U, 0xFFF0D0, 0, -1) != 0;
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

// The shadow setting "High" once the settings are read.
void ShadowsHigh(const char* step)
{
    if (std::strcmp(step, "init: display mode") == 0) GameSettings.shadow_quality = 3;
}

class SkyRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
    static RunResult Run(Mode mode, const char* file)
    {
        g_mode = mode;
        gamerun_UseOpenGl(6);
        gamerun_Mission = "c1m1.bms";
        gamerun_StepHook = mode == SHADOWS ? ShadowsHigh : nullptr;
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, file));
        EXPECT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
        return r;
    }
};

TEST_F(SkyRun, TheSunStandsOverTheHorizonAndItsGlareBuildsUp)
{
    const RunResult r = Run(SUN, "skysun.run");
    ASSERT_EQ(r.read, 1);
    EXPECT_GT(r.sunPixels, 150) << "the sun's white disc";
    EXPECT_GT(r.groundPixels, 5000) << "the hills under it";
    EXPECT_EQ(r.glareLevel, 256) << "seen for 40 frames, the glare is full";
    EXPECT_GT(r.whiteAfter, 2 * r.whiteBefore) << "the glare spreads round the sun: " << r.whiteBefore << " then "
                                                << r.whiteAfter << " white pixels";
    EXPECT_EQ(r.sunShot.found, 1);
    EXPECT_LE(r.sunShot.differing, r.sunShot.pixels / 10);
}

TEST_F(SkyRun, TheNightSkyIsFullOfStars)
{
    const RunResult r = Run(STARS, "skystars.run");
    ASSERT_EQ(r.read, 1);
    EXPECT_LT(r.darkSky, 40) << "a night sky";
    EXPECT_GT(r.starPixels, 40) << "with stars in it";
    EXPECT_EQ(r.starShot.found, 1);
    EXPECT_LE(r.starShot.differing, r.starShot.pixels / 10);
}

TEST_F(SkyRun, TheHouseAndASoldierCastShadowsThatMoveWithTheLight)
{
    const RunResult r = Run(SHADOWS, "skyshadows.run");
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.registered, 1) << "the soldier has a shadow";
    EXPECT_EQ(r.soldierKind, 1) << "a rendered one";
    EXPECT_EQ(r.houseKind, 1) << "the house's type names a shadow picture";
    EXPECT_EQ(r.lampAdded, 1);
    EXPECT_GT(r.dayHouse.pixels, 3000) << "the house's shadow on the ground";
    EXPECT_GT(r.daySoldier.pixels, 100) << "the soldier's shadow on the ground by day";
    EXPECT_GT(r.duskSoldier.pixels, 100) << "and by the lamp at dusk";
    // By day the shadow falls away from the sun (east, down the picture's
    // right), at dusk away from the lamp east of him (west).
    const int32_t dx = r.duskSoldier.cx - r.daySoldier.cx, dy = r.duskSoldier.cy - r.daySoldier.cy;
    EXPECT_GT(dx * dx + dy * dy, 40 * 40) << "the soldier's shadow lies elsewhere: day (" << r.daySoldier.cx << ", "
                                          << r.daySoldier.cy << "), night (" << r.duskSoldier.cx << ", "
                                          << r.duskSoldier.cy << ")";
    for (const RefShot& shot : { r.shadowShot, r.duskShot }) {
        EXPECT_EQ(shot.found, 1);
        EXPECT_LE(shot.differing, shot.pixels / 10);
    }
}

} // namespace
