// Stand-ins of the menu texts: see menutext.h.
#include "frontend/menutext.h"

#include "core/svclog.h"

int32_t menu_RegisterTextEntry(const char* name, char* buffer, int32_t size, MenuCallback, MenuCallback)
{
    MenuText* t = menu_FindText(name);
    if (!t) return 0;
    t->text = buffer;
    t->size = buffer ? size : 0;
    t->registered = 1;
    return 1;
}

int32_t menu_ActivateTextEntry(const char* name)
{
    svclog_Add("menu_ActivateTextEntry %s", name ? name : "");
    MenuText* t = menu_FindText(name);
    if (!t) return 0;
    if (MenuSystem.focusedText) MenuSystem.focusedText->focus = 0;
    MenuSystem.focusedText = t;
    t->focus = 1;
    MenuSystem.textEntryActive = 1;
    return 1;
}

void menu_CountWrappedLines(const char*, MenuFont*, int32_t, int32_t, float, int32_t* lines, int32_t* fit)
{
    if (lines) *lines = 1;
    if (fit) *fit = 1;
}
