// Connect data, scrambled identity texts and the log-file helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mp/client.h"
#include "mp/msgpack.h"
#include "mp/pubid.h"
#include "mp/reportcheck.h"
#include "support/files_env.h"

namespace {

// The join flags pick the password. JOIN_PASSWORD alone sends the game password, adding
// JOIN_TEAM_PASSWORD switches to the team's, and JOIN_NO_PASSWORD wins over JOIN_PASSWORD.
// JOIN_TEAM_PASSWORD alone sends none.
TEST(ConnectData, PasswordByJoinFlags)
{
    uint8_t record[CONNECT_RECORD];
    memset(record, 0xAA, sizeof record);
    msg_CopyString(Client.teamPassword, "red1", sizeof Client.teamPassword);
    msg_CopyString(Client.gamePassword, "pw", sizeof Client.gamePassword);
    struct {
        uint32_t flags;
        const char* password;
    } cases[] = {
        {0, ""},
        {JOIN_PASSWORD, "pw"},
        {JOIN_PASSWORD | JOIN_TEAM_PASSWORD, "red1"},
        {JOIN_PASSWORD | JOIN_NO_PASSWORD, ""},
        {JOIN_TEAM_PASSWORD, ""},
    };
    for (auto& c : cases) {
        // The result is the size on the wire: 32 record bytes, a two-byte length and the text
        // without a NUL, so "red1" gives 34 + 4 = 38.
        EXPECT_EQ(client_SetConnectData(record, c.flags), 34 + (int32_t)strlen(c.password)) << c.flags;
        EXPECT_STREQ(Client.connect.password, c.password) << c.flags;
        EXPECT_EQ(Client.connect.record[31], 0xAA);
    }
    // The last case left an empty password in the shared Client, so "pw" is chosen again before
    // the bytes are checked.
    client_SetConnectData(record, JOIN_PASSWORD);
    uint8_t out[64];
    ASSERT_EQ(msg_WriteConnectData(&Client.connect, out, sizeof out), 36);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[32], 2); // u16 length
    EXPECT_EQ(out[33], 0);
    EXPECT_EQ(memcmp(out + 34, "pw", 2), 0);
    // One byte less than the 36 needed is refused; the password is not cut to fit.
    EXPECT_EQ(msg_WriteConnectData(&Client.connect, out, 35), -1);
}

// A player with an online identity carries it as the "PUBPCID" pair after
// the password; the server finds it there and reads it under its key.
TEST(ConnectData, TheIdentityFollowsAsAKeyedPair)
{
    const uint8_t record[CONNECT_RECORD] = {};
    // Flags 0 give an empty password, so the identity pair starts right at offset 34.
    client_SetConnectData(record, 0);
    msg_CopyString(Client.identity, "A-KD-PLRVUE", sizeof Client.identity);
    Client.identityKey = 12345;
    uint8_t out[34 + CONNECT_IDENTITY_PAIR];
    const int32_t n = client_WriteConnect(out, sizeof out);
    // 11 characters and the CRC: 15 bytes, two letters each.
    ASSERT_EQ(n, 34 + 8 + 30 + 1);
    EXPECT_EQ(memcmp(out + 34, "PUBPCID\0", 8), 0);
    EXPECT_EQ(out[n - 1], 0);
    char letters[64], identity[17];
    // The search starts after the password and ignores case: "pubpcid" finds the key written as
    // "PUBPCID".
    ASSERT_EQ(server_FindConnectValue(out + 34, n - 34, "pubpcid", letters, sizeof letters), 0);
    ASSERT_EQ(pubid_Decode(letters, 12345, identity, sizeof identity), 0);
    EXPECT_STREQ(identity, "A-KD-PLRVUE");
    EXPECT_EQ(client_WriteConnect(out, 34 + 8 + 30), -1); // no room for the pair
    // An empty identity leaves the pair out altogether. Clearing it also keeps it from later
    // tests, since Client is global.
    Client.identity[0] = 0;
    EXPECT_EQ(client_WriteConnect(out, sizeof out), 34);
}

