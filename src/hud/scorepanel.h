// The network client's score displays: the score panel at the right edge of
// the screen and the player list page (K), chosen by
// OverlayState.playerListMode (0 panel, 1 player list, 2 nothing) with the
// list's scroll in OverlayState.playerListPage. Names come from the network:
// they are drawn as text, never used as a format, and cut to their field.
#pragma once
#include <cstdint>

struct Screen2D;

enum
{
    SCORE_PANEL_X = 845,
    SCORE_PANEL_ROWS = 8,
    PLAYER_LIST_TOP = 160,
    PLAYER_LIST_BOTTOM = 636,
    PLAYER_LIST_STEP = 28,
    PLAYER_LIST_COLUMN_ROWS = 16,
    PLAYER_LIST_SCROLL_ROWS = 17, // rows one scroll step moves
};

// 0 -> 1 (the scroll reset), 1 -> 2, 2 -> 0; the new value.
int32_t client_CycleScorePage();
// In a network game that is not over: the panel or the player list.
void client_DrawScorePages(Screen2D* screen);
void client_DrawScorePanel(Screen2D* screen);
void client_DrawPlayerList(Screen2D* screen);
// The player list's scroll (OverlayState.playerListPage) bound by the
// longest column's rows: a scroll past them shows the last page with any.
int32_t client_PlayerListScroll(int32_t longestColumn);
// The player list's row text: "NN #PP name", the class for the own team,
// the ping.
void client_PlayerListRowText(int32_t rowNumber, int32_t scoreRow, int32_t ownTeam, char* out, int32_t cap);
