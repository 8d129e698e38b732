/*
 * Compiles in the default key, mouse and joystick bindings and builds from them CommandTable, the
 * one shared table that the lookups here read. Data flows one way: kRows is copied row by row into
 * the cleared table, help text numbers are added on the way, and the sort then moves the first row
 * of each command to the index equal to its id. That placement lets cmd_Row index by id without a
 * search, so it needs a table that was loaded and then sorted. cmd_FindByName works on names
 * instead and returns a row index, which for an alternative binding differs from the command id.
 */
#include "soldiers/command.h"

#include <cstring>

#include "core/crc.h"
#include "core/str.h"
#include "platform/win32/win32.h"

CommandRow CommandTable[COMMAND_ROWS];

namespace {

// A default row as written below; help text numbers are handed out per
// category in table order.
struct RowDef
{
    // The initialisers in kRows follow this field order, so a field added or moved here shifts
    // every row below. CommandRow's modMouse and modJoyButton have no column here and stay 0 in
    // the default table.
    int16_t id;
    uint32_t category;
    uint32_t flags;
    int16_t key;
    int16_t mouse;
    uint8_t joy;
    int16_t modKey;
    const char* display;
    const char* bind; // NULL for the hidden rows
    // Read only when bind is NULL; rows with a readable name leave it 0.
    uint32_t hiddenCrc; // CRC-32 of the hidden console word
};

constexpr uint32_t AO = CMDF_ALIVE_ONLY, CONT = CMDF_CONTINUOUS, SPO = CMDF_SINGLE_PLAYER_ONLY, DO = CMDF_DEAD_ONLY,
                   REV = CMDF_REVERSE, NSD = CMDF_NO_DURING_START_DELAY, X8 = CMDF_X800, X2 = CMDF_X20,
                   REL = CMDF_ON_RELEASE, NM1 = CMDF_NOT_IN_MODE1, NNG = CMDF_NOT_IN_NET_GAME, BIND = CMDF_BINDABLE;
constexpr uint32_t MOVE = AO | CONT | NSD | X8 | BIND; // a movement row
constexpr uint32_t STANCE = AO | NSD | X8 | BIND; // prone, crouch, stand
constexpr uint32_t WPN = AO | X8 | BIND; // a weapons row
constexpr uint32_t AXIS = AO | CONT | X2 | NSD; // a joystick axis row
constexpr int16_t WF = CMD_MOUSE_WHEEL_FORWARD, WB = CMD_MOUSE_WHEEL_BACK, LB = CMD_MOUSE_LEFT, RB = CMD_MOUSE_RIGHT,
                  MB = CMD_MOUSE_MIDDLE;
// Windows uses the ASCII codes of capital letters and digits as their virtual-key codes, so K('Q')
// and K(VK_UP) can share one column. A lower-case letter would name some other key.
constexpr int16_t K(int c) { return (int16_t)c; }
// Numeric keypad digits have codes of their own, apart from the digits above the letters: NP(4) is
// 0x60 + 4 = 100, while K('4') is 52.
constexpr int16_t NP(int n) { return (int16_t)(VK_NUMPAD0 + n); }

// Order matters in two ways. Of several rows with the same id, the first becomes the command's
// main row and the later ones its alternatives: "Prone" before "Prone_alt", both 171. Within a
// category the order also fixes the help numbers, so a row put in the middle renumbers those after
// it. Rows may share an input and differ by gate or modifier: key 9 is the medpack with AO and the
// medic request with DO, and the wheel changes weapons, or the scope zero with Ctrl. VK_F1 + n is
// key F(n+1), so VK_F1 + 9 is F10.
const RowDef kRows[] = {
    {0, CMDCAT_NONE, 0, 0, 0, 0, 0, "", "null", 0},
    // No category: commands the program and the console queue.
    {46, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Null", "", 0},
    {8, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Nodes", "nodes", 0},
    {5, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Sky", "sky", 0},
    {131, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Ghost", "Ghost", 0},
    {129, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Poof", "Poof", 0},
    {132, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Warp", "Warp", 0},
    {133, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Warp", "Kill", 0},
    {130, CMDCAT_NONE, 0, 0, 0, 0, 0, "!GPS", "GPS", 0},
    {163, CMDCAT_NONE, 0, 0, 0, 0, 0, "!Toggle Item", "toggle_item", 0},
    // MOVEMENT
    {164, CMDCAT_MOVEMENT, AXIS | CMDF_MOUSE_Y | BIND, 0, 0, 0, 0, "!Look Pitch", "lookpitch", 0},
    {265, CMDCAT_MOVEMENT, AXIS | CMDF_JOY_AXIS1, 0, 0, 0, 0, "!Pitch", "pitch", 0},
    {269, CMDCAT_MOVEMENT, AXIS, 0, 0, 0, 0, "!Strafe", "strafe", 0},
    {267, CMDCAT_MOVEMENT, AXIS | CMDF_JOY_AXIS0, 0, 0, 0, 0, "!Rudder", "rudder", 0},
    {267, CMDCAT_MOVEMENT, AXIS | CMDF_JOY_AXIS3, 0, 0, 0, 0, "!Rudder", "rudder_alt", 0},
    {268, CMDCAT_MOVEMENT, AXIS | CMDF_JOY_AXIS2, 0, 0, 0, 0, "!Collective", "collective", 0},
    {148, CMDCAT_MOVEMENT, MOVE, K('Q'), 0, 0, 0, "!Lean/Roll Left", "LeanRoll_left", 0},
    {147, CMDCAT_MOVEMENT, MOVE, K('E'), 0, 0, 0, "!Lean/Roll Right", "LeanRoll_right", 0},
    {166, CMDCAT_MOVEMENT, AO | CONT | NSD | CMDF_MOUSE_X | BIND, 0, 0, 0, 0, "!Absolute Turn Left", "turn_left_abs", 0},
    {151, CMDCAT_MOVEMENT, MOVE, K('S'), 0, 0, 0, "!Back", "move_back", 0},
    {152, CMDCAT_MOVEMENT, MOVE, K('W'), 0, 0, 0, "!Forward", "move_forward", 0},
    {156, CMDCAT_MOVEMENT, MOVE, K('A'), 0, 0, 0, "!StrafeLeft", "strafe_left", 0},
    {157, CMDCAT_MOVEMENT, MOVE, K('D'), 0, 0, 0, "!StrafeRight", "strafe_right", 0},
    {151, CMDCAT_MOVEMENT, MOVE, K(VK_DOWN), 0, 0, 0, "!Back", "alt_move_back", 0},
    {152, CMDCAT_MOVEMENT, MOVE, K(VK_UP), 0, 0, 0, "!Forward", "alt_move_forward", 0},
    {425, CMDCAT_MOVEMENT, AO | CONT | NSD | BIND, K(VK_SCROLL), 0, 0, 0, "!Last_move", "Last_move", 0},
    {154, CMDCAT_MOVEMENT, MOVE, K(VK_OEM_PERIOD), 0, 0, 0, "!LookDown", "look_down", 0},
    {155, CMDCAT_MOVEMENT, MOVE, K('P'), 0, 0, 0, "!LookUp", "look_up", 0},
    {156, CMDCAT_MOVEMENT, MOVE, K(VK_LEFT), 0, 0, 0, "!StrafeLeft", "strafe_left_alt", 0},
    {157, CMDCAT_MOVEMENT, MOVE, K(VK_RIGHT), 0, 0, 0, "!StrafeRight", "strafe_right_alt", 0},
    {158, CMDCAT_MOVEMENT, MOVE, K('L'), 0, 0, 0, "!TurnLeft", "turn_left", 0},
    {159, CMDCAT_MOVEMENT, MOVE, K(VK_OEM_1), 0, 0, 0, "!TurnRight", "turn_right", 0},
    {171, CMDCAT_MOVEMENT, STANCE, K('Z'), MB, 0, 0, "!Prone", "Prone", 0},
    {170, CMDCAT_MOVEMENT, STANCE, K('X'), 0, 0, 0, "!Crouch", "Crouch", 0},
    {173, CMDCAT_MOVEMENT, STANCE, K('C'), 0, 0, 0, "!Stand", "Stand", 0},
    {171, CMDCAT_MOVEMENT, STANCE, K(VK_NEXT), 0, 0, 0, "!Prone", "Prone_alt", 0},
    {170, CMDCAT_MOVEMENT, STANCE, K(VK_END), 0, 0, 0, "!Crouch", "Crouch_alt", 0},
    {173, CMDCAT_MOVEMENT, STANCE, K(VK_DELETE), 0, 0, 0, "!Stand", "Stand_alt", 0},
    {153, CMDCAT_MOVEMENT, MOVE, K(VK_SPACE), 0, 0, 0, "!Jump", "move_jump", 0},
    // WEAPONS
    {201, CMDCAT_WEAPONS, WPN, K('1'), 0, 0, 0, "!Knife", "Knife", 0},
    {202, CMDCAT_WEAPONS, WPN, K('2'), 0, 0, 0, "!Sidearm", "Secondary", 0},
    {203, CMDCAT_WEAPONS, WPN, K('3'), 0, 0, 0, "!Primary", "Primary", 0},
    {204, CMDCAT_WEAPONS, WPN, K('4'), 0, 0, 0, "!Flashbang", "Flashbang", 0},
    {205, CMDCAT_WEAPONS, WPN, K('5'), 0, 0, 0, "!FragGrenade", "FragGrenade", 0},
    {206, CMDCAT_WEAPONS, WPN, K('6'), 0, 0, 0, "!SmokeGrenade", "SmokeGrenade", 0},
    {207, CMDCAT_WEAPONS, WPN, K('7'), 0, 0, 0, "!Accessory", "Accessory", 0},
    {208, CMDCAT_WEAPONS, WPN, K('8'), 0, 0, 0, "!Detonator", "Detonator", 0},
    {209, CMDCAT_WEAPONS, WPN, K('9'), 0, 0, 0, "!Medpack", "medpack", 0},
    {219, CMDCAT_WEAPONS, AO | BIND, K(VK_CONTROL), 0, 0, 0, "!ToSpecial", "ToSpecial", 0},
    {220, CMDCAT_WEAPONS, AO | REL | BIND, K(VK_CONTROL), 0, 0, 0, "!FrmSpecial", "FrmSpecial", 0},
    {217, CMDCAT_WEAPONS, WPN, K('0'), 0, 0, 0, "|Loadout Menu", "loadout_menu", 0},
    {215, CMDCAT_WEAPONS, WPN | NSD, 0, 0, 0, 0, "!Sights Dot Size", "dotsize", 0},
    {211, CMDCAT_WEAPONS, AO | REV | NSD | X8 | BIND, K(VK_OEM_4), WF, 0, 0, "!Cycle Weapon Prev", "cycleweaponP", 0},
    {211, CMDCAT_WEAPONS, AO | NSD | X8 | BIND, K(VK_OEM_6), WB, 3, 0, "!Cycle Weapon Next", "cycleweaponN", 0},
    {212, CMDCAT_WEAPONS, AO | REV | NSD | BIND, 0, WB, 0, K(VK_CONTROL), "!Decrement Scope Zero", "ScopeZeroDecMse", 0},
    {212, CMDCAT_WEAPONS, AO | NSD | BIND, 0, WF, 0, K(VK_CONTROL), "!Increment Scope Zero", "ScopeZeroIncMse", 0},
    {212, CMDCAT_WEAPONS, AO | NSD | X8 | BIND, K(VK_OEM_7), 0, 0, 0, "!Increment Scope Zero", "ScopeZeroInc", 0},
    {212, CMDCAT_WEAPONS, AO | REV | NSD | X8 | BIND, K(VK_OEM_7), 0, 0, 0, "!Decrement Scope Zero", "ScopeZeroDec", 0},
    {6, CMDCAT_WEAPONS, WPN | NSD, K(VK_OEM_2), RB, 0, 0, "!Toggle Scope", "scope", 0},
    {149, CMDCAT_WEAPONS, WPN | NSD, K(VK_RETURN), LB, 1, 0, "!Fire Weapon", "attack_1", 0},
    {150, CMDCAT_WEAPONS, WPN | NSD | CMDF_RIGHT_RELEASE, 0, RB, 2, 0, "!Fire Weapon 2", "attack_2", 0},
    {176, CMDCAT_WEAPONS, WPN | NSD | REL, K(VK_SHIFT), 0, 0, 0, "!UseItem", "useitem", 0},
    {35, CMDCAT_WEAPONS, WPN, K('B'), 0, 0, 0, "!Binoculars", "binoculars", 0},
    {51, CMDCAT_WEAPONS, WPN, K('N'), 0, 0, 0, "!Night Vision", "NVG", 0},
    {210, CMDCAT_WEAPONS, WPN, K('R'), 0, 0, 0, "!Reload", "magazine", 0},
    {17, CMDCAT_WEAPONS, WPN, 0, 0, 0, 0, "!Hide Gun", "showhud", 0},
    // CAMERA
    {401, CMDCAT_CAMERA, X8 | BIND, K(VK_F1 + 1), 0, 0, 0, "!1st Person View", "view1st", 0},
    {402, CMDCAT_CAMERA, X8 | BIND, K(VK_F1 + 2), 0, 0, 0, "!Cockpit view", "viewcockpit", 0},
    {403, CMDCAT_CAMERA, X8 | BIND, K(VK_F1 + 3), 0, 0, 0, "!Chase View", "viewchase", 0},
    {410, CMDCAT_CAMERA, AO | CONT | X8 | BIND, NP(4), 0, 0, 0, "!Left", "CameraLeft", 0},
    {411, CMDCAT_CAMERA, AO | CONT | X8 | BIND, NP(6), 0, 0, 0, "!Right", "CameraRight", 0},
    {412, CMDCAT_CAMERA, AO | CONT | X8 | BIND, NP(8), 0, 0, 0, "!Up", "CameraUp", 0},
    {413, CMDCAT_CAMERA, AO | CONT | X8 | BIND, NP(2), 0, 0, 0, "!Down", "CameraDown", 0},
    {416, CMDCAT_CAMERA, AO | X8 | BIND, NP(5), 0, 0, 0, "!Restore Camera", "CameraRestore", 0},
    {414, CMDCAT_CAMERA, AO | CONT | SPO | X8 | BIND, NP(7), 0, 0, 0, "!Zoom In", "CameraZoomIn", 0},
    {415, CMDCAT_CAMERA, AO | CONT | SPO | X8 | BIND, NP(9), 0, 0, 0, "!Zoom Out", "CameraZoomOut", 0},
    {36, CMDCAT_CAMERA, X8 | BIND, K(VK_F1 + 6), 0, 0, 0, "!View Distance", "viewlevel", 0},
    // MAP
    {27, CMDCAT_MAP, X8 | BIND, K(VK_F1 + 7), 0, 0, 0, "!Hud Detail", "huddetail", 0},
    {32, CMDCAT_MAP, X8 | NSD | BIND, K('H'), 0, 0, 0, "!Next Waypoint", "NextWaypoint", 0},
    {42, CMDCAT_MAP, X8 | BIND, K('J'), 0, 0, 0, "!Next Flag", "nextflag", 0},
    {361, CMDCAT_MAP, CONT | X8 | BIND, K(VK_OEM_MINUS), 0, 0, 0, "!Radar Zoom Out", "radarout", 0},
    {360, CMDCAT_MAP, CONT | X8 | BIND, K(VK_OEM_PLUS), 0, 0, 0, "!Radar Zoom In", "radarin", 0},
    {38, CMDCAT_MAP, X8 | NM1 | BIND, K('M'), 0, 0, 0, "!Map", "map_toggle", 0},
    {128, CMDCAT_MAP, X8 | BIND, K(VK_F1 + 10), 0, 0, 0, "!Hud On/Off", "hudonoff", 0},
    {37, CMDCAT_MAP, X8 | NM1 | BIND, K(VK_F1 + 5), 0, 0, 0, "!Command Map", "commandmap", 0},
    // COMMUNICATIONS
    {43, CMDCAT_COMMUNICATIONS, X8 | NSD | BIND, K('V'), 0, 0, 0, "!AudioEmote", "AudioEmote", 0},
    {41, CMDCAT_COMMUNICATIONS, X8 | NM1 | BIND, K(VK_TAB), 0, 0, 0, "!Objectives", "Objectives", 0},
    {63, CMDCAT_COMMUNICATIONS, X8 | NM1 | BIND, K('G'), 0, 0, 0, "!Briefing", "Briefing", 0},
    {218, CMDCAT_COMMUNICATIONS, AO | X8 | NNG | BIND, K(VK_BACK), 0, 0, 0, "!AutoTakedown", "AutoTakedown", 0},
    {39, CMDCAT_COMMUNICATIONS, X8 | NM1 | BIND, K('U'), 0, 0, 0, "!Recent Messages", "OldMessages", 0},
    {101, CMDCAT_COMMUNICATIONS, X8 | NM1 | BIND, K('T'), 0, 0, 0, "!Chat", "talk", 0},
    {100, CMDCAT_COMMUNICATIONS, X8 | NM1 | BIND, K('Y'), 0, 0, 0, "!Team Chat", "stalk", 0},
    {40, CMDCAT_COMMUNICATIONS, X8 | NSD | BIND, K('I'), 0, 0, 0, "!Friendly Tags", "ShowFriendly", 0},
    {102, CMDCAT_COMMUNICATIONS, X8 | BIND, K('K'), 0, 0, 0, "!PlayerList", "playerlist_alt", 0},
    {216, CMDCAT_COMMUNICATIONS, DO | BIND, K('9'), 0, 0, 0, "!MedicRequest", "MedicReq", 0},
    {300, CMDCAT_COMMUNICATIONS, X8 | BIND, K('O'), 0, 0, 0, "!Teammate Commands Menu", "teammatemenu", 0},
    // SERVER
    {57, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Punt CRC", "PuntCRC", 0},
    {58, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Punt Log", "PuntLog", 0},
    {44, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Punt", "Punt", 0},
    {45, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Bozo", "Bozo", 0},
    {48, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Save Scores", "savescores", 0},
    {103, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Net Delay", "netdelay", 0},
    {104, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Red Talk", "talkred", 0},
    {105, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Blue Talk", "talkblue", 0},
    {106, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Reset Game", "resetgames", 0},
    {107, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Ban", "Ban", 0},
    {108, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Last Game", "LastGame", 0},
    {119, CMDCAT_SERVER, BIND, 0, 0, 0, 0, "!Lock Game", "lockgame", 0},
    // CHEAT: typed only, by words whose checksums are all the table keeps.
    {120, CMDCAT_CHEAT, SPO, 0, 0, 0, 0, "!FragGrenade", nullptr, 0xAD0D1546u},
    {121, CMDCAT_CHEAT, SPO, 0, 0, 0, 0, "!SmokeGrenade", nullptr, 0x39021D7Au},
    {122, CMDCAT_CHEAT, SPO, 0, 0, 0, 0, "!Detonator", nullptr, 0x7A0538CCu},
    {123, CMDCAT_CHEAT, SPO, 0, 0, 0, 0, "!Medpack", nullptr, 0xDD51A20Cu},
    // SYSTEM
    {21, CMDCAT_SYSTEM, X8 | NM1 | BIND, K(VK_ESCAPE), 0, 0, 0, "!Escape", "escape", 0},
    {420, CMDCAT_SYSTEM, AO | X8 | REL | NM1 | BIND, K(VK_F1 + 4), 0, 0, 0, "!Save Game", "SaveGame", 0},
    {422, CMDCAT_SYSTEM, X8 | BIND, K(VK_F1 + 8), 0, 0, 0, "!Show Score", "ShowScore", 0},
    {2, CMDCAT_SYSTEM, X8 | BIND, K(VK_SNAPSHOT), 0, 0, 0, "!Screen Shot", "PrintScreen", 0},
    {34, CMDCAT_SYSTEM, X8 | NM1 | BIND, K(VK_PAUSE), 0, 9, 0, "!Pause Game", "pause", 0},
    {34, CMDCAT_SYSTEM, X8 | NM1 | BIND, K(VK_OEM_5), 0, 0, 0, "!Pause Game2", "pause2", 0},
    {1, CMDCAT_SYSTEM, X8 | NM1 | BIND, K(VK_OEM_3), 0, 0, 0, "!Command Promptx", "command", 0},
    {9, CMDCAT_SYSTEM, X8 | NM1 | BIND, K(VK_F1), 0, 0, 0, "!Help Screen", "help", 0},
    {234, CMDCAT_SYSTEM, X8 | NM1 | BIND, K(VK_F12), 0, 0, 0, "!Help Map Screen", "helpmap", 0},
    {126, CMDCAT_SYSTEM, BIND, K(VK_NEXT), 0, 0, K(VK_CONTROL), "!Repeat Command", "repeatcommand", 0},
    {59, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Scope Scale", "scopescale", 0},
    {47, CMDCAT_SYSTEM, X8 | BIND, K(VK_DIVIDE), 0, 0, 0, "!Verbose", "Verbose", 0},
    {49, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Dual CPU", "dualcpu", 0},
    {3, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Exit Mission", "exit", 0},
    {4, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Exit Game", "quit", 0},
    {10, CMDCAT_SYSTEM, X8 | BIND, K(VK_MULTIPLY), 0, 0, 0, "!Flip Mouse", "flipmouse", 0},
    {13, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Restart Mission", "restart", 0},
    {19, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Lights", "lights", 0},
    {20, CMDCAT_SYSTEM, X8 | BIND, K(VK_ADD), 0, 0, 0, "!Mouse Scale", "mousescale", 0},
    {12, CMDCAT_SYSTEM, X8 | BIND, 0, 0, 0, 0, "!Server Screen", "server", 0},
    {20, CMDCAT_SYSTEM, REV | X8 | BIND, K(VK_SUBTRACT), 0, 0, 0, "!Mouse Scale Down", "mousescale_down", 0},
    // FARP: the menu's keys, live only while the menu is open (its category
    // filter lets nothing else through). The accept button's underlined
    // letter takes the stores as they are; 1..6 pick (then load) the options.
    {330, CMDCAT_FARP, NSD | X8, K('A'), 0, 0, 0, "!Accept Stores", "farp_accept", 0},
    {331, CMDCAT_FARP, NSD | X8, K(VK_BACK), 0, 0, 0, "!Clear All Stores", "farp_clearall", 0},
    {332, CMDCAT_FARP, NSD | X8, K(VK_LEFT), 0, 0, 0, "!Fewer", "farp_less", 0},
    {333, CMDCAT_FARP, NSD | X8, K(VK_RIGHT), 0, 0, 0, "!More", "farp_more", 0},
    {334, CMDCAT_FARP, NSD | X8, K(VK_RETURN), 0, 0, 0, "!Take Option", "farp_do", 0},
    {335, CMDCAT_FARP, NSD | X8, K(VK_DOWN), 0, 0, 0, "!Next Option", "farp_next", 0},
    {336, CMDCAT_FARP, NSD | X8, K(VK_UP), 0, 0, 0, "!Previous Option", "farp_prev", 0},
    {337, CMDCAT_FARP, NSD | X8, K(VK_ESCAPE), 0, 0, 0, "!Leave", "farp_leave", 0},
    {338, CMDCAT_FARP, NSD | X8, K('1'), 0, 0, 0, "!Hydra", "farp_hydra", 0},
    {339, CMDCAT_FARP, NSD | X8, K('2'), 0, 0, 0, "!Stinger", "farp_stinger", 0},
    {340, CMDCAT_FARP, NSD | X8, K('3'), 0, 0, 0, "!Hellfire", "farp_hellfire", 0},
    {341, CMDCAT_FARP, NSD | X8, K('4'), 0, 0, 0, "!External Stores", "farp_stores", 0},
    {342, CMDCAT_FARP, NSD | X8, K('5'), 0, 0, 0, "!Load-out A", "farp_presetA", 0},
    {343, CMDCAT_FARP, NSD | X8, K('6'), 0, 0, 0, "!Load-out B", "farp_presetB", 0},
    {344, CMDCAT_FARP, NSD | X8, K(VK_DELETE), 0, 0, 0, "!Empty Option", "farp_empty", 0},
    // Print Screen keeps working in the menu.
    {2, CMDCAT_FARP, X8, K(VK_SNAPSHOT), 0, 0, 0, "!Screen Shot", "farp_screenshot", 0},
    // The pilot's engine switch (on the ground only): off on a FARP's pad
    // opens the FARP menu.
    {252, CMDCAT_MOVEMENT, AO | NSD | X8, K(VK_HOME), 0, 0, 0, "!Engine On/Off", "engine", 0},
    // Beside it, the gear (in the air only), the weapons bay (in the air or
    // standing on the gear) and, on a key of its own away from the flying
    // keys, the jettison of the wing stores.
    {251, CMDCAT_MOVEMENT, AO | NSD | X8, K(VK_INSERT), 0, 0, 0, "!Gear Up/Down", "gear", 0},
    {253, CMDCAT_MOVEMENT, AO | NSD | X8, K(VK_PRIOR), 0, 0, 0, "!Bay Open/Close", "bay", 0},
    {274, CMDCAT_MOVEMENT, AO | NSD | X8, K(VK_F1 + 9), 0, 0, 0, "!Jettison Stores", "jettison", 0},
    // teammatemenu
    {301, CMDCAT_TEAMMATE_MENU, AO | BIND, K('1'), 0, 0, 0, "!Wingman1", "wingman1", 0},
    {302, CMDCAT_TEAMMATE_MENU, AO | BIND, K('2'), 0, 0, 0, "!Wingman2", "wingman2", 0},
    {303, CMDCAT_TEAMMATE_MENU, AO | BIND, K('3'), 0, 0, 0, "!Wingman3", "wingman3", 0},
    {304, CMDCAT_TEAMMATE_MENU, AO | BIND, K('4'), 0, 0, 0, "!Wingman4", "wingman4", 0},
    {305, CMDCAT_TEAMMATE_MENU, AO | BIND, K('5'), 0, 0, 0, "!Wingman5", "wingman5", 0},
    {306, CMDCAT_TEAMMATE_MENU, AO | BIND, K('6'), 0, 0, 0, "!Wingman6", "wingman6", 0},
    {307, CMDCAT_TEAMMATE_MENU, AO | BIND, K('7'), 0, 0, 0, "!Wingman7", "wingman7", 0},
    {308, CMDCAT_TEAMMATE_MENU, AO | BIND, K('8'), 0, 0, 0, "!Wingman8", "wingman8", 0},
};
// The number of rows is only half of the limit: each id must also be below COMMAND_ROWS, because
// the sort looks for ids 0 to 767 only and cmd_Row returns NULL above that.
static_assert(sizeof kRows / sizeof kRows[0] <= COMMAND_ROWS, "the default rows fit the table");

// Gives the first help number of a category, which is category * 1000 + 1 for the ones listed:
// SERVER is 6, hence 6001, and SYSTEM is 10, hence 10001. The result 0 means that the category has
// no numbers, so FARP, cheat and uncategorised rows keep helpTextId 0. Teammate rows also get 0
// here, but the loader numbers them before it asks.
uint32_t HelpBase(uint32_t category)
{
    switch (category) {
    case CMDCAT_MOVEMENT: return 1001;
    case CMDCAT_WEAPONS: return 2001;
    case CMDCAT_CAMERA: return 3001;
    case CMDCAT_MAP: return 4001;
    case CMDCAT_COMMUNICATIONS: return 5001;
    case CMDCAT_SERVER: return 6001;
    case CMDCAT_SYSTEM: return 10001;
    default: return 0;
    }
}

} // namespace

void cmd_LoadDefaultRows()
{
    // Clearing first does more than remove old bindings: it leaves the unused rows with id 0 and
    // an empty name, and it zeroes the fields that the copy below never writes. Bindings changed
    // since the last load are lost.
    memset(CommandTable, 0, sizeof CommandTable);
    // One running count per category, indexed by the category value itself. The highest category
    // in use is 13; a category of 16 or more would need a larger array.
    uint32_t nextHelp[16] = {};
    int32_t i = 0;
    // Copies in written order from index 0 up. The sort depends on this, since it takes a row's
    // index as its age.
    for (const RowDef& d : kRows) {
        CommandRow& r = CommandTable[i++];
        r.id = d.id;
        r.flags = d.flags;
        r.category = d.category;
        // Tested before HelpBase because these numbers come from the id and not from a running
        // count: id 305 gives 70000 + 10 * 4 = 70040. Ids in this category must therefore start at
        // 301.
        if (d.category == CMDCAT_TEAMMATE_MENU) {
            // 70000, 70010 .. 70070 for wingman 1 .. 8.
            r.helpTextId = 70000u + 10u * (uint32_t)(d.id - 301);
        } else if (HelpBase(d.category)) {
            // The count goes on when a category is interrupted. The 29 movement rows up to
            // "move_jump" take 1001 to 1029, so "engine", written after the FARP block, gets 1030
            // and "jettison" 1033.
            r.helpTextId = HelpBase(d.category) + nextHelp[d.category]++;
        }
        r.key = d.key;
        r.mouseTrigger = d.mouse;
        r.joyButton = d.joy;
        r.modKey = d.modKey;
        str_Copy(r.displayName, sizeof r.displayName, d.display);
        if (d.bind) {
            str_Copy(r.bindName, sizeof r.bindName, d.bind);
        } else {
            // Stores the checksum lowest byte first, so 0xAD0D1546 becomes the bytes 46 15 0D AD.
            // cmd_FindByName builds its four bytes in the same order, and the two must change
            // together. These bytes are not text, so code that shows bindName has to treat such
            // rows apart.
            r.bindName[0] = (char)(d.hiddenCrc & 0xFF);
            r.bindName[1] = (char)((d.hiddenCrc >> 8) & 0xFF);
            r.bindName[2] = (char)((d.hiddenCrc >> 16) & 0xFF);
            r.bindName[3] = (char)(d.hiddenCrc >> 24);
        }
    }
}

// The two steps belong together in this order: the sort takes the order it finds as the compiled
// one, which holds only straight after a load.
void cmd_BuildTable()
{
    cmd_LoadDefaultRows();
    cmd_SortTable();
}

// Works by swapping in place, one id at a time. Run it once per load: on a table already sorted,
// an alternative row parked at a low index would count as the earliest and take the main row's
// place. "rudder_alt", for instance, rests at index 14 after the first sort, ahead of "rudder" at
// 267.
void cmd_SortTable()
{
    // Where each row stood before the sort: a command's first row is the one
    // that stood earliest. A plain search from row 0 would be misled once an
    // earlier swap has parked an alternative row ahead of the first one.
    static int16_t origin[COMMAND_ROWS];
    // Filled afresh on each call, so the order on entry is what decides which row of a command
    // comes first.
    for (int32_t i = 0; i < COMMAND_ROWS; i++)
        origin[i] = (int16_t)i;
    // After step i the row at index i is final if id i exists. Later steps look for other ids, so
    // they never pick that row up again.
    for (int32_t i = 0; i < COMMAND_ROWS; i++) {
        int32_t best = -1;
        // The scan covers the whole table, not just the part from i on, because a wanted row can
        // lie below i. No command has id 7, so "Kill" with id 133 stays at index 7 until step 133
        // fetches it. Comparing origin settles duplicates: step 13 swaps "rudder" away to a higher
        // index while "rudder_alt" stays at 14, yet at step 267 origin 13 beats 14 and "rudder" is
        // chosen.
        for (int32_t j = 0; j < COMMAND_ROWS; j++)
            if (CommandTable[j].id == i && (best < 0 || origin[j] < origin[best]))
                best = j;
        // With no row for id i, index i keeps whatever stands there, be it an empty row or an
        // alternative of another command. Empty rows all have id 0, but the first default row has
        // origin 0 and so wins step 0 where it stands.
        if (best < 0 || best == i)
            continue;
        // A swap, not a copy: the row displaced from index i may be the main row of a higher id
        // and has to survive for its own step.
        CommandRow t = CommandTable[i];
        CommandTable[i] = CommandTable[best];
        CommandTable[best] = t;
        // The origin travels with its row, so origin[j] goes on describing the row now at j.
        // Without this the next comparison would judge rows by the wrong age.
        int16_t o = origin[i];
        origin[i] = origin[best];
        origin[best] = o;
    }
}

// An id in range gives a row even when no command uses that id. After the sort, id 14 returns
// "rudder_alt", whose own id is 267, so a caller unsure of its id should compare it with the row's
// id field.
const CommandRow* cmd_Row(uint32_t id)
{
    // Drops bit 31, the reverse flag of a queued command: 0x800000D3 becomes 0xD3, which is 211,
    // the weapon cycling row. A negative id passed in loses its sign bit here and then normally
    // fails the range test.
    id &= 0x7FFFFFFFu;
    return id < COMMAND_ROWS ? &CommandTable[id] : nullptr;
}

// Searches twice, readable names first, so a checksum match counts only when no row bears the
// typed name. The result is an index into the table; read the id from that row, since
// "alt_move_back" sits at an index other than its id 151.
int32_t cmd_FindByName(const char* name)
{
    // An empty name would otherwise equal the blank bindName of an unused row and count as found.
    if (!name || !name[0])
        return -1;
    for (int32_t i = 0; i < COMMAND_ROWS; i++)
        if (str_ICmp(CommandTable[i].bindName, name) == 0)
            return i;
    uint32_t crc = crc_Compute(name, strlen(name));
    // Split by shifts, not by copying the integer's memory, so the byte order matches the stored
    // one on any processor.
    uint8_t want[4] = {(uint8_t)crc, (uint8_t)(crc >> 8), (uint8_t)(crc >> 16), (uint8_t)(crc >> 24)};
    // Rows with id 0 are passed over because an unused row holds four zero bytes, which a name
    // with checksum 0 would match.
    for (int32_t i = 0; i < COMMAND_ROWS; i++)
        if (CommandTable[i].id != 0 && memcmp(CommandTable[i].bindName, want, 4) == 0)
            return i;
    return -1;
}

// The position in kNames is the CMDCAT value, so a new category needs its name at the same place.
// Value 0 and values past the end both read "SYSTEM".
const char* cmd_CategoryName(uint32_t category)
{
    static const char* const kNames[] = {"SYSTEM", "MOVEMENT", "WEAPONS", "CAMERA", "MAP", "COMMUNICATIONS",
                                         "SERVER", "TARVELINK", "FARP", "CHEAT", "SYSTEM", "DEBUG",
                                         "NodeEditor", "teammatemenu"};
    // Only the low byte counts, so 0x10A is looked up as 10.
    uint32_t c = category & 0xFF;
    return c < sizeof kNames / sizeof kNames[0] ? kNames[c] : "SYSTEM";
}
