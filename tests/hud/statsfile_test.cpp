// The statistics file: its text for a team game written out by hand, read
// back; the reader's refusals; the file names it takes; and a write that
// runs out of room leaves the files that were there and nothing else.
#include "hud/statsfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "core/textlookup.h"
#include "mp/clientmsg.h"
#include "mp/gostats.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

class StatsFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        filestest_Setup();
        // Labels of ours: a two-line label, a one-line one, the teams.
        GameTextTable = filestest_CompileStrings(filestest_Dir("statsfile"), "gametext",
            "[Overlays]\r\nZEDEDUV36=Name\r\nZEDEDUV64=Team deathmatch\r\nZEDEDUV29=Deathmatch\r\n"
            "ZEDEDUV_STATFIELDSMALL05=Alpha\\nBravo\r\nZEDEDUV_STATFIELDSMALL03=Kills\r\n"
            "[client]\r\nstrcli05=Blue team\r\nstrcli06=Red team\r\n");
        ASSERT_NE(GameTextTable, nullptr);
    }
    static void TearDownTestSuite() { GameTextTable = nullptr; }

    static EndGameStats ThreePlayers()
    {
        EndGameStats s {};
        s.fieldCount = 2;
        s.fields[0] = { 5, 1 }; // seconds in the zone
        s.fields[1] = { 3, 1 }; // kills
        s.playerCount = 3;
        s.rows[0] = EndGamePlayerRow { 1, "Ann", 1, 0, {}, { 75, 3 } };
        s.rows[1] = EndGamePlayerRow { 2, "Bob", 2, 0, {}, { 0, -1 } };
        s.rows[2] = EndGamePlayerRow { 3, "Cy", 1, 0, {}, { 125, 12 } };
        return s;
    }
};

// A file size limit below the text's size: the write fails as on a full
// disk (the child's exit code says whether it reported the failure).
void WriteWithoutRoom()
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit { 100, 100 };
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(ovr_WriteStatsFile() == -1 ? 0 : 1);
}

const StatsDate kDate { 12, 17, 2026, 1, 5, 9 };

// Column widths: the name column 4 + 4 ("Name", names of at most 3); the
// others the longer header line + 3.
const char* const kTeamFile = "MP Game Stats - 12/17/2026, 1:05:09\r\n\r\n"
                              "Team deathmatch\r\n\r\n"
                              "-------+-------+-------+\r\n"
                              "Name     Alpha   Kills  \r\n"
                              "         Bravo          \r\n"
                              "-------+-------+-------+\r\n"
                              "Ann       1:15     3    \r\n"
                              "Bob       0:00     -    \r\n"
                              "Cy        2:05     12   \r\n"
                              "\r\n\r\n"
                              "Blue team\r\n"
                              "-------+-------+-------+\r\n"
                              "Name     Alpha   Kills  \r\n"
                              "         Bravo          \r\n"
                              "-------+-------+-------+\r\n"
                              "Ann       1:15     3    \r\n"
                              "Cy        2:05     12   \r\n"
                              "\r\n\r\n"
                              "Red team\r\n"
                              "-------+-------+-------+\r\n"
                              "Name     Alpha   Kills  \r\n"
                              "         Bravo          \r\n"
                              "-------+-------+-------+\r\n"
                              "Bob       0:00     -    \r\n"
                              "\r\n\r\n";

