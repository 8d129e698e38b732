// The program's contact with the window system: the main
// window and its procedure, the message pump, the multimedia timer, fatal exits.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

typedef void (*SysHook)();
typedef int32_t (*SysMessageHook)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct SysSettings_t
{
    const char* titleText;  // "Korax Corps, "
    const char* versionText;  // "V1.2.0.4"
    int32_t timerPeriod;  // ms
    uint32_t mainHeapSize;
    uint32_t tempHeapSize;
    uint32_t sysHeapSize;
    HWND mainWindow;  // NULL once destroyed
    HINSTANCE instance;
    int32_t active;  // 1 while the window has the keyboard focus (timer thread reads it through std::atomic_ref)
    int32_t displayWidth, displayHeight;
    int32_t windowed;
    int32_t noScreenSaver;
    int32_t exceptionReportsOn;
    const char* buildText;
    const char* exceptionReportName;
    int32_t windowDestroyed;
    SysHook closeHook;
    SysHook crashHook;
    SysHook exitHook;
    SysMessageHook messageHook;
    uint32_t windowStyle;
    WNDCLASSA windowClass;
};

struct SysClock_t
{
    uint32_t timerId;
    uint32_t timerResolution;  // ms, given to timeBeginPeriod / timeEndPeriod
    uint32_t tickCounter;  // advanced by the timer thread while active (std::atomic_ref on both sides)
    uint32_t tickIncrement;
    int32_t running;  // 1 between timeSetEvent and timeKillEvent (std::atomic_ref: the timer is killed exactly once)
};

extern SysSettings_t SysSettings;
extern SysClock_t SysClock;
extern int32_t AppActive;
extern int32_t MinimiseOnDeactivate;

// WinMain's first step: clears the settings and fills the window style, the
// instance and the window class ("QXGAMECLASS" with sys_WndProc).
void sys_InitSettings(HINSTANCE instance);
// WinMain's timer steps: the smallest supported resolution, timeBeginPeriod,
// then the periodic timer of SysSettings.timerPeriod ms with `startTime` as
// its user value. 0 on success, -1 when no timer could be made (the period is
// then ended again and running stays 0).
int sys_StartTimer(uint32_t startTime);
// The tick counter as the timer thread leaves it.
uint32_t sys_GetTickCounter();
int sys_CreateMainWindow(HINSTANCE instance, int show);
LRESULT sys_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int sys_PumpMessages();
// 1 once this run was asked to quit: a pump met WM_QUIT (which only one pump
// can take) or the main window was destroyed. The main loop and the loaders
// look at it so that a request made while nobody listens is not lost.
int sys_QuitRequested();
// A pump of its own (a wait loop's) met WM_QUIT: the run is asked to quit,
// as if sys_PumpMessages had met it.
void sys_NoteQuit();
// Handles the messages waiting (a quit request arrives as one), then
// sys_QuitRequested: for the points where start-up and the main loop look.
int sys_LookForQuit();
SysMessageHook sys_SetMessageHook(SysMessageHook hook);
void sys_TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
void sys_StopTimer();
void sys_SetDumpFileName(const char* name);
// The name of the report the guard wrote on this crash, NULL when none was
// written (no writer, reports off, or the writer failed): what the crash
// hook may tell the player.
const char* sys_CrashReportWritten();
// The guard around the game: on SIGSEGV, SIGABRT, SIGFPE or SIGILL it writes
// the crash report (sysdump.h; when on and named), shows the cursor, stops
// the timer and calls the crash hook, once; then the signal takes its
// default course. Installing it reads the program's function symbols.
void sys_InstallCrashGuard();
void sys_RemoveCrashGuard();
void sys_EnableDump(int on);
[[noreturn]] void sys_FatalExit();
[[noreturn]] void sys_SoftwareError(const char* text);

// Runs fn(arg) on the main thread at its next message pump. Safe from any
// thread of the program; the task lives in an in-process queue and WM_USER
// only carries its ticket, so no message from outside can name code to run.
int sys_PostMainThreadTask(void (*fn)(intptr_t), intptr_t arg);
