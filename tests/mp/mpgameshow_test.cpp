// The multiplayer tool's show command decodes the class part of the object
// states (messages 18 and 10), the mount messages and the zone messages as
// their readers see them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// One record {u8 id, u16 length, payload}.
std::string Record(uint8_t id, const std::string& payload)
{
    std::string r(1, (char)id);
    r += (char)(payload.size() & 0xFF);
    r += (char)(payload.size() >> 8);
    return r + payload;
}

std::string Show(const std::string& bytes)
{
    const std::string dir = filestest_Dir("mpgameshow");
    const std::string path = dir + "/records";
    EXPECT_TRUE(test_WriteFile(path, std::string(1, '\0') + bytes));
    const std::string out = path + ".txt";
    EXPECT_EQ(filestest_RunTool("mpgame show " + path + " > " + out), 0);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MpGameShow, ObjectStatesAndMountMessages)
{
    // Head: object 1, item 1001, kind 11; a player at 1.0 2.0 3.0 (compact
    // 0x8000 0x4002 0x6002), yaw byte 0x40, pitch 0, vz 0x2345, input 0xAB,
    // flags 0x41, animation 33, weapon 5, not mounted: health class 2,
    // character 3.
    const std::string player(
        "\x01\x00\xE9\x03\x0B\x00\x00\x00\x80\x02\x40\x02\x60\x40\x00\x45\x23\xAB\x41\x21\x05\x23\x80", 23);
    // The generic record of a person: flags 0x12, heading 0x40, aim 0x80/0x10, animation 7.
    const std::string person("\x02\x00\xE9\x03\x0B\x00\x00\x00\x80\x02\x40\x02\x60\x12\x40\x80\x10\x07", 18);
    // A client's own report: frame 7 at -1.0 2.0 3.0, yaw 0x1234, animation 44.
    const std::string own(
        "\x01\x00\xE9\x03\x0A\x07\x00\x00\x00\x00\x00\xFF\xFF\x00\x00\x02\x00\x00\x00\x03\x00\x34\x12"
        "\x00\x00\xFE\xFF\xCD\x2C\x05\x00\x00",
        32);
    const std::string taken("\x01\x00\x00\x01\x02\x02", 6); // person 1 on object 256 at point 2, a gun
    const std::string links("\x00\x01\x00\x00\x00\x00\x02\x00", 8); // object 256: rider 1
    const std::string text = Show(Record(18, player) + Record(18, person) + Record(10, own)
        + Record(71, taken) + Record(72, taken) + Record(82, links) + Record(38, taken)
        + Record(42, std::string("\x00\x01", 2)) + Record(18, std::string("\x01\x00\xE9\x03\x0B\x00", 6)));
    EXPECT_NE(
        text.find("state of object 1 (item 1001), kind 11: player at 65536 131072 196608 yaw 40 pitch 00 vz "
                  "9029 input ab flags 41 anim 33 weapon 5 health class 2 character 3"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("state of object 2 (item 1001), kind 11: person at 65536 131072 196608 flags 12 "
                        "heading 40 aim 80/10 anim 7"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            "client state of object 1 (item 1001), kind 10: own report: frame 7 at -65536 131072 196608 yaw "
            "1234 pitch 0000 vz -2 input cd anim 44 weapon 5"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("mount taken: person 1 object 256 point 2 kind 2"), std::string::npos) << text;
    EXPECT_NE(text.find("mount left: person 1 object 256 point 2 kind 2"), std::string::npos) << text;
    EXPECT_NE(text.find("mount links of 256: mounted on -1 carrier -1 rider 1"), std::string::npos) << text;
    EXPECT_NE(text.find("mount request: person 1 object 256 point 2 kind 2"), std::string::npos) << text;
    EXPECT_NE(text.find("mount query: object 256"), std::string::npos) << text;
    EXPECT_NE(text.find("class part of 1 bytes not decoded"), std::string::npos) << text;
}

TEST(MpGameShow, ZoneMessages)
{
    // Zone 1456 (0x05B0): owner 0, team 7 taking, 4 of 10 s; then it is team 7's;
    // a progress record one byte short is not decoded; entry 2 of the owner
    // list is the same zone.
    const std::string text = Show(Record(80, std::string("\xB0\x05\x00\x07\x04\x0A", 6))
        + Record(77, std::string("\xB0\x05\x07", 3)) + Record(80, std::string("\xB0\x05\x00\x07\x04", 5))
        + Record(78, std::string("\x02\x00\xB0\x05\x07", 5)));
    EXPECT_NE(text.find("zone 1456: owner 0, team 7 taking, 4 of 10 s"), std::string::npos) << text;
    EXPECT_NE(text.find("owner of object 1456: team 7"), std::string::npos) << text;
    EXPECT_EQ(text.find("zone 1456: owner 0, team 7 taking, 4 of 0"), std::string::npos) << text;
    EXPECT_NE(text.find("id 80, 5 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("owner list 2: object 1456, team 7"), std::string::npos) << text;
}

} // namespace
