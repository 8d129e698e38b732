// The definition block parser: blocks, statements and items as the text
// gives them, and an end to every parse whatever the text holds.
#include "terrain/particles/defparse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text is passed as pointer and length, so an empty string reaches the parser as length 0.
std::vector<DefBlock> Parse(const std::string& text) { return part_DefParseText(text.data(), text.size()); }

TEST(DefParse, BlockStatementsAndItems)
{
    // The words ahead of the first "[" belong to no block, so the whole text gives one. Spaces and
    // tabs around a key are not part of it: "\tcolor1\t=" is found as "color1".
    auto b = Parse("junk before\n[particledef]\n{\nid = smoke;\n\tcolor1\t= 255, 128, 0;\n"
                   "mixed = a, \"b c\", d;\nid = fire;\nbare = 5;\n}\n");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].name, "particledef");
    const DefValueList* id = part_DefFind(&b[0], "id");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->items.size(), 1u);
    EXPECT_EQ(id->items[0].text, "fire"); // the second statement of a key wins
    const DefValueList* c = part_DefFind(&b[0], "color1");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->items.size(), 3u);
    EXPECT_EQ(c->items[0].integer, 255);
    EXPECT_EQ(c->items[1].integer, 128);
    EXPECT_EQ(c->items[2].integer, 0);
    const DefValueList* m = part_DefFind(&b[0], "mixed");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 3u);
    EXPECT_EQ(m->items[0].text, "a");
    // Quotes stay in the item's text and the space between them survives. The leading quote also
    // stops the number reading, hence integer 0 below.
    EXPECT_EQ(m->items[1].text, "\"b c\"");
    EXPECT_EQ(m->items[1].integer, 0);
    EXPECT_EQ(m->items[2].text, "d");
    EXPECT_EQ(part_DefFind(&b[0], "Id"), nullptr); // keys are case-sensitive
}

TEST(DefParse, ItemReadings)
{
    // A number is read from the front of the text as far as it goes: "12abc" gives 12, "abc" gives
    // 0. The integer of "-1.5" is cut towards zero to -1, not rounded down to -2.
    struct Case
    {
        const char* text;
        int32_t integer;
        float real;
    } cases[] = { { "-1.5", -1, -1.5f }, { "+7", 7, 7.0f }, { "12abc", 12, 12.0f }, { "abc", 0, 0.0f },
        { "\"3\"", 0, 0.0f } };
    for (const Case& c : cases) {
        DefItem i = part_DefItemInit(c.text);
        EXPECT_EQ(i.text, c.text);
        EXPECT_EQ(i.integer, c.integer) << c.text;
        EXPECT_FLOAT_EQ(i.real, c.real) << c.text;
    }
}

TEST(DefParse, ValueLosesItsFirstCharacterWithoutASpace)
{
    // The character after "=" is dropped as if it were the usual space, so "=smoke" leaves "moke".
    // Definition text needs that space.
    auto b = Parse("[x]\n{\nid =smoke;\nk;\n}");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(part_DefFind(&b[0], "id")->items[0].text, "moke");
    const DefValueList* k = part_DefFind(&b[0], "k");
    ASSERT_NE(k, nullptr); // a statement without "=" is a key and no items
    EXPECT_TRUE(k->items.empty());
}

TEST(DefParse, UnclosedElementsStopAtTheEnd)
{
    struct Case
    {
        const char* text;
        size_t blocks;
        // Entries of the first block only: in the last row the second block holds an id, yet the
        // count is 0 for the empty [a].
        size_t entries;
    } cases[] = {
        { "[a]\n{\nid = x;\nflags = y", 1, 2 }, // the body never closes
        { "[a]\n{\nid = x", 1, 1 }, // nor does the statement
        { "[a]\n", 1, 0 }, // no body at all
        { "[", 1, 0 }, // "[" as the last character still gives a block
        { "[never closed name", 1, 0 },
        { "no block here", 0, 0 },
        { "", 0, 0 },
        { "[a]\n{\n}\n[b]\n{ id = 1;\n}\n", 2, 0 },
    };
    for (const Case& c : cases) {
        auto b = Parse(c.text);
        ASSERT_EQ(b.size(), c.blocks) << c.text;
        // Rows that expect no block have no b[0] to look at.
        if (c.blocks) EXPECT_EQ(b[0].entries.size(), c.entries) << c.text;
    }
}

TEST(DefParse, OverlongNamesKeysAndItemsAreCut)
{
    // Each length must stay above its limit. Were PART_DEF_NAME_MAX raised past 3000, the name
    // would come back whole and miss the expected size.
    std::string name(3000, 'n');
    std::string key(2000, 'k');
    std::string item(2000, 'i');
    auto b = Parse("[" + name + "]\n{\n" + key + " = " + item + ";\n}\n");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].name.size(), (size_t)PART_DEF_NAME_MAX);
    // One entry also shows that the cut-off rest of the key is not taken for another statement.
    ASSERT_EQ(b[0].entries.size(), 1u);
    EXPECT_EQ(b[0].entries.begin()->first.size(), (size_t)PART_DEF_KEY_MAX);
    EXPECT_EQ(b[0].entries.begin()->second.items[0].text.size(), (size_t)PART_DEF_ITEM_MAX);
}

} // namespace
