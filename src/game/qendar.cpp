#include "game/qendar.h"

#include <cstring>

#include "ai/ai.h"
#include "ai/ainode.h"
#include "ai/transport.h"
#include "ai/aivbrain.h"
#include "ai/squad.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "core/debugflags.h"
#include "core/errlog.h"
#include "core/ffb.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/lineread.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/gamestart.h"
#include "frontend/profile.h"
#include "game/bms.h"
#include "game/gameframe.h"
#include "game/loadbar.h"
#include "game/loadscreen.h"
#include "game/prepare.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "hud/hud.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mission/cine.h"
#include "mission/event.h"
#include "mission/mission.h"
#include "mission/missionsound.h"
#include "mission/save.h"
#include "mission/score.h"
#include "mission/script/wac.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "mp/clstatus.h"
#include "mp/datablock.h"
#include "mp/hostgame.h"
#include "mp/scobject.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/serversend.h"
#include "mp/session.h"
#include "mp/sptally.h"
#include "net/net.h"
#include "platform/win32/win32.h"
#include "render/face.h"
#include "render/models/gpm.h"
#include "render/render.h"
#include "render/sky.h"
#include "render/water.h"
#include "soldiers/animmap.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/keyprompt.h"
#include "soldiers/orgpack.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "terrain/decal.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/particle.h"
#include "terrain/polytrn.h"
#include "terrain/snap.h"
#include "terrain/viewfx.h"
#include "terrain/wake.h"
#include "terrain/weather.h"
#include "weapons/ammodef.h"
#include "weapons/farp.h"
#include "weapons/loadout.h"
#include "weapons/mount.h"
#include "weapons/objwords.h"
#include "weapons/powerup.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/alarm.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/objutil.h"
#include "world/saverq.h"
#include "world/tick.h"
#include "world/world.h"

int32_t LoadErrorEnding;
uint8_t MissionRestartFlag;
LoadingScreen_t LoadingScreen;

// ---- loading screen -------------------------------------------------------------

// A freed effect leaves its owner's attached-effect word empty.
static void ClearOwnerEffect(Dcb* owner, EffectInstance* effect)
{
    if (owner && owner->effect == effect) owner->effect = nullptr;
}

static void NoteProgress(int32_t progress)
{
    LoadingScreen_t& ls = LoadingScreen;
    if (ls.progressCount < (int32_t)(sizeof ls.progress / sizeof ls.progress[0]))
        ls.progress[ls.progressCount] = progress;
    ls.progressCount++;
}

void game_LoadingStep(int32_t progress)
{
    sys_PumpMessages();
    if (ghw_CheckDevice() != 0) return;
    game_DrawLoadingProgress((uint32_t)(progress < 0 ? 0 : progress));
}

void game_LoadingRefresh()
{
    sys_PumpMessages();
    if (ghw_CheckDevice() != 0) return;
    game_DrawLoadingProgress(LoadingProgress.lastReported);
}

void game_LoadingText(const char* text, uint32_t colour, int32_t progress)
{
    LoadingScreen_t& ls = LoadingScreen;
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
    for (char* p = out; *p; p++)
        if (*p == '.') dot = p;
    if (dot) *dot = 0;
    str_Append(out, cap, ext);
}

void game_LoadingPictureName(char* out, int32_t cap)
{
    str_Copy(out, (size_t)cap, "loadscrn.pcx");
    if (NetGame) return;
    char own[MISSION_FILE_NAME];
    MissionNameWithExtension(own, sizeof own, ".pcx");
    if (file_Exists(own)) str_Copy(out, (size_t)cap, own);
}

static void LoadingString(const char* key, int32_t progress)
{
    NoteProgress(progress);
    game_LoadingText(key ? text_GameString("LoadingText", key) : "", LOADING_TEXT_COLOUR, progress);
}

// ---- mission start ---------------------------------------------------------------------

MatchInfo MissionMatch;
RoundDisplay_t RoundDisplay;
int32_t RoundSinglePlayer;
int32_t GoalSide;
GMaterial* MissionPlainMaterial;

