// Fact bits: the setters' limits and which bit each table keeps, read back
// through the triggers that ask for them.
#include "missionfixture.h"

namespace {

// Facts start out empty because the base set-up calls event_Clear, which clears them along with
// the events.
class FactBitsTest : public MissionTest
{
};

// Asks one question through a trigger built on the spot and returns the answer, 1 or 0, so the
// tests cover the reading side along with the setters.
int Ask(int32_t type, int32_t subType, int32_t a1, int32_t a2, int32_t a3 = 0)
{
    EventTrigger t = Trig(type, subType, a1, a2, a3);
    return event_TestTrigger(&t);
}

TEST_F(FactBitsTest, PathFactsAndTheirLimits)
{
    // Bit 31 is the highest that fits in a word and must come back as 0x80000000, not as a
    // negative number or an overflow.
    event_SetGroupClassFact(3, 5, 31);
    EXPECT_EQ(Ask(1, 7, 3, 5, 31), 1);
    EXPECT_EQ(Ask(1, 7, 3, 5, 30), 0);
    EXPECT_EQ(Ask(1, 7, 3, 4, 31), 0);
    EXPECT_EQ(FactBits.groupPath[3][5], 0x80000000u);

    // The last unit, the last path group and the lowest bit: the opposite corner of the table from
    // the case above.
    event_SetUnitClassFact(127, 127, 0);
    EXPECT_EQ(Ask(2, 7, 127, 127, 0), 1);
    EXPECT_EQ(FactBits.unitPath[127][127], 1u);

    // Out of range: nothing changes anywhere, and the tests read 0.
    FactBits_t before = FactBits;
    // Each call has one index just past its limit or below 0: 32 for the bit, 128 for units and
    // path groups, 64 for groups. Comparing the whole structure also catches a write that lands in
    // a neighbouring table.
    event_SetGroupClassFact(3, 5, 32);
    event_SetUnitClassFact(200, 5, 3);
    event_SetUnitClassFact(128, 5, 3);
    event_SetUnitClassFact(-1, 5, 3);
    event_SetUnitClassFact(5, 5, -1);
    event_SetGroupClassFact(64, 5, 3);
    event_SetGroupClassFact(3, 128, 3);
    EXPECT_EQ(memcmp(&before, &FactBits, sizeof FactBits), 0);
    EXPECT_EQ(Ask(2, 7, 200, 5, 3), 0);
    EXPECT_EQ(Ask(1, 7, 3, 5, 32), 0);
    EXPECT_EQ(Ask(1, 7, -1, 5, 3), 0);
}

TEST_F(FactBitsTest, SpotsEngagesAndHitsLandInTheirOwnTables)
{
    // Each row pairs a setter with the trigger type and sub-type that should read it. Types 1 and
    // 2 ask about groups and units as the one acting; the sub-type gives the deed and the kind of
    // target.
    struct Case
    {
        const char* name;
        void (*set)(int32_t, int32_t);
        int32_t a, b;
        int32_t type, subType;
    } cases[] = {
        { "group spots group", event_SetGroupSpottedGroup, 2, 63, 1, 1 },
        { "group engages group", event_SetGroupEngagedGroup, 2, 40, 1, 2 },
        { "group hits group", event_SetGroupHitGroup, 63, 0, 1, 13 },
        { "group engages unit", event_SetGroupEngagedUnit, 4, 100, 1, 15 },
        { "group spots unit", event_SetGroupSpottedUnit, 4, 127, 1, 16 },
        { "group hits unit", event_SetGroupHitUnit, 5, 64, 1, 17 },
        { "unit spots group", event_SetUnitSpottedGroup, 90, 33, 2, 1 },
        { "unit engages group", event_SetUnitEngagedGroup, 0, 1, 2, 2 },
        { "unit hits group", event_SetUnitHitGroup, 127, 63, 2, 13 },
        { "unit engages unit", event_SetUnitEngagedUnit, 64, 127, 2, 15 },
        { "unit spots unit", event_SetUnitSpottedUnit, 1, 96, 2, 16 },
        { "unit hits unit", event_SetUnitHitUnit, 100, 31, 2, 17 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        event_ClearFacts();
        c.set(c.a, c.b);
        // All twelve questions are asked about the same pair, and just the one belonging to the
        // setter may answer 1. Two tables that shared storage or were swapped would fail here.
        for (const Case& other : cases)
            EXPECT_EQ(Ask(other.type, other.subType, c.a, c.b), &other == &c ? 1 : 0) << other.name;
        EXPECT_EQ(Ask(c.type, c.subType, c.b, c.a), c.a == c.b ? 1 : 0); // the order matters
    }
    // The group-unit tables keep the unit's row with the group's bit.
    event_ClearFacts();
    // Group 33 is bit 33 % 32 = 1 of word 33 / 32 = 1, hence the value 2 in the second word of
    // unit 70's row.
    event_SetGroupHitUnit(33, 70);
    EXPECT_EQ(FactBits.groupHitsUnit[70][1], 2u);
}

TEST_F(FactBitsTest, UnitsOf128AndAboveAreIgnored)
{
    FactBits_t before = FactBits;
    // The number out of range is tried as the one acting and as the target, since each side has
    // its own limit.
    event_SetUnitSpottedGroup(128, 1);
    event_SetGroupSpottedUnit(1, 128);
    event_SetUnitSpottedUnit(1, 128);
    event_SetUnitSpottedUnit(128, 1);
    event_SetUnitHitUnit(-5, 1);
    event_SetGroupHitGroup(64, 1);
    event_SetGroupHitGroup(1, 64);
    EXPECT_EQ(memcmp(&before, &FactBits, sizeof FactBits), 0);
    EXPECT_EQ(Ask(2, 16, 1, 128), 0);
    EXPECT_EQ(Ask(2, 1, 128, 1), 0);
}

TEST_F(FactBitsTest, ClearingAtMissionEnd)
{
    event_SetUnitHitUnit(3, 4);
    event_SetGroupClassFact(1, 1, 1);
    // This is the general clear, not event_ClearFacts, and it has to drop the facts too; otherwise
    // they would carry over into the next mission.
    event_Clear();
    EXPECT_EQ(Ask(2, 17, 3, 4), 0);
    EXPECT_EQ(Ask(1, 7, 1, 1, 1), 0);
}

} // namespace
