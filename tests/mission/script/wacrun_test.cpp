/*
 * Runs small scripts and reads what they leave behind in variables, condition times and system
 * variables. Load compiles the text and runs the first pass at tick 0, so a test sets up the world
 * and globals before it; RunTo then calls wac_Tick, with 64 updates to a pass and a tick. Most
 * scripts count with "inc", so a variable tells how many passes an IF was true in. The later tests
 * place people with AddPerson, and faces with WearFace, to check the values refreshed for scripts.
 */
#include "wacfixture.h"

#include "core/bytes.h"
#include "core/str.h"
#include "render/face.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "world/dcb.h"

#include <fstream>

TEST_F(WacTest, FirstPassRunsAtLoadWithTicksZero)
{
    Load("IF true 1 THEN inc V1 ENDIF");
    EXPECT_EQ(WacTicks, 0);
    EXPECT_EQ(MissionVars[1], 1);
    // A condition time is the tick at which that IF was last true, and -1 means not yet.
    EXPECT_EQ(WacConditionTimes[0], 0);
    EXPECT_EQ(WacConditionTimes[1], -1);
    // 63 updates run no pass; the 64th below does.
    for (int i = 0; i < 63; i++)
        wac_Tick();
    EXPECT_EQ(MissionVars[1], 1);
    wac_Tick();
    EXPECT_EQ(WacTicks, 1);
    EXPECT_EQ(MissionVars[1], 2);
    EXPECT_EQ(WacConditionTimes[0], 1); // the later tick
}

TEST_F(WacTest, ElseBranchRunsWhenTheConditionFails)
{
    // "false 0" is true and takes the THEN branch; "false 1" fails and takes ELSE, which leaves
    // its IF's time at -1.
    Load("IF false 0 THEN inc V1 ELSE inc V2 ENDIF IF false 1 THEN inc V3 ELSE inc V4 ENDIF");
    EXPECT_EQ(MissionVars[1], 1);
    EXPECT_EQ(MissionVars[2], 0);
    EXPECT_EQ(MissionVars[3], 0);
    EXPECT_EQ(MissionVars[4], 1);
    EXPECT_EQ(WacConditionTimes[1], -1);
}

TEST_F(WacTest, CombineModesAndNotFoldIntoTheAccumulator)
{
    // Each rule's expected result by hand: 1&0=0, 0|1=1, 1^1=0, NOT 0 = 1.
    Load("IF true 1 AND true 0 THEN inc V1 ENDIF\r\n"
         "IF true 0 OR true 1 THEN inc V2 ENDIF\r\n"
         "IF true 1 XOR true 1 THEN inc V3 ENDIF\r\n"
         "IF NOT true 0 THEN inc V4 ENDIF\r\n"
         "IF true 1 AND NOT true 0 THEN inc V5 ENDIF");
    EXPECT_EQ(MissionVars[1], 0);
    EXPECT_EQ(MissionVars[2], 1);
    EXPECT_EQ(MissionVars[3], 0);
    EXPECT_EQ(MissionVars[4], 1);
    EXPECT_EQ(MissionVars[5], 1);
}

TEST_F(WacTest, ElapseAndNeverFollowTheConditionTimes)
{
    Load("IF elapse 5 THEN inc V1 ENDIF IF never THEN inc V2 ENDIF");
    // "elapse" counts from the IF's own last true tick, so it fires at 0, 5 and 10. "never" holds
    // only while that time is still -1, hence once.
    EXPECT_EQ(MissionVars[1], 1); // tick 0: never true before
    RunTo(4);
    EXPECT_EQ(MissionVars[1], 1);
    RunTo(5);
    EXPECT_EQ(MissionVars[1], 2);
    RunTo(10);
    EXPECT_EQ(MissionVars[1], 3);
    EXPECT_EQ(MissionVars[2], 1);
}

