// Every tool that writes a file for the player, given a device, a FIFO or a
// symbolic link as its output: /dev/null stays the machine's null device, a
// FIFO stays a FIFO (a read one gets the bytes; an unread one is refused with
// a message), a link stays a link and the file it names gets the new bytes,
// and no temporary file is left anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "support/files_env.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

struct Writer
{
    const char* name;
    const char* command; // run in the case's folder; OUT is the output
};

// The sound every case decodes, made by the tool itself; the other inputs
// are written inline.
const char* const kInputs = "sndtool tone in.wav 440 50 11025 4 0.5 >/dev/null";

const Writer kWriters[] = {
    { "imgtool_png", "imgtool png in.tga OUT" },
    // Through the game's file manager (file_Create), as the terrain's caches.
    { "imgtool_pcx", "imgtool pcx in.tga OUT" },
    { "imgtool_tga", "imgtool tga in.tga OUT" },
    { "sndtool_decode", "sndtool decode in.wav OUT" },
    { "pfftool_pack", "pfftool pack pack OUT" },
    { "settingstool_write_cfg", "settingstool write-cfg OUT" },
    { "settingstool_write_pilots", "settingstool write-pilots OUT" },
    { "keytool_write", "keytool write OUT" },
    { "missiontool_build", "missiontool build mission.txt OUT" },
    { "rcftool_build", "rcftool build recording.txt OUT" },
};

std::string Command(const Writer& w, const std::string& out)
{
    std::string c = w.command;
    c.replace(c.find("OUT"), 3, out);
    return c;
}

class Outputs : public ::testing::TestWithParam<Writer>
{
protected:
    void SetUp() override
    {
        dir = fs::absolute(filestest_Dir(GetParam().name)).string();
        // A 2 x 2 TGA: the 18-byte header (type 2, 2 x 2, 24 bits), 4 pixels.
        const std::string tga = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0", 18) + std::string(12, '\x40');
        ASSERT_TRUE(test_WriteFile(dir + "/in.tga", tga));
        ASSERT_TRUE(test_WriteFile(dir + "/pack/ONE.TXT", "one"));
        ASSERT_TRUE(test_WriteFile(dir + "/mission.txt", "name Ring\nterrain starter\nversion 17\n"));
        ASSERT_TRUE(test_WriteFile(
            dir + "/recording.txt", "player \"A\" face 0 gender 0\nmission \"m.bms\" result 0 wind 0\n0 records\n"));
        ASSERT_EQ(RunHere(kInputs), 0);
        ASSERT_TRUE(fs::create_directory(dir + "/other"));
    }
    // Runs a tool line in the case's folder: its exit status; its output
    // (stderr too) in *out.
    int RunHere(const std::string& line, std::string* out = nullptr)
    {
        const std::string cmd = "cd " + dir + " && " + std::string(KVQ_TOOLS_DIR) + "/" + line + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        const int status = pclose(p);
        if (out) *out = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void ExpectNoLeftovers()
    {
        EXPECT_TRUE(test_WriteLeftovers(dir).empty());
        EXPECT_TRUE(test_WriteLeftovers(dir + "/other").empty());
        EXPECT_TRUE(test_WriteLeftovers("/dev").empty());
    }
    std::string dir;
};

TEST_P(Outputs, DevicesFifosAndLinksStayWhatTheyWere)
{
    const Writer& w = GetParam();
    ASSERT_EQ(test_DevNullProblem(), "");

    // The link: the file it names is replaced, the link stays.
    ASSERT_TRUE(test_WriteFile(dir + "/other/target", "old"));
    ASSERT_EQ(symlink("other/target", (dir + "/link").c_str()), 0);
    std::string log;
    ASSERT_EQ(RunHere(Command(w, "link"), &log), 0) << log;
    ASSERT_TRUE(fs::is_symlink(dir + "/link")) << "the link was replaced by a file";
    const std::string made = test_ReadFile(dir + "/other/target");
    EXPECT_NE(made, "old");
    EXPECT_FALSE(made.empty());

    // A FIFO nobody reads: refused with a message, left a FIFO.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    EXPECT_NE(RunHere(Command(w, "fifo"), &log), 0);
    EXPECT_NE(log.find("no program reads"), std::string::npos) << log;
    // A FIFO a program reads: it gets what the link's target got.
    int rd = open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    std::atomic<int> status { -2 };
    std::thread tool([&] { status = RunHere(Command(w, "fifo")); });
    std::string got;
    char buf[65536];
    for (;;) {
        const bool finished = status.load() != -2;
        ssize_t n;
        while ((n = read(rd, buf, sizeof buf)) > 0)
            got.append(buf, (size_t)n);
        if (finished) break;
        pollfd p = { rd, POLLIN, 0 };
        poll(&p, 1, 20);
        if (!(p.revents & POLLIN)) usleep(5000);
    }
    tool.join();
    close(rd);
    EXPECT_EQ(status.load(), 0);
    EXPECT_EQ(got.size(), made.size());
    EXPECT_TRUE(got == made) << "the FIFO got other bytes than the file";
    struct stat st;
    ASSERT_EQ(lstat((dir + "/fifo").c_str(), &st), 0);
    ASSERT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    // Last, once the writer was seen to leave links and FIFOs alone: the
    // null device, named and through a link.
    ASSERT_EQ(symlink("/dev/null", (dir + "/tonull").c_str()), 0);
    for (const char* out : { "/dev/null", "tonull" }) {
        ASSERT_EQ(RunHere(Command(w, out), &log), 0) << out << ": " << log;
        ASSERT_EQ(test_DevNullProblem(), "") << w.name << " " << out;
    }
    EXPECT_TRUE(fs::is_symlink(dir + "/tonull"));

    ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(Tools, Outputs, ::testing::ValuesIn(kWriters),
    [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

} // namespace
