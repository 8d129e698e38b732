#include "game/hooks.h"

#include <cstring>

#include "ai/squad.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "core/hooks.h"
#include "core/joystick.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/text.h"
#include "frontend/frontend.h"
#include "frontend/keymap.h"
#include "frontend/menucallback.h"
#include "frontend/vidopts.h"
#include "game/bms.h"
#include "game/gameframe.h"
#include "game/hostsetting.h"
#include "game/loadscreen.h"
#include "game/qendar.h"
#include "game/savehooks.h"
#include "game/screenshot.h"
#include "game/startup.h"
#include "game/textbox.h"
#include "game/vidtest.h"
#include "game/display.h"
#include "game/viewcmds.h"
#include "gfx/ghw.h"
#include "hud/hud.h"
#include "hud/keyhelp.h"
#include "hud/ovrlayout.h"
#include "mission/cine.h"
#include "mp/srvconsole.h"
#include "mp/clientsession.h"
#include "mp/csaction.h"
#include "mp/clstatus.h"
#include "mp/deaths.h"
#include "mp/netlink.h"
#include "mp/punt.h"
#include "mp/server.h"
#include "render/face.h"
#include "render/menu3di.h"
#include "mp/session.h"
#include "net/net.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "render/viewer.h"
#include "render/vis.h"
#include "audio/sound.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/console.h"
#include "soldiers/gamecmd.h"
#include "soldiers/keyprompt.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "soldiers/troop.h"
#include "soldiers/weaponview.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "weapons/action.h"
#include "weapons/ammodef.h"
#include "weapons/farp.h"
#include "weapons/hlbn.h"
#include "weapons/mount.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wpnstate.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/worldhooks.h"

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
    // The game's messages to and from other machines go through the network
    // library (a single-player game has no session: nothing is sent; the
    // host's own client keeps the loopback buffers).
    mp_UseNetwork(1);
}

static int32_t ConsoleMessage(const char* text, int32_t colour, int32_t duration)
{
    return console_AddMessage(text, colour, duration);
}

// The history opens screens without asking how the open ended.
static void OpenMenuScreen(const char* name, int32_t value)
{
    menu_OpenScreen(name, value);
}

static void MenuMusicPass()
{
    if (music_IsMenuMusicPlaying()) music_Update();
}

// The selected mission as a single-player game on this machine's own
// server, as the single-player screens and the mission offer start it.
static int32_t StartSinglePlayer()
{
    game_SetSinglePlayerMode();
    game_StartLocalServer();
    client_ApplyCharAttrOptions(); // a game of our own: our options lock values here
    // The game's options: the pilot's keys into the command table, then the
    // help pages that list them.
    keymap_ApplyProfileBindings();
    keyhelp_Setup();
    return 1;
}

// The faces' view: the local body's place (the camera follows it), and
// whether the player sees his own body.
static void ViewForFaces(FaceView* out)
{
    const Dcb* body = LocalPlayer.body;
    out->x = body ? body->place.x : 0;
    out->y = body ? body->place.y : 0;
    out->localPlayer = body;
    out->thirdPerson = FollowCamState.mode != TRACKCAM_OWN_VIEW;
}

// The main menu's offer: a dedicated server the host setting names, a game
// the join setting names, else the mission the mission setting names, set up as a single-player game; the
// front end then starts it through "PreMenu".
static int32_t StartMissionFromSetting()
{
    // A dedicated server: no player here, so no keys or help pages.
    if (game_ChooseHostFromSetting()) {
        game_StartLocalServer();
        return 1;
    }
    // A game another machine hosts, joined as the multiplayer screen joins.
    if (game_ChooseJoinFromSetting()) {
        game_StartLocalServer();
        keymap_ApplyProfileBindings();
        keyhelp_Setup();
        return 1;
    }
    if (!game_ChooseMissionFromSetting()) return 0;
    return StartSinglePlayer();
}

// The soldier's weapon requests go to the weapon state machine.
static int RequestReload(WeaponSlot* slot)
{
    wpn_RequestReload(slot);
    return 1;
}

static int RequestSwitchRank(WeaponSlot* slot)
{
    wpn_RequestSwitchRank(slot);
    return 1;
}

// The server's word on the time left, in updates (-1 none).
static void SetTimeLimit(int32_t frames)
{
    GameLoopValues.timeLimit = frames;
}

