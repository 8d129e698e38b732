// The campaign list file and the mission list's lock states: what the
// reader takes from a list, the file it writes, and which missions a pilot
// may play.
#include "frontend/mislist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/profile.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Parses plain list text (CR LF line ends, as the game's files have them).
int32_t ParsePlain(std::string text, MisListFile* out)
{
    text.push_back(0);
    return mislist_ParseText(text.data(), text.size() - 1, 0, out);
}

MisListEntry Record(const char* name, int32_t campaign, int32_t mission, uint32_t flags = 0)
{
    MisListEntry r = {};
    str_Copy(r.fileName, sizeof r.fileName, name);
    r.campaign = campaign;
    r.mission = mission;
    r.flags = flags;
    return r;
}

// A pilot's mission record: campaign, mission, plays, failures.
void Played(PilotProfile* p, int32_t slot, int campaign, int mission, int plays, int failures)
{
    MissionRecord& m = p->missions[slot];
    m.bytes[0] = (uint8_t)campaign;
    m.bytes[1] = (uint8_t)mission;
    m.bytes[2] = (uint8_t)plays;
    m.bytes[3] = (uint8_t)failures;
}

// The front end's text table with the unlock name in its "Menu" section while
// the object lives.
struct UnlockText
{
    UnlockText()
    {
        filestest_Setup();
        Frontend.strings = filestest_CompileStrings(
            filestest_Dir("unlock"), "menu", "[Menu]\r\nLU_BRMSHGMDRC=Open Sesame\r\n");
        EXPECT_NE(Frontend.strings, nullptr);
    }
    ~UnlockText()
    {
        if (Frontend.strings) mem_Free(Frontend.strings);
        Frontend.strings = nullptr;
    }
};

class MisListTest : public ::testing::Test
{
protected:
    MisListFile list = {};
    PilotProfile pilot = {};
};

TEST_F(MisListTest, ReadsBlocksWithTheirKeywordsInAnyCase)
{
    const char* text = "; the first campaign\r\n"
                       "FILENAME stray.bms\r\n" // outside a block: ignored
                       "begin mission\r\n"
                       "  filename c1m1.bms // the range\r\n"
                       "Campaign 1\r\n"
                       "MISSION\t2\r\n"
                       "FLAGS checkpoint,PLAY_BINK ALWAYS_AVAILABLE NOSUCHWORD\r\n"
                       "PARAM1 intro.bik\r\n"
                       "COLOUR red\r\n" // unknown keyword: ignored
                       "END\r\n"
                       "BEGIN MISSION\r\n"
                       "FILENAME \"last one.bms\"\r\n"
                       "FLAGS FINAL_CAMP INSTANT_ACTION\r\n"
                       "END\r\n"
                       "BEGIN MISSION\r\n"
                       "FILENAME never_closed.bms\r\n";
    ASSERT_EQ(ParsePlain(text, &list), 2);
    EXPECT_STREQ(list.records[0].fileName, "c1m1.bms");
    EXPECT_EQ(list.records[0].campaign, 1);
    EXPECT_EQ(list.records[0].mission, 2);
    EXPECT_EQ(list.records[0].flags, 0x20u | 0x40u | 0x10u);
    EXPECT_STREQ(list.records[0].movie, "intro.bik");
    EXPECT_STREQ(list.records[1].fileName, "last one.bms");
    // FINAL_CAMP is both the final mission and the final campaign.
    EXPECT_EQ(list.records[1].flags, 4u | 8u | 1u);
}

TEST_F(MisListTest, KeepsAtMost128RecordsAndCutsLongNames)
{
    std::string text;
    for (int i = 0; i < 130; i++)
        text += "BEGIN MISSION\r\nFILENAME m" + std::to_string(i) + ".bms\r\nEND\r\n";
    text += "BEGIN MISSION\r\nFILENAME " + std::string(40, 'x') + "\r\nPARAM1 " + std::string(300, 'y')
        + "\r\nEND\r\n";
    ASSERT_EQ(ParsePlain(text, &list), 128);
    EXPECT_STREQ(list.records[127].fileName, "m127.bms");

    ASSERT_EQ(ParsePlain("BEGIN MISSION\r\nFILENAME " + std::string(40, 'x') + "\r\nPARAM1 "
                      + std::string(300, 'y') + "\r\nEND\r\n",
                  &list),
        1);
    EXPECT_EQ(strlen(list.records[0].fileName), 31u);
    EXPECT_EQ(strlen(list.records[0].movie), 255u);
}