// Escape among the key events since the last look, or a quit request: loading
// is abandoned.
static int EscapeAborts()
{
    sys_PumpMessages();
    int esc = 0;
    for (uint32_t ev = input_PopKeyEvent(); ev != 0; ev = input_PopKeyEvent())
        if ((ev & 0xFF) == VK_ESCAPE) esc = 1;
    // A wait for the server sets the flag too (Escape there, or the link gone).
    if (!esc && !LoadingAbort && !sys_QuitRequested()) return 0;
    LoadingAbort = 1;
    MissionEndCode = 1;
    game_PushState(&PostMenuState);
    return 1;
}

static void ChannelStep()
{
    server_ServiceChannels();
}

static void ServerAndClient()
{
    server_ServiceChannels();
    client_PumpWhileLoading();
}

void game_MissionStringTableName(char* out, int32_t cap)
{
    MissionNameWithExtension(out, (size_t)cap, ".bin");
    if (!file_Exists(out)) str_Copy(out, (size_t)cap, "medmssn.bin");
}

static void MissionStringTable()
{
    char name[MISSION_FILE_NAME];
    game_MissionStringTableName(name, sizeof name);
    MissionTextTable = text_LoadResource(name, TEXT_OWNER_MISSION);
}

static void FreeMissionStringTable()
{
    if (MissionTextTable) mem_Free(MissionTextTable);
    MissionTextTable = nullptr;
}

static void LoadTerrain()
{
    LoadingString("STRLTEXT5", 10);
    // The terrain and environment names come from the mission's header,
    // read now: the objects (and the header copy with them) load later.
    uint8_t header[BMS_HEADER_BYTES];
    const int read = MissionFromDisk ? world_ReadBmsHeaderDisk(MissionFileName, header)
                                     : world_ReadBmsHeader(MissionFileName, header);
    if (read) mission_SetHeaderBytes(header);
    MissionHeader h = {};
    mission_ParseHeader(mission_HeaderBytes(), &h);
    polytrn_ReadDefinition(h.terrain, h.environment);
    polytrn_Load(polytrn_WaterOverride(h.flags, h.terrain_value), h.flags & MISSION_NIGHT_LIGHTS);
    polytrn_ResetState();
    LoadingString(nullptr, 25);
    const uint32_t depthBits = 0x3F7FFE00u; // 0.99997
    float depth;
    memcpy(&depth, &depthBits, sizeof depth);
    ghw_SetClearDepth(depth);
}

// The mission header's own fog level and colour (flags 0x2 and 0x4) replace
// the environment file's before they become the fade targets at the
// terrain's mission start; flag 0x8 gives the weather its precipitation.
static void ApplyHeaderEnvironment()
{
    MissionHeader h = {};
    mission_ParseHeader(mission_HeaderBytes(), &h);
    if (h.flags & MISSION_FOG_LEVEL) EnvSettings.fogDistanceFile = h.fog_level;
    if (h.flags & MISSION_FOG_COLOUR) EnvSettings.fog.file = h.fog_color;
    if (h.flags & MISSION_PRECIPITATION) weather_SetKind(h.precipitation);
}

static int LoadObjects()
{
    if (!OItems) return 1; // no pools: nothing to place
    return world_ReadBms(MissionFileName, MissionFromDisk);
}

int32_t game_WindMode()
{
    if (NetGame) return GameSettings.mp_wind;
    return CurrentProfile ? CurrentProfile->spWind : 0;
}

// 0 the mission's own wind, 1 none, 2 random.
static void SetWind(int32_t mode)
{
    if (mode == 1)
        weather_SetWind(0, 0);
    else if (mode == 2)
        weather_RandomWind();
    else
        weather_SetWind(MissionWind.direction, MissionWind.speed);
}

// The joining client's step result: 1 to go on; otherwise the state is
// pending and mission start returns.
static int JoinGoesOn(int32_t result)
{
    if (result == 0) {
        game_PushState(&GameLoopState);
        return 0;
    }
    if (result >= 2 && result <= 4) {
        MissionEndCode = 0;
        game_PushState(&PostMenuState);
        return 0;
    }
    return 1;
}

