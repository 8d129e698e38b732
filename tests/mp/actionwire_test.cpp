// The byte layouts of the action messages: each pinned with hand-written
// bytes, read back, and short or unterminated payloads refused.
#include "mp/actionwire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "mp/msgids.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Takes the length explicitly, so zero bytes inside a message are compared like the others instead
// of ending the string.
std::string Bytes(const uint8_t* p, int32_t n)
{
    return std::string((const char*)p, (size_t)n);
}

// The expected bytes are written by hand and both directions are checked against them, so a writer
// and a reader that agree on the same wrong layout still fail. The 50 bytes are 13 up to the round
// id, 12 of position, 8 of angles, 4 for target and weapon, 3 single bytes and 10 of differences.
TEST(ActionWire, TheRoundReportIs50BytesFieldByField)
{
    RoundReportMsg m = {};
    // Each byte of the value differs, so a wrong order shows: 0x04030201 must go out as 01 02 03
    // 04, lowest byte first. The shooter index and the round id carry the count on up to 0C.
    m.syncCounter = 0x04030201;
    m.shooter = 0x0605;
    m.fireFlags = 2;
    m.id = -2;
    m.roundId = 0x0C0B0A09;
    m.x = 0x10000;
    m.y = -1;
    m.z = 0x00200000;
    // Both angles take four bytes in this message, so 0xFFFF is the positive 65535 and its upper
    // half goes out as zeros. The relayed round has two bytes for each angle.
    m.yaw = 0x8000;
    m.pitch = 0xFFFF;
    m.target = -1;
    m.weaponId = 0x1234;
    m.shotValue = 0xAB;
    m.aimByte = 0x8C;
    m.byteB = 7;
    m.diff[0] = 1;
    m.diff[1] = -1;
    m.diff[2] = 0x100;
    m.diff[3] = 2;
    m.diff[4] = -3;
    const uint8_t want[ROUND_REPORT_BYTES] = {
        0x01, 0x02, 0x03, 0x04, // sync counter
        0x05, 0x06, // shooter index
        0x02, // fire flags
        0xFE, 0xFF, // id -2
        0x09, 0x0A, 0x0B, 0x0C, // round id
        0x00, 0x00, 0x01, 0x00, // x 1.0
        0xFF, 0xFF, 0xFF, 0xFF, // y
        0x00, 0x00, 0x20, 0x00, // z 32.0
        0x00, 0x80, 0x00, 0x00, // yaw
        0xFF, 0xFF, 0x00, 0x00, // pitch
        0xFF, 0xFF, // target none
        0x34, 0x12, // creating weapon
        0xAB, 0x8C, 0x07, // shot value, aim byte, byte B
        0x01, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x00, 0xFD, 0xFF, // five differences
    };
    uint8_t out[64];
    ASSERT_EQ(wire_WriteRoundReport(&m, out, sizeof out), ROUND_REPORT_BYTES);
    EXPECT_EQ(Bytes(out, ROUND_REPORT_BYTES), Bytes(want, ROUND_REPORT_BYTES));
    RoundReportMsg r;
    ASSERT_EQ(wire_ReadRoundReport(want, ROUND_REPORT_BYTES, &r), 0);
    EXPECT_EQ(r.syncCounter, m.syncCounter);
    // The id, the target and the differences are 16 bits on the wire and must be sign-extended
    // when read: FE FF is -2, not 65534.
    EXPECT_EQ(r.id, -2);
    EXPECT_EQ(r.y, -1);
    EXPECT_EQ(r.target, -1);
    EXPECT_EQ(r.diff[4], -3);
    // One byte too few is refused on both sides: a 49-byte payload is not read, and a 49-byte
    // buffer is not written.
    EXPECT_EQ(wire_ReadRoundReport(want, ROUND_REPORT_BYTES - 1, &r), -1);
    EXPECT_EQ(wire_WriteRoundReport(&m, out, ROUND_REPORT_BYTES - 1), -1);
}

