// The navigation graph: loading, nearest nodes, path and cover searches,
// edge penalties, crowding, occupancy, group lists and the saved group flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/ainode.h"
#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/math.h"
#include "core/str.h"
#include "soldiers/orgpath.h"
#include "support/files_env.h"
#include "support/queryworld.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"

namespace {

const int32_t U = 65536;

AINode Node(double x, double y, double z = 1.0, uint8_t radius = 16)
{
    AINode n = {};
    n.x = (int32_t)(x * U);
    n.y = (int32_t)(y * U);
    n.z = (int32_t)(z * U);
    n.radius = radius;
    for (uint16_t& l : n.links)
        l = 0xFFFF;
    return n;
}

void Link(std::vector<AINode>& g, int a, int b, uint8_t bits = 0, bool both = true)
{
    AINode& n = g[(size_t)a];
    n.links[n.linkCount] = (uint16_t)b;
    n.linkBytes[n.linkCount] = bits;
    n.linkCount++;
    if (both) Link(g, b, a, bits, false);
}

std::vector<uint16_t> PathOf(Dcb* person)
{
    const AIPathRecord* p = ainode_PathRecord(person);
    std::vector<uint16_t> out;
    for (int32_t i = 0; p && i < p->count; i++)
        out.push_back(p->nodes[i]);
    return out;
}

class AiNodeTest : public ::testing::Test
{
protected:
    std::string dir;
    uint32_t groupFlags[AINODE_GROUPS] = {};
    int32_t groupCount = 0;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        filestest_Setup();
        dir = filestest_Dir("ainode");
        ainode_MissionStart();
    }
    void TearDown() override
    {
        ainode_Shutdown();
        ainode_MissionEnd();
        terraintest_Clear();
        worldtest_EndWorld();
    }
    bool Load(const std::vector<AINode>& nodes, const char* name = "g.ain")
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        EXPECT_EQ(ainfile_WriteNai2(&b, nodes.data(), (int32_t)nodes.size(), groupFlags, groupCount), 0);
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(
            test_WriteFile(path, std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        return ainode_LoadFile(path.c_str()) == 1;
    }
    // A person with an AI record standing at (x, y, z) units.
    Dcb* Person(int slot, double x, double y, double z = 1.0)
    {
        Dcb* p = &OItems[slot];
        p->type_index = 1;
        p->place.x = (int32_t)(x * U);
        p->place.y = (int32_t)(y * U);
        p->place.z = (int32_t)(z * U);
        if (!p->ai_data) dcb_AllocAiData(p);
        if (OItemCount <= slot) OItemCount = slot + 1;
        return p;
    }
};

} // namespace

TEST_F(AiNodeTest, WithoutAGraphEveryQueryAnswersNoNode)
{
    EXPECT_EQ(ainode_LoadFile((dir + "/missing.ain").c_str()), 0);
    EXPECT_EQ(ainode_Count(), 0);
    Dcb* p = Person(0, 0, 0);
    const FixedVec at = { 0, 0, 0 };
    EXPECT_EQ(ainode_FindNearest(&at, AINODE_NEAREST_SCORE, nullptr), AINODE_NONE);
    EXPECT_EQ(ainode_FindNearest(nullptr, AINODE_NEAREST_SCORE, nullptr), AINODE_NONE);
    EXPECT_EQ(ainode_FindPath(p, 0, 1), 0);
    EXPECT_EQ(ainode_FindCoverPath(p, 0, p), 0);
    EXPECT_EQ(ainode_PathGoal(p), AINODE_NONE);
    EXPECT_EQ(ainode_Node(0), nullptr);
    EXPECT_EQ(ainode_Radius(0), 0);
    EXPECT_EQ(ainode_LinkIndex(0, 1), -1);
    EXPECT_EQ(ainode_GroupLists(256), nullptr);
    EXPECT_EQ(ainode_GroupLists(-1), nullptr);
    EXPECT_FLOAT_EQ(ainode_CoverQuality(0, p), 0.0f);
    ainode_TakeOccupancy(p); // holds no node: nothing to count
    ainode_ReleaseOccupancy(p);

    // A refused file leaves no graph behind either.
    ASSERT_TRUE(test_WriteFile(dir + "/short.ain", std::string("NAI2\x05\x00\x00\x00", 8)));
    EXPECT_EQ(ainode_LoadFile((dir + "/short.ain").c_str()), 0);
    EXPECT_EQ(ainode_Count(), 0);
}

