// Event tables: the section's stored form, loading with shared runs and
// areas, refusals, and the host's stepping and trigger combination.
#include "missionfixture.h"

#include <fstream>

#include "core/file.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

class EventLoad : public MissionTest
{
};

// counts 1, 1, 1; one event, one trigger, one action, laid out by hand.
// clang-format off
const uint8_t kSection[] = {
    1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, // E, T, A
    // event: flags repeat|end, reserved, first trigger 0, first action 0
    0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x00, 0x00, 0x40, 0x00, // repeat countdown 0, repeat interval 64
    0x00, 0x00, 0x64, 0x00, // delay countdown 0, delay 100
    0, 1, 1, 0, // fired, trigger count, action count, reserved
    // trigger: flags negate|OR, type 4, sub-type 2, a1 5, a2 -1, a3 0, reserved
    0x03, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    // action: reserved, type 5, kind 1, a1 7, a2 300, a3..a5 0
    0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

TEST_F(EventLoad, StoredFormMatchesTheWriterAndReadsBack)
{
    std::vector<uint8_t> written = Section({ Ev(0x05, 0, 1, 0, 1, 100, 64) },
        { Trig(4, 2, 5, -1, 0, TRIG_NEGATE | TRIG_OR) }, { Act(5, 1, 7, 300) });
    ASSERT_EQ(written, std::vector<uint8_t>(kSection, kSection + sizeof kSection));

    size_t used = 0;
    ASSERT_EQ(event_LoadBytes(kSection, sizeof kSection, &used), 0);
    EXPECT_EQ(used, sizeof kSection);
    ASSERT_EQ(EventCount, 1);
    EXPECT_EQ(EventTable[0].flags, 0x05);
    EXPECT_EQ(EventTable[0].repeatInterval, 64);
    EXPECT_EQ(EventTable[0].delay, 100);
    EXPECT_EQ(EventTable[0].triggerCount, 1);
    EXPECT_EQ(EventTriggers[0].flags, TRIG_NEGATE | TRIG_OR);
    EXPECT_EQ(EventTriggers[0].arg2, -1);
    EXPECT_EQ(EventActions[0].type, 5);
    EXPECT_EQ(EventActions[0].arg2, 300);
}

TEST_F(EventLoad, ThroughTheFileLayerFromDisk)
{
    std::string path = filestest_Dir("events") + "/section.bin";
    {
        std::ofstream f(path, std::ios::binary);
        f.write((const char*)kSection, sizeof kSection);
        f.write("tail", 4); // whatever follows the section is not read
    }
    ASSERT_GE(file_Open(path.c_str()), 0);
    EXPECT_EQ(event_Load(1), 0);
    char tail[5] = {};
    EXPECT_EQ(file_Read(tail, 4), 4);
    file_Close();
    EXPECT_STREQ(tail, "tail");
    EXPECT_EQ(EventCount, 1);
    EXPECT_EQ(EventActions[0].arg2, 300);

    // Through the archive layer's current file, cut short inside the actions.
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write((const char*)kSection, sizeof kSection - 1);
    }
    ASSERT_GE(file_OpenEx(path.c_str()), 0);
    EXPECT_EQ(event_Load(0), -1);
    file_CloseIfDisk();
    EXPECT_EQ(EventCount, 0);
    EXPECT_STREQ(event_LastLoadError(), "events section: records run past the end");
}

TEST_F(EventLoad, EmptySectionLoadsAndStepsNothing)
{
    ASSERT_EQ(LoadEvents({}, {}, {}), 0);
    EXPECT_EQ(EventCount, 0);
    EXPECT_NE(EventTable, nullptr);
    for (int i = 0; i < 8; i++)
        event_Tick();
    event_RunStartPass();
    event_RunEndPass();
    EXPECT_EQ(svclog_Count(), 0);
}

