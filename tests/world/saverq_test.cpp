// Save requests: the slot a quick save takes, refusals, the alternating
// message colour, message texts that are never formats, and the saved-game
// reader pinned with hand-written bytes.
#include "world/saverq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "soldiers/player.h"
#include "world/dcb.h"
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

// A header for a file of `count` records, with the mission "m.bms".
std::vector<uint8_t> Header(uint8_t count)
{
    std::vector<uint8_t> h(108, 0);
    memcpy(h.data(), "KVQS", 4);
    h[4] = 1; // version
    h[6] = count;
    memcpy(h.data() + 8, "m.bms", 5);
    memcpy(h.data() + 40, "desc", 4);
    h[104] = 2; // saves left
    h[105] = 3; // allowed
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
    bad[36 + 108 + 8] = 0xE1; // a link past the pools (3553)
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad[108] = 0x60; // index 2656: not a pool object a save keeps
    bad[109] = 0x0A;
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad.pop_back(); // cut short
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad.push_back(0); // trailing bytes
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
    bad = f;
    bad[4] = 2; // another version
    EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr), -1);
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