TEST_F(AiNodeTest, TheMissionsGraphIsNamedAfterItsFileAndBoundedInLength)
{
    std::vector<AINode> g = { Node(0, 0), Node(5, 0) };
    Link(g, 0, 1);
    ASSERT_TRUE(Load(g, "camp.ain"));
    str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/camp.v2.bms").c_str());
    ainode_Reset();
    EXPECT_EQ(ainode_LoadForMission(), 1);
    EXPECT_EQ(ainode_Count(), 2);

    // A name of 28 characters and ".ain" no longer fits the node file's
    // buffer of 32: no graph, even though the file is there.
    const std::string longName(28, 'a');
    ASSERT_TRUE(Load(g, (longName + ".ain").c_str()));
    str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/" + longName + ".bms").c_str());
    EXPECT_EQ(ainode_LoadForMission(), 0);
    EXPECT_EQ(ainode_Count(), 0);
    // One shorter fits exactly.
    const std::string fits(27, 'b');
    ASSERT_TRUE(Load(g, (fits + ".ain").c_str()));
    str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/" + fits + ".bms").c_str());
    EXPECT_EQ(ainode_LoadForMission(), 1);
    EXPECT_EQ(ainode_Count(), 2);
}

TEST_F(AiNodeTest, NearestNodeScoresByRadiusAndHeight)
{
    const FixedVec origin = { 0, 0, 0 };
    struct Case
    {
        const char* what;
        std::vector<AINode> nodes;
        uint16_t want;
    } cases[] = {
        // A leaf of one node answers it without any test.
        { "a lone node far away", { Node(100, 0, 0) }, 0 },
        // Both inside their radius (score 0): the nearer in 3-D wins.
        { "score-0 tie by 3-D distance", { Node(0.9, 0, 0, 32), Node(0.3, 0, 0.5, 32) }, 1 },
        // Exactly 1.0 above scores 0 for height; 4.0 too high scores 3.0.
        { "one unit above scores no height", { Node(3, 0, 4.0, 16), Node(0, 0, 1.0, 16) }, 1 },
        // Beyond the radius the horizontal part counts: 6 - 1 against 3 - 1.
        { "radius counted off", { Node(6, 0, 0), Node(0, 3, 0) }, 1 },
        // A larger radius wins over a nearer centre: 5 - 4 against 2 - 0.25.
        { "large radius", { Node(2, 0, 0, 4), Node(5, 0, 0, 64) }, 1 },
        { "nothing within 8.0", { Node(20, 0, 0), Node(0, 30, 0) }, AINODE_NONE },
        // 9.0 - 1.0 is exactly the limit, which still counts.
        { "exactly at the limit", { Node(9, 0, 0), Node(0, 30, 0) }, 0 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(c.nodes)) << c.what;
        EXPECT_EQ(ainode_FindNearest(&origin, AINODE_NEAREST_SCORE, nullptr), c.want) << c.what;
    }
}

