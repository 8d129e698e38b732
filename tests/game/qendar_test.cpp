// Mission start and teardown, and the "Game Loop" state: the order in which
// the game asks its subsystems for their parts, the loading progress values,
// the load-error screen, the end codes and the stand-in menu's mission choice.
#include "game/qendar.h"

#include "game/loadscreen.h"
#include "hud/hud.h"

#include <gtest/gtest.h>

#include "terrain/tilecache.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ainode.h"
#include "ai/transport.h"
#include "audio/audio_support.h"
#include "audio/sound.h"
#include "core/bytebuf.h"
#include "core/ffb.h"
#include "core/gamestate.h"
#include "core/hooks.h"
#include "core/input.h"
#include "core/loaderr.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/profile.h"
#include "game/hooks.h"
#include "hud/overlay.h"
#include "mission/dlg.h"
#include "mission/missionsound.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "mp/clstatus.h"
#include "mp/playerstats.h"
#include "mp/hostgame.h"
#include "mp/server.h"
#include "mp/serverstatus.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "render/face.h"
#include "render/lightsel.h"
#include "render/models/gpm.h"
#include "render/sky.h"
#include "soldiers/animmap.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/gamecmd.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "terrain/lod.h"
#include "terrain/particles/particle.h"
#include "terrain/polytrn.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/weather.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

int ActiveDrops()
{
    int n = 0;
    for (const WeatherDrop& d : WeatherDrops)
        n += d.active != 0;
    return n;
}

struct ErrLine
{
    int32_t x, y;
    uint32_t colour;
    std::string text;
};
std::vector<ErrLine> g_errLines;
std::vector<uint32_t> g_sleeps;

class QendarTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override
    {
        filestest_Setup();
        plat_UseTestClock(1);
        plat_SetTestClock(5000);
        dir = filestest_Dir("qendar");
        WriteMission(0);
        std::remove((dir + "/m.bin").c_str());
        str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/m.bms").c_str());
        MissionFromDisk = 1;
        worldtest_SetRole(0, 1, 1);
        MissionEndCode = 0;
        MissionRestartFlag = 0;
        StateStack = {};
        GameLoop = {};
        GameLoopValues = {};
        input_ClearKeyboard();
        client_Init(); // start-up does it before any mission
        sys_ClearLoadErrors();
        svclog_Clear();
        g_errLines.clear();
        g_sleeps.clear();
        static const LoadErrorScreen screen = {
            [](int32_t x, int32_t y, uint32_t c, const char* t) {
                g_errLines.push_back({ x, y, c, t });
            },
            [] {},
            [](uint32_t ms) { g_sleeps.push_back(ms); },
        };
        game_SetLoadErrorScreen(&screen);
    }
    // The fixture mission: a header naming the fixture terrain, and no
    // objects. The terrain names the three maps a definition must name and
    // has none of them: its height field is flat at 0.
    void WriteMission(uint8_t saves, uint32_t flags = 0)
    {
        MissionFileData data = {};
        MissionHeader h = {};
        h.version = 17;
        h.saves = saves;
        h.flags = flags;
        h.fog_level = 0x1230000;
        h.fog_color = 0x405060;
        h.precipitation = 2;
        str_Copy(h.name, sizeof h.name, "Fixture");
        ASSERT_TRUE(worldtest_FixtureTerrain(&h));
        mission_FormatHeader(&h, data.header);
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(mission_WriteBms(&b, &data), 0);
        ASSERT_TRUE(test_WriteFile(
            dir + "/m.bms", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        // Its navigation graph: two nodes linked both ways.
        AINode nodes[2] = {};
        nodes[0].linkCount = nodes[1].linkCount = 1;
        nodes[0].links[0] = 1;
        nodes[1].x = 4 * 65536;
        ByteBuffer ain;
        bytebuf_Init(&ain);
        ASSERT_EQ(ainfile_WriteNai2(&ain, nodes, 2, nullptr, 0), 0);
        ASSERT_TRUE(test_WriteFile(
            dir + "/m.ain", std::string((const char*)bytebuf_GetData(&ain), (size_t)bytebuf_GetSize(&ain))));
        bytebuf_Release(&ain);
    }
    void TearDown() override
    {
        snd_FreeVoiceBanks();
        HostGame = {};
        MissionOutcome = 0;
        game_SetLoadErrorScreen(nullptr);
        sys_ClearLoadErrors();
        worldtest_SetRole(0, 0, 0);
        MissionEndCode = 0;
        client_Shutdown();
        plat_TestReset();
    }
    static int Line(const char* text)
    {
        for (int i = 0; i < svclog_Count(); i++)
            if (strcmp(svclog_Line(i), text) == 0) return i;
        return -1;
    }
    static std::vector<int32_t> Progress()
    {
        return std::vector<int32_t>(
            LoadingScreen.progress, LoadingScreen.progress + LoadingScreen.progressCount);
    }
};

TEST_F(QendarTest, FullStartReportsEveryProgressValueInOrder)
{
    // A light and a dark group left over from the last mission.
    LightTable[0].flags = LIGHT_IN_USE;
    LightCount = 1;
    light_SetSwitch(1, 0);
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(LightCount, 0) << "the terrain's start resets the light table";
    EXPECT_EQ(LightTable[0].flags, 0u);
    EXPECT_EQ(LightSwitches[1], 0x10000);
    const std::vector<int32_t> expected = {
        1,
        2,
        3,
        4,
        5,
        10,
        25,
        20,
        26,
        27,
        28,
        29,
        30,
        31,
        34,
        32,
        33,
        35,
        36,
        37,
        38,
        39,
        40,
        45,
        50,
        52,
        53,
        54,
        54,
        55,
        56,
        57,
        58,
        60,
        62,
        63,
        63,
        64,
        66,
        68,
        70,
        72,
        73,
        74,
        75,
        76,
        77,
        78,
        78,
        79,
        80,
        82,
        84,
        85,
        86,
        87,
        88,
        90,
        95,
        100,
    };
    EXPECT_EQ(Progress(), expected);
    EXPECT_EQ(game_GetPendingState(), nullptr);
    EXPECT_EQ(MissionEndCode, 0);
    // Loaders in their order: particles before the mission file's table,
    // terrain before the AI nodes, weapons before the object preparation.
    EXPECT_EQ(ainode_Count(), 2) << "the mission's m.ain beside its m.bms";
    // The terrain's steps show by the services they call: the targets make
    // the tile cache's and the mission start lights the terrain; the load
    // opened the LOD stream over the grid.
    EXPECT_EQ(LodStream.levelCount, 5);
    const char* order[] = { "game_PrepareMissionObjects 1", "ai_ResetTeams", "game_LoadHudFonts",
        "server_StartMission" };
    int last = -1;
    for (const char* o : order) {
        int at = Line(o);
        EXPECT_GT(at, last) << o;
        last = at;
    }
}

TEST_F(QendarTest, InPlaceStartSkipsTheFullOnlySteps)
{
    audiotest_WriteMissionDialogs(dir + "/m"); // beside the mission, as its empty header dialog name asks
    // The texture setting sizes the model textures: 2 (low) is a quarter.
    GameSettings.texture_res = 2;
    // The last mission's roster (people of its world) and statistics go.
    ClientRoster.count = 3;
    ClientPlayerStats.present = 1;
    Qendar_Start(QENDAR_IN_PLACE);
    EXPECT_EQ(ClientRoster.count, 0);
    EXPECT_EQ(ClientPlayerStats.present, 0);
    EXPECT_EQ(gpm_TextureDetailFlags(), (uint32_t)GPM_TEX_QUARTER);
    GameSettings.texture_res = 0;
    // The render set-up's values come in place too; the full-only ones do not.
    const std::vector<int32_t> expected = { 1, 20, 26, 27, 28, 29, 52, 53, 54, 54, 55, 56, 57, 58, 60, 62, 63,
        63, 64, 66, 68, 70, 72, 73, 74, 75, 76, 77, 78, 78, 79, 80, 82, 84, 85, 86, 87, 88, 90 };
    EXPECT_EQ(Progress(), expected);
    EXPECT_EQ(DlgMgr.dialogCount, 0); // the voice banks and dialogs stay as they were
    EXPECT_GE(Line("game_PrepareMissionObjects 0"), 0);
}

TEST_F(QendarTest, FullStartLoadsTheMissionsDialogsAndClearFreesThem)
{
    audiotest_WriteMissionDialogs(dir + "/m");
    GameSettings.DialogueLevel = 192;
    Qendar_Start(QENDAR_FULL);
    ASSERT_EQ(DlgMgr.dialogCount, 1);
    EXPECT_EQ(DlgMgr.rate, 62);
    EXPECT_EQ(DlgMgr.lineCallback, snd_DialogLineCallback);
    EXPECT_EQ(std::string(DlgMgr.bank.fileName), dir + "/m.pwf");
    ASSERT_EQ(dlg_Play("dlg001"), 1);
    dlg_Tick(1);
    SoundEntry* hello = sndtrig_FindSound("hello", &DlgMgr.bank);
    ASSERT_NE(hello, nullptr);
    SoundObject* sound = hello->sound;
    AudioSlotInfo v;
    audio_GetSlotInfo(DLG_VOICE_SLOT, &v);
    EXPECT_NE(sound, nullptr);
    EXPECT_EQ(v.playing, sound);
    EXPECT_EQ(v.volume, 96); // 128 x 192 / 256
    Qendar_Clear();
    EXPECT_EQ(DlgMgr.dialogCount, 0);
    EXPECT_EQ(DlgMgr.bank.loaded, 0);
    audio_GetSlotInfo(DLG_VOICE_SLOT, &v);
    EXPECT_NE(v.playing, sound);
}

TEST_F(QendarTest, MissionStringTableFallsBackToTheSharedOne)
{
    char name[MISSION_FILE_NAME];
    game_MissionStringTableName(name, sizeof name);
    EXPECT_STREQ(name, "medmssn.bin");
    // The mission's own table is loaded and read by the mission lookups.
    const char source[] = "[info]\ntitle=Fixture Bay\n";
    ByteBuffer b;
    bytebuf_Init(&b);
    char err[128];
    ASSERT_EQ(text_CompileSource(source, sizeof source - 1, &b, err, sizeof err), 0) << err;
    ASSERT_TRUE(test_WriteFile(
        dir + "/m.bin", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    game_MissionStringTableName(name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/m.bin");
    Qendar_Start(QENDAR_FULL);
    EXPECT_STREQ(text_MissionString("info", "title"), "Fixture Bay");
    Qendar_Clear();
}

TEST_F(QendarTest, GeneratorsAreSeededAlike)
{
    RandomStateA = RandomStateB = RandomStateD = 7;
    Qendar_Start(QENDAR_FULL);
    int32_t a1 = math_Random(), b1 = math_Random2(), d1 = math_Random4();
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(math_Random(), a1);
    EXPECT_EQ(math_Random2(), b1);
    EXPECT_EQ(math_Random4(), d1);
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(RandomStateB, 0x5ADEADA5u);
    // Generator D is seeded 0x10101010 too, and the terrain's noise texture
    // draws from it during the start: its sequence, not its state, is what
    // the starts share (d1 above).
}

TEST_F(QendarTest, EscapeWhileLoadingLeavesToPostMenu)
{
    input_KeyDown(VK_ESCAPE, 0);
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(LoadingAbort, 1);
    EXPECT_EQ(MissionEndCode, 1);
    EXPECT_EQ(game_GetPendingState(), &PostMenuState);
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 32);
    EXPECT_EQ(Line("ai_ResetTeams"), -1);
}

// Escape in a wait for the server sets the abort flag; on a joining client the
// configuration wait that follows reads Escape too: the join has failed and
// loading leaves to "Post Menu" with end code 0 before the terrain loads.
TEST_F(QendarTest, AnAbortedWaitForTheServerEndsLoading)
{
    NetGame = 1;
    LocalServer = 0;
    const ClientWaitHooks saved = ClientWait;
    ClientWait.readKey = []() -> int32_t { return KEY_ESCAPE; };
    Qendar_Start(QENDAR_FULL);
    ClientWait = saved;
    NetGame = 0;
    LocalServer = 1;
    EXPECT_EQ(LoadingAbort, 1);
    EXPECT_EQ(MissionEndCode, 0);
    EXPECT_EQ(game_GetPendingState(), &PostMenuState);
    // The last step reached: "STRLTEXT2", the configuration wait.
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 5);
    // The terrain's step (progress 10, "STRLTEXT5") never came.
    for (int32_t i = 0; i < LoadingScreen.progressCount && i < 256; i++)
        EXPECT_NE(LoadingScreen.progress[i], 10) << i;
}

TEST_F(QendarTest, LoadErrorsAreShownOnceAndDoNotBlockTheNextStart)
{
    sys_AddLoadError(LOADERR_FILE, "a.tga", "");
    sys_AddLoadError(LOADERR_TOO_MUCH, "Mission is too large", "Remove some object types and re-export");
    Qendar_Start(QENDAR_FULL);
    ASSERT_EQ(g_errLines.size(), 2u);
    EXPECT_EQ(g_errLines[0].x, 64);
    EXPECT_EQ(g_errLines[0].y, 172);
    EXPECT_EQ(g_errLines[1].y, 196);
    EXPECT_EQ(g_errLines[1].colour, 0xFFFFFF7Fu);
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>(10, 500));
    EXPECT_EQ(MissionEndCode, 1);
    EXPECT_EQ(LoadErrorEnding, 1);
    EXPECT_EQ(game_GetPendingState(), &PostMenuState);
    // Teardown after the error screen shows no reload picture.
    Qendar_Clear();
    EXPECT_EQ(Line("game_ShowReloadPicture"), -1);

    game_PushState(nullptr);
    MissionEndCode = 0;
    g_errLines.clear();
    Qendar_Start(QENDAR_FULL);
    EXPECT_TRUE(g_errLines.empty());
    EXPECT_EQ(game_GetPendingState(), nullptr);
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 100);
}

