/*
 * Drives the front end's buttons with synthetic mouse input, one step a frame, so that a test can
 * walk the menus of a running game. Progress lives in counters the caller owns and passes back
 * every frame, a click's starting at 0.
 */
#include "support/menuclick.h"

#include <cstdlib>

#include "core/gameloop.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "platform/testing.h"

bool menuclick_Middle(const char* name, int32_t* x, int32_t* y)
{
    const MenuButton* b = menu_FindButton(name);
    const MenuWindow* w = b ? menu_FindWindow(b->windowName) : nullptr;
    if (!w || !w->visible || !b->measured || b->state == MENU_STATE_DISABLED) return false;
    *x = menu_ToScreenX(w->x + (b->hit[0] + b->hit[2]) / 2);
    *y = menu_ToScreenY(w->y + (b->hit[1] + b->hit[3]) / 2);
    return true;
}

bool menuclick_Click(int32_t* wait, const char* name)
{
    // Released on the last frame: done, whatever the click opened.
    if (*wait >= 3) {
        *wait = 0;
        return true;
    }
    // Looked up again on every frame, so the click follows a button that moves and starts over
    // from the move if it vanishes halfway.
    int32_t x = 0, y = 0;
    if (!menuclick_Middle(name, &x, &y)) {
        *wait = 0;
        return false;
    }
    HWND hwnd = SysSettings.mainWindow;
    switch ((*wait)++) {
    case 0:
        plat_TestMouseMove(hwnd, x, y);
        return false;
    case 1:
        plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 1, x, y);
        return false;
    case 2:
        plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 0, x, y);
        return false;
    default:
        *wait = 0;
        return true;
    }
}

bool menuclick_OnScreen(const char* screen)
{
    return StateStack.current == &MainMenuState && str_ICmp(MenuScreenState.openScreen, screen) == 0;
}

bool menuclick_ClickOn(int32_t* wait, const char* screen, const char* button)
{
    // Once begun, the click skips the screen test, since the release may already have opened
    // another screen.
    return (*wait > 0 || menuclick_OnScreen(screen)) && menuclick_Click(wait, button);
}

bool menuclick_WalkFrame(int32_t* frames, int32_t* fallback, int32_t* rest, int32_t last)
{
    if (++*frames >= last) {
        *fallback = 1;
        frontend_RequestQuit();
        return false;
    }
    if (StateStack.current != &MainMenuState) return false;
    if (*rest > 0) {
        --*rest;
        return false;
    }
    return true;
}

int32_t menuclick_CfgValue(const std::string& text, const char* name)
{
    // The leading newline ties the name to a line start. Looking for "vol", the line "volume = 3"
    // is passed over because 'u' follows instead of '=', while "vol = 7" gives 7.
    const std::string key = std::string("\n") + name;
    size_t at = text.find(key);
    while (at != std::string::npos) {
        size_t p = at + key.size();
        while (p < text.size() && text[p] == ' ')
            p++;
        if (p < text.size() && text[p] == '=') return atoi(text.c_str() + p + 1);
        at = text.find(key, at + 1);
    }
    return -1;
}