TEST_F(AiNodeTest, ABlockedNearestGivesWayToTheSecondBest)
{
    // Flat ground at 0 with a ridge 20 high on x 12..19; the position stands
    // east of it. (The terrain's line test marches in steps of 4 units.)
    ASSERT_EQ(terraintest_Flat(0), 0);
    ASSERT_EQ(terraintest_Wall(0, 1023, 12, 19, 20), 0);
    Dcb* looker = Person(0, 30, -20);
    const FixedVec at = { 30 * U, -20 * U, 1 * U };
    // The best (20 - 15.9375) lies west of the ridge, the second best
    // (8 - 1) east of it. The second best is the best the scan replaced, so
    // it comes first.
    std::vector<AINode> g = { Node(38, -20, 1, 16), Node(10, -20, 1, 255) };
    ASSERT_TRUE(Load(g));
    EXPECT_EQ(ainode_FindNearest(&at, AINODE_NEAREST_SCORE, nullptr), 1) << "without a looker the best";
    EXPECT_EQ(ainode_FindNearest(&at, AINODE_NEAREST_SCORE, looker), 0);
    // Both hidden: none.
    g[0] = Node(6, -25, 1, 16);
    ASSERT_TRUE(Load(g));
    EXPECT_EQ(ainode_FindNearest(&at, AINODE_NEAREST_SCORE, looker), AINODE_NONE);
}

TEST_F(AiNodeTest, TheTreeFindsWhatAScanOfEveryNodeFinds)
{
    // 30 x 30 nodes 3 units apart with radii 0.25..1.0, heights along a slope:
    // deep enough to split, with bands at every split.
    std::vector<AINode> g;
    for (int r = 0; r < 30; r++)
        for (int c = 0; c < 30; c++)
            g.push_back(Node(c * 3.0, r * 3.0, (c + r) * 0.1, (uint8_t)(4 + (r * 7 + c) % 13)));
    ASSERT_TRUE(Load(g));
    srand(7);
    for (int i = 0; i < 300; i++) {
        const FixedVec p = { (int32_t)((rand() % 900) / 10.0 * U), (int32_t)((rand() % 900) / 10.0 * U),
            (int32_t)((rand() % 60) / 10.0 * U) };
        // The best score by a full scan (ties by 3-D distance).
        int best = -1;
        int64_t bestScore = 0, bestDist = 0;
        for (int n = 0; n < (int)g.size(); n++) {
            const AINode& a = g[(size_t)n];
            const int32_t h
                = math_FastDistance(std::abs(a.x - p.x), std::abs(a.y - p.y), 0) - a.radius * 4096;
            const int32_t v = std::abs(a.z - p.z) - U;
            const int64_t s = std::max(0, h) + std::max(0, v);
            const int64_t d
                = math_FastDistance(std::abs(a.x - p.x), std::abs(a.y - p.y), std::abs(a.z - p.z));
            if (best < 0 || s < bestScore || (s == 0 && bestScore == 0 && d < bestDist)) {
                best = n;
                bestScore = s;
                bestDist = d;
            }
        }
        const uint16_t got = ainode_FindNearest(&p, AINODE_NEAREST_SCORE, nullptr);
        ASSERT_NE(got, AINODE_NONE) << i;
        const AINode& a = g[got];
        const int32_t h = math_FastDistance(std::abs(a.x - p.x), std::abs(a.y - p.y), 0) - a.radius * 4096;
        const int64_t s = std::max(0, h) + std::max(0, std::abs(a.z - p.z) - U);
        EXPECT_EQ(s, bestScore) << "position " << i << ": node " << got << " against " << best;
    }
}

// Two ways from 0 to 3: by 1 (10 + 10) and by 2 (about 10.7 + 12).
static std::vector<AINode> TwoWays()
{
    std::vector<AINode> g = { Node(0, 0), Node(10, 0), Node(-2, 10), Node(10, 10) };
    Link(g, 0, 1);
    Link(g, 1, 3);
    Link(g, 0, 2);
    Link(g, 2, 3);
    return g;
}