TEST_F(WacTest, ChainPreviousAndLinkFireInSequence)
{
    // IF 0 fires at tick 2; IF 1 (chain 3) three ticks later, once; IF 2
    // (previous) follows IF 1 in the same pass; IF 3 links back to IF 1 one
    // tick later.
    Load("IF ontick 2 THEN ENDIF\r\n"
         "IF chain 3 THEN inc V1 set V5 ticks ENDIF\r\n"
         "IF previous THEN inc V2 set V6 ticks ENDIF\r\n"
         "IF link -2 1 THEN inc V3 set V7 ticks ENDIF\r\n"
         "IF link 5000 0 THEN inc V4 ENDIF\r\n"
         "IF link -5 0 THEN inc V4 ENDIF");
    // Delays count from the target's time and must match exactly: 2 + 3 = 5 for the chain and 5 +
    // 1 = 6 for the link. By tick 12 a looser test would have fired several times.
    RunTo(12);
    EXPECT_EQ(MissionVars[1], 1);
    EXPECT_EQ(MissionVars[5], 5);
    EXPECT_EQ(MissionVars[2], 1);
    EXPECT_EQ(MissionVars[6], 5); // IF 1 was true earlier in the same pass
    EXPECT_EQ(MissionVars[3], 1);
    EXPECT_EQ(MissionVars[7], 6);
    // Link offsets are relative to the IF they stand in: IF 4 aims at 5004, IF 5 at 0.
    EXPECT_EQ(MissionVars[4], 0); // links outside the table are false
}

TEST_F(WacTest, FirstIfHasNoPreviousAndLinkNeedsATargetAboveZero)
{
    Load("IF previous THEN inc V1 ENDIF\r\n"
         "IF true 1 THEN ENDIF\r\n");
    EXPECT_EQ(MissionVars[1], 0);
    // IF 1 with link -1 targets IF 0, which is refused; chain 0 may fire.
    Load("IF true 1 THEN ENDIF IF link -1 0 THEN inc V1 ENDIF");
    RunTo(3);
    EXPECT_EQ(MissionVars[1], 0);
    Load("IF true 1 THEN ENDIF IF chain 0 THEN inc V1 ENDIF");
    // Delay 0 is met in the same pass, because IF 0 gets its time before IF 1 is tested.
    EXPECT_EQ(MissionVars[1], 1);
}

TEST_F(WacTest, RandomReproducesTheGenerator)
{
    // From 0x12333333: rotate left 9 gives 0x66666624 (positive); r = high
    // word of 0x66240000 x 100, + 1 = 40. Next: 0xCCCC48CC is negative, plus
    // 0x1ABB09 gives 0xCCE703D5; 0x03D50000 x 100 >> 32 = 1, r = 2.
    Load("IF random 100 THEN inc V1 ENDIF IF random 1 THEN inc V2 ENDIF");
    EXPECT_EQ(WacSysVars[WSV_RND], 1); // the last draw was "random 1"
    EXPECT_EQ(MissionVars[2], 1);
    // Load also starts the generator afresh: after one draw the state is the first step again,
    // although the script before it had already drawn twice.
    Load("IF random 100 THEN inc V1 ENDIF set V3 RND");
    EXPECT_EQ(WacRandomState, 0x66666624u);
    EXPECT_EQ(MissionVars[3], 40);
    // A draw of 40 leaves "random 100" false, while "random 1", which can only draw 1, was true.
    EXPECT_EQ(MissionVars[1], 0);
    RunTo(1);
    EXPECT_EQ(WacRandomState, 0xCCE703D5u);
    EXPECT_EQ(MissionVars[3], 2);
    // A range of 0 still gives 1, since 1 is added after the multiplication.
    EXPECT_EQ(wac_Random(0), 1);
}

TEST_F(WacTest, SquadEventsLiveForTheirLifetimeInPasses)
{
    Load("IF squadevent 7 THEN inc V1 set V2 SquadSSN set V3 SquadWho ENDIF");
    EXPECT_EQ(wac_PostSquadEvent(501, 4, 7, 3), 3);
    RunTo(3);
    // The event lasts for three passes and is seen once in each, then is gone by tick 5.
    EXPECT_EQ(MissionVars[1], 3);
    EXPECT_EQ(MissionVars[2], 501);
    EXPECT_EQ(MissionVars[3], 4);
    RunTo(5);
    EXPECT_EQ(MissionVars[1], 3);
}

