// How a network game ends for a player who did not end it, each run as a
// player gets it: the player's game starts from WinMain and goes through the
// menus (Multiplayer, a search of 127.0.0.1, the game's row, Join) to a
// dedicated server, the game's own program started headless in a folder of
// its own. A player the server's operator kicks is taken back to the menus
// and reads why over the main screen; a player the operator bans reads the
// same, and when he joins again in the same run, the refusal on the
// connecting screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../net/nettest.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/text.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "frontend/mpscreen.h"
#include "frontend/premenu.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/refshot.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

const char* const kMission = "mp_tdm.bms";

enum Role
{
    KICKED, // joins, plays, and is kicked by the operator
    BANNED, // joins, is banned by the operator, and joins again
};

struct Seen
{
    int32_t step; // the last menu step reached
    int32_t inGame; // the game loop ran
    int32_t entered; // the server placed the player
    int32_t left; // back on the menus after the game
    int32_t refused; // the join was refused
    int32_t menuFrames; // frames on the menus after the game or the refusal
    char status[128]; // the connecting screen's status line at the refusal
    char lastStatus[128]; // and at the last note
    char screen[32]; // the menu screen open at the last note
    char state[32];
    char notice[256]; // the notice shown over the menus, "" for none
    int32_t noticeShown; // its window is up
    char banned[128]; // the refusal's text in the game's tables
    char kicked[128]; // the kick's text in the game's tables
    char removed[256]; // the banned player: the notice when the ban removed him
    int32_t rejoined; // and he went to join again
};