// Area 1 is row 0 and area 7 row 1: a trigger bound twice would end up naming
// area 1 (the id equal to the row it already holds).
TEST_F(EventLoad, SharedRunsBindTheirAreasOnce)
{
    const MissionArea areas[] = { Area(1, 0, 10 << 16, 0, 10 << 16), Area(7, 20 << 16, 30 << 16, 0, 10 << 16),
        Area(9, 5 << 16, 5 << 16, 0, 10 << 16) };
    world_SetAreas(areas, 3);
    std::vector<EventTrigger> t
        = { Trig(1, 10, 4, 7), Trig(2, 10, 33, 7), Trig(7, 37, 7), Trig(1, 10, 4, 9), Trig(1, 10, 4, 42) };
    std::vector<EventAction> a = { Act(12, 5, 7, 1), Act(13, 6, 9, 1), Act(12, 5, 42, 1) };
    // Events 0 and 1 share every record.
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 5, 0, 3), Ev(0, 0, 5, 0, 3), Ev(0, 1, 2, 0, 1) }, t, a), 0);
    EXPECT_EQ(EventTriggers[0].arg2, 1);
    EXPECT_EQ(EventTriggers[1].arg2, 1);
    EXPECT_EQ(EventTriggers[2].arg1, 1);
    EXPECT_EQ(EventTriggers[2].type, 7);
    // Flat and missing areas disable the trigger.
    EXPECT_EQ(EventTriggers[3].type, 0);
    EXPECT_EQ(EventTriggers[3].subType, 0);
    EXPECT_EQ(EventTriggers[4].type, 0);
    // Action 12 carries the box of area 7; flat or missing areas disable the action.
    EXPECT_EQ(EventActions[0].type, 12);
    EXPECT_EQ(EventActions[0].arg1, 20 << 16);
    EXPECT_EQ(EventActions[0].arg2, 1);
    EXPECT_EQ(EventActions[0].arg3, 30 << 16);
    EXPECT_EQ(EventActions[0].arg4, 0);
    EXPECT_EQ(EventActions[0].arg5, 10 << 16);
    EXPECT_EQ(EventActions[1].type, 0);
    EXPECT_EQ(EventActions[2].type, 0);
}

TEST_F(EventLoad, DisabledTriggerIsFalseAndTrueWhenNegated)
{
    world_SetAreas(nullptr, 0);
    ASSERT_EQ(LoadEvents({ Ev(EVENT_REPEAT, 0, 1, 0, 1), Ev(EVENT_REPEAT, 1, 1, 1, 1) },
                  { Trig(1, 10, 4, 42), Trig(1, 10, 4, 42, 0, TRIG_NEGATE) }, { Count(0), Count(1) }),
        0);
    event_Step(&EventTable[0]);
    event_Step(&EventTable[1]);
    EXPECT_EQ(MissionVars[0], 0);
    EXPECT_EQ(MissionVars[1], 1);
}

TEST_F(EventLoad, AlternateFlagFlipsWithEveryLoad)
{
    ASSERT_EQ(LoadEvents({}, {}, {}), 0);
    int32_t first = EventAlternateFlag;
    event_Clear(); // mission end keeps the flag
    EXPECT_EQ(EventAlternateFlag, first);
    ASSERT_EQ(LoadEvents({}, {}, {}), 0);
    EXPECT_EQ(EventAlternateFlag, first ^ 1);
    // Trigger type 5 reads it.
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 1, 0, 1) }, { Trig(5, 0) }, { Count(0) }), 0);
    event_Step(&EventTable[0]);
    EXPECT_EQ(MissionVars[0], EventAlternateFlag == 1 ? 1 : 0);
}

TEST_F(EventLoad, MalformedSectionsAreRefused)
{
    std::vector<uint8_t> good = Section({ Ev(0, 0, 1, 0, 1) }, { Trig(4, 1) }, { Act(5, 4) });
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        le_PutU32(&b[at], v);
        return b;
    };
    auto event = [&](size_t field, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[12 + field] = v;
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "counts cut short", std::vector<uint8_t>(good.begin(), good.begin() + 11) },
        { "negative event count", with(0, 0xFFFFFFFFu) },
        { "negative trigger count", with(4, 0x80000000u) },
        { "huge action count", with(8, 70000) },
        { "records cut short", std::vector<uint8_t>(good.begin(), good.end() - 1) },
        { "more events than bytes", with(0, 2) },
        { "trigger run past the table", with(12 + 4, 1) },
        { "action run past the table", with(12 + 8, 0xFFFFFFFFu) },
        { "trigger run too long", event(21, 2) },
        { "negative action run", event(22, 0x80) },
    };
    int32_t errors = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(event_LoadBytes(c.bytes.data(), c.bytes.size(), nullptr), -1);
        EXPECT_EQ(EventCount, 0);
        EXPECT_EQ(EventTable, nullptr);
        EXPECT_STRNE(event_LastLoadError(), "");
        EXPECT_EQ(sys_LoadErrorCount(), ++errors);
    }
    // An empty run may name any index: it is never followed.
    EXPECT_EQ(event_LoadBytes(event(21, 0).data(), good.size(), nullptr), 0);
    std::vector<uint8_t> emptyRun = with(12 + 4, 999);
    emptyRun[12 + 21] = 0;
    EXPECT_EQ(event_LoadBytes(emptyRun.data(), emptyRun.size(), nullptr), 0);
}

