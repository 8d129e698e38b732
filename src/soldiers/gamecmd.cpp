/*
 * Carries out the numbered commands that reach gamecmd_Run. Short cases act in place and longer
 * ones go to the static helpers above the switch. Most of the work is a change to shared state:
 * window words in OverlayState, settings in ProfileSettings and GameSettings, and the camera and
 * radar values of the local player. The rest goes to the server as small byte messages, or to the
 * hooks of the layer above. A non-zero result means the command was taken; 0 means it was refused
 * or is unknown, and the caller cannot tell those two apart.
 */
#include "soldiers/gamecmd.h"

#include "ai/squad.h"
#include "audio/audio.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "core/textreplace.h"
#include "frontend/cfgfile.h"
#include "frontend/loadout.h"
#include "frontend/menus.h"
#include "frontend/profile.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/overlay.h"
#include "hud/ovrpages.h"
#include "hud/scorepanel.h"
#include "mission/dlg.h"
#include "mission/mission.h"
#include "mission/save.h"
#include "mp/clientmsg.h"
#include "mp/csaction.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "mp/serveradmin.h"
#include "soldiers/chat.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/console.h"
#include "soldiers/keyprompt.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "soldiers/waypoint.h"
#include "weapons/hlbn.h"
#include "weapons/objwords.h"
#include "world/dcb.h"
#include "world/saverq.h"

GameCmdState_t GameCmdState;
int32_t GpsShown;
GameCmdHooks GameCmdHook;

// The two OPEN values are what the window words hold while shown. Escape tests the briefing for
// exactly BRIEFING_OPEN, so that value has to match what Briefing stores.
enum : int32_t
{
    MESSAGE_TIME = 930,
    BRIEFING_OPEN = 2,
    OBJECTIVES_OPEN = 255,
    ARMOURY_FLAG = 0x1000000, // the body may open the load-out menu at any time
    BODY_HIDDEN = 0x2,
};

// Clearing `saved` lets the first save of a mission through whatever the tick count is. GpsShown
// and the hooks lie outside this struct and keep their values.
void gamecmd_Reset()
{
    GameCmdState = {};
}

// ---- messages ------------------------------------------------------------------

static void Message(const char* text)
{
    // A lookup that gives null or an empty text adds no blank line to the message log.
    if (text && text[0]) console_AddMessage(text, -1, MESSAGE_TIME);
}

static void MiscMessage(const char* key)
{
    Message(text_GameString("Misc", key));
}

// ---- windows -------------------------------------------------------------------

// Every window but the server screen closes before another is switched.
static void CloseOthers()
{
    console_ResetEntry();
}

// Close the others, then flip the window between closed and `open`.
static int SwitchWindow(int32_t* window, int32_t open)
{
    // The old state is read before the others close, because console_ResetEntry clears this window
    // too. Read afterwards it would be 0 each time, and the command could open the window but
    // never close it. With the help screen at 1, `was` is 1 and the window ends at 0; from 0 it
    // ends at 1.
    const int32_t was = *window;
    CloseOthers();
    *window = was ? 0 : open;
    return 1;
}

// Asks only for a local server, so it can hold with NetGame at 0. HostingNetGame needs both.
static int Hosting()
{
    return LocalServer != 0;
}

static int HostingNetGame()
{
    return NetGame && LocalServer;
}

static void CloseCommandMap()
{
    // With a hook set, the hook changes the switch itself. Without one the map is cleared directly
    // rather than flipped, since the caller has already found it open.
    if (GameCmdHook.toggleCommandMap) {
        GameCmdHook.toggleCommandMap();
    } else {
        OverlayState.commandMap = 0;
        input_PollMouse();
    }
}

// The first open window of the order closes; with none open, the quit prompt
// opens over a cleared screen. Escape skips a playing cinematic; an ended
// mission's ending screen is left the same way as a running mission, by the
// quit prompt (or Enter, which its key text names).
static int Escape()
{
    OverlayState_t& o = OverlayState;
    // Pause and cinematic share one branch: a press during a paused cinematic ends both, and a
    // press on a plain pause only resumes. Open windows wait for the next press.
    // KeyPromptEndCinematic may be null.
    if (GamePaused || (CinePlaying && !MissionOver)) {
        GamePaused = 0;
        if (CinePlaying && KeyPromptEndCinematic) KeyPromptEndCinematic();
    } else if (o.emoteList) {
        o.emoteList = 0;
    } else if (o.recentMessages) {
        o.recentMessages = 0;
    } else if (o.quitPrompt) {
        o.quitPrompt = 0;
    } else if (o.helpScreen) {
        o.helpScreen = 0;
    } else if (o.briefing == BRIEFING_OPEN) {
        // Any other non-zero briefing value is passed over here and closed by the reset in the
        // last branch.
        o.briefing = 0;
    } else if (o.commandMap && client_GetStartDelay() == 0) {
        // While the start delay runs, the map does not count as a window to close alone: the press
        // falls through to the last branch, which closes everything and asks about quitting.
        CloseCommandMap();
    } else {
        // The reset has to come first, as it closes the quit prompt as well.
        console_ResetEntry();
        o.quitPrompt = 1;
    }
    return 1;
}

