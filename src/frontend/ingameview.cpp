/*
 * Defines zero-initialised view and dialog state; drawing the menu only logs.
 */
#include "frontend/ingameview.h"

#include "core/svclog.h"

int32_t WeaponDialogOpen;
ViewSettings_t ViewSettings;

void menus_DrawIngameMenu()
{
    svclog_Add("menus_DrawIngameMenu");
}
