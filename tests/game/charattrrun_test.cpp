// The character attributes as the running game holds them: the whole game
// starts headless from WinMain on the starter mission; in the "Game Loop"
// state the rows are those of the starter "charattr.def" (read at start-up
// from resource.pff) and a lock the server sends to the host's own client goes through the message
// tables and switches the value off for every character.
//
// The whole game runs once a process: the run is a forked child (a death test
// that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gamestate.h"
#include "frontend/cfgfile.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "platform/testing.h"
#include "soldiers/charattr.h"
#include "support/gamerun.h"

namespace {

// The frame the player began to leave the mission on (0: not yet).
int32_t g_quitFrom;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t rows; // present rows of types 1..16
    int32_t run5, run8; // run modifiers of the cqb and the gunner
    int32_t medic6, knife5, medic5; // abilities as the game asks for them
    int32_t stealth7Milli;
    int32_t hp10;
    uint32_t camo5, camo9;
    int32_t lockSentFrame, scopeBefore, scopeLockedAt; // frames
    int32_t scopeValue7Milli; // type 7's scope value after the lock
    uint32_t optionBits;
};

RunResult g_run;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 5) {
        for (int32_t n = 1; n <= 16; n++)
            g_run.rows += charattr_Row(n) != nullptr;
        charattr_GetInt(5, CHARATTR_RUNMODIFIER, &g_run.run5);
        charattr_GetInt(8, CHARATTR_RUNMODIFIER, &g_run.run8);
        g_run.medic6 = charattr_HasAttribute(6, CHARATTR_MEDIC);
        g_run.knife5 = charattr_HasAttribute(5, CHARATTR_KNIFEBONUS);
        g_run.medic5 = charattr_HasAttribute(5, CHARATTR_MEDIC);
        float v = 0;
        if (charattr_GetValue(7, CHARATTR_STEALTH, &v)) g_run.stealth7Milli = (int32_t)(v * 1000 + 0.5f);
        if (charattr_GetValue(10, CHARATTR_HPBONUS, &v)) g_run.hp10 = (int32_t)v;
        g_run.camo5 = charattr_GetCamouflage(5, 10);
        g_run.camo9 = charattr_GetCamouflage(9, 12);
        g_run.scopeBefore = charattr_OptionEnabled(CHARATTR_SCOPEMUTE);
        // The host switches "no scope drift" on and sends its options to
        // its own slot, as it does to a player entering.
        GameSettings.mp_NoScopeDrift = 1;
        for (int32_t i = 0; i < PLAYER_SLOTS; i++) {
            PlayerSlot* s = server_SlotByIndex(i);
            if (s && s->inUse && s->hostOwn) {
                server_SendClassOptions(s->playerNumber);
                g_run.lockSentFrame = f;
            }
        }
    }
    if (f > 5 && !g_run.scopeLockedAt && !charattr_OptionEnabled(CHARATTR_SCOPEMUTE)) {
        g_run.scopeLockedAt = f;
        g_run.scopeValue7Milli = (int32_t)(charattr_Row(7)->scopeMute * 1000);
        g_run.optionBits = charattr_GetOptionBits();
    }
    if (!g_quitFrom && (f == 400 || (g_run.scopeLockedAt && f == g_run.scopeLockedAt + 2))) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class CharAttrRun : public GameRunTest
{
};

TEST_F(CharAttrRun, TheRunningGameHoldsTheStarterRowsAndTakesTheServersLock)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "charattr.run"));
    ASSERT_GE(r.gameFrames, 5) << "the mission did not run";

    // The starter file's ten sections, by hand from data/defs/charattr.def.
    EXPECT_EQ(r.rows, 10);
    EXPECT_EQ(r.run5, 2);
    EXPECT_EQ(r.run8, -1);
    EXPECT_EQ(r.medic6, 1);
    EXPECT_EQ(r.knife5, 1);
    EXPECT_EQ(r.medic5, 0);
    EXPECT_EQ(r.stealth7Milli, 300);
    EXPECT_EQ(r.hp10, 50);
    EXPECT_EQ(r.camo5, 1002u);
    EXPECT_EQ(r.camo9, 1001u);

    // The lock went out and came back through the client's message table.
    EXPECT_EQ(r.scopeBefore, 1);
    ASSERT_EQ(r.lockSentFrame, 5) << "no host slot";
    ASSERT_GT(r.scopeLockedAt, 5) << "the lock never arrived";
    EXPECT_LT(r.scopeLockedAt, 60);
    EXPECT_EQ(r.scopeValue7Milli, 0); // 0.5 in the file
    EXPECT_EQ(r.optionBits, 0x0010u); // code 7 is option bit 4
}

} // namespace
