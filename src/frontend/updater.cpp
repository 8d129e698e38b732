#include "frontend/updater.h"

#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/mislist.h"
#include "platform/process.h"

enum
{
    // How long one look at the updater waits before the window's messages
    // are handled again.
    UPDATER_POLL_MS = 10,
};

static void Tell(const char* key)
{
    char text[FRONTEND_POSTMSG_SIZE];
    mislist_MenuText(text, sizeof text, key);
    frontend_ShowNotice("TITLE_Updater", text);
}

int32_t updater_Run()
{
    // The updater is looked for only beside the program, never on the
    // search path or in the current folder, where anyone could put one.
    char folder[4096], path[4200];
    if (!plat_ProgramFolder(folder, sizeof folder) || !folder[0]
        || str_Format(path, sizeof path, "%s%s", folder, UPDATER_PROGRAM) != 0
        || !plat_IsRunnableProgram(path)) {
        Tell("UPDATER_NONE");
        return -1;
    }
    char window[24];
    str_Format(window, sizeof window, "%lu", (unsigned long)(uintptr_t)SysSettings.mainWindow);
    const char* argv[] = { path, window, "/force", "/log", nullptr };
    const int32_t id = plat_StartProgram(path, argv, UPDATER_OUTPUT);
    if (id < 0) {
        Tell("UPDATER_FAILED");
        return -1;
    }
    int code = 0;
    for (;;) {
        // A quit request ends the wait; the updater goes on by itself.
        if (sys_LookForQuit()) return 0;
        if (plat_ProgramEnded(id, UPDATER_POLL_MS, &code) != 0) break;
    }
    if (SysSettings.mainWindow) ShowWindow(SysSettings.mainWindow, SW_RESTORE);
    return 0;
}
