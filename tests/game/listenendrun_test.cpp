// The end of a listen server's game, for its host and for a player who joined
// it: two copies of the game, each from WinMain in a folder of its own,
// driven through the menus by the window system's events. The host opens
// Multiplayer, Host, picks team deathmatch on "mp_tdm.bms" and starts; the
// player searches 127.0.0.1, picks the game and joins.
//   - The game runs to its end (the host's server declares it over) and the
//     next game starts on both programs; neither quits.
//   - The host leaves while the player plays: the player's game tells him the
//     connection to the server is lost, takes him back to the menus and tells
//     him again there; from there he searches a dedicated server and joins it
//     as a fresh program would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/mpscreen.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

const char* const kMission = "mp_tdm.bms";

enum Role
{
    HOST_TO_THE_END, // hosts; declares the game over once the player is in
    JOIN_TO_THE_END, // joins and plays into the next game
    HOST_LEAVES, // hosts and leaves once the player is in
    JOIN_LEFT, // joins, is left by the host, then joins the dedicated server
};

struct Seen
{
    int32_t step;
    int32_t games; // game loops entered
    int32_t inGameOf[3]; // frames with the player's body placed, per game loop (1..2)
    int32_t joinedOf[3]; // the host: frames with the other player in the game, per game loop
    int32_t gameOver; // the host declared the game over
    int32_t lostBox; // the player's game showed the connection-lost box
    int32_t left; // back on the menus after a game
    char notice[256]; // the notice over the menus then
    int32_t noticeShown;
    char lostText[256]; // the game's connection-lost text
    int32_t searchedAgain; // the player searched again (for the dedicated server)
    int32_t secondJoin; // and entered its game
    double secondJoinSeconds; // from the search to the entry
    char screen[32];
    char state[32];
    int32_t missionEndCode, clientGameOver, serverGameOver, countdown, missions;
    int32_t paused;
    char pending[32];
};

Seen g_seen;
Role g_role;
int g_hostPort, g_otherPort;
std::string g_flag; // the host writes it once hosting
int32_t g_step, g_wait, g_frame, g_gameFrames, g_menuFrames, g_quitFrom;
std::chrono::steady_clock::time_point g_start, g_searchAt;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

bool IsHost()
{
    return g_role == HOST_TO_THE_END || g_role == HOST_LEAVES;
}

void Note()
{
    str_Copy(g_seen.screen, sizeof g_seen.screen, MenuScreenState.openScreen);
    str_Copy(g_seen.state, sizeof g_seen.state, StateStack.current ? StateStack.current->name : "");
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
    GameSettings.mp_gametype = 0;
    GameSettings.mp_ServerGamePort = g_hostPort;
    GameSettings.mp_gameport = g_hostPort;
    GameSettings.mp_ClientGamePort = 0;
    GameSettings.join_password[0] = 0;
    GameSettings.host_password[0] = 0;
    MpScreenLanAddress = "127.0.0.1";
    ClientWallSeconds = []() -> uint32_t { return timeGetTime() / 1000; };
}

int32_t JoinedSlots()
{
    int32_t n = 0;
    for (int32_t i = 0; i < PLAYER_SLOTS; i++)
        if (PlayerSlots[i].inUse && !PlayerSlots[i].hostOwn && PlayerSlots[i].state == SLOT_IN_GAME) n++;
    return n;
}

void HostMenus()
{
    switch (g_step) {
    case 0:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (menuclick_ClickOn(&g_wait, "MultiPlayer", "bMP_Host")) Next();
        break;
    case 2:
        if (!menuclick_OnScreen("HostGame")) break;
        if (GameSettings.mp_gametype == 1) Next();
        else menuclick_Click(&g_wait, "bHG_TypeUp");
        break;
    case 3: {
        const int32_t n = missionlist_Find(kMission);
        char row[16];
        str_Format(row, sizeof row, "bHost_Mis%d", (int)n);
        if (n >= 0 && n < 10 && menuclick_Click(&g_wait, row)) Next();
        break;
    }
    case 4:
        if (menuclick_Click(&g_wait, "bHG_Start")) Next();
        break;
    default:
        break;
    }
}

// Multiplayer, Search, the first game's row, Join: from `first` on.
void JoinMenus(int32_t first)
{
    const int32_t s = g_step - first;
    if (s == 0 && menuclick_ClickOn(&g_wait, "Startup", "bMM_MultiPlayer")) Next();
    else if (s == 1 && menuclick_ClickOn(&g_wait, "MultiPlayer", "bMP_Search")) {
        g_searchAt = std::chrono::steady_clock::now();
        Next();
    } else if (s == 2 && MpScreenList.count > 0) Next();
    else if (s == 3 && menuclick_Click(&g_wait, "bMP_Game0")) Next();
    else if (s == 4 && menuclick_Click(&g_wait, "bMP_Join")) Next();
}

