// The online gate's list in the running game: our own gate (tools/gatefake)
// on loopback, two dedicated servers that ask it where to post their
// listing and post it, and a player's game that opens Multiplayer with the
// gate set, presses Search, sees both servers listed with their addresses,
// picks the second and joins it, and ends up in its game; when he leaves,
// that server's status report of him reaches the gate. With the gate
// set to a port where nothing answers, the status line says the gate cannot
// be reached within 5 seconds of Search; with a gate that answers garbage,
// it says the answer held no list.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../net/nettest.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/bytebuf.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "frontend/mpscreen.h"
#include "game/qendar.h"
#include "mp/gatequery.h"
#include "net/gate.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"

namespace {

using nettest::BuildDir;

const char* const kMission = "mp_tdm.bms";

struct Seen
{
    int32_t step;
    int32_t count; // games the gate's list gave
    uint16_t ports[2]; // their servers' ports
    char rows[2][96]; // what their rows show
    int32_t failed; // MPSCREEN_GATE_*: how the search of the gate failed
    double after; // seconds from Search to the list or the failure
    double searching; // seconds from the search to the last frame that still searched
    char status[MPSCREEN_STATUS];
    char expected[MPSCREEN_STATUS]; // MP_STATUS_NOGATE's text
    char unreadable[MPSCREEN_STATUS]; // MP_STATUS_BADGATE's text
    int32_t joinedPort; // the game port the join took
    int32_t inGame;
    int32_t gameFrames;
};

Seen g_seen;
int32_t g_step, g_wait, g_clientPort, g_menuFrames, g_quitFrom;
bool g_join; // false: the gate is unreachable, only the list is watched
int32_t g_games = 2; // the games the list must show before one is joined
const char* g_row = "bMP_Game1"; // the row joined
std::chrono::steady_clock::time_point g_start, g_searchAt;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Step(const char* step)
{
    if (strcmp(step, "main: main loop") != 0) return;
    FrontendMissionOffered = 1;
    GameSettings.mp_eula_accepted = 1;
    GameSettings.mp_service = 1; // the online service: its games come from the gate
    GameSettings.mp_ClientGamePort = g_clientPort;
}

void Next()
{
    g_seen.step = ++g_step;
    g_wait = 0;
}

void MenuFrame()
{
    MpScreenList_t& m = MpScreenList;
    switch (g_step) {
    case 0:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (menuclick_ClickOn(&g_wait, "MultiPlayer", "bMP_Search")) {
            g_searchAt = std::chrono::steady_clock::now();
            Next();
        }
        break;
    case 2:
        if (m.gateSearch) {
            g_seen.searching = Seconds(g_searchAt);
            break;
        }
        g_seen.after = Seconds(g_searchAt);
        g_seen.failed = m.gateFailed;
        g_seen.count = m.count;
        for (int32_t i = 0; i < 2 && i < m.count; i++)
            g_seen.ports[i] = m.games[i].port;
        for (int32_t i = 0; i < 2 && i < m.count; i++)
            str_Copy(g_seen.rows[i], sizeof g_seen.rows[i], m.games[i].display);
        str_Copy(g_seen.status, sizeof g_seen.status, m.statusText);
        if (const MenuStringRes* r = menu_GetString("MP_STATUS_NOGATE"))
            str_Copy(g_seen.expected, sizeof g_seen.expected, r->text ? r->text : "");
        if (const MenuStringRes* r = menu_GetString("MP_STATUS_BADGATE"))
            str_Copy(g_seen.unreadable, sizeof g_seen.unreadable, r->text ? r->text : "");
        if (!g_join || m.count < g_games) {
            frontend_RequestQuit();
            g_step = 99;
            break;
        }
        Next();
        break;
    case 3:
        if (menuclick_Click(&g_wait, g_row)) Next();
        break;
    case 4:
        if (menuclick_Click(&g_wait, "bMP_Join")) {
            g_seen.joinedPort = GameSettings.mp_gameport;
            Next();
        }
        break;
    default:
        break;
    }
}

void Frame()
{
    static auto last = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
    last = std::chrono::steady_clock::now();
    if (Seconds(g_start) > 120) frontend_RequestQuit();
    if (StateStack.current != &GameLoopState) {
        if (g_seen.gameFrames > 0)
            gamerun_InMission(g_seen.gameFrames, &g_menuFrames);
        else
            MenuFrame();
        return;
    }
    const int32_t f = ++g_seen.gameFrames;
    if (!g_seen.inGame && LocalPlayer.body) {
        g_seen.inGame = 1;
        g_quitFrom = f + 30;
    }
    if (!g_quitFrom && Seconds(g_start) > 100) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// Writes the settings file of a game folder as the game writes it: its
// defaults with what the player (or the server's owner) changed.
bool WriteSettings(const std::string& dir, void (*change)(GameSettings_t*))
{
    const GameSettings_t kept = GameSettings;
    cfgfile_SetDefaults();
    change(&GameSettings);
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, "kvq.cfg");
    bool ok = cfgfile_Format(&GameSettings, &b) == 0;
    GameSettings = kept;
    if (ok) {
        FILE* f = fopen((dir + "/kvq.cfg").c_str(), "wb");
        ok = f && fwrite(bytebuf_GetData(&b), 1, (size_t)bytebuf_GetSize(&b), f) == (size_t)bytebuf_GetSize(&b);
        if (f) ok = fclose(f) == 0 && ok;
    }
    bytebuf_Release(&b);
    return ok;
}

// Our gate on a free port: its address ("127.0.0.1:PORT") for the games, or
// what it said instead.
bool StartGate(nettest::Child* gate, std::string* address)
{
    if (!gate->Start({ BuildDir() + "/tools/gatefake", "--port", "0" })) return false;
    *address = gate->Line(30000);
    unsigned gatePort = 0, postPort = 0;
    if (sscanf(address->c_str(), "gatefake: gate %u post %u", &gatePort, &postPort) != 2) return false;
    *address = "127.0.0.1:" + std::to_string(gatePort);
    return true;
}

// The first player status report the gate prints, whole (up to its
// ENDBLOCK), within a minute; the servers' output is read meanwhile.
std::string PlayerReport(nettest::Child& gate, nettest::Child* servers, int count)
{
    std::string report;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (report.find("gatefake:   ENDBLOCK") == std::string::npos && std::chrono::steady_clock::now() < until) {
        const std::string line = gate.Line(1000);
        if (line.rfind("gatefake: status report PLAYER", 0) == 0 || !report.empty()) report += line + "\n";
        for (int i = 0; i < count; i++)
            servers[i].Rest(0);
    }
    return report;
}

class GateListRun : public GameRunTest
{
protected:
    pid_t Player(const std::string& dir, const std::string& gate, bool join)
    {
        g_clientPort = test_FreeUdpPort();
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(dir.c_str()) != 0) _exit(4);
        unsetenv("KVQ_HOME");
        unsetenv("KVQ_MISSION");
        setenv(GATE_SETTING, gate.c_str(), 1);
        g_join = join;
        g_start = std::chrono::steady_clock::now();
        gamerun_StepHook = Step;
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
};

TEST_F(GateListRun, TheGatesListShowsTwoDedicatedServersAndJoinsOne)
{
    nettest::Child gate;
    std::string address;
    ASSERT_TRUE(StartGate(&gate, &address)) << address;

    nettest::Child servers[2];
    int ports[2];
    setenv(GATE_SETTING, address.c_str(), 1);
    for (int k = 0; k < 2; k++) {
        const std::string dir = nettest::GameFolder(k ? "gate_server2" : "gate_server1", kMission);
        ASSERT_FALSE(dir.empty());
        ports[k] = test_FreeUdpPort();
        ASSERT_TRUE(nettest::StartDedicated(&servers[k], BuildDir(), dir, ports[k], 25, 0));
    }
    unsetenv(GATE_SETTING);
    // Both post their listing on their first server frame.
    int listings = 0;
    std::string heard;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (listings < 2 && std::chrono::steady_clock::now() < until) {
        const std::string line = gate.Line(1000);
        heard += line + "\n";
        if (line.rfind("gatefake: listing ", 0) == 0) listings++;
        for (nettest::Child& s : servers)
            s.Rest(0);
    }
    ASSERT_EQ(listings, 2) << heard;

    const std::string dir = nettest::GameFolder("gate_player", kMission);
    ASSERT_FALSE(dir.empty());
    const pid_t player = Player(dir, address, true);
    const int exit = gamerun_WaitChild(player, 150);
    // The player left: the server he played on sends his status report to
    // the status server the gate named (the gate itself).
    const std::string report = PlayerReport(gate, servers, 2);
    for (nettest::Child& s : servers) {
        kill(s.pid, SIGTERM);
        s.Wait(60000);
    }
    kill(gate.pid, SIGTERM);
    gate.Wait(10000);

    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((dir + "/seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(s.failed, 0);
    ASSERT_EQ(s.count, 2) << s.status;
    EXPECT_TRUE((s.ports[0] == ports[0] && s.ports[1] == ports[1]) || (s.ports[0] == ports[1] && s.ports[1] == ports[0]))
        << s.ports[0] << " " << s.ports[1];
    // Name, players, type and the server's address and port.
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(std::string(s.rows[k]), "Untitled  0/5  Team deathmatch  127.0.0.1:" + std::to_string(s.ports[k]));
    EXPECT_EQ(s.joinedPort, s.ports[1]) << "the second row's server is joined";
    EXPECT_EQ(s.inGame, 1) << "step " << s.step;
    EXPECT_NE(report.find("gatefake:   LABEL \"gatefake-status\" LOBBY \"gatefake\" GAMETYPE \"TDM\""),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("gatefake:   ENDBLOCK"), std::string::npos) << report;
}

TEST_F(GateListRun, AnUnreachableGateIsSaidWithinFiveSeconds)
{
    const int nobody = test_FreeUdpPort();
    ASSERT_GT(nobody, 0);
    const std::string dir = nettest::GameFolder("gate_nobody", kMission);
    ASSERT_FALSE(dir.empty());
    const pid_t player = Player(dir, "127.0.0.1:" + std::to_string(nobody), false);
    const int exit = gamerun_WaitChild(player, 150);
    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((dir + "/seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exit, 0);
    ASSERT_EQ(s.step, 2) << "the search did not start";
    EXPECT_EQ(s.failed, MPSCREEN_GATE_SILENT);
    EXPECT_EQ(s.count, 0);
    // Given up within the gate's four seconds and a second's slack: the
    // last frame that still searched began before then. The frame that says
    // so may come later on a loaded machine, whose frames come late.
    EXPECT_LT(s.searching, 5.0);
    EXPECT_GE(s.after, s.searching);
    EXPECT_STREQ(s.status, "The online gate cannot be reached");
    EXPECT_STREQ(s.status, s.expected);
}

// A gate that answers, but not with a list of games: the status line says
// that, not that the gate cannot be reached.
TEST_F(GateListRun, AnAnswerWithoutAListIsSaidAsSuch)
{
    nettest::Peer gate;
    ASSERT_TRUE(gate.Open());
    std::thread answer([&] {
        const std::vector<uint8_t> asked = gate.Receive(60000);
        if (asked.empty()) return;
        std::string garbage = "%%% not a gate %%%";
        gate_Scramble((uint8_t*)garbage.data(), (int)garbage.size());
        gate.Send((const uint8_t*)garbage.data(), (int)garbage.size(), gate.lastFrom);
    });
    const std::string dir = nettest::GameFolder("gate_garbage", kMission);
    ASSERT_FALSE(dir.empty());
    const pid_t player = Player(dir, "127.0.0.1:" + std::to_string(gate.port), false);
    const int exit = gamerun_WaitChild(player, 150);
    answer.join();
    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((dir + "/seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exit, 0);
    ASSERT_EQ(s.step, 2) << "the search did not start";
    EXPECT_EQ(s.failed, MPSCREEN_GATE_UNREADABLE);
    EXPECT_EQ(s.count, 0);
    EXPECT_STREQ(s.status, "The online gate answered without a list of games");
    EXPECT_STREQ(s.status, s.unreadable);
}

} // namespace

// The player's online identity is his setting: written to his settings file,
// it goes with him when he joins a game of the gate's list whose host
// requires the online login, scrambled with the key of that game's listing;
// the server reads it back and names it in his status report to the gate.
TEST_F(GateListRun, TheIdentityFromThePlayersSettingsReachesHisStatusReport)
{
    nettest::Child gate;
    std::string address;
    ASSERT_TRUE(StartGate(&gate, &address)) << address;

    const std::string serverDir = nettest::GameFolder("gate_idserver", kMission);
    ASSERT_FALSE(serverDir.empty());
    ASSERT_TRUE(WriteSettings(serverDir, [](GameSettings_t* g) {
        g->mp_service = 1;
        g->hostrequireszephyrnetlogin = 1;
    }));
    nettest::Child server;
    setenv(GATE_SETTING, address.c_str(), 1);
    const int port = test_FreeUdpPort();
    ASSERT_TRUE(nettest::StartDedicated(&server, BuildDir(), serverDir, port, 25, 0));
    unsetenv(GATE_SETTING);
    std::string heard;
    bool listed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!listed && std::chrono::steady_clock::now() < until) {
        const std::string line = gate.Line(1000);
        heard += line + "\n";
        listed = line.rfind("gatefake: listing ", 0) == 0;
        server.Rest(0);
    }
    ASSERT_TRUE(listed) << heard;

    const std::string dir = nettest::GameFolder("gate_idplayer", kMission);
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(WriteSettings(dir, [](GameSettings_t* g) { str_Copy(g->mp_pcid, sizeof g->mp_pcid, "A-KD-PLRVUE"); }));
    g_games = 1;
    g_row = "bMP_Game0";
    const pid_t player = Player(dir, address, true);
    const int exit = gamerun_WaitChild(player, 150);
    const std::string report = PlayerReport(gate, &server, 1);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    kill(gate.pid, SIGTERM);
    gate.Wait(10000);

    Seen s {};
    ASSERT_TRUE(gamerun_ReadResult((dir + "/seen.run").c_str(), &s, sizeof s));
    EXPECT_EQ(exit, 0);
    ASSERT_EQ(s.count, 1) << s.status;
    EXPECT_EQ(s.inGame, 1) << "step " << s.step;
    EXPECT_NE(report.find("PID \"A-KD-PLRVUE\""), std::string::npos) << report;
}
