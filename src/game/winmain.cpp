// The program's entry as the Windows loader would call it.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/input.h"
#include "core/sys.h"
#include "game/hooks.h"
#include "game/hostsetting.h"
#include "game/startup.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show)
{
    plat_StartupMark("winmain: entry");
    game_InstallHooks();
    sys_InitSettings(instance);
    if (sys_ParseCommandLine() == 0) return 0; // a help or information switch was handled: no window at all

    if (!RegisterClassA(&SysSettings.windowClass)) return 0;
    plat_StartupMark("winmain: main window");
    if (!sys_CreateMainWindow(instance, show)) return 0;
    // A dedicated server without a display draws nothing: it makes no
    // device that draws, and measures no adapter.
    const char* host = getenv(HOST_SETTING);
    plat_SetDrawsNothing(host && host[0] && !plat_HasDisplay());
    plat_StartupMark("winmain: adapter detection");
    // The adapter's detection (its context is the dearest step of start-up)
    // runs beside the start-up's own work up to the device list.
    plat_StartAdapterDetection(SysSettings.mainWindow);
    plat_StartupMark("winmain: timer");

    memset(&SysClock, 0, sizeof SysClock);
    SysSettings.active = 1;
    SysClock.tickIncrement = 1;
    input_InitMouse();
    uint32_t startTime = timeGetTime();

    // The system's code page for text, but numbers in files always with a point.
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");

    sys_SetDumpFileName(nullptr);
    sys_EnableDump(1);
    SysSettings.timerPeriod = 33;
    sys_StartTimer(startTime);

    plat_StartupMark("winmain: crash guard");
    sys_InstallCrashGuard();
    game_Main(GetCommandLineA());
    sys_RemoveCrashGuard();

    sys_StopTimer();

    // The window may be gone already (closed by the user), and its WM_QUIT
    // taken by a pump on the way out: then quit again rather than wait for a
    // message that will never come.
    if (IsWindow(SysSettings.mainWindow))
        PostMessageA(SysSettings.mainWindow, WM_CLOSE, 0, 0);
    else
        PostQuitMessage(0);
    MSG msg = {};
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) return (int)msg.wParam;
        if (got < 0) return 0;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
