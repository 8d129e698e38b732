// Start-up and shutdown with the starter data the build makes: the game
// reaches its main loop with no box and no load error, missing archives and
// tables take their early-error paths, shutdown runs its steps in order.
// Each test runs in a fresh folder holding copies of the built data; the
// graphics device is the recording one unless a test says otherwise.
#include "game/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "game/display.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "game/qendar.h"
#include "gfx/ghw.h"
#include "hud/hud.h"
#include "mission/event.h"
#include "mp/server.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/sysinfo/sysinfo.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/charattr.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "soldiers/anim.h"
#include "weapons/ctrltype.h"
#include "world/classtag.h"
#include "weapons/loadout.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuildDir = std::string(KVQ_TOOLS_DIR) + "/..";
const char* const kDataFiles[] = { "localres.pff", "resource.pff", "earlyerr.txt" };

// What a run of game_Main left behind.
struct GameRun
{
    std::vector<std::string> steps;
    int frames = 0;
    int quitAfter = 3; // frames of the main menu before the user leaves
    FrontendHook clear = nullptr; // the display's frame hook, wrapped by the test
    bool mainWindow = false; // the starter menus' main window was loaded on the last frame
};
GameRun* R;

// A frame of the main menu. Over the Startup screen's background mission
// the mission's frame draws the menus (GameFrameDoneHook); else the
// display's own frame does (the clear hook, which the test wraps).
void MenuFrame()
{
    R->frames++;
    R->mainWindow = menu_FindWindow("MAIN") != nullptr;
    if (R->frames >= R->quitAfter) frontend_RequestQuit();
}

void CountFrame()
{
    if (R->clear) R->clear();
    MenuFrame();
}

void Record(const char* step)
{
    R->steps.push_back(step);
    // The display's hook is set by now; frames go through the test's counter.
    if (strcmp(step, "main: main loop") == 0) {
        R->clear = frontend_ClearScreenHook;
        frontend_ClearScreenHook = CountFrame;
        GameFrameDoneHook = MenuFrame;
    }
}

// The steps of one stage ("init: ", "shutdown: ", "main: ") in order.
std::vector<std::string> Stage(const GameRun& run, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& s : run.steps)
        if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s.substr(prefix.size()));
    return out;
}

bool Has(const GameRun& run, const char* step)
{
    for (const std::string& s : run.steps)
        if (s == step) return true;
    return false;
}

class StartupTest : public ::testing::Test
{
protected:
    GameRun run;
    fs::path home;
    std::string dir;

    void SetUp() override
    {
        home = fs::current_path();
        const std::string missing = test_EnterBuiltDataDir({ kDataFiles[0], kDataFiles[1], kDataFiles[2] });
        ASSERT_EQ(missing, "") << "is missing: build the kvq_data target first";
        dir = fs::current_path().string();
        plat_TestReset();
        ASSERT_EQ(plat_HasDisplay(), 0) << "boxes are only recorded without a display";
        plat_UseTestClock(1);
        plat_SetTestClock(10000);
        d3dtest_SetBackend(D3DBACKEND_RECORD);
        R = &run;
        game_SetStartupTrace(Record);
    }

    void TearDown() override
    {
        game_SetStartupTrace(nullptr);
        R = nullptr;
        frontend_ClearScreenHook = nullptr;
        GameFrameDoneHook = nullptr;
        // A closed window leaves the end code for the program's exit; the
        // next run in this process starts as a fresh program would.
        MissionEndCode = 0;
        item_FreeDefs();
        // The Startup screen's background mission leaves its event tables,
        // as every mission does, to the next mission's load; the release
        // below would leave them dangling for the next run's.
        event_Clear();
        GameErrTable = GameTextTable = KeyHelpTable = nullptr;
        sys_ClearLoadErrors();
        mem_ReleaseAll();
        d3dtest_SetProfile(nullptr);
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
        sys_SetMessageHook(nullptr);
        sys_StopTimer();
        plat_TestReset();
        fs::current_path(home);
        plat_ForgetFileIndex();
    }

    // What WinMain does before game_Main: settings, command line, window.
    void Boot(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        plat_Init((int)argv.size(), argv.data());
        sys_InitSettings(plat_Instance());
        ASSERT_EQ(sys_ParseCommandLine(), 1);
        ASSERT_NE(RegisterClassA(&SysSettings.windowClass), 0);
        ASSERT_EQ(sys_CreateMainWindow(plat_Instance(), SW_SHOWNORMAL), 1);
        input_InitMouse();
    }

