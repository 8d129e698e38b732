#include "game/hooks.h"

#include "audio/audio.h"
#include "audio/music.h"
#include "core/hooks.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "game/screenshot.h"
#include "game/viewcmds.h"
#include "gfx/ghw.h"
#include "hud/hud.h"
#include "mp/clientsession.h"
#include "mp/punt.h"
#include "mp/server.h"
#include "mp/session.h"
#include "net/net.h"
#include "soldiers/gamecmd.h"
#include "soldiers/msglog.h"
#include "soldiers/record.h"

static void AudioActivate(int32_t active)
{
    if (active)
        audio_OnActivate();
    else
        audio_OnDeactivate();
}

static void WritePuntLog()
{
    server_WritePuntLog();
}

static void ShutdownDevice()
{
    ghw_EndScene();
    ghw_Shutdown();
}

static void HideHud()
{
    hud_SetShowFlags(HUD_SHOW_NONE);
}

static void RecordSwitch()
{
    RecordSwitches.record = 1;
}

static void PlaybackSwitch(const char* fileName)
{
    RecordSwitches.playback = 1;
    str_Copy(RecordSwitches.playbackName, sizeof RecordSwitches.playbackName, fileName);
}

static void ClearRecordSwitches()
{
    RecordSwitches = {};
}

static void NetSetup()
{
    net_SetCallbacks(&NetApplicationGuid, sys_PumpMessages);
}

static int32_t ConsoleMessage(const char* text, int32_t colour, int32_t duration)
{
    return console_AddMessage(text, colour, duration);
}

static void MenuMusicPass()
{
    if (music_IsMenuMusicPlaying()) music_Update();
}

// The stand-in main menu's mission offer: the mission the setting names, as a
// single-player game on this machine's own server.
static int32_t StartMissionFromSetting()
{
    if (!game_ChooseMissionFromSetting()) return 0;
    game_StartLocalServer();
    client_ApplyCharAttrOptions(); // a game of our own: our options lock values here
    game_PushState(&GameLoopState);
    return 1;
}

void game_InstallHooks()
{
    CoreHooks.audioPump = audio_DSoundPump;
    CoreHooks.audioDisable = audio_Disable;
    CoreHooks.audioActivate = AudioActivate;
    CoreHooks.writePuntLog = WritePuntLog;
    CoreHooks.shutdownDevice = ShutdownDevice;
    CoreHooks.startPuntLog = punt_Start;
    CoreHooks.hideHud = HideHud;
    CoreHooks.recordSwitch = RecordSwitch;
    CoreHooks.playbackSwitch = PlaybackSwitch;
    CoreHooks.clearRecordSwitches = ClearRecordSwitches;
    CoreHooks.netSetup = NetSetup;
    CmdHook.gameCommand = gamecmd_Run;
    GameCmdHook.screenshot = game_SaveScreenshot;
    GameCmdHook.cycleViewLevel = game_CycleViewLevel;
    GameCmdHook.toggleCommandMap = game_ToggleCommandMap;
    CoreHooks.devGate = net_UseDevGate;
    CoreHooks.consoleMessage = ConsoleMessage;
    CoreHooks.menuMusicPass = MenuMusicPass;
    CoreHooks.menuOpenScreen = menu_OpenScreen;
    CoreHooks.menuCloseScreen = menu_CloseScreen;
    CoreHooks.menuNewScreenSound = menu_PlayNewScreenSound;
    CoreHooks.loadingRefresh = game_LoadingRefresh;
    frontend_StartMissionHook = StartMissionFromSetting;
}
