// Event actions: objectives and directives, variables, event state, facts,
// and the world, HUD, light, effect and transport services they call.
#include "missionfixture.h"

#include <string>

#include "audio/sound.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "hud/overlay.h"
#include "mission/score.h"
#include "soldiers/msglog.h"
#include "support/partfixture.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"

namespace {

// The tests here hand one action at a time straight to event_RunAction, so no event or trigger
// decides whether it runs; those that need a whole event load one and step it. Results are read
// from globals, from the pools' objects or from the log of service calls.
class EventActions : public MissionTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because it starts the pools and puts the test in the host
        // role. It does not reset the score, so that is done after it.
        MissionTest::SetUp();
        MissionScorePoints = 0;
    }
    void Run(const EventAction& a) { event_RunAction(&a); }
    // Returned as a std::string so that comparisons look at the text and not at a pointer.
    std::string Log() { return svclog_Text(); }
};

TEST_F(EventActions, WinObjectiveCountsOnce)
{
    // One point in the header is worth 100 in the score: 5 here becomes the 500 expected below.
    MissionHeaderBytes[MHDR_POINTS + 2] = 5;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 2] = 7;
    // The end mask counts objectives from bit 0, so objective 2 is bit 1, or 0x02. The mask of won
    // objectives uses the number itself as the bit, so the same objective reads back as 1 << 2 =
    // 4.
    MissionHeaderBytes[MHDR_WIN_END_MASK] = 0x02; // objective 2 decides the end-game page
    int32_t messages = console_MessageCount();
    Run(Act(14, 0, 2));
    // The repeat must leave the score at 500 and add neither a second score line nor a second
    // end-game text.
    Run(Act(14, 0, 2));
    EXPECT_EQ(MissionScorePoints, 500);
    EXPECT_EQ(svclog_CountPrefix("score_AddObjectivePoints 2 500"), 1);
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEndGameText 1"), 1);
    uint32_t win = 0, lose = 0;
    event_GetObjectiveMasks(&win, &lose);
    EXPECT_EQ(win, 4u);
    EXPECT_EQ(lose, 0u);
    // Without a mission string table the message text is empty: nothing is shown.
    EXPECT_EQ(console_MessageCount(), messages);
    // Objective 1 is not in the end-game mask; after the mission ended no message.
    MissionOver = 1;
    // The header has no points for objective 1, yet the score service is still called, with 0. The
    // count of end-game texts stays at the one from objective 2.
    Run(Act(14, 0, 1));
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEndGameText"), 1);
    EXPECT_EQ(svclog_CountPrefix("score_AddObjectivePoints 1 0"), 1);
}

// Unlike a won objective, a lose condition that is already set passes its texts on again, so the
// same action run twice leaves two lines of each in the log.
TEST_F(EventActions, LoseConditionMayBeRaisedAgain)
{
    MissionHeaderBytes[MHDR_LOSE_END_MASK] = 0x01;
    Run(Act(15, 0, 1));
    Run(Act(15, 0, 1));
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEpilogueText"), 2);
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEndGameText 0"), 2);
    MissionOver = 1;
    // Once the mission is over the condition's bit is still recorded, but no epilogue text
    // follows. The final mask is (1 << 1) | (1 << 3) = 2 + 8 = 0x0A.
    Run(Act(15, 0, 3));
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEpilogueText"), 2);
    uint32_t win = 0, lose = 0;
    event_GetObjectiveMasks(&win, &lose);
    EXPECT_EQ(lose, 0x0Au);
}

