// File manager: lookup order between disk and archive slots, the current
// file across archive entries and disk files, whole and partial loads, and
// the load log.
#include "core/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "core/pff.h"
#include "platform/files/files.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Builds an archive in memory from name and content pairs and writes it to disk. It returns void
// because gtest's ASSERT macros need that.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<PffSourceEntry> entries;
    // The loop takes references because the entries keep bare pointers into these strings. A copy
    // made per pass would be gone before pff_BuildArchive reads it.
    for (const auto& f : files)
        entries.push_back(PffSourceEntry{f.first.c_str(), f.second.data(), (uint32_t)f.second.size(), 0});
    ByteBuffer out;
    bytebuf_Init(&out);
    char err[128];
    ASSERT_EQ(pff_BuildArchive(entries.data(), (int)entries.size(), 36, &out, err, sizeof err), 0) << err;
    // The length is passed explicitly, since archive bytes can contain zeros that would end a
    // plain C string early.
    ASSERT_TRUE(test_WriteFile(path, std::string((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out))));
    bytebuf_Release(&out);
}

std::string LoadWhole(const char* name)
{
    int32_t size = -1;
    void* block = file_LoadFileSizedEx(name, &size);
    if (!block)
        return "<none>";
    std::string s((const char*)block, (size_t)size);
    mem_Free(block);
    return s;
}

// Runs in its own folder: the file manager names files relative to the
// working folder, as the game does.
class FileMgr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        std::string dir = filestest_Dir("filemgr");
        // Saved before the change of folder, so TearDown can return the process to where it was.
        ASSERT_TRUE(getcwd(home, sizeof home));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // SHARED.TXT exists in both archives and on disk with different content, so the text that
        // comes back tells which source answered.
        WriteArchive("first.pff", {{"SHARED.TXT", "first archive"}, {"ONLYA.TXT", "only in first"}});
        WriteArchive("second.pff", {{"SHARED.TXT", "second archive"}, {"ONLYB.TXT", "only in second, longer"}});
        ASSERT_TRUE(test_WriteFile("shared.txt", "disk copy"));
        ASSERT_TRUE(test_WriteFile("diskonly.txt", "disk only"));
        // The archives are opened here but put into no slot. A test that wants them searched calls
        // Register, and the disk-only tests rely on the slots being empty.
        a = pff_Open("first.pff");
        b = pff_Open("second.pff");
        ASSERT_TRUE(a && b);
    }
    void TearDown() override
    {
        // Closing an archive also takes it out of its slot, so file_Reset afterwards finds no slot
        // pointing at a closed archive.
        pff_Close(a);
        pff_Close(b);
        file_Reset();
        EXPECT_EQ(chdir(home), 0);
    }
    void Register()
    {
        file_SetArchiveSlot(0, a);
        file_SetArchiveSlot(1, b);
    }
    char home[4096];
    PffArchive* a = nullptr;
    PffArchive* b = nullptr;
};

TEST_F(FileMgr, WithArchivesAndFolderModeOffTheDiskIsNotAsked)
{
    Register();
    // The name exists on disk alone, and each lookup and load call is tried with it, since they
    // all have to follow the same rule.
    EXPECT_EQ(file_Exists("diskonly.txt"), 0);
    EXPECT_EQ(file_OpenEx("diskonly.txt"), -1);
    EXPECT_EQ(file_FileSizeEx("diskonly.txt"), -1);
    EXPECT_EQ(LoadWhole("diskonly.txt"), "<none>");
    EXPECT_EQ(file_RawLoaderEx("diskonly.txt", nullptr), -1);
    char buf[8];
    EXPECT_EQ(file_RawLoadBlockEx("diskonly.txt", buf, 0, 4), -1);
    EXPECT_EQ(LoadWhole("shared.txt"), "first archive") << "slot 0 answers before slot 1";
    EXPECT_EQ(LoadWhole("onlyb.txt"), "only in second, longer");
}

TEST_F(FileMgr, FolderModeAsksTheDiskFirst)
{
    Register();
    // The call returns the mode that was set before: 0 here, and 1 when it is switched back below.
    EXPECT_EQ(file_SetDirectoryMode(1), 0);
    EXPECT_EQ(LoadWhole("shared.txt"), "disk copy");
    EXPECT_EQ(LoadWhole("diskonly.txt"), "disk only");
    EXPECT_EQ(LoadWhole("onlya.txt"), "only in first") << "missing on disk: the archives answer";
    EXPECT_EQ(file_SetDirectoryMode(0), 1);
    EXPECT_EQ(LoadWhole("shared.txt"), "first archive");
}

