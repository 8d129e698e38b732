// The address ban list and its file "banned.txt", and the server's command
// line as far as it works without players.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../support/testfs.h"
#include "core/errlog.h"
#include "core/netgame.h"
#include "mp/bans.h"
#include "mp/clientmsg.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "mp/joinwire.h"
#include "mp/serverjoin.h"
#include "mp/client.h"
#include "mp/srvconsole.h"
#include "soldiers/msglog.h"

namespace {

struct Bans : ::testing::Test
{
    void SetUp() override { bans_Clear(); }
    void TearDown() override { bans_Clear(); }
    static std::string Entry(int32_t i)
    {
        uint32_t a = 0;
        char name[BAN_NAME] = {};
        if (bans_AddressAt(i, &a, name, sizeof name) != 0) return "none";
        char dotted[16];
        bans_FormatAddress(a, dotted, sizeof dotted);
        return std::string(dotted) + " " + name;
    }
};

TEST_F(Bans, LinesOfTheFileReadAsTheirAddressAndName)
{
    const struct
    {
        const char* line;
        int32_t result;
        const char* entry;
    } cases[] = {
        { "           10.0.0.7   \"Brackenfox\"", 1, "10.0.0.7 Brackenfox" },
        { "192.168.1.200", 1, "192.168.1.200 ?" }, // one word: the name "?"
        { "1.2.3.4 \"ABCDEFGHIJKLMNOP\"", 1, "1.2.3.4 ?" }, // 16 characters: "?"
        { "1.2.3.4 \"ABCDEFGHIJKLMNO\"", 1, "1.2.3.4 ABCDEFGHIJKLMNO" }, // 15 are kept
        { "256.1.1.1 \"x\"", -1, nullptr },
        { "1.2.3 \"x\"", -1, nullptr },
        { "1.2.3.4.5", -1, nullptr },
        { "1.2.3.4x", -1, nullptr },
        { "0001.2.3.4", -1, nullptr },
        { "", 0, nullptr },
    };
    for (const auto& c : cases) {
        bans_Clear();
        EXPECT_EQ(bans_ParseLine(c.line), c.result) << c.line;
        if (c.entry)
            EXPECT_EQ(Entry(0), c.entry) << c.line;
        else
            EXPECT_EQ(bans_AddressCount(), 0) << c.line;
    }
}

TEST_F(Bans, TheFileIsWrittenInItsOwnFormAndReadBack)
{
    ASSERT_EQ(bans_AddAddress(0x0A000007u, "Brackenfox"), 0);
    ASSERT_EQ(bans_AddAddress(0xC0A801C8u, nullptr), 0);
    const std::string dir = test_MakeHome(); // a folder the file layer writes in
    const std::string path = dir + "/banned.txt";
    ASSERT_EQ(bans_WriteFile(path.c_str()), 0);
    EXPECT_EQ(test_ReadFile(path), "            10.0.0.7   \"Brackenfox\"\n"
                                   "       192.168.1.200   \"?\"\n");
    // A file of someone's hand: comments and bad lines are passed over, and
    // each bad line (a ban lifted) is said in the error log, as text.
    ASSERT_TRUE(test_WriteFile(
        path, "# my bans\n8.8.4.4 \"Kestrel\"\r\nnot an address\n\n10.1.2.3\n10.\x1b\x07\xff.3 \"x\"\n"));
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ErrLogEnabled = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(bans_ReadFile(path.c_str()), 2);
    const std::string warned = testing::internal::GetCapturedStderr();
    ErrLogEnabled = 0;
    std::filesystem::current_path(was);
    const std::string log = test_ReadFile(dir + "/_errlog.txt");
    EXPECT_NE(log.find("banned.txt\" line 3: \"not\" is no address a.b.c.d: the line is passed over"),
        std::string::npos) << log;
    EXPECT_NE(log.find("banned.txt\" line 6: \"10.???.3\" is no address"), std::string::npos) << log;
    EXPECT_EQ(log.find_first_of("\x1b\x07\xff"), std::string::npos) << log;
    EXPECT_NE(warned.find("line 6"), std::string::npos) << warned;
    EXPECT_EQ(Entry(0), "8.8.4.4 Kestrel");
    EXPECT_EQ(Entry(1), "10.1.2.3 ?");
    EXPECT_EQ(bans_IsBanned(0x08080404u, 1, "x"), 1);
    EXPECT_EQ(bans_IsBanned(0x08080404u, 0, "x"), 0);
    // No file: no bans.
    EXPECT_EQ(bans_ReadFile((dir + "/none.txt").c_str()), 0);
}

// A name from a player or the operator is written as text: no control byte
// of it reaches the file, and a quote of its own cannot end the word early.
TEST_F(Bans, ANameIsWrittenAsPrintableText)
{
    ASSERT_EQ(bans_AddAddress(0x0A000007u, "\x1b[2J\x07%s%n\"x"), 0);
    char line[BANS_LINE];
    ASSERT_GT(bans_FormatLine(0, line, sizeof line), 0);
    EXPECT_STREQ(line, "            10.0.0.7   \"?[2J?%s%n?x\"\n");
    // Read back, the entry is the same text.
    bans_Clear();
    EXPECT_EQ(bans_ParseLine(line), 1);
    EXPECT_EQ(Entry(0), "10.0.0.7 ?[2J?%s%n?x");
}

TEST_F(Bans, TheFullListDropsItsOldestAndAnAddressIsKeptOnce)
{
    for (uint32_t i = 0; i < BANS_MAX; i++)
        bans_AddAddress(0x0A000000u + i, "p");
    bans_AddAddress(0x0A000005u, "again"); // already there: only renamed
    EXPECT_EQ(bans_AddressCount(), BANS_MAX);
    bans_AddAddress(0x0B000000u, "new");
    EXPECT_EQ(bans_AddressCount(), BANS_MAX);
    EXPECT_EQ(Entry(0), "10.0.0.1 p");
    EXPECT_EQ(Entry(4), "10.0.0.5 again");
    EXPECT_EQ(Entry(BANS_MAX - 1), "11.0.0.0 new");
    EXPECT_EQ(bans_RemoveAddress(0x0A000001u), 0);
    EXPECT_EQ(bans_RemoveAddress(0x0A000001u), -1);
    EXPECT_EQ(Entry(0), "10.0.0.2 p");
}

// The command line: words ignore case, numbers are digits only, a line too
// long is no command, and the player's text is never a format.
TEST_F(Bans, TheCommandLineIsReadWithinItsBounds)
{
    char reply[SRVCON_REPLY];
    const struct
    {
        const char* line;
        int32_t handled;
        const char* reply;
    } cases[] = {
        { "kick 1x", 1, "Usage:  KICK <player #> | PUNT ALL\n" },
        { "PUNT 99999999999999999999", 1, "Usage:  KICK <player #> | PUNT ALL\n" },
        { "ban -1", 1, "Usage:  BAN <player #>\n" },
        { "KICK 7", 1, "Player #7 doesn't exist.\n" },
        { "banname \"%s%n\"", 1, "Banned the name \"%s%n\" for this game.\n" },
        { "bans", 1, "No banned addresses.\n" },
        { "UNBANIP 1.2.3.4", 1, "1.2.3.4 is not banned.\n" },
        { "  ", 0, "" },
        { "FLY away", 0, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(srvcon_Run(-1, c.line, reply, sizeof reply), c.handled) << c.line;
        EXPECT_STREQ(reply, c.reply) << c.line;
    }
    const std::string tooLong = "SAY " + std::string(SRVCON_LINE, 'a');
    EXPECT_EQ(srvcon_Run(-1, tooLong.c_str(), reply, sizeof reply), 0);
    EXPECT_EQ(bans_IsBanned(0, 0, "%S%N"), 1);
    // A reply is cut to its room, never past it.
    char small[8];
    EXPECT_EQ(srvcon_Run(-1, "HELP", small, sizeof small), 1);
    EXPECT_EQ(std::string(small), "Server ");
}

// A player's console: ADMIN lines go to the server as its command word
// (the words the server gave at the join), scrambled; SERVER lines go
// without their word; what the player sees never holds the password.
TEST_F(Bans, APlayersConsoleSendsServerCommandsAndShowsNoPassword)
{
    NetGame = 1;
    LocalServer = 0;
    server_RegisterCommandWords();
    memset(Client.commandWords, 0, sizeof Client.commandWords);
    for (int32_t i = 0; i < COMMAND_WORD_ROWS; i++)
        memcpy(Client.commandWords[i], ServerCommandWordRows[i].record, COMMAND_WORD_BYTES);
    client_ClearSent();
    EXPECT_EQ(srvcon_ClientLine("admin s3cret KICK 2"), 1);
    EXPECT_EQ(srvcon_ClientLine("SERVER   hello"), 1);
    EXPECT_EQ(srvcon_ClientLine("SERVER"), 1); // an empty text
    EXPECT_EQ(srvcon_ClientLine("ADMINISTER 1"), 0);
    EXPECT_EQ(srvcon_ClientLine(std::string(SRVCON_LINE, 'A').c_str()), 0);
    ASSERT_EQ(client_SentCount(), 3);
    const ClientSentMessage* command = client_SentMessage(0);
    EXPECT_EQ(command->id, CS_SERVER_COMMAND);
    // The word's code, "s3cret KICK 2" scrambled, a NUL.
    ASSERT_EQ(command->length, 1 + (int32_t)strlen("s3cret KICK 2") + 1);
    const std::string sent((const char*)command->data, (size_t)command->length);
    EXPECT_EQ(sent.find("s3cret"), std::string::npos) << "the password is not sent as it was typed";
    const char* expected[2] = { "hello", "" };
    for (int i = 0; i < 2; i++) {
        const ClientSentMessage* m = client_SentMessage(i + 1);
        EXPECT_EQ(m->id, CS_CONSOLE_LINE);
        EXPECT_EQ(m->length, (int32_t)strlen(expected[i]) + 1);
        EXPECT_STREQ((const char*)m->data, expected[i]);
    }
    EXPECT_STREQ(console_LastMessage(), "Server command sent.");
    // The unit words go whole; BAN only from the host of an internet game.
    client_ClearSent();
    EXPECT_EQ(srvcon_ClientLine("createunit \"Red Dogs\""), 1);
    EXPECT_EQ(srvcon_ClientLine("BAN 2"), 1);
    EXPECT_STREQ(console_LastMessage(), "BAN only works in multiplayer zephyrnet games.");
    ServerState.connectionType = 1;
    EXPECT_EQ(srvcon_ClientLine("BAN 2"), 1);
    EXPECT_STREQ(console_LastMessage(), "You must be the server to BAN a player.");
    ServerState.connectionType = 0;
    ASSERT_EQ(client_SentCount(), 1);
    EXPECT_STREQ((const char*)client_SentMessage(0)->data, "createunit \"Red Dogs\"");
    // Not in a network game: no offer taken.
    NetGame = 0;
    EXPECT_EQ(srvcon_ClientLine("ADMIN s3cret KICK 2"), 0);
    client_ClearSent();
}

// The client's own console words: the resend-request setting and a fresh
// player list.
TEST_F(Bans, DirtyUpstreamAndGetPlayerList)
{
    NetGame = 1;
    LocalServer = 0;
    const struct
    {
        const char* line;
        int32_t depth, post;
        const char* shown;
    } cases[] = {
        { "DIRTYUPSTREAM", 2, 0, "Usage:  DIRTYUPSTREAM [ PRE | POST | 0....5 ]" },
        { "dirtyupstream 9", 5, 0, "DIRTYUPSTREAM set to 5" },
        { "DIRTYUPSTREAM 3", 3, 0, "DIRTYUPSTREAM set to 3" },
        { "DIRTYUPSTREAM post", 3, 1, "DIRTYUPSTREAM set to POST mode" },
        { "DIRTYUPSTREAM PRE", 3, 0, "DIRTYUPSTREAM set to PRE mode" },
        { "DIRTYUPSTREAM -3", 0, 0, "DIRTYUPSTREAM turned off" },
    };
    Client.redundancyDepth = 2;
    for (const auto& c : cases) {
        EXPECT_EQ(srvcon_ClientLine(c.line), 1) << c.line;
        EXPECT_EQ(Client.redundancyDepth, c.depth) << c.line;
        EXPECT_EQ(Client.redundancyPost, c.post) << c.line;
        EXPECT_STREQ(console_LastMessage(), c.shown);
    }
    client_ClearSent();
    EXPECT_EQ(srvcon_ClientLine("GetPlayerList"), 1);
    ASSERT_EQ(client_SentCount(), 2);
    EXPECT_EQ(client_SentMessage(0)->id, CS_PLAYER_INFO_REQUEST);
    EXPECT_EQ(std::string((const char*)client_SentMessage(0)->data, 2), std::string("\0\x37", 2));
    EXPECT_EQ(client_SentMessage(1)->id, CS_ROSTER_REQUEST);
    client_ClearSent();
    NetGame = 0;
}

} // namespace
