#include "core/startup.h"

#include "core/cmdline.h"
#include "core/gameloop.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "platform/win32/win32.h"

int game_Init(char* commandLine)
{
    if (mem_CreateMain() != 0) return 0;
    mem_CreateTemp();
    mem_CreateSys();

    input_ClearKeyboard();

    // Until missions exist, closing the window ends the stand-in main menu.
    SysSettings.closeHook = frontend_RequestQuit;

    // Stands in for the display-mode switch, which takes the windowed flag
    // from the "/w" switch.
    SysSettings.windowed = SysSwitches.windowed;

    ShowCursor(FALSE);
    return 1;
}

void game_Shutdown()
{
    SysSettings.closeHook = nullptr;
    ShowCursor(TRUE);
}

void game_Main(char* commandLine)
{
    sys_SetDumpFileName("SYSDUMP.TXT");
    if (commandLine) str_Upper(commandLine);
    if (game_Init(commandLine) == 1) game_RunStates(&MainMenuState);
    game_Shutdown();
}
