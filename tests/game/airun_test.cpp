// Computer-driven people through the game's own entry, headless on the
// starter mission with its navigation graph (data/missions/starter_nodes.txt):
// the target dummy (mission id 501) walks marker path 1 round the wall east of
// the start, and by the stack points once the link from east_n to east_s is
// gone; walks into the room by one stack point, and by the other once
// the first one's link to the door is gone; takes cover behind the wall from
// the player; and the rifleman (401), a guard, turns and fires at the player
// 20 units away without moving, but holds his fire while a man of his side
// stands in the line.
//
// Positions in world units: the wall stands at x 35..36, y -60..-40; the
// room's door node at (45.5, -45), its stack points at (43, -43) and
// (43, -47); path 1's markers at (26, -50), (35.5, -34) and (41, -50).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/ainode.h"
#include "core/gamestate.h"
#include "soldiers/orgdecide.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "weapons/round.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/sight.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
const double PI = 3.14159265358979323846;

enum Scenario
{
    GUARD,
    MARKERS,
    MARKERS_CUT,
    ROOM,
    ROOM_CUT,
    COVER,
    GUARD_MATE,
};

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t placed;
    uint32_t flagsAtStart; // the person's flags as the mission started it
    int32_t active; // the person was no longer inactive once the mission ran
    int32_t hasMap; // it has an animation map (its controller's or its definition's)
    // markers
    int32_t reached[8]; // frame each marker index was reached in turn
    int32_t reachedIndex[8]; // the marker index reached each time
    int32_t reachedCount;
    int32_t inWall; // frames with the centre inside the wall
    int32_t lastLegPlanned; // the way to the last marker was planned
    // room
    int32_t atDoor; // frame the door marker was reached
    double nearestStackS; // closest approach to the southern stack point
    int32_t routeByStackS; // a planned way ran through the southern stack node
    // guard
    double moved; // furthest from where it stood
    double facingOff; // degrees between its yaw and the player at the end
    int32_t fired; // a fire request, a shot or the player as last target
    // guard with a team mate in his line of fire
    int32_t firedBlocked; // a fire request or a shot of his while the mate stood there
    int32_t firedClearAt; // first frame he fired once the line was clear
    // cover
    int32_t hiddenFrom; // first frame the player could no longer see it
    int32_t hiddenAtEnd;
    double coverMoved;
};

RunResult g_run;
Scenario g_scenario;
Dcb* g_person;
Orient g_start;
int32_t g_quitFrom;
int32_t g_lastIndex;

Dcb* FindByMissionId(int32_t id)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        if (OItems[i].type_index && OItems[i].mission_id == id) return &OItems[i];
    return nullptr;
}

int32_t Ground(double x, double y)
{
    return polytrn_HeightAtSmooth((int32_t)(x * U), (int32_t)(y * U));
}

void Put(Dcb* o, double x, double y, double yawDegrees)
{
    o->place = Orient { (int32_t)(x * U), (int32_t)(y * U), Ground(x, y) + U,
        (BinAngle)(int64_t)(yawDegrees / 360.0 * 4294967296.0), 0, 0 };
    o->prev_place = o->place;
    dcb_Heading(o) = (int32_t)o->place.yaw;
    o->flags &= ~DCB_INACTIVE;
    move_BuildTransform(o);
}

double Dist2D(const Dcb* o, double x, double y)
{
    return std::hypot(o->place.x / (double)U - x, o->place.y / (double)U - y);
}

// A one-marker path (it stops there) in group 2 at the door node.
void DoorPath()
{
    MissionPath* p = const_cast<MissionPath*>(mission_Path(2));
    Dcb* m = dcb_TakeSlot(MarkerItems, DCB_MARKERS, &MarkerCount, 0);
    if (!p || !m) return;
    m->type_index = MarkerItems[3].type_index;
    m->def = MarkerItems[3].def;
    m->radius = U;
    m->place = Orient { (int32_t)(45.5 * U), -45 * U, Ground(45.5, -45), 0, 0, 0 };
    memset(p, 0, sizeof *p);
    p->flags = 1;
    p->count = 1;
    p->markers[0] = (int32_t)(m - MarkerItems);
}

