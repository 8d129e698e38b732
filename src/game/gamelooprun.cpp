// The "Game Loop" state: mission start on enter, one 16 ms game step per
// update in a fixed order of subsystem steps, a frame per render, teardown on
// exit.
#include <cstdlib>

#include "ai/transport.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "core/ffb.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menus.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"
#include "game/bms.h"
#include "game/gameframe.h"
#include "game/qendar.h"
#include "game/savehooks.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/missionsound.h"
#include "mission/script/wac.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/server.h"
#include "mp/servercycle.h"
#include "mp/serverjoin.h"
#include "mp/serverlog.h"
#include "mp/serversend.h"
#include "mp/serverstatus.h"
#include "mp/srvconsole.h"
#include "net/net.h"
#include "render/face.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/gamecmd.h"
#include "soldiers/msglog.h"
#include "soldiers/orgclass.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "terrain/polytrn.h"
#include "terrain/wake.h"
#include "terrain/weather.h"
#include "weapons/farp.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnstate.h"
#include "world/dcb.h"
#include "world/tick.h"

GameLoopValues_t GameLoopValues;

void game_LoopEnter()
{
    Qendar_Start(QENDAR_FULL);
    GpsShown = 0;
}

void game_MouseShares(int32_t movement, int32_t updates, int32_t* share, int32_t* lastShare)
{
    const int32_t n = updates > 0 ? updates : 1;
    *share = 4 * movement / n;
    *lastShare = 4 * movement - (n - 1) * *share;
}

// Step 1: the pass's mouse movement spread over its updates, four times over.
static void SpreadMouse()
{
    GameLoopValues_t& g = GameLoopValues;
    const int active = AppActive && SysSettings.active;
    int32_t useX = g.shareX, useY = g.shareY;
    if (FirstUpdateOfPass && active) {
        sys_PumpMessages();
        // The command map's cursor roams over the map: it is not put back;
        // nor is the menus' over a background mission.
        if (menus_IngameMenuIsOpen() || OverlayState.commandMap || BmsActive) {
            g.shareX = g.shareY = g.lastShareX = g.lastShareY = 0;
        } else {
            input_PollMouse();
            game_MouseShares(Mouse.dx, UpdatesThisPass, &g.shareX, &g.lastShareX);
            game_MouseShares(Mouse.dy, UpdatesThisPass, &g.shareY, &g.lastShareY);
        }
        useX = g.shareX;
        useY = g.shareY;
    } else if (LastStepOfPass && active) {
        useX = g.lastShareX;
        useY = g.lastShareY;
    }
    Mouse.dx = g.prevX + useX;
    Mouse.dy = g.prevY + useY;
    g.prevX = useX;
    g.prevY = useY;
}