TEST_F(WacTest, FifthPostReplacesTheFirstSlotWithTheSmallestLifetime)
{
    // The slots fill in order with lifetimes 30, 5, 9 and 5. Slots 1 and 3 tie for the smallest;
    // the first one goes, so id 5 lands in slot 1 and slot 3 keeps id 4.
    Load("");
    wac_PostSquadEvent(1, 0, 11, 30);
    wac_PostSquadEvent(2, 0, 12, 5);
    wac_PostSquadEvent(3, 0, 13, 9);
    wac_PostSquadEvent(4, 0, 14, 5);
    wac_PostSquadEvent(5, 0, 15, 20);
    EXPECT_EQ(WacSquadEvents[1].missionId, 5);
    EXPECT_EQ(WacSquadEvents[3].missionId, 4);
}

TEST_F(WacTest, SquadClearFreesTheLastMatchedSlot)
{
    Load("");
    // Load drops events posted before it. Had this one lived on, its pass would have counted it
    // and V1 would end at 2.
    wac_PostSquadEvent(1, 0, 7, 30);
    Load("IF squadevent 7 THEN inc V1 squadclear ENDIF");
    wac_PostSquadEvent(1, 0, 7, 30);
    // Without "squadclear" the second event would be counted in three passes.
    RunTo(3);
    EXPECT_EQ(MissionVars[1], 1);
}

TEST_F(WacTest, RestartKeepsGameVariablesAndANewMissionClearsThem)
{
    const char* text = "IF never THEN inc G5 inc V5 ENDIF";
    Load(text);
    EXPECT_EQ(GameVars[5], 1);
    // With end code 8 Load keeps GameVars; with 0 it clears them. Mission variables and condition
    // times start afresh both times, so "never" fires on each Load and V5 stays at 1.
    MissionEndCode = 8;
    Load(text);
    EXPECT_EQ(GameVars[5], 2);
    EXPECT_EQ(MissionVars[5], 1);
    MissionEndCode = 0;
    Load(text);
    EXPECT_EQ(GameVars[5], 1);
}

TEST_F(WacTest, SaveThenRestoreGivesTheSameState)
{
    // By tick 5 the first IF was true at 0, 2 and 4, so V1 is 3 and its time is 4.
    Load("IF elapse 2 THEN inc V1 inc G2 ENDIF IF random 6 THEN ENDIF");
    wac_PostSquadEvent(9, 2, 3, 30);
    RunTo(5);
    WacBlockFire[4] = 1;
    std::vector<uint8_t> saved(WAC_STATE_BYTES);
    wac_SaveState(saved.data());
    // Fields at their offsets, little-endian.
    EXPECT_EQ(saved[4], MissionVars[1]);
    // Game variables start at byte 1024, behind the mission variables; at four bytes each, G2 is 8
    // bytes in.
    EXPECT_EQ(saved[1024 + 8], GameVars[2]);
    EXPECT_EQ(saved[2048], 4); // IF 0 last true at tick 4
    EXPECT_EQ(le_U32(&saved[6144]), WacRandomState);
    EXPECT_EQ(saved[6188 + 16], 1);
    EXPECT_EQ(saved[6228], 3);
    EXPECT_EQ(saved[6244], 9);
    EXPECT_EQ(saved[6260], 2);
    // Five passes have used up 5 of the event's 30.
    EXPECT_EQ(le_I32(&saved[6276]), 25);
    EXPECT_EQ(le_I32(&saved[6292]), 5 * 64);
    EXPECT_EQ(le_I32(&saved[6296]), 5);
    // Moves the live state away from the saved one, so the second save can match only if the
    // restore put everything back.
    RunTo(9);
    wac_RestoreState(saved.data());
    std::vector<uint8_t> again(WAC_STATE_BYTES);
    wac_SaveState(again.data());
    EXPECT_EQ(again, saved);
    EXPECT_EQ(WacTicks, 5);
    // The last true tick, 4, came back too, so "elapse 2" fires at tick 6 and makes V1 4.
    RunTo(6); // and it runs on from there
    EXPECT_EQ(MissionVars[1], 4);
}

