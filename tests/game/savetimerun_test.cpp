// A saved game's time on the Load Game screen, through the game's own entry:
// "Range Day" (KVQ_MISSION, campaign mission 1) played for 40 seconds of game
// time, F5 as the window system delivers it saves into slot 1, Escape and Y
// leave the mission; on the menus Single Player and Load Game show the slot
// with the time it was saved at, not "0:00:00".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/gameloop.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "world/saverq.h"
#include "world/tick.h"

namespace {

enum
{
    kSaveAt = 2480, // game frames: 40 seconds at 62 a second
    kLastFrame = 9000, // a walk that goes wrong still ends
    PLAT_SC_F5 = PLAT_SC_F1 + 4,
};

struct Seen
{
    int32_t gameFrames, frames, fallback;
    uint32_t ticksAtStart, ticksAtSave; // the world's tick count
    int32_t saved; // the slot's file exists
    char label[64]; // the first slot's button on Load Game
    char screen[32];
};

Seen g_seen;
int32_t g_step, g_wait, g_rest, g_quitFrom;

void Frame()
{
    if (StateStack.current != &MainMenuState) {
        const int32_t f = ++g_seen.gameFrames;
        if (f == 1) g_seen.ticksAtStart = WorldTick.tickCount;
        if (f == kSaveAt) {
            g_seen.ticksAtSave = WorldTick.tickCount;
            gamerun_Key(PLAT_SC_F5, 1);
        }
        if (f == kSaveAt + 1) gamerun_Key(PLAT_SC_F5, 0);
        if (f == kSaveAt + 20) {
            FILE* file = fopen("0c1m11.bmx", "rb");
            g_seen.saved = file != nullptr;
            if (file) fclose(file);
            g_quitFrom = f;
        }
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (g_seen.gameFrames == 0) return; // the menus until the mission has run
    if (!menuclick_WalkFrame(&g_seen.frames, &g_seen.fallback, &g_rest, kLastFrame)) return;
    switch (g_step) {
    case 0:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_SinglePlayer")) g_step++, g_rest = 10;
        break;
    case 1:
        if (menuclick_ClickOn(&g_wait, "SinglePlayer", "bSP_LoadGame")) g_step++, g_rest = 10;
        break;
    case 2: {
        str_Copy(g_seen.screen, sizeof g_seen.screen, MenuScreenState.openScreen);
        const MenuButton* b = menu_FindButton("bLG_Slot0");
        str_Copy(g_seen.label, sizeof g_seen.label, b ? b->label : "");
        frontend_RequestQuit();
        g_step = 99;
        break;
    }
    default:
        break;
    }
}

class SaveTimeRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(SaveTimeRun, TheLoadGameSlotShowsTheTimeTheGameWasSavedAt)
{
    gamerun_Mission = "c1m1.bms";
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "savetime.run"));
    ASSERT_GE(r.gameFrames, kSaveAt) << "the mission did not run";
    ASSERT_EQ(r.saved, 1) << "F5 saved nothing";
    EXPECT_EQ(r.fallback, 0) << "the walk did not reach Load Game";
    EXPECT_STRCASEEQ(r.screen, "LoadGame_SP");
    // The world's updates from the mission's first frame to the save, as
    // minutes and seconds at 62 a second: about 40 seconds.
    const uint32_t ticks = r.ticksAtSave - r.ticksAtStart;
    ASSERT_GE(ticks, 62u * 35) << "the world hardly ran";
    char want[32];
    snprintf(want, sizeof want, "0:%02u:%02u", ticks / 3720, ticks % 3720 / 62);
    // The label is the slot line after its "- ": within a second of the
    // updates counted here (the first frame may come after the clock began).
    const std::string label = r.label;
    char later[32];
    snprintf(later, sizeof later, "0:%02u:%02u", (ticks + 62) / 3720, (ticks + 62) % 3720 / 62);
    EXPECT_TRUE(label.find(want) != std::string::npos || label.find(later) != std::string::npos)
        << "\"" << label << "\", want " << want;
    EXPECT_EQ(label.find("0:00:00"), std::string::npos) << label;
}

} // namespace
