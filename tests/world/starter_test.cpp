// The starter mission that the data build compiles with missiontool: the
// game's reader places the starter items where the source puts them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mission/event.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "weapons/ammodef.h"
#include "world/area.h"
#include "world/bms.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const std::string kBuildDir = std::string(KVQ_TOOLS_DIR) + "/..";

class StarterMission : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("starter");
        // The plain source of "items.def" with the CR LF line ends the data
        // build gives it reads the same as the keyed file.
        std::string text, plain = test_ReadFile(std::string(KVQ_DATA_DIR) + "/defs/items.txt");
        for (char c : plain) {
            if (c == '\n') text += '\r';
            text += c;
        }
        ASSERT_TRUE(test_WriteFile(dir + "/items.def", text));
        item_LoadDefs((dir + "/items.def").c_str(), 0);
        item_BindAll();
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    }
    void TearDown() override
    {
        world_Clear();
        event_Clear();
        dcb_FreePools();
        item_FreeDefs();
    }
    std::string dir;
};

TEST_F(StarterMission, PlacesTheStarterItems)
{
    std::string bms = test_ReadFile(kBuildDir + "/starter.bms");
    ASSERT_FALSE(bms.empty()) << "the data build makes starter.bms";
    ASSERT_TRUE(test_WriteFile(dir + "/starter.bms", bms));
    ASSERT_EQ(mission_CheckFile((dir + "/starter.bms").c_str(), 1), 1);
    ASSERT_EQ(world_ReadBms((dir + "/starter.bms").c_str(), 1), 1);
    EXPECT_STREQ(mission_Name(), "Starter Range");
    EXPECT_EQ(MItemCount, 5); // the crate, the ammunition box, the lift, the emplaced gun and the jeep
    // three from the start, the house, the tower, the reeds, the range's three
    // and the five wall slabs of the navigation area
    EXPECT_EQ(DItemCount, 13);
    EXPECT_EQ(MarkerCount, 6); // the start point, two squib markers and the three of path 1
    EXPECT_EQ(OItemCount, 2); // the rifleman and the target dummy
    ASSERT_NE(MItems[0].def, nullptr);
    ASSERT_NE(DItems[1].def, nullptr);
    ASSERT_NE(OItems[0].def, nullptr);
    EXPECT_STREQ(MItems[0].def->name, "SupplyCrate");
    EXPECT_EQ(MItems[0].place.x, 10 * 65536);
    EXPECT_EQ(MItems[0].mission_id, 101);
    EXPECT_EQ(MItems[1].place.yaw, 0u); // heading 90
    EXPECT_STREQ(DItems[1].def->name, "Bunker");
    EXPECT_EQ(DItems[1].place.yaw, 0xC0000000u); // heading 180: (90 - 180) degrees
    EXPECT_EQ(DItems[1].team, 2);
    EXPECT_STREQ(OItems[0].def->name, "Rifleman");
    ASSERT_NE(MItems[3].def, nullptr);
    EXPECT_STREQ(MItems[3].def->name, "EmplacedMG");
    EXPECT_EQ(MItems[3].mission_id, 110);
    ASSERT_NE(MItems[4].def, nullptr);
    EXPECT_STREQ(MItems[4].def->name, "Jeep");
    ASSERT_NE(OItems[0].ai_data, nullptr); // Rifleman has the Aidata attribute
    // The range: the target dummy, the wall, its window and the hedge.
    ASSERT_NE(OItems[1].def, nullptr);
    EXPECT_STREQ(OItems[1].def->name, "TargetDummy");
    EXPECT_EQ(OItems[1].mission_id, 501);
    const char* const range[3] = { "RangeWall", "RangeWindow", "RangeHedge" };
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(DItems[5 + i].def, nullptr);
        EXPECT_STREQ(DItems[5 + i].def->name, range[i]);
        EXPECT_EQ(DItems[5 + i].mission_id, 502 + i);
    }
    // The wall and the hedge have no hit points, so they are indestructible;
    // the window has them, so that it stands and keeps its broken glass.
    EXPECT_EQ(DItems[5].def->hp, 0);
    EXPECT_GT(DItems[6].def->hp, 0);
    EXPECT_EQ(DItems[6].flags & DCB_NOT_ALIVE, 0u);
    EXPECT_EQ(DItems[7].def->hp, 0);
    // The wall the navigation graph routes around, and path 1 round it.
    for (int i = 8; i < 13; i++) {
        ASSERT_NE(DItems[i].def, nullptr);
        EXPECT_STREQ(DItems[i].def->name, "RangeWall");
    }
    EXPECT_EQ(DItems[8].place.x, 35 * 65536);
    EXPECT_EQ(DItems[8].place.z, 50 * 65536);
    const MissionPath* path = mission_Path(1);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->count, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(path->markers[i], 3 + i);
        ASSERT_NE(MarkerItems[3 + i].def, nullptr);
        EXPECT_STREQ(MarkerItems[3 + i].def->name, "PathMarker");
    }
    EXPECT_EQ(MarkerItems[3].place.x, 26 * 65536);
    EXPECT_EQ(MarkerItems[3].place.y, -50 * 65536);
    EXPECT_EQ(world_FindArea(1), 0);
    EXPECT_EQ(EventCount, 1);
    EXPECT_EQ(mission_BoxCount(), 1);
}

