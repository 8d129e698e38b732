// What tests use to drive the platform layer headless: synthetic SDL events
// that go through the real translation into window messages, the record of
// message boxes with scripted replies, timer bookkeeping, and a reset of the
// whole platform state between tests.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

// SDL scancodes are USB HID usage numbers; the ones tests name.
enum : int
{
    PLAT_SC_A = 4,
    PLAT_SC_Z = 29,
    PLAT_SC_1 = 30,
    PLAT_SC_RETURN = 40,
    PLAT_SC_ESCAPE = 41,
    PLAT_SC_BACKSPACE = 42,
    PLAT_SC_SPACE = 44,
    PLAT_SC_CAPSLOCK = 57,
    PLAT_SC_F1 = 58,
    PLAT_SC_F10 = 67,
    PLAT_SC_SCROLLLOCK = 71,
    PLAT_SC_RIGHT = 79,
    PLAT_SC_LEFT = 80,
    PLAT_SC_DOWN = 81,
    PLAT_SC_UP = 82,
    PLAT_SC_NUMLOCK = 83,
    PLAT_SC_KP_DIVIDE = 84,
    PLAT_SC_KP_ENTER = 88,
    PLAT_SC_KP_8 = 96,
    PLAT_SC_LCTRL = 224,
    PLAT_SC_LSHIFT = 225,
    PLAT_SC_LALT = 226,
    PLAT_SC_RCTRL = 228,
    PLAT_SC_RSHIFT = 229,
    PLAT_SC_RALT = 230,
};

// SDL's mouse button numbers.
enum : int
{
    PLAT_BUTTON_LEFT = 1,
    PLAT_BUTTON_MIDDLE = 2,
    PLAT_BUTTON_RIGHT = 3
};

// Each push starts SDL video if needed and queues one SDL event for hwnd's SDL
// window; the translation runs when the window's thread next peeks or waits.
// 0 on success, -1 when SDL refused the event.
int plat_TestKey(HWND hwnd, int scancode, int down, int repeat);
int plat_TestText(HWND hwnd, const char* utf8);
int plat_TestMouseMove(HWND hwnd, int x, int y);
int plat_TestMouseButton(HWND hwnd, int button, int down, int x, int y);
int plat_TestMouseWheel(HWND hwnd, int notches);
int plat_TestFocus(HWND hwnd, int gained);
// The window system asks for the window's picture again (it was uncovered).
int plat_TestExpose(HWND hwnd);
int plat_TestClose(HWND hwnd);
int plat_TestQuit();

// Message boxes shown without a display, oldest first (at most 256 are kept).
struct PlatTestMessageBox
{
    HWND owner;
    UINT style;
    char caption[256];
    char text[2048];
};
const PlatTestMessageBox* plat_TestMessageBoxes();
int plat_TestMessageBoxCount();
void plat_TestClearMessageBoxes();
// The next box without a display answers this (then the one queued after it,
// ...). With nothing queued a box answers its first button (IDOK for MB_OK).
void plat_TestQueueMessageBoxReply(int reply);

// Cursor display count, without changing it.
int plat_TestCursorCount();
// Timers created and not killed; timeBeginPeriod calls not yet ended; calls of
// timeEndPeriod that had no matching timeBeginPeriod.
int plat_TestLiveTimers();
int plat_TestOpenPeriods();
int plat_TestUnmatchedEndPeriods();

// WM_SYSCOMMAND messages that reached DefWindowProcA (those a window
// procedure answered itself do not count).
int plat_TestDefSysCommands();

// Back to the state of a fresh process: windows and classes gone, queues and
// the keyboard record empty, lock toggles off, cursor count 0 at (0, 0),
// every timer killed, test clock off, message boxes and replies cleared, SDL's
// event queue flushed.
void plat_TestReset();
