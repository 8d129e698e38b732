// helitool: a tuning file printed as the game reads it, and the defaults
// written as a file that reads back to the same values.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/testfs.h"
#include "weapons/hlbn.h"

namespace {

// The model and load-out tests look for chosen lines in what helitool prints. The write test
// instead reads the tool's file back through hlbn_ReadFlightModelText and compares the result with
// hlbn_DefaultFlightModel. Each test has its own temp directory, so none depends on another's
// files.
TEST(HeliTool, PrintsTheFileAsTheGameReadsIt)
{
    const std::string dir = test_MakeTempDir("helitool");
    ASSERT_TRUE(test_WriteFile(dir + "/h7ctrl.cfg",
        "HALB_LOW_ALT 12.5\r\nrotorspinuptime 3.9\r\n"
        "crsloopfadeinend 70\r\nHALB_ALT_TIME 4\r\nbogus 1\r\n"));
    int status = -1;
    const std::string out = test_RunTool("helitool model " + dir + "/h7ctrl.cfg", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    // The lower-case rotorspinuptime still matches; "bogus" is not among the 4 counted lines,
    // though HALB_ALT_TIME is. 12.5 is stored as 12.5 * 65536 = 819200, 3.9 loses its fraction,
    // and 70 becomes 70 * 655 = 45850. HALB_MED_ALT is not in the file and shows its default.
    for (const char* line : { "4 line(s) set a value", "HALB_LOW_ALT              819200  (12.5000 units)",
             "HALB_MED_ALT             1310720  (20.0000 units)",
             "RotorSpinUpTime                3  (seconds)", "crsloopfadeinend           45850",
             "HALB_ALT_TIME        accepted, no effect" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(HeliTool, WritesTheDefaultsAsAFileThatReadsBackAlike)
{
    const std::string dir = test_MakeTempDir("helitool_write");
    int status = -1;
    std::string out = test_RunTool("helitool write " + dir + "/h7ctrl.cfg", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    const std::string text = test_ReadFile(dir + "/h7ctrl.cfg");
    // The model read goes in uninitialised, so the memcmp below can be relied on only if the
    // reader fills the whole struct, padding included.
    HeloFlightModel read, defaults;
    EXPECT_EQ(hlbn_ReadFlightModelText(&read, text.data(), text.size()), 17) << text;
    hlbn_DefaultFlightModel(&defaults);
    EXPECT_EQ(memcmp(&read, &defaults, sizeof read), 0) << text;
}

// The built load-out of Helicopter Run, keyed as the game reads it, and a
// file the game refuses.
TEST(HeliTool, PrintsALoadoutFileAsTheGameReadsIt)
{
    int status = -1;
    std::string out = test_RunTool(
        "helitool loadout " + std::string(KVQ_TOOLS_DIR) + "/../data/stage/resource/halbatk.ldo", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    for (const char* line : { "keyed load-out file", "gun filled", "14 store line(s)",
             "  BAY_L1   position  0  WPN_HYDRA70   type 3  (bay)",
             "  EFAM_R1  position  6  WPN_STINGER   type 1  (stub wing)",
             "  EFAM_R4  position 13  WPN_HELLFIRE  type 5  (stub wing)" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    const std::string dir = test_MakeTempDir("helitool_ldo");
    // EFAM_R1 is a position the built file uses too, so only the store name is at fault; lines
    // count from 1.
    ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", "WPN_20MM 500\r\nEFAM_R1 WPN_TOW\r\n"));
    out = test_RunTool("helitool loadout " + dir + "/bad.txt", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("refused at line 2: unknown store \"WPN_TOW\""), std::string::npos) << out;
}

} // namespace
