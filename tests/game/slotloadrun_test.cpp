// A saved game loaded with its slot key, as a new player meets it in "Range
// Day" through the game's own entry: a first start (no settings file), the
// opening cinematic played. Once it has ended F5 saves; the player then dies,
// and on the lost mission's page key 2 (no save in its slot) does nothing and
// key 1 loads the save: the world is the one saved, at the same update. A
// second later Escape opens the quit prompt and key 1 there loads it again.
// Back on the menus, Load Game lists the save with its description.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "game/qendar.h"
#include "hud/overlay.h"
#include "mission/cine.h"
#include "mission/cineevent.h"
#include "mission/save.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/loadwalk.h"
#include "support/menuclick.h"
#include "world/dcb.h"
#include "world/saverq.h"

namespace fs = std::filesystem;

namespace {

enum
{
    kPeople = 24,
    kMoving = 16,
    kKept = 96, // updates after the save whose world is kept to compare with
    kDieAfter = 120, // frames after the save the player dies
    kLoseScreen = 700, // ending ticks: the lost mission's page and its key lines are up
    kLastFrame = 62 * 240,
    PLAT_SC_F5 = PLAT_SC_F1 + 4,
};

const char* const kSave = "0c1m11.bmx";

// What is compared of the world: every person and moving object's type,
// place and hit points, the player's body, the game time, the saves left.
struct World
{
    int32_t kept; // 1 once taken
    int32_t type[kPeople + kMoving], x[kPeople + kMoving], y[kPeople + kMoving], z[kPeople + kMoving],
        hp[kPeople + kMoving];
    int32_t bodyX, bodyY, bodyZ, bodyHp;
    uint32_t gameTime;
    int32_t savesLeft;
};

bool operator==(const World& a, const World& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

void Take(World* w)
{
    memset(w, 0, sizeof *w);
    w->kept = 1;
    for (int32_t i = 0; i < kPeople + kMoving; i++) {
        const Dcb* o = i < kPeople ? (i < OItemCount ? &OItems[i] : nullptr)
                                   : (i - kPeople < MItemCount ? &MItems[i - kPeople] : nullptr);
        if (!o) continue;
        w->type[i] = o->type_index;
        w->x[i] = o->place.x;
        w->y[i] = o->place.y;
        w->z[i] = o->place.z;
        w->hp[i] = o->hit_points;
    }
    if (const Dcb* b = LocalPlayer.body) {
        w->bodyX = b->place.x;
        w->bodyY = b->place.y;
        w->bodyZ = b->place.z;
        w->bodyHp = b->hit_points;
    }
    w->gameTime = save_GameTime();
    w->savesLeft = SavesLeft;
}

struct Seen
{
    int32_t gameFrames, menuFrames;
    int32_t openingPlayed, openingEnded; // frames
    int32_t saveFrame, base; // the save's frame and the update it carries on from
    World kept[kKept]; // the world each update after the save, by update
    int32_t diedAt, loseFrame, loseSlotLines;
    int32_t emptyKeyAt, emptyKeyEnded; // key 2 (a slot without a save) ended the mission: 1
    char loseLine[128];
    // The two loads: the frame the key went down, the update after the save
    // the loaded world was at, and that world.
    int32_t loseKeyAt, loseLoadAt, loseNow;
    World loseLoaded;
    int32_t promptOpen, promptKeyAt, promptLoadAt, promptNow;
    World promptLoaded;
    int32_t quitFrom;
    char loadGameLabel[256];
    int32_t loadGameState, walkStep, walkWait, walkRest, walkFrames, walkFallback, labelFrames;
};

Seen g_seen;

int32_t Now()
{
    return (int32_t)(GameLoopValues.updateCounter - (uint32_t)g_seen.base);
}

void Press(int32_t f, int32_t at, int scancode)
{
    if (f == at) gamerun_Key(scancode, 1);
    if (f == at + 1) gamerun_Key(scancode, 0);
}

// Back on the menus: Single Player, Load Game, and the first slot's label
// read off its button once the screen has drawn a few frames.
void MenuFrame()
{
    Seen& s = g_seen;
    if (s.gameFrames == 0) return;
    if (s.loadGameLabel[0] || !menuclick_WalkFrame(&s.walkFrames, &s.walkFallback, &s.walkRest, kLastFrame)) {
        if (s.loadGameLabel[0] && ++s.menuFrames >= 3) frontend_RequestQuit();
        return;
    }
    const struct
    {
        const char* screen;
        const char* button;
    } walk[] = { { "Startup", "bMM_SinglePlayer" }, { "SinglePlayer", "bSP_LoadGame" } };
    if (s.walkStep < 2) {
        if (menuclick_ClickOn(&s.walkWait, walk[s.walkStep].screen, walk[s.walkStep].button))
            s.walkStep++, s.walkRest = 10;
        return;
    }
    if (!menuclick_OnScreen("LoadGame_SP") || ++s.labelFrames < 10) return;
    if (const MenuButton* b = menu_FindButton("bLG_Slot0")) {
        str_Copy(s.loadGameLabel, sizeof s.loadGameLabel, b->label[0] ? b->label : "(empty)");
        s.loadGameState = b->state;
    }
}

void Frame()
{
    Seen& s = g_seen;
    if (StateStack.current != &GameLoopState) {
        if (StateStack.current == &MainMenuState) MenuFrame();
        return;
    }
    const int32_t f = ++s.gameFrames;
    if (CinePlaying && !s.openingPlayed) s.openingPlayed = f;
    // F5 once the opening has ended and the player has the game.
    if (s.openingPlayed && !CinePlaying && !s.openingEnded && player_IsAlive()) s.openingEnded = f;
    if (s.openingEnded && !s.saveFrame) {
        Press(f, s.openingEnded + 10, PLAT_SC_F5);
        if (f > s.openingEnded + 10 && fs::exists(kSave)) {
            s.saveFrame = f;
            s.base = loadwalk_SaveBase(kSave);
        }
    }
    if (s.saveFrame && s.base > 0 && !s.diedAt) {
        const int32_t now = Now();
        if (now >= 0 && now < kKept && !s.kept[now].kept) Take(&s.kept[now]);
        if (f == s.saveFrame + kDieAfter && LocalPlayer.body) LocalPlayer.body->hit_points = 0;
        if (f > s.saveFrame + kDieAfter && !player_IsAlive()) s.diedAt = f;
    }
    // The lost mission's page, its slot lines, then key 1.
    if (s.diedAt && !s.loseKeyAt) {
        if (!s.loseFrame && cine_EndingRuns() && CineEnding.kind == 2) s.loseFrame = f;
        // Key 2 first: its slot has no save, so nothing happens.
        if (s.loseFrame && CineList.tick >= kLoseScreen && !s.emptyKeyAt) s.emptyKeyAt = f;
        if (s.emptyKeyAt) Press(f, s.emptyKeyAt, PLAT_SC_1 + 1);
        if (s.emptyKeyAt && f == s.emptyKeyAt + 10) {
            s.emptyKeyEnded = MissionEndCode != 0 || SaveLoadPending;
            s.loseSlotLines = ovr_CountSavedGames();
            ovr_GetSaveSlotInfo(1, s.loseLine, sizeof s.loseLine);
            s.loseKeyAt = f;
        }
    }
    if (s.loseKeyAt) Press(f, s.loseKeyAt, PLAT_SC_1);
    // The loaded world is read once an update has run from the save: the
    // save's own update (0) is not among the kept ones, the save file being
    // seen only a frame after F5.
    if (s.loseKeyAt && !s.loseLoadAt && f > s.loseKeyAt + 1 && !MissionOver && !cine_EndingRuns()
        && player_IsAlive() && Now() >= 1 && Now() < kKept) {
        s.loseLoadAt = f;
        s.loseNow = Now();
        Take(&s.loseLoaded);
    }
    // A second later: Escape, and key 1 at the quit prompt.
    if (s.loseLoadAt && !s.promptKeyAt) {
        Press(f, s.loseLoadAt + 62, PLAT_SC_ESCAPE);
        if (f > s.loseLoadAt + 62 && OverlayState.quitPrompt) {
            s.promptOpen = 1;
            s.promptKeyAt = f;
        }
    }
    if (s.promptKeyAt) Press(f, s.promptKeyAt, PLAT_SC_1);
    if (s.promptKeyAt && !s.promptLoadAt && f > s.promptKeyAt + 1 && Now() >= 1 && Now() < s.loseNow + 30
        && player_IsAlive()) {
        s.promptLoadAt = f;
        s.promptNow = Now();
        Take(&s.promptLoaded);
    }
    if (!s.quitFrom && (f >= kLastFrame || (s.promptLoadAt && f >= s.promptLoadAt + 30))) s.quitFrom = f;
    gamerun_QuitMission(f, s.quitFrom);
}

class SlotLoadRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        gamerun_Mission = "c1m1.bms";
        gamerun_Cinematics = 1;
        gamerun_FirstStart = 1;
    }
};

