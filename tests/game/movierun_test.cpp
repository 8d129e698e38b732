// The intro movie through the game's own entry, drawing on the OpenGL
// device at 1024 x 768 under the test clock: at the first start the intro
// (kvlroi.BIK in the game's folder) plays full screen before the "Startup"
// screen, its pictures in the back buffer and its sound in the mixer's
// stream; Escape skips it; a damaged movie file is skipped, stopped or (when
// it still plays) played with a line in the error log; it plays once a start (not again when the menus come back
// after a mission) and, being a play-once setting, not at the next start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menumusic.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "gfx/ghw.h"
#include "mission/movie.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/mvdec/mvdec.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "terrain/light.h"

namespace {

const int32_t kW = 1024, kH = 768;

struct RunResult
{
    int32_t passes; // movie loop passes seen
    int32_t checked; // pictures compared with the movie's own
    double worstDiff; // the largest mean difference of a compared picture (0-255)
    int32_t blackBefore; // the back buffer was black before the first picture
    MovieEnd end;
    int32_t shown;
    int32_t soundFrames;
    int32_t played;
    int32_t startupAfter; // the "Startup" screen opened after the movie
    int32_t gameFrames;
    int32_t movieAfterGame; // a movie pass came after the mission began
    int32_t introSetting; // the pilot's intro setting at the end
    int32_t loudest; // the largest sample the mixer wrote while the movie played
    int32_t stayed; // still on "Startup", nothing asked to quit, after kMenuFrames frames
    int32_t movieHooks; // the movie's device-loss hooks were in place while it played
    int32_t resetSeen; // the device was reset while the movie played
    int32_t menuHooks; // the menus' hooks were back on "Startup"
    int32_t tailQueued; // stream blocks still queued at the movie's last pass
};

const int32_t kMenuFrames = 20;

RunResult g_run;
int32_t g_skipAt; // press Escape at this movie pass (0: never)
int32_t g_resetAt; // have the device want a reset at this movie pass (0: never)
bool g_playMission; // after the intro, play the mission and leave it
int32_t g_quitFrom, g_menuFrames;
// The intro: 640 x 480, six seconds at 12 pictures a second.
const int32_t kMovieW = 640, kMovieH = 480, kPictures = 72, kSeconds = 6;
std::vector<uint32_t> g_movie; // the intro's pictures, kMovieW x kMovieH each, decoded here
int32_t g_moviePictures;

void OnDeviceCall(const D3DRecCall* call)
{
    if (call->op == D3DOP_Reset && Movie.active) g_run.resetSeen++;
}

void DecodeIntro()
{
    const std::string bytes = test_ReadFile("kvlroi.BIK");
    Mvdec* m = mvdec_Open((const uint8_t*)bytes.data(), bytes.size(), nullptr, 0);
    if (!m) return;
    std::vector<uint32_t> px((size_t)kMovieW * kMovieH);
    int64_t t = 0;
    while (mvdec_NextFrame(m, px.data(), kMovieW, &t) == 1)
        g_movie.insert(g_movie.end(), px.begin(), px.end());
    g_moviePictures = (int32_t)(g_movie.size() / px.size());
    mvdec_Close(m);
}

// The mean difference of the back buffer from picture `n` of the movie
// stretched over the screen, over a grid of points; -1 when unread.
double DiffFromPicture(int32_t n)
{
    const std::vector<uint32_t> px = gamerun_ReadFrame(kW, kH);
    if (px.empty() || n < 0 || n >= g_moviePictures) return -1;
    const uint32_t* pic = &g_movie[(size_t)n * kMovieW * kMovieH];
    double sum = 0;
    int count = 0;
    for (int32_t y = 24; y < kH; y += 48)
        for (int32_t x = 32; x < kW; x += 64) {
            const uint32_t a = px[(size_t)y * kW + x];
            const uint32_t b = pic[(size_t)(y * kMovieH / kH) * kMovieW + x * kMovieW / kW];
            for (int s = 0; s < 24; s += 8)
                sum += std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
            count += 3;
        }
    return sum / count;
}

void SavePicture(const char* name)
{
    const std::vector<uint32_t> px = gamerun_ReadFrame(kW, kH);
    if (!px.empty()) d3dtest_WritePng(name, px.data(), kW, kH);
}

void ChildFrame()
{
    if (Movie.active) {
        const int32_t pass = ++g_run.passes;
        if (g_run.gameFrames > 0) g_run.movieAfterGame = 1;
        if (pass == 2)
            g_run.movieHooks
                = Ghw.m_BeforeReset == movie_OnDeviceLost && Ghw.m_AfterReset == movie_OnDeviceReset;
        // A display change in the middle: the next pass resets the device
        // through the movie's hooks, which make its texture again.
        if (g_resetAt && pass == g_resetAt) {
            d3dtest_SetCallObserver(OnDeviceCall);
            d3dtest_SetCooperativeLevel(ghw_GetDevice(), D3DERR_DEVICENOTRESET);
        }
        if (pass == 1) {
            const std::vector<uint32_t> px = gamerun_ReadFrame(kW, kH);
            g_run.blackBefore = !px.empty() && (px[(size_t)kH / 2 * kW + kW / 2] & 0xFFFFFF) == 0;
        }
        // The output's pull, as the timer thread makes it: one update's worth.
        std::vector<int16_t> mixed(4096);
        const int32_t bytes = audio_MixGate(mixed.data(), 353 * audio_BytesPerFrame());
        for (int32_t i = 0; i < bytes / 2; i++)
            g_run.loudest = std::max(g_run.loudest, std::abs((int32_t)mixed[(size_t)i]));
        // Escape held over four passes (its repeats come while it is down).
        g_run.tailQueued = audio_StreamQueued();
        if (g_skipAt && pass >= g_skipAt && pass < g_skipAt + 4) gamerun_Key(PLAT_SC_ESCAPE, 1);
        if (g_skipAt && pass == g_skipAt + 4) gamerun_Key(PLAT_SC_ESCAPE, 0);
        // The picture drawn last is number shown - 1; two moments are looked at.
        static int32_t lastChecked = -1;
        const int32_t shown = MovieLast.shown;
        if ((shown == 4 || shown == 30) && shown != lastChecked) {
            lastChecked = shown;
            const double d = DiffFromPicture(shown - 1);
            g_run.worstDiff = std::max(g_run.worstDiff, d < 0 ? 999.0 : d);
            g_run.checked++;
            SavePicture(shown == 4 ? "movie4.png" : "movie30.png");
        }
        return;
    }
    g_run.end = MovieLast.end;
    g_run.shown = std::max(g_run.shown, MovieLast.shown);
    g_run.soundFrames = std::max(g_run.soundFrames, MovieLast.soundFrames);
    g_run.played = MovieLast.played;
    g_run.introSetting = CurrentProfile ? CurrentProfile->playIntro : 99;
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++g_run.gameFrames;
        if (f == 30) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (StateStack.current == &MainMenuState && str_ICmp(MenuScreenState.openScreen, "Startup") == 0
        && !g_run.startupAfter) {
        g_run.startupAfter = 1;
        g_run.menuHooks = Ghw.m_BeforeReset == light_ReleaseDeviceObjects;
        SavePicture("startup.png");
    }
    if (g_playMission) {
        gamerun_InMission(g_run.gameFrames, &g_menuFrames);
    } else if (g_run.startupAfter && ++g_menuFrames >= kMenuFrames) {
        g_run.stayed = str_ICmp(MenuScreenState.openScreen, "Startup") == 0 && !FrontendQuitRequested;
        frontend_RequestQuit();
    }
}

class MovieRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        userHome = test_MakeHome();
        g_run = RunResult {};
        g_skipAt = g_resetAt = 0;
        g_playMission = false;
        g_quitFrom = g_menuFrames = 0;
        gamerun_Movies = 1;
        gamerun_UseOpenGl(6);
        gamerun_Mission = "";
    }
    void TearDown() override
    {
        gamerun_Movies = 0;
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
    std::string userHome; // the settings and pilots
    static void CopyIntro()
    {
        std::filesystem::copy_file(std::string(KVQ_DATA_DIR) + "/movies/kvlroi.BIK", "kvlroi.BIK");
    }
    RunResult Run(const char* file, std::vector<std::string> args = { "kvq", "/w" })
    {
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run(args, ChildFrame, g_run, &r, file));
        return r;
    }
};

