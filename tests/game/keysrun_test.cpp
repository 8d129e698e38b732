// Key maps and key help in the running game, started headless from WinMain on
// the starter mission.
//
// The game reads its default keys from the "def_keys.bin" the data build
// made. A "userdef.key" beside the game maps fire to F. F does nothing until the
// list is taken (as the controls screen's key-map button takes it) and the
// pilot's bindings go into the command table (as every game start does);
// then holding F fires the player's weapon. The console's SAVEKEYS writes
// "keylist.key" with the new binding in it.
//
// F1 opens the key help on the OpenGL device at 1024 x 768: the frame read
// back shows the help text, a saturated green that the starter world's
// greens (grey-green hills) never reach, over the right half of the window;
// PgDn moves to the next page.
//
// Bodies do not yet get their load-out at spawn, so the fire run hands the
// player a carbine with full clips as a spawn would.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/keymap.h"
#include "hud/keyhelp.h"
#include "hud/overlay.h"
#include "mp/csaction.h"
#include "platform/testing.h"
#include "soldiers/command.h"
#include "soldiers/console.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wpnstate.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

const int PLAT_SC_F = PLAT_SC_A + ('F' - 'A');
const int PLAT_SC_PAGEDOWN = 78;
const int32_t FIRE = 149; // "attack_1"

struct FireResult
{
    int32_t gameFrames, menuFrames;
    int32_t armed; // the carbine is in the player's hands
    int32_t clipBefore, clipUnbound, clipBound; // the carbine's clip
    int32_t shotsUnbound; // rounds reported while F was not bound
    int32_t listRead; // keymap_UseKeyList's result
    int32_t fireKey; // the fire row's key after the game took the list
    int32_t shotsBound; // rounds reported while F was held after that
    int32_t playersShots; // of them, the player's
    int32_t saveKeys; // the console's answer to SAVEKEYS
};

FireResult g_fire;

void CountShots(int32_t* all, int32_t* players)
{
    *all = roundrep_Count();
    if (!players) return;
    for (int32_t i = 0; i < *all; i++)
        if (roundrep_At(i)->shooter == LocalPlayer.body) ++*players;
}

WeaponSlot* g_carbine;

void Arm()
{
    g_carbine = gamerun_ArmWithCarbine();
    g_fire.armed = g_carbine != nullptr;
}

int32_t Clip()
{
    return g_carbine ? wpn_ClipCount(g_carbine, LocalPlayer.body) : -1;
}

// After a second with the carbine up: F held while unbound, the list taken,
// F held again.
const int32_t kArm = 3, kUnbound = 65, kTake = 80, kBound = 90, kCheck = 110;

void FireFrame()
{
    if (!gamerun_InMission(g_fire.gameFrames, &g_fire.menuFrames)) return;
    const int32_t f = ++g_fire.gameFrames;
    if (f == kArm) Arm();
    if (f == kUnbound) {
        roundrep_Clear();
        g_fire.clipBefore = Clip();
        gamerun_Key(PLAT_SC_F, 1);
    }
    if (f == kUnbound + 3) gamerun_Key(PLAT_SC_F, 0);
    if (f == kTake) {
        CountShots(&g_fire.shotsUnbound, nullptr);
        g_fire.clipUnbound = Clip();
        g_fire.listRead = keymap_UseKeyList("userdef.key");
        keymap_ApplyProfileBindings();
        g_fire.fireKey = CommandTable[FIRE].key;
        roundrep_Clear();
    }
    if (f == kBound) gamerun_Key(PLAT_SC_F, 1);
    if (f == kBound + 3) gamerun_Key(PLAT_SC_F, 0);
    if (f == kCheck) {
        CountShots(&g_fire.shotsBound, &g_fire.playersShots);
        g_fire.clipBound = Clip();
        g_fire.saveKeys = console_Parse("SAVEKEYS");
    }
    gamerun_QuitMission(f, kCheck + 5);
    gamerun_QuitMission(f, 3000);
}

struct HelpResult
{
    int32_t gameFrames, menuFrames;
    int32_t readBefore, readOpen;
    int32_t greenBefore, greenOpen;
    int32_t helpShown;
    int32_t pageCount, pageAfterPgDn;
    char title[KEYHELP_TEXT];
};

HelpResult g_help;

// Pixels of the help text's colour right of the help window's middle line,
// where the descriptions stand.
int32_t HelpTextPixels(int32_t* read)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    *read = w == 1024 && h == 768 && px.size() == (size_t)w * h;
    if (!*read) return 0;
    int32_t n = 0;
    for (int32_t y = 80; y < 660; y++)
        for (int32_t x = 512; x < 1000; x++) {
            const uint32_t p = px[(size_t)y * w + x];
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += g >= 150 && r <= 40 && b <= 40;
        }
    return n;
}