void ExpectSameWorld(const World& loaded, const World& saved, const char* where)
{
    ASSERT_EQ(saved.kept, 1) << where << ": the world of that update was not kept";
    EXPECT_EQ(loaded.gameTime, saved.gameTime) << where;
    EXPECT_EQ(loaded.savesLeft, saved.savesLeft) << where;
    EXPECT_EQ(loaded.bodyHp, saved.bodyHp) << where;
    EXPECT_EQ(loaded.bodyX, saved.bodyX) << where;
    EXPECT_EQ(loaded.bodyY, saved.bodyY) << where;
    EXPECT_EQ(loaded.bodyZ, saved.bodyZ) << where;
    for (int32_t i = 0; i < kPeople + kMoving; i++) {
        EXPECT_EQ(loaded.type[i], saved.type[i]) << where << ", object " << i;
        EXPECT_EQ(loaded.hp[i], saved.hp[i]) << where << ", object " << i;
        EXPECT_EQ(loaded.x[i], saved.x[i]) << where << ", object " << i;
        EXPECT_EQ(loaded.y[i], saved.y[i]) << where << ", object " << i;
        EXPECT_EQ(loaded.z[i], saved.z[i]) << where << ", object " << i;
    }
    EXPECT_TRUE(loaded == saved) << where;
}