TEST_F(QendarTest, NetworkHostCountsTheTimeLimitInUpdates)
{
    // minutes x 3720 updates on a host whose game type is not 2
    const struct
    {
        int32_t net, type, limit, expect;
    } cases[] = {
        { 1, 0, 5, 5 * 3720 },
        { 1, 2, 5, -1 },
        { 1, 0, 0, -1 },
        { 0, 0, 5, -1 },
    };
    for (const auto& c : cases) {
        NetGame = c.net;
        HostGame.gameType = c.type;
        HostGame.timeLimit = c.limit;
        Qendar_Start(QENDAR_FULL);
        EXPECT_EQ(GameLoopValues.timeLimit, c.expect) << c.net << " " << c.type << " " << c.limit;
    }
}

TEST_F(QendarTest, WindFollowsTheRoundsWindMode)
{
    math_InitSinTable(); // start-up's
    // From the east at speed 234: one unit a tick toward -x.
    MissionWind = { 90, 234 };
    PilotProfile pilot = {};
    CurrentProfile = &pilot;
    for (int mode : { QENDAR_FULL, QENDAR_IN_PLACE }) {
        pilot.spWind = 0;
        Qendar_Start(mode);
        EXPECT_EQ(WeatherWind.compass, 90) << mode;
        EXPECT_EQ(WeatherWind.speed, 234) << mode;
        EXPECT_EQ(WeatherWind.driftX, -65536) << mode;
        pilot.spWind = 1;
        Qendar_Start(mode);
        EXPECT_EQ(WeatherWind.speed, 0) << mode;
        EXPECT_EQ(WeatherWind.driftX, 0) << mode;
        pilot.spWind = 2;
        WeatherWind.compass = WeatherWind.speed = -1;
        Qendar_Start(mode);
        EXPECT_GE(WeatherWind.compass, 0) << mode;
        EXPECT_LT(WeatherWind.compass, 360) << mode;
        EXPECT_GE(WeatherWind.speed, 0) << mode;
        EXPECT_LT(WeatherWind.speed, 32) << mode;
    }
    CurrentProfile = nullptr;
    MissionWind = {};
}

