// The controls screen walked through the game's own entry with the mouse and
// keys as the window system delivers them: "Options", then "Controls"; the
// remap list's arrow scrolls the fire row into view; a wait started on
// another row ends unchanged on Esc; a click on the fire row's plate and F
// bind fire to F. The single-player game then started from the menus
// fires on F, and the console's SAVEKEYS writes F on the fire line of
// "keylist.key". Back on the controls screen, "Default Keys" brings Enter
// back.
//
// Bodies do not yet get their load-out at spawn, so the fire run hands the
// player a carbine with full clips as a spawn would.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/gameloop.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/keymap.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "mp/csaction.h"
#include "platform/platform.h"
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
#include "world/dcb.h"
#include "world/tick.h"

namespace {

const int PLAT_SC_F = PLAT_SC_A + ('F' - 'A');
const uint16_t FIRE_ID = 0x95; // "attack_1", row 149
const uint16_t ENTER = 0x0D;

enum
{
    kName = 32,
    kText = 64,
    kLastFrame = 9000, // a walk that goes wrong still ends
};

struct Seen
{
    char afterOptions[kName], afterControls[kName];
    int32_t rowCount, fireRow, firstRow, visible;
    char firstDescription[kText];
    int32_t otherKeyBefore, otherKeyAfter, otherWaited, otherEnded;
    char afterEsc[kName];
    int32_t fireWaited, inputBlocked, fireEnded, fireKey;
    char fireText[kText];
    int32_t gameFrames, menuFrames, armed, tableKey;
    int32_t clipBefore, clipAfter, shots, playersShots, saveKeys;
    char afterMission[kName];
    int32_t defaultsKey;
    char defaultsText[kText];
    int32_t frames, fallback;
};

Seen g_seen;
int32_t g_step, g_at = 5, g_clicks, g_position, g_otherPosition;
WeaponSlot* g_carbine;

void Step(const char* step)
{
    // The walk stays in the menus until it starts the game itself.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void CopyName(char* out, const char* name)
{
    str_Copy(out, kName, name);
}

// The middle of a button on the display.
void Middle(const char* name, int32_t* x, int32_t* y)
{
    const MenuButton* b = menu_FindButton(name);
    const MenuWindow* w = b ? menu_FindWindow(b->windowName) : nullptr;
    *x = *y = 0;
    if (!b || !w) return;
    *x = menu_ToScreenX(w->x + (b->hit[0] + b->hit[2]) / 2);
    *y = menu_ToScreenY(w->y + (b->hit[1] + b->hit[3]) / 2);
}

// A click over a few frames from `start`: move, press, release.
void Click(const char* name, int32_t f, int32_t start)
{
    int32_t x = 0, y = 0;
    Middle(name, &x, &y);
    HWND hwnd = SysSettings.mainWindow;
    if (f == start) plat_TestMouseMove(hwnd, x, y);
    if (f == start + 2) plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 1, x, y);
    if (f == start + 4) plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 0, x, y);
}

void Press(int scancode, int32_t f, int32_t start)
{
    if (f == start) gamerun_Key(scancode, 1);
    if (f == start + 1) gamerun_Key(scancode, 0);
}

const char* TextOf(const char* name)
{
    const MenuText* t = menu_FindText(name);
    return t && t->registered && t->text ? t->text : "";
}

int32_t PilotKey(int32_t position)
{
    const PilotProfile* p = CurrentProfile;
    return p && position >= 0 && position < p->bindingCount ? p->bindings[position].baseKey : -1;
}

void Next(int32_t f, int32_t wait)
{
    g_step++;
    g_at = f + 1 + wait;
}

void Arm()
{
    g_carbine = gamerun_ArmWithCarbine();
    g_seen.armed = g_carbine != nullptr;
}

int32_t Clip()
{
    return g_carbine ? wpn_ClipCount(g_carbine, LocalPlayer.body) : -1;
}