TEST_F(StatsFile, ATeamGameWritesEveryoneThenEachTeamAndReadsBack)
{
    const EndGameStats s = ThreePlayers();
    char text[4096];
    const int32_t n = statsfile_Format(&s, 1, 1, &kDate, text, sizeof text);
    EXPECT_STREQ(text, kTeamFile);
    EXPECT_EQ(n, (int32_t)strlen(kTeamFile));
    // Measuring alone gives the same length.
    EXPECT_EQ(statsfile_Format(&s, 1, 1, &kDate, nullptr, 0), n);

    static StatsFileInfo info;
    char error[128];
    ASSERT_EQ(statsfile_Read(text, (size_t)n, &info, error, sizeof error), 0) << error;
    EXPECT_STREQ(info.gameType, "Team deathmatch");
    ASSERT_EQ(info.sectionCount, 3);
    EXPECT_STREQ(info.sections[0].heading, "");
    EXPECT_EQ(info.sections[0].columnCount, 3);
    EXPECT_STREQ(info.sections[0].header1[1], "Alpha");
    EXPECT_STREQ(info.sections[0].header2[1], "Bravo");
    ASSERT_EQ(info.sections[0].rowCount, 3);
    EXPECT_STREQ(info.sections[0].cells[2][0], "Cy");
    EXPECT_STREQ(info.sections[0].cells[2][1], "2:05");
    EXPECT_STREQ(info.sections[0].cells[2][2], "12");
    EXPECT_STREQ(info.sections[1].heading, "Blue team");
    EXPECT_EQ(info.sections[1].rowCount, 2);
    EXPECT_STREQ(info.sections[2].heading, "Red team");
    ASSERT_EQ(info.sections[2].rowCount, 1);
    EXPECT_STREQ(info.sections[2].cells[0][2], "-");

    // A free-for-all game writes the one section; a local player without a
    // team leaves the second section unfiltered and without a heading.
    ASSERT_GT(statsfile_Format(&s, 0, 1, &kDate, text, sizeof text), 0);
    ASSERT_EQ(statsfile_Read(text, strlen(text), &info, error, sizeof error), 0) << error;
    EXPECT_EQ(info.sectionCount, 1);
    EXPECT_STREQ(info.gameType, "Deathmatch");
    statsfile_Format(&s, 1, 0, &kDate, text, sizeof text);
    ASSERT_EQ(statsfile_Read(text, strlen(text), &info, error, sizeof error), 0) << error;
    EXPECT_STREQ(info.sections[1].heading, "");
    EXPECT_EQ(info.sections[1].rowCount, 3);
    EXPECT_STREQ(info.sections[2].heading, "Blue team");
}

TEST_F(StatsFile, TheReaderRefusesWhatIsNotAStatisticsFile)
{
    const std::string good = kTeamFile;
    const std::string longLine = "MP Game Stats - 1/1/2026, 0:00:00\r\n\r\nDeathmatch\r\n\r\n"
        + std::string(STATSFILE_LINE + 10, '-') + "+\r\n";
    std::string fourSections = good;
    fourSections += "Red team\r\n-------+-------+-------+\r\nName\r\n\r\n-------+-------+-------+\r\n";
    const std::string cases[] = {
        "", "MP Game Stats - 1/1/2026, 0:00:00\r\n", "Player stats\r\n\r\nDeathmatch\r\n\r\n---+\r\n",
        good.substr(0, good.find("Name")), // a table without its head
        "MP Game Stats - 1/1/2026, 0:00:00\r\n\r\nDeathmatch\r\n\r\nBlue team\r\nAnn 3\r\n", // no separator
        longLine, fourSections,
        std::string(kTeamFile).replace(
            good.find("-------+-------+-------+\r\nAnn"), 8, "-------+--"), // head and rule differ
    };
    static StatsFileInfo info;
    for (const std::string& c : cases) {
        char error[128] = "";
        EXPECT_EQ(statsfile_Read(c.data(), c.size(), &info, error, sizeof error), -1) << c.substr(0, 80);
        EXPECT_NE(error[0], 0);
    }
}

TEST_F(StatsFile, FilesTakeTheNextFreeNumberAndAFullDiskLeavesTheOldOnes)
{
    namespace fs = std::filesystem;
    const fs::path was = fs::current_path();
    const fs::path dir = fs::absolute(filestest_Dir("statsnames"));
    fs::current_path(dir);
    ClientEndGame = ThreePlayers();
    ServerGameType = 1;
    ASSERT_TRUE(test_WriteFile("Stats000.txt", "zero"));
    ASSERT_TRUE(test_WriteFile("Stats001.txt", "one"));
    StatsFileCounter = 0;
    const int32_t before = ovr_StatsFileWrites();
    EXPECT_EQ(ovr_WriteStatsFile(), 0);
    EXPECT_STREQ(ovr_LastStatsFile(), "Stats002.txt");
    EXPECT_EQ(ovr_WriteStatsFile(), 0);
    EXPECT_STREQ(ovr_LastStatsFile(), "Stats003.txt");
    EXPECT_EQ(ovr_StatsFileWrites(), before + 2);
    static StatsFileInfo info;
    char error[128];
    ASSERT_EQ(statsfile_ReadFile("Stats003.txt", &info, error, sizeof error), 0) << error;
    EXPECT_EQ(info.sections[0].rowCount, 3);
    EXPECT_EQ(test_ReadFile("Stats000.txt"), "zero");

    // No room: a file limit below the text's size fails the write.
    EXPECT_EXIT(WriteWithoutRoom(), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists("Stats004.txt"));
    int32_t files = 0;
    for (const auto& e : fs::directory_iterator("."))
        files += e.is_regular_file();
    EXPECT_EQ(files, 4) << "a temporary file was left";

    // Every number taken: nothing is written.
    StatsFileCounter = STATSFILE_LAST;
    EXPECT_EQ(ovr_WriteStatsFile(), -1);
    fs::current_path(was);
}

} // namespace