TEST_F(AiNodeTest, PathsRunGoalFirstAndAvoidPenalisedEdges)
{
    ASSERT_TRUE(Load(TwoWays()));
    Dcb* p = Person(0, 0, 0);
    ASSERT_EQ(ainode_FindPath(p, 0, 3), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 3, 1 }));
    EXPECT_EQ(ainode_PathGoal(p), 3);
    EXPECT_EQ(ainode_PathRecord(p)->found, 1);
    EXPECT_EQ(org_NavState(p)->pathIndex, 1) << "the next node is the last element";

    // From a node to itself: that node alone; the next index stays.
    org_SetPathIndex(p, 7);
    ASSERT_EQ(ainode_FindPath(p, 2, 2), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 2 }));
    EXPECT_EQ(org_NavState(p)->pathIndex, 7);

    // A blocked person's edge costs 400.0: the other way is taken.
    ainode_AddEdgePenalty(0, 1, AINODE_TURN_PENALTY);
    ASSERT_EQ(ainode_FindPath(p, 0, 3), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 3, 2 }));
    // Penalties are directed: the way back is free.
    ASSERT_EQ(ainode_FindPath(p, 3, 0), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 0, 1 }));

    // No way: nothing written, not found.
    std::vector<AINode> apart = TwoWays();
    apart.push_back(Node(50, 50));
    ASSERT_TRUE(Load(apart));
    EXPECT_EQ(ainode_FindPath(p, 0, 4), 0);
    EXPECT_TRUE(PathOf(p).empty());
    EXPECT_EQ(ainode_PathRecord(p)->found, 0);
    EXPECT_EQ(ainode_PathGoal(p), AINODE_NONE);
    EXPECT_EQ(ainode_FindPath(p, 0, 5), 0) << "an index past the count is no node";
    EXPECT_EQ(ainode_PathRecord(nullptr), nullptr);
}

TEST_F(AiNodeTest, PenaltiesAddUpAndDecayFourUnitsAtATime)
{
    ASSERT_TRUE(Load(TwoWays()));
    ainode_AddEdgePenalty(0, 1, AINODE_TURN_PENALTY);
    ainode_AddEdgePenalty(0, 1, AINODE_TURN_PENALTY);
    ainode_AddEdgePenalty(AINODE_NONE, 1, AINODE_TURN_PENALTY);
    ainode_AddEdgePenalty(17, 33, 5 * U); // another bucket
    EXPECT_EQ(ainode_EdgePenalty(0, 1), 800 * U);
    EXPECT_EQ(ainode_EdgePenalty(1, 0), 0);
    for (int i = 0; i < 199; i++)
        ainode_DecayEdgePenalties();
    EXPECT_EQ(ainode_EdgePenalty(0, 1), 4 * U) << "one decay left";
    EXPECT_EQ(ainode_EdgePenalty(17, 33), 0) << "5.0 went below 1 after two decays";
    ainode_DecayEdgePenalties();
    EXPECT_EQ(ainode_EdgePenalty(0, 1), 0);
    // A new mission starts with none.
    ainode_AddEdgePenalty(2, 3, U);
    ainode_MissionStart();
    EXPECT_EQ(ainode_EdgePenalty(2, 3), 0);
}