TEST_F(EventActions, DirectivesSetAndClearTheirBits)
{
    // The player stands at x = 3 x 65536 = 196608, away from the origin, so the sound's position
    // below can be told from a zeroed one.
    pools_Player(1, 3 << 16);
    int32_t messages = console_MessageCount();
    // The last value switches the directive on or off. Directive 4 sets bit 4, which is 0x10.
    Run(Act(35, 0, 4, 1));
    uint32_t win = 0, lose = 0;
    event_GetDirectiveMasks(&win, &lose);
    EXPECT_EQ(win, 0x10u);
    EXPECT_EQ(svclog_CountPrefix("ovr_ShowDirective 4 1"), 1);
    // This has to be an ASSERT: with no sound recorded, the next line would ask for record -1.
    ASSERT_EQ(snd_RecordCountName("newobjective"), 1);
    EXPECT_EQ(snd_Record(snd_RecordCount() - 1)->position.x, 196608);
    EXPECT_GT(console_MessageCount(), messages);

    // Both logs are emptied so that the next checks see only what switching the directive off
    // does: it clears the bit, with no overlay call and no console message.
    svclog_Clear();
    snd_ClearRecord();

    messages = console_MessageCount();
    Run(Act(35, 0, 4, 0));
    event_GetDirectiveMasks(&win, &lose);
    EXPECT_EQ(win, 0u);
    EXPECT_EQ(svclog_Count(), 0);
    EXPECT_EQ(console_MessageCount(), messages);

    // Lose directives have a mask of their own, where directive 2 is 1 << 2 = 4. The overlay's
    // second argument is 0 for them and 1 for win directives.
    Run(Act(36, 0, 2, 1));
    event_GetDirectiveMasks(&win, &lose);
    EXPECT_EQ(lose, 4u);
    EXPECT_EQ(svclog_CountPrefix("ovr_ShowDirective 2 0"), 1);
    EXPECT_EQ(snd_RecordCount(), 0); // lose directives play no sound
}

TEST_F(EventActions, ObjectiveTextsComeFromTheirMessageNumbers)
{
    // The mission's table points into this vector, so it has to live until the last action has
    // looked up its text.
    std::vector<uint8_t> table;
    SetMissionStrings("[WinConditions]\r\nSTRWINMSG007=Bridge taken.\r\nSTRWINDIRECTIVE003=Take the "
                      "bridge.\r\nSTRWINDIRECTIVE004=x\r\n[LoseConditions]\r\nSTRLOSEMSG004=Convoy lost.\r\n"
                      "STRLOSEDIRECTIVE000=Keep the convoy.\r\n",
        &table);
    // The header byte at an objective's number picks the text: 7 for objective 2 leads to
    // STRWINMSG007. Directives use the same byte, so win objective 1 with 3 finds
    // STRWINDIRECTIVE003, and objective 5 with 4 finds the one-letter text.
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 2] = 7;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 1] = 3;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 5] = 4;
    MissionHeaderBytes[MHDR_LOSE_MESSAGE + 1] = 4;
    MissionHeaderBytes[MHDR_WIN_END_MASK] = 0x02;
    Run(Act(14, 0, 2));
    EXPECT_STREQ(console_LastMessage(), "Bridge taken.");
    EXPECT_STREQ(OvrEndGameText, "Bridge taken.");
    EXPECT_EQ(OvrEndGameWon, 1);
    Run(Act(15, 0, 1));
    EXPECT_STREQ(console_LastMessage(), "Convoy lost.");
    EXPECT_STREQ(OvrEpilogueText, "Convoy lost.");
    EXPECT_STREQ(OvrEndGameText, "Bridge taken."); // lose condition 1 does not decide the page
    // Switching on a win directive prints a new-objective line and then the directive's own text,
    // so the text is the last message.
    Run(Act(35, 0, 1, 1));
    EXPECT_STREQ(console_LastMessage(), "Take the bridge.");
    // The byte for lose condition 6 was never set and is 0 from set-up, which is a valid number
    // here: it finds STRLOSEDIRECTIVE000.
    Run(Act(36, 0, 6, 1));
    EXPECT_STREQ(console_LastMessage(), "Keep the convoy.");
    // A directive text shorter than two characters is not shown.
    int32_t messages = console_MessageCount();
    Run(Act(35, 0, 5, 1));
    EXPECT_EQ(console_MessageCount(), messages + 1); // only the new-objective line
}

