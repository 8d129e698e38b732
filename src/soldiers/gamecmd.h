// The game-command switch: the last stop of the command dispatch. What no
// modal menu and no control type took is the program's own: the overlay
// windows, the console and chat prompts, pause, saving, screenshots, view and
// camera choices, radar zoom, server administration and debug switches.
#pragma once
#include <cstdint>

// The commands the switch takes.
enum : int32_t
{
    GCMD_COMMAND = 1,
    GCMD_PRINTSCREEN = 2,
    GCMD_EXIT = 3,
    GCMD_QUIT = 4,
    GCMD_NODES = 8,
    GCMD_HELP = 9,
    GCMD_FLIPMOUSE = 10,
    GCMD_SERVER = 12,
    GCMD_RESTART = 13,
    GCMD_MOUSESCALE = 20,
    GCMD_ESCAPE = 21,
    GCMD_NEXTWAYPOINT = 32,
    GCMD_PAUSE = 34,
    GCMD_VIEWLEVEL = 36,
    GCMD_COMMANDMAP = 37,
    GCMD_OLDMESSAGES = 39,
    GCMD_SHOWFRIENDLY = 40,
    GCMD_OBJECTIVES = 41,
    GCMD_NEXTFLAG = 42,
    GCMD_AUDIOEMOTE = 43,
    GCMD_PUNT = 44,
    GCMD_BOZO = 45,
    GCMD_SERVER_ENDED = 46,
    GCMD_VERBOSE = 47,
    GCMD_SAVESCORES = 48,
    GCMD_PUNTCRC = 57,
    GCMD_PUNTLOG = 58,
    GCMD_BRIEFING = 63,
    GCMD_TEAMTALK = 100,
    GCMD_TALK = 101,
    GCMD_PLAYERLIST = 102,
    GCMD_NETDELAY = 103,
    GCMD_TALKRED = 104,
    GCMD_TALKBLUE = 105,
    GCMD_RESETGAMES = 106,
    GCMD_BAN = 107,
    GCMD_LASTGAME = 108,
    GCMD_LOCKGAME = 119,
    GCMD_REPEAT = 126,
    GCMD_HUDONOFF = 128,
    GCMD_POOF = 129,
    GCMD_GPS = 130,
    GCMD_GHOST = 131,
    GCMD_WARP = 132,
    GCMD_KILL = 133,
    GCMD_TOGGLE_ITEM = 163,
    GCMD_MEDIC = 216,
    GCMD_LOADOUT = 217,
    GCMD_HELPMAP = 234,
    GCMD_TEAMMATES = 300,
    GCMD_RADAR_IN = 360,
    GCMD_RADAR_OUT = 361,
    GCMD_VIEW_FIRST = 401,
    GCMD_VIEW_COCKPIT = 402,
    GCMD_VIEW_CHASE = 403,
    GCMD_CAMERA_LEFT = 410,
    GCMD_CAMERA_RIGHT = 411,
    GCMD_CAMERA_UP = 412,
    GCMD_CAMERA_DOWN = 413,
    GCMD_ZOOM_IN = 414,
    GCMD_ZOOM_OUT = 415,
    GCMD_CAMERA_RESTORE = 416,
    GCMD_SAVEGAME = 420,
    GCMD_SHOWSCORE = 422,
};

// The view request word (LocalPlayer.viewRequest): set by the camera
// commands, read by the follow camera and the mission events. Left and right
// are cleared at the start of every input pass; the others stay set.
enum : int32_t
{
    VIEWREQ_DOWN = 0x4,
    VIEWREQ_LEFT = 0x10,
    VIEWREQ_RIGHT = 0x40,
    VIEWREQ_ZOOM_IN = 0x80,
    VIEWREQ_UP = 0x100,
    VIEWREQ_ZOOM_OUT = 0x200,
    VIEWREQ_FIRST_PERSON = 0x4000000,
    VIEWREQ_CHASE = 0x8000000,
    VIEWREQ_COCKPIT = 0x10000000,
};

// Limits of the values the commands step.
enum : int32_t
{
    GCMD_MOUSE_STEP = 16,
    GCMD_MOUSE_MIN = 1,
    GCMD_MOUSE_MAX = 511,
    GCMD_RADAR_MIN = 0x1000, // 0.0625
    GCMD_RADAR_MAX = 0x40000, // 4.0
    GCMD_PITCH_STEP = 0x800000, // 1/512 turn
    GCMD_PITCH_MIN = -0x30000000, // -67.5 degrees
    GCMD_PITCH_MAX = 0x40000000, // +90 degrees
    GCMD_DISTANCE_MIN = 0x8000, // 0.5
    GCMD_DISTANCE_MAX = 0x2000000, // 512.0
    GCMD_SAVE_GAP = 186, // ticks between two saves
    GCMD_CHAT_GAP = 9, // updates after the last chat line
    GCMD_MEDIC_WAIT = 310,
    GCMD_NET_DELAY_MAX = 100,
};

// The switches the commands flip that no other module owns.
struct GameCmdState_t
{
    int32_t personDebug; // "nodes": the person behaviour's debug display
    int32_t lastSaveTick; // tick of the last save request
    int32_t saved; // a save was requested this mission
};
extern GameCmdState_t GameCmdState;
// The GPS display ("GPS"); entering the Game Loop clears it.
extern int32_t GpsShown;

// What the switch asks of the game above it: the screenshot, the view level,
// the command map (opened and closed with its sounds) and the exit sound.
// A hook left null is skipped (the command map then only flips its switch).
struct GameCmdHooks
{
    int (*screenshot)(); // 0 when the picture was written
    void (*cycleViewLevel)();
    void (*toggleCommandMap)();
    void (*exitSound)();
};
extern GameCmdHooks GameCmdHook;

// Mission start: no save yet, the debug display off.
void gamecmd_Reset();
// The switch: non-zero when the command did something.
int gamecmd_Run(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);

// Closes the in-game menu when it is open, else opens it over the game
// ("kvqovrly.mnu"); nothing without a body.
void player_ToggleIngameMenu();
