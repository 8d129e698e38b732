// The overlay windows in the running game: the whole game starts headless
// from WinMain on Range Day ("c1m1.bms"), drawing on the OpenGL device at
// 1024 x 768, and is driven by the window system's key and text events:
//   Escape shows the quit prompt; N closes it and the mission goes on;
//   Tab shows the mission's two objectives, Tab again hides them;
//   V shows the emote list, Escape closes it;
//   the console key (`) opens the console prompt with its title; typed text
//   shows as it is typed; Enter runs the typed command ("OldMessages"),
//   which opens the recent-messages window; Escape closes it;
//   F5 saves; Escape's quit prompt then lists the save under it, N closes it;
//   Pause shows the pause box, Pause again goes on;
//   Escape and Y leave the mission at the end.
// Each window's screen region is compared with a reference picture kept in
// tests/game/data/refshots/ (KVQ_REFSHOT_UPDATE=1 writes them anew), and the
// region with every window closed must differ from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gamestate.h"
#include "hud/overlay.h"
#include "platform/testing.h"
#include "soldiers/console.h"
#include "support/gamerun.h"
#include "support/refshot.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
};

enum Shot
{
    QUIT, // the quit prompt
    AFTER_N, // the quit prompt's region once N closed it
    OBJECTIVES,
    EMOTES,
    PROMPT_OPEN, // the console prompt as opened
    PROMPT_TYPING, // "Old" typed
    PROMPT_TYPED, // "OldMessages" typed
    MESSAGES, // the recent-messages window the command opened
    LOAD_SLOTS, // the quit prompt's load list after F5 saved
    PAUSED, // the pause box
    SHOTS
};

struct ShotSpec
{
    const char* name;
    RefShotRect rect;
};

// The windows' boxes (virtual units are pixels at 1024 x 768) with a margin.
const ShotSpec kShots[SHOTS] = {
    { "overlay_quit", { 276, 336, 748, 432 } },
    { "overlay_quit", { 276, 336, 748, 432 } },
    { "overlay_objectives", { 4, 132, 600, 240 } },
    { "overlay_emotes", { 124, 176, 900, 554 } },
    { "overlay_prompt_open", { 46, 604, 978, 676 } },
    { "overlay_prompt_typing", { 46, 604, 978, 676 } },
    { "overlay_prompt_typed", { 46, 604, 978, 676 } },
    { "overlay_messages", { 4, 84, 1020, 460 } },
    { "overlay_loadslots", { 124, 56, 900, 176 } },
    { "overlay_paused", { 306, 316, 718, 452 } },
};

struct Seen
{
    int32_t read;
    RefShot shot;
    int32_t quitPrompt, objectives, emoteList, recentMessages, promptOpen, paused;
    int32_t readableSlots; // saves the quit prompt lists
    char promptText[PROMPT_TEXT];
    char promptTitle[PROMPT_TEXT];
    int32_t typedPixels; // green text pixels on the prompt's text line
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    Seen seen[SHOTS];
    uint32_t shownObjectives; // the objectives the mission's events showed
};

RunResult g_run;

const int SC_N = PLAT_SC_A + ('N' - 'A'), SC_V = PLAT_SC_A + ('V' - 'A');
const int SC_TAB = 43, SC_GRAVE = 53;

void Take(Shot which)
{
    Seen* s = &g_run.seen[which];
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    const OverlayState_t& o = OverlayState;
    s->quitPrompt = o.quitPrompt;
    s->objectives = o.objectives;
    s->emoteList = o.emoteList;
    s->recentMessages = o.recentMessages;
    s->promptOpen = console_IsPromptOpen();
    s->paused = GamePaused;
    s->readableSlots = OvrSlots.readable;
    strncpy(s->promptText, console_PromptText() ? console_PromptText() : "", sizeof s->promptText - 1);
    strncpy(s->promptTitle, console_PromptTitle() ? console_PromptTitle() : "", sizeof s->promptTitle - 1);
    if (!s->read) return;
    // The prompt's line of typed text (82, 632 in a 24-pixel band): the HUD
    // text routines draw the overlay green at half brightness.
    for (int32_t y = 626; y < 656; y++)
        for (int32_t x = 80; x < 970; x++) {
            const uint32_t p = px[(size_t)y * W + x];
            const int32_t r = (int32_t)(p >> 16 & 0xFF), g = (int32_t)(p >> 8 & 0xFF), b = (int32_t)(p & 0xFF);
            s->typedPixels += g >= 96 && r < 64 && b < 64;
        }
    // The closed prompt's region is compared with the open prompt's picture:
    // it must not match. Only the open windows update their references.
    if (which == AFTER_N) {
        if (getenv("KVQ_REFSHOT_UPDATE")) return;
        s->shot = refshot_Check(px, w, h, kShots[which].rect, kShots[which].name);
        return;
    }
    s->shot = refshot_Check(px, w, h, kShots[which].rect, kShots[which].name);
}



const int32_t kQuit = 40, kObjectives = 70, kEmotes = 90, kConsole = 110, kSave = 160, kPause = 190,
              kLeave = 215;