    void GameMain(const char* commandLine = "kvq /w")
    {
        std::string line = commandLine;
        game_Main(line.data());
    }
};

TEST_F(StartupTest, StarterDataReachesTheMainLoopWithNoBoxAndNoLoadError)
{
    Boot({ "kvq", "/w" });
    GameMain();

    EXPECT_TRUE(Has(run, "init: ready"));
    EXPECT_TRUE(Has(run, "main: main loop"));
    EXPECT_GE(run.frames, run.quitAfter);
    for (int i = 0; i < plat_TestMessageBoxCount(); i++)
        ADD_FAILURE() << "box [" << plat_TestMessageBoxes()[i].caption << "] " << plat_TestMessageBoxes()[i].text;
    EXPECT_EQ(sys_LoadErrorCount(), 0);

    // The string tables and what start-up read through them.
    EXPECT_NE(GameErrTable, nullptr);
    EXPECT_NE(GameTextTable, nullptr);
    EXPECT_NE(KeyHelpTable, nullptr);
    EXPECT_STREQ(ServerTeamNames[0], "Red Team");
    EXPECT_STREQ(ServerTeamNames[69], "Team 70");
    ASSERT_GE(ItemDefCount, 5);
    int32_t rifleman = item_IndexById(1001);
    EXPECT_STREQ(ItemDefs[rifleman].name, "Rifleman"); // display name from the game texts
    EXPECT_EQ(ItemDefs[rifleman].hp, 100);
    EXPECT_EQ(ItemDefs[rifleman].armor[1], 12); // "hparmdta.csv" replaced the 10 of "items.def"
    EXPECT_EQ(item_IndexByName("Bunker"), item_IndexById(4001));
    ASSERT_GE(LoadoutRowCount, 4);
    EXPECT_STREQ(LoadoutRows[0].name, "null");
    int32_t carbine = loadout_FindRow("WPN_CARBINE");
    ASSERT_GT(carbine, 0);
    EXPECT_EQ(LoadoutRows[carbine].weapon_class, LOADOUT_PRIMARY);
    EXPECT_EQ(LoadoutRows[carbine].loadout_subclasses, 1);
    EXPECT_STREQ(LoadoutRows[carbine].loadout_menu_textid, "Carbine");
    ASSERT_NE(charattr_Row(6), nullptr);
    EXPECT_EQ(charattr_Row(6)->attributes, CHARATTR_MEDIC);
    EXPECT_EQ(AdapterCount, 1);

    // The display mode and the window.
    EXPECT_EQ(SysSettings.windowed, 1);
    EXPECT_EQ(SysSettings.displayWidth, 640);
    EXPECT_EQ(SysSettings.displayHeight, 480);
    EXPECT_EQ(SysSettings.noScreenSaver, 1);
    EXPECT_EQ(OverlayLayout[1], 480);

    // Shutdown: hooks and graphics gone, the configuration written.
    EXPECT_EQ(SysSettings.closeHook, nullptr);
    EXPECT_EQ(frontend_ClearScreenHook, nullptr);
    EXPECT_EQ(ghw_IsInitialised(), 0);
    EXPECT_NE(test_ReadFile("kvq.cfg").find("\nversion          = 8\n"), std::string::npos);
    EXPECT_EQ(file_GetArchiveSlot(0), nullptr);
    EXPECT_EQ(LocalResArchive, nullptr);
}

// Lines of a data source that start with the word (after blanks).
int CountLines(const std::string& path, const std::string& word)
{
    std::string text = test_ReadFile(path), line;
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        line = text.substr(pos, end - pos);
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, word.size() + 1, word + " ") == 0) count++;
        pos = end + 1;
    }
    return count;
}

