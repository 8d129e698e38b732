// The navigation graph in the running game: the starter mission loads
// "starter.ain" from the archives at its start, a path asked of it from the
// running game goes round the wall the mission stands east of the start, the
// wall really blocks the straight line, the world update decays edge
// penalties, and the graph goes with the mission.
//
// The whole game runs once a process: the run is a forked child (a death test
// that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "ai/ainode.h"
#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "game/bms.h"
#include "game/qendar.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/sight.h"

namespace {

const int32_t U = 65536;

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t nodeCount;
    uint16_t from, to; // the nodes nearest the wall's west and east sides
    int32_t found;
    int32_t pathCount;
    uint16_t path[16];
    int32_t straightClear; // the straight line through the wall
    int32_t roundClear; // the legs of the way round, all clear
    int32_t nearestMarker; // of path 1, to a point by its third marker
    int32_t farMarker; // of path 1, to a point far to the south-west and below
    int32_t roomStacks, roomPositions, roomFlags;
    int32_t penaltyAtStart, penaltyLater, updatesBetween;
    int32_t countAfterMission;
    int32_t backgroundAfterMission; // the Startup screen's mission runs behind the menus
    char missionAfter[32];
};

RunResult g_run;
int32_t g_penaltyFrom;
bool g_penaltyArmed;
int32_t g_quitFrom;

FixedVec Raised(uint16_t n)
{
    const AINode* a = ainode_Node(n);
    return a ? FixedVec { a->x, a->y, a->z + U } : FixedVec { 0, 0, 0 };
}

void Ask()
{
    g_run.nodeCount = ainode_Count();
    const FixedVec west = { 26 * U, -50 * U, 51 * U }, east = { 41 * U, -50 * U, 50 * U + U / 2 };
    g_run.from = ainode_FindNearest(&west, AINODE_NEAREST_SCORE, nullptr);
    g_run.to = ainode_FindNearest(&east, AINODE_NEAREST_SCORE, nullptr);
    Dcb* person = &OItems[0]; // the mission's rifleman
    g_run.found = ainode_FindPath(person, g_run.from, g_run.to);
    const AIPathRecord* p = ainode_PathRecord(person);
    g_run.pathCount = p ? p->count : -1;
    for (int32_t i = 0; p && i < p->count && i < 16; i++)
        g_run.path[i] = p->nodes[i];
    const FixedVec a = Raised(g_run.from), b = Raised(g_run.to);
    g_run.straightClear = coll_LineOfSight(nullptr, nullptr, &a, &b, 0);
    g_run.roundClear = 1;
    uint16_t prev = g_run.from;
    for (int32_t i = (p ? p->count : 0) - 1; i >= 0; i--) {
        const FixedVec s = Raised(prev), e = Raised(p->nodes[i]);
        if (!coll_LineOfSight(nullptr, nullptr, &s, &e, 0)) g_run.roundClear = 0;
        prev = p->nodes[i];
    }
    // The rifleman by the third marker of path 1 (41, -50).
    const Orient keep = person->place;
    person->place.x = 40 * U;
    person->place.y = -49 * U;
    g_run.nearestMarker = ainode_NearestMarkerInGroup(person, 1);
    // Far off, the squares of the distances run past 2^31: the first marker
    // is still the nearest (2,147,450,062 against 2,148,652,241 and
    // 2,147,685,256).
    person->place.x = -9943 * U;
    person->place.y = -32000 * U;
    person->place.z = -32000 * U;
    g_run.farMarker = ainode_NearestMarkerInGroup(person, 1);
    person->place = keep;
    const AINodeGroup* room = ainode_GroupLists(1);
    g_run.roomStacks = room ? room->stack.count : -1;
    g_run.roomPositions = room ? room->room.count : -1;
    g_run.roomFlags = (int32_t)ainode_GroupFlags(1);
    // 8.0 on one edge: gone after two decays of the world update.
    ainode_AddEdgePenalty(0, 1, 8 * U);
    g_run.penaltyAtStart = ainode_EdgePenalty(0, 1);
    g_penaltyFrom = GameLoopValues.updateCounter;
    g_penaltyArmed = true;
}

void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (g_run.gameFrames > 0 && StateStack.current == &MainMenuState) {
            // Back at Startup, its background mission loads its own graph.
            g_run.countAfterMission = ainode_Count();
            g_run.backgroundAfterMission = BmsActive;
            snprintf(g_run.missionAfter, sizeof g_run.missionAfter, "%s", MissionFileName);
            const int32_t n = ++g_run.menuFrames;
            if ((n >= 3 && BmsActive) || n == 300) frontend_RequestQuit();
        }
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    if (f == 3) Ask();
    if (g_penaltyArmed && GameLoopValues.updateCounter - g_penaltyFrom >= 3 * 64) {
        g_run.penaltyLater = ainode_EdgePenalty(0, 1);
        g_run.updatesBetween = GameLoopValues.updateCounter - g_penaltyFrom;
        g_penaltyArmed = false;
        g_quitFrom = f;
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 1000);
}

class NavRun : public GameRunTest
{
};

TEST_F(NavRun, TheStarterMissionsGraphRoutesRoundTheWall)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "nav.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    EXPECT_EQ(r.nodeCount, 21) << "starter.ain (data/missions/starter_nodes.txt)";
    // west_s and east_s, the first and seventh nodes of the source.
    EXPECT_EQ(r.from, 0);
    EXPECT_EQ(r.to, 6);
    EXPECT_EQ(r.straightClear, 0) << "the wall stands between them";
    ASSERT_EQ(r.found, 1);
    // Goal first: east_s, east_n, ne, north, nw, west_n.
    ASSERT_EQ(r.pathCount, 6);
    const uint16_t want[6] = { 6, 5, 4, 3, 2, 1 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(r.path[i], want[i]) << i;
    EXPECT_EQ(r.roundClear, 1) << "every leg of the way round is open";
    EXPECT_EQ(r.nearestMarker, 2);
    EXPECT_EQ(r.farMarker, 0) << "squared distances are taken in 64 bits";
    EXPECT_EQ(r.roomStacks, 2);
    EXPECT_EQ(r.roomPositions, 4);
    EXPECT_EQ(r.roomFlags, 0x3);
    EXPECT_EQ(r.penaltyAtStart, 8 * U);
    EXPECT_GE(r.updatesBetween, 3 * 64);
    EXPECT_EQ(r.penaltyLater, 0) << "the world update decays penalties every 64th update";
    // The graph goes with the mission: behind the menus only the background
    // mission's own (menubg_nodes.txt, five nodes) is left.
    ASSERT_EQ(r.backgroundAfterMission, 1);
    EXPECT_STREQ(r.missionAfter, "menubg.bms");
    EXPECT_EQ(r.countAfterMission, 5) << "the graph goes with the mission";
}

} // namespace
