// Capture the flag from the game's own entry: a dedicated server (the game
// started headless with KVQ_HOST) hosts "Two Flags" (mp_ctf.bms) as capture
// the flag with a flag return time of 5 thinks, and two copies of the game
// join it by address (KVQ_JOIN); the teams' join passwords put the first
// player (the runner) on team 1 and the second (the guard) on team 2. In one
// run:
// - The runner walks east to the Red flag on its base and takes it: both
//   players read "has the Red flag".
// - He runs off with it and stops; the guard, at his spawn beside the Red
//   base, shoots him. The flag falls where he fell, lies there, and when its
//   timer runs out it goes home: both read "Red flag has returned".
// - He comes back at his own side's spawn, walks to the Red flag again and
//   takes it again: both read the second take.
// - Meanwhile the guard, who joined by team 2's password and so plays on side
//   2, walks west to the Blue flag and takes it: both read "has the Blue
//   flag".
// - The runner carries the Red flag west to his own base: both read
//   "captured the Red flag", the flag leaves the world, the score list the
//   server sends gives him more than before, and his team wins the game.
// Every step waits on what the players see, counted in their own frames; the
// wall clock only ends a run that went wrong.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/msgids.h"
#include "platform/testing.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

using nettest::BuildDir;

const int kForward = PLAT_SC_UP;
const char* const kMission = "mp_ctf.bms";
const int32_t U = 65536;

enum Phase
{
    TO_FLAG, // walking to the Red flag
    OFF_WITH_IT, // carrying it away from its base
    STANDING, // stopped with it, until he falls
    DEAD, // fallen: back when he may, then waits for the flag to go home
    RETAKE, // back, walking to the Red flag on its base again
    TO_BASE, // carrying it home
    DONE,
};

struct Seen
{
    int32_t inGame;
    int32_t team; // this player's body's team
    int32_t hasFlags; // both flags stand in this player's world
    // Game messages read, and the game frame of the first of each.
    int32_t taken, returned, captured;
    int32_t takenAt, returnedAt, capturedAt;
    double takenSec, returnedSec; // wall seconds of the same two
    // The runner.
    int32_t phase;
    int32_t carrying; // his body carried the Red flag in his own game
    int32_t carriedAway; // units west of the Red base where he stopped
    int32_t died; // frames he lay dead
    int32_t respawned;
    int32_t backAtX; // whole units east, where he came back
    int32_t retakenAt; // game frame he read his second take
    int32_t scoreBefore, scoreAfter; // his row of the server's score list
    int32_t rowsBefore, rowsAfter;
    // The guard: his clicks, and the Red flag gone from the world with the
    // capture; and his take of the Blue flag, read by both.
    int32_t clicks;
    int32_t flagGone;
    int32_t blueTaken, blueTakenAt;
    int32_t blueCarrying; // the guard's body carried the Blue flag in his own game
    int32_t at[2]; // whole units, the body's last place alive
    int32_t flagAt[2]; // the Red flag's
    int32_t gameFrames;
    int32_t endCode;
    char leftTo[32];
    double seconds;
};

Seen g_seen;
std::string g_flag;
int32_t g_menuFrames, g_quitFrom, g_seenCount;
std::chrono::steady_clock::time_point g_start;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

Dcb* FindItem(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

Dcb* OtherBody(const Dcb* own)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index && o != own && (o->flags & DCB_PLAYER_BODY)) return o;
    }
    return nullptr;
}

// The game messages added since the last frame, counted by what they say.
void ReadMessages(int32_t f)
{
    const int32_t count = console_MessageCount();
    int32_t fresh = count - g_seenCount;
    g_seenCount = count;
    if (fresh > MSGLOG_LINES) fresh = MSGLOG_LINES;
    for (int32_t i = 0; i < fresh; i++) {
        const char* t = GameLogRaw.lines[i].text;
        if (strstr(t, "has the Red flag") && !g_seen.taken++) {
            g_seen.takenAt = f;
            g_seen.takenSec = Seconds();
        }
        if (strstr(t, "Red flag has returned") && !g_seen.returned++) {
            g_seen.returnedAt = f;
            g_seen.returnedSec = Seconds();
        }
        if (strstr(t, "captured the Red flag") && !g_seen.captured++) g_seen.capturedAt = f;
        if (strstr(t, "has the Blue flag") && !g_seen.blueTaken++) g_seen.blueTakenAt = f;
    }
}