TEST_F(StartupTest, EveryStarterItemAndWeaponIsReadAndNamesKnownTags)
{
    Boot({ "kvq", "/w" });
    GameMain();
    const std::string data = KVQ_DATA_DIR;
    EXPECT_EQ(ItemDefCount, CountLines(data + "/defs/items.txt", "begin"));
    for (int32_t i = 0; i < ItemDefCount; i++) {
        const ItemDef& d = ItemDefs[i];
        EXPECT_TRUE(item_IsClassTag(d.ai_function[0] ? d.ai_function : "null")) << d.name;
        EXPECT_TRUE(item_IsMoveTag(d.move_function[0] ? d.move_function : "null")) << d.name;
        if (d.render_function[0]) {
            EXPECT_TRUE(anim_IsRenderTag(anim_PackTag(d.render_function))) << d.name;
        }
        if (d.input_function[0]) {
            EXPECT_TRUE(ctrltype_IsKnown(d.input_function)) << d.name;
        }
        EXPECT_NE(d.kind, 0) << d.name;
    }
    EXPECT_EQ(LoadoutRowCount, 1 + CountLines(data + "/defs/weapon.txt", "weapon"));
    // A variant row keeps only its name.
    int32_t carbine = loadout_FindRow("WPN_CARBINE");
    ASSERT_GT(carbine, 0);
    EXPECT_STREQ(LoadoutRows[carbine + 1].name, "WPN_CARBINE_SCOPED");
    EXPECT_EQ(LoadoutRows[carbine + 1].loadout_selectable, 0);
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++)
        EXPECT_NE(charattr_Row(n), nullptr) << n;
    EXPECT_EQ(charattr_Row(5)->attributes, CHARATTR_KNIFEBONUS | CHARATTR_SPREADBONUS);
    EXPECT_EQ(charattr_Row(5)->runModifier, 2);
    EXPECT_FLOAT_EQ(charattr_Row(7)->stealth, 0.3f);
}

TEST_F(StartupTest, StepsRunInTheirOrder)
{
    test_WriteFile("lstartup.htm", "old");
    Boot({ "kvq", "/w" });
    GameMain();

    const std::vector<std::string> main = { "score rules", "object pools", "report name", "character attributes",
        "main loop", "configuration file", "free object pools", "free score rules" };
    EXPECT_EQ(Stage(run, "main: "), main);
    const std::vector<std::string> init = { "main heap", "small heaps", "sine table", "keyboard and files",
        "directinput", "force feedback", "keyboard device", "pump", "server and client", "fixed orients",
        "asset drive", "asset code", "command table", "no screen saver", "archives", "folder mode", "string tables",
        "key tables", "load-out rows", "configuration", "memory check", "device list", "video test", "game types",
        "looping sounds", "item definitions", "hud fonts", "bind items", "team names", "hooks", "display mode",
        "cursor and audio", "ready" };
    EXPECT_EQ(Stage(run, "init: "), init);
    const std::vector<std::string> shutdown = { "close hook off", "weapon definitions", "sound", "particles",
        "force feedback and directinput", "graphics", "pump", "network", "ban list", "cursor and lstartup",
        "lock keys", "error log", "archives" };
    EXPECT_EQ(Stage(run, "shutdown: "), shutdown);
    // Shutdown comes after the configuration file and before the pools go.
    auto at = [&](const char* step) { return std::find(run.steps.begin(), run.steps.end(), step) - run.steps.begin(); };
    EXPECT_LT(at("main: configuration file"), at("shutdown: close hook off"));
    EXPECT_LT(at("shutdown: archives"), at("main: free object pools"));
    EXPECT_FALSE(test_FileExists("lstartup.htm"));
}

TEST_F(StartupTest, CloseHookEndsAMissionAndTheWindowEndsTheMenu)
{
    Boot({ "kvq", "/w" });
    static SysHook closeHook;
    closeHook = nullptr;
    MissionEndCode = 0;
    run.quitAfter = 1000000; // only closing the window ends this run
    game_SetStartupTrace([](const char* step) {
        Record(step);
        if (strcmp(step, "main: main loop") == 0) {
            closeHook = SysSettings.closeHook;
            PostMessageA(SysSettings.mainWindow, WM_CLOSE, 0, 0);
        }
    });
    GameMain();
    EXPECT_NE(closeHook, nullptr);
    EXPECT_EQ(MissionEndCode, 2);
    EXPECT_EQ(SysSettings.windowDestroyed, 1);
    EXPECT_LT(run.frames, 100);
    EXPECT_TRUE(Has(run, "shutdown: archives"));
}