TEST_F(AiNodeTest, ACrowdedNodeTurnsAPersonWithABrainAway)
{
    // Two ways of the same length, by 1 and by 2.
    std::vector<AINode> g = { Node(0, 0), Node(10, 0), Node(0, 10), Node(10, 10) };
    Link(g, 0, 1);
    Link(g, 1, 3);
    Link(g, 0, 2);
    Link(g, 2, 3);
    ASSERT_TRUE(Load(g));
    Dcb* p = Person(0, 0, 0);
    void* const ownBrain = p->ai_data->brain; // the AI record brings one
    p->ai_data->brain = nullptr;
    ASSERT_EQ(ainode_FindPath(p, 0, 3), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 3, 1 })) << "the first way pushed wins a tie";
    // Five people hold node 1.
    for (int i = 1; i <= 5; i++) {
        Dcb* o = Person(i, 10, 0);
        o->ai_data->nav_node[0] = 1;
        ainode_TakeOccupancy(o);
    }
    EXPECT_EQ(ainode_Node(1)->occupancy, 5);
    ASSERT_EQ(ainode_FindPath(p, 0, 3), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 3, 1 })) << "no brain: no crowd weight";
    p->ai_data->brain = ownBrain; // with no formation
    ASSERT_EQ(ainode_FindPath(p, 0, 3), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 3, 2 }));
    p->ai_data->brain = nullptr;

    // The searcher's own node does not count against it, and is held again.
    p->ai_data->nav_node[0] = 0;
    ainode_TakeOccupancy(p);
    ASSERT_EQ(ainode_FindPath(p, 0, 3), 1);
    EXPECT_EQ(ainode_Node(0)->occupancy, 1);
    for (int i = 1; i <= 5; i++)
        ainode_ReleaseOccupancy(&OItems[i]);
    ainode_ReleaseOccupancy(&OItems[1]); // never below 0
    EXPECT_EQ(ainode_Node(1)->occupancy, 0);
}

TEST_F(AiNodeTest, CoverHoldsInsideTheArcBehindSomething)
{
    // Ground at 0, a ridge 20 high on x 12..19; the threat west of it, the
    // node east: the direction from the threat is sector 0.
    ASSERT_EQ(terraintest_Flat(0), 0);
    ASSERT_EQ(terraintest_Wall(0, 1023, 12, 19, 20), 0);
    Dcb* threat = Person(9, 0, -20);
    struct Case
    {
        const char* what;
        uint8_t cover, flags, occupancy;
        double x;
        float want;
    } cases[] = {
        { "no arc", 0x00, 0, 0, 30, 0.0f },
        { "wrapping arc 15..1", 0xE2, 0, 0, 30, 1.0f },
        { "arc 6..10 faces the other way", 0x6A, 0, 0, 30, 0.0f },
        { "two-sided arc 6..10", 0x6A, AINODEF_TWO_SIDED, 0, 30, 1.0f },
        { "bounds are outside: 0..3", 0x03, 0, 0, 30, 0.0f },
        { "four people share it", 0xE2, 0, 4, 30, 0.75f },
        { "three people do not", 0xE2, 0, 3, 30, 1.0f },
        { "in view of the threat", 0xE2, 0, 0, 8, 0.0f },
    };
    for (const Case& c : cases) {
        std::vector<AINode> g = { Node(c.x, -20) };
        g[0].cover = c.cover;
        g[0].flags = c.flags;
        ASSERT_TRUE(Load(g));
        for (int i = 0; i < c.occupancy; i++) {
            Dcb* o = Person(i, c.x, -20);
            o->ai_data->nav_node[0] = 0;
            ainode_TakeOccupancy(o);
        }
        EXPECT_FLOAT_EQ(ainode_CoverQuality(0, threat), c.want) << c.what;
    }
    EXPECT_FLOAT_EQ(ainode_CoverQuality(0, nullptr), 0.0f);
}

TEST_F(AiNodeTest, TheCoverSearchNeverHeadsHalfWayToTheThreat)
{
    ASSERT_EQ(terraintest_Flat(0), 0);
    ASSERT_EQ(terraintest_Wall(0, 1023, 12, 19, 20), 0);
    Dcb* threat = Person(9, 0, -20);
    Dcb* p = Person(0, 50, -20);
    // From 0 (x 50, no cover): 1 at x 22 covers but lies within half of the
    // person's 50 units from the threat; 2 at x 55 covers too.
    std::vector<AINode> g = { Node(50, -20), Node(22, -20), Node(55, -20) };
    g[1].cover = g[2].cover = 0xE2;
    Link(g, 0, 2);
    Link(g, 0, 1);
    ASSERT_TRUE(Load(g));
    ASSERT_EQ(ainode_FindCoverPath(p, 0, threat), 1);
    EXPECT_EQ(PathOf(p), (std::vector<uint16_t> { 2 }));
    EXPECT_EQ(ainode_PathRecord(p)->goal[0], 55 * U);
    EXPECT_EQ(org_NavState(p)->pathIndex, 0);

    // With the near node linked first, the expansion ends there: nothing is
    // pushed and no cover is found.
    std::vector<AINode> h = { Node(50, -20), Node(22, -20), Node(55, -20) };
    h[1].cover = h[2].cover = 0xE2;
    Link(h, 0, 1);
    Link(h, 0, 2);
    ASSERT_TRUE(Load(h));
    EXPECT_EQ(ainode_FindCoverPath(p, 0, threat), 0);
    EXPECT_EQ(ainode_PathRecord(p)->found, 0);
    EXPECT_EQ(ainode_FindCoverPath(p, 0, nullptr), 0);
}

