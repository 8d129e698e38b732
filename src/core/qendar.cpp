/*
 * Takes a mission from its file to its first frame and tears it down again, showing progress, text
 * and load errors on the way. Qendar_Start runs a fixed order of steps, in full or in place, and
 * Qendar_Clear undoes them; many steps just record a service name, while seeding, the file check,
 * the object load and the state changes are real calls. The two share MissionEndCode,
 * LoadErrorEnding and MissionRestartFlag, through which a start tells the clear how it ended and a
 * clear tells the next start that it is a restart. LoadingScreen carries the text lines and
 * progress values between the steps.
 */
#include "core/qendar.h"

#include "core/file.h"
#include "core/gameframe.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/loadbar.h"
#include "core/loaderr.h"
#include "core/rand.h"
#include "core/session.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "frontend/frontend.h"
#include "gfx/ghw.h"
#include "mp/datablock.h"
#include "mp/netgame.h"
#include "soldiers/debugflags.h"
#include "weapons/objwords.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/tick.h"

// Set when Escape abandons a start, and cleared at the beginning of the next one.
int32_t LoadingAbort;
// Set when load errors ended the start; Qendar_Clear then leaves out the reload picture.
int32_t LoadErrorEnding;
// Written by Qendar_Clear from the end code and read by the next full start, so it has to outlive
// the mission.
uint8_t MissionRestartFlag;
LoadingScreen_t LoadingScreen;

// A service of a subsystem that is not built yet: its call is recorded.
static void Svc(const char* name)
{
    svclog_Add("%s", name);
}

// ---- loading screen -------------------------------------------------------------

static void NoteProgress(int32_t progress)
{
    LoadingScreen_t& ls = LoadingScreen;
    // The count goes on rising after the array is full, so it can exceed the number of stored
    // values. Values stay in call order, which is not ascending: a full start notes 25 from
    // LoadTerrain and then 20.
    if (ls.progressCount < (int32_t)(sizeof ls.progress / sizeof ls.progress[0])) ls.progress[ls.progressCount] = progress;
    ls.progressCount++;
}

// Pumps messages before the device check, so the window is serviced even when nothing can be
// drawn. A negative progress is drawn as 0, since the unsigned cast would turn -1 into 4294967295.
void game_LoadingStep(int32_t progress)
{
    sys_PumpMessages();
    if (ghw_CheckDevice() != 0) return;
    game_DrawLoadingProgress((uint32_t)(progress < 0 ? 0 : progress));
}

// Redraws at the value last reported, so the screen is refreshed without moving the progress.
void game_LoadingRefresh()
{
    sys_PumpMessages();
    if (ghw_CheckDevice() != 0) return;
    game_DrawLoadingProgress(LoadingProgress.lastReported);
}

void game_LoadingText(const char* text, uint32_t colour, int32_t progress)
{
    LoadingScreen_t& ls = LoadingScreen;
    // With no picture up, this returns before game_LoadingStep, so neither the message pump nor
    // the drawing happens. With a picture, empty text or a full line list just adds no line and
    // the progress is still drawn.
    if (!ls.pictureShown) return;
    if (text && text[0] && ls.lineCount < LOADING_LINES) {
        str_Copy(ls.lines[ls.lineCount], LOADING_LINE_CHARS, text);
        ls.colours[ls.lineCount] = colour;
        ls.lineCount++;
    }
    game_LoadingStep(progress);
}

// The mission file's name with its extension replaced.
static void MissionNameWithExtension(char* out, size_t cap, const char* ext)
{
    str_Copy(out, cap, MissionFileName);
    char* dot = nullptr;
    // The last dot wins: "a.b.bms" with ".pcx" gives "a.b.pcx". A name without a dot has the
    // extension appended.
    for (char* p = out; *p; p++)
        if (*p == '.') dot = p;
    if (dot) *dot = 0;
    str_Append(out, cap, ext);
}

