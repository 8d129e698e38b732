// A hand grenade in the starter mission run as a player runs it: the whole
// game starts headless from WinMain on the starter terrain, and once the
// mission runs a grenade of the game's "grenade" ammunition is thrown at 45
// degrees by the local soldier. The local body is still inactive after
// mission start (its commands do not move it yet), so the throw is made
// through the world: the body is stood on a stretch of open ground and the
// round is launched from its hand with it as the thrower. The world update
// then flies it: it lands where the ballistic range says and its blast (the
// ammunition's impact light) comes arm_age ticks after the throw.
//
// A device reset in the middle of Range Day under the OpenGL device: the
// device is told it needs a reset, as a display change does, and the next
// frame resets it through the mission's device-loss hooks. The device takes
// the reset only with nothing of its default pool alive, every subsystem's
// release comes before every restore, the default pool holds as much after
// as before, and the frame after looks like the frame before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gamestate.h"
#include "core/svclog.h"
#include "frontend/frontend.h"
#include "game/bms.h"
#include "game/qendar.h"
#include "gfx/ghw.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/env.h"
#include "terrain/fx.h"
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

// ---- a device reset in the middle of a mission ----

const int32_t W = 1024, H = 768;
const RefShotRect kWhole = { 0, 0, W - 1, H - 1 };
const int32_t kSteady = 60; // frames into the mission: the view has settled
const int32_t kQuitAfterReset = kSteady + 20;
// The hooks write their calls to the service log: the release hook runs
// before the reset, the restore hook after it. That the release let go of
// everything is checked by the device's count of live objects at the reset.
const char* const kReleaseSteps[] = { "fx_ReleaseDeviceObjects" };
const char* const kRestoreSteps[] = { "fx_RestoreDeviceObjects" };
const int32_t kSteps = 1;

struct ResetResult
{
    int32_t gameFrames, menuFrames;
    int32_t gl; // the OpenGL device drew the mission
    int32_t armed, resets, resetResult;
    int32_t liveAtReset; // default-pool resources alive when the device reset
    int32_t liveBefore, liveAfter; // default-pool resources in the frames around it
    int32_t allBefore, allAfter; // resources of every pool
    int32_t releaseAt[kSteps], restoreAt[kSteps], resetAt; // service log lines, -1 = missing
    int32_t lines;
    int32_t read;
    int32_t naturalChange; // pixels changed over two ordinary frames
    int32_t resetChange; // pixels changed over the two frames around the reset
    int32_t litPixels; // of the frame after the reset, not black
    int32_t missionHooks; // the mission's pair installed while it runs
    int32_t menuHooks; // the menus' pair (or their background mission's) after it
};

ResetResult g_reset;
std::vector<uint32_t> g_frames[3];
int32_t g_watching; // 1 from the arming until the reset: the next cooperation test clears the log

void OnDeviceCall(const D3DRecCall* call)
{
    if (!g_watching) return;
    if (call->op == D3DOP_TestCooperativeLevel && g_watching == 1) {
        // The reset follows at once: the log holds the hooks' lines only.
        svclog_Clear();
        g_watching = 2;
    } else if (call->op == D3DOP_Reset) {
        g_reset.resets++;
        g_reset.resetResult = (int32_t)call->result;
        g_reset.liveAtReset = d3dtest_LiveResources(ghw_GetDevice(), D3DPOOL_DEFAULT);
        svclog_Add("device Reset");
    }
}

int32_t LineOf(const char* text)
{
    for (int32_t i = 0; i < svclog_Count(); i++)
        if (std::strcmp(svclog_Line(i), text) == 0) return i;
    return -1;
}

