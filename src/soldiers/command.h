// The player command table: 768 rows compiled into the program, one for every
// command and further rows for alternative bindings. A row names the key,
// mouse input, joystick button or axis that produces its command, the gates
// that let it be queued and dispatched, and the names the key screens and the
// console use. After the sort a command's id is the index of its first row.
#pragma once
#include <cstdint>

enum { COMMAND_ROWS = 768, CMD_DISPLAY_NAME = 40, CMD_BIND_NAME = 33 };

// CmdFlag bits.
enum : uint32_t
{
    CMDF_ALIVE_ONLY = 0x1,
    CMDF_CONTINUOUS = 0x4,
    CMDF_SINGLE_PLAYER_ONLY = 0x10,
    CMDF_X20 = 0x20, // set on the axis rows; no part in the queue
    CMDF_DEAD_ONLY = 0x40,
    CMDF_NEED_ALT = 0x80,
    CMDF_NEED_CTRL = 0x100,
    CMDF_REVERSE = 0x200,
    CMDF_NO_DURING_START_DELAY = 0x400,
    CMDF_X800 = 0x800, // set on many rows; no part in the queue
    CMDF_JOY_AXIS0 = 0x1000,
    CMDF_JOY_AXIS1 = 0x2000,
    CMDF_JOY_AXIS2 = 0x4000,
    CMDF_JOY_AXIS3 = 0x8000,
    CMDF_JOY_AXIS4 = 0x10000,
    CMDF_JOY_AXIS7 = 0x80000,
    CMDF_JOY_AXES = 0xFF000,
    CMDF_MOUSE_X = 0x100000,
    CMDF_MOUSE_Y = 0x200000,
    CMDF_RIGHT_RELEASE = 0x400000,
    CMDF_ON_RELEASE = 0x800000,
    CMDF_NOT_IN_MODE1 = 0x1000000,
    CMDF_NOT_IN_NET_GAME = 0x2000000,
    CMDF_BINDABLE = 0x4000000,
};

// CommandCategory values.
enum : uint32_t
{
    CMDCAT_NONE = 0,
    CMDCAT_MOVEMENT = 1,
    CMDCAT_WEAPONS = 2,
    CMDCAT_CAMERA = 3,
    CMDCAT_MAP = 4,
    CMDCAT_COMMUNICATIONS = 5,
    CMDCAT_SERVER = 6,
    CMDCAT_TARVELINK = 7,
    CMDCAT_FARP = 8,
    CMDCAT_CHEAT = 9,
    CMDCAT_SYSTEM = 10,
    CMDCAT_DEBUG = 11,
    CMDCAT_NODE_EDITOR = 12,
    CMDCAT_TEAMMATE_MENU = 13,
};

// Mouse inputs of mouseTrigger and modMouse.
enum : int16_t
{
    CMD_MOUSE_LEFT = 1,
    CMD_MOUSE_RIGHT = 2,
    CMD_MOUSE_MIDDLE = 16,
    CMD_MOUSE_WHEEL_FORWARD = 1024,
    CMD_MOUSE_WHEEL_BACK = 2048,
};

struct CommandRow
{
    int16_t id; // 0 = empty row
    uint32_t flags; // CMDF_*
    uint32_t category; // only the low byte is compared
    uint32_t helpTextId; // 0 = none
    int16_t key; // virtual-key code, 0 = none
    int16_t mouseTrigger; // CMD_MOUSE_*, 0 = none
    uint8_t joyButton; // 1-based; 129..144 the hat directions; 0 = none
    int16_t modKey; // key that must be down as well
    int16_t modMouse; // mouse buttons that must be down as well
    uint8_t modJoyButton; // joystick button that must be down as well
    char displayName[CMD_DISPLAY_NAME]; // "!Fire Weapon"
    char bindName[CMD_BIND_NAME]; // "attack_1"; the hidden rows keep a CRC-32 in the first four bytes
};

extern CommandRow CommandTable[COMMAND_ROWS];

// Start-up: fills the table with the default rows in their compiled order and
// sorts it (cmd_SortTable).
void cmd_BuildTable();
// The default rows in their compiled order, unsorted.
void cmd_LoadDefaultRows();
// Puts every command's first row at the index equal to its id; alternative
// rows of a command stay at indices no command uses.
void cmd_SortTable();

// The row of a command id (reverse flag ignored); NULL for an id of 768 and
// above.
const CommandRow* cmd_Row(uint32_t id);
// Index of the first row whose bindName equals name (case ignored), else of
// the first row with an id whose bindName begins with the four bytes of the
// CRC-32 of name (stored little-endian); -1 when neither is found.
int32_t cmd_FindByName(const char* name);
// The key screens' name of a category ("MOVEMENT" ... "SYSTEM").
const char* cmd_CategoryName(uint32_t category);
