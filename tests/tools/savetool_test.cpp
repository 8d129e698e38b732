// savetool info: a saved game's header, its section directory and its object
// records as the reader sees them, and the reason a damaged file is refused.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

TEST(SaveTool, PrintsTheLayoutAsTheReaderSeesIt)
{
    filestest_Setup();
    const std::string corpus = std::string(KVQ_SOURCE_DIR) + "/fuzz/corpus/savefile_fuzz/";
    int status = -1;
    std::string out = test_RunTool("savetool info " + corpus + "player.bmx", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // The player block at 1064 with its body's record after it (1064 + 3656
    // + 1460 = 6180), the ammunition, the generators' 8 words.
    for (const char* line : { "header 1064 bytes, magic 42313037, mission \"m.bms\", description \"desc\"\n",
             "7292 bytes in all\n", "entry 264 local player               at 1064     1 x 3656\n",
             "    player body:\n", "entry 296 player ammunition          at 6180     1 x 1080\n",
             "entry 616 random generators          at 7260     8 x 4\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    out = test_RunTool("savetool info " + corpus + "one-person.bmx", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // Slot 2 of the people, type 1 at (1, -0.5, 48) with 77 hit points.
    EXPECT_NE(out.find("    object 2     type 1     at 1.000 -0.500 48.000 yaw 00000000 hp 77     flags 00000000\n"),
        std::string::npos)
        << out;

    // An object made in play, a grenade in the air and where the music was.
    out = test_RunTool("savetool info " + corpus + "in-flight.bmx", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    for (const char* line : { "    object 267   type 2     at 5.000 -3.000 1.000 yaw 20000000 hp 5      flags 00000000\n",
             "entry 312 placed charges             at 2524     1 x 76\n",
             "    round of ammunition 0   by object 1     at 1.000 2.000 3.000 moving 0.004 -0.008 0.012 flags 00008000, "
             "77 frames left\n",
             "entry 664 music state                at 2600     2 x 144\n",
             "    music script: 0 values, program at 0, state 0\n",
             "    music: piece 0, 8192 bytes heard, fade 255.00\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // No slot stamp in a save made before it; with one, what the slot's
    // picture and object list held (tag "SLOT", then present, size, CRC of
    // each, little-endian, at header offset 88).
    EXPECT_NE(out.find("no slot stamp\n"), std::string::npos) << out;
    std::string stamped = test_ReadFile(corpus + "player.bmx");
    ASSERT_GT(stamped.size(), 1064u);
    stamped.replace(88, 28,
        test_Hex("53 4C 4F 54  01 00 00 00 00 01 00 00 78 56 34 12  00 00 00 00 00 00 00 00 00 00 00 00"));
    ASSERT_TRUE(test_WriteFile("stamped.bmx", stamped));
    out = test_RunTool("savetool info stamped.bmx", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("slot stamp: picture of 256 bytes, CRC 12345678\nslot stamp: no object list\n"),
        std::string::npos)
        << out;

    out = test_RunTool("savetool info " + corpus + "cut-short.bmx", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("its people section lies outside the file"), std::string::npos) << out;
}

} // namespace
