// The start-up reader of item definitions and hit points, on plain files
// (key 0): the records and fields it keeps, and malformed lines that must
// neither crash it nor write outside its records.
#include "world/itemdef.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

class ItemDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("items");
        plat_TestClearMessageBoxes();
    }
    void TearDown() override { item_FreeDefs(); }

    void Load(const std::string& items, const std::string& hp = "")
    {
        ASSERT_TRUE(test_WriteFile(dir + "/items.def", items));
        item_LoadDefs((dir + "/items.def").c_str(), 0);
        if (!hp.empty()) {
            ASSERT_TRUE(test_WriteFile(dir + "/hp.csv", hp));
            item_LoadHpArmour((dir + "/hp.csv").c_str(), 0);
        }
    }
    std::string dir;
};

TEST_F(ItemDefTest, FieldsOfARecord)
{
    Load("id 5\r\n"
         "begin AVeryLongNameThatGoesOnAndOnForever\r\n"
         "id 105305\r\nsid ABCDEFGHIJ\r\ntype building\r\narmor 4 5 6\r\nattrib: Good Door NoDie\r\n"
         "ai_function bldg\r\nrender_function bldgx\r\ninput_function troop\r\nhp 300\r\n"
         "end\r\n",
        "0,1,2,3,4\r\n1005305,900,8,7,55\r\n1009999,1,1,1,1\r\n");
    ASSERT_EQ(ItemDefCount, 1);
    const ItemDef& d = ItemDefs[0];
    EXPECT_STREQ(d.name, "AVeryLongNameThatGoesOnAndOnFo"); // cut to 30
    EXPECT_EQ(d.id, 5305);
    EXPECT_STREQ(d.sid, "ABCDEFG");
    EXPECT_EQ(d.kind, ITEM_BUILDING);
    EXPECT_EQ(d.attrib, 0x80u | 0x40000000u);
    EXPECT_STREQ(d.ai_function, "bldg");
    EXPECT_EQ(std::string(d.render_function, 4), "bldg");
    EXPECT_EQ(d.hp, 900); // the hit-point table wins
    EXPECT_EQ(d.armor[1], 8);
    EXPECT_EQ(d.armor[0], 7);
    EXPECT_EQ(d.score, 55);
    EXPECT_EQ(item_IndexById(5305), 0);
    EXPECT_EQ(item_IndexById(1), 0);
    EXPECT_EQ(item_IndexByName("avErylongnamethatgoesonandonfo"), 0);
    EXPECT_EQ(item_IndexByName("nothing"), -1);
}

TEST_F(ItemDefTest, AnUnknownKeyInsideARecordStopsTheReading)
{
    Load("begin One\r\nid 100001\r\nend\r\nbegin Two\r\nwobble 1\r\nend\r\nbegin Three\r\nend\r\n");
    EXPECT_EQ(ItemDefCount, 2);
    EXPECT_STREQ(ItemDefs[1].name, "Two");
}

TEST_F(ItemDefTest, MalformedValuesAreHarmless)
{
    Load("begin\r\nid -2147483648\r\narmor\r\nattrib:\r\ntype\r\nsid\r\nend\r\n"
         "begin Big\r\nid 2147483647\r\nend\r\n",
        "-2147483648\r\n2147483647,1\r\n1,2,3,4,5,6,7,8\r\n");
    ASSERT_EQ(ItemDefCount, 2);
    EXPECT_STREQ(ItemDefs[0].name, "");
    EXPECT_EQ(ItemDefs[0].armor[0], 0);
}

TEST_F(ItemDefTest, TheArrayGrowsPastItsFirstAllocation)
{
    std::string text;
    for (int i = 0; i < ITEM_DEFS_INITIAL + 60; i++)
        text += "begin Item" + std::to_string(i) + "\r\nid " + std::to_string(100000 + i) + "\r\nend\r\n";
    Load(text);
    ASSERT_EQ(ItemDefCount, ITEM_DEFS_INITIAL + 60);
    EXPECT_GT(ItemDefAllocated, ItemDefCount);
    EXPECT_STREQ(ItemDefs[ITEM_DEFS_INITIAL + 59].name, "Item1059");
    EXPECT_EQ(item_IndexById(1059), ITEM_DEFS_INITIAL + 59);
}

} // namespace
