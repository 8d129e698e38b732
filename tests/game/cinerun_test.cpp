// Cinematics and mission endings in the running game: the whole game starts
// headless from WinMain on "Range Day" (c1m1.bms), drawing on the OpenGL
// device at 1024 x 768, and the frames are read back.
//
// The opening: the mission starts in its cinematic, not in the player's
// view: black bars above and below a 16:9 picture, the title over a flight
// from the start toward the range, a subtitle, then a cut to a pass along
// the range wall with the range control's line typed out; no HUD meanwhile.
// Its views are 80 degrees wide whatever the mission's own field of view;
// while its camera is the view the fire button fires nothing. Escape skips
// it: the bars go, the HUD is back, the world runs and the player fires
// again; the camera restore command then brings the follow camera back to
// zoom 1.0.
//
// The endings, from the single-player screen as a pilot plays: won (the
// targets go down), the winning ending flies over the wall, then the
// epilogue screen counts the scores; lost (the player's body dies), the
// losing screen shows "MISSION FAILED" and the key lines. Left alone, each
// screen holds its five minutes of game time (the test clock runs 32
// updates a frame once the screen is looked at) and the game goes back to
// the single-player screen by itself. The mission's music script is told the
// outcome (event 1 won, 2 lost); a death mutes the effects behind the lost
// screen and the menus have the player's level back; a counter given a mark
// to count to ticks once as it reaches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/musicvm.h"
#include "audio/sound.h"
#include "core/gameloop.h"
#include "core/settings.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "game/gameframe.h"
#include "game/qendar.h"
#include "mission/cine.h"
#include "mission/cineevent.h"
#include "mp/server.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/gamecmd.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "terrain/env.h"
#include "weapons/wpnslots.h"
#include "world/tick.h"

namespace {

const int32_t W = 1024, H = 768;
// The letterbox bars of a 16:9 picture on 1024 x 768: (768 - 576) / 2 rows.
const int32_t BAR = 96;
const int32_t BAR_ROW = 724 + 7, BAR_X0 = 24, BAR_X1 = 224; // the HUD's health bar

struct Moment
{
    int32_t tick, playing, camera;
    int32_t barPixelsLit; // pixels of the top bar brighter than black
    int32_t hudGreen; // the health bar's pure green pixels
    RefShot shot;
};

int32_t CountLit(const std::vector<uint32_t>& px, int32_t y0, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = 0; x < W; x++) n += (px[(size_t)y * W + x] & 0x00FFFFFFu) > 0x00080808u;
    return n;
}

int32_t HudGreen(const std::vector<uint32_t>& px)
{
    int32_t n = 0;
    for (int32_t x = BAR_X0; x <= BAR_X1; x++) n += gamerun_PureGreen(px[(size_t)BAR_ROW * W + x]);
    return n;
}

void Take(Moment* m, const char* name, RefShotRect rect)
{
    m->tick = CineList.tick;
    m->playing = CinePlaying;
    m->camera = CineView.mainCamera;
    const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
    if (px.empty()) return;
    m->barPixelsLit = CountLit(px, 0, BAR - 2);
    m->hudGreen = HudGreen(px);
    if (name) m->shot = refshot_Check(px, W, H, rect, name);
}

// ---- the opening ---------------------------------------------------------------------------

struct OpeningRun
{
    int32_t gameFrames, menuFrames;
    int32_t playingAtStart, tickAtStart;
    Moment title, subtitle, radio, skipped;
    // The world's own clock: held through the cinematic, running after the skip.
    uint32_t worldAt600, worldAt690, worldAtSkip, worldAfter;
    // Fire pressed while the cinematic's camera is the view, and again after
    // the skip: the rounds in the clip before and after each.
    int32_t cameraAtFire, clipBeforeCineFire, clipAfterCineFire, clipBeforeFire, clipAfterFire;
    // The follow camera after the restore command, from a zoomed, turned view.
    int32_t restoredDistance, restoredYawOffset;
    // The main view's field of view in a mission whose own is 60 degrees:
    // under the cinematic, then the player's own view after the skip.
    int32_t cineFov, ownFov;
};
OpeningRun g_open;

const int32_t kTitle = 150, kSubtitle = 350, kRadio = 650, kSkip = 700, kAfter = 712, kQuit = 740;
const int32_t kCineFire = 500, kNarrow = 670, kFire = 716, kRestore = 730;

