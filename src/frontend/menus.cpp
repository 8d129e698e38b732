// Stand-ins of the in-game menu: see menus.h.
#include "frontend/menus.h"

#include "core/svclog.h"

int32_t WeaponDialogOpen;

void menus_DrawIngameMenu()
{
    svclog_Add("menus_DrawIngameMenu");
}