int32_t OwnScore(int32_t* rows)
{
    *rows = ClientScores.count;
    for (int32_t i = 0; i < ClientScores.count && i < SCORE_ROWS; i++)
        if (ClientScores.rows[i].player == Client.playerNumber) return ClientScores.rows[i].score;
    return -1000;
}

BinAngle Toward(const Dcb* from, int32_t x, int32_t y)
{
    return (BinAngle)(int64_t)std::llround(
        std::atan2((double)y - from->place.y, (double)x - from->place.x) * (2147483648.0 / M_PI));
}

void Walk(Dcb* body, int32_t x, int32_t y, bool on)
{
    static bool down;
    if (on) body->place.yaw = Toward(body, x, y);
    if (on != down) gamerun_Key(kForward, on ? 1 : 0);
    down = on;
}

void Runner(int32_t f, Dcb* body, bool alive)
{
    Seen& s = g_seen;
    Dcb* red = FindItem(4093);
    Dcb* base = FindItem(4098);
    const Dcb* home = FindItem(4100); // the Red base: where the Red flag lives
    if (alive && red && red->link == body) s.carrying = 1;
    switch (s.phase) {
    case TO_FLAG:
        if (!alive || !red) break;
        Walk(body, red->place.x, red->place.y, true);
        if (s.taken) s.phase = OFF_WITH_IT;
        break;
    case OFF_WITH_IT:
        if (!alive || !home) break;
        Walk(body, home->place.x - 20 * U, home->place.y, true);
        if (body->place.x < home->place.x - 8 * U) {
            Walk(body, 0, 0, false);
            s.carriedAway = (home->place.x - body->place.x) / U;
            s.phase = STANDING;
        }
        break;
    case STANDING:
        if (!alive) s.phase = DEAD;
        break;
    case DEAD: {
        // Space once the respawn wait is over, again if it did not take.
        static int32_t spaceAt;
        if (!alive) {
            s.died++;
            if (!spaceAt && s.died > 62 && client_GetRespawnDelay() == 0) {
                spaceAt = f;
                gamerun_Key(PLAT_SC_SPACE, 1);
            }
            if (spaceAt && f > spaceAt + 120) spaceAt = 0;
        }
        if (spaceAt && f == spaceAt + 2) gamerun_Key(PLAT_SC_SPACE, 0);
        if (alive && !s.respawned) s.backAtX = body->place.x / U;
        if (alive) s.respawned = 1;
        if (alive && s.returned) s.phase = RETAKE;
        break;
    }
    case RETAKE:
        if (!alive || !red) break;
        Walk(body, red->place.x, red->place.y, true);
        if (s.taken > 1) {
            s.retakenAt = f;
            s.scoreBefore = OwnScore(&s.rowsBefore);
            s.phase = TO_BASE;
        }
        break;
    case TO_BASE:
        if (!alive || !base) break;
        Walk(body, base->place.x, base->place.y, true);
        if (s.captured) {
            Walk(body, 0, 0, false);
            s.phase = DONE;
        }
        break;
    default: break;
    }
}

// Frames the runner has been in his phase, and the guard without a runner.
int32_t g_phaseFrames, g_lastPhase = -1, g_runnerGone;

