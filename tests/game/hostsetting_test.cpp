// The join setting's address: "HOST:PORT", checked before any network is
// touched; the host setting's missions and values.
#include "game/hostsetting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "mp/clientmsg.h"
#include "mp/gamelimits.h"
#include "mp/hostgame.h"
#include "mp/server.h"
#include "mp/servercycle.h"
#include "mp/serverlog.h"
#include "support/worldfixture.h"

namespace {

TEST(HostSetting, AJoinAddressIsAHostAndAPortOneTo65535)
{
    const struct
    {
        const char* text;
        int32_t result;
        const char* host;
        uint16_t port;
    } cases[] = {
        { "127.0.0.1:17479", 0, "127.0.0.1", 17479 },
        { "server.lan:1", 0, "server.lan", 1 },
        { "a:65535", 0, "a", 65535 },
        { "127.0.0.1", -1, "", 0 }, // no port
        { "127.0.0.1:", -1, "", 0 },
        { ":17479", -1, "", 0 }, // no host
        { "127.0.0.1:0", -1, "", 0 },
        { "127.0.0.1:65536", -1, "", 0 },
        { "127.0.0.1:17x", -1, "", 0 },
        { "127.0.0.1:-5", -1, "", 0 },
        { "", -1, "", 0 },
    };
    for (const auto& c : cases) {
        char host[64] = "";
        uint16_t port = 0;
        EXPECT_EQ(game_ParseJoinAddress(c.text, host, sizeof host, &port), c.result) << c.text;
        EXPECT_STREQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    // A host longer than the room (or than 63 characters) is refused, not cut.
    char small[8] = "";
    uint16_t port = 0;
    EXPECT_EQ(game_ParseJoinAddress("longhostname:80", small, sizeof small, &port), -1);
    char host[64] = "";
    const std::string longHost = std::string(64, 'h') + ":80";
    EXPECT_EQ(game_ParseJoinAddress(longHost.c_str(), host, sizeof host, &port), -1);
}

TEST(HostSetting, AMalformedJoinSettingJoinsNothing)
{
    NetGame = 0;
    unsetenv(JOIN_SETTING);
    EXPECT_EQ(game_ChooseJoinFromSetting(), 0);
    for (const char* text : { "nohost", "127.0.0.1:0", "127.0.0.1:99999" }) {
        setenv(JOIN_SETTING, text, 1);
        EXPECT_EQ(game_ChooseJoinFromSetting(), 0) << text;
        EXPECT_EQ(NetGame, 0) << text;
    }
    setenv(JOIN_SETTING, "127.0.0.1:17479", 1);
    setenv("KVQ_CLIENT_PORT", "0", 1);
    EXPECT_EQ(game_ChooseJoinFromSetting(), 0);
    EXPECT_EQ(NetGame, 0);
    unsetenv("KVQ_CLIENT_PORT");
    unsetenv(JOIN_SETTING);
}

// KVQ_HOST sets the game up as the host screen's Start does (one function):
// a list of missions becomes the server's cycle; after a game the server
// plays the next of them (or the same one alone) and ends after KVQ_GAMES.
TEST(HostSetting, TheHostSettingPlaysItsMissionsInTurn)
{
    const char* names[] = { "KVQ_GAMETYPE", "KVQ_MAXPLAYERS", "KVQ_MAXKILLS", "KVQ_PORT", "KVQ_ROBOTS",
        "KVQ_REPLAY", "KVQ_GAMES" };
    for (const char* n : names)
        unsetenv(n);
    memset(&GameSettings, 0, sizeof GameSettings);
    cfgfile_SetDefaults();
    setenv("KVQ_SERVER_LOG", "hostsetting.log", 1);
    setenv(HOST_SETTING, "a.bms,b.bms", 1);
    setenv("KVQ_GAMETYPE", "CTF", 1);
    setenv("KVQ_MAXPLAYERS", "7", 1);
    setenv("KVQ_GAMES", "3", 1);
    ASSERT_EQ(game_ChooseHostFromSetting(), 1);
    EXPECT_EQ(NetGame, 1);
    EXPECT_EQ(LocalServer, 1);
    EXPECT_EQ(ServerHasPlayer, 0);
    EXPECT_STREQ(MissionFileName, "a.bms");
    EXPECT_EQ(ServerGameType, GT_CTF);
    EXPECT_EQ(NetGameType, GT_CTF);
    EXPECT_EQ(HostGame.gameType, GT_CTF);
    EXPECT_EQ(HostGame.maxPlayers, 8); // the server's own slot besides
    EXPECT_EQ(NetPlayerLimit, 8);
    EXPECT_EQ(GameSettings.replay, 2);
    EXPECT_EQ(ServerRun.gamesLimit, 3);
    EXPECT_EQ(ServerRun.endProgram, 1);
    ASSERT_EQ(ServerCycle.count, 2);
    EXPECT_EQ(ServerCycle.current, 0);
    char next[CYCLE_NAME];
    int32_t disk = -1;
    ASSERT_EQ(cycle_Next(next, sizeof next, &disk), 1);
    EXPECT_STREQ(next, "b.bms");

    // One mission replays itself; KVQ_REPLAY says otherwise.
    setenv(HOST_SETTING, "a.bms", 1);
    ASSERT_EQ(game_ChooseHostFromSetting(), 1);
    EXPECT_EQ(GameSettings.replay, 1);
    setenv("KVQ_REPLAY", "0", 1);
    ASSERT_EQ(game_ChooseHostFromSetting(), 1);
    EXPECT_EQ(GameSettings.replay, 0);

    // Malformed lists and values host nothing.
    NetGame = 0;
    const std::string longName = std::string(40, 'm') + ".bms";
    for (const char* list : { ",a.bms", "a.bms,", "a.bms,,b.bms", longName.c_str() }) {
        setenv(HOST_SETTING, list, 1);
        EXPECT_EQ(game_ChooseHostFromSetting(), 0) << list;
        EXPECT_EQ(NetGame, 0) << list;
    }
    setenv(HOST_SETTING, "a.bms", 1);
    for (const char* replay : { "3", "-1", "x" }) {
        setenv("KVQ_REPLAY", replay, 1);
        EXPECT_EQ(game_ChooseHostFromSetting(), 0) << replay;
    }
    unsetenv("KVQ_REPLAY");
    setenv("KVQ_GAMES", "-2", 1);
    EXPECT_EQ(game_ChooseHostFromSetting(), 0);
    for (const char* n : names)
        unsetenv(n);
    unsetenv(HOST_SETTING);
    unsetenv("KVQ_SERVER_LOG");
    serverlog_Close();
    ServerRun = ServerRun_t {};
    worldtest_SetRole(0, 0, 0);
}

} // namespace
