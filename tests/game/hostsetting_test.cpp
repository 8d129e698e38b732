// The join setting's address: "HOST:PORT", checked before any network is
// touched.
#include "game/hostsetting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/netgame.h"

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

} // namespace
