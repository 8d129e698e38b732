// The squad command menu on a clean world: the local player's body leads a
// team of AI riflemen; the menu is opened as the O key's command does and
// fed the commands the dispatch offers it. The orders reach the AI team: its
// orders change and the team radio answers each with its message code.
#include "ai/squad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "mission/script/teammsg.h"
#include "mission/event.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Each test starts with a world holding one person, the local player's body in team 1. Riflemen
// come only from Squad or Person, so a test whose orders need a squad must call Squad before it
// opens the menu.
class SquadMenu : public ::testing::Test
{
protected:
    ItemDef* soldierDef = nullptr;
    Dcb* body = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        cmd_BuildTable();
        // The queue, the filter and the event lock are globals that outlive a test, so they are
        // put back by hand. Otherwise a count or lock left by one test would change what the next
        // one sees.
        CmdInjectedQueue.count = 0;
        CmdInput.categoryFilter = 0;
        EventState.squadCommandsDisabled = 0;
        soldierDef = item_NewDef();
        ASSERT_TRUE(soldierDef);
        soldierDef->hp = 100;
        // The definition must exist before this call, since Person builds the object from it, and
        // the body must exist before LocalPlayer can point at it.
        body = Person(1, true);
        LocalPlayer.body = body;
        Init();
        svclog_Clear();
        script_ClearTeamMessages();
    }
    // No string table here: every text is its own index ("text 7").
    static void Init()
    {
        // The labels are written after wingman_Init, so whatever it puts into the texts is
        // replaced and T(i) compares against known strings.
        wingman_Init();
        for (int32_t i = 0; i < WMT_COUNT; i++)
            snprintf(WingmanMenu.texts[i], WINGMAN_TEXT, "text %d", (int)i);
    }
    static const char* T(int32_t i) { return WingmanMenu.texts[i]; }
    void TearDown() override
    {
        // The global pointer is dropped before the world it points into is cleared.
        LocalPlayer.body = nullptr;
        WingmanMenu.open = 0;
        world_Clear();
        worldtest_EndWorld();
    }
    Dcb* Person(int32_t team, bool playerBody = false)
    {
        Dcb* o = worldtest_PutObject(OItems, &OItemCount, soldierDef, 0, 0, 0);
        // Team number and player flag are set before dcb_AllocAiData, because that call brings the
        // brain that makes the person count as a member; nothing else here joins the team.
        o->team = (int16_t)team;
        if (playerBody) o->flags |= DCB_PLAYER_BODY;
        EXPECT_TRUE(dcb_AllocAiData(o));
        return o;
    }
    // The player's team grows to n members (the player counts).
    void Squad(int32_t n)
    {
        // Counting starts at 1 because the body is already a member: Squad(3) adds two riflemen.
        // Call it once a test, as a second Squad(3) would make five members and fail the count
        // below.
        for (int32_t i = 1; i < n; i++)
            Person(1);
        ASSERT_EQ(aiteam_PlayerMemberCount(), n);
        ASSERT_EQ(aiteam_PlayerTeamNumber(), 1);
    }
    // The result is 1 when the menu took the command and 0 when it lets it go on to the soldier.
    static int Send(int32_t command) { return wingman_HandleCommand(command, 0, 0, 0, 0); }
    // The radio codes posted since the last clear, in order, blank-separated.
    static std::string Log()
    {
        // A slot with a lifetime of zero holds no message and is skipped. Codes 15 and then 18
        // give "15 18", and no messages give an empty string.
        std::string out;
        for (int32_t i = 0; i < SCRIPT_TEAM_MESSAGES; i++)
            if (script_TeamMessage(i)->lifetime)
                out += (out.empty() ? "" : " ") + std::to_string(script_TeamMessage(i)->code);
        return out;
    }
};

