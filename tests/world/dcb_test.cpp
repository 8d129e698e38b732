// The world's pools: the index space over the five pools, slot search and
// removal, the AI data pool, team counts and the mission-wide clear.
#include "world/dcb.h"

#include <gtest/gtest.h>

#include "world/bms.h"
#include "world/door.h"
#include "world/world.h"

namespace {

// Checks the bookkeeping of the object pools through the pool globals themselves: tests write
// slots and counts directly, call one or two functions and read the results back. Five pools share
// one index space, so an object converts to an index and back. A slot with type_index 0 is free,
// and a pool's count marks how far its slots have been used, not how many are occupied. Each
// fixture test allocates the pools and then clears the world, because counts, groups, doors and AI
// records are globals that would carry over into the next test.
class DcbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
    }
    void TearDown() override
    {
        // The clear writes to the pool slots, so it has to come before they are freed.
        world_Clear();
        dcb_FreePools();
    }
};

// Uses no fixture, since it allocates and frees the pools itself for each offset.
TEST(DcbPools, IndexRangesHoldWhateverTheStartOffset)
{
    const size_t offsets[] = { 0, 8, 64, 120 };
    for (size_t off : offsets) {
        ASSERT_EQ(dcb_AllocPoolsAt(off), 0);
        EXPECT_EQ(dcb_NetIndex(&OItems[0]), 0) << off;
        EXPECT_EQ(dcb_NetIndex(&MItems[0]), 256) << off;
        EXPECT_EQ(dcb_NetIndex(&DItems[0]), 1456) << off;
        EXPECT_EQ(dcb_NetIndex(&MarkerItems[0]), 2656) << off;
        // The last pool starts at 3551 - 127 = 3424, and 3551 is the highest valid index; one past
        // it, or a negative one, gives null.
        EXPECT_EQ(dcb_NetIndex(&ExtraItems[127]), 3551) << off;
        EXPECT_EQ(dcb_ByNetIndex(3551), &ExtraItems[127]);
        EXPECT_EQ(dcb_ByNetIndex(3552), nullptr);
        EXPECT_EQ(dcb_ByNetIndex(-1), nullptr);
        dcb_FreePools();
    }
    ASSERT_EQ(dcb_AllocPools(), 0);
    EXPECT_EQ(dcb_NetIndex(&MItems[0]), 256);
    EXPECT_EQ(dcb_NetIndex(&DItems[0]), 1456);
    dcb_FreePools();
    EXPECT_EQ(OItems, nullptr);
    EXPECT_EQ(dcb_NetIndex(nullptr), -1);
}

TEST_F(DcbTest, ClearEmptiesEverythingAndNamesNoMission)
{
    MItems[5].type_index = 3;
    DItems[0].team = 2;
    MItemCount = 6;
    DItemCount = OItemCount = MarkerCount = 1;
    mission_SetName("Harbour");
    door_AllocRecord();
    world_TakeGroup(4);
    // In a cleared world this takes record 0, which is why the owner of AiDataPool[0] is checked
    // after the clear.
    ASSERT_NE(dcb_AllocAiData(&MItems[5]), nullptr);
    world_Clear();
    EXPECT_EQ(MItemCount + DItemCount + OItemCount + MarkerCount, 0);
    EXPECT_STREQ(mission_Name(), "No Name Loaded");
    EXPECT_EQ(MItems[5].type_index, 0);
    EXPECT_EQ(DItems[0].team, 0);
    EXPECT_EQ(DoorPartCount, 0);
    EXPECT_EQ(world_GroupTaken(4), 0);
    EXPECT_EQ(AiDataPool[0].owner, nullptr);
}

TEST_F(DcbTest, AiDataRunsOutAfter1456Records)
{
    for (int i = 0; i < DCB_AI_RECORDS; i++) {
        Dcb* o = dcb_ByNetIndex(i);
        ItemAiData* ai = dcb_AllocAiData(o);
        ASSERT_NE(ai, nullptr) << i;
        EXPECT_EQ(ai->owner, o);
        EXPECT_EQ(o->ai_data, ai);
        EXPECT_EQ(ai->nav_node[0], -1);
        EXPECT_EQ(ai->nav_node[1], -1);
    }
    // The loop gave one record to each of the lowest indices, so this is the first object left
    // without one. Failure shows as a null result and leaves the object's ai_data null.
    Dcb* late = dcb_ByNetIndex(DCB_AI_RECORDS);
    EXPECT_EQ(dcb_AllocAiData(late), nullptr);
    EXPECT_EQ(late->ai_data, nullptr);
}

