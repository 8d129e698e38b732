// The program's entry and its contact with the window system: WinMain, the main
// window and its procedure, the message pump, the multimedia timer, fatal exits.
#pragma once
#include <atomic>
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
    std::atomic<int32_t> active;  // 1 while the window has the keyboard focus; read by the timer thread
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
    std::atomic<uint32_t> tickCounter;  // advanced by the timer thread while active
    uint32_t tickIncrement;
    std::atomic<int32_t> running;  // 1 between timeSetEvent and timeKillEvent
};

extern SysSettings_t SysSettings;
extern SysClock_t SysClock;
extern int32_t AppActive;
extern int32_t MinimiseOnDeactivate;

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);
int sys_CreateMainWindow(HINSTANCE instance, int show);
LRESULT sys_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int sys_PumpMessages();
SysMessageHook sys_SetMessageHook(SysMessageHook hook);
void sys_TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
void sys_StopTimer();
void sys_SetDumpFileName(const char* name);
void sys_EnableDump(int on);
[[noreturn]] void sys_FatalExit();
[[noreturn]] void sys_SoftwareError(const char* text);

// Runs fn(arg) on the main thread at its next message pump. Safe from any
// thread of the program; the task lives in an in-process queue and WM_USER
// only carries its ticket, so no message from outside can name code to run.
int sys_PostMainThreadTask(void (*fn)(intptr_t), intptr_t arg);