// In the mission: a second with the carbine up, F held, SAVEKEYS, then out.
void MissionFrame()
{
    const int32_t f = ++g_seen.gameFrames;
    if (f == 3) {
        Arm();
        g_seen.tableKey = CommandTable[149].key;
    }
    if (f == 65) {
        roundrep_Clear();
        g_seen.clipBefore = Clip();
    }
    if (f == 65) gamerun_Key(PLAT_SC_F, 1); // held over three frames
    if (f == 68) gamerun_Key(PLAT_SC_F, 0);
    if (f == 90) {
        g_seen.shots = roundrep_Count();
        for (int32_t i = 0; i < g_seen.shots; i++)
            if (roundrep_At(i)->shooter == LocalPlayer.body) g_seen.playersShots++;
        g_seen.clipAfter = Clip();
        g_seen.saveKeys = console_Parse("SAVEKEYS");
    }
    gamerun_QuitMission(f, 95);
    gamerun_QuitMission(f, 3000);
}

void Frame()
{
    const int32_t f = ++g_seen.frames;
    if (f >= kLastFrame) {
        g_seen.fallback = 1;
        frontend_RequestQuit();
        return;
    }
    if (StateStack.current == &GameLoopState) {
        MissionFrame();
        return;
    }
    if (f < g_at) return;
    const RemapState_t& s = RemapState;
    switch (g_step) {
    case 0: // the main screen is up
        Click("bMM_Options", f, g_at);
        if (f == g_at + 12) Next(f, 0);
        break;
    case 1:
        if (f == g_at) CopyName(g_seen.afterOptions, MenuScreenState.openScreen);
        Click("bOP_Controls", f, g_at);
        if (f == g_at + 12) Next(f, 0);
        break;
    case 2: {
        CopyName(g_seen.afterControls, MenuScreenState.openScreen);
        g_seen.rowCount = s.rowCount;
        g_seen.fireRow = -1;
        for (int32_t i = 0; i < s.rowCount; i++)
            if (s.rows[i].commandId == FIRE_ID) g_seen.fireRow = i;
        str_Copy(g_seen.firstDescription, kText, TextOf("CTL_0"));
        if (g_seen.fireRow < 0) {
            g_step = 99;
            break;
        }
        g_position = s.rows[g_seen.fireRow].position;
        const int32_t last = s.rowCount > REMAP_VISIBLE ? s.rowCount - REMAP_VISIBLE : 0;
        g_clicks = g_seen.fireRow < last ? g_seen.fireRow : last;
        Next(f, 0);
        break;
    }
    case 3: // the list's down arrow, a row a click
        if (g_clicks <= 0) {
            Next(f, 0);
            break;
        }
        Click("bCTL_Down", f, g_at);
        if (f == g_at + 4) {
            g_clicks--;
            g_at = f + 20; // a pushed button rests a while
        }
        break;
    case 4: {
        g_seen.firstRow = s.firstRow;
        g_seen.visible = g_seen.fireRow - s.firstRow;
        const int32_t other = g_seen.visible == 0 ? 1 : 0;
        g_otherPosition = s.rows[s.firstRow + other].position;
        g_seen.otherKeyBefore = PilotKey(g_otherPosition);
        char name[kName];
        str_Format(name, sizeof name, "bCTL_Remap%d", (int)other);
        Click(name, f, g_at);
        if (f == g_at + 10) Next(f, 0);
        break;
    }
    case 5:
        if (f == g_at) g_seen.otherWaited = s.waiting;
        Press(PLAT_SC_ESCAPE, f, g_at);
        if (f == g_at + 6) {
            g_seen.otherEnded = !s.waiting;
            g_seen.otherKeyAfter = PilotKey(g_otherPosition);
            CopyName(g_seen.afterEsc, MenuScreenState.openScreen);
            Next(f, 20);
        }
        break;
    case 6: {
        char name[kName];
        str_Format(name, sizeof name, "bCTL_Remap%d", (int)g_seen.visible);
        Click(name, f, g_at);
        if (f == g_at + 10) Next(f, 0);
        break;
    }
    case 7:
        if (f == g_at) {
            g_seen.fireWaited = s.waiting;
            g_seen.inputBlocked = MenuSystem.inputBlocked;
        }
        Press(PLAT_SC_F, f, g_at);
        if (f == g_at + 6) {
            g_seen.fireEnded = !s.waiting;
            g_seen.fireKey = PilotKey(g_position);
            char name[kName];
            str_Format(name, sizeof name, "CTL_%d", (int)(REMAP_VISIBLE + g_seen.visible));
            str_Copy(g_seen.fireText, kText, TextOf(name));
            // The single-player game the menus start.
            FrontendMissionOffered = 0;
            Next(f, 0);
        }
        break;
    case 8: // back from the mission
        if (g_seen.gameFrames > 0 && StateStack.current == &MainMenuState) Next(f, 20);
        break;
    case 9:
        if (f == g_at) CopyName(g_seen.afterMission, MenuScreenState.openScreen);
        Click("bCT_Defaults", f, g_at);
        if (f == g_at + 10) {
            g_seen.defaultsKey = PilotKey(g_position);
            // The screen opened anew at the list's top: the fire row's text.
            for (int32_t i = 0; i < s.rowCount; i++)
                if (s.rows[i].commandId == FIRE_ID) str_Copy(g_seen.defaultsText, kText, s.rows[i].binding);
            Next(f, 0);
        }
        break;
    default:
        frontend_RequestQuit();
        break;
    }
}

class ControlsRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(ControlsRun, FireRemappedToFOnTheControlsScreenFiresOnFAndIsSaved)
{
    // The game beside its default key table, as the data build makes it.
    const std::filesystem::path table = std::filesystem::path(KVQ_TOOLS_DIR) / ".." / "def_keys.bin";
    ASSERT_TRUE(std::filesystem::exists(table)) << "build the kvq_data target first";
    std::filesystem::copy_file(table, "def_keys.bin");
    gamerun_StepHook = Step;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "controls.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";

    EXPECT_STREQ(r.afterOptions, "Options");
    EXPECT_STREQ(r.afterControls, "Controls");
    ASSERT_GT(r.rowCount, REMAP_VISIBLE) << "the pilot's remappable commands";
    EXPECT_NE(r.firstDescription[0], 0) << "the first row shows its description";
    ASSERT_GE(r.fireRow, 0) << "fire is listed";
    EXPECT_LE(r.firstRow, r.fireRow) << "the arrow scrolled the list";
    ASSERT_GE(r.visible, 0);
    ASSERT_LT(r.visible, REMAP_VISIBLE) << "the fire row is in view";

    EXPECT_EQ(r.otherWaited, 1) << "a click on a row's plate starts its wait";
    EXPECT_EQ(r.otherEnded, 1) << "Esc ends the wait";
    EXPECT_EQ(r.otherKeyAfter, r.otherKeyBefore) << "and keeps the row's key";
    EXPECT_STREQ(r.afterEsc, "Controls") << "Esc in a wait does not leave the screen";

    EXPECT_EQ(r.fireWaited, 1);
    EXPECT_EQ(r.inputBlocked, 1) << "the menu takes no input while a row waits";
    EXPECT_EQ(r.fireEnded, 1);
    EXPECT_EQ(r.fireKey, 'F');
    EXPECT_STREQ(r.fireText, "F") << "the row shows its new key";

    ASSERT_GT(r.gameFrames, 90) << "the mission did not run";
    ASSERT_EQ(r.armed, 1) << "the player has no carbine";
    EXPECT_EQ(r.tableKey, 'F') << "the game start took the pilot's keys";
    EXPECT_GT(r.shots, 0) << "holding F did not fire";
    EXPECT_EQ(r.playersShots, r.shots);
    EXPECT_LT(r.clipAfter, r.clipBefore) << "the clip did not go down";
    EXPECT_EQ(r.saveKeys, 1);

    const std::string list = test_ReadFile("keylist.key");
    ASSERT_FALSE(list.empty()) << "SAVEKEYS wrote no keylist.key";
    EXPECT_EQ(list.rfind("v-0x33333130  ", 0), 0u);
    // The fire line by its command id: position, id, then the base key.
    const size_t at = list.find(",      0x0095,   ");
    ASSERT_NE(at, std::string::npos) << "no fire line";
    EXPECT_EQ(list.substr(at, 24), ",      0x0095,   0x0046,") << "the fire line holds F";

    EXPECT_STREQ(r.afterMission, "Controls") << "the game returns to the screen it was started from";
    EXPECT_EQ(r.defaultsKey, ENTER) << "Default Keys brings Enter back";
    EXPECT_NE(std::string(r.defaultsText).find("Enter"), std::string::npos) << r.defaultsText;
}

} // namespace
