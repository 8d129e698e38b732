// The AI's mission-start team reset, the alarms' ageing and the debug
// overlay of the AI tasks (the "nodes" switch).
#include "ai/ai.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ai/ainfile.h"
#include "ai/ainode.h"
#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "core/bytebuf.h"
#include "core/math.h"
#include "soldiers/gamecmd.h"
#include "support/aiperson.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "support/worldfixture.h"
#include "world/alarm.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t U = 65536;

TEST(AiAlarms, EveryRowLosesFourUnitsAndThoseAtNothingGo)
{
    // Values in 16.16; what is left of each list after one and two ageings.
    struct Case
    {
        std::vector<int32_t> values;
        std::vector<int32_t> once, twice;
    } cases[] = {
        { { 4 * U, 9 * U / 2, 12 * U }, { U / 2, 8 * U }, { 4 * U } },
        { { 4 * U, 3 * U, 0, -U }, {}, {} },
        { { 8 * U + 1 }, { 4 * U + 1 }, { 1 } },
        { {}, {}, {} },
    };
    for (const Case& c : cases) {
        AlarmList1Count = AlarmList2Count = 0;
        for (size_t i = 0; i < c.values.size(); i++) {
            AlarmList1[i] = AlarmRow { 0, c.values[i], 0, 0, 0, 0, 0, 0, nullptr, 0 };
            AlarmList1[i].xMin = (int32_t)i; // which row it was
            AlarmList2[i] = AlarmList1[i];
        }
        AlarmList1Count = AlarmList2Count = (int32_t)c.values.size();
        auto values = [](const AlarmRow* rows, int32_t n) {
            std::vector<int32_t> v;
            for (int32_t i = 0; i < n; i++)
                v.push_back(rows[i].value);
            return v;
        };
        ai_AgeAlarms();
        EXPECT_EQ(values(AlarmList1, AlarmList1Count), c.once);
        EXPECT_EQ(values(AlarmList2, AlarmList2Count), c.once);
        // The rows kept stay in their order.
        for (int32_t i = 1; i < AlarmList1Count; i++)
            EXPECT_LT(AlarmList1[i - 1].xMin, AlarmList1[i].xMin);
        ai_AgeAlarms();
        EXPECT_EQ(values(AlarmList1, AlarmList1Count), c.twice);
        EXPECT_EQ(values(AlarmList2, AlarmList2Count), c.twice);
    }
    // A count out of range is taken as what the table holds, not read past.
    AlarmList1Count = 1000;
    for (AlarmRow& r : AlarmList1)
        r.value = 12 * U;
    ai_AgeAlarms();
    EXPECT_EQ(AlarmList1Count, (int32_t)ALARM_ROWS);
    AlarmList1Count = AlarmList2Count = 0;
}

class AiWorldTest : public ::testing::Test
{
protected:
    ItemDef* def = nullptr;
    HWND window = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        def = item_NewDef();
        def->hp = 100;
        GameCmdState = GameCmdState_t {};
    }
    void TearDown() override
    {
        GameCmdState = GameCmdState_t {};
        world_Clear();
        worldtest_EndWorld();
        if (window) gfxtest_End();
    }
};

TEST_F(AiWorldTest, MissionStartDropsTeamsWithoutMembersAndKeepsTheMissionsOwn)
{
    Dcb* a = aiperson_Put(def, 11, 3, 0, false, 0);
    aiperson_Put(def, 12, 3, U, false, 0);
    aiteam_GetOrCreate(7); // left empty, as a team the last mission's people left
    ASSERT_EQ(aiteam_Count(), 2);
    ai_ResetTeams();
    ASSERT_EQ(aiteam_Count(), 1);
    EXPECT_EQ(aiteam_At(0)->number, 3);
    EXPECT_EQ(aiteam_MemberCount(3), 2);
    EXPECT_EQ(aiperson_Brain(a)->team, aiteam_Find(3));
    EXPECT_FALSE(aiteam_AutoRoomPending());
}