TEST_F(MovieRun, TheIntroPlaysFullScreenWithSoundBeforeTheStartupScreen)
{
    CopyIntro();
    DecodeIntro();
    ASSERT_EQ(g_moviePictures, kPictures);
    g_resetAt = 12;
    const RunResult r = Run("intro.run");
    EXPECT_EQ(r.blackBefore, 1) << "the screen is painted black first";
    EXPECT_EQ(r.end, MOVIE_END_DONE);
    EXPECT_EQ(r.shown, kPictures) << "every picture drawn";
    EXPECT_EQ(r.played, 1);
    // Stretched over 1024 x 768 from 640 x 480 and filtered: close, not equal.
    EXPECT_EQ(r.checked, 2);
    EXPECT_LT(r.worstDiff, 12.0)
        << "the back buffer does not show the movie's pictures (see movie4.png, movie30.png)";
    // Six seconds of sound, 22050 frames a second, queued a few blocks
    // ahead as the mixer takes them, and heard: the tone is a quarter of
    // full scale.
    EXPECT_GT(r.soundFrames, 22050 * kSeconds - 1200) << "the sound's end was cut";
    EXPECT_LE(r.soundFrames, 22050 * kSeconds + 1200);
    EXPECT_EQ(r.tailQueued, 0) << "sound still queued when the movie ended";
    EXPECT_GT(r.loudest, 1000);
    EXPECT_EQ(r.startupAfter, 1) << "the Startup screen did not follow";
    EXPECT_EQ(r.introSetting, 0) << "the play-once setting was not spent";
    // The device reset at pass 12 went through the movie's hooks, the movie
    // went on to its end (the pictures after it checked above), and the
    // menus' hooks came back.
    EXPECT_EQ(r.movieHooks, 1);
    EXPECT_EQ(r.resetSeen, 1);
    EXPECT_EQ(r.menuHooks, 1);
}

