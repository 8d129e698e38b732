// Key maps and remapping: the key list text files ("keylist.key",
// "zboard.key", "userdef.key"), the pilot's bindings written into the command
// table when a game starts, and the controls screens' remap list with the
// rules by which a pressed key, mouse input or joystick button is taken.
//
// A key list is a version line, a comment line and one line a default
// binding:
//   v-0x33333130  N If the Version is out of sync, ...
//   //Index ,    SEQ , Base Key,  Mod Key,  Mouse , MMouse,  Joy, MJoy,          Description
//      0,      0x0094,   0x000d,  0x0000,   0x0001, 0x0000, 0x01, 0x00,  ...
// Only the first eight fields are read back: position, command id (which
// must match the default binding at that position), then the six inputs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/keys.h"

struct TokenLine;
struct ByteBuffer;

constexpr uint32_t KEYLIST_VERSION = 0x33333130u; // "0133" read little-endian
extern const char KeyListFile[]; // "keylist.key"

// ---- key list files ----

// The version token "v-0x%08x" into out.
void keymap_VersionText(char* out, size_t cap);
// The definition-file reader's callback: one line applied to the default
// bindings (a null line, the end of the file, does nothing). Always 0.
int keymap_ReadKeyLine(TokenLine* line, int32_t lineNumber);
// Set when a version line was read since the last clear; the binding lines
// applied and ignored (position out of the table or another command's id)
// since keymap_ReadKeyListFile began.
extern int32_t KeyListVersionSeen;
extern int32_t KeyListLinesApplied, KeyListLinesIgnored;
// Reads a key list over the default bindings, the loose file first, then the
// archives. 0, or 1 when the file is found nowhere (the defaults stay).
int keymap_ReadKeyListFile(const char* name);
// The key list of the default bindings as text (CR LF lines).
int keymap_FormatKeyList(ByteBuffer* out);
// The same for any bindings kept position for position with the defaults
// (at most 190 of them are written).
int keymap_FormatBindings(ByteBuffer* out, const KeyBinding* bindings, int32_t bindingCount);
// "SAVEKEYS": writes "keylist.key" beside the game (temporary file, then
// renamed over the old one): the current pilot's bindings, the keys the
// controls screen set, or the defaults while the pilot has none. 0, or -1
// when it cannot be written.
int keymap_WriteKeyList();
// The default bindings' key list under that name.
int keymap_WriteKeyListTo(const char* name);

// ---- the pilot's bindings ----

// Game start: each of the current pilot's bindings goes into the command
// table row it names (flags and the six inputs). A binding whose row is out
// of the table or holds another command is skipped.
void keymap_ApplyProfileBindings();
// "Key_default": reads the key list into the default bindings, then copies
// every default binding over the pilot's binding at the same position when
// both have the same group. 0, or 1 when the file is found nowhere.
int keymap_UseKeyList(const char* name);
// The refresh rule of a "Key_default" button: 0 when the file it names cannot
// be used ("zboard.key" without the keyboard device, "userdef.key" missing
// from the disk), else 1.
int keymap_KeyListAvailable(const char* name, int32_t deviceCover);

// ---- remapping ----

enum
{
    REMAP_ROWS = 190,
    REMAP_TEXT = 128,
    REMAP_VISIBLE = 10,
};
enum RemapDevice
{
    REMAP_KEYBOARD = 0,
    REMAP_MOUSE = 1,
    REMAP_JOYSTICK = 2,
};
// What a row waits for.
enum RemapWait
{
    WAIT_BASE_KEY,
    WAIT_MOUSE,
    WAIT_MODIFIER,
    WAIT_MOUSE2,
    WAIT_JOY,
    WAIT_JOY2,
    WAIT_AXIS,
    REMAP_WAITS
};
struct RemapRow
{
    uint16_t commandId;
    uint32_t flags;
    int32_t group, order;
    uint16_t baseKey, modKey, mouse, mouse2;
    uint8_t joy, joy2;
    int32_t row; // in the command table
    int32_t position; // in the pilot's bindings
    char description[REMAP_TEXT];
    char binding[REMAP_TEXT];
    uint8_t wait[REMAP_WAITS];
};
struct RemapState_t
{
    int32_t device; // RemapDevice
    int32_t position; // the binding being remapped, -1 none
    int32_t listRow; // its row of the list, -1 none
    int32_t waiting;
    int32_t waitKind; // RemapWait
    uint32_t lastMouse; // the last input the remap mouse callback saw
    int32_t firstRow; // first visible row of the remap list
    int32_t mapFirstRow; // first visible row of the key-map list (over the bindings)
    int32_t axes[8]; // recorded by the joystick axis wait
    char prefix[32]; // name prefix of the list's controls
    int32_t rowCount;
    RemapRow rows[REMAP_ROWS];
};
extern RemapState_t RemapState;

// The remap list from the current pilot's bindings (flag 0x800 set, 0x20
// clear), sorted by group then order (0 last). The row count.
int32_t keymap_BuildRemapList();
// "initkeyremap": remembers the prefix, keyboard, builds the list. The count.
int32_t keymap_InitRemapScreen(const char* prefix);
// "select_control": device 0..2 is taken; any other value changes nothing.
void keymap_SelectDevice(int32_t device);
// The Input_remap buttons: waiting on a list row for one kind of input
// (WAIT_BASE_KEY picks the selected device's primary input). A modifier wait
// first clears every row's wait flags. 0, or -1 for a row out of the list.
int keymap_StartWait(int32_t listRow, int32_t kind);
// The remap mouse callback: records the input (1, 2, 16, 1024, 2048). A mouse
// wait registers it with the input layer (button downs and wheel notches)
// and the end of the wait removes it.
void keymap_RemapMouse(uint32_t input);
// "pumpctrlremap" with the queued key events (each a 32-bit key event, the
// key in its low byte) and the controller's pressed buttons (128 flags, may
// be null) and hat directions (4 flags up, down, left, right, may be null).
// Esc ends any wait with no change. 1 when the wait ended, 0 when it goes on.
int keymap_RemapPumpWith(const uint32_t* keys, int32_t keyCount, const uint8_t* buttons, const uint8_t* hat);
// The same with the keyboard's queued events and no controller.
int keymap_RemapPump();
// The text of a row's input for the selected device (the visible rows).
void keymap_RowText(const RemapRow* row, int32_t device, char* out, size_t cap);
// The lists' scrolling: the remap list by rows of the list, the key-map list
// by the pilot's bindings; the first row stays where ten rows still fill the
// view (0 for a shorter list). The new first row.
int32_t keymap_ScrollRemapList(int32_t delta);
int32_t keymap_SetRemapFirstRow(int32_t row);
int32_t keymap_ScrollMapList(int32_t delta);
// Visible row i (0..9) of the remap list, null past its end; non-zero when
// that row is the one waiting for input (its Input_remap button lights).
const RemapRow* keymap_VisibleRow(int32_t i);
int keymap_VisibleRowWaits(int32_t i);

// Mouse sensitivity sliders: position 0..507 is sensitivity 4..511; the scope
// slider is 0..255. Called with -1 they give the current position.
int32_t keymap_MouseSlider(int32_t position);
int32_t keymap_ScopeSlider(int32_t position);