TEST_F(EventActions, MissionVariables)
{
    // Kind 1 sets, 2 adds, 3 subtracts, 4 adds one and 5 takes one away; 6 changes nothing. The 99
    // given to kinds 4 to 6 must have no influence. The last row shows that the sum wraps:
    // INT32_MAX + 1 gives INT32_MIN.
    struct Case
    {
        int32_t kind, a2, start, expect;
    } cases[] = { { 1, 42, 7, 42 }, { 2, 5, 7, 12 }, { 3, 5, 7, 2 }, { 4, 99, 7, 8 }, { 5, 99, 7, 6 },
        { 6, 99, 7, 7 }, { 2, 1, INT32_MAX, INT32_MIN } };
    for (const Case& c : cases) {
        // V255 is the highest index allowed, so this loop tests the upper limit as well as the
        // arithmetic.
        MissionVars[255] = c.start;
        Run(Act(5, c.kind, 255, c.a2));
        EXPECT_EQ(MissionVars[255], c.expect) << "kind " << c.kind;
    }
    // Indices outside V0..V255 change nothing.
    int32_t before[MISSION_VARS];
    // The whole array is kept and compared, so a write to a wrong but existing variable would be
    // noticed too.
    memcpy(before, MissionVars, sizeof before);
    Run(Act(5, 1, 256, 1));
    Run(Act(5, 1, -1, 1));
    EXPECT_EQ(memcmp(before, MissionVars, sizeof before), 0);
}

TEST_F(EventActions, TrainSpeedOfTeamsInRangeOnly)
{
    // Team 63 is the last one that has a record; 64 and -1 below must leave the whole table as it
    // was.
    Run(Act(11, 0, 63, 60));
    // 60 km/h: 60 x 256000 / 60 = 256000, x 256 / 60 = 1092266 (16.16 a second).
    EXPECT_EQ(TeamRecords[63].trainSpeed, 1092266);
    TeamRecord before[WORLD_TEAMS];
    memcpy(before, TeamRecords, sizeof before);
    Run(Act(11, 0, 64, 60));
    Run(Act(11, 0, -1, 60));
    EXPECT_EQ(memcmp(before, TeamRecords, sizeof before), 0);
    // Only the low 21 bits of the speed count.
    EXPECT_EQ(world_KmhToSpeed(60 + (1 << 21)), 1092266);
    // A negative speed is cut in the same way and not refused: the low 21 bits of -1 are 0x1FFFFF,
    // so both calls must agree.
    EXPECT_EQ(world_KmhToSpeed(-1 & 0x1FFFFF), world_KmhToSpeed(-1));
}

TEST_F(EventActions, GroupPathClearTouchesOnlyItsGroup)
{
    // Each word gets one bit that depends on both indices, so a clear that hits the wrong row or
    // column shows up. Group 2 with path 31, for example, gets bit 33 % 32 = 1.
    for (int g = 0; g < FACT_GROUPS; g++)
        for (int p = 0; p < FACT_PATH_GROUPS; p++)
            event_SetGroupClassFact(g, p, (g + p) % 32);
    // The unit table gets a fact at row 3 too, the same number as the group cleared next, to show
    // that action 32 leaves units alone. Action 33 is the one that clears a unit's row.
    event_SetUnitClassFact(3, 9, 9);
    Run(Act(32, 0, 3));
    for (int p = 0; p < FACT_PATH_GROUPS; p++) {
        EXPECT_EQ(FactBits.groupPath[3][p], 0u) << p;
        EXPECT_EQ(FactBits.groupPath[2][p], 1u << ((2 + p) % 32)) << p;
        EXPECT_EQ(FactBits.groupPath[4][p], 1u << ((4 + p) % 32)) << p;
    }
    EXPECT_EQ(FactBits.unitPath[3][9], 1u << 9);
    Run(Act(33, 0, 3));
    EXPECT_EQ(FactBits.unitPath[3][9], 0u);
    EXPECT_EQ(FactBits.groupPath[4][0], 1u << 4);
    // Both numbers are one past the last row, 63 for groups and 127 for units. The calls only have
    // to return.
    Run(Act(32, 0, 64)); // no such group
    Run(Act(33, 0, 128));
}

