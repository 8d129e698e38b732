// A player joins a dedicated server from the menus: the server is the game's
// own program started headless with KVQ_HOST (team deathmatch, four robots
// in its empty slots) on a free loopback port; the player's game starts from
// WinMain and goes, by the window system's mouse events, from the main menu
// to Multiplayer, searches 127.0.0.1, finds the server's game, picks it and
// joins. Its mission start waits for the server's configuration and world
// with the loading screen redrawn meanwhile, loads the mission the server
// names, reaches the game the robots play in and plays a few seconds; the
// server's log shows the player's entry. The player's own game knows the
// robots that were in before him: their entries in its player list, each
// linked to the robot's body in its people pool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mpscreen.h"
#include "frontend/premenu.h"
#include "frontend/profile.h"
#include "game/loadbar.h"
#include "game/loadscreen.h"
#include "game/qendar.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "mp/serverstatus.h"
#include "gfx/ghw.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"
#include "world/dcb.h"

namespace fs = std::filesystem;

namespace {

const char* const kMission = "mp_tdm.bms";

struct Seen
{
    int32_t step; // the last menu step reached
    int32_t listed; // the server's game was in the join list
    int32_t inGame; // the player's game loop ran
    int32_t entered; // the world load ended: the server placed the player
    int32_t gameFrames;
    uint32_t waitDraws; // loading-screen redraws during the join's waits
    int32_t waitHighest; // the highest progress they drew
    int32_t waitPicture; // they drew the loading picture, the server's texts composed on it
    char mission[32]; // the mission the player's game loaded
    char name[32]; // the player's name
    char screen[32]; // the menu screen at the last note
    char state[32];
    char status[128]; // the pre-game status text at the last note
    char searchStatus[128]; // the join screen's status line when the game was listed
    int32_t bodies; // other players' bodies in the player's people pool
    int32_t listed_others; // player-list entries of others with their body
    char others[8][16]; // their names, as the player's list has them
};

Seen g_seen;
int g_serverPort;
int32_t g_step, g_wait, g_frame, g_menuFrames, g_gameFrames, g_quitFrom;
std::chrono::steady_clock::time_point g_start;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A click over three frames: move, press, release. true once released.
bool Click(const char* name)
{
    return menuclick_Click(&g_wait, name);
}

bool ClickOn(const char* screen, const char* button)
{
    return menuclick_ClickOn(&g_wait, screen, button);
}

void Note()
{
    str_Copy(g_seen.screen, sizeof g_seen.screen, MenuScreenState.openScreen);
    str_Copy(g_seen.state, sizeof g_seen.state, StateStack.current ? StateStack.current->name : "");
    str_Copy(g_seen.status, sizeof g_seen.status, PreGame.statusText);
    FILE* f = fopen("seen.run", "wb");
    if (!f) return;
    fwrite(&g_seen, sizeof g_seen, 1, f);
    fclose(f);
}

void Next()
{
    g_seen.step = ++g_step;
    g_wait = 0;
    Note();
}

void (*g_refresh)(int32_t);

void Step(const char* step)
{
    if (strcmp(step, "main: main loop") != 0) return;
    // The join's waits redraw the loading screen: with its picture?
    g_refresh = ClientWait.refresh;
    ClientWait.refresh = [](int32_t stage) {
        if (LoadingProgress.picture && LoadingProgress.picture == (void*)LoadingPicture.image) g_seen.waitPicture = 1;
        if (g_refresh) g_refresh(stage);
    };
    FrontendMissionOffered = 1;
    GameSettings.mp_eula_accepted = 1;
    GameSettings.mp_service = 2;
    GameSettings.mp_gameport = g_serverPort;
    // No port of the player's own: the search's usual one is the game port,
    // which the server on this machine holds.
    GameSettings.mp_ClientGamePort = 0;
    GameSettings.join_password[0] = 0;
    MpScreenLanAddress = "127.0.0.1";
    // The run's clock moves 16 ms a frame, faster than the wall clock: the
    // client's check of its clock against the wall reads the same clock.
    ClientWallSeconds = []() -> uint32_t { return timeGetTime() / 1000; };
}

// The other players as the player's own game has them: bodies in the people
// pool, and list entries linked to one of them.
void NoteOthers()
{
    int32_t bodies = 0;
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        const Dcb& o = OItems[i];
        if (o.type_index && (o.flags & DCB_PLAYER_BODY) && o.owner_slot != Client.playerNumber) bodies++;
    }
    int32_t listed = 0;
    char names[8][16] = {};
    if (const PlayerList* list = client_GetPlayerList())
        for (const PlayerListEntry* e = list->usedHead; e; e = e->next) {
            if (!e->inUse || e->index == Client.playerNumber || !e->person) continue;
            if (!(e->person->flags & DCB_PLAYER_BODY) || e->person->owner_slot != e->index) continue;
            if (listed < 8) str_Copy(names[listed], sizeof names[listed], e->name ? e->name : "");
            listed++;
        }
    // The best moment seen: robots die and come back meanwhile.
    if (bodies > g_seen.bodies) g_seen.bodies = bodies;
    // The team roster may link an entry before its name came: the latest of
    // the fullest lists.
    if (listed >= g_seen.listed_others) {
        g_seen.listed_others = listed;
        memcpy(g_seen.others, names, sizeof names);
    }
}