void ResetFrame()
{
    ResetResult& r = g_reset;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) {
        // Back on the menus: their light table's pair, or the mission's
        // while the Startup screen's background mission runs under them.
        if (r.gameFrames > 0) {
            r.menuHooks = BmsActive
                ? Ghw.m_BeforeReset == fx_ReleaseDeviceObjects && Ghw.m_AfterReset == fx_RestoreDeviceObjects
                : Ghw.m_BeforeReset == light_ReleaseDeviceObjects && Ghw.m_AfterReset == light_RebuildMaps;
        }
        return;
    }
    const int32_t f = ++r.gameFrames;
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (f == 1)
        r.missionHooks = Ghw.m_BeforeReset == fx_ReleaseDeviceObjects && Ghw.m_AfterReset == fx_RestoreDeviceObjects;
    // Two ordinary frames two updates apart; then the device is told it
    // needs a reset, which the next frame makes (and skips its drawing), and
    // the frame after that is drawn again.
    if (f == kSteady - 2) g_frames[0] = gamerun_ReadFrame(W, H);
    if (f == kSteady) {
        g_frames[1] = gamerun_ReadFrame(W, H);
        r.gl = dev && !d3dtest_IsRecording(dev);
        r.liveBefore = dev ? d3dtest_LiveResources(dev, D3DPOOL_DEFAULT) : -1;
        r.allBefore = dev ? d3dtest_LiveResources(dev, -1) : -1;
        if (dev) {
            d3dtest_SetCallObserver(OnDeviceCall);
            d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICENOTRESET);
            g_watching = 1;
            r.armed = 1;
        }
    }
    if (f == kSteady + 1) {
        d3dtest_SetCallObserver(nullptr);
        g_watching = 0;
        for (int32_t i = 0; i < kSteps; i++) {
            r.releaseAt[i] = LineOf(kReleaseSteps[i]);
            r.restoreAt[i] = LineOf(kRestoreSteps[i]);
        }
        r.resetAt = LineOf("device Reset");
        r.lines = svclog_Count();
    }
    if (f == kSteady + 2) {
        g_frames[2] = gamerun_ReadFrame(W, H);
        r.liveAfter = dev ? d3dtest_LiveResources(dev, D3DPOOL_DEFAULT) : -1;
        r.allAfter = dev ? d3dtest_LiveResources(dev, -1) : -1;
        r.read = !g_frames[0].empty() && !g_frames[1].empty() && !g_frames[2].empty();
        if (r.read) {
            r.naturalChange = refshot_CountChanged(g_frames[0], g_frames[1], W, kWhole, 40);
            r.resetChange = refshot_CountChanged(g_frames[1], g_frames[2], W, kWhole, 40);
            for (uint32_t p : g_frames[2])
                r.litPixels += (p & 0xFFFFFF) != 0;
        }
    }
    gamerun_QuitMission(f, kQuitAfterReset);
    gamerun_QuitMission(f, 3000);
}

class DeviceResetRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(DeviceResetRun, AResetMidMissionReleasesEverythingFirstAndTheNextFrameLooksTheSame)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    ResetResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ResetFrame, g_reset, &r, "reset.run"));
    ASSERT_GT(r.gameFrames, kSteady + 2) << "the mission did not run";
    ASSERT_EQ(r.gl, 1);
    ASSERT_EQ(r.armed, 1);
    EXPECT_EQ(r.missionHooks, 1);
    EXPECT_EQ(r.menuHooks, 1);

    // The device resets once, and takes it: nothing of its default pool was
    // left alive by the release hook.
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.resetResult, (int32_t)D3D_OK);
    EXPECT_EQ(r.liveAtReset, 0);
    EXPECT_GT(r.liveBefore, 0) << "the mission holds buffers of its own";
    EXPECT_EQ(r.liveAfter, r.liveBefore) << "the restore hook made everything again, once";
    EXPECT_EQ(r.allAfter, r.allBefore) << "nothing made twice in the pools a reset keeps";

    // The release hook before the reset, the restore hook after it.
    ASSERT_GE(r.resetAt, 0) << r.lines << " lines";
    for (int32_t i = 0; i < kSteps; i++) {
        EXPECT_GE(r.releaseAt[i], 0) << kReleaseSteps[i];
        EXPECT_LT(r.releaseAt[i], r.resetAt) << kReleaseSteps[i];
        EXPECT_GT(r.restoreAt[i], r.resetAt) << kRestoreSteps[i];
        if (i) {
            EXPECT_GT(r.releaseAt[i], r.releaseAt[i - 1]) << kReleaseSteps[i];
            EXPECT_GT(r.restoreAt[i], r.restoreAt[i - 1]) << kRestoreSteps[i];
        }
    }

    // The picture: the world, the sky, the HUD and the first-person weapon
    // (drawn before the world sets the lights) come back as they were; what
    // changes is no more than two ordinary frames change.
    ASSERT_EQ(r.read, 1);
    EXPECT_GT(r.litPixels, W * H * 9 / 10);
    EXPECT_LE(r.resetChange, r.naturalChange + W * H / 200)
        << "natural " << r.naturalChange << ", over the reset " << r.resetChange;
}

} // namespace