TEST_F(EventActions, AreaSettingsPickPeopleOfTheSideInTheBox)
{
    // The box covers x from 0 to 10 and y from 20 to 30. The person outside has the coordinates of
    // the one inside swapped, so a mix-up of the two axes would change the wrong person.
    const MissionArea area = Area(8, 0, 10 << 16, 20 << 16, 30 << 16);
    world_SetAreas(&area, 1);
    Dcb* in = pools_Person(41, 2, 2, 5 << 16, 25 << 16);
    Dcb* out = pools_Person(42, 2, 2, 25 << 16, 5 << 16);
    Dcb* friendly = pools_Person(43, 2, 1, 5 << 16, 25 << 16);
    for (Dcb* o : { in, out, friendly })
        ASSERT_NE(dcb_AllocAiData(o), nullptr);
    // The actions run through a real event with no triggers. Action 12 reaches people of side 2
    // and action 13 people of side 1; the kind is the setting, followed by the area's id and the
    // value. The third action has setting 0 and must change none of the checked values.
    ASSERT_EQ(
        LoadEvents({ Ev(0, 0, 0, 0, 3) }, {}, { Act(12, 9, 8, 3), Act(13, 10, 8, 4), Act(12, 0, 8, 1) }), 0);
    event_Step(&EventTable[0]);
    // Setting 9: the first ratio = 3 x 65536 / 100; setting 10: the first AI
    // time = 4 x 62 ticks.
    EXPECT_EQ(in->ai_data->ratio[0], 1966);
    EXPECT_EQ(in->ai_data->time[0], 0);
    EXPECT_EQ(out->ai_data->ratio[0], 0);
    EXPECT_EQ(out->ai_data->time[0], 0);
    EXPECT_EQ(friendly->ai_data->time[0], 248);
    EXPECT_EQ(friendly->ai_data->ratio[0], 0);
}

TEST_F(EventActions, DialogOnlyWithAPlayerAndAfterTheEndOnlyWhenAsked)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    const DlgSourceLine line = { "v1", "l_1", 0, 0, { 0, 0, 0 } };
    // The action finds a dialog by number, and the name carries it in three digits: dlg007 answers
    // to 7.
    const DlgSourceDialog d[] = { { "dlg007", &line, 1 } };
    ASSERT_EQ(dlg_WriteFile(&b, d, 1, 0), 0);
    ASSERT_EQ(dlg_LoadBytes(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)), 1);
    bytebuf_Release(&b);
    // Dialog number 0 starts nothing, even though there is a player and the mission is running.
    Run(Act(7, 0, 0));
    EXPECT_EQ(DlgMgr.activeCount, 0);
    MissionOver = 1;
    // After the end of the mission the last value decides: 0 keeps the dialog from starting and 1
    // lets it start.
    Run(Act(7, 0, 7, 0));
    EXPECT_EQ(DlgMgr.activeCount, 0);
    Run(Act(7, 0, 7, 1));
    EXPECT_EQ(DlgMgr.activeCount, 1);
    EXPECT_EQ(dlg_IsActive(7), 1);
    // The running dialog is dropped and the mission is set running again, so the missing player is
    // the one reason left for the final count of 0.
    dlg_ResetActive();
    MissionOver = 0;
    ServerHasPlayer = 0; // a dedicated server has no local player
    Run(Act(7, 0, 7, 1));
    EXPECT_EQ(DlgMgr.activeCount, 0);
}

TEST_F(EventActions, EndingAndRearming)
{
    // Neither event has triggers, so the first fires as soon as it is stepped. Its action adds one
    // to V0, which therefore counts the firings.
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 1), Ev(0, 0, 0, 0, 0) }, {}, { Count(0) }), 0);
    event_Step(&EventTable[0]);
    EXPECT_EQ(EventTable[0].fired, 1);
    // Action 34 clears the fired mark, and the next step fires the event again, taking V0 from 1
    // to 2.
    Run(Act(34, 0, 0));
    EXPECT_EQ(EventTable[0].fired, 0);
    event_Step(&EventTable[0]);
    EXPECT_EQ(MissionVars[0], 2);
    // Two events are loaded, so 2 is the first index past the table.
    Run(Act(34, 0, 2)); // no such event
    Run(Act(34, 0, -1));

    // Action 9 ends the mission with outcome 2. The later action 8 must neither change that
    // outcome nor log a second end.
    Run(Act(9, 0));
    Run(Act(8, 0)); // the server ignores a second end
    EXPECT_EQ(MissionOutcome, 2);
    EXPECT_EQ(MissionOver, 1);
    EXPECT_EQ(svclog_CountPrefix("server_EndMissionWithResult"), 1);
}