TEST_F(WacTest, APassStopsAtJumpsThatDoNotGoForwardAndAtBrokenCalls)
{
    Load("inc V1");
    struct Case
    {
        std::vector<uint32_t> code;
        int32_t v1;
    };
    // 0x00018015 is "inc" with one argument. In the first row the jump at word 2 goes back to word
    // 0: following it would loop forever, so the pass ends there with V1 at 1 and the second "inc"
    // is not reached.
    const Case cases[] = {
        { { 0x00018015u, Arg(WACARG_V, 1), 0x45000000u, 0x00018015u, Arg(WACARG_V, 1) }, 1 }, // jump back
        { { 0x00018015u, Arg(WACARG_V, 1), 0x45000002u }, 1 }, // jump to itself
        { { 0x00078015u, Arg(WACARG_V, 1) }, 0 }, // seven arguments
        { { 0x00018015u }, 0 }, // arguments run into the end mark
        { { 0x00017FFFu, Arg(WACARG_V, 1) }, 0 }, // row outside the table
        { { 0x00018015u, Arg(WACARG_V, 999) }, 0 }, // slot outside its table
        { { 0x00018015u, Arg(0x7F, 1) }, 0 },
    };
    for (const Case& c : cases) {
        // Written straight over the code, past the reader's checks, so wac_Run has to stop by
        // itself. wac_CheckCode must refuse the same words.
        std::copy(c.code.begin(), c.code.end(), WacCode);
        wac_FinishCode((int32_t)c.code.size());
        MissionVars[1] = 0;
        wac_Run(0);
        EXPECT_EQ(MissionVars[1], c.v1);
        char why[96];
        EXPECT_EQ(wac_CheckCode(WacCode, WacCodeLength, why, sizeof why), -1);
    }
}

// ---- system variables ----

// A person at (x, y, z) whole units of team id % 64 with 80 of its 100 hit
// points, animation state 40 + id and a definition of its own whose
// "sqb_rate" word is rate (0: not a person the scan looks at). The player
// when flags has the player-body flag.
static Dcb* AddPerson(int32_t id, int32_t x, int32_t y, int32_t z, int8_t side, uint32_t flags, int32_t rate)
{
    // Each rate its own definition; the definitions made first stay put.
    int32_t def = PDEF_PERSON;
    if (rate != 0) {
        def = -1;
        // Reuses a definition already made for this rate. The search starts behind the fixture's
        // own definitions, which must not change.
        for (int32_t i = PDEF_COUNT; i < ItemDefCount; i++)
            if (ItemDefs[i].class_params[0] == rate) def = i;
        if (def < 0) {
            if (!item_NewDef()) return nullptr;
            def = ItemDefCount - 1;
            ItemDefs[def] = ItemDefs[PDEF_PERSON];
            ItemDefs[def].class_params[0] = rate;
            // The array may have moved: the placed objects follow it.
            for (int32_t i = 0; i < DCB_TOTAL; i++)
                if (OItems[i].type_index) OItems[i].def = &ItemDefs[OItems[i].type_index];
        }
    }
    Dcb* o = pools_Put(PDEF_PERSON, id, id % 64, side, x << 16, y << 16, z << 16);
    // Both must name the same definition: when a later call grows the array, the loop above sets
    // def again from type_index.
    o->type_index = def;
    o->def = &ItemDefs[def];
    o->hit_points = 80;
    o->flags |= flags;
    o->person.current_anim = 40 + id;
    if (flags & DCB_PLAYER_BODY) LocalPlayer.object = o;
    return o;
}

