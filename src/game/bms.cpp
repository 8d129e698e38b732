#include "game/bms.h"

#include <cstdlib>
#include <initializer_list>

#include "core/cmdline.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "game/hostsetting.h"
#include "game/qendar.h"
#include "hud/hud.h"
#include "mission/save.h"
#include "mp/client.h"
#include "mp/gamelimits.h"
#include "mp/server.h"
#include "mp/session.h"
#include "platform/platform.h"
#include "render/menu3di.h"
#include "soldiers/record.h"
#include "soldiers/trackcam.h"

int32_t BmsActive;
int32_t BmsMenuShutdownPending;


// A game the settings name (KVQ_MISSION, KVQ_HOST, KVQ_JOIN) leaves the menus
// at their first update: a background mission would be loaded for nothing.
// The request waits for the offer instead of being dropped: a refused game (a
// locked mission) leaves the player at the menus, which then show their
// background as on any start.
static bool GameFromSettingComing()
{
    if (FrontendMissionOffered) return false;
    for (const char* name : { MISSION_SETTING, HOST_SETTING, JOIN_SETTING }) {
        const char* v = getenv(name);
        if (v && v[0]) return true;
    }
    return false;
}

// The mission a screen asked for, started at the menus' next update: the
// screen's opening finishes first, and its Startup reads the last game's end
// code (a refused game's notice) before the mission start clears it.
static char s_requested[MISSION_FILE_NAME];

void game_BmsStart(const char* missionFile)
{
    if (BmsActive || !missionFile || !missionFile[0]) return;
    str_Copy(s_requested, sizeof s_requested, missionFile);
}

static void StartRequested()
{
    char missionFile[MISSION_FILE_NAME];
    str_Copy(missionFile, sizeof missionFile, s_requested);
    s_requested[0] = 0;
    // The menus' 3-D items hold models and buffers of the cache the start
    // remakes.
    model_Menu3diReleaseModels();
    str_Copy(MissionFileName, sizeof MissionFileName, missionFile);
    SaveSlotSelected = 0;
    MissionFromDisk = 0;
    game_SetSinglePlayerMode();
    // One player for the mission's start alone: the setting is the player's
    // own, which the menus show and save.
    const int32_t maxPlayers = GameSettings.maxplayers;
    GameSettings.maxplayers = 1;
    NetGameType = 2;
    game_StartLocalServer();
    // "/r" and "/p" are for the player's games: the background is neither
    // recorded nor played back.
    const RecordSwitches_t recording = RecordSwitches;
    RecordSwitches.record = 0;
    RecordSwitches.playback = 0;
    Qendar_Start(QENDAR_FULL);
    RecordSwitches = recording;
    GameSettings.maxplayers = maxPlayers;
    // Particles go off once the mission has loaded its effects: switched off
    // before, every weapon's effect would be missing and say so in the
    // error log at each return to the menus.
    SysSwitches.noParticles = 1;
    BmsMenuShutdownPending = 1;
    BmsActive = 1;
    hud_SetShowFlags(0); // the first-person gun is not drawn either (game frame)
    FollowCameraOn = 0;
    // The mission's start confines the cursor to the game's 640 x 480 input
    // area, which would keep the menus' pointer off part of the window.
    if (!SysSettings.windowed) {
        RECT r = { 0, 0, SysSettings.displayWidth, SysSettings.displayHeight };
        ClipCursor(&r);
    } else {
        ClipCursor(nullptr);
    }
}

void game_BmsStop()
{
    s_requested[0] = 0;
    if (!BmsActive) return;
    model_Menu3diForgetModels(); // the teardown empties the model cache
    Qendar_Clear();
    // As after any game of this machine's own server: server and client
    // stopped and made ready again, so that the next game (a joined one
    // too) starts from clean tables.
    server_Shutdown();
    client_Shutdown();
    server_Init();
    client_Init();
    BmsActive = 0;
    SysSwitches.noParticles = 0;
    hud_SetShowFlags(3);
    // The teardown unhooked the device's reset; menus still up own it again.
    if (Frontend.menusUp) frontend_TakeDeviceLossHooks();
}

int32_t game_BmsUpdate()
{
    // The program's first menus are shown before their background loads: a
    // mission's load is the longest wait of a start, and the player sees the
    // menus a fraction of a second sooner.
    if (!BmsActive && s_requested[0] && !Frontend.framesDrawn) return 0;
    if (!BmsActive && s_requested[0] && !GameFromSettingComing()) {
        StartRequested();
        return 0;
    }
    if (!BmsActive) return 0;
    return game_LoopUpdate();
}

void game_BmsRender()
{
    game_LoopRender();
}

int32_t game_BmsRunning()
{
    return BmsActive;
}
