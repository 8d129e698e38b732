// "PreMenu" and "Post Menu": hosting, joining, passwords, the session search's
// time-out, the host's replay and the way back to the menus, with the
// network calls replaced by a recorder and the test clock.
#include "frontend/premenu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/text.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "mp/client.h"
#include "mp/clientcheck.h"
#include "mp/server.h"
#include "net/net.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace fs = std::filesystem;

namespace {

// What the steps asked of the network.
struct NetCalls
{
    std::vector<std::string> calls;
    std::string hostedName, hostPlayer, joinPassword;
    int32_t hostedPlayers = 0;
    uint32_t hostedFlags = 0;
    int joinAnswer = 0, createAnswer = 0, hostAnswer = 0;
    uint32_t clockStep = 0; // ms the test clock moves at every pump
};
NetCalls* N;

int32_t OpenSession(int32_t type, const char*, const void*, const char*)
{
    N->calls.push_back("open " + std::to_string(type));
    return 1;
}
int HostSession(const char* name, const char*, int32_t players, uint32_t, uint32_t, uint32_t, uint32_t flags)
{
    N->calls.push_back("host");
    N->hostedName = name;
    N->hostedPlayers = players;
    N->hostedFlags = flags;
    return N->hostAnswer;
}
int CreatePlayer(const char* name, int32_t local, const void*, int32_t)
{
    N->calls.push_back(local ? "create host" : "create");
    if (local) N->hostPlayer = name;
    return N->createAnswer;
}
int JoinSession(const NetAPISession*, const char* password)
{
    N->calls.push_back("join");
    N->joinPassword = password ? password : "";
    return N->joinAnswer;
}
int EnumSessions()
{
    N->calls.push_back("enum");
    return 0;
}
void CloseSession()
{
    N->calls.push_back("close");
}
int GetServerPlayer(int32_t)
{
    return 0;
}
int32_t InitNetwork(int32_t type, const char*, uint16_t, const ClientDirectConnect*)
{
    N->calls.push_back("init " + std::to_string(type));
    return 1;
}
void SendJoinRequest(uint32_t)
{
    N->calls.push_back("join request");
}
int32_t PollJoinAnswer()
{
    return 1;
}
void Pump()
{
    if (N->clockStep) plat_AdvanceTestClock(N->clockStep);
}
uint32_t NoKey()
{
    return 0;
}

// The error table's entries the states show, compiled from a source.
const char kErrors[] = "[Generic Strings]\n"
                       "PRE_CONNECTED=connected\n"
                       "PRE_JOININGSESSION=joining\n"
                       "[Generic Error Strings]\n"
                       "STRE_CANTHOST=cannot host\n"
                       "[MP Errors]\n"
                       "CVNEEDPW=password needed\n"
                       "CVNWTIMEOUT=no game found\n"
                       "PING_TOO_HIGH=too slow\n"
                       "CVKICKED=removed\n";

class PreMenuTest : public ::testing::Test
{
protected:
    NetCalls net;
    std::string table;
    fs::path home, dir;