// In a net game the briefing flips alone and leaves the other windows open. Otherwise it behaves
// like SwitchWindow, with a page call added when it opens.
static int Briefing()
{
    int32_t& b = OverlayState.briefing;
    if (NetGame) {
        b = b ? 0 : BRIEFING_OPEN;
        return 1;
    }
    const int32_t was = b;
    if (!was) ovr_ChangePage(0);
    CloseOthers();
    b = was ? 0 : BRIEFING_OPEN;
    return 1;
}

// ---- prompts and chat ----------------------------------------------------------

static void ConsoleLine(const char* line)
{
    // Escape hands over NULL, so a cancelled prompt runs nothing.
    if (line) console_Parse(line);
}

// Caps lock goes off even when the prompt is then refused. The gap is compared unsigned: 8 updates
// after ChatFloodTime still returns 0, 9 opens the prompt.
static int OpenChat(const char* titleKey, PromptCallback send)
{
    input_CapsLockOff();
    // A line sent a moment ago holds the next prompt back.
    if (UpdateCount - ChatFloodTime < (uint32_t)GCMD_CHAT_GAP) return 0;
    console_OpenPrompt(text_GameString("Misc", titleKey), "", send, CHAT_LINE_MAX);
    return 1;
}

// ---- settings ------------------------------------------------------------------

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A non-zero arg1 sets the sensitivity outright; 0 steps it by 16, down when reversed. The result
// is held to 1..511, so a step up from 500 gives 511, not 516, and the step back down then gives
// 495.
static int MouseScale(int32_t arg1, int32_t reverse)
{
    int32_t& s = ProfileSettings.mouseSensitivity;
    const int32_t v = arg1 ? arg1 : s + (reverse ? -GCMD_MOUSE_STEP : GCMD_MOUSE_STEP);
    s = Clamp(v, GCMD_MOUSE_MIN, GCMD_MOUSE_MAX);
    char value[16];
    str_Format(value, sizeof value, "%i", s);
    const char* tmpl = text_GameString("Misc", "STRMISC_MOUSESCALE");
    // A missing template drops only the message; the new sensitivity stays.
    if (tmpl && tmpl[0]) Message(text_ReplaceABC(tmpl, value, nullptr, nullptr));
    return 1;
}

// The radar's range, or the map's while a map is on screen, x 0.98 or x 1.02.
static int RadarZoom(int in)
{
    // The product is taken in 64 bits, so it cannot overflow before the limit applies. Only the
    // limit in the direction of travel is checked. From 65536, zooming in gives 64225 and zooming
    // out 66846, both rounded down, so opposite steps do not cancel exactly.
    int32_t& r = (OverlayState.commandMap || MapViewMode) ? LocalPlayer.mapRange : LocalPlayer.radarRange;
    const int64_t v = (int64_t)r * (in ? 98 : 102) / 100;
    const int64_t lo = GCMD_RADAR_MIN, hi = GCMD_RADAR_MAX;
    r = (int32_t)(in ? (v < lo ? lo : v) : (v > hi ? hi : v));
    return 1;
}

// ---- views and camera ----------------------------------------------------------