// "<mission>.ain": the file name up to its first point (directories aside).

static uint32_t ShaderMask()
{
    return (GameSettings.disable_vshaders ? 2u : 0u) + (GameSettings.disable_pshaders ? 4u : 0u);
}

static void SetHudColours()
{
    static const uint32_t base[10] = { 0xFFFFFFFF, 0xFF010101, 0xFF00FF00, 0xFFA0C0FF, 0xFFFFFF00, 0xFFFF0101,
        0xFFFF40FF, 0xFFFF6000, 0xFF6F6F6F, 0xFF4040FF };
    for (int i = 0; i < 10; i++)
        HudColours[i] = base[i];
    int32_t choice = GameSettings.hud_color_index;
    if (choice >= 0 && choice < HUD_COLOURS) HudColours[11] = HudColours[choice];
    HudColours[12] = 0x0000FF00;
    HudColours[13] = 0x41018101;
    HudColours[14] = 0x1E093309;
}

void game_RememberRoundDisplay()
{
    RoundDisplay.windowed = SysSettings.windowed;
    RoundDisplay.displayMode = GameSettings.displayMode;
}

void game_EndRound()
{
    if (LocalServer) event_RunEndPass();
    game_RememberRoundDisplay();
    // The menus' background mission is no game the pilot played. A won
    // mission is recorded in the pilot's campaign with the game's counters.
    if (!BmsActive) profile_AddGameStats();
    if (LocalServer) server_EndMission();
}

// The first object of the pool whose definition carries the goal flag.
static const Dcb* FindGoal(const Dcb* pool, int32_t count)
{
    for (int32_t i = 0; pool && i < count; i++)
        if (pool[i].type_index && pool[i].def && (pool[i].def->attrib & ITEMA_GOAL)) return &pool[i];
    return nullptr;
}

void game_SetGoalSide()
{
    GoalSide = 0;
    if (HostGame.gameType != 6) return;
    const Dcb* goal = FindGoal(DItems, DItemCount);
    if (!goal) goal = FindGoal(MItems, MItemCount);
    if (!goal) return;
    const Dcb* player = LocalPlayer.body;
    GoalSide = player && goal->team == player->team ? 1 : 2;
}

// What the local player's body takes at mission start: the run's name,
// face and weapon list (the pilot's load-out, or the mission's), and the
// pilot's character type for the start rounds.
static void FillPlayerStart()
{
    PlayerStart.name = RunSettings.playerName;
    PlayerStart.faceNumber = RunSettings.faceNumber;
    PlayerStart.weaponNames = RunSettings.loadout;
    PlayerStart.weaponNamesBytes = (int32_t)sizeof RunSettings.loadout;
    const int32_t type = CurrentProfile ? CurrentProfile->characterType : 5;
    PlayerStart.characterType = type < 5 ? 5 : type > 8 ? 8 : type;
    // The mission header's flags: night vision at start, the star field,
    // no decals, indoors.
    MissionHeader h = {};
    const bool parsed = mission_ParseHeader(mission_HeaderBytes(), &h) == 0;
    PlayerStart.missionFlags = parsed ? h.flags : 0;
    // The artillery calls the mission gives its players.
    if (LocalServer) server_SetFireMissionCount(parsed ? h.fire_missions : 0);
}