// The guard shoots the runner while he stands away from the Red base with the
// flag: a click every eight frames, his sight on the runner's chest. Once the
// Red flag is home he walks west, south of the runner's way back to it, to the
// Blue flag, takes it and steps off the Blue base.
void Guard(int32_t f, Dcb* body, bool alive)
{
    Dcb* runner = OtherBody(body);
    g_runnerGone = runner ? 0 : g_runnerGone + 1;
    if (g_seen.captured && !FindItem(4093)) g_seen.flagGone = 1;
    const Dcb* blue = FindItem(4091);
    if (alive && blue && blue->link == body) g_seen.blueCarrying = 1;
    if (alive && blue && g_seen.returned) {
        static bool offBase;
        if (!g_seen.blueTaken && body->place.x > -40 * U)
            Walk(body, -40 * U, -15 * U, true);
        else if (!g_seen.blueTaken)
            Walk(body, blue->place.x, blue->place.y, true);
        else if (!offBase)
            Walk(body, -60 * U, -20 * U, true);
        if (!offBase && g_seen.blueTaken && std::abs(body->place.y + 20 * U) < 2 * U) {
            offBase = true;
            Walk(body, 0, 0, false);
        }
    }
    const Dcb* home = FindItem(4100);
    static bool down;
    const bool fire = alive && runner && home && g_seen.taken == 1 && !g_seen.returned
        && runner->hit_points > 0 && !(runner->flags & DCB_NOT_ALIVE)
        && std::abs(runner->place.x - home->place.x) > 6 * U;
    if (fire) {
        // Both bodies stand on their roots, a unit over their feet.
        const double dx = ((double)runner->place.x - body->place.x) / U;
        const double dy = ((double)runner->place.y - body->place.y) / U;
        const double dz = ((double)runner->place.z - body->place.z) / U + 1.27 - 1.75;
        body->place.yaw = Toward(body, runner->place.x, runner->place.y);
        body->place.pitch = (BinAngle)(int32_t)std::lround(
            std::atan2(dz, std::sqrt(dx * dx + dy * dy)) / (2 * M_PI) * 4294967296.0);
    }
    const bool press = fire && f % 8 < 4;
    if (press != down) {
        gamerun_MouseButton(PLAT_BUTTON_LEFT, press ? 1 : 0);
        if (press) g_seen.clicks++;
    }
    down = press;
}

