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

// Doubled backslashes put the escape itself into the source file, for the compiler to resolve. The
// two menu sections differ only in case, which lets the tests tell the first from the second.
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
    // Compiles kSource with the strtable tool and loads the result, so each test starts from a
    // table that went through a real file. A failed ASSERT here ends the setup, and the test body
    // is then not run.
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("text");
        ASSERT_TRUE(test_WriteFile(dir + "/game.txt", kSource));
        ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/game.txt " + dir + "/game.bin"), 0);
        // The tool wrote game.bin; asking for GAME.BIN also checks that the loader finds a file
        // whatever the case of its name.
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
    // The loaded table is one memory block, and its header carries the tag and the owner id given
    // to text_LoadResource.
    ChunkHeader* h = fastmem_Header(table);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(fastmem_TagText(h->tag), "TEXTMGR Resource");
    EXPECT_EQ(h->id, TEXT_OWNER_STARTUP);
}

TEST_F(Text, EntriesAndKeyNamesByIndex)
{
    // Indexes run through all sections in source order: 0 to 2 in OVERLAYS, 3 in Menu, 4 and 5 in
    // menu. This walk therefore reaches the second menu section's Quit, which a lookup by name
    // does not.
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
    // The dump need not repeat the source: \x7E comes back as a plain ~, and the comment line is
    // not stored. What must match is the binary compiled from it, byte for byte.
    ASSERT_EQ(filestest_RunTool("strtable dump " + dir + "/game.bin " + dir + "/dump.txt"), 0);
    std::string dump = test_ReadFile(dir + "/dump.txt");
    EXPECT_NE(dump.find("[OVERLAYS]\r\nScore= Score:  \r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Title=Tab\\there\\nand ~ back\\\\slash\r\n"), std::string::npos) << dump;
    ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/dump.txt " + dir + "/again.bin"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/again.bin"), test_ReadFile(dir + "/game.bin"));
}

TEST_F(Text, AwkwardNamesDumpEscapedAndCompileBackTheSame)
{
    // Names a plain "[name]" or "key=" line cannot hold, written here with
    // the escapes the source takes.
    ASSERT_TRUE(test_WriteFile(dir + "/odd.txt",
        "[x\\x5Dy]\r\n"
        "a\\x3Db=equals in the key\r\n"
        "\\x20pad\\x20=blanks at both ends\r\n"
        "\\x3Bsemi=looks like a comment\r\n"
        "\\x5Bopen=looks like a section\r\n"
        "back\\\\slash\\ttab=both\r\n"
        "[ spaced ]\r\n"
        "k=v\r\n"));
    ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/odd.txt " + dir + "/odd.bin"), 0);
    TextResource* t = text_LoadResource((dir + "/odd.bin").c_str(), 0);
    ASSERT_NE(t, nullptr);
    struct Case
    {
        const char* section;
        const char* key;
        const char* text;
    };
    // The names as they must be stored, with the escapes resolved. The blanks in " pad " and "
    // spaced " belong to the names.
    const Case cases[] = {
        {"x]y", "a=b", "equals in the key"},
        {"x]y", " pad ", "blanks at both ends"},
        {"x]y", ";semi", "looks like a comment"},
        {"x]y", "[open", "looks like a section"},
        {"x]y", "back\\slash\ttab", "both"},
        {" spaced ", "k", "v"},
    };
    for (const Case& c : cases) {
        const TextEntry* e = text_Find(t, c.section, c.key);
        ASSERT_NE(e, nullptr) << c.section << " / " << c.key;
        EXPECT_STREQ(text_EntryText(t, e), c.text);
    }
    mem_Free(t);

    ASSERT_EQ(filestest_RunTool("strtable dump " + dir + "/odd.bin " + dir + "/odd-dump.txt"), 0);
    // A bare ] would end the section name early and a bare = would end the key, so the dump has to
    // write both as escapes again.
    EXPECT_NE(test_ReadFile(dir + "/odd-dump.txt").find("[x\\x5Dy]\r\na\\x3Db=equals in the key\r\n"),
              std::string::npos);
    ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/odd-dump.txt " + dir + "/odd-again.bin"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/odd-again.bin"), test_ReadFile(dir + "/odd.bin"));
}