static int View(int32_t id)
{
    // A pilot's views are the helicopter's: its cockpit and its chase.
    Dcb* heli = hlbn_LocalHeli();
    // The helicopter replaces the body for the whole function, including the indoor test of the
    // chase view.
    Dcb* body = heli ? heli : LocalPlayer.body;
    int32_t& gun = GameSettings.showgun;
    switch (id) {
    case GCMD_VIEW_FIRST:
        // Bit 0 of showgun is cleared here and set by the cockpit view. The camera is retargeted
        // only if the follow camera is running.
        gun &= ~1;
        if (FollowCameraOn) trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
        LocalPlayer.viewRequest |= VIEWREQ_FIRST_PERSON;
        return 1;
    case GCMD_VIEW_COCKPIT:
        if (FollowCameraOn) {
            gun |= 1;
            trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
        } else if (!(gun & 1)) {
            gun |= 1;
        } else {
            // Reached only when bit 0 is already set and the follow camera is off, so repeated
            // presses take showgun from 0 to 1, then 5, then 1 again. Coming back from the follow
            // camera leaves bit 2 as it was.
            gun ^= 4;
        }
        LocalPlayer.viewRequest |= VIEWREQ_COCKPIT;
        return 1;
    default: // chase
        // Returning before the request bit is set leaves the present view untouched indoors.
        if (body && (body->flags & DCB_INDOORS)) return 0;
        trackcam_SetTarget(body, TRACKCAM_CIRCLE);
        LocalPlayer.viewRequest |= VIEWREQ_CHASE;
        return 1;
    }
}

static int CameraPitch(int32_t step, int32_t request)
{
    // The stored angle is read as signed, so a pitch below zero compares correctly with the
    // negative limit. The 64-bit sum keeps a step from wrapping round before it is limited.
    const int64_t p = (int64_t)(int32_t)FollowCamState.pitchOffset + step, lo = GCMD_PITCH_MIN, hi = GCMD_PITCH_MAX;
    FollowCamState.pitchOffset = (BinAngle)(int32_t)(p < lo ? lo : p > hi ? hi : p);
    LocalPlayer.viewRequest |= request;
    return 1;
}

// Far out the distance moves by 1/64 of itself, close in by 1/32 unit.
static int CameraZoom(int in)
{
    // The two step sizes meet at the threshold: 0x20000 / 64 is 2048. At 0x40000 the step is 4096.
    // The outward test subtracts the step from the maximum instead of adding it to the distance,
    // which avoids overflow.
    int32_t& d = FollowCamState.distance;
    const int32_t step = d > 0x1FFFF ? d / 64 : 2048;
    d = in ? (d - step < GCMD_DISTANCE_MIN ? GCMD_DISTANCE_MIN : d - step)
           : (d > GCMD_DISTANCE_MAX - step ? GCMD_DISTANCE_MAX : d + step);
    LocalPlayer.viewRequest |= in ? VIEWREQ_ZOOM_IN : VIEWREQ_ZOOM_OUT;
    return 1;
}

// ---- the network ---------------------------------------------------------------

// Spawn point `arg1` (1-based) of those the server announced, or 0 for the
// server's choice. A number outside them asks for nothing.
static int Restart(int32_t arg1)
{
    // Capping the announced count keeps arg1 - 1 below CLIENT_SPAWN_POINTS, even if the server
    // announced more.
    int32_t count = ClientSpawnPointCount < CLIENT_SPAWN_POINTS ? ClientSpawnPointCount : CLIENT_SPAWN_POINTS;
    if (arg1 != 0 && (arg1 < 1 || arg1 > count)) return 0;
    dlg_ResetActive();
    // Point numbers start at 1 and the array at 0. The index goes out low byte first, so 0x0102 is
    // sent as 02 01.
    const uint16_t index = arg1 ? ClientSpawnPointIndex[arg1 - 1] : 0;
    const uint8_t wire[2] = { (uint8_t)index, (uint8_t)(index >> 8) };
    client_SendToServer(CS_RESPAWN_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, wire, 2);
    return 1;
}

// The cases below send 0,0 to switch off, 1,0 for GCMD_POOF and 1,1 for GCMD_GHOST. Nothing local
// changes here.
static void SendDebugPair(uint8_t a, uint8_t b)
{
    const uint8_t wire[2] = { a, b };
    client_SendToServer(CS_POOF, MSGD_RELIABLE | MSGD_RESEND, -1, wire, 2);
}

// Low byte first; a negative value travels as its two's complement bits.
static void SendDebugValue(uint8_t id, int32_t value)
{
    const uint8_t wire[4]
        = { (uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24) };
    client_SendToServer(id, MSGD_RELIABLE | MSGD_RESEND, -1, wire, 4);
}