TEST_F(WacTest, RefreshFindsNearestDeadAndHostileWithinTheFogRange)
{
    EnvSettings.fogDistance = 100 << 16;
    AddPerson(1, 0, 0, 0, 1, DCB_PLAYER_BODY, 1);
    AddPerson(2, 5, 0, 0, 2, 0, 0); // unrated: ignored
    AddPerson(3, 30, 40, 0, 2, 0, 9); // hostile: 40 + 30 x 11/32 = 50.3 units
    AddPerson(4, 10, 0, 0, 1, DCB_NOT_ALIVE, 8); // dead, nearest
    AddPerson(5, 20, 0, 0, 1, 0, 7); // friendly
    AddPerson(6, 150, 1, 0, 2, 0, 7); // outside the square of side R
    // Stands on the player's own spot and has a nonzero rate word, so it would be the nearest if
    // vehicles counted.
    Dcb* moving = pools_Put(PDEF_VEHICLE, 7, 7, 1); // not a person
    moving->def->class_params[0] = 6;
    // The refresh is part of the pass that Load runs.
    Load("");
    const int32_t* sv = WacSysVars;
    // The nearest person may be dead: id 4 at 10 units beats the friendly one at 20. The nearest
    // hostile is found separately, and its distance of 50.3 is cut to 50.
    EXPECT_EQ(sv[WSV_NEARSSN], 4);
    EXPECT_EQ(sv[WSV_NEARDIST], 10);
    EXPECT_EQ(sv[WSV_NEARTYPE], 8);
    EXPECT_EQ(sv[WSV_NEARMOVE], 44);
    EXPECT_EQ(sv[WSV_NEARFACE], -1);
    EXPECT_EQ(sv[WSV_DEADSSN], 4);
    EXPECT_EQ(sv[WSV_DEADDIST], 10);
    EXPECT_EQ(sv[WSV_BADSSN], 3);
    EXPECT_EQ(sv[WSV_BADDIST], 50);
    EXPECT_EQ(sv[WSV_BADTYPE], 9);
    EXPECT_EQ(sv[WSV_BADGROUP], 3);
    EXPECT_EQ(sv[WSV_SSN], 1);
    EXPECT_EQ(sv[WSV_HEALTH], 80);
    EXPECT_EQ(sv[WSV_TICKS], 0);
}

TEST_F(WacTest, RefreshWithNoOneNearGivesTwiceTheFogRange)
{
    EnvSettings.fogDistance = 100 << 16;
    AddPerson(1, 0, 0, 0, 1, DCB_PLAYER_BODY, 1);
    // One unit beyond the range of 100, so nobody is found: ids read 0 and distances 2 x 100 =
    // 200.
    AddPerson(2, 101, 0, 0, 2, 0, 7);
    MissionOutcome = 2;
    Load("");
    EXPECT_EQ(WacSysVars[WSV_NEARDIST], 200);
    EXPECT_EQ(WacSysVars[WSV_DEADDIST], 200);
    EXPECT_EQ(WacSysVars[WSV_BADDIST], 200);
    EXPECT_EQ(WacSysVars[WSV_NEARSSN], 0);
    EXPECT_EQ(WacSysVars[WSV_GAMEOVER], 1);
    EXPECT_EQ(WacSysVars[WSV_LOSE], 1);
    EXPECT_EQ(WacSysVars[WSV_WIN], 0);
}

