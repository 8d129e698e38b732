// PFF archives made by pfftool and by the writer: lookups, scrambled and
// plain entries, partial reads, and malformed archives refused.
#include "core/pff.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

const std::string kItems = "item 100001 rifle\r\nitem 100002 pistol\r\n";
const std::string kReadme = "plain text entry";

std::string Scrambled(std::string s)
{
    pff_Scramble(s.data(), s.size(), PFF_SCRAMBLE_KEY);
    return s;
}

// The transform by its definition, one byte and one key turn at a time.
std::string ScrambleByDefinition(std::string s, uint32_t key)
{
    for (char& c : s) {
        key = (key << 7) | (key >> 25);
        c = (char)((uint8_t)c ^ (uint8_t)key);
    }
    return s;
}

std::string Take(void* block, int32_t size)
{
    std::string s((const char*)block, (size_t)size);
    mem_Free(block);
    return s;
}

class Pff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("pff");
        ASSERT_TRUE(test_WriteFile(dir + "/src/ITEMS.DEF", kItems));
        ASSERT_TRUE(test_WriteFile(dir + "/src/readme.txt", kReadme));
        ASSERT_TRUE(test_WriteFile(dir + "/src/EMPTY.BIN", ""));
        ASSERT_EQ(filestest_RunTool("pfftool pack " + dir + "/src " + dir + "/game.pff --scramble '*.def'"), 0);
        archive = dir + "/game.pff";
    }
    std::string dir, archive;
};

TEST_F(Pff, PackedArchiveAnswersLookupsInAnyCase)
{
    PffArchive* a = pff_Open(archive.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pff_EntryCount(a), 3u);
    EXPECT_EQ(pff_FindEntry("items.def", a), 1);
    EXPECT_EQ(a->notFound, 0);
    EXPECT_EQ(pff_FindEntry("items.def   ", a), 1) << "trailing blanks are ignored";
    EXPECT_EQ(pff_FindEntry(" items.def", a), 0) << "leading blanks are not";
    EXPECT_EQ(a->notFound, 1);
    EXPECT_EQ(pff_FindEntry(std::string(300, 'A').c_str(), a), 0);
    EXPECT_EQ(pff_EntrySize("Readme.Txt", a), (int32_t)kReadme.size());
    EXPECT_EQ(pff_EntrySize("nothing", a), -1);
    pff_Close(a);
}

TEST_F(Pff, ScrambledEntriesLoadPlainAndRangesReadAsStored)
{
    PffArchive* a = pff_Open(archive.c_str());
    ASSERT_NE(a, nullptr);
    std::string raw = test_ReadFile(archive);
    EXPECT_EQ(raw.find("rifle"), std::string::npos) << "the entry is stored scrambled";
    EXPECT_NE(raw.find(kReadme), std::string::npos) << "plain entries are stored as they are";

    void* items = pff_LoadEntry("items.def", a);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(Take(items, a->lastLoadedSize), kItems);
    std::vector<char> buf(kItems.size());
    EXPECT_EQ(pff_LoadEntryInto("ITEMS.DEF", nullptr, a), (int32_t)kItems.size());
    EXPECT_EQ(pff_LoadEntryInto("ITEMS.DEF", buf.data(), a), (int32_t)kItems.size());
    EXPECT_EQ(std::string(buf.data(), buf.size()), kItems);
    EXPECT_EQ(pff_LoadEntryRange("items.def", buf.data(), 0, (int32_t)kItems.size(), a), (int32_t)kItems.size());
    EXPECT_EQ(std::string(buf.data(), buf.size()), Scrambled(kItems));
    char part[4];
    EXPECT_EQ(pff_LoadEntryRange("readme.txt", part, 6, 4, a), 4);
    EXPECT_EQ(std::string(part, 4), "text");
    EXPECT_EQ(pff_LoadEntryRange("readme.txt", part, 14, 4, a), 2) << "a range is cut at the entry's end";

    void* empty = pff_LoadEntry("empty.bin", a);
    ASSERT_NE(empty, nullptr) << "a zero-size entry loads as an empty block";
    EXPECT_EQ(a->lastLoadedSize, 0);
    mem_Free(empty);
    pff_Close(a);
}

