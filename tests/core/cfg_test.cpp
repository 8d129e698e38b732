// Configuration files: labels, keys and typed items, the search cursors,
// and names and values of any length.
#include "core/cfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/mem.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Result 1 is an integer, 2 a real and 0 a text. One sign and a leading blank are accepted, but a
// trailing blank makes "12 " a text. A real needs a dot and at least one digit on either side of
// it, so "5." and ".5" count while "." does not; exponents and hex are texts.
TEST(CfgNumberKind, IntegersRealsAndTexts)
{
    const struct
    {
        const char* text;
        int kind;
    } cases[] = {
        {"12", 1}, {"-3", 1}, {" 7", 1}, {"+0", 1},  {"1.5", 2},  {".5", 2},  {"5.", 2},    {"-.5", 2},
        {"1e5", 0}, {"0x10", 0}, {"12 ", 0}, {"", 0}, {".", 0},   {"--1", 0}, {"1.2.3", 0}, {"1-", 0},
        {". 5", 0}, {"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cfg_NumberKind(c.text), c.kind) << "\"" << c.text << "\"";
}

class Cfg : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("cfg");
        // Open() closes the record before it opens a file, and TearDown closes it again, so the
        // record has to start zeroed rather than with stray pointers.
        memset(&cfg, 0, sizeof cfg);
    }
    void TearDown() override
    {
        cfg_Close(&cfg);
        cfg_CloseDefault();
    }
    bool Open(const std::string& text)
    {
        // Lets one test open several files in turn with the same record.
        cfg_Close(&cfg);
        // EXPECT rather than ASSERT, as a fatal assertion can only stand in a function returning
        // void.
        EXPECT_TRUE(test_WriteFile(dir + "/test.cfg", text));
        return cfg_Open((dir + "/test.cfg").c_str(), &cfg) == 1;
    }
    // Returns the item's text, or "<0>" when the call fails, so a failure can be told from an
    // empty item. The preset buffer would show a call that reports success without writing a text.
    std::string Item(const char* key, int n, int32_t* value = nullptr)
    {
        char buf[300] = "<untouched>";
        int32_t v = -1;
        int r = cfg_GetItem(key, buf, sizeof buf, &v, CFG_INTEGER, n, &cfg);
        if (value)
            *value = v;
        return r ? buf : "<0>";
    }
    std::string dir;
    ConfigFile cfg;
};