TEST_F(EventLoad, TransportHelicoptersAreAskedOfEveryRun)
{
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 2) }, {}, { Act(39, 3), Act(5, 1) }), 0);
    EXPECT_EQ(event_UsesTransportHelicopters(), 0);
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 1), Ev(0, 0, 0, 1, 1) }, {}, { Act(5, 1), Act(39, 2) }), 0);
    EXPECT_EQ(event_UsesTransportHelicopters(), 1);
    // An action no event runs does not count.
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 1) }, {}, { Act(5, 1), Act(39, 1) }), 0);
    EXPECT_EQ(event_UsesTransportHelicopters(), 0);
}

// ---- stepping ----

class EventStep : public MissionTest
{
};

// Fires counted over n steps of one event.
std::vector<int32_t> FiresPerStep(int steps)
{
    std::vector<int32_t> out;
    for (int i = 0; i < steps; i++) {
        int32_t before = MissionVars[0];
        event_Step(&EventTable[0]);
        out.push_back(MissionVars[0] - before);
    }
    return out;
}

TEST_F(EventStep, DelaysAndRepeatsCountInStepsOf64)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        int16_t delay, repeat;
        std::vector<int32_t> fires;
    } cases[] = {
        { "no triggers fires at the first step, once", 0, 0, 0, { 1, 0, 0, 0 } },
        { "repeat with interval 0 fires every step", EVENT_REPEAT, 0, 0, { 1, 1, 1, 1 } },
        // The countdown loads at the step the triggers hold: 100 - 64 = 36, then fire.
        { "delay 100 fires at the second step after", 0, 100, 0, { 0, 0, 1, 0 } },
        { "delay 64 fires at the second step", 0, 64, 0, { 0, 1, 0, 0 } },
        { "delay 129 fires at the third step after", 0, 129, 0, { 0, 0, 0, 1 } },
        { "interval 64 re-arms at the next step", EVENT_REPEAT, 0, 64, { 1, 0, 1, 0, 1 } },
        { "interval 130 waits two steps more", EVENT_REPEAT, 0, 130, { 1, 0, 0, 0, 1 } },
        // The repeat countdown re-arms while the delay still runs; the next test
        // after the firing loads both again.
        { "delay and repeat", EVENT_REPEAT, 100, 64, { 0, 0, 1, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionVars[0] = 0;
        ASSERT_EQ(LoadEvents({ Ev(c.flags, 0, 0, 0, 1, c.delay, c.repeat) }, {}, { Count(0) }), 0);
        EXPECT_EQ(FiresPerStep((int)c.fires.size()), c.fires);
    }
}

TEST_F(EventStep, EveryOrdinaryEventOncePer64Updates)
{
    // Nine events: quarters of (9 + 7) >> 2 = 4 cover 0-3, 4-7, 8 and none.
    std::vector<MissionEvent> e;
    std::vector<EventAction> a;
    for (int i = 0; i < 9; i++) {
        e.push_back(Ev(EVENT_REPEAT, 0, 0, (uint32_t)i, 1));
        a.push_back(Count(i));
    }
    ASSERT_EQ(LoadEvents(e, {}, a), 0);
    // The server tick calls the pass every 16th update.
    for (int update = 1; update <= 64; update++) {
        if (update % 16 == 0) event_Tick();
        if (update == 16) {
            EXPECT_EQ(MissionVars[3], 1);
            EXPECT_EQ(MissionVars[4], 0);
        }
    }
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(MissionVars[i], 1) << i;
    for (int i = 0; i < 4; i++)
        event_Tick();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(MissionVars[i], 2) << i;
}

TEST_F(EventStep, StartAndEndEventsRunOnlyInTheirPasses)
{
    ASSERT_EQ(LoadEvents({ Ev(EVENT_START_PASS | EVENT_REPEAT, 0, 0, 0, 1), Ev(EVENT_END_PASS, 0, 0, 1, 1),
                             Ev(EVENT_START_PASS, 0, 0, 2, 1, 10), Ev(0, 0, 0, 3, 1) },
                  {}, { Count(0), Count(1), Count(2), Count(3) }),
        0);
    for (int i = 0; i < 8; i++)
        event_Tick();
    EXPECT_EQ(MissionVars[0], 0);
    EXPECT_EQ(MissionVars[1], 0);
    EXPECT_EQ(MissionVars[3], 1);
    event_RunStartPass();
    EXPECT_EQ(MissionVars[0], 1);
    EXPECT_EQ(MissionVars[1], 0);
    event_RunEndPass();
    EXPECT_EQ(MissionVars[1], 1);
    // The delayed start event only loaded its countdown, which nothing counts down.
    for (int i = 0; i < 8; i++)
        event_Tick();
    EXPECT_EQ(MissionVars[2], 0);
    EXPECT_EQ(EventTable[2].delayCountdown, 10);
}

TEST_F(EventStep, CountdownsAndFiredByteLoadAsStored)
{
    MissionEvent e = Ev(0, 0, 0, 0, 1);
    e.fired = 1;
    e.delayCountdown = 70;
    ASSERT_EQ(LoadEvents({ e }, {}, { Count(0) }), 0);
    EXPECT_EQ(FiresPerStep(3), (std::vector<int32_t> { 0, 1, 0 })); // 70 - 64 = 6, then 0
}

TEST_F(EventStep, OnlyEventsOfTheTableAreStepped)
{
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 1) }, {}, { Count(0) }), 0);
    MissionEvent stray = Ev(0, 0, 0, 5000, 100); // its run was never checked
    event_Step(&stray);
    event_Step(nullptr);
    event_Step(EventTable + 1);
    EXPECT_EQ(stray.fired, 0);
    EXPECT_EQ(MissionVars[0], 0);
}

