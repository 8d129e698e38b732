// Stand-ins of the in-game menu: see menus.h.
#include "frontend/menus.h"

#include "core/svclog.h"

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
