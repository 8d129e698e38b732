// Data names on a case-sensitive file system: any case, either separator,
// never outside the data folders; folder indexes built once and refreshed.
#include "platform/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

// A name asked for again is answered from what the indexes said before; so
// that answer must follow the working folder and every change the platform
// makes or finds.
TEST_F(Files, RepeatedNamesFollowTheWorkingFolderAndEveryChange)
{
    ASSERT_TRUE(test_WriteFile(dir + "/A/Data/X.txt", "a"));
    ASSERT_TRUE(test_WriteFile(dir + "/B/Data/x.TXT", "b"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string top = cwd;
    for (const char* leaf : { "/A", "/B", "/A" }) {
        ASSERT_EQ(chdir((top + "/" + dir + leaf).c_str()), 0);
        std::string got = ReadName("data\\X.TXT");
        ASSERT_EQ(chdir(top.c_str()), 0);
        EXPECT_EQ(got, leaf[1] == 'A' ? "a" : "b") << "working folder " << leaf;
    }

    const std::string mixed = dir + "/data/mixed.txt";
    EXPECT_EQ(ReadName(mixed.c_str()), "mixed");
    // A new file whose name comes first in byte order answers from now on.
    HFILE h = _lcreat((dir + "/data/MIXED.TXT").c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_lwrite(h, "upper", 5), 5u);
    _lclose(h);
    EXPECT_EQ(ReadName(mixed.c_str()), "upper");
    EXPECT_TRUE(DeleteFileA((dir + "/Data/MIXED.TXT").c_str()));
    EXPECT_EQ(ReadName(mixed.c_str()), "mixed");
    ASSERT_EQ(plat_RenameFile((dir + "/Data/Mixed.Txt").c_str(), (dir + "/Data/Other.txt").c_str()), 0);
    EXPECT_EQ(ReadName(mixed.c_str()), "<none>");
    EXPECT_EQ(ReadName((dir + "/data/OTHER.TXT").c_str()), "mixed");
    // Renamed behind the platform's back: the answer given before is gone,
    // and the same name finds the file under its new case.
    std::filesystem::rename(dir + "/Data/Other.txt", dir + "/Data/OTHER.txt");
    EXPECT_EQ(ReadName((dir + "/data/OTHER.TXT").c_str()), "mixed");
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

// A name the folder's listing called a regular file is opened without a
// second look at what it is: what replaces it behind the index's back must
// still never lead to a device or a wait.
TEST_F(Files, NamesReplacedAfterTheListingStillNeverReachADeviceOrWait)
{
    alarm(10);
    ASSERT_EQ(mkfifo((dir + "/Data/pipe.pff").c_str(), 0644), 0);
    struct Case
    {
        const char* leaf;  // in Data, listed as a regular file first
        const char* linkTo;  // what a link in its place leads to; NULL: a FIFO itself
        const char* read;  // what reading it gives
    };
    const Case cases[] = {
        { "One.txt", "/dev/zero", "<none>" },
        { "Two.txt", "pipe.pff", "<none>" },
        { "Three.txt", "Mixed.Txt", "mixed" },
        { "Four.txt", nullptr, "" },
    };
    for (const Case& c : cases) {
        const std::string real = dir + "/Data/" + c.leaf;
        ASSERT_TRUE(test_WriteFile(real, "old"));
        plat_ForgetFileIndex();
        const std::string name = dir + "/data/" + c.leaf;
        ASSERT_EQ(ReadName(name.c_str()), "old") << c.leaf;
        std::filesystem::remove(real);
        if (c.linkTo)
            std::filesystem::create_symlink(c.linkTo, real);
        else
            ASSERT_EQ(mkfifo(real.c_str(), 0644), 0);
        // Asked in another case and in its own: both ways through the index.
        EXPECT_EQ(ReadName(name.c_str()), c.read) << c.leaf;
        EXPECT_EQ(ReadName(real.c_str()), c.read) << c.leaf;
    }
    alarm(0);
}

// Names of a listing in the order it gives them, folders marked with "/".
std::string Listing(const std::string& pattern)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return "<none>";
    std::string names;
    do {
        names += std::string(names.empty() ? "" : " ") + data.cFileName +
                 (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "/" : "");
    } while (FindNextFileA(find, &data));
    EXPECT_FALSE(FindNextFileA(find, &data)) << "a listing stays at its end";
    EXPECT_TRUE(FindClose(find));
    return names;
}

TEST_F(Files, FolderListingsMatchTheMaskInTheOrderNtfsGives)
{
    alarm(10);  // a FIFO that slipped through to an open would hang
    const std::string list = dir + "/List";
    for (const char* leaf : {"b.nsi", "A.NSI", "c.nsix", "_u.nsi", "Z.nsi", "readme.txt"})
        ASSERT_TRUE(test_WriteFile(list + "/" + leaf, leaf));
    std::filesystem::create_directory(list + "/sub.nsi");
    ASSERT_EQ(mkfifo((list + "/fifo.nsi").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", list + "/null.nsi");
    // Upper-case order puts "_" (0x5F) after the letters.
    const struct
    {
        std::string pattern;
        const char* names;
    } cases[] = {
        {list + "/*.nsi", "A.NSI b.nsi sub.nsi/ Z.nsi _u.nsi"},
        {dir + "\\LIST\\*.NSI", "A.NSI b.nsi sub.nsi/ Z.nsi _u.nsi"},
        {list + "/?.nsi", "A.NSI b.nsi Z.nsi"},
        {list + "/*", "A.NSI b.nsi c.nsix readme.txt sub.nsi/ Z.nsi _u.nsi"},
        {list + "/*.*.*", "<none>"},
        {list + "/*.wav", "<none>"},
        {list + "/", "<none>"},
        {list + "/../List/*", "<none>"},
        {dir + "/NoSuchFolder/*", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listing(c.pattern), c.names) << c.pattern;
    alarm(0);

    // A plain pattern lists the working folder.
    char home[4096];
    ASSERT_TRUE(getcwd(home, sizeof home));
    ASSERT_EQ(chdir(list.c_str()), 0);
    std::string here = Listing("*.NSIX");
    ASSERT_EQ(chdir(home), 0);
    EXPECT_EQ(here, "c.nsix");

    // Size and write time: 2001-01-01 00:00:00 UTC is 0x01C07385C89DC000 in
    // 100 ns units from 1601.
    struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (list + "/readme.txt").c_str(), times, 0), 0);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((list + "/README.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 10u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x01C07385u);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, 0xC89DC000u);
    EXPECT_EQ(data.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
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

// ---- views ----

std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = (char)(i * 13 + (i >> 8));
    return s;
}

size_t PageSize()
{
    return (size_t)sysconf(_SC_PAGESIZE);
}

// A copy that counts its runs: a view runs the caller's copy, once.
void CountingCopy(void* dst, const void* src, size_t size, void* runs)
{
    ++*(int*)runs;
    memcpy(dst, src, size);
}

TEST_F(Files, AViewShowsTheFileAndCopiesOnlyWhatItHolds)
{
    std::string bytes = Pattern(3 * PageSize() + 100);
    bytes[50] = 0;  // a range may end on a zero byte of the file's own
    ASSERT_TRUE(test_WriteFile(dir + "/Data/view.bin", bytes));
    HFILE h = _lopen((dir + "/data/view.bin").c_str(), OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    PlatFileView v;
    ASSERT_EQ(plat_MapFile(h, &v), 0);
    ASSERT_NE(v.bytes, nullptr);
    EXPECT_EQ(v.size, bytes.size());
    std::string out(bytes.size(), '\0');
    int runs = 0;
    EXPECT_EQ(plat_CopyFromView(&v, 0, out.data(), out.size(), CountingCopy, &runs), 0);
    EXPECT_TRUE(out == bytes);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(plat_CopyFromView(&v, 7, out.data(), 5, nullptr, nullptr), 0) << "no copy given: memcpy";
    EXPECT_EQ(out.substr(0, 5), bytes.substr(7, 5));
    EXPECT_EQ(plat_CopyFromView(&v, 10, out.data(), 41, nullptr, nullptr), 0);
    EXPECT_EQ(out.substr(0, 41), bytes.substr(10, 41));
    EXPECT_EQ(plat_CopyFromView(&v, bytes.size(), out.data(), 0, CountingCopy, &runs), 0) << "nothing at the end";

    // Ranges that leave the view are refused before anything is copied.
    const struct
    {
        uint64_t offset;
        size_t size;
    } outside[] = { { 0, bytes.size() + 1 }, { bytes.size(), 1 }, { bytes.size() + 1, 0 }, { UINT64_MAX, 1 },
                    { 1, SIZE_MAX } };
    for (const auto& r : outside)
        EXPECT_EQ(plat_CopyFromView(&v, r.offset, out.data(), r.size, CountingCopy, &runs), -1) << r.offset;
    EXPECT_EQ(runs, 1);

    plat_UnmapFile(&v);
    EXPECT_EQ(v.bytes, nullptr);
    EXPECT_EQ(plat_CopyFromView(&v, 0, out.data(), 1, nullptr, nullptr), -1) << "no view, no copy";
    plat_UnmapFile(&v);
    _lclose(h);

    // An empty file has nothing to map.
    ASSERT_TRUE(test_WriteFile(dir + "/Data/empty.bin", ""));
    h = _lopen((dir + "/data/empty.bin").c_str(), OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(plat_MapFile(h, &v), -1);
    EXPECT_EQ(v.bytes, nullptr);
    _lclose(h);
    EXPECT_EQ(plat_MapFile(HFILE_ERROR, &v), -1);
}

TEST_F(Files, ACopyFromAFileCutShortUnderItsViewFailsInsteadOfCrashing)
{
    // A cut at a page boundary makes the pages past it fault; a cut inside a
    // page leaves the rest of that page reading as zeros, which must not
    // pass for the file's bytes either.
    const size_t page = PageSize();
    const std::string bytes = Pattern(4 * page);
    const struct
    {
        const char* what;
        size_t cutTo;
        uint64_t offset;
        size_t size;
        int want;
    } cases[] = {
        { "a copy across the cut page boundary", 2 * page, page, 2 * page, -1 },
        { "a copy that starts past the cut", 2 * page, 3 * page + 1, 33, -1 },
        { "a copy into the zeros after a cut inside a page", 2 * page + 10, 2 * page, 100, -1 },
        { "a copy across both", 2 * page + 10, 1, 3 * page, -1 },
        { "a copy of bytes the file still holds", 2 * page + 10, 2 * page, 10, 0 },
        { "a file cut to nothing", 0, 0, 1, -1 },
    };
    const std::string path = dir + "/Data/cut.bin";
    for (const auto& c : cases) {
        ASSERT_TRUE(test_WriteFile(path, bytes));
        HFILE h = _lopen(path.c_str(), OF_READ);
        ASSERT_NE(h, HFILE_ERROR);
        PlatFileView v;
        ASSERT_EQ(plat_MapFile(h, &v), 0);
        ASSERT_EQ(truncate(path.c_str(), (off_t)c.cutTo), 0);
        std::string out(c.size, '\0');
        int runs = 0;
        EXPECT_EQ(plat_CopyFromView(&v, c.offset, out.data(), c.size, CountingCopy, &runs), c.want) << c.what;
        EXPECT_EQ(runs, 1) << c.what;  // the copy started (and was stopped, or checked after)
        if (c.want == 0) {
            EXPECT_EQ(out, bytes.substr(c.offset, c.size)) << c.what;
        }
        // The guard is ready again: the bytes that are left still copy, and
        // a second fault is caught like the first.
        if (c.cutTo > 0) {
            EXPECT_EQ(plat_CopyFromView(&v, 0, out.data(), 1, nullptr, nullptr), 0) << c.what;
            EXPECT_EQ(out[0], bytes[0]);
        }
        EXPECT_EQ(plat_CopyFromView(&v, 3 * page, out.data(), 1, nullptr, nullptr), -1) << c.what;
        plat_UnmapFile(&v);
        _lclose(h);
    }
}

// Exits with 42, as a handler of the program's own would take over.
void ExitFromHandler(int)
{
    _exit(42);
}

// Touches the first byte of a view whose file is cut to nothing: from
// outside any copy, or from inside a copy out of another view, whose guard
// does not cover it.
void TouchPastTheEnd(void (*before)(int), bool insideACopy)
{
    signal(SIGBUS, before);  // before the first view is made in this process
    const std::string bytes = Pattern(2 * PageSize());
    if (!test_WriteFile("cut.bin", bytes) || !test_WriteFile("whole.bin", bytes))
        _exit(1);
    HFILE cut = _lopen("cut.bin", OF_READ), whole = _lopen("whole.bin", OF_READ);
    PlatFileView cutView, wholeView;
    if (plat_MapFile(cut, &cutView) != 0 || plat_MapFile(whole, &wholeView) != 0 || truncate("cut.bin", 0) != 0)
        _exit(1);
    auto touch = [](void*, const void*, size_t, void* view) {
        volatile uint8_t b = ((const PlatFileView*)view)->bytes[0];
        (void)b;
    };
    char out[8];
    if (insideACopy)
        plat_CopyFromView(&wholeView, 0, out, sizeof out, touch, &cutView);
    else
        touch(nullptr, nullptr, 0, &cutView);
    _exit(0);
}

TEST(FilesDeathTest, BusErrorsNotFromACopiedViewGoWhereTheyWentBefore)
{
    // Each case in a process of its own, started afresh, so the handler the
    // case sets is the one the views' handler finds when it is installed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TouchPastTheEnd(ExitFromHandler, false), ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(TouchPastTheEnd(ExitFromHandler, true), ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(TouchPastTheEnd(SIG_DFL, false), ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(TouchPastTheEnd(SIG_DFL, true), ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