void game_LoadingPictureName(char* out, int32_t cap)
{
    // The default goes in first, so out is filled on every path; a network game keeps it, and
    // otherwise a picture named after the mission replaces it if that file exists.
    str_Copy(out, (size_t)cap, "loadscrn.pcx");
    if (NetGame) return;
    char own[MISSION_FILE_NAME];
    MissionNameWithExtension(own, sizeof own, ".pcx");
    if (file_Exists(own)) str_Copy(out, (size_t)cap, own);
}

void game_BuildLoadingScreen()
{
    // Qendar_Start can build the screen twice in one start, so the earlier one is released first.
    // The text lines are left alone and carry over to the second picture.
    game_FreeLoadingScreen();
    char name[MISSION_FILE_NAME];
    game_LoadingPictureName(name, sizeof name);
    svclog_Add("game_BuildLoadingScreen %s", name);
    LoadingScreen.pictureShown = 1;
}

void game_FreeLoadingScreen()
{
    LoadingScreen.pictureShown = 0;
}

static void LoadingString(const char* key, int32_t progress)
{
    // Noted before the text call, which returns early without a picture; the progress list
    // therefore also covers steps that were not drawn. A null key adds no line.
    NoteProgress(progress);
    game_LoadingText(key ? text_GameString("LoadingText", key) : "", LOADING_TEXT_COLOUR, progress);
}

// ---- load-error screen -------------------------------------------------------------

static void GameErrText(int32_t, int32_t, uint32_t, const char*) { }
static void GameErrPresent() { }
static void GameErrSleep(uint32_t ms)
{
    Sleep(ms);
}
// The built-in screen draws nothing but really sleeps, so the error wait takes its full time until
// another screen is set.
static const LoadErrorScreen GameErrScreen = { GameErrText, GameErrPresent, GameErrSleep };
static LoadErrorScreen s_errScreen = GameErrScreen;

void game_SetLoadErrorScreen(const LoadErrorScreen* screen)
{
    // The struct is copied, so the caller's may go away after the call; the functions it points to
    // must stay valid. Null brings back the built-in screen.
    s_errScreen = screen ? *screen : GameErrScreen;
}

// Shows the list on the loading picture, waits, and clears it so the next
// mission start is not failed by this one's errors.
static void ShowLoadErrors()
{
    int32_t n = sys_LoadErrorCount();
    for (int32_t i = 0; i < n; i++) {
        const char* t = sys_LoadErrorText(i);
        // Entry i is drawn i steps below the first row, and a null text is drawn as an empty one.
        s_errScreen.text(LOADERR_TEXT_X, LOADERR_TEXT_Y + LOADERR_TEXT_STEP * i, (uint32_t)LOADERR_TEXT_COLOUR, t ? t : "");
    }
    s_errScreen.present();
    // The wait is cut into LOADERR_WAITS sleeps of LOADERR_WAIT_MS each, with messages pumped
    // before each one, so the window keeps responding.
    for (int i = 0; i < LOADERR_WAITS; i++) {
        sys_PumpMessages();
        s_errScreen.sleep(LOADERR_WAIT_MS);
    }
    sys_ClearLoadErrors();
}

// ---- mission start ---------------------------------------------------------------------

// Escape among the key events since the last look: loading is abandoned.
static int EscapeAborts()
{
    sys_PumpMessages();
    int esc = 0;
    // Drains the queue even after Escape is found, so other keys pressed during loading are
    // dropped too. The low 8 bits hold the key code: 0x11B masks to 0x1B, which is VK_ESCAPE.
    for (uint32_t ev = input_PopKeyEvent(); ev != 0; ev = input_PopKeyEvent())
        if ((ev & 0xFF) == VK_ESCAPE) esc = 1;
    if (!esc) return 0;
    // Nothing is undone here: a caller that gets 1 must return at once and leave the clean-up to
    // Qendar_Clear.
    LoadingAbort = 1;
    MissionEndCode = 1;
    game_PushState(&PostMenuState);
    return 1;
}

static void ChannelStep()
{
    Svc("server_ServiceChannels");
}

static void ServerAndClient()
{
    Svc("server_ServiceChannels");
    Svc("client_ServiceNetwork");
}

