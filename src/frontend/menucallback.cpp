#include "frontend/menucallback.h"

#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"

static int32_t DoNothing(void*, int32_t)
{
    return 0;
}

static int32_t Disable(void* target, int32_t)
{
    MenuButton* b = (MenuButton*)target;
    if (b) b->state = MENU_STATE_DISABLED;
    return 0;
}

static int32_t ReturnOne(void*, int32_t)
{
    return 1;
}

// Activation (a non-zero value) leaves the front end and the program.
static int32_t LeaveProgram(void*, int32_t value)
{
    if (value) frontend_RequestQuit();
    return 1;
}

const MenuCallbackEntry MenuCallbackTable[] = {
    { "disable", Disable, 0 },
    { "initcine", DoNothing, 0 },
    { "menus_exit", LeaveProgram, 1 },
    { "exitOptions", ReturnOne, 1 },
    { "browser", DoNothing, 1 },
    { "hostgame_connect_mode", DoNothing, 1 },
    { "uninitChangePlayer", DoNothing, 0 },
    { "credits_pump", DoNothing, 0 },
    // The front-end states' own callbacks (frontend.h, premenu.h).
    { "initloadgame", frontend_InitLoadGame, 0 },
    { "change_screen", frontend_ChangeScreen, 1 },
    { "menus_Back", frontend_Back, 1 },
    { "menus_BackNR", frontend_BackNR, 1 },
    { "menus_BackAccept", frontend_Accept, 1 },
    { "menus_accept", frontend_Accept, 1 },
    { "hostgame_use_stat_srvr", frontend_UseStatServer, 1 },
    { "initPreGame", premenu_InitPreGame, 1 },
    { "pumpPreGame", premenu_PumpPreGame, 1 },
    { "preAccept", premenu_PreAccept, 1 },
    { "PostAccept", frontend_PostAccept, 1 },
    { "textentry", frontend_TextEntry, 1 },
    { "mp_change_screen", frontend_MpChangeScreen, 1 },
    { "", nullptr, 0 },
};

int32_t menucb_IsKnown(const char* name)
{
    for (const MenuCallbackEntry* row = MenuCallbackTable; row->name[0]; row++)
        if (name && str_ICmp(row->name, name) == 0) return 1;
    return 0;
}
