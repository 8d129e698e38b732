/*
 * Logs the drawing calls by name, keeps the chosen command map page in a global, and turns a
 * command's key into short display text.
 */
#include "hud/hudframe.h"

#include <cstring>

#include "core/str.h"
#include "core/svclog.h"
#include "soldiers/command.h"

int32_t CmapPage;

void hud_Draw()
{
    svclog_Add("hud_Draw");
}

void hud_DrawNetMessages()
{
    svclog_Add("hud_DrawNetMessages");
}

void ovr_DrawAll(Screen2D*)
{
    svclog_Add("ovr_DrawAll");
}

void cmap_SelectPage(int32_t page)
{
    CmapPage = page;
    svclog_Add("cmap_SelectPage %d", page);
}

void cmap_DrawMapView()
{
    svclog_Add("cmap_DrawMapView");
}

void cmap_DrawRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    svclog_Add("cmap_DrawRegion %d %d %d %d", x0, y0, x1, y1);
}

int32_t keyhelp_BindingText(const CommandRow* row, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = '\0';
    if (!row) return 0;
    const int32_t k = row->key;
    // Digits and capital letters show as themselves, so 65 gives "A". Other codes show as a
    // number, 112 as "#112", and 0 leaves the text empty.
    if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z'))
        str_Format(out, cap, "%c", (char)k);
    else if (k)
        str_Format(out, cap, "#%d", (int)k);
    svclog_Add("keyhelp_BindingText %d", (int)row->id);
    return (int32_t)strlen(out);
}