TEST_F(AiNodeTest, GroupsListTheirSpecialNodesAndSaveTheirFlags)
{
    std::vector<AINode> g;
    const uint8_t kinds[]
        = { AINODEK_ROOM, AINODEK_LOOK, 0, AINODEK_ROOM, AINODEK_STACK, AINODEK_GRENADE, AINODEK_ENTRY };
    for (int i = 0; i < 7; i++) {
        g.push_back(Node(i * 3.0, 0));
        g.back().kind = kinds[i];
        g.back().group = i == 6 ? 0 : 7;
    }
    groupFlags[7] = AIGROUP_ROOM | AIGROUP_AUTO_ATTACK;
    groupCount = 8;
    ASSERT_TRUE(Load(g));
    const AINodeGroup* grp = ainode_GroupLists(7);
    ASSERT_NE(grp, nullptr);
    ASSERT_EQ(grp->room.count, 2);
    EXPECT_EQ(grp->room.items[0], 0);
    EXPECT_EQ(grp->room.items[1], 3);
    ASSERT_EQ(grp->look.count, 1);
    EXPECT_EQ(grp->look.items[0], 1);
    ASSERT_EQ(grp->stack.count, 1);
    EXPECT_EQ(grp->stack.items[0], 4);
    ASSERT_EQ(grp->grenade.count, 1);
    EXPECT_EQ(grp->grenade.items[0], 5);
    EXPECT_EQ(ainode_GroupLists(0)->room.count, 0);
    EXPECT_EQ(ainode_GroupFlags(7), 0x3u);

    // The save section: 1024 bytes; a block of another size is ignored.
    EXPECT_EQ(ainode_SaveGroupFlags(nullptr), 1024);
    ainode_SetGroupFlags(7, 0x3 | AIGROUP_ANNOUNCED);
    std::vector<uint32_t> saved(256);
    EXPECT_EQ(ainode_SaveGroupFlags(saved.data()), 1024);
    EXPECT_EQ(saved[7], 0x13u);
    ainode_SetGroupFlags(7, 0);
    ainode_RestoreGroupFlags(saved.data(), 1020);
    EXPECT_EQ(ainode_GroupFlags(7), 0u);
    ainode_RestoreGroupFlags(saved.data(), 1024);
    EXPECT_EQ(ainode_GroupFlags(7), 0x13u);

    // Mission end forgets them.
    ainode_Shutdown();
    EXPECT_EQ(ainode_GroupFlags(7), 0u);
    EXPECT_EQ(ainode_GroupLists(7)->room.count, 0);
    EXPECT_EQ(ainode_Count(), 0);
}

TEST_F(AiNodeTest, SortsNodesByDistance)
{
    ASSERT_TRUE(Load({ Node(9, 0), Node(1, 0), Node(5, 0), Node(3, 0) }));
    uint16_t list[] = { 0, 1, AINODE_NONE, 2, 3 };
    const FixedVec at = { 0, 0, 1 * U };
    ainode_SortByDistance(&at, list, 5);
    const uint16_t want[] = { 1, 3, 2, 0, AINODE_NONE };
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(list[i], want[i]) << i;
}
