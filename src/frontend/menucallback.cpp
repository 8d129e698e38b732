#include "frontend/menucallback.h"

#include "core/str.h"
#include "frontend/credits.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menus.h"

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
    { "change_screen", menus_ChangeScreen, 1 },
    { "menus_Back", menus_Back, 1 },
    { "credits_init", credits_InitCallback, 0 },
    { "credits_back", credits_BackCallback, 1 },
    { "credits_render", credits_RenderCallback, 1 },
    { "menus_BackNR", menus_BackNR, 1 },
    // Named by the menu files; inert until their screens are built.
    { "initloadgame", DoNothing, 0 },
    { "PostAccept", DoNothing, 1 },
    { "initSP", DoNothing, 0 },
    { "mp_change_screen", DoNothing, 1 },
    { "initmp", DoNothing, 0 },
    { "uninitmp", DoNothing, 0 },
    { "menus_Backmp", DoNothing, 1 },
    { "initChangePlayer", DoNothing, 0 },
    { "splash_init", DoNothing, 0 },
    { "initEULA", DoNothing, 1 },
    { "eula_accept", DoNothing, 1 },
    { "EULA_UP", DoNothing, -1 },
    { "EULA_DN", DoNothing, 1 },
    { "scroll_EULA", DoNothing, 1 },
    { "initPreGame", DoNothing, 1 },
    { "pumpPreGame", DoNothing, 1 },
    { "preAccept", DoNothing, 1 },
    { "wd_cancel", DoNothing, 1 },
    { "wd_accept", DoNothing, 2 },
    { "wd_frag_grenade", DoNothing, 1 },
    { "wd_flashbang_grenade", DoNothing, 2 },
    { "wd_smoke_grenade", DoNothing, 3 },
    { "wd_primary_wep_change", DoNothing, 1 },
    { "wd_secondary_wep_change", DoNothing, 2 },
    { "wd_accessory_wep_change", DoNothing, 3 },
    { "wd_charactertypechange", DoNothing, 1 },
    { "render_wep", DoNothing, 0 },
    { "", nullptr, 0 },
};

int32_t menucb_IsKnown(const char* name)
{
    for (const MenuCallbackEntry* row = MenuCallbackTable; row->name[0]; row++)
        if (name && str_ICmp(row->name, name) == 0) return 1;
    return 0;
}
