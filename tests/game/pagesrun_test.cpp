// The overlay's pages in the running game, started from WinMain on the
// OpenGL device at 1024 x 768 and driven by keys as a player presses them:
// in Range Day F9 shows the score page and G the briefing, each closing
// again with its key; after the player brings a patrolman down, F9 counts
// him among the enemies down (the server's tally). The drawn regions are compared with the reference
// pictures kept in tests/game/data/refshots/ (made with
// KVQ_REFSHOT_UPDATE=1 and looked at).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hud/overlay.h"
#include "hud/ovrpages.h"
#include "mp/deaths.h"
#include "mp/sptally.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

namespace {

const int PLAT_SC_F9 = PLAT_SC_F1 + 8;
const int PLAT_SC_G = PLAT_SC_A + ('G' - 'A');

struct Shot
{
    int32_t read;
    RefShot ref;
    int32_t whiteOpen, whiteClosed; // white text pixels in the page's box
};

struct PagesResult
{
    int32_t gameFrames, menuFrames;
    int32_t scoreFlag, briefingFlag;
    Shot score, briefing, afterKill;
    SpTallyLines lines, linesAfterKill;
    int32_t killed; // the mission id of the patrolman the player brought down
};
PagesResult g_pages;

const RefShotRect kScoreBox { 128, 280, 896, 620 };
const RefShotRect kBriefingBox { 200, 40, 824, 728 };

int32_t WhitePixels(const std::vector<uint32_t>& px, int32_t w, RefShotRect r)
{
    int32_t n = 0;
    for (int32_t y = r.y0; y <= r.y1; y++)
        for (int32_t x = r.x0; x <= r.x1; x++)
            n += gamerun_White(px[(size_t)y * w + x]);
    return n;
}

// Reads the frame: the white pixels of the region, and with a name the
// comparison with its reference.
void Look(Shot* s, RefShotRect r, const char* name, bool open)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == 1024 && h == 768 && px.size() == (size_t)w * h;
    if (!s->read) return;
    (open ? s->whiteOpen : s->whiteClosed) = WhitePixels(px, w, r);
    if (name) s->ref = refshot_Check(px, w, h, r, name);
}

void Press(int32_t f, int32_t at, int scancode)
{
    if (f == at) gamerun_Key(scancode, 1);
    if (f == at + 1) gamerun_Key(scancode, 0);
}

void PagesFrame()
{
    if (!gamerun_InMission(g_pages.gameFrames, &g_pages.menuFrames)) return;
    const int32_t f = ++g_pages.gameFrames;
    Press(f, 20, PLAT_SC_F9);
    if (f == 30) {
        g_pages.scoreFlag = OverlayState.scorePage;
        sptally_Lines(&g_pages.lines);
        Look(&g_pages.score, kScoreBox, "scorepage", true);
    }
    Press(f, 32, PLAT_SC_F9);
    if (f == 40) Look(&g_pages.score, kScoreBox, nullptr, false);
    Press(f, 50, PLAT_SC_G);
    if (f == 60) {
        g_pages.briefingFlag = OverlayState.briefing;
        Look(&g_pages.briefing, kBriefingBox, "briefingpage", true);
    }
    Press(f, 62, PLAT_SC_G);
    if (f == 70) Look(&g_pages.briefing, kBriefingBox, nullptr, false);
    // The player brings a patrolman down (the kill reaches the server's
    // credit as a round's does); F9 then shows him among the enemies down.
    if (f == 72) {
        for (int32_t i = 0; OItems && i < OItemCount; i++) {
            Dcb* o = &OItems[i];
            if (!o->type_index || !o->def || o->def->kind != ITEM_PERSON || o == LocalPlayer.body
                || o->team != 2 || (o->flags & DCB_NOT_ALIVE))
                continue;
            g_pages.killed = o->mission_id;
            server_CreditKill(LocalPlayer.body, o, 1.0f);
            o->hit_points = 0;
            break;
        }
    }
    Press(f, 74, PLAT_SC_F9);
    if (f == 84) {
        sptally_Lines(&g_pages.linesAfterKill);
        Look(&g_pages.afterKill, kScoreBox, "scorepage_kill", true);
    }
    Press(f, 86, PLAT_SC_F9);
    gamerun_QuitMission(f, 95);
    gamerun_QuitMission(f, 3000);
}

class PagesRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(PagesRun, InRangeDayF9ShowsTheScorePageAndGTheBriefing)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    PagesResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, PagesFrame, g_pages, &r, "pages.run"));
    ASSERT_GT(r.gameFrames, 70) << "the mission did not run";
    ASSERT_EQ(r.score.read, 1) << "the frame was not 1024 x 768";
    EXPECT_EQ(r.scoreFlag, 1) << "F9 did not open the score page";
    // Range Day: two win objectives (the targets, the patrol), none reached;
    // the two targets and the two-man patrol are the enemies, all standing;
    // three saves.
    EXPECT_EQ(r.lines.objectivesTotal, 2);
    EXPECT_EQ(r.lines.objectivesDone, 0);
    EXPECT_EQ(r.lines.enemyDown, 0);
    EXPECT_EQ(r.lines.enemyTotal, 4);
    EXPECT_EQ(r.lines.saveBonus, 3);
    EXPECT_GT(r.score.whiteOpen, 1000) << "no white text in the score box";
    EXPECT_LT(r.score.whiteClosed, r.score.whiteOpen / 4) << "F9 again did not close it";
    ASSERT_EQ(r.score.ref.found, 1) << "no reference picture";
    EXPECT_LE(r.score.ref.differing, r.score.ref.pixels / 50);

    // One patrolman down by the player's hand: the tally's enemy line.
    ASSERT_NE(r.killed, 0) << "no patrolman to bring down";
    ASSERT_EQ(r.afterKill.read, 1);
    EXPECT_EQ(r.linesAfterKill.enemyDown, 1);
    EXPECT_EQ(r.linesAfterKill.enemyTotal, r.lines.enemyTotal);
    EXPECT_EQ(r.linesAfterKill.teamLost, 0);
    ASSERT_EQ(r.afterKill.ref.found, 1) << "no reference picture";
    EXPECT_LE(r.afterKill.ref.differing, r.afterKill.ref.pixels / 50);

    ASSERT_EQ(r.briefing.read, 1);
    EXPECT_EQ(r.briefingFlag, 2) << "G did not open the briefing";
    EXPECT_GT(r.briefing.whiteOpen, 1000) << "no briefing text";
    EXPECT_LT(r.briefing.whiteClosed, r.briefing.whiteOpen / 4);
    ASSERT_EQ(r.briefing.ref.found, 1);
    EXPECT_LE(r.briefing.ref.differing, r.briefing.ref.pixels / 50);
}

} // namespace
