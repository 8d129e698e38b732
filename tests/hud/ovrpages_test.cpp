// The pages' rules that are not pictures: paging bounds, the end-game page
// sets by game type and player count, table cells, the own row's pulse and
// the match information's lines.
#include "hud/ovrpages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/netgame.h"
#include "hud/overlay.h"
#include "hud/scorepanel.h"
#include "mission/match.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/gostats.h"

namespace {

// Overlay state, statistics, scores and match information are globals, so SetUp starts each test
// from empty ones with no network game. TearDown puts back NetGame, ServerGameType and
// ClientMatchInfo, which would otherwise carry over into the next test.
class OvrPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ovr_Reset();
        OvrPages = OvrPages_t {};
        ClientEndGame = EndGameStats {};
        ClientScores = ClientScores_t {};
        NetGame = 0;
    }
    void TearDown() override
    {
        NetGame = 0;
        ServerGameType = 0;
        ClientMatchInfo = MatchInfo {};
    }
};

TEST_F(OvrPagesTest, BriefingPagesStepOnlyOntoPagesTheLastRanInto)
{
    ovr_ChangePage(1);
    EXPECT_EQ(OverlayState.briefingPage, 0) << "the first page held all the text";
    // A start other than 0 marks a page as reached, which is why the step above was refused. Pages
    // 1 onwards get 30, 60, 90 and so on, and the 15 steps below then run up against the last
    // page.
    for (int32_t i = 1; i < OVR_BRIEFING_PAGES; i++)
        OvrPages.pageStarts[i] = 30 * i;
    for (int32_t i = 0; i < 15; i++)
        ovr_ChangePage(1);
    EXPECT_EQ(OverlayState.briefingPage, OVR_BRIEFING_PAGES - 1) << "never beyond the tenth";
    ovr_ChangePage(-1);
    EXPECT_EQ(OverlayState.briefingPage, OVR_BRIEFING_PAGES - 2);
    ovr_ChangePage(0);
    EXPECT_EQ(OverlayState.briefingPage, 0);
    EXPECT_EQ(OvrPages.pageStarts[3], 0);
    ovr_ChangePage(-1);
    EXPECT_EQ(OverlayState.briefingPage, 0);

    // A network game's match information cycles over its four pages.
    NetGame = 1;
    int32_t seen[5];
    for (int32_t& s : seen) {
        s = OverlayState.briefingPage;
        ovr_ChangePage(1);
    }
    EXPECT_EQ(std::string({ char('0' + seen[0]), char('0' + seen[1]), char('0' + seen[2]),
                  char('0' + seen[3]), char('0' + seen[4]) }),
        "01230");
    ovr_ChangePage(0);
    // Backwards the first step wraps from 0 to 3, so the samples run 0, 3, 2, 1, 0.
    for (int32_t& s : seen) {
        s = OverlayState.briefingPage;
        ovr_ChangePage(-1);
    }
    EXPECT_EQ(seen[1], 3);
    EXPECT_EQ(seen[2], 2);
    EXPECT_EQ(seen[3], 1);
}

TEST_F(OvrPagesTest, EndGamePageSetsFollowTheGameTypeAndPlayerCount)
{
    // Types 0, 2 and 4 open on page 0 with 17 players a page, so their last page is (players - 1)
    // / 17: 34 players end on page 1, 35 on page 2. Types 1 and 7 open on page 2, and the 33rd
    // player raises the last page from 3 to 4.
    struct Case
    {
        int32_t type, players;
        int32_t page, max;
    } cases[] = {
        { 0, 17, 0, 0 },
        { 0, 18, 0, 1 },
        { 0, 34, 0, 1 },
        { 0, 35, 0, 2 },
        { 4, 40, 0, 2 },
        { 1, 32, 2, 3 },
        { 1, 33, 2, 4 },
        { 7, 2, 2, 3 },
        { 2, 20, 0, 1 },
    };
    for (const Case& c : cases) {
        ServerGameType = c.type;
        ClientEndGame.ready = 1;
        ClientEndGame.playerCount = c.players;
        ovr_ChooseScoreLayout();
        EXPECT_EQ(OverlayState.statsPage, c.page) << c.type << " " << c.players;
        // The lower bound is 0 even for the types that open on page 2, so scrolling back can reach
        // pages 0 and 1.
        EXPECT_EQ(OvrPages.endMin, 0);
        EXPECT_EQ(OvrPages.endMax, c.max) << c.type << " " << c.players;
    }
    // Before the statistics come the score list's count decides.
    ClientEndGame.ready = 0;
    // playerCount is still 20 from the last case and would give a last page of 1; the 2 expected
    // below can only come from these 40 scores.
    ClientScores.count = 40;
    ServerGameType = 0;
    ovr_ChooseScoreLayout();
    EXPECT_EQ(OvrPages.endMax, 2);
    // Scrolling wraps both ways.
    ovr_ScrollEndGamePage(1);
    ovr_ScrollEndGamePage(1);
    EXPECT_EQ(OverlayState.statsPage, 2);
    ovr_ScrollEndGamePage(1);
    EXPECT_EQ(OverlayState.statsPage, 0);
    ovr_ScrollEndGamePage(-1);
    EXPECT_EQ(OverlayState.statsPage, 2);
}

