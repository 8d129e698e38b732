// Path following and steering: legs reached by their radius, speed kinds and
// the blocked-facing flag, the turn request's penalty, jumps, ladders and
// the straight way on vehicles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ainode.h"
#include "core/bytebuf.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "soldiers/orgpath.h"
#include "soldiers/pose.h"
#include "support/files_env.h"
#include "support/queryworld.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 65536;
const uint32_t BlockedFacing = 0x100000; // the person flag: turn on the spot

AINode Node(double x, double y, uint8_t flags = 0)
{
    AINode n = {};
    n.x = (int32_t)(x * U);
    n.y = (int32_t)(y * U);
    n.z = U;
    n.radius = 16; // 1.0
    n.flags = flags;
    for (uint16_t& l : n.links)
        l = 0xFFFF;
    return n;
}

void Link(std::vector<AINode>& g, int a, int b, uint8_t bits = 0)
{
    for (int k = 0; k < 2; k++) {
        AINode& n = g[(size_t)(k ? b : a)];
        n.links[n.linkCount] = (uint16_t)(k ? a : b);
        n.linkBytes[n.linkCount] = bits;
        n.linkCount++;
    }
}

class OrgPathTest : public ::testing::Test
{
protected:
    std::string dir;
    Dcb* p = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        filestest_Setup();
        dir = filestest_Dir("orgpath");
        ASSERT_EQ(terraintest_Flat(0), 0); // the line tests need ground
        ainode_MissionStart();
        p = &OItems[0];
        p->type_index = 1;
        dcb_AllocAiData(p);
        OItemCount = 1;
        At(0, 0);
        Facing(0);
    }
    void TearDown() override
    {
        ainode_Shutdown();
        ainode_MissionEnd();
        terraintest_Clear();
        worldtest_EndWorld();
    }
    void Load(const std::vector<AINode>& nodes)
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(ainfile_WriteNai2(&b, nodes.data(), (int32_t)nodes.size(), nullptr, 0), 0);
        ASSERT_TRUE(test_WriteFile(
            dir + "/g.ain", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        ASSERT_EQ(ainode_LoadFile((dir + "/g.ain").c_str()), 1);
    }
    void At(double x, double y)
    {
        p->place.x = (int32_t)(x * U);
        p->place.y = (int32_t)(y * U);
        p->place.z = U;
    }
    void Facing(uint32_t heading)
    {
        person_PoseWords(p)->bodyHeading = (int32_t)heading;
        p->place.yaw = heading;
    }
    FixedVec spot {};
    const FixedVec* NodeAt(uint16_t n)
    {
        const AINode* a = ainode_Node(n);
        spot = FixedVec { a->x, a->y, a->z };
        return &spot;
    }
    int32_t Follow(int32_t R = 36)
    {
        EXPECT_EQ(org_FollowNodePath(p, &R), 1);
        return R;
    }
    OrgNavState* S() { return org_NavState(p); }
};

} // namespace

TEST_F(OrgPathTest, TheFirstLegIsReachedAnEighthEarlierThanLaterOnes)
{
    // A row west to east: 0 (the goal) at x 0, 1 at 10, 2 at 20, 3 at 30.
    // Node 1 stops the look-ahead, so each step shows the reach alone.
    std::vector<AINode> g
        = { Node(0, 0), Node(10, 0, AINODEF_JUMP_FREE), Node(20, 0, AINODEF_JUMP_FREE), Node(30, 0) };
    Link(g, 0, 1);
    Link(g, 1, 2);
    Link(g, 2, 3);
    Load(g);
    Facing(0x80000000u); // west, toward the goal
    struct Case
    {
        const char* what;
        double startX; // where the search starts (picks the first node)
        double x; // where the person then stands
        int16_t index; // path index after one step
    } cases[] = {
        // From node 2 the path is [0, 1]: index 1 is the first leg, reached
        // within 1.0 + 0.125.
        { "first leg, 1.1 off", 20, 11.1, 0 },
        { "first leg, 1.15 off", 20, 11.15, 1 },
        // From node 3 the path is [0, 1, 2]; after node 2 the leg to node 1
        // is a later one, reached within 1.0 - 0.125.
        { "later leg, 0.85 off", 30, 10.85, 0 },
        { "later leg, 0.9 off", 30, 10.9, 1 },
    };
    for (const Case& c : cases) {
        At(c.startX, 0);
        ainode_PathRecord(p)->found = 0; // a new goal each time
        ASSERT_EQ(org_SteerToPoint(p, NodeAt(0), 0, 0, 0), 1) << c.what;
        if (c.startX == 30) {
            ASSERT_EQ(ainode_PathRecord(p)->count, 3);
            org_SetPathIndex(p, 1); // node 2 passed
        } else {
            ASSERT_EQ(ainode_PathRecord(p)->count, 2);
        }
        At(c.x, 0);
        Follow();
        EXPECT_EQ(S()->pathIndex, c.index) << c.what;
        EXPECT_EQ(S()->arrived, 0) << c.what;
    }
}