// Every soldier whose decisions may ask him to shoot carries rounds to shoot
// (the primary ammunition of his definition, a row of "ammo.def") and a
// model point to fire them from: without them a shot asked for makes no
// round, and the campaign's enemies never hurt the player.
TEST_F(StarterMission, EveryArmedSoldierHasRoundsAndAMuzzle)
{
    std::string text, plain = test_ReadFile(std::string(KVQ_DATA_DIR) + "/defs/ammo.txt");
    for (char c : plain) {
        if (c == '\n') text += '\r';
        text += c;
    }
    ASSERT_TRUE(test_WriteFile(dir + "/ammo.def", text));
    ASSERT_EQ(ammo_LoadDefs((dir + "/ammo.def").c_str(), 0), 0);
    const char* const soldiers[] = { "Rifleman" };
    for (const char* name : soldiers) {
        SCOPED_TRACE(name);
        const ItemDef* def = nullptr;
        for (int32_t i = 0; i < ItemDefCount; i++)
            if (strcmp(ItemDefs[i].name, name) == 0) def = &ItemDefs[i];
        ASSERT_NE(def, nullptr);
        EXPECT_GT(ammo_FindIndex(def->ammo_easyrocket), 0) << "no rounds: \"" << def->ammo_easyrocket << "\"";
        EXPECT_STRNE(def->launchups_rocket, "") << "no muzzle point";
    }
    ammo_FreeDefs();
}

TEST_F(StarterMission, TheToolRefusesABadSource)
{
    const std::string tool = "missiontool";
    const struct
    {
        const char* source;
        int ok;
    } cases[] = {
        { "name \"A\"\nitem 2001 1 2 3 0 id=5\n", 1 },
        { "item 2001 1 2\n", 0 }, // too few fields
        { "item 2001 1 2 3 0 colour=4\n", 0 }, // unknown key
        { "wobble 1\n", 0 },
        { "item 2001 99999 0 0 0\n", 0 }, // past the world's range
        { "events none.txt\n", 0 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test_WriteFile(dir + "/m.txt", c.source));
        int rc = filestest_RunTool(tool + " build " + dir + "/m.txt " + dir + "/m.bms");
        EXPECT_EQ(rc == 0, c.ok == 1) << c.source;
    }
    ASSERT_TRUE(test_WriteFile(dir + "/m.txt", "item 2001 1 2 3 0 id=5\n"));
    ASSERT_EQ(filestest_RunTool(tool + " build " + dir + "/m.txt " + dir + "/m.bms"), 0);
    EXPECT_EQ(filestest_RunTool(tool + " info " + dir + "/m.bms"), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/cut.bms", test_ReadFile(dir + "/m.bms").substr(0, 700)));
    EXPECT_NE(filestest_RunTool(tool + " info " + dir + "/cut.bms"), 0);
}

} // namespace
