// Brains on a clean world: hit-point thresholds and the radio reports they
// send, the task's run and end, the guard a fallen teammate leaves behind,
// and the brain records with their golden bytes.
#include "ai/brain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/aiteam.h"
#include "ai/task.h"
#include "core/bytes.h"
#include "core/netgame.h"
#include "mission/script/teammsg.h"
#include "support/aiperson.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// A task that answers what the test tells it and plays action 44.
struct ScriptedTask : AITask
{
    int result = AITASK_CONTINUE;
    int* deleted = nullptr;
    ~ScriptedTask() override
    {
        if (deleted) ++*deleted;
    }
    int Execute() override
    {
        brain->prevAction = brain->action;
        brain->action = 44;
        return result;
    }
};

class BrainTest : public ::testing::Test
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
        soldierDef->id = 1752; // voice 9
    }
    void TearDown() override
    {
        world_Clear();
        worldtest_EndWorld();
    }
    // A person with an AI record in team `team` (its brain comes with it;
    // a player body's goes to team 1). A guard (order 126) never leads, so
    // guards line up in the order they join.
    Dcb* Person(int32_t missionId, int32_t team, bool playerBody = false, int32_t order = 0)
    {
        return aiperson_Put(soldierDef, missionId, team, 0, playerBody, order);
    }
    static AIBrain* Brain(Dcb* o) { return aiperson_Brain(o); }
    static std::vector<int32_t> Codes() { return aiperson_TeamCodes(); }
};

TEST_F(BrainTest, NewBrainTakesThresholdsFromTheDefinition)
{
    Dcb* o = Person(5, 2);
    AIBrain* b = Brain(o);
    ASSERT_TRUE(b);
    EXPECT_EQ(ai_GetBrain(o), b);
    EXPECT_EQ(b->owner, o);
    EXPECT_EQ(b->lastHp, 100);
    EXPECT_EQ(b->hp75, 75);
    EXPECT_EQ(b->hp50, 50);
    EXPECT_EQ(b->team, aiteam_Find(2));
    EXPECT_EQ(b->task, nullptr);

    // Without a definition nothing is ever reported.
    Dcb* bare = &OItems[OItemCount++];
    bare->type_index = 1;
    ASSERT_TRUE(dcb_AllocAiData(bare));
    EXPECT_EQ(Brain(bare)->hp75, AI_NO_THRESHOLD);
    EXPECT_EQ(Brain(bare)->hp50, AI_NO_THRESHOLD);
    EXPECT_EQ(Brain(bare)->lastHp, AI_NO_THRESHOLD);
}

