// "nlist.kda": the layout keys with their defaults, the TEXT lines in order
// with their two items cut to their fields, the cap on lines, and the
// writer's text pinned byte for byte.
#include "frontend/nlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Writes small "nlist.kda" files, reads them with nlist_Read and collects the lines it reports.
// Keep is the reader's callback: it copies the line into the vector passed as user and returns 1,
// with which the reading goes on. The fixture's Read overwrites the file, empties the vector and
// hands back the reader's result, leaving the layout in env and the lines in lines. The writer is
// tested the other way round: nlist_Format fills a ByteBuffer and its text goes back through Read.
int32_t Keep(const NlistLine* line, void* user)
{
    ((std::vector<NlistLine>*)user)->push_back(*line);
    return 1;
}

class NlistTest : public ::testing::Test
{
protected:
    std::string dir;
    NlistEnv env {};
    std::vector<NlistLine> lines;
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("nlist");
    }
    // Only the lines are emptied between reads; env keeps what the last read left, which the tests
    // of the defaults depend on.
    int32_t Read(const std::string& text)
    {
        const std::string path = dir + "/nlist.kda";
        EXPECT_TRUE(test_WriteFile(path, text));
        lines.clear();
        return nlist_Read(path.c_str(), &env, Keep, &lines);
    }
};

TEST_F(NlistTest, LayoutKeysInAnyOrderAndTheDefaultsOfMissingOnes)
{
    struct Case
    {
        const char* env;
        float rate;
        int32_t centerX, topY, bottomY, space;
    };
    const Case cases[] = {
        // Defaults: 1.0, 400, 100, 600, 0.
        { "", 1.0f, 400, 100, 600, 0 },
        { "[ENV]\r\nVERTICAL_SPACE = 30\r\nSCROLL_RATE = 2.5\r\nCENTER_X = 320\r\n", 2.5f, 320, 100, 600,
            30 },
        { "[ENV]\r\nBOTTOM_Y = 540\r\nTOP_Y = 60\r\n", 1.0f, 400, 60, 540, 0 },
        // A whole number is a rate too; a real for an integer key truncates.
        { "[ENV]\r\nSCROLL_RATE = 3\r\nCENTER_X = 250.9\r\n", 3.0f, 250, 100, 600, 0 },
        // Not a number, or past a float: the default stays.
        { "[ENV]\r\nSCROLL_RATE = nan\r\nTOP_Y = top\r\n", 1.0f, 400, 100, 600, 0 },
        { "[ENV]\r\nSCROLL_RATE = 1000000000000000000000000000000000000000000.0\r\n", 1.0f, 400, 100, 600, 0 },
    };
    // The cases share one env. The third expects a rate of 1.0 right after the second left 2.5, so
    // it passes only if the reader sets the defaults anew before it takes the keys.
    for (const Case& c : cases) {
        ASSERT_EQ(Read(std::string(c.env) + "[TEXT]\r\nTEXT = a, F\r\n"), 1) << c.env;
        EXPECT_FLOAT_EQ(env.scrollRate, c.rate) << c.env;
        EXPECT_EQ(env.centerX, c.centerX) << c.env;
        EXPECT_EQ(env.topY, c.topY) << c.env;
        EXPECT_EQ(env.bottomY, c.bottomY) << c.env;
        EXPECT_EQ(env.verticalSpace, c.space) << c.env;
    }
}

TEST_F(NlistTest, TextLinesComeInFileOrderWithTheirFont)
{
    ASSERT_EQ(Read("[TEXT]\r\n"
                   "TEXT = Korax_Corps, Title\r\n"
                   "OTHER = not_a_line, X\r\n"
                   "TEXT = <cr>\r\n"
                   "TEXT = ~wLogo\r\n"
                   "TEXT = 2003, Names\r\n"
                   "TEXT = Smith@_J., Names, extra\r\n"),
        1);
    // Six keys stand in the section and five are named TEXT; OTHER is skipped without ending the
    // read.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_STREQ(lines[0].text, "Korax_Corps");
    EXPECT_STREQ(lines[0].font, "Title");
    EXPECT_STREQ(lines[1].text, "<cr>");
    // A line without a second item gets an empty font, not the font of the line before.
    EXPECT_STREQ(lines[1].font, "");
    EXPECT_EQ(nlist_IsEmptyLine(&lines[1]), 1) << "the marker in any letter case";
    EXPECT_STREQ(lines[2].text, "~wLogo");
    // An item made of digits still arrives as text.
    EXPECT_STREQ(lines[3].text, "2003");
    EXPECT_STREQ(lines[4].text, "Smith@_J.");
    // The third item, "extra", is ignored and does not run into the font.
    EXPECT_STREQ(lines[4].font, "Names");
    EXPECT_EQ(nlist_IsEmptyLine(&lines[0]), 0);
}

