// The gate's answers from the game's side: the query's results, the session
// list a player's machine reads and the listing a hosted game posts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/str.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/sys.h"
#include "mp/gamelimits.h"
#include "mp/gatequery.h"
#include "platform/win32/win32.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "terrain/env.h"

namespace {

// Base answer for the results tests. It carries both a CUS and a PVT lobby, so the same text
// serves with and without a host password. The values mix quoted and bare words, and the port is
// hexadecimal: 0x1B58 is 7000.
const char kAnswer[] = "// gate\r\nVAR POSTIPADDRESS 127.0.0.2\r\nVAR POSTIPPORT 0x1B58\r\n"
                       "VAR CUS \"open lobby\"\r\nVAR PVT closed\r\n";

TEST(GateResults, LobbyByPasswordAndStatusReportsOnlyWithAllThreeValues)
{
    GameSettings.host_password[0] = 0;
    ASSERT_EQ(gate_ReadResults(kAnswer, 0), 0);
    EXPECT_EQ(OnlineResults.postAddress, 0x0200007Fu);
    EXPECT_EQ(OnlineResults.postPort, 7000);
    EXPECT_STREQ(OnlineResults.lobby, "open lobby");
    EXPECT_EQ(OnlineResults.statusAddress, 0u); // no "METIPADDRESS": reports off
    // Only the password changes here, not the answer: with one set, the lobby comes from PVT
    // instead of CUS.
    str_Copy(GameSettings.host_password, sizeof GameSettings.host_password, "pw");
    ASSERT_EQ(gate_ReadResults(kAnswer, 0), 0);
    EXPECT_STREQ(OnlineResults.lobby, "closed");
    // The settings are global and outlive the test, so the password is emptied again before the
    // next read.
    GameSettings.host_password[0] = 0;

    // The added lines end in a bare \n while kAnswer uses \r\n, so the reader has to accept both
    // endings within one text.
    const std::string met = std::string(kAnswer) + "VAR METIPADDRESS 127.0.0.3\nVAR METIPPORT 99\nVAR METLABEL L\n";
    ASSERT_EQ(gate_ReadResults(met.c_str(), 0), 0);
    EXPECT_EQ(OnlineResults.statusAddress, 0x7F000003u);
    EXPECT_EQ(OnlineResults.statusPort, 99);
    EXPECT_STREQ(OnlineResults.statusLabel, "L");
}

TEST(GateResults, AMissingListingServerOrEmptyLobbyFails)
{
    // With no password the lobby comes from CUS. That is why the third text below, which names
    // only a PVT lobby, counts as having none and fails.
    GameSettings.host_password[0] = 0;
    EXPECT_EQ(gate_ReadResults("VAR POSTIPPORT 1\nVAR CUS a\n", 0), -1);
    EXPECT_EQ(gate_ReadResults("VAR POSTIPADDRESS 1.2.3.4\nVAR CUS a\n", 0), -1);
    EXPECT_EQ(gate_ReadResults("VAR POSTIPADDRESS 1.2.3.4\nVAR POSTIPPORT 1\nVAR PVT a\n", 0), -1);
    EXPECT_EQ(OnlineResults.postAddress, 0x04030201u); // the post server stays, the query fails
    EXPECT_EQ(gate_ReadResults(nullptr, 0), -1);
}

TEST(GateSessionList, AHandWrittenListAndOurWriterRead)
{
    // Three sessions are announced but two come out: S1 lacks a port, and S2 moves up to index 1
    // of the result. S2's port shows the $ form of hexadecimal, $10 being 16.
    const char reply[] = "VAR SESSIONS 3\n"
                         "VAR S0NAME \"Red Base\"\nVAR S0TYPE TDM\nVAR S0ADDRESS 127.0.0.1\nVAR S0PORT 17479\n"
                         "VAR S0PLAYERS 2\nVAR S0MAX 8\n"
                         // no port: left out
                         "VAR S1NAME x\nVAR S1ADDRESS 127.0.0.1\nVAR S1PLAYERS 0\nVAR S1MAX 8\n"
                         "VAR S2NAME y\nVAR S2TYPE DM\nVAR S2ADDRESS 10.0.0.9\nVAR S2PORT $10\n"
                         "VAR S2PLAYERS 0\nVAR S2MAX 4\n";
    GateSession s[GATELIST_MAX];
    ASSERT_EQ(gatelist_Parse(reply, s, GATELIST_MAX), 2);
    EXPECT_STREQ(s[0].name, "Red Base");
    EXPECT_STREQ(s[0].type, "TDM");
    EXPECT_EQ(s[0].address, 0x7F000001u);
    EXPECT_EQ(s[0].port, 17479);
    EXPECT_EQ(s[0].players, 2);
    EXPECT_EQ(s[0].maxPlayers, 8);
    EXPECT_EQ(s[1].address, 0x0A000009u);
    EXPECT_EQ(s[1].port, 16);
    EXPECT_EQ(gatelist_Parse(reply, s, 1), 1); // at most cap

    char out[4096];
    ASSERT_GT(gatelist_Write(s, 2, out, sizeof out), 0);
    GateSession back[GATELIST_MAX];
    ASSERT_EQ(gatelist_Parse(out, back, GATELIST_MAX), 2);
    // This compares whole records, including the bytes after each text's end and any padding. Both
    // arrays start uninitialised, so the parser has to set every byte of a record it returns, and
    // a field the writer left out would show up here.
    EXPECT_EQ(memcmp(back, s, sizeof(GateSession) * 2), 0);
    // A list that does not fit gives -1 and an empty string, never a part of the list that could
    // be read as a shorter one.
    EXPECT_EQ(gatelist_Write(s, 2, out, 40), -1); // does not fit
    EXPECT_EQ(out[0], 0);
}

// The session key a joining player scrambles his identity with travels from
// the listing ("PCIDKey", the key's 32 bits as a signed number) through the
// gate's list (S<i>KEY) to the player. A key that does not read leaves the
// game without one; the game itself is still listed.
TEST(GateSessionList, TheListingsIdentityKeyReachesThePlayersList)
{
    // Each key is given as the listing spells it, then whether it must be accepted, then its
    // 32-bit value. Signed and unsigned spellings of the same bits must agree: -1 and 4294967295
    // both give 0xFFFFFFFF.
    struct Case
    {
        const char* key;
        int32_t keyed;
        uint32_t value;
    } const cases[] = {
        { "42", 1, 42u },
        { "-1", 1, 0xFFFFFFFFu }, // a key above 2^31 as the listing writes it
        { "-2147483648", 1, 0x80000000u },
        { "4294967295", 1, 0xFFFFFFFFu },
        { "0", 0, 0 }, // never a key
        { "-", 0, 0 },
        { "12a", 0, 0 },
        { "4294967296", 0, 0 }, // beyond 32 bits
        { "-2147483649", 0, 0 },
        { "000000000042", 0, 0 }, // more than 10 digits
    };
    for (const Case& c : cases) {
        const std::string listing = std::string("lob ServerName = Red GameType = TDM Players = 1 MaxPlayers = 6 "
                                                "PCIDKey = ")
            + c.key + " Version = 1204 p=Ann";
        GateSession s;
        ASSERT_EQ(gatelist_ReadListing(listing.c_str(), &s), 1) << c.key;
        EXPECT_EQ(s.keyed, c.keyed) << c.key;
        // The value is checked here only for an accepted key. After the round trip below, a
        // refused key must also read as 0.
        if (c.keyed) EXPECT_EQ(s.identityKey, c.value) << c.key;
        // This listing text names no address or port. They are filled in by hand because the
        // parser leaves out a session without a port, and the round trip would then return
        // nothing.
        s.address = 0x7F000001u;
        s.port = 17479;
        char out[1024];
        ASSERT_GT(gatelist_Write(&s, 1, out, sizeof out), 0);
        GateSession back;
        ASSERT_EQ(gatelist_Parse(out, &back, 1), 1) << out;
        EXPECT_EQ(back.keyed, c.keyed) << out;
        EXPECT_EQ(back.identityKey, c.keyed ? c.value : 0u) << out;
    }
    // A list written before the key was carried reads as before, keyless;
    // a key of the list that does not read is dropped, the game kept.
    GateSession s[2];
    // S0 has no KEY line at all and S1 has one of twenty digits. Both sessions must be counted, so
    // a bad key costs a session its key and not its place in the list.
    ASSERT_EQ(gatelist_Parse("VAR SESSIONS 2\nVAR S0NAME a\nVAR S0ADDRESS 1.2.3.4\nVAR S0PORT 70\n"
                             "VAR S0PLAYERS 1\nVAR S0MAX 4\nVAR S1NAME b\nVAR S1ADDRESS 1.2.3.5\nVAR S1PORT 71\n"
                             "VAR S1PLAYERS 1\nVAR S1MAX 4\nVAR S1KEY 99999999999999999999\n",
                  s, 2),
        2);
    EXPECT_EQ(s[0].keyed, 0);
    EXPECT_EQ(s[1].keyed, 0);
    // 3000000000 is above the signed 32-bit maximum of 2147483647, so this key only survives if
    // the list's value is read as unsigned.
    ASSERT_EQ(gatelist_Parse("VAR SESSIONS 1\nVAR S0NAME a\nVAR S0ADDRESS 1.2.3.4\nVAR S0PORT 70\n"
                             "VAR S0PLAYERS 1\nVAR S0MAX 4\nVAR S0KEY 3000000000\n",
                  s, 1),
        1);
    EXPECT_EQ(s[0].keyed, 1);
    EXPECT_EQ(s[0].identityKey, 3000000000u);
}

TEST(GateSessionList, CountsOutOfRangeAreDropped)
{
    GateSession s[GATELIST_MAX];
    EXPECT_EQ(gatelist_Parse("VAR SESSIONS 33\n", s, GATELIST_MAX), 0);
    EXPECT_EQ(gatelist_Parse("VAR SESSIONS -1\n", s, GATELIST_MAX), 0);
    // Port 70000 does not fit in 16 bits. The session is dropped rather than listed with the port
    // cut down to 4464.
    EXPECT_EQ(gatelist_Parse("VAR SESSIONS 1\nVAR S0NAME a\nVAR S0ADDRESS 1.2.3.4\nVAR S0PORT 70000\n"
                             "VAR S0PLAYERS 1\nVAR S0MAX 1\n",
                  s, GATELIST_MAX),
        0);
    EXPECT_EQ(gatelist_Parse("nothing", s, GATELIST_MAX), 0);
}

TEST(GateListing, TheGatesSideReadsTheListingAndItsClosingForm)
{
    GateSession s;
    // The reader returns 1 for a listing, 2 for the closing form and 0 for a text it refuses. A +
    // inside a value reads as a space, so Red+Base becomes "Red Base".
    ASSERT_EQ(gatelist_ReadListing("lobby ServerName = Red+Base GameType = TDM MissionName = mp_tdm.bms "
                                   "Players = 3 MaxPlayers = 8 Port = -1",
                  &s),
        1);
    EXPECT_STREQ(s.name, "Red Base");
    EXPECT_STREQ(s.type, "TDM");
    EXPECT_EQ(s.players, 3);
    EXPECT_EQ(s.maxPlayers, 8);
    EXPECT_EQ(gatelist_ReadListing("lobby Port = -1 DELETE", &s), 2);
    // The refused texts include an empty one, a lobby alone, a missing count, a missing equals
    // sign, a player count of 65, a missing name and an overlong name.
    for (const char* bad : { "", "lobby", "lobby ServerName = a Players = 1", "lobby ServerName a b Players = 1",
             "lobby ServerName = a Players = 65 MaxPlayers = 8", "lobby Players = 1 MaxPlayers = 8",
             "lobby ServerName = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa Players = 1 MaxPlayers = 8" })
        EXPECT_EQ(gatelist_ReadListing(bad, &s), 0) << bad;

    // Our own listing and its closing form read back.
    str_Copy(OnlineResults.lobby, sizeof OnlineResults.lobby, "my lobby");
    // The name holds characters that the listing uses itself. Each space, the = and the ? are
    // written as +, so "A = B?" goes out as A+++B+ and comes back as "A   B ". The original
    // punctuation cannot be recovered from the listing.
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "A = B?");
    GameSettings.maxplayers = 6;
    char text[1024];
    ASSERT_GT(gatelist_BuildListing(0, text, sizeof text), 0);
    EXPECT_EQ(std::string(text).rfind("my+lobby ServerName = A+++B+ GameType = ", 0), 0u) << text;
    ASSERT_EQ(gatelist_ReadListing(text, &s), 1) << text;
    EXPECT_STREQ(s.name, "A   B ");
    // A first argument of 1 builds the closing form, which carries the lobby but no server name or
    // counts.
    ASSERT_GT(gatelist_BuildListing(1, text, sizeof text), 0);
    EXPECT_STREQ(text, "my+lobby Port = -1 DELETE");
    EXPECT_EQ(gatelist_ReadListing(text, &s), 2);
}

