// The callback table: its 223 rows, the names and parameters menu files bind
// by, and what the general rows do to buttons, windows, texts and the menu
// history once a small menu file is loaded and bound to it.
#include "frontend/browser.h"
#include "frontend/menucallback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/hooks.h"
#include "core/kbdevice.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "core/text.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/keymap.h"
#include "frontend/menubutton.h"
#include "frontend/menufile.h"
#include "frontend/menutext.h"
#include "frontend/profile.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Works on its own copy and folds only a to z, so digits and underscores pass unchanged. The table
// test uses it to catch names that differ in letter case alone.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

// The walk ends at the first row with an empty name, so a gap in the middle of the table shows up
// as a count below 223.
TEST(MenuCallbackTable, Has223NamedBoundRowsAndAnEmptyEnd)
{
    std::set<std::string> names;
    int32_t rows = 0;
    for (const MenuCallbackEntry* row = MenuCallbackTable; row->name[0]; row++, rows++) {
        EXPECT_NE(row->function, nullptr) << row->name;
        // Leaves at most 31 characters, which with the closing zero fill 32 bytes.
        EXPECT_LT(strlen(row->name), 32u) << row->name << " is longer than a menu name";
        // insert() answers false in `second` when the name is already there. Names are folded
        // first because the lookup ignores case: "Quit" and "QUIT" would be the same row to a menu
        // file.
        EXPECT_TRUE(names.insert(Upper(row->name)).second) << row->name << " is in the table twice";
    }
    EXPECT_EQ(rows, 223);
    // MENUCB_ROWS is the index of the end row, one past the last named row. Both its name and its
    // function are empty.
    EXPECT_STREQ(MenuCallbackTable[MENUCB_ROWS].name, "");
    EXPECT_EQ(MenuCallbackTable[MENUCB_ROWS].function, nullptr);
}

// Rows by their number in the table, as the menu files and the screens
// count on them.
TEST(MenuCallbackTable, RowsStandInTheirPlaceWithTheirParameter)
{
    struct Row
    {
        int32_t number;
        const char* name;
        int32_t parameter;
    };
    // A sample spread over the table, so a row inserted or removed shifts the samples behind it.
    // One new row ahead of number 10, for example, would move "menus_exit" to 11 and fail the
    // check for row 10. Where rows share a function, the parameter is what tells them apart, as
    // with -1 and 1 for the two misScroll rows.
    const Row rows[] = {
        { 0, "disable", 0 },
        { 1, "initbms", 0 },
        { 4, "change_screen", 1 },
        { 10, "menus_exit", 1 },
        { 13, "loadgame_slct", 3 },
        { 22, "misScrollUp_ia", -1 },
        { 25, "misScrollDown_ia", 1 },
        { 54, "ShowIcon", -1 },
        { 57, "exitOptions", 1 },
        { 66, "CB_TextureQuality", -1 },
        { 98, "Input_remapJAX", 8 },
        { 100, "Map_listUP", 1 },
        { 101, "Map_listDOWN", -1 },
        { 125, "hostgame_inc_BulletSprd", 16 },
        { 132, "hostgame_inc_time", 2 },
        { 141, "hostgame_clayff", 11 },
        { 142, "hostgame_respawn", 16 },
        { 164, "initmp", 0 },
        { 179, "textentry", 1 },
        { 205, "wd_accept", 2 },
        { 209, "wd_cs_grenade", 4 },
        { 214, "render_wep", 0 },
        { 217, "mp_change_screen", 1 },
        { 219, "EULA_UP", -1 },
        { 221, "scroll_EULA", 1 },
    };
    for (const Row& r : rows) {
        // These checks do not stop the loop, so one run reports each sampled row that has moved.
        EXPECT_STREQ(MenuCallbackTable[r.number].name, r.name) << "row " << r.number;
        EXPECT_EQ(MenuCallbackTable[r.number].parameter, r.parameter) << r.name;
    }
}

