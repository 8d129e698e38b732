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
#include "terrain/light.h"
#include "terrain/particles/particle.h"

namespace {

class EventActions : public MissionTest
{
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        MissionScorePoints = 0;
    }
    void Run(const EventAction& a) { event_RunAction(&a); }
    std::string Log() { return svclog_Text(); }
};

TEST_F(EventActions, WinObjectiveCountsOnce)
{
    MissionHeaderBytes[MHDR_POINTS + 2] = 5;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 2] = 7;
    MissionHeaderBytes[MHDR_WIN_END_MASK] = 0x02; // objective 2 decides the end-game page
    int32_t messages = console_MessageCount();
    Run(Act(14, 0, 2));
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
    Run(Act(14, 0, 1));
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEndGameText"), 1);
    EXPECT_EQ(svclog_CountPrefix("score_AddObjectivePoints 1 0"), 1);
}

TEST_F(EventActions, LoseConditionMayBeRaisedAgain)
{
    MissionHeaderBytes[MHDR_LOSE_END_MASK] = 0x01;
    Run(Act(15, 0, 1));
    Run(Act(15, 0, 1));
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEpilogueText"), 2);
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEndGameText 0"), 2);
    MissionOver = 1;
    Run(Act(15, 0, 3));
    EXPECT_EQ(svclog_CountPrefix("ovr_SetEpilogueText"), 2);
    uint32_t win = 0, lose = 0;
    event_GetObjectiveMasks(&win, &lose);
    EXPECT_EQ(lose, 0x0Au);
}

TEST_F(EventActions, DirectivesSetAndClearTheirBits)
{
    StandInObject player = Person(1, 1, 1);
    player.flags = DCBF_PLAYER;
    player.x = 3 << 16;
    world_StandInAdd(&player);
    int32_t messages = console_MessageCount();
    Run(Act(35, 0, 4, 1));
    uint32_t win = 0, lose = 0;
    event_GetDirectiveMasks(&win, &lose);
    EXPECT_EQ(win, 0x10u);
    EXPECT_EQ(svclog_CountPrefix("ovr_ShowDirective 4 1"), 1);
    ASSERT_EQ(snd_RecordCountName("newobjective"), 1);
    EXPECT_EQ(snd_Record(snd_RecordCount() - 1)->position.x, 196608);
    EXPECT_GT(console_MessageCount(), messages);

    svclog_Clear();
    snd_ClearRecord();

    messages = console_MessageCount();
    Run(Act(35, 0, 4, 0));
    event_GetDirectiveMasks(&win, &lose);
    EXPECT_EQ(win, 0u);
    EXPECT_EQ(svclog_Count(), 0);
    EXPECT_EQ(console_MessageCount(), messages);

    Run(Act(36, 0, 2, 1));
    event_GetDirectiveMasks(&win, &lose);
    EXPECT_EQ(lose, 4u);
    EXPECT_EQ(svclog_CountPrefix("ovr_ShowDirective 2 0"), 1);
    EXPECT_EQ(snd_RecordCount(), 0); // lose directives play no sound
}

TEST_F(EventActions, ObjectiveTextsComeFromTheirMessageNumbers)
{
    std::vector<uint8_t> table;
    SetMissionStrings("[WinConditions]\r\nSTRWINMSG007=Bridge taken.\r\nSTRWINDIRECTIVE003=Take the "
                      "bridge.\r\nSTRWINDIRECTIVE004=x\r\n[LoseConditions]\r\nSTRLOSEMSG004=Convoy lost.\r\n"
                      "STRLOSEDIRECTIVE000=Keep the convoy.\r\n",
        &table);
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
    Run(Act(35, 0, 1, 1));
    EXPECT_STREQ(console_LastMessage(), "Take the bridge.");
    Run(Act(36, 0, 6, 1));
    EXPECT_STREQ(console_LastMessage(), "Keep the convoy.");
    // A directive text shorter than two characters is not shown.
    int32_t messages = console_MessageCount();
    Run(Act(35, 0, 5, 1));
    EXPECT_EQ(console_MessageCount(), messages + 1); // only the new-objective line
}

TEST_F(EventActions, MissionVariables)
{
    struct Case
    {
        int32_t kind, a2, start, expect;
    } cases[] = { { 1, 42, 7, 42 }, { 2, 5, 7, 12 }, { 3, 5, 7, 2 }, { 4, 99, 7, 8 }, { 5, 99, 7, 6 },
        { 6, 99, 7, 7 }, { 2, 1, INT32_MAX, INT32_MIN } };
    for (const Case& c : cases) {
        MissionVars[255] = c.start;
        Run(Act(5, c.kind, 255, c.a2));
        EXPECT_EQ(MissionVars[255], c.expect) << "kind " << c.kind;
    }
    // Indices outside V0..V255 change nothing.
    int32_t before[MISSION_VARS];
    memcpy(before, MissionVars, sizeof before);
    Run(Act(5, 1, 256, 1));
    Run(Act(5, 1, -1, 1));
    EXPECT_EQ(memcmp(before, MissionVars, sizeof before), 0);
}

