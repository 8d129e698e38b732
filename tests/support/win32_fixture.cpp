/*
 * Builds and takes down the window state that each test starts from. SetUp resets the platform
 * before filling the settings, then makes the heap, the window class and the window in turn. A
 * failed assertion there skips the test body, but TearDown still runs.
 */
#include "support/win32_fixture.h"

#include <cstring>

#include "core/input.h"
#include "core/mem.h"
#include "core/cmdline.h"
#include "core/sys.h"
#include "platform/platform.h"
#include "platform/testing.h"

void MainWindowTest::SetUp()
{
    plat_TestReset();
    sys_InitSettings(plat_Instance());
    SysSettings.titleText = "Korax Corps, ";
    SysSettings.versionText = "V1.2.0.4";
    SysSettings.mainHeapSize = 1 << 20;
    SysSettings.windowed = 1;
    SysSettings.active = 1;
    SysSettings.timerPeriod = 33;
    AppActive = 1;
    MinimiseOnDeactivate = 1;
    ASSERT_EQ(mem_CreateMain(), 0);
    ASSERT_NE(RegisterClassA(&SysSettings.windowClass), 0);
    ASSERT_EQ(sys_CreateMainWindow(plat_Instance(), SW_SHOWNORMAL), 1);
    main = SysSettings.mainWindow;
    input_ClearKeyboard();
    input_InitMouse();
    // Handles what making the window queued, so a test starts without those messages.
    Pump();
}

void MainWindowTest::TearDown()
{
    sys_SetMessageHook(nullptr);
    sys_StopTimer();
    input_ClearMouseCallbacks();
    plat_TestReset();
    mem_ReleaseAll();
    memset(&SysClock, 0, sizeof SysClock);
}

int MainWindowTest::Pump()
{
    return sys_PumpMessages();
}

int test_ParseCommandLine(std::vector<std::string> args)
{
    // These pointers lead into args, this function's own copy, and end with it.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    plat_Init((int)argv.size(), argv.data());
    return sys_ParseCommandLine();
}
