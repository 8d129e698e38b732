// The person classes: the 4 ms fine step of the people pool (which objects
// run their tick or the function their move word names, and what follows
// each move), the animation spread, attach points, the target query and the
// status record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "render/face.h"
#include "render/models/gpmfile.h"
#include "render/shadow.h"
#include "soldiers/orgclass.h"
#include "soldiers/player.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/move.h"

namespace {

// Words have a meaning only through WordFn below: 77 and 78 give a function, and 5, like the word
// of an object that was given none, gives null.
enum
{
    WORD_FLY = 77, // a word standing for FlyStep
    WORD_EMPTY = 78, // a word standing for the empty function
    WORD_STATE = 5, // a class's state word: no function
};

// FlyStep appends in call order, so comparing the whole vector checks which objects ran, how often
// and in what order. It outlives a test, hence the clear in SetUp.
std::vector<Dcb*> g_moved;

void FlyStep(Dcb* o)
{
    g_moved.push_back(o);
}

// Copies the log so that a test can compare it whole; an empty vector means nothing was logged.
std::vector<std::string> Lines()
{
    std::vector<std::string> v;
    for (int32_t i = 0; i < svclog_Count(); i++)
        v.push_back(svclog_Line(i));
    return v;
}

// Stands in for OrgMoveWordFn. The empty function comes back as a real pointer and an unknown word
// as null, so the tick meets both cases.
ItemMoveFn WordFn(int32_t word)
{
    return word == WORD_FLY ? FlyStep : word == WORD_EMPTY ? move_Empty : nullptr;
}

// Fills the first five people slots and redirects the word lookup to WordFn. The lookup, the
// shadow switch and the player's body are globals that outlive a test, so TearDown puts them back,
// and drops the body pointer before the pool behind it is freed.
class OrgTickTest : public ::testing::Test
{
protected:
    ItemMoveFn (*savedWordFn)(int32_t) = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        g_moved.clear();
        svclog_Clear();
        savedWordFn = OrgMoveWordFn;
        OrgMoveWordFn = WordFn;
        ShadowsOn = 1;
        GamePaused = 0;
        ServerHasPlayer = 1;
        // 0: the player's helicopter; 1: a flyer with effect, shadow and
        // face; 2: a state word; 3: the empty function; 4: no word.
        for (int i = 0; i < 5; i++)
            OItems[i].type_index = 1;
        OItems[0].move_word = WORD_FLY;
        OItems[1].move_word = WORD_FLY;
        OItems[1].effect = (EffectInstance*)&OItems[1]; // any non-null effect
        shadow_Reset();
        OItems[1].shadow = shadow_Register(&OItems[1], 1);
        // Set after the shadow was registered: with shadows off the record is expected to stay at
        // x 0, so a 9.0 found there can only have come from the tick.
        OItems[1].place.x = 9 << 16;
        OItems[1].place.y = -(3 << 16);
        // Without its top bit this is 4, the face instance cleared on the next line and read by
        // the tests.
        OItems[1].face = 0x8004;
        FaceInstances[4] = FaceInstance {};
        OItems[2].move_word = WORD_STATE;
        OItems[3].move_word = WORD_EMPTY;
        OItemCount = 5;
        LocalPlayer.body = &OItems[0];
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        OrgMoveWordFn = savedWordFn;
        ShadowsOn = 0;
        ServerHasPlayer = 0;
        dcb_FreePools();
    }
};

TEST_F(OrgTickTest, OnlyWordsNamingARealFunctionMove)
{
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[0], &OItems[1] }));
    // Only the flyer carries an effect, a shadow and a face (instance 4).
    EXPECT_EQ(Lines(), std::vector<std::string>());
    EXPECT_EQ(ShadowRecords[OItems[1].shadow & 0x7FFF].x, 9 << 16) << "its shadow follows it";
    EXPECT_EQ(FaceInstances[4].x, 9 << 16) << "its face follows it";
    EXPECT_EQ(FaceInstances[4].y, -(3 << 16));
}

TEST_F(OrgTickTest, ShadowsOffSkipsOnlyTheShadow)
{
    ShadowsOn = 0;
    org_RunTickFunctions();
    EXPECT_EQ(g_moved.size(), 2u);
    EXPECT_EQ(ShadowRecords[OItems[1].shadow & 0x7FFF].x, 0);
    EXPECT_EQ(FaceInstances[4].x, 9 << 16);
}

TEST_F(OrgTickTest, ObjectsAboveTheUsedCountStayPut)
{
    // Slot 1 keeps its type and move word; only its index, no longer below the count, keeps it
    // from running.
    OItemCount = 1;
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[0] }));
}

TEST_F(OrgTickTest, DedicatedServerLeavesThePlayersBodyAlone)
{
    // LocalPlayer.body still points at slot 0, so that one body is passed over while the flyer in
    // slot 1 runs.
    ServerHasPlayer = 0;
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[1] }));
}

// A dedicated host has no body of its own; its players' bodies run all the same.
TEST_F(OrgTickTest, ADedicatedHostWithoutABodyRunsThePlayersBodies)
{
    ServerHasPlayer = 0;
    NetGame = LocalServer = 1;
    LocalPlayer.body = nullptr;
    org_RunTickFunctions();
    NetGame = 0;
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[0], &OItems[1] }));
}

TEST_F(OrgTickTest, NothingMovesWhilePausedOrWithoutAPlayer)
{
    // One blocker at a time: the pause is lifted before the body is taken away, and the body is
    // back before the freeze. The list stays empty throughout, so each of them stops the tick
    // alone.
    GamePaused = 1;
    org_RunTickFunctions();
    GamePaused = 0;
    LocalPlayer.body = nullptr;
    org_RunTickFunctions();
    EXPECT_TRUE(g_moved.empty());
    EXPECT_EQ(svclog_Count(), 0);
    // Nor while the debug freeze holds every person.
    LocalPlayer.body = &OItems[0];
    OrgFreezeAll = 1;
    org_RunTickFunctions();
    OrgFreezeAll = 0;
    EXPECT_TRUE(g_moved.empty());
}