// Takes the link between two nodes away, both ways.
void CutLink(uint16_t a, uint16_t b)
{
    for (uint16_t n : { a, b }) {
        AINode* node = const_cast<AINode*>(ainode_Node(n));
        const uint16_t other = n == a ? b : a;
        const int i = ainode_LinkIndex(n, other);
        if (!node || i < 0) continue;
        for (int k = i; k + 1 < node->linkCount; k++) {
            node->links[k] = node->links[k + 1];
            node->linkBytes[k] = node->linkBytes[k + 1];
        }
        node->linkCount--;
    }
}

uint16_t NodeAt(double x, double y)
{
    const FixedVec p = { (int32_t)(x * U), (int32_t)(y * U), Ground(x, y) };
    return ainode_FindNearest(&p, AINODE_NEAREST_SCORE, nullptr);
}

void Setup()
{
    Dcb* body = LocalPlayer.body;
    g_person = FindByMissionId(g_scenario == GUARD || g_scenario == GUARD_MATE ? 401 : 501);
    if (!body || !g_person || !g_person->ai_data) return;
    ItemAiData* ai = g_person->ai_data;
    g_run.flagsAtStart = g_person->flags;
    switch (g_scenario) {
    case GUARD:
        // The player 20 units west of the guard, which looks east.
        Put(body, 10, -20, 0);
        Put(g_person, 30, -20, 0);
        break;
    case GUARD_MATE:
        // As the guard, with the target dummy (his side's) half way between.
        Put(body, 10, -20, 0);
        Put(g_person, 30, -20, 0);
        if (Dcb* mate = FindByMissionId(501)) Put(mate, 20, -20, 0);
        break;
    case MARKERS:
    case MARKERS_CUT:
        Put(body, 0, 0, 0);
        Put(g_person, 26, -50, 90);
        if (g_scenario == MARKERS_CUT) CutLink(NodeAt(41, -44), NodeAt(41, -50));
        ai->path_group = 1;
        ai->path_start = 0;
        ai->order_pending = 1;
        break;
    case ROOM:
    case ROOM_CUT:
        Put(body, 0, 0, 0);
        Put(g_person, 41, -44, 0);
        DoorPath();
        if (g_scenario == ROOM_CUT) CutLink(NodeAt(43, -43), NodeAt(45.5, -45));
        ai->path_group = 2;
        ai->path_start = 0;
        ai->order_pending = 1;
        break;
    case COVER:
        // In the open west of the wall, with the player further west: it
        // stays put (no closing in) and so seeks cover from its target.
        Put(body, 14, -47, 0);
        Put(g_person, 27, -47, 180);
        ai->options |= 0x10000;
        ai->distance[0] = U; // engage: never within it
        ai->distance[1] = 5 * U;
        ai->distance[2] = 100 * U;
        ai->target = body;
        g_person->person.reaction_source = body;
        g_person->person.alert_time = 20;
        break;
    }
    g_start = g_person->place;
    g_run.nearestStackS = 1e9;
    g_lastIndex = ai->path_start;
    g_run.placed = 1;
}

bool Fired()
{
    if (g_person->person.fire_request || g_person->person.last_target == LocalPlayer.body) return true;
    for (int32_t i = 0; i < ROUND_TABLE; i++) {
        Dcb* r = &round_GetPool()[i];
        if (round_IsLive(r) && round_Shooter(r) == g_person) return true;
    }
    return false;
}

// A fire request or a round of his in flight.
bool Shooting()
{
    if (g_person->person.fire_request) return true;
    for (int32_t i = 0; i < ROUND_TABLE; i++) {
        Dcb* r = &round_GetPool()[i];
        if (round_IsLive(r) && round_Shooter(r) == g_person) return true;
    }
    return false;
}

const int32_t kLineClear = 500; // the mate steps out of the line

bool SeenByPlayer()
{
    Dcb* body = LocalPlayer.body;
    const FixedVec eye = { body->place.x, body->place.y, body->place.z + U / 2 };
    const FixedVec at = { g_person->place.x, g_person->place.y, g_person->place.z + U / 2 };
    return coll_LineOfSight(body, g_person, &eye, &at, 0) != 0;
}