TEST_F(FileMgr, WithoutArchivesOnlyTheDiskAnswers)
{
    // Folder mode is still off here. With no slot filled, the disk is asked all the same.
    EXPECT_EQ(LoadWhole("shared.txt"), "disk copy");
    EXPECT_EQ(file_Exists("onlya.txt"), 0);
    EXPECT_EQ(file_Exists("DiskOnly.TXT"), 1) << "disk names in any case";
}

TEST_F(FileMgr, DataTreesAnswerNamesInAnotherCase)
{
    ASSERT_TRUE(test_WriteFile("Data/Sounds/Shot.WAV", "bang"));
    ASSERT_TRUE(test_WriteFile("Data/Missions/M01/Mission.Def", "m01"));
    EXPECT_EQ(LoadWhole("data\\SOUNDS\\shot.wav"), "bang");
    EXPECT_EQ(LoadWhole("DATA/missions/m01/MISSION.DEF"), "m01");
    EXPECT_EQ(file_FileSizeEx("data\\missions\\M01\\mission.def"), 3);
    // Followed literally, this path leads to the file loaded above, so the 0 comes from refusing
    // the ".." and not from a missing file.
    EXPECT_EQ(file_Exists("data\\..\\data\\sounds\\shot.wav"), 0) << "no way out through \"..\"";
}

TEST_F(FileMgr, SlotsAreCountedAndOutOfRangeSlotsIgnored)
{
    Register();
    EXPECT_EQ(file_State()->usedSlots, 2);
    // Slots run from 0 to 15, so 16 and -1 lie just outside at either end and leave the count as
    // it was.
    file_SetArchiveSlot(16, a);
    file_SetArchiveSlot(-1, a);
    EXPECT_EQ(file_State()->usedSlots, 2);
    EXPECT_EQ(file_GetArchiveSlot(16), nullptr);
    // Setting a null archive empties the slot. The search then passes over the gap at slot 0 and
    // reaches slot 1.
    file_SetArchiveSlot(0, nullptr);
    EXPECT_EQ(file_State()->usedSlots, 1);
    EXPECT_EQ(LoadWhole("shared.txt"), "second archive");
    // Closing an archive takes it out of its slot, so no stale slot remains.
    pff_Close(b);
    // Cleared so that TearDown does not close the same archive a second time.
    b = nullptr;
    EXPECT_EQ(file_State()->usedSlots, 0);
    // With the last slot gone the disk answers again, although folder mode was never turned on.
    EXPECT_EQ(LoadWhole("shared.txt"), "disk copy");
}

TEST_F(FileMgr, SizesAndPartialLoadsAlikeForDiskAndArchive)
{
    Register();
    file_SetDirectoryMode(1);
    // A null buffer asks for the size alone: 9 is the length of "disk copy", and 22 below that of
    // the archive entry.
    EXPECT_EQ(file_RawLoaderEx("shared.txt", nullptr), 9);
    EXPECT_EQ(file_RawLoaderEx("onlyb.txt", nullptr), 22);
    EXPECT_EQ(file_FileSizeEx("onlyb.txt"), 22);
    char buf[32] = {};
    EXPECT_EQ(file_RawLoaderEx("onlyb.txt", buf), 22);
    EXPECT_STREQ(buf, "only in second, longer");
    char part[8] = {};
    // The arguments after the buffer are offset and length: 4 bytes from offset 5 of "disk copy"
    // are "copy".
    EXPECT_EQ(file_RawLoadBlockEx("shared.txt", part, 5, 4), 4);
    EXPECT_STREQ(part, "copy");
    EXPECT_EQ(file_RawLoadBlockEx("onlyb.txt", part, 5, 3), 3);
    // Compared by length because the buffer still holds the "y" of "copy" behind the three new
    // bytes.
    EXPECT_EQ(std::string(part, 3), "in ");
    // Offset 7 leaves 2 of the 9 bytes, so a request for 8 returns 2. In the entry below, offset
    // 20 of 22 leaves 2 as well.
    EXPECT_EQ(file_RawLoadBlockEx("shared.txt", part, 7, 8), 2) << "short at the end of a disk file";
    EXPECT_EQ(file_RawLoadBlockEx("onlyb.txt", part, 20, 8), 2) << "short at the end of an entry";
    EXPECT_EQ(file_RawLoadBlockEx("onlyb.txt", part, -1, 2), -1);
}