// ---- combination ----

class EventCombine : public MissionTest
{
};

TEST_F(EventCombine, LeftToRightWithoutPrecedence)
{
    // A (OR) B (AND) C, and A (XOR) B with a negated C.
    for (int bits = 0; bits < 8; bits++) {
        int A = bits & 1, B = (bits >> 1) & 1, C = (bits >> 2) & 1;
        MissionVars[10] = A;
        MissionVars[11] = B;
        MissionVars[12] = C;
        ASSERT_EQ(LoadEvents({ Ev(0, 0, 3, 0, 0), Ev(0, 3, 3, 0, 0) },
                      { VarIs(10, 1, TRIG_OR), VarIs(11, 1), VarIs(12, 1), VarIs(10, 1, TRIG_XOR),
                          VarIs(11, 1, TRIG_OR), VarIs(12, 1, TRIG_NEGATE) },
                      {}),
            0);
        EXPECT_EQ(event_TestTriggers(&EventTable[0]), (A || B) && C) << bits;
        EXPECT_EQ(event_TestTriggers(&EventTable[1]), (A ^ B) || !C) << bits;
    }
}

TEST_F(EventCombine, LastTriggersFlagsAreNeverRead)
{
    MissionVars[1] = 1;
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 2, 0, 0) }, { VarIs(1, 1), VarIs(2, 5, TRIG_OR) }, {}), 0);
    EXPECT_EQ(event_TestTriggers(&EventTable[0]), 0);
}