TEST_F(EventActions, PlayerFlagsSquadCommandsAndHud)
{
    PlayerActionFlags = 0xFFu;
    Run(Act(28, 38));
    EXPECT_EQ(PlayerActionFlags, 0u);
    // The stored flag is the reverse of the argument: 0 sets the disabled flag, and any other
    // value, such as 5, clears it.
    Run(Act(28, 39, 0));
    EXPECT_EQ(EventState.squadCommandsDisabled, 1);
    Run(Act(28, 39, 5));
    EXPECT_EQ(EventState.squadCommandsDisabled, 0);
    Run(Act(28, 37, 6, 2));
    EXPECT_EQ(HudFlashTimers[6], 2) << "entry 6 of the element modes is flash timer 6";
    Run(Act(40, 0, 0));
    EXPECT_EQ(HudDisplaySwitch, 0);
    // The argument counts only as zero or not zero: 9 stores the same 0x10000 that 1 would, not
    // nine times as much.
    Run(Act(38, 0, 2, 9));
    EXPECT_EQ(LightSwitches[2], 0x10000) << "on is 1.0 in 16.16";
    Run(Act(38, 0, 2, 0));
    EXPECT_EQ(LightSwitches[2], 0);
}

TEST_F(EventActions, TeamStatesFollowAiSettings)
{
    // The second person, in team 8, is there to show that orders to team 7 do not spill over to
    // other teams.
    Dcb* guard = pools_Person(70, 7);
    Dcb* other = pools_Person(71, 8);
    ASSERT_NE(dcb_AllocAiData(guard), nullptr);
    ASSERT_NE(dcb_AllocAiData(other), nullptr);
    // The kind picks the state: 5 gives 2, 22 gives 1 and 6 gives 0. It is written both to the
    // team's record and to the AI record of its member, and the two must agree.
    Run(Act(3, 5, 7, 1));
    EXPECT_EQ(TeamRecords[7].state, 2);
    EXPECT_EQ(guard->ai_data->alert_level, 2);
    Run(Act(3, 22, 7, 1));
    EXPECT_EQ(TeamRecords[7].state, 1);
    EXPECT_EQ(guard->ai_data->alert_level, 1);
    Run(Act(3, 6, 7, 1));
    EXPECT_EQ(TeamRecords[7].state, 0);
    EXPECT_EQ(guard->ai_data->alert_level, 0);
    Run(Act(3, 0, 7, 1)); // kind 0 and team 0 do nothing
    Run(Act(3, 5, 0, 1));
    EXPECT_EQ(TeamRecords[0].state, 0);
    EXPECT_EQ(guard->ai_data->alert_level, 0);
    EXPECT_EQ(other->ai_data->alert_level, 0);
}

TEST_F(EventActions, PersonSettingsAlertAllButThePlayer)
{
    Dcb* guard = pools_Person(20, 3);
    // The player gets no AI record, unlike the guard, so an action that wrote to one without
    // checking would go through a null pointer.
    Dcb* player = pools_Player(21);
    ASSERT_NE(dcb_AllocAiData(guard), nullptr);
    // The kinds mean the same as in the team action, but the target here is one person found by
    // id.
    Run(Act(21, 22, 20, 1));
    EXPECT_EQ(guard->ai_data->alert_level, 1);
    EXPECT_EQ(guard->ai_data->time[4], 3720);
    Run(Act(21, 5, 20, 1));
    EXPECT_EQ(guard->ai_data->alert_level, 2);
    // The player's body has no AI record to alert, and nothing else changes.
    Run(Act(21, 5, 21, 1));
    EXPECT_EQ(player->ai_data, nullptr);
    EXPECT_EQ(player->hit_points, PDEF_HP);
}