// The length in the data comes from the sender, so the reader must hold it against both the bytes
// present and the password limit. Length 3 needs 34 + 3 = 37 bytes, so size 36 fails.
TEST(ConnectData, ReaderBoundsTheLength)
{
    uint8_t data[80] = {};
    memset(data, 0x11, 32);
    struct {
        uint16_t length;
        int32_t size;
        int32_t result;
        const char* password;
    } cases[] = {
        {3, 37, 0, "abc"},
        {0, 34, 0, ""},
        {3, 36, -1, ""}, // runs past the data
        {33, 80, -1, ""}, // longer than any password
        {0, 33, -1, ""}, // no room for the length
        {5, 39, 0, "ab"}, // a NUL inside ends the text
    };
    for (auto& c : cases) {
        data[32] = (uint8_t)c.length;
        data[33] = (uint8_t)(c.length >> 8);
        memcpy(data + 34, "ab\0de", 5);
        // Without this the three bytes would be "ab" and a NUL, and the text would come back as
        // "ab".
        if (c.length == 3)
            memcpy(data + 34, "abc", 3);
        // Left unset on purpose of the check below: a refused read must still store an empty
        // password.
        ConnectData d;
        EXPECT_EQ(msg_ReadConnectData(data, c.size, &d), c.result) << c.length << " " << c.size;
        EXPECT_STREQ(d.password, c.password);
        if (c.result == 0) {
            EXPECT_EQ(d.record[0], 0x11);
            // The stored length is that of the text up to its NUL: 2 for the case that announces
            // 5.
            EXPECT_EQ(d.length, strlen(c.password));
        }
    }
}

TEST(IdentityText, ScrambleRoundTripAndDamage)
{
    char buf[64];
    ASSERT_EQ(msg_Scramble(buf, sizeof buf, "player:1234", "session-key"), 0);
    EXPECT_EQ(strlen(buf), 22u);
    EXPECT_EQ(strspn(buf, "0123456789abcdef"), 22u);
    char other[64];
    msg_Scramble(other, sizeof other, "player:1234", "other-key");
    EXPECT_STRNE(buf, other);
    // Descrambling works in place; the text replaces the hex digits in the same buffer.
    ASSERT_EQ(msg_Descramble(buf, sizeof buf, "session-key"), 0);
    EXPECT_STREQ(buf, "player:1234");

    // Each character becomes two hex digits, so 11 characters need 22 bytes and a 23rd for the
    // NUL.
    EXPECT_EQ(msg_Scramble(buf, 22, "player:1234", "k"), -1) << "no room for the terminator";
    EXPECT_STREQ(buf, "");
    // An odd number of digits, no hex digits at all, and a bad second digit. Each failure also
    // empties the buffer.
    struct {
        const char* text;
    } bad[] = {{"abc"}, {"zz"}, {"0g"}};
    for (auto& b : bad) {
        msg_CopyString(buf, b.text, sizeof buf);
        EXPECT_EQ(msg_Descramble(buf, sizeof buf, "k"), -1) << b.text;
        EXPECT_STREQ(buf, "");
    }
    // Not terminated within its size.
    char raw[4] = {'a', 'b', 'c', 'd'};
    // All four characters are hex digits and their number is even, so only the missing NUL can
    // cause the refusal.
    EXPECT_EQ(msg_Descramble(raw, sizeof raw, "k"), -1);
}

// Opened as binary so that the "\r\n" line ends reach the comparison unchanged on every platform.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogFiles, AppendCreateAndExist)
{
    std::string path = filestest_Dir("logs") + "/server.txt";
    // The helpers append, so a file left by an earlier run would spoil the expected text.
    std::filesystem::remove(path);
    EXPECT_EQ(msg_FileExists(path.c_str()), 0);
    EXPECT_EQ(msg_FileExists("tmp/logs"), 0) << "a folder is no file";
    void* f = nullptr;
    // Mode 1 does not create a missing file, whereas msg_AppendLine below does.
    EXPECT_EQ(msg_OpenTextFile(path.c_str(), &f, 1), -1);
    ASSERT_EQ(msg_AppendLine(path.c_str(), "first"), 0);
    EXPECT_EQ(msg_FileExists(path.c_str()), 1);
    // Mode 2 keeps what the file holds and writes after it.
    ASSERT_EQ(msg_OpenTextFile(path.c_str(), &f, 2), 0);
    EXPECT_EQ(msg_WriteLine(f, "second"), 0);
    msg_CloseTextFile(f);
    EXPECT_EQ(ReadAll(path), "first\r\nsecond\r\n");

    std::filesystem::remove(path);
    std::string longText(3000, 'x');
    ASSERT_EQ(msg_AppendLine(path.c_str(), longText.c_str()), 0);
    // A long line is cut, but its line end is kept: 2045 characters and "\r\n" make 2047 bytes.
    EXPECT_EQ(ReadAll(path), std::string(2045, 'x') + "\r\n");
    // The file exists here, so it is the mode 3 itself that is refused.
    EXPECT_EQ(msg_OpenTextFile(path.c_str(), &f, 3), -1);
}

} // namespace