// Six "unit dead" triggers (sub-type 4) of units 1..6 of which `dead` are
// dead, plus one "V0 == 1" trigger; all ANDed.
void LoadQuorum(int dead, int other)
{
    std::vector<EventTrigger> t;
    for (int i = 1; i <= 6; i++) {
        Dcb* p = pools_Person(i, 3);
        if (i <= dead) pools_Kill(p);
        t.push_back(Trig(2, 4, i));
    }
    t.push_back(VarIs(0, 1));
    MissionVars[0] = other;
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 7, 0, 0) }, t, {}), 0);
}

TEST_F(EventCombine, QuorumOfDeadTriggers)
{
    struct Case
    {
        int dead, other, result;
    } cases[] = { { 6, 1, 1 }, { 5, 1, 1 }, { 4, 1, 0 }, { 5, 0, 0 }, { 6, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dead << " dead, other " << c.other);
        ASSERT_EQ(pools_Start(), 0); // a world clear clears the header too
        MissionHeaderBytes[MHDR_QUORUM] = 1;
        LoadQuorum(c.dead, c.other);
        EXPECT_EQ(event_TestTriggers(&EventTable[0]), c.result);
    }
    // Without the header's quorum flag the plain AND decides.
    ASSERT_EQ(pools_Start(), 0);
    MissionHeaderBytes[MHDR_QUORUM] = 0;
    LoadQuorum(5, 1);
    EXPECT_EQ(event_TestTriggers(&EventTable[0]), 0);
}

TEST_F(EventCombine, QuorumShareBoundaryIs72Percent)
{
    for (int dead : { 18, 19 }) {
        ASSERT_EQ(pools_Start(), 0);
        MissionHeaderBytes[MHDR_QUORUM] = 1;
        std::vector<EventTrigger> t;
        for (int i = 1; i <= 25; i++) {
            Dcb* p = pools_Person(i, 3);
            if (i <= dead) pools_Kill(p);
            t.push_back(Trig(2, 4, i));
        }
        ASSERT_EQ(LoadEvents({ Ev(0, 0, 25, 0, 0) }, t, {}), 0);
        EXPECT_EQ(event_TestTriggers(&EventTable[0]), dead == 19 ? 1 : 0) << dead;
    }
}

TEST_F(EventCombine, ActionFlagsAreConsumedOnlyWhenTheEventFiresAtOnce)
{
    const uint32_t bit26 = 1u << 26;
    // Event 0: the flag holds but V0 == 1 does not; event 1: the flag alone,
    // tested twice; event 2: the flag with a delay.
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 2, 0, 1), Ev(0, 2, 2, 0, 1), Ev(0, 4, 1, 0, 1, 100) },
                  { Trig(7, 19), VarIs(0, 1), Trig(7, 19), Trig(7, 19), Trig(7, 19) }, { Count(5) }),
        0);
    PlayerActionFlags = bit26 | 1u;
    event_Step(&EventTable[0]);
    EXPECT_EQ(MissionVars[5], 0);
    EXPECT_EQ(PlayerActionFlags, bit26 | 1u);
    event_Step(&EventTable[1]);
    EXPECT_EQ(MissionVars[5], 1);
    EXPECT_EQ(PlayerActionFlags, 1u);
}

