// Data names on a case-sensitive file system: any case, either separator,
// never outside the data folders; folder indexes built once and refreshed.
#include "platform/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

std::string ReadName(const char* name)
{
    HFILE h = _lopen(name, OF_READ);
    if (h == HFILE_ERROR)
        return "<none>";
    char buf[64] = {};
    UINT n = _lread(h, buf, sizeof buf - 1);
    _lclose(h);
    return std::string(buf, n == (UINT)HFILE_ERROR ? 0 : n);
}

class Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = filestest_Dir("files");
        ASSERT_TRUE(test_WriteFile(dir + "/Data/Sounds/Shot.WAV", "shot"));
        ASSERT_TRUE(test_WriteFile(dir + "/Data/items.def", "items"));
        ASSERT_TRUE(test_WriteFile(dir + "/Data/ITEMS.DEF", "ITEMS"));
        ASSERT_TRUE(test_WriteFile(dir + "/Data/Mixed.Txt", "mixed"));
        plat_ForgetFileIndex();
    }
    std::string dir;
};

TEST_F(Files, NamesResolveInAnyCaseWithEitherSeparator)
{
    EXPECT_EQ(ReadName((dir + "/data/sounds/shot.wav").c_str()), "shot");
    EXPECT_EQ(ReadName((dir + "\\DATA\\SOUNDS\\SHOT.WAV").c_str()), "shot");
    EXPECT_EQ(ReadName((dir + "/data\\Sounds/./shot.Wav").c_str()), "shot");
    EXPECT_EQ(ReadName((dir + "/data/MIXED.TXT").c_str()), "mixed");
    EXPECT_EQ(ReadName((dir + "/data/missing.txt").c_str()), "<none>");
    EXPECT_EQ(ReadName((dir + "/data/sounds").c_str()), "<none>") << "a folder is not a file";
}

TEST_F(Files, AnExactMatchWinsOverOtherCases)
{
    EXPECT_EQ(ReadName((dir + "/Data/items.def").c_str()), "items");
    EXPECT_EQ(ReadName((dir + "/Data/ITEMS.DEF").c_str()), "ITEMS");
    // No exact match: the first real name in byte order answers, every time.
    EXPECT_EQ(ReadName((dir + "/Data/Items.Def").c_str()), "ITEMS");
}

TEST_F(Files, NamesThatLeaveTheDataFoldersAreRefused)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string absolute = std::string(cwd) + "/" + dir + "/Data/Mixed.Txt";
    const std::string refused[] = {
        absolute, "C:" + dir + "/Data/Mixed.Txt", "c:\\Data\\Mixed.Txt", dir + "/Data/../Data/Mixed.Txt",
        "..\\" + dir, "\\\\server\\share\\x",
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(_lopen(name.c_str(), OF_READ), HFILE_ERROR) << name;
        EXPECT_EQ(_lcreat(name.c_str(), 0), HFILE_ERROR) << name;
    }
    // Once its folder is let in, an absolute name inside it resolves too.
    ASSERT_EQ(plat_AddDataFolder((std::string(cwd) + "/" + dir).c_str()), 0);
    EXPECT_EQ(ReadName((std::string(cwd) + "/" + dir + "/DATA/mixed.txt").c_str()), "mixed");
    EXPECT_EQ(ReadName((std::string(cwd) + "/" + dir + "/Data/../Data/Mixed.Txt").c_str()), "<none>");
}

TEST_F(Files, WritesGoToTheNameAsGivenAndAreFoundAtOnce)
{
    std::string name = dir + "/data/sounds/NewFile.Cfg";
    HFILE h = _lcreat(name.c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_lwrite(h, "new", 3), 3u);
    EXPECT_EQ(_llseek(h, 0, 1), 3);
    _lclose(h);
    EXPECT_TRUE(test_FileExists(dir + "/Data/Sounds/NewFile.Cfg")) << "folders matched, file name as given";
    EXPECT_EQ(ReadName((dir + "/DATA/SOUNDS/newfile.cfg").c_str()), "new");
    EXPECT_TRUE(DeleteFileA((dir + "/data/sounds/newfile.CFG").c_str()));
    EXPECT_EQ(ReadName(name.c_str()), "<none>");
}

