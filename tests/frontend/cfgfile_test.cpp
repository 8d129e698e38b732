// "kvq.cfg": the written layout, reading back every key, the reading rules
// and clamps, the version rule, the file kept aside when it cannot be used,
// and a write interrupted at any point leaving the old or the new file whole.
#include "frontend/cfgfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "audio/sound.h"
#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/str.h"
#include "platform/files/files.h"
#include "support/killstep.h"
#include "support/testfs.h"
#include "weapons/loadout.h"

namespace {

// Takes settings through formatting, loading and writing, mostly by way of the global
// GameSettings. Formatted() turns the current settings into text without a file, LoadLines() puts
// a valid version line before a few lines and reads them back, and cfgfile_Write() and
// cfgfile_Load() work on kvq.cfg in a folder made for each test. As the settings are global, they
// are reset before each test. Tests that switch on the error log or fill the weapon rows undo that
// themselves.
class CfgFileTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_MakeHome();
        // Zeroed before the defaults go in, so a field the defaults might not cover cannot keep a
        // value from an earlier test.
        memset(&GameSettings, 0, sizeof GameSettings);
        // Must be set before cfgfile_SetDefaults(), which picks texture_res from it. 256 is above
        // the 192 limit and gives 0.
        CfgMemoryMb = 256;
        cfgfile_SetDefaults();
    }
    // The variable belongs to the whole process, so it would otherwise still name this test's
    // folder in the tests that follow.
    void TearDown() override { unsetenv("KVQ_HOME"); }

    std::string Path() const { return dir + "/kvq.cfg"; }

    // Gives the text that the current settings would be written as. It uses EXPECT because an
    // ASSERT can only stand in a function that returns void.
    std::string Formatted()
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        EXPECT_EQ(cfgfile_Format(&GameSettings, &b), 0);
        // The string is built from pointer and size, so the buffer needs no terminating zero, and
        // it is copied out before the buffer is released.
        std::string s((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        return s;
    }

    // Loads a file holding a valid version line and the given lines.
    int LoadLines(const std::string& lines)
    {
        // The version line is needed, since the loader refuses a file without it and the lines
        // under test would have no effect.
        EXPECT_TRUE(test_WriteFile(Path(), "version = 8\n" + lines));
        return cfgfile_LoadFrom(Path().c_str());
    }
};

TEST_F(CfgFileTest, DefaultFileHasItsHeadingsPaddingAndValueForms)
{
    // A search with rfind from position 0 can only match at the very start, so this checks the
    // first lines of the file.
    std::string text = Formatted();
    // The first heading is the first line; each section ends with an empty line.
    EXPECT_EQ(text.rfind("// DISPLAY\nwindowed         = 0\n", 0), 0u);
    // Each entry starts with a line break so that it matches a whole key and not the tail of a
    // longer one. Entries that run on into a heading also fix which key ends a section. Most keys
    // are padded to 17 characters before the "=", but some have a spacing of their own, such as
    // AltLock with 12 and play_exit_credits with 22.
    const char* lines[] = {
        "\nhw3d_deviceno    = 0\n",
        "\nhw3d_name        = \"\"\n",
        "\nhw3d_res1024x768 = 0\n", // 16 characters: padded to 17
        "\nhw3d_res1280x1024 = 0\n", // 17 characters: one blank
        "\ngamma            = 0.8\n",
        "\nNoSmoke          = 0\n\n// CONTROLS\ncrosshairs       = 1\n",
        "\npicinpic         = 0\n\n// MULTIPLAYER\nmp_eula_accepted = -1\n",
        "\nmpattrib         = 14854\n",
        "\ngame_name        = \"Untitled\"\n",
        "\ninternet_address = \"0.0.0.0\"\n",
        "\nhostrequireszephyrnetlogin = 0\n",
        "\noneshotonekill = 0\n",
        "\nfatbullets = 1\n",
        "\nzqisptype = 0\n",
        "\nlanmode = 4\n",
        "\ndirtyupstream = 1\n",
        "\ndirtyupstreampost = 1\n",
        "\nservermsg        = \"Welcome. Play fair: no team killing, no spawn camping. Good hunting!\"\n",
        "\nnumallowablefriendlykills = 3\n",
        "\nteamchange_time  = 15\n\n// MAP\nmap_infrared     = 1\n",
        "\nmap_AWAC         = 1\n\n// SYSTEM\nplayer_index     = 0\n",
        "\nplay_exit_credits     = -1\n",
        "\nmp_DroppedWeaponDisappear = 0\n",
        "\nAltLock     = 1\nAltLockType      = 1\n\n",
    };
    for (const char* l : lines)
        EXPECT_NE(text.find(l), std::string::npos) << l;
    EXPECT_EQ(text.substr(text.size() - 3), "1\n\n");
    // dual_cpu is a key the reading test below loads from a file, but it is not among the written
    // lines.
    EXPECT_EQ(text.find("dual_cpu"), std::string::npos);
}