TEST_F(OvrPagesTest, ThePlayerListsScrollStopsAtItsLastRows)
{
    // The furthest scroll is longest - 17 and never below 0: 18 rows allow one step, so a request
    // of 5 shows 1, while 17 rows or fewer stay at 0. A negative request also gives 0.
    struct Case
    {
        int32_t scroll, longest, shown;
    } cases[] = { { 0, 10, 0 }, { 1, 16, 0 }, { 1, 17, 0 }, { 1, 18, 1 }, { 5, 18, 1 }, { 1, 0, 0 },
        { -3, 40, 0 }, { 2, 40, 2 } };
    for (const Case& c : cases) {
        OverlayState.playerListPage = c.scroll;
        EXPECT_EQ(client_PlayerListScroll(c.longest), c.shown) << c.scroll << " " << c.longest;
    }
}

TEST_F(OvrPagesTest, TableCellsByFieldId)
{
    struct Case
    {
        int32_t id, value, forFile;
        const char* text;
    } cases[] = {
        { 5, 125, 0, " 2:05" },
        { 5, 125, 1, "2:05" },
        { 5, 75, 1, "1:15" },
        { 5, 600, 0, "10:00" },
        { 3, -1, 0, "-" },
        { 3, 7, 0, "7" },
        { 19, -1, 0, "-1" },
        { 30, 2, 1, "2" },
        { 31, 2, 0, "??" },
        { 0, 2, 0, "??" },
        { -4, -1, 1, "??" },
    };
    for (const Case& c : cases) {
        char out[16];
        ovr_StatValueText(c.id, c.value, c.forFile, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.id << " " << c.value;
    }
}

TEST_F(OvrPagesTest, TheOwnRowSwingsBetweenItsHalfAndWhite)
{
    // 8 updates in: the half colour; 32 further: white; 63 - p past the top.
    EXPECT_EQ(ovr_PulseColour(0xFF00FF00u, 8), 0xFF007F00u);
    EXPECT_EQ(ovr_PulseColour(0xFF00FF00u, 40), 0xFFFFFFFFu);
    EXPECT_EQ(ovr_PulseColour(0xFF00FF00u, 8 + 63), 0xFF007F00u);
    // Each colour channel climbs from half its value to 255. Half way up, FF gives 127 + 64 = 191
    // (BF) and a 0 channel gives 255 x 16 / 32 = 127 (7F); alpha stays FF.
    EXPECT_EQ(ovr_PulseColour(0xFFFF0000u, 24), 0xFFBF7F7Fu) << "half way: 127 + 128 x 16 / 32";
}

TEST_F(OvrPagesTest, MatchInformationTextsAreDataNeverFormats)
{
    NetGame = 1;
    LocalServer = 0; // a player's client: the server's record
    ServerGameType = 0;
    MatchInfo& m = ClientMatchInfo;
    m = MatchInfo {};
    m.valid = 1;
    strcpy(m.serverName, "%s%n%s");
    strcpy(m.missionName, "Range");
    m.gameType = 0;
    m.maxPlayers = 8;
    // In milliseconds: 86400 + 3600 + 60 + 1 = 90061 seconds, shown below as 1 01:01:01.
    m.elapsed = 90061000u;
    uint32_t (*clock)() = MatchClock;
    MatchClock = []() -> uint32_t { return 5000; };
    // The stamp equals the stubbed clock, so no time has passed since the record and the elapsed
    // time is shown unchanged.
    m.timeStamp = 5000;
    m.conditionCount = 1;
    m.conditions[0] = { ENDCOND_ENEMYKILLS, 20 };
    m.vars[6] = 10; // an enemy kill
    m.vars[3] = -5; // a death
    char text[4096];
    ovr_MatchInfoText(0, text, sizeof text);
    EXPECT_NE(strstr(text, "%s%n%s\r\n"), nullptr) << "the server's name as it came";
    EXPECT_NE(strstr(text, "\t1 01:01:01\r\n"), nullptr) << text;
    EXPECT_NE(strstr(text, "20"), nullptr);
    ovr_MatchInfoText(1, text, sizeof text);
    EXPECT_NE(strstr(text, ":\t+10\r\n"), nullptr) << text;
    EXPECT_NE(strstr(text, ":\t-5\r\n"), nullptr) << text;
    // The death has the lower index (3 against 6), so the order comes from the sign of the points,
    // not from their place in vars.
    EXPECT_LT(strstr(text, "+10"), strstr(text, "-5")) << "points before penalties";
    // Pages past the last show the last.
    char last[4096];
    ovr_MatchInfoText(3, last, sizeof last);
    ovr_MatchInfoText(9, text, sizeof text);
    EXPECT_STREQ(text, last);
    MatchClock = clock;
}

TEST_F(OvrPagesTest, EndGameRowsPerPageAndSection)
{
    // Free for all: 17 a page; 18 players put the eighteenth alone on page 1,
    // and a page past the rows shows the last.
    int32_t first = 0, last = 0;
    ovr_FreeForAllRange(0, 17, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 16);
    ovr_FreeForAllRange(1, 18, &first, &last);
    EXPECT_EQ(first, 17);
    EXPECT_EQ(last, 17);
    ovr_FreeForAllRange(5, 18, &first, &last);
    EXPECT_EQ(first, 17);
    ovr_FreeForAllRange(0, 0, &first, &last);
    // Both ends are inclusive, so an empty range is told by last lying before first.
    EXPECT_LT(last, first) << "no rows";

    // Team games: 40 players, the first 20 blue, then alternating.
    EndGameStats& s = ClientEndGame;
    s.playerCount = 40;
    // From row 20 on, even rows go to team 1 and odd rows to team 2. Blue has 30 rows in all, of
    // which 26 (20 + 6) fall within the first 32, ending at row 30.
    for (int32_t i = 0; i < 40; i++)
        s.rows[i].team = (uint8_t)(i < 20 ? 1 : 1 + i % 2);
    struct Case
    {
        int32_t page, local;
        int32_t sections, rows0, firstRow0, lastRow0, overflow0;
    } cases[] = {
        // Page 0 scans only the first 32 rows: blue has 26 there.
        { 0, 1, 1, 26, 0, 30, 0 }, { 0, 0, 1, 32, 0, 31, 0 }, // no team: every row of the 32
        { 1, 1, 1, 6, 21, 31, 0 }, // the other team within the 32
        { 2, 2, 2, 10, 0, 9, 1 }, // ten a team, the rest cut
        { 3, 1, 1, 25, 0, 24, 0 }, { 4, 1, 1, 15, 25, 39, 0 }, // players 26 to 40
    };
    for (const Case& c : cases) {
        EndGameSection sec[2];
        ASSERT_EQ(ovr_TeamSections(c.page, 40, c.local, sec), c.sections) << c.page;
        int32_t rows[ENDGAME_PLAYERS], overflow = -1;
        const int32_t n = ovr_SectionRows(&sec[0], &s, rows, ENDGAME_PLAYERS, &overflow);
        EXPECT_EQ(n, c.rows0) << c.page << " " << c.local;
        ASSERT_GT(n, 0);
        EXPECT_EQ(rows[0], c.firstRow0) << c.page;
        EXPECT_EQ(rows[n - 1], c.lastRow0) << c.page;
        EXPECT_EQ(overflow, c.overflow0) << c.page;
    }
    // 33 players: page 4 lists players 26 to 33; without a 26th it is page 3.
    s.playerCount = 33;
    EndGameSection sec[2];
    ovr_TeamSections(4, 33, 1, sec);
    int32_t rows[ENDGAME_PLAYERS], overflow = 0;
    EXPECT_EQ(ovr_SectionRows(&sec[0], &s, rows, ENDGAME_PLAYERS, &overflow), 8);
    EXPECT_EQ(rows[0], 25);
    ovr_TeamSections(4, 20, 1, sec);
    EXPECT_EQ(sec[0].from, 0);
    EXPECT_EQ(sec[0].to, 19);
}

} // namespace
