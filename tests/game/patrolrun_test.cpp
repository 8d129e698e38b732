// The campaign's walking enemies in the running game, headless from WinMain
// with a fresh pilot and no input, one run a mission of the table below,
// each opening with its mission's opening cinematic as a player gets it
// (Range Day's flight, some 14 s, while which nobody thinks: the patrol
// walks straight on):
//
// "Range Day"'s two-man patrol (mission ids 401 and 402) walks marker path
// 1 (markers at (-175, -20), (-165, -45) and (-175, -60)) on the range by
// the mission's navigation graph, 140 units and more from the player's
// start, out of the patrol's sight of 25; each man comes to his first marker
// from the east.
//
// "The Wall"'s squad (401 to 403) walks marker path 1 round the wall east of
// the start, (26, -50), (35.5, -34), (41, -50) and back round the wall's
// north end; "Watch Tower"'s guards (401, 402) walk the four corners of the
// tower north-west of the start. Each man goes to the marker nearest to him
// and the whole round back to it, on the graph's way, without seeing the
// player at his start.
//
// A player put 15 units beside the leading man after the first minute is
// seen, aimed at, fired on and hit, and the men who see him stop walking to
// fight him.
//
// Positions in world units, from the people pool of the running game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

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
    WALK, // no input until every man has gone his markers' round
    MEET, // the player is put beside the leading man after the first minute
};

struct Patrol
{
    const char* name;
    const char* mission;
    int32_t opening; // the campaign's mission number
    int32_t ids[3];
    int32_t men;
    double markers[4][2]; // marker path 1, in its order
    int32_t markerCount;
    int32_t reachCount; // markers each man reaches, in order, on his walk
    // The graph's way the men walk (x, y points): for Range Day from their
    // start to marker 1, for the others their round of the markers.
    double route[14][2];
    int32_t routePoints;
    // Range Day's men walk the way from its start: the least progress along
    // it after the first minute and at last (0: the men walk a round).
    double alongAtMinute, alongAtEnd;
    double nearestStart; // the men keep further than this from the player's start
    double offRoute; // and nearer than this to the route
    // Where the player is put, 15 units from the leading man: along this
    // direction, or (outward) away from this point.
    double place[2];
    int32_t outward;
    int32_t fighters; // men who must see and fire on him (the leading first)
};

const Patrol kPatrols[] = {
    // The ring's east side, patrol_n, east_n, east_m, east_s, patrol_s and
    // back the same way; each man comes to it from the east. The player is
    // put outward of the leading man, away from the wall.
    { "RangeDay", "c1m1.bms", 1, { 401, 402 }, 2, { { -175, -20 }, { -165, -45 }, { -175, -60 } }, 3, 4,
        { { -175, -20 }, { -168, -30 }, { -165, -45 }, { -168, -55 }, { -175, -60 } }, 5, 0, 0, 140.0, 3.0,
        { -185, -40 }, 1, 1 },
    // west_s, west_n, nw, north, ne, east_n, east_s and back the same way:
    // the wall (x 35..36, y -60..-40) stands between east_s and west_s, 7.5
    // off the way; the walkers round the bends at nw and ne (4 units deep)
    // a little short. The player is put north of the leading man, clear of
    // the wall and the room.
    { "TheWall", "c1m2.bms", 2, { 401, 402, 403 }, 3, { { 26, -50 }, { 35.5, -34 }, { 41, -50 } }, 3, 4,
        { { 26, -50 }, { 26, -44 }, { 28, -36 }, { 35.5, -34 }, { 43, -36 }, { 41, -44 }, { 41, -50 } }, 7, 0, 0,
        40.0, 4.0, { 0, 1 }, 0, 1 },
    // The ring round the tower at (-40, 30); the player is put outward of
    // the leading man, away from the tower.
    { "WatchTower", "c1m3.bms", 3, { 401, 402 }, 2, { { -50, 20 }, { -30, 20 }, { -30, 40 }, { -50, 40 } }, 4, 5,
        { { -50, 20 }, { -30, 20 }, { -30, 40 }, { -50, 40 }, { -50, 20 } }, 5, 0, 0, 30.0, 3.0, { -40, 30 }, 1, 1 },
};

void PrintTo(const Patrol& p, std::ostream* os)
{
    *os << p.name;
}

constexpr int32_t kMinute = 3750; // 60 s of 16 ms updates, one a frame
constexpr int32_t kMeetFrames = 62 * 15;
constexpr int32_t kWalkLimit = 18000;
constexpr int32_t kMaxMen = 3;
constexpr int32_t kMaxReached = 6;