TEST_F(CfgFileTest, WritingAndReadingBackKeepsEveryKey)
{
    // Give every written line a value other than its default that survives
    // the reading rules, then read the file and write it again.
    const std::map<std::string, std::string> fixed = { { "version", "8" }, { "game_res", "6" },
        { "hw3d_res1024x768", "1" }, { "hw3d_res640x480", "1" }, { "hw3d_res512x384", "0" },
        { "gamma", "1.3" }, { "terrain_detail", "2" }, { "object_detail", "1" }, { "texture_res", "2" },
        { "water_quality", "3" }, { "shadow_quality", "3" }, { "particle_density", "2" },
        { "antialias_mode", "4" }, { "bit_depth", "2" }, { "maxplayers", "33" }, { "startdelay", "2" },
        { "zqisptype", "7" }, { "lanmode", "2" }, { "player_index", "3" }, { "country", "\"NZL\"" } };
    std::istringstream in(Formatted());
    std::string line, changed;
    int n = 0;
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        // Empty lines and headings are copied as they are, so the final comparison covers the
        // layout too.
        if (line.empty() || line[0] == '/' || eq == std::string::npos) {
            changed += line + "\n";
            continue;
        }
        // The key ends at its first blank, while " = " may come later because of the padding.
        // Cutting at eq would leave blanks in the key and the lookup in fixed would miss.
        std::string key = line.substr(0, line.find(' '));
        // A running number makes the values differ, so two keys stored in each other's field would
        // show. The first key, windowed, gets 1000; a quoted second key would get "v2 text", as n
        // has moved on by then.
        std::string value = std::to_string(1000 + n++);
        if (line[eq + 3] == '"') value = "\"v" + std::to_string(n) + " text\"";
        // A resolution line counts only when it is 1, so a number like 1003 would come back as 0.
        // The lookup in fixed comes after this and sets two of them to 1.
        if (key.rfind("hw3d_res", 0) == 0) value = "0";
        if (fixed.count(key)) value = fixed.at(key);
        changed += line.substr(0, eq + 3) + value + "\n";
    }
    ASSERT_TRUE(test_WriteFile(Path(), changed));
    ASSERT_EQ(cfgfile_LoadFrom(Path().c_str()), 0);
    // Compares the complete text, so a key that is written but not read, or read into another
    // field, fails here.
    EXPECT_EQ(Formatted(), changed);
    EXPECT_EQ(GameSettings.player_index, 3);
    // The two resolutions set to 1 above, 640x480 and 1024x768, each give one bit: 2 + 8 = 0x0A.
    EXPECT_EQ(GameSettings.res_mask, 0x0Au);

    // And through the program's own write and load.
    ASSERT_EQ(cfgfile_Write(), 0);
    EXPECT_EQ(test_ReadFile(Path()), changed);
    // Puts the defaults back in memory, so the changed values can only return from the file.
    cfgfile_SetDefaults();
    cfgfile_Load();
    EXPECT_EQ(Formatted(), changed);
}