TEST_F(MovieRun, EscapeSkipsTheIntro)
{
    CopyIntro();
    g_skipAt = 8;
    const RunResult r = Run("skip.run");
    EXPECT_EQ(r.end, MOVIE_END_KEY);
    EXPECT_GT(r.shown, 0);
    EXPECT_LT(r.shown, 8) << "pictures went on after Escape";
    EXPECT_EQ(r.startupAfter, 1);
    EXPECT_EQ(r.stayed, 1)
        << "the Escape that skipped the intro reached the Startup screen (which it leaves)";
}

TEST_F(MovieRun, ADamagedMovieIsSkippedWithALineInTheErrorLog)
{
    const std::string intro = test_ReadFile(std::string(KVQ_DATA_DIR) + "/movies/kvlroi.BIK");
    ASSERT_GT(intro.size(), 20000u);
    // A Matroska head followed by bytes that are no movie: refused at once.
    std::string garbled = intro.substr(0, 200);
    for (int i = 0; i < 3000; i++)
        garbled.push_back((char)(i * 37 + 11));
    // The intro cut at three fifths: its first pictures play, then it stops.
    const std::string cut = intro.substr(0, intro.size() * 3 / 5);
    // One bit changed in the middle: it plays to its end, and its checksums
    // say it is damaged.
    std::string changed = intro;
    changed[intro.size() / 2] ^= 0x04;
    const struct
    {
        const char* what;
        const std::string& bytes;
        MovieEnd end;
        const char* line;
    } cases[] = {
        { "garbled", garbled, MOVIE_END_FAILED, "Movie kvlroi.BIK is skipped: not a movie file" },
        { "cut", cut, MOVIE_END_DAMAGED, "Movie kvlroi.BIK stopped after" },
        { "one bit changed", changed, MOVIE_END_DONE,
            "Movie kvlroi.BIK is damaged (faults: 1; the first: the checksum of the element at byte " },
        { "empty", std::string(), MOVIE_END_FAILED, "Movie kvlroi.BIK is skipped: the file is empty." },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test_WriteFile("kvlroi.BIK", c.bytes));
        std::filesystem::remove("_errlog.txt");
        // A fresh pilot each time: the first start spends the play-once intro.
        std::filesystem::remove(userHome + "/kvqplr.sav");
        g_run = RunResult {};
        g_menuFrames = 0;
        const RunResult r = Run("damaged.run", { "kvq", "/w", "/l" });
        EXPECT_EQ(r.end, c.end) << c.what;
        if (c.end == MOVIE_END_DAMAGED) {
            EXPECT_GT(r.shown, 5) << c.what;
            EXPECT_LT(r.shown, kPictures) << c.what;
        } else if (c.end == MOVIE_END_DONE) {
            EXPECT_EQ(r.shown, kPictures) << c.what;
        } else {
            EXPECT_EQ(r.shown, 0) << c.what;
        }
        EXPECT_EQ(r.startupAfter, 1) << c.what << ": the Startup screen did not follow";
        const std::string log = test_ReadFile("_errlog.txt");
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << ": " << log;
    }
}