TEST_F(Pff, ReadsAndSeeksStayWithinTheCurrentEntry)
{
    PffArchive* a = pff_Open(archive.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(pff_OpenEntry("readme.txt", a), 1);
    EXPECT_EQ(file_GetCurrentHandle(), a->handle);
    EXPECT_EQ(pff_Seek(0, 2, a), (int32_t)kReadme.size());
    char buf[64];
    EXPECT_EQ(pff_Read(buf, 8, a), 0);
    EXPECT_EQ(pff_Seek(-4, 1, a), (int32_t)kReadme.size() - 4);
    EXPECT_EQ(pff_Read(buf, 64, a), 4);
    EXPECT_EQ(std::string(buf, 4), "ntry");
    EXPECT_EQ(pff_Seek(-100, 0, a), 0) << "no position before the entry";
    EXPECT_EQ(pff_Seek(0, 3, a), -1);
    pff_Close(a);
}

TEST_F(Pff, ToolListsAndExtractsThroughTheGameReader)
{
    EXPECT_EQ(filestest_RunTool("pfftool list " + archive + " > " + dir + "/list.txt"), 0);
    std::string list = test_ReadFile(dir + "/list.txt");
    EXPECT_NE(list.find("ITEMS.DEF"), std::string::npos);
    EXPECT_NE(list.find("scrambled"), std::string::npos);
    ASSERT_EQ(filestest_RunTool("pfftool extract-all " + archive + " " + dir + "/out"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/out/ITEMS.DEF"), kItems);
    EXPECT_EQ(test_ReadFile(dir + "/out/README.TXT"), kReadme);
    ASSERT_EQ(filestest_RunTool("pfftool extract " + archive + " items.def " + dir + "/one.def"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/one.def"), kItems);
    EXPECT_NE(filestest_RunTool("pfftool extract " + archive + " nothing.def " + dir + "/x 2>/dev/null"), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/junk.pff", "not an archive at all"));
    EXPECT_NE(filestest_RunTool("pfftool list " + dir + "/junk.pff 2>/dev/null"), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/long/" + std::string(25, 'x') + ".txt", "x"));
    EXPECT_NE(filestest_RunTool("pfftool pack " + dir + "/long " + dir + "/long.pff 2>/dev/null"), 0)
        << "names that do not fit an entry are an error";
}

TEST_F(Pff, PackWritesWhatTheWriterBuildsAndCanReplaceAFileItPacks)
{
    // The packed file holds exactly the bytes the in-memory writer gives for
    // the same entries in name order, scrambled one included.
    const std::string items(kItems), readme(kReadme);
    PffSourceEntry entries[3] = { { "EMPTY.BIN", "", 0, 0 },
                                  { "ITEMS.DEF", items.data(), (uint32_t)items.size(), PFF_FLAG_SCRAMBLED },
                                  { "readme.txt", readme.data(), (uint32_t)readme.size(), 0 } };
    ByteBuffer built;
    bytebuf_Init(&built);
    ASSERT_EQ(pff_BuildArchive(entries, 3, 36, &built, nullptr, 0), 0);
    EXPECT_EQ(test_ReadFile(archive),
              std::string((const char*)bytebuf_GetData(&built), (size_t)bytebuf_GetSize(&built)));
    bytebuf_Release(&built);

    // A refused pack leaves an existing archive as it was.
    ASSERT_TRUE(test_WriteFile(dir + "/bad/" + std::string(25, 'x') + ".txt", "x"));
    ASSERT_TRUE(test_WriteFile(dir + "/bad.pff", "before"));
    EXPECT_NE(filestest_RunTool("pfftool pack " + dir + "/bad " + dir + "/bad.pff 2>/dev/null"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/bad.pff"), "before");

    // Packing a folder into an archive inside it: the old archive is an
    // entry of the new one, whole.
    std::string old = test_ReadFile(archive);
    ASSERT_TRUE(test_WriteFile(dir + "/src/game.pff", old));
    ASSERT_EQ(filestest_RunTool("pfftool pack " + dir + "/src " + dir + "/src/game.pff"), 0);
    PffArchive* a = pff_Open((dir + "/src/game.pff").c_str());
    ASSERT_NE(a, nullptr);
    void* block = pff_LoadEntry("GAME.PFF", a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, a->lastLoadedSize), old);

    // Packing again over the archive the game has open: the new archive
    // takes the name, and the open one still reads whole, old bytes and all
    // (it was not cut short under the game). No work file is left beside it.
    ASSERT_TRUE(test_WriteFile(dir + "/src/readme.txt", "changed"));
    ASSERT_EQ(filestest_RunTool("pfftool pack " + dir + "/src " + dir + "/src/game.pff"), 0);
    block = pff_LoadEntry("GAME.PFF", a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, a->lastLoadedSize), old);
    block = pff_LoadEntry("README.TXT", a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, a->lastLoadedSize), kReadme);
    pff_Close(a);
    PffArchive* repacked = pff_Open((dir + "/src/game.pff").c_str());
    ASSERT_NE(repacked, nullptr);
    block = pff_LoadEntry("README.TXT", repacked);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, repacked->lastLoadedSize), "changed");
    pff_Close(repacked);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/src"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 4u);  // EMPTY.BIN, ITEMS.DEF, readme.txt, game.pff
}

TEST_F(Pff, LargeScrambledEntriesLoadWholeAcrossReadBlocks)
{
    // Sizes around the read slices (512 KB) of loads without the archive's
    // view and off the 32-byte pad, each compared with the bytes as they were
    // before scrambling; loaded from the view, and then from the file.
    for (uint32_t size : { 31u, 131073u, 524288u, 524319u, 1048576u + 4001u }) {
        std::string plain;
        for (uint32_t i = 0; i < size; i++)
            plain.push_back((char)(i * 7 + (i >> 9)));
        PffSourceEntry e = { "BIG.BIN", plain.data(), size, PFF_FLAG_SCRAMBLED };
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(pff_BuildArchive(&e, 1, 36, &b, nullptr, 0), 0);
        std::string stored((const char*)bytebuf_GetData(&b) + PFF_HEADER_LENGTH, size);
        ASSERT_TRUE(test_WriteFile(dir + "/big.pff", std::string((const char*)bytebuf_GetData(&b),
                                                                 (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        EXPECT_NE(stored.substr(0, 32), plain.substr(0, 32)) << "stored scrambled";

        PffArchive* a = pff_Open((dir + "/big.pff").c_str());
        ASSERT_NE(a, nullptr);
        void* block = pff_LoadEntry("big.bin", a);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Take(block, a->lastLoadedSize) == plain) << size;
        std::string into(size, '\0');
        EXPECT_EQ(pff_LoadEntryInto("BIG.BIN", into.data(), a), (int32_t)size);
        EXPECT_TRUE(into == plain) << size;
        std::string raw(size, '\0');
        EXPECT_EQ(pff_LoadEntryRange("BIG.BIN", raw.data(), 0, (int32_t)size, a), (int32_t)size);
        EXPECT_TRUE(raw == stored) << "ranges read as stored";
        // A whole load reads at the entry's offset without moving the file:
        // reading on after it starts at the entry's first byte all the same.
        block = pff_LoadEntry("BIG.BIN", a);
        ASSERT_NE(block, nullptr);
        mem_Free(block);
        char first[2] = {};
        EXPECT_EQ(pff_Read(first, 2, a), std::min<int32_t>(2, (int32_t)size));
        EXPECT_EQ(std::string(first, 2), stored.substr(0, 2));
        ASSERT_NE(a->view.bytes, nullptr);
        plat_UnmapFile(&a->view);
        block = pff_LoadEntry("big.bin", a);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Take(block, a->lastLoadedSize) == plain) << size << " from the file";
        pff_Close(a);
    }
}

// Whole loads from the archive's view and, with the view taken away as when
// the system will not map the file, from the file itself. Entries of sizes
// off the 32-byte pad at odd offsets, plain and scrambled; the scrambled
// bytes are stored by the transform's definition (written as plain entries,
// then flagged), not by the writer.
class PffViews : public ::testing::Test
{
protected:
    struct Source
    {
        std::string name, plain;
        bool scrambled;
        uint32_t offset;
    };
    void SetUp() override
    {
        filestest_Setup();
        path = filestest_Dir("pffview") + "/v.pff";
        std::vector<PffSourceEntry> entries;
        std::vector<std::string> stored;
        uint32_t offset = PFF_HEADER_LENGTH;
        for (uint32_t size : { 1u, 31u, 33u, 100u, 4097u, 70001u })
            for (bool scrambled : { false, true }) {
                std::string plain;
                for (uint32_t i = 0; i < size; i++)
                    plain.push_back((char)(i * 11 + size + (i >> 7)));
                sources.push_back({ (scrambled ? "S" : "P") + std::to_string(size), plain, scrambled, offset });
                stored.push_back(scrambled ? ScrambleByDefinition(plain, PFF_SCRAMBLE_KEY) : plain);
                offset += size;
            }
        for (size_t i = 0; i < sources.size(); i++)
            entries.push_back({ sources[i].name.c_str(), stored[i].data(), (uint32_t)stored[i].size(), 0 });
        ByteBuffer out;
        bytebuf_Init(&out);
        ASSERT_EQ(pff_BuildArchive(entries.data(), (int)entries.size(), 36, &out, nullptr, 0), 0);
        bytes.assign((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
        bytebuf_Release(&out);
        dirOffset = le_U32((const uint8_t*)bytes.data() + 16);
        for (size_t i = 0; i < sources.size(); i++)
            if (sources[i].scrambled)
                le_PutU32((uint8_t*)bytes.data() + dirOffset + 36 * i, PFF_FLAG_SCRAMBLED);
    }
    PffArchive* Open(bool mapped)
    {
        EXPECT_TRUE(test_WriteFile(path, bytes));
        PffArchive* a = pff_Open(path.c_str());
        EXPECT_NE(a, nullptr);
        if (!a)
            return nullptr;
        EXPECT_NE(a->view.bytes, nullptr) << "the archive is mapped";
        if (!mapped)
            plat_UnmapFile(&a->view);
        return a;
    }
    std::string path, bytes;
    std::vector<Source> sources;
    uint32_t dirOffset = 0;
};

TEST_F(PffViews, WholeLoadsGiveTheEntriesBytesFromTheViewAndFromTheFile)
{
    for (bool mapped : { true, false }) {
        PffArchive* a = Open(mapped);
        ASSERT_NE(a, nullptr);
        for (const Source& src : sources) {
            const std::string what = src.name + (mapped ? " from the view" : " from the file");
            void* block = pff_LoadEntry(src.name.c_str(), a);
            ASSERT_NE(block, nullptr) << what;
            EXPECT_TRUE(Take(block, a->lastLoadedSize) == src.plain) << what;
            // Into a buffer with room to spare: the bytes after the entry stay.
            std::string into(src.plain.size() + 40, '#');
            EXPECT_EQ(pff_LoadEntryInto(src.name.c_str(), into.data() + 3, a), (int32_t)src.plain.size()) << what;
            EXPECT_TRUE(into.substr(3, src.plain.size()) == src.plain) << what;
            EXPECT_EQ(into.substr(0, 3) + into.substr(3 + src.plain.size()), std::string(40, '#')) << what;
        }
        pff_Close(a);
    }
    // The stored scrambled bytes are what the definition gives: the first
    // bytes of "S1" (its one byte 1 + 0 + 0 = 0x01) and of "S31" (0x1F, then
    // 0x2A), against the keys AF B1 (see PffScramble).
    EXPECT_EQ((uint8_t)bytes[sources[1].offset], 0x01 ^ 0xAF);
    EXPECT_EQ((uint8_t)bytes[sources[3].offset], 0x1F ^ 0xAF);
    EXPECT_EQ((uint8_t)bytes[sources[3].offset + 1], 0x2A ^ 0xB1);
}

TEST_F(PffViews, AnArchiveCutShortAfterOpeningFailsTheLoadsItLostAndSaysSo)
{
    // Cuts at page boundaries (the pages past them fault under a view) and
    // inside pages (the rest of the page reads as zeros under a view): the
    // entries the file still holds load, the others fail with a line each.
    for (uint32_t cut : { 65536u, 131072u, 65536u + 1000u, dirOffset - 1, (uint32_t)PFF_HEADER_LENGTH })
        for (bool mapped : { true, false }) {
            PffArchive* a = Open(mapped);
            ASSERT_NE(a, nullptr);
            ASSERT_EQ(truncate(path.c_str(), cut), 0);
            int lost = 0;
            for (const Source& src : sources) {
                const std::string what = src.name + " cut at " + std::to_string(cut) + (mapped ? " (view)" : "");
                const bool held = src.offset + src.plain.size() <= cut;
                testing::internal::CaptureStderr();
                void* block = pff_LoadEntry(src.name.c_str(), a);
                std::string into(src.plain.size(), '\0');
                int32_t n = pff_LoadEntryInto(src.name.c_str(), into.data(), a);
                std::string err = testing::internal::GetCapturedStderr();
                if (held) {
                    ASSERT_NE(block, nullptr) << what;
                    EXPECT_TRUE(Take(block, a->lastLoadedSize) == src.plain) << what;
                    EXPECT_EQ(n, (int32_t)src.plain.size()) << what;
                    EXPECT_TRUE(into == src.plain) << what;
                    EXPECT_EQ(err, "") << what;
                    continue;
                }
                lost++;
                EXPECT_EQ(block, nullptr) << what;
                EXPECT_EQ(n, -1) << what;
                const std::string line = path + ": entry \"" + src.name + "\" cannot be read: the archive file was "
                                         "cut short since it was opened, or cannot be read\n";
                EXPECT_EQ(err, line + line) << what;
            }
            EXPECT_GT(lost, 0);
            pff_Close(a);
        }
}

// Header words and directory records of a small archive built in memory.
class PffMalformed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("pffbad");
        const char* a = "AAAA";
        const char* b = "BBBBBB";
        PffSourceEntry e[2] = {{"A.TXT", a, 4, 0}, {"B.TXT", b, 6, PFF_FLAG_SCRAMBLED}};
        ByteBuffer out;
        bytebuf_Init(&out);
        ASSERT_EQ(pff_BuildArchive(e, 2, 36, &out, nullptr, 0), 0);
        bytes.assign((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
        bytebuf_Release(&out);
    }
    void Put(size_t at, uint32_t v) { le_PutU32((uint8_t*)bytes.data() + at, v); }
    uint32_t DirOffset() { return le_U32((const uint8_t*)bytes.data() + 16); }
    PffArchive* Open()
    {
        std::string path = dir + "/t.pff";
        EXPECT_TRUE(test_WriteFile(path, bytes));
        return pff_Open(path.c_str());
    }
    std::string dir, bytes;
};

TEST_F(PffMalformed, RefusedWithoutReadingOutOfBounds)
{
    struct Case
    {
        const char* what;
        size_t at;  // SIZE_MAX: truncate the file to `value` bytes instead
        uint32_t value;
    };
    const std::string good = bytes;
    const uint32_t dir0 = DirOffset();
    const Case cases[] = {
        {"header length 64", 0, 64},
        {"header length 12", 0, 12},
        {"record size 40", 12, 40},
        {"record size 0", 12, 0},
        {"entry count past the file", 8, 3},
        {"entry count huge", 8, 0xFFFFFFFFu},
        {"directory past the file", 16, 0x7FFFFFF0u},
        {"entry data past the file", dir0 + 4, 0xFFFFFF00u},
        {"entry size past the file", dir0 + 36 + 8, 1000},
        {"file shorter than a header", SIZE_MAX, 10},
        {"directory cut short", SIZE_MAX, dir0 + 50},
    };
    for (const Case& c : cases) {
        bytes = good;
        if (c.at == SIZE_MAX)
            bytes.resize(c.value);
        else
            Put(c.at, c.value);
        PffArchive* a = Open();
        EXPECT_EQ(a, nullptr) << c.what;
        pff_Close(a);
    }
    bytes = good;
    PffArchive* a = Open();
    ASSERT_NE(a, nullptr) << "the unpatched archive opens";
    pff_Close(a);
}

TEST_F(PffMalformed, ARefusedArchiveSaysWhyOnStandardError)
{
    // 30000 one-byte records fit the file but not the system heap (1 MB):
    // 30000 x 36 bytes are asked for.
    uint8_t head[20] = {};
    le_PutU32(head, 20);
    le_PutU32(head + 8, 30000);
    le_PutU32(head + 12, 1);
    le_PutU32(head + 16, 20);
    struct Case
    {
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {std::string((const char*)head, 20) + std::string(30000, '\0'),
         "is not opened: its directory of 30000 entries needs 1080000 bytes, more than the system heap has free\n"},
        {std::string(20, '\0'), "is not opened: its header is not that of an archive\n"},
        {std::string((const char*)head, 20), "is not opened: its directory of 30000 entries at offset 20 runs past the end of the file\n"},
    };
    for (const Case& c : cases) {
        bytes = c.bytes;
        testing::internal::CaptureStderr();
        PffArchive* a = Open();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(a, nullptr) << c.why;
        pff_Close(a);
        EXPECT_NE(err.find(std::string("/t.pff ") + c.why), std::string::npos) << err;
    }
    // A name with no file behind it is the caller's matter: nothing is said.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pff_Open((dir + "/missing.pff").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PffMalformed, NamesWithoutTerminatorAreCutAndDuplicatesAnswerInFileOrder)
{
    const std::string good = bytes;
    uint32_t d = DirOffset();
    memset(bytes.data() + d + 16, 'N', 20);  // the first record's name fills its whole field
    PffArchive* a = Open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pff_EntrySize(std::string(19, 'N').c_str(), a), 4);
    pff_Close(a);

    bytes = good;
    memcpy(bytes.data() + d + 36 + 16, "A.TXT", 6);  // both records named A.TXT
    a = Open();
    ASSERT_NE(a, nullptr);
    void* block = pff_LoadEntry("a.txt", a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, a->lastLoadedSize), "AAAA") << "the first of two same-named entries answers";
    pff_Close(a);
}

TEST_F(PffMalformed, ShortRecordsLeaveTheirTrailingFieldsZero)
{
    // Header, 3 data bytes, one 16-byte record: flags, offset, size, fourth word.
    uint8_t raw[20 + 3 + 16] = {};
    le_PutU32(raw, 20);
    le_PutU32(raw + 8, 1);
    le_PutU32(raw + 12, 16);
    le_PutU32(raw + 16, 23);
    memcpy(raw + 20, "xyz", 3);
    le_PutU32(raw + 23 + 4, 20);
    le_PutU32(raw + 23 + 8, 3);
    le_PutU32(raw + 23 + 12, 0xABCD);
    bytes.assign((const char*)raw, sizeof raw);
    PffArchive* a = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(pff_EntryCount(a), 1u);
    EXPECT_EQ(a->entries[0].reserved, 0xABCDu);
    EXPECT_EQ(a->entries[0].dataSize, 3u);
    EXPECT_STREQ(a->entries[0].name, "");
    EXPECT_EQ(pff_EntrySize("", a), 3) << "the empty lookup name finds the nameless entry";
    pff_Close(a);
}

// An archive laid out from the format by hand: a 20-byte header (header
// size, 0, entry count, record size, directory offset), the entries' bytes
// in order, scrambled by definition where flagged, then the 36-byte records
// (flags, offset, size, 4 zero bytes, upper-case name padded with zeros).
std::string ArchiveByHand(const std::vector<std::pair<std::string, std::string>>& files,
                          const std::vector<bool>& scrambled)
{
    std::string data, dir;
    for (size_t i = 0; i < files.size(); i++) {
        std::string rec(36, '\0');
        le_PutU32((uint8_t*)&rec[0], scrambled[i] ? 1 : 0);
        le_PutU32((uint8_t*)&rec[4], (uint32_t)(20 + data.size()));
        le_PutU32((uint8_t*)&rec[8], (uint32_t)files[i].second.size());
        for (size_t k = 0; k < files[i].first.size(); k++)
            rec[16 + k] = (char)toupper((unsigned char)files[i].first[k]);
        dir += rec;
        data += scrambled[i] ? ScrambleByDefinition(files[i].second, PFF_SCRAMBLE_KEY) : files[i].second;
    }
    std::string head(20, '\0');
    le_PutU32((uint8_t*)&head[0], 20);
    le_PutU32((uint8_t*)&head[8], (uint32_t)files.size());
    le_PutU32((uint8_t*)&head[12], 36);
    le_PutU32((uint8_t*)&head[16], (uint32_t)(20 + data.size()));
    return head + data + dir;
}

// Blocks of one entry handed out in order; a read that is not the next one
// fails, as does any read once `failAt` is reached.
struct BlockReader
{
    const std::string* bytes;
    uint32_t next = 0;
    uint32_t failAt = UINT32_MAX;
    static int Read(void* context, uint32_t offset, void* buffer, uint32_t count)
    {
        BlockReader* r = (BlockReader*)context;
        if (offset != r->next || offset + count > r->bytes->size() || offset + count > r->failAt)
            return -1;
        memcpy(buffer, r->bytes->data() + offset, count);
        r->next += count;
        return 0;
    }
};

int PutInString(void* context, const void* bytes, size_t count)
{
    ((std::string*)context)->append((const char*)bytes, count);
    return 0;
}

// Random files of sizes about the writer's 64 KB blocks and the 32-byte pad,
// some scrambled: the writer from memory, the writer reading blocks and
// pfftool pack all give the archive laid out by hand, byte for byte.
TEST_F(Pff, EveryPackingPathGivesTheArchiveOfTheFormat)
{
    std::mt19937 rng(7);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const uint32_t sizes[] = { 0, 1, 31, 32, 33, 65535, 65536, 65537, 200003 };
    for (int round = 0; round < 6; round++) {
        std::string folder = dir + "/random" + std::to_string(round);
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<bool> scrambled;
        for (uint32_t i = 0, n = pick(1, 6); i < n; i++) {
            uint32_t size = pick(0, 1) ? sizes[pick(0, 8)] : pick(0, 300000);
            std::string bytes(size, '\0');
            for (char& c : bytes)
                c = (char)pick(0, 255);
            // Names in byte order, as pfftool sorts them; .s files scrambled.
            bool s = pick(0, 1);
            files.push_back({ "f" + std::to_string(i) + (s ? ".s" : ".p"), bytes });
            scrambled.push_back(s);
            ASSERT_TRUE(test_WriteFile(folder + "/" + files.back().first, bytes));
        }
        const std::string want = ArchiveByHand(files, scrambled);

        std::vector<PffSourceEntry> inMemory, byBlocks;
        std::vector<BlockReader> readers(files.size());
        for (size_t i = 0; i < files.size(); i++) {
            uint32_t flags = scrambled[i] ? PFF_FLAG_SCRAMBLED : 0;
            const std::string& b = files[i].second;
            inMemory.push_back({ files[i].first.c_str(), b.data(), (uint32_t)b.size(), flags });
            readers[i].bytes = &b;
            byBlocks.push_back({ files[i].first.c_str(), nullptr, (uint32_t)b.size(), flags, BlockReader::Read,
                                 &readers[i] });
        }
        ByteBuffer built;
        bytebuf_Init(&built);
        ASSERT_EQ(pff_BuildArchive(inMemory.data(), (int)files.size(), 36, &built, nullptr, 0), 0);
        EXPECT_EQ(std::string((const char*)bytebuf_GetData(&built), (size_t)bytebuf_GetSize(&built)), want)
            << "round " << round;
        bytebuf_Release(&built);
        std::string streamed;
        ASSERT_EQ(pff_WriteArchive(byBlocks.data(), (int)files.size(), 36, PffSink { PutInString, &streamed },
                                   nullptr, 0),
                  0);
        EXPECT_EQ(streamed, want) << "round " << round;
        ASSERT_EQ(filestest_RunTool("pfftool pack " + folder + " " + folder + ".pff --scramble '*.S'"), 0);
        EXPECT_EQ(test_ReadFile(folder + ".pff"), want) << "round " << round;
    }

    // A read that fails stops the writing and fails it.
    const std::string bytes(100000, 'x');
    BlockReader failing { &bytes, 0, 70000 };
    PffSourceEntry entry = { "X.BIN", nullptr, (uint32_t)bytes.size(), PFF_FLAG_SCRAMBLED, BlockReader::Read,
                             &failing };
    std::string partial;
    EXPECT_EQ(pff_WriteArchive(&entry, 1, 36, PffSink { PutInString, &partial }, nullptr, 0), -1);
    EXPECT_EQ(partial.size(), 20u + 65536u) << "the header and the one block read";
}

TEST(PffWriter, RefusesNamesThatDoNotFitAndDuplicates)
{
    ByteBuffer out;
    bytebuf_Init(&out);
    char err[128];
    PffSourceEntry longName = {"ABCDEFGHIJKLMNOPQRST", "x", 1, 0};
    EXPECT_EQ(pff_BuildArchive(&longName, 1, 36, &out, err, sizeof err), -1);
    EXPECT_NE(strstr(err, "ABCDEFGHIJKLMNOPQRST"), nullptr);
    PffSourceEntry dup[2] = {{"A.TXT", "x", 1, 0}, {"a.txt", "y", 1, 0}};
    EXPECT_EQ(pff_BuildArchive(dup, 2, 36, &out, err, sizeof err), -1);
    PffSourceEntry ok = {"A.TXT", "x", 1, 0};
    EXPECT_EQ(pff_BuildArchive(&ok, 1, 40, &out, err, sizeof err), -1);
    EXPECT_EQ(pff_BuildArchive(&ok, 1, 22, &out, err, sizeof err), 0) << "5 name bytes fit a 22-byte record";
    bytebuf_Release(&out);
}

TEST(PffWriter, ReportsTheFirstEntryInOrderThatBreaksARule)
{
    struct Case
    {
        std::vector<const char*> names;
        const char* want;
    };
    const Case cases[] = {
        // The second of two same names (case ignored) is the one named.
        { { "B", "A.TXT", "c", "a.txt", "b" }, "two entries are named \"a.txt\"" },
        { { "X", "x", "" }, "two entries are named \"x\"" },
        // A bad name before the first repeat is reported instead.
        { { "X", "TRAILING ", "x" }, "entry name \"TRAILING \" must be 1 to 19 characters without trailing blanks" },
        { { "Q", "q", "TRAILING " }, "two entries are named \"q\"" },
    };
    for (const Case& c : cases) {
        std::vector<PffSourceEntry> entries;
        for (const char* n : c.names)
            entries.push_back({ n, "x", 1, 0 });
        ByteBuffer out;
        bytebuf_Init(&out);
        char err[160] = {};
        EXPECT_EQ(pff_BuildArchive(entries.data(), (int)entries.size(), 36, &out, err, sizeof err), -1);
        EXPECT_STREQ(err, c.want);
        bytebuf_Release(&out);
    }
}

TEST(PffScramble, IsItsOwnInverseAndUsesTheRunningKey)
{
    // Keys before each byte, worked out by hand from 0x5EC7A11D rotated left
    // by 7 bits at a time: AF B1 F4 11 EA 7B 8F A1 (low bytes); 'A' is 0x41.
    const std::string s = "AAAAAAAA";
    const std::string stored = test_Hex("EE F0 B5 50 AB 3A CE E0");
    std::string once = s;
    pff_Scramble(once.data(), once.size(), PFF_SCRAMBLE_KEY);
    EXPECT_EQ(once, stored);
    pff_Scramble(once.data(), once.size(), PFF_SCRAMBLE_KEY);
    EXPECT_EQ(once, s);
    // Any key: 0x12345678 gives the keys 09 8D 8A 67.
    std::string zeros(4, '\0');
    pff_Scramble(zeros.data(), zeros.size(), 0x12345678u);
    EXPECT_EQ(zeros, test_Hex("09 8D 8A 67"));
}

TEST(PffScramble, WholeRunsMatchTheRunningKeyAtAnyLengthAndAlignment)
{
    // After 32 bytes the key has turned 224 bits, seven whole turns: byte 32
    // is scrambled like byte 0 ('A' ^ AF = EE), byte 33 like byte 1.
    std::string a(34, 'A');
    pff_Scramble(a.data(), a.size(), PFF_SCRAMBLE_KEY);
    EXPECT_EQ((uint8_t)a[32], 0xEE);
    EXPECT_EQ((uint8_t)a[33], 0xF0);

    std::string source;
    for (int i = 0; i < 1100; i++)
        source.push_back((char)(i * 37 + (i >> 3)));
    for (size_t length : { 0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 1000 })
        for (size_t start : { 0, 1, 3, 7 }) {
            std::string buf = source;
            pff_Scramble(buf.data() + start, length, 0x0BADF00Du);
            EXPECT_EQ(buf.substr(start, length), ScrambleByDefinition(source.substr(start, length), 0x0BADF00Du))
                << length << " bytes at +" << start;
            EXPECT_EQ(buf.substr(0, start), source.substr(0, start));
            EXPECT_EQ(buf.substr(start + length), source.substr(start + length)) << "bytes after the run stay";
        }
}

// An archive written out byte by byte from the format, not by our writer: a
// plain entry and a scrambled one, the directory after the data and its
// records not in name order.
const char kFixedArchive[] =
    // header
    "14 00 00 00"  // header length 20
    "00 00 00 00"  // second word
    "02 00 00 00"  // entry count 2
    "24 00 00 00"  // record size 36
    "1C 00 00 00"  // directory offset 28
    // data
    "68 69 21 0A"  // offset 20: "hi!\n" as it is
    "D7 C8 8E 30"  // offset 24: "xyz!" scrambled (keys AF B1 F4 11)
    // directory record 0
    "01 00 00 00"  // flags: scrambled
    "18 00 00 00"  // data offset 24
    "04 00 00 00"  // data size 4
    "00 00 00 00"  // unused
    "43 6F 64 65 2E 62 69 6E 00 00 00 00 00 00 00 00 00 00 00 00"  // name "Code.bin"
    // directory record 1
    "00 00 00 00"  // flags: plain
    "14 00 00 00"  // data offset 20
    "04 00 00 00"  // data size 4
    "00 00 00 00"  // unused
    "50 4C 41 49 4E 2E 54 58 54 00 00 00 00 00 00 00 00 00 00 00";  // name "PLAIN.TXT"

TEST(PffFixedBytes, AnArchiveWrittenFromTheFormatReadsBack)
{
    filestest_Setup();
    std::string path = filestest_Dir("pfffixed") + "/fixed.pff";
    const std::string bytes = test_Hex(kFixedArchive);
    ASSERT_EQ(bytes.size(), 100u);
    ASSERT_TRUE(test_WriteFile(path, bytes));
    PffArchive* a = pff_Open(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(pff_EntryCount(a), 2u);
    EXPECT_STREQ(a->entries[0].name, "CODE.BIN") << "upper-cased and sorted";
    EXPECT_STREQ(a->entries[1].name, "PLAIN.TXT");

    void* block = pff_LoadEntry("code.bin", a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, a->lastLoadedSize), "xyz!");
    block = pff_LoadEntry("Plain.Txt", a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Take(block, a->lastLoadedSize), "hi!\n");
    char raw[4];
    EXPECT_EQ(pff_LoadEntryRange("CODE.BIN", raw, 0, 4, a), 4);
    EXPECT_EQ(std::string(raw, 4), test_Hex("D7 C8 8E 30")) << "a range comes as stored";
    pff_Close(a);
}

}  // namespace