TEST_F(SlotLoadRun, KeyOneLoadsTheSaveFromTheLostPageAndTheQuitPromptAndLoadGameListsIt)
{
    Seen r = {};
    g_seen = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "slotload.run"));
    ASSERT_GT(r.openingPlayed, 0) << "no opening cinematic played";
    ASSERT_GT(r.openingEnded, r.openingPlayed) << "the opening never ended";
    ASSERT_GT(r.saveFrame, 0) << "F5 saved nothing";
    ASSERT_GT(r.base, 0) << "the save cannot be read";
    ASSERT_GT(r.diedAt, 0) << "the player did not die";
    ASSERT_GT(r.loseFrame, 0) << "no lost mission's page";
    ASSERT_GT(r.loseKeyAt, 0) << "the lost mission's page did not build up";
    EXPECT_EQ(r.emptyKeyEnded, 0) << "key 2 ended the mission though its slot has no save";
    // The page lists the save: "1  Quick save  m:ss".
    EXPECT_EQ(r.loseSlotLines, 1);
    EXPECT_NE(strstr(r.loseLine, "Quick save"), nullptr) << r.loseLine;

    ASSERT_GT(r.loseLoadAt, 0) << "key 1 on the lost mission's page loaded nothing";
    ASSERT_GE(r.loseNow, 0);
    ASSERT_LT(r.loseNow, (int32_t)kKept);
    ExpectSameWorld(r.loseLoaded, r.kept[r.loseNow], "loaded from the lost mission's page");

    ASSERT_EQ(r.promptOpen, 1) << "Escape opened no quit prompt";
    ASSERT_GT(r.promptLoadAt, 0) << "key 1 at the quit prompt loaded nothing";
    ASSERT_GE(r.promptNow, 0);
    ASSERT_LT(r.promptNow, (int32_t)kKept);
    ExpectSameWorld(r.promptLoaded, r.kept[r.promptNow], "loaded from the quit prompt");

    // Load Game: the save's game time and its description.
    EXPECT_NE(strstr(r.loadGameLabel, "Quick save"), nullptr) << "label \"" << r.loadGameLabel << "\"";
    EXPECT_NE(r.loadGameState, MENU_STATE_DISABLED);
}

} // namespace
