// The general rows of the callback table that are not the front-end states'
// own (frontend.h): disabling, the updater, the background mission, the
// splash and multiplayer agreement screens and scroll steps.
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "frontend/profile.h"
#include "frontend/updater.h"
#include "frontend/vidopts.h"
#include "gfx/ghw.h"

MenuCbMissionHook menucb_BackgroundMissionHook;

static char s_splash[MENUCB_SPLASH_PICTURES][MENUCB_SPLASH_NAME];
static int32_t s_splashCount;
static int32_t s_updaterRunning;
// The agreement text's first line as "scroll_EULA" last set it.
static int32_t s_eulaLine = -1;

static MenuButton* Button(void* target)
{
    return (MenuButton*)target;
}

int32_t menucb_Disable(void* target, int32_t)
{
    if (target) Button(target)->state = MENU_STATE_DISABLED;
    return 0;
}

int32_t menucb_DoNothing(void*, int32_t)
{
    return 0;
}

int32_t menucb_ReturnOne(void*, int32_t)
{
    return 1;
}

int32_t menucb_UpdateGame(void*, int32_t value)
{
    if (!value || s_updaterRunning) return 1;
    s_updaterRunning = 1;
    // A start that fails must not leave the flag set: the button would never
    // work again in this run.
    updater_Run();
    s_updaterRunning = 0;
    return 1;
}

int32_t menucb_InitBms(void* target, int32_t)
{
    const char* mission = target ? (const char*)target : "";
    if (menucb_BackgroundMissionHook)
        menucb_BackgroundMissionHook(mission);
    else
        svclog_Add("initbms %s", mission);
    return 0;
}

// ---- splash screen -------------------------------------------------------------------

static int KeepSplashLine(TokenLine* line, int32_t)
{
    if (!line || line->count == 0 || !line->tokens[0][0]) return 0;
    if (s_splashCount < MENUCB_SPLASH_PICTURES)
        str_Copy(s_splash[s_splashCount++], MENUCB_SPLASH_NAME, line->tokens[0]);
    return 0;
}

int32_t menucb_SplashInit(void* target, int32_t)
{
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    s_splashCount = 0;
    if (item && item->data[0]) cfg_ReadDefFile(item->data, KeepSplashLine, 0);
    return 0;
}

int32_t menucb_SplashCount()
{
    return s_splashCount;
}

const char* menucb_SplashPicture(int32_t n)
{
    return n >= 0 && n < s_splashCount ? s_splash[n] : "";
}

// ---- multiplayer agreement ---------------------------------------------------------

int32_t menucb_InitEula(void* target, int32_t)
{
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    if (GameSettings.mp_eula_accepted != 1 || !item) return 0;
    // Accepted before: the screen steps back at once, as its back button would.
    MenuButton* back = menu_FindButton(item->data);
    if (back) frontend_Back(back, 1);
    return 0;
}

int32_t menucb_EulaAccept(void* target, int32_t value)
{
    if (!value || !target) return 1;
    GameSettings.mp_eula_accepted = 1;
    frontend_PushScreen(Button(target)->param1);
    return 1;
}

int32_t menucb_ScrollStep(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (value && b && b->scrollBar) menu_ScrollBy(b->scrollBar, value);
    return 1;
}

int32_t menucb_EulaScroll(void* target, int32_t value)
{
    const MenuScrollBar* bar = (const MenuScrollBar*)target;
    MenuText* text = bar ? menu_FindText(bar->target) : nullptr;
    if (!text) return 0;
    if (value != -1) {
        if (value != s_eulaLine) text->firstLine = value;
        s_eulaLine = value;
        return 0;
    }
    const MenuStringRes* string = text->string ? text->string : menu_GetString(text->stringName);
    MenuFont* font = text->font ? text->font : menu_FindFont(text->fontName);
    text->firstLine = 0;
    s_eulaLine = 0;
    if (!string || !string->text || !font) return 0;
    int32_t lines = 0, fit = 0;
    menu_CountWrappedLines(string->text, font, text->width, text->height, text->scale, &lines, &fit);
    // A text that fits its box has nothing to scroll.
    return lines > fit ? lines - fit : 0;
}