int32_t Clip()
{
    int32_t reserve = 0, clip = -1;
    if (const WeaponSlot* s = player_CurrentSlot()) wpn_GetRounds(s, LocalPlayer.body, &reserve, &clip);
    return clip;
}

// A short burst: the left button held for three frames from frame `at`.
void Fire(int32_t f, int32_t at, int32_t* before, int32_t* after)
{
    if (f == at - 1) *before = Clip();
    if (f == at) gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    if (f == at + 3) gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
    if (f == at + 10) *after = Clip();
}

void OpeningFrame()
{
    OpeningRun& r = g_open;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    if (f == 1) {
        r.playingAtStart = CinePlaying;
        r.tickAtStart = CineList.tick;
    }
    // The frame number is the cinematic's tick give or take one: the shots
    // are taken on the ticks themselves.
    if (!r.title.tick && CineList.tick >= kTitle) Take(&r.title, "cine_title", { 0, 0, W - 1, H - 1 });
    if (!r.subtitle.tick && CineList.tick >= kSubtitle) Take(&r.subtitle, "cine_subtitle", { 0, 0, W - 1, H - 1 });
    if (!r.radio.tick && CineList.tick >= kRadio) Take(&r.radio, "cine_radio", { 0, 0, W - 1, H - 1 });
    if (f == 600) r.worldAt600 = WorldTick.tickCount;
    if (f == 690) r.worldAt690 = WorldTick.tickCount;
    if (f == kSkip) r.worldAtSkip = WorldTick.tickCount;
    gamerun_Press(f, kSkip, PLAT_SC_ESCAPE);
    if (f == kAfter) {
        Take(&r.skipped, nullptr, {});
        r.worldAfter = WorldTick.tickCount;
    }
    if (f == kNarrow) EnvSettings.fov = EnvSettings.fovTarget = 60 << 16;
    if (f == kNarrow + 2) r.cineFov = GameFrame.frustum.fov;
    if (f == kAfter) r.ownFov = GameFrame.frustum.fov;
    if (f == kCineFire) r.cameraAtFire = CineView.mainCamera;
    Fire(f, kCineFire, &r.clipBeforeCineFire, &r.clipAfterCineFire);
    Fire(f, kFire, &r.clipBeforeFire, &r.clipAfterFire);
    if (f == kRestore) {
        FollowCamState.distance = 0x30000;
        FollowCamState.yawOffset = 0x1000;
        cmd_Queue(GCMD_CAMERA_RESTORE, 0, 0, 0, 0);
    }
    if (f == kRestore + 2) {
        r.restoredDistance = FollowCamState.distance;
        r.restoredYawOffset = (int32_t)FollowCamState.yawOffset;
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class CineRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        // The missions' music bank lies loose beside the archives, where the
        // game reads it.
        const std::string missing = test_CopyBuiltData({ "GAMEMUS.SBF" });
        ASSERT_EQ(missing, "") << "is missing: build the kvq_data target first";
    }
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Cinematics = 0;
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(CineRun, RangeDayOpensWithItsFlightAndSubtitlesAndEscapeSkipsIt)
{
    gamerun_UseOpenGl(6);
    gamerun_Cinematics = 1;
    gamerun_Mission = "c1m1.bms";
    OpeningRun r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, OpeningFrame, g_open, &r, "opening.run"));
    ASSERT_GT(r.gameFrames, kAfter) << "the mission did not run";
    EXPECT_EQ(r.playingAtStart, 1) << "the mission starts in its cinematic";
    EXPECT_LE(r.tickAtStart, 2) << "its first tick ran with the mission's start";

    // The flight from the start: camera 1, the bars opaque, no HUD, the title.
    const Moment* shots[] = { &r.title, &r.subtitle, &r.radio };
    for (const Moment* m : shots) {
        EXPECT_EQ(m->playing, 1) << m->tick;
        EXPECT_EQ(m->barPixelsLit, 0) << "the top bar is black on tick " << m->tick;
        EXPECT_EQ(m->hudGreen, 0) << "no HUD on tick " << m->tick;
        EXPECT_EQ(m->shot.found, 1);
        EXPECT_LE(m->shot.differing, m->shot.pixels / 50) << m->tick;
    }
    EXPECT_EQ(r.title.camera, 1);
    EXPECT_EQ(r.subtitle.camera, 1);
    EXPECT_EQ(r.radio.camera, 2) << "cut to the pass along the wall at tick 410";

    // Escape: the player's own view with its HUD, the bars gone, the world
    // running again.
    EXPECT_EQ(r.skipped.playing, 0);
    EXPECT_GT(r.skipped.barPixelsLit, W * 20) << "the sky shows where the top bar was";
    EXPECT_GE(r.skipped.hudGreen, 150) << "the health bar is back";
    EXPECT_EQ(r.worldAt690, r.worldAt600) << "the world holds while the cinematic plays";
    EXPECT_GE(r.worldAfter - r.worldAtSkip, 10u);

    // The cinematic takes the fire command while its camera is the view; the
    // player's own view fires again.
    EXPECT_NE(r.cameraAtFire, 0);
    EXPECT_GT(r.clipBeforeCineFire, 0) << "the player holds a loaded weapon";
    EXPECT_EQ(r.clipAfterCineFire, r.clipBeforeCineFire) << "nothing fired under the cinematic";
    EXPECT_LT(r.clipAfterFire, r.clipBeforeFire) << "the burst after the skip fired";
    // Every cinematic view is 80 degrees wide, whatever the mission's own.
    EXPECT_EQ(r.cineFov, 80 << 16);
    EXPECT_EQ(r.ownFov, 60 << 16);
    // The camera restore command: zoom 1.0, no orbit offset.
    EXPECT_EQ(r.restoredDistance, 0x10000);
    EXPECT_EQ(r.restoredYawOffset, 0);
}