TEST_F(EventCombine, TriggerTypesReadTheirState)
{
    const MissionArea area = Area(5, 0, 10 << 16, 0, 10 << 16);
    world_SetAreas(&area, 1);
    Dcb* p = pools_Person(17, 4, 2, 5 << 16, 5 << 16);
    p->hit_points = 60;
    ASSERT_NE(dcb_AllocAiData(p), nullptr);
    p->ai_data->alert_level = 2;
    p->carried = pools_Put(PDEF_VEHICLE, 500, 9, 0);
    Dcb* player = pools_Player(1);
    ASSERT_NE(dcb_AllocAiData(player), nullptr);
    player->ai_data->options = 512;
    TeamRecords[4] = TeamRecord { 1, 5, 3, 0, 0 };
    MissionVars[9] = -3;
    HudViewState = 1;
    struct Case
    {
        EventTrigger t;
        int expect;
    } cases[] = {
        { Trig(1, 3, 4), 0 },
        { Trig(1, 14, 4), 1 },
        { Trig(1, 4, 4), 0 },
        { Trig(1, 5, 4), 1 },
        { Trig(1, 6, 4, 2), 1 },
        { Trig(1, 6, 4, 3), 0 },
        { Trig(1, 9, 4), 0 },
        { Trig(1, 12, 4, 3), 1 },
        { Trig(1, 12, 4, 4), 0 },
        { Trig(1, 5, 0), 0 }, // group 0 answers nothing
        { Trig(1, 10, 4, 0), 1 },
        { Trig(1, 11, 4, 9), 1 },
        { Trig(1, 8, 4), 0 },
        { Trig(2, 3, 17), 1 },
        { Trig(2, 14, 17), 0 },
        { Trig(2, 4, 17), 0 },
        { Trig(2, 4, 99), 1 }, // a missing unit is dead
        { Trig(2, 5, 17), 1 },
        { Trig(2, 6, 17, 40), 1 },
        { Trig(2, 6, 17, 41), 0 },
        { Trig(2, 9, 17), 0 },
        { Trig(2, 12, 17, 60), 1 },
        { Trig(2, 12, 17, 61), 0 },
        { Trig(2, 10, 17, 0), 1 },
        { Trig(2, 11, 17, 9), 1 },
        { Trig(2, 11, 17, 8), 0 },
        { Trig(4, 1, 9, -3), 1 },
        { Trig(4, 2, 9, -2), 1 },
        { Trig(4, 3, 9, -3), 0 },
        { Trig(4, 4, 9, -3), 1 },
        { Trig(4, 5, 9, -2), 0 },
        { Trig(4, 6, 9, -3), 0 },
        { Trig(4, 1, 256, 0), 0 }, // V256 is no variable
        { Trig(4, 1, -1, 0), 0 },
        { Trig(6, 1), 1 },
        { Trig(6, 2), 0 },
        { Trig(7, 18), 1 },
        { Trig(7, 26), 0 },
        { Trig(7, 27), 1 },
        { Trig(7, 31), 0 },
        { Trig(7, 36, 0), 1 },
        { Trig(7, 36, 1), 0 },
        { Trig(7, 17), 0 },
        { Trig(0, 1), 0 },
        { Trig(8, 1), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.t.type << " sub-type " << c.t.subType);
        EXPECT_EQ(event_TestTrigger(&c.t), c.expect);
    }
    GameOptionFlags = 32;
    EventTrigger sp = Trig(6, 1);
    EXPECT_EQ(event_TestTrigger(&sp), 0);
    TransportRunCount = 1; // a run under way
    EventTrigger heli = Trig(6, 3);
    EXPECT_EQ(event_TestTrigger(&heli), 1);
}

TEST_F(EventCombine, PlayerCommandBitsOfEachSubType)
{
    struct Case
    {
        int32_t subType, a1, bit;
    } cases[] = { { 19, 0, 26 }, { 20, 0, 27 }, { 21, 0, 28 }, { 22, 0, 10 }, { 23, 0, 11 }, { 24, 0, 12 },
        { 25, 0, 13 }, { 28, 0, 29 }, { 29, 0, 14 }, { 30, 0, 15 }, { 32, 5, 5 }, { 32, 37, 5 },
        { 33, 1, 16 }, { 33, 17, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-type " << c.subType << " a1 " << c.a1);
        EventTrigger t = Trig(7, c.subType, c.a1);
        PlayerActionFlags = ~(1u << c.bit);
        EXPECT_EQ(event_TestTrigger(&t), 0);
        PlayerActionFlags = 1u << c.bit;
        EXPECT_EQ(event_TestTrigger(&t), 1);
        EXPECT_EQ(PlayerActionFlags, 1u << c.bit); // consumed only from the working copy
    }
}

TEST_F(EventCombine, EventFiredTriggerWaitsForTheDelay)
{
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 1, 100), Ev(0, 0, 1, 0, 0), Ev(0, 1, 1, 0, 0), Ev(0, 2, 1, 0, 0) },
                  { Trig(3, 0, 0), Trig(3, 0, 0, 0, 0, TRIG_NEGATE), Trig(3, 0, 4) }, { Count(0) }),
        0);
    event_Step(&EventTable[0]); // fired, delay counting
    EXPECT_EQ(event_TestTriggers(&EventTable[1]), 0);
    EXPECT_EQ(event_TestTriggers(&EventTable[2]), 1);
    EXPECT_EQ(event_TestTriggers(&EventTable[3]), 0); // event 4 does not exist
    event_Step(&EventTable[0]); // 36 left
    EXPECT_EQ(event_TestTriggers(&EventTable[1]), 0);
    event_Step(&EventTable[0]); // actions ran
    EXPECT_EQ(event_TestTriggers(&EventTable[1]), 1);
}

