// The video test through the game's own entry: "/VIDTEST" runs it at
// start-up. The adapter box offers the adapter; OK tests the modes and
// reports them, and start-up goes on to the menus; Cancel ends start-up.
// Where the machine offers more adapters the player chooses among them.
// "_VIDTEST.TXT" in the working folder skips it; a folder of that name
// does not.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/str.h"
#include "game/display.h"
#include "game/vidtest.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

enum
{
    kBoxes = 4,
};

struct Seen
{
    int32_t boxes;
    char caption[kBoxes][64];
    char text[kBoxes][512];
    uint32_t style[kBoxes];
    uint32_t resMask;
    int32_t bestRes, gameRes, hw3dDeviceNo;
    char deviceName[32];
    char adapter[64]; // the first adapter's name
    int32_t adapters;
    int32_t reachedMenus; // start-up went past the test
    int32_t frames;
    int32_t desktopW, desktopH;
    VidTrialResult trial;
    int32_t antialias, terrainDetail, shadowQuality; // the live settings after start-up
};

Seen g_seen;
int g_reply; // the adapter box's answer
std::vector<int> g_replies; // or its answers in turn (a box of buttons answers their index)

void Step(const char* step)
{
    if (strcmp(step, "init: video test") == 0 && g_reply) plat_TestQueueMessageBoxReply(g_reply);
    if (strcmp(step, "init: video test") == 0)
        for (int reply : g_replies) plat_TestQueueMessageBoxReply(reply);
    if (strcmp(step, "init: game types") != 0) return;
    Seen& r = g_seen;
    r.reachedMenus = 1;
    r.boxes = plat_TestMessageBoxCount();
    for (int i = 0; i < r.boxes && i < kBoxes; i++) {
        const PlatTestMessageBox& b = plat_TestMessageBoxes()[i];
        str_Copy(r.caption[i], sizeof r.caption[i], b.caption);
        str_Copy(r.text[i], sizeof r.text[i], b.text);
        r.style[i] = b.style;
    }
    r.adapters = AdapterCount;
    r.desktopW = GetSystemMetrics(SM_CXSCREEN);
    r.desktopH = GetSystemMetrics(SM_CYSCREEN);
    r.trial = *vid_LastTrial();
    r.antialias = GameSettings.antialias_mode;
    r.terrainDetail = GameSettings.terrain_detail;
    r.shadowQuality = GameSettings.shadow_quality;
    r.resMask = GameSettings.res_mask;
    r.bestRes = GameSettings.best_res;
    r.gameRes = GameSettings.game_res;
    r.hw3dDeviceNo = GameSettings.hw3dDeviceNo;
    str_Copy(r.deviceName, sizeof r.deviceName, GameSettings.deviceName);
    if (AdapterCount > 0) str_Copy(r.adapter, sizeof r.adapter, AdapterTable[0].name);
}

void Frame()
{
    if (g_seen.frames++ == 0) PostQuitMessage(0);
}

class VidTestRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        std::filesystem::remove("_VIDTEST.TXT");
    }
    Seen Run(int reply, const char* file)
    {
        g_reply = reply;
        g_seen = {};
        gamerun_StepHook = Step;
        Seen r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/VIDTEST" }, Frame, g_seen, &r, file));
        return r;
    }
    void TearDown() override
    {
        g_replies.clear();
        d3dtest_SetProfile(nullptr);
        std::error_code ec;
        std::filesystem::remove_all("_VIDTEST.TXT", ec);
        GameRunTest::TearDown();
    }
};