TEST_F(FileMgr, BoundedLoadsNeverWritePastTheBuffer)
{
    // A file that grew after the caller took its size, and an entry larger
    // than the buffer: the size comes back and nothing is written.
    Register();
    file_SetDirectoryMode(1);
    struct Case
    {
        const char* name;
        int32_t size;
    };
    const Case cases[] = {{"shared.txt", 9}, {"onlyb.txt", 22}};
    for (const Case& c : cases) {
        char buf[32];
        // The fill character appears in neither file, so a stray write shows up at whichever byte
        // it hits.
        memset(buf, '#', sizeof buf);
        // One byte too small: the caller learns of it because the returned size is larger than the
        // limit it passed.
        EXPECT_EQ(file_RawLoaderBoundedEx(c.name, buf, c.size - 1), c.size) << c.name;
        EXPECT_EQ(std::string(buf, sizeof buf), std::string(32, '#')) << c.name;
        EXPECT_EQ(file_RawLoaderBoundedEx(c.name, buf, c.size), c.size) << c.name;
        EXPECT_NE(buf[0], '#') << c.name;
        // A load that fits exactly adds no terminator, so the byte after the content keeps its
        // fill.
        EXPECT_EQ(buf[c.size], '#') << c.name;
    }
    EXPECT_EQ(file_RawLoaderBoundedEx("missing.txt", nullptr, 10), -1);
}