// A table written out byte by byte from the format, not by our compiler:
// sections "Menu" (Quit=Bye, Play=Go) and "Hud" (Score=Pts).
const char kFixedTable[] =
    "53 54 42 31"  // first word "STB1"
    "4C 00 00 00"  // directory offset 76
    "79 00 00 00"  // third word: file size 121
    "03 00 00 00"  // entry count 3
    "00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00"  // entry 0: text at 64 + 0
    "04 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00"  // entry 1: text at 64 + 4
    "07 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00"  // entry 2: text at 64 + 7
    "42 79 65 00  47 6F 00  50 74 73 00"  // 64: "Bye", "Go", "Pts"
    "00"  // 75: padding
    "02 00 00 00"  // 76: section count 2
    "19 00 00 00  02 00 00 00"  // keys at 80 + 25 = 105, 2 keys
    "23 00 00 00  01 00 00 00"  // keys at 80 + 35 = 115, 1 key
    "4D 65 6E 75 00  48 75 64 00"  // 96: section names "Menu", "Hud"
    "51 75 69 74 00  50 6C 61 79 00  53 63 6F 72 65 00";  // 105: keys "Quit", "Play", "Score"

TEST(TextFixedBytes, ATableWrittenFromTheFormatAnswersLookups)
{
    filestest_Setup();
    std::string dir = filestest_Dir("textfixed");
    // The 16-byte header and three 16-byte entries put the texts at 16 + 3 * 16 = 64, the base
    // that the entry offsets count from.
    std::string bytes = test_Hex(kFixedTable);
    ASSERT_EQ(bytes.size(), 121u);
    ASSERT_TRUE(test_WriteFile(dir + "/fixed.bin", bytes));
    TextResource* t = text_LoadResource((dir + "/fixed.bin").c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text_GetCount(t), 3);
    const TextEntry* e = text_Find(t, "MENU", "play");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(text_EntryText(t, e), "Go");
    // A key's entry index is its place in the section plus the key counts of the sections before
    // it. Score is key 0 of Hud and Menu has 2 keys, so it is entry 2, with its text at 64 + 7 =
    // 71.
    e = text_Find(t, "hud", "SCORE");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(text_EntryText(t, e), "Pts");
    EXPECT_EQ(text_Find(t, "Hud", "Quit"), nullptr) << "keys belong to their own section";
    EXPECT_STREQ(text_GetKeyName(t, 0), "Quit");
    EXPECT_STREQ(text_GetKeyName(t, 2), "Score");
    EXPECT_STREQ(text_EntryText(t, text_GetEntry(t, 0)), "Bye");
    mem_Free(t);

    // The dump of it compiles back to the same lookups.
    ASSERT_EQ(filestest_RunTool("strtable dump " + dir + "/fixed.bin " + dir + "/fixed.txt"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/fixed.txt"), "[Menu]\r\nQuit=Bye\r\nPlay=Go\r\n\r\n[Hud]\r\nScore=Pts\r\n");

    // A section with an empty name: no source can give it, so the dump
    // fails and names it.
    bytes[101] = 0;  // "Hud" -> ""
    ASSERT_TRUE(test_WriteFile(dir + "/nameless.bin", bytes));
    // Sections are numbered from 0 in the message, so Hud is section 1. Its keys are found through
    // their own offset and are not affected by the patch.
    EXPECT_NE(filestest_RunTool("strtable dump " + dir + "/nameless.bin " + dir + "/nameless.txt 2>" + dir + "/err.txt"),
              0);
    EXPECT_NE(test_ReadFile(dir + "/err.txt").find("section 1 has an empty name"), std::string::npos)
        << test_ReadFile(dir + "/err.txt");
}

TEST_F(Text, CompilerReportsBadSources)
{
    // One fault per source: a key outside a section, an unclosed section, an empty key, an unknown
    // escape, a zero byte in a text, a line without =, and then the bad escape and the zero byte
    // in names. A zero byte cannot be stored because it ends a string in the table.
    const char* bad[] = {"Key=before any section\r\n", "[Open\r\nK=v\r\n", "[S]\r\n=no key\r\n",
                         "[S]\r\nK=bad \\q escape\r\n", "[S]\r\nK=\\x00\r\n", "[S]\r\njust text\r\n",
                         "[bad\\q]\r\nK=v\r\n", "[S]\r\nK\\x00=v\r\n"};
    for (const char* src : bad) {
        ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", src));
        EXPECT_NE(filestest_RunTool("strtable compile " + dir + "/bad.txt " + dir + "/bad.bin 2>/dev/null"), 0) << src;
    }
    // Three bytes cannot hold the 16-byte header.
    ASSERT_TRUE(test_WriteFile(dir + "/junk.bin", std::string("\x01\x02\x03", 3)));
    EXPECT_NE(filestest_RunTool("strtable dump " + dir + "/junk.bin 2>/dev/null"), 0);
}

// Patches one word of the compiled table and loads it again.
class TextCorrupt : public Text
{
protected:
    // The base setup must come first, since it writes the game.bin that is read here.
    void SetUp() override
    {
        Text::SetUp();
        good = test_ReadFile(dir + "/game.bin");
    }
    // Works on a copy of the good bytes, so patches do not add up from call to call. Passing
    // SIZE_MAX as at leaves the words alone; otherwise at + 4 must lie within the file. truncate
    // drops that many bytes from the end after the patch. The caller frees the result, which is
    // null for a refused table.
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
    // The header words used here are the directory offset at 4 and the entry count at 12.
    const uint32_t dirOffset = Word(4), n = Word(12), size = (uint32_t)good.size();
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t truncate;
    };
    // Several values are picked to wrap in 32-bit arithmetic. 0x10000000 entries of 16 bytes and
    // 0x20000000 sections of 8 bytes both come to 2^32, which wraps to 0. With six entries the
    // texts start at 112, and 112 + 0xFFFFFFF0 wraps to 96, which lies inside the block. A
    // directory at size - 2 leaves two bytes for its four-byte count.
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
    // Loads the same bytes without a patch, so the refusals above are due to the patches and not
    // to the way the file is written.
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
    // The word patched above is the first section's key count, which loading does not refuse.
    // Start in Menu now gets index 50 + 0, past the six entries, so the lookup has to check it.
    EXPECT_EQ(text_Find(t, "menu", "Start"), nullptr);
    // Fifty names are claimed but only six are there, so the search reaches the end of the block
    // before the count runs out.
    EXPECT_EQ(text_Find(t, "overlays", "nothere"), nullptr) << "a walk that runs off the block stops";
    mem_Free(t);
    // The last key name loses its terminator: that key is simply not found.
    t = LoadPatched(SIZE_MAX, 0, 1);
    ASSERT_NE(t, nullptr);
    // Key names are the last thing in the file, so cutting one byte takes the final zero of Quit,
    // key 5. Names before it still end properly and are found.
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
    // The bytes are copied into the string before the buffer is released, and the table is read
    // from that copy.
    std::string bytes((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    ASSERT_EQ(text_CheckBlock(bytes.data(), bytes.size()), 0);
    // This is only a view of the string's bytes, so it must not outlive them and is not passed to
    // mem_Free.
    const TextResource* t = (const TextResource*)bytes.data();
    EXPECT_EQ(text_GetCount(t), 0);
    EXPECT_EQ(text_Find(t, "", ""), nullptr);
    EXPECT_EQ(text_GetKeyName(t, 0), nullptr);
}

}  // namespace
