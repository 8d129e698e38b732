// Tokeniser and the two definition-file readers, plain and keyed.
#include "core/lineread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/file.h"
#include "core/pff.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Copies the tokens into strings so that they can be compared as a V after the local TokenLine is
// gone. The line's own address as result is checked here too, so each caller gets that check for
// free.
std::vector<std::string> Tokens(const char* line)
{
    TokenLine t;
    EXPECT_EQ(cfg_TokenizeLine(&t, line), &t);
    std::vector<std::string> out;
    for (int i = 0; i < t.count; i++)
        out.push_back(t.tokens[i]);
    // For the line "x" the count is 1, so tokens 1 and 2 must read as empty strings. With three
    // tokens or more the loop does not run.
    for (int i = t.count; i < 3; i++)
        EXPECT_STREQ(t.tokens[i], "") << "tokens 0-2 are always readable";
    return out;
}

using V = std::vector<std::string>;

TEST(Tokenise, SeparatorsQuotesAndComments)
{
    // Quotes split words without a separator beside them, so a"b c"d gives three tokens. An empty
    // pair of quotes gives no token at all, and a single slash is an ordinary character: a comment
    // needs two.
    const struct
    {
        const char* line;
        V tokens;
    } cases[] = {
        {"alpha,beta  ,gamma", {"alpha", "beta", "gamma"}},
        {"  \t name = 12 ; comment", {"name", "=", "12"}},
        {"\"two words\" third", {"two words", "third"}},
        {"word// comment", {"word"}},
        {"\"a // b ; c\" d", {"a // b ; c", "d"}},
        {"x \"\" y", {"x", "y"}},
        {"a\"b c\"d", {"a", "b c", "d"}},
        {"; whole line", {}},
        {"", {}},
        {"   \t ", {}},
        {"/ lone slash", {"/", "lone", "slash"}},
        {"one/two", {"one/two"}},
        {"\"unclosed quote, runs to the end", {"unclosed quote, runs to the end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
    // A null line counts as an empty one: no tokens, and tokens 0 to 2 still readable.
    EXPECT_EQ(Tokens(nullptr), V{});
}

TEST(Tokenise, ThirtyTokensAtMostAndLinesCutAt1000)
{
    // The 31 words take 115 characters, far below the length limit, so it is the token limit alone
    // that drops w31.
    std::string line;
    for (int i = 1; i <= 31; i++)
        line += "w" + std::to_string(i) + " ";
    V t = Tokens(line.c_str());
    ASSERT_EQ(t.size(), 30u);
    EXPECT_EQ(t[29], "w30");

    std::string longLine = std::string(1200, 'a');
    t = Tokens(longLine.c_str());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].size(), 1000u);
    // The 999 letters and the space fill the 1000 characters exactly, so "c" is the first
    // character cut off.
    t = Tokens((std::string(999, 'b') + " c d").c_str());
    EXPECT_EQ(t, (V{std::string(999, 'b')})) << "what lies past 1000 characters is gone";
}

// Records the lines a reader delivers; stops with `stopWith` on line `stopAt`.
struct Recorder
{
    // The readers take a plain function, so the record is static. It outlives a read and a test:
    // without Reset, the next read would append to the old lines.
    static std::vector<std::string> lines;
    static int stopAt, stopWith;
    static int Callback(TokenLine* line, int32_t number)
    {
        std::string s = std::to_string(number) + ":";
        // A null line marks the end of the file. The 7 returned here differs from the 1 for a
        // missing file and the 5 the tests stop with, so a reader's result tells which way it
        // ended.
        if (!line) {
            lines.push_back(s + "END");
            return 7;
        }
        // The bar shows where one token ends: "a|b" is two tokens, "a b" is one quoted token.
        for (int i = 0; i < line->count; i++)
            s += (i ? "|" : "") + std::string(line->tokens[i]);
        lines.push_back(s);
        // Zero lets the reader go on; another value ends it and becomes its result.
        return number == stopAt ? stopWith : 0;
    }
    // Line numbers start at 1, so the default of -1 matches no line and the read runs to the end.
    static void Reset(int at = -1, int with = 0)
    {
        lines.clear();
        stopAt = at;
        stopWith = with;
    }
};
std::vector<std::string> Recorder::lines;
int Recorder::stopAt, Recorder::stopWith;

class DefReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("lineread");
        Recorder::Reset();
    }
    // Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    std::string Write(const char* name, const std::string& bytes)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(test_WriteFile(path, bytes));
        return path;
    }
    std::string dir;
};