TEST_F(EventActions, WorldServicesGetTheirArguments)
{
    // The expected text is the whole service log and not a prefix, so a call to a service nobody
    // thought of fails the case as well.
    struct Case
    {
        EventAction a;
        const char* log;
    } cases[] = {
        { Act(6, 0, 3), "" }, // no text in the mission's table
        // A null id or team does nothing; so do disabled and unknown types.
        { Act(20, 0, 0), "" },
        { Act(46, 0, 0, 31), "" },
        { Act(0, 0, 4), "" },
        { Act(29, 0, 4), "" },
        { Act(41, 0, 4), "" },
        { Act(50, 0, 4), "" },
    };
    for (const Case& c : cases) {
        // Emptied for each case, otherwise a call made by one action would be blamed on those
        // after it.
        svclog_Clear();
        snd_ClearRecord();
        Run(c.a);
        EXPECT_EQ(Log(), c.log) << "type " << c.a.type;
    }
}

// The events an object's class was sent, in order.
static std::vector<std::pair<Dcb*, int32_t>> s_events;
// The handler is a plain function pointer without data of its own, which is why the list it fills
// is a static. It only records the event and does none of a class's usual work.
static void RecordEvent(Dcb* o, int32_t event, int32_t)
{
    s_events.push_back({ o, event });
}

TEST_F(EventActions, TeamAndIdPrimitivesActOnThePoolsObjects)
{
    // The list outlives a single test, so it is emptied before use.
    s_events.clear();
    Dcb* a = pools_Person(30, 4, 2);
    Dcb* v = pools_Put(PDEF_VEHICLE, 31, 4, 2);
    Dcb* b = pools_Put(PDEF_BUILDING, 32, 4, 2);
    Dcb* c = pools_Person(40, 5, 2);
    Dcb* m = pools_Put(PDEF_MARKER, 50, 0, 0);
    Dcb* loner = pools_Person(60, 0, 2); // team 0: no team action reaches it
    ASSERT_NE(dcb_AllocAiData(a), nullptr);
    // Objects that should receive nothing get the handler too; otherwise a stray event to them
    // would go unseen.
    for (Dcb* o : { a, v, b, c, m, loner })
        o->event_handler = RecordEvent;

    // Action 16 changes the side of a whole team, whatever kind of object its members are; action
    // 24 does it for one id.
    Run(Act(16, 0, 4, 1));
    EXPECT_EQ(a->side, 1);
    EXPECT_EQ(v->side, 1);
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(c->side, 2);
    Run(Act(24, 0, 40, 1));
    EXPECT_EQ(c->side, 1);

    // 60 km/h: 60 x 256000 / 60 = 256000, x 256 / 60 = 1092266 (16.16 a second).
    Run(Act(23, 0, 31, 60));
    EXPECT_EQ(dcb_WantSpeed(v), 1092266);

    Run(Act(19, 0, 30, 2, 5));
    EXPECT_EQ(a->ai_data->order_pending, 1u);
    EXPECT_EQ(a->ai_data->path_group, 2);
    EXPECT_EQ(a->ai_data->path_start, 5);
    // Reset so that the next check proves the team order set it again and is not just reading what
    // the order by id left.
    a->ai_data->order_pending = 0;
    Run(Act(1, 0, 4, 3, 7));
    EXPECT_EQ(a->ai_data->order_pending, 1u);
    EXPECT_EQ(a->ai_data->path_group, 3);
    EXPECT_EQ(a->ai_data->path_start, 7);

    // This empties team 5, since its one member moves to team 6. The three objects moved in from
    // team 4 next therefore bring its count to exactly 3.
    Run(Act(25, 0, 40, 6));
    EXPECT_EQ(c->team, 6);
    EXPECT_EQ(TeamRecords[6].membersAlive, 1);
    Run(Act(17, 0, 4, 5));
    EXPECT_EQ(a->team, 5);
    EXPECT_EQ(v->team, 5);
    EXPECT_EQ(b->team, 5);
    EXPECT_EQ(TeamRecords[5].membersAlive, 3);
    EXPECT_EQ(TeamRecords[4].membersAlive, 0);
    // Changes of side, speed, orders and team write to the objects directly and send them no
    // event.
    EXPECT_TRUE(s_events.empty());

    // Kills go through the classes' own event: 1 for objects, 4 for markers.
    Run(Act(20, 0, 30));
    EXPECT_EQ(a->hit_points, 0);
    Run(Act(20, 0, 50));
    // The person killed by id above is still in team 5 and is sent event 1 a second time, although
    // its hit points are already 0.
    Run(Act(2, 0, 5));
    const std::vector<std::pair<Dcb*, int32_t>> want
        = { { a, 1 }, { m, 4 }, { b, 1 }, { a, 1 }, { v, 1 } }; // static, people, moving
    EXPECT_EQ(s_events, want);
    EXPECT_EQ(v->hit_points, 0);
    EXPECT_EQ(b->hit_points, 0);
    EXPECT_EQ(c->hit_points, PDEF_HP);
    EXPECT_EQ(loner->hit_points, PDEF_HP);

    // Removal is the server's: a client waits for the host's word.
    worldtest_SetRole(1, 0, 0);
    // On a client neither the removal by id nor the one by team may touch the object, so the types
    // stay in place.
    Run(Act(22, 0, 40));
    Run(Act(4, 0, 5));
    EXPECT_EQ(c->type_index, PDEF_PERSON);
    EXPECT_EQ(a->type_index, PDEF_PERSON);
    worldtest_SetRole(0, 1, 1);
    Run(Act(22, 0, 40));
    EXPECT_EQ(c->type_index, 0);
    // The net index is stored with one added, so a removed object with index 0 can still be told
    // from a field that holds 0.
    EXPECT_EQ(c->removed_index, dcb_NetIndex(c) + 1);
    Run(Act(4, 0, 5));
    for (Dcb* o : { a, v, b })
        EXPECT_EQ(o->type_index, 0);
    EXPECT_EQ(loner->type_index, PDEF_PERSON);
    EXPECT_EQ(m->type_index, PDEF_MARKER);
}