TEST_F(WacTest, RefreshReadsTheNearestPersonsAiValues)
{
    EnvSettings.fogDistance = 100 << 16;
    AddPerson(1, 0, 0, 0, 1, DCB_PLAYER_BODY, 1);
    Dcb* n = AddPerson(2, 3, 4, 0, 2, 0, 7);
    ItemAiData* ai = dcb_AllocAiData(n);
    ASSERT_NE(ai, nullptr);
    // Fixed point here, whole units in the variables: 60 << 16 reads as 60.
    ai->distance[0] = 60 << 16;
    ai->distance[1] = 50 << 16;
    ai->distance[2] = 5 << 16;
    // The three bits set here show up as the blind, guard and flying values; the coward value
    // reads a bit left clear.
    ai->options = (1u << 0) | (1u << 1) | (1u << 18);
    ai->path_group = 3;
    ai->path_start = 2;
    // The target is read back as its mission id, 1 for the player.
    ai->target = LocalPlayer.object;
    n->person.engagement_mode = 3;
    n->person.fire_request = 1;
    Load("");
    const int32_t* sv = WacSysVars;
    EXPECT_EQ(sv[WSV_NEARATMAX], 60);
    EXPECT_EQ(sv[WSV_NEAREDMAX], 50);
    EXPECT_EQ(sv[WSV_NEAREDMIN], 5);
    EXPECT_EQ(sv[WSV_NEARBLIND], 1);
    EXPECT_EQ(sv[WSV_NEARGUARD], 1);
    EXPECT_EQ(sv[WSV_NEARFLYING], 1);
    EXPECT_EQ(sv[WSV_NEARCOWARD], 0);
    EXPECT_EQ(sv[WSV_NEARWP], 3);
    EXPECT_EQ(sv[WSV_NEARSUBWP], 2);
    EXPECT_EQ(sv[WSV_NEARTEAM], 2);
    EXPECT_EQ(sv[WSV_NEARTSSN], 1);
    EXPECT_EQ(sv[WSV_NEARFACE], -1); // a person without a face
    EXPECT_EQ(sv[WSV_NEARMODE], 3);
    EXPECT_EQ(sv[WSV_NEARFIRE], 1);
    EXPECT_EQ(sv[WSV_NEARDIST], 5); // 4 + 3 x 11/32
}

TEST_F(WacTest, WithoutAPlayerThePlayerValuesAndSeatbeltAreZero)
{
    const char* text = "IF eq seatbelt 1 THEN inc V1 ENDIF set seatbelt 1";
    Load(text);
    RunTo(2);
    EXPECT_EQ(MissionVars[1], 0); // every refresh clears it again
    AddPerson(1, 0, 0, 0, 1, DCB_PLAYER_BODY, 1);
    Load(text);
    RunTo(2);
    // The pass in Load tests "seatbelt" before the script sets it, so only ticks 1 and 2 count.
    EXPECT_EQ(MissionVars[1], 2);
}

