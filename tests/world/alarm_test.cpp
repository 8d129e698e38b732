// The AI alarm lists and zone table: rows by selector and flag, lifetimes,
// full tables, and only the server raising alarms.
#include "world/alarm.h"

#include <gtest/gtest.h>

#include "core/netgame.h"

namespace {

class Alarms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Raising does nothing while LocalServer is 0, so the fixture acts as the server. The
        // lists and the zone table are global, hence the clearing: rows left by another test would
        // shift the indices and counts checked here.
        LocalServer = 1;
        alarm_ClearAll();
        alarm_ResetCount();
        world_ClearAlarms();
    }
    void TearDown() override { alarm_ClearAll(); }
};

TEST_F(Alarms, RaisedAlarmsFillTheListsInOrderAsBoxes)
{
    const int32_t U = 65536;
    // A box is the centre plus and minus the radius: x 10 with radius 2 gives 8 to 12, z 3 gives 1
    // to 5. The seventh argument picks the list, so the third call, with 3, lands in AlarmList2.
    world_RaiseAlarm(10 * U, 20 * U, 3 * U, 2 * U, 5, 0, 0, nullptr);
    world_RaiseAlarm(-1 * U, 0, 0, U, 6, 1, 0, nullptr);
    world_RaiseAlarm(0, 0, 0, U, 7, 0, 3, nullptr);
    ASSERT_EQ(AlarmList1Count, 2);
    EXPECT_EQ(AlarmList2Count, 1);
    const AlarmRow& r = AlarmList1[0];
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(r.xMin, 8 * U);
    EXPECT_EQ(r.xMax, 12 * U);
    EXPECT_EQ(r.yMin, 18 * U);
    EXPECT_EQ(r.yMax, 22 * U);
    EXPECT_EQ(r.zMin, 1 * U);
    EXPECT_EQ(r.zMax, 5 * U);
    EXPECT_EQ(AlarmList1[1].value, 6);
    EXPECT_EQ(AlarmList1[1].flags, 1);
    EXPECT_EQ(AlarmList2[0].value, 7);
    // Each tick empties both lists.
    world_ClearAlarms();
    alarm_ResetCount();
    EXPECT_EQ(AlarmList1Count + AlarmList2Count, 0);
    // Boxes at the edge of the world stay inside the 32-bit range.
    world_RaiseAlarm(INT32_MAX, INT32_MIN, 0, 4 * U, 1, 0, 0, nullptr);
    // INT32_MAX plus 4 * 65536 would wrap to a negative edge, so the sum stops at the limit; the
    // low y edge does the same.
    EXPECT_EQ(AlarmList1[0].xMax, INT32_MAX);
    EXPECT_EQ(AlarmList1[0].yMin, INT32_MIN);
}

TEST_F(Alarms, AFullListDropsNewRows)
{
    for (int i = 0; i < 300; i++)
        world_RaiseAlarm(0, 0, 0, 1, i, 0, 0, nullptr);
    EXPECT_EQ(AlarmList1Count, ALARM_ROWS);
    // The value equals the raising order, so 254 in row 254 shows that early rows stay and late
    // ones are lost.
    EXPECT_EQ(AlarmList1[254].value, 254);
}

TEST_F(Alarms, RaisedZonesLiveThirtyOneTicks)
{
    // The zone flag sends the alarm to AlarmZones instead of list 1.
    world_RaiseAlarm(0, 0, 0, 65536, 9, ALARM_ZONE_FLAG, 0, nullptr);
    EXPECT_EQ(AlarmList1Count, 0);
    ASSERT_EQ(alarm_ZonesInUse(), 1);
    EXPECT_EQ(AlarmZones[0].lifetime, 31);
    EXPECT_EQ(AlarmZones[0].value, 9);
    // Thirty agings take 31 down to 1, which still counts as in use; the next one reaches 0 and
    // frees the row.
    for (int t = 0; t < 30; t++)
        world_AgeAlarmZones();
    EXPECT_EQ(alarm_ZonesInUse(), 1);
    world_AgeAlarmZones();
    EXPECT_EQ(alarm_ZonesInUse(), 0);
    world_AgeAlarmZones(); // a free row stays free
    EXPECT_EQ(AlarmZones[0].lifetime, 0);
}

TEST_F(Alarms, ZonesTakeTheFirstFreeRowAndAFullTableDropsTheNewOne)
{
    const FixedVec c = { 0, 0, 0 };
    for (int i = 0; i < ALARM_ROWS; i++)
        world_AddAlarmZone(&c, 1, i, 0, nullptr, 100);
    EXPECT_EQ(alarm_ZonesInUse(), ALARM_ROWS);
    world_AddAlarmZone(&c, 1, 999, 0, nullptr, 100);
    for (const AlarmRow& r : AlarmZones)
        EXPECT_NE(r.value, 999);
    // A lifetime of 0 is what marks a row free, so this opens a single hole in the full table for
    // 555 to land in.
    AlarmZones[7].lifetime = 0;
    world_AddAlarmZone(&c, 1, 555, 0, nullptr, 5);
    EXPECT_EQ(AlarmZones[7].value, 555);
    EXPECT_EQ(AlarmZones[7].lifetime, 5);
    // A lifetime that would never count down to 0 is not taken.
    AlarmZones[8].lifetime = 0;
    world_AddAlarmZone(&c, 1, 556, 0, nullptr, -3);
    EXPECT_EQ(AlarmZones[8].lifetime, 0);
    alarm_ClearAll();
    EXPECT_EQ(alarm_ZonesInUse(), 0);
}

TEST_F(Alarms, OnlyTheServerRaisesAlarms)
{
    LocalServer = 0;
    world_RaiseAlarm(0, 0, 0, 1, 1, 0, 0, nullptr);
    world_RaiseAlarm(0, 0, 0, 1, 1, ALARM_ZONE_FLAG, 0, nullptr);
    const FixedVec c = { 0, 0, 0 };
    world_AddAlarmZone(&c, 1, 1, 0, nullptr, 10);
    EXPECT_EQ(AlarmList1Count, 0);
    EXPECT_EQ(alarm_ZonesInUse(), 0);
    // TearDown clears the alarms but not this global, so it is put back here.
    LocalServer = 1;
}

} // namespace
