// The single-player screens' callbacks on their own: row labels, the
// buttons that need a chosen mission or a save, the load-game slots' bounds,
// and a start that has nothing to start.
#include "frontend/newgame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "support/files_env.h"

namespace {

// Calls the single-player screens' callbacks directly on hand-built buttons and scroll bars. A
// button callback's second argument picks its job: 0 refreshes the row, 1 or -1 acts on it.
// Callbacks and tests meet in globals (MissionList, NewgameScreen, Frontend.strings,
// frontend_SinglePlayerHook), so SetUp clears what a test relies on and TearDown leaves nothing
// pointing into a finished test. A typical test fills the list with Add, chooses an entry through
// missionlist_Select, runs a callback and then reads the button or the global it changed.
class NewgameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        Frontend.strings = filestest_CompileStrings(filestest_Dir("newgame"), "game",
            "[Single Player Screens]\r\nLOCALFILE_PREFIX=Local: \r\n"
            "[Menu]\r\nLOADSLOT_LABEL=Slot %d - Saved %d:%02d:%02d\r\n");
        ASSERT_NE(Frontend.strings, nullptr);
        missionlist_Clear();
        memset(&NewgameScreen, 0, sizeof NewgameScreen);
        MissionFileName[0] = 0;
    }
    void TearDown() override
    {
        // gtest runs TearDown even when the assertion in SetUp stopped the test, so the table can
        // be null here.
        if (Frontend.strings) mem_Free(Frontend.strings);
        Frontend.strings = nullptr;
        missionlist_Clear();
        // The hook outlives the test that set it, and the lambda installed below counts through a
        // pointer to that test's local variable.
        frontend_SinglePlayerHook = nullptr;
    }
    // Appends behind the last entry, so the first Add of a test becomes entry 0, the index that
    // missionlist_Select(0) and newgame_RowLabel(0, ...) use.
    void Add(const char* name, const char* title, uint32_t flags, int32_t fromDisk)
    {
        MissionListEntry& e = MissionList.entries[MissionList.count++];
        str_Copy(e.fileName, sizeof e.fileName, name);
        str_Copy(e.title, sizeof e.title, title);
        e.flags = flags;
        e.fromDisk = fromDisk;
    }
    static MenuButton Row(const char* param1)
    {
        MenuButton b = {};
        str_Copy(b.param1, sizeof b.param1, param1);
        return b;
    }
};

TEST_F(NewgameTest, RowsShowTheTitleTheNameAndTheFolderPrefix)
{
    Add("c1m1.bms", "Range Day", MIS_CAMPAIGN, 0);
    // No title and fromDisk set: the label falls back to the file name and gets LOCALFILE_PREFIX
    // from the strings compiled in SetUp.
    Add("mine.bms", "", MIS_INSTANT_ACTION, 1);
    char out[64];
    newgame_RowLabel(0, out, sizeof out);
    EXPECT_STREQ(out, "Range Day");
    newgame_RowLabel(1, out, sizeof out);
    EXPECT_STREQ(out, "Local: mine.bms");
    // With two entries, 2 is the first index past the end; the larger ones lie at and beyond the
    // list's capacity.
    for (int32_t bad : { -1, 2, (int32_t)MISLIST_MAX, 100000 }) {
        // The filler makes sure that the empty label was written by the call and not left over.
        strcpy(out, "x");
        newgame_RowLabel(bad, out, sizeof out);
        EXPECT_STREQ(out, "") << bad;
    }
    // Six bytes hold five characters and the terminator, so "Local: mine.bms" is cut to "Local".
    char small[6];
    newgame_RowLabel(1, small, sizeof small);
    EXPECT_STREQ(small, "Local");
}

TEST_F(NewgameTest, StartLoadOutAndLoadGameWantAChosenMission)
{
    Add("c1m1.bms", "Range Day", MIS_CAMPAIGN, 0);
    struct Case
    {
        int32_t (*refresh)(void*, int32_t);
        const char* name;
    };
    const Case cases[] = { { newgame_Start, "start" }, { newgame_PreStartJump, "load-out" },
        { newgame_ChangeLoadout, "change load-out" }, { newgame_LoadGame, "load game" },
        { newgame_LoadSavedGame, "saved game" } };
    for (const Case& c : cases) {
        MenuButton b = {};
        c.refresh(&b, 0);
        EXPECT_EQ(b.state, MENU_STATE_DISABLED) << c.name;
    }
    // Chosen: Start and the load-out open; loading needs a save as well.
    ASSERT_EQ(missionlist_Select(0), 0);
    for (const Case& c : cases) {
        MenuButton b = {};
        c.refresh(&b, 0);
        // Both loading callbacks stay disabled because SetUp cleared the list and no save slots
        // have been set yet.
        const bool needsSave = c.refresh == newgame_LoadGame || c.refresh == newgame_LoadSavedGame;
        EXPECT_EQ(b.state, needsSave ? MENU_STATE_DISABLED : MENU_STATE_NORMAL) << c.name;
    }
    // A non-zero saveSlots is what opens newgame_LoadGame once a mission is chosen.
    MissionList.saveSlots = 2;
    MenuButton b = {};
    newgame_LoadGame(&b, 0);
    EXPECT_EQ(b.state, MENU_STATE_NORMAL);
}