void Frame()
{
    if (++g_frame % 30 == 0) Note();
    // A run that goes wrong still ends.
    if (Seconds(g_start) > 200) frontend_RequestQuit();
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++g_gameFrames;
        g_seen.inGame = 1;
        g_seen.gameFrames = f;
        if (!ClientWorldLoading) g_seen.entered = 1;
        g_seen.waitDraws = ClientWaitDraws.calls;
        g_seen.waitHighest = ClientWaitDraws.highest;
        str_Copy(g_seen.mission, sizeof g_seen.mission, MissionFileName);
        str_Copy(g_seen.name, sizeof g_seen.name, ProfileSettings.playerName);
        if (!ClientWorldLoading) NoteOthers();
        // A few seconds of play (300 updates) and the four robots seen, named,
        // in the player's own game, then leave: the client's updates run on
        // the test clock, and a fast one may play its 300 before the server's
        // last list entry or name reaches it.
        int named = 0;
        for (const auto& name : g_seen.others) named += name[0] != 0;
        const bool allSeen = g_seen.bodies >= 4 && g_seen.listed_others >= 4 && named >= 4;
        if (!g_quitFrom && ((f > 300 && allSeen) || Seconds(g_start) > 180)) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (g_gameFrames > 0) {
        gamerun_InMission(g_gameFrames, &g_menuFrames);
        return;
    }
    if (g_frame < 5) return;
    switch (g_step) {
    case 0:
        if (ClickOn("Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (ClickOn("MultiPlayer", "bMP_Search")) Next();
        break;
    case 2:
        if (MpScreenList.count > 0) {
            g_seen.listed = 1;
            str_Copy(g_seen.searchStatus, sizeof g_seen.searchStatus, MpScreenList.statusText);
            Next();
        }
        break;
    case 3:
        if (Click("bMP_Game0")) Next();
        break;
    case 4:
        if (Click("bMP_Join")) Next();
        break;
    default:
        break;
    }
}

std::string BuildDir()
{
    std::string build = KVQ_TOOLS_DIR;
    build.resize(build.find_last_of('/'));
    return build;
}

bool LogHas(const std::string& path, const std::string& prefix)
{
    std::istringstream in(test_ReadFile(path));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

class ServerWalk : public GameRunTest
{
};

TEST_F(ServerWalk, APlayerJoinsTheDedicatedServerFromTheMenusAndPlaysWithItsRobots)
{
    const std::string build = BuildDir();
    const fs::path here = fs::current_path();
    const fs::path serverDir = here / "server", clientDir = here / "client";
    fs::create_directories(serverDir);
    fs::create_directories(clientDir);
    for (const fs::path& dir : { serverDir, clientDir }) {
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" })
            fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(test_WriteFile((dir / kMission).string(), test_ReadFile(build + "/" + kMission)));
    }
    g_serverPort = test_FreeUdpPort();
    ASSERT_GT(g_serverPort, 0);

    // The server: the game's own program, headless, with four robots.
    unsetenv("KVQ_HOME");
    unsetenv("KVQ_MISSION");
    setenv("KVQ_HOST", kMission, 1);
    setenv("KVQ_GAMETYPE", "TDM", 1);
    setenv("KVQ_MAXPLAYERS", "6", 1);
    setenv("KVQ_MAXKILLS", "0", 1);
    setenv("KVQ_ROBOTS", "4", 1);
    setenv("KVQ_PORT", std::to_string(g_serverPort).c_str(), 1);
    setenv("KVQ_SERVER_LOG", "server.log", 1);
    setenv("KVQ_DSOUND", "none", 1);
    nettest::Child server;
    const bool started = server.Start({ build + "/kvq", "/w" }, serverDir.c_str());
    for (const char* name : { "KVQ_HOST", "KVQ_GAMETYPE", "KVQ_MAXPLAYERS", "KVQ_MAXKILLS", "KVQ_ROBOTS",
             "KVQ_PORT", "KVQ_SERVER_LOG" })
        unsetenv(name);
    ASSERT_TRUE(started);
    const std::string log = (serverDir / "server.log").string();
    bool ready = false;
    for (int waited = 0; !ready && !server.Done() && waited < 120000; waited += 200) {
        ready = LogHas(log, "game 1 ");
        server.Rest(0);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(ready) << test_ReadFile(log) << server.Rest(100);

    // The player's game, from WinMain.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(clientDir.c_str()) != 0) _exit(4);
        g_start = std::chrono::steady_clock::now();
        gamerun_StepHook = Step;
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
    int status = 0, exitCode = -1;
    for (int i = 0; i < 2400; i++) {
        server.Rest(0);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (exitCode == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string serverLog = test_ReadFile(log);
    kill(server.pid, SIGTERM);
    server.Wait(60000);

    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((clientDir / "seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(s.listed, 1) << "menu step " << s.step << ", screen " << s.screen << ", state " << s.state;
    // The search took a free port and said so.
    EXPECT_NE(std::string(s.searchStatus).find("(" + std::to_string(g_serverPort) + " is in use here)"),
        std::string::npos)
        << s.searchStatus;
    EXPECT_EQ(s.step, 5) << "the player did not press Join";
    ASSERT_EQ(s.inGame, 1) << "the player stopped in state " << s.state << " (\"" << s.status << "\")\n"
                           << serverLog;
    EXPECT_EQ(s.entered, 1);
    EXPECT_STREQ(s.mission, kMission);
    EXPECT_GE(s.gameFrames, 300) << "the player did not play a few seconds";
    // The loading screen moved on while the player waited for the world.
    EXPECT_GT(s.waitDraws, 0u);
    EXPECT_GT(s.waitHighest, 0);
    EXPECT_LE(s.waitHighest, 100);
    EXPECT_EQ(s.waitPicture, 1);
    // The server logged the player's entry under his name.
    EXPECT_NE(serverLog.find("\"" + std::string(s.name) + "\""), std::string::npos) << serverLog;
    bool entered = false;
    std::istringstream in(serverLog);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("enter ", 0) == 0 && line.find("\"" + std::string(s.name) + "\"") != std::string::npos)
            entered = true;
    EXPECT_TRUE(entered) << serverLog;
    // The four robots were in the server's game when the player entered it.
    int robots = 0;
    bool after = false;
    std::istringstream again(serverLog);
    for (std::string line; std::getline(again, line);) {
        if (line.rfind("robot ", 0) == 0 && !after) robots++;
        if (line.rfind("enter ", 0) == 0) after = true;
    }
    EXPECT_EQ(robots, 4) << serverLog;

    // The player's own game has the four robots: their bodies came with the
    // world, their entries with the player-list download, each entry linked
    // to its body under the name the server gave the robot.
    EXPECT_EQ(s.bodies, 4);
    ASSERT_EQ(s.listed_others, 4);
    std::istringstream robotLines(serverLog);
    int named = 0;
    for (std::string line; std::getline(robotLines, line);) {
        if (line.rfind("robot ", 0) != 0) continue;
        for (const auto& name : s.others)
            if (name[0] && line.find("\"" + std::string(name) + "\"") != std::string::npos) {
                named++;
                break;
            }
    }
    std::string names;
    for (const auto& name : s.others)
        names += std::string("\"") + name + "\" ";
    EXPECT_EQ(named, 4) << names << "\n" << serverLog;
}

// A dedicated server without a display (the offscreen driver, as
// scripts/server.sh runs it): the game loop asks for its status screen every
// frame, and nothing is drawn or presented.
struct Headless
{
    int32_t gameFrames;
    uint32_t statusCalls; // status screens asked for over the frames counted
    uint32_t presents; // frames presented over them
};
Headless g_headless;
uint32_t g_statusFrom, g_presentsFrom;

void HeadlessFrame()
{
    if (StateStack.current != &GameLoopState) return;
    const int32_t f = ++g_headless.gameFrames;
    if (f == 10) {
        g_statusFrom = ServerStatusCalls;
        g_presentsFrom = d3dtest_PresentCount(Ghw.m_pDevice);
    }
    // 300 updates: about five seconds of the game's clock, twenty status
    // screens at the status screen's pace.
    if (f == 310) {
        g_headless.statusCalls = ServerStatusCalls - g_statusFrom;
        g_headless.presents = d3dtest_PresentCount(Ghw.m_pDevice) - g_presentsFrom;
        MissionEndCode = 2; // the program ends
    }
}

TEST_F(ServerWalk, ADedicatedServerWithoutADisplayDrawsNothing)
{
    ASSERT_TRUE(test_WriteFile(kMission, test_ReadFile(BuildDir() + "/" + kMission)));
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    unsetenv("KVQ_HOME");
    setenv("KVQ_HOST", kMission, 1);
    setenv("KVQ_GAMETYPE", "TDM", 1);
    setenv("KVQ_ROBOTS", "2", 1);
    setenv("KVQ_PORT", std::to_string(port).c_str(), 1);
    setenv("KVQ_DSOUND", "none", 1);
    Headless r {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, HeadlessFrame, g_headless, &r, "headless.run");
    for (const char* name : { "KVQ_HOST", "KVQ_GAMETYPE", "KVQ_ROBOTS", "KVQ_PORT" })
        unsetenv(name);
    ASSERT_TRUE(ran);
    ASSERT_GE(r.gameFrames, 310) << "the server's game did not run";
    EXPECT_GE(r.statusCalls, 300u);
    EXPECT_EQ(r.presents, 0u);
}

} // namespace
