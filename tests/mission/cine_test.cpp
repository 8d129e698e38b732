// The mission endings' clock: an ended single-player mission is left by
// itself (MissionEndCode 1) once its ending screen has held 18600 world
// ticks; the winning ending's screen comes after the player's own view has
// held for its 595 ticks, the losing one's on the second tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "mission/cine.h"
#include "mission/cineevent.h"
#include "mp/sptally.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/world.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// World ticks from the start of the ending to the tick on which it ends the
// mission; -1 when it does not within `limit`.
int32_t TicksToEnd(void (*start)(), int32_t limit)
{
    MissionEndCode = 0;
    MissionOver = 0;
    start();
    for (int32_t t = 1; t <= limit; t++) {
        cine_Tick();
        if (MissionEndCode != 0) return t;
    }
    return -1;
}

TEST(CineEnding, EachEndingLeavesTheMissionWhenItsScreenHasHeldFiveMinutes)
{
    struct Case
    {
        const char* name;
        void (*start)();
        int32_t kind;
        int32_t ticks; // by hand: the ticks before the screen, then 18600 and one more
    };
    const Case cases[] = {
        { "win", cine_StartWinEnding, CINE_ENDING_WIN, 596 + 18600 + 1 },
        { "lose", cine_StartLoseEnding, CINE_ENDING_LOSE, 2 + 18600 + 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TicksToEnd(c.start, 30000), c.ticks);
        EXPECT_EQ(CineEnding.kind, c.kind);
        EXPECT_EQ(MissionEndCode, 1);
    }
    // The losing ending marks the mission over itself; the winning one leaves
    // that to the end-of-mission routine.
    MissionOver = 0;
    cine_StartLoseEnding();
    EXPECT_EQ(MissionOver, 1);
    EXPECT_EQ(cine_EndingRuns(), 1);

    cine_ClearEnding();
    EXPECT_EQ(cine_EndingRuns(), 0);
    MissionEndCode = 0;
    MissionOver = 0;
}

} // namespace

namespace {

class CinePlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        cine_Stop();
        CineStatsHook = nullptr;
        MissionEndCode = MissionOver = 0;
    }
    void TearDown() override
    {
        cine_Stop();
        CineStatsHook = nullptr;
        MissionEndCode = MissionOver = 0;
        str_Copy(MissionFileName, sizeof MissionFileName, "");
    }
    static std::vector<const CineEvent*> Events(int32_t kind)
    {
        std::vector<const CineEvent*> v;
        for (const CineEvent* e = CineList.head; e; e = e->next)
            if (e->kind == kind) v.push_back(e);
        return v;
    }
};

TEST_F(CinePlayback, AFileAskingForTheSystemEventsGetsTheLoadingSequenceAndTheLocaleText)
{
    const std::string dir = filestest_Dir("cineplay");
    const std::string file = dir + "/sys.cin";
    ASSERT_TRUE(test_WriteFile(file,
        "EDITOR_FLAGS Use_System_Events\r\n"
        "BEGIN TEXTFADE\r\n TICKS_START 10\r\n TICKS_DURATION 200\r\n TTID T\r\nEND\r\n"));
    ASSERT_EQ(cine_Play(file.c_str()), 0);
    // The picture full for 23 ticks, then fading out over 70.
    const std::vector<const CineEvent*> images = Events(CINE_IMAGEFADE);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_STREQ(images[0]->fileName, "loadscrn.pcx");
    EXPECT_EQ(images[0]->start, 0);
    EXPECT_EQ(images[0]->duration, 93);
    EXPECT_EQ(images[0]->pause, 23);
    EXPECT_EQ(images[0]->fadeType, CINE_FADE_OUT);
    EXPECT_FLOAT_EQ(images[0]->step, 1.0f / 70.0f);
    // The bars in over 62 ticks, and out after the file's last event (210).
    const std::vector<const CineEvent*> bars = Events(CINE_LETTERBOX);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->start, 0);
    EXPECT_EQ(bars[0]->fadeType, CINE_FADE_IN);
    EXPECT_EQ(bars[1]->start, 210);
    EXPECT_EQ(bars[1]->duration, 62);
    EXPECT_EQ(bars[1]->fadeType, CINE_FADE_OUT);
    const std::vector<const CineEvent*> typed = Events(CINE_TELETYPE);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_STREQ(typed[0]->textId, "LOCALE");
    EXPECT_EQ(typed[0]->start, 93);
    EXPECT_EQ(typed[0]->duration, 372);
    EXPECT_EQ(cine_IsPlaying(), 1);

    // It runs to the end of its last event (the locale text's, 93 + 372)
    // and gives the view back.
    while (CineList.tick < 464) cine_Tick();
    EXPECT_EQ(CinePlaying, 1);
    cine_Tick();
    EXPECT_EQ(CinePlaying, 0);
    EXPECT_EQ(cine_IsPlaying(), 0);

    // A missing file plays nothing (no still picture for this mission).
    EXPECT_EQ(cine_Play((dir + "/none.cin").c_str()), -1);
    cine_Tick();
    EXPECT_EQ(cine_IsPlaying(), 0);
}

