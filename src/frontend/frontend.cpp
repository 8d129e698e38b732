#include "frontend/frontend.h"

#include "audio/music.h"
#include "audio/sndtrig.h"
#include "core/file.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/profile.h"
#include "frontend/cfgfile.h"
#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"

int32_t FrontendMissionOffered;
int32_t TimeOfDayCode;
FrontendHook frontend_ClearScreenHook;
FrontendHook frontend_MenuTextHook;
FrontendStartHook frontend_StartMissionHook;

static int32_t QuitRequested;

void frontend_RequestQuit()
{
    QuitRequested = 1;
}

// ---- menu sounds and music ------------------------------------------------------

static SoundTriggerSet s_menuSounds;
static int32_t s_menuMusic;

void menumusic_Start()
{
    // A shutdown may have closed the music behind the flag's back.
    if (s_menuMusic && music_IsPlaying()) return;
    if (!music_Start("MENUMUS.SBF", "MENUMUS.BIN", "kvqmusic")) return;
    music_SetVolume(GameSettings.music_volume);
    s_menuMusic = 1;
}

void menumusic_Stop()
{
    music_Close();
    s_menuMusic = 0;
}

int32_t menumusic_Playing()
{
    return s_menuMusic;
}

int32_t menusound_Play(const char* name)
{
    if (!s_menuSounds.loaded && !sndtrig_Load(FRONTEND_SOUND_FILE, &s_menuSounds)) return 0;
    SoundPlayParams req {0x10000, 0, GameSettings.SFXLevel, 0, 0};
    return sndtrig_PlayByName(name, &req, &s_menuSounds);
}

// The menu system's sound player: a trigger of the menu file's sound set at
// the SFXLevel volume.
static void PlayMenuFileSound(const char* name, void* triggers)
{
    if (!triggers) return;
    SoundPlayParams req {0x10000, 0, GameSettings.SFXLevel, 0, 0};
    sndtrig_PlayByName(name, &req, (SoundTriggerSet*)triggers);
}

void menusound_Free()
{
    sndtrig_FreeSet(&s_menuSounds);
}

// ---- "MainMenu" --------------------------------------------------------------
// The stand-in is the whole menu system for now, so it raises MenuSystemLoaded
// as the real menus will: the loop then sleeps to about 62 passes a second
// instead of spinning a processor core on clearing a window.

// The stand-in's one line of text: the program's version in a starter font,
// so that whoever runs the game sees the fonts at work.
static GFont* s_menuFont;

static int LoadMenuFont()
{
    if (!s_menuFont)
        s_menuFont = gfont_Create();
    int32_t size = 0;
    void* data = file_LoadFileSizedEx(FRONTEND_MENU_FONT, &size);
    if (!data)
        return -1;
    int r = gfont_LoadFnt(s_menuFont, data, (size_t)(size > 0 ? size : 0));
    mem_Free(data);
    return r;
}

static void DrawMenuText()
{
    // The open screen's windows first, the version line over them.
    if (menu_IsUp()) menu_Render();
    // Pages go with every device restart: load them again when gone.
    if ((!s_menuFont || !s_menuFont->PageMaterial(0)) && LoadMenuFont() != 0)
        return;
    char line[128];
    str_Format(line, sizeof line, "%s   -   Esc quits", SysSettings.versionText ? SysSettings.versionText : "");
    s_menuFont->DrawText((float)(Screen.width / 2), (float)(Screen.height / 2), 0xFFFFFFFFu, line, 1.0f, 1.0f,
                         GFONT_CENTRE, 0.5f, nullptr);
}

static void FreeMenuFont()
{
    if (s_menuFont) {
        gfont_ReleasePages(s_menuFont);
        gfont_Destroy(s_menuFont);
        s_menuFont = nullptr;
    }
}

static void MainMenuEnter()
{
    // The pilots are read once, when the front end first comes up.
    static int32_t pilotsLoaded;
    if (!pilotsLoaded) {
        profile_Load();
        pilotsLoaded = 1;
    }
    MenuSystemLoaded = 1;
    // The menu system over the whole display; without its file the screen
    // stays the stand-in's plain one.
    menu_SetSoundHook(PlayMenuFileSound);
    menu_Init(Screen.width, Screen.height);
    const int32_t loaded = menu_LoadFile(FRONTEND_MENU_FILE);
    // The menu file's Escape buttons say what Escape does on each screen.
    if (loaded) menu_BindCallbacks(MenuCallbackTable);
    menu_OpenScreen(MainMenuState.menuScreen, 0);
    // The menu file's sound set greets with its own start sound.
    if (!loaded || !Menu.sound.loaded) menusound_Play("MenuStart");
    menumusic_Start();
    frontend_MenuTextHook = DrawMenuText;
}

// Escape anywhere in the events since the last update.
static int EscapePressed()
{
    int pressed = 0;
    for (uint32_t ev = input_PopKeyEvent(); ev != 0; ev = input_PopKeyEvent()) {
        if ((ev & 0xFF) == VK_ESCAPE) pressed = 1;
    }
    return pressed;
}

static int32_t MainMenuUpdate()
{
    // Until the menus exist, the setting KVQ_MISSION is the mission choice:
    // offered once, so that leaving the mission comes back here.
    if (!FrontendMissionOffered) {
        FrontendMissionOffered = 1;
        if (frontend_StartMissionHook && frontend_StartMissionHook()) return 1;
    }
    if (menu_IsUp()) menu_Update();
    int quit = 0;
    // Once per pass, as the game's own update does: the window's messages feed
    // the keyboard and may destroy the window.
    if (FirstUpdateOfPass && sys_PumpMessages() != 0) quit = 1;
    if ((!menu_IsUp() && EscapePressed()) || QuitRequested || SysSettings.windowDestroyed) quit = 1;
    if (quit) {
        // Leaving with nothing pending ends the main loop, i.e. the program.
        game_PushState(nullptr);
        return 1;
    }
    return game_GetPendingState() != nullptr;
}

static void MainMenuRender()
{
    if (frontend_ClearScreenHook) frontend_ClearScreenHook();
}

static void MainMenuExit()
{
    menusound_Free();
    menu_CloseScreen(MainMenuState.menuScreen);
    menu_Shutdown();
    frontend_MenuTextHook = nullptr;
    FreeMenuFont();
    MenuSystemLoaded = 0;
    QuitRequested = 0;
}

// ---- "PreMenu" and "Post Menu" ---------------------------------------------------
// Without a game to prepare or to sum up, both return to the main menu.

static void Nothing() { }

static int32_t BackToMainMenu()
{
    game_PushState(&MainMenuState);
    return 1;
}

const AppState MainMenuState = {
    .name = "MainMenu",
    .enter = MainMenuEnter,
    .update = MainMenuUpdate,
    .tick = nullptr,
    .render = MainMenuRender,
    .exit = MainMenuExit,
    .menuScreen = "startup",
};

static void PreMenuEnter()
{
    menumusic_Stop();
}

const AppState PreMenuState = {
    .name = "PreMenu",
    .enter = PreMenuEnter,
    .update = BackToMainMenu,
    .tick = nullptr,
    .render = Nothing,
    .exit = Nothing,
    .menuScreen = "",
};

// A mission leaves through here: its frame is a cleared screen.
const AppState PostMenuState = {
    .name = "Post Menu",
    .enter = Nothing,
    .update = BackToMainMenu,
    .tick = nullptr,
    .render = MainMenuRender,
    .exit = Nothing,
    .menuScreen = "no menu",
};
