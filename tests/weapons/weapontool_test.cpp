// weapontool: what the reader sees in a scrambled "weapon.def".
#include <gtest/gtest.h>

#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Builds a small weapon definition in memory, scrambles it with the weapon key, writes it to a
// test directory and runs the tool's info command on it through the shell. The captured text must
// show the values as the reader resolved them, defaults included. Two further runs check the exit
// codes for a missing file and for missing arguments.
TEST(WeaponTool, PrintsWeaponsAsTheMissionReadsThem)
{
    filestest_Setup();
    std::string dir = filestest_Dir("weapontool");
    const std::string text
        = "ammoclass_max_carry CLASS_9mm 120\r\n"
          "weapon PISTOL\r\ncategory 1\r\nrank 2\r\nclipsize 12\r\nflags Secondary\r\n"
          "ammoclass CLASS_9mm 0\r\npos 0 10 -5 90 0 0\r\naction fire\r\ndelay 4\r\nend\r\nend\r\n";
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(cfg_BuildKeyedDef(text.data(), text.size(), DEFKEY_WEAPON, &b), 0);
    ASSERT_TRUE(test_WriteFile(
        dir + "/weapon.def", std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    int rc = filestest_RunTool("weapontool info " + dir + "/weapon.def > " + dir + "/out.txt 2>&1");
    std::string out = test_ReadFile(dir + "/out.txt");
    // A failure prints the tool's own text, error output included, because both streams went to
    // out.txt.
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("weapons: 1"), std::string::npos) << out;
    // Slot 20 is category 1 times 18 plus rank 2.
    EXPECT_NE(out.find(" 1 PISTOL  slot 20 (category 1 rank 2)"), std::string::npos) << out;
    EXPECT_NE(out.find("item 9901"), std::string::npos) << out;
    // The text names no start rounds, which shows as -1.
    EXPECT_NE(out.find("clip 12 start -1"), std::string::npos) << out;
    EXPECT_NE(out.find("ammoclass 9 x 1"), std::string::npos) << out;
    EXPECT_NE(out.find("flags 0x800 Secondary"), std::string::npos) << out;
    EXPECT_NE(out.find("pos 0 10 -5 90.00 0.00 0.00"), std::string::npos) << out;
    EXPECT_NE(out.find("fire       PISTOL_fire delaystart 0 delay 4"), std::string::npos) << out;
    EXPECT_NE(out.find("carry maxima: CLASS_9mm 120"), std::string::npos) << out;
    EXPECT_EQ(filestest_RunTool("weapontool info " + dir + "/none.def > /dev/null 2>&1"), 1);
    EXPECT_EQ(filestest_RunTool("weapontool > /dev/null 2>&1"), 2);
}

} // namespace
