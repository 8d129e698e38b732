#include "frontend/frontend.h"

#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/text.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "frontend/menus.h"
#include "frontend/menutext.h"
#include "frontend/pilots.h"
#include "frontend/profile.h"
#include "frontend/vidopts.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "mission/movie.h"
#include "mission/save.h"
#include "mp/server.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "render/menu3di.h"
#include "soldiers/cmdqueue.h"
#include "terrain/light.h"
#include "weapons/loadout.h"

FrontendState_t Frontend;
const AppState* FrontendGameLoopState;
TextResource* FrontendErrTable;
FrontendStartHook frontend_StartMissionHook;
FrontendStartHook frontend_SinglePlayerHook;
int32_t FrontendMissionOffered;
FrontendHook frontend_ClearScreenHook;
FrontendBackgroundHooks FrontendBackground;
char FrontendPostMessage[FRONTEND_POSTMSG_SIZE];
char FrontendPostTitle[64];
char FrontendPilotLine[FRONTEND_PILOT_LINE];
SavedGameSlot SavedGames[SAVED_GAME_SLOTS];

// The version field's own copy: the field is bound as an edit buffer and
// must never write into the program's version text.
static char s_versionField[32];
static char s_searchStatus[128];

void frontend_RequestQuit()
{
    FrontendQuitRequested = 1;
}

const char* frontend_GetText(const TextResource* table, const char* section, const char* key)
{
    static char s_missing[256];
    const TextEntry* e = table && section && key ? text_Find(table, section, key) : nullptr;
    const char* text = e ? text_EntryText(table, e) : nullptr;
    if (text) return text;
    str_Format(s_missing, sizeof s_missing, "??%s??", key ? key : "");
    return s_missing;
}

// On the first screen Escape leaves the program, as its exit button does;
// on the others it is left to the screen's own Escape button.
static int32_t EscapeOnFirstScreen(uint32_t keyEvent)
{
    if ((keyEvent & 0xFF) != VK_ESCAPE) return 0;
    if (MenuScreenState.openScreen[0] && str_ICmp(MenuScreenState.openScreen, FRONTEND_START_SCREEN) != 0)
        return 0;
    FrontendQuitRequested = 1;
    return 1;
}

// ---- bring-up and shutdown --------------------------------------------------------------

// The menu file: with the folder switch a loose copy beside the game is read
// before the archives' one. A loose copy that does not parse would leave the
// window black: the player is told, and the archives' copy is taken.
static int32_t LoadMenuFile()
{
    if (menu_LoadFile(FRONTEND_MENU_FILE)) return 1;
    int32_t ok = 0;
    if (file_State()->folderMode && file_ExistsOnDisk(FRONTEND_MENU_FILE)) {
        const int old = file_SetDirectoryMode(0);
        ok = menu_LoadFile(FRONTEND_MENU_FILE);
        file_SetDirectoryMode(old);
    }
    char text[256];
    if (ok)
        str_Format(text, sizeof text,
            "%s in the game's folder does not parse: the menus of the game's archives are used instead.",
            FRONTEND_MENU_FILE);
    else
        str_Format(text, sizeof text, "%s is missing or does not parse: the game has no menus.", FRONTEND_MENU_FILE);
    sys_WarnF("%s", text);
    MessageBoxA(SysSettings.mainWindow, text, "Menus", MB_OK);
    return ok;
}

int32_t frontend_BringUpMenus()
{
    if (Frontend.menusUp) return 1;
    Frontend.mutex = 1;
    input_FlushKeyEvents();
    model_Menu3diHookMouse();
    if (!Frontend.strings) Frontend.strings = text_LoadResource(FRONTEND_STRING_FILE, 0);
    menu_Init(Screen.width, Screen.height);
    menu_SetSoundHook(menusound_Hook);
    if (LoadMenuFile()) menu_BindCallbacks(MenuCallbackTable);
    MenuSystem.keyHook = EscapeOnFirstScreen;
    MenuSystemLoaded = 1;
    Frontend.menusUp = 1;
    frontend_TakeDeviceLossHooks();
    return 1;
}

void frontend_TakeDeviceLossHooks()
{
    // While the menus run no mission owns the device: a reset only has the
    // light table's shader and maps to let go and make again.
    ghw_SetDeviceLossHooks(light_ReleaseDeviceObjects, light_RebuildMaps);
}

void frontend_BringUp()
{
    frontend_BringUpMenus();
    profile_Load();
    Frontend.profilesLoaded = 1;
    // The intro movie, before the first screen; a play-once setting is spent
    // whether the movie could be shown or not.
    if (CurrentProfile && CurrentProfile->playIntro != 0 && !Frontend.reopenScreen) {
        movie_Launch(FRONTEND_INTRO_MOVIE);
        if (CurrentProfile->playIntro == -1) {
            for (PilotProfile& p : Pilots)
                p.playIntro = 0;
            profile_Save();
        }
    }
}