// Every item of the listing in its order, as the gate's listing server
// reads the line; a locked game names the country XX, a game without a
// country a single +.
TEST(GateListing, TheFullListingText)
{
    str_Copy(OnlineResults.lobby, sizeof OnlineResults.lobby, "lob");
    str_Copy(GameSettings.game_name, sizeof GameSettings.game_name, "My Game = Best?");
    str_Copy(MissionFileName, sizeof MissionFileName, "mp_tdm.bms");
    str_Copy(GameSettings.join_password, sizeof GameSettings.join_password, "x");
    str_Copy(GameSettings.country, sizeof GameSettings.country, "de");
    GameSettings.servermsg[0] = 0;
    str_Copy(GameCodeText, sizeof GameCodeText, "ab");
    SysSettings.versionText = "V1.2";
    NetGameType = 1;
    ServerRegionCode = 1;
    // With no player of the server's own, the 8 slots set below are listed as MaxPlayers = 7.
    ServerHasPlayer = 0;
    GameSettings.maxplayers = 8;
    GameSettings.mpattrib = 1; // tracers off
    GameSettings.ping = 1;
    GameSettings.sendplayerlist = 1;
    // 3720 clock units make one unit of TimeLeft. The extra 10 are rounded away, so 18610 is
    // listed as 5.
    RulesState.gameClock = 3720 * 5 + 10;
    TimeOfDayCode = 3;
    ServerState.locked = 1;
    ServerState.joinKey = 1234;
    ServerState.listingKey = 123456;
    // keyIndex picks which of the session keys is listed, here entry 0, so PCIDKey must read 42.
    ServerState.keyIndex = 0;
    ServerState.sessionKeys[0] = 42;
    // 86400 + 3723 seconds is one day, one hour, two minutes and three seconds, listed as
    // 1+01:02:03. Building the line takes a little time too, but Age stays the same until almost a
    // full second has passed.
    ServerState.startTick = timeGetTime() - (86400 + 3723) * 1000u;
    char text[LISTING_MAX];
    ASSERT_GT(gatelist_BuildListing(0, text, sizeof text), 0);
    EXPECT_STREQ(text,
        "lob ServerName = My+Game+++Best+ GameType = TDM MissionName = mp_tdm.bms Region = STRVEXA08 "
        "Players = 0 MaxPlayers = 7 Dedicated = STRVEXA11 Locked = STRVEXA11 TimeLeft = 5 "
        "Password = STRVEXA11 Tracers = STRVEXA12 Country = XX Msg = --- Port = -1 AllowPing = y "
        "Age = 1+01:02:03 TimeOfDay = Dusk AppID = 1234 PCIDKey = 42 GameServerBaffleKey = 123456 "
        "Stat = N LevelRange = + BBMode = 0 GCC = ab GV = V1.2 Version = 1204 p=");
    // The complete line must also be readable by the gate's side, including the many items it has
    // no use for in this check.
    GateSession s;
    EXPECT_EQ(gatelist_ReadListing(text, &s), 1) << text;
    EXPECT_STREQ(s.name, "My Game   Best ");

    ServerState.locked = 0;
    RulesState.gameClock = -1;
    // The game is unlocked now, so its own country shows. A country setting of xX, in whatever
    // case, is listed as + like an empty one, which keeps XX for locked games.
    struct Case
    {
        const char* country;
        const char* item;
    } cases[] = { { "de", " Country = de " }, { "xX", " Country = + " }, { "", " Country = + " } };
    for (const Case& c : cases) {
        str_Copy(GameSettings.country, sizeof GameSettings.country, c.country);
        ASSERT_GT(gatelist_BuildListing(0, text, sizeof text), 0);
        // The searched items begin and end with a space, so a longer value that merely starts the
        // same does not match.
        EXPECT_NE(strstr(text, c.item), nullptr) << text;
        EXPECT_NE(strstr(text, " TimeLeft = STRVEXA10 "), nullptr) << text;
    }
    // A buffer too small for the whole line gives none.
    EXPECT_EQ(gatelist_BuildListing(0, text, 40), -1);
    GameSettings.sendplayerlist = 0;
    ServerState.startTick = 0;
}

TEST(GateSetting, HostAndPort)
{
    char host[64];
    uint16_t port = 0;
    setenv(GATE_SETTING, "127.0.0.1:4000", 1);
    EXPECT_EQ(gate_ConfiguredAddress(host, sizeof host, &port), 1);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, 4000);
    setenv(GATE_SETTING, "gate.example", 1);
    EXPECT_EQ(gate_ConfiguredAddress(host, sizeof host, &port), 1);
    EXPECT_EQ(port, 7597);
    // An empty host, port 0, a port beyond 65535 and a port that is no number are refused
    // outright. None of them falls back to the default 7597, which applies only when no port is
    // given.
    for (const char* bad : { ":4000", "h:0", "h:70000", "h:x" }) {
        setenv(GATE_SETTING, bad, 1);
        EXPECT_EQ(gate_ConfiguredAddress(host, sizeof host, &port), 0) << bad;
    }
    // The environment belongs to the whole test process, so the setting is removed for the tests
    // that follow.
    unsetenv(GATE_SETTING);
}

} // namespace
