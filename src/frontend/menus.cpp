/*
 * Brings the menu system up over a running game, pumps and draws it there, and takes it down
 * again. Opening resets the shared front-end flags before anything is loaded. IngameMenuOpen is
 * set only once the file has loaded, and it gates the pumping.
 */
#include "frontend/menus.h"

#include "core/gamestate.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "gfx/draw2d.h"
#include "platform/platform.h"
#include "soldiers/cmdqueue.h"

int32_t IngameMenuOpen;
int32_t WeaponDialogOpen;

int menus_IngameMenuIsOpen()
{
    return IngameMenuOpen;
}

void menus_IngameMenuOpen(const char* menuFile, void (*setup)())
{
    Frontend.leaveRequest = 0;
    FrontendQuitRequested = 0;
    Frontend.updaterRunning = 0;
    menu_Init(Screen.width, Screen.height);
    menu_SetSoundHook(menusound_Hook);
    if (menuFile && menu_LoadFile(menuFile)) {
        // Binding marks the menus as up and fills in the callbacks that opening the screen runs,
        // so it must come first.
        menu_BindCallbacks(MenuCallbackTable);
        if (setup) setup();
        menu_OpenScreen(FRONTEND_START_SCREEN, 0);
        IngameMenuOpen = 1;
    }
    RECT r = { 0, 0, Screen.width, Screen.height };
    ClipCursor(&r);
}

void menus_IngameMenuClose()
{
    // The screen's closing callbacks need records that menu_Shutdown frees.
    menu_CloseScreen(FRONTEND_START_SCREEN);
    IngameMenuOpen = 0;
    // However the menu closes (the dialog's buttons, its own frame, the
    // game's menu key), the load-out dialog is no longer open.
    WeaponDialogOpen = 0;
    menu_Shutdown();
    cmd_ClipCursor();
}

void menus_IngameMenuStep()
{
    if (!IngameMenuOpen || MissionEndCode == 2) return;
    if (frontend_Pump()) MissionEndCode = 2;
}

void menus_DrawIngameMenu()
{
    frontend_RenderOverlay();
}