void frontend_Shutdown()
{
    if (!Frontend.menusUp) return;
    audio_StopAll();
    menumusic_Stop();
    Frontend.mutex = 0;
    menu_Shutdown();
    model_Menu3diUnhookMouse();
    MenuSystemLoaded = 0;
    Frontend.menusUp = 0;
}

// ---- text fields ---------------------------------------------------------------------------

int32_t frontend_TextEntryDone(void*, int32_t)
{
    menu_BlockInput(0);
    return 1;
}

static void BindField(const char* name, char* buffer, int32_t size, bool done)
{
    menu_RegisterTextEntry(
        name, buffer, size, done ? frontend_TextEntryDone : nullptr, done ? frontend_TextEntryDone : nullptr);
}

static void BindFields()
{
    GameSettings_t& s = GameSettings;
    BindField("tServerMsg", s.servermsg, (int32_t)sizeof s.servermsg, true);
    BindField("mpgamename", s.game_name, (int32_t)sizeof s.game_name, true);
    BindField("mphostpw", s.host_password, CFG_PASSWORD, true);
    BindField("mpjoinpw", s.join_password, CFG_PASSWORD, true);
    BindField("mplocation", s.country, 3, true);
    BindField("blue_pwd", s.blue_password, CFG_PASSWORD, true);
    BindField("red_pwd", s.red_password, CFG_PASSWORD, true);
    BindField("team_pwd", s.team_password, CFG_PASSWORD, true);
    BindField("tCOMP_Pilot", FrontendPilotLine, FRONTEND_PILOT_LINE, true);
    str_Copy(s_versionField, sizeof s_versionField, SysSettings.versionText ? SysSettings.versionText : "");
    BindField("tCOMP_Version", s_versionField, (int32_t)sizeof s_versionField, true);
    pilots_RegisterTexts();
    BindField("tGameStatus", PreGame.statusText, PREGAME_TEXT_SIZE, true);
    const MenuStringRes* a = menu_GetString("MP_STATUS_STRING");
    const MenuStringRes* b = menu_GetString("MP_STATUS_NOTHING");
    str_Format(s_searchStatus, sizeof s_searchStatus, "%s %s", a && a->text ? a->text : "",
        b && b->text ? b->text : "");
    BindField("TXTMP_SearchStat", s_searchStatus, (int32_t)sizeof s_searchStatus, false);
}

// ---- "MainMenu" ---------------------------------------------------------------------------

void mainmenu_Enter()
{
    Frontend.leaveRequest = 0;
    FrontendQuitRequested = 0;
    Frontend.updaterRunning = 0;
    pilots_DropBackup();
    vidopts_OnMenusDown();
    plat_StartupMark("menus: bring up");
    if (!Frontend.profilesLoaded) frontend_BringUp();
    // A state that left the menus down (a test's first state, a refused
    // start) still finds them here.
    plat_StartupMark("menus: screens");
    frontend_BringUpMenus();
    BindFields();
    plat_StartupMark("menus: music");
    menumusic_Start();
    plat_StartupMark("menus: first screen");
    if (Frontend.reopenScreen) {
        int32_t mark = Frontend.historyMark;
        if (mark < 0) mark = 0;
        if (mark > STATE_HISTORY_SIZE - 1) mark = STATE_HISTORY_SIZE - 1;
        StateStack.depth = mark;
        menu_OpenScreen(StateStack.history[mark].menuScreen, 0);
        Frontend.reopenScreen = 0;
    } else {
        menu_OpenScreen(FRONTEND_START_SCREEN, 0);
    }
}

// The KVQ_MISSION choice, once a run: a single-player game started the way
// the single-player screens start one.
static int32_t OfferMissionFromSetting()
{
    if (FrontendMissionOffered) return 0;
    FrontendMissionOffered = 1;
    if (!frontend_StartMissionHook || !frontend_StartMissionHook()) return 0;
    frontend_StartGame();
    return 1;
}

void frontend_StopBackground()
{
    if (FrontendBackground.stop) FrontendBackground.stop();
}

void frontend_StartGame()
{
    frontend_StopBackground();
    Frontend.historyMark = StateStack.depth;
    game_PushState(&PreMenuState);
    Frontend.leaveRequest = 1;
}

static bool BackgroundRuns()
{
    return FrontendBackground.running && FrontendBackground.running();
}