static void MissionStringTable()
{
    char name[MISSION_FILE_NAME];
    // A mission without a string table of its own falls back to the shared medmssn.bin.
    MissionNameWithExtension(name, sizeof name, ".bin");
    if (!file_Exists(name)) str_Copy(name, sizeof name, "medmssn.bin");
    svclog_Add("text_LoadResource %s", name);
}

static void LoadTerrain()
{
    LoadingString("STRLTEXT5", 10);
    Svc("polytrn_ReadDefinition");
    Svc("polytrn_Load");
    LoadingString(nullptr, 25);
}

static int LoadObjects()
{
    // Counts as success, because the callers treat 0 as a fatal load error.
    if (!OItems) return 1; // no pools: nothing to place
    return world_ReadBms(MissionFileName, MissionFromDisk);
}

// Starts the mission in MissionFileName. QENDAR_FULL loads everything; any other mode restarts in
// place, reloading less. It can return early, after Escape or load errors, with MissionEndCode 1
// and PostMenuState pushed; the normal end leaves MissionEndCode 0.
void Qendar_Start(int32_t mode)
{
    const int full = mode == QENDAR_FULL;
    // A network host without a player of its own, which skips most of the render set-up below.
    // Single player has NetGame 0 and so is not dedicated.
    const int dedicated = NetGame && LocalServer && !ServerHasPlayer;
    // 1-2
    if (LocalServer) Svc("server_BeginMissionCount");
    LoadingAbort = 0;
    Svc("client_FreeMissionTables");
    Svc("server_ResetMissionState");
    // 3-5
    ghw_Log("<BREAK>\n");
    ghw_Log("Qendar_Start\n");
    sys_PumpMessages();
    input_CenterCursor();
    if (!full) Svc("fx_DeviceHooks");
    LoadingScreen.lineCount = 0;
    LoadingScreen.progressCount = 0;
    // Cleared before anything can fail, so Qendar_Clear sees the outcome of this start and not of
    // an earlier one.
    LoadErrorEnding = 0;
    Svc("net_SetMissionReady 0");
    ChannelStep();
    // 6: the same random sequences on every machine
    math_SeedRandom(MISSION_SEED_A);
    math_SeedRandom4(MISSION_SEED_D);
    math_SeedRandom2(MISSION_SEED_B);
    Svc("draw2d_ResetClip");
    // 7-8
    if (full) {
        Svc("env_ClearReport");
        Svc("profile_ApplyToSession");
        Svc("tex_SetFeatureMask");
        Svc("tex_SetTextureQuality");
        Svc("tex_ResetRenderState");
        sys_PumpMessages();
    } else {
        Svc("profile_CopyWeaponList");
        Svc("loadout_BuildAllowedList");
    }
    // 9-12
    if (NetGame && LocalServer) Svc("mission_CheckFile");
    // The version is counted when the build returns 0, so a failed build leaves it as it was. This
    // comes before the fetch below, so a playing host has its block rebuilt first.
    if (LocalServer && server_BuildInfoText(&ServerBlocks.data) == 0) server_CountInfoVersion();
    if (ServerHasPlayer) game_FetchServerInfo();
    Svc("score_BuildMatchInfo");
    // 13-15
    if (full) game_BuildLoadingScreen();
    game_ResetLoadingProgress();
    // Set after the reset so that these values stand. The last frame is dated 100 ms back, so the
    // time elapsed since it reads as at least 100 straight away.
    LoadingProgress.lastFrameTime = GetTickCount() - 100;
    LoadingProgress.lastReported = 0;
    game_InitSessionInfo(&Session);
    if (NetGame && LocalServer) Svc("server_ClearSlotCounters");
    if (LocalServer && ServerHasPlayer) Svc("client_SizePlayerList");
    // 17-18
    LoadingString("STRLTEXT1", 1);
    if (full) {
        Svc("part_LoadDefinitions");
        LoadingString("STRLTEXT1", 2);
        Svc("part_LoadStockEffects");
        LoadingString("STRLTEXT1", 3);
        Svc("part_InitPools");
        LoadingString("STRLTEXT1", 4);
    }
    // 19-20
    Svc("server_ClearMissionRecord");
    Svc("cmd_SetInputMode 0");
    MissionOver = 0;
    GameLoopValues.timeLimit = -1;
    ChannelStep();
    // 21
    if (!full) {
        // In place, the mission file is checked and its objects read again, but LoadTerrain and
        // the string table are left out.
        if (mission_CheckFile(MissionFileName, MissionFromDisk) != 1) sys_ProgramError("Unable to load mission file!");
        Svc("wind_Set");
        Svc("polytrn_Reinit");
        LoadingString("STRLTEXT3", 20);
        if (!LoadObjects()) sys_ProgramError("Error while loading mission file!");
    } else if (NetGame && !LocalServer) {
        // A joining machine neither checks the mission file nor reads objects from it here; the
        // two join services take the place of those steps.
        LoadingString("STRLTEXT2", 5);
        Svc("client_JoinMission");
        LoadTerrain();
        LoadingString("STRLTEXT3", 20);
        Svc("client_JoinObjects");
        Svc("wind_Set");
        MissionStringTable();
    } else {
        // Single player or a network host. The host player step is for a fresh single-player
        // start: it is left out after a restart, when Qendar_Clear has set the flag.
        if (!NetGame && !MissionRestartFlag) Svc("server_SetHostPlayer");
        LoadingString("STRLTEXT1", 5);
        MissionStringTable();
        if (mission_CheckFile(MissionFileName, MissionFromDisk) != 1) {
            char msg[128];
            str_Format(msg, sizeof msg, "Unable to load mission file \"%s\"!", MissionFileName);
            sys_ProgramError(msg);
        }
        ChannelStep();
        LoadTerrain();
        ChannelStep();
        Svc("wind_Set");
        LoadingString("STRLTEXT3", 20);
        if (!LoadObjects()) sys_ProgramError("Error while loading mission file!");
        ChannelStep();
    }
    ghw_LogFormat("Mission:\"%s\" - \"%s\" - \"%s\" - \"%s\"\n", MissionFileName, mission_Name(), "", "");
    // 23-24: AI nodes, terrain flags
    LoadingString("STRLTEXT4", 26);
    Svc("ai_FreeNodes");
    LoadingString("STRLTEXT4", 27);
    Svc("ai_LoadMissionNodes");
    LoadingString("STRLTEXT4", 28);
    Svc("ai_GrowNodeArrays");
    LoadingString("STRLTEXT4", 29);
    Svc("weather_SetMode");
    ServerAndClient();
    // 25-27
    if (full) {
        LoadingString("STRLTEXT4", 30);
        Svc("gpm_Reset");
    }
    Svc("gpm_SetDetail");
    Svc(full ? "model_SetDetailFull" : "model_SetDetailInPlace");
    Svc("anim_ReloadMaps");
    if (full) {
        LoadingString(nullptr, 31);
        Svc("snd_LoadVoiceBanks");
        Svc("ammo_LoadDefs");
        LoadingString(nullptr, 34);
        Svc("wpn_ResetTable");
        Svc("wpn_LoadDefs");
    } else {
        Svc("wpn_ReloadTable");
    }
    // 28-29
    svclog_Add("game_PrepareMissionObjects %d", full ? 1 : 0);
    if (full) {
        LoadingString(nullptr, 32);
        // Leaving here keeps the loading picture marked as shown; Qendar_Clear frees it.
        if (EscapeAborts()) return;
        Svc("item_ResolveSounds");
    }
    // 30-32
    Svc("music_Start GAMEMUS.SBF");
    if (full) {
        LoadingString(nullptr, 33);
        LoadingString(nullptr, 35);
    }
    Svc("ai_ResetTeams");
    if (full) LoadingString(nullptr, 36);
    Svc("world_BindItemDefs");
    if (full) LoadingString(nullptr, 37);
    Svc("powerup_LoadDefs");
    if (full) {
        LoadingString(nullptr, 38);
        LoadingString(nullptr, 39);
    }
    Svc("sky_LoadModel");
    Svc("round_ResetTables");
    Svc("hud_LoadDefs");
    Svc("viewfx_Init");
    // 33-36
    if (full) LoadingString("STRLTEXT6", 40);
    Svc("scorch_Init");
    Svc("game_NameGoalObjects");
    Svc("game_IndexBuildingParts");
    ServerAndClient();
    if (full) {
        ServerAndClient();
        LoadingString("STRLTEXT8", 45);
    }
    Svc("hud_SetColours");
    Svc("alarm_ClearAll");
    ServerAndClient();
    Svc("ovr_LoadMissionNames");
    if (full) {
        if (EscapeAborts()) return;
        LoadingString("STRLTEXT9", 50);
        // The picture is off until step 38 builds it again, so the render steps between note their
        // progress without drawing it.
        game_FreeLoadingScreen();
    }
    // 37: render set-up
    static const struct { const char* name; int32_t progress; } render[] = {
        { "tex_CreateEnvCubes", 52 }, { "polytrn_InitRender", 53 }, { "weather_Create", 54 },
        { "render_InitBuildings", 54 }, { nullptr, 55 }, { "cine_Load", 56 }, { "viewfx_Create", 57 },
        { "model_CreateShadowSet", 58 }, { nullptr, 60 }, { "polytrn_CreateBuffers", 62 }, { nullptr, 63 },
        { "water_PoolInit", 63 }, { "gpm_CreateBuffers", 64 }, { "part_CreateBuffers", 66 },
        { "scorch_CreateBuffers", 68 },
    };
    if (dedicated) {
        Svc("gpm_SetShadows 0");
    } else {
        Svc("gpm_SetShadows 1");
        for (const auto& r : render) {
            // Rows with a null name only report progress.
            if (r.name) Svc(r.name);
            LoadingString(nullptr, r.progress);
            // The network is serviced once midway, tied to the row whose progress is 60; changing
            // that number would silently drop the call.
            if (r.progress == 60) ServerAndClient();
        }
        Svc("fx_CreateWakeTextures");
    }
    // 38
    game_BuildLoadingScreen();
    // An in-place start had no picture built before this point, so this is the first progress it
    // draws.
    LoadingString(nullptr, 70);
    ServerAndClient();
    // Unlike the two earlier checks, this one runs in both modes.
    if (EscapeAborts()) return;
    // 39
    if (!dedicated) {
        static const struct { const char* name; int32_t progress; } finish[] = {
            { "tex_CreateSystemTextures", 72 }, { "polytrn_LoadLayer 0", 73 }, { "polytrn_LoadLayer 1", 74 },
            { "polytrn_LoadLayer 2", 75 }, { "polytrn_LoadLayer 3", 76 }, { "polytrn_LoadLayer 4", 77 },
            { nullptr, 78 }, { "sky_CreateShaders", 78 }, { "gpm_FinishLoading", 79 }, { "part_FinishLoading", 80 },
            { "scorch_LoadTexture", 82 }, { "hud_LoadTextures", 84 }, { "farp_CreateMarkers", 85 },
            { "viewfx_CreateShaders", 86 }, { "model_FinishShadows", 87 }, { "client_LoadNetIcon", 88 },
        };
        Svc("fx_ReloadWakes");
        for (const auto& f : finish) {
            if (f.name) Svc(f.name);
            LoadingString(nullptr, f.progress);
        }
    } else {
        // A dedicated host takes one terrain layer of the five and reports the same 73 and 79 as
        // the matching rows above.
        Svc("polytrn_LoadLayer 0");
        LoadingString(nullptr, 73);
        Svc("gpm_FinishLoading");
        LoadingString(nullptr, 79);
    }
    // 40
    Svc("game_LoadHudFonts");
    LoadingString(nullptr, 90);
    Svc("hud_AddBoxStyle stdbox");
    ServerAndClient();
    // 41: load errors end the mission here
    if (sys_LoadErrorCount() > 0) {
        // Runs while the picture from step 38 is still up, and empties the list, so the count has
        // to be tested before it.
        ShowLoadErrors();
        MissionEndCode = 1;
        LoadErrorEnding = 1;
        game_PushState(&PostMenuState);
        return;
    }
    // 42-46
    if (ServerHasPlayer) Svc("client_SendToServer 9");
    if (full) LoadingString(nullptr, 95);
    // Reset only once loading has succeeded. Until here the code from the previous mission, such
    // as 8 for a restart, is still in place.
    MissionEndCode = 0;
    DebugFlags = 0;
    if (LocalServer) Svc("event_RunStartPass");
    Svc("score_BuildMatchInfo");
    GameLoopValues.updateCounter = 0;
    Svc("player_initPlayer");
    DebugFlags &= ~0x80;
    // Clears bits 1 to 5 and keeps the rest: 0x7F becomes 0x41. Unlike DebugFlags, this word is
    // not zeroed first, so its other bits carry over from before the start.
    DebugFlags2 &= ~0x3E;
    Svc("cmd_ResetQueues");
    Svc("world_RebuildNearLists");
    // The line above records the name; this is the real call, and it has to follow the object
    // load.
    world_RebuildNearLists();
    if (LocalServer) Svc("server_SendMissionStart");
    Svc("polytrn_StartMission");
    Svc("game_AttachObjectLights");
    if (full) LoadingString(nullptr, 100);
    // 47-55
    game_FreeLoadingScreen();
    // Pairs with the 0 recorded near the top. A start that returned early does not get here, so
    // its 0 stands.
    Svc("net_SetMissionReady 1");
    Svc("server_SetReady");
    if (full) Svc("cine_LoadMissionCinematics");
    Svc("game_AttachObjectEffects");
    Svc("world_BuildSpawnPoints");
    GameFrame.firstFrame = 1;
    Svc("move_fn MITEMS");
    Svc("game_SetGoalSide");
    if (LocalServer) Svc("server_PostStart");
}

