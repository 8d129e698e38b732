// Stand-ins of the menu lists: see menulist.h.
#include "frontend/menulist.h"

#include "core/svclog.h"

void menu_ScrollBy(MenuScrollBar* bar, int32_t step)
{
    svclog_Add("menu_ScrollBy %s %d", bar ? bar->name : "", (int)step);
}