void Qendar_Start(int32_t mode)
{
    const int full = mode == QENDAR_FULL;
    const int dedicated = NetGame && LocalServer && !ServerHasPlayer;
    // No faces yet; a restart in place keeps the parsed face files.
    model_FaceReset(full ? 0 : 1);
    // A played recording names the mission and the player: it is opened
    // before anything of the mission is loaded.
    if (RecordSwitches.playback && !rec_IsPlaying()) rec_OpenPlayback(RecordSwitches.playbackName);
    // 1-2: the server's mission number moves on now and once more 62
    // server updates later.
    // (server_MissionReset switches the server's own time to loading.)
    if (LocalServer) ServerState.probeEpoch++; // the later move: server_MissionReset's countdown
    LoadingAbort = 0;
    client_FreeMissionTables();
    server_MissionReset();
    // 3-5
    ghw_Log("<BREAK>\n");
    ghw_Log("Qendar_Start\n");
    sys_PumpMessages();
    input_CenterCursor();
    if (full)
        ghw_SetDeviceLossHooks(nullptr, nullptr);
    else
        ghw_SetDeviceLossHooks(fx_ReleaseDeviceObjects, fx_RestoreDeviceObjects);
    LoadingScreen.lineCount = 0;
    LoadingScreen.progressCount = 0;
    LoadErrorEnding = 0;
    ChannelStep();
    // 6: the same random sequences on every machine
    math_SeedRandom(MISSION_SEED_A);
    math_SeedRandom4(MISSION_SEED_D);
    math_SeedRandom2(MISSION_SEED_B);
    draw2d_ResetClip(&Screen);
    // 7-8
    if (full) {
        for (int32_t& v : TerrainEnvReport)
            v = 0;
        ClientMissionFileOk = 0;
        profile_ApplyToSession();
        PlayerMissionRunning = 1;
        tex_SetFeatureMask(ShaderMask());
        const int32_t detail = GameSettings.texture_res;
        tex_SetTextureQuality(detail == 2 ? 0 : detail == 1 ? 1 : 2);
        tex_ResetRenderState(1024.0f);
        sys_PumpMessages();
    } else {
        gamestart_CopyLoadout();
    }
    // 9-12
    if (NetGame && LocalServer && mission_CheckFile(MissionFileName, MissionFromDisk) != 1)
        ClientMissionFileOk = 0;
    if (LocalServer && server_BuildInfoText(&ServerBlocks.data) == 0) server_CountInfoVersion();
    if (ServerHasPlayer) game_FetchServerInfo();
    score_BuildMatchInfo(&MissionMatch);
    // 13-15
    // The progress starts anew, then the picture goes on it: built before
    // the reset, it was forgotten and no loading screen showed a picture.
    game_ResetLoadingProgress();
    if (full) game_BuildLoadingScreen();
    LoadingProgress.lastFrameTime = GetTickCount() - 100;
    LoadingProgress.lastReported = 0;
    game_InitSessionInfo(&Session);
    // 16
    if (NetGame && LocalServer) server_ClearSlotCounters();
    if (LocalServer && ServerHasPlayer) {
        // The host's own client is player 0 of its own server.
        const int32_t players = GameSettings.maxplayers;
        Client.playerNumber = 0;
        Client.slotCount = players < 0 ? 0 : players > PLAYER_SLOTS ? PLAYER_SLOTS : players;
        client_CreatePlayerList();
    }
    game_ResetUpdateCounters();
    // 17-18
    LoadingString("STRLTEXT1", 1);
    if (full) {
        part_LoadDefinitions(0, CfgAltParticles);
        PartOwnerHook = ClearOwnerEffect;
        LoadingString("STRLTEXT1", 2);
        part_BindStockEffects();
        LoadingString("STRLTEXT1", 3);
        part_BuildPages();
        LoadingString("STRLTEXT1", 4);
    }
    // 19-20
    server_ClearMissionRecord();
    cmd_SetInputMode(0);
    MissionOver = 0;
    GameResultCode = 0;
    cine_ClearEnding();
    if (SaveSlotSelected > 0) {
        char path[64];
        save_SlotFileName(MissionFileName, SaveSlotSelected, path, sizeof path);
        SaveSlotHeader h;
        if (save_ReadSlotHeader(path, &h) == 0 && h.mission[0])
            str_Copy(MissionFileName, sizeof MissionFileName, h.mission);
        SaveSlotSelected = -1;
    }
    GameLoopValues.timeLimit = -1;
    ChannelStep();
    // 21
    if (!full) {
        if (mission_CheckFile(MissionFileName, MissionFromDisk) != 1)
            sys_ProgramError("Unable to load mission file!");
        SetWind(game_WindMode());
        polytrn_ResetState();
        LoadingString("STRLTEXT3", 20);
        if (!LoadObjects()) sys_ProgramError("Error while loading mission file!");
    } else if (NetGame && !LocalServer) {
        LoadingString("STRLTEXT2", 5);
        if (!JoinGoesOn(client_JoinMission())) return;
        LoadTerrain();
        LoadingString("STRLTEXT3", 20);
        if (!JoinGoesOn(client_JoinObjects())) return;
        weather_SetWind(MissionWind.direction, MissionWind.speed);
        FreeMissionStringTable();
        MissionStringTable();
    } else {
        if (!NetGame && !MissionRestartFlag)
            server_SetHostPlayer(ProfileSettings.playerName, ProfileSettings.faceNumber,
                ProfileSettings.gender, CurrentProfile ? CurrentProfile->characterType : 0);
        LoadingString("STRLTEXT1", 5);
        FreeMissionStringTable();
        MissionStringTable();
        if (mission_CheckFile(MissionFileName, MissionFromDisk) != 1) {
            char msg[128];
            str_Format(msg, sizeof msg, "Unable to load mission file \"%s\"!", MissionFileName);
            sys_ProgramError(msg);
        }
        ChannelStep();
        LoadTerrain();
        ChannelStep();
        SetWind(game_WindMode());
        LoadingString("STRLTEXT3", 20);
        if (!LoadObjects()) sys_ProgramError("Error while loading mission file!");
        if (NetGame && LocalServer && HostGame.gameType != 2 && HostGame.timeLimit > 0)
            GameLoopValues.timeLimit = HostGame.timeLimit * 3720; // minutes of 62 updates a second
        ChannelStep();
    }
    // 22
    {
        MissionHeader h = {};
        mission_ParseHeader(mission_HeaderBytes(), &h);
        ghw_LogFormat("Mission:\"%s\" - \"%s\" - \"%s\" - \"%s\"\n", MissionFileName, h.name, h.terrain,
            text_MissionString("info", "title"));
    }
    // 23-24: AI nodes, terrain flags
    LoadingString("STRLTEXT4", 26);
    ainode_Reset();
    LoadingString("STRLTEXT4", 27);
    ainode_LoadForMission();
    LoadingString("STRLTEXT4", 28);
    ainode_MissionStart();
    LoadingString("STRLTEXT4", 29);
    ApplyHeaderEnvironment();
    ServerAndClient();
    // 25-27
    if (full) {
        LoadingString("STRLTEXT4", 30);
        gpm_Reset(ShaderMask());
    }
    // The model textures' size follows the texture setting (0 high, 1 half,
    // 2 quarter); the level of detail follows the object detail as each frame
    // draws.
    gpm_SetModelTextureDetail(GameSettings.texture_res);
    anim_Init();
    if (full) {
        LoadingString(nullptr, 31);
        snd_LoadMissionSounds("kvqgame.lwf", "ckvqnew.lwf");
        ammo_LoadDefs("ammo.def", DEFKEY_AMMO);
        LoadingString(nullptr, 34);
        wpn_ResetTable();
        wpn_LoadDefs("weapon.def", DEFKEY_WEAPON);
    } else {
        // The table is kept in place: its animated objects start over.
        wpn_ResetAnimObjects();
    }
    // 28-29
    game_PrepareMissionObjects(full);
    if (full) {
        LoadingString(nullptr, 32);
        if (EscapeAborts()) return;
        item_ResolveSounds();
    }
    // 30-32
    music_Start("GAMEMUS.SBF", "GAMEMUS.BIN", "kvqmusic");
    music_SetVolume(GameSettings.music_volume);
    for (int32_t v = 1; v <= 12; v++)
        music_SetVar(v, v == 1 ? GameSettings.music_volume : v == 7 ? 100 : 0);
    if (full) {
        LoadingString(nullptr, 33);
        LoadingString(nullptr, 35);
    }
    ai_ResetTeams();
    aiveh_ResetAll();
    transport_Reset();
    if (full) LoadingString(nullptr, 36);
    world_BindItemDefs();
    if (full) LoadingString(nullptr, 37);
    sys_ErrLogF("Weapon Table CRC: %x", wpn_TableCrc());
    if (powerup_LoadDefs("powerup.def", DEFKEY_POWERUP) != 0) sys_ErrLog("Unable to load powerup.def");
    if (full) {
        // The weapons' and rounds' sounds are loaded now, not at the first
        // shot; then the weapons' model points and drop tables.
        wpn_MissionFinish();
        ammo_PreloadSounds();
    }
    if (full) {
        LoadingString(nullptr, 38);
        LoadingString(nullptr, 39);
    }
    sky_LoadModels();
    round_ClearAll();
    fx_ResetDownwash();
    hud_LoadDefs();
    farp_LoadLayout("farppos.def", DEFKEY_FARPPOS);
    wingman_Init(); // the squad menu: closed, its texts and place
    wake_Reset();
    snd_ResetTables();
    ammo_FindKillZones(); // the weapons' kill zones
    viewfx_Init();
    snap_CreateTarget();
    // 33-36
    if (full) LoadingString("STRLTEXT6", 40);
    scar_InitMemory();
    game_NameGoalObjects();
    game_IndexBuildingParts();
    ServerAndClient();
    if (full) {
        ServerAndClient();
        LoadingString("STRLTEXT8", 45);
        SetHudColours();
    }
    if (LocalServer) server_ResetFrameCounters();
    alarm_ClearAll();
    world_ClearAlarms();
    alarm_ResetCount();
    ServerAndClient();
    if (full) {
        if (EscapeAborts()) return;
        LoadingString("STRLTEXT9", 50);
        fastmemmanager* heap = mem_MainHeap();
        if (heap && heap->arenaSize - (uint32_t)heap->usedBytes < MISSION_MIN_FREE_HEAP)
            sys_AddLoadError(
                LOADERR_TOO_MUCH, "Mission is too large", "Remove some object types and re-export");
        game_FreeLoadingScreen();
    }
    // 37: render set-up
    if (dedicated) {
        gpm_SetShadows(0);
    } else {
        gpm_SetShadows(1);
        tex_CreateEnvCubes();
        LoadingString(nullptr, 52);
        polytrn_InitTargets();
        LoadingString(nullptr, 53);
        LoadingString(nullptr, 54);
        LoadingString(nullptr, 54);
        LoadingString(nullptr, 55);
        cine_Load();
        LoadingString(nullptr, 56);
        viewfx_CreateTargets();
        model_FaceCreateTargets();
        LoadingString(nullptr, 57);
        // The object shadows' textures, buffers and targets come with the
        // terrain's (polytrn_InitTargets above, polytrn_InitBuffers below).
        LoadingString(nullptr, 58);
        LoadingString(nullptr, 60);
        ServerAndClient();
        polytrn_InitBuffers();
        LoadingString(nullptr, 62);
        LoadingString(nullptr, 63);
        water_CreateTarget();
        water_PoolInit();
        LoadingString(nullptr, 63);
        gpm_CreateBuffers();
        LoadingString(nullptr, 64);
        part_RestoreDevice();
        LoadingString(nullptr, 66);
        scar_CreatePools();
        LoadingString(nullptr, 68);
        wake_LoadTextures();
    }
    // 38
    game_BuildLoadingScreen();
    ghw_SetDeviceLossHooks(fx_ReleaseDeviceObjects, fx_RestoreDeviceObjects);
    LoadingString(nullptr, 70);
    ServerAndClient();
    if (EscapeAborts()) return;
    // 39
    if (!dedicated) {
        wake_Init();
        tex_CreateSystemTextures();
        LoadingString(nullptr, 72);
        for (int32_t part = 0; part < 5; part++) {
            polytrn_InitPart(part);
            LoadingString(nullptr, 73 + part);
        }
        water_Init();
        LoadingString(nullptr, 78);
        sky_CreateShaders();
        LoadingString(nullptr, 78);
        gpm_FinishLoading();
        LoadingString(nullptr, 79);
        part_ResolveAndBuildPages();
        LoadingString(nullptr, 80);
        scar_LoadTextures();
        LoadingString(nullptr, 82);
        hud_LoadTextures();
        LoadingString(nullptr, 84);
        farp_LoadPieces();
        LoadingString(nullptr, 85);
        viewfx_CreateMaterials();
        LoadingString(nullptr, 86);
        LoadingString(nullptr, 87);
        client_LoadNetIcon();
        LoadingString(nullptr, 88);
    } else {
        polytrn_InitPart(0);
        LoadingString(nullptr, 73);
        gpm_FinishLoading();
        LoadingString(nullptr, 79);
    }
    // 40
    game_LoadHudFonts(Screen.width);
    LoadingString(nullptr, 90);
    hud_BuildBoxStyle(hud_AddBoxStyle("stdbox"), "border.tga", "boxtile.tga", "monogram.tga");
    if (!gmat_IsLive(MissionPlainMaterial)) MissionPlainMaterial = gmat_Create(nullptr, 0x600221);
    ServerAndClient();
    // 41: load errors end the mission here
    if (sys_LoadErrorCount() > 0) {
        game_ShowLoadErrors();
        MissionEndCode = 1;
        LoadErrorEnding = 1;
        game_PushState(&PostMenuState);
        return;
    }
    // 42-43
    if (ServerHasPlayer) {
        // The host's own client enters like any player's; a game played
        // alone keeps the body and weapons the mission gave it.
        if (NetGame) client_SendEnterReport(MissionFileName);
        client_SendStep();
    }
    if (full) LoadingString(nullptr, 95);
    // 44
    MissionEndCode = 0;
    DebugFlags = 0; // the string-marker mode ends with every mission start
    OverlayWindowShown = 0;
    OverlayRoundFlag = 0;
    RoundSinglePlayer = NetGame ? 0 : 1;
    if (LocalServer) {
        event_RunStartPass();
        world_CountTeams();
        server_StartMission();
        server_CountMissionPeople();
        // From now on the players' fired rounds are taken.
        server_SetGameState(SERVER_GAME_RUNNING);
    }
    // 45
    score_BuildMatchInfo(&MissionMatch);
    if (LocalServer && NetGame) server_SendMatchInfo(nullptr);
    GameLoopValues.updateCounter = 0;
    client_ClearStats();
    // The command input starts before the local player is set up; not
    // earlier: it empties the key events, and loading still reads Escape.
    cmd_StartInput();
    FillPlayerStart();
    player_initPlayer();
    DebugFlags &= ~0x80;
    DebugFlags2 &= ~0x3E;
    ovr_Reset();
    if (LocalPlayer.body) mission_ResetCamera();
    // A recording starts with the world and the player set up, and with
    // empty queues.
    if (RecordSwitches.record) rec_StartRecording();
    cmd_ResetQueues();
    rec_ShowPlaybackNotice();
    // A body still asleep here waits for its spawn: on a machine without the
    // server that is the server's spawn message; the host's server spawned
    // its own player already (server_StartMission), and alone nobody else
    // wakes it.
    const bool waitsForSpawn
        = LocalPlayer.body && (LocalPlayer.body->flags & DCB_INACTIVE) && NetGame && !LocalServer;
    if (LocalPlayer.body) LocalPlayer.body->flags &= ~(uint32_t)(DCB_INDOORS | DCB_INACTIVE);
    world_RebuildNearLists();
    if (waitsForSpawn) LocalPlayer.body->flags |= DCB_INACTIVE;
    if (NetGame) ClientLocalObject = scobj_OwnBody();
    env_ApplyFileValues();
    wac_Load();
    polytrn_StartMission();
    mission_StartHook();
    game_AttachObjectLights();
    if (full) LoadingString(nullptr, 100);
    // 47-55
    if (full && LoadingWaitForKey && !NetGame) game_ContinuePrompt();
    input_SetMouseCallback(player_MouseCallback);
    mission_StartCinematic(full ? 0 : 1);
    game_AttachObjectEffects();
    powerup_SetupAll();
    farp_Init(); // the pads, for the player's body and vehicles as for the helicopter
    world_BuildSpawnPoints();
    ainode_ResetOccupancy();
    if (full) render_InitBuildingLists();
    GameFrame.firstFrame = 1; // the next frame asks the main loop for a time resync

    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        Dcb* o = &MItems[i];
        if (o->move_fn && o->move_fn != move_Empty) o->move_fn(o);
    }
    {
        MissionHeader h = {};
        mission_ParseHeader(mission_HeaderBytes(), &h);
        uint8_t saves = h.saves < 1 ? 1 : h.saves > 9 ? 9 : h.saves;
        SavesAllowed = SavesLeft = saves;
        save_SetGameTime(0); // a load below carries the save's on
    }
    game_SetGoalSide();
    // The server's load message answers this start in a network round;
    // alone, the load runs here as that message's handler runs it: a failed
    // load restarts the mission once more without it.
    if (SaveLoadPending && !NetGame) client_LoadPendingGame();
    save_ReportResult();
}

