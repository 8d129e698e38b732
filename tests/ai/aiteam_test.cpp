// AI teams on a clean world: the following order, the player's orders and
// what the radio calls for them, membership changes that keep or drop the
// team task, and the team records with their golden bytes.
#include "ai/aiteam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "core/bytes.h"
#include "mission/script/teammsg.h"
#include "soldiers/player.h"
#include "support/aiperson.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 65536;

class AiTeamTest : public ::testing::Test
{
protected:
    ItemDef* soldierDef = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        script_ClearTeamMessages();
        soldierDef = item_NewDef();
        ASSERT_TRUE(soldierDef);
        soldierDef->hp = 100;
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        world_Clear();
        worldtest_EndWorld();
    }
    // A person at (x, 0) in team `team`; order 126 makes a rifleman on team
    // orders (who never leads).
    Dcb* Person(int32_t missionId, int32_t team, double x, bool playerBody = false, int32_t order = 0)
    {
        return aiperson_Put(soldierDef, missionId, team, (int32_t)(x * U), playerBody, order);
    }
    static AIBrain* Brain(Dcb* o) { return aiperson_Brain(o); }
    static std::vector<int32_t> Codes() { return aiperson_TeamCodes(); }
    // The player leading two riflemen on team orders.
    AITeam* Squad()
    {
        Dcb* body = Person(1, 1, 0, true);
        LocalPlayer.body = body;
        Person(2, 1, 9, false, 126);
        Person(3, 1, 3, false, 126);
        return aiteam_Find(1);
    }
};

std::vector<int32_t> MissionIds(const AITeam* t)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < t->memberCount; i++)
        out.push_back(t->members[i]->owner->mission_id);
    return out;
}

// Keys are the distance from the leader plus 4.0 a slot: the rifleman 3
// units out (slot 2, key 3 + 8) passes the one 9 out (slot 1, key 9 + 4).
TEST_F(AiTeamTest, FollowingOrderKeepsThePlayerFirstAndSortsByDistance)
{
    AITeam* t = Squad();
    ASSERT_EQ(MissionIds(t), (std::vector<int32_t> { 1, 2, 3 }));
    aiteam_UpdateOrder(t);
    EXPECT_EQ(MissionIds(t), (std::vector<int32_t> { 1, 3, 2 }));
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(t->members[i]->slot, i);
    aiteam_UpdateOrder(t);
    EXPECT_EQ(MissionIds(t), (std::vector<int32_t> { 1, 3, 2 })) << "settled: nothing moves";

    // A rifleman off team orders may lead: he takes slot 0, and the next
    // pass gives it back to the player (the first after slot 0 who can).
    t->members[2]->owner->ai_data->path_group = 0;
    aiteam_UpdateOrder(t);
    EXPECT_EQ(t->members[0]->owner->mission_id, 2);
    aiteam_UpdateOrder(t);
    EXPECT_EQ(t->members[0]->owner->mission_id, 1);
}

TEST_F(AiTeamTest, PlayerOrdersSetTheTeamAndTheRadioCallsThem)
{
    AITeam* t = Squad();
    struct Case
    {
        int32_t metres, spacing;
        std::vector<int32_t> codes;
    } spacings[] = {
        { 2, 0x34000, { AIMSG_SPACING_2 } },
        { 5, 0x64000, { AIMSG_SPACING_5 } }, // 6.25 units
        { 7, 0x84000, {} }, // 8.25: no call
        { 10, 0xB4000, { AIMSG_SPACING_10 } },
    };
    for (const Case& c : spacings) {
        script_ClearTeamMessages();
        aiteam_SetPlayerSpacing(c.metres);
        EXPECT_EQ(t->spacing, c.spacing) << c.metres;
        EXPECT_EQ(Codes(), c.codes) << c.metres;
    }

    script_ClearTeamMessages();
    aiteam_SetPlayerFireAtWill(0);
    EXPECT_EQ(Codes(), std::vector<int32_t> { AIMSG_HOLD_FIRE });
    for (int32_t i = 1; i < 3; i++)
        EXPECT_TRUE(t->members[i]->owner->ai_data->options & 1) << "holds fire";
    aiteam_SetPlayerTeam2FireAtWill(1);
    EXPECT_FALSE(t->members[2]->owner->ai_data->options & 1) << "slot 2 fires again";
    EXPECT_TRUE(t->members[1]->owner->ai_data->options & 1) << "slot 1 still holds";

    script_ClearTeamMessages();
    aiteam_SetPlayerHold(1);
    aiteam_SetPlayerTeam2Hold(0);
    EXPECT_EQ(t->team2Hold, 1) << "the whole team holds: the second fire team cannot go";
    EXPECT_EQ(Codes(), (std::vector<int32_t> { AIMSG_HOLD, AIMSG_TEAM2_REGROUP }));
    EXPECT_EQ(script_TeamMessage(0)->speaker, 1) << "the player calls it";
}