TEST_F(EventCombine, OutOfBoundsCountsOnQuarterZero)
{
    const MissionArea areas[]
        = { Area(1, 0, 10 << 16, 0, 10 << 16, AREA_BOUNDARY), Area(2, 0, 100 << 16, 0, 100 << 16) };
    world_SetAreas(areas, 2);
    Dcb* player = pools_Player(1, 50 << 16);
    ASSERT_EQ(LoadEvents({}, {}, {}), 0);
    for (int k = 0; k < 8; k++)
        event_Tick();
    EXPECT_EQ(world_OutOfBoundsCount(), 2);
    EventTrigger t = Trig(7, 36, 2);
    EXPECT_EQ(event_TestTrigger(&t), 1);
    player->place.x = 10 << 16; // on the edge counts as inside
    for (int k = 0; k < 4; k++)
        event_Tick();
    EXPECT_EQ(world_OutOfBoundsCount(), 0);
}

TEST_F(EventCombine, FiringCompletesTheChainOfWaypoints)
{
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 0), Ev(0, 0, 0, 0, 0), Ev(0, 0, 0, 0, 0) }, {}, {}), 0);
    // Waypoints 1..4 of the goal list; the third completes on event 2; the
    // first two may be passed over, so they are done with it.
    static ItemDef def;
    static Dcb w[4];
    def = ItemDef {};
    player_ClearWaypoints();
    for (int i = 0; i < 4; i++) {
        w[i] = Dcb {};
        w[i].type_index = 1;
        w[i].def = &def;
        LocalPlayer.goals[i + 1] = &w[i];
    }
    LocalPlayer.goalCount = 4;
    w[0].waypoint_flag = 1;
    w[1].waypoint_flag = 1;
    w[2].waypoint_link = 2;
    LocalPlayer.goals[0] = &w[0];
    event_Step(&EventTable[1]);
    EXPECT_EQ(w[2].waypoint_byte, 0);
    event_Step(&EventTable[2]);
    EXPECT_EQ(w[0].waypoint_byte, 1);
    EXPECT_EQ(w[1].waypoint_byte, 1);
    EXPECT_EQ(w[2].waypoint_byte, 1);
    EXPECT_EQ(w[3].waypoint_byte, 0);
    EXPECT_EQ(LocalPlayer.goals[0], &w[3]) << "the selection moves on to the first one not done";
    player_ClearWaypoints();
}

TEST_F(EventStep, GroupTriggersFollowDeathsInTheObjectPools)
{
    // The running game's people: two of group 2 and one of group 3 in the
    // object pools. "Every member of group 2 dead" ends the mission won once
    // both are down, whoever took them down between passes.
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    OItems[0].type_index = OItems[1].type_index = OItems[2].type_index = 1;
    OItems[0].team = OItems[1].team = 2;
    OItems[2].team = 3;
    OItems[0].hit_points = OItems[1].hit_points = OItems[2].hit_points = 100;
    OItemCount = 3;
    world_CountTeams();
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 1, 0, 1) }, { Trig(1, 4, 2) }, { Act(8, 0) }), 0);
    EventState.quarter = 0;
    event_Tick();
    EXPECT_EQ(MissionOver, 0);
    EXPECT_EQ(TeamRecords[2].membersAlive, 2);
    OItems[0].hit_points = 0; // dealt a lethal blow
    OItems[1].flags |= DCB_NOT_ALIVE; // died
    for (int i = 0; i < 4 && !MissionOver; i++)
        event_Tick();
    EXPECT_EQ(TeamRecords[2].membersAlive, 0);
    EXPECT_EQ(TeamRecords[3].membersAlive, 1);
    EXPECT_EQ(MissionOver, 1);
    EXPECT_EQ(MissionOutcome, 1);
    world_Clear();
    dcb_FreePools();
}

} // namespace