int32_t game_LoopUpdate()
{
    GameLoopValues_t& g = GameLoopValues;
    SpreadMouse(); // 1
    if (game_GetPendingState()) return 1; // 2
    client_NetPoll(); // 3
    if (!GamePaused) { // 4
        dlg_Tick(g.rendered);
        g.rendered = 0;
        g.updateCounter++;
        CommandTick = g.updateCounter;
        SoundTick = (uint32_t)g.updateCounter;
        if (g.clockStart == 0) g.clockStart = GetTickCount();
    }
    client_CountUpdate(); // 5
    game_CountUpdate();
    // The program's update count runs on while paused: the chat prompt's
    // flood gap and the chat filter's repeat window count with it.
    UpdateCount++;
    if (LocalServer && !GamePaused && !CinePlaying && !ServerHold && g.timeLimit > 0) g.timeLimit--; // 6
    ServerTimeLimitFrames = g.timeLimit;
    sys_PumpMessages(); // 7
    // 8: behind the menus the keys and the mouse are the menus' alone.
    if (BmsActive) {
    } else if (!menus_IngameMenuIsOpen())
        cmd_InputPass(g.updateCounter);
    else
        menus_IngameMenuStep();
    game_ResumeSavedGenerators();
    client_Update(); // 9
    snd_QueuePlayerVoice(LocalPlayer.body, nullptr);
    snd_TickDelayed(); // 10
    snd_TickCooldowns();
    // 11: no value of the local player eases toward a target here; the
    // hit shake, flashes and view shake decay in player_FrameUpdate.
    if (LocalServer && !GamePaused) server_Update(); // 12
    if (client_GetStartDelay() == 0 && (!NetGame || !MissionOver)) { // 13
        world_Update((uint32_t)g.updateCounter);
        // The AI's per-update step over its pending entries, the transport
        // runs, steps with the world: frozen while it is.
        if (!GamePaused && !CinePlaying) transport_Tick();
        // The rings age with the world: a pause holds them as they are.
        if (!GamePaused) {
            wake_Update();
            wake_AddWaders((uint32_t)g.updateCounter);
        }
    }
    model_FaceTickAll(); // 14: the faces' expressions and eyes
    const Dcb* body = LocalPlayer.body;
    if (body) weather_Tick(body->place.x, body->place.y, body->place.z); // 15
    { // 16
        const int32_t x = body ? body->place.x : 0, y = body ? body->place.y : 0,
                      z = body ? body->place.z : 0;
        if (client_PositionReportDue())
            client_SendPositionFull(x, y, z);
        else
            client_SendPositionStep(x, y, z);
    }
    if (FollowCameraOn) cam_FollowStep(); // 17
    if (!GamePaused) { // 18
        wpn_UpdateAll();
        if (LocalServer) farp_UpdateLocal(); // a soldier or vehicle at rest on a FARP pad
        // Particles drift with the weather's wind (16.16 a tick, 62 ticks a second).
        const FixedVec wind = { WeatherWind.driftX, WeatherWind.driftY, 0 };
        const EnvironmentSettings& e = EnvSettings;
        part_SetEnvironment(e.sun.current, e.ambient.current, e.ceiling.current, e.floor.current,
            e.lightLevel.current, &wind);
        part_UpdateAll();
        wac_Tick();
        polytrn_FrameStep();
    }
    msglog_Tick(); // 19: console and chat message timers
    if (++g.sampleUpdates >= 62) { // 20
        g.sampleUpdates -= 62;
        g.rateSample = g.frameCounter;
        g.frameCounter = 0;
        int32_t now = (int32_t)sys_GetTickCounter();
        g.tickSample = now - g.lastTick;
        g.lastTick = now;
        net_TakeByteCount(&g.byteSample);
    }
    if (LastStepOfPass) { // 21
        snd_UpdateEmitters((uint32_t)g.updateCounter);
        ffb_Update(g.updateCounter);
    }
    g.updatesSinceRound++; // 22
    // 23
    int32_t code = MissionEndCode;
    if (code == 0) return 0;
    if (code == 8 || (code == 4 && NetGame && !LocalServer)) {
        game_PushState(&GameLoopState);
        return 1;
    }
    if (code == 4 && !NetGame) {
        // The next round in place: the world is rebuilt, the state stays.
        ScoreWindowShown = 0;
        g.updatesSinceRound = 0;
        snd_StopGameSounds();
        music_Close();
        // Effects end first: their end callbacks write into the objects' slots.
        part_KillAllEffects();
        for (int32_t i = 0; OItems && i < DCB_OITEMS; i++)
            dcb_Remove(&OItems[i]);
        if (OItems) world_Clear();
        objw_Reset();
        game_EndRound();
        Qendar_Start(QENDAR_IN_PLACE);
        return 0;
    }
    if (code == 3 && NetGame && LocalServer && !ServerHasPlayer && ServerRun.endProgram) {
        // An operator's server ends after its last game: the program ends.
        serverlog_Line("server ends after %d games", (int)ServerRun.gamesStarted);
        MissionEndCode = 2;
    }
    game_PushState(&PostMenuState);
    return 1;
}

void game_LoopTick()
{
    org_RunTickFunctions();
}

void (*GameFrameDoneHook)();

void game_LoopRender()
{
    GameLoopValues_t& g = GameLoopValues;
    if (!GamePaused) music_Update();
    if (NetGame && LocalServer && (!ServerHasPlayer || ServerStatusShown)) {
        // The dedicated server's screen in place of the game view, and its
        // operator's commands typed on standard input.
        if (!ServerHasPlayer) srvcon_PollInput();
        const ServerLoopFigures figures
            = { g.rateSample, g.tickSample * SysSettings.timerPeriod, g.timeLimit, g.updateCounter };
        server_DrawStatus(&figures);
    } else
        game_DrawFrame();
    if (GameFrameDoneHook) GameFrameDoneHook();
    if (OItems) {
        for (int32_t i = 0; i < OItemCount; i++)
            OItems[i].flags &= ~0x1800u;
        for (int32_t i = 0; i < MItemCount; i++)
            MItems[i].flags &= ~0x1800u;
    }
    g.frameCounter++;
    g.rendered = 1;
}

void game_LoopExit()
{
    Qendar_Clear();
}

const AppState GameLoopState = {
    .name = "Game Loop",
    .enter = game_LoopEnter,
    .update = game_LoopUpdate,
    .tick = game_LoopTick,
    .render = game_LoopRender,
    .exit = game_LoopExit,
    .menuScreen = "no menu",
};

void game_SetSinglePlayerMode()
{
    NetGame = 0;
    LocalServer = 1;
    ServerHasPlayer = 1;
    MissionEndCode = 0;
}

int game_ChooseMissionFromSetting()
{
    const char* name = getenv(MISSION_SETTING);
    if (!name || !name[0]) return 0;
    game_SetSinglePlayerMode();
    str_Copy(MissionFileName, sizeof MissionFileName, name);
    MissionFromDisk = file_ExistsOnDisk(name) ? 1 : 0;
    // A mission of the single-player list starts as the list has it (its
    // campaign, class and load-out); one locked for this pilot does not.
    if (missionlist_ChooseByName(name) < 0) {
        missionlist_ShowLocked(name); // on the screen, not only in the log
        return 0;
    }
    return 1;
}