void GameFrame()
{
    const int32_t f = ++g_seen.gameFrames;
    if (MissionEndCode > g_seen.endCode) g_seen.endCode = MissionEndCode;
    ReadMessages(f);
    if (g_quitFrom) {
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    g_seen.inGame = 1;
    Dcb* body = LocalPlayer.body;
    const bool alive = body && body->type_index && body->hit_points > 0 && !(body->flags & DCB_NOT_ALIVE)
        && !ClientWorldLoading && player_IsAlive();
    if (alive && !g_seen.team) g_seen.team = body->team;
    if (alive) {
        g_seen.at[0] = body->place.x / U;
        g_seen.at[1] = body->place.y / U;
    }
    if (const Dcb* red = FindItem(4093)) {
        g_seen.flagAt[0] = red->place.x / U;
        g_seen.flagAt[1] = red->place.y / U;
    }
    g_seen.hasFlags = FindItem(4091) && (FindItem(4093) || g_seen.captured);
    if (alive && !g_flag.empty()) {
        FILE* flag = fopen(g_flag.c_str(), "wb");
        if (flag) fclose(flag);
        g_flag.clear();
    }
    if (g_seen.team == 1) Runner(f, body, alive);
    if (g_seen.team == 2) Guard(f, body, alive);
    if (g_seen.captured && g_seen.phase == DONE && !g_seen.scoreAfter) {
        int32_t rows = 0;
        const int32_t score = OwnScore(&rows);
        if (score > g_seen.scoreBefore) {
            g_seen.scoreAfter = score;
            g_seen.rowsAfter = rows;
        }
    }
    if (g_seen.phase != g_lastPhase) {
        g_lastPhase = g_seen.phase;
        g_phaseFrames = 0;
    }
    // A runner stuck in a phase for a long while (minutes at the pace of
    // these walks), or a guard whose runner left, ends the run.
    const bool stuck = g_seen.team == 1 ? ++g_phaseFrames > 12000 : g_runnerGone > 600;
    if (!g_quitFrom && stuck) g_quitFrom = f;
    // Both stay until the guard's take of the Blue flag and the capture: the
    // guard until the Red flag is gone, the runner until his score shows the
    // capture (the server sends its list every 311 of its frames).
    const int32_t lastEvent = std::max(g_seen.capturedAt, g_seen.blueTakenAt);
    const bool done = g_seen.blueTaken
        && (g_seen.team == 1 ? g_seen.scoreAfter != 0 || (g_seen.capturedAt && f > g_seen.capturedAt + 1200)
                             : g_seen.flagGone != 0);
    if (!g_quitFrom && ((done && f > lastEvent + 120) || Seconds() > 700)) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

void Frame()
{
    // The test clock moves 16 ms a frame: a frame drawn faster waits for the
    // wall clock, or the client's time check would find its clock running
    // ahead of the wall clock and leave the game.
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    g_seen.seconds = Seconds();
    if (Seconds() > 760) frontend_RequestQuit();
    if (StateStack.current == &GameLoopState) {
        GameFrame();
        return;
    }
    if (g_seen.gameFrames > 0 && !g_seen.leftTo[0] && StateStack.current) {
        str_Copy(g_seen.leftTo, sizeof g_seen.leftTo, StateStack.current->name);
        if (!g_quitFrom) g_seen.endCode = MissionEndCode;
    }
    if (g_seen.gameFrames > 0) gamerun_InMission(g_seen.gameFrames, &g_menuFrames);
}

class CtfRun : public GameRunTest
{
protected:
    void Play(Seen* runner, Seen* guard, std::string* log);
    pid_t Join(const std::string& dir, int serverPort, const std::string& flag)
    {
        const pid_t pid = nettest::ForkJoiningGame(dir, serverPort);
        if (pid != 0) return pid;
        g_flag = flag;
        g_start = std::chrono::steady_clock::now();
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
};

// Runs the game: the server, the runner and then the guard; their notes
// into *runner and *guard, the server's log into *log.
void CtfRun::Play(Seen* runnerOut, Seen* guardOut, std::string* logOut)
{
    const std::string serverDir = nettest::GameFolder("ctfrun_server", kMission);
    const std::string firstDir = nettest::GameFolder("ctfrun_first", kMission);
    const std::string secondDir = nettest::GameFolder("ctfrun_second", kMission);
    ASSERT_FALSE(serverDir.empty() || firstDir.empty() || secondDir.empty());
    // The host's flag return time: 5 thinks of the flag; the teams' join
    // passwords put the first player on team 1 and the second on team 2.
    ASSERT_TRUE(test_WriteFile(serverDir + "/kvq.cfg",
        "version = 8\nflagreturntime = 5\nred_password = one\nblue_password = two\n"));
    ASSERT_TRUE(test_WriteFile(firstDir + "/kvq.cfg", "version = 8\nteam_password = one\n"));
    ASSERT_TRUE(test_WriteFile(secondDir + "/kvq.cfg", "version = 8\nteam_password = two\n"));
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, BuildDir(), serverDir, port, 20, 0, kMission, { "/l" }, 4, "CTF"));
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "host ", 60000)) << server.Rest(100);

    // One after the other: the runner is in before the guard.
    const std::string flag = (fs::current_path() / "first.flag").string();
    const pid_t first = Join(firstDir, port, flag);
    for (int i = 0; i < 1800 && !fs::exists(flag); i++) {
        server.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool entered = fs::exists(flag);
    const pid_t second = entered ? Join(secondDir, port, "") : -1;
    const int secondExit = second > 0 ? gamerun_WaitChild(second, 800) : -1;
    const int firstExit = gamerun_WaitChild(first, 800);
    const std::string serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(entered) << "the first player did not enter the game\n" << serverLog;

    Seen a {}, b {};
    ASSERT_TRUE(gamerun_ReadResult((firstDir + "/seen.run").c_str(), &a, sizeof a));
    ASSERT_TRUE(gamerun_ReadResult((secondDir + "/seen.run").c_str(), &b, sizeof b));
    EXPECT_EQ(firstExit, 0);
    EXPECT_EQ(secondExit, 0);
    ASSERT_EQ(a.inGame, 1);
    ASSERT_EQ(b.inGame, 1);
    ASSERT_TRUE((a.team == 1 && b.team == 2) || (a.team == 2 && b.team == 1))
        << "teams " << a.team << " and " << b.team << "\n" << serverLog;
    const Seen& runner = a.team == 1 ? a : b;
    const Seen& guard = a.team == 1 ? b : a;
    *runnerOut = runner;
    *guardOut = guard;
    *logOut = serverLog;
}