// The squad follows the player unasked, and so does a computer's team its
// leader.
TEST_F(AiTeamTest, TheSquadFallsInBehindThePlayerAndRegroupsOnOrder)
{
    AITeam* t = Squad();
    aiteam_Step(t);
    ASSERT_TRUE(t->task);
    EXPECT_EQ(t->task->Type(), AITEAMTASK_FOLLOW_LEADER);
    EXPECT_EQ(aitask_Type(t->members[1]->task), AITASK_FOLLOW);
    EXPECT_EQ(aitask_Type(t->members[2]->task), AITASK_FOLLOW);
    EXPECT_FALSE(aiteam_PlayerRoomAttackRunning());

    aiteam_PlayerRegroup();
    EXPECT_EQ(t->task, nullptr);
    EXPECT_EQ(t->members[1]->task, nullptr);

    Person(10, 5, 0, false, 126);
    Person(11, 5, 2, false, 126);
    AITeam* guards = aiteam_Find(5);
    aiteam_Step(guards);
    ASSERT_TRUE(guards->task);
    EXPECT_EQ(guards->task->Type(), AITEAMTASK_FOLLOW_LEADER);
    EXPECT_EQ(aitask_Type(guards->members[1]->task), AITASK_FOLLOW);
    // People placed without a team (team 0) are no squad: nobody follows.
    Person(12, 0, 4, false, 0);
    Person(13, 0, 6, false, 126);
    aiteam_Step(aiteam_Find(0));
    EXPECT_EQ(aiteam_Find(0)->task, nullptr) << "team 0 follows nobody";
    ASSERT_TRUE(aiteam_OrderFollowLeader(5));
    aiteam_Step(guards);
    EXPECT_EQ(aitask_Type(guards->members[1]->task), AITASK_FOLLOW);
    EXPECT_FALSE(aiteam_OrderFollowLeader(9)) << "no team 9";
}

// A member leaving: another rifleman on team orders keeps the team's work
// going; the last one's going drops it. A dead leader's place passes on.
TEST_F(AiTeamTest, LeavingMembersAndTheLeadPassingOn)
{
    Person(20, 3, 0, false, 0);
    Dcb* a = Person(21, 3, 2, false, 126);
    Dcb* b = Person(22, 3, 4, false, 126);
    AITeam* t = aiteam_Find(3);
    ASSERT_TRUE(aiteam_OrderFollowLeader(3));
    aiteam_Step(t);
    ASSERT_EQ(aitask_Type(Brain(b)->task), AITASK_FOLLOW);
    ai_ReleaseBrain(t->members[0]->owner); // the leader falls
    ASSERT_EQ(t->memberCount, 2);
    EXPECT_EQ(t->members[0]->owner, a) << "the next in file leads";
    EXPECT_EQ(t->members[0]->slot, 0);
    ASSERT_TRUE(t->task) << "riflemen on team orders remain: the team keeps its task";
    EXPECT_EQ(aitask_Type(Brain(b)->task), AITASK_GUARD_TEAMMATE) << "the last in file guards the fallen";
    aiteam_Step(t);
    EXPECT_EQ(aitask_Type(Brain(b)->task), AITASK_GUARD_TEAMMATE) << "kept while it runs";

    b->ai_data->path_group = 0; // off team orders
    aiteam_RemoveMember(t, Brain(a));
    EXPECT_EQ(t->task, nullptr) << "no one on team orders is left";
    EXPECT_EQ(Brain(b)->task, nullptr);
}

// Record: +0 number, +4 formation, +8 spacing, +12 flags, +16 team task.
TEST_F(AiTeamTest, RecordsHoldTheTeamsWithMembersAndComeBack)
{
    AITeam* t = Squad();
    t->formation = 4;
    aiteam_SetPlayerHold(1);
    aiteam_SetPlayerFireAtWill(0);
    aiteam_SetTeamTask(t, aiteamtask_NewFollowLeader(t));
    aiteam_GetOrCreate(4); // no members: not saved
    ASSERT_EQ(aiteam_Count(), 2);
    ASSERT_EQ(aiteam_SaveAll(nullptr, 0), (size_t)AITEAM_RECORD);
    EXPECT_EQ(aiteam_Count(), 1) << "compacted";
    std::vector<uint8_t> rec(AITEAM_RECORD);
    ASSERT_EQ(aiteam_SaveAll(rec.data(), rec.size()), (size_t)AITEAM_RECORD);
    std::vector<uint8_t> want(AITEAM_RECORD, 0);
    le_PutU32(&want[0], 1);
    le_PutU32(&want[4], 4);
    le_PutU32(&want[8], 0x34000);
    le_PutU32(&want[12], 0x3); // hold, team2Hold; neither fires at will
    want[16] = AITEAMTASK_FOLLOW_LEADER;
    le_PutU32(&want[20], 4);
    le_PutU32(&want[24], 0x34000);
    EXPECT_EQ(rec, want);

    // Back: the teams as saved, their members gone until the brains' section.
    aiteam_SetPlayerHold(0);
    EXPECT_EQ(aiteam_RestoreAll(rec.data(), rec.size() - 1), -1) << "not a whole record";
    EXPECT_EQ(t->hold, 0);
    ASSERT_EQ(aiteam_RestoreAll(rec.data(), rec.size()), 0);
    t = aiteam_Find(1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->memberCount, 0);
    EXPECT_EQ(t->hold, 1);
    EXPECT_EQ(t->fireAtWill, 0);
    EXPECT_EQ(t->formation, 4);
    ASSERT_TRUE(t->task);
    EXPECT_EQ(t->task->Type(), AITEAMTASK_FOLLOW_LEADER);
    le_PutU32(&rec[0], 64);
    EXPECT_EQ(aiteam_RestoreAll(rec.data(), rec.size()), 0) << "a team number past 63 is skipped";
}

} // namespace
