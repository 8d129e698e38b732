// Programs the game starts: a fixed path and an argument vector, the output
// file made safely, none of the game's descriptors handed on, the exit code
// read back.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/testfs.h"

namespace {

class ProcessTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override { dir = test_MakeTempDir("process"); }
    std::string Script(const char* name, const std::string& body)
    {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(test_WriteFile(path, "#!/bin/sh\n" + body));
        chmod(path.c_str(), 0700);
        return path;
    }
    // Starts the program and waits up to a minute for it; its exit code, or
    // -100 when it would not start or did not end.
    static int Run(const std::string& path, const char* const* argv, const std::string& out)
    {
        const int32_t id = plat_StartProgram(path.c_str(), argv, out.c_str());
        if (id < 0) return -100;
        int code = -1;
        return plat_ProgramEnded(id, 60000, &code) == 1 ? code : -100;
    }
};

TEST_F(ProcessTest, ArgumentsArriveAsGivenAndTheGamesDescriptorsStayBehind)
{
    // A descriptor of the game's own, open across exec unless the starter
    // closes it.
    const int mine = open((dir + "/mine").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(mine, 3);
    const std::string fd = std::to_string(mine);
    const std::string program = Script("prog",
        "echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done\n"
        "if [ -e /proc/$$/fd/"
            + fd + " ]; then echo inherited; fi\nexit 7\n");
    const char* argv[] = { program.c_str(), "1 2", "$(touch x)", ";rm -rf /", nullptr };
    EXPECT_EQ(Run(program, argv, dir + "/out"), 7);
    EXPECT_EQ(test_ReadFile(dir + "/out"), "3\n[1 2]\n[$(touch x)]\n[;rm -rf /]\n");
    EXPECT_FALSE(test_FileExists("x"));
    close(mine);
}

TEST_F(ProcessTest, OnlyARegularFileTakesTheOutputAndOnlyARunnableFileStarts)
{
    const std::string program = Script("prog", "echo ran\n");
    const char* argv[] = { program.c_str(), nullptr };
    // A FIFO nobody reads would block the game; a link would write elsewhere.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    EXPECT_EQ(plat_StartProgram(program.c_str(), argv, (dir + "/fifo").c_str()), -1);
    ASSERT_TRUE(test_WriteFile(dir + "/target", "kept"));
    std::filesystem::create_symlink(dir + "/target", dir + "/link");
    EXPECT_EQ(plat_StartProgram(program.c_str(), argv, (dir + "/link").c_str()), -1);
    EXPECT_EQ(test_ReadFile(dir + "/target"), "kept");
    // Not runnable: a folder, a file without the permission, nothing there.
    EXPECT_EQ(plat_IsRunnableProgram(dir.c_str()), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/plain", "#!/bin/sh\n"));
    EXPECT_EQ(plat_IsRunnableProgram((dir + "/plain").c_str()), 0);
    EXPECT_EQ(plat_IsRunnableProgram((dir + "/none").c_str()), 0);
    EXPECT_EQ(plat_StartProgram((dir + "/plain").c_str(), argv, (dir + "/out").c_str()), -1);
    // The program's folder as the tests set it, always with its slash.
    char folder[256];
    plat_TestSetProgramFolder("/opt/game");
    EXPECT_EQ(plat_ProgramFolder(folder, sizeof folder), 1);
    EXPECT_STREQ(folder, "/opt/game/");
    EXPECT_EQ(plat_ProgramFolder(folder, 4), 0) << "a folder that does not fit is no folder";
    plat_TestSetProgramFolder(nullptr);
    ASSERT_EQ(plat_ProgramFolder(folder, sizeof folder), 1);
    EXPECT_EQ(folder[strlen(folder) - 1], '/');
    EXPECT_EQ(plat_ProgramEnded(-1, 0, nullptr), -1);
}

} // namespace