TEST_F(QendarTest, HeaderFlagsGiveTheFogAndTheWeather)
{
    WriteMission(0, MISSION_FOG_LEVEL | MISSION_PRECIPITATION);
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(EnvSettings.fogDistanceFile, 0x1230000);
    EXPECT_NE(EnvSettings.fog.file, 0x405060u); // flag 4 clear: the environment's own
    EXPECT_EQ(WeatherKind, WEATHER_SNOW);
    WriteMission(0, MISSION_FOG_COLOUR);
    weather_SetKind(WEATHER_NONE);
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(EnvSettings.fog.file, 0x405060u);
    EXPECT_EQ(WeatherKind, WEATHER_NONE); // flag 8 clear: left as it was
}

TEST_F(QendarTest, TheTerrainLoadsWithTheHeadersWaterAndNightLights)
{
    WriteMission(0, MISSION_WATER_HEIGHT | MISSION_NIGHT_LIGHTS);
    Qendar_Start(QENDAR_FULL);
    EXPECT_STREQ(Terrain.def.colorMapFile, "c.tga");
    EXPECT_NE(Terrain.heightField, nullptr);
    EXPECT_EQ(Terrain.NightLightsFlag, (int32_t)MISSION_NIGHT_LIGHTS);
    EXPECT_EQ(polytrn_HeightAt(0, 0), 0); // no depth map: flat
    Qendar_Clear();
    EXPECT_EQ(Terrain.heightField, nullptr);
}