// Losses are reported for the player's squad: the owner is led by a player body.
TEST_F(BrainTest, HitPointLossesPostHurtAndBadlyHurt)
{
    struct Case
    {
        int32_t from, to;
        std::vector<int32_t> codes;
    } cases[] = {
        { 80, 70, { AIMSG_HURT } }, { 80, 40, { AIMSG_BADLY_HURT } }, { 60, 55, {} }, { 80, 0, {} },
        { 100, 75, {} }, // not below three quarters
    };
    Dcb* leader = Person(1, 1, true);
    Dcb* o = Person(2, 1, false, 126); // a rifleman on team orders: the player keeps the lead
    ASSERT_EQ(Brain(leader)->slot, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        script_ClearTeamMessages();
        Brain(o)->lastHp = c.from;
        o->hit_points = (int16_t)c.to;
        int32_t action = 36;
        ai_BrainTick(Brain(o), &action); // the squad's follow task runs as well
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(Brain(o)->lastHp, c.to);
        if (!c.codes.empty()) {
            EXPECT_EQ(script_TeamMessage(0)->speaker, 2);
            EXPECT_EQ(script_TeamMessage(0)->voice, 9);
            EXPECT_EQ(script_TeamMessage(0)->lifetime, 5);
        }
    }
    // A squad not led by a player keeps its losses to itself.
    Dcb* loner = Person(3, 6);
    Brain(loner)->lastHp = 80;
    loner->hit_points = 40;
    script_ClearTeamMessages();
    int32_t action = 36;
    ai_BrainTick(Brain(loner), &action);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(BrainTest, TaskResultDecidesWhetherTheActionIsPlayed)
{
    Dcb* o = Person(5, 2);
    AIBrain* b = Brain(o);
    int deleted = 0;
    for (int result : { AITASK_CONTINUE, AITASK_NO_ROUTE, AITASK_HELD }) {
        auto* t = new ScriptedTask();
        t->result = result;
        t->deleted = &deleted;
        ai_SetTask(b, t);
        int32_t action = 36;
        EXPECT_TRUE(ai_BrainTick(b, &action)) << result;
        EXPECT_EQ(action, 44);
        EXPECT_EQ(b->task, t);
        EXPECT_EQ(b->lastResult, result);
    }
    EXPECT_EQ(deleted, 2); // replacing a task destroys the old one
    static_cast<ScriptedTask*>(b->task)->result = AITASK_FINISHED;
    int32_t action = 36;
    EXPECT_FALSE(ai_BrainTick(b, &action));
    EXPECT_EQ(action, 36);
    EXPECT_EQ(b->task, nullptr);
    EXPECT_EQ(deleted, 3);
    EXPECT_FALSE(ai_BrainTick(b, &action)); // no task
}

TEST_F(BrainTest, ReleasedBrainLeavesTheLastOrdinaryMemberGuarding)
{
    Dcb* leader = Person(1, 3, false, 126);
    Dcb* a = Person(2, 3, false, 126);
    Dcb* b = Person(3, 3, false, 126);
    ASSERT_EQ(Brain(b)->slot, 2);
    a->place.x = 0x50000;
    ai_ReleaseBrain(a);
    EXPECT_EQ(a->ai_data->brain, nullptr);
    EXPECT_EQ(aiteam_MemberCount(3), 2);
    EXPECT_EQ(Brain(leader)->task, nullptr);
    ASSERT_TRUE(Brain(b)->task);
    EXPECT_STREQ(Brain(b)->task->GetName(), "_AITaskGuardTeammate");
    uint8_t rec[AI_TASK_RECORD];
    Brain(b)->task->Save(rec);
    EXPECT_EQ(rec[0], AITASK_GUARD_TEAMMATE);
    EXPECT_EQ(le_I32(rec + 12), 0x50000);

    // A team of one leaves nobody to guard.
    Dcb* alone = Person(9, 7);
    ai_ReleaseBrain(alone);
    EXPECT_EQ(aiteam_MemberCount(7), 0);
}

TEST_F(BrainTest, RadioWithoutSpeakerPostsNothing)
{
    AITeam* empty = aiteam_GetOrCreate(12);
    ASSERT_EQ(empty->memberCount, 0);
    aiteam_Message(empty, nullptr, AIMSG_REGROUP, 0);
    aiteam_Message(nullptr, nullptr, AIMSG_REGROUP, 0);
    EXPECT_TRUE(Codes().empty());
    Dcb* o = Person(5, 12);
    aiteam_Message(aiteam_Find(12), nullptr, AIMSG_REGROUP, 0);
    ASSERT_EQ(Codes(), std::vector<int32_t> { AIMSG_REGROUP });
    EXPECT_EQ(script_TeamMessage(0)->speaker, o->mission_id);
    EXPECT_EQ(script_TeamMessage(0)->lifetime, 30);
}

TEST_F(BrainTest, VoicesByItemId)
{
    const int32_t table[][2] = { { 1667, 5 }, { 1744, 2 }, { 1763, 2 }, { 1745, 3 }, { 1764, 3 }, { 1747, 4 },
        { 1771, 4 }, { 1752, 9 }, { 1754, 6 }, { 1772, 10 }, { 4514, 8 }, { 5300, 1 }, { 5302, 1 },
        { 5303, 1 }, { 5301, 0 }, { 0, 0 } };
    for (const auto& row : table)
        EXPECT_EQ(ai_VoiceOf(row[0]), row[1]) << row[0];
}

TEST_F(BrainTest, BrainRecordBytes)
{
    Dcb* o = Person(0x1234, 5);
    AIBrain* b = Brain(o);
    b->formation = 2;
    b->placed = 3;
    b->placeKey = 4;
    b->placeSpare = 5;
    b->action = 36;
    b->prevAction = 1;
    b->lastHp = 90;
    const FixedVec goal = { 0x10000, 0x20000, -0x30000 };
    ai_SetTask(b, aitask_NewGoTo(b, &goal, 36, 0x4000));
    uint8_t rec[AI_BRAIN_RECORD];
    memset(rec, 0xAA, sizeof rec);
    ai_SaveBrain(b, rec);
    // By hand: i32 fields at 0..44, the task at 48, zeros to 304.
    uint8_t want[AI_BRAIN_RECORD] = {};
    const uint8_t head[] = {
        0x34, 0x12, 0, 0, // mission id
        5, 0, 0, 0, // team
        2, 0, 0, 0, // formation
        0, 0, 0, 0, // slot
        3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, // placed, placeKey, placeSpare
        36, 0, 0, 0, 1, 0, 0, 0, // action, prevAction
        90, 0, 0, 0, 75, 0, 0, 0, 50, 0, 0, 0, // lastHp, hp75, hp50
        0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // go-to task, bytes 1-11 zero
        0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, // goal
        36, 0, 0, 0, 0, 0x40, 0, 0, // moveAction, arriveRadius
    };
    memcpy(want, head, sizeof head);
    EXPECT_EQ(0, memcmp(rec, want, sizeof want));

    // Back into a fresh brain of the same person.
    ai_DropTask(b);
    memset(&b->formation, 0, sizeof *b - offsetof(AIBrain, formation));
    ASSERT_EQ(ai_RestoreBrain(b, rec), 1);
    EXPECT_EQ(b->formation, 2);
    EXPECT_EQ(b->action, 36);
    EXPECT_EQ(b->hp50, 50);
    ASSERT_TRUE(b->task);
    EXPECT_STREQ(b->task->GetName(), "_AITaskGoTo");
    uint8_t again[AI_BRAIN_RECORD];
    ai_SaveBrain(b, again);
    EXPECT_EQ(0, memcmp(again, rec, sizeof rec));

    // A record of nobody restores nothing.
    le_PutU32(rec, 999);
    EXPECT_EQ(ai_RestoreBrain(b, rec), 0);
}

TEST_F(BrainTest, SectionHoldsEverySlotAndChecksTeamNumbers)
{
    Dcb* a = Person(11, 3);
    OItemCount++; // slot 1 stays empty
    Dcb* c = Person(13, 4);
    ASSERT_EQ(c, &OItems[2]);
    const size_t size = ai_SaveBrains(nullptr, 0);
    ASSERT_EQ(size, (size_t)DCB_OITEMS * AI_BRAIN_RECORD);
    std::vector<uint8_t> section(size);
    ASSERT_EQ(ai_SaveBrains(section.data(), section.size()), size);
    EXPECT_EQ(ai_SaveBrains(section.data(), size - 1), 0u);
    EXPECT_EQ(le_I32(&section[0]), 11);
    for (int i = 0; i < AI_BRAIN_RECORD; i++)
        ASSERT_EQ(section[AI_BRAIN_RECORD + i], 0xFF) << i;
    EXPECT_EQ(le_I32(&section[2 * AI_BRAIN_RECORD + 4]), 4);

    // Team numbers move with the records; one outside 0..63 joins no team.
    le_PutU32(&section[4], 9);
    le_PutU32(&section[2 * AI_BRAIN_RECORD + 4], 64);
    EXPECT_EQ(ai_RestoreBrains(section.data(), size - 1), -1);
    EXPECT_EQ(Brain(a)->team, aiteam_Find(3));
    ASSERT_EQ(ai_RestoreBrains(section.data(), size), 0);
    EXPECT_EQ(Brain(a)->team, aiteam_Find(9));
    EXPECT_EQ(aiteam_MemberCount(3), 0);
    EXPECT_EQ(Brain(c)->owner, c);

    // A record whose owner has gone destroys that brain.
    le_PutU32(&section[0], 777);
    ASSERT_EQ(ai_RestoreBrains(section.data(), size), 0);
    EXPECT_EQ(a->ai_data->brain, nullptr);
}

TEST_F(BrainTest, CanLeadAndLeadersGoFirst)
{
    Dcb* guard = Person(1, 8);
    guard->ai_data->path_group = 126;
    EXPECT_FALSE(ai_CanLead(Brain(guard)));
    Dcb* walker = Person(2, 8);
    EXPECT_TRUE(ai_CanLead(Brain(walker)));
    EXPECT_EQ(Brain(walker)->slot, 0);
    EXPECT_EQ(Brain(guard)->slot, 1);

    // A fish of the same team number walking a marker path leads nobody.
    ItemDef* fishDef = item_NewDef();
    fishDef->kind = ITEM_OBJECT;
    Dcb* fish = aiperson_Put(fishDef, 3, 8, 0, false, 0);
    ASSERT_TRUE(Brain(fish));
    EXPECT_FALSE(ai_CanLead(Brain(fish)));
    EXPECT_EQ(Brain(walker)->slot, 0) << "it joins at the end";
    EXPECT_EQ(Brain(fish)->slot, 2);
}

} // namespace