TEST_F(NewgameTest, NothingStartsWithoutAMissionOrTheGamesSetUp)
{
    int calls = 0;
    // A lambda without captures cannot reach the local counter, so it goes through this static
    // pointer. It is assigned separately because a static initialiser would run once and keep the
    // first run's address if the test is repeated.
    static int* s_calls;
    s_calls = &calls;
    frontend_SinglePlayerHook = []() -> int32_t {
        ++*s_calls;
        return 1;
    };
    MenuButton b = {};
    // The hook is in place for these two calls, so the missing mission alone must stop them; the
    // counter shows that the hook was not reached.
    EXPECT_EQ(newgame_Start(&b, 1), 0); // nothing chosen
    EXPECT_EQ(newgame_StartMission(nullptr), 0); // no mission name
    EXPECT_EQ(calls, 0);
    Add("c1m1.bms", "Range Day", MIS_CAMPAIGN, 0);
    ASSERT_EQ(missionlist_Select(0), 0);
    frontend_SinglePlayerHook = nullptr;
    EXPECT_EQ(newgame_Start(&b, 1), 0); // no game to hand it to
    EXPECT_EQ(calls, 0);
}

TEST_F(NewgameTest, LoadSlotsOutsideOneToNineAreNeverChosen)
{
    Add("c1m1.bms", "Range Day", MIS_CAMPAIGN, 0);
    ASSERT_EQ(missionlist_Select(0), 0);
    // -1 stands for no slot chosen. Every refused click below has to leave it as it is.
    MissionList.loadSlot = -1;
    // The slot arrays are indexed by the slot number itself: the row with parameter "3" reads
    // element 3.
    NewgameScreen.slotPresent[3] = 1;
    // The screen's init reads each present slot's line once.
    str_Copy(NewgameScreen.slotLabel[3], sizeof NewgameScreen.slotLabel[3], "Saved 0:00:40");
    // "0" and "10" lie just outside the range, the long number does not fit 32 bits and "x" is no
    // number at all.
    for (const char* bad : { "0", "10", "-3", "999999999999", "x" }) {
        MenuButton b = Row(bad);
        newgame_SetLoadGame(&b, 0);
        EXPECT_EQ(b.state, MENU_STATE_DISABLED) << bad;
        // The click is sent although the refresh disabled the row: the callback has to refuse by
        // itself.
        newgame_SetLoadGame(&b, 1);
        EXPECT_EQ(MissionList.loadSlot, -1) << bad;
    }
    MenuButton empty = Row("2"); // no save in slot 2
    newgame_SetLoadGame(&empty, 0);
    EXPECT_EQ(empty.state, MENU_STATE_DISABLED);
    newgame_SetLoadGame(&empty, 1);
    EXPECT_EQ(MissionList.loadSlot, -1);
    MenuButton accept = Row("1");
    newgame_LoadGameStart(&accept, 0);
    EXPECT_EQ(accept.state, MENU_STATE_DISABLED) << "no slot chosen";

    MenuButton saved = Row("3");
    newgame_SetLoadGame(&saved, 0);
    EXPECT_EQ(saved.state, MENU_STATE_NORMAL);
    EXPECT_STREQ(saved.label, "Saved 0:00:40");
    newgame_SetLoadGame(&saved, 1);
    EXPECT_EQ(MissionList.loadSlot, 3);
    // The same parameter "1" as before, now enabled: the accept button follows
    // MissionList.loadSlot, not its own parameter.
    accept = Row("1");
    newgame_LoadGameStart(&accept, 0);
    EXPECT_EQ(accept.state, MENU_STATE_NORMAL);
}

// The lists' scroll bars answer their entry counts and start at the first
// visible row; the step buttons of a list without a bar move its first row
// within the entries.
TEST_F(NewgameTest, ScrollBarsCountTheirEntriesAndStepsStayInsideTheList)
{
    for (int i = 0; i < 14; i++)
        Add("c.bms", "C", MIS_CAMPAIGN, 0);
    Add("ia.bms", "IA", MIS_INSTANT_ACTION, 0);
    MenuScrollBar bar = {};
    str_Copy(bar.name, sizeof bar.name, "sCamp");
    MissionList.firstCampaignRow = 3;
    // -1 is a query: it returns the entry count and copies the first visible row into the bar
    // without moving the list.
    EXPECT_EQ(newgame_ScrollCamp(&bar, -1), 14);
    EXPECT_EQ(bar.position, 3);
    EXPECT_EQ(newgame_ScrollIa(&bar, -1), 1);
    EXPECT_EQ(newgame_ScrollAll(&bar, -1), 15);
    newgame_ScrollCamp(&bar, 2);
    EXPECT_EQ(MissionList.firstCampaignRow, 2);
    // Negative values other than -1 are positions and clamp to 0.
    newgame_ScrollCamp(&bar, -7);
    EXPECT_EQ(MissionList.firstCampaignRow, 0);
    newgame_ScrollCamp(&bar, 1 << 30);
    // A position from the bar is limited by the list's capacity, not by the 14 entries; the step
    // buttons below do stop at the entries.
    EXPECT_EQ(MissionList.firstCampaignRow, MISLIST_MAX - 1);

    MissionList.firstCampaignRow = 0;
    MenuButton down = Row("bSP_Camp"), up = Row("bSP_Camp");
    // Eight steps are more than the list allows: the last first row is 14 - 10 = 4.
    for (int i = 0; i < 8; i++)
        newgame_StepCamp(&down, 1);
    EXPECT_EQ(MissionList.firstCampaignRow, 4) << "14 entries, ten rows";
    newgame_StepCamp(&down, 0); // a refresh moves nothing
    EXPECT_EQ(MissionList.firstCampaignRow, 4);
    // Six steps up from row 4 leave two to spare, which must not take the row below 0.
    for (int i = 0; i < 6; i++)
        newgame_StepCamp(&up, -1);
    EXPECT_EQ(MissionList.firstCampaignRow, 0);
    newgame_StepIa(&down, 1);
    EXPECT_EQ(MissionList.firstInstantRow, 0) << "one entry: nothing to scroll";
}

} // namespace