TEST_F(OrgTickTest, APersonsOwnTickFunctionGoesFirst)
{
    // Slot 2's move word names no function, so its entry in the list can only come from tick_fn.
    OItems[2].person.tick_fn = FlyStep;
    OItems[4].person.tick_fn = FlyStep;
    OItems[4].type_index = 0; // a free slot never runs
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[0], &OItems[1], &OItems[2] }));
}

// The table fits 10 plus 256 for bit 0, 128 for bit 1, 32 for bit 2 and 64 for bit 3. Id 12 has
// bits 2 and 3: 10 + 32 + 64 = 106. Id 16 has none of the four and gets 10 again, as id 0 does.
TEST(OrgClass, AnimationsAreSpreadByTheLowBitsOfTheMissionId)
{
    const struct
    {
        int32_t id, steps;
    } cases[]
        = { { 0, 10 }, { 1, 266 }, { 2, 138 }, { 3, 394 }, { 4, 42 }, { 12, 106 }, { 15, 490 }, { 16, 10 } };
    for (const auto& c : cases)
        EXPECT_EQ(org_AnimationSpread(c.id), c.steps) << c.id;
    EXPECT_EQ(org_AnimationSpread(7) - org_AnimationSpread(6), 256) << "ids differing in bit 0 only";
}

// Three objects with ids 50 to 52, of which only 51 has a model. Two of its three nodes are attach
// points, spelled in different case.
class OrgSeatTest : public ::testing::Test
{
protected:
    ModelHeader model {};
    ModelNode nodes[3] {};
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        math_InitSinTable();
        str_Copy(nodes[0].name, sizeof nodes[0].name, "ATTACH");
        str_Copy(nodes[1].name, sizeof nodes[1].name, "body");
        str_Copy(nodes[2].name, sizeof nodes[2].name, "attach");
        model.nodeCount = 3;
        model.nodes = nodes;
        for (int i = 0; i < 3; i++) {
            MItems[i].type_index = 1;
            MItems[i].mission_id = 50 + i;
        }
        MItems[1].model = &model;
        MItemCount = 3;
        OItems[0].type_index = 1;
        OItemCount = 1;
    }
    void TearDown() override { dcb_FreePools(); }
};

TEST_F(OrgSeatTest, APersonHoldsTheLastAttachPointOfTheObjectWithThatId)
{
    Dcb* p = &OItems[0];
    // The result is a count. Here 3 is the model's nodes; for the unknown id 99 below it is the
    // objects searched, and the old seat stays.
    EXPECT_EQ(org_AttachByMissionId(p, 51), 3) << "the model's point count";
    EXPECT_EQ(org_GetSeatVehicle(p), &MItems[1]);
    // Seat points count from 1: node 2 is the last one named attach, so 3.
    EXPECT_EQ(p->person.seat_point, 3) << "the last point named attach, in any case";
    EXPECT_EQ(org_AttachByMissionId(p, 99), 3) << "no such object: the objects searched";
    EXPECT_EQ(org_GetSeatVehicle(p), &MItems[1]);
    EXPECT_EQ(org_AttachByMissionId(p, 0), 0);
    EXPECT_EQ(org_GetSeatVehicle(p), nullptr);
    EXPECT_EQ(org_AttachByMissionId(p, 50), 0) << "an object without a model has no points";
    EXPECT_EQ(org_GetSeatVehicle(p), nullptr);
}

TEST_F(OrgSeatTest, TheTargetQueryAndTheStatusRecord)
{
    Dcb* p = &OItems[0];
    Orient place {};
    // Preset to an object that is not the answer, so that an untouched output can be told from a
    // written one.
    Dcb* target = &MItems[2];
    org_GetAiTarget(p, 0, &place, &target);
    EXPECT_EQ(target, &MItems[2]) << "no AI record: nothing written";
    ASSERT_NE(dcb_AllocAiData(p), nullptr);
    MItems[0].place.x = 0x50000;
    p->ai_data->target = &MItems[0];
    org_GetAiTarget(p, 0, &place, &target);
    EXPECT_EQ(target, &MItems[0]);
    EXPECT_EQ(place.x, 0x50000);

    ItemDef def {};
    def.hp = 200;
    p->def = &def;
    // 300 of 200 would be 1.5 and is capped at 0x10000; the 50 of 200 further down is 0.25, or
    // 0x4000.
    p->hit_points = 300;
    OrgStatus s;
    org_FillStatus(&s, p);
    EXPECT_EQ(s.health, 0x10000) << "at most 1.0";
    EXPECT_EQ(s.target, &MItems[0]);
    EXPECT_EQ(s.targetIsAi, 1);
    EXPECT_EQ(s.stance, 0);
    p->hit_points = 50;
    p->flags2 = 0x20000;
    p->velocity.x = 585 * 256;
    org_FillStatus(&s, p);
    EXPECT_EQ(s.health, 0x4000);
    EXPECT_EQ(s.stance, 2) << "prone";
    EXPECT_EQ(s.speed, 300);
    // The prone flag is still set, so stance 3 shows that a mount outranks it.
    p->mounted_on = &MItems[1];
    org_FillStatus(&s, p);
    EXPECT_EQ(s.stance, 3) << "at a station";
    p->mounted_on = nullptr;
    // The definition lives on this test's stack, so the pool object must not keep pointing at it.
    p->def = nullptr;
}

} // namespace
