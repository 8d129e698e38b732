// What the Win32 stand-in's own files share: the window record, the one lock
// that guards windows, queues and input state, and each file's reset for
// tests. Only src/platform/ includes this.
#pragma once
#include <SDL2/SDL.h>

#include <mutex>
#include <thread>

#include "platform/win32/win32.h"

struct PlatWindow
{
    int alive; // 0 once destroyed: the record stays so stale handles fail safely
    int desktop; // the pseudo-window GetDesktopWindow returns
    SDL_Window* sdl;
    uint32_t sdlId;
    WNDPROC proc;
    std::thread::id thread; // the thread whose queue gets the window's messages
    DWORD style;
    // The client area in screen pixels. Windows sizes and places the outer
    // frame; SDL sizes and places the client area: the frame insets of the
    // style convert between the two.
    int clientX, clientY, clientW, clientH;
    int visible, minimized;
    int destroying; // WM_DESTROY is being sent: a second DestroyWindow does nothing
    char title[256];
};

// Bounded copy for the platform's own records (the platform sits below the
// game's text helpers). Always terminates; cap of 0 writes nothing.
inline void w32_CopyText(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0) return;
    size_t i = 0;
    for (; src && src[i] && i + 1 < cap; i++)
        dst[i] = src[i];
    dst[i] = 0;
}

// Guards windows, message queues, focus, cursor and the keyboard record.
// Never held while a window procedure runs.
std::mutex& w32_Lock();

// ---- video (platform.cpp) ----------------------------------------------------
// Initialises SDL video on first use; the calling thread becomes the thread
// that reads SDL's events. 0 on success.
int w32_EnsureVideo();
int w32_VideoReady();
int w32_IsEventThread();
std::thread::id w32_EventThread();
uint32_t w32_WakeEventType();

// ---- windows (window.cpp) ----------------------------------------------------
// The live window behind a handle, or NULL. Call with the lock held.
PlatWindow* w32_WindowLocked(HWND hwnd);
PlatWindow* w32_WindowBySdlIdLocked(uint32_t sdlId);
// The first live top-level window (SDL_QUIT goes there). Lock held.
PlatWindow* w32_FirstWindowLocked();
// Frame insets (how far AdjustWindowRect grows each side) for a style.
void w32_FrameInsets(DWORD style, RECT* insets);
void w32_DesktopSize(int* width, int* height);
// 0 when the display cannot make this window full screen (an X display with
// no window manager); 1 otherwise.
int w32_FullScreenOffered(SDL_Window* window);
void w32_ResetWindows();

// ---- messages and input (events.cpp) ------------------------------------------
// Appends a message to the queue of the window's thread (of this thread for a
// NULL window). Lock held. FALSE when the queue is full.
BOOL w32_PostLocked(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Drops what is queued for a destroyed window and forgets it as focus.
void w32_ForgetWindowLocked(HWND hwnd);
// Translates every SDL event waiting; only the event thread may call it.
void w32_PumpSdl();
// SDL video has just started: seed the lock toggles, apply the cursor count.
void w32_OnVideoReady();
void w32_ResetEvents();

// ---- message boxes (msgbox.cpp), timers (timer.cpp) ----------------------------
void w32_ResetMessageBoxes();
void w32_ResetTimers();