TEST_F(StartupTest, AQuitWhileStartingEndsTheProgramBeforeTheMainMenu)
{
    plat_TestQuit(); // Ctrl-C before the window exists
    Boot({ "kvq", "/w" });
    run.quitAfter = 50; // a lost quit shows as a menu that runs on
    GameMain();
    // Start-up stops where it looks next; the program still shuts down whole.
    EXPECT_FALSE(Has(run, "init: device list"));
    EXPECT_FALSE(Has(run, "main: main loop"));
    EXPECT_EQ(run.frames, 0);
    EXPECT_TRUE(Has(run, "shutdown: archives"));
}

TEST_F(StartupTest, FolderSwitchReadsLooseFilesBeforeTheArchives)
{
    test_WriteFile("charattr.def", "[CHARACTER1]\r\nSTEALTH = 0.5\r\n");
    Boot({ "kvq", "/w", "/d" });
    GameMain("kvq /w /d");
    ASSERT_NE(charattr_Row(1), nullptr);
    EXPECT_FLOAT_EQ(charattr_Row(1)->stealth, 0.5f);
    EXPECT_EQ(charattr_Row(2), nullptr);
}

// A loose menu file that does not parse, read first under the folder switch:
// the player is told (a box and the error log) and the menus of the archives
// come up instead of a black window.
TEST_F(StartupTest, ALooseMenuFileThatDoesNotParseIsSaidAndTheArchivesMenusComeUp)
{
    test_WriteFile("kvqmenus.mnu", "WND Main {\nX = 1;\n}\n");
    Boot({ "kvq", "/w", "/d", "/l" });
    GameMain("kvq /w /d /l");
    ErrLogEnabled = 0;
    EXPECT_GE(run.frames, 3) << "the main menu ran";
    EXPECT_TRUE(run.mainWindow) << "the archives' menus were not loaded";
    const std::string said = "kvqmenus.mnu in the game's folder does not parse: the menus of the game's archives are "
                             "used instead.";
    bool boxed = false;
    for (int i = 0; i < plat_TestMessageBoxCount(); i++)
        boxed |= said == plat_TestMessageBoxes()[i].text;
    EXPECT_TRUE(boxed) << "no box said why";
    EXPECT_NE(test_ReadFile("_errlog.txt").find(said), std::string::npos) << test_ReadFile("_errlog.txt");
}

TEST_F(StartupTest, FolderSwitchReadsLooseItemDefinitionsBeforeItemsDef)
{
    test_WriteFile("loose.nsi", "begin LooseCrate\r\nid 109999\r\ntype object\r\nhp 33\r\nend\r\n"
                                "begin LooseRifleman\r\nid 101001\r\ntype person\r\nend\r\n");
    Boot({ "kvq", "/w", "/d" });
    GameMain("kvq /w /d");
    EXPECT_TRUE(Has(run, "main: main loop"));
    EXPECT_EQ(ItemDefCount, 2 + CountLines(std::string(KVQ_DATA_DIR) + "/defs/items.txt", "begin"));
    EXPECT_STREQ(ItemDefs[0].name, "LooseCrate");
    EXPECT_EQ(ItemDefs[0].hp, 33);
    EXPECT_EQ(ItemDefs[0].kind, ITEM_OBJECT);
    // The loose rifleman is found first: the game texts name it and
    // "hparmdta.csv" gives it its hit points.
    ASSERT_EQ(item_IndexById(1001), 1);
    EXPECT_STREQ(ItemDefs[1].name, "Rifleman");
    EXPECT_EQ(ItemDefs[1].hp, 100);
    EXPECT_NE(ItemDefs[1].event_handler, nullptr);
}

TEST_F(StartupTest, ArchivesAndCodesAreFoundThroughTheAssetDrive)
{
    // The asset drive names a folder holding "kvlro": the archive that is not
    // in the working folder is taken from there, and so is the asset code.
    test_WriteFile("assets.cd", ".\\junk after two characters");
    fs::create_directory("kvlro");
    fs::rename("resource.pff", "kvlro/resource.pff");
    test_WriteFile("kvlro/CC.BIN", "QZ-more");
    test_WriteFile("CC.BIN", std::string("\x01\x02\x03\x04\x78\x56\x34\x12", 8));
    Boot({ "kvq", "/w" });
    GameMain();
    EXPECT_STREQ(AssetDrive, ".\\");
    EXPECT_STREQ(AssetCode, "QZ");
    EXPECT_EQ(AssetCodeLocal, 0x12345678u);
    EXPECT_TRUE(Has(run, "main: main loop"));
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);

    char code[8] = "xxxxxxx";
    sys_ReadCcBin(code, 2); // room for one character and the terminator
    EXPECT_STREQ(code, "Q");
}

