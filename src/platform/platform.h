// The platform layer's own entry points: what has no Win32 name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

// Process start: keeps the command line (joined as Windows passes it, for
// GetCommandLineA) and prepares SDL lazily. 0 on success.
int plat_Init(int argc, char** argv);
void plat_Shutdown();
HINSTANCE plat_Instance();

// Keeps every library now loaded in the process loaded until it ends: called
// once video has loaded the OpenGL driver (an OpenGL window or context made).
// SDL unloads the driver with the last OpenGL window, and loading the
// software renderer again costs seconds; a driver unloaded under the leak
// checker also leaves its own blocks with no library to own them. Each
// library gets one more reference, the first time it is seen here.
void plat_KeepLoadedLibraries();

// 1 when a real display exists (a real SDL video driver, not "offscreen" or
// "dummy"). Without one, message boxes are recorded and answered from the
// script (platform/testing.h) and written to stderr.
int plat_HasDisplay();

// Opens an address (at most PLAT_URL_MAX characters) in the system's web
// browser through PLAT_URL_OPENER, started with the address as its one
// argument (no shell). 0 when the opener started, -1 when it cannot be run.
#define PLAT_URL_OPENER "xdg-open"
enum { PLAT_URL_MAX = 4095 };
int plat_OpenUrl(const char* url);

// The helper program that shows message boxes for the game, in its folder,
// and its body: arguments caption, text and MB_ type in decimal; the result
// (its exit status) is the button chosen, 0 for arguments it cannot use.
#define PLAT_BOX_HELPER "kvqbox"
int plat_RunBoxHelper(int argc, char** argv);

// A modal box with buttons of its own (at most PLAT_CHOICE_MAX, left to
// right; Return chooses the first, Escape and a quit request `escape`): the
// index of the button chosen, -1 without buttons. Without a display it is
// kept among the test boxes (style PLAT_CHOICE_STYLE) and answers the next
// scripted reply as an index (none or out of range: `escape`).
enum
{
    PLAT_CHOICE_MAX = 6,
    PLAT_CHOICE_STYLE = 0x7F000000,
};
int plat_ChoiceBox(HWND owner, const char* text, const char* caption, const char* const* buttons, int count,
    int escape);

// Starts detecting the 3-D adapter beside the caller, for a program that will
// open Direct3D soon (the game, once its main window is up): the OpenGL
// backend makes its context and reads the driver's identity on a thread, and
// Direct3DCreate8 takes that result instead of detecting then. deviceWindow
// (or NULL): the window the device will draw on. Nothing for the recording
// backend or when a detection was made already.
void plat_StartAdapterDetection(HWND deviceWindow);
// 1: the program draws nothing (a dedicated server without a display). The
// graphics device is then one that draws nothing (no OpenGL context, no
// threads, no adapter detection), and nothing is measured of the adapter.
void plat_SetDrawsNothing(int on);
int plat_DrawsNothing();

// The SDL_Window* behind a window handle, for the other platform interfaces
// (the OpenGL device creates its context on it). NULL for a bad handle.
void* plat_NativeWindow(HWND hwnd);
// The pixels the window system gives the window's drawing (what a picture
// presented into it fills). 0, or -1 for a bad handle (both set to 0).
int plat_WindowPixels(HWND hwnd, int* width, int* height);

// The system clipboard's text in Windows-1252 (characters it cannot hold
// are left out), cut to fit `cap`: its length, or -1 when there is no
// clipboard or no text on it. Setting: 0, or -1 without a clipboard.
int plat_GetClipboardText(char* out, size_t cap);
int plat_SetClipboardText(const char* text);

// One whole line typed on standard input, without waiting: 1 with the line
// (its end removed, cut to `cap` - 1 bytes; the rest of a longer line is
// dropped), 0 when no whole line is waiting, -1 once the input has ended.
int plat_ReadInputLine(char* out, size_t cap);

// Start-up timing: with KVQ_STARTUP_TRACE naming a file, the first time each
// mark (at most 96 names) is reached "NANOSECONDS NAME\n" of the monotonic
// clock is appended to it. Off, and nearly free, without the variable.
void plat_StartupMark(const char* name);

// Work for the calling thread's next Sleep, run there once before it sleeps
// (work that must come before some later moment but need not hold up the
// start: the graphics device's first-present preparation). A new one
// replaces the old; plat_DropIdleWork(arg) takes it back while not yet run.
void plat_SetIdleWork(void (*work)(void*), void* arg);
void plat_DropIdleWork(void* arg);
// The floor the start-up is measured against: a window of the size with the
// game's OpenGL context attributes, cleared and swapped once, then the
// "present" and "frame" marks. 0, or -1 without video or OpenGL 3.3.
int plat_RunStartupFloor(int width, int height);

// ---- test clock --------------------------------------------------------------
// With the test clock on, timeGetTime and GetTickCount return the test time,
// Sleep(ms) on the thread that turned it on advances it by ms instead of
// sleeping, and nothing else moves it, so loop tests are deterministic. Other
// threads' sleeps stay real and leave it alone. Off by default.
void plat_UseTestClock(int on);
void plat_SetTestClock(uint32_t ms);
void plat_AdvanceTestClock(uint32_t ms);
// With `on` 0, Sleep under the test clock returns without moving it (a clock
// too coarse to see a 1 ms sleep). Sleeps under the test clock are counted.
void plat_SetTestSleepAdvances(int on);
// With `on` 1, Sleep under the test clock also waits the real time: a game
// that talks to other processes (a server, its clients) gives them the time
// its waits for their answers are meant to last.
void plat_SetTestSleepReal(int on);
uint32_t plat_TestSleepCount();