Seen g_seen;
Role g_role;
int g_serverPort;
std::string g_flag; // written once the player is in the game
int32_t g_step, g_wait, g_frame;
std::chrono::steady_clock::time_point g_start;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Note()
{
    str_Copy(g_seen.screen, sizeof g_seen.screen, MenuScreenState.openScreen);
    str_Copy(g_seen.state, sizeof g_seen.state, StateStack.current ? StateStack.current->name : "");
    str_Copy(g_seen.notice, sizeof g_seen.notice, FrontendPostMessage);
    str_Copy(g_seen.lastStatus, sizeof g_seen.lastStatus, PreGame.statusText);
    const MenuWindow* w = menu_FindWindow("wPOSTGAME");
    g_seen.noticeShown = w && w->visible;
    if (FrontendErrTable) {
        str_Copy(g_seen.banned, sizeof g_seen.banned, frontend_GetText(FrontendErrTable, "MP Errors", "CVBANNED"));
        str_Copy(g_seen.kicked, sizeof g_seen.kicked, frontend_GetText(FrontendErrTable, "MP Errors", "CVKICKED"));
    }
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

void Step(const char* step)
{
    if (strcmp(step, "main: main loop") != 0) return;
    FrontendMissionOffered = 1;
    GameSettings.mp_eula_accepted = 1;
    GameSettings.mp_service = 2;
    GameSettings.mp_gameport = g_serverPort;
    GameSettings.mp_ClientGamePort = 0;
    GameSettings.join_password[0] = 0;
    MpScreenLanAddress = "127.0.0.1";
    // The run's clock moves 16 ms a frame, faster than the wall clock.
    ClientWallSeconds = []() -> uint32_t { return timeGetTime() / 1000; };
}

void Frame()
{
    if (++g_frame % 30 == 0) Note();
    // A run that goes wrong still ends.
    if (Seconds(g_start) > 150) frontend_RequestQuit();
    if (StateStack.current == &GameLoopState) {
        g_seen.inGame = 1;
        if (!ClientWorldLoading && !g_seen.entered) {
            g_seen.entered = 1;
            if (FILE* flag = fopen(g_flag.c_str(), "wb")) fclose(flag);
        }
        return;
    }
    // The banned player, back on the menus: what they say, then OK and the
    // join again from the start.
    if (g_role == BANNED && g_seen.inGame && !g_seen.rejoined) {
        if (StateStack.current != &MainMenuState) return;
        g_seen.left = 1;
        if (++g_seen.menuFrames == 60) {
            Note();
            str_Copy(g_seen.removed, sizeof g_seen.removed, FrontendPostMessage);
        }
        if (g_seen.menuFrames > 60 && menuclick_Click(&g_wait, "bPostOK")) {
            g_seen.rejoined = 1;
            g_seen.menuFrames = 0;
            g_step = 0;
        }
        return;
    }
    // Back on the menus after the game, or refused: a moment to read what
    // is shown, then the program ends.
    if ((g_role == KICKED && g_seen.inGame) || g_seen.refused) {
        if (StateStack.current == &MainMenuState) {
            g_seen.left = g_seen.inGame;
            if (++g_seen.menuFrames == 120) {
                // What the player sees, kept as "<name>.seen.png" in the player's folder.
                int32_t w = 0, h = 0;
                const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
                if (w == 1024 && h == 768)
                    refshot_Check(px, w, h, { 0, 0, 1023, 767 }, g_role == KICKED ? "mpend_kicked" : "mpend_banned");
                Note();
                frontend_RequestQuit();
            }
        }
        return;
    }
    if (g_step >= 5 && PreGame.result == PREGAME_RES_JOIN_FAILED && !g_seen.refused) {
        g_seen.refused = 1;
        str_Copy(g_seen.status, sizeof g_seen.status, PreGame.statusText);
        Note();
    }
    if (g_frame < 5) return;
    switch (g_step) {
    case 0:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (menuclick_ClickOn(&g_wait, "MultiPlayer", "bMP_Search")) Next();
        break;
    case 2:
        if (MpScreenList.count > 0) Next();
        break;
    case 3:
        if (menuclick_Click(&g_wait, "bMP_Game0")) Next();
        break;
    case 4:
        if (menuclick_Click(&g_wait, "bMP_Join")) Next();
        break;
    default:
        break;
    }
}

class MpEndRun : public GameRunTest
{
protected:
    nettest::Child server;
    fs::path serverDir, clientDir;

    // The dedicated server in its folder, once it logs its first game.
    void StartServer()
    {
        const fs::path here = fs::current_path();
        serverDir = here / "server";
        clientDir = here / "client";
        for (const fs::path& dir : { serverDir, clientDir }) {
            fs::create_directories(dir);
            for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" })
                fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
            ASSERT_TRUE(test_WriteFile((dir / kMission).string(), test_ReadFile(nettest::BuildDir() + "/" + kMission)));
        }
        g_serverPort = test_FreeUdpPort();
        ASSERT_GT(g_serverPort, 0);
        server.withInput = true;
        ASSERT_TRUE(nettest::StartDedicated(&server, nettest::BuildDir(), serverDir.string(), g_serverPort, 0, 0));
        ASSERT_TRUE(nettest::WaitForLogLine(server, (serverDir / "server.log").string(), "game 1 ", 120000))
            << server.Rest(100);
    }
    // The player's game, from WinMain, in its folder.
    pid_t StartPlayer(Role role)
    {
        g_flag = (fs::current_path() / "ingame.flag").string();
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(clientDir.c_str()) != 0) _exit(4);
        unsetenv("KVQ_HOME");
        unsetenv("KVQ_MISSION");
        g_role = role;
        gamerun_UseOpenGl(6);
        g_start = std::chrono::steady_clock::now();
        gamerun_StepHook = Step;
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
    // Waits (up to 150 s) for the player's flag: true once he is in the game.
    bool InGame()
    {
        for (int i = 0; i < 1500; i++) {
            if (fs::exists(g_flag)) return true;
            server.Rest(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits for the player (reading the server's output meanwhile): its exit.
    int WaitPlayer(pid_t pid, int seconds)
    {
        int status = 0;
        for (int i = 0; i < seconds * 10; i++) {
            server.Rest(0);
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    void TearDown() override
    {
        if (server.pid > 0) {
            kill(server.pid, SIGTERM);
            server.Wait(60000);
        }
        GameRunTest::TearDown();
    }
};

TEST_F(MpEndRun, AKickedPlayerIsTakenToTheMenusAndReadsWhy)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const pid_t player = StartPlayer(KICKED);
    ASSERT_TRUE(InGame()) << "the player did not enter the game";
    ASSERT_TRUE(server.Send("KICK 1"));
    const int exit = WaitPlayer(player, 120);
    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((clientDir / "seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(s.left, 1) << "screen " << s.screen << ", state " << s.state;
    EXPECT_STRNE(s.kicked, "");
    EXPECT_STREQ(s.notice, s.kicked);
    EXPECT_EQ(s.noticeShown, 1) << "on screen " << s.screen;
}

// The operator bans the player by address while he plays: the ban removes
// him (he reads that on the main screen), and his next join in the same run
// reaches the server and is refused, which he reads on the connecting screen.
TEST_F(MpEndRun, ABannedPlayerReadsWhyHeWasRemovedAndWhyHeCannotComeBack)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const pid_t player = StartPlayer(BANNED);
    ASSERT_TRUE(InGame()) << "the player did not enter the game";
    ASSERT_TRUE(server.Send("BAN 1"));
    const int exit = WaitPlayer(player, 150);
    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((clientDir / "seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(s.left, 1);
    EXPECT_STRNE(s.kicked, "");
    EXPECT_STREQ(s.removed, s.kicked);
    EXPECT_EQ(s.rejoined, 1);
    ASSERT_EQ(s.refused, 1) << "screen " << s.screen << ", state " << s.state << ", status \"" << s.lastStatus
                            << "\", step " << s.step;
    EXPECT_STRNE(s.banned, "");
    EXPECT_STREQ(s.status, s.banned);
    // The connecting screen says it and keeps saying it (two seconds on).
    EXPECT_STREQ(s.screen, "PreGame");
    EXPECT_STREQ(s.lastStatus, s.banned);
    EXPECT_NE(test_ReadFile((serverDir / "banned.txt").string()).find("127.0.0.1"), std::string::npos);
}

} // namespace
