// cinetool: a cinematic file printed as the game reads it, plain and keyed,
// and written back in the file's own form.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// The plain cinematic is written by hand, deftool makes the keyed copy from it, and cinetool info
// must print the same lines for both. The keyed copy then goes through cinetool text, which writes
// back only the letterbox. Last, a missing file must give a failing exit status.
TEST(CineTool, ShowsTheEventsOfPlainAndKeyedFilesAndWritesThemBack)
{
    filestest_Setup();
    const std::string dir = test_MakeTempDir("cinetool");
    const std::string plain = dir + "/x.cin", keyed = dir + "/k.cin";
    ASSERT_TRUE(test_WriteFile(plain,
        "PRIMARYCAMERA_INDEX CAMERA1\n"
        "BEGIN MOVECAMERA\n TICKS_START 48\n TICKS_DURATION 100\n CINDEX CAMERA1\n"
        " CBEGIN 1.5 2 3 90 0 0\n CEND 4 5 6 180 -10 0\nEND\n"
        "BEGIN LETTERBOX\n TICKS_START 0\n TICKS_DURATION 62\n FADETYPE FADEIN\nEND\n"));
    int status = -1;
    // The loop below reads k.cin, which exists only once this command has succeeded.
    std::string out = test_RunTool("deftool write cinematic " + plain + " " + keyed, &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    for (const std::string& file : { plain, keyed }) {
        out = test_RunTool("cinetool info " + file, &status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << out;
        // The flight's TICKS_START of 48 comes out as start 0, so the range ends at 100 and not
        // 148. An end yaw of 180 prints as -180, the same heading.
        for (const char* line : { "primary camera 1\n", "events 2, ticks 0 to 100\n",
                 "movecamera    start 0 duration 100 generated\n", "    camera 1 curve 0 fov 5242880 cut 0\n",
                 "    begin  1.500 2.000 3.000  yaw 90.00 pitch 0.00 roll 0.00\n",
                 "    end    4.000 5.000 6.000  yaw -180.00 pitch -10.00 roll 0.00\n",
                 "letterbox     start 0 duration 62\n" })
            EXPECT_NE(out.find(line), std::string::npos) << file << ": " << line << "\n" << out;
    }
    out = test_RunTool("cinetool text " + keyed, &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, "BEGIN LETTERBOX\n\tTICKS_START    0\n\tTICKS_DURATION 62\n\tFADETYPE       FADEIN\nEND\n\n")
        << "flights have no written form";

    out = test_RunTool("cinetool info " + dir + "/missing.cin", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
}

} // namespace