TEST_F(VidTestRun, OkTestsTheModesReportsThemAndStartUpGoesOn)
{
    const Seen r = Run(0, "vidtest1.run");
    ASSERT_TRUE(r.reachedMenus);
    EXPECT_GT(r.frames, 0) << "the menus ran";
    ASSERT_EQ(r.boxes, 3);
    // The adapter box: its adapter checked, OK and Cancel.
    EXPECT_STREQ(r.caption[0], "Video Test");
    EXPECT_EQ(r.style[0] & 0xF, (uint32_t)MB_OKCANCEL);
    EXPECT_NE(std::string(r.text[0]).find(std::string("(*) ") + r.adapter), std::string::npos) << r.text[0];
    EXPECT_NE(std::string(r.text[0]).find("This adapter meets the requirements of the game."), std::string::npos)
        << r.text[0];
    // OK: the screen will switch, then the report.
    EXPECT_NE(std::string(r.text[1]).find("The screen will now switch"), std::string::npos) << r.text[1];
    EXPECT_STREQ(r.caption[2], "Video Test Complete");
    EXPECT_EQ(r.style[2], (uint32_t)(MB_ICONEXCLAMATION | MB_SETFOREGROUND));
    const std::string report = r.text[2];
    // Each mode passes when it fits the display; one larger cannot be shown whole.
    const struct
    {
        int w, h;
        const char* name;
        uint32_t bit;
    } modes[] = { { 640, 480, "640x480", 0x2 }, { 800, 600, "800x600", 0x4 }, { 1024, 768, "1024x768", 0x8 },
        { 1280, 1024, "1280x1024", 0x10 } };
    int best = 0;
    for (int i = 0; i < 4; i++) {
        const bool fits = modes[i].w <= r.desktopW && modes[i].h <= r.desktopH;
        const std::string line = std::string(modes[i].name) + (fits ? ": PASS" : ": FAIL");
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        EXPECT_EQ((r.resMask & modes[i].bit) != 0, fits) << modes[i].name;
        if (fits) best = i + 4;
    }
    EXPECT_EQ(report.find('\t'), std::string::npos) << "the box shows no tab";
    EXPECT_EQ(r.bestRes, best);
    EXPECT_NE(report.find(std::string("Best tested resolution: ") + vid_ResolutionText(best)), std::string::npos)
        << report;
    // Every suggested level has its name.
    EXPECT_EQ(report.find("Unknown"), std::string::npos) << report;
    // The recording device draws the trial's frames at once: the highest
    // choice, and the settings the game goes on with are the trial's.
    EXPECT_GE(r.trial.rate, 30.0);
    EXPECT_EQ(r.trial.tier, 0);
    EXPECT_EQ(r.trial.code, r.gameRes);
    EXPECT_EQ(r.antialias, 4);
    EXPECT_EQ(r.terrainDetail, 2);
    EXPECT_EQ(r.shadowQuality, 3);
    EXPECT_NE(report.find(std::string("Recommended resolution: ") + vid_ResolutionText(r.gameRes)), std::string::npos)
        << report;
    EXPECT_NE(report.find("Terrain High, objects High, textures High, water High, shadows High, particles High"),
        std::string::npos)
        << report;
    EXPECT_GE(r.gameRes, 4);
    EXPECT_LE(r.gameRes, 6);
    EXPECT_EQ(r.hw3dDeviceNo, 0);
    EXPECT_EQ(std::string(r.adapter).substr(0, 31), r.deviceName);
}

// A machine that offers two adapters: the box lists both with a button for
// each beside OK and Cancel. The player picks the second (its report shows,
// it is checked), then OK: the modes are tested on it and the settings keep
// it as the adapter the game draws on.
TEST_F(VidTestRun, ThePlayerChoosesAnotherAdapterAndTheTestRunsOnIt)
{
    D3DRecProfile p;
    d3dtest_DefaultProfile(&p);
    p.adapterCount = 2;
    p.adapters[1] = p.adapters[0];
    str_Copy(p.adapters[1].identifier.Description, sizeof p.adapters[1].identifier.Description, "Second Screen Card");
    p.adapters[1].identifier.DeviceIdentifier.Data4[7] = '1';
    // The second draws one texture at a time: its report says so.
    p.adapters[1].caps.MaxSimultaneousTextures = 1;
    d3dtest_SetProfile(&p);
    g_replies = { 2, 0 }; // the second adapter's button, then OK
    const Seen r = Run(0, "vidtest4.run");
    ASSERT_TRUE(r.reachedMenus);
    EXPECT_EQ(r.adapters, 2);
    ASSERT_GE(r.boxes, 4);
    // First the recommended (first) adapter checked, both listed.
    EXPECT_EQ(r.style[0], (uint32_t)PLAT_CHOICE_STYLE);
    const std::string first = r.text[0], second = r.text[1];
    EXPECT_NE(first.find(std::string("(*) 1: ") + r.adapter), std::string::npos) << first;
    EXPECT_NE(first.find("( ) 2: Second Screen Card"), std::string::npos) << first;
    // Its button pressed: the box again, the second checked with its report.
    EXPECT_EQ(r.style[1], (uint32_t)PLAT_CHOICE_STYLE);
    EXPECT_NE(second.find("(*) 2: Second Screen Card"), std::string::npos) << second;
    EXPECT_NE(second.find(std::string("( ) 1: ") + r.adapter), std::string::npos) << second;
    EXPECT_NE(second.find("Second Screen Card:"), std::string::npos) << second;
    EXPECT_EQ(second.find("This adapter meets the requirements of the game."), std::string::npos)
        << "one texture at a time: " << second;
    // OK: the switch notice, the report, and the adapter kept.
    EXPECT_NE(std::string(r.text[2]).find("The screen will now switch"), std::string::npos) << r.text[2];
    EXPECT_STREQ(r.caption[3], "Video Test Complete");
    EXPECT_EQ(r.hw3dDeviceNo, 1);
    EXPECT_STREQ(r.deviceName, "Second Screen Card");
}

TEST_F(VidTestRun, CancelEndsStartUp)
{
    const Seen r = Run(IDCANCEL, "vidtest2.run");
    EXPECT_FALSE(r.reachedMenus);
    EXPECT_EQ(r.frames, 0);
}

TEST_F(VidTestRun, TheMarkerFileSkipsItAndAFolderOfThatNameDoesNot)
{
    ASSERT_TRUE(test_WriteFile("_VIDTEST.TXT", ""));
    Seen r = Run(0, "vidtest3.run");
    ASSERT_TRUE(r.reachedMenus);
    EXPECT_EQ(r.boxes, 0);
    std::filesystem::remove("_VIDTEST.TXT");
    std::filesystem::create_directory("_VIDTEST.TXT");
    r = Run(0, "vidtest4.run");
    ASSERT_TRUE(r.reachedMenus);
    EXPECT_EQ(r.boxes, 3);
}

} // namespace