struct Man
{
    double along; // furthest progress along the route, in units
    double offRoute; // furthest from the route past its first 20 units, before marker 1
    double nearestStart; // closest to the player's start
    int32_t firstIndex; // the order index he started with
    int32_t reached[kMaxReached]; // the order index each time it moved on
    int32_t reachedCount;
    double reachedAt[kMaxReached]; // distance to that marker when it moved on
    int32_t lastIndex;
    // the first minute
    double alongAtMinute;
    int32_t groupAtMinute, pendingAtMinute, targetAtMinute, firedByMinute;
    // after the meeting
    int32_t targetsPlayer; // frame the player became its AI target (0: never)
    int32_t fired; // rounds it launched after the meeting
    double alongAtTarget; // progress along the route when it took the player as target
    double onAfterTarget; // furthest further along the route after that
    double fromPlayerAtTarget; // distance to the player then
    double awayAfterTarget; // furthest further from the player after that
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found; // every man in the pool on the first frame
    int32_t playerPlaced;
    int32_t playerHits; // hit-point losses of the player's body once put beside the patrol
    int32_t hitsUnseen; // the same before (or without) that
    Man men[kMaxMen];
};

RunResult g_run;
const Patrol* g_patrol;
Scenario g_scenario;
int32_t g_quitFrom;
int32_t g_liveRounds[kMaxMen];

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
    const Patrol& p = *g_patrol;
    for (int i = 0; i + 1 < p.routePoints; i++) {
        const double ax = p.route[i][0], ay = p.route[i][1], bx = p.route[i + 1][0], by = p.route[i + 1][1];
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

// The player's body on the ground 15 units from the leading man, in the
// open (the table's direction).
void PlacePlayer()
{
    Dcb* body = LocalPlayer.body;
    const Dcb* lead = dcb_FindById(g_patrol->ids[0]);
    if (!body || !lead) return;
    double dx = g_patrol->place[0], dy = g_patrol->place[1];
    if (g_patrol->outward) {
        dx = X(lead) - dx;
        dy = Y(lead) - dy;
    }
    const double len = std::hypot(dx, dy);
    if (len <= 0) return;
    const int32_t x = lead->place.x + (int32_t)(dx / len * 15 * U), y = lead->place.y + (int32_t)(dy / len * 15 * U);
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
        m.lastIndex = m.firstIndex = ai ? ai->path_start : -1;
    }
    if (!ai) return;
    const int meeting = g_scenario == MEET && f > kMinute;
    if (!meeting) {
        const double fromStart = std::hypot(x, y);
        if (fromStart < m.nearestStart) m.nearestStart = fromStart;
        double off, along;
        OnRoute(x, y, &off, &along);
        if (g_patrol->alongAtEnd == 0) {
            // A man comes to the round from where he stands, and keeps to
            // it from his first marker on.
            if (m.reachedCount > 0 && off > m.offRoute) m.offRoute = off;
        } else if (m.reachedCount == 0) {
            if (along > 20 && off > m.offRoute) m.offRoute = off;
            if (along > m.along) m.along = along;
        }
    }
    // The order index moves on as a marker is reached.
    if (ai->path_start != m.lastIndex && m.reachedCount < kMaxReached) {
        const int32_t i = m.lastIndex;
        m.reached[m.reachedCount] = i;
        m.reachedAt[m.reachedCount++] = i >= 0 && i < g_patrol->markerCount
            ? std::hypot(x - g_patrol->markers[i][0], y - g_patrol->markers[i][1])
            : -1;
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
        const Dcb* body = LocalPlayer.body;
        const double fromPlayer = body ? std::hypot(x - X(body), y - Y(body)) : 0;
        if (!m.targetsPlayer && body && ai->target == body) {
            m.targetsPlayer = f;
            m.alongAtTarget = along;
            m.fromPlayerAtTarget = fromPlayer;
        }
        if (m.targetsPlayer && along - m.alongAtTarget > m.onAfterTarget) m.onAfterTarget = along - m.alongAtTarget;
        if (m.targetsPlayer && fromPlayer - m.fromPlayerAtTarget > m.awayAfterTarget)
            m.awayAfterTarget = fromPlayer - m.fromPlayerAtTarget;
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) {
        if (g_run.gameFrames == 0 && ++g_run.menuFrames == 5) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    const Patrol& p = *g_patrol;
    int32_t found = 0, walked = 0;
    for (int k = 0; k < p.men; k++) {
        Dcb* man = dcb_FindById(p.ids[k]);
        if (!man) continue;
        found++;
        Watch(f, k, man);
        if (g_run.men[k].reachedCount >= p.reachCount) walked++;
    }
    if (f == 1) g_run.found = found;
    // Hits are counted and healed: the run ends by the quit prompt, with the
    // player alive.
    if (Dcb* body = LocalPlayer.body; body && body->hit_points < 100) {
        (f > kMinute && g_scenario == MEET ? g_run.playerHits : g_run.hitsUnseen)++;
        body->hit_points = 100;
    }
    if (g_scenario == MEET) {
        if (f == kMinute) PlacePlayer();
        if (f == kMinute + kMeetFrames) g_quitFrom = f;
    } else if (!g_quitFrom && walked == p.men) {
        g_quitFrom = f;
    }
    if (!g_quitFrom && f == kWalkLimit) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class PatrolRun : public GameRunTest, public ::testing::WithParamInterface<Patrol>
{
protected:
    RunResult Run(Scenario s)
    {
        const Patrol& p = GetParam();
        gamerun_Mission = p.mission;
        g_patrol = &p;
        g_scenario = s;
        g_quitFrom = 0;
        for (int32_t& n : g_liveRounds)
            n = 0;
        gamerun_WritePilot(p.opening);
        gamerun_Cinematics = 1;
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "patrol.run"));
        EXPECT_EQ(r.found, p.men) << "the men are not in the mission";
        EXPECT_GT(r.gameFrames, kMinute) << "the mission did not run a minute";
        // The first minute without input: every man walks his way on his
        // order, unseeing and silent.
        EXPECT_EQ(r.hitsUnseen, 0) << "the player was hit at his start";
        for (int k = 0; k < p.men; k++) {
            const Man& m = r.men[k];
            SCOPED_TRACE(p.ids[k]);
            EXPECT_EQ(m.groupAtMinute, 1) << "the order changed from marker path 1";
            EXPECT_EQ(m.pendingAtMinute, 1);
            if (p.alongAtMinute > 0)
                EXPECT_GT(m.alongAtMinute, p.alongAtMinute) << "walked too little of the way in a minute";
            else
                EXPECT_GE(m.reachedCount, 2) << "passed fewer than two markers in the first minute";
            EXPECT_EQ(m.targetAtMinute, 0) << "the player at his start was seen";
            EXPECT_EQ(m.firedByMinute, 0);
            EXPECT_GT(m.nearestStart, p.nearestStart) << "came within sight of the start";
            EXPECT_LT(m.offRoute, p.offRoute) << "left the graph's way";
        }
        return r;
    }
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        gamerun_Cinematics = 0;
        GameRunTest::TearDown();
    }
};