TEST_F(CfgFileTest, ReadingRulesAndClamps)
{
    // One file's lines, the name under which the result is looked up below, and the value it must
    // have. The name is that of the field, which can differ from the key: mp_flagreturntime fills
    // flagreturntime.
    struct Case
    {
        const char* lines;
        const char* field;
        double want;
    };
    // Limits differ by key. maxplayers and startdelay stop at the nearest end, while zqisptype
    // wraps round: 19 becomes 0 and -1 becomes 18. A number too large for 32 bits becomes the
    // largest one, and a gamma that is not a number gets the lower limit. game_res falls back to a
    // mode the file marks as present: with only 800x600, 11 becomes 5.
    const Case cases[] = {
        { "maxplayers = 99\n", "maxplayers", 50 },
        { "maxplayers = 50\n", "maxplayers", 50 },
        { "startdelay = -2\n", "startdelay", 0 },
        { "startdelay = 5\n", "startdelay", 3 },
        { "zqisptype = 19\n", "zqisptype", 0 },
        { "zqisptype = -1\n", "zqisptype", 18 },
        { "zqisptype = 18\n", "zqisptype", 18 },
        { "lanmode = 3\n", "lanmode", 4 },
        { "lanmode = 2\n", "lanmode", 2 },
        { "WINDOWED = 1\n", "windowed", 1 }, // keys are read in any case
        { "windowed=1\n", "windowed", 0 }, // the blanks around "=" are required
        { "windowed = 12abc\n", "windowed", 12 },
        { "windowed =\n", "windowed", 0 },
        { "windowed = 99999999999\n", "windowed", 2147483647 },
        { "mp_flagreturntime = 90\n", "flagreturntime", 90 },
        { "dual_cpu = 0\n", "dual_cpu", 0 },
        { "terrain_detail = 9\n", "terrain_detail", 3 },
        { "water_quality = 0\n", "water_quality", 1 },
        { "antialias_mode = 40\n", "antialias_mode", 16 },
        { "bit_depth = 0\n", "bit_depth", 1 },
        { "gamma = 0.1\n", "gamma", 0.5 },
        { "gamma = 7\n", "gamma", 2.0 },
        { "gamma = nan\n", "gamma", 0.5 },
        { "gamma = 1.5\n", "gamma", 1.5 },
        { "hw3d_res800x600 = 1\n", "res_mask", 4 },
        { "hw3d_res800x600 = 2\n", "res_mask", 0 },
        { "hw3d_res1920x1440 = 1\n", "res_mask", 64 },
        { "hw3d_res640x480 = 1\ngame_res = 5\n", "game_res", 4 },
        { "hw3d_res800x600 = 1\ngame_res = 11\n", "game_res", 5 },
        { "hw3d_res1024x768 = 1\ngame_res = 6\n", "game_res", 6 },
    };
    for (const Case& c : cases) {
        // Without this a value from the case before could pass for a result: "windowed=1" must
        // give 0 right after a case that set windowed to 1.
        memset(&GameSettings, 0, sizeof GameSettings);
        ASSERT_EQ(LoadLines(c.lines), 0) << c.lines;
        const GameSettings_t& g = GameSettings;
        // Everything becomes a double, which holds each 32-bit integer exactly, so one comparison
        // serves the whole numbers and gamma alike. A field new to the cases must be added here,
        // or at() throws.
        const std::map<std::string, double> got = { { "maxplayers", g.maxplayers },
            { "startdelay", g.startdelay }, { "zqisptype", g.zqisptype }, { "lanmode", g.lanmode },
            { "windowed", g.windowed }, { "flagreturntime", g.flagreturntime }, { "dual_cpu", g.dual_cpu },
            { "terrain_detail", g.terrain_detail }, { "water_quality", g.water_quality },
            { "antialias_mode", g.antialias_mode }, { "bit_depth", g.bit_depth }, { "gamma", g.gamma },
            { "res_mask", g.res_mask }, { "game_res", g.game_res } };
        EXPECT_NEAR(got.at(c.field), c.want, 1e-6) << c.lines;
    }
}

