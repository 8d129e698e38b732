// King of the hill from the game's own entry: a dedicated server (the game
// started headless with KVQ_HOST) hosts "King's Post" (mp_kinghill.bms) as
// king of the hill, and two copies of the game join it by address
// (KVQ_JOIN). The first stays at his spawn marker and watches; the second,
// drawn at 1024 x 768 on the OpenGL device, walks up to the post on the
// hilltop. Standing there fills his take-over bar; ten seconds on the post
// is his on the server (its log) and on both clients. His screen is kept
// while the bar fills: the take-over bar and the zone status window are
// compared with their reference pictures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "hud/zonebar.h"
#include "mp/client.h"
#include "mp/zonecap.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

using nettest::BuildDir;
using nettest::Lines;

enum Role
{
    WATCHER,
    WALKER,
};

const int kForward = PLAT_SC_UP; // the arrow key forward
const char* const kMission = "mp_kinghill.bms";
// The walker's screen is kept once his bar shows four of the ten seconds.
const int32_t kShotAt = 4 * ZONE_FRAMES_PER_COUNT;

struct Seen
{
    int32_t inGame;
    int32_t post; // the post's object index on this client, -1 none
    int32_t ownTeam; // this player's body's team
    int32_t otherTeam; // the other player's body's team as this client has it
    int32_t tracked; // the take-over of the post was followed
    int32_t trackedTeam;
    int32_t trackedEnd;
    int32_t maxShown;
    int32_t barDrawn; // the HUD's take-over fraction was above 0 on some frame
    int32_t postTeam; // the post's team once it changed hands (0 before)
    int32_t ownerMessages;
    int32_t pressed, released; // the walker pressed and let go of the forward key
    int32_t start[3], last[3], postAt[3]; // whole units
    int32_t shot;
    int32_t shotShown;
    int32_t zonePercent; // the zone status window's percentage then
    RefShot bar, status;
    int32_t gameFrames;
    int32_t endCode; // the mission end code seen in the game or as it ended unasked
    int32_t gone; // connection lost x 100 + session left x 10 + game over
    char leftTo[32]; // the state the game loop gave way to
    double seconds;
};

Role g_role;
Seen g_seen;
std::string g_flag;
int32_t g_menuFrames, g_quitFrom, g_frame;
std::chrono::steady_clock::time_point g_start;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

Dcb* FindPost()
{
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++) {
        Dcb* o = &DItems[i];
        if (o->type_index && o->def && (o->def->attrib & ITEMA_SPAWN_POINT)) return o;
    }
    return nullptr;
}

const Dcb* OtherBody(const Dcb* own)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        const Dcb* o = &OItems[i];
        if (o->type_index && o != own && (o->flags & DCB_PLAYER_BODY)) return o;
    }
    return nullptr;
}

void Shoot()
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    g_seen.shot = 1;
    g_seen.shotShown = ClientZone.shown;
    g_seen.zonePercent = ovr_ZonePercent(LocalPlayer.body);
    g_seen.bar = refshot_Check(px, w, h, { 8, 172, 335, 222 }, "zone_takeover_bar");
    g_seen.status = refshot_Check(px, w, h, { 614, 652, 930, 748 }, "zone_status");
}

