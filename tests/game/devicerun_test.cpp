// A hand grenade in the starter mission run as a player runs it: the whole
// game starts headless from WinMain on the starter terrain, and once the
// mission runs a grenade of the game's "grenade" ammunition is thrown at 45
// degrees by the local soldier. The local body is still inactive after
// mission start (its commands do not move it yet), so the throw is made
// through the world: the body is stood on a stretch of open ground and the
// round is launched from its hand with it as the thrower. The world update
// then flies it: it lands where the ballistic range says and its blast (the
// ammunition's impact light) comes arm_age ticks after the throw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/light.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t thrown; // 1 once launched
    int32_t throwFrame;
    uint32_t throwTick; // world ticks (one a game update)
    int32_t armAge;
    Orient start;
    FixedVec velocity; // at launch, per tick
    int32_t landFrame; // first contact with the ground
    uint32_t landTick;
    FixedVec land;
    int32_t water;
    int32_t blastFrame;
    uint32_t blastTick;
    FixedVec blast;
    int32_t roundLive; // the round was still flying one frame before the blast
};

RunResult g_run;
int32_t g_roundId;

const int32_t kUnit = 65536;

// A stretch of open dry ground 40 units long along +x, flat within 2 units.
bool FindOpenGround(int32_t* outX, int32_t* outY)
{
    const int32_t water = EnvSettings.waterHeight;
    for (int32_t y = -400; y <= 400; y += 8)
        for (int32_t x = -400; x <= 360; x += 8) {
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int32_t d = 0; d <= 40; d++) {
                int32_t h = polytrn_HeightAt((x + d) * kUnit, y * kUnit);
                lo = h < lo ? h : lo;
                hi = h > hi ? h : hi;
            }
            if (lo > water + kUnit && hi - lo < 2 * kUnit) {
                *outX = x * kUnit;
                *outY = y * kUnit;
                return true;
            }
        }
    return false;
}

void Throw()
{
    int32_t x = 0, y = 0;
    if (!FindOpenGround(&x, &y)) return;
    Dcb* body = LocalPlayer.object;
    if (body) body->place = Orient { x, y, polytrn_HeightAt(x, y), 0, 0, 0 };
    Orient place = Orient { x, y, polytrn_HeightAt(x, y) + 3 * kUnit / 2, 0, 0x20000000, 0 };
    RoundLaunch l = {};
    l.launchPoint = &place;
    l.shooter = body;
    l.ammo = ammo_FindIndex("grenade");
    l.weapon = round_NoSpread();
    const int32_t slot = round_Create(&l);
    if (slot == ROUND_NONE) return;
    Dcb* r = &round_GetPool()[slot];
    g_roundId = (int32_t)round_Id(r);
    g_run.thrown = 1;
    g_run.throwFrame = g_run.gameFrames;
    g_run.throwTick = WorldTick.tickCount;
    g_run.armAge = ammo_GetDef(l.ammo)->arm_age;
    g_run.start = place;
    g_run.velocity = r->velocity;
    g_run.water = EnvSettings.waterHeight;
}

void Watch()
{
    Dcb* e = round_FindById((uint16_t)g_roundId);
    if (e && !round_IsLive(e)) e = nullptr;
    if (e && e->bounce_count >= 1 && !g_run.landFrame) {
        g_run.landFrame = g_run.gameFrames;
        g_run.landTick = WorldTick.tickCount;
        g_run.land = FixedVec { e->place.x, e->place.y, e->place.z };
    }
    if (g_run.blastFrame) return;
    // The round ends with its blast: the light is looked for where it lay.
    static FixedVec last;
    static bool seen;
    if (e) {
        last = FixedVec { e->place.x, e->place.y, e->place.z };
        seen = true;
    }
    for (int32_t i = 0; i < LIGHT_TABLE_SIZE; i++) {
        const DynamicLight& l = LightTable[i];
        if (!l.flags || l.radius != 6 * kUnit || !seen) continue;
        if (std::abs(l.position.x - last.x) < 2 * kUnit && std::abs(l.position.y - last.y) < 2 * kUnit) {
            g_run.blastFrame = g_run.gameFrames;
            g_run.blastTick = WorldTick.tickCount;
            g_run.blast = l.position;
            return;
        }
    }
    g_run.roundLive = e != nullptr;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 3) Throw();
    if (f > 3 && g_run.thrown) Watch();
    gamerun_QuitMission(f, 3 + 400);
    gamerun_QuitMission(f, 3000);
}

class DeviceRun : public GameRunTest
{
};

TEST_F(DeviceRun, AGrenadeThrownAt45DegreesLandsAtItsBallisticRangeAndGoesOffAtItsArmAge)
{
    EXPECT_EXIT(gamerun_Child({ "kvq", "/w" }, ChildFrame, &g_run, sizeof g_run, "device.run"),
                ::testing::ExitedWithCode(0), "");
    RunResult r = {};
    ASSERT_TRUE(gamerun_ReadResult("device.run", &r, sizeof r));
    ASSERT_GE(r.gameFrames, 300) << "the mission did not run";
    ASSERT_EQ(r.thrown, 1) << "no open ground found";
    EXPECT_EQ(r.armAge, 248) << "4 s of the game's grenade";
    // 15 units a second at 45 degrees: 15855 a tick, split evenly.
    EXPECT_NEAR(r.velocity.x, 11211, 8);
    EXPECT_NEAR(r.velocity.z, 11211, 8);
    EXPECT_EQ(r.velocity.y, 0);

    ASSERT_GT(r.landFrame, 0) << "it never touched the ground";
    EXPECT_GT(r.land.z, r.water);
    // The range of a shot from height h over the landing point, gravity 167
    // a tick a tick: t = (vz + sqrt(vz^2 + 2 g h)) / g, range = vx t.
    const double g = 167, vx = r.velocity.x, vz = r.velocity.z;
    const double h = (double)r.start.z - r.land.z;
    const double t = (vz + std::sqrt(vz * vz + 2 * g * h)) / g;
    const double range = vx * t;
    const double flown = (double)r.land.x - r.start.x;
    EXPECT_NEAR(flown, range, range * 0.10) << "flew " << flown / kUnit << " of " << range / kUnit << " units";
    EXPECT_NEAR((double)(r.landTick - r.throwTick), t, t * 0.10);

    ASSERT_GT(r.blastFrame, 0) << "it never went off";
    // The first world tick after the throw moves it at age 0; the fuse burns
    // at age arm_age, so the blast shows arm_age + 1 ticks after the throw.
    EXPECT_EQ(r.blastTick - r.throwTick, (uint32_t)r.armAge + 1);
    EXPECT_TRUE(r.roundLive);
}

} // namespace