TEST_F(QendarTest, SavesAllowedAreClampedToOneToNine)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0); // the objects (and the header with them) are read into the pools
    const struct
    {
        uint8_t saves, expect;
    } cases[] = { { 0, 1 }, { 1, 1 }, { 5, 5 }, { 9, 9 }, { 12, 9 } };
    for (const auto& c : cases) {
        WriteMission(c.saves);
        Qendar_Start(QENDAR_FULL);
        EXPECT_EQ(SavesAllowed, c.expect) << (int)c.saves;
        EXPECT_EQ(SavesLeft, c.expect) << (int)c.saves;
        Qendar_Clear();
    }
    dcb_FreePools();
}

TEST_F(QendarTest, HudColoursTakeTheChosenEntry)
{
    GameSettings.hud_color_index = 4;
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(HudColours[0], 0xFFFFFFFFu);
    EXPECT_EQ(HudColours[9], 0xFF4040FFu);
    EXPECT_EQ(HudColours[11], 0xFFFFFF00u); // a copy of entry 4
    EXPECT_EQ(HudColours[12], 0x0000FF00u);
    EXPECT_EQ(HudColours[14], 0x1E093309u);
    GameSettings.hud_color_index = 0;
}

TEST_F(QendarTest, GoalSideComesFromTheFirstGoalObject)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    ItemDef goal = {}, plain = {};
    goal.attrib = ITEMA_GOAL;
    Dcb body = {};
    body.team = 2;
    LocalPlayer.body = &body;
    // A plain object first; the goal objects of DITEMS are searched before
    // those of MITEMS.
    DItems[0] = {};
    DItems[0].type_index = 1;
    DItems[0].def = &plain;
    DItems[1] = DItems[0];
    DItems[1].def = &goal;
    MItems[0] = DItems[1];
    DItemCount = 2;
    MItemCount = 1;
    const struct
    {
        int32_t type, ditemTeam, mitemTeam, ditems, expect;
    } cases[] = {
        { 6, 2, 3, 2, 1 }, // DITEMS' goal on the player's team
        { 6, 3, 2, 2, 2 }, // DITEMS' goal on the other team
        { 6, 3, 2, 1, 1 }, // no goal in DITEMS: MITEMS' goal, the player's team
        { 5, 2, 2, 2, 0 }, // other game types: 0
    };
    for (const auto& c : cases) {
        HostGame.gameType = c.type;
        DItems[1].team = (int16_t)c.ditemTeam;
        MItems[0].team = (int16_t)c.mitemTeam;
        DItemCount = c.ditems;
        GoalSide = -1;
        game_SetGoalSide();
        EXPECT_EQ(GoalSide, c.expect)
            << c.type << " " << c.ditemTeam << " " << c.mitemTeam << " " << c.ditems;
    }
    LocalPlayer.body = nullptr;
    dcb_FreePools();
}

TEST_F(QendarTest, ClearRemembersARestart)
{
    const struct
    {
        int32_t code;
        uint8_t flag;
    } cases[] = { { 8, 1 }, { 1, 0 }, { 4, 0 } };
    static SoundTrigger engine;
    static Dcb owner;
    for (const auto& c : cases) {
        svclog_Clear();
        owner.type_index = 1;
        SoundEmitters[0] = SoundEmitter { &engine, &owner, {}, {}, 0x10000, 0xFF00, 10, 0, 0x80, 0 };
        weather_SetWind(0, 100);
        MissionEndCode = c.code;
        Qendar_Clear();
        EXPECT_EQ(MissionRestartFlag, c.flag) << c.code;
        EXPECT_EQ(KeepWeapons, c.flag) << "only a restart carries the weapons over: " << c.code;
        EXPECT_EQ(SoundEmitters[0].trigger, nullptr) << "the emitters go with the mission";
        EXPECT_EQ(TileCache.entries[0].target, nullptr) << "the tile targets go with the mission";
        EXPECT_EQ(WeatherWind.speed, 0) << "the wind stops with the mission";
        for (const HudFont& f : HudFonts)
            EXPECT_EQ(f.font, nullptr) << c.code;
        EXPECT_EQ(ainode_Count(), 0) << "the navigation graph goes with the mission";
        EXPECT_EQ(AnimRegistry, nullptr) << c.code; // the animation maps went with the mission
    }
}