TEST_F(CfgFileTest, TextsAreBoundedAndAnEmptyGameNameKeepsTheDefault)
{
    // Longer than each of the fields it is read into, so the lengths checked below are the fields'
    // own limits.
    std::string longText(300, 'x');
    ASSERT_EQ(LoadLines("game_name = \"\"\nred_password = \"" + longText + "\"\nservermsg = \"" + longText
                  + "\"\ncountry = \"" + longText + "\"\nmsg = \"hello there\"\nmp_pcid = \"" + longText + "\"\n"),
        0);
    EXPECT_STREQ(GameSettings.game_name, "Untitled");
    EXPECT_EQ(strlen(GameSettings.red_password), 16u);
    EXPECT_EQ(strlen(GameSettings.servermsg), 127u);
    EXPECT_EQ(strlen(GameSettings.country), 3u);
    EXPECT_EQ(strlen(GameSettings.mp_pcid), 16u); // the longest identity a join carries
    // This line stands between two overlong ones, so cutting those must not disturb their
    // neighbours. The blank inside the quotes is kept.
    EXPECT_STREQ(GameSettings.msg, "hello there");
}

TEST_F(CfgFileTest, WeaponAvailabilityLinesFindTheirRow)
{
    // Three rows are set up by hand, because an availability line is matched by weapon name and
    // stored at that row's index.
    LoadoutRowCount = 3;
    str_Copy(LoadoutRows[0].name, sizeof LoadoutRows[0].name, "null");
    str_Copy(LoadoutRows[1].name, sizeof LoadoutRows[1].name, "WPN_M60");
    str_Copy(LoadoutRows[2].name, sizeof LoadoutRows[2].name, "WPN_AT4");
    ASSERT_EQ(LoadLines("AVAIL_wpn_at4 = 2\navail_WPN_NOSUCH = 0\navail_ = 0\n"), 0);
    // WPN_AT4 is row 2 and is found in spite of the small letters. The unknown name and the empty
    // one match no row, so their zeros go nowhere and the other entries checked stay at 1, even
    // entry 59 beyond the three rows.
    EXPECT_EQ(GameSettings.weapon_avail[2], 2);
    EXPECT_EQ(GameSettings.weapon_avail[1], 1);
    EXPECT_EQ(GameSettings.weapon_avail[0], 1);
    EXPECT_EQ(GameSettings.weapon_avail[59], 1);
    // The row count is global and not reset by SetUp.
    LoadoutRowCount = 0;
}

TEST_F(CfgFileTest, AnotherVersionGivesTheDefaultsButKeepsThePilot)
{
    // Differs from the 3 in the file, so the 3 expected below cannot be just the value left in
    // memory.
    GameSettings.player_index = 1;
    ASSERT_TRUE(test_WriteFile(Path(), "version = 7\nplayer_index = 3\nmaxplayers = 20\nwindowed = 1\n"));
    EXPECT_EQ(cfgfile_LoadFrom(Path().c_str()), -1);
    EXPECT_EQ(GameSettings.player_index, 3);
    EXPECT_EQ(GameSettings.maxplayers, 16);
    EXPECT_EQ(GameSettings.windowed, 0);
    EXPECT_EQ(GameSettings.version, 8);

    // Without a version line too.
    ASSERT_TRUE(test_WriteFile(Path(), "maxplayers = 20\n"));
    EXPECT_EQ(cfgfile_LoadFrom(Path().c_str()), -1);
    EXPECT_EQ(GameSettings.maxplayers, 16);
}

TEST_F(CfgFileTest, StartUpKeepsARefusedFileAsideAndAMissingOneIsNoError)
{
    // There is no file yet: the defaults apply and nothing is put aside.
    cfgfile_Load();
    EXPECT_FALSE(test_FileExists(dir + "/kvq.cfg.bad"));
    EXPECT_EQ(GameSettings.maxplayers, 16);

    const std::string old = "version = 7\nmaxplayers = 20\n";
    ASSERT_TRUE(test_WriteFile(Path(), old));
    // Removes a log from an earlier run, so the message found below comes from this load.
    remove("_errlog.txt");
    ErrLogEnabled = 1;
    cfgfile_Load();
    ErrLogEnabled = 0;
    EXPECT_NE(test_ReadFile("_errlog.txt").find("kept as kvq.cfg.bad"), std::string::npos);
    // The refused file is moved, not copied: its old name is free again and its bytes are
    // unchanged under the new one.
    EXPECT_FALSE(test_FileExists(Path()));
    EXPECT_EQ(test_ReadFile(dir + "/kvq.cfg.bad"), old);
    EXPECT_EQ(GameSettings.maxplayers, 16);
}