TEST_F(OrgPathTest, ANodeBehindStopsThePersonAndFlagsIt)
{
    std::vector<AINode> g = { Node(0, 0), Node(10, 0), Node(20, 0) };
    Link(g, 0, 1);
    Link(g, 1, 2);
    Load(g);
    At(20, 0);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(0), 0, 0, 0), 1);
    ASSERT_EQ(S()->pathIndex, 1);
    p->person.current_anim = 36; // running: class 3
    struct Case
    {
        uint32_t heading;
        int32_t wish;
        int32_t kind;
        bool blocked;
    } cases[] = {
        { 0x80000000u, 3, 3, false }, // facing the node
        { 0x80000000u, 1, 1, false }, // never above the wish
        { 0x80000000u + 0x37000000u, 3, 3, false }, // 77.3 degrees off
        { 0x80000000u + 0x39000000u, 3, 0, true }, // 80.2 degrees off
        { 0x00000000u, 2, 0, true }, // behind
    };
    for (const auto& c : cases) {
        Facing(c.heading);
        EXPECT_EQ(org_PathMoveKind(p, c.wish), c.kind) << std::hex << c.heading;
        EXPECT_EQ((p->flags & BlockedFacing) != 0, c.blocked) << std::hex << c.heading;
        EXPECT_EQ(dcb_Heading(p), (int32_t)0x80000000) << "the desired heading turns to the node";
    }
    // A walking person goes one class up; one more only once it has left
    // its nearest node behind (here it is still ahead, east of node 2).
    Facing(0x80000000u);
    p->person.current_anim = 44;
    At(20.5, 0);
    EXPECT_EQ(org_PathMoveKind(p, 3), 2);
    At(19, 0);
    EXPECT_EQ(org_PathMoveKind(p, 3), 3);
    p->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(org_PathMoveKind(p, 3), -1);
}

TEST_F(OrgPathTest, ABlockedPersonPenalisesTheEdgeItWalks)
{
    std::vector<AINode> g = { Node(0, 0), Node(10, 0), Node(20, 0) };
    Link(g, 0, 1);
    Link(g, 1, 2);
    Load(g);
    At(20, 0);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(0), 0, 0, 0), 1);
    ASSERT_EQ(ainode_PathRecord(p)->found, 1);
    p->person.turn_request = 1;
    EXPECT_EQ(Follow(44), 44) << "the request is left as it was";
    EXPECT_EQ(ainode_EdgePenalty(2, 1), AINODE_TURN_PENALTY);
    EXPECT_EQ(p->person.turn_request, 0);
    EXPECT_EQ(ainode_PathRecord(p)->found, 0);
}

TEST_F(OrgPathTest, AJumpLinkRunsUpAndLeaps)
{
    // A at x 0, B at x 4 across a jump link; the person stands on A facing B.
    std::vector<AINode> g = { Node(0, 0), Node(4, 0) };
    Link(g, 0, 1, AINODEL_JUMP);
    Load(g);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(1), 0, 0, 1), 1);
    ASSERT_EQ(ainode_PathRecord(p)->count, 1);
    Follow();
    EXPECT_EQ(S()->jumpPhase, 1);
    EXPECT_EQ(S()->jumpFrom, 0);
    EXPECT_EQ(S()->jumpTo, 1);
    EXPECT_EQ(S()->linkFlags & AINODEL_JUMP, AINODEL_JUMP);
    // On A: phase 2, waiting for a run-up of two thirds of A's radius.
    Follow();
    EXPECT_EQ(S()->jumpPhase, 2);
    EXPECT_EQ(p->velocity.z, 0);
    At(-0.8, 0);
    EXPECT_EQ(Follow(), 115) << "anim_jump_loop";
    EXPECT_EQ(S()->jumpPhase, 4);
    EXPECT_EQ(p->velocity.z, 0x1E00);
    EXPECT_EQ(p->velocity.x, 0x4000) << "0.25 toward B";
    EXPECT_NE(p->flags & DCB_AIRBORNE, 0u);
    // Airborne, still nearest A: the phases wait for the landing, then try
    // again from phase 2.
    Follow();
    EXPECT_EQ(S()->jumpPhase, 4);
    p->flags &= ~DCB_AIRBORNE;
    for (int phase = 5; phase <= 8; phase++) {
        Follow();
        EXPECT_EQ(S()->jumpPhase, phase);
    }
    Follow();
    EXPECT_EQ(S()->jumpPhase, 2);
    // Landed nearest B: the jump is over.
    At(4, 0);
    S()->jumpPhase = 4;
    Follow();
    EXPECT_EQ(S()->jumpPhase, 0);
    EXPECT_EQ(S()->jumpFrom, AINODE_NONE);
    EXPECT_EQ(S()->linkFlags & AINODEL_JUMP, 0);
}