    void SetUp() override
    {
        home = fs::current_path();
        dir = fs::temp_directory_path() / ("kvq_premenu_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
        setenv("KVQ_HOME", dir.c_str(), 1);
        plat_UseTestClock(1);
        plat_SetTestClock(100000);
        ByteBuffer out;
        bytebuf_Init(&out);
        char err[64];
        ASSERT_EQ(text_CompileSource(kErrors, sizeof kErrors - 1, &out, err, sizeof err), 0) << err;
        table.assign((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
        bytebuf_Release(&out);
        ASSERT_EQ(text_CheckBlock(table.data(), table.size()), 0);
        FrontendErrTable = (TextResource*)table.data();
        cfgfile_SetDefaults();
        PreGame = {};
        Frontend = {};
        Frontend.profilesLoaded = 1;
        StateStack = {};
        MissionEndCode = 0;
        NetGame = 1;
        LocalServer = 0;
        net_FreeSessions();
        N = &net;
        PreMenuNet = { OpenSession, HostSession, CreatePlayer, JoinSession, EnumSessions, CloseSession,
            GetServerPlayer, InitNetwork, SendJoinRequest, PollJoinAnswer, Pump, NoKey };
    }
    void TearDown() override
    {
        premenu_ResetCalls();
        net_FreeSessions();
        frontend_Shutdown();
        FrontendErrTable = nullptr;
        FrontendGameLoopState = nullptr;
        NetGame = 0;
        LocalServer = 0;
        MissionEndCode = 0;
        N = nullptr;
        unsetenv("KVQ_HOME");
        fs::current_path(home);
        std::error_code ec;
        fs::remove_all(dir, ec);
        plat_TestReset();
    }

    static void AddSession(uint32_t flags)
    {
        const uint8_t instance[16] = { (uint8_t)(net_SessionCount() + 1) };
        const uint8_t application[16] = {};
        const uint32_t user[4] = { 3, 0, 0x01020004u, flags };
        ASSERT_NE(net_AddSession("game", instance, application, 0, 1, 8, user), nullptr);
    }
    bool Called(const std::string& what) const
    {
        for (const std::string& c : net.calls)
            if (c == what) return true;
        return false;
    }
};

TEST_F(PreMenuTest, AHostWithoutAGameNamePublishesUntitled)
{
    GameSettings.game_name[0] = 0;
    GameSettings.mp_service = 2;
    ServerState.connectionType = 2;
    GameSettings.maxplayers = 8;
    GameSettings.dedicated = 1;
    EXPECT_EQ(premenu_HostStep(), 0);
    EXPECT_EQ(net.hostedName, "Untitled");
    EXPECT_STREQ(GameSettings.game_name, "Untitled") << "kept in the settings";
    // A dedicated host plays as "Host" and counts one player more.
    EXPECT_EQ(net.hostPlayer, "Host");
    EXPECT_EQ(net.hostedPlayers, 9);
    EXPECT_EQ(net.calls.front(), "open 2");
}

TEST_F(PreMenuTest, SessionFlagsFollowTheSettings)
{
    struct Case
    {
        int32_t service, gameType, attrib;
        const char *hostPw, *redPw;
        int32_t loginRequired;
        uint32_t flags;
    };
    const Case cases[] = {
        { 2, 0, 0, "", "", 0, 0x100 | 0x800 },
        { 4, 3, 0, "pw", "r", 0, 0x200 | 0x800 | 0x8 | 0x10 },
        // Game type 4 takes no team passwords.
        { 2, 4, 0, "", "r", 0, 0x100 | 0x800 },
        { 1, 1, 4, "", "", 1, 0x400 | 0x4 },
        { 1, 2, 4, "", "", 0, 0x400 | 0x4 | 0x800 },
    };
    for (const Case& c : cases) {
        cfgfile_SetDefaults();
        GameSettings.mp_service = c.service;
        GameSettings.mp_gametype = c.gameType;
        GameSettings.mpattrib = c.attrib;
        GameSettings.hostrequireszephyrnetlogin = c.loginRequired;
        snprintf(GameSettings.host_password, sizeof GameSettings.host_password, "%s", c.hostPw);
        snprintf(GameSettings.red_password, sizeof GameSettings.red_password, "%s", c.redPw);
        ServerState.connectionType = 2;
        EXPECT_EQ(premenu_SessionFlags(), c.flags) << "service " << c.service << " type " << c.gameType;
    }
}

TEST_F(PreMenuTest, AFailedHostShowsItsErrorAndReturnsToTheMenus)
{
    LocalServer = 1;
    GameSettings.mp_service = 2;
    ServerState.connectionType = 2;
    net.hostAnswer = -1;
    EXPECT_EQ(premenu_Update(), 0); // 0 -> hosting
    EXPECT_EQ(PreGame.connection, PREGAME_CONN_HOSTING);
    EXPECT_EQ(premenu_Update(), 0);
    EXPECT_EQ(PreGame.result, PREGAME_RES_HOST_FAILED);
    EXPECT_STREQ(PreGame.statusText, "cannot host");
    // The next update resets the network and goes back to the main menu,
    // which reopens the pre-game screen.
    EXPECT_EQ(premenu_Update(), 1);
    EXPECT_TRUE(Called("close"));
    EXPECT_EQ(game_GetPendingState(), &MainMenuState);
    EXPECT_EQ(Frontend.reopenScreen, 1);
    EXPECT_EQ(PreGame.connection, PREGAME_CONN_START);
}

TEST_F(PreMenuTest, AGamePasswordMissingAsksForItWithoutANetworkCall)
{
    AddSession(0x8 | 0x100);
    GameSettings.mp_service = 2;
    ServerState.connectionType = 2;
    GameSettings.join_password[0] = 0;
    PreGame.firstEntry = 1; // the pre-game screen handed over
    PreGame.connection = PREGAME_CONN_JOINING;
    EXPECT_EQ(premenu_Update(), 0);
    EXPECT_EQ(PreGame.result, PREGAME_RES_ENTER);
    EXPECT_EQ(PreGame.joinPasswordPrompt, 1);
    EXPECT_STREQ(PreGame.statusText, "password needed");
    EXPECT_TRUE(net.calls.empty()) << net.calls.front();
    // Back to the menus without touching the network; the join state stays.
    EXPECT_EQ(premenu_Update(), 1);
    EXPECT_EQ(game_GetPendingState(), &MainMenuState);
    EXPECT_TRUE(net.calls.empty());
    EXPECT_EQ(PreGame.connection, PREGAME_CONN_JOINING);
    // The pre-game screen shows the password window and its accept button
    // resumes the join with the password given.
    premenu_InitPreGame(nullptr, 0);
    EXPECT_EQ(PreGame.joinPasswordPrompt, 1);
    EXPECT_EQ(PreGame.result, PREGAME_RES_NONE);
    premenu_PreAccept(nullptr, 1);
    EXPECT_EQ(PreGame.request, PREGAME_REQ_PREMENU);
    snprintf(GameSettings.join_password, sizeof GameSettings.join_password, "secret");
    // Its pump enters "PreMenu" again (the loop takes the pending state).
    premenu_PumpPreGame(nullptr, 0);
    EXPECT_EQ(game_GetPendingState(), &PreMenuState);
    StateStack.pending = nullptr;
    EXPECT_EQ(premenu_Update(), 0);
    EXPECT_TRUE(Called("join"));
    EXPECT_EQ(net.joinPassword, "secret");
    EXPECT_EQ(PreGame.connection, PREGAME_CONN_VERIFYING);
}

TEST_F(PreMenuTest, SessionsMatchTheServiceTheyWereHostedWith)
{
    AddSession(0x400); // online service only
    AddSession(0); // any service
    GameSettings.mp_service = 2;
    PreGame.sessionIndex = 1;
    // Only one session matches a LAN player: index 1 finds none.
    EXPECT_EQ(premenu_JoinStep(), 0);
    EXPECT_EQ(PreGame.result, PREGAME_RES_JOIN_FAILED);
    EXPECT_FALSE(Called("join"));
    PreGame = {};
    EXPECT_EQ(premenu_JoinStep(), 1);
    EXPECT_TRUE(Called("join"));
}

TEST_F(PreMenuTest, TheOnlineSearchGivesUpAfterTwoMinutes)
{
    GameSettings.mp_service = 1;
    ServerState.connectionType = 1;
    snprintf(PreMenuBrowser.nk, sizeof PreMenuBrowser.nk, "127.0.0.1:17479");
    PreGame.connection = PREGAME_CONN_JOINING;
    net.clockStep = 1000;
    const uint32_t start = GetTickCount();
    EXPECT_EQ(premenu_Update(), 0);
    EXPECT_STREQ(PreGame.statusText, "no game found");
    EXPECT_EQ(PreGame.result, PREGAME_RES_JOIN_FAILED);
    const uint32_t waited = GetTickCount() - start;
    EXPECT_GT(waited, 120000u);
    EXPECT_LE(waited, 122000u);
    EXPECT_TRUE(Called("init 1"));
    EXPECT_FALSE(Called("join"));
}

TEST_F(PreMenuTest, AnOnlineHandOffWithAShortAddressFailsBeforeTheNetwork)
{
    GameSettings.mp_service = 1;
    ServerState.connectionType = 1;
    snprintf(PreMenuBrowser.nk, sizeof PreMenuBrowser.nk, "1.2.3.4:17479"); // 7 characters
    PreGame.connection = PREGAME_CONN_JOINING;
    EXPECT_EQ(premenu_Update(), 0);
    EXPECT_EQ(PreGame.result, PREGAME_RES_JOIN_FAILED);
    EXPECT_STREQ(PreGame.statusText, "??CVSTATCLIENTERR??");
    EXPECT_TRUE(net.calls.empty());
}

TEST_F(PreMenuTest, ASinglePlayerStartPassesStraightToTheGame)
{
    AppState gameLoop = {};
    str_Copy(gameLoop.name, sizeof gameLoop.name, "Game Loop");
    FrontendGameLoopState = &gameLoop;
    NetGame = 0;
    LocalServer = 1;
    premenu_Enter();
    EXPECT_EQ(premenu_Update(), 1);
    EXPECT_EQ(game_GetPendingState(), &gameLoop);
    EXPECT_TRUE(net.calls.empty());
}

TEST_F(PreMenuTest, AHostReplayGoesBackToTheGameWithoutHostingAgain)
{
    AppState gameLoop = {};
    str_Copy(gameLoop.name, sizeof gameLoop.name, "Game Loop");
    FrontendGameLoopState = &gameLoop;
    LocalServer = 1;
    GameSettings.replay = 1;
    PreGame.connection = PREGAME_CONN_CONNECTED; // the game that ended
    MissionEndCode = 3;
    EXPECT_EQ(postmenu_Update(), 1);
    EXPECT_EQ(game_GetPendingState(), &PreMenuState);
    StateStack.pending = nullptr; // the loop enters it
    premenu_Enter();
    EXPECT_EQ(premenu_Update(), 0);
    EXPECT_STREQ(PreGame.statusText, "connected");
    EXPECT_EQ(premenu_Update(), 1);
    EXPECT_EQ(game_GetPendingState(), &gameLoop);
    EXPECT_FALSE(Called("host"));
    EXPECT_FALSE(Called("open 2"));
}

TEST_F(PreMenuTest, PostMenuByEndCode)
{
    struct Case
    {
        int32_t code;
        const AppState* pushed;
        int32_t reopen;
    };
    const Case cases[] = {
        { 2, nullptr, 0 }, // the program ends
        { 1, &MainMenuState, 1 }, { 10, &MainMenuState, 1 },
        { 3, &MainMenuState, 1 }, // no hosted game: back to the menus
    };
    for (const Case& c : cases) {
        Frontend = {};
        Frontend.profilesLoaded = 1;
        Frontend.historyMark = 5;
        StateStack = {};
        NetGame = 0;
        MissionEndCode = c.code;
        EXPECT_EQ(postmenu_Update(), 1) << c.code;
        EXPECT_EQ(game_GetPendingState(), c.pushed) << c.code;
        EXPECT_EQ(Frontend.reopenScreen, c.reopen) << c.code;
        // A refused network game returns to the first screen.
        if (c.code == 10) {
            EXPECT_EQ(Frontend.historyMark, 0);
        }
        frontend_Shutdown();
    }
}

// A dedicated server that ends after its last game (end code 2) stops its
// server on the way out, as leaving for the menus does: the status report
// of the game goes out and the player table is freed.
TEST_F(PreMenuTest, TheProgramsEndStopsAHostedServer)
{
    NetGame = 1;
    LocalServer = 1;
    server_Init();
    ASSERT_NE(ServerPlayerTable, nullptr);
    MissionEndCode = 2;
    EXPECT_EQ(postmenu_Update(), 1);
    EXPECT_EQ(game_GetPendingState(), nullptr);
    EXPECT_EQ(ServerPlayerTable, nullptr) << "the server was stopped";
    NetGame = 0;
}

// A joined game the server ended for the player, or whose server went,
// returns to the first screen with the reason as its notice; the program's
// end and the player's own leave stay what they are.
TEST_F(PreMenuTest, AJoinedGameTheServerEndedTellsWhyOnTheFirstScreen)
{
    struct Case
    {
        int32_t local, endOrder, lost, code;
        const AppState* pushed;
        const char* notice;
    };
    const Case cases[] = {
        { 0, 1, 0, 1, &MainMenuState, "removed" }, // kicked
        { 0, -1, 0, 1, &MainMenuState, "removed" }, // an order out without a code
        { 0, 0, 1, 1, &MainMenuState, "Connection to the server lost" },
        { 0, 0, 1, 2, nullptr, "" }, // the player quit the program meanwhile
        { 0, 0, 0, 1, &MainMenuState, "" }, // he left himself
        { 0, 4, 0, 9, &MainMenuState, "" }, // a ping refusal has its own text
        { 1, 1, 1, 1, &MainMenuState, "" }, // the host is told nothing of the kind
    };
    for (const Case& c : cases) {
        Frontend = {};
        Frontend.profilesLoaded = 1;
        Frontend.historyMark = 5;
        StateStack = {};
        frontend_PostAccept(nullptr, 1); // no notice left from the case before
        FrontendPostMessage[0] = 0;
        NetGame = 1;
        LocalServer = c.local;
        ClientEndOrder = c.endOrder;
        ClientConnectionLost = c.lost;
        MissionEndCode = c.code;
        EXPECT_EQ(postmenu_Update(), 1) << c.code;
        EXPECT_EQ(game_GetPendingState(), c.pushed) << c.code;
        EXPECT_STREQ(FrontendPostMessage, c.notice) << c.endOrder << " " << c.lost;
        if (c.notice[0]) {
            EXPECT_EQ(Frontend.historyMark, 0);
            EXPECT_EQ(Frontend.reopenScreen, 1);
        }
        frontend_Shutdown();
    }
    ClientEndOrder = 0;
    ClientConnectionLost = 0;
    LocalServer = 0;
}

// Back from a game, the pre-game screen first shows the way back (request
// 1); a new start from a host or join screen makes its next entry a first
// one again, which goes on to the connection.
TEST_F(PreMenuTest, ANewGameStartAfterAGameReachesTheConnection)
{
    PreGame.firstEntry = 1;
    PreGame.request = PREGAME_REQ_MENUS_RESET;
    premenu_InitPreGame(nullptr, 0);
    EXPECT_EQ(PreGame.request, PREGAME_REQ_MENUS_RESET) << "the way back";
    premenu_NewGameStart();
    premenu_InitPreGame(nullptr, 0);
    EXPECT_EQ(PreGame.request, PREGAME_REQ_PREMENU);
    EXPECT_EQ(PreGame.firstEntry, 1);
}

TEST_F(PreMenuTest, ARefusedGameShowsItsReasonOnTheMainScreen)
{
    const char* codes[] = { nullptr, "too slow", nullptr };
    for (int32_t code = 9; code <= 11; code++) {
        MissionEndCode = code;
        frontend_InitLoadGame(nullptr, 0);
        const char* want = codes[code - 9];
        // PING_TOO_LOW and BBONLY are missing from this table: no notice.
        EXPECT_STREQ(FrontendPostMessage, want ? want : "") << code;
    }
    MissionEndCode = 1;
    frontend_InitLoadGame(nullptr, 0);
    EXPECT_STREQ(FrontendPostMessage, "");
}

TEST_F(PreMenuTest, DenialsShowTheirKeys)
{
    struct Case
    {
        int32_t answer;
        const char* text;
        int32_t teamPrompt;
    };
    static int32_t s_answer;
    const Case cases[] = {
        { -7, "??CVBADSPASS??", 1 },
        { -21, "??CVBBONLY??", 0 },
        { -1, "??CVUNKNOWN??", 0 },
        { -22, "??CVUNKNOWN??", 0 },
    };
    PreMenuNet.pollJoinAnswer = [] { return s_answer; };
    for (const Case& c : cases) {
        PreGame = {};
        PreGame.connection = PREGAME_CONN_VERIFYING;
        s_answer = c.answer;
        EXPECT_EQ(premenu_Update(), 0);
        EXPECT_STREQ(PreGame.statusText, c.text) << c.answer;
        EXPECT_EQ(PreGame.result, PREGAME_RES_JOIN_FAILED);
        EXPECT_EQ(PreGame.teamPasswordPrompt, c.teamPrompt) << c.answer;
    }
}

} // namespace