TEST_F(CfgFileTest, TheAdapterStaysUnchosenUntilAFileNamesOne)
{
    // Starts from a chosen adapter, so the -1 after loading without a file shows that the load
    // itself resets it. That -1 is then written out, so saving the settings does not choose an
    // adapter.
    GameSettings.hw3dDeviceNo = 1;
    cfgfile_Load();
    EXPECT_EQ(GameSettings.hw3dDeviceNo, -1);
    ASSERT_EQ(cfgfile_Write(), 0);
    EXPECT_NE(test_ReadFile(Path()).find("\nhw3d_deviceno    = -1\n"), std::string::npos);
    ASSERT_TRUE(test_WriteFile(Path(), "version = 8\nhw3d_deviceno = 1\n"));
    cfgfile_Load();
    EXPECT_EQ(GameSettings.hw3dDeviceNo, 1);
}

// A lost mission mutes the effects behind its screen; settings written
// meanwhile (a menu's change, the program's end) keep the player's level.
TEST_F(CfgFileTest, SettingsWrittenWhileTheEffectsAreMutedKeepThePlayersLevel)
{
    GameSettings.SFXLevel = 150;
    // Muting sets the level to 0 in GameSettings, so a write that simply took the field would save
    // silence.
    snd_MuteSfx();
    ASSERT_EQ(GameSettings.SFXLevel, 0);
    ASSERT_EQ(cfgfile_Write(), 0);
    snd_UnmuteSfx();
    EXPECT_EQ(GameSettings.SFXLevel, 150);
    // A third value, neither muted nor the player's, so that 150 after the load must have come
    // from the file.
    GameSettings.SFXLevel = 7;
    cfgfile_Load();
    EXPECT_EQ(GameSettings.SFXLevel, 150);
}

TEST_F(CfgFileTest, TheTextureDefaultFollowsTheMemorySize)
{
    // Pairs of memory size and expected texture_res, on both sides of each limit: 192 and up gives
    // 0, 128 to 191 gives 1, and less gives 2.
    const int32_t cases[][2] = { { 512, 0 }, { 192, 0 }, { 191, 1 }, { 128, 1 }, { 127, 2 }, { 64, 2 } };
    for (const auto& c : cases) {
        CfgMemoryMb = c[0];
        cfgfile_SetDefaults();
        EXPECT_EQ(GameSettings.texture_res, c[1]) << c[0];
    }
}

TEST_F(CfgFileTest, AWriteKilledAtAnyPointLeavesTheOldOrTheNewFileWhole)
{
    ASSERT_EQ(cfgfile_Write(), 0);
    const std::string oldText = test_ReadFile(Path());
    // Only the settings in memory change here. The file still holds oldText, and newText is what a
    // completed write would leave.
    GameSettings.maxplayers = 7;
    str_Copy(GameSettings.servermsg, sizeof GameSettings.servermsg, std::string(120, 'm').c_str());
    const std::string newText = Formatted();
    ASSERT_NE(oldText, newText);

    // Steps: 1 temporary file made, 2 written, 3 flushed, 4 renamed; 5 is past the end.
    for (int32_t step = 1; step <= 5; step++) {
        // Put back for each step, because a write that got as far as the rename leaves the new
        // text behind.
        ASSERT_TRUE(test_WriteFile(Path(), oldText));
        int status = test_RunKilledAtStep(step, cfgfile_Write);
        ASSERT_NE(status, -1);
        // Steps 1 to 4 must end by the kill signal. Step 5 must end normally, which shows that the
        // write has no further step left untested.
        if (step <= 4) {
            ASSERT_TRUE(WIFSIGNALED(status)) << step;
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        std::string now = test_ReadFile(Path());
        EXPECT_TRUE(now == oldText || now == newText) << "step " << step;
        // The rename is the moment of change: killed after steps 1 to 3 the old text is still
        // there, and after step 4 the new one.
        EXPECT_EQ(now, step < 4 ? oldText : newText) << "step " << step;
    }
    // The killed writes' temporary files went with the next write.
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());
}