// Six lines, of which 1, 3 and 4 hold no tokens. They are not delivered but still count, hence the
// numbers 2, 5 and 6 below. The last line has no line end and must be delivered all the same.
const std::string kDef = "// header\r\nitem 100, \"Rifle M4\"\r\n\r\n/* skipped */\r\n  speed = 4.5 ; m/s\r\nlast line";

TEST_F(DefReader, LinesSplitAtCrLfAndTheFinalCallHasNoLine)
{
    std::string path = Write("a.def", kDef);
    EXPECT_EQ(cfg_ReadDefFile(path.c_str(), Recorder::Callback, 0), 7) << "the final call's result";
    EXPECT_EQ(Recorder::lines, (V{"2:item|100|Rifle M4", "5:speed|=|4.5", "6:last|line", "7:END"}));

    Recorder::Reset();
    EXPECT_EQ(cfg_ReadDefFileDisk(path.c_str(), Recorder::Callback), 7);
    EXPECT_EQ(Recorder::lines, (V{"2:item|100|Rifle M4", "5:speed|=|4.5", "6:last|line", "7:END"}));
}

TEST_F(DefReader, LfOnlyFilesAreOneLineThroughTheManagerButManyFromDisk)
{
    // cfg_ReadDefFile splits at CR LF only, and the tokeniser does not treat LF as a separator, so
    // the LF stays inside "b\nc" and "d\n".
    std::string path = Write("lf.def", "a b\nc d\n");
    EXPECT_EQ(cfg_ReadDefFile(path.c_str(), Recorder::Callback, 0), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:a|b\nc|d\n", "2:END"}));
    Recorder::Reset();
    EXPECT_EQ(cfg_ReadDefFileDisk(path.c_str(), Recorder::Callback), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:a|b", "2:c|d", "3:END"}));
    Recorder::Reset();
    path = Write("cr.def", "a\rb\r\n");
    cfg_ReadDefFile(path.c_str(), Recorder::Callback, 0);
    EXPECT_EQ(Recorder::lines, (V{"1:a\rb", "2:END"})) << "a lone CR stays in its line";
}

TEST_F(DefReader, LongLinesAreCutOrSplit)
{
    // From disk, the first piece holds 1023 characters, of which the tokeniser drops 23. The
    // remaining 1200 - 1023 = 177 arrive as a line of their own, which moves "next" from number 2
    // to 3.
    std::string path = Write("long.def", std::string(1200, 'x') + "\r\nnext\r\n");
    cfg_ReadDefFile(path.c_str(), Recorder::Callback, 0);
    ASSERT_EQ(Recorder::lines.size(), 3u);
    EXPECT_EQ(Recorder::lines[0], "1:" + std::string(1000, 'x'));
    Recorder::Reset();
    cfg_ReadDefFileDisk(path.c_str(), Recorder::Callback);
    EXPECT_EQ(Recorder::lines, (V{"1:" + std::string(1000, 'x'), "2:" + std::string(177, 'x'), "3:next", "4:END"}))
        << "1023 characters a line from disk, each cut to 1000 by the tokeniser";
}

TEST_F(DefReader, EarlyStopEmptyAndMissingFiles)
{
    std::string path = Write("stop.def", "l1\r\nl2\r\nl3\r\nl4\r\n");
    Recorder::Reset(3, 5);
    EXPECT_EQ(cfg_ReadDefFile(path.c_str(), Recorder::Callback, 0), 5);
    EXPECT_EQ(Recorder::lines.back(), "3:l3") << "no final call after a stop";
    Recorder::Reset(3, 5);
    EXPECT_EQ(cfg_ReadDefFileDisk(path.c_str(), Recorder::Callback), 5);
    EXPECT_EQ(Recorder::lines.back(), "3:l3");

    // An empty file exists, so it still gets its final call, numbered 1.
    path = Write("empty.def", "");
    Recorder::Reset();
    EXPECT_EQ(cfg_ReadDefFile(path.c_str(), Recorder::Callback, 0), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:END"}));
    Recorder::Reset();
    EXPECT_EQ(cfg_ReadDefFileDisk(path.c_str(), Recorder::Callback), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:END"}));

    // A missing file gives 1 and no call at all, not even the final one, which is why the record
    // stays empty.
    Recorder::Reset();
    EXPECT_EQ(cfg_ReadDefFile((dir + "/missing.def").c_str(), Recorder::Callback, 0), 1);
    EXPECT_EQ(cfg_ReadDefFileDisk((dir + "/missing.def").c_str(), Recorder::Callback), 1);
    EXPECT_TRUE(Recorder::lines.empty());
}

TEST_F(DefReader, KeyedFilesWrittenByDeftoolReadLikeTheirPlainText)
{
    // The text has LF line ends, yet the keyed file reads as two lines below, because deftool
    // stores CR LF, the one line end cfg_ReadDefFile splits at.
    std::string plain = Write("items.txt", "item 100001 rifle\nitem 100002 \"hand gun\"\n");
    ASSERT_EQ(filestest_RunTool("deftool write items " + plain + " " + dir + "/items.def"), 0);
    std::string keyed = test_ReadFile(dir + "/items.def");
    EXPECT_EQ(keyed.compare(0, 4, "KDF1"), 0);
    EXPECT_EQ(keyed.find("rifle"), std::string::npos);
    // The file was written as items.def: the lookup ignores case.
    EXPECT_EQ(cfg_ReadDefFile((dir + "/ITEMS.DEF").c_str(), Recorder::Callback, DEFKEY_ITEMS), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:item|100001|rifle", "2:item|100002|hand gun", "3:END"}));

    ASSERT_EQ(filestest_RunTool("deftool read items " + dir + "/items.def " + dir + "/back.txt"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/back.txt"), "item 100001 rifle\r\nitem 100002 \"hand gun\"\r\n")
        << "written with CR LF line ends";
    EXPECT_NE(filestest_RunTool("deftool write nosuchkind " + plain + " x 2>/dev/null"), 0);

    // A keyed file of 4 bytes or less has no lines.
    std::string tiny = Write("tiny.def", "KDF1");
    Recorder::Reset();
    EXPECT_EQ(cfg_ReadDefFile(tiny.c_str(), Recorder::Callback, DEFKEY_WEAPON), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:END"}));
}

TEST_F(DefReader, ReadsThroughArchivesToo)
{
    ByteBuffer keyed;
    bytebuf_Init(&keyed);
    const char text[] = "ammo 5\r\n";
    // The size leaves out the terminating zero, which would otherwise be stored as part of the
    // text.
    ASSERT_EQ(cfg_BuildKeyedDef(text, sizeof text - 1, DEFKEY_AMMO, &keyed), 0);
    // The entry points into the keyed buffer, so that buffer must live until the archive is built.
    PffSourceEntry e = {"AMMO.DEF", bytebuf_GetData(&keyed), (uint32_t)bytebuf_GetSize(&keyed), 0};
    ByteBuffer pack;
    bytebuf_Init(&pack);
    ASSERT_EQ(pff_BuildArchive(&e, 1, 36, &pack, nullptr, 0), 0);
    Write("res.pff", std::string((const char*)bytebuf_GetData(&pack), (size_t)bytebuf_GetSize(&pack)));
    bytebuf_Release(&keyed);
    bytebuf_Release(&pack);
    PffArchive* a = pff_Open((dir + "/res.pff").c_str());
    ASSERT_NE(a, nullptr);
    file_SetArchiveSlot(0, a);
    // A bare name without the directory, so the file is found through archive slot 0, again
    // whatever its case.
    EXPECT_EQ(cfg_ReadDefFile("ammo.def", Recorder::Callback, DEFKEY_AMMO), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:ammo|5", "2:END"}));
    EXPECT_EQ(cfg_ReadDefFileDisk("ammo.def", Recorder::Callback), 1) << "the disk reader never sees archives";
    pff_Close(a);
}

// A keyed "items.def" written out byte by byte, not by deftool: a head the
// game does not check and "item 7\r\n" scrambled with the items key.
const char kFixedKeyedDef[] =
    "48 45 41 44"  // head "HEAD" (skipped, whatever it holds)
    "E4 EB AE BE F8 5E F1 57";  // "item 7\r\n" XOR keys 8D 9F CB D3 D8 69 FC 5D (from 0x1A7E5D3B)

TEST_F(DefReader, AKeyedFileWrittenFromTheFormatReadsInGameAndTool)
{
    // The round trip above would still pass if writer and reader changed in the same way. These
    // fixed bytes would not, so they hold the stored format in place.
    std::string path = Write("fixed.def", test_Hex(kFixedKeyedDef));
    EXPECT_EQ(cfg_ReadDefFile(path.c_str(), Recorder::Callback, DEFKEY_ITEMS), 7);
    EXPECT_EQ(Recorder::lines, (V{"1:item|7", "2:END"}));
    ASSERT_EQ(filestest_RunTool("deftool read items " + path + " " + dir + "/fixed.txt"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/fixed.txt"), "item 7\r\n");
}

TEST_F(DefReader, TheDiskReaderStopsAtWhatTheFileHeldWhenOpened)
{
    // Every line read adds one to the file: a reader that ran to the end of
    // a growing file would never stop (the alarm ends the program then).
    static std::string growing;
    // Static, so that the lambda can use it without a capture; a lambda with captures would not
    // convert to the plain callback.
    growing = Write("grow.def", "a\r\nb\r\n");
    alarm(10);
    auto appendLine = [](TokenLine* line, int32_t number) {
        // The temporary stream closes at the end of the statement, so the added line is in the
        // file before the reader goes on.
        if (line)
            std::ofstream(growing, std::ios::app) << "more\r\n";
        return Recorder::Callback(line, number);
    };
    EXPECT_EQ(cfg_ReadDefFileDisk(growing.c_str(), appendLine), 7);
    // Cancels the alarm, which would otherwise end the program during a later test.
    alarm(0);
    // Two lines were added during the read, and neither is delivered.
    EXPECT_EQ(Recorder::lines, (V{"1:a", "2:b", "3:END"}));
}

TEST(DefKeys, KindsNameTheirKeys)
{
    // Stored files depend on these values: they must never change.
    struct Case
    {
        const char* kind;
        uint32_t key;
    };
    const Case cases[] = {
        {"items", 0x1A7E5D3Bu},   {"WEAPON", 0x2B91C46Eu},  {"ammo", 0x3C0AF719u},
        {"powerup", 0x4D62B885u}, {"farppos", 0x5E3D0A27u}, {"wingpos", 0x6F18E5C2u},
        {"animmap", 0x70C4A95Du}, {"aidef", 0x81F7336Au},   {"Loadout", 0x92AB6E17u},
        {"cinematic", 0xB4C1E7A3u},
    };
    // "WEAPON" and "Loadout" show that the kind's case does not matter.
    for (const Case& c : cases) {
        int found = 0;
        EXPECT_EQ(cfg_DefKeyByKind(c.kind, &found), c.key) << c.kind;
        EXPECT_EQ(found, 1) << c.kind;
    }
    // Starts at 1 to prove that an unknown kind writes the 0 itself.
    int found = 1;
    EXPECT_EQ(cfg_DefKeyByKind("nothing", &found), 0u);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(cfg_DefKindName(0), "items");
    EXPECT_STREQ(cfg_DefKindName(8), "loadout");
    EXPECT_STREQ(cfg_DefKindName(9), "hud");
    EXPECT_STREQ(cfg_DefKindName(10), "cinematic");
    // One past the last kind gives null, so a loop over the names can end there.
    EXPECT_EQ(cfg_DefKindName(11), nullptr);
}

}  // namespace