void Watch(int32_t f)
{
    Dcb* o = g_person;
    if (!(o->flags & DCB_INACTIVE)) g_run.active = 1;
    if (o->anim || (o->def && o->def->anim_def[0])) g_run.hasMap = 1;
    const double moved
        = std::hypot((o->place.x - g_start.x) / (double)U, (o->place.y - g_start.y) / (double)U);
    switch (g_scenario) {
    case GUARD: {
        if (moved > g_run.moved) g_run.moved = moved;
        if (Fired()) g_run.fired = 1;
        const double want = std::atan2(
            (double)LocalPlayer.body->place.y - o->place.y, (double)LocalPlayer.body->place.x - o->place.x);
        double off = std::fabs((int32_t)(o->place.yaw - (BinAngle)(int64_t)(want / (2 * PI) * 4294967296.0)))
            / 4294967296.0 * 360.0;
        g_run.facingOff = off;
        break;
    }
    case GUARD_MATE: {
        Dcb* mate = FindByMissionId(501);
        if (!mate) break;
        if (f < kLineClear) {
            Put(mate, 20, -20, 0);
            if (Shooting()) g_run.firedBlocked++;
        } else {
            if (f == kLineClear) Put(mate, 20, -40, 0);
            if (!g_run.firedClearAt && Shooting()) g_run.firedClearAt = f;
            if (g_run.firedClearAt && !g_quitFrom) g_quitFrom = f + 10;
        }
        break;
    }
    case MARKERS:
    case MARKERS_CUT: {
        const double x = o->place.x / (double)U, y = o->place.y / (double)U;
        if (x > 34.9 && x < 36.1 && y > -60 && y < -40) g_run.inWall++;
        // The order index moves on as a marker is reached: the first arrival
        // is at the start marker itself.
        if (o->ai_data->path_start != g_lastIndex && g_run.reachedCount < 8) {
            g_run.reachedIndex[g_run.reachedCount] = g_lastIndex;
            g_run.reached[g_run.reachedCount++] = f;
        }
        g_lastIndex = o->ai_data->path_start;
        // The way planned from the north marker to the last one.
        const AIPathRecord* rec = ainode_PathRecord(o);
        if (o->ai_data->path_start == 2 && rec && rec->found && !g_run.lastLegPlanned) {
            g_run.lastLegPlanned = 1;
            const uint16_t stackS = NodeAt(43, -47);
            for (int32_t i = 0; i < rec->count; i++)
                if (rec->nodes[i] == stackS) g_run.routeByStackS = 1;
        }
        if (g_run.reachedCount >= 3 && !g_quitFrom) g_quitFrom = f;
        break;
    }
    case ROOM:
    case ROOM_CUT: {
        const double s = Dist2D(o, 43, -47);
        if (s < g_run.nearestStackS) g_run.nearestStackS = s;
        const AIPathRecord* rec = ainode_PathRecord(o);
        const uint16_t stackS = NodeAt(43, -47);
        for (int32_t i = 0; rec && rec->found && i < rec->count; i++)
            if (rec->nodes[i] == stackS) g_run.routeByStackS = 1;
        if (!g_run.atDoor && Dist2D(o, 45.5, -45) < 1.0) g_run.atDoor = f;
        if (g_run.atDoor && !g_quitFrom) g_quitFrom = f + 60;
        break;
    }
    case COVER: {
        // Kept under fire: the player is what disturbs it.
        o->person.reaction_source = LocalPlayer.body;
        const bool seen = SeenByPlayer();
        if (!seen && !g_run.hiddenFrom) g_run.hiddenFrom = f;
        if (seen) g_run.hiddenFrom = 0;
        g_run.hiddenAtEnd = !seen;
        g_run.coverMoved = moved;
        break;
    }
    }
}

const int32_t kSetupFrame = 3;
const int32_t kLimit[] = { 600, 4000, 4000, 1500, 1500, 1900, 1100 };

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kSetupFrame) Setup();
    if (g_run.placed && f > kSetupFrame) Watch(f);
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, kLimit[g_scenario]);
}