TEST_P(PatrolRun, WalksMarkerPathOneWithoutSeeingThePlayerAtHisStart)
{
    const Patrol& p = GetParam();
    const RunResult r = Run(WALK);
    for (int k = 0; k < p.men; k++) {
        const Man& m = r.men[k];
        SCOPED_TRACE(p.ids[k]);
        ASSERT_GE(m.reachedCount, p.reachCount) << "did not reach the path's markers";
        for (int i = 0; i < p.reachCount; i++) {
            EXPECT_EQ(m.reached[i], (m.firstIndex + i) % p.markerCount) << "markers out of order";
            EXPECT_LT(m.reachedAt[i], 1.5) << "moved on away from marker " << m.reached[i];
        }
        if (p.alongAtEnd > 0) EXPECT_GT(m.along, p.alongAtEnd) << "did not come the whole way to marker 1";
    }
}

TEST_P(PatrolRun, FightsThePlayerOnceHeIsInSight)
{
    const Patrol& p = GetParam();
    const RunResult r = Run(MEET);
    ASSERT_EQ(r.playerPlaced, 1);
    for (int k = 0; k < p.fighters; k++) {
        const Man& m = r.men[k];
        SCOPED_TRACE(p.ids[k]);
        ASSERT_GT(m.targetsPlayer, 0) << "never took the player for its target";
        EXPECT_LT(m.targetsPlayer - kMinute, 62 * 5) << "saw him late";
        EXPECT_GT(m.fired, 0) << "never fired at him";
        if (p.alongAtEnd > 0) EXPECT_LT(m.onAfterTarget, 3.0) << "walked on along its way";
        EXPECT_LT(m.awayAfterTarget, 3.0) << "walked away from him";
    }
    EXPECT_GT(r.playerHits, 0) << "the men's rounds never hit the player";
}

INSTANTIATE_TEST_SUITE_P(Campaign, PatrolRun, ::testing::ValuesIn(kPatrols),
    [](const ::testing::TestParamInfo<Patrol>& info) { return std::string(info.param.name); });

} // namespace
