// Mission events and the mission script name the running game's objects by
// their mission ids: campaign mission 1 ("Range Day") runs headless from
// WinMain with events and a script of this test in place of its own. The
// script wins when the patrol's man 401 is dead, and the game kills him: he
// is dealt a lethal blow and the person tick's death path takes him down. An
// event fires when the patrol's other man (402) is dead, another while a
// patrol man stands in his area, and the script sees the player's
// body walk into that area.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "mp/server.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/area.h"
#include "world/dcb.h"
#include "world/objutil.h"

namespace {

// Range Day's mission ids: the patrol (group 2) and its area (id 1, x -210
// .. -160, y -70 .. -10), which the patrol's path lies in.
constexpr int32_t kPatrolA = 401, kPatrolB = 402, kPatrolArea = 2;
constexpr int32_t kSwapFrame = 5, kBlowFrame = 120, kWaitFrames = 62 * 20;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t loaded; // the events and the script took
    int32_t foundA, foundB; // dcb_FindById found the patrol in the pools
    int32_t areaEventBefore; // V21 (a patrol man in the area) before the blow
    int32_t deadEventBefore; // V20 (402 dead) before the blow
    int32_t wonBefore; // V1 before the blow
    int32_t playerAreaBefore; // V12 (the player's body in the area) before it walks in
    int32_t aDeadFrame; // the first frame 401 carries flag 0x4
    int32_t scriptFrame; // the first frame the script's V1 is 1
    int32_t deadEvent; // V20 at the end
    int32_t playerArea; // V12 at the end
    int32_t overFrame, outcome;
};

RunResult g_run;
int32_t g_quitFrom;

std::vector<uint8_t> EventBytes()
{
    // 0: V1 = 1: won. 1: 402 dead: V20 += 1. 2: 401 in the patrol's area:
    // V21 += 1 (once: events fire once unless repeated).
    MissionEvent e[3] = {};
    EventTrigger t[3] = {};
    EventAction a[3] = {};
    for (int i = 0; i < 3; i++) {
        e[i].firstTrigger = (uint32_t)i;
        e[i].triggerCount = 1;
        e[i].firstAction = (uint32_t)i;
        e[i].actionCount = 1;
    }
    t[0].type = 4, t[0].subType = 1, t[0].arg1 = 1, t[0].arg2 = 1;
    t[1].type = 2, t[1].subType = 4, t[1].arg1 = kPatrolB;
    t[2].type = 2, t[2].subType = 10, t[2].arg1 = kPatrolA, t[2].arg2 = kPatrolArea;
    a[0].type = 8;
    a[1].type = 5, a[1].kind = 4, a[1].arg1 = 20;
    a[2].type = 5, a[2].kind = 4, a[2].arg1 = 21;
    ByteBuffer b;
    bytebuf_Init(&b);
    event_WriteSection(&b, e, 3, t, 3, a, 3);
    std::vector<uint8_t> out(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

const char kScript[] = "IF ssndead 401 AND eq V1 0 THEN set V1 1 ENDIF\n"
                       "IF area 1 AND eq V12 0 THEN set V12 1 ENDIF\n";

void Swap()
{
    // The patrol's area: a box round the ground east of the range where the
    // patrol's 401 starts (the mission places him at -155, -20, walking west).
    std::vector<MissionArea> areas;
    for (int32_t i = 0; i < world_AreaCount(); i++) areas.push_back(*world_Area(i));
    MissionArea patrol = {};
    patrol.id = kPatrolArea;
    patrol.xMin = -165 << 16, patrol.xMax = -145 << 16;
    patrol.yMin = -30 << 16, patrol.yMax = -10 << 16;
    areas.push_back(patrol);
    world_SetAreas(areas.data(), (int32_t)areas.size());
    const std::vector<uint8_t> events = EventBytes();
    const int e = event_LoadBytes(events.data(), events.size(), nullptr);
    wac_LoadSources(nullptr, 0, "idtest.wac", kScript, (int32_t)(sizeof kScript - 1));
    g_run.loaded = e == 0 && WacErrorText[0] == 0 && WacIfCount == 2;
    g_run.foundA = dcb_FindById(kPatrolA) != nullptr;
    g_run.foundB = dcb_FindById(kPatrolB) != nullptr;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) {
        if (g_run.gameFrames == 0 && ++g_run.menuFrames == 5) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    if (f == kSwapFrame) Swap();
    Dcb* a = dcb_FindById(kPatrolA);
    if (f > kSwapFrame && !g_run.aDeadFrame && a && (a->flags & DCB_NOT_ALIVE)) g_run.aDeadFrame = f;
    if (f > kSwapFrame && !g_run.scriptFrame && MissionVars[1] == 1) g_run.scriptFrame = f;
    if (f == kBlowFrame) {
        g_run.areaEventBefore = MissionVars[21];
        g_run.deadEventBefore = MissionVars[20];
        g_run.wonBefore = MissionVars[1];
        g_run.playerAreaBefore = MissionVars[12];
        // Lethal blows: the person tick takes them from there.
        if (a) a->hit_points = 0;
        if (Dcb* b = dcb_FindById(kPatrolB)) b->hit_points = 0;
        // The player's body steps into the range's area.
        if (Dcb* body = LocalPlayer.body) {
            body->place.x = -185 << 16;
            body->place.y = -40 << 16;
        }
    }
    if (f > kBlowFrame && !g_run.overFrame && MissionOver) {
        g_run.overFrame = f;
        g_run.outcome = MissionOutcome;
        g_run.deadEvent = MissionVars[20];
        g_run.playerArea = MissionVars[12];
    }
    if (g_run.overFrame && f == g_run.overFrame + 2) gamerun_Key(PLAT_SC_RETURN, 1);
    if (g_run.overFrame && f == g_run.overFrame + 3) gamerun_Key(PLAT_SC_RETURN, 0);
    if (f == kBlowFrame + kWaitFrames && !g_run.overFrame) {
        g_run.deadEvent = MissionVars[20];
        g_run.playerArea = MissionVars[12];
        g_quitFrom = f;
    }
    gamerun_QuitMission(f, g_quitFrom);
}

class MissionIdRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(MissionIdRun, EventsAndScriptSeeTheRunningGamesObjects)
{
    gamerun_Mission = "c1m1.bms";
    g_quitFrom = 0;
    gamerun_WritePilot(1);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "missionid.run"));
    ASSERT_GE(r.gameFrames, kBlowFrame) << "the mission did not run";
    ASSERT_EQ(r.loaded, 1);
    EXPECT_EQ(r.foundA, 1);
    EXPECT_EQ(r.foundB, 1);
    // Before the blow: the patrol walks its path inside its area,
    // both its men live, the player stands at the start.
    EXPECT_EQ(r.areaEventBefore, 1);
    EXPECT_EQ(r.deadEventBefore, 0);
    EXPECT_EQ(r.wonBefore, 0);
    EXPECT_EQ(r.playerAreaBefore, 0);
    // The death path marks 401 dead; the script wins after that, not before.
    ASSERT_GT(r.aDeadFrame, kBlowFrame) << "401 never died";
    ASSERT_GT(r.scriptFrame, 0) << "the script never saw 401 dead";
    EXPECT_GE(r.scriptFrame, r.aDeadFrame);
    ASSERT_GT(r.overFrame, kBlowFrame) << "the mission did not end";
    EXPECT_EQ(r.outcome, 1);
    EXPECT_EQ(r.deadEvent, 1);
    EXPECT_EQ(r.playerArea, 1);
}

} // namespace