void Qendar_Clear()
{
    ffb_StopAll();
    // The match information of the game that ends: the host's, and what a
    // client was sent (the next game's comes when the player enters it).
    match_Clear(&MissionMatch);
    match_Clear(&ClientMatchInfo);
    ghw_Log("Qendar_Clear\n");
    if (LocalServer) server_SetGameState(SERVER_GAME_NONE);
    if (game_GetPendingState() == &PostMenuState && !LoadErrorEnding) game_ShowReloadPicture();
    rec_CloseRecording();
    rec_ClosePlayback();
    ChannelStep();
    powerup_FreeDefs();
    farp_FreePieces();
    ammo_FreeDefs();
    MissionRestartFlag = MissionEndCode == 8 ? 1 : 0;
    // A restart carries the player's weapons, clips and reserves into the
    // next start; any other end lets the next start build them anew.
    player_EndMission(MissionEndCode);
    snd_StopMissionSounds();
    // Effects muted at game over get their level back with the mission's end.
    snd_UnmuteSfx();
    music_Close();
    audio_StopAll();
    snd_FreeVoiceBanks();
    if (!(NetGame && LocalServer && !ServerHasPlayer)) {
        client_FreeNetIcon();
        model_FaceClear();
        viewfx_ReleaseTargets();
        snap_DestroyTarget();
        wake_ReleaseTextures();
        hud_FreeTextures();
        hud_ForgetHandles();
        part_ReleaseDevice();
        gpm_ReleaseTextures();
        water_Release();
        polytrn_ClearTextures();
        wake_Release();
        scar_ReleasePools();
        part_ReleasePages();
        gpm_ReleaseBuffers();
        water_PoolFree();
        polytrn_ClearBuffers();
        viewfx_ReleaseMaterials();
        cine_FreeTargets();
        water_ReleaseTarget();
        polytrn_ClearTargets();
    }
    weather_Clear();
    game_EndRound();
    game_FreeHudFonts();
    gpm_Exit();
    mission_ClearCinematic();
    polytrn_ClearData();
    wac_Free();
    game_FreeLoadingScreen();
    scar_ClearMemory();
    sky_ForgetModels();
    hud_FreeBoxStyles();
    tex_DestroyEnvCubes();
    ainode_Shutdown();
    ainode_MissionEnd();
    // Effects end first: their end callbacks write into the objects' slots.
    part_KillAllEffects();
    if (OItems) world_Clear();
    objw_Reset(); // the weapon words kept beside the objects go with them
    mount_Reset(); // no link sweep runs into the new mission
    objstate_ClearHeights();
    item_ForgetModels();
    Ghw.DestroyAllObjects();
    MissionPlainMaterial = nullptr; // went with the graphics objects
    anim_Shutdown();
    input_SetMouseCallback(nullptr);
    ClipCursor(nullptr);
    ghw_SetDeviceLossHooks(nullptr, nullptr);
}
