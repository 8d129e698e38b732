// The overlay windows' switches and the text services the player's input and
// message logs use. Least form until the HUD and overlays are built: the
// switches are plain values, page steps only count, and text is measured with
// a fixed glyph width instead of the message font.
#pragma once
#include <cstdint>

struct Screen2D;

struct OverlayState_t
{
    int32_t quitPrompt; // the "exit the mission?" prompt is shown
    int32_t helpScreen;
    int32_t helpMap;
    int32_t briefing; // 0 or 2
    int32_t commandMap; // the command map is on screen
    int32_t emoteList;
    int32_t serverScreen;
    int32_t playerListMode; // 0..2; its page in mode 1 is playerListPage
    int32_t playerListPage;
    int32_t statsPage; // end-of-game statistics page
    int32_t advancedStats;
    int32_t helpPage; // key-help page
    int32_t briefingPage;
    int32_t scorePage; // single player's score page
    int32_t recentMessages; // the recent-messages window
    int32_t objectives; // 0 or 255
    int32_t friendlyTagMode; // 0 off, 1 full, 2 brief
    uint32_t hudColours[6]; // 2 team chat, 3 other chat
};
extern OverlayState_t OverlayState;
void ovr_Reset();
// The map mode: 0 no map, 1 the map over the world view, 2 the map alone.
extern int32_t MapViewMode;
// "!Map": MapViewMode 0, 1, 2, 0, ...
void ovr_CycleMapView();

// Steps the briefing page (+1 / -1); 0 clears the page.
void ovr_ChangePage(int32_t step);
// Steps the statistics page, wrapping over OVR_STATS_PAGES pages.
enum { OVR_STATS_PAGES = 4 };
void ovr_StepStatsPage(int32_t step);
// Writes the multiplayer statistics file (not built yet: only counts).
int ovr_WriteStatsFile();
int32_t ovr_StatsFileWrites();

// x of a column of the overlay message layout (virtual 1024 x 768 screen).
enum { OVR_LAYOUT_COLUMNS = 8 };
extern int32_t OverlayColumns[OVR_LAYOUT_COLUMNS];
int32_t ovr_GetLayoutColumn(int32_t index);

// The command map's mouse handler while the map is on screen (not built yet:
// the last event it got is kept).
void CommandMapMouse(int32_t event, uint32_t buttons);
extern int32_t CommandMapLastEvent;

// ---- mission messages and end-game texts ----
// Least form until the overlay pages are built: texts are shown as game
// messages, stored for the pages and logged.
enum { OVR_OUTCOME_TEXT = 256 };
// Adds the text as a game message (colour -1, 930 updates); empty texts do nothing.
void ovr_ShowMissionMessage(const char* text);
// The end-game page's outcome text and flag (1 won, 0 lost).
void ovr_SetEndGameText(const char* text, int32_t won);
// The outcome text of the mission-end and epilogue screens.
void ovr_SetEpilogueText(const char* text);
extern char OvrEndGameText[OVR_OUTCOME_TEXT];
extern int32_t OvrEndGameWon;
extern char OvrEpilogueText[OVR_OUTCOME_TEXT];
// With showFlag set: "STRWINDIRECTIVE%03i" ("WinConditions") or
// "STRLOSEDIRECTIVE%03i" ("LoseConditions") with the objective's message
// number from the mission header, the game message "Misc"/
// "STRMISC_NEWOBJECTIVE", then the directive text when it has at least two
// characters.
void ovr_ShowDirective(int32_t objective, int32_t winFlag, int32_t showFlag);

// Show flags of the score window and the first in-game overlay window, and
// the round flag the overlays keep.
extern int32_t ScoreWindowShown;
extern int32_t OverlayWindowShown;
extern int32_t OverlayRoundFlag;
// The campaign's mission names, the overlays' teardown and the frame's
// drawing of every open window. Least form: each call is logged.
void ovr_LoadMissionNames();
void ovr_Free();
void ovr_DrawAll(Screen2D* screen);