int32_t mainmenu_Update()
{
    if (MissionEndCode == 2) {
        game_PushState(nullptr);
        return 1;
    }
    if (OfferMissionFromSetting()) return 1;
    if (frontend_Pump()) return 1;
    // A new display mode: the menus are left and built again for it.
    if (vidopts_ApplyPending()) return 1;
    if (FrontendBackground.update && FrontendBackground.update()) return 1;
    return Frontend.leaveRequest ? 1 : 0;
}

void mainmenu_Render()
{
    plat_StartupMark("menus: frame");
    if (BackgroundRuns() && FrontendBackground.render)
        FrontendBackground.render();
    else if (frontend_ClearScreenHook)
        frontend_ClearScreenHook();
    Frontend.framesDrawn++;
}

void mainmenu_Exit()
{
    menu_CloseScreen(FRONTEND_START_SCREEN);
    if (IngameMenuOpen) {
        menu_CloseScreen(FRONTEND_START_SCREEN);
        IngameMenuOpen = 0;
        menu_Shutdown();
        cmd_ClipCursor();
    } else {
        frontend_Shutdown();
    }
    // After the menus: their 3-D items hold models of the mission's model
    // cache, which its teardown empties.
    if (FrontendBackground.stop) FrontendBackground.stop();
}

const AppState MainMenuState = {
    .name = "MainMenu",
    .enter = mainmenu_Enter,
    .update = mainmenu_Update,
    .tick = nullptr,
    .render = mainmenu_Render,
    .exit = mainmenu_Exit,
    .menuScreen = "startup",
};

// ---- navigation ------------------------------------------------------------------------------

// A screen change needs a name: an empty PARAM would open a screen without
// windows that no button leads back from.
void frontend_PushScreen(const char* screen)
{
    if (!screen || !screen[0]) {
        menu_Trace("ERROR - [CALLBACK] no screen to change to.");
        return;
    }
    game_PushMenuScreen(screen);
}

// The screen a back button returns below; without a PARAM1 the history goes
// one step back (an empty name would match the entry of a state that has no
// menu screen).
static const char* BackTo(const MenuButton* b)
{
    return b->param1[0] ? b->param1 : nullptr;
}

int32_t frontend_ChangeScreen(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (!b || !value) return 1;
    frontend_PushScreen(value == 1 ? b->param1 : b->param2);
    return 1;
}

int32_t frontend_MpChangeScreen(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (!b || !value) return 1;
    frontend_PushScreen(GameSettings.mp_eula_accepted == 1 ? b->param1 : b->param2);
    return 1;
}

// Back with the stored settings and pilots read again (what the screen
// changed is dropped).
static void BackReloading(MenuButton* b)
{
    cfgfile_Load();
    ghw_SetGamma(GameSettings.gamma);
    profile_Load();
    game_PopMenuScreen(BackTo(b));
}

int32_t frontend_Back(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (b && value) BackReloading(b);
    return 1;
}

int32_t frontend_BackNR(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (b && value) game_PopMenuScreen(BackTo(b));
    return 1;
}

int32_t frontend_Accept(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (!b || !value) return 1;
    cfgfile_Write();
    profile_Save();
    vidopts_ApplyDisplayMode();
    game_PopMenuScreen(BackTo(b));
    return 1;
}

int32_t frontend_Exit(void*, int32_t value)
{
    if (!value) return 1;
    // Through the history: no state pending once MainMenu leaves.
    Frontend.leaveRequest = 1;
    game_PushState(nullptr);
    return 1;
}

int32_t frontend_UseStatServer(void* target, int32_t)
{
    MenuButton* b = (MenuButton*)target;
    if (b && b->state != MENU_STATE_DISABLED) {
        b->imageName[0] = 0;
        b->stringName[0] = 0;
        b->image = nullptr;
        b->string = nullptr;
        b->state = MENU_STATE_DISABLED;
    }
    return 0;
}

int32_t frontend_TextEntry(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (!b) return 0;
    if (value) {
        b->input |= MENU_IN_CHECKED;
        b->state = MENU_STATE_PRESSED;
        menu_ActivateTextEntry(b->stringName);
        return 1;
    }
    const MenuText* focused = MenuSystem.focusedText;
    const bool editing = focused && MenuSystem.textEntryActive && str_ICmp(focused->name, b->stringName) == 0;
    if (!editing && b->state == MENU_STATE_PRESSED) {
        b->state = MENU_STATE_NORMAL;
        b->input &= ~(uint32_t)MENU_IN_CHECKED;
    }
    return 1;
}

// ---- the main screen -------------------------------------------------------------------------

const char* frontend_RefusalText(int32_t missionEndCode)
{
    const char* key = missionEndCode == 9 ? "PING_TOO_LOW"
        : missionEndCode == 10            ? "PING_TOO_HIGH"
        : missionEndCode == 11            ? "BBONLY"
                                          : nullptr;
    if (!key || !FrontendErrTable) return nullptr;
    const TextEntry* e = text_Find(FrontendErrTable, "MP Errors", key);
    return e ? text_EntryText(FrontendErrTable, e) : nullptr;
}