TEST_F(StartupTest, APipeInPlaceOfTheAssetFileIsNoAssetDrive)
{
    // Read with a blocking open, the pipe would hold start-up for good; the
    // alarm ends the test program should that happen.
    ASSERT_EQ(mkfifo("assets.cd", 0644), 0);
    ASSERT_EQ(mkfifo("CC.BIN", 0644), 0);
    plat_ForgetFileIndex();
    alarm(30);
    Boot({ "kvq", "/w" });
    GameMain();
    alarm(0);
    EXPECT_STREQ(AssetDrive, "");
    EXPECT_EQ(AssetCodeLocal, 0u);
    EXPECT_TRUE(Has(run, "main: main loop"));
}

TEST_F(StartupTest, ErrorLogSwitchWritesTheLog)
{
    Boot({ "kvq", "/w", "/l" });
    GameMain("kvq /w /l");
    ErrLogEnabled = 0;
    std::string log = test_ReadFile("_errlog.txt");
    // The memory report at shutdown, after the lines the load of the
    // Startup screen's background mission writes (its weapon table first).
    const size_t report = log.find("\nTotal Memory Used: ");
    ASSERT_NE(report, std::string::npos) << log;
    EXPECT_EQ(log.rfind("weapon.def: ", 0), 0u) << log;
    EXPECT_LT(log.find("\nWeapon Table CRC: "), report) << log;
}

// Temporary files of a save killed half way are gone once the game has
// started: in the working folder and in the player's (KVQ_HOME). A live
// writer's and files that only look alike stay.
TEST_F(StartupTest, StartRemovesTheTemporaryFilesOfKilledSaves)
{
    const std::string homeDir = dir + "/home";
    ASSERT_TRUE(fs::create_directory(homeDir));
    setenv("KVQ_HOME", (homeDir + "/").c_str(), 1);
    // Past the largest pid the system gives: no such process.
    const std::string dead = ".99999999-0.kvqtmp";
    const std::string live = "." + std::to_string(getpid()) + "-7.kvqtmp";
    for (const std::string& f : { homeDir + "/kvq.cfg" + dead, homeDir + "/kvqplr.sav" + live,
             dir + "/kvqrc000.rcf" + dead, dir + "/kvq.cfg.tmp" })
        ASSERT_TRUE(test_WriteFile(f, "left"));
    Boot({ "kvq", "/w" });
    GameMain();
    unsetenv("KVQ_HOME");
    EXPECT_FALSE(test_FileExists(homeDir + "/kvq.cfg" + dead));
    EXPECT_FALSE(test_FileExists(dir + "/kvqrc000.rcf" + dead));
    EXPECT_TRUE(test_FileExists(homeDir + "/kvqplr.sav" + live)) << "the game's own (live) writer's";
    EXPECT_TRUE(test_FileExists(dir + "/kvq.cfg.tmp")) << "not a temporary file of the writer";
    EXPECT_TRUE(test_FileExists(homeDir + "/kvq.cfg")) << "the settings were saved at the end";
}

TEST_F(StartupTest, AShortCodeFileGivesNoCode)
{
    test_WriteFile("CC.BIN", "1234567");
    Boot({ "kvq", "/w" });
    GameMain();
    EXPECT_EQ(AssetCodeLocal, 0u);
    EXPECT_STREQ(AssetCode, "");
    EXPECT_STREQ(AssetDrive, "");
}

TEST_F(StartupTest, LockKeysComeBackAtShutdown)
{
    input_SetLockKey(VK_CAPITAL, 1);
    input_SetLockKey(VK_NUMLOCK, 0);
    input_SetLockKey(VK_SCROLL, 1);
    Boot({ "kvq", "/w" });
    EXPECT_EQ(input_IsNumLockOn(), 1); // the command line turned it on
    GameMain();
    EXPECT_EQ(input_IsCapsLockOn(), 1);
    EXPECT_EQ(input_IsNumLockOn(), 0);
    EXPECT_EQ(input_IsScrollLockOn(), 1); // start-up switched it off, shutdown back on
}