static int Medic()
{
    Dcb* body = LocalPlayer.body;
    // Only a player who is down in a net game may ask, and not again until medicWait is back at 0.
    if (!NetGame || !body || !(body->flags & DCB_NOT_ALIVE) || LocalPlayer.medicWait != 0) return 0;
    // The message names the body by its position in OItems, so a body outside that array has
    // nothing to send.
    const int32_t index = (int32_t)(body - OItems);
    if (!OItems || index < 0 || index >= DCB_OITEMS) return 0;
    const uint8_t wire[2] = { (uint8_t)index, (uint8_t)(index >> 8) };
    client_SendToServer(CS_MEDIC_REQUEST, 1, 80, wire, 2);
    LocalPlayer.medicWait = GCMD_MEDIC_WAIT;
    return 1;
}

static int PlayerList()
{
    // A host looking at the server screen, or one without a local client, flips the server's
    // second switch; everyone else steps the score page.
    if (HostingNetGame() && (OverlayState.serverScreen || !client_HasLocalClient())) {
        ServerSecondSwitch = !ServerSecondSwitch;
        return 1;
    }
    client_CycleScorePage();
    return 1;
}

static int PuntCrc()
{
    char line[96];
    const int32_t* c = PuntCounters;
    str_Format(line, sizeof line, "1:%i 2:%i 3:%i 4:%i 5:%i 6:%i 7:%i 8:%i", c[0], c[1], c[2], c[3], c[4],
        c[5], c[6], c[7]);
    Message(line);
    return 1;
}

static int SaveGame()
{
    if (NetGame || SaveDisabled) return 0;
    // Once per GCMD_SAVE_GAP ticks; a tick count that went back is a new mission.
    const int32_t since = CommandTick - GameCmdState.lastSaveTick;
    // After a save at tick 1000, tick 1185 is refused and 1186 accepted. Without `saved`, the
    // zeroed lastSaveTick would look like a recent save during a mission's first 186 ticks.
    if (GameCmdState.saved && since >= 0 && since < GCMD_SAVE_GAP) return 0;
    GameCmdState.saved = 1;
    GameCmdState.lastSaveTick = CommandTick;
    // The first save of a mission's run (no save taken since it started or
    // was loaded) clears the saves of its earlier runs.
    if (SavesAllowed == SavesLeft) save_DeleteSlots(MissionFileName);
    // Requested after the old slots are deleted, so the deletion cannot take the new save with it.
    save_RequestSave(-1, text_GameString("Overlays", "ZEDEDUV_SLOT"));
    return 1;
}

static int MountedOnStore()
{
    const Dcb* body = LocalPlayer.body;
    return body && body->mounted_on && objw_CarriesStore(body->mounted_on);
}

// ---- the switch ----------------------------------------------------------------