TEST_F(NlistTest, LongItemsAreCutToTheirFieldsAndLinesPastTheCapDropped)
{
    const std::string text(200, 'T'), font(50, 'F');
    ASSERT_EQ(Read("[TEXT]\r\nTEXT = " + text + ", " + font + "\r\n"), 1);
    ASSERT_EQ(lines.size(), 1u);
    // The cut leaves room for the terminator: 127 of 200 characters for the text, 31 of 50 for the
    // font.
    EXPECT_EQ(std::string(lines[0].text), std::string(127, 'T'));
    EXPECT_EQ(std::string(lines[0].font), std::string(31, 'F'));

    std::string many = "[TEXT]\r\n";
    // Five lines too many. The read still succeeds, and the numbered texts show that the first
    // lines are kept and the last ones dropped.
    for (int i = 0; i < NLIST_MAX_LINES + 5; i++)
        many += "TEXT = L" + std::to_string(i) + ", F\r\n";
    ASSERT_EQ(Read(many), 1);
    ASSERT_EQ(lines.size(), (size_t)NLIST_MAX_LINES);
    EXPECT_STREQ(lines.back().text, ("L" + std::to_string(NLIST_MAX_LINES - 1)).c_str());
}

TEST_F(NlistTest, AMissingFileChangesNothing)
{
    // 77 is not the default of 400, so a failed read that reset the layout would show. nlist_Read
    // is called directly because the fixture's Read would create a file first.
    env.centerX = 77;
    EXPECT_EQ(nlist_Read((dir + "/none.kda").c_str(), &env, Keep, &lines), 0);
    EXPECT_EQ(env.centerX, 77);
    EXPECT_TRUE(lines.empty());
}

TEST_F(NlistTest, TheWriterWritesTheKeysAndLinesTheReaderTakesBack)
{
    NlistEnv e;
    // The two values changed after this differ from the defaults; the other three keys must come
    // out as 400, 100 and 600.
    nlist_Defaults(&e);
    e.scrollRate = 1.5f;
    e.verticalSpace = 30;
    NlistLine l[3] = {};
    snprintf(l[0].text, sizeof l[0].text, "Korax_Corps");
    snprintf(l[0].font, sizeof l[0].font, "Title");
    snprintf(l[1].text, sizeof l[1].text, "<CR>");
    snprintf(l[2].text, sizeof l[2].text, "~wLogo");
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 256, "nlist test");
    ASSERT_EQ(nlist_Format(&e, l, 3, &b), 0);
    // The length comes from the buffer, so a terminator or stray byte counted in its size would
    // break the comparison.
    const std::string written((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    // The rate is written with six decimals, and a line without a font gets no comma.
    EXPECT_EQ(written,
        "[ENV]\r\nSCROLL_RATE = 1.500000\r\nCENTER_X = 400\r\nTOP_Y = 100\r\nBOTTOM_Y = 600\r\n"
        "VERTICAL_SPACE = 30\r\n[TEXT]\r\nTEXT = Korax_Corps, Title\r\nTEXT = <CR>\r\nTEXT = ~wLogo\r\n");
    ASSERT_EQ(Read(written), 1);
    EXPECT_FLOAT_EQ(env.scrollRate, 1.5f);
    EXPECT_EQ(env.verticalSpace, 30);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0].font, "Title");
    EXPECT_STREQ(lines[2].text, "~wLogo");

    // Texts the reader would split or lose are refused, and nothing is left.
    const char* bad[] = { "two words", "a,b", "semi;colon", "" };
    for (const char* t : bad) {
        NlistLine one = {};
        snprintf(one.text, sizeof one.text, "%s", t);
        // The buffer still holds the good text when the first bad line is tried, so a size of 0
        // shows that a refusal also discards earlier output.
        EXPECT_EQ(nlist_Format(&e, &one, 1, &b), -1) << t;
        EXPECT_EQ(bytebuf_GetSize(&b), 0) << t;
    }
    // The text is valid here, so the refusal comes from the space in the font.
    NlistLine badFont = {};
    snprintf(badFont.text, sizeof badFont.text, "ok");
    snprintf(badFont.font, sizeof badFont.font, "Two Words");
    EXPECT_EQ(nlist_Format(&e, &badFont, 1, &b), -1);
    bytebuf_Release(&b);
}

} // namespace