// The settings written where kvq.cfg is a link, the null device or a FIFO:
// the link's target gets them, the device and the FIFO stay what they were
// (an unread FIFO is refused, with a line in the error log).
TEST_F(CfgFileTest, SettingsFollowALinkAndLeaveDevicesAndFifosInPlace)
{
    // Checked before and after, because the test points the settings at the real null device and
    // must not leave it changed.
    ASSERT_EQ(test_DevNullProblem(), "");
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/real/kvq.cfg", "old"));
    // A relative target counts from the folder the link is in, so this leads to the real/kvq.cfg
    // made above.
    ASSERT_EQ(symlink("real/kvq.cfg", Path().c_str()), 0);
    ASSERT_EQ(cfgfile_Write(), 0);
    EXPECT_EQ(test_ReadFile(dir + "/real/kvq.cfg"), Formatted());
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));

    ASSERT_EQ(unlink(Path().c_str()), 0);
    // Opening a FIFO for writing normally waits for a reader, and there is none here. The write
    // has to come back with an error and not hang.
    ASSERT_EQ(mkfifo(Path().c_str(), 0644), 0);
    ErrLogEnabled = 1;
    std::remove("_errlog.txt");
    EXPECT_EQ(cfgfile_Write(), -1);
    ErrLogEnabled = 0;
    struct stat st;
    // lstat looks at the name itself and does not follow a link, so it shows what now stands in
    // the folder.
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    // Before the null device: a writer that renamed over the FIFO would
    // replace the machine's /dev/null too.
    ASSERT_TRUE(S_ISFIFO(st.st_mode));
    const std::string log = test_ReadFile("_errlog.txt");
    EXPECT_NE(log.find("Settings not saved: " + Path() + ": a FIFO that no program reads"), std::string::npos) << log;

    ASSERT_EQ(unlink(Path().c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Path().c_str()), 0);
    ASSERT_EQ(cfgfile_Write(), 0);
    ASSERT_EQ(test_DevNullProblem(), "");
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());
}

TEST_F(CfgFileTest, OnlyARegularFileIsReplaced)
{
    // A pipe and a folder under the file's name: the write fails, leaves
    // them as they were and no temporary file behind.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    EXPECT_EQ(cfgfile_Write(), -1);
    struct stat st;
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(access((Path() + ".tmp").c_str(), F_OK), 0);
    ASSERT_EQ(unlink(Path().c_str()), 0);
    // A folder, even an empty one, cannot be replaced by renaming a file over it, so this write
    // has to fail as well.
    ASSERT_EQ(mkdir(Path().c_str(), 0700), 0);
    EXPECT_EQ(cfgfile_Write(), -1);
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(rmdir(Path().c_str()), 0);
    // With the folder gone the same path works again, so the failed writes left nothing that
    // blocks a later one.
    EXPECT_EQ(cfgfile_Write(), 0) << "a regular file is written again";
}

TEST_F(CfgFileTest, SettingsGoToTheWorkingFolderWithoutKvqHome)
{
    unsetenv("KVQ_HOME");
    char path[256];
    ASSERT_EQ(cfgfile_UserPath("kvq.cfg", path, sizeof path), 0);
    EXPECT_STREQ(path, "kvq.cfg");
    // The folder already ends in a slash, and the path must not get a second one.
    setenv("KVQ_HOME", "/some/folder/", 1);
    ASSERT_EQ(cfgfile_UserPath("kvq.cfg", path, sizeof path), 0);
    EXPECT_STREQ(path, "/some/folder/kvq.cfg");
    // The full path has 20 characters and needs 21 bytes with its end, so a size of 8 is refused
    // and not filled with a shortened path.
    EXPECT_EQ(cfgfile_UserPath("kvq.cfg", path, 8), -1);
}

} // namespace
