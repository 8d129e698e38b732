// The helicopter's bay stores in the running game: "Helicopter Run"
// (iaheli.bms, rockets in the bay) from WinMain under the test clock. The
// player boards the helicopter on its pad, starts the engine (Home), picks
// the rockets (key 2) and pulls the trigger once: the bay opens and the
// rocket leaves as soon as the doors stand open, without a second pull.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t HELI_ID = 2070;

struct Bay
{
    int32_t gameFrames, menuFrames, mounted;
    int32_t pullFrame, kind, rocketsBefore, rocketsAfter, openFrame, firedFrame, doneFrame;
};
Bay g_bay;

Dcb* Heli()
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == HELI_ID) return &MItems[i];
    return nullptr;
}

void Queue(uint32_t id)
{
    cmd_Queue(id, CommandTick + 1, 0, 3, 0);
}

void Frame()
{
    Bay& r = g_bay;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    Dcb* heli = Heli();
    HeloState* s = hlbn_State(heli);
    Dcb* body = LocalPlayer.body;
    if (heli && s && body) {
        if (f >= 30 && f % 31 == 0 && !body->mounted_on) Queue(176);
        if (body->mounted_on == heli && !r.mounted) r.mounted = f;
        const int32_t m = r.mounted;
        if (m && f == m + 20) Queue(252); // Home: the engine
        if (m && f == m + 40) Queue(202); // 2: the rockets
        if (m && f == m + 50) {
            r.kind = s->weaponKind;
            r.rocketsBefore = hlbn_StoreCount(s, HLBN_KIND_ROCKETS);
            r.pullFrame = f;
            Queue(HLBN_FIRE_COMMAND); // one pull
        }
        if (r.pullFrame && !r.openFrame && s->bay == 0) r.openFrame = f;
        if (r.pullFrame && !r.firedFrame && hlbn_StoreCount(s, HLBN_KIND_ROCKETS) < r.rocketsBefore)
            r.firedFrame = f;
        if (r.pullFrame && f == r.pullFrame + 120) {
            r.rocketsAfter = hlbn_StoreCount(s, HLBN_KIND_ROCKETS);
            r.doneFrame = f;
        }
    }
    if (r.doneFrame) gamerun_QuitMission(f, r.doneFrame);
    gamerun_QuitMission(f, 3000);
}

class HeliBayRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(HeliBayRun, OnePullOnTheRocketsOpensTheBayAndFiresOnceItIsOpen)
{
    gamerun_Mission = "iaheli.bms";
    Bay r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_bay, &r, "bay.run"));
    ASSERT_GT(r.mounted, 0) << "the player boards";
    ASSERT_GT(r.pullFrame, 0);
    EXPECT_EQ(r.kind, HLBN_KIND_ROCKETS);
    EXPECT_EQ(r.rocketsBefore, 24) << "halbatk.ldo: four rockets on each of the six bay positions";
    ASSERT_GT(r.openFrame, 0) << "the pull opened the bay";
    // The doors take 31 steps (2114 of 65535 a step) to open.
    EXPECT_GE(r.openFrame - r.pullFrame, 31);
    EXPECT_LE(r.openFrame - r.pullFrame, 34);
    ASSERT_GT(r.firedFrame, 0) << "the rocket left without a second pull";
    EXPECT_LE(r.firedFrame - r.openFrame, 2) << "as soon as the doors stood open";
    EXPECT_EQ(r.rocketsAfter, 23) << "one rocket for one pull";
}

} // namespace