// Escape skips a cinematic, never an ending's screen (the mission's own
// exit leaves that); a cinematic camera drops the flight commands and
// unpauses on escape.
TEST_F(CinePlayback, EscapeSkipsACinematicAndItsCameraFiltersTheCommands)
{
    const std::string file = filestest_Dir("cineplay") + "/cam.cin";
    ASSERT_TRUE(test_WriteFile(file,
        "PRIMARYCAMERA_INDEX CAMERA1\r\nBEGIN MOVECAMERA\r\n TICKS_START 48\r\n TICKS_DURATION 100\r\n"
        " CINDEX CAMERA1\r\nEND\r\n"));
    ASSERT_EQ(cine_Play(file.c_str()), 0);
    cine_Tick();
    EXPECT_EQ(cine_CameraActive(), 1);
    GamePaused = 1;
    EXPECT_EQ(cine_FilterCommand(153), 1) << "move_jump";
    EXPECT_EQ(GamePaused, 0);
    EXPECT_EQ(cine_FilterCommand(260), 1);
    EXPECT_EQ(cine_FilterCommand(100), 0);
    EXPECT_EQ(cine_HandleCommand(153, 0, 0, CMD_CINEMATIC_MARKER, 0), 0) << "the cinematic's own commands pass";
    // The player stands at (5, 6, 7); the flight's camera is at the origin,
    // where the cinematic is heard from.
    Dcb player {};
    player.place = Orient { 5 << 16, 6 << 16, 7 << 16, 0, 0, 0 };
    LocalPlayer.object = &player;
    world_UpdateListener();
    EXPECT_EQ(ListenerPlace.x, 0);
    EXPECT_EQ(cine_HandleCommand(21, 0, 0, 0, 0), 1) << "escape skips";
    world_UpdateListener();
    EXPECT_EQ(ListenerPlace.x, 5 << 16) << "the player's own place once it is skipped";
    LocalPlayer.object = nullptr;
    EXPECT_EQ(cine_IsPlaying(), 0);
    EXPECT_EQ(CinePlaying, 0);
    EXPECT_EQ(cine_FilterCommand(153), 0) << "nothing filtered without a cinematic";

    cine_StartLoseEnding();
    cine_Skip();
    EXPECT_EQ(cine_EndingRuns(), 1);
}

// A cross-fade of a playing cinematic stretches the game loop's time
// backlog by 1.66 on its first tick and shrinks it back by 1 / 1.66 on its
// last (truncated each time); the events outside it leave the backlog alone.
TEST_F(CinePlayback, ACrossFadeScalesTheLoopsTimeBacklogWhileItRuns)
{
    const std::string file = filestest_Dir("cineplay") + "/xfade.cin";
    ASSERT_TRUE(test_WriteFile(file,
        "BEGIN EDITFADE\r\n TICKS_START 5\r\n TICKS_DURATION 20\r\n CINDEX_BEGIN CAMERA0\r\n"
        " CINDEX_END CAMERA0\r\nEND\r\n"
        "BEGIN TEXTFADE\r\n TICKS_START 0\r\n TICKS_DURATION 60\r\n TTID T\r\nEND\r\n"));
    ASSERT_EQ(cine_Play(file.c_str()), 0);
    const uint32_t kept = GameLoop.accumulator;
    std::vector<uint32_t> seen;
    for (int32_t t = 0; t <= 30; t++) {
        GameLoop.accumulator = 10000;
        cine_Tick();
        seen.push_back(GameLoop.accumulator);
    }
    GameLoop.accumulator = kept;
    for (int32_t t = 0; t <= 30; t++) {
        SCOPED_TRACE(t);
        if (t == 5)
            EXPECT_NEAR(seen[(size_t)t], 16600, 1) << "the cross-fade's start";
        else if (t == 25)
            EXPECT_NEAR(seen[(size_t)t], 6024, 1) << "its end";
        else
            EXPECT_EQ(seen[(size_t)t], 10000u);
    }
}