TEST(MenuCallbackTable, TwinRowsReachOneFunction)
{
    // Gives null for an unknown name instead of reading through a null row.
    auto fn = [](const char* name) { return menucb_Find(name) ? menucb_Find(name)->function : nullptr; };
    EXPECT_EQ(fn("misScrollUp_ia"), fn("misScrollDown_ia"));
    EXPECT_EQ(fn("hostgame_inc_BulletSprd"), fn("hostgame_respawn"));
    EXPECT_EQ(fn("hostgame_inc_BulletSprd"), fn("hostgame_inc_time")) << "one host option stepper";
    EXPECT_EQ(fn("menus_BackAccept"), fn("menus_accept"));
    EXPECT_EQ(fn("wd_cancel"), fn("wd_accept"));
    EXPECT_EQ(fn("Input_remap"), fn("Input_remapJAX"));
    EXPECT_EQ(fn("pchange_screen"), fn("player_changescreen"));
    // The rows that do nothing: bound, and they act on nothing.
    for (const char* name :
        { "initcine", "browser", "hostgame_connect_mode", "uninitChangePlayer", "credits_pump" }) {
        // Comes first because the call below goes through the found row, and a failed lookup would
        // end in a null pointer there.
        ASSERT_NE(menucb_Find(name), nullptr) << name;
        EXPECT_EQ(fn(name), fn("initcine")) << name;
        // A fresh zeroed button for each row, so a state written by the row would show as
        // something other than 0.
        MenuButton b {};
        EXPECT_EQ(menucb_Find(name)->function(&b, menucb_Find(name)->parameter), 0) << name;
        EXPECT_EQ(b.state, 0) << name;
    }
}

TEST(MenuCallbackTable, NamesMatchInAnyLetterCase)
{
    EXPECT_TRUE(menucb_IsKnown("MENUS_EXIT"));
    EXPECT_TRUE(menucb_IsKnown("Menus_Exit"));
    // Compares addresses: the lookup hands out the table's own row, not a copy of it.
    EXPECT_EQ(menucb_Find("MENUS_EXIT"), &MenuCallbackTable[10]);
    // One letter short and, next, one letter long: a match on the beginning of a name is not
    // enough.
    EXPECT_FALSE(menucb_IsKnown("menus_exi"));
    EXPECT_FALSE(menucb_IsKnown("menus_exit2"));
    // The end row's name is empty too, so the lookup must not take it for a match.
    EXPECT_FALSE(menucb_IsKnown(""));
    EXPECT_FALSE(menucb_IsKnown(nullptr));
}

// ---- rows at work on a loaded menu ---------------------------------------------------

std::vector<std::string>* g_opened;
// The hooks and the trace sink are plain functions that cannot carry a fixture with them, so SetUp
// points these globals at the vectors of the running test. They are good only while that test
// lives.
std::vector<std::string>* g_trace;