TEST_F(EventActions, TrainSpeedOfTeamsInRangeOnly)
{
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
    EXPECT_EQ(world_KmhToSpeed(-1 & 0x1FFFFF), world_KmhToSpeed(-1));
}

TEST_F(EventActions, GroupPathClearTouchesOnlyItsGroup)
{
    for (int g = 0; g < FACT_GROUPS; g++)
        for (int p = 0; p < FACT_PATH_GROUPS; p++)
            event_SetGroupClassFact(g, p, (g + p) % 32);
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
    Run(Act(32, 0, 64)); // no such group
    Run(Act(33, 0, 128));
}

TEST_F(EventActions, AreaSettingsPickPeopleOfTheSideInTheBox)
{
    const MissionArea area = Area(8, 0, 10 << 16, 20 << 16, 30 << 16);
    world_SetAreas(&area, 1);
    StandInObject in = Person(41, 2, 2), out = Person(42, 2, 2), friendly = Person(43, 2, 1);
    in.x = 5 << 16;
    in.y = 25 << 16;
    out.x = 25 << 16;
    out.y = 5 << 16;
    friendly.x = 5 << 16;
    friendly.y = 25 << 16;
    world_StandInAdd(&in);
    world_StandInAdd(&out);
    world_StandInAdd(&friendly);
    ASSERT_EQ(
        LoadEvents({ Ev(0, 0, 0, 0, 3) }, {}, { Act(12, 9, 8, 3), Act(13, 10, 8, 4), Act(12, 0, 8, 1) }), 0);
    event_Step(&EventTable[0]);
    EXPECT_EQ(Log(), "dcb_ApplyAiSetting 41 9 3\ndcb_ApplyAiSetting 43 10 4\n");
}

TEST_F(EventActions, DialogOnlyWithAPlayerAndAfterTheEndOnlyWhenAsked)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    const DlgSourceLine line = { "v1", "l_1", 0, 0, { 0, 0, 0 } };
    const DlgSourceDialog d[] = { { "dlg007", &line, 1 } };
    ASSERT_EQ(dlg_WriteFile(&b, d, 1, 0), 0);
    ASSERT_EQ(dlg_LoadBytes(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)), 1);
    bytebuf_Release(&b);
    Run(Act(7, 0, 0));
    EXPECT_EQ(DlgMgr.activeCount, 0);
    MissionOver = 1;
    Run(Act(7, 0, 7, 0));
    EXPECT_EQ(DlgMgr.activeCount, 0);
    Run(Act(7, 0, 7, 1));
    EXPECT_EQ(DlgMgr.activeCount, 1);
    EXPECT_EQ(dlg_IsActive(7), 1);
    dlg_ResetActive();
    MissionOver = 0;
    ServerHasPlayer = 0; // a dedicated server has no local player
    Run(Act(7, 0, 7, 1));
    EXPECT_EQ(DlgMgr.activeCount, 0);
}

TEST_F(EventActions, EndingAndRearming)
{
    ASSERT_EQ(LoadEvents({ Ev(0, 0, 0, 0, 1), Ev(0, 0, 0, 0, 0) }, {}, { Count(0) }), 0);
    event_Step(&EventTable[0]);
    EXPECT_EQ(EventTable[0].fired, 1);
    Run(Act(34, 0, 0));
    EXPECT_EQ(EventTable[0].fired, 0);
    event_Step(&EventTable[0]);
    EXPECT_EQ(MissionVars[0], 2);
    Run(Act(34, 0, 2)); // no such event
    Run(Act(34, 0, -1));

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
    Run(Act(28, 39, 0));
    EXPECT_EQ(EventState.squadCommandsDisabled, 1);
    Run(Act(28, 39, 5));
    EXPECT_EQ(EventState.squadCommandsDisabled, 0);
    Run(Act(28, 37, 6, 2));
    EXPECT_EQ(HudElementModes[6], 2);
    Run(Act(40, 0, 0));
    EXPECT_EQ(HudDisplaySwitch, 0);
    Run(Act(38, 0, 2, 9));
    EXPECT_EQ(LightSwitches[2], 0x10000) << "on is 1.0 in 16.16";
    Run(Act(38, 0, 2, 0));
    EXPECT_EQ(LightSwitches[2], 0);
}

TEST_F(EventActions, TeamStatesFollowAiSettings)
{
    Run(Act(3, 5, 7, 1));
    EXPECT_EQ(TeamRecords[7].state, 2);
    Run(Act(3, 22, 7, 1));
    EXPECT_EQ(TeamRecords[7].state, 1);
    Run(Act(3, 6, 7, 1));
    EXPECT_EQ(TeamRecords[7].state, 0);
    Run(Act(3, 0, 7, 1)); // kind 0 and team 0 do nothing
    Run(Act(3, 5, 0, 1));
    EXPECT_EQ(TeamRecords[0].state, 0);
    EXPECT_EQ(svclog_CountPrefix("dcb_ApplyAiSettingToTeam 7"), 3);
    EXPECT_EQ(svclog_Count(), 3);
}