TEST_F(CinePlayback, TheWinningScreenFlashesWhiteThenCountsTheScoresWithEnemiesCappedAtTheirTotal)
{
    CineStatsHook = [](CineStats* s) {
        *s = CineStats { 2, 3, 5, 7, 1, 0, 2 };
    };
    cine_StartWinEnding();
    // Without an ending file: the player's own view until tick 595, the
    // screen built then.
    while (CineList.tick < 594) cine_Tick();
    EXPECT_EQ(CineEnding.step, 0);
    EXPECT_EQ(CinePlaying, 0) << "the world goes on behind the player's view";
    cine_Tick();
    EXPECT_EQ(CineEnding.step, 5);
    EXPECT_EQ(CinePlaying, 1) << "and holds behind the screen";
    const std::vector<const CineEvent*> images = Events(CINE_IMAGEFADE);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0]->start, 596);
    EXPECT_EQ(images[0]->fadeType, CINE_FADE_IN);
    EXPECT_EQ(images[1]->start, 628) << "the flash fades out as the picture comes";
    EXPECT_EQ(images[2]->start, 628);
    EXPECT_STREQ(images[2]->fileName, "lro_Epil.tga");
    const std::vector<const CineEvent*> counters = Events(CINE_COUNTER);
    ASSERT_EQ(counters.size(), 5u);
    const int32_t values[5][3] = { { 2, 3, 160 }, { 5, 5, 208 }, { 1, -1, 256 }, { 0, -1, 304 }, { 2, -1, 352 } };
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(counters[i]->start, 595 + 157 + 60 * i);
        EXPECT_EQ(counters[i]->value, values[i][0]) << i;
        EXPECT_EQ(counters[i]->total, values[i][1]) << i;
        EXPECT_FLOAT_EQ(counters[i]->y, (float)values[i][2]);
    }
    const std::vector<const CineEvent*> texts = Events(CINE_TEXTFADE);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->start, 595 + 457);
    EXPECT_FLOAT_EQ(texts[0]->y, 620);
}

// The team mates and friendlies lost come from the mission's tally: lost to
// others and to the player himself, each.
TEST_F(CinePlayback, TheWinningScreenCountsTheTeamMatesAndFriendliesTheTallyLost)
{
    sptally_Clear();
    SpTally.counters[14] = 1; // team mates killed by others
    SpTally.counters[26] = 2; // by the player
    SpTally.counters[16] = 3; // neutral people killed by others
    SpTally.counters[28] = 4; // by the player
    cine_StartWinEnding();
    while (CineList.tick < 595) cine_Tick();
    const std::vector<const CineEvent*> counters = Events(CINE_COUNTER);
    ASSERT_EQ(counters.size(), 5u);
    EXPECT_EQ(counters[2]->value, 3) << "team mates lost";
    EXPECT_EQ(counters[3]->value, 7) << "friendlies lost";
    sptally_Clear();
}

TEST_F(CinePlayback, TheLostScreenHasNoSaveLinesWithoutSavedGames)
{
    cine_StartLoseEnding();
    cine_Tick();
    cine_Tick();
    EXPECT_EQ(CineEnding.step, 2);
    // Built on tick 1: the flash from 250, the picture and its title from
    // 282, the key line from 282 + 124; no saves, so no second key line.
    const std::vector<const CineEvent*> texts = Events(CINE_TEXTFADE);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->start, 282);
    EXPECT_FLOAT_EQ(texts[0]->y, 120);
    EXPECT_EQ(texts[1]->start, 282 + 124);
    EXPECT_FLOAT_EQ(texts[1]->y, 600);
    const std::vector<const CineEvent*> images = Events(CINE_IMAGEFADE);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0]->start, 250);
    EXPECT_STREQ(images[2]->fileName, "lro_Epl2.tga");
}

} // namespace