// ---- the endings ---------------------------------------------------------------------------

enum Outcome
{
    WIN,
    LOSE
};

struct EndingRun
{
    int32_t gameFrames, menuFrames;
    int32_t endFrame; // the game frame the ending began on
    int32_t kind;
    Moment view, screen;
    int32_t lastTick, lastTimer; // the cinematic's tick and the screen's clock on the last game frame
    int32_t leftFrame;
    char screenAfter[32];
    int32_t sfxInGame, sfxOnScreen, sfxAfter; // the effects level in play, behind the screen, back at the menus
    int32_t musicEvent; // the last event the mission's music script was given
    int32_t counterPlayed; // requests of the counters' tick, and those that sounded
    int32_t counterSounded;
};
EndingRun g_end;
Outcome g_outcome;

const int32_t kBlow = 40;
// Ticks after the ending began when its screen has built up: the winning
// ending's flight ends on tick 359, its key line is in by tick 359 + 457 +
// 140; the losing screen's key line by 281 + 124 + 140.
const int32_t kWinScreen = 1000, kLoseScreen = 600;

void Blow()
{
    if (g_outcome == LOSE) {
        if (LocalPlayer.body) LocalPlayer.body->hit_points = 0;
        return;
    }
    // The targets (group 3) go down: the mission's objective.
    for (int32_t i = 0; OItems && i < OItemCount; i++)
        if (OItems[i].type_index && OItems[i].team == 3) OItems[i].hit_points = 0;
}

void EndingMenuFrame()
{
    EndingRun& r = g_end;
    const int32_t f = ++r.menuFrames;
    if (r.gameFrames == 0) {
        gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
        gamerun_ClickButton(f, 16, "bSP_Camp0");
        gamerun_ClickButton(f, 26, "bSP_Start");
        if (f >= 1200) frontend_RequestQuit();
        return;
    }
    if (!r.leftFrame) {
        r.leftFrame = r.gameFrames;
        r.menuFrames = 1;
    }
    if (r.menuFrames == 4) {
        str_Copy(r.screenAfter, sizeof r.screenAfter, MenuScreenState.openScreen);
        r.sfxAfter = GameSettings.SFXLevel;
    }
    if (r.menuFrames >= 4) frontend_RequestQuit();
}

