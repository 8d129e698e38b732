// Keyboard and mouse, read from the main window's messages: a key-down table
// and an ordered ring of key events; the cursor position, button word, the
// relative motion aiming uses, and the callbacks menus register for mouse
// events. Everything here runs on the main thread.
#pragma once
#include <cstdint>

// ---- keyboard ------------------------------------------------------------------

// One key event, handed out as one 32-bit value: bits 0-7 key, 8-15
// character, 16-31 flags.
struct KeyEvent
{
    uint8_t key; // virtual-key code
    uint8_t character; // of the WM_CHAR that followed the key-down; 0 until one came
    uint16_t flags; // KEYEV_*
};
static_assert(sizeof(KeyEvent) == 4, "a key event is one 32-bit value");

enum : uint16_t
{
    KEYEV_REPEAT = 0x80, // the key was already down: auto-repeat
    KEYEV_EXTENDED = 0x100,
    KEYEV_SHIFT = 0x200,
    KEYEV_CONTROL = 0x800,
};

enum
{
    KEY_RING_SIZE = 128
};

struct KeyboardState
{
    uint32_t readIndex; // next slot to read, 0..127
    uint32_t writeIndex; // next slot to write, 0..127
    uint8_t keyDown[256]; // by virtual-key code: 1 while down
    KeyEvent* lastEvent; // slot of the latest stored key-down; NULL after a clear or a dropped event
    KeyEvent ring[KEY_RING_SIZE];
};

extern KeyboardState Keyboard;

// Window procedure entries.
void input_KeyDown(uint32_t key, uint32_t keyData);
void input_KeyUp(uint32_t key, uint32_t keyData);
void input_KeyChar(uint32_t character);

// 0 when the ring is empty, else the next event as a 32-bit value.
uint32_t input_PopKeyEvent();
// Drops the unread events (the key-down table stays). Returns 0.
int input_FlushKeyEvents();
void input_ClearKeysDown();
void input_ClearKeyboard();

// Lock toggles from the system keyboard state: 1 while on (or the key held),
// 0 when off or the state cannot be read.
int input_IsCapsLockOn();
int input_IsNumLockOn();
int input_IsScrollLockOn();
// Presses and releases vk once when its state differs from `wanted`, then
// pumps the messages so the press has gone through the window procedure.
void input_SetLockKey(uint32_t vk, int32_t wanted);
void input_CapsLockOff();
void input_ScrollLockOff();
void input_SetNumLock(int32_t wanted);

// ---- mouse ----------------------------------------------------------------------

// Event codes passed to mouse callbacks; any other message reaching the layer
// (the double-click messages) is passed with its own message number.
enum : int32_t
{
    MOUSEEV_MOVE = 1,
    MOUSEEV_LDOWN = 2,
    MOUSEEV_LUP = 4,
    MOUSEEV_RDOWN = 8,
    MOUSEEV_RUP = 16,
    MOUSEEV_MDOWN = 32,
    MOUSEEV_MUP = 64,
    MOUSEEV_WHEEL_FORWARD = 256,
    MOUSEEV_WHEEL_BACK = 512,
};

typedef void (*MouseCallback)(int32_t code, uint32_t buttons);

struct MouseState
{
    int32_t x, y; // client pixels, from the last message with a client position
    uint32_t buttons; // button word of the last mouse message
    int32_t dx, dy; // motion found by the last poll, client pixels
    int32_t wheelRest; // rotation not yet turned into notches (120 a notch)
    MouseCallback* callbacks; // main-heap list; empty slots are NULL
    uint32_t callbackCount;
};

extern MouseState Mouse;

// The point polls put the cursor back to: the centre of the 640 x 480 client.
enum
{
    MOUSE_CENTRE_X = 320,
    MOUSE_CENTRE_Y = 240
};

void input_InitMouse();
// clientPosition: 1 when lParam holds a client position (client-area
// messages), 0 for WM_MOUSEWHEEL and non-client buttons.
void input_MouseEvent(uint32_t buttons, uint32_t lParam, uint32_t message, int32_t clientPosition);
void input_PollMouse();
void input_CenterCursor();
void input_SetMouseCallback(MouseCallback callback);
// Registers a callback, or with NULL and a slot below the count empties that
// slot. Returns the slot used (also stored through `slot` when given), or -1
// when the list could not grow.
int32_t input_AddMouseCallback(MouseCallback callback, uint32_t* slot);
void input_ClearMouseCallbacks();
void input_HideCursor();
void input_ShowCursor();
int input_ShowCursorOnce();