static void ShowMainWindows()
{
    menu_ShowWindow("MAIN");
    menu_ShowWindow("MAIN_BUTTONS");
    menu_ShowWindow("MAIN_TXT");
    menu_HideWindow("wPOSTGAME");
}

// The notice panel over "Startup" with what FrontendPostTitle and
// FrontendPostMessage hold.
static void ShowNoticePanel()
{
    menu_HideWindow("MAIN");
    menu_HideWindow("MAIN_TXT");
    menu_HideWindow("MAIN_BUTTONS");
    menu_ShowWindow("wPOSTGAME");
    BindField("tPostTitle", FrontendPostTitle, (int32_t)sizeof FrontendPostTitle, true);
    BindField("tPostMsg", FrontendPostMessage, (int32_t)sizeof FrontendPostMessage, true);
}

// A notice given through frontend_ShowNotice stays until OK takes it down; a
// refused game's follows MissionEndCode.
static bool s_noticeKept;

static void SetNotice(const char* titleKey, const char* text)
{
    // Copies the size of the fields: a table's own text is never an edit
    // buffer.
    const MenuStringRes* title = menu_GetString(titleKey && titleKey[0] ? titleKey : "TITLE_PostGame");
    str_Copy(FrontendPostTitle, sizeof FrontendPostTitle, title && title->text ? title->text : "");
    str_Copy(FrontendPostMessage, sizeof FrontendPostMessage, text ? text : "");
}

void frontend_ShowNotice(const char* titleKey, const char* text)
{
    SetNotice(titleKey, text);
    s_noticeKept = true;
    if (str_ICmp(MenuScreenState.openScreen, FRONTEND_START_SCREEN) == 0) ShowNoticePanel();
}

int32_t frontend_InitLoadGame(void*, int32_t)
{
    LoadoutMissionFlag = 0;
    const MenuStringRes* label = menu_GetString("MM_Currentpilot");
    const char* name = CurrentProfile ? CurrentProfile->name : "";
    str_Format(FrontendPilotLine, sizeof FrontendPilotLine, "%s%s",
        label && label->text ? label->text : "!CURRENT PILOT: ", name);
    BindField("tCOMP_Pilot", FrontendPilotLine, FRONTEND_PILOT_LINE, true);
    const char* refusal = frontend_RefusalText(MissionEndCode);
    if (refusal)
        SetNotice(nullptr, refusal);
    else if (!s_noticeKept)
        FrontendPostMessage[0] = 0;
    if (FrontendPostMessage[0])
        ShowNoticePanel();
    else
        ShowMainWindows();
    return 0;
}

int32_t frontend_PostAccept(void*, int32_t value)
{
    // Only the press: a refresh (value 0) comes every frame and would take
    // the notice down before it was read. A notice is shown once.
    if (value) {
        s_noticeKept = false;
        ShowMainWindows();
    }
    return 1;
}

// ---- saved games ----------------------------------------------------------------------------

static uint64_t SlotTime(const SavedGameSlot& s)
{
    return ((uint64_t)s.timeHigh << 32) | s.timeLow;
}

int32_t savegame_Scan()
{
    memset(SavedGames, 0, sizeof SavedGames);
    int32_t count = 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("*.bmx", &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // Slots beyond the 128th do not exist: the rest of the files are
            // not listed.
            if (count >= SAVED_GAME_SLOTS) break;
            SavedGameSlot& s = SavedGames[count];
            str_Copy(s.file, sizeof s.file, found.cFileName);
            SaveSlotHeader h;
            if (save_ReadSlotHeader(found.cFileName, &h) == 0)
                str_Copy(s.description, sizeof s.description, h.description);
            s.present = 1;
            s.timeHigh = found.ftLastWriteTime.dwHighDateTime;
            s.timeLow = found.ftLastWriteTime.dwLowDateTime;
            count++;
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    // Newest first.
    for (int32_t pass = 0; pass < count; pass++)
        for (int32_t i = 0; i + 1 < count - pass; i++)
            if (SlotTime(SavedGames[i]) < SlotTime(SavedGames[i + 1])) {
                SavedGameSlot t = SavedGames[i];
                SavedGames[i] = SavedGames[i + 1];
                SavedGames[i + 1] = t;
            }
    return count;
}

// ---- the settings a game starts with ---------------------------------------------------------

void frontend_ApplyGameOptions()
{
    ServerState.connectionType = GameSettings.mp_service;
    ServerHasPlayer = NetGame && LocalServer && GameSettings.dedicated ? 0 : 1;
    profile_ApplyCurrent();
}