// The stance request (crouch, prone or stand). Alone this machine is the
// server and takes it at once; a network game's request travels as
// message 29 with the multiplayer code.
static void SendStance(int32_t stance)
{
    if (NetGame) {
        // The server's SC_PERSON_MARK sets our stance as everyone sees it.
        client_SendPersonMark((int16_t)stance);
        return;
    }
    LocalPlayer.crouched = stance == TCMD_CROUCH ? 1 : 0;
    LocalPlayer.prone = stance == TCMD_PRONE ? 1 : 0;
}

static void InstallWeaponHooks()
{
    PlayerHooks p = *player_Hooks();
    p.sendStance = SendStance;
    p.requestFire = wpn_RequestFire;
    p.pullTrigger = wpn_PullTrigger;
    p.requestReload = RequestReload;
    p.requestSwitchRank = RequestSwitchRank;
    p.requestSwitchFrom = wpn_RequestSwitchFrom;
    p.use = mount_Use;
    player_SetHooks(&p);
}

static void ObjectPosition(const Dcb* object, FixedVec* out)
{
    *out = FixedVec { object->place.x, object->place.y, object->place.z };
}

static int IsLocalPlayerObject(const Dcb* object)
{
    return object && object == LocalPlayer.body;
}

// Where a weapon's effect starts. In the first-person view (the local body,
// its own view, no zoom) the effect leaves the point of the first-person
// model the action names, placed as the weapon view draws it, and points
// where the body aims (the models' points carry no direction of their own);
// otherwise the body's position (no point found).
static const void* EffectOrigin(EffectSpawnRequest* request, Dcb* object, ActionDef* action, void* subject)
{
    if (!request || !object || !action) return nullptr;
    const WeaponSlot* slot = static_cast<const WeaponSlot*>(subject);
    const WeaponType* w = slot ? slot->type : nullptr;
    const bool firstPerson = object == LocalPlayer.body && FollowCamState.target == object
        && FollowCamState.mode == TRACKCAM_OWN_VIEW && !player_ZoomActive();
    if (!w || !firstPerson || !w->gfx1 || !action->viewPoint || action->viewPoint > w->gfx1->nodeCount
        || slot != player_CurrentSlot())
        return nullptr;
    const ModelNode* node = &w->gfx1->nodes[action->viewPoint - 1];
    view_BuildWeaponMatrix();
    FixedMatrix M;
    model_NodeWorldMatrix(&M, &LocalPlayer.viewMatrix, object, node, w->gfx1);
    request->position = FixedVec { M.m[0][3], M.m[1][3], M.m[2][3] };
    FixedVec ahead;
    math_PointAhead(&ahead, &object->place, 1 << 16);
    request->direction = FixedVec { ahead.x - object->place.x, ahead.y - object->place.y, ahead.z - object->place.z };
    request->flags = PART_SPAWN_POSDIR;
    return node;
}

// What the action scripts ask of the world, the local player and the weapon
// slots; the actions' functions go into the named table before any weapon
// file binds them.
static void InstallActionHooks()
{
    wpn_BindActions();
    ActHooks a = {};
    a.objectPosition = ObjectPosition;
    a.isLocalPlayerObject = IsLocalPlayerObject;
    a.slotIsReplay = wpn_SlotIsReplay;
    a.slotFired = wpn_SlotFired;
    a.slotEffectStarted = wpn_SlotEffectStarted;
    a.effectOrigin = EffectOrigin;
    act_SetHooks(&a);
}

// The FARP serves the player's helicopter through its store operations, and
// the helicopter's think asks the FARP for its pad.
static void InstallHelicopterFarp()
{
    HeloFarp.padDistance = [](Dcb* h) { return farp_PadDistance(h); };
    HeloFarp.service = farp_CheckPad;
    HeloFarp.enter = farp_ServiceOnLanding;
    HeloFarp.leave = farp_MarkPadUsed;
    FarpHeliOps& f = FarpHeli;
    f.setStore = [](Dcb* h, int32_t hardpoint, int32_t kind) { hlbn_SetStore(h, kind, hardpoint); };
    f.freeHardpoint = hlbn_FreeHardpoint;
    f.findStore = hlbn_FindStore;
    f.clearHardpoint = hlbn_ClearHardpoint;
    f.clearStores = hlbn_ClearStores;
    f.toggleStores = [](Dcb* h) { hlbn_ToggleStores(h, 1); };
    f.rearm = hlbn_Rearm;
    f.saveLoadout = [](Dcb* h, FarpLoadout* out) { hlbn_SaveLoadout(h, out->kind); };
    f.restoreLoadout = [](Dcb* h, const FarpLoadout* in) { hlbn_RestoreLoadout(h, in->kind); };
    f.applyWeaponRules = hlbn_ApplyWeaponRules;
    f.fillAllowedStores = hlbn_FillAllowedStores;
    f.repair = hlbn_Repair;
    f.startEngine = hlbn_StartEngine;
    f.setGunRounds = [](Dcb* h, int32_t rounds) {
        if (HeloState* s = hlbn_State(h)) s->gunRounds = (uint16_t)(rounds < 0 ? 0 : rounds > 0xFFFF ? 0xFFFF : rounds);
    };
    f.readStores = [](Dcb* h, int32_t kinds[FARP_HARDPOINTS]) {
        const HeloState* s = hlbn_State(h);
        for (int32_t i = 0; i < FARP_HARDPOINTS; i++) kinds[i] = s ? s->hardpoints[i] & 0x0F : 0;
        return s && (s->flags & HLBN_STORES_FITTED) ? 1 : 0;
    };
}