TEST_F(EventActions, PersonSettingsAlertAllButThePlayer)
{
    StandInObject guard = Person(20, 3), player = Person(21, 1, 1);
    player.flags = DCBF_PLAYER;
    int32_t g = world_StandInAdd(&guard);
    int32_t p = world_StandInAdd(&player);
    Run(Act(21, 22, 20, 1));
    EXPECT_EQ(world_StandIn(g)->alertLevel, 1);
    EXPECT_EQ(world_StandIn(g)->cautiousTimer, 3720);
    Run(Act(21, 5, 21, 1));
    EXPECT_EQ(world_StandIn(p)->alertLevel, 0);
    EXPECT_EQ(svclog_CountPrefix("dcb_ApplyAiSetting 21 5 1"), 1);
}

TEST_F(EventActions, WorldServicesGetTheirArguments)
{
    StandInObject door = Person(60, 9), gunner = Person(61, 9);
    door.pool = WPOOL_STATIC;
    door.door = 1;
    world_StandInAdd(&door);
    world_StandInAdd(&gunner);
    struct Case
    {
        EventAction a;
        const char* log;
    } cases[] = {
        { Act(1, 0, 4, 2, -1), "dcb_TeamFollowPath 4 2 -1\n" },
        { Act(2, 0, 4), "dcb_KillTeam 4\n" },
        { Act(4, 0, 4), "dcb_RemoveTeam 4\n" },
        { Act(6, 0, 3), "" }, // no text in the mission's table
        { Act(16, 0, 4, 2), "dcb_SetTeamSide 4 2\n" },
        { Act(17, 0, 4, 5), "dcb_ChangeTeam 4 5\n" },
        { Act(18, 0, 4, 77), "dcb_TeleportTeamToMarker 4 77\n" },
        { Act(19, 0, 30, 2, 5), "dcb_FollowPathById 30 2 5\n" },
        { Act(20, 0, 30), "dcb_KillById 30\n" },
        { Act(22, 0, 30), "dcb_RemoveById 30\n" },
        { Act(23, 0, 30, 60), "dcb_SetSpeedById 30 1092266\n" },
        { Act(24, 0, 30, 1), "dcb_SetSideById 30 1\n" },
        { Act(25, 0, 30, 6), "dcb_SetTeamById 30 6\n" },
        { Act(26, 0, 30, 77), "dcb_TeleportToMarker 30 77\n" },
        { Act(30, 0, 9), "objclass_DoorEvent 60 7\n" },
        { Act(31, 0, 9), "objclass_DoorEvent 60 8\n" },
        { Act(37, 0, 61), "objclass_MountNearestGun 61\n" },
        { Act(39, 1, 61, 77), "aihelo_StartTransport 61 77\n" },
        { Act(39, 2, 61, 77), "aihelo_StartTransportB 61 77\n" },
        { Act(39, 3, 61, 77), "" },
        { Act(42, 0, 30, 31), "dcb_SetPreferredIdById 30 31\n" },
        { Act(43, 0, 30, 31), "dcb_SetOnlyIdById 30 31\n" },
        { Act(44, 0, 30, 5), "dcb_SetPreferredTeamById 30 5\n" },
        { Act(45, 0, 30, 5), "dcb_SetOnlyTeamById 30 5\n" },
        { Act(46, 0, 4, 31), "dcb_SetTeamPreferredId 4 31\n" },
        { Act(47, 0, 4, 31), "dcb_SetTeamOnlyId 4 31\n" },
        { Act(48, 0, 4, 5), "dcb_SetTeamPreferredTeam 4 5\n" },
        { Act(49, 0, 4, 5), "dcb_SetTeamOnlyTeam 4 5\n" },
        // A null id or team does nothing; so do disabled and unknown types.
        { Act(20, 0, 0), "" },
        { Act(46, 0, 0, 31), "" },
        { Act(0, 0, 4), "" },
        { Act(29, 0, 4), "" },
        { Act(41, 0, 4), "" },
        { Act(50, 0, 4), "" },
    };
    for (const Case& c : cases) {
        svclog_Clear();
        snd_ClearRecord();
        Run(c.a);
        EXPECT_EQ(Log(), c.log) << "type " << c.a.type;
    }
}

TEST_F(EventActions, MarkerEffectsAttachAndLetGo)
{
    StandInObject m {};
    m.pool = WPOOL_MARKERS;
    m.itemId = ITEM_KEYED_MARKER;
    m.key = 12;
    m.x = 1 << 16;
    str_Copy(m.effectName, sizeof m.effectName, "smoke");
    StandInObject other = m;
    other.key = 13;
    int32_t a = world_StandInAdd(&m);
    int32_t b = world_StandInAdd(&other);
    Run(Act(27, 0, 12));
    EXPECT_EQ(Log(), "part_SpawnEffect smoke 65536 0 0\n");
    EffectInstance* fx = (EffectInstance*)world_StandIn(a)->attachedEffect;
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(world_StandIn(b)->attachedEffect, nullptr);
    part_KillStandInEffect(fx);
    EXPECT_EQ(world_StandIn(a)->attachedEffect, nullptr);
}

} // namespace
