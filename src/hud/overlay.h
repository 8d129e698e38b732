// The overlay windows: their switches, the frame's drawing of every open
// window in a fixed order (ovr_DrawAll), each window's layout (the item list
// of ovrlayout.h that the frame draws and hudtool prints), and the text
// services the player's input and message logs use. Page steps and the
// statistics file are still least forms: they only count.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hud/ovrlayout.h"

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

// x of a column of the overlay message layout (virtual 1024 x 768 screen).
enum { OVR_LAYOUT_COLUMNS = 8 };
extern int32_t OverlayColumns[OVR_LAYOUT_COLUMNS];
int32_t ovr_GetLayoutColumn(int32_t index);

// Where the command map's mouse events arrive (the map's own handler,
// cmap_Mouse, places waypoints): the last event is kept for tests.
void CommandMapMouse(int32_t event, uint32_t buttons);
extern int32_t CommandMapLastEvent;

// ---- mission messages and end-game texts ----
// Least form until the overlay pages are built: texts are shown as game
// messages, stored for the pages and logged.
enum { OVR_OUTCOME_TEXT = 256 };
// Frames the connection-lost box stands before the mission is left (4 s of
// 62 frames).
enum { OVR_LOST_SHOWN_FRAMES = 248 };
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
// Once a frame after the HUD: every open window, in this order: respawn bar,
// zone status, the server's silence, start delay, armoury hint, score pages,
// briefing pages, objectives, key help, quit prompt (with the load slots),
// end-game pages or score page / recent messages / emote list, connection
// lost, paused, and the open text prompt on top.
void ovr_DrawAll(Screen2D* screen);

// ---- the windows ----
// Colours of the overlay windows (the HUD text routines halve them).
enum : uint32_t
{
    OVR_GREEN = 0x0000FF00u, // the overlay text colour
    OVR_PALETTE_GREEN = 0xFF00FF00u,
    OVR_PALETTE_RED = 0xFFFF0101u,
    OVR_WHITE = 0xFFFFFFFFu,
};
enum
{
    OVR_TOP = 0, // the overlay area on the virtual screen
    OVR_BOTTOM = 768,
    OVR_SLOTS = 10, // load slots a quit prompt can list
    OVR_RESPAWN_TICKS = 2880, // a full respawn bar
    OVR_RESPAWN_RED = 2240, // above it the bar is red
    OVR_HISTORY_ROWS = 16,
    OVR_EMOTES = 9,
    OVR_OBJECTIVES = 8,
};
// Each fills the list with its window as the game's state has it now (the
// frame checks the window's switch first).
void ovr_LayoutQuitPrompt(OvrLayout* l);
void ovr_LayoutLoadSlots(OvrLayout* l);
// alpha: the objectives switch's value (255 open).
void ovr_LayoutObjectives(OvrLayout* l, int32_t x, int32_t y, uint32_t alpha);
void ovr_LayoutEmotes(OvrLayout* l);
// The recent messages at a screen width in pixels.
void ovr_LayoutMessageHistory(OvrLayout* l, int32_t screenWidth);
// t: the respawn wait in ticks (62 a second); nothing at 0.
void ovr_LayoutRespawnBar(OvrLayout* l, int32_t x, int32_t y, int32_t t);
// The text prompt: a framed box titled with the prompt's title and the typed
// text with its blinking cursor ("_" while cursorOn).
void ovr_LayoutPrompt(OvrLayout* l, const char* title, const char* text, int32_t cursorOn);
// The start delay's box: s seconds as minutes and two-digit seconds.
void ovr_LayoutStartDelay(OvrLayout* l, int32_t s);
void ovr_LayoutPaused(OvrLayout* l);
void ovr_LayoutConnectionLost(OvrLayout* l);
// The load slots' lines (slot 1..OVR_SLOTS; "" for an empty slot), read from
// the save files when the quit prompt opens.
struct OvrSlotLines
{
    int32_t count; // slots offered: the mission's saves allowed
    int32_t readable; // of them, slots with a readable save
    char lines[OVR_SLOTS][OVR_ITEM_TEXT];
};
extern OvrSlotLines OvrSlots;
void ovr_ReadSlots();
// The prompt cursor shows while bits 4 and 5 of the update count are not
// both 0: off one phase in four.
int32_t ovr_PromptCursorOn(uint32_t updates);

// The windows' drawing steps of ovr_DrawAll (each checks what its window
// needs; the server's status display calls the quit prompt and the prompt
// box too).
void ovr_DrawRespawnBar(Screen2D* screen, int32_t x, int32_t y);
void ovr_DrawObjectives(Screen2D* screen, int32_t x, int32_t y);
void ovr_DrawQuitPrompt(Screen2D* screen);
void ovr_DrawLoadSlots(Screen2D* screen);
void ovr_DrawMessageHistory(Screen2D* screen);
void ovr_DrawEmotes(Screen2D* screen);
void ovr_DrawPromptBox(Screen2D* screen);

// The number of single-player save slots 1..N holding a readable save of the
// current mission (N: its saves allowed).
int32_t ovr_CountSavedGames();
// A slot's information line: "Overlays" ZEDEDUV_SLOTINFO with the slot, the
// save's title and its play time (h, m, s); "" when the slot holds no
// readable save.
void ovr_GetSaveSlotInfo(int32_t slot, char* out, size_t cap);
// The information line of a save file's bytes (the same format).
void ovr_FormatSlotInfo(int32_t slot, const uint8_t* data, size_t size, char* out, size_t cap);
// The name of a game type (0..9); "" for any other value.
const char* ovr_GameTypeName(int32_t type);