void Frame()
{
    if (++g_frame % 30 == 0) Note();
    if (Seconds(g_start) > 240) frontend_RequestQuit();
    const bool inLoop = StateStack.current == &GameLoopState;
    g_seen.missionEndCode = MissionEndCode;
    g_seen.clientGameOver = ClientGameOver;
    g_seen.serverGameOver = ServerState.gameOver;
    g_seen.countdown = ServerState.missionEndCountdown;
    g_seen.missions = (int32_t)Client.missionCount;
    g_seen.paused = GamePaused;
    const AppState* pending = game_GetPendingState();
    str_Copy(g_seen.pending, sizeof g_seen.pending, pending ? pending->name : "");
    if (inLoop) {
        // The game: one more each time a mission ended (the host's own
        // client counts them too).
        const int32_t game = Client.missionCount < 1 ? 1 : 2;
        if (game > g_seen.games) {
            g_seen.games = game;
            g_quitFrom = 0;
        }
        const int32_t f = ++g_gameFrames;
        if (IsHost()) {
            if (f == 1 && g_seen.games == 1)
                if (FILE* flag = fopen(g_flag.c_str(), "wb")) fclose(flag);
            if (JoinedSlots() > 0) g_seen.joinedOf[game]++;
            // The player has played two seconds: the end.
            if (g_seen.joinedOf[game] == 120 && game == 1 && !g_seen.gameOver && !g_quitFrom) {
                if (g_role == HOST_TO_THE_END) {
                    // The whole wait of the end pages (45 s) runs: the
                    // programs once quit during it.
                    server_GameOver(0);
                    g_seen.gameOver = 1;
                } else if (!g_quitFrom) {
                    g_quitFrom = f;
                }
            }
            // The next game: once the player has been back in it a moment
            // and has left again (after 300 frames of his own), the host
            // leaves. Each program runs its frames at its own pace: a host
            // that left first could end the player's game before his
            // frames were there.
            if (game == 2 && g_seen.joinedOf[2] >= 30 && JoinedSlots() == 0 && !g_quitFrom) g_quitFrom = f;
        } else {
            if (!ClientWorldLoading && LocalPlayer.body) g_seen.inGameOf[game]++;
            if (ClientConnectionLost && !ClientGameOver) g_seen.lostBox = 1;
            if (g_seen.secondJoin == 0 && g_seen.searchedAgain && !ClientWorldLoading) {
                g_seen.secondJoin = 1;
                g_seen.secondJoinSeconds = Seconds(g_searchAt);
            }
            // The player of the game to its end stays into the next game a
            // while, then leaves; the second join's player leaves at once.
            if (g_role == JOIN_TO_THE_END && g_seen.inGameOf[2] == 300 && !g_quitFrom) g_quitFrom = f;
            if (g_seen.secondJoin && !g_quitFrom) g_quitFrom = f + 60;
        }
        // A run that goes wrong still ends.
        if (!g_quitFrom && Seconds(g_start) > 240) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (g_seen.games > 0) {
        // Back on the menus after a game.
        if (StateStack.current != &MainMenuState) return;
        g_seen.left = 1;
        ++g_menuFrames;
        if (g_role != JOIN_LEFT || g_seen.secondJoin) {
            if (g_menuFrames >= 3) frontend_RequestQuit();
            return;
        }
        // The host left this player: what the menus say, then OK, and a
        // search of the dedicated server.
        if (g_menuFrames == 60) {
            str_Copy(g_seen.notice, sizeof g_seen.notice, FrontendPostMessage);
            const MenuWindow* w = menu_FindWindow("wPOSTGAME");
            g_seen.noticeShown = w && w->visible;
            str_Copy(g_seen.lostText, sizeof g_seen.lostText,
                text_GameStringDef("Overlays", "ZEDEDUV6", ""));
            Note();
            GameSettings.mp_gameport = g_otherPort;
        }
        if (g_menuFrames > 60 && g_step < 100 && menuclick_Click(&g_wait, "bPostOK")) {
            g_step = 100;
            g_seen.step = g_step;
        }
        if (g_step >= 100) {
            if (g_step == 102) g_seen.searchedAgain = 1;
            JoinMenus(100);
            if (g_step == 105) g_menuFrames = 0;
        }
        return;
    }
    if (g_frame < 5) return;
    if (IsHost())
        HostMenus();
    else
        JoinMenus(0);
}

class ListenEndRun : public GameRunTest
{
protected:
    pid_t Start(Role role, const fs::path& dir)
    {
        fs::create_directories(dir);
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" })
            fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(nettest::BuildDir()) / kMission, dir / kMission, fs::copy_options::overwrite_existing);
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(dir.c_str()) != 0) _exit(4);
        unsetenv("KVQ_HOME");
        unsetenv("KVQ_MISSION");
        g_role = role;
        g_start = std::chrono::steady_clock::now();
        gamerun_StepHook = Step;
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
    static bool Hosting()
    {
        for (int i = 0; i < 900; i++) {
            if (fs::exists(g_flag)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static bool Read(const fs::path& dir, Seen* out)
    {
        return gamerun_ReadResult((dir / "seen.run").c_str(), out, sizeof *out);
    }
};

TEST_F(ListenEndRun, TheGameRunsToItsEndAndTheNextGameStartsOnBothPrograms)
{
    g_hostPort = test_FreeUdpPort();
    ASSERT_GT(g_hostPort, 0);
    const fs::path here = fs::current_path();
    g_flag = (here / "hosting.flag").string();
    const pid_t host = Start(HOST_TO_THE_END, here / "a");
    ASSERT_TRUE(Hosting()) << "the host did not start its game";
    const pid_t player = Start(JOIN_TO_THE_END, here / "b");
    const int playerExit = gamerun_WaitChild(player, 300);
    const int hostExit = gamerun_WaitChild(host, 300);
    Seen a {}, b {};
    ASSERT_TRUE(Read(here / "a", &a));
    ASSERT_TRUE(Read(here / "b", &b));
    EXPECT_EQ(hostExit, 0);
    EXPECT_EQ(playerExit, 0);
    EXPECT_EQ(a.gameOver, 1) << "the player never came in (host at " << a.screen << ", " << a.state << ")";
    // Both programs went on into the next game: two game loops each, the
    // player's body placed in both, and the host saw him in the second.
    EXPECT_EQ(a.games, 2) << a.state << " end code " << a.missionEndCode << " over " << a.clientGameOver << "/"
                          << a.serverGameOver << " countdown " << a.countdown << " missions " << a.missions;
    EXPECT_EQ(b.games, 2) << b.state << " end code " << b.missionEndCode << " over " << b.clientGameOver
                          << " missions " << b.missions;
    EXPECT_GE(b.inGameOf[1], 120);
    EXPECT_GE(b.inGameOf[2], 300);
    EXPECT_GE(a.joinedOf[2], 30);
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(b.left, 1);
}

TEST_F(ListenEndRun, AHostThatLeavesIsToldToThePlayerWhoThenJoinsAnotherServer)
{
    // The dedicated server the player goes to afterwards.
    const fs::path here = fs::current_path();
    const std::string serverDir = nettest::GameFolder("listenend_server", kMission);
    ASSERT_FALSE(serverDir.empty());
    g_otherPort = test_FreeUdpPort();
    ASSERT_GT(g_otherPort, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, nettest::BuildDir(), serverDir, g_otherPort, 0, 0));
    ASSERT_TRUE(nettest::WaitForLogLine(server, serverDir + "/server.log", "game 1 ", 120000)) << server.Rest(100);

    g_hostPort = test_FreeUdpPort();
    ASSERT_GT(g_hostPort, 0);
    g_flag = (here / "hosting.flag").string();
    const pid_t host = Start(HOST_LEAVES, here / "a");
    ASSERT_TRUE(Hosting()) << "the host did not start its game";
    const pid_t player = Start(JOIN_LEFT, here / "b");
    int playerExit = -1;
    for (int i = 0; i < 3000 && playerExit == -1; i++) {
        server.Rest(0);
        int status = 0;
        if (waitpid(player, &status, WNOHANG) == player) playerExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (playerExit == -1) gamerun_WaitChild(player, 1);
    const int hostExit = gamerun_WaitChild(host, 60);
    const std::string log = test_ReadFile(serverDir + "/server.log");
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    Seen a {}, b {};
    ASSERT_TRUE(Read(here / "a", &a));
    ASSERT_TRUE(Read(here / "b", &b));
    EXPECT_EQ(hostExit, 0);
    EXPECT_EQ(playerExit, 0);
    ASSERT_GE(b.inGameOf[1], 120) << "the player did not play (" << b.screen << ", " << b.state << ")";
    // In the game the box said it; on the menus the notice says it again.
    EXPECT_EQ(b.lostBox, 1);
    EXPECT_EQ(b.left, 1);
    EXPECT_STRNE(b.lostText, "");
    EXPECT_STREQ(b.notice, b.lostText);
    EXPECT_EQ(b.noticeShown, 1) << "on screen " << b.screen;
    // The next join, to another server, goes as a fresh program's would.
    EXPECT_EQ(b.searchedAgain, 1) << "step " << b.step << " on " << b.screen;
    EXPECT_EQ(b.secondJoin, 1) << "step " << b.step << " on " << b.screen << ", " << b.state << "\n" << log;
    EXPECT_LT(b.secondJoinSeconds, 30.0);
    EXPECT_NE(log.find("enter "), std::string::npos) << log;
}

} // namespace