TEST_F(SquadMenu, OpensOnlyForTheLocalBodyOutsideNetworkGames)
{
    // This person shares the body's team, so the refusal comes from not being the local body and
    // not from the team.
    Dcb* other = Person(1);
    EXPECT_EQ(wingman_OpenMenu(other), -1);
    EXPECT_EQ(wingman_OpenMenu(nullptr), -1);
    EXPECT_EQ(WingmanMenu.open, 0);
    NetGame = 1;
    EXPECT_EQ(wingman_OpenMenu(body), -1);
    EXPECT_EQ(WingmanMenu.open, 0);
    NetGame = 0;

    // A filter and a page left over from earlier use are planted here, so the checks below show
    // that opening resets both.
    CmdInput.categoryFilter = 8;
    WingmanMenu.page = WINGMAN_PAGE_SPACING;
    EXPECT_EQ(wingman_OpenMenu(body), 0);
    EXPECT_EQ(WingmanMenu.open, 1);
    EXPECT_EQ(WingmanMenu.page, WINGMAN_PAGE_MAIN);
    EXPECT_EQ(CmdInput.categoryFilter, 0);
    // Opening has three results: -1 refused, 0 opened now, 1 open before the call.
    EXPECT_EQ(wingman_OpenMenu(body), 1) << "already open";

    wingman_CloseMenu(other);
    EXPECT_EQ(WingmanMenu.open, 1) << "only the local body's menu closes";
    wingman_CloseMenu(body);
    EXPECT_EQ(WingmanMenu.open, 0);
}

TEST_F(SquadMenu, AClosedMenuTakesNothing)
{
    Squad(3);
    for (int32_t c : { 21, 300, 301, 302, 306, 201 })
        EXPECT_EQ(Send(c), 0) << c;
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(CmdInjectedQueue.count, 0);
}

// Page 0 with a squad of three: what each entry orders, and that every entry
// but the spacing one closes the menu.
TEST_F(SquadMenu, MainPageEntriesGiveTheirOrdersAndClose)
{
    Squad(3);
    struct Case
    {
        int32_t command;
        const char* log;
        int32_t staysOpen;
    } cases[] = {
        { 301, "", 0 }, // no room pending: nothing
        { 302, "15", 0 }, // hold fire
        { 303, "17", 0 },
        { 304, "18", 0 }, // hold
        { 305, "19", 0 },
        { 306, "", 1 },
        { 307, "9", 0 }, // flash-bang
        { 308, "10", 0 }, // fragmentation
    };
    for (const Case& c : cases) {
        // Menu, holds and fire flags are reset for each case, because entries toggle: 302 posts 15
        // only while the team fires at will, and 304 posts 18 only while it is not holding.
        Init();
        AITeam* t = aiteam_Find(1);
        t->hold = t->team2Hold = 0;
        t->fireAtWill = t->team2FireAtWill = 1;
        script_ClearTeamMessages();
        CmdInput.categoryFilter = 8;
        ASSERT_EQ(wingman_OpenMenu(body), 0);
        EXPECT_EQ(Send(c.command), 1) << c.command;
        EXPECT_EQ(Log(), c.log) << c.command;
        if (c.command == 307 || c.command == 308)
            EXPECT_EQ(aitask_Type(t->members[1]->task), AITASK_THROW_GRENADE) << "slot 1 throws";
        EXPECT_EQ(WingmanMenu.open, c.staysOpen) << c.command;
        if (c.staysOpen) EXPECT_EQ(WingmanMenu.page, WINGMAN_PAGE_SPACING);
        if (!c.staysOpen) EXPECT_EQ(CmdInput.categoryFilter, 0) << c.command;
    }
}

TEST_F(SquadMenu, EntriesReadAndToggleWithTheTeamsState)
{
    Squad(3);
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    int32_t usable = -1;
    EXPECT_STREQ(wingman_LineText(1, &usable), T(WMT_HOLD_FIRE));
    EXPECT_EQ(usable, 1);
    EXPECT_STREQ(wingman_LineText(3, &usable), T(WMT_GUARD));
    EXPECT_EQ(Send(302), 1);
    EXPECT_EQ(aiteam_PlayerFireAtWill(), 0);
    EXPECT_EQ(aiteam_PlayerTeam2FireAtWill(), 0);

    // Each order closed the menu, so it is opened again before its labels are read. They now offer
    // the opposite order.
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    EXPECT_STREQ(wingman_LineText(1, &usable), T(WMT_FIRE_AT_WILL));
    EXPECT_STREQ(wingman_LineText(2, &usable), T(WMT_F2FIRE_AT_WILL));
    EXPECT_EQ(Send(304), 1);
    EXPECT_EQ(aiteam_PlayerHold(), 1);
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    EXPECT_STREQ(wingman_LineText(3, &usable), T(WMT_REGROUP));
    EXPECT_EQ(Log(), "15 18");
}

