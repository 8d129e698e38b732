// String tables compiled by strtable: lookups, the walk by index, dumps
// that compile back to the same table, and corrupt tables refused.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

const char* kSource =
    "; game texts\r\n"
    "[OVERLAYS]\r\n"
    "Score = Score:  \r\n"
    "Title=Tab\\there\\nand \\x7E back\\\\slash\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Menu]\r\n"
    "Start=Start game\r\n"
    "[menu]\r\n"
    "Start=second start\r\n"
    "Quit=Quit game\r\n";

class Text : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("text");
        ASSERT_TRUE(test_WriteFile(dir + "/game.txt", kSource));
        ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/game.txt " + dir + "/game.bin"), 0);
        table = text_LoadResource((dir + "/GAME.BIN").c_str(), TEXT_OWNER_STARTUP);
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override { mem_Free(table); }
    std::string Find(const char* section, const char* key)
    {
        const TextEntry* e = text_Find(table, section, key);
        return e ? text_EntryText(table, e) : "<none>";
    }
    std::string dir;
    TextResource* table = nullptr;
};

TEST_F(Text, SectionsAndKeysMatchInAnyCase)
{
    EXPECT_EQ(Find("Overlays", "score"), " Score:  ") << "the text as written after the =";
    EXPECT_EQ(Find("overlays", "TITLE"), "Tab\there\nand ~ back\\slash");
    EXPECT_EQ(Find("OVERLAYS", "empty"), "");
    EXPECT_EQ(Find("Overlays", "missing"), "<none>");
    EXPECT_EQ(Find("Nowhere", "Score"), "<none>");
    EXPECT_EQ(Find("MENU", "Start"), "Start game");
    EXPECT_EQ(Find("menu", "Quit"), "<none>") << "only the first of two same-named sections is searched";
    EXPECT_EQ(text_Find(nullptr, "Menu", "Start"), nullptr);
    ChunkHeader* h = fastmem_Header(table);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(fastmem_TagText(h->tag), "TEXTMGR Resource");
    EXPECT_EQ(h->id, TEXT_OWNER_STARTUP);
}

TEST_F(Text, EntriesAndKeyNamesByIndex)
{
    ASSERT_EQ(text_GetCount(table), 6);
    const char* keys[] = {"Score", "Title", "Empty", "Start", "Start", "Quit"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(text_GetKeyName(table, i), keys[i]) << i;
    EXPECT_STREQ(text_EntryText(table, text_GetEntry(table, 5)), "Quit game");
    EXPECT_EQ(text_GetEntry(table, 6), nullptr);
    EXPECT_EQ(text_GetKeyName(table, 6), nullptr);
    EXPECT_EQ(text_GetEntry(table, -1), nullptr);
    EXPECT_EQ(text_GetEntry(nullptr, 0), nullptr);
    EXPECT_EQ(text_GetKeyName(nullptr, 0), nullptr);
    EXPECT_EQ(text_GetCount(nullptr), 0);
}

TEST_F(Text, DumpCompilesBackToTheSameTable)
{
    ASSERT_EQ(filestest_RunTool("strtable dump " + dir + "/game.bin " + dir + "/dump.txt"), 0);
    std::string dump = test_ReadFile(dir + "/dump.txt");
    EXPECT_NE(dump.find("[OVERLAYS]\r\nScore= Score:  \r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Title=Tab\\there\\nand ~ back\\\\slash\r\n"), std::string::npos) << dump;
    ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/dump.txt " + dir + "/again.bin"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/again.bin"), test_ReadFile(dir + "/game.bin"));
}

