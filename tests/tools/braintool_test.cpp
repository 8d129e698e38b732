// braintool teams: the teams' save section, hand-written record by record,
// as the game's reader takes it back.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// A 272-byte team record: number, formation, spacing, the flag word, and at
// +16 the 212-byte team task record (byte 0 its type).
std::string TeamRecord(int32_t number, int32_t formation, int32_t spacing, uint32_t flags, uint8_t taskType,
                       int32_t taskFormation, int32_t taskSpacing)
{
    std::string r(272, '\0');
    auto put = [&r](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            r[at + i] = (char)(v >> (8 * i));
    };
    put(0, (uint32_t)number);
    put(4, (uint32_t)formation);
    put(8, (uint32_t)spacing);
    put(12, flags);
    r[16] = (char)taskType;
    put(20, (uint32_t)taskFormation);
    put(24, (uint32_t)taskSpacing);
    return r;
}

} // namespace

TEST(BrainTool, TeamsPrintsEachTeamRecordWithItsTask)
{
    const std::string dir = test_MakeTempDir("braintool");
    // Team 4 in a wedge (4) at 6.25 units, holding with fire at will for
    // both fire teams, following its leader; a record of team 70, which the
    // game skips; team 1 with a task type no team task has.
    const std::string section = TeamRecord(4, 4, 0x64000, 0x1 | 0x4 | 0x8, 1, 4, 0x64000)
        + TeamRecord(70, 0, 0x34000, 0, 0, 0, 0) + TeamRecord(1, 0, 0x34000, 0x2, 9, 0, 0);
    ASSERT_TRUE(test_WriteFile(dir + "/teams.bin", section));
    int status = -1;
    const std::string out = test_RunTool("braintool teams " + dir + "/teams.bin", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("team 4 formation 4 spacing 6.2500 hold fire-at-will team2-fire-at-will\n"
                       "  task: follow leader: formation 4, spacing 6.2500\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("team 70 (not a team: skipped) formation 0 spacing 3.2500 hold-fire team2-hold-fire\n"
                       "  task: none\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("team 1 formation 0 spacing 3.2500 team2-hold hold-fire team2-hold-fire\n"
                       "  task: unknown (type byte 9: none restored)"),
        std::string::npos)
        << out;

    // A cut section is no section: the game ignores it, the tool says so.
    ASSERT_TRUE(test_WriteFile(dir + "/cut.bin", section.substr(0, 300)));
    const std::string cut = test_RunTool("braintool teams " + dir + "/cut.bin", &status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_NE(cut.find("300 bytes is not a whole number of 272-byte team records"), std::string::npos) << cut;
}