TEST_F(FileMgr, CurrentFileMovesBetweenEntriesAndDiskFiles)
{
    Register();
    // 1 stands for an archive entry whatever its slot: onlya.txt in slot 0 gives 1 further down
    // too. Disk files get handles above 1.
    ASSERT_EQ(file_OpenEx("ONLYB.TXT"), 1);
    char buf[64] = {};
    EXPECT_EQ(file_ReadEx(buf, 4), 4);
    // Origin 2 counts from the end and 0 from the start. Positions are relative to the entry, not
    // to the archive file that contains it.
    EXPECT_EQ(file_SeekEx(0, 2), 22);
    EXPECT_EQ(file_ReadEx(buf, 4), 0) << "nothing past the entry's end";
    // 22 less 6 is 16, which leaves "longer" to read, so a request for 64 bytes returns 6.
    EXPECT_EQ(file_SeekEx(-6, 2), 16);
    EXPECT_EQ(file_ReadEx(buf, 64), 6);
    EXPECT_EQ(std::string(buf, 6), "longer");
    // For an archive entry this call does nothing, and the entry stays current for the seek and
    // read that follow.
    EXPECT_EQ(file_CloseIfDisk(), 0);
    EXPECT_EQ(file_SeekEx(0, 0), 0) << "the archive stays open";
    EXPECT_EQ(file_ReadEx(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "only");

    file_SetDirectoryMode(1);
    int32_t h = file_OpenEx("diskonly.txt");
    ASSERT_GT(h, 1);
    EXPECT_EQ(file_ReadEx(buf, 64), 9);
    EXPECT_EQ(file_SeekEx(5, 0), 5);
    EXPECT_EQ(file_CloseIfDisk(), 0);
    // For a disk file the same call does close it and leaves no current file.
    EXPECT_EQ(file_GetCurrentHandle(), -1);
    EXPECT_EQ(pff_EntrySize("SHARED.TXT", a), 13) << "closing the disk file left the archive alone";

    // Closing the current file when it is an entry ends it but keeps the
    // archive's own file open: its handle must not be freed for reuse.
    file_SetDirectoryMode(0);
    ASSERT_EQ(file_OpenEx("onlya.txt"), 1);
    file_Close();
    EXPECT_EQ(file_GetCurrentHandle(), -1);
    EXPECT_LE(file_ReadEx(buf, 4), 0) << "no current file after the close";
    // This load has to read through the archive's own file, so it would fail if file_Close had
    // closed that as well.
    EXPECT_EQ(LoadWhole("onlya.txt"), "only in first");
}

TEST_F(FileMgr, CreateWriteAndReadBack)
{
    ASSERT_GE(file_Create("Profile.CFG"), 0);
    EXPECT_EQ(file_Write("abc", 3), 3);
    file_Close();
    // The file was created as Profile.CFG; checking and opening it under other spellings shows
    // that disk names match in any case.
    EXPECT_EQ(file_ExistsOnDisk("profile.cfg"), 1);
    ASSERT_GE(file_Open("PROFILE.cfg"), 0);
    char buf[4] = {};
    EXPECT_EQ(file_Read(buf, 3), 3);
    // Seeking to the end returns the position there, which is the file's size.
    EXPECT_EQ(file_Seek(0, 2), 3);
    file_Close();
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(file_Open("nothere.cfg"), -1);
    EXPECT_EQ(file_State()->lastError, 1);
}

// A created file is written beside the old one and put in its place at the
// close: until then (and when it is thrown away) the old file stays whole; a
// link keeps pointing at the file it names, which gets the bytes.
TEST_F(FileMgr, CreatedFilesReplaceTheOldOneWholeAtTheClose)
{
    ASSERT_TRUE(test_WriteFile("cache.pcx", "old"));
    ASSERT_GE(file_Create("cache.pcx"), 0);
    EXPECT_EQ(file_Write("new bytes", 9), 9);
    EXPECT_EQ(test_ReadFile("cache.pcx"), "old") << "written into while open";
    // 0 throws the new file away and gives -1; 1, used for the link below, puts it in place and
    // gives 0.
    EXPECT_EQ(file_CloseCreated(0), -1);
    EXPECT_EQ(test_ReadFile("cache.pcx"), "old");
    EXPECT_TRUE(test_WriteLeftovers(".").empty());

    ASSERT_EQ(mkdir("real", 0755), 0);
    ASSERT_TRUE(test_WriteFile("real/target.pcx", "old"));
    ASSERT_EQ(symlink("real/target.pcx", "link.pcx"), 0);
    // The folder and the link were made with system calls behind the file layer's back, so its
    // index of names is dropped before the link is looked up.
    plat_ForgetFileIndex();
    ASSERT_GE(file_Create("link.pcx"), 0);
    EXPECT_EQ(file_Write("new bytes", 9), 9);
    EXPECT_EQ(file_CloseCreated(1), 0);
    EXPECT_EQ(test_ReadFile("real/target.pcx"), "new bytes");
    struct stat st;
    // lstat looks at the link itself. stat would follow it and report the target, hiding a link
    // that had been replaced by a plain file.
    ASSERT_EQ(lstat("link.pcx", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(test_WriteLeftovers(".").empty());
    // Both folders are checked, since a leftover could lie beside the link or beside its target.
    EXPECT_TRUE(test_WriteLeftovers("real").empty());
}

// The first logged load of a process deletes the old log, so this runs in a
// child process of its own.
TEST_F(FileMgr, LoadLogGetsOneLinePerLoadAndStartsAfreshEachRun)
{
    // The first load of shared.txt comes before logging is on and leaves no line, and the old
    // log's text must be gone. Loads from disk and from an archive get different prefixes, and a
    // size query is logged like a disk load, with its 154-character name uncut. An existence check
    // and a failed load add nothing. The child compares the whole log and reports through its exit
    // code.
    EXPECT_EXIT(
        {
            test_WriteFile("_filelog.txt", "old run\nold run\n");
            Register();
            file_SetDirectoryMode(1);
            void* b1 = file_LoadFileEx("shared.txt");
            file_SetLogging(1);
            std::string longName = std::string(150, 'n') + ".txt";
            test_WriteFile(longName, "x");
            void* b2 = file_LoadFileEx("shared.txt");
            void* b3 = file_LoadFileEx("onlya.txt");
            int32_t size = file_FileSizeEx(longName.c_str());
            file_Exists("diskonly.txt");
            file_LoadFileEx("missing.txt");
            std::string log = test_ReadFile("_filelog.txt");
            std::string want = "LOADED FILE: shared.txt\nPFF LOADED FILE: onlya.txt\nLOADED FILE: " + longName + "\n";
            bool ok = b1 && b2 && b3 && size == 1 && log == want;
            if (!ok)
                fprintf(stderr, "log was:\n%s", log.c_str());
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
