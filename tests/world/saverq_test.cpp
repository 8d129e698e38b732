// Save requests: the slot a quick save takes, refusals, the alternating
// message colour, message texts that are never formats, and the saved-game
// reader pinned with hand-written bytes.
#include "world/saverq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "world/dcb.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

class SaveRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        OItems[0].type_index = 1;
        OItemCount = 1;
        LocalPlayer.object = &OItems[0];
        NetGame = 0;
        str_Copy(MissionFileName, sizeof MissionFileName, "starter.bms");
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        world_Clear();
        dcb_FreePools();
    }
};

TEST_F(SaveRequest, AQuickSaveTakesTheNextSlot)
{
    SavesAllowed = 3;
    SavesLeft = 3;
    ASSERT_EQ(save_RequestSave(-1, "one"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("0starter1.bmx"));
    EXPECT_EQ(SavesLeft, 2);
    SavesLeft = 1;
    const uint32_t colour = save_MessageColour();
    ASSERT_EQ(save_RequestSave(-1, "three"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("0starter3.bmx"));
    EXPECT_EQ(save_MessageColour(), colour ^ 0x3F3F3Fu) << "consecutive messages alternate colour";
    // No saves left: refused with two messages.
    EXPECT_EQ(save_RequestSave(-1, "none"), 0);
    EXPECT_EQ(save_MessageColour(), colour ^ 0x3F3F3Fu);
}

TEST_F(SaveRequest, ASaveKeepsTheGameTimeAndALoadCarriesItOn)
{
    // A minute of world updates after the mission's start (its clock at 0),
    // the tick count not starting at 0.
    filestest_Setup(); // the load reads through the file manager
    SavesAllowed = SavesLeft = 3;
    WorldTick.tickCount = 5000;
    save_SetGameTime(0);
    WorldTick.tickCount += 3720;
    ASSERT_EQ(save_RequestSave(1, "a minute in"), 1);
    FILE* f = fopen("0starter1.bmx", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(4096);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    SaveFileView v;
    ASSERT_EQ(savefile_Parse(bytes.data(), bytes.size(), &v), 0);
    EXPECT_EQ(v.gameTime, 3720u);
    // The mission starts again and loads it: the clock goes on from there.
    WorldTick.tickCount = 90000;
    save_SetGameTime(0);
    save_RequestLoadFile("0starter1.bmx");
    ASSERT_EQ(save_LoadPending(), 1);
    WorldTick.tickCount += 62;
    EXPECT_EQ(save_GameTime(), 3720u + 62u);
}

TEST_F(SaveRequest, RefusedInNetworkGamesAndForADeadBody)
{
    SavesAllowed = SavesLeft = 3;
    const uint32_t colour = save_MessageColour();
    OItems[0].flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(save_RequestSave(5, "dead"), 0);
    OItems[0].flags = 0;
    NetGame = 1;
    EXPECT_EQ(save_RequestSave(5, "net"), 0);
    NetGame = 0;
    EXPECT_EQ(save_MessageColour(), colour) << "refusals show nothing";
    EXPECT_FALSE(std::filesystem::exists("0starter5.bmx"));
}

TEST(SaveText, MessageTextsAreNeverFormats)
{
    struct Case
    {
        const char* text;
        int32_t n;
        const char* want;
    } cases[] = {
        { "Saves left: %d", 2, "Saves left: 2" },
        { "%i of them", -4, "-4 of them" },
        { "100%% and %d", 7, "100% and 7" },
        { "%s%n%x %d %d", 3, "%s%n%x 3 %d" },
        { "no number", 1, "no number" },
        { "ends with %", 1, "ends with %" },
    };
    char out[64];
    for (const Case& c : cases) {
        save_FormatCount(out, sizeof out, c.text, c.n);
        EXPECT_STREQ(out, c.want) << c.text;
    }
    save_FormatCount(out, 6, "Saves left: %d", 2);
    EXPECT_STREQ(out, "Saves");
    save_FormatCount(out, sizeof out, nullptr, 2);
    EXPECT_STREQ(out, "");
}

TEST(SaveFile, SlotNames)
{
    char name[64];
    save_SlotFileName("starter.bms", 3, name, sizeof name);
    EXPECT_STREQ(name, "0starter3.bmx");
    save_SlotFileName("rescue", 0, name, sizeof name);
    EXPECT_STREQ(name, "0rescue0.bmx");
}

// A header for a file of `count` records, with the mission "m.bms"; version
// 2 holds the game time 230,000 (1:01:49).
std::vector<uint8_t> Header(uint8_t count, uint8_t version = 2)
{
    std::vector<uint8_t> h(version == 1 ? 108 : 112, 0);
    memcpy(h.data(), "KVQS", 4);
    h[4] = version;
    h[6] = count;
    memcpy(h.data() + 8, "m.bms", 5);
    memcpy(h.data() + 40, "desc", 4);
    h[104] = 2; // saves left
    h[105] = 3; // allowed
    if (version != 1) {
        const uint8_t time[4] = { 0x70, 0x82, 0x03, 0x00 }; // 230,000
        memcpy(h.data() + 108, time, 4);
    }
    return h;
}

TEST(SaveFile, ReadsHandWrittenRecordsAndRefusesBadOnes)
{
    std::vector<uint8_t> f = Header(1);
    const uint8_t rec[46] = {
        0x01, 0x01, // index 257
        0x02, 0x00, 0x00, 0x00, // type 2
        0x00, 0x00, 0x01, 0x00, // x 1.0
        0x00, 0x80, 0xFF, 0xFF, // y -0.5
        0x00, 0x00, 0x30, 0x00, // z 48.0
        0x00, 0x00, 0x00, 0x40, // yaw 90 degrees
        0, 0, 0, 0, 0, 0, 0, 0, // pitch, roll
        0x4D, 0x00, // hit points 77
        0x04, 0x00, 0x00, 0x00, // flags: not alive
        0x02, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x0D, // links: 2 and 3552
    };
    f.insert(f.end(), rec, rec + 46);
    SaveFileView v;
    ASSERT_EQ(savefile_Parse(f.data(), f.size(), &v), 0);
    EXPECT_STREQ(v.mission, "m.bms");
    EXPECT_STREQ(v.description, "desc");
    EXPECT_EQ(v.savesLeft, 2);
    EXPECT_EQ(v.savesAllowed, 3);
    EXPECT_EQ(v.gameTime, 230000u);
    SaveRecord r;
    ASSERT_EQ(savefile_Record(&v, 0, &r), 0);
    EXPECT_EQ(r.index, 257);
    EXPECT_EQ(r.type_index, 2);
    EXPECT_EQ(r.x, 65536);
    EXPECT_EQ(r.y, -32768);
    EXPECT_EQ(r.z, 48 * 65536);
    EXPECT_EQ(r.yaw, 0x40000000u);
    EXPECT_EQ(r.hit_points, 77);
    EXPECT_EQ(r.flags, 4u);
    EXPECT_EQ(r.links[0], 2);
    EXPECT_EQ(r.links[4], 3552);
    EXPECT_EQ(savefile_Record(&v, 1, &r), -1);

    std::vector<uint8_t> bad = f;
    bad[36 + 112 + 8] = 0xE1; // a link past the pools (3553)
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad[112] = 0x60; // index 2656: not a pool object a save keeps
    bad[113] = 0x0A;
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad.pop_back(); // cut short
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad.push_back(0); // trailing bytes
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad[4] = 3; // another version
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad[4] = 1; // version 1 is four bytes shorter: this size does not fit it
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    // A version 1 file (records from byte 108, no game time) is read with 0.
    std::vector<uint8_t> old = Header(1, 1);
    old.insert(old.end(), rec, rec + 46);
    ASSERT_EQ(savefile_Parse(old.data(), old.size(), &v), 0);
    EXPECT_EQ(v.gameTime, 0u);
    ASSERT_EQ(savefile_Record(&v, 0, &r), 0);
    EXPECT_EQ(r.index, 257);
    EXPECT_EQ(r.links[4], 3552);
    bad = f;
    bad[6] = 0x61; // a count above 2656
    bad[7] = 0x0A;
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    // A description that fills its field is still ended.
    bad = f;
    memset(bad.data() + 40, 'x', 64);
    ASSERT_EQ(savefile_Parse(bad.data(), bad.size(), &v), 0);
    EXPECT_EQ(strlen(v.description), 63u);
}

TEST(SaveFile, LinksAsIndices)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    EXPECT_EQ(save_ObjectToIndex(&OItems[0]), 1);
    EXPECT_EQ(save_ObjectToIndex(&ExtraItems[127]), 3552);
    EXPECT_EQ(save_ObjectToIndex(nullptr), 0);
    EXPECT_EQ(save_IndexToObject(1), &OItems[0]);
    EXPECT_EQ(save_IndexToObject(3552), &ExtraItems[127]);
    EXPECT_EQ(save_IndexToObject(0), nullptr);
    EXPECT_EQ(save_IndexToObject(3553), nullptr);
    EXPECT_EQ(save_IndexToObject(-1), nullptr);
    dcb_FreePools();
}

} // namespace