// ---- the "Game Loop" update ----------------------------------------------------------

TEST_F(QendarTest, MouseMovementIsSpreadOverThePass)
{
    AppActive = 1;
    SysSettings.active = 1;
    UpdatesThisPass = 3;
    // Three updates of one pass; the first polls a movement of 10.
    Mouse.dx = 10;
    GameLoopValues.prevX = 0;
    FirstUpdateOfPass = 1;
    LastStepOfPass = 0;
    GameLoopValues_t& g = GameLoopValues;
    game_MouseShares(10, 3, &g.shareX, &g.lastShareX);
    EXPECT_EQ(g.shareX, 13);
    EXPECT_EQ(g.lastShareX, 14);
    int32_t share, last;
    game_MouseShares(-10, 3, &share, &last); // toward zero
    EXPECT_EQ(share, -13);
    EXPECT_EQ(last, -14);
    FirstUpdateOfPass = 0;
    game_LoopUpdate();
    EXPECT_EQ(g.prevX, 13);
    LastStepOfPass = 1;
    game_LoopUpdate();
    EXPECT_EQ(g.prevX, 14);
    EXPECT_EQ(Mouse.dx, 13 + 14);
    SysSettings.active = 0;
}

TEST_F(QendarTest, UpdateRunsTheStepsInOrder)
{
    GameLoopValues.timeLimit = -1;
    Dcb body = {};
    body.place.x = 0x10000;
    body.place.y = 0x20000;
    body.place.z = 0x30000;
    LocalPlayer.body = &body;
    FollowCameraOn = 1;
    // The camera's step eases its focus a quarter of the way to the body.
    FollowCamState = FollowCam_t {};
    FollowCamState.target = &body;
    LastStepOfPass = 1;
    const int32_t counted = NetStatsUpdateCount;
    // Rain falls around the body: the first update spawns five drops.
    weather_Clear();
    weather_SetKind(WEATHER_RAIN);
    // The input pass runs between the update count and the sound timers: a
    // game command due at tick 1 is dispatched, and logs where it ran.
    cmd_ResetQueues();
    CmdHook.gameCommand = [](int32_t id, int32_t, int32_t, int32_t, int32_t) {
        svclog_Add("game command %d", id);
        return 1;
    };
    cmd_Queue(GCMD_ESCAPE, 1, 0, 0, 0);
    // The model controllers' step moves a face an eighth of the way to its
    // next expression.
    FaceInstances[0] = FaceInstance {};
    FaceInstances[0].object = &body;
    FaceInstances[0].current = 0;
    FaceInstances[0].next = 1;
    FaceInstances[0].pending = FaceInstances[0].defaultExpression = -1;
    FaceInstanceCount = 1;
    // A fade of 4 ticks: the update lowers it to 3, intensity 3/4.
    LightTable[0] = DynamicLight {};
    LightTable[0].flags = LIGHT_IN_USE;
    LightTable[0].type = LIGHT_FADE;
    LightTable[0].countdown = LightTable[0].duration = 4;
    LightCount = 1;
    // Force feedback's step runs too: a fired trigger decays by the one update.
    ffb_Init();
    ForceRequest.triggerF1 = 255;
    // The AI's step with the world takes an ended transport run out.
    TransportRuns[0] = TransportRun {};
    TransportRuns[0].state = TRST_ENDED;
    TransportRunCount = 1;
    EXPECT_EQ(game_LoopUpdate(), 0);
    EXPECT_EQ(TransportRunCount, 0);
    EXPECT_EQ(ForceRequest.triggerF1, 254);
    ffb_Shutdown();
    EXPECT_EQ(LightTable[0].countdown, 3);
    EXPECT_EQ(LightTable[0].intensity, 0.75f);
    light_ClearTable();
    CmdHook.gameCommand = nullptr;
    EXPECT_EQ(NetStatsUpdateCount, counted + 1);
    const char* order[] = { "client_NetPoll", "client_CountUpdate", "game command 21" };
    int last = -1;
    for (const char* o : order) {
        int at = Line(o);
        EXPECT_GT(at, last) << o;
        last = at;
    }
    EXPECT_EQ(GameLoopValues.updateCounter, 1);
    EXPECT_FLOAT_EQ(FaceInstances[0].blend, 0.125f);
    FaceInstances[0] = FaceInstance {};
    FaceInstanceCount = 0;
    EXPECT_EQ(FollowCamState.focus.x, (0x10000 + 4) >> 2);
    EXPECT_EQ(ActiveDrops(), 5);
    for (const WeatherDrop& d : WeatherDrops) {
        if (d.active) {
            EXPECT_EQ(d.z, 0x30000 + 0x100000) << "16 units above the body";
        }
    }
    // Paused: no dialogs, weapons or clock, but the world update still runs.
    // The AI's step, the transport runs, holds them as they are.
    svclog_Clear();
    GamePaused = 1;
    TransportRunCount = 1;
    game_LoopUpdate();
    EXPECT_EQ(GameLoopValues.updateCounter, 1);
    EXPECT_EQ(TransportRunCount, 1);
    TransportRunCount = 0;
    GamePaused = 0;
    // Without a body the weather stays where it is; without the follow camera
    // there is no camera step; outside the last step no positional sound (an
    // emitter whose trigger has no layers would be dropped by the step).
    static SoundTrigger engine;
    static Dcb owner;
    owner.type_index = 1;
    SoundEmitters[0] = SoundEmitter { &engine, &owner, {}, {}, 0x10000, 0xFF00, 10, 0, 0x80, 0 };
    svclog_Clear();
    weather_Clear();
    LocalPlayer.body = nullptr;
    FollowCameraOn = 0;
    LastStepOfPass = 0;
    game_LoopUpdate();
    EXPECT_EQ(ActiveDrops(), 0);
    weather_SetKind(WEATHER_NONE);
    FollowCamState.focus.x = 0;
    LocalPlayer.body = &body;
    game_LoopUpdate();
    EXPECT_EQ(FollowCamState.focus.x, 0);
    LocalPlayer.body = nullptr;
    FollowCamState = FollowCam_t {};
    EXPECT_EQ(SoundEmitters[0].trigger, &engine) << "outside the last step the emitters wait";
    SoundEmitters[0] = SoundEmitter {};
}