TEST_F(Text, CompilerReportsBadSources)
{
    const char* bad[] = {"Key=before any section\r\n", "[Open\r\nK=v\r\n", "[S]\r\n=no key\r\n",
                         "[S]\r\nK=bad \\q escape\r\n", "[S]\r\nK=\\x00\r\n", "[S]\r\njust text\r\n"};
    for (const char* src : bad) {
        ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", src));
        EXPECT_NE(filestest_RunTool("strtable compile " + dir + "/bad.txt " + dir + "/bad.bin 2>/dev/null"), 0) << src;
    }
    ASSERT_TRUE(test_WriteFile(dir + "/junk.bin", std::string("\x01\x02\x03", 3)));
    EXPECT_NE(filestest_RunTool("strtable dump " + dir + "/junk.bin 2>/dev/null"), 0);
}

// Patches one word of the compiled table and loads it again.
class TextCorrupt : public Text
{
protected:
    void SetUp() override
    {
        Text::SetUp();
        good = test_ReadFile(dir + "/game.bin");
    }
    TextResource* LoadPatched(size_t at, uint32_t value, size_t truncate = 0)
    {
        std::string b = good;
        if (at != SIZE_MAX)
            le_PutU32((uint8_t*)b.data() + at, value);
        if (truncate)
            b.resize(b.size() - truncate);
        EXPECT_TRUE(test_WriteFile(dir + "/patched.bin", b));
        return text_LoadResource((dir + "/patched.bin").c_str(), 0);
    }
    uint32_t Word(size_t at) { return le_U32((const uint8_t*)good.data() + at); }
    std::string good;
};

TEST_F(TextCorrupt, TablesWithOffsetsOutsideTheBlockAreRefused)
{
    ASSERT_FALSE(good.empty());
    const uint32_t dirOffset = Word(4), n = Word(12), size = (uint32_t)good.size();
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t truncate;
    };
    const Case cases[] = {
        {"entry count past the block", 12, 0x10000000u, 0},
        {"text offset past the block", 16, size, 0},
        {"text offset wrapping around", 16, 0xFFFFFFF0u, 0},
        {"directory past the block", 4, size - 2, 0},
        {"directory offset huge", 4, 0xFFFFFFFFu, 0},
        {"section count past the block", dirOffset, 0x20000000u, 0},
        {"keys offset past the block", dirOffset + 4, size, 0},
        {"shorter than a header", SIZE_MAX, 0, size - 8},
    };
    for (const Case& c : cases) {
        TextResource* t = LoadPatched(c.at, c.value, c.truncate);
        EXPECT_EQ(t, nullptr) << c.what;
        mem_Free(t);
    }
    EXPECT_GT(n, 0u);
    TextResource* t = LoadPatched(SIZE_MAX, 0);
    EXPECT_NE(t, nullptr) << "the unpatched table loads";
    mem_Free(t);
}

TEST_F(TextCorrupt, IndexesPastTheEntriesAndRunawayKeyWalksGiveNull)
{
    const uint32_t dirOffset = Word(4);
    // Three sections; the first claims 50 keys, so the second's index lies past N.
    TextResource* t = LoadPatched(dirOffset + 8, 50);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text_Find(t, "menu", "Start"), nullptr);
    EXPECT_EQ(text_Find(t, "overlays", "nothere"), nullptr) << "a walk that runs off the block stops";
    mem_Free(t);
    // The last key name loses its terminator: that key is simply not found.
    t = LoadPatched(SIZE_MAX, 0, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text_GetKeyName(t, 5), nullptr);
    EXPECT_NE(text_Find(t, "Menu", "Start"), nullptr);
    mem_Free(t);
}

TEST(TextEmpty, ATableWithoutSectionsAnswersNothing)
{
    filestest_Setup();
    ByteBuffer out;
    bytebuf_Init(&out);
    char err[64];
    ASSERT_EQ(text_CompileSource("; nothing\r\n", 11, &out, err, sizeof err), 0);
    std::string bytes((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    ASSERT_EQ(text_CheckBlock(bytes.data(), bytes.size()), 0);
    const TextResource* t = (const TextResource*)bytes.data();
    EXPECT_EQ(text_GetCount(t), 0);
    EXPECT_EQ(text_Find(t, "", ""), nullptr);
    EXPECT_EQ(text_GetKeyName(t, 0), nullptr);
}

}  // namespace
