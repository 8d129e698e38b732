// "Range Day"'s two-man patrol (mission ids 401 and 402) in the running game,
// headless from WinMain with a fresh pilot and no input: it sets out from
// east of the player's start and walks marker path 1 (markers at
// (-175, -20), (-165, -45) and (-175, -60), on the range) by the mission's
// navigation graph, which bends north round the start at 30 units or more,
// out of the patrol's sight of 25. After the first minute both men have
// walked a good way along it without seeing the player; later they reach the
// path's markers in order. A player put 15 units beside them is seen, aimed
// at, fired on and hit, and the patrol stops walking to fight him.
//
// Positions in world units, from the people pool of the running game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "frontend/frontend.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/objutil.h"

namespace {

const int32_t U = 65536;

enum Scenario
{
    WALK, // no input until both men have reached the path's three markers
    MEET, // the player is put beside the patrol after the first minute
};

// The way the graph leads from the patrol's start to marker 1: set_out, the
// bend north of the start (way2, way4, way6), approach, east_n, patrol_n.
const double kRoute[][2] = { { 34, 14 }, { 15.5, 26.8 }, { 2.7, 30.9 }, { -11.6, 28.7 }, { -150, -30 },
    { -168, -30 }, { -175, -20 } };
const int kRoutePoints = sizeof kRoute / sizeof kRoute[0];
const double kMarkers[3][2] = { { -175, -20 }, { -165, -45 }, { -175, -60 } };

constexpr int32_t kMinute = 3750; // 60 s of 16 ms updates, one a frame
constexpr int32_t kMeetFrames = 62 * 15;
constexpr int32_t kWalkLimit = 18000;

struct Man
{
    double along; // furthest progress along the route, in units
    double offRoute; // furthest from the route past its first 20 units, before marker 1
    double nearestStart; // closest to the player's start
    int32_t reached[4]; // the order index each time it moved on
    int32_t reachedCount;
    double reachedAt[4]; // distance to that marker when it moved on
    int32_t lastIndex;
    // the first minute
    double alongAtMinute;
    int32_t groupAtMinute, pendingAtMinute, targetAtMinute, firedByMinute;
    // after the meeting
    int32_t targetsPlayer; // frame the player became its AI target (0: never)
    int32_t fired; // rounds it launched after the meeting
    double alongAtTarget; // progress along the route when it took the player as target
    double onAfterTarget; // furthest further along the route after that
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found; // both men in the pool on the first frame
    int32_t playerPlaced;
    int32_t playerHits; // hit-point losses of the player's body once put beside the patrol
    int32_t hitsUnseen; // the same before (or without) that
    Man men[2];
};

RunResult g_run;
Scenario g_scenario;
int32_t g_quitFrom;
int32_t g_liveRounds[2];

double X(const Dcb* o)
{
    return o->place.x / (double)U;
}

double Y(const Dcb* o)
{
    return o->place.y / (double)U;
}

// Distance from the route and progress along it (units from its start) of
// the nearest point of the route.
void OnRoute(double x, double y, double* off, double* along)
{
    double best = 1e9, at = 0, walked = 0;
    for (int i = 0; i + 1 < kRoutePoints; i++) {
        const double ax = kRoute[i][0], ay = kRoute[i][1], bx = kRoute[i + 1][0], by = kRoute[i + 1][1];
        const double len = std::hypot(bx - ax, by - ay);
        double t = ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / (len * len);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double d = std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
        if (d < best) {
            best = d;
            at = walked + t * len;
        }
        walked += len;
    }
    *off = best;
    *along = at;
}

int32_t LiveRoundsOf(const Dcb* shooter)
{
    int32_t n = 0;
    for (int32_t i = 0; i < ROUND_TABLE; i++) {
        Dcb* r = &round_GetPool()[i];
        if (round_IsLive(r) && round_Shooter(r) == shooter) n++;
    }
    return n;
}

// The player's body on the ground 15 units to the left of the leading man's
// way (his walk runs west-south-west here), in the open.
void PlacePlayer()
{
    Dcb* body = LocalPlayer.body;
    const Dcb* lead = dcb_FindById(401);
    if (!body || !lead) return;
    const int32_t x = lead->place.x + (int32_t)(0.39 * 15 * U), y = lead->place.y - (int32_t)(0.92 * 15 * U);
    body->place.x = x;
    body->place.y = y;
    body->place.z = polytrn_HeightAtSmooth(x, y) + U;
    body->prev_place = body->place;
    move_BuildTransform(body);
    g_run.playerPlaced = 1;
}

void Watch(int32_t f, int k, Dcb* o)
{
    Man& m = g_run.men[k];
    ItemAiData* ai = o->ai_data;
    const double x = X(o), y = Y(o);
    if (f == 1) {
        m.nearestStart = 1e9;
        m.lastIndex = ai ? ai->path_start : -1;
    }
    if (!ai) return;
    const int meeting = g_scenario == MEET && f > kMinute;
    if (!meeting) {
        const double fromStart = std::hypot(x, y);
        if (fromStart < m.nearestStart) m.nearestStart = fromStart;
        double off, along;
        OnRoute(x, y, &off, &along);
        if (m.reachedCount == 0) {
            // 402 starts 5 units off the route, beside set_out.
            if (along > 20 && off > m.offRoute) m.offRoute = off;
            if (along > m.along) m.along = along;
        }
    }
    // The order index moves on as a marker is reached.
    if (ai->path_start != m.lastIndex && m.reachedCount < 4) {
        const int32_t i = m.lastIndex;
        m.reached[m.reachedCount] = i;
        m.reachedAt[m.reachedCount++] = i >= 0 && i < 3 ? std::hypot(x - kMarkers[i][0], y - kMarkers[i][1]) : -1;
    }
    m.lastIndex = ai->path_start;
    const int32_t live = LiveRoundsOf(o);
    const int launched = live > g_liveRounds[k];
    g_liveRounds[k] = live;
    if (f <= kMinute && launched) m.firedByMinute++;
    if (f == kMinute) {
        m.alongAtMinute = m.along;
        m.groupAtMinute = ai->path_group;
        m.pendingAtMinute = ai->order_pending;
        m.targetAtMinute = ai->target != nullptr;
    }
    if (meeting && g_run.playerPlaced) {
        if (launched) m.fired++;
        double off, along;
        OnRoute(x, y, &off, &along);
        if (!m.targetsPlayer && ai->target == LocalPlayer.body) {
            m.targetsPlayer = f;
            m.alongAtTarget = along;
        }
        if (m.targetsPlayer && along - m.alongAtTarget > m.onAfterTarget) m.onAfterTarget = along - m.alongAtTarget;
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) {
        if (g_run.gameFrames == 0 && ++g_run.menuFrames == 5) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    Dcb* men[2] = { dcb_FindById(401), dcb_FindById(402) };
    if (f == 1) g_run.found = men[0] && men[1];
    for (int k = 0; k < 2; k++)
        if (men[k]) Watch(f, k, men[k]);
    // Hits are counted and healed: the run ends by the quit prompt, with the
    // player alive.
    if (Dcb* body = LocalPlayer.body; body && body->hit_points < 100) {
        (f > kMinute && g_scenario == MEET ? g_run.playerHits : g_run.hitsUnseen)++;
        body->hit_points = 100;
    }
    if (g_scenario == MEET) {
        if (f == kMinute) PlacePlayer();
        if (f == kMinute + kMeetFrames) g_quitFrom = f;
    } else if (!g_quitFrom && g_run.men[0].reachedCount >= 3 && g_run.men[1].reachedCount >= 3) {
        g_quitFrom = f;
    }
    if (!g_quitFrom && f == kWalkLimit) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class PatrolRun : public GameRunTest
{
protected:
    RunResult Run(Scenario s)
    {
        gamerun_Mission = "c1m1.bms";
        g_scenario = s;
        g_quitFrom = 0;
        gamerun_WritePilot(1);
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "patrol.run"));
        EXPECT_EQ(r.found, 1) << "the patrol is not in the mission";
        EXPECT_GT(r.gameFrames, kMinute) << "the mission did not run a minute";
        // The first minute without input: both walk the way to marker 1,
        // on their order, unseeing and silent.
        EXPECT_EQ(r.hitsUnseen, 0) << "the player was hit at his start";
        for (int k = 0; k < 2; k++) {
            const Man& m = r.men[k];
            SCOPED_TRACE(k == 0 ? "401" : "402");
            EXPECT_EQ(m.groupAtMinute, 1) << "the order changed from marker path 1";
            EXPECT_EQ(m.pendingAtMinute, 1);
            EXPECT_GT(m.alongAtMinute, 60.0) << "walked too little of the way in a minute";
            EXPECT_EQ(m.targetAtMinute, 0) << "the player at his start was seen";
            EXPECT_EQ(m.firedByMinute, 0);
            EXPECT_GT(m.nearestStart, 27.0) << "came within sight of the start";
            EXPECT_LT(m.offRoute, 3.0) << "left the graph's way";
        }
        return r;
    }
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(PatrolRun, WalksMarkerPathOneWithoutSeeingThePlayerAtHisStart)
{
    const RunResult r = Run(WALK);
    for (int k = 0; k < 2; k++) {
        const Man& m = r.men[k];
        SCOPED_TRACE(k == 0 ? "401" : "402");
        ASSERT_GE(m.reachedCount, 3) << "did not reach the path's three markers";
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(m.reached[i], i) << "markers out of order";
            EXPECT_LT(m.reachedAt[i], 1.5) << "moved on away from marker " << i;
        }
        EXPECT_GT(m.along, 225.0) << "did not come the whole way (231 units) to marker 1";
    }
}

TEST_F(PatrolRun, FightsThePlayerOnceHeIsInSight)
{
    const RunResult r = Run(MEET);
    ASSERT_EQ(r.playerPlaced, 1);
    for (int k = 0; k < 2; k++) {
        const Man& m = r.men[k];
        SCOPED_TRACE(k == 0 ? "401" : "402");
        ASSERT_GT(m.targetsPlayer, 0) << "never took the player for its target";
        EXPECT_LT(m.targetsPlayer - kMinute, 62 * 5) << "saw him late";
        EXPECT_GT(m.fired, 0) << "never fired at him";
        EXPECT_LT(m.onAfterTarget, 3.0) << "walked on along its way";
    }
    EXPECT_GT(r.playerHits, 0) << "the patrol's rounds never hit the player";
}

} // namespace
