// The identity ban list and its file "banlist.txt": the exact text written,
// what a hand-edited file reads as, its lines, and the host's BAN and UNBAN
// answers for the players of its table.
#include "mp/banlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/testfs.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "mp/server.h"

namespace {

// Follows the links from the first entry, so the text shows the order as well as the content. A
// null list and an empty one both give "", so a test that must tell them apart has to check the
// pointer itself.
std::string Entries(const BanList* l)
{
    std::string out;
    for (const BanEntry* e = l ? l->first : nullptr; e; e = e->next)
        out += std::string("[") + e->identity + "|" + e->name + "]";
    return out;
}

// Hands over the length with the text, as the parser takes both. The list returned belongs to the
// caller, who frees it with banlist_Free.
BanList* Parse(const std::string& text)
{
    return banlist_Parse(text.data(), (int32_t)text.size());
}

TEST(BanList, TheFileIsWrittenInItsExactForm)
{
    BanList* l = banlist_New();
    ASSERT_NE(banlist_Add(l, "A-KD-PLRVUE", "Brackenfox"), nullptr);
    // An entry without a name is written as a BAN line with one word, and reads back with an empty
    // name.
    ASSERT_NE(banlist_Add(l, "A-TG-NHSWOB", nullptr), nullptr);
    char text[4096];
    const int32_t n = banlist_Format(l, text, sizeof text);
    ASSERT_GT(n, 0);
    // The comparison covers the whole file, header included, and each line must end in CR LF. Any
    // change to the wording or spacing of the header has to be made here too.
    const std::string expected
        = "//---------------------------------------------------\r\n"
          "// Tarvelink Ban List File\r\n"
          "//---------------------------------------------------\r\n"
          "\r\n"
          "// This file contains a list of PCID's (Public Customer ID's)\r\n"
          "// that you, as a game server host, chose to exclude from\r\n"
          "// joining your game server.\r\n"
          "//\r\n"
          "// This file loads into memory when the game is run, and\r\n"
          "// is modified by the game server when people are BANNED or UNBANNED using\r\n"
          "// the BAN and UNBAN commands on the ~ command line in the game.\r\n"
          "//\r\n"
          "// Do not modify this file while the game is running!\r\n"
          "//\r\n"
          "// You must run your server as a ZEPHYRNET server with the REQUIRES ZEPHYRNET LOGIN\r\n"
          "// feature turned on for this ban list to operate.\r\n"
          "\r\n"
          "\r\n"
          "VERSION 1\r\n"
          "\r\n"
          "\r\n"
          "// Usage:  BAN \"<pcid goes here>\" \"<optional player name>\"\r\n"
          "//\r\n"
          "// Example:\r\n"
          "// BAN \"A-KD-PLRVUE\" \"Brackenfox\"\r\n"
          "// BAN \"A-TG-NHSWOB\"\r\n"
          "\r\n"
          "BAN \"A-KD-PLRVUE\" \"Brackenfox\"\r\n"
          "BAN \"A-TG-NHSWOB\"\r\n";
    EXPECT_EQ(std::string(text, (size_t)n), expected);
    // The file written reads back as the same list (the example lines in
    // the header are comments).
    BanList* back = Parse(expected);
    EXPECT_EQ(Entries(back), "[A-KD-PLRVUE|Brackenfox][A-TG-NHSWOB|]");
    // Too small a buffer is refused, not cut.
    EXPECT_EQ(banlist_Format(l, text, 100), -1);
    // Freeing takes the address of the pointer and sets the pointer to null, as the check after it
    // shows.
    banlist_Free(&back);
    banlist_Free(&l);
    EXPECT_EQ(l, nullptr);
}

TEST(BanList, HandEditedFilesReadAsTheirBanLines)
{
    // An entries text of "" means that a list came back but holds nothing, which is different from
    // nullptr. A bad BAN line costs only that line, while a missing or different version costs the
    // whole list.
    const struct
    {
        const char* text;
        const char* entries; // nullptr: no list (not version 1)
    } cases[] = {
        { "VERSION 1\nBAN \"X-1\" \"Bob Smith\"\n", "[X-1|Bob Smith]" },
        { "version 1\r\nban X-1\r\nBaN X-2 Al // not the name\r\n", "[X-1|][X-2|Al]" },
        { "VERSION 1\nBAN \"\" \"Bob\"\nBAN\n", "" }, // an empty identity is passed over
        { "BAN X-1\nVERSION 1\n", "[X-1|]" }, // the version may come last
        { "VERSION 1\n// BAN X-1\nBAN X-2 // BAN X-3\n", "[X-2|]" },
        { "VERSION 1\rBAN X-1\rBAN X-2", "[X-1|][X-2|]" }, // lone CRs end lines too
        { "VERSION 1\nBAN \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\" x\n", "" }, // too long an identity
        { "BAN X-1\n", nullptr },
        { "VERSION 2\nBAN X-1\n", nullptr },
        { "VERSION\nBAN X-1\n", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        BanList* l = Parse(c.text);
        if (!c.entries) {
            EXPECT_EQ(l, nullptr) << c.text;
        } else {
            // Needed before the comparison, because Entries gives "" for a null list too and a
            // refused file would pass as an empty one.
            ASSERT_NE(l, nullptr) << c.text;
            EXPECT_EQ(Entries(l), c.entries) << c.text;
        }
        // Also reached with a null list, in the cases that expect none, so banlist_Free has to
        // accept that.
        banlist_Free(&l);
    }
}

TEST(BanList, IdentitiesMatchWhateverTheirCaseAndEntriesUnlink)
{
    BanList* l = banlist_New();
    BanEntry* a = banlist_Add(l, "A-1", "a");
    banlist_Add(l, "B-2", "b");
    banlist_Add(l, "C-3", "c");
    // Both refused entries must leave the list as it was; the comparison after the removal would
    // show them otherwise.
    EXPECT_EQ(banlist_Add(l, "", "empty"), nullptr);
    EXPECT_EQ(banlist_Add(l, std::string(BANLIST_TEXT, 'x').c_str(), nullptr), nullptr);
    EXPECT_EQ(banlist_Find(l, "a-1"), a);
    EXPECT_EQ(banlist_Find(l, "D-4"), nullptr);
    // The removals take the middle entry first, then the first one, then the only one left, so
    // each way of relinking the neighbours and the list's ends is exercised.
    BanEntry* b = banlist_Find(l, "b-2");
    banlist_Remove(&b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(Entries(l), "[A-1|a][C-3|c]");
    banlist_Remove(&a);
    BanEntry* c = banlist_Find(l, "C-3");
    banlist_Remove(&c);
    // The count and both ends must be reset along with the last entry; an end left behind would
    // point at a removed entry.
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->first, nullptr);
    EXPECT_EQ(l->last, nullptr);
    banlist_Free(&l);
}

// The room includes the NUL: with room 4 a line gives at most 3 characters, and the remainder
// comes as further lines, so "abcdefg" is read as "abc", "def" and "g". A line end that closes the
// text adds no empty line after it.
TEST(BanList, NextLineSplitsAtLineEndsAndAtTheRoom)
{
    const struct
    {
        const char* text;
        int32_t room;
        std::vector<std::string> lines;
    } cases[] = {
        { "ab\ncd", 16, { "ab", "cd" } },
        { "ab\r\ncd\r\n", 16, { "ab", "cd" } },
        { "ab\rcd", 16, { "ab", "cd" } },
        { "\n\nx", 16, { "", "", "x" } },
        { "abcdefg\nh", 4, { "abc", "def", "g", "h" } },
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        const char* at = c.text;
        // As large as the biggest room in the table above; a case with more room needs a larger
        // buffer here.
        char line[16];
        int32_t n = 0;
        // The same pointer is the place to read from and receives the place to go on. An empty
        // line is a valid result, so only a negative value ends the loop.
        while ((n = banlist_NextLine(at, &at, line, c.room)) >= 0)
            got.push_back(line);
        // Tells the end of the text, -2, from refused arguments, -1, which would end the loop as
        // well.
        EXPECT_EQ(n, -2) << c.text;
        EXPECT_EQ(got, c.lines) << c.text;
    }
    const char* rest = nullptr;
    char line[4];
    EXPECT_EQ(banlist_NextLine(nullptr, &rest, line, 4), -1);
    // A room of 1 would hold the NUL and nothing else, so reading could not advance; it is refused
    // like a null text.
    EXPECT_EQ(banlist_NextLine("x", &rest, line, 1), -1);
}

// An internet host that requires the login: the list is created and
// written at start when there is none, and BAN and UNBAN answer by the
// player number's slot.
struct BanCommands : ::testing::Test
{
    std::string dir;
    std::filesystem::path old;
    void SetUp() override
    {
        dir = test_MakeTempDir("banlist");
        ASSERT_FALSE(dir.empty());
        // Kept before the change of folder, so that TearDown can go back. The ban list is written
        // to the current folder, and the temporary one keeps the test's file away from others.
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // These settings make the process a host that keeps an identity list. They must stand
        // before server_LoadBanList is called at the end.
        NetGame = 1;
        LocalServer = 1;
        ServerState.connectionType = 1;
        GameSettings.hostrequireszephyrnetlogin = 1;
        ASSERT_NE(server_AllocPlayerTable(4), nullptr);
        // The slots give one player for each kind of answer: 0 is the host, 1 has an identity, 2
        // has none and 3 stays unused.
        PlayerSlot* s = ServerPlayerTable->slots;
        s[0].inUse = s[0].hostOwn = 1;
        str(s[0].name, "Host");
        s[1].inUse = 1;
        str(s[1].name, "Bob");
        str(s[1].identity, "B-OB");
        s[2].inUse = 1;
        str(s[2].name, "Lan");
        server_LoadBanList();
    }
    // The settings are globals shared with the other tests of the process, so each goes back to
    // zero, including the connection type that the test itself changes.
    void TearDown() override
    {
        server_FreeBanList();
        server_FreePlayerTable();
        GameSettings.hostrequireszephyrnetlogin = 0;
        ServerState.connectionType = 0;
        NetGame = LocalServer = 0;
        std::filesystem::current_path(old);
    }
    static void str(char* to, const char* text) { strcpy(to, text); }
};

TEST_F(BanCommands, BanAndUnbanAnswerByThePlayersSlot)
{
    ASSERT_NE(ServerBanList, nullptr);
    // Written with its header at start.
    EXPECT_NE(test_ReadFile(dir + "/banlist.txt").find("\r\nVERSION 1\r\n"), std::string::npos);
    // The cases run in order on one list. The UNBAN of player 1 must come before his BAN, since it
    // expects him to be absent.
    const struct
    {
        bool ban;
        int32_t player;
        int32_t result;
        const char* answer;
    } cases[] = {
        { true, -1, -1, "Player number -1 out of range." },
        { true, 5, -1, "Player number 5 out of range." },
        { true, 4, -1, "Player #4 doesn't exist." },
        { true, 3, -1, "Player #3 not used." },
        { true, 0, -1, "Cannot BAN the host player." },
        { true, 2, -1, "Player #2 \"Lan\" doesn't have a PCID." },
        { false, 1, -1, "Player #1 \"Bob\" with PCID of \"B-OB\" doesn't appear in your banned list." },
        { true, 1, 0, "Banned Player #1 \"Bob\"." },
        { true, 1, 0, "Banned Player #1 \"Bob\"." }, // twice: still one entry
        { false, 0, -1, "Cannot UNBAN the host player." },
    };
    for (const auto& c : cases) {
        char reply[160];
        const int32_t r = c.ban ? server_BanIdentity(c.player, reply, sizeof reply)
                                : server_UnbanIdentity(c.player, reply, sizeof reply);
        EXPECT_EQ(r, c.result) << c.answer;
        EXPECT_STREQ(reply, c.answer);
    }
    // The second BAN of the same player was answered like the first but added nothing. Identity
    // and name both come from his slot.
    EXPECT_EQ(Entries(ServerBanList), "[B-OB|Bob]");
    EXPECT_TRUE(server_IdentityBanned("b-ob"));
    // The ban is in the file: a new start reads it.
    server_LoadBanList();
    EXPECT_EQ(Entries(ServerBanList), "[B-OB|Bob]");
    char reply[160];
    EXPECT_EQ(server_UnbanIdentity(1, reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "Unbanned Player #1 \"Bob\".");
    EXPECT_FALSE(server_IdentityBanned("B-OB"));
    // UNBAN must rewrite the file too, or the next start would bring the ban back. The example
    // lines in the header name other identities, so this search can only find a real entry.
    EXPECT_EQ(test_ReadFile(dir + "/banlist.txt").find("BAN \"B-OB\""), std::string::npos);
    // A LAN host keeps no identity list.
    ServerState.connectionType = 2;
    // Loading again under the other connection type drops the list held so far, and BAN then fails
    // even for a player with an identity.
    server_LoadBanList();
    EXPECT_EQ(ServerBanList, nullptr);
    EXPECT_EQ(server_BanIdentity(1, reply, sizeof reply), -1);
}

} // namespace