void HelpFrame()
{
    if (!gamerun_InMission(g_help.gameFrames, &g_help.menuFrames)) return;
    const int32_t f = ++g_help.gameFrames;
    if (f == 8) g_help.greenBefore = HelpTextPixels(&g_help.readBefore);
    if (f == 10) gamerun_Key(PLAT_SC_F1, 1);
    if (f == 11) gamerun_Key(PLAT_SC_F1, 0);
    if (f == 16) {
        g_help.helpShown = OverlayState.helpScreen;
        g_help.pageCount = KeyHelpState.pageCount;
        memcpy(g_help.title, KeyHelpState.text.title, sizeof g_help.title);
        g_help.greenOpen = HelpTextPixels(&g_help.readOpen);
    }
    if (f == 18) gamerun_Key(PLAT_SC_PAGEDOWN, 1);
    if (f == 19) gamerun_Key(PLAT_SC_PAGEDOWN, 0);
    if (f == 22) g_help.pageAfterPgDn = KeyHelpState.currentPage;
    if (f == 24) gamerun_Key(PLAT_SC_F1, 1);
    if (f == 25) gamerun_Key(PLAT_SC_F1, 0);
    gamerun_QuitMission(f, 30);
    gamerun_QuitMission(f, 3000);
}

class KeysRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(KeysRun, AUserKeyListMapsFireToFAndSaveKeysWritesIt)
{
    // The game beside its default key table, as the data build makes it.
    const std::filesystem::path table = std::filesystem::path(KVQ_TOOLS_DIR) / ".." / "def_keys.bin";
    ASSERT_TRUE(std::filesystem::exists(table)) << "build the kvq_data target first";
    std::filesystem::copy_file(table, "def_keys.bin");
    // The position of fire among the defaults: the table holds the command
    // table's own bindings. The list's line is written by hand.
    cmd_BuildTable();
    keys_BuildDefaultsFromTable();
    int32_t at = -1;
    for (int32_t i = 0; i < DefaultBindingCount; i++)
        if (strcmp(DefaultBindings[i].name, "attack_1") == 0) at = i;
    ASSERT_GE(at, 0);
    ASSERT_EQ(DefaultBindings[at].commandId, FIRE);
    char line[128];
    snprintf(
        line, sizeof line, "%4d,      0x0095,   0x0046,  0x0000,   0x0001, 0x0000, 0x01, 0x00\r\n", (int)at);
    ASSERT_TRUE(test_WriteFile(
        "userdef.key", std::string("v-0x33333130  1 If the Version is out of sync\r\n") + line));

    FireResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, FireFrame, g_fire, &r, "keys.run"));
    ASSERT_GT(r.gameFrames, kCheck) << "the mission did not run";
    ASSERT_EQ(r.armed, 1) << "the player has no carbine";
    EXPECT_EQ(r.shotsUnbound, 0) << "F fired before it was bound";
    EXPECT_EQ(r.clipUnbound, r.clipBefore);
    EXPECT_EQ(r.listRead, 0) << "userdef.key was not read";
    EXPECT_EQ(r.fireKey, 'F');
    EXPECT_GT(r.shotsBound, 0) << "holding F did not fire";
    EXPECT_EQ(r.playersShots, r.shotsBound);
    EXPECT_LT(r.clipBound, r.clipUnbound) << "the clip did not go down";
    EXPECT_EQ(r.saveKeys, 1);

    const std::string list = test_ReadFile("keylist.key");
    ASSERT_FALSE(list.empty()) << "SAVEKEYS wrote no keylist.key";
    EXPECT_EQ(list.rfind("v-0x33333130  ", 0), 0u);
    EXPECT_NE(list.find("\r\n//Index ,    SEQ , Base Key"), std::string::npos);
    char expect[64];
    snprintf(expect, sizeof expect, "\r\n%4d,      0x0095,   0x0046,  0x0000,   0x0001,", (int)at);
    EXPECT_NE(list.find(expect), std::string::npos) << "the fire line holds F";
    EXPECT_TRUE(test_WriteLeftovers(".").empty());
}

TEST_F(KeysRun, F1ShowsTheKeyHelpAndPgDnTurnsItsPage)
{
    gamerun_UseOpenGl(6);
    HelpResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, HelpFrame, g_help, &r, "help.run"));
    ASSERT_GT(r.gameFrames, 25) << "the mission did not run";
    ASSERT_EQ(r.readBefore, 1);
    ASSERT_EQ(r.readOpen, 1);
    EXPECT_EQ(r.helpShown, 1);
    EXPECT_GT(r.pageCount, 1) << "the game start laid out the help pages";
    EXPECT_STREQ(r.title, "Help - Movement");
    EXPECT_EQ(r.pageAfterPgDn, 1);
    EXPECT_GT(r.greenOpen, 500) << "no help text on the screen";
    EXPECT_GT(r.greenOpen, 4 * r.greenBefore + 100);
}

} // namespace
