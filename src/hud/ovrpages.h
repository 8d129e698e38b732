// The overlay's pages: the single-player score page (F9) and briefing (G),
// the multiplayer match information (G in a network game), and the end-game
// pages a finished network game shows until the mission ends, with the
// statistics table they share with the statistics file. Positions are points
// of the virtual 1024 x 768 screen. Every page index and row range is bound
// by what the page holds: a page past the end shows the last.
#pragma once
#include <cstddef>
#include <cstdint>

struct Screen2D;

enum
{
    OVR_BRIEFING_PAGES = 10,
    OVR_MATCH_PAGES = 4,
    OVR_STAT_LABEL = 64,
    OVR_FFA_PAGE_ROWS = 17,
};

// Paging state besides OverlayState's page index (briefingPage) and
// end-game page (statsPage).
struct OvrPages_t
{
    int32_t pageStarts[OVR_BRIEFING_PAGES]; // lines skipped by each briefing page
    int32_t endMin, endMax; // end-game page bounds
    int32_t allFields; // every field gets a column (the statistics file's layout)
};
extern OvrPages_t OvrPages;

// One column of the statistics table.
struct StatColumn
{
    char label[OVR_STAT_LABEL];
    int32_t x, centre, width;
    int32_t field; // index into the record's field list
};
struct StatLayout
{
    int32_t count;
    StatColumn columns[24];
    int32_t left, right; // the table's edges
    int32_t nameWidth;
};
extern StatLayout OvrStatLayout;

// ---- paging ----
// 0 clears the briefing paging; +1 / -1 step it (network game: over four
// pages with wrap-around; single player: forward only onto a page the last
// one ran into, at most the tenth).
void ovr_ChangePage(int32_t offset);
// The end-game page bounds for the game type and the player count then
// known (the parsed statistics, else the score list).
void ovr_ChooseScoreLayout();
// Steps the end-game page with wrap-around between the bounds.
void ovr_ScrollEndGamePage(int32_t offset);
// The end-game pages' PgUp / PgDn (the same step).
void ovr_StepStatsPage(int32_t step);
void ovr_ToggleAdvancedStats();
// A team's colour on the pages and status screens: 0 green, 1 blue, 2 red,
// 3 yellow, 4 violet; `other` for any other team.
uint32_t ovr_TeamColour(int32_t team, uint32_t other);
// 1 while a finished network game (not cooperative) shows its end-game
// pages: their page keys (PgUp, PgDn, A, S) are live.
int32_t ovr_EndGamePagesUp();
// The local player's team: the server's word in his statistics row once
// they are down, else his body's team byte.
int32_t ovr_LocalTeam();
// 1 for the team game types (1, 3, 5, 6, 7, 8).
int32_t ovr_IsTeamGame(int32_t gameType);

// ---- statistics table ----
// A field's column label: "ZEDEDUV_STATFIELDSMALL%02d" (small) or
// "ZEDEDUV_STATFIELD%02d" of section "Overlays", its "!"-marked key when
// missing.
void ovr_StatLabel(int32_t fieldId, int32_t small, char* out, size_t cap);
// A value as a table cell: id 5 minutes and seconds ("%2i:%02i" on screen,
// "%i:%02i" in the file), -1 "-" (not for 19), ids outside 1..30 "??".
void ovr_StatValueText(int32_t fieldId, int32_t value, int32_t forFile, char* out, size_t cap);
void ovr_LayoutStatColumns(int32_t left, int32_t right);
void ovr_DrawStatHeader(int32_t y, uint32_t colour);
void ovr_DrawStatRow(int32_t row, int32_t y, uint32_t colour);
void ovr_DrawTeamTotals(int32_t team, int32_t y, uint32_t colour);
// The own row's colour swinging between half and white over 64 updates.
uint32_t ovr_PulseColour(uint32_t colour, uint32_t liveUpdates);

// ---- pages ----
// The score page: the tally's lines (sptally_Lines).
void ovr_DrawMissionScore(Screen2D* screen);
// The same page as a list of items, for hudtool.
struct OvrLayout;
void ovr_LayoutMissionScore(OvrLayout* l);
void ovr_DrawBriefing(Screen2D* screen);
void ovr_DrawMatchInfo(Screen2D* screen);
// The match information shown: the host's own (built from his settings),
// else what the server sent (ClientMatchInfo).
struct MatchInfo;
const MatchInfo* ovr_ShownMatchInfo();
// The match information's text of a page (0..3) into out; its length.
int32_t ovr_MatchInfoText(int32_t page, char* out, size_t cap);
void ovr_FormatEndCondition(char* out, size_t cap, int32_t kind, int32_t value);
void ovr_DrawGameOver(Screen2D* screen);
void ovr_DrawEndGame(Screen2D* screen);
void ovr_DrawMissionOver(Screen2D* screen);
void ovr_DrawTeamEndGame(Screen2D* screen);
// A team end-game page's sections: rows from..to of the first `scanned`
// whose team is the filter (-1 any), at most `limit` drawn `step` apart.
struct EndGameSection
{
    int32_t filter;
    int32_t from, to, scanned, limit, step;
};
// The sections (1 or 2) of team page 0..4 for the player count and the
// local team; page 4 without a 26th player is page 3.
struct EndGameStats;
int32_t ovr_TeamSections(int32_t page, int32_t playerCount, int32_t localTeam, EndGameSection* out);
// The rows a section draws, in order; *overflow 1 when more matched.
int32_t ovr_SectionRows(
    const EndGameSection* section, const EndGameStats* s, int32_t* rows, int32_t cap, int32_t* overflow);
// The rows first..last of a free-for-all page (17 a page); a page past the
// rows shows the last that holds any; last < first when there are none.
void ovr_FreeForAllRange(int32_t page, int32_t playerCount, int32_t* first, int32_t* last);

// The frame's pages, each at its place in ovr_DrawAll: the player
// statistics debug page while the server sent a record and the client's
// score panel or player list while the player lives; the briefing or match
// information while their switch is set; the end-game pages once the game
// is over, until then the single-player score page.
void ovr_DrawClientPages(Screen2D* screen);
void ovr_DrawPageWindows(Screen2D* screen);
void ovr_DrawEndPages(Screen2D* screen);