void EndingFrame()
{
    EndingRun& r = g_end;
    if (StateStack.current != &GameLoopState) {
        if (StateStack.current == &MainMenuState) EndingMenuFrame();
        return;
    }
    const int32_t f = ++r.gameFrames;
    if (f == kBlow - 1) r.sfxInGame = GameSettings.SFXLevel;
    if (f == kBlow) Blow();
    if (!r.endFrame && cine_EndingRuns()) {
        r.endFrame = f;
        r.kind = CineEnding.kind;
        MusicScriptState ms {};
        r.musicEvent = music_ScriptGetState(&ms) == 0 ? ms.lastEvent : -1;
    }
    // The epilogue's counters show their scores as they stand; one given a
    // mark to count to (once the screen is looked at) ticks as it gets
    // there, through the game's own sound set.
    if (r.screen.tick && g_outcome == WIN && !r.counterPlayed) {
        for (CineEvent* e = CineList.head; e; e = e->next) {
            if (e->kind != CINE_COUNTER || e->target != -1) continue;
            snd_ClearRecord();
            e->target = 3;
            e->countStep = 1;
            r.counterPlayed = -1;
            break;
        }
    }
    if (r.counterPlayed == -1 && snd_RecordCountName("EPILOG_COUNT") > 0) {
        r.counterPlayed = snd_RecordCountName("EPILOG_COUNT");
        for (int32_t i = 0; i < snd_RecordCount(); i++)
            if (str_ICmp(snd_Record(i)->name, "EPILOG_COUNT") == 0) r.counterSounded += snd_Record(i)->played;
    }
    if (r.endFrame) {
        const int32_t at = g_outcome == WIN ? kWinScreen : kLoseScreen;
        if (!r.view.tick && CineList.tick >= 100) Take(&r.view, nullptr, {});
        if (!r.screen.tick && CineList.tick >= at) {
            r.sfxOnScreen = GameSettings.SFXLevel;
            Take(&r.screen, g_outcome == WIN ? "cine_won" : "cine_lost", { 0, 0, W - 1, H - 1 });
        }
        // Looked at: the rest of its five minutes at 32 updates a frame.
        if (r.screen.tick) plat_AdvanceTestClock(31 * 16);
        r.lastTick = CineList.tick;
        r.lastTimer = CineEnding.timer;
    }
    // A mission that never ends (or never leaves) still ends the run.
    if (f == 4000) MissionEndCode = 1;
}

// Step hook: the menus, not the setting, choose the mission.
void EndingStep(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

// The ending of the outcome plays, its screen is looked at and left alone:
// back on the single-player screen once it has held 18600 ticks, not before
// and not much after. screenTick: the tick the screen was built on, by hand.
void PlayEnding(Outcome outcome, int32_t kind, int32_t screenTick)
{
    gamerun_UseOpenGl(6);
    gamerun_StepHook = EndingStep;
    gamerun_WritePilot(1);
    g_outcome = outcome;
    EndingRun r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, EndingFrame, g_end, &r, "ending.run"));
    ASSERT_GT(r.endFrame, kBlow) << "the mission did not end";
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.view.playing, outcome == LOSE ? 1 : 0)
        << "the world goes on through the winning ending's flight and holds behind the lost screen";
    EXPECT_EQ(r.view.hudGreen, 0) << "no HUD in an ending";
    EXPECT_EQ(r.view.camera, outcome == WIN ? 1 : 0) << "the winning ending's flight is its camera 1";
    EXPECT_EQ(r.screen.playing, 1) << "the world holds behind the screen";
    EXPECT_EQ(r.screen.shot.found, 1);
    EXPECT_LE(r.screen.shot.differing, r.screen.shot.pixels / 50);
    EXPECT_STREQ(r.screenAfter, "SinglePlayer");
    EXPECT_GE(r.lastTimer, CINE_ENDING_HOLD_TICKS - 32 * 2) << "the screen held its five minutes";
    EXPECT_LE(r.lastTick, screenTick + CINE_ENDING_HOLD_TICKS + 1) << "and left when they were up";
    EXPECT_LT(r.leftFrame, 4000);
    // The music script hears the outcome (1 won, 2 lost). A death mutes the
    // effects behind the screen; the menus get the player's level back.
    EXPECT_EQ(r.musicEvent, outcome == WIN ? 1 : 2);
    EXPECT_GT(r.sfxInGame, 0);
    EXPECT_EQ(r.sfxOnScreen, outcome == LOSE ? 0 : r.sfxInGame);
    EXPECT_EQ(r.sfxAfter, r.sfxInGame);
    if (outcome == WIN) {
        EXPECT_EQ(r.counterPlayed, 1) << "one tick when the count reaches its mark";
        EXPECT_EQ(r.counterSounded, 1);
    }
}

// The ending's flight (c1m1.end) lasts 360 ticks: the epilogue screen is
// built on its last, tick 359.
TEST_F(CineRun, WinningShowsTheEpilogueAndReturnsToTheSinglePlayerScreenByItself)
{
    PlayEnding(WIN, CINE_ENDING_WIN, 359);
}

// The losing screen is built on the ending's second tick.
TEST_F(CineRun, DyingShowsTheLostScreenAndReturnsToTheSinglePlayerScreenByItself)
{
    PlayEnding(LOSE, CINE_ENDING_LOSE, 1);
}

} // namespace