// Action 39 starts a transport run for the person of its first value at the
// keyed marker of its second: sub-type 1 on foot, 2 by air; others none.
TEST_F(EventActions, TransportActionsStartARunForTheBodyAtTheKeyedMarker)
{
    const int32_t U = 65536;
    Dcb* body = pools_Person(61, 4, 1);
    Dcb* m = pools_Put(PDEF_MARKER, 50, 0, 0, 70 * U, 80 * U, 3 * U);
    // The action looks for this key and not for the marker's id: 77 finds the marker whose id is
    // 50.
    m->class_words_b[0] = 77;
    Run(Act(39, 3, 61, 77));
    EXPECT_EQ(TransportRunCount, 0);
    Run(Act(39, 1, 61, 77));
    // An ASSERT because the lines after it read the first run, which would not exist if the count
    // were 0.
    ASSERT_EQ(TransportRunCount, 1);
    EXPECT_EQ(TransportRuns[0].body, body);
    EXPECT_EQ(TransportRuns[0].state, TRST_FETCH);
    Run(Act(39, 2, 61, 77));
    // A second request for the same body adds another run and does not replace the first.
    ASSERT_EQ(TransportRunCount, 2);
    EXPECT_EQ(TransportRuns[1].state, TRST_INBOUND);
    EXPECT_EQ(TransportRuns[1].marker_x, 70 * U);
    EXPECT_EQ(TransportRuns[1].marker_z, 3 * U);
}