TEST_F(MisListTest, WritesThePlainTextAndTheKeyedFile)
{
    list.count = 2;
    list.records[0] = Record("c1m1.bms", 1, 1, MIS_CHECKPOINT | MIS_PLAY_BINK);
    str_Copy(list.records[0].movie, sizeof list.records[0].movie, "intro.bik");
    list.records[1] = Record("c1m4.bms", 1, 4, MIS_FINAL_MIS | MIS_FINAL_CAMP);
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(mislist_Format(&list, &b), 0);
    const std::string plain((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    EXPECT_EQ(plain,
        "BEGIN MISSION\r\nFILENAME \"c1m1.bms\"\r\nCAMPAIGN 1\r\nMISSION 1\r\nFLAGS CHECKPOINT PLAY_BINK\r\n"
        "PARAM1 \"intro.bik\"\r\nEND\r\n"
        "BEGIN MISSION\r\nFILENAME \"c1m4.bms\"\r\nCAMPAIGN 1\r\nMISSION 4\r\nFLAGS FINAL_CAMP\r\nEND\r\n");

    bytebuf_Init(&b);
    ASSERT_EQ(mislist_FormatKeyed(&list, &b), 0);
    std::string keyed((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    ASSERT_EQ(keyed.size(), plain.size() + 4);
    EXPECT_EQ(keyed.substr(0, 4), "KDF1");
    EXPECT_NE(keyed.substr(4), plain); // scrambled
    std::string body = keyed.substr(4);
    cfg_UnscrambleDef(body.data(), body.size(), MISLIST_KEY);
    EXPECT_EQ(body, plain);

    MisListFile again = {};
    keyed.push_back(0);
    ASSERT_EQ(mislist_ParseText(keyed.data(), keyed.size() - 1, MISLIST_KEY, &again), 2);
    EXPECT_STREQ(again.records[0].movie, "intro.bik");
    EXPECT_EQ(again.records[1].flags, MIS_FINAL_MIS | MIS_FINAL_CAMP);
    EXPECT_EQ(again.records[1].mission, 4);
}

// Campaign 1: missions 1, 2, 3, a checkpoint (4) and the final one (5).
class LockTest : public MisListTest
{
protected:
    void SetUp() override
    {
        list.count = 5;
        list.records[0] = Record("c1m1.bms", 1, 1);
        list.records[1] = Record("c1m2.bms", 1, 2);
        list.records[2] = Record("c1m3.bms", 1, 3);
        list.records[3] = Record("c1m4.bms", 1, 4, MIS_CHECKPOINT);
        list.records[4] = Record("c1m5.bms", 1, 5, MIS_FINAL_MIS | MIS_FINAL_CAMP);
        str_Copy(pilot.name, sizeof pilot.name, "Kestrel");
    }
    uint32_t State(int32_t i) { return missionlist_StateOf(&list, i, &pilot); }
};

TEST_F(LockTest, AFreshPilotHasMissionOneOpenAndTheRestLocked)
{
    EXPECT_EQ(State(0), MIS_CAMPAIGN);
    EXPECT_EQ(State(1), MIS_CAMPAIGN | MIS_LOCKED);
    EXPECT_EQ(State(3), MIS_CAMPAIGN | MIS_CHECKPOINT | MIS_LOCKED);
    // No pilot at all is a fresh one.
    EXPECT_EQ(missionlist_StateOf(&list, 1, nullptr), MIS_CAMPAIGN | MIS_LOCKED);
}

TEST_F(LockTest, WinningAMissionOpensTheNextAndMovesItToInstantAction)
{
    Played(&pilot, 0, 1, 1, 1, 0);
    Played(&pilot, 1, 1, 2, 2, 1);
    Played(&pilot, 2, 1, 3, 1, 0);
    EXPECT_EQ(State(1), MIS_INSTANT_ACTION);
    // Won: listed for instant action only, no longer in the campaign.
    EXPECT_EQ(State(2), MIS_INSTANT_ACTION);
    EXPECT_EQ(State(4), MIS_CAMPAIGN | MIS_FINAL_MIS | MIS_FINAL_CAMP | MIS_LOCKED);
    // Played as often as lost: not won, mission 3 stays in the campaign.
    Played(&pilot, 2, 1, 3, 2, 2);
    EXPECT_EQ(State(2), MIS_CAMPAIGN);
}

TEST_F(LockTest, ACheckpointOpensOnceTheMissionsBeforeItAreWon)
{
    // Starting after an earlier checkpoint: missions 2 and 3 lead to it.
    list.records[0].flags |= MIS_CHECKPOINT;
    Played(&pilot, 0, 1, 2, 1, 0);
    Played(&pilot, 1, 1, 3, 1, 0);
    EXPECT_EQ(State(3), MIS_CAMPAIGN | MIS_CHECKPOINT);
    Played(&pilot, 1, 1, 3, 1, 1); // lost
    EXPECT_EQ(State(3), MIS_CAMPAIGN | MIS_CHECKPOINT | MIS_LOCKED);
    // Without the earlier checkpoint mission 1 counts too.
    list.records[0].flags &= ~MIS_CHECKPOINT;
    Played(&pilot, 1, 1, 3, 1, 0);
    EXPECT_EQ(State(3), MIS_CAMPAIGN | MIS_CHECKPOINT | MIS_LOCKED);
    Played(&pilot, 2, 1, 1, 1, 0);
    EXPECT_EQ(State(3), MIS_CAMPAIGN | MIS_CHECKPOINT);
}

TEST_F(LockTest, InstantActionAlwaysAvailableAndTheUnlockName)
{
    list.records[1].flags = MIS_ALWAYS_AVAILABLE;
    list.records[2].flags = MIS_INSTANT_ACTION;
    EXPECT_EQ(State(1), MIS_CAMPAIGN | MIS_ALWAYS_AVAILABLE);
    EXPECT_EQ(State(2), MIS_INSTANT_ACTION);
    // The unlock name is a menu text; its missing form is too long for a
    // pilot's name, so only a real text unlocks.
    UnlockText unlock;
    str_Copy(pilot.name, sizeof pilot.name, "??LU_BRMSHGMDRC??");
    EXPECT_EQ(State(1) & MIS_INSTANT_ACTION, 0u);
    str_Copy(pilot.name, sizeof pilot.name, "open sesame"); // another case is another name
    EXPECT_EQ(State(1) & MIS_INSTANT_ACTION, 0u);
    str_Copy(pilot.name, sizeof pilot.name, "Open Sesame");
    for (int32_t i = 0; i < list.count; i++)
        EXPECT_EQ(State(i) & (MIS_CAMPAIGN | MIS_LOCKED | MIS_INSTANT_ACTION), MIS_INSTANT_ACTION) << i;
}

TEST_F(LockTest, AllCampaignsCompleteAtTheFinalMission)
{
    EXPECT_EQ(missionlist_AllComplete(&list, &pilot), 0);
    pilot.campaignBest[0] = 4;
    EXPECT_EQ(missionlist_AllComplete(&list, &pilot), 0);
    pilot.campaignBest[0] = 5;
    EXPECT_EQ(missionlist_AllComplete(&list, &pilot), 1);
    EXPECT_EQ(pilot.allMissionsUnlocked, 0);

    MisListFile none = {};
    EXPECT_EQ(missionlist_AllComplete(&none, &pilot), 0);
    none.count = 1; // a first record without a name
    EXPECT_EQ(missionlist_AllComplete(&none, &pilot), 1);

    // A campaign number past the pilot's 32 is never completed.
    list.records[4].campaign = 40;
    EXPECT_EQ(missionlist_AllComplete(&list, &pilot), 0);

    UnlockText unlock;
    str_Copy(pilot.name, sizeof pilot.name, "Open Sesame");
    EXPECT_EQ(missionlist_AllComplete(&list, &pilot), 1);
    EXPECT_EQ(pilot.allMissionsUnlocked, 1);
}

TEST(MissionListTime, SaveSlotTimeSplitsIntoHoursMinutesSeconds)
{
    struct Case
    {
        int32_t units, h, m, s;
    } cases[]
        = { { 230000, 1, 1, 49 }, { 0, 0, 0, 0 }, { 223199, 0, 59, 59 }, { 3720, 0, 1, 0 }, { -5, 0, 0, 0 } };
    for (const Case& c : cases) {
        int32_t h, m, s;
        missionlist_SplitGameTime(c.units, &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.units;
        EXPECT_EQ(m, c.m) << c.units;
        EXPECT_EQ(s, c.s) << c.units;
    }
}

} // namespace

namespace {

// Folder missions: every single-player ".bms" of the working folder is
// listed for instant action with its own texts; network missions are not.
TEST(MissionListFolder, ListsTheFoldersSinglePlayerMissions)
{
    filestest_Setup();
    ASSERT_EQ(test_EnterBuiltDataDir({ "starter.bms" }), "");
    const std::string starter = test_ReadFile("starter.bms");
    // A network mission (the deathmatch bit in its header) is not listed.
    ASSERT_TRUE(test_WriteFile("ring.txt", "name Ring\nterrain starter\nversion 17\nflags 33554432\n"));
    int status = -1;
    test_RunTool("missiontool build ring.txt ring.bms", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(test_WriteFile("plain.bms", starter));
    ASSERT_TRUE(test_WriteFile("notamission.bms", "BMS"));
    ASSERT_NE(
        filestest_CompileStrings(
            ".", "starter", "[Info]\r\nTITLE=Range Day\r\nBRIEFING=Zero the rifle.\r\nPICTURE=RangeMap.tga\r\n"),
        nullptr);
    ASSERT_EQ(missionlist_Build(MISLIST_MP_MASK), 2);
    const int32_t s = missionlist_Find("starter.bms");
    const int32_t p = missionlist_Find("PLAIN.BMS");
    ASSERT_GE(s, 0);
    ASSERT_GE(p, 0);
    EXPECT_EQ(missionlist_Find("ring.bms"), -1);
    const MissionListEntry& a = MissionList.entries[s];
    EXPECT_EQ(a.flags, MIS_INSTANT_ACTION);
    EXPECT_EQ(a.fromDisk, 1);
    EXPECT_STREQ(a.textFile, "starter.bin");
    EXPECT_STREQ(a.title, "Range Day");
    EXPECT_STREQ(a.briefing, "Zero the rifle.");
    EXPECT_STREQ(a.picture, "RangeMap.tga");
    EXPECT_EQ(a.headerBytes[1], 3); // the starter source's byte 555
    // Without its table: the header's name and the missing briefing text.
    const MissionListEntry& b = MissionList.entries[p];
    EXPECT_STREQ(b.title, "Starter Range");
    char none[32];
    mislist_MenuText(none, sizeof none, "NO_BRIEFING");
    EXPECT_STREQ(b.briefing, none);
    EXPECT_STREQ(b.picture, "");
    EXPECT_EQ(missionlist_CountOfKind(MIS_INSTANT_ACTION), 2);
    EXPECT_EQ(missionlist_CountOfKind(MIS_CAMPAIGN), 0);

    ASSERT_EQ(missionlist_Select(s), 0);
    EXPECT_STREQ(MissionFileName, "starter.bms");
    EXPECT_EQ(MissionFromDisk, 1);
    EXPECT_EQ(missionlist_ChooseByName("plain.bms"), 1);
    EXPECT_EQ(missionlist_ChooseByName("elsewhere.bms"), 0);
}

// A folder mission's text is anyone's: its picture is a plain name of a
// menu picture, or none.
TEST(MissionListPicture, OnlyAPlainTgaOrPcxNameIsTaken)
{
    const struct
    {
        const char* text;
        const char* taken; // nullptr: refused
    } cases[] = {
        { "c1m2brf.tga", "c1m2brf.tga" },
        { "Map_1-b.PCX", "Map_1-b.PCX" },
        { "abcdefghijk.tga", "abcdefghijk.tga" }, // 15 characters, a menu image's most
        { "abcdefghijkl.tga", nullptr },
        { "../x.tga", nullptr },
        { "dir/x.tga", nullptr },
        { "c:x.tga", nullptr },
        { "x.tga.tga", nullptr },
        { "x.bmp", nullptr },
        { ".tga", nullptr },
        { "x y.tga", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        char out[MISSION_ENTRY_PICTURE] = "old";
        const int32_t got = mislist_PictureName(c.text, out, sizeof out);
        EXPECT_EQ(got, c.taken ? 0 : -1) << c.text;
        EXPECT_STREQ(out, c.taken ? c.taken : "") << c.text;
    }
    char small[8] = "old";
    EXPECT_EQ(mislist_PictureName("c1m2brf.tga", small, sizeof small), -1) << "a name that does not fit";
    EXPECT_STREQ(small, "");
    EXPECT_EQ(mislist_PictureName(nullptr, small, sizeof small), -1);
}

} // namespace

namespace {

// The label's text is data: only its number fields are filled in.
TEST(MissionListLabel, SlotLabelShowsTheGameTimeAfterItsDash)
{
    filestest_Setup();
    Frontend.strings = filestest_CompileStrings(
        filestest_Dir("label"), "menu", "[Menu]\r\nLOADSLOT_LABEL=Slot %d - %d h %02d min %02d s\r\n");
    ASSERT_NE(Frontend.strings, nullptr);
    char out[64];
    missionlist_SlotLabel(3, 230000, out, sizeof out);
    EXPECT_STREQ(out, "1 h 01 min 49 s");
    mem_Free(Frontend.strings);
    Frontend.strings = filestest_CompileStrings(
        filestest_Dir("label2"), "menu", "[Menu]\r\nLOADSLOT_LABEL=%s%n %d:%d:%d:%d:%d %%\r\n");
    ASSERT_NE(Frontend.strings, nullptr);
    missionlist_SlotLabel(2, 3720, out, sizeof out);
    EXPECT_STREQ(out, "%s%n 2:0:1:0:%d %"); // four values, the rest as written
    mem_Free(Frontend.strings);
    Frontend.strings = nullptr;
    missionlist_SlotLabel(2, 3720, out, sizeof out);
    EXPECT_STREQ(out, "??LOADSLOT_LABEL??");
}

// The list rows: a locked mission's row is disabled, the selection lit
// when hovered and selected once clicked.
TEST(MissionListRows, RowsShowTheirMissionsState)
{
    missionlist_Clear();
    MissionList.count = 3;
    const char* names[3] = { "c1m1.bms", "c1m2.bms", "ia.bms" };
    const uint32_t flags[3] = { MIS_CAMPAIGN, MIS_CAMPAIGN | MIS_LOCKED, MIS_INSTANT_ACTION };
    for (int i = 0; i < 3; i++) {
        str_Copy(MissionList.entries[i].fileName, sizeof MissionList.entries[i].fileName, names[i]);
        MissionList.entries[i].flags = flags[i];
    }
    MenuButton rows[3] = {};
    for (int i = 0; i < 3; i++)
        str_Format(rows[i].param1, sizeof rows[i].param1, "%d", i);
    for (MenuButton& b : rows)
        mislist_OnCampaignRow(&b, 0);
    EXPECT_EQ(rows[0].state, MENU_STATE_NORMAL);
    EXPECT_EQ(rows[1].state, MENU_STATE_DISABLED);
    EXPECT_EQ(rows[2].state, MENU_STATE_DISABLED); // no third campaign mission
    mislist_OnCampaignRow(&rows[1], 1); // locked: nothing happens
    EXPECT_EQ(MissionList.selected, -1);
    mislist_OnCampaignRow(&rows[0], 1);
    EXPECT_EQ(MissionList.selected, 0);
    mislist_OnCampaignRow(&rows[0], 0);
    EXPECT_EQ(rows[0].state, MENU_STATE_PRESSED);
    mislist_OnInstantRow(&rows[0], 1);
    EXPECT_EQ(MissionList.selected, 2);
    EXPECT_STREQ(MissionFileName, "ia.bms");
}

} // namespace
