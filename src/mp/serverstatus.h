// The dedicated server's status screen: what it draws in place of the game
// view (the player grid with classes, names, idle seconds and pings, the
// header with the session, map and game type, the team panel, the game
// clock and the bottom lines of frame figures), and the optional score page.
// The screen is first composed as a list of text lines on the virtual
// 1024 x 768 screen, then drawn; without a usable device nothing is drawn
// and nothing fails.
#pragma once
#include <cstdint>

enum
{
    STATUS_LINES_MAX = 160,
    STATUS_TEXT = 96
};
enum : uint8_t
{
    STATUS_LEFT,
    STATUS_CENTRE,
    STATUS_RIGHT
};

// One text of the screen: its anchor on the virtual screen (left edge,
// centre or right edge at x), colour and text.
struct StatusLine
{
    int16_t x, y;
    uint8_t align;
    uint32_t colour;
    char text[STATUS_TEXT];
};
struct StatusScreen
{
    int32_t count;
    StatusLine lines[STATUS_LINES_MAX];
};

// What the game loop knows and the server does not: its frame figures.
struct ServerLoopFigures
{
    int32_t frameRate; // frames drawn in the last second
    int32_t frameMs; // milliseconds the last second's 62 updates took
    int32_t clockFrames; // the game clock: updates left, -1 without a limit
    int32_t updates; // updates since the mission started
};

// The colour a text is drawn in when no team colour applies.
enum : uint32_t
{
    STATUS_TEXT_COLOUR = 0xFFFFFFFFu
};

// The player grid's numbers view (bytes sent and received in place of the
// class and name): the Enter key on the server's console flips it. The new
// value.
int32_t server_ToggleStatusColumns();
// The score page over the status screen ("!PlayerList" on a dedicated
// server). The new value.
int32_t server_ToggleScorePage();
// The class's name (section "ServerCTA"): "Korax" for 1 and 4, "Ranger" 2,
// "Tenth" 3, "Cqb" 5, "Medic" 6, "Sniper" 7, "Gunner" 8, "Demo" 9, "?"
// otherwise.
const char* server_ClassName(int32_t classId);

// Composes the status screen of the running game (the score page's lines
// follow when it is switched on). The moving dot steps once a call.
void server_BuildStatus(const ServerLoopFigures* figures, StatusScreen* out);
// Composes the score page alone.
void server_BuildScorePage(StatusScreen* out);
// The dedicated server's frame: at most once every 250 ms of tick time and
// only with a display and a usable device, clears the screen, draws the
// composed lines and presents. 1 when a frame was drawn.
int32_t server_DrawStatus(const ServerLoopFigures* figures);
// Whether there is a display to draw on (plat_HasDisplay; tests replace it).
extern int (*ServerHasDisplay)();
// The last screen server_DrawStatus composed, and its calls (tests and tools
// read them).
extern StatusScreen ServerStatusScreen;
extern uint32_t ServerStatusCalls;