TEST_F(EventActions, TeleportsTakeTheKeyedMarkersPlaceAndMissionValuesAreSet)
{
    const int32_t U = 65536;
    Dcb* a = pools_Person(30, 4, 2);
    Dcb* v = pools_Put(PDEF_VEHICLE, 31, 4, 2, 5 * U);
    Dcb* b = pools_Put(PDEF_BUILDING, 32, 4, 2);
    Dcb* c = pools_Person(40, 5, 2, U);
    Dcb* m = pools_Put(PDEF_MARKER, 50, 0, 0, 70 * U, 80 * U, 3 * U);
    m->class_words_b[0] = 77;
    m->place.yaw = 0x40000000;
    // With no marker to go to, the team stays where it is and is not sent to the origin. The
    // vehicle starts at x = 5 so that such a move would be seen.
    Run(Act(18, 0, 4, 78)); // no marker has that key
    EXPECT_EQ(a->place.x, 0);
    EXPECT_EQ(v->place.x, 5 * U);
    Run(Act(18, 0, 4, 77));
    for (Dcb* o : { a, v, b }) {
        EXPECT_EQ(o->place.x, 70 * U);
        EXPECT_EQ(o->place.y, 80 * U);
        EXPECT_EQ(o->place.z, 3 * U);
        EXPECT_EQ(o->place.yaw, 0x40000000u);
        EXPECT_EQ(o->prev_place.x, 70 * U) << "no move through the world between";
        EXPECT_EQ(o->transform.m[0][3], 70 * U) << "drawn where it now stands";
    }
    EXPECT_EQ(c->place.x, U) << "another team stays";
    Run(Act(26, 0, 41, 77)); // an id found nowhere
    EXPECT_EQ(c->place.x, U);
    Run(Act(26, 0, 40, 77));
    EXPECT_EQ(c->place.x, 70 * U);

    // Mission values 1..4: only-id, preferred-id, only-team, preferred-team.
    Run(Act(43, 0, 30, 11));
    Run(Act(42, 0, 30, 12));
    Run(Act(45, 0, 30, 13));
    Run(Act(44, 0, 30, 14));
    EXPECT_EQ(a->mission_words[0], 11);
    EXPECT_EQ(a->mission_words[1], 12);
    EXPECT_EQ(a->mission_words[2], 13);
    EXPECT_EQ(a->mission_words[3], 14);
    Run(Act(47, 0, 4, 21));
    Run(Act(46, 0, 4, 22));
    Run(Act(49, 0, 4, 23));
    Run(Act(48, 0, 4, 24));
    // Only the person and the vehicle of team 4 are checked for the new values; the building in
    // the same team must keep its zero.
    for (Dcb* o : { a, v }) {
        EXPECT_EQ(o->mission_words[0], 21);
        EXPECT_EQ(o->mission_words[1], 22);
        EXPECT_EQ(o->mission_words[2], 23);
        EXPECT_EQ(o->mission_words[3], 24);
    }
    EXPECT_EQ(b->mission_words[0], 0) << "static objects keep no mission values";
    EXPECT_EQ(c->mission_words[0], 0);
}

TEST_F(EventActions, MarkerEffectsAttachAndLetGo)
{
    Dcb* m = pools_Put(PDEF_MARKER, 2700, 0, 0, 1 << 16);
    m->class_words_b[0] = 12;
    str_Copy(m->class_block.key_text, sizeof m->class_block.key_text, "smoke");
    // The second marker names the same effect but has key 13, so only the key can explain why it
    // gets none.
    Dcb* other = pools_Put(PDEF_MARKER, 2701, 0, 0);
    other->class_words_b[0] = 13;
    str_Copy(other->class_block.key_text, sizeof other->class_block.key_text, "smoke");
    Dcb* unkeyed = pools_Put(PDEF_PERSON, 2702, 0, 0); // a key word, but no keyed marker
    unkeyed->class_words_b[0] = 12;
    partfixture_Add("smoke"); // a definition of that name
    Run(Act(27, 0, 12));
    ASSERT_EQ(part_SpawnCount(), 1);
    EXPECT_STREQ(part_SpawnAt(0)->request.definition, "smoke");
    EXPECT_EQ(part_SpawnAt(0)->request.position.x, 65536);
    // The marker keeps a pointer to its effect. Killing the effect leaves that pointer in place,
    // and part_UpdateAll is what clears it, so code that runs in between still finds it set.
    EffectInstance* fx = m->effect;
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(other->effect, nullptr);
    EXPECT_EQ(unkeyed->effect, nullptr);
    part_KillEffect(fx);
    EXPECT_EQ(m->effect, fx) << "the effect goes at the next update";
    part_UpdateAll();
    EXPECT_EQ(m->effect, nullptr);
}

} // namespace
