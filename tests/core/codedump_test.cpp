// The developer's code dump: the list's functions found among the program's
// own symbols and written with their code bytes, each up to its last RET; the
// reader refuses what does not hold together; the tool prints what it reads.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/codedump.h"
#include "platform/debug/crashinfo.h"
#include "support/files_env.h"
#include "support/testfs.h"

// A function of known shape for the dump to find (the optimiser must keep
// it whole and apart).
__attribute__((noinline)) int CodeDumpTestTarget(int a)
{
    volatile int x = a;
    return x * 7 + 3;
}

namespace {

std::vector<uint8_t> Dump(uint32_t value, std::vector<CodeDumpEntry> entries)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 1024, "test");
    EXPECT_EQ(codedump_Write(&b, value, entries.data(), (uint32_t)entries.size()), 0);
    std::vector<uint8_t> out(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

CodeDumpEntry Entry(const char* name, uint32_t start, const std::vector<uint8_t>& code)
{
    CodeDumpEntry e {};
    strcpy(e.name, name);
    e.start = start;
    e.length = (uint32_t)code.size();
    e.code = code.data();
    return e;
}

TEST(CodeDump, TheFileReadsBackAndTheReaderRefusesWhatDoesNotHoldTogether)
{
    const std::vector<uint8_t> a = { 0x55, 0x48, 0x89, 0xE5 }, b = { 0x31, 0xC0 };
    const std::vector<uint8_t> file = Dump(0x01020004, { Entry("game_Main", 0x1234, a), Entry("WinMain", 0x40, b) });
    // By hand: 8 + 2 x 272 bytes before the code; a's bytes, then b's.
    ASSERT_EQ(file.size(), 8u + 2 * 272 + 6);
    CodeDumpEntry got[4];
    uint32_t value = 0;
    char error[128] = "";
    ASSERT_EQ(codedump_Read(file.data(), file.size(), &value, got, 4, error, sizeof error), 2) << error;
    EXPECT_EQ(value, 0x01020004u);
    EXPECT_STREQ(got[0].name, "game_Main");
    EXPECT_EQ(got[0].start, 0x1234u);
    EXPECT_EQ(got[0].offset, 552u);
    EXPECT_EQ(got[1].offset, 556u);
    EXPECT_EQ(std::vector<uint8_t>(got[1].code, got[1].code + got[1].length), b);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t cap;
    };
    std::vector<uint8_t> longName = file, pastEnd = file, inRecords = file, tooMany = file;
    memset(longName.data() + 8, 'x', 256);
    pastEnd[8 + 264] = 0xFF; // the first entry's offset far past the end
    inRecords[8 + 264] = 8; // its code among the records
    inRecords[8 + 265] = 0;
    tooMany[4] = 0xFF;
    tooMany[5] = 0xFF;
    const Case cases[] = {
        { "header", { 1, 2, 3 }, 4 },
        { "records", std::vector<uint8_t>(file.begin(), file.begin() + 300), 4 },
        { "name", longName, 4 },
        { "past the end", pastEnd, 4 },
        { "in the records", inRecords, 4 },
        { "count", tooMany, 4 },
        { "room", file, 1 },
        { "code cut", std::vector<uint8_t>(file.begin(), file.end() - 1), 4 },
    };
    for (const Case& c : cases) {
        error[0] = 0;
        EXPECT_EQ(codedump_Read(c.bytes.data(), c.bytes.size(), &value, got, c.cap, error, sizeof error), -1) << c.what;
        EXPECT_NE(error[0], 0) << c.what;
    }
}

// A list naming a function of this program, a comment, a name that is no
// function and a line of another kind: the dump holds the function alone,
// its bytes as they are in memory up to the RET before the next symbol,
// its start within its module; the tool prints it.
TEST(CodeDump, TheListsFunctionsAreWrittenWithTheirCodeAndTheToolShowsThem)
{
    filestest_Setup();
    const std::string dir = test_MakeTempDir("codedump");
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ASSERT_TRUE(test_WriteFile("kvlro.cht", "/ the build's functions\nfunction CodeDumpTestTarget\n"
                                            "function NoSuchFunctionAnywhere\nlabel CodeDumpTestTarget\n"));
    ASSERT_TRUE(test_WriteFile("1020004.dmp", "old"));
    EXPECT_EQ(sys_WriteCodeDump("kvlro", 0x01020004), 1);
    const std::string bytes = test_ReadFile("1020004.dmp");
    EXPECT_EQ(sys_WriteCodeDump("", 1), 0) << "no base, no dump";
    EXPECT_EQ(sys_WriteCodeDump("nolist", 1), 0) << "no list, no dump";
    EXPECT_FALSE(std::filesystem::exists("1.dmp"));
    std::error_code ec;
    size_t leftovers = 0;
    for (const auto& f : std::filesystem::directory_iterator(".", ec))
        leftovers += f.path().filename().string() != "kvlro.cht" && f.path().filename().string() != "1020004.dmp";
    EXPECT_EQ(leftovers, 0u) << "no temporary file is left";
    std::filesystem::current_path(home);

    CodeDumpEntry got[2];
    uint32_t value = 0;
    char error[128] = "";
    ASSERT_EQ(codedump_Read((const uint8_t*)bytes.data(), bytes.size(), &value, got, 2, error, sizeof error), 1)
        << error;
    EXPECT_EQ(value, 0x01020004u);
    EXPECT_STREQ(got[0].name, "CodeDumpTestTarget");
    const uintptr_t fn = (uintptr_t)&CodeDumpTestTarget;
    Dl_info info {};
    ASSERT_NE(dladdr((void*)fn, &info), 0);
    EXPECT_EQ(got[0].start, (uint32_t)(fn - (uintptr_t)info.dli_fbase));
    ASSERT_GT(got[0].length, 4u);
    EXPECT_EQ(memcmp(got[0].code, (const void*)fn, got[0].length), 0);
    EXPECT_EQ(((const uint8_t*)fn)[got[0].length], 0xC3) << "the length runs to the function's RET";

    const std::string out = dir + "/tool.txt";
    ASSERT_EQ(filestest_RunTool("codedumptool " + dir + "/1020004.dmp > " + out), 0);
    const std::string printed = test_ReadFile(out);
    EXPECT_NE(printed.find("value 0x01020004\nentries 1\nCodeDumpTestTarget start 0x"), std::string::npos) << printed;
    ASSERT_TRUE(test_WriteFile(dir + "/bad.dmp", "short"));
    EXPECT_EQ(filestest_RunTool("codedumptool " + dir + "/bad.dmp 2> " + out), 1);
    EXPECT_NE(test_ReadFile(out).find("header"), std::string::npos);
}

} // namespace