TEST_F(MovieRun, TheIntroPlaysOnceAStartAndThePlayOnceSettingKeepsTheNextStartFree)
{
    CopyIntro();
    g_playMission = true;
    gamerun_Mission = "starter.bms";
    const RunResult first = Run("once.run");
    EXPECT_EQ(first.end, MOVIE_END_DONE);
    EXPECT_EQ(first.played, 1);
    EXPECT_GT(first.gameFrames, 30) << "the mission did not run";
    EXPECT_EQ(first.movieAfterGame, 0) << "the intro played again when the menus came back";
    g_run = RunResult {};
    g_quitFrom = g_menuFrames = 0;
    const RunResult second = Run("again.run");
    EXPECT_EQ(second.passes, 0) << "the play-once intro played at the next start";
    EXPECT_EQ(second.played, 0);
    EXPECT_GT(second.gameFrames, 30);
}

// The mission list's film: an entry marked PLAY_BINK plays its movie on the
// first Start press and starts the mission on the second.
struct FilmResult
{
    int32_t moviePasses, menuFrames, gameFrames;
    int32_t marked; // campaign entries given the film
    MovieEnd end;
    char name[64];
    int32_t gameFramesAtFilm; // game frames run when the film played (0: before the mission)
};
FilmResult g_film;
int32_t g_filmQuitFrom;

void FilmStep(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1; // the menus choose the mission
}

void FilmFrame()
{
    if (Movie.active) {
        if (g_film.moviePasses++ == 0) g_film.gameFramesAtFilm = g_film.gameFrames;
        return;
    }
    g_film.end = MovieLast.end;
    str_Copy(g_film.name, sizeof g_film.name, MovieLast.name);
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++g_film.gameFrames;
        if (f == 10) g_filmQuitFrom = f;
        gamerun_QuitMission(f, g_filmQuitFrom);
        return;
    }
    if (StateStack.current != &MainMenuState) return;
    const int32_t f = ++g_film.menuFrames;
    if (g_film.gameFrames > 0) {
        if (f >= 3) frontend_RequestQuit();
        return;
    }
    gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
    if (f == 14)
        for (int32_t i = 0; i < MissionList.count; i++) {
            MissionListEntry& e = MissionList.entries[i];
            if (!(e.flags & MIS_INSTANT_ACTION)) {
                e.flags |= MIS_PLAY_BINK;
                str_Copy(e.movie, sizeof e.movie, "film.BIK");
                g_film.marked++;
            }
        }
    gamerun_ClickButton(f, 16, "bSP_Camp0");
    gamerun_ClickButton(f, 26, "bSP_Start");
    gamerun_ClickButton(f, 40, "bSP_Start");
    if (f >= 1200) frontend_RequestQuit(); // a walk that goes wrong still ends
}

TEST_F(MovieRun, AMissionsFilmPlaysOnTheFirstStartPressAndTheSecondStartsIt)
{
    std::filesystem::copy_file(std::string(KVQ_DATA_DIR) + "/movies/kvlroi.BIK", "film.BIK");
    gamerun_Mission = "c1m1.bms";
    gamerun_StepHook = FilmStep;
    g_film = FilmResult {};
    g_filmQuitFrom = 0;
    FilmResult r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, FilmFrame, g_film, &r, "film.run");
    gamerun_StepHook = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_GT(r.marked, 0) << "no campaign entry to give the film";
    EXPECT_STREQ(r.name, "film.BIK");
    EXPECT_EQ(r.end, MOVIE_END_DONE);
    EXPECT_GT(r.moviePasses, kPictures) << "the film did not play through";
    EXPECT_EQ(r.gameFramesAtFilm, 0) << "the film came after the mission began";
    EXPECT_GT(r.gameFrames, 5) << "the second Start press did not start the mission";
}

} // namespace