TEST_F(Cfg, ItemsAreTypedAndValuesJoined)
{
    ASSERT_TRUE(Open("[WEAPONS]\r\nCOUNT = 3 ; three of them\r\nMIX = 1, 2.5  abc\r\n"));
    ASSERT_EQ(cfg_SelectSection("weapons", &cfg), 1);
    int32_t v;
    EXPECT_EQ(Item("count", 1, &v), "3");
    EXPECT_EQ(v, 3);
    // COUNT has one item and MIX three, as blanks separate items just as commas do; the words
    // after the semicolon are not counted.
    EXPECT_EQ(cfg.itemTotal, 4);

    char buf[64] = "";
    int32_t first = -1;
    // The items are joined again with ", " and reals are printed with six decimals, so the text
    // differs from the line in the file. The number returned is that of the first item.
    ASSERT_EQ(cfg_GetValue("MIX", buf, sizeof buf, &first, &cfg), 1);
    EXPECT_EQ(first, 1);
    EXPECT_STREQ(buf, "1, 2.500000, abc");
    // Room for three characters and the terminator: "1, " fits, and dropping its trailing blank
    // leaves "1,".
    char small[4];
    // The last call left the search behind MIX; selecting the section again brings it back to the
    // first key.
    ASSERT_EQ(cfg_SelectSection("WEAPONS", &cfg), 1);
    ASSERT_EQ(cfg_GetValue("MIX", small, sizeof small, nullptr, &cfg), 1);
    EXPECT_STREQ(small, "1,") << "cut to the buffer, trailing blanks removed";

    ASSERT_EQ(cfg_SelectSection("WEAPONS", &cfg), 1);
    float f = 0;
    EXPECT_EQ(cfg_GetItem("mix", buf, sizeof buf, &f, CFG_REAL, 2, &cfg), 1);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_STREQ(buf, "2.500000");
    int32_t i = -1;
    // cfg_GetItem above made MIX the current key. This call reads further items of that key
    // without searching, so neither an item past the third nor another key's name is accepted.
    EXPECT_EQ(cfg_GetItemCurrent("MIX", buf, sizeof buf, &i, CFG_INTEGER, 3, &cfg), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(i, 0) << "text items leave the value 0";
    EXPECT_EQ(cfg_GetItemCurrent("MIX", buf, sizeof buf, &i, CFG_INTEGER, 4, &cfg), 0);
    EXPECT_EQ(cfg_GetItemCurrent("COUNT", buf, sizeof buf, &i, CFG_INTEGER, 1, &cfg), 0) << "not the current key";
}

TEST_F(Cfg, DuplicateKeysComeBackInOrderAndAFailedSearchExhaustsTheSection)
{
    // Each search starts behind the key found last: the first A gives 1, the second passes B and
    // gives 3, and the third runs over C to the end. C is then out of reach although it exists.
    ASSERT_TRUE(Open("[S]\r\nA = 1\r\nB = 2\r\nA = 3\r\nC = 4\r\n"));
    ASSERT_EQ(cfg_SelectSection("S", &cfg), 1);
    EXPECT_EQ(Item("A", 1), "1");
    EXPECT_EQ(Item("A", 1), "3");
    EXPECT_EQ(Item("A", 1), "<0>");
    EXPECT_EQ(Item("C", 1), "<0>") << "exhausted until selected again";
    ASSERT_EQ(cfg_SelectSection("s", &cfg), 1);
    EXPECT_EQ(Item("C", 1), "4");
    ASSERT_EQ(cfg_SelectSection("S", &cfg), 1);
    EXPECT_EQ(Item("B", 2), "<0>") << "item 2 of a one-item key";
    EXPECT_EQ(Item("B", 0), "<0>");
}

TEST_F(Cfg, AKeyWithoutItemsEndsTheSearchesThatPassIt)
{
    // HOLE has separators but no item. A search for B stops there, while a search for HOLE itself
    // succeeds with an empty text and the value 0.
    ASSERT_TRUE(Open("[S]\r\nA = 1\r\nHOLE = , ,\r\nB = 2\r\n"));
    ASSERT_EQ(cfg_SelectSection("S", &cfg), 1);
    EXPECT_EQ(Item("B", 1), "<0>");
    ASSERT_EQ(cfg_SelectSection("S", &cfg), 1);
    char buf[8] = "x";
    int32_t v = 5;
    EXPECT_EQ(cfg_GetValue("HOLE", buf, sizeof buf, &v, &cfg), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Item("B", 1), "2") << "found after the hole once the search starts past it";
}

TEST_F(Cfg, LabelsAndLines)
{
    // Only [Weapons], as W, and [OPEN_1 give labels. File labels count in capitals only, whereas
    // the names given to cfg_SelectSection may be in either case.
    ASSERT_TRUE(Open("[Weapons]\r\nK = 1\r\n[weapons]\r\nL = 2\r\n [AMMO]\r\nM = 3\r\n[OPEN_1\r\n\t  IND\t= 7 8\r\n"));
    EXPECT_EQ(cfg.sectionCount, 2u) << "[weapons] and an indented label are no labels";
    EXPECT_EQ(cfg_SelectSection("weapons", &cfg), 0);
    ASSERT_EQ(cfg_SelectSection("w", &cfg), 1) << "[Weapons] defines the label W";
    EXPECT_EQ(Item("K", 1), "1");
    // L stands below [weapons], which defines no label but still closes section W.
    EXPECT_EQ(Item("L", 1), "<0>") << "the next \"[\" line ends the section";
    ASSERT_EQ(cfg_SelectSection("open_1", &cfg), 1) << "no closing bracket needed";
    EXPECT_EQ(Item("IND", 2), "8") << "blanks and tabs around the key are removed";
    EXPECT_EQ(cfg_SelectSection("AMMO", &cfg), 0);
    EXPECT_EQ(cfg.current, nullptr);
    EXPECT_EQ(Item("K", 1), "<0>") << "no current section after a failed select";
}

TEST_F(Cfg, LfOnlyFilesAreOneLine)
{
    ASSERT_TRUE(Open("[TOP]\nA = 1\nB = 2\n"));
    // Lines end at CR LF, so the whole text falls into the label's line and no key is left for the
    // section.
    EXPECT_EQ(cfg.lineCount, 1);
    ASSERT_EQ(cfg_SelectSection("TOP", &cfg), 1);
    EXPECT_EQ(cfg.sections[0].keyCount, 0);
    EXPECT_EQ(Item("A", 1), "<0>");
}

TEST_F(Cfg, EmptyMissingAndCompiledFilesAreNotOpened)
{
    EXPECT_FALSE(Open(""));
    EXPECT_EQ(cfg.text, nullptr);
    EXPECT_FALSE(Open("CBIN\x01\x02\x03\x04"));
    // The record stays usable after failed opens: selecting finds nothing and closing still
    // returns 1.
    EXPECT_EQ(cfg_Open((dir + "/none.cfg").c_str(), &cfg), 0);
    EXPECT_EQ(cfg_SelectSection("X", &cfg), 0);
    EXPECT_EQ(cfg_Close(nullptr), 0);
    EXPECT_EQ(cfg_Close(&cfg), 1);
}

TEST_F(Cfg, NamesAndValuesOfAnyLengthNeverOverrun)
{
    std::string longKey(1000, 'K');
    std::string longValue(5000, 'v');
    std::string manyReals;
    for (int i = 0; i < 30; i++)
        manyReals += "1.,";
    // The 30 reals take only 90 characters in the file but 30 x 8 + 29 x 2 = 298 once joined, so
    // it is the joined text that meets the limit of 255, well inside the 1024 bytes of buf.
    std::string text = "[" + std::string(400, 'L') + "]\r\nA = 1\r\n[DATA]\r\n" + longKey + " = " + longValue +
                       "\r\nNUMS = " + std::string(300, '9') + "\r\nREALS = " + manyReals + "\r\n";
    ASSERT_TRUE(Open(text));
    ASSERT_EQ(cfg.sectionCount, 2u);
    EXPECT_EQ(strlen(cfg.sections[0].name), 255u) << "labels are cut to 255 characters";
    // 127 characters are compared with the 255 stored, so a label this long cannot be selected
    // even by its own name.
    EXPECT_EQ(cfg_SelectSection(std::string(400, 'L').c_str(), &cfg), 0) << "select names are cut to 127";
    ASSERT_EQ(cfg_SelectSection("data", &cfg), 1);
    char buf[1024];
    ASSERT_EQ(cfg_GetItem(longKey.substr(0, 255).c_str(), buf, sizeof buf, nullptr, 0, 1, &cfg), 1);
    EXPECT_EQ(std::string(buf), std::string(254, 'v')) << "keys and values (blank after = included) are cut to 255 characters";
    int32_t v = 0;
    ASSERT_EQ(cfg_GetItem("NUMS", buf, sizeof buf, &v, 0, 1, &cfg), 1);
    EXPECT_EQ(v, INT32_MAX) << "out-of-range integers are clamped";
    ASSERT_EQ(cfg_GetValue("REALS", buf, sizeof buf, &v, &cfg), 1);
    EXPECT_EQ(strlen(buf), 255u) << "the joined text is cut to 255 characters";
    EXPECT_EQ(v, 1);
}

TEST_F(Cfg, DefaultRecordEntryPoints)
{
    ASSERT_TRUE(test_WriteFile(dir + "/default.cfg", "[CREDITS]\r\nLINE = Hello, World\r\n"));
    ASSERT_EQ(cfg_OpenDefault((dir + "/default.cfg").c_str()), 1);
    char buf[32];
    int32_t v = 9;
    EXPECT_EQ(cfg_GetValueInSection("credits", "line", buf, sizeof buf, &v), 1);
    EXPECT_STREQ(buf, "Hello, World");
    EXPECT_EQ(v, 0);
    // The calls that name a section select it themselves, which is why LINE is found again here;
    // the calls below without a section name rely on cfg_SelectSectionDefault.
    EXPECT_EQ(cfg_GetItemInSectionDefault("CREDITS", "LINE", buf, sizeof buf, nullptr, 0, 2), 1);
    EXPECT_STREQ(buf, "World");
    EXPECT_EQ(cfg_SelectSectionDefault("CREDITS"), 1);
    EXPECT_EQ(cfg_GetItemDefault("LINE", buf, sizeof buf, nullptr, 0, 1), 1);
    EXPECT_EQ(cfg_GetItemCurrentDefault("LINE", buf, sizeof buf, nullptr, 0, 2), 1);
    EXPECT_STREQ(buf, "World");
    EXPECT_EQ(cfg_GetValueInSection("NOPE", "LINE", buf, sizeof buf, &v), 0);
    EXPECT_EQ(cfg_CloseDefault(), 1);
    EXPECT_EQ(cfg_DefaultRecord()->text, nullptr);
}

}  // namespace