const int SC_F5 = PLAT_SC_F1 + 4, SC_PAUSE = 72;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    gamerun_Press(f, kQuit, PLAT_SC_ESCAPE);
    if (f == kQuit + 6) Take(QUIT);
    gamerun_Press(f, kQuit + 8, SC_N);
    if (f == kQuit + 14) Take(AFTER_N);

    gamerun_Press(f, kObjectives, SC_TAB);
    if (f == kObjectives + 6) Take(OBJECTIVES);
    gamerun_Press(f, kObjectives + 8, SC_TAB);

    gamerun_Press(f, kEmotes, SC_V);
    if (f == kEmotes + 6) Take(EMOTES);
    gamerun_Press(f, kEmotes + 8, PLAT_SC_ESCAPE);

    gamerun_Press(f, kConsole, SC_GRAVE);
    if (f == kConsole + 6) Take(PROMPT_OPEN);
    gamerun_Type(f, kConsole + 8, "Old");
    if (f == kConsole + 14) Take(PROMPT_TYPING);
    gamerun_Type(f, kConsole + 16, "Messages");
    if (f == kConsole + 28) Take(PROMPT_TYPED);
    gamerun_Press(f, kConsole + 30, PLAT_SC_RETURN);
    if (f == kConsole + 38) Take(MESSAGES);
    gamerun_Press(f, kConsole + 40, PLAT_SC_ESCAPE);

    gamerun_Press(f, kSave, SC_F5);
    gamerun_Press(f, kSave + 10, PLAT_SC_ESCAPE);
    if (f == kSave + 16) Take(LOAD_SLOTS);
    gamerun_Press(f, kSave + 18, SC_N);

    gamerun_Press(f, kPause, SC_PAUSE);
    if (f == kPause + 6) Take(PAUSED);
    gamerun_Press(f, kPause + 8, SC_PAUSE);

    if (f == kLeave - 1) g_run.shownObjectives = OverlayState.objectives;
    gamerun_QuitMission(f, kLeave);
    gamerun_QuitMission(f, 3000);
}

class OverlayRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(OverlayRun, RangeDaysWindowsShowOverTheGame)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "overlay.run"));
    ASSERT_GT(r.gameFrames, kLeave) << "the mission did not run to the end of the script";
    EXPECT_GT(r.menuFrames, 0) << "Escape and Y left the mission";
    for (int i = 0; i < SHOTS; i++)
        ASSERT_EQ(r.seen[i].read, 1) << kShots[i].name << ": not read back at 1024 x 768";
    const bool updating = getenv("KVQ_REFSHOT_UPDATE") != nullptr;

    // The switches the keys set, as the frames were taken.
    EXPECT_EQ(r.seen[QUIT].quitPrompt, 1);
    EXPECT_EQ(r.seen[AFTER_N].quitPrompt, 0) << "N closes the quit prompt";
    EXPECT_EQ(r.seen[OBJECTIVES].objectives, 255);
    EXPECT_EQ(r.seen[EMOTES].emoteList, 1);
    EXPECT_EQ(r.seen[PROMPT_OPEN].promptOpen, 1);
    EXPECT_STREQ(r.seen[PROMPT_OPEN].promptTitle, "Console: type a command");
    EXPECT_STREQ(r.seen[PROMPT_OPEN].promptText, "");
    EXPECT_STREQ(r.seen[PROMPT_TYPING].promptText, "Old");
    EXPECT_STREQ(r.seen[PROMPT_TYPED].promptText, "OldMessages");
    EXPECT_EQ(r.seen[MESSAGES].promptOpen, 0) << "Enter ran the line";
    EXPECT_EQ(r.seen[MESSAGES].recentMessages, 1) << "the typed command opened the recent messages";
    EXPECT_EQ(r.shownObjectives, 0) << "Tab closed the objectives again";
    EXPECT_EQ(r.seen[QUIT].readableSlots, 0) << "no save yet: the quit prompt alone";
    EXPECT_EQ(r.seen[LOAD_SLOTS].quitPrompt, 1);
    EXPECT_EQ(r.seen[LOAD_SLOTS].readableSlots, 1) << "F5's save is listed under the quit prompt";
    EXPECT_EQ(r.seen[PAUSED].paused, 1);

    // What the player saw: each open window matches its reference.
    for (int i = 0; i < SHOTS; i++) {
        if (i == AFTER_N) continue;
        const RefShot& s = r.seen[i].shot;
        ASSERT_EQ(s.found, 1) << kShots[i].name << ": no reference picture of that size";
        EXPECT_LE(s.differing, s.pixels / 50) << kShots[i].name << " differs from its reference";
    }
    // The typed text shows as it is typed: more of it, more text pixels
    // (the blinking cursor is a few pixels; a letter of "Messages" is more).
    EXPECT_GT(r.seen[PROMPT_TYPING].typedPixels, r.seen[PROMPT_OPEN].typedPixels + 20);
    EXPECT_GT(r.seen[PROMPT_TYPED].typedPixels, r.seen[PROMPT_TYPING].typedPixels + 60);
    if (!updating) {
        const RefShot& closed = r.seen[AFTER_N].shot;
        ASSERT_EQ(closed.found, 1);
        EXPECT_GT(closed.differing, closed.pixels / 10) << "the quit prompt is gone after N";
    }
}

} // namespace