std::string Where(const Seen& runner, const Seen& guard, const std::string& serverLog)
{
    return "runner at " + std::to_string(runner.at[0]) + " " + std::to_string(runner.at[1]) + ", the Red flag at "
        + std::to_string(runner.flagAt[0]) + " " + std::to_string(runner.flagAt[1]) + ", runner in phase "
        + std::to_string(runner.phase) + " after " + std::to_string(runner.seconds) + " s, "
        + std::to_string(runner.gameFrames) + " frames, left to \"" + runner.leftTo + "\"; the guard clicked "
        + std::to_string(guard.clicks) + " times\n" + serverLog;
}

TEST_F(CtfRun, ATakenFlagIsToldToBothGoesHomeWhenDroppedWhenItsTimerRunsOutAndIsTakenAgainAndCaptured)
{
    Seen runner {}, guard {};
    std::string log;
    ASSERT_NO_FATAL_FAILURE(Play(&runner, &guard, &log));
    const std::string where = Where(runner, guard, log);
    EXPECT_EQ(runner.hasFlags, 1);
    EXPECT_EQ(guard.hasFlags, 1);
    EXPECT_EQ(runner.carrying, 1) << where;
    // Dropped where the runner fell, away from its base, and home again when
    // its timer ran out: both read it, five of its thinks (62 server frames
    // of 16 ms each, 4.96 s) after the take at the least. The server's frames
    // are what counts, and on a loaded machine the guard's own frames fall
    // behind them, so the guard's wall clock measures it: the server's loop
    // replays at most 500 ms of a stall at once, and either message may wait
    // up to half a second more in the guard's loop, hence 3.96 s.
    EXPECT_GE(runner.carriedAway, 8) << where;
    EXPECT_GT(guard.clicks, 0) << where;
    EXPECT_GT(runner.died, 0) << where;
    EXPECT_EQ(runner.respawned, 1) << where;
    EXPECT_EQ(runner.returned, 1) << where;
    EXPECT_EQ(guard.returned, 1) << where;
    EXPECT_GT(guard.returnedAt, guard.takenAt) << where;
    EXPECT_GE(guard.returnedSec - guard.takenSec, 4.96 - 0.5 - 0.5) << where;
    // He came back on his own side, at the second spawn markers of team 1
    // (x -95), not where he fell by the Red base (x 70 and more).
    EXPECT_LT(runner.backAtX, -85) << where;
    // Back from the dead, the runner takes it again from its base, both read
    // that second take, and he carries it home: the capture scores.
    EXPECT_EQ(runner.taken, 2) << where;
    EXPECT_EQ(guard.taken, 2) << where;
    EXPECT_GT(runner.retakenAt, runner.returnedAt) << where;
    EXPECT_EQ(runner.captured, 1) << where;
    EXPECT_EQ(guard.captured, 1) << where;
    EXPECT_GT(runner.capturedAt, runner.retakenAt) << where;
    EXPECT_EQ(guard.flagGone, 1) << where;
    EXPECT_EQ(runner.phase, DONE) << where;
    EXPECT_GT(runner.scoreAfter, runner.scoreBefore) << where;
    EXPECT_NE(log.find("gameover winner 1 "), std::string::npos) << where;
    // The guard joined team 2 by its password and plays on side 2: the Blue
    // flag is the enemy's to him, and he takes it (on side 1 his touch would
    // send it home instead).
    EXPECT_EQ(guard.blueTaken, 1) << where;
    EXPECT_EQ(runner.blueTaken, 1) << where;
    EXPECT_EQ(guard.blueCarrying, 1) << where;
    EXPECT_EQ(runner.endCode, 0);
    EXPECT_EQ(guard.endCode, 0);
}

} // namespace