TEST(ActionWire, TheRelayedRoundIs28Bytes)
{
    RoundFiredMsg m = {};
    m.fireFlags = 1;
    // The id has a single byte here, against two in the report, so the two layouts can't share a
    // reader.
    m.id = 9;
    m.shotValue = 0xDEADBEEF;
    m.x = 0x00010000;
    m.y = 0x00020000;
    // As 32 bits this is 0xFFFF0000, so the low half goes out first: 00 00 FF FF.
    m.z = -0x10000;
    m.yaw = 0x4000;
    m.pitch = -2;
    m.shooterLink = 4;
    m.launchValue = 0;
    m.byteA = 0x8C;
    m.byteB = 1;
    const uint8_t want[ROUND_FIRED_BYTES] = {
        0x01, 0x09, // flags, id
        0xEF, 0xBE, 0xAD, 0xDE, // shot value
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, // position
        0x00, 0x40, 0xFE, 0xFF, // yaw, pitch
        0x04, 0x00, 0x00, 0x00, // shooter link, launch value
        0x8C, 0x01, // bytes A and B
    };
    uint8_t out[32];
    ASSERT_EQ(wire_WriteRoundFired(&m, out, sizeof out), ROUND_FIRED_BYTES);
    EXPECT_EQ(Bytes(out, ROUND_FIRED_BYTES), Bytes(want, ROUND_FIRED_BYTES));
    RoundFiredMsg r;
    ASSERT_EQ(wire_ReadRoundFired(want, ROUND_FIRED_BYTES, &r), 0);
    EXPECT_EQ(r.z, -0x10000);
    EXPECT_EQ(r.pitch, -2);
    EXPECT_EQ(wire_ReadRoundFired(want, 27, &r), -1);
}

TEST(ActionWire, FixedLayoutsOfTheOtherMessages)
{
    // The messages below share this buffer. Each starts again at its first byte and only its own
    // length is compared, so leftovers of a longer message do no harm.
    uint8_t out[64];
    // Three bytes in all: the person in two, then the slot in one, where 255 is the largest value
    // that fits.
    ReloadMsg reload = { 0x0102, 255 };
    ASSERT_EQ(wire_WriteReload(&reload, out, sizeof out), 3);
    EXPECT_EQ(Bytes(out, 3), std::string("\x02\x01\xFF", 3));

    // The layout has 47 bytes: 4 for item and weapon, 12 of device values, 12 for body, selection
    // and token, 12 of position, 3 single bytes and 4 of lifetime. The read of 46 further down is
    // therefore one byte short.
    DropWeaponMsg d = {};
    d.itemId = 0x0201;
    d.weaponId = 3;
    d.device[0] = -1;
    d.body = 7;
    d.selection = 0xFFFFFFFF;
    d.token = 0x11223344;
    d.x = 1;
    d.y = 2;
    d.z = 3;
    // Yaw is one signed byte in this message: -128 goes out as 0x80 and must read back negative,
    // not as 128.
    d.yaw = -128;
    d.pitch = 64;
    d.flags = 3;
    d.lifetime = 11160;
    const uint8_t drop[DROP_WEAPON_BYTES] = {
        0x01, 0x02, 0x03, 0x00, // item, weapon
        0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // device values
        0x07, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, // body, selection, token
        1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, // position
        0x80, 0x40, 0x03, // yaw, pitch, flags
        0x98, 0x2B, 0, 0, // lifetime 11,160
    };
    ASSERT_EQ(wire_WriteDropWeapon(&d, out, sizeof out), DROP_WEAPON_BYTES);
    EXPECT_EQ(Bytes(out, DROP_WEAPON_BYTES), Bytes(drop, DROP_WEAPON_BYTES));
    DropWeaponMsg dr;
    ASSERT_EQ(wire_ReadDropWeapon(drop, DROP_WEAPON_BYTES, &dr), 0);
    EXPECT_EQ(dr.yaw, -128);
    EXPECT_EQ(dr.lifetime, 11160u);
    EXPECT_EQ(wire_ReadDropWeapon(drop, 46, &dr), -1);

    LoadoutMsg l = { 6, { 3, 10, 0 }, { 20, 0, 0 }, { 5, 5, 5 } };
    ASSERT_EQ(wire_WriteLoadout(&l, out, sizeof out), LOADOUT_BYTES);
    // The explicit count of 10 is needed because the expected text holds zero bytes; without it
    // the string would end after 0x0A.
    EXPECT_EQ(Bytes(out, LOADOUT_BYTES), std::string("\x06\x03\x0A\x00\x14\x00\x00\x05\x05\x05", 10));

    // Two single bytes, a 16-bit -1, three 32-bit coordinates and a 16-bit value make 18 bytes.
    // The 200 goes out as C8, so that byte uses its full unsigned range.
    DebrisMsg b = { 2, 200, -1, 0x10000, 0, 0, 0x100 };
    ASSERT_EQ(wire_WriteDebris(&b, out, sizeof out), DEBRIS_BYTES);
    EXPECT_EQ(Bytes(out, DEBRIS_BYTES),
        std::string("\x02\xC8\xFF\xFF\x00\x00\x01\x00\0\0\0\0\0\0\0\0\x00\x01", 18));

    PartStateMsg ps = { 0x0304, -1, 3 };
    ASSERT_EQ(wire_WritePartState(&ps, out, sizeof out), 5);
    EXPECT_EQ(Bytes(out, 5), std::string("\x04\x03\xFF\xFF\x03", 5));
}

