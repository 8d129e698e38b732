// The multiplayer missions of each game type that the data build compiles
// with missiontool: their headers name the game types that list them on the
// host screen, the game's reader places them, and the spawn counter finds
// each game type's markers.
#include <gtest/gtest.h>

#include <string>

#include "mission/event.h"
#include "mp/spawn.h"
#include "support/devfixture.h"
#include "support/testfs.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const std::string kBuildDir = std::string(KVQ_TOOLS_DIR) + "/..";

int32_t CountIds(const Dcb* pool, int32_t used, int32_t id, int32_t team)
{
    int32_t n = 0;
    for (int32_t i = 0; i < used; i++)
        if (pool[i].type_index && pool[i].def && pool[i].def->id == id && pool[i].team == team) n++;
    return n;
}

// A clean world with the game's own item definitions.
class GameMissions : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(devtest_Start(), 0); }
    void TearDown() override
    {
        world_Clear();
        event_Clear();
        devtest_End();
    }
};

TEST_F(GameMissions, EachGameTypeHasItsMarkersFlagsAndTargets)
{
    struct Case
    {
        const char* file;
        const char* name;
        int32_t dm, team[4]; // markers 6095, 6096..6099
        int32_t again[4]; // second markers of teams 1 to 4 (6003, 6004, 6090, 6091): where they respawn
        int32_t hills, flags91, flags93, side1Targets, jeeps, startPoints;
        // The header's game-type bits (byte 136): deathmatch 0x2000000, team
        // deathmatch 0x20000000, king of the hill 0x4000000, capture the flag
        // 0x10000000, search and destroy 0x80000000.
        uint32_t gameTypes;
    };
    const Case cases[] = {
        { "mp_dm", "Ring", 6, { 0, 0, 0, 0 }, {}, 0, 0, 0, 0, 1, 1, 0x2000000u },
        { "mp_tdm", "Four Corners", 0, { 3, 3, 2, 2 }, { 2, 2, 2, 2 }, 0, 0, 0, 0, 1, 1, 0x20000000u },
        { "mp_koth", "Hilltop", 4, { 0, 0, 0, 0 }, {}, 1, 0, 0, 0, 0, 0, 0x4000000u },
        { "mp_ctf", "Two Flags", 0, { 2, 2, 0, 0 }, { 2, 2 }, 0, 1, 1, 0, 0, 0, 0x10000000u },
        { "mp_sd", "Supply Run", 0, { 2, 3, 0, 0 }, { 2, 2 }, 0, 0, 0, 2, 0, 0, 0x80000000u },
        { "mp_outpost", "Outpost", 4, { 4, 4, 0, 0 }, { 2, 2 }, 0, 1, 1, 0, 1, 0,
            0x2000000u | 0x20000000u | 0x10000000u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        world_Clear();
        event_Clear();
        const std::string bms = test_ReadFile(kBuildDir + "/" + c.file + ".bms");
        ASSERT_GE(bms.size(), (size_t)BMS_HEADER_BYTES) << "the data build makes the mission";
        MissionHeader h = {};
        ASSERT_EQ(mission_ParseHeader((const uint8_t*)bms.data(), &h), 0);
        EXPECT_EQ(h.flags, c.gameTypes);
        const std::string path = std::string(c.file) + ".bms";
        ASSERT_TRUE(test_WriteFile(path, bms));
        ASSERT_EQ(mission_CheckFile(path.c_str(), 1), 1);
        ASSERT_EQ(world_ReadBms(path.c_str(), 1), 1);
        EXPECT_STREQ(mission_Name(), c.name);
        server_CountSpawnMarkers();
        EXPECT_EQ(spawn_MarkerCount(6095), c.dm);
        for (int32_t t = 0; t < 4; t++)
            EXPECT_EQ(spawn_MarkerCount(6096 + t), c.team[t]) << "team " << t + 1;
        // Every team marker carries its own team.
        for (int32_t t = 0; t < 4; t++)
            EXPECT_EQ(CountIds(MarkerItems, MarkerCount, 6096 + t, t + 1), c.team[t]);
        const int32_t second[4] = { 6003, 6004, 6090, 6091 };
        for (int32_t t = 0; t < 4; t++) {
            EXPECT_EQ(spawn_MarkerCount(second[t]), c.again[t]) << "team " << t + 1;
            EXPECT_EQ(CountIds(MarkerItems, MarkerCount, second[t], t + 1), c.again[t]);
        }
        EXPECT_EQ(CountIds(MarkerItems, MarkerCount, 6006, 0), c.hills);
        EXPECT_EQ(CountIds(MItems, MItemCount, 4091, 1), c.flags91);
        EXPECT_EQ(CountIds(MItems, MItemCount, 4093, 2), c.flags93);
        int32_t targets = 0;
        for (int32_t i = 0; i < MItemCount; i++)
            if (MItems[i].def && (MItems[i].def->attrib & ITEMA_GOAL) && MItems[i].team == 1) targets++;
        EXPECT_EQ(targets, c.side1Targets);
        EXPECT_EQ(CountIds(MItems, MItemCount, 2030, 0) + CountIds(MItems, MItemCount, 2030, 1), c.jeeps);
        int32_t starts = 0;
        for (int32_t i = 0; i < MarkerCount; i++)
            if (MarkerItems[i].def && (MarkerItems[i].def->attrib & ITEMA_SPAWN_POINT)) starts++;
        EXPECT_EQ(starts, c.startPoints);
    }
}

// The ids the spawn and hill rules look for are markers of the game's own
// items, never a weapon or device: 6001-6004 second spawn markers, 6006 the
// hill, 6090-6099 the other spawn markers.
TEST_F(GameMissions, TheRulesMarkerIdsAreMarkerItems)
{
    const int32_t ids[] = { 6001, 6002, 6003, 6004, 6006, 6090, 6091, 6094, 6095, 6096, 6097, 6098, 6099 };
    for (int32_t id : ids) {
        const int32_t i = item_FindById(id);
        if (i < 0) continue;
        EXPECT_EQ(ItemDefs[i].kind, ITEM_MARKER) << id;
    }
    EXPECT_GE(item_FindById(6006), 0) << "the hill";
}

} // namespace