TEST_F(OrgPathTest, ALadderLinkMarksTheClimb)
{
    std::vector<AINode> g = { Node(0, 0), Node(1.5, 0), Node(10, 0) };
    g[2].z = 5 * U;
    Link(g, 0, 1);
    Link(g, 1, 2, AINODEL_LADDER);
    Load(g);
    At(0, 0);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(2), 0, 0, 2), 1);
    At(1.5, 0);
    Follow();
    EXPECT_EQ(S()->linkFlags & AINODEL_LADDER, AINODEL_LADDER);
    EXPECT_NE(p->ai_data->options & ORG_AI_LADDER, 0u);
    // Clearing the state forgets it.
    p->flags |= DCB_ON_LADDER;
    org_ClearNavState(p);
    EXPECT_EQ(p->ai_data->options & ORG_AI_LADDER, 0u);
    EXPECT_EQ(p->flags & DCB_ON_LADDER, 0u);
    EXPECT_EQ(p->ai_data->nav_node[0], -1);
    EXPECT_EQ(S()->linkFlags, 0);
}

TEST_F(OrgPathTest, TheLookAheadSkipsNodesInClearView)
{
    // A straight row: from 3 the whole way to 0 lies in view within 10.0.
    std::vector<AINode> g = { Node(0, 0), Node(3, 0), Node(6, 0), Node(9, 0) };
    Link(g, 0, 1);
    Link(g, 1, 2);
    Link(g, 2, 3);
    Load(g);
    At(9, 0);
    Facing(0x80000000u);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(0), 0, 0, 0), 1);
    ASSERT_EQ(ainode_PathRecord(p)->count, 3);
    Follow();
    EXPECT_EQ(S()->pathIndex, 0) << "straight for the goal";
    // A jump-free node stops it there.
    g[1].flags = AINODEF_JUMP_FREE;
    Load(g);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(0), 0, 0, 0), 1);
    Follow();
    EXPECT_EQ(S()->pathIndex, 1);
}

TEST_F(OrgPathTest, SteeringGoesStraightWhenNoSearchIsNeeded)
{
    std::vector<AINode> g = { Node(0, 0), Node(10, 0), Node(20, 0) };
    Link(g, 0, 1);
    Link(g, 1, 2);
    Load(g);
    ItemDef jeep = {};
    jeep.kind = ITEM_VEHICLE;
    Dcb* ride = &MItems[0];
    ride->def = &jeep;
    ride->type_index = 1;
    struct Case
    {
        const char* what;
        double x;
        Dcb* support;
        uint32_t options;
        double goalX;
    } cases[] = {
        { "on a vehicle", 20, ride, 0, 0 },
        { "seeking vertically", 20, nullptr, ORG_AI_VERTICAL_SEEK, 0 },
        { "already at the goal's node", 0.5, nullptr, 0, 0 },
        { "no node near the goal", 20, nullptr, 0, -50 },
    };
    for (const Case& c : cases) {
        At(c.x, 0);
        p->support = c.support;
        p->ai_data->options = c.options;
        const FixedVec goal = { (int32_t)(c.goalX * U), 0, U };
        EXPECT_EQ(org_SteerToPoint(p, &goal, 0, 0, 0), 1) << c.what;
        EXPECT_EQ(S()->arrived, 1) << c.what;
        EXPECT_EQ(ainode_PathRecord(p)->found, 0) << c.what;
        EXPECT_EQ(ainode_PathRecord(p)->count, 0) << c.what;
    }
    // With a path the stored goal follows a goal that moves within its node.
    p->support = nullptr;
    p->ai_data->options = 0;
    At(20, 0);
    ASSERT_EQ(org_SteerToPoint(p, NodeAt(0), 0, 0, 0), 1);
    const FixedVec moved = { U / 2, 0, U };
    EXPECT_EQ(org_SteerToPoint(p, &moved, 1, 0, 0), 1);
    EXPECT_EQ(ainode_PathRecord(p)->goal[0], U / 2);
    EXPECT_EQ(ainode_PathRecord(p)->found, 1);
}