static void* ItemSound(const char* name)
{
    return snd_FindTrigger(name);
}

// The player-control code's poll of the active controller: the six scaled
// axes (kept as 16-bit patterns) sign-extended, then raw Z and slider 1.
static int PollController(int32_t axes[8], uint32_t buttons[CMD_JOY_BUTTONS / 32])
{
    input_PollController();
    if (!input_ActiveController()) return 0;
    for (int i = 0; i < 6; i++)
        axes[i] = (int16_t)(uint16_t)ControllerInput.axes[i];
    axes[6] = ControllerInput.rawZ;
    axes[7] = ControllerInput.rawSlider1;
    memcpy(buttons, ControllerInput.buttons, sizeof ControllerInput.buttons);
    return 1;
}

void game_InstallHooks()
{
    game_InstallSaveSections();
    VisRounds = VisRoundSource { round_GetPool, ROUND_TABLE, round_IsLive };
    // The tracer objects' models (thrown grenades, rockets) load with the
    // ammunition that names them.
    AmmoEnableItemType = dcb_EnableItemType;
    // The loop sounds an item names (a helicopter's engine and rotor) come
    // from the game's trigger sets.
    ItemSoundTriggerHook = ItemSound;
    InstallHelicopterFarp();
    game_InstallViewfxHooks();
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
    ConsoleHook.clientCommands = srvcon_ClientLine;
    ConsoleHook.serverCommands = srvcon_HostLine;
    CmdHook.pollController = PollController;
    CmdHook.modal[CMD_MODAL_FARP] = farp_MenuCommand;
    CmdHook.modal[CMD_MODAL_SQUAD] = wingman_HandleCommand;
    CmdHook.modal[CMD_MODAL_CINEMATIC] = cine_HandleCommand;
    GameCmdHook.screenshot = game_SaveScreenshot;
    GameCmdHook.cycleViewLevel = game_CycleViewLevel;
    GameCmdHook.toggleCommandMap = game_ToggleCommandMap;
    KeyPromptEndCinematic = cine_Skip;
    CoreHooks.devGate = net_UseDevGate;
    CoreHooks.consoleMessage = ConsoleMessage;
    CoreHooks.menuMusicPass = MenuMusicPass;
    CoreHooks.menuOpenScreen = OpenMenuScreen;
    CoreHooks.menuCloseScreen = menu_CloseScreen;
    CoreHooks.menuNewScreenSound = menu_PlayNewScreenSound;
    CoreHooks.loadingRefresh = game_LoadingRefresh;
    ClientWait.refresh = game_ClientWaitRefresh;
    frontend_StartMissionHook = StartMissionFromSetting;
    frontend_SinglePlayerHook = StartSinglePlayer;
    VidoptsHooks = { sys_SetDisplayMode, game_VideoTest };
    menucb_BackgroundMissionHook = game_BmsStart;
    FrontendBackground = { game_BmsRunning, game_BmsUpdate, game_BmsRender, game_BmsStop };
    Menu3diModelsShared = game_BmsRunning;
    model_FaceViewHook = ViewForFaces;
    KeyHelpBoxHook = game_TextBox;
    OvrHooks = { game_TextBox, game_DrawStdBox };
    FrontendGameLoopState = &GameLoopState;
    ClientTimeLimitHook = SetTimeLimit;
    InstallWeaponHooks();
    InstallActionHooks();
    // The movers of the animals, gulls and fish stand on the mission's
    // terrain and swim in its water; falling structures (a crane's boom, a
    // tower's sections) land on the terrain, not at height 0 below it.
    // A door that moves on the server moves on every client.
    WorldHook.sendObjectPartState = server_SendObjectPartState;
    WorldHook.groundHeight = dev_TerrainHeight;
    WorldHook.waterLevel = [](int32_t, int32_t) { return dev_WaterLevel(); };
}