TEST_F(StartupTest, WithoutGameErrShowsLineFourAndGoesOn)
{
    // localres.pff again, without its error table.
    std::string out = filestest_Dir("unpacked");
    ASSERT_EQ(filestest_RunTool("pfftool extract-all localres.pff " + out), 0);
    fs::remove(fs::path(out) / "GAMEERR.BIN");
    ASSERT_EQ(filestest_RunTool("pfftool pack " + out + " localres.pff"), 0);

    Boot({ "kvq", "/w" });
    GameMain();
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
    EXPECT_STREQ(box.caption, "");
    EXPECT_STREQ(box.text,
        "The table of error messages (gameerr.bin) could not be loaded. Error messages will be missing from now on.");
    EXPECT_NE(box.owner, nullptr);
    EXPECT_EQ(GameErrTable, nullptr);
    EXPECT_NE(GameTextTable, nullptr);
    EXPECT_TRUE(Has(run, "main: main loop"));
}

TEST_F(StartupTest, LowPageFileWarnsOnceAndGoesOn)
{
    // Available page file = available memory + free swap, in whole megabytes.
    struct Case
    {
        const char* meminfo;
        bool warns;
    };
    const Case cases[] = {
        { "MemTotal: 262144 kB\nMemAvailable: 102400 kB\nSwapTotal: 65536 kB\nSwapFree: 40959 kB\n", true },
        { "MemTotal: 262144 kB\nMemAvailable: 102400 kB\nSwapTotal: 65536 kB\nSwapFree: 40960 kB\n", false },
    };
    for (const Case& c : cases) {
        std::string path = (fs::path(dir) / "meminfo").string();
        ASSERT_TRUE(test_WriteFile(path, c.meminfo));
        plat_SetMemInfoPath(path.c_str());
        Boot({ "kvq", "/w" });
        GameMain();
        plat_SetMemInfoPath(nullptr);

        int warnings = 0;
        for (int i = 0; i < plat_TestMessageBoxCount(); i++) {
            const PlatTestMessageBox& box = plat_TestMessageBoxes()[i];
            if (strcmp(box.caption, STARTUP_LOW_MEMORY_CAPTION) != 0) continue;
            warnings++;
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_NE(strstr(box.text, "less than the minimum recommended size of 140Mb"), nullptr);
        }
        EXPECT_EQ(warnings, c.warns ? 1 : 0) << c.meminfo;
        EXPECT_TRUE(Has(run, "main: main loop"));
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, MainHeapFailureShowsLineTwoSkipsTheLoopAndStillShutsDown)
{
    Boot({ "kvq", "/w" });
    SysSettings.mainHeapSize = 0x80000000u; // more than a heap can hold
    GameMain();
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].text,
        "There is not enough memory to start Korax Corps. Close other programs and try again.");
    EXPECT_EQ(Stage(run, "init: "), std::vector<std::string> { "main heap" });
    EXPECT_FALSE(Has(run, "main: main loop"));
    EXPECT_FALSE(Has(run, "main: character attributes"));
    EXPECT_TRUE(Has(run, "shutdown: archives"));
}

TEST_F(StartupTest, OnTheOpenGLDeviceTheMenuClearsAndPresents)
{
    d3dtest_SetBackend(D3DBACKEND_GL);
    static uint32_t presents;
    presents = 0;
    run.quitAfter = 4;
    game_SetStartupTrace([](const char* step) {
        Record(step);
        if (strcmp(step, "shutdown: graphics") == 0 && ghw_GetDevice())
            presents = d3dtest_PresentCount(ghw_GetDevice());
    });
    Boot({ "kvq", "/w" });
    GameMain();
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);
    EXPECT_GE(presents, 4u);
}

// ---- the real program in a folder of its own --------------------------------------------

struct ChildResult
{
    int status = -1;
    std::string err;
};

ChildResult RunGame(const std::string& folder, const std::string& args)
{
    std::string kvq = fs::absolute(fs::path(kBuildDir) / "kvq").string();
    ChildResult r;
    if (!fs::exists(kvq)) {
        r.err = kvq + " is missing: build the kvq target first";
        return r;
    }
    // A run that hangs is ended (status 124) rather than holding the test.
    std::string cmd = "cd '" + folder + "' && SDL_VIDEODRIVER=offscreen KVQ_D3D=record timeout -s TERM 60 '" + kvq
        + "' " + args + " > out.txt 2> err.txt";
    int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.err = test_ReadFile(folder + "/err.txt");
    return r;
}

