#include "hud/mapmark.h"

#include <gtest/gtest.h>

namespace {

class MapMarkTest : public ::testing::Test
{
protected:
    void SetUp() override { mapmark_Clear(); }
    void TearDown() override { mapmark_Clear(); }
    // The entry that holds the object, -1 none.
    static int32_t EntryOf(int32_t object)
    {
        for (int32_t i = 0; i < MAP_MARKERS; i++)
            if (MapMarkers[i].object == object) return i;
        return -1;
    }
};

TEST_F(MapMarkTest, MessagesSetRefreshAndRemoveEntriesInTheirOwnList)
{
    // Timed entries fill 0.., persistent ones 256..
    mapmark_Set(40, 3, 10, 0);
    mapmark_Set(41, 0, 4, MAP_MARKER_PERSISTENT);
    EXPECT_EQ(EntryOf(40), 0);
    EXPECT_EQ(EntryOf(41), MAP_MARKERS_TIMED);
    EXPECT_EQ(MapMarkers[0].colour, 0xFF304080u);
    EXPECT_EQ(MapMarkers[0].frame, 3);
    EXPECT_EQ(MapMarkers[0].life, MAP_MARKER_LIFE);
    EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED].colour, 0xFF802020u);
    // A message for an object with a persistent entry updates it there even
    // without the persistent flag; it never moves to the timed list.
    mapmark_Set(41, 6, 35, 0);
    EXPECT_EQ(EntryOf(41), MAP_MARKERS_TIMED);
    EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED].colour, 0xFF208020u) << "override entry 2";
    EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED].frame, 6);
    EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED].flags, 0);
    // Removing an object that has no entry changes nothing.
    mapmark_Set(99, 0, 0, MAP_MARKER_REMOVE);
    EXPECT_EQ(EntryOf(99), -1);
    EXPECT_EQ(EntryOf(40), 0);
    mapmark_Set(40, 0, 0, MAP_MARKER_REMOVE);
    EXPECT_EQ(EntryOf(40), -1);
    EXPECT_EQ(MapMarkers[0].life, 0);
}

TEST_F(MapMarkTest, ColourCodesWithoutAColourLeaveTheTableAlone)
{
    mapmark_Set(7, 1, 2, MAP_MARKER_PERSISTENT);
    // 42 is override entry 9 (no colour); 32 and everything past 42 take
    // entry 9 too; 14..31 name no colour of the first table. Even with the
    // remove flag nothing changes.
    for (int32_t code : { 42, 32, 43, 255, 14, 31, -1 }) {
        mapmark_Set(7, 5, code, MAP_MARKER_REMOVE);
        mapmark_Set(8, 5, code, 0);
        EXPECT_EQ(EntryOf(7), MAP_MARKERS_TIMED) << code;
        EXPECT_EQ(MapMarkers[MAP_MARKERS_TIMED].frame, 1) << code;
        EXPECT_EQ(EntryOf(8), -1) << code;
    }
    // 13 is the last of the first table, 33 the first override.
    mapmark_Set(9, 0, 13, 0);
    mapmark_Set(10, 0, 33, 0);
    EXPECT_EQ(MapMarkers[EntryOf(9)].colour, 0x7FFFFFFFu);
    EXPECT_EQ(MapMarkers[EntryOf(10)].colour, 0xFFFFFFFFu);
}

TEST_F(MapMarkTest, TimedEntriesAgeOutAndFullListsDropTheRest)
{
    mapmark_Set(1, 0, 0, 0);
    mapmark_Set(2, 0, 0, MAP_MARKER_PERSISTENT);
    mapmark_Age(247);
    EXPECT_EQ(MapMarkers[0].life, 1);
    mapmark_Set(1, 0, 0, 0); // refreshed: a full life again
    mapmark_Age(247);
    EXPECT_EQ(EntryOf(1), 0);
    mapmark_Age(1);
    EXPECT_EQ(EntryOf(1), -1) << "248 ticks after the last message";
    mapmark_Age(100000);
    EXPECT_EQ(EntryOf(2), MAP_MARKERS_TIMED) << "persistent entries never age";

    for (int32_t i = 0; i < 300; i++)
        mapmark_Set(1000 + i, 0, 0, 0);
    EXPECT_EQ(EntryOf(1000 + MAP_MARKERS_TIMED - 1), MAP_MARKERS_TIMED - 1);
    EXPECT_EQ(EntryOf(1000 + MAP_MARKERS_TIMED), -1) << "a full timed list drops the marker";
    mapmark_Clear();
    for (const MapMarker& m : MapMarkers)
        ASSERT_EQ(m.object, -1);
    // Entries outside the table and free entries name no object.
    EXPECT_EQ(mapmark_Object(-1), nullptr);
    EXPECT_EQ(mapmark_Object(MAP_MARKERS), nullptr);
    EXPECT_EQ(mapmark_Object(0), nullptr);
}

} // namespace