class AiRun : public GameRunTest
{
protected:
    RunResult Run(Scenario s)
    {
        g_scenario = s;
        g_run = {};
        g_quitFrom = 0;
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "ai.run"));
        EXPECT_GE(r.gameFrames, 10) << "the mission did not run";
        EXPECT_EQ(r.placed, 1) << "the mission's people or the player are missing";
        EXPECT_EQ(r.flagsAtStart & DCB_INACTIVE, 0u) << "mission people start active";
        EXPECT_EQ(r.active, 1) << "the person stayed inactive";
        EXPECT_EQ(r.hasMap, 1) << "the person has no animation map, so it never decides";
        return r;
    }
};

TEST_F(AiRun, AGuardTurnsAndFiresWithoutMoving)
{
    const RunResult r = Run(GUARD);
    EXPECT_EQ(r.fired, 1);
    EXPECT_LT(r.facingOff, 10.0) << "it turned round to the player behind it";
    EXPECT_LT(r.moved, 0.5) << "a guard attacks from where it stands";
}

// The target dummy, of the guard's side, held half way between him and the
// player: he does not fire through it; once it steps aside he does.
TEST_F(AiRun, AGuardHoldsFireWhileATeamMateIsInHisLine)
{
    const RunResult r = Run(GUARD_MATE);
    EXPECT_EQ(r.firedBlocked, 0) << "he fired with his mate in the line";
    EXPECT_GT(r.firedClearAt, kLineClear) << "he fired once the line was clear";
    EXPECT_LT(r.firedClearAt, kLineClear + 400);
}

// Path 1's markers in order, each within a bound (about 22 units of walking
// between them), never inside the wall; with the link between east_n and
// east_s gone the way to the last marker runs by the stack points. One case
// each way, so that the two long walks run in different parts of the test.
class AiMarkerRun : public AiRun, public ::testing::WithParamInterface<Scenario>
{
};

TEST_P(AiMarkerRun, AMarkerPathGoesRoundTheWallInOrder)
{
    const int32_t kLeg = 1500; // frames for one leg of about 22 units
    const Scenario s = GetParam();
    SCOPED_TRACE(s == MARKERS ? "all links" : "east_n to east_s cut");
    const RunResult r = Run(s);
    ASSERT_EQ(r.reachedCount, 3) << "reached " << r.reachedCount << " of the three markers";
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(r.reachedIndex[i], i) << "marker " << i << " out of order";
    EXPECT_LT(r.reached[0], kSetupFrame + 40) << "the start marker is where it stands";
    EXPECT_LT(r.reached[1] - r.reached[0], kLeg) << "too slow round the wall's north end";
    EXPECT_LT(r.reached[2] - r.reached[1], kLeg) << "too slow down the east side";
    EXPECT_EQ(r.inWall, 0) << "it walked through the wall";
    EXPECT_EQ(r.lastLegPlanned, 1);
    EXPECT_EQ(r.routeByStackS, s == MARKERS_CUT ? 1 : 0) << "the way to the last marker";
}

INSTANTIATE_TEST_SUITE_P(Links, AiMarkerRun, ::testing::Values(MARKERS, MARKERS_CUT),
    [](const ::testing::TestParamInfo<Scenario>& info) {
        return std::string(info.param == MARKERS ? "AllLinks" : "EastLinkCut");
    });

TEST_F(AiRun, RemovingALinkTakesTheOtherWayIntoTheRoom)
{
    const RunResult open = Run(ROOM);
    EXPECT_GT(open.atDoor, 0) << "never reached the door";
    EXPECT_EQ(open.routeByStackS, 0) << "the short way by the northern stack point";
    EXPECT_GT(open.nearestStackS, 1.0);
    const RunResult cut = Run(ROOM_CUT);
    EXPECT_GT(cut.atDoor, 0) << "never reached the door without the link";
    EXPECT_EQ(cut.routeByStackS, 1) << "the way by the southern stack point";
}

TEST_F(AiRun, UnderFireItEndsWhereTheThreatCannotSeeIt)
{
    const RunResult r = Run(COVER);
    EXPECT_GT(r.coverMoved, 2.0) << "it did not move to cover";
    EXPECT_GT(r.hiddenFrom, 0) << "the player could still see it";
    EXPECT_EQ(r.hiddenAtEnd, 1);
}

} // namespace