int gamecmd_Run(int32_t id, int32_t arg1, int32_t arg2, int32_t, int32_t reverse)
{
    OverlayState_t& o = OverlayState;
    switch (id) {
    case GCMD_COMMAND:
        input_CapsLockOff();
        console_OpenPrompt(text_GameString("Misc", "STRMISC_ENTERCMD"), "", ConsoleLine, PROMPT_CONSOLE_MAX);
        return 1;
    case GCMD_PRINTSCREEN:
        if (GameCmdHook.screenshot) GameCmdHook.screenshot();
        return 1;
    case GCMD_EXIT:
        // The ending commands only leave a code here: 1 for exit, 2 for quit, 5 when the server
        // ended.
        MissionEndCode = 1;
        if (GameCmdHook.exitSound) GameCmdHook.exitSound();
        return 1;
    case GCMD_QUIT:
        MissionEndCode = 2;
        return 1;
    case GCMD_NODES:
        GameCmdState.personDebug = !GameCmdState.personDebug;
        return 1;
    case GCMD_HELP:
        return SwitchWindow(&o.helpScreen, 1);
    case GCMD_FLIPMOUSE:
        ProfileSettings.mouseInvert = !ProfileSettings.mouseInvert;
        return 1;
    case GCMD_SERVER:
        o.serverScreen = !o.serverScreen;
        return 1;
    case GCMD_RESTART:
        return Restart(arg1);
    case GCMD_MOUSESCALE:
        return MouseScale(arg1, reverse);
    case GCMD_ESCAPE:
        return Escape();
    case GCMD_NEXTWAYPOINT:
        player_NextWaypoint(reverse);
        return 1;
    case GCMD_PAUSE:
        if (NetGame) return 0;
        GamePaused = !GamePaused;
        o.quitPrompt = 0;
        // Key events are flushed both on pausing and on resuming, while sound is stopped only on
        // pausing.
        input_FlushKeyEvents();
        if (GamePaused) audio_StopAll();
        return 1;
    case GCMD_VIEWLEVEL:
        if (GameCmdHook.cycleViewLevel) GameCmdHook.cycleViewLevel();
        return 1;
    case GCMD_COMMANDMAP:
        // The flip is either the hook's or this line's, never both, since two flips would cancel
        // out.
        if (GameCmdHook.toggleCommandMap)
            GameCmdHook.toggleCommandMap();
        else
            o.commandMap = !o.commandMap;
        return 1;
    case GCMD_OLDMESSAGES:
        o.recentMessages = !o.recentMessages;
        return 1;
    case GCMD_SHOWFRIENDLY: {
        if (!NetGame || !client_HasLocalClient()) return 0;
        if (reverse) {
            // Reversed (Shift with the tags key): the enemies' tags on or off.
            const int32_t on = !hud_GetEnemyTags();
            hud_SetEnemyTags(on);
            MiscMessage(on ? "STRMISC_ENEMYTAGS_ON" : "STRMISC_ENEMYTAGS_OFF");
            return 1;
        }
        int32_t& m = o.friendlyTagMode;
        // Steps 0, 1, 2 and back to 0. A value outside that range also becomes 0, which keeps the
        // index within the three keys below.
        m = m >= 2 || m < 0 ? 0 : m + 1;
        static const char* const kKeys[]
            = { "STRMISC_FRIENDLYTAGS_OFF", "STRMISC_FRIENDLYTAGS_FULL", "STRMISC_FRIENDLYTAGS_BRIEF" };
        MiscMessage(kKeys[m]);
        return 1;
    }
    case GCMD_OBJECTIVES:
        if (NetGame) return 0;
        return SwitchWindow(&o.objectives, OBJECTIVES_OPEN);
    case GCMD_NEXTFLAG:
        player_StepTeamGoal(reverse ? -1 : 1);
        return 1;
    case GCMD_AUDIOEMOTE:
        if (MountedOnStore()) return 0;
        return SwitchWindow(&o.emoteList, 1);
    case GCMD_PUNT:
        // Only a player of this game, never the host's own slot.
        if (!Hosting() || !server_IsPlayerNumber(arg1)) return 0;
        server_PuntPlayer(arg1);
        return 1;
    case GCMD_BOZO:
        if (arg1 < 0 || arg1 >= PLAYER_SLOTS) return 0;
        client_TogglePlayerBlock(arg1, arg2);
        return 1;
    case GCMD_SERVER_ENDED:
        MissionEndCode = 5;
        return 1;
    case GCMD_VERBOSE:
        ProfileSettings.verbose = !ProfileSettings.verbose;
        MiscMessage(ProfileSettings.verbose ? "STRMISC_VERBOSE_ON" : "STRMISC_VERBOSE_OFF");
        return 1;
    case GCMD_SAVESCORES:
        ProfileSettings.saveScores = !ProfileSettings.saveScores;
        Message(ProfileSettings.saveScores ? "Save Scores: On" : "Save Scores: Off");
        return 1;
    case GCMD_PUNTCRC:
        return PuntCrc();
    case GCMD_PUNTLOG:
        server_WritePuntLog();
        return 1;
    case GCMD_BRIEFING:
        return Briefing();
    case GCMD_TEAMTALK:
        if (!NetGame) {
            input_CapsLockOff();
            return 0;
        }
        return OpenChat("STRMISC_TALKTEAM", chat_SendTeam);
    case GCMD_TALK:
        return OpenChat("STRMISC_TALK", chat_SendAll);
    case GCMD_PLAYERLIST:
        return PlayerList();
    case GCMD_NETDELAY:
        // A delay outside 0..100 is refused, not limited to the nearest end.
        if (!HostingNetGame() || arg1 < 0 || arg1 > GCMD_NET_DELAY_MAX) return 0;
        server_SetNetDelay(arg1);
        return 1;
    case GCMD_TALKRED:
    case GCMD_TALKBLUE:
        if (!HostingNetGame()) return 0;
        return id == GCMD_TALKRED ? OpenChat("STRMISC_TALKRED", chat_SendRed)
                                  : OpenChat("STRMISC_TALKBLUE", chat_SendBlue);
    case GCMD_RESETGAMES:
        if (!HostingNetGame()) return 0;
        server_ResetGames();
        return 1;
    case GCMD_BAN:
        if (!Hosting() || !server_IsPlayerNumber(arg1)) return 0;
        server_BanPlayer(arg1);
        return 1;
    case GCMD_LASTGAME:
        if (!HostingNetGame()) return 0;
        MiscMessage(server_ToggleLastGame() ? "STRMISC_LASTGAME_ON" : "STRMISC_LASTGAME_OFF");
        return 1;
    case GCMD_LOCKGAME: {
        if (!HostingNetGame()) return 0;
        const int32_t locked = server_ToggleLocked();
        // The listing is updated after the toggle, so it can pick up the new lock state.
        server_UpdateListing();
        MiscMessage(locked ? "STRMISC_LOCKGAME_ON" : "STRMISC_LOCKGAME_OFF");
        return 1;
    }
    case GCMD_REPEAT:
        console_Parse(Prompt.lastLine);
        return 1;
    case GCMD_HUDONOFF:
        hud_ToggleShow();
        return 1;
    case GCMD_POOF:
        if (ClientDebugOn)
            SendDebugPair(0, 0);
        else
            SendDebugPair(1, 0);
        return 1;
    case GCMD_GPS:
        GpsShown = !GpsShown;
        return 1;
    case GCMD_GHOST: {
        const Dcb* body = LocalPlayer.body;
        // Switching off needs both debug mode and a hidden body. With debug mode on but the body
        // showing, the command sends 1,1, so a player can go from GCMD_POOF to GCMD_GHOST in one
        // press.
        if (ClientDebugOn && body && (body->flags & BODY_HIDDEN))
            SendDebugPair(0, 0);
        else
            SendDebugPair(1, 1);
        return 1;
    }
    case GCMD_WARP:
        SendDebugValue(CS_DEBUG_VALUE_A, arg1);
        return 1;
    case GCMD_KILL:
        SendDebugValue(CS_DEBUG_VALUE_B, arg1);
        return 1;
    case GCMD_TOGGLE_ITEM:
        // Refused for a living player in a running mission. Otherwise it becomes a restart with
        // argument 0, the server's choice of spawn point, sent through the whole dispatch again
        // instead of calling Restart directly.
        if (player_IsAlive() && !MissionOver) return 0;
        return cmd_Dispatch(GCMD_RESTART, 0, 0, 0, 0);
    case GCMD_MEDIC:
        return Medic();
    case GCMD_LOADOUT: {
        const Dcb* body = LocalPlayer.body;
        if (!body) return 0;
        // Either condition is enough: the armoury flag on the body, or a start delay still
        // running.
        if (!(body->flags & ARMOURY_FLAG) && client_GetStartDelay() == 0) return 0;
        player_ToggleIngameMenu();
        return 1;
    }
    case GCMD_HELPMAP:
        // A host with the server screen up gets no help map; the screen has to be switched off
        // first.
        if (Hosting() && o.serverScreen) return 0;
        return SwitchWindow(&o.helpMap, 1);
    case GCMD_TEAMMATES:
        wingman_OpenMenu(LocalPlayer.body);
        return 1;
    case GCMD_RADAR_IN:
    case GCMD_RADAR_OUT:
        return RadarZoom(id == GCMD_RADAR_IN);
    case GCMD_VIEW_FIRST:
    case GCMD_VIEW_COCKPIT:
    case GCMD_VIEW_CHASE:
        return View(id);
    case GCMD_CAMERA_LEFT:
        LocalPlayer.viewRequest |= VIEWREQ_LEFT;
        return 1;
    case GCMD_CAMERA_RIGHT:
        LocalPlayer.viewRequest |= VIEWREQ_RIGHT;
        return 1;
    case GCMD_CAMERA_UP:
        return CameraPitch(-GCMD_PITCH_STEP, VIEWREQ_UP);
    case GCMD_CAMERA_DOWN:
        return CameraPitch(GCMD_PITCH_STEP, VIEWREQ_DOWN);
    case GCMD_ZOOM_IN:
    case GCMD_ZOOM_OUT:
        return CameraZoom(id == GCMD_ZOOM_IN);
    case GCMD_CAMERA_RESTORE:
        camera_ResetZoom();
        return 1;
    case GCMD_SAVEGAME:
        return SaveGame();
    case GCMD_SHOWSCORE:
        if (NetGame) return 0;
        return SwitchWindow(&o.scorePage, 1);
    default:
        return 0;
    }
}

void player_ToggleIngameMenu()
{
    // Tested before the menu state, so without a body an open menu is not closed from here either.
    if (!LocalPlayer.body) return;
    if (menus_IngameMenuIsOpen())
        menus_IngameMenuClose();
    else
        menus_IngameMenuOpen(INGAME_MENU_FILE, wd_Setup);
}