TEST_F(QendarTest, TimeLimitCountsDownOnlyOnAServerThatIsNotHeld)
{
    const struct
    {
        int32_t server, paused, cine, hold, expect;
    } cases[] = {
        { 1, 0, 0, 0, 9 },
        { 0, 0, 0, 0, 10 },
        { 1, 1, 0, 0, 10 },
        { 1, 0, 1, 0, 10 },
        { 1, 0, 0, 1, 10 },
    };
    for (const auto& c : cases) {
        GameLoopValues.timeLimit = 10;
        LocalServer = c.server;
        GamePaused = c.paused;
        CinePlaying = c.cine;
        ServerHold = c.hold;
        game_LoopUpdate();
        EXPECT_EQ(GameLoopValues.timeLimit, c.expect) << c.server << c.paused << c.cine << c.hold;
    }
    GamePaused = CinePlaying = ServerHold = 0;
}

TEST_F(QendarTest, EndCodesChooseRestartRoundOrPostMenu)
{
    struct Case
    {
        int32_t code, net, server;
        const AppState* pending;
        int32_t result;
    };
    const Case cases[] = {
        { 8, 0, 1, &GameLoopState, 1 },
        { 4, 1, 0, &GameLoopState, 1 },
        { 4, 1, 1, &PostMenuState, 1 },
        { 4, 0, 1, nullptr, 0 },
        { 2, 0, 1, &PostMenuState, 1 },
        { 0, 0, 1, nullptr, 0 },
    };
    for (const Case& c : cases) {
        StateStack = {};
        svclog_Clear();
        NetGame = c.net;
        LocalServer = c.server;
        MissionEndCode = c.code;
        EXPECT_EQ(game_LoopUpdate(), c.result) << c.code << c.net << c.server;
        EXPECT_EQ(game_GetPendingState(), c.pending) << c.code << c.net << c.server;
        if (c.code == 4 && !c.net) {
            EXPECT_GE(Line("game_PrepareMissionObjects 0"), 0); // rebuilt in place
            EXPECT_EQ(GameLoopValues.updatesSinceRound, 0);
        }
    }
}

