// End to end through the game's own entry: in the running starter mission a
// round reported fired by the player (the fired-round report, as the weapon's
// fire action makes it) takes a ring slot, flies a few frames down toward the
// ground in front of the player and hits the terrain, leaving the hit record
// of the ground (no victim, no damage) behind it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "mp/csaction.h"
#include "world/dcb.h"

namespace {

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t fired; // 1 once reported
    int32_t slot;
    uint32_t id;
    Orient start;
    int32_t ground; // height under the launch point
    int32_t water;
    int32_t framesLive; // frames the round was still flying after the report
    FixedVec lastFlying; // where it was the last frame it flew
    int32_t hitOurs; // the hit record names our round
    int32_t hitDamage;
    int32_t hitVictim; // 1 when the record has a victim
    FixedVec hitAt;
};

RunResult g_run;
const int32_t kUnit = 65536;

void Fire()
{
    Dcb* body = LocalPlayer.object;
    const int32_t x = body ? body->place.x : 0, y = body ? body->place.y : 0;
    g_run.ground = polytrn_HeightAt(x, y);
    g_run.water = EnvSettings.waterHeight;
    // 20 units up, 30 degrees down, looking east.
    const Orient launch = { x, y, g_run.ground + 20 * kUnit, 0, (BinAngle)(-30 * 11930465), 0 };
    roundrep_Clear();
    client_ReportRoundFired(&launch, body, nullptr, ROUNDREP_AMMO, ammo_FindIndex("bullet_556"), 0, nullptr);
    const RoundReport* r = roundrep_At(roundrep_Count() - 1);
    if (!r || r->slot == ROUND_NONE) return;
    g_run.fired = 1;
    g_run.slot = r->slot;
    g_run.id = round_Id(&round_GetPool()[r->slot]);
    g_run.start = launch;
}

void Watch()
{
    Dcb* r = &round_GetPool()[g_run.slot];
    if (round_IsLive(r) && round_Id(r) == g_run.id) {
        g_run.framesLive++;
        g_run.lastFlying = { r->place.x, r->place.y, r->place.z };
        return;
    }
    const RoundHit* h = round_GetLastHit();
    if (g_run.hitOurs || h->round != r) return;
    g_run.hitOurs = 1;
    g_run.hitDamage = h->damage;
    g_run.hitVictim = h->victim != nullptr;
    g_run.hitAt = { h->position[0], h->position[1], h->position[2] };
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 3) Fire();
    if (f > 3 && g_run.fired) Watch();
    gamerun_QuitMission(f, 3 + 60);
    gamerun_QuitMission(f, 3000);
}

class RoundRun : public GameRunTest
{
};

TEST_F(RoundRun, ARoundFiredByThePlayerFliesAndHitsTheGround)
{
    EXPECT_EXIT(gamerun_Child({ "kvq", "/w" }, ChildFrame, &g_run, sizeof g_run, "round.run"),
        ::testing::ExitedWithCode(0), "");
    RunResult r = {};
    ASSERT_TRUE(gamerun_ReadResult("round.run", &r, sizeof r));
    ASSERT_GE(r.gameFrames, 30) << "the mission did not run";
    ASSERT_EQ(r.fired, 1) << "the report made no round";
    EXPECT_EQ(r.id >> 9, 0u) << "player 0 in single player";
    ASSERT_GT(r.ground, r.water) << "the player stands in the water";
    // 900 units a second is 14.5 a world update, 7.3 of it down: 20 units up
    // over level ground is two updates of flight and a hit in the third; the
    // hook counts rendered frames and the ground may fall away to the east.
    EXPECT_GE(r.framesLive, 1) << "it never flew";
    EXPECT_LE(r.framesLive, 12);
    EXPECT_GT(r.lastFlying.x, r.start.x) << "it flew east";
    EXPECT_LT(r.lastFlying.z, r.start.z);
    ASSERT_EQ(r.hitOurs, 1) << "no hit record of the round";
    EXPECT_EQ(r.hitVictim, 0) << "the ground";
    EXPECT_EQ(r.hitDamage, 0);
    EXPECT_GT(r.hitAt.x, r.start.x);
    EXPECT_GT(r.hitAt.z, r.ground - kUnit) << "the record holds the start of the last step, above the ground";
}

} // namespace
