// A computer-led team in the running game: "Patrol in File" (iafile.bms, on
// the range's graph) starts headless from WinMain with no input. Its leader
// (mission id 401) walks marker path 1 round the wall east of the start
// ((26, -50), (35.5, -34), (41, -50)); his two riflemen (402, 403) are on
// team orders with no path of their own and nobody orders them: they follow
// him in file all the way, each given a follow task by the team, keeping
// within a few spacings of him, while he goes his round.
//
// Positions in world units, from the people pool of the running game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "support/gamerun.h"
#include "world/dcb.h"

namespace {

const double U = 65536.0;
const int32_t kSettle = 400; // the file has formed behind him
const int32_t kQuit = 2400;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found, teamTask, followTasks;
    double leaderTravel, travel[2];
    double farthest[2]; // from the leader, after kSettle
    double leaderSpan; // how far he got from where he started
    double reachedSecond; // the leader's closest approach to the second marker
};

RunResult g_run;
double g_last[3][2], g_start[2];

Dcb* FindById(int32_t id)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        if (OItems[i].type_index && OItems[i].mission_id == id) return &OItems[i];
    return nullptr;
}

double X(const Dcb* o)
{
    return o->place.x / U;
}
double Y(const Dcb* o)
{
    return o->place.y / U;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* men[3] = { FindById(401), FindById(402), FindById(403) };
    if (!men[0] || !men[1] || !men[2]) {
        gamerun_QuitMission(f, 10);
        return;
    }
    if (f == 1) {
        r.found = 1;
        r.reachedSecond = 1e9;
        g_start[0] = X(men[0]);
        g_start[1] = Y(men[0]);
    }
    for (int k = 0; k < 3; k++) {
        if (f > 1) {
            const double d = std::hypot(X(men[k]) - g_last[k][0], Y(men[k]) - g_last[k][1]);
            if (k == 0)
                r.leaderTravel += d;
            else
                r.travel[k - 1] += d;
        }
        g_last[k][0] = X(men[k]);
        g_last[k][1] = Y(men[k]);
    }
    r.leaderSpan = std::max(r.leaderSpan, std::hypot(X(men[0]) - g_start[0], Y(men[0]) - g_start[1]));
    r.reachedSecond = std::min(r.reachedSecond, std::hypot(X(men[0]) - 35.5, Y(men[0]) + 34));
    if (f > kSettle)
        for (int k = 1; k < 3; k++)
            r.farthest[k - 1]
                = std::max(r.farthest[k - 1], std::hypot(X(men[k]) - X(men[0]), Y(men[k]) - Y(men[0])));
    if (f == kSettle) {
        const AITeam* t = aiteam_Find(5);
        r.teamTask = t && t->task ? t->task->Type() : -1;
        for (int k = 1; k < 3; k++) {
            const AIBrain* b = men[k]->ai_data ? (const AIBrain*)men[k]->ai_data->brain : nullptr;
            r.followTasks += b && aitask_Type(b->task) == AITASK_FOLLOW;
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 600);
}

class FollowRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(FollowRun, AComputersTeamFollowsItsLeaderUnordered)
{
    gamerun_Mission = "iafile.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "follow.run"));
    ASSERT_EQ(r.found, 1) << "the patrol is missing";
    ASSERT_GT(r.gameFrames, kQuit);
    EXPECT_EQ(r.teamTask, AITEAMTASK_FOLLOW_LEADER);
    EXPECT_EQ(r.followTasks, 2);
    EXPECT_LT(r.reachedSecond, 3.0) << "the leader walked his path";
    for (int k = 0; k < 2; k++) {
        EXPECT_GT(r.travel[k], 0.6 * r.leaderTravel) << "rifleman " << k + 1 << " went with him";
        EXPECT_LT(r.farthest[k], 15.0) << "rifleman " << k + 1 << " kept near him";
    }
}

} // namespace