TEST_F(AiWorldTest, OverlayDrawsEachTasksLinesOnlyWhileTheNodesSwitchIsOn)
{
    ASSERT_EQ(capture_OpenScreen(&window, 1024, 768), 0);
    // The camera's space is the world's: x ahead, y to the left, z up.
    WorldView = ViewFrustum {};
    for (int i = 0; i < 3; i++)
        WorldView.view.m[i][i] = MATH_ONE;
    WorldView.distance = 100;
    WorldView.centreX16 = 500 << 16;
    WorldView.centreY16 = 400 << 16;
    // A guard 20 units ahead and a man following him from 30 units ahead.
    Dcb* guard = aiperson_Put(def, 21, 4, 20 * U, false, 0);
    Dcb* follower = aiperson_Put(def, 22, 4, 30 * U, false, 0);
    // Five units below the eye, so that the ring is seen from above.
    guard->place.z = follower->place.z = -5 * U;
    const FixedVec at = { 20 * U, 0, -5 * U };
    ai_SetTask(aiperson_Brain(guard), aitask_NewGuard(aiperson_Brain(guard), &at, 0));
    ai_SetTask(aiperson_Brain(follower), aitask_NewFollow(aiperson_Brain(follower), guard, 3 * U, nullptr));

    auto colours = [](size_t mark, int* lines) {
        std::set<uint32_t> out;
        *lines = 0;
        for (const CapturedDraw& d : capture_Since(mark)) {
            if (d.type != D3DPT_LINELIST && d.type != D3DPT_LINESTRIP) continue;
            for (const auto& v : d.vertices)
                out.insert(v.diffuse & 0xFFFFFF);
            *lines += d.type == D3DPT_LINELIST ? (int)d.vertices.size() / 2 : (int)d.vertices.size() - 1;
        }
        return out;
    };
    int lines = 0;
    size_t mark = capture_Mark();
    ai_DrawDebugOverlay();
    EXPECT_TRUE(colours(mark, &lines).empty()) << "switch off: nothing drawn";
    GameCmdState.personDebug = 1;
    mark = capture_Mark();
    ai_DrawDebugOverlay();
    const std::set<uint32_t> seen = colours(mark, &lines);
    // The guard's red ring (eight segments) and the follower's green arrow to
    // his leader (shaft and three head lines).
    EXPECT_EQ(seen, (std::set<uint32_t> { 0xFF0000u, 0x00FF00u }));
    EXPECT_EQ(lines, 8 + 4);
}

// A room (group 1, automatic entry) behind a door the player stands on, with
// two stack points before it facing east (sector 0) and north (sector 4).
TEST_F(AiWorldTest, PendingRoomsStackPointsAreMarkedWhileTheNodesSwitchIsOn)
{
    ASSERT_EQ(capture_OpenScreen(&window, 1024, 768), 0);
    filestest_Setup();
    ainode_MissionStart();
    auto node = [](double x, double y, uint8_t group, uint8_t kind) {
        AINode n = {};
        n.x = (int32_t)(x * U);
        n.y = (int32_t)(y * U);
        n.z = -5 * U;
        n.radius = 16;
        n.group = group;
        n.kind = kind;
        for (uint16_t& l : n.links)
            l = 0xFFFF;
        return n;
    };
    std::vector<AINode> g = { node(10, 0, 0, 0), node(14, 0, 0, AINODEK_ENTRY), node(16, 0, 1, 0),
        node(13, 2, 1, AINODEK_STACK), node(13, -2, 1, AINODEK_STACK) };
    g[1].linkedGroup = 1;
    g[4].cover = 0x40;
    for (int k = 0; k < 4; k++) {
        g[(size_t)k].links[g[(size_t)k].linkCount++] = (uint16_t)(k + 1);
        g[(size_t)k + 1].links[g[(size_t)k + 1].linkCount++] = (uint16_t)k;
    }
    uint32_t flags[2] = { 0, AIGROUP_ROOM | AIGROUP_AUTO_ATTACK };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(ainfile_WriteNai2(&b, g.data(), (int32_t)g.size(), flags, 2), 0);
    const std::string path = filestest_Dir("aidebug") + "/g.ain";
    ASSERT_TRUE(test_WriteFile(path, std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    ASSERT_EQ(ainode_LoadFile(path.c_str()), 1);

    WorldView = ViewFrustum {};
    for (int i = 0; i < 3; i++)
        WorldView.view.m[i][i] = MATH_ONE;
    WorldView.distance = 100;
    WorldView.centreX16 = 500 << 16;
    WorldView.centreY16 = 400 << 16;
    Dcb* body = aiperson_Put(def, 1, 1, 14 * U, true, 0);
    body->ai_data->nav_node[1] = 0;
    body->ai_data->nav_node[0] = 1;
    AITeam* team = aiteam_Find(1);
    ASSERT_NE(team, nullptr);

    auto lines = [](size_t mark) {
        int n = 0;
        for (const CapturedDraw& d : capture_Since(mark))
            if (d.type == D3DPT_LINELIST) n += (int)d.vertices.size() / 2;
        return n;
    };
    GameCmdState.personDebug = 1;
    size_t mark = capture_Mark();
    ainode_DebugDraw();
    EXPECT_EQ(lines(mark), 0) << "no room attack pending";
    aiteam_CheckAutoRoom(team);
    ASSERT_EQ(aiteam_PendingAutoRoom(), 1);
    GameCmdState.personDebug = 0;
    mark = capture_Mark();
    ainode_DebugDraw();
    EXPECT_EQ(lines(mark), 0) << "switch off";
    GameCmdState.personDebug = 1;
    mark = capture_Mark();
    ainode_DebugDraw();
    // Without the marker's model each point is a ring (eight lines) and an
    // arrow (four) the way it faces.
    EXPECT_EQ(lines(mark), 2 * (8 + 4));
    ai_ResetTeams();
    EXPECT_EQ(aiteam_PendingAutoRoom(), -1) << "a new mission forgets it";
    world_Clear();
    ainode_Shutdown();
    ainode_MissionEnd();
}

} // namespace