TEST_F(WacTest, MoveFaceTableMapsAnimationStatesToExpressions)
{
    Load("");
    struct Case
    {
        int state;
        int expression;
    };
    // One state for each expression from 1 to 8, then three states that map to 0.
    const Case cases[] = { { 1, 1 }, { 108, 2 }, { 117, 3 }, { 99, 4 }, { 114, 5 }, { 3, 6 }, { 118, 7 },
        { 85, 8 }, { 0, 0 }, { 4, 0 }, { 255, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(MoveFaceTable[c.state], c.expression) << c.state;
}

TEST_F(WacTest, LoadReadsTheMissionsScriptBesideItsFile)
{
    filestest_Setup();
    std::string dir = filestest_Dir("wacload");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // wac_Load reads it.
    std::ofstream(dir + "/m07.wac", std::ios::binary) << "IF never THEN set V4 7 ENDIF";
    // Only the path matters: the script is looked for under the same name with its own extension,
    // and the .bms file is not created.
    str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/m07.bms").c_str());
    ASSERT_EQ(wac_Load(), 0);
    EXPECT_EQ(MissionVars[4], 7);
    EXPECT_EQ(WacCode[WacCodeLength - 1], WAC_END_MARK);
    // Without a script the code area holds only the end mark.
    str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/m08.bms").c_str());
    // A mission without a script is no error; the variables are still cleared.
    ASSERT_EQ(wac_Load(), 0);
    EXPECT_EQ(MissionVars[4], 0);
    EXPECT_EQ(WacCodeLength, 1);
    // The fixture does not reset this name, so it would carry over to the next test.
    MissionFileName[0] = 0;
}

TEST_F(WacTest, CountersWrapAfterAYearOfUpdates)
{
    Load("inc V1");
    WacUpdateCounter = INT32_MAX; // the next update is 2^31, a multiple of 64
    WacTicks = INT32_MAX;
    // Called directly because RunTo compares ticks and could not stop at a wrapped count. V1 goes
    // from 1 at Load to 2, so the pass at the wrap was not lost.
    wac_Tick();
    EXPECT_EQ(WacTicks, INT32_MIN);
    EXPECT_EQ(MissionVars[1], 2);
}

TEST_F(WacTest, HealthIsThePlayersBodysNoneOnceDead)
{
    Dcb* body = pools_Player(77);
    body->hit_points = 64;
    const char* text = "IF gt health 0 THEN set V1 health ENDIF IF le health 0 THEN set V2 1 ENDIF";
    Load(text);
    EXPECT_EQ(MissionVars[1], 64);
    EXPECT_EQ(MissionVars[2], 0);
    EXPECT_EQ(WacSysVars[WSV_SSN], 77);
    // The body still has 64 hit points; the flag alone makes "health" read as none.
    body->flags |= DCB_NOT_ALIVE;
    Load(text);
    EXPECT_EQ(MissionVars[2], 1);
    // The flag is taken off again so that the negative hit points are tested by themselves.
    body->flags &= ~DCB_NOT_ALIVE;
    body->hit_points = -5;
    MissionVars[2] = 0;
    Load(text);
    EXPECT_EQ(MissionVars[2], 1);
}

// Face instance i worn by the person; the instance table is the renderer's.
static FaceInstance* WearFace(Dcb* o, int32_t i, int32_t next)
{
    FaceInstance& f = FaceInstances[i];
    f = FaceInstance {};
    f.object = o;
    // -1 stands for no pending expression, so any other value later comes from a face action.
    f.pending = -1;
    f.defaultExpression = -1;
    f.next = next;
    // The top bit goes with the instance's index in the low bits: instance 2 gives 0x8002.
    o->face = (uint16_t)(0x8000 | i);
    return &f;
}

class WacFaceTest : public WacTest
{
protected:
    // FaceInstances outlives the test and its entries point at pool objects, so the three used
    // here are reset before the base class ends the pools.
    void TearDown() override
    {
        for (int32_t i = 0; i < 3; i++)
            FaceInstances[i] = FaceInstance { 0, 0, 0, nullptr, 0, 0, 0, nullptr, 0, 0, 0.0f, -1, 0, -1, {}, {}, {}, 0 };
        WacTest::TearDown();
    }
};

TEST_F(WacFaceTest, FaceActionsSetThePendingExpressionAndTheVariablesReadTheNextOne)
{
    EnvSettings.fogDistance = 100 << 16;
    Dcb* me = AddPerson(1, 0, 0, 0, 1, DCB_PLAYER_BODY, 1);
    Dcb* near = AddPerson(30, 3, 0, 0, 2, 0, 1);
    Dcb* far = AddPerson(31, 20, 0, 0, 2, 0, 1);
    Dcb* bare = AddPerson(32, 30, 0, 0, 2, 0, 1); // wears no face
    // AddPerson returns null when no definition can be made, and WearFace would write through it.
    ASSERT_TRUE(me && near && far && bare);
    FaceInstance* mine = WearFace(me, 0, 3);
    FaceInstance* nears = WearFace(near, 1, 2);
    FaceInstance* fars = WearFace(far, 2, 0);
    // 1 HAPPY, 5 SURPRISE, 6 in turn; 9 is no expression and changes nothing.
    Load("IF never THEN face 1 nearface 5 ssnface 31 6 ssnface 31 9"
         " ssnface 32 4 set V1 result ssnface 33 4 set V2 result ENDIF");
    EXPECT_EQ(mine->pending, 1);
    EXPECT_EQ(mine->repeats, 80);
    EXPECT_EQ(nears->pending, 5) << "the nearest person";
    EXPECT_EQ(nears->repeats, 80);
    EXPECT_EQ(fars->pending, 6) << "by id; the number 9 refused";
    EXPECT_EQ(MissionVars[1], 0) << "a person without a face: nothing, result 0";
    EXPECT_EQ(MissionVars[2], 1) << "nobody has id 33";
    // The variables: the expression each face turns to next.
    const int32_t* sv = WacSysVars;
    // These are the "next" values given to WearFace, 3 and 2, not the pending 1 and 5 the actions
    // have just set.
    EXPECT_EQ(sv[WSV_FACE], 3);
    EXPECT_EQ(sv[WSV_NEARFACE], 2);
}
