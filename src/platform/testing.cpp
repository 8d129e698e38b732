// Synthetic SDL events for tests, queued exactly where SDL queues real ones.
#include "platform/testing.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/internal.h"

// Takes the window lock only for the lookup. An unknown window gives 0; when an id matches no
// window, the translation sends key, text and mouse events to the focus or first window but drops
// window events.
static uint32_t SdlIdOf(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    return w ? w->sdlId : 0;
}

static int Push(SDL_Event* ev)
{
    ev->common.timestamp = SDL_GetTicks();
    // SDL answers 1 when queued, 0 when an event filter dropped it and a negative value on error;
    // the last two both become -1.
    return SDL_PushEvent(ev) == 1 ? 0 : -1;
}

// Printable keys produce no WM_CHAR by themselves; queue plat_TestText for that. Backspace, Tab,
// Return and Escape get theirs from the translation.
int plat_TestKey(HWND hwnd, int scancode, int down, int repeat)
{
    if (w32_EnsureVideo() != 0) return -1;
    SDL_Event ev {};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = SdlIdOf(hwnd);
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.scancode = (SDL_Scancode)scancode;
    ev.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)scancode);
    return Push(&ev);
}

int plat_TestText(HWND hwnd, const char* utf8)
{
    if (w32_EnsureVideo() != 0 || !utf8) return -1;
    SDL_Event ev {};
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = SdlIdOf(hwnd);
    w32_CopyText(ev.text.text, sizeof ev.text.text, utf8);
    return Push(&ev);
}

int plat_TestMouseMove(HWND hwnd, int x, int y)
{
    if (w32_EnsureVideo() != 0) return -1;
    SDL_Event ev {};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SdlIdOf(hwnd);
    // xrel and yrel stay 0, so this moves the cursor only while relative mode is off.
    ev.motion.x = x;
    ev.motion.y = y;
    return Push(&ev);
}

int plat_TestMouseButton(HWND hwnd, int button, int down, int x, int y)
{
    if (w32_EnsureVideo() != 0) return -1;
    SDL_Event ev {};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = SdlIdOf(hwnd);
    // Buttons other than left, middle and right are ignored by the translation.
    ev.button.button = (uint8_t)button;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    return Push(&ev);
}

int plat_TestMouseWheel(HWND hwnd, int notches)
{
    if (w32_EnsureVideo() != 0) return -1;
    SDL_Event ev {};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.windowID = SdlIdOf(hwnd);
    // Two notches arrive as a wheel delta of 240; zero notches produce no message.
    ev.wheel.y = notches;
    ev.wheel.preciseY = (float)notches;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(&ev);
}

// data1 and data2 stay 0, so this suits only kinds whose translation reads neither; a size change
// would shrink the window record to 1 by 1.
static int PushWindowEvent(HWND hwnd, uint8_t what)
{
    if (w32_EnsureVideo() != 0) return -1;
    SDL_Event ev {};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = SdlIdOf(hwnd);
    ev.window.event = what;
    return Push(&ev);
}

// Losing focus also releases every held key and mouse button in the record.
int plat_TestFocus(HWND hwnd, int gained)
{
    return PushWindowEvent(hwnd, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

int plat_TestExpose(HWND hwnd)
{
    return PushWindowEvent(hwnd, SDL_WINDOWEVENT_EXPOSED);
}

int plat_TestClose(HWND hwnd)
{
    return PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE);
}

// Becomes WM_CLOSE for the first window unless one is already waiting there; with no window it
// ends the pumping thread's message loop.
int plat_TestQuit()
{
    if (w32_EnsureVideo() != 0) return -1;
    SDL_Event ev {};
    ev.type = SDL_QUIT;
    return Push(&ev);
}

int plat_TestCursorCount()
{
    // ShowCursor's answer is the count after the change; undo it at once.
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

// No other thread may be waiting in GetMessageA, because w32_ResetEvents deletes the queues.
void plat_TestReset()
{
    w32_ResetTimers();
    w32_ResetWindows();
    w32_ResetEvents();
    w32_ResetMessageBoxes();
}