void GameFrame()
{
    const int32_t f = ++g_seen.gameFrames;
    if (MissionEndCode > g_seen.endCode) g_seen.endCode = MissionEndCode;
    g_seen.gone = ClientConnectionLost * 100 + ClientSessionLeft * 10 + ClientGameOver;
    // What the player has is noted until he starts to leave.
    if (g_quitFrom) {
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    g_seen.inGame = 1;
    Dcb* body = LocalPlayer.body;
    Dcb* post = FindPost();
    g_seen.post = post ? dcb_NetIndex(post) : -1;
    const bool alive = body && body->type_index && body->hit_points > 0 && !ClientWorldLoading;
    if (alive) g_seen.ownTeam = body->team;
    if (const Dcb* other = OtherBody(body)) g_seen.otherTeam = other->team;
    if (post && ClientZone.zone == post) {
        g_seen.tracked = 1;
        g_seen.trackedTeam = ClientZone.team;
        g_seen.trackedEnd = ClientZone.end;
        if (ClientZone.shown > g_seen.maxShown) g_seen.maxShown = ClientZone.shown;
        if (ClientZone.shown > 0 && ClientZone.end > 0) g_seen.barDrawn = 1;
    }
    g_seen.ownerMessages = ClientZoneOwnerChanges;
    if (post && post->team != 0 && !g_seen.postTeam) g_seen.postTeam = post->team;

    if (alive)
        for (int k = 0; k < 3; k++)
            g_seen.last[k] = (&body->place.x)[k] >> 16;
    if (post)
        for (int k = 0; k < 3; k++)
            g_seen.postAt[k] = (&post->place.x)[k] >> 16;
    if (g_role == WATCHER) {
        if (alive && !g_flag.empty()) {
            FILE* flag = fopen(g_flag.c_str(), "wb");
            if (flag) fclose(flag);
            g_flag.clear();
        }
        if (!g_quitFrom && (g_seen.postTeam || Seconds() > 400)) g_quitFrom = f;
    } else {
        // Up the hill to the post, then stand while the take-over runs.
        const bool taking = post && ClientZone.zone == post && alive && ClientZone.team == body->team;
        static int32_t aliveSince;
        if (alive && !aliveSince) aliveSince = f;
        if (alive && !g_seen.pressed && f > aliveSince + 60) {
            g_seen.pressed = f;
            gamerun_Key(kForward, 1);
            for (int k = 0; k < 3; k++)
                g_seen.start[k] = (&body->place.x)[k] >> 16;
        }
        // He stops beside the post (within reach, not on it).
        const bool there = alive && post && std::abs((int64_t)body->place.x - post->place.x) < 3 * 65536
            && std::abs((int64_t)body->place.y - post->place.y) < 3 * 65536;
        if (alive && g_seen.pressed && !g_seen.released) {
            if (there) {
                gamerun_Key(kForward, 0);
                g_seen.released = 1;
            }
        }
        if (!g_seen.shot && taking && ClientZone.shown >= kShotAt) Shoot();
        // Once the bar has run to its end and gone. The bar moves one of
        // the client's own frames toward the server's count each frame: on a
        // loaded machine, where the client's frames come late, it fills in
        // more wall time but to the same end. The wall clock only ends a run
        // that went wrong, at several times what the slowest run here took.
        if (!g_quitFrom && ((g_seen.postTeam && g_seen.shot && !ClientZone.zone) || Seconds() > 380))
            g_quitFrom = f;
    }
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
    g_frame++;
    g_seen.seconds = Seconds();
    if (Seconds() > 450) frontend_RequestQuit();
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

class ZoneRun : public GameRunTest
{
protected:
    std::string Folder(const char* name)
    {
        return nettest::GameFolder(name, kMission);
    }
    // A copy of the game joining the server from its own folder.
    pid_t Join(Role role, const std::string& dir, int serverPort, const std::string& flag)
    {
        const pid_t pid = nettest::ForkJoiningGame(dir, serverPort);
        if (pid != 0) return pid;
        g_role = role;
        g_flag = flag;
        g_start = std::chrono::steady_clock::now();
        g_seen.post = -1;
        if (role == WALKER) gamerun_UseOpenGl(6);
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
};

TEST_F(ZoneRun, StandingOnTheHillFillsTheBarAndThePostChangesHandsEverywhere)
{
    const std::string serverDir = Folder("zonerun_server");
    const std::string watcherDir = Folder("zonerun_watcher");
    const std::string walkerDir = Folder("zonerun_walker");
    ASSERT_FALSE(serverDir.empty() || watcherDir.empty() || walkerDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_DSOUND", "none", 1);
    setenv("KVQ_HOST", kMission, 1);
    setenv("KVQ_GAMETYPE", "KOTH", 1);
    setenv("KVQ_MAXPLAYERS", "4", 1);
    setenv("KVQ_PORT", std::to_string(port).c_str(), 1);
    setenv("KVQ_SERVER_LOG", "server.log", 1);
    nettest::Child server;
    const bool started = server.Start({ BuildDir() + "/kvq", "/w", "/l" }, serverDir.c_str());
    for (const char* name : { "KVQ_HOST", "KVQ_GAMETYPE", "KVQ_MAXPLAYERS", "KVQ_PORT", "KVQ_SERVER_LOG" })
        unsetenv(name);
    ASSERT_TRUE(started);
    const std::string log = serverDir + "/server.log";
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "host ", 60000)) << server.Rest(100);

    // The watcher first: he is in the game before the post can change hands.
    const std::string flag = (fs::current_path() / "watcher.flag").string();
    const pid_t watcher = Join(WATCHER, watcherDir, port, flag);
    for (int i = 0; i < 1800 && !fs::exists(flag); i++) {
        server.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool watching = fs::exists(flag);
    const pid_t walker = watching ? Join(WALKER, walkerDir, port, "") : -1;
    const int walkerExit = walker > 0 ? gamerun_WaitChild(walker, 480) : -1;
    const int watcherExit = gamerun_WaitChild(watcher, 480);
    const std::string serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(watching) << "the watcher did not enter the game\n" << serverLog;

    Seen a {}, b {};
    ASSERT_TRUE(gamerun_ReadResult((walkerDir + "/seen.run").c_str(), &b, sizeof b));
    ASSERT_TRUE(gamerun_ReadResult((watcherDir + "/seen.run").c_str(), &a, sizeof a));
    EXPECT_EQ(walkerExit, 0);
    EXPECT_EQ(watcherExit, 0);
    // Neither left for another reason than his own quit.
    EXPECT_EQ(a.endCode, 0);
    EXPECT_EQ(b.endCode, 0);

    // Both saw the post; in king of the hill every player is a team of his own.
    ASSERT_EQ(b.inGame, 1);
    ASSERT_GE(b.post, 0);
    EXPECT_EQ(a.post, b.post);
    EXPECT_GE(b.ownTeam, 5);
    EXPECT_NE(a.ownTeam, b.ownTeam);

    // The walker's bar: his own take-over of ten seconds, filled to the end.
    EXPECT_EQ(b.released, 1) << "the walker never reached the post (" << b.seconds << " s): from "
                             << b.start[0] << " " << b.start[1] << " " << b.start[2] << " to " << b.last[0]
                             << " " << b.last[1] << " " << b.last[2] << ", the post at " << b.postAt[0] << " "
                             << b.postAt[1] << " " << b.postAt[2] << ", pressed on frame " << b.pressed;
    EXPECT_EQ(b.tracked, 1);
    EXPECT_EQ(b.trackedTeam, b.ownTeam);
    EXPECT_EQ(b.trackedEnd, ZONE_DEFAULT_TIME * ZONE_FRAMES_PER_COUNT);
    EXPECT_EQ(b.barDrawn, 1);
    EXPECT_GE(b.maxShown, ZONE_DEFAULT_TIME * ZONE_FRAMES_PER_COUNT - 1);

    // The post is his: on the server, on his client and on the watcher's.
    std::string owner = "owner " + std::to_string(b.post) + " team " + std::to_string(b.ownTeam);
    bool logged = false;
    for (const std::string& line : Lines(serverLog))
        logged = logged || line == owner;
    EXPECT_TRUE(logged) << serverLog;
    EXPECT_EQ(b.postTeam, b.ownTeam);
    EXPECT_EQ(a.postTeam, b.ownTeam) << "the watcher has the post on team " << a.postTeam << " after "
                                     << a.seconds << " s, " << a.gameFrames << " frames in the game, gone "
                                     << a.gone << ", left to \"" << a.leftTo << "\" with end code "
                                     << a.endCode;
    EXPECT_EQ(a.otherTeam, b.ownTeam);
    EXPECT_GE(a.ownerMessages, 1);
    EXPECT_GE(b.ownerMessages, 1);

    // What the walker saw with four seconds on the post: the bar and the
    // zone status window, as their reference pictures have them.
    ASSERT_EQ(b.shot, 1);
    EXPECT_GE(b.shotShown, kShotAt);
    EXPECT_GT(b.zonePercent, 50) << "the walker did not stand near the hill's middle";
    for (const RefShot* r : { &b.bar, &b.status }) {
        EXPECT_EQ(r->found, 1);
        EXPECT_LE(r->differing, r->pixels / 50);
    }
}

} // namespace
