// The squad command menu: in single player the local player orders the AI
// members of his own team through a small box drawn over the game. The
// command "teammatemenu" (O) opens it; while it is open every command bound
// to a digit key acts as the matching entry (wingman1..wingman9), and the
// entry gives a team order (aiteam.h). Page 0 is the main page, page 2 the
// spacing page entry 6 leads to and page 1 the formation page entry 9 leads
// to (abreast, file, wedge, echelon left and right). Its texts come from the game string
// table's "hud" section, its place from "wingpos.def" (stored keyed: a line
// "WINGMANMENU x y" in virtual 1024 x 768 units).
#pragma once
#include <cstdint>

struct Dcb;
struct TokenLine;

enum
{
    WINGMAN_PAGE_MAIN = 0,
    WINGMAN_PAGE_FORMATION = 1,
    WINGMAN_PAGE_SPACING = 2,
    WINGMAN_LINES = 9, // entries of the longest page
    WINGMAN_TEXT = 64, // a text's room, its end included
};
// The colour of an entry that cannot be used now.
constexpr uint32_t WINGMAN_GREY = 0xFF7F7F7Fu;

// The menu's texts in lookup order.
enum
{
    WMT_TITLE,
    WMT_TAKEDOWN,
    WMT_HOLD_FIRE,
    WMT_FIRE_AT_WILL,
    WMT_F2HOLD_FIRE,
    WMT_F2FIRE_AT_WILL,
    WMT_GUARD,
    WMT_REGROUP,
    WMT_F2GUARD,
    WMT_F2REGROUP,
    WMT_SPACING,
    WMT_FLASHBANG,
    WMT_FRAG,
    WMT_2_METERS,
    WMT_5_METERS,
    WMT_10_METERS,
    WMT_FORMATION,
    WMT_ABREAST,
    WMT_LINE,
    WMT_WEDGE,
    WMT_ECHELON_LEFT,
    WMT_ECHELON_RIGHT,
    WMT_COUNT
};

struct WingmanMenu_t
{
    int32_t open;
    int32_t page;
    int32_t x, y; // top left corner, virtual units
    char texts[WMT_COUNT][WINGMAN_TEXT];
};
extern WingmanMenu_t WingmanMenu;

// Mission start: closes the menu, looks the texts up and reads "wingpos.def".
void wingman_Init();
// The place line of "wingpos.def" (the file's line reader): "WINGMANMENU x y"
// moves the menu, clamped into the virtual screen; other lines are ignored.
// Always 0 (keep reading).
int wingman_PositionLine(TokenLine* line, int32_t lineNumber);
// Only for the local player's body outside network games: 1 when the menu is
// already open, else opens page 0 (the category filter cleared, the menu
// sound played) and returns 0; -1 when refused.
int wingman_OpenMenu(Dcb* person);
// For the local player's body: closes an open menu, clearing the category filter.
void wingman_CloseMenu(Dcb* person);
// No mission event locks squad commands and the player's team has members.
bool wingman_SquadAvailable();
// The modal consumer of the command dispatch: 1 when the open menu takes the
// command (reverse is not looked at).
int wingman_HandleCommand(int32_t command, int32_t a, int32_t b, int32_t c, int32_t reverse);
// The lines of the page shown: the count (0 for a page without lines), and
// for line i below it its text and whether its entry can be used now.
int32_t wingman_PageLines();
const char* wingman_LineText(int32_t i, int32_t* usable);
// The HUD pass: the open menu in a framed box with its title.
void wingman_Draw();