TEST_F(Files, FolderIndexesAreBuiltOnceAndRefreshedOnAMiss)
{
    // A folder changed long ago: its index is trusted until the folder changes.
    std::filesystem::last_write_time(dir + "/Data/Sounds",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    std::string name = dir + "/data/sounds/shot.wav";
    EXPECT_EQ(ReadName(name.c_str()), "shot");
    int builds = plat_FileIndexBuilds();
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(ReadName(name.c_str()), "shot");
    EXPECT_EQ(plat_FileIndexBuilds(), builds) << "opens reuse the folder indexes";
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(ReadName((dir + "/data/sounds/absent.wav").c_str()), "<none>");
    EXPECT_EQ(plat_FileIndexBuilds(), builds) << "an unchanged folder is not read again for every miss";

    // Files made behind the index's back are found; deleted ones are not.
    ASSERT_TRUE(test_WriteFile(dir + "/Data/Sounds/Late.WAV", "late"));
    EXPECT_EQ(ReadName((dir + "/data/sounds/late.wav").c_str()), "late");
    std::filesystem::remove(dir + "/Data/Sounds/Shot.WAV");
    EXPECT_EQ(ReadName(name.c_str()), "<none>");
}

TEST_F(Files, AFolderTimeTooCloseToTheScanMakesMissesReadTheFolderAgain)
{
    // A change after a scan began is stamped no earlier than the clock then,
    // rounded to the file system's step, which the folder's time hints at:
    // a time with nanoseconds is trusted once the scan began after it; a
    // whole-second time only two seconds later; a time ahead of the clock
    // never.
    struct Case
    {
        int seconds;  // the folder's time against now
        long nanoseconds;
        bool rereads;
    };
    const Case cases[] = {
        { -1, 123456789, false },
        { 0, 0, true },
        { -3, 0, false },
        { 60, 500, true },
    };
    std::string sounds = dir + "/Data/Sounds";
    for (const Case& c : cases) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct timespec times[2] = { now, { now.tv_sec + c.seconds, c.nanoseconds } };
        ASSERT_EQ(utimensat(AT_FDCWD, sounds.c_str(), times, 0), 0);
        plat_ForgetFileIndex();
        ASSERT_EQ(ReadName((dir + "/data/sounds/shot.wav").c_str()), "shot");
        int builds = plat_FileIndexBuilds();
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(ReadName((dir + "/data/sounds/absent.wav").c_str()), "<none>");
        EXPECT_EQ(plat_FileIndexBuilds() - builds, c.rereads ? 3 : 0) << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

TEST_F(Files, StreamsAndSeeks)
{
    FILE* f = plat_FOpen((dir + "\\DATA\\MIXED.TXT").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, 5, f), 5u);
    fclose(f);
    EXPECT_STREQ(buf, "mixed");
    HFILE h = _lopen((dir + "/data/mixed.txt").c_str(), OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_llseek(h, 0, 2), 5);
    EXPECT_EQ(_llseek(h, 2, 0), 2);
    EXPECT_EQ(_lread(h, buf, 10), 3u);
    EXPECT_EQ(_llseek(h, 0, 7), HFILE_ERROR);
    _lclose(h);
    EXPECT_EQ(_lread(HFILE_ERROR, buf, 1), (UINT)HFILE_ERROR);
}

TEST_F(Files, PipesAndDevicesAreRefusedAtOnce)
{
    // A blocking open of a FIFO with no writer never returns: should one slip
    // through, the alarm ends the test program instead of hanging it.
    alarm(10);
    ASSERT_EQ(mkfifo((dir + "/Data/pipe.pff").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "/Data/zero.txt");
    std::filesystem::create_symlink("pipe.pff", dir + "/Data/topipe.txt");
    plat_ForgetFileIndex();
    EXPECT_EQ(_lopen((dir + "/data/PIPE.PFF").c_str(), OF_READ), HFILE_ERROR);
    // Exact names: a create under another case would make a new file.
    for (const char* leaf : { "/Data/pipe.pff", "/Data/zero.txt", "/Data/topipe.txt" }) {
        std::string name = dir + leaf;
        EXPECT_EQ(_lopen(name.c_str(), OF_READ), HFILE_ERROR) << name;
        EXPECT_EQ(_lopen(name.c_str(), OF_WRITE), HFILE_ERROR) << name;
        EXPECT_EQ(_lopen(name.c_str(), OF_READWRITE), HFILE_ERROR) << name;
        EXPECT_EQ(_lcreat(name.c_str(), 0), HFILE_ERROR) << name;
        for (const char* mode : { "rb", "r+b", "wb", "ab" })
            EXPECT_EQ(plat_FOpen(name.c_str(), mode), nullptr) << name << " " << mode;
    }
    // A link to a regular file is still a regular file.
    std::filesystem::create_symlink("Mixed.Txt", dir + "/Data/link.txt");
    EXPECT_EQ(ReadName((dir + "/data/link.txt").c_str()), "mixed");
    alarm(0);
}

TEST_F(Files, StreamSizeIsWhatTheFileHeldAtThatMoment)
{
    FILE* f = plat_FOpen((dir + "/data/mixed.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_StreamSize(f), 5);
    ASSERT_TRUE(test_WriteFile(dir + "/Data/Mixed.Txt", "longer now"));
    EXPECT_EQ(plat_StreamSize(f), 10);
    fclose(f);
    EXPECT_EQ(plat_StreamSize(nullptr), -1);
}

TEST_F(Files, WorkingFolderComesBackWholeOrWithTheSizeItNeeds)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char out[4096];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof out, out), (DWORD)strlen(cwd));
    EXPECT_STREQ(out, cwd);
    char small[2] = "x";
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), (DWORD)strlen(cwd) + 1);
    EXPECT_STREQ(small, "x");  // untouched
}

}  // namespace