TEST_F(OrgPathTest, ResetMotionSettlesThePersonWhereItStands)
{
    p->place.yaw = 0x40000000u;
    p->person.current_anim = 36;
    p->person.station_phase = 5;
    dcb_Heading(p) = 7;
    LocalServer = 1;
    svclog_Clear();
    EXPECT_EQ(org_ResetMotion(p, 0), 1);
    EXPECT_EQ(p->person.current_anim, 2) << "no anim_out_of_ground in its map";
    EXPECT_EQ(dcb_Heading(p), 0x40000000);
    EXPECT_EQ(person_PoseWords(p)->bodyHeading, 0x40000000);
    EXPECT_EQ(p->person.spawn_point[0], p->place.x);
    EXPECT_EQ(p->person.spawn_point[3], 0x40000000);
    EXPECT_EQ(p->person.station_phase, 0);
    // The server's announcement (tests/mp/scobject_test.cpp) answers 1.
    EXPECT_EQ(org_ResetMotion(p, 1), 1);
    LocalServer = 0;
    EXPECT_EQ(org_ResetMotion(p, 1), 0) << "only the server announces";
}

// The starter mission's graph (the data build's starter.ain) walked by a
// person moved along its desired heading at its speed kind each update, the
// body turning at most 8 degrees an update: from the wall's west side it
// reaches the east side round the wall's north end, never through it. The
// wall stands as a terrain ridge here, so the look-ahead cannot see past it.
TEST_F(OrgPathTest, APersonWalksRoundTheStarterWallToItsGoal)
{
    const std::string ain = test_ReadFile(std::string(KVQ_TOOLS_DIR) + "/../starter.ain");
    ASSERT_FALSE(ain.empty()) << "the data build makes starter.ain";
    ASSERT_TRUE(test_WriteFile(dir + "/starter.ain", ain));
    ASSERT_EQ(ainode_LoadFile((dir + "/starter.ain").c_str()), 1);
    ASSERT_EQ(terraintest_Wall(40, 60, 35, 36, 80), 0); // the wall: x 35..36, y -60..-40
    const FixedVec goal = { 41 * U, -50 * U, (int32_t)(50.38 * U) };
    const uint16_t goalNode = ainode_FindNearest(&goal, AINODE_NEAREST_SCORE, nullptr);
    ASSERT_EQ(goalNode, 6); // east_s
    p->place.x = 26 * U;
    p->place.y = -50 * U;
    p->place.z = (int32_t)(50.97 * U);
    Facing(0x40000000u); // north
    const int32_t speed[4] = { 0, 0xF00, 0x1800, 0x2400 }; // idle, walk, jog, run a update
    int32_t R = 36, update = 0;
    double maxY = -100;
    bool throughWall = false;
    for (; update < 4000; update++) {
        if (update % 16 == 0) org_SteerToPoint(p, &goal, update > 0, 0, goalNode);
        org_FollowNodePath(p, &R);
        const int32_t kind = org_SpeedClass(R);
        // Turn the body toward the desired heading, at most 8 degrees.
        PersonPoseWords* w = person_PoseWords(p);
        const int32_t turn = (int32_t)((uint32_t)dcb_Heading(p) - (uint32_t)w->bodyHeading);
        const int32_t step = 0x05B05B05; // 8 degrees
        w->bodyHeading += turn > step ? step : turn < -step ? -step : turn;
        int32_t sn, cs;
        math_SinCos((BinAngle)w->bodyHeading, &sn, &cs);
        p->place.x += (int32_t)(((int64_t)cs * speed[kind]) >> 22);
        p->place.y += (int32_t)(((int64_t)sn * speed[kind]) >> 22);
        const double x = p->place.x / 65536.0, y = p->place.y / 65536.0;
        if (y > maxY) maxY = y;
        if (x > 34.5 && x < 36.5 && y > -60.5 && y < -39.5) throughWall = true;
        const double dx = x - 41, dy = y + 50;
        if (dx * dx + dy * dy < 1.0 && kind == 0) break;
    }
    EXPECT_LT(update, 4000) << "never stopped at the goal; stands at " << p->place.x / 65536.0 << " "
                            << p->place.y / 65536.0;
    EXPECT_FALSE(throughWall);
    EXPECT_GT(maxY, -40.0) << "went round the wall's north end";
}