// A null name is kept as an empty string, since a std::string cannot be built from null.
void Opened(const char* name, int32_t)
{
    g_opened->push_back(name ? name : "");
}
// Closings leave no record, so `opened` holds openings alone and the tests can compare it whole.
void Closed(const char*) { }
void NoSound() { }
// An error table whose "MP Errors" holds PING_TOO_HIGH as `text`, made the
// front end's table.
std::string g_errorTable;
// Compiles a one-entry source text and keeps the result in g_errorTable, which outlives the call.
// A later call replaces the table, so pointers into the earlier one must not be kept. The ASSERT
// leaves only this helper; on a compile error the front end's table stays as it was.
void UseErrorText(const std::string& text)
{
    const std::string source = "[MP Errors]\nPING_TOO_HIGH=" + text + "\n";
    ByteBuffer out;
    bytebuf_Init(&out);
    char err[64];
    ASSERT_EQ(text_CompileSource(source.data(), (int32_t)source.size(), &out, err, sizeof err), 0) << err;
    // Copied by its size, not as a C string, so zero bytes in the compiled data do not cut it. The
    // copy has to come before the buffer is released.
    g_errorTable.assign((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    // Points into the string's own storage, which assign() may move; set it again after each
    // change of g_errorTable.
    FrontendErrTable = (TextResource*)g_errorTable.data();
}

// Loads a small menu, binds it to the real callback table and records what the rows open and
// trace. The tests then call the bound functions directly, without mouse or keyboard. The globals
// that the rows read are set to known values in SetUp, and the hooks are put back in TearDown so
// that later tests do not reach a dead fixture.
class MenuCallbackRows : public ::testing::Test
{
protected:
    std::vector<std::string> opened, trace;
    std::vector<char> buffer;
    CoreHooks_t savedHooks {};
    void SetUp() override
    {
        mem_CreateMain();
        plat_UseTestClock(1);
        svclog_Clear();
        g_opened = &opened;
        g_trace = &trace;
        // Saved before the first hook is replaced, as TearDown restores the whole set from here.
        savedHooks = CoreHooks;
        CoreHooks.menuOpenScreen = Opened;
        CoreHooks.menuCloseScreen = Closed;
        CoreHooks.menuNewScreenSound = NoSound;
        // The history starts at depth 0 with "Startup" as its only screen, so a push or its
        // absence can be read from the depth.
        memset(&StateStack, 0, sizeof StateStack);
        str_Copy(StateStack.history[0].menuScreen, sizeof StateStack.history[0].menuScreen, "Startup");
        GameSettings.mp_eula_accepted = 0;
        MissionEndCode = 0;
        // Set before the parse and the binding, because the message about an unknown callback name
        // comes out while SetUp is still running. The lambda captures nothing, which lets it pass
        // as a plain function pointer.
        menu_SetTraceSink([](const char* line) { g_trace->push_back(line); });
        menu_Init(800, 600);
        // Each button stands for one case: Go has both parameters and Nowhere has none, Quit
        // spells its row in capitals, Odd names no row, and Stat carries a string and an image so
        // that their removal can be seen.
        const std::string text
            = "WND MAIN { } WND MAIN_TXT { } WND MAIN_BUTTONS { } WND wPOSTGAME { }\n"
              "TEXT tCOMP_Pilot { WND MAIN_TXT; }\nTEXT tPostMsg { WND wPOSTGAME; }\n"
              "TEXT tName { WND MAIN; }\n"
              "BUTTON Go { WND MAIN; CALLBACK change_screen; PARAM1 Single; PARAM2 Multi; }\n"
              "BUTTON Nowhere { WND MAIN; CALLBACK change_screen; }\n"
              "BUTTON Quit { WND MAIN; CALLBACK MENUS_EXIT; }\n"
              "BUTTON Odd { WND MAIN; CALLBACK no_such_row; }\n"
              "BUTTON Mp { WND MAIN; CALLBACK mp_change_screen; PARAM1 Lobby; PARAM2 Agree; }\n"
              "BUTTON Agree { WND MAIN; CALLBACK eula_accept; PARAM1 Lobby; }\n"
              "BUTTON Stat { WND MAIN; CALLBACK hostgame_use_stat_srvr; STRING s; IMAGE i; }\n"
              "BUTTON Entry { WND MAIN; CALLBACK textentry; STRING tName; FLAGS TEXT_ENTRY; }\n"
              "BUTTON Ok { WND wPOSTGAME; CALLBACK PostAccept; }\n"
              "BUTTON Host { WND MAIN; CALLBACK starthosting; }\n"
              "SCREEN Startup { WND MAIN; WND MAIN_TXT; WND MAIN_BUTTONS; WND wPOSTGAME; }\n";
        // The parser takes writable memory, which the const text cannot give. As a member the
        // buffer lasts as long as the fixture.
        buffer.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
        // Follows the parse, since it resolves the callback names that the parsed buttons carry.
        menu_BindCallbacks(MenuCallbackTable);
    }
    void TearDown() override
    {
        menu_Shutdown();
        menu_SetTraceSink(nullptr);
        CoreHooks = savedHooks;
        // Drops the pointer into g_errorTable, so the next test starts without an error table.
        FrontendErrTable = nullptr;
        MissionEndCode = 0;
        mem_ReleaseAll();
        plat_TestReset();
    }
    // Activation as the button does it: its callback with its row's parameter.
    static int32_t Use(const char* name)
    {
        MenuButton* b = menu_FindButton(name);
        // -99 marks a button that is missing or has no function bound, as "Odd" would give. It
        // cannot be mistaken for the 0 or 1 that the tests expect from the rows.
        return b && b->activate ? b->activate(b, b->parameter) : -99;
    }
    // The same call with the value 0, which asks a row to bring its button up to date without
    // acting as a press.
    static int32_t Refresh(const char* name)
    {
        MenuButton* b = menu_FindButton(name);
        return b && b->activate ? b->activate(b, 0) : -99;
    }
    static int32_t Visible(const char* window)
    {
        const MenuWindow* w = menu_FindWindow(window);
        // -1 keeps a missing window apart from a hidden one, which gives 0.
        return w ? w->visible : -1;
    }
};

TEST_F(MenuCallbackRows, ButtonsBindByRowInAnyCaseAndUnknownNamesAreTraced)
{
    const MenuButton* quit = menu_FindButton("Quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->activate, MenuCallbackTable[10].function);
    EXPECT_EQ(quit->parameter, 1);
    // An unknown name does not stop the load; the button just stays without a function.
    EXPECT_EQ(menu_FindButton("Odd")->activate, nullptr);
    bool traced = false;
    // Searches all the lines, because the trace holds whatever else the load reported. The match
    // is on the whole line, so a change of its wording fails here.
    for (const std::string& l : trace)
        if (l == "ERROR - [BUTTON] activate callback function (no_such_row) not found.") traced = true;
    EXPECT_TRUE(traced);
}

TEST_F(MenuCallbackRows, ChangeScreenPushesParam1OrParam2AndNothingWithoutAName)
{
    EXPECT_EQ(Refresh("Go"), 1);
    EXPECT_TRUE(opened.empty()) << "a refresh moves nowhere";
    // The row's parameter is 1, which picks PARAM1.
    EXPECT_EQ(Use("Go"), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "Single");
    EXPECT_STREQ(StateStack.history[StateStack.depth].menuScreen, "Single");
    MenuButton* go = menu_FindButton("Go");
    // Called directly, because Use would pass the row's own parameter 1; the value 2 picks PARAM2.
    go->activate(go, 2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "Multi");
    // No PARAM1: the history stays where it is.
    const int32_t depth = StateStack.depth;
    Use("Nowhere");
    EXPECT_EQ(opened.size(), 2u);
    // With no name to go to, nothing may be pushed either: an empty entry would be a screen the
    // history could return to.
    EXPECT_EQ(StateStack.depth, depth);
}

// The first press finds the agreement not accepted and opens PARAM2, "Agree". Accepting sets the
// flag and goes on to its own PARAM1, "Lobby". The second press then opens "Lobby" directly, which
// makes the three openings checked at the end.
TEST_F(MenuCallbackRows, TheAgreementDecidesWhereMultiplayerLeads)
{
    Use("Mp");
    Use("Agree");
    EXPECT_EQ(GameSettings.mp_eula_accepted, 1);
    Use("Mp");
    EXPECT_EQ(opened, (std::vector<std::string> { "Agree", "Lobby", "Lobby" }));
}

TEST_F(MenuCallbackRows, DisableAndTheStatisticsServerButtonDisableAndAnswerNo)
{
    MenuButton* stat = menu_FindButton("Stat");
    EXPECT_EQ(Refresh("Stat"), 0);
    EXPECT_EQ(stat->state, MENU_STATE_DISABLED);
    // The row clears both names as well as disabling the button, so neither the label nor the
    // picture is named any more.
    EXPECT_STREQ(stat->stringName, "");
    EXPECT_STREQ(stat->imageName, "");
    // A press gets the same answer as a refresh: 0, and still disabled.
    EXPECT_EQ(Use("Stat"), 0);
    EXPECT_EQ(stat->state, MENU_STATE_DISABLED);

    MenuButton b {};
    EXPECT_EQ(menucb_Find("disable")->function(&b, 0), 0);
    EXPECT_EQ(b.state, MENU_STATE_DISABLED);
}

TEST_F(MenuCallbackRows, TextEntryFocusesItsTextAndLetsGoWhenTheEditEnds)
{
    char name[16] = "Pilot";
    // Ties the text to a buffer of 16 bytes before the press. The two null arguments leave its
    // callbacks out.
    ASSERT_TRUE(menu_RegisterTextEntry("tName", name, (int32_t)sizeof name, nullptr, nullptr));
    MenuButton* entry = menu_FindButton("Entry");
    Use("Entry");
    EXPECT_EQ(entry->state, MENU_STATE_PRESSED);
    EXPECT_TRUE(entry->input & MENU_IN_CHECKED);
    ASSERT_NE(MenuSystem.focusedText, nullptr);
    EXPECT_STREQ(MenuSystem.focusedText->name, "tName");
    Refresh("Entry");
    EXPECT_EQ(entry->state, MENU_STATE_PRESSED) << "still editing";
    // Stands in for the end of an edit. The button does not learn of it by itself: it lets go at
    // the next refresh, which is why Refresh follows.
    MenuSystem.textEntryActive = 0;
    Refresh("Entry");
    EXPECT_EQ(entry->state, MENU_STATE_NORMAL);
    EXPECT_FALSE(entry->input & MENU_IN_CHECKED);
}

// A refused network game: the main screen shows a copy of the "MP Errors"
// text in place of its main windows; accepting it brings them back.
TEST_F(MenuCallbackRows, MainScreenShowsTheRefusalNoticeAsACopy)
{
    menu_OpenScreen("Startup", 0);
    std::string notice = "Your ping is too high for this server";
    UseErrorText(notice);
    // Code 10 is the one that leads to PING_TOO_HIGH, the only entry in this table.
    MissionEndCode = 10;
    menucb_Find("initloadgame")->function(nullptr, 0);
    EXPECT_EQ(Visible("MAIN"), 0);
    EXPECT_EQ(Visible("MAIN_TXT"), 0);
    EXPECT_EQ(Visible("MAIN_BUTTONS"), 0);
    EXPECT_EQ(Visible("wPOSTGAME"), 1);
    const MenuText* msg = menu_FindText("tPostMsg");
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(msg->text, nullptr);
    EXPECT_STREQ(msg->text, notice.c_str());
    // The table can be replaced while the notice is still on screen, and a pointer into it would
    // then be left hanging.
    EXPECT_FALSE(msg->text >= g_errorTable.data() && msg->text < g_errorTable.data() + g_errorTable.size())
        << "the text field must not point into the string table";
    // The size is the capacity of the buffer, not the length of the notice.
    EXPECT_EQ(msg->size, FRONTEND_POSTMSG_SIZE);

    EXPECT_EQ(Refresh("Ok"), 1);
    EXPECT_EQ(Visible("wPOSTGAME"), 1) << "a refresh leaves the notice up";
    Use("Ok");
    EXPECT_EQ(Visible("MAIN"), 1);
    EXPECT_EQ(Visible("MAIN_TXT"), 1);
    EXPECT_EQ(Visible("MAIN_BUTTONS"), 1);
    EXPECT_EQ(Visible("wPOSTGAME"), 0);

    // A notice longer than the buffer is cut, never overrun.
    notice.assign(600, 'x');
    // The 600 characters must exceed the buffer for the cut to happen; if FRONTEND_POSTMSG_SIZE
    // grows past that, the notice has to grow with it. One byte is kept for the closing zero.
    UseErrorText(notice);
    menucb_Find("initloadgame")->function(nullptr, 0);
    EXPECT_EQ(strlen(FrontendPostMessage), (size_t)FRONTEND_POSTMSG_SIZE - 1);
}

TEST_F(MenuCallbackRows, MainScreenWithoutARefusalShowsTheMainWindowsAndThePilot)
{
    menu_OpenScreen("Startup", 0);
    // Hidden beforehand, so that finding it visible in the first round proves the row showed it.
    menu_HideWindow("MAIN");
    // A table is in place, so the notice stays away because of the code and not for want of a
    // table.
    UseErrorText("unused");
    for (int32_t code : { 0, 1, 9, 11 }) {
        MissionEndCode = code; // 9 and 11 have no text here
        menucb_Find("initloadgame")->function(nullptr, 0);
        EXPECT_EQ(Visible("MAIN"), 1) << code;
        EXPECT_EQ(Visible("wPOSTGAME"), 0) << code;
    }
    const MenuText* pilot = menu_FindText("tCOMP_Pilot");
    ASSERT_NE(pilot->text, nullptr);
    // No MM_Currentpilot string in this menu: the built-in caption.
    EXPECT_EQ(std::string(pilot->text).rfind("!CURRENT PILOT: ", 0), 0u) << pilot->text;
}

// The updater is "update.exe" in the program's folder, started without a
// shell: its arguments arrive as the game gave them, its output goes to
// "$$TMPEXE.$$" in the current folder, and a missing or unstartable updater
// is told on the main screen. A failed start leaves the button working.
TEST_F(MenuCallbackRows, TheUpdaterRunsFromBesideTheGameOrTheScreenSaysThereIsNone)
{
    const std::string dir = test_MakeTempDir("updater");
    const std::string beside = dir + "/bin", work = dir + "/work";
    // Gives the work folder a file before the test moves into it. The same file is later the
    // target of the link, where its "x" must survive.
    ASSERT_TRUE(test_WriteFile(work + "/keep", "x"));
    // The current folder belongs to the whole process, so it is remembered here and set back at
    // the end.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(work);
    // Differs from the current folder on purpose: the updater must be found beside the program,
    // its output in the work folder.
    plat_TestSetProgramFolder(beside.c_str());
    const MenuCallbackEntry* update = menucb_Find("update_game");
    MenuButton b {};
    auto press = [&] {
        // Emptied before each press, so a message left by an earlier one cannot satisfy the next
        // check.
        FrontendPostMessage[0] = 0;
        return update->function(&b, update->parameter);
    };

    // No updater at all, then one that may not be run: both say so.
    EXPECT_EQ(update->function(&b, 0), 1);
    EXPECT_STREQ(FrontendPostMessage, "") << "a refresh starts nothing";
    EXPECT_EQ(press(), 1);
    EXPECT_STREQ(FrontendPostMessage, "??UPDATER_NONE??");
    const std::string program = beside + "/update.exe";
    // Prints the number of arguments and then the three of them. Arguments joined into one string
    // would begin with "1:" instead of "3:".
    ASSERT_TRUE(test_WriteFile(program, "#!/bin/sh\necho \"$#:$1|$2|$3\"\n"));
    EXPECT_EQ(press(), 1);
    EXPECT_STREQ(FrontendPostMessage, "??UPDATER_NONE??")
        << "a file without the run permission is no updater";

    // Runnable: it gets the window's number, "/force" and "/log" as three
    // arguments, and its output replaces what the file held.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // Longer than the new output, so a file that was overwritten without being emptied would show
    // a leftover tail.
    ASSERT_TRUE(test_WriteFile("$$TMPEXE.$$", "an earlier run's output, longer than this one's\n"));
    EXPECT_EQ(press(), 1);
    EXPECT_STREQ(FrontendPostMessage, "");
    // Read straight after the press, so the updater must have finished writing when the row
    // returns. With a window number of 0 the line would be "3:0|/force|/log".
    EXPECT_EQ(test_ReadFile("$$TMPEXE.$$"),
        "3:" + std::to_string((unsigned long)(uintptr_t)SysSettings.mainWindow) + "|/force|/log\n");
    EXPECT_EQ(press(), 1);
    EXPECT_STREQ(FrontendPostMessage, "") << "a second press runs it again";

    // The output file is a link to another file: nothing is written through
    // it, the updater does not start and the screen says so.
    std::filesystem::remove("$$TMPEXE.$$");
    // Takes the place of the real output file, which had to be removed first because a link cannot
    // be created over an existing name.
    std::filesystem::create_symlink(work + "/keep", "$$TMPEXE.$$");
    EXPECT_EQ(press(), 1);
    // FAILED and not NONE: the updater is there and may be run, but its start did not succeed.
    EXPECT_STREQ(FrontendPostMessage, "??UPDATER_FAILED??");
    EXPECT_EQ(test_ReadFile(work + "/keep"), "x");

    plat_TestSetProgramFolder(nullptr);
    std::filesystem::current_path(home);
}

// The browser screen's rows reach the screen itself (its behaviour is
// tested with the screen).
TEST_F(MenuCallbackRows, BrowserRowsOpenAndCloseTheBrowserScreen)
{
    // Compares the functions only and runs neither.
    EXPECT_EQ(menucb_Find("initibrowse")->function, browser_InitScreen);
    EXPECT_EQ(menucb_Find("uninitibrowse")->function, browser_UninitScreen);
}

// The sensitivity sliders: -1 shows the pilot's value and answers the range;
// the step buttons stop at the ends. Mouse sensitivity 4..511 is slider
// position 0..507, the scope's 0..255 its own.
TEST(MenuCallbackControls, SlidersShowThePilotsValueAndStepsStopAtTheEnds)
{
    PilotProfile* saved = CurrentProfile;
    PilotProfile pilot {};
    // The profile lives on this test's stack, so the saved pointer must be back in place before
    // the test returns.
    CurrentProfile = &pilot;
    pilot.mouseSensitivity = 104;
    pilot.scopeSensitivity = 1;
    MenuScrollBar bar {};
    // The answer is the highest position, 511 - 4 = 507. The value 104 shows as 104 - 4 = 100.
    EXPECT_EQ(menucb_Find("MSense_slider")->function(&bar, -1), 507);
    EXPECT_EQ(bar.position, 100);
    // Back the other way: position 507 is stored as 507 + 4 = 511, the top of the range.
    menucb_Find("MSense_slider")->function(&bar, 507);
    EXPECT_EQ(pilot.mouseSensitivity, 511);
    menucb_Find("MSense_up")->function(nullptr, menucb_Find("MSense_up")->parameter);
    EXPECT_EQ(pilot.mouseSensitivity, 511) << "no step past the top";
    menucb_Find("MSense_dn")->function(nullptr, menucb_Find("MSense_dn")->parameter);
    EXPECT_EQ(pilot.mouseSensitivity, 510);

    EXPECT_EQ(menucb_Find("SMSense_slider")->function(&bar, -1), 255);
    EXPECT_EQ(bar.position, 1);
    menucb_Find("SMSense_dn")->function(nullptr, menucb_Find("SMSense_dn")->parameter);
    // The first step takes 1 to 0; this second one has to stay there and not go negative.
    menucb_Find("SMSense_dn")->function(nullptr, menucb_Find("SMSense_dn")->parameter);
    EXPECT_EQ(pilot.scopeSensitivity, 0) << "no step below the bottom";
    menucb_Find("SMSense_slider")->function(&bar, 300);
    // 300 lies above 255 and is dropped, not cut to the top: the 0 from the steps remains.
    EXPECT_EQ(pilot.scopeSensitivity, 0) << "a position out of the range is not stored";
    CurrentProfile = saved;
}

// A "Key_default" button naming the keyboard device's map is shown disabled
// and unnamed on a machine without the device.
TEST(MenuCallbackControls, TheKeyboardDevicesMapIsOfferedOnlyWithTheDevice)
{
    const int32_t cover = KbDeviceCover;
    for (int32_t device : { 0, 1 }) {
        KbDeviceCover = device;
        // Built anew in each round, because the round without the device empties the string name.
        MenuButton b {};
        str_Copy(b.param2, sizeof b.param2, "zboard.key");
        str_Copy(b.stringName, sizeof b.stringName, "sZboard");
        // Answers 1 even when it disables the button, unlike the "disable" row, which answers 0.
        EXPECT_EQ(menucb_Find("Key_default")->function(&b, 0), 1);
        EXPECT_EQ(b.state, device ? MENU_STATE_NORMAL : MENU_STATE_DISABLED) << device;
        EXPECT_STREQ(b.stringName, device ? "sZboard" : "") << device;
    }
    KbDeviceCover = cover;
}

TEST(MenuCallbackSplash, KeepsTheFirstWordOfAtMostTenLinesCut)
{
    filestest_Setup();
    const std::string dir = filestest_Dir("spl");
    // Blank lines and lines of spaces take no place. That leaves "one.tga", the 300 letters cut to
    // 255, and then p0 to p7, which makes ten; p8 to p11 are dropped.
    std::string text = "one.tga extra words\r\n\r\n   \r\n" + std::string(300, 'a') + "\r\n";
    for (int i = 0; i < 12; i++)
        text += "p" + std::to_string(i) + ".tga\r\n";
    ASSERT_TRUE(test_WriteFile(dir + "/splash.txt", text));
    MenuScreenItem item {};
    str_Copy(item.data, sizeof item.data, (dir + "/splash.txt").c_str());
    // str_Copy cuts what does not fit, and a cut path would look like a missing file further down.
    ASSERT_EQ(std::string(item.data), dir + "/splash.txt") << "the path must fit INIT_DATA";
    menucb_Find("splash_init")->function(&item, 0);
    ASSERT_EQ(menucb_SplashCount(), 10);
    EXPECT_STREQ(menucb_SplashPicture(0), "one.tga");
    EXPECT_EQ(std::string(menucb_SplashPicture(1)), std::string(255, 'a'));
    EXPECT_STREQ(menucb_SplashPicture(2), "p0.tga");
    EXPECT_STREQ(menucb_SplashPicture(9), "p7.tga");
    // An index past the last picture or below 0 gives an empty name, so callers need no range
    // check of their own.
    EXPECT_STREQ(menucb_SplashPicture(10), "");
    EXPECT_STREQ(menucb_SplashPicture(-1), "");
    // A missing file shows nothing.
    str_Copy(item.data, sizeof item.data, "tmp/spl/none.txt");
    menucb_Find("splash_init")->function(&item, 0);
    // The ten names of the earlier load must be gone, not left standing when the new file cannot
    // be read.
    EXPECT_EQ(menucb_SplashCount(), 0);
}

} // namespace