TEST_F(SquadMenu, ATeamOfTwoGreysAndRefusesTheSecondFireTeamsEntries)
{
    Squad(2);
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    // Entries 3 and 5 (commands 303 and 305) are grey for want of a second fire team. Entry 1 is
    // grey for another reason: no room is pending.
    const int32_t want[WINGMAN_LINES] = { 0, 1, 0, 1, 0, 1, 1, 1, 1 };
    for (int32_t i = 0; i < WINGMAN_LINES; i++) {
        int32_t usable = -1;
        wingman_LineText(i, &usable);
        EXPECT_EQ(usable, want[i]) << "entry " << i + 1;
    }
    // A greyed entry is still taken and closes the menu, but gives no order, hence the empty log
    // at the end.
    EXPECT_EQ(Send(303), 1);
    EXPECT_EQ(WingmanMenu.open, 0);
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    EXPECT_EQ(Send(305), 1);
    EXPECT_EQ(WingmanMenu.open, 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(SquadMenu, SpacingPageSetsTheSpacingAndReleasesAHold)
{
    Squad(3);
    AITeam* t = aiteam_Find(1);
    t->hold = t->team2Hold = 1;
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    ASSERT_EQ(Send(306), 1);
    ASSERT_EQ(wingman_PageLines(), 3);
    EXPECT_STREQ(wingman_LineText(0, nullptr), T(WMT_2_METERS));
    EXPECT_STREQ(wingman_LineText(2, nullptr), T(WMT_10_METERS));
    EXPECT_STREQ(wingman_LineText(3, nullptr), "") << "past the page";
    EXPECT_STREQ(wingman_LineText(-1, nullptr), "");
    // Entries 4 to 8 are not on the page: the command goes on, the menu stays.
    for (int32_t c = 304; c <= 308; c++)
        EXPECT_EQ(Send(c), 0) << c;
    EXPECT_EQ(WingmanMenu.open, 1);
    EXPECT_EQ(Send(301), 1);
    // In 16.16 fixed point 3.25 is 0x30000 + 0x4000.
    EXPECT_EQ(t->spacing, 0x34000) << "2 metres and 1.25: 3.25 units";
    EXPECT_EQ(t->hold, 0);
    EXPECT_EQ(t->team2Hold, 0);
    EXPECT_EQ(WingmanMenu.open, 0);
    EXPECT_EQ(Log(), "11 20") << "2 metres, then the hold let go";
}

TEST_F(SquadMenu, EscapeAndTheMenuKeyCloseIt)
{
    Squad(3);
    for (int32_t c : { 21, 300 }) {
        ASSERT_EQ(wingman_OpenMenu(body), 0);
        EXPECT_EQ(Send(c), 1) << c;
        EXPECT_EQ(WingmanMenu.open, 0) << c;
    }
    EXPECT_EQ(Log(), "");
}

// Any command bound to a digit key comes back as that entry; '0' comes back
// as a command the menu lets pass, so it does nothing.
TEST_F(SquadMenu, DigitKeyCommandsComeBackAsEntries)
{
    Squad(3);
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    // An arbitrary tick, so the check below shows that the injected command is stamped with the
    // current one.
    CommandTick = 77;
    struct Case
    {
        int32_t command, injected;
    } cases[] = { { 201, 301 }, { 202, 302 }, { 209, 309 }, { 217, 310 } };
    for (const Case& c : cases) {
        ASSERT_GE(cmd_Row((uint32_t)c.command)->key, '0');
        // Emptying the queue each time keeps the case's command in cell 0.
        CmdInjectedQueue.count = 0;
        EXPECT_EQ(wingman_HandleCommand(c.command, 5, 6, 7, 0), 1) << c.command;
        ASSERT_EQ(CmdInjectedQueue.count, 1) << c.command;
        const PlayerCommand& q = CmdInjectedQueue.cells[0];
        EXPECT_EQ((int32_t)q.id, c.injected);
        EXPECT_EQ(q.tick, 77);
        EXPECT_EQ(q.arg1, 5);
        EXPECT_EQ(q.arg3, 7);
    }
    // 310 is what the '0' key (217) was turned into. Sent back in, it is let pass and the menu
    // stays open.
    EXPECT_EQ(Send(310), 0);
    EXPECT_EQ(WingmanMenu.open, 1);
    // A command of a key that is no digit goes on to the soldier.
    CmdInjectedQueue.count = 0;
    EXPECT_EQ(Send(2), 0);
    EXPECT_EQ(Send(5000), 0) << "no such row";
    EXPECT_EQ(CmdInjectedQueue.count, 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(SquadMenu, FormationPageSetsTheFormationValue)
{
    Squad(3);
    ASSERT_EQ(wingman_OpenMenu(body), 0);
    int32_t usable = 0;
    EXPECT_STREQ(wingman_LineText(8, &usable), T(WMT_FORMATION));
    EXPECT_EQ(usable, 1);
    ASSERT_EQ(Send(309), 1) << "entry 9 leads to the formation page";
    EXPECT_EQ(WingmanMenu.open, 1);
    ASSERT_EQ(WingmanMenu.page, WINGMAN_PAGE_FORMATION);
    ASSERT_EQ(wingman_PageLines(), 5);
    EXPECT_STREQ(wingman_LineText(4, nullptr), T(WMT_ECHELON_RIGHT));
    // The page has five lines, commands 301 to 305, so 306 is the first one past it.
    EXPECT_EQ(Send(306), 0);
    EXPECT_EQ(Send(303), 1);
    // The third line sets formation value 4, so the value stored is not the line's number.
    EXPECT_EQ(aiteam_PlayerFormation(), 4);
    EXPECT_EQ(Log(), "") << "a formation is not called over the radio";
}

TEST_F(SquadMenu, SquadIsAvailableUnlessAMissionEventLocksIt)
{
    // No riflemen are added: a team of the player alone is enough.
    EXPECT_TRUE(wingman_SquadAvailable()) << "the player's team holds him";
    EventState.squadCommandsDisabled = 1;
    EXPECT_FALSE(wingman_SquadAvailable());
    EventState.squadCommandsDisabled = 0;
    LocalPlayer.body = nullptr;
    EXPECT_FALSE(wingman_SquadAvailable()) << "no body, no team";
}

// Coordinates lose their fraction and are held to 0..1023 across and 0..767 down: 100.9 gives 100,
// -50 gives 0, 9e30 gives 767, and nan gives 0. The keyword matches in either case.
TEST_F(SquadMenu, ThePlaceLineMovesTheMenuOnTheScreen)
{
    struct Case
    {
        const char* line;
        int32_t x, y;
    } cases[] = {
        { "WINGMANMENU 100.9 300", 100, 300 },
        { "wingmanmenu 12 34", 12, 34 },
        { "WINGMANMENU -50 9e30", 0, 767 },
        { "WINGMANMENU 2000 nan", 1023, 0 },
        { "WINGMANMENU 5", 40, 50 }, // too short: ignored
        { "FARPMENU 1 2", 40, 50 },
    };
    for (const Case& c : cases) {
        // Each case starts from 40, 50, so an ignored line shows as an unchanged position.
        WingmanMenu.x = 40;
        WingmanMenu.y = 50;
        TokenLine t = {};
        char text[64];
        // The tokenizer gets a writable copy, since the case's line is a string literal.
        snprintf(text, sizeof text, "%s", c.line);
        cfg_TokenizeLine(&t, text);
        // The result is 0 whether the line is used or ignored, so only the position tells them
        // apart.
        EXPECT_EQ(wingman_PositionLine(&t, 1), 0);
        EXPECT_EQ(WingmanMenu.x, c.x) << c.line;
        EXPECT_EQ(WingmanMenu.y, c.y) << c.line;
    }
    EXPECT_EQ(wingman_PositionLine(nullptr, 9), 0) << "the end of the file";
}

} // namespace
