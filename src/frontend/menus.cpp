// Stand-ins of the in-game menu: see menus.h.
#include "frontend/menus.h"

#include "core/gameloop.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/profile.h"

int32_t WeaponDialogOpen;

void menus_DrawIngameMenu()
{
    svclog_Add("menus_DrawIngameMenu");
}

void menus_OpenIngameMenu(const char* menuFile)
{
    svclog_Add("menus_OpenIngameMenu %s", menuFile ? menuFile : "");
}

void menus_CloseIngameMenu()
{
    svclog_Add("menus_CloseIngameMenu");
}

int32_t menus_BackNR(void* button, int32_t value)
{
    if (!value) return 1;
    const MenuButton* b = (const MenuButton*)button;
    game_PopMenuScreen(b && b->param1[0] ? b->param1 : nullptr);
    return 1;
}

int32_t menus_Back(void* button, int32_t value)
{
    if (!value) return 1;
    svclog_Add("menus_Back");
    cfgfile_Load();
    profile_Load();
    return menus_BackNR(button, value);
}

int32_t menus_ChangeScreen(void* button, int32_t value)
{
    const MenuButton* b = (const MenuButton*)button;
    if (!value || !b) return 1;
    const char* screen = value == 1 ? b->param1 : b->param2;
    if (screen[0]) game_PushMenuScreen(screen);
    return 1;
}
