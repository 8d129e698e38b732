// The general rows of the callback table: moving through the menu history,
// leaving, the main screen and its post-game notice, the splash and
// multiplayer agreement screens, text-entry buttons and the updater.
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
MenuCbTextHook menucb_ErrorTextHook;
char MenuPilotLine[MENUCB_PILOT_LINE];
char MenuPostNotice[MENUCB_NOTICE];

static char s_splash[MENUCB_SPLASH_PICTURES][MENUCB_SPLASH_NAME];
static int32_t s_splashCount;
static int32_t s_updaterRunning;
// The agreement text's first line as "scroll_EULA" last set it.
static int32_t s_eulaLine = -1;

static MenuButton* Button(void* target)
{
    return (MenuButton*)target;
}

// The screen a back button returns below; without a PARAM1 the history goes
// one step back (an empty name would match the entry of a state that has no
// menu screen).
static const char* BackTo(void* target)
{
    const MenuButton* b = Button(target);
    return b && b->param1[0] ? b->param1 : nullptr;
}

// A screen change needs a name: an empty PARAM would open a screen without
// windows that no button leads back from.
static void Push(const char* screen)
{
    if (!screen || !screen[0]) {
        menu_Trace("ERROR - [CALLBACK] no screen to change to.");
        return;
    }
    game_PushMenuScreen(screen);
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

int32_t menucb_ChangeScreen(void* target, int32_t value)
{
    if (value && target) Push(value == 1 ? Button(target)->param1 : Button(target)->param2);
    return 1;
}

int32_t menucb_MpChangeScreen(void* target, int32_t value)
{
    if (value && target)
        Push(GameSettings.mp_eula_accepted == 1 ? Button(target)->param1 : Button(target)->param2);
    return 1;
}

int32_t menucb_Back(void* target, int32_t value)
{
    if (!value || !target) return 1;
    // Whatever the options screens changed without accepting is dropped.
    cfgfile_Load();
    ghw_SetGamma(GameSettings.gamma);
    profile_Load();
    game_PopMenuScreen(BackTo(target));
    return 1;
}

int32_t menucb_BackNR(void* target, int32_t value)
{
    if (value && target) game_PopMenuScreen(BackTo(target));
    return 1;
}

int32_t menucb_Accept(void* target, int32_t value)
{
    if (!value || !target) return 1;
    cfgfile_Write();
    profile_Save();
    vidopts_ApplyDisplayMode();
    game_PopMenuScreen(BackTo(target));
    return 1;
}

int32_t menucb_Exit(void*, int32_t value)
{
    // The front end leaves with no state pending, which ends the main loop.
    if (value) frontend_RequestQuit();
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

// ---- main screen ---------------------------------------------------------------------

static void ShowMainWindows(int32_t show)
{
    if (show) {
        menu_ShowWindow("MAIN");
        menu_ShowWindow("MAIN_BUTTONS");
        menu_ShowWindow("MAIN_TXT");
        menu_HideWindow("wPOSTGAME");
    } else {
        menu_HideWindow("MAIN");
        menu_HideWindow("MAIN_TXT");
        menu_HideWindow("MAIN_BUTTONS");
        menu_ShowWindow("wPOSTGAME");
    }
}

// The "MP Errors" key of a network game refused by MissionEndCode, or
// nullptr.
static const char* RefusalKey(int32_t code)
{
    switch (code) {
    case 9:
        return "PING_TOO_LOW";
    case 10:
        return "PING_TOO_HIGH";
    case 11:
        return "BBONLY";
    default:
        return nullptr;
    }
}

int32_t menucb_InitLoadGame(void*, int32_t)
{
    const MenuStringRes* caption = menu_GetString("MM_Currentpilot");
    const char* pilot = CurrentProfile ? CurrentProfile->name : "";
    str_Format(MenuPilotLine, sizeof MenuPilotLine, "%s%s",
        caption && caption->text ? caption->text : "!CURRENT PILOT: ", pilot);
    menu_RegisterTextEntry("tCOMP_Pilot", MenuPilotLine, (int32_t)sizeof MenuPilotLine, nullptr, nullptr);

    const char* key = RefusalKey(MissionEndCode);
    const char* notice = key && menucb_ErrorTextHook ? menucb_ErrorTextHook("MP Errors", key) : nullptr;
    if (notice && notice[0]) {
        // A copy: the notice text lives in the string table, which a text
        // field must never write into.
        str_Copy(MenuPostNotice, sizeof MenuPostNotice, notice);
        ShowMainWindows(0);
        menu_RegisterTextEntry("tPostMsg", MenuPostNotice, (int32_t)sizeof MenuPostNotice, nullptr, nullptr);
    } else {
        ShowMainWindows(1);
    }
    return 0;
}

int32_t menucb_PostAccept(void*, int32_t value)
{
    if (value) ShowMainWindows(1);
    return 1;
}

// ---- buttons of text fields and of the statistics server --------------------------------

int32_t menucb_TextEntry(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 1;
    if (value) {
        b->input |= MENU_IN_CHECKED;
        b->state = MENU_STATE_PRESSED;
        menu_ActivateTextEntry(b->stringName);
        return 1;
    }
    const MenuText* focused = menu_GetFocusedText();
    const int32_t editing
        = focused && menu_IsTextEntryActive() && str_ICmp(focused->name, b->stringName) == 0;
    if (!editing && b->state == MENU_STATE_PRESSED) {
        b->state = MENU_STATE_NORMAL;
        b->input &= ~MENU_IN_CHECKED;
    }
    return 1;
}

int32_t menucb_UseStatServer(void* target, int32_t)
{
    MenuButton* b = Button(target);
    if (b && b->state != MENU_STATE_DISABLED) {
        b->imageName[0] = 0;
        b->stringName[0] = 0;
        b->string = nullptr;
        b->state = MENU_STATE_DISABLED;
    }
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
    if (back) menucb_Back(back, 1);
    return 0;
}

int32_t menucb_EulaAccept(void* target, int32_t value)
{
    if (!value || !target) return 1;
    GameSettings.mp_eula_accepted = 1;
    Push(Button(target)->param1);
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
