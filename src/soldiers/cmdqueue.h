// The player command queue: every action of the local player travels as a
// PlayerCommand (id, due tick, three arguments). Bindings of the command
// table turn keys, mouse and joystick into commands; once per game update the
// input pass scans the devices, moves injected commands into the main queue
// and dispatches every due command through the row's gates, the modal menus,
// the controlled body's command handler and the game-command switch.
#pragma once
#include <cstdint>

#include "soldiers/player.h"

enum : uint32_t
{
    CMD_REVERSE = 0x80000000u, // bit 31 of a command's id
    CMD_ID_MASK = 0x7FFFFFFFu,
};
enum : int32_t
{
    CMD_QUEUE_CELLS = 32,
    CMD_INJECTED_MARKER = (int32_t)0xFFFFEEEE, // arg3 of a command moved from the injected queue
    CMD_CINEMATIC_MARKER = 0x12345678, // arg3 of the commands a cinematic drives
    CMD_KEY_CODES = 512,
    CMD_JOY_BUTTONS = 160,
    CMD_JOY_HOLD_COUNTERS = 25,
};

// 20 bytes; also the record of the input recording file.
struct PlayerCommand
{
    uint32_t id; // bits 0..30 command id, bit 31 the reverse flag
    int32_t tick;
    int32_t arg1;
    int32_t arg2;
    int32_t arg3;
};
static_assert(sizeof(PlayerCommand) == 20, "a player command is 20 bytes");

struct CommandQueue
{
    int32_t count;
    PlayerCommand cells[CMD_QUEUE_CELLS];
};
extern CommandQueue CmdMainQueue;
extern CommandQueue CmdInjectedQueue;

// The input state the passes keep (cleared at mission start).
struct CmdInputState
{
    int32_t inputMode; // 0, or 1: NotInMode1 rows are refused
    uint8_t categoryFilter; // 0 = none; the FARP menu sets 8
    uint8_t keyReported[CMD_KEY_CODES]; // the key's press was seen
    uint8_t keyHold[256]; // hold counter per key code (3 on a fresh press)
    // The key's press came in this pass: a key let go again before the pass
    // (a tap quicker than a frame) still holds its row for this one pass.
    uint8_t keyPressedInPass[256];
    uint32_t joyReported[CMD_JOY_BUTTONS / 32];
    int32_t joyHold[CMD_JOY_HOLD_COUNTERS]; // buttons 32g+1 .. 32g+5
    int32_t lastKeyTick;
    uint32_t axisMask; // enabled joystick axis bits
    int16_t held[768], mouse[768], joy[768]; // the binding lists
    int32_t heldCount, mouseCount, joyCount;
};
extern CmdInputState CmdInput;

// The game controller: eight axes and 160 held buttons (1..128, then the
// four directions of each of four hat switches). The poll keeps its own
// reported set. Non-zero when a controller answered.
typedef int (*CmdControllerPollFn)(int32_t axes[8], uint32_t buttons[CMD_JOY_BUTTONS / 32]);

// What others hang on the dispatch: the modal menus (FARP menu, squad menu,
// in-game cinematic, in that order) and the game-command switch; a hook left
// NULL is skipped.
enum { CMD_MODAL_FARP, CMD_MODAL_SQUAD, CMD_MODAL_CINEMATIC, CMD_MODAL_CONSUMERS };
struct CmdHooks
{
    CmdHandlerFn modal[CMD_MODAL_CONSUMERS];
    CmdHandlerFn gameCommand;
    CmdControllerPollFn pollController;
};
extern CmdHooks CmdHook;

int32_t cmd_Queue(uint32_t id, int32_t tick, int32_t arg1, int32_t arg2, int32_t arg3);
void cmd_Inject(uint32_t id, int32_t tick, int32_t value1, int32_t value2, int32_t value3);
void cmd_SetInputMode(int32_t mode);
void cmd_ResetQueues();
void cmd_ClipCursor();
void cmd_StartInput();
void cmd_InputPass(int32_t tick);
int cmd_Dispatch(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
int cmd_IsBindingHeld(int32_t row);
void player_MouseCallback(int32_t event, uint32_t buttons);

// The passes of cmd_InputPass, callable on their own.
void cmd_KeyboardPass(int32_t tick);
void cmd_HeldKeysPass(int32_t tick);
void cmd_MousePass(int32_t tick);
void cmd_JoystickPass(int32_t tick);
// Rebuilds the held, mouse and joystick lists from the table.
void cmd_BuildBindingLists();
