// Key names and key help: the name of a virtual-key code, the binding text of
// a player command, the in-game key-help window (every bound command, page by
// page and category by category) and the HUD map's legend. Every word comes
// from "keyhelp.bin" (sections "Keys" and "Text") or "gametext.bin" (section
// "Hud") with a built-in default; key-name defaults begin with "XX" and the
// others with "!", so that untranslated entries stand out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "soldiers/command.h"

struct Screen2D;

enum
{
    KEYHELP_NAME = 32, // both buffers of keyhelp_VirtualKeyName
    KEYHELP_TEXT = 128, // a binding text, a help line's fields
    KEYHELP_PAGES = 32,
    KEYHELP_PAGE_ROWS = 23,
    KEYHELP_TITLE = 80,
};

// The code name (the key of section "Keys") and the default display text of
// a virtual-key code; each buffer holds at least KEYHELP_NAME bytes. Codes
// without a row of the key table: 219 "[", 221 "]", a printable character
// (32..126) itself, anything else "KEY %d".
void keyhelp_VirtualKeyName(char* name, char* def, int32_t code);
// The text shown for a key: the string table's entry for its code name, else
// the default.
int32_t keyhelp_KeyText(int32_t code, char* out, size_t cap);
// The display text of a command's binding (modifiers, key, mouse input),
// always terminated; the text's length.
int32_t keyhelp_BindingText(const CommandRow* row, char* out, size_t cap);

// One help page: rows first..last (inclusive) of the sorted copy.
struct HelpPage
{
    char title[KEYHELP_TITLE];
    int32_t category;
    int32_t firstRow, lastRow;
};
struct HelpLine
{
    char codeName[KEYHELP_TEXT];
    char binding[KEYHELP_TEXT];
    char description[KEYHELP_TEXT];
};
struct HelpText
{
    char title[KEYHELP_TEXT];
    char pageLine[KEYHELP_TEXT];
    HelpLine lines[KEYHELP_PAGE_ROWS];
};
struct KeyHelpState_t
{
    CommandRow rows[COMMAND_ROWS]; // the command table, re-sorted
    int32_t pageCount;
    int32_t currentPage;
    HelpPage pages[KEYHELP_PAGES];
    HelpText text;
};
extern KeyHelpState_t KeyHelpState;

// Before every game: copies and sorts the command table, lays out the pages
// and fills page 0.
void keyhelp_Setup();
// Non-zero: the next page (wrapping to 0); zero: the previous one (wrapping
// to the last). Fills the page.
void keyhelp_ChangePage(int32_t forward);
void keyhelp_LayoutPages();
void keyhelp_FillPage();
// Sort order of the help rows: category byte, then help number with 0 last.
int keyhelp_CompareRows(const CommandRow* a, const CommandRow* b);

// Every frame: the legend when OverlayState.helpMap is set, else the help
// window when OverlayState.helpScreen is set, else nothing.
void keyhelp_Draw(Screen2D* screen);
void keyhelp_DrawLegend(Screen2D* screen, int32_t x, int32_t y);
// A quad of the HUD map's icon sheet centred on (cx, cy) in pixels, turned by
// the upper 16 bits of the angle.
void keyhelp_DrawIcon(
    int32_t cx, int32_t cy, int32_t halfW, int32_t halfH, uint32_t angle, uint32_t colour, int32_t cell);

// The framed text box the windows are drawn in (the game's text box; the game
// sets it at start-up, nothing is framed until then).
typedef void (*KeyHelpBoxFn)(Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const char* title, uint32_t alpha);
extern KeyHelpBoxFn KeyHelpBoxHook;

// The legend's rows.
enum
{
    KEYHELP_LEGEND_ROWS = 19
};
struct MapLegendEntry
{
    char key[32]; // section "Hud"
    int32_t cell;
    float scale;
    uint32_t colour;
};
extern const MapLegendEntry MapLegend[KEYHELP_LEGEND_ROWS + 1];
// The colour of a legend row at a live-update count: the waypoint and PSP
// rows pulse over 64 updates, the others keep theirs.
uint32_t keyhelp_LegendColour(const MapLegendEntry* row, uint32_t liveUpdates);