TEST_F(DcbTest, RemovedSlotsKeepTheCountAndAreReused)
{
    Dcb* a = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    ASSERT_EQ(a, &MItems[0]);
    // Taking a slot raises the count, but the slot is occupied only once its type_index is set;
    // until then a search may hand it out again.
    a->type_index = 1;
    Dcb* b = dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0);
    ASSERT_EQ(b, &MItems[1]);
    b->type_index = 1;
    EXPECT_EQ(MItemCount, 2);
    dcb_Remove(a);
    EXPECT_EQ(MItemCount, 2);
    EXPECT_EQ(a->type_index, 0);
    EXPECT_EQ(a->removed_index, 257); // its own 1-based index
    EXPECT_EQ(dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 0), &MItems[0]);
    // Slot 0 is still free here, as the call above set no type_index, yet a last argument of 1
    // passes over it and takes slot 2 at the end, raising the count to 3.
    EXPECT_EQ(dcb_TakeSlot(MItems, DCB_MITEMS, &MItemCount, 1), &MItems[2]); // never-used slots only
    EXPECT_EQ(MItemCount, 3);
}

TEST_F(DcbTest, TeamsCountTheirMembers)
{
    OItems[0] = Dcb {};
    OItems[0].type_index = 1, OItems[0].team = 3, OItems[0].hit_points = 10;
    OItems[1].type_index = 1, OItems[1].team = 3, OItems[1].hit_points = 0; // dead by hit points
    MItems[0].type_index = 1, MItems[0].team = 3, MItems[0].hit_points = 5, MItems[0].flags = DCB_NOT_ALIVE;
    DItems[0].type_index = 1, DItems[0].team = 5, DItems[0].hit_points = 1;
    MarkerItems[0].type_index = 1, MarkerItems[0].team = 5,
    MarkerItems[0].hit_points = 1; // markers do not count
    OItemCount = 3; // slot 2 is free and counts for team 0
    MItemCount = DItemCount = MarkerCount = 1;
    world_CountTeams();
    // The start count includes the members with no hit points or flagged not alive, and
    // membersAlive begins equal to it. The recount below drops both, leaving only OItems[0].
    EXPECT_EQ(TeamRecords[3].membersAtStart, 3);
    EXPECT_EQ(TeamRecords[5].membersAtStart, 1);
    EXPECT_EQ(TeamRecords[0].membersAtStart, 0);
    EXPECT_EQ(TeamRecords[3].membersAlive, 3);
    world_CountTeamAlive();
    EXPECT_EQ(TeamRecords[3].membersAlive, 1);
    EXPECT_EQ(TeamRecords[5].membersAlive, 1);
    EXPECT_EQ(TeamRecords[3].generation, 1);
}

TEST_F(DcbTest, GroupsAreHandedOutLowestFirst)
{
    world_TakeGroup(1);
    world_TakeGroup(3);
    EXPECT_EQ(world_NewGroup(), 2);
    // Handing out a group also marks it taken: 2 went to the previous call and 3 was taken by
    // hand, so 4 is next.
    EXPECT_EQ(world_NewGroup(), 4);
    for (int n = 5; n < 256; n++)
        world_TakeGroup(n);
    // With 1 to 255 all taken the result is 0, which therefore means no group; 0 and out-of-range
    // numbers read as not taken.
    EXPECT_EQ(world_NewGroup(), 0);
    EXPECT_EQ(world_GroupTaken(0), 0);
    EXPECT_EQ(world_GroupTaken(300), 0);
}

TEST_F(DcbTest, DirtyMarks)
{
    dcb_MarkDirty(&OItems[0]);
    EXPECT_EQ(OItems[0].dirty, 1);
    dcb_ClearDirty(&OItems[0]);
    EXPECT_EQ(OItems[0].dirty, 0);
    // Null is accepted and ignored by both calls.
    dcb_MarkDirty(nullptr);
    dcb_ClearDirty(nullptr);
}

} // namespace
