// The "Game Loop" state: mission start on enter, one 16 ms game step per
// update in a fixed order of subsystem steps, a frame per render, teardown on
// exit.
#include <cstdlib>

#include "core/file.h"
#include "core/gameframe.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/qendar.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "mp/netgame.h"
#include "world/dcb.h"
#include "world/tick.h"

GameLoopValues_t GameLoopValues;

static void Svc(const char* name)
{
    svclog_Add("%s", name);
}

// RunState takes its time base and clears the step counter after this returns, so the time spent
// loading is not simulated and the first step runs an update.
void game_LoopEnter()
{
    Qendar_Start(QENDAR_FULL);
    GameLoopValues.gpsDisplay = 0;
}

// Splits four times the movement into whole shares, the last one taking up the rounding so that
// nothing is lost. Movement 5 over 3 updates: 20 / 3 gives shares of 6, and the last is 20 - 2 * 6
// = 8. With one update, or none, both shares are the whole 20.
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
        if (g.inGameMenuOpen) {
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
    // Each share counts in its own update and again in the next, which smooths the movement.
    // Shares of 6, 6 and 8 after rest give 6, 12 and 14, and the following update still gets the
    // 8.
    Mouse.dx = g.prevX + useX;
    Mouse.dy = g.prevY + useY;
    g.prevX = useX;
    g.prevY = useY;
}

// One 16 ms game step; a non-zero result makes RunState leave the state. Steps that must stand
// still in a pause test GamePaused themselves, while the others run on.
int32_t game_LoopUpdate()
{
    GameLoopValues_t& g = GameLoopValues;
    SpreadMouse(); // 1
    // A state is already waiting to take over, so leave before any counter moves.
    if (game_GetPendingState()) return 1; // 2
    Svc("client_NetPoll"); // 3
    if (!GamePaused) { // 4
        svclog_Add("dlg_Update %d", g.rendered);
        // game_LoopRender sets this again, so only the first unpaused update after a frame logs 1.
        g.rendered = 0;
        g.updateCounter++;
        CommandTick = g.updateCounter;
        if (g.clockStart == 0) g.clockStart = GetTickCount();
    }
    Svc("client_CountUpdate"); // 5
    if (LocalServer && !GamePaused && g.timeLimit > 0) g.timeLimit--; // 6
    sys_PumpMessages(); // 7
    // Escape sets the end code only while it is 0, so it cannot replace a reason already given.
    // The code is acted on at the end of this same update.
    if (!g.inGameMenuOpen) { // 8
        svclog_Add("cmd_RunUpdate %d", g.updateCounter);
        // Until the in-game menu exists, Escape ends the mission.
        for (uint32_t ev = input_PopKeyEvent(); ev != 0; ev = input_PopKeyEvent())
            if ((ev & 0xFF) == VK_ESCAPE && MissionEndCode == 0) MissionEndCode = 1;
    }
    Svc("client_Update"); // 9
    Svc("snd_TickDelayed"); // 10
    Svc("player_EaseStep"); // 11
    if (LocalServer && !GamePaused) Svc("server_Update"); // 12
    // In a network game the world stops once the mission is over; in single player it runs on.
    if (g.startDelay == 0 && (!NetGame || !MissionOver)) { // 13
        svclog_Add("world_Update %d", g.updateCounter);
        world_Update((uint32_t)g.updateCounter);
        Svc("ai_Update");
    }
    Svc("model_StepControllers"); // 14
    Svc("weather_FollowPoint"); // 15
    Svc("client_SendPosition"); // 16
    Svc("cam_FollowStep"); // 17
    if (!GamePaused) { // 18
        Svc("wpn_UpdateAll");
        Svc("part_UpdateAll");
        Svc("polytrn_FrameUpdate");
    }
    Svc("console_TickTimers"); // 19
    // 62 updates of 16 ms are 992 ms, so rateSample holds roughly the frames drawn per second.
    if (++g.sampleUpdates >= 62) { // 20
        g.sampleUpdates -= 62;
        g.rateSample = g.frameCounter;
        g.frameCounter = 0;
        int32_t now = (int32_t)sys_GetTickCounter();
        g.tickSample = now - g.lastTick;
        g.lastTick = now;
    }
    // Done once a pass, in its last update, however many updates the pass catches up.
    if (LastStepOfPass) { // 21
        Svc("snd_UpdatePositional");
        Svc("ffb_Update");
    }
    g.updatesSinceRound++; // 22
    // 23
    int32_t code = MissionEndCode;
    if (code == 0) return 0;
    // Pushing the running state itself makes RunState's caller run its exit and then its enter
    // again, which is a full restart.
    if (code == 8 || (code == 4 && NetGame && !LocalServer)) {
        game_PushState(&GameLoopState);
        return 1;
    }
    // The round is rebuilt without leaving the state: the old world goes first, then Qendar_Start
    // runs in place, and 0 keeps the loop going.
    if (code == 4 && !NetGame) {
        g.updatesSinceRound = 0;
        Svc("snd_StopGameSounds");
        Svc("music_Close");
        Svc("dcb_Remove OITEMS");
        if (OItems) world_Clear();
        Svc("part_KillAllEffects");
        if (LocalServer) Svc("event_RunEndPass");
        Svc("profile_AddGameStats");
        Svc("server_EndMission");
        Qendar_Start(QENDAR_IN_PLACE);
        return 0;
    }
    game_PushState(&PostMenuState);
    return 1;
}

// Runs every 4 ms step, after the update when both fall in the same step.
void game_LoopTick()
{
    if (GamePaused) return;
    Svc("org_TickAll");
}

void game_LoopRender()
{
    GameLoopValues_t& g = GameLoopValues;
    if (!GamePaused) Svc("music_Update");
    if (NetGame && LocalServer && !ServerHasPlayer)
        Svc("server_DrawStatus");
    else
        game_DrawFrame();
    if (frontend_ClearScreenHook) frontend_ClearScreenHook();
    // Both bits are cleared only after the frame is drawn, so each frame starts without the marks
    // of the one before.
    if (OItems) {
        for (int32_t i = 0; i < OItemCount; i++) OItems[i].flags &= ~0x1800u;
        for (int32_t i = 0; i < MItemCount; i++) MItems[i].flags &= ~0x1800u;
    }
    g.frameCounter++;
    g.rendered = 1;
}

void game_LoopExit()
{
    Qendar_Clear();
}

// RunState compares this name to exempt mission frames from the menus' render pacing; renaming the
// state would hold its frames back while the menu system is loaded.
const AppState GameLoopState = {
    .name = "Game Loop",
    .enter = game_LoopEnter,
    .update = game_LoopUpdate,
    .tick = game_LoopTick,
    .render = game_LoopRender,
    .exit = game_LoopExit,
    .menuScreen = "no menu",
};

// Returns 0 with every global untouched when the setting is missing or empty.
int game_ChooseMissionFromSetting()
{
    const char* name = getenv(MISSION_SETTING);
    if (!name || !name[0]) return 0;
    // A single-player game, as the front end sets one up.
    NetGame = 0;
    LocalServer = 1;
    ServerHasPlayer = 1;
    // A code left from an earlier mission must not end the new one.
    MissionEndCode = 0;
    str_Copy(MissionFileName, sizeof MissionFileName, name);
    MissionFromDisk = file_ExistsOnDisk(name) ? 1 : 0;
    return 1;
}
