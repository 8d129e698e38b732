// The writer of files for the player: what it does with each kind of thing
// that can stand under the name, and the temporary files of killed writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "support/files_env.h"
#include "support/killstep.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

class Replace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::absolute(filestest_Dir("replace")).string();
        ASSERT_EQ(mkdir((dir + "/other").c_str(), 0755), 0);
    }
    int Write(const std::string& path, const std::string& bytes, std::string* why = nullptr)
    {
        char error[PLAT_WRITE_ERROR] = {};
        int r = plat_WritePathReplacing(path.c_str(), bytes.data(), bytes.size(), error, sizeof error);
        if (why) *why = error;
        return r;
    }
    bool IsLink(const std::string& path, const std::string& to)
    {
        std::error_code ec;
        return fs::is_symlink(path, ec) && fs::read_symlink(path, ec).string() == to;
    }
    std::string dir;
};

TEST_F(Replace, RegularFilesAndMissingNamesAreReplacedWholeNeverWrittenInto)
{
    ASSERT_EQ(Write(dir + "/new.cfg", "fresh"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/new.cfg"), "fresh");
    // A second name (hard link) of the old file keeps the old bytes.
    ASSERT_TRUE(test_WriteFile(dir + "/old.cfg", "old bytes"));
    ASSERT_EQ(link((dir + "/old.cfg").c_str(), (dir + "/kept.cfg").c_str()), 0);
    ASSERT_EQ(Write(dir + "/old.cfg", "new"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/old.cfg"), "new");
    EXPECT_EQ(test_ReadFile(dir + "/kept.cfg"), "old bytes");
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());
}

// A link is followed to the file it names, which is replaced in its own
// folder; the link stays a link to it. Relative links, chains of links and
// links to a missing file (made) included.
TEST_F(Replace, LinksAreFollowedToTheirTargetsFolder)
{
    ASSERT_TRUE(test_WriteFile(dir + "/other/real.png", "old"));
    ASSERT_EQ(symlink("other/real.png", (dir + "/rel.png").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/rel.png").c_str(), (dir + "/chain.png").c_str()), 0);
    ASSERT_EQ(symlink("other/later.png", (dir + "/dangling.png").c_str()), 0);
    struct Case
    {
        const char* name;
        const char* linkTo;
        const char* target;
    } cases[] = {
        { "rel.png", "other/real.png", "other/real.png" },
        { "chain.png", nullptr, "other/real.png" },
        { "dangling.png", "other/later.png", "other/later.png" },
    };
    for (const Case& c : cases) {
        const std::string bytes = std::string("through ") + c.name;
        ASSERT_EQ(Write(dir + "/" + c.name, bytes), 0) << c.name;
        EXPECT_TRUE(fs::is_symlink(dir + "/" + c.name)) << c.name << " is no longer a link";
        if (c.linkTo) EXPECT_TRUE(IsLink(dir + "/" + c.name, c.linkTo)) << c.name;
        EXPECT_EQ(test_ReadFile(dir + "/" + c.target), bytes) << c.name;
    }
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());
    EXPECT_TRUE(test_WriteLeftovers(dir + "/other").empty());
}

// What cannot be replaced is refused with a reason that names it, and left
// as it was.
TEST_F(Replace, FoldersLoopsAndUnreadFifosAreRefusedWithAReason)
{
    ASSERT_EQ(symlink("loop.b", (dir + "/loop.a").c_str()), 0);
    ASSERT_EQ(symlink("loop.a", (dir + "/loop.b").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("pipe", (dir + "/topipe").c_str()), 0);
    struct Case
    {
        const char* name;
        const char* reason;
    } cases[] = {
        { "other", "is a folder" },
        { "loop.a", "too many symbolic links" },
        { "pipe", "no program reads" },
        { "topipe", "no program reads" },
        { "nofolder/x.cfg", "cannot make a file" },
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(Write(dir + "/" + c.name, "bytes", &why), -1) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(why.find(c.name), std::string::npos) << "the reason names the path: " << why;
    }
    struct stat st;
    ASSERT_EQ(lstat((dir + "/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(fs::is_directory(dir + "/other"));
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());
}

// A FIFO that a program reads gets the bytes, and stays a FIFO.
TEST_F(Replace, AFifoWithAReaderIsWrittenInPlace)
{
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    ASSERT_EQ(Write(fifo, "through the pipe"), 0);
    char buf[64] = {};
    EXPECT_EQ(read(rd, buf, sizeof buf), 16);
    EXPECT_STREQ(buf, "through the pipe");
    close(rd);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());
}

// A reader that leaves mid-write fails the write; the program goes on (no
// SIGPIPE ends it).
TEST_F(Replace, AFifoWhoseReaderLeavesFailsTheWriteAndTheProgramGoesOn)
{
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    std::string why;
    int result = 0;
    // More than a pipe holds: the write waits for the reader, which leaves.
    std::thread writer([&] { result = Write(fifo, std::string(4 << 20, 'x'), &why); });
    char buf[4096];
    for (int got = 0; got < 8192;) {
        ssize_t n = read(rd, buf, sizeof buf);
        if (n > 0) got += (int)n;
        else usleep(1000);
    }
    close(rd);
    writer.join();
    EXPECT_EQ(result, -1);
    EXPECT_NE(why.find("write failed"), std::string::npos) << why;
}

// The machine's /dev/null (and a link to it) is written where it is: a
// rename over it would leave a regular file in its place for every program.
TEST_F(Replace, TheNullDeviceIsWrittenInPlaceAndStaysADevice)
{
    const std::string problem = test_DevNullProblem();
    ASSERT_EQ(problem, "");
    // First on a FIFO of our own: a writer that renamed over it would have
    // replaced the machine's /dev/null below.
    const std::string fifo = dir + "/guard";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    ASSERT_EQ(Write(fifo, "x"), 0);
    close(rd);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    ASSERT_TRUE(S_ISFIFO(st.st_mode)) << "the writer renames over what is not a regular file";
    ASSERT_EQ(symlink("/dev/null", (dir + "/out.cfg").c_str()), 0);
    for (const std::string& path : { std::string("/dev/null"), dir + "/out.cfg" }) {
        ASSERT_EQ(Write(path, std::string(10000, 'x')), 0) << path;
        ASSERT_EQ(test_DevNullProblem(), "") << "after writing " << path;
    }
    EXPECT_TRUE(IsLink(dir + "/out.cfg", "/dev/null"));
    EXPECT_TRUE(test_WriteLeftovers("/dev").empty());
}

// A write killed after its temporary file was made leaves it; the next write
// into that folder, or a sweep at start, removes it. Temporary files of a
// live process and files that only look alike stay.
TEST_F(Replace, TemporaryFilesOfKilledWritesAreRemovedLater)
{
    static std::string s_path;
    s_path = dir + "/kvq.cfg";
    ASSERT_TRUE(test_WriteFile(s_path, "old"));
    int status = test_RunKilledAtStep(2, [] {
        return plat_WritePathReplacing(s_path.c_str(), "new", 3, nullptr, 0);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(test_ReadFile(s_path), "old");
    ASSERT_EQ(test_WriteLeftovers(dir).size(), 1u) << "the killed write left its temporary file";
    // Another writer into the same folder clears it.
    ASSERT_EQ(Write(dir + "/other.cfg", "x"), 0);
    EXPECT_TRUE(test_WriteLeftovers(dir).empty());

    status = test_RunKilledAtStep(1, [] { return plat_WritePathReplacing(s_path.c_str(), "new", 3, nullptr, 0); });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(test_WriteLeftovers(dir).size(), 1u);
    const std::string live = "x.cfg." + std::to_string(getppid()) + "-0.kvqtmp";
    ASSERT_TRUE(test_WriteFile(dir + "/" + live, "a live writer's"));
    ASSERT_TRUE(test_WriteFile(dir + "/notes.kvqtmp", "not ours"));
    ASSERT_TRUE(test_WriteFile(dir + "/kvq.cfg.tmp", "not ours"));
    EXPECT_EQ(plat_SweepWriteLeftovers(dir.c_str()), 1);
    EXPECT_TRUE(test_FileExists(dir + "/" + live));
    EXPECT_TRUE(test_FileExists(dir + "/notes.kvqtmp"));
    EXPECT_TRUE(test_FileExists(dir + "/kvq.cfg.tmp"));
    EXPECT_EQ(test_ReadFile(s_path), "old");
}

// A data name goes through the same writer: a link under a data name is
// followed, and the reason of a refusal is kept for the caller.
TEST_F(Replace, DataNamesUseTheSameWriter)
{
    ASSERT_EQ(plat_AddDataFolder(dir.c_str()), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/other/kvq.cfg", "old"));
    ASSERT_EQ(symlink("other/kvq.cfg", (dir + "/kvq.cfg").c_str()), 0);
    plat_ForgetFileIndex();
    ASSERT_EQ(plat_WriteFileReplacing((dir + "/kvq.cfg").c_str(), "new", 3), 0);
    EXPECT_EQ(test_ReadFile(dir + "/other/kvq.cfg"), "new");
    EXPECT_TRUE(fs::is_symlink(dir + "/kvq.cfg"));
    ASSERT_EQ(mkfifo((dir + "/fifo.cfg").c_str(), 0644), 0);
    plat_ForgetFileIndex();
    EXPECT_EQ(plat_WriteFileReplacing((dir + "/fifo.cfg").c_str(), "new", 3), -1);
    EXPECT_NE(strstr(plat_LastWriteError(), "no program reads"), nullptr) << plat_LastWriteError();
}

} // namespace