// Ends the mission, including one whose start was cut short. It reads the pending state,
// MissionEndCode and LoadErrorEnding, so it must run before these change for the next mission.
void Qendar_Clear()
{
    Svc("ffb_StopAll");
    Svc("score_CloseMatch");
    ghw_Log("Qendar_Clear\n");
    // An Escape abort also pushes PostMenuState but leaves LoadErrorEnding at 0, so it still gets
    // the reload picture if that state is pending.
    if (game_GetPendingState() == &PostMenuState && !LoadErrorEnding) Svc("game_ShowReloadPicture");
    Svc("rec_CloseRecording");
    Svc("rec_ClosePlayback");
    ChannelStep();
    Svc("powerup_FreeDefs");
    Svc("ammo_FreeDefs");
    // End code 8 means restart; any other code clears the flag, so it does not linger into a later
    // mission.
    MissionRestartFlag = MissionEndCode == 8 ? 1 : 0;
    if (MissionRestartFlag) Svc("player_ResetCarried");
    Svc("snd_StopMissionSounds");
    Svc("music_Close");
    Svc("audio_StopAll");
    Svc("snd_FreeVoiceBanks");
    // The same test as dedicated in Qendar_Start, negated: a dedicated host skipped the render
    // set-up, so it skips the release.
    if (!(NetGame && LocalServer && !ServerHasPlayer)) Svc("render_ReleaseAll");
    Svc("wind_Stop");
    if (LocalServer) Svc("event_RunEndPass");
    Svc("profile_AddGameStats");
    if (LocalServer) Svc("server_EndMission");
    Svc("hud_FontFree");
    Svc("gpm_Exit");
    Svc("polytrn_Free");
    game_FreeLoadingScreen();
    Svc("ovr_Free");
    // Without object pools LoadObjects placed nothing, so there is nothing to clear.
    if (OItems) world_Clear();
    objw_Reset(); // the weapon words kept beside the objects go with them
    Svc("world_Clear");
    Svc("part_KillAllEffects");
    Svc("anim_FreeMaps");
    Svc("input_RemoveMouseCallback");
}