TEST(ActionWire, TextsEndAtTheirNulAndAreBoundedByTheirField)
{
    ChatMsg c;
    const uint8_t chat[] = { 2, 'h', 'i', 0 };
    ASSERT_EQ(wire_ReadChat(chat, sizeof chat, &c), 0);
    EXPECT_EQ(c.kind, 2);
    EXPECT_STREQ(c.text, "hi");
    EXPECT_EQ(wire_ReadChat(chat, 3, &c), -1); // no NUL
    // One kind byte, 300 letters and a NUL. A text that is terminated but too long is accepted and
    // cut to CHAT_TEXT - 1 characters, while a missing NUL is refused.
    std::string longText(1, '\x01');
    longText += std::string(300, 'a');
    longText.push_back(0);
    ASSERT_EQ(wire_ReadChat((const uint8_t*)longText.data(), (int32_t)longText.size(), &c), 0);
    EXPECT_EQ(std::string(c.text).size(), (size_t)CHAT_TEXT - 1);

    // SC_SOUND carries a position only for kind 1.
    SoundMsg s;
    const uint8_t plain[] = { 0, 'b', 'o', 'o', 'm', 0 };
    ASSERT_EQ(wire_ReadSound(plain, sizeof plain, &s), 0);
    EXPECT_STREQ(s.name, "boom");
    // After the name's NUL come three 16-bit coordinates: 1, 2 and -1. Without the last byte z is
    // incomplete, and the whole message is refused.
    const uint8_t placed[] = { 1, 'b', 0, 1, 0, 2, 0, 0xFF, 0xFF };
    ASSERT_EQ(wire_ReadSound(placed, sizeof placed, &s), 0);
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.z, -1);
    EXPECT_EQ(wire_ReadSound(placed, sizeof placed - 1, &s), -1);

    // The name goes out only up to its NUL, so the fields after it move with its length: "ALPHA"
    // takes 6 bytes, the position 12 and the player number the last 2.
    WaypointMsg w = {};
    w.player = 3;
    w.x = 0x10000;
    uint8_t out[64];
    const char name[] = "ALPHA";
    memcpy(w.name, name, sizeof name);
    ASSERT_EQ(wire_WriteWaypoint(&w, out, sizeof out), 6 + 12 + 2);
    EXPECT_EQ(Bytes(out, 20), std::string("ALPHA\0\0\0\x01\0\0\0\0\0\0\0\0\0\x03\0", 20));
}

TEST(ActionWire, TheToolsNameAndDescribeBothDirections)
{
    // The first argument is the direction, 1 from the server and 0 from the client. An id has to
    // be looked up together with it, and an id that is no action message gives a null name.
    EXPECT_STREQ(wire_ActionName(1, SC_ROUND_FIRED), "SC_ROUND_FIRED");
    EXPECT_STREQ(wire_ActionName(0, 3), "CS_ROUND_FIRED");
    EXPECT_STREQ(wire_ActionName(0, CS_RELOAD), "CS_RELOAD");
    EXPECT_EQ(wire_ActionName(1, SC_GAME_SETTINGS), nullptr);
    char text[256];
    const uint8_t reload[] = { 5, 0, 7 };
    wire_DescribeAction(0, CS_RELOAD, reload, 3, text, sizeof text);
    EXPECT_STREQ(text, "person 5 slot 7");
    // The same bytes with the slot left out: the tool text says so instead of showing a half-read
    // message.
    wire_DescribeAction(1, SC_RELOAD, reload, 2, text, sizeof text);
    EXPECT_STREQ(text, "(malformed)");
}

// The packet tool names and decodes the action messages of either side.
TEST(ActionWire, PacketdumpShowsTheActionMessagesOfEitherSide)
{
    std::string dir = filestest_Dir("actionwire");
    // sequence 1, ack 0; reliable id 37 (3 bytes): person 2, slot 5
    const std::string packet("\x01\0\0\0\0\0\0\0\x90\x25\x03\x02\x00\x05", 14);
    ASSERT_TRUE(test_WriteFile(dir + "/reload", packet));
    // Runs the tool on the saved packet and returns what it printed. The option is pasted straight
    // before the path, so it must bring its own trailing space.
    auto run = [&](const char* option) {
        std::string out = dir + "/reload.txt";
        EXPECT_EQ(filestest_RunTool(std::string("packetdump ") + option + dir + "/reload > " + out), 0);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::string client = run("--client ");
    EXPECT_NE(client.find("CS_RELOAD: person 2 slot 5"), std::string::npos) << client;
    // From the server id 37 is no action message.
    std::string server = run("");
    EXPECT_EQ(server.find("CS_RELOAD"), std::string::npos) << server;
}

} // namespace
