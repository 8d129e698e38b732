// The rocket tube's count on the HUD as a player gets it: "Range Day"
// (c1m1.bms) from WinMain on the OpenGL device at 1024 x 768, the fresh
// pilot's load-out. Key 7 takes the accessory, the rocket tube ("two tubes
// carried": one loaded, one spare); the count under the weapon's name reads
// 2, the rockets the player has. One rocket fired (left button, aimed up
// and away over the range), the spare is loaded and the count reads 1. The
// counts are read from the HUD's record through its own text rule and seen
// on the screen (pictures "rocketcount_two" and "rocketcount_one", the count
// and the weapon's name).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t kKey = 30, kTwoAt = 130, kFireAt = 140, kOneAt = 400, kQuit = 410;
// The count and the weapon's name at the lower right.
const RefShotRect kCountRect = { 840, 700, 1023, 755 };

struct Seen
{
    char text[16];
    int32_t reserve, clip;
    RefShot shot;
};

struct Result
{
    int32_t gameFrames, menuFrames;
    char weapon[32];
    Seen two, one;
    int32_t rocketsFired;
};
Result g_run;

void Read(Seen* s, const char* picture)
{
    s->reserve = HudInfo.reserve;
    s->clip = HudInfo.clip;
    hud_AmmoText(HudInfo.weapon, HudInfo.clip, HudInfo.reserve, s->text, sizeof s->text);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w == W && h == H) s->shot = refshot_Check(px, W, H, kCountRect, picture);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Result& r = g_run;
    gamerun_Press(f, kKey, PLAT_SC_1 + 6);
    if (LocalPlayer.body) LocalPlayer.body->hit_points = 100;
    if (f == kTwoAt) {
        const WeaponSlot* cur = player_CurrentSlot();
        str_Copy(r.weapon, sizeof r.weapon, cur && cur->type ? cur->type->name : "");
        Read(&r.two, "rocketcount_two");
    }
    // Aimed well up, the rocket flies off over the range.
    if (f == kFireAt - 4) gamerun_MouseMotion(0, -120);
    if (f == kFireAt) gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    if (f == kFireAt + 3) gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
    if (f == kOneAt) Read(&r.one, "rocketcount_one");
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 600);
}

// The plain run's device and mission come back with GameRunTest's TearDown.
class RocketCountRun : public GameRunTest
{
};

TEST_F(RocketCountRun, TheTubeShowsTheRocketsThePlayerHas)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    Result r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "rocketcount.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_STREQ(r.weapon, "WPN_AT4") << "key 7 takes the rocket tube";
    EXPECT_EQ(r.two.clip, 1) << "one rocket loaded";
    EXPECT_EQ(r.two.reserve, 1) << "one spare";
    EXPECT_STREQ(r.two.text, "2") << "the rockets he has";
    EXPECT_EQ(r.one.clip + r.one.reserve, 1) << "one rocket fired";
    EXPECT_STREQ(r.one.text, "1");
    for (const Seen* s : { &r.two, &r.one }) {
        ASSERT_EQ(s->shot.found, 1) << "the reference picture";
        EXPECT_LE(s->shot.differing, s->shot.pixels / 50);
    }
}

} // namespace