TEST_F(StartupTest, ProgramWithoutResourcePffShowsLineThreeAndExitsFatally)
{
    fs::remove("resource.pff");
    ChildResult r = RunGame(fs::current_path().string(), "/w");
    EXPECT_EQ(r.status, 255) << r.err; // exit(-1)
    EXPECT_NE(r.err.find("[] Korax Corps could not open its resource archives"), std::string::npos) << r.err;
    EXPECT_TRUE(test_FileExists("_audovr.txt")); // the fatal exit's heap dump
}

TEST_F(StartupTest, ProgramWithAPipeOrADeviceForADataFileTakesTheEarlyErrorPath)
{
    // Each in place of a data file, once: never a hang (the run's timeout
    // would show as status 124).
    struct Case
    {
        const char* file;
        bool fifo; // else a link to /dev/zero
        const char* told;
    };
    const Case cases[] = {
        { "resource.pff", true, "[] Korax Corps could not open its resource archives" },
        { "localres.pff", false, "[] Korax Corps could not open its resource archives" },
        { "earlyerr.txt", true, "[] Error: Unable to open EARLYERR.TXT in " },
        { "earlyerr.txt", false, "[] Error: Unable to open EARLYERR.TXT in " },
    };
    for (const Case& c : cases) {
        std::string folder = test_MakeTempDir((std::string("nonregular-") + c.file + (c.fifo ? "-fifo" : "-zero")).c_str());
        for (const char* name : kDataFiles)
            fs::copy_file(fs::path(kBuildDir) / name, fs::path(folder) / name);
        fs::remove(fs::path(folder) / c.file);
        if (c.fifo)
            ASSERT_EQ(mkfifo((fs::path(folder) / c.file).c_str(), 0644), 0);
        else
            fs::create_symlink("/dev/zero", fs::path(folder) / c.file);
        if (strcmp(c.file, "earlyerr.txt") == 0) fs::remove(fs::path(folder) / "resource.pff");
        ChildResult r = RunGame(folder, "/w");
        EXPECT_EQ(r.status, 255) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << c.file << ": " << r.err;
    }
}

TEST_F(StartupTest, ProgramStartedFromAnotherFolderNamesTheFolderItLookedIn)
{
    std::string elsewhere = fs::canonical(test_MakeTempDir("elsewhere")).string();
    ChildResult r = RunGame(elsewhere, "/w");
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("[] Error: Unable to open EARLYERR.TXT in " + elsewhere
                  + ". Korax Corps runs from its data folder (the one holding earlyerr.txt, localres.pff and"
                    " resource.pff): start it there."),
        std::string::npos)
        << r.err;
}

TEST_F(StartupTest, ProgramSaysWhyAnArchiveDirectoryDoesNotFitAndLogsIt)
{
    // 40000 one-byte directory records: a small file whose directory of
    // 40000 x 36 bytes is more than the 1 MB system heap.
    std::string huge(20 + 40000, '\0');
    const uint8_t head[20] = { 20, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x9C, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0 };
    memcpy(huge.data(), head, sizeof head);
    ASSERT_TRUE(test_WriteFile("resource.pff", huge));
    ChildResult r = RunGame(fs::current_path().string(), "/w /l");
    EXPECT_EQ(r.status, 255) << r.err;
    const char* why = "resource.pff is not opened: its directory of 40000 entries needs 1440000 bytes, more than the"
                      " system heap has free";
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[] Korax Corps could not open its resource archives"), std::string::npos) << r.err;
    EXPECT_NE(test_ReadFile("_errlog.txt").find(why), std::string::npos) << test_ReadFile("_errlog.txt");
}

TEST_F(StartupTest, ProgramWithHelpAfterOtherSwitchesEndsWithStatusZero)
{
    ChildResult r = RunGame(fs::current_path().string(), "/w /?");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Command Line Parameters] /d "), std::string::npos) << r.err;
    EXPECT_FALSE(test_FileExists("ghw.txt")); // no graphics, no window
}

} // namespace