TEST_F(QendarTest, RenderDrawsTheStatusScreenOnlyOnANetworkServer)
{
    // Machine roles: network game, server, its own player, status toggled.
    const struct
    {
        int32_t net, server, player, shown, status;
    } cases[] = {
        { 1, 1, 0, 0, 1 }, // dedicated host
        { 1, 1, 1, 1, 1 }, // playing host with the status display on
        { 1, 1, 1, 0, 0 }, // playing host
        { 0, 1, 1, 1, 0 }, // single player
        { 1, 0, 1, 1, 0 }, // client
    };
    for (const auto& c : cases) {
        svclog_Clear();
        NetGame = c.net;
        LocalServer = c.server;
        ServerHasPlayer = c.player;
        ServerStatusShown = c.shown;
        GameLoopValues.rendered = 0;
        const uint32_t calls = ServerStatusCalls;
        game_LoopRender();
        EXPECT_EQ(ServerStatusCalls - calls, c.status == 1 ? 1u : 0u)
            << c.net << c.server << c.player << c.shown;
        EXPECT_EQ(GameLoopValues.rendered, 1);
    }
    ServerStatusShown = 0;
}

TEST_F(QendarTest, NextRoundInPlaceRemembersTheDisplayAndTheWin)
{
    SysSettings.windowed = 1;
    GameSettings.displayMode = 7;
    ScoreWindowShown = 1;
    MissionOutcome = 1;
    // A dialog speaking when the round ends.
    audiotest_WriteMissionDialogs(dir + "/m");
    GameSettings.DialogueLevel = 192;
    snd_LoadVoiceBanks("kvqgame.lwf", "ckvqnew.lwf");
    ASSERT_EQ(dlg_Play("dlg001"), 1);
    dlg_Tick(1);
    ASSERT_NE(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
    MissionEndCode = 4;
    EXPECT_EQ(game_LoopUpdate(), 0);
    EXPECT_EQ(RoundDisplay.windowed, 1);
    EXPECT_EQ(RoundDisplay.displayMode, 7);
    EXPECT_EQ(ScoreWindowShown, 0);
    // The next round starts silent, with no dialog running, its clips
    // released and the dialog file kept.
    EXPECT_EQ(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
    EXPECT_EQ(DlgMgr.activeCount, 0);
    EXPECT_EQ(sndtrig_FindSound("hello", &DlgMgr.bank)->loaded, 0);
    EXPECT_EQ(DlgMgr.dialogCount, 1);
    EXPECT_EQ(MissionOutcome, 0); // the next round starts without the last one's result
    SysSettings.windowed = 0;
    GameSettings.displayMode = 0;
}

// ---- the stand-in menu's mission choice ------------------------------------------------

int g_frames, g_gameFrames, g_menuFramesAfter;
void CountFrames()
{
    // Quit a few frames into the mission, and Escape in the menu afterwards.
    ++g_frames;
    if (StateStack.current == &GameLoopState) {
        // Escape opens the quit prompt, its yes letter ends the mission.
        if (++g_gameFrames == 20) input_KeyDown(VK_ESCAPE, 0);
        if (g_gameFrames == 22) input_KeyDown('Y', 0);
    } else if (g_gameFrames && ++g_menuFramesAfter == 5) {
        input_KeyDown(VK_ESCAPE, 0);
    }
    // The game does not sleep: move the clock on by a frame's time.
    plat_SetTestClock(GetTickCount() + 16);
    if (g_frames > 5000) frontend_RequestQuit();
}

TEST_F(QendarTest, MissionSettingEntersTheGameLoopAndComesBack)
{
    setenv(MISSION_SETTING, MissionFileName, 1);
    FrontendMissionOffered = 0;
    g_frames = g_gameFrames = g_menuFramesAfter = 0;
    game_InstallHooks(); // the menu's mission offer reaches the game through them
    cmd_BuildTable(); // start-up's: Escape reaches the game command through its row
    frontend_ClearScreenHook = CountFrames;
    GameFrameDoneHook = CountFrames;
    game_RunStates(&MainMenuState);
    frontend_ClearScreenHook = nullptr;
    GameFrameDoneHook = nullptr;
    hooks_Reset();
    frontend_StartMissionHook = nullptr;
    unsetenv(MISSION_SETTING);
    // The mission loaded fully, ran, ended on Escape, and the menu came back
    // and was left on the second Escape.
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 100);
    EXPECT_GE(g_gameFrames, 20);
    EXPECT_LE(g_gameFrames, 30);
    EXPECT_GE(g_menuFramesAfter, 5);
    EXPECT_LT(g_frames, 200);
    EXPECT_EQ(MissionEndCode, 1);
    EXPECT_EQ(StateStack.current, nullptr);
    // The front end started the local server before the mission began.
    EXPECT_NE(ServerPlayerTable, nullptr);
    EXPECT_GE(Line("client_FreeMissionTables"), 0);
}

} // namespace
