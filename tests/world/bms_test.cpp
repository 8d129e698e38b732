// Mission files: the header and row layouts pinned by hand-written bytes, the
// reader's placement rules, network filters, part objects, version rules,
// checksum and the handling of counts and lengths past their tables.
#include "world/bms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/crc.h"
#include "core/errlog.h"
#include "core/str.h"
#include "world/structs.h"
#include "mission/event.h"
#include "mp/gamelimits.h"
#include "core/netgame.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "world/area.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

namespace {

// Ids here are 100000 above those in a mission row: Row(1000) finds the Jeep, 101000. The order
// counts too, since a test reaches the Crate as ItemDefs[4], with Nothing at 0. The Jeep's two
// addeweap lines are what make it bring two Gun part objects along.
const char* kItems
    = "begin Nothing\r\nid 100000\r\nend\r\n"
      "begin Jeep\r\nid 101000\r\ntype vehicle\r\naddeweap GUN1 101001\r\naddeweap GUN2 101001\r\n"
      "end\r\n"
      "begin Gun\r\nid 101001\r\ntype object\r\nend\r\n"
      "begin Hut\r\nid 104000\r\ntype building\r\nattrib: Door\r\nnum_doors 2\r\nopen_rate 1\r\n"
      "max_angle 90\r\nai_function door\r\nend\r\n"
      "begin Crate\r\nid 103000\r\ntype object\r\nhp 5\r\nmove_function para\r\nend\r\n"
      "begin Soldier\r\nid 105000\r\ntype person\r\ndefault_aip\r\nend\r\n"
      "begin Waypoint\r\nid 106005\r\ntype marker\r\nend\r\n"
      "begin Key\r\nid 106088\r\ntype marker\r\nend\r\n";

// Fields left at zero mean no network filter, team 0 and heading 0, so a test sets just what it is
// about.
MissionPlacement Row(int32_t id, int32_t x = 0)
{
    MissionPlacement r = {};
    r.item_id = id;
    r.x = x;
    return r;
}

// A test fills rows and data, then calls Write, which lays them out as a mission file on disk and
// keeps the same image in bytes. The readers are then run on the path it returns, or on a damaged
// copy of bytes.
class BmsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        plat_TestClearMessageBoxes();
        dir = filestest_Dir("bms");
        ASSERT_TRUE(test_WriteFile(dir + "/items.def", kItems));
        item_LoadDefs((dir + "/items.def").c_str(), 0);
        item_BindAll();
        ASSERT_EQ(dcb_AllocPoolsAt(16), 0);
        // Null pointers and zero counts stand for absent blocks, paths, areas and boxes, so a file
        // holds no more than the test adds.
        memset(&data, 0, sizeof data);
        MissionHeader h = {};
        // 17 is the version that both the full reader and the header-only reader accept; 18 would
        // pass the first and fail the second.
        h.version = 17;
        str_Copy(h.name, sizeof h.name, "Test Mission");
        mission_FormatHeader(&h, data.header);
        NetGame = 0;
        NetTeamCount = 0;
        // The player start row turns into a soldier of the chosen class, so the class has to be
        // known before a file is read.
        mission_SetPlayerClass(1);
    }
    void TearDown() override
    {
        // Objects live in the pools and point at item definitions, so the world is emptied first,
        // then the pools go, and the definitions last.
        world_Clear();
        event_Clear();
        dcb_FreePools();
        item_FreeDefs();
        NetGame = 0;
        NetPlayerLimit = NetTeamCount = NetGameType = 0;
    }
    // May be called again after a change to data or rows; the same name overwrites the earlier
    // file, and bytes then holds the new image.
    std::string Write(const char* name = "m.bms")
    {
        for (int s = 0; s < 4; s++) {
            // The pointers are taken at writing time because a push_back may move a vector's
            // storage.
            data.rows[s] = rows[s].data();
            data.rowCounts[s] = (int32_t)rows[s].size();
        }
        ByteBuffer b;
        bytebuf_Init(&b);
        EXPECT_EQ(mission_WriteBms(&b, &data), 0);
        // Copied before the release, since the data pointer belongs to the buffer.
        bytes.assign((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        std::string path = dir + "/" + name;
        EXPECT_TRUE(test_WriteFile(path, bytes));
        return path;
    }
    std::string dir;
    // Write refreshes the row pointers and counts; the header, blocks, paths, areas and boxes stay
    // as the test set them, and what they point at must outlive the Write call.
    MissionFileData data;
    std::vector<MissionPlacement> rows[4]; // items, decorations, markers, organics
    std::string bytes;
};

TEST_F(BmsTest, HeaderAndRowBytesSitWhereTheFormatPutsThem)
{
    // Values with differing bytes, such as 0x12345, would show a wrong byte order, and the
    // negative ones show the width and sign of their fields.
    MissionPlacement r = Row(1000, 0x12345);
    r.heading = -45;
    r.team = -2;
    str_Copy(r.key_text, sizeof r.key_text, "gate");
    r.marker_number = 7;
    r.waypoint_value = 0xA1B2C3D4u;
    rows[0].push_back(r);
    Write();
    const uint8_t* b = (const uint8_t*)bytes.data();
    EXPECT_EQ(memcmp(b, "BMS\x11Test Mission", 16), 0); // magic, version 17, name at 4
    EXPECT_EQ(le_U32(b + 164), 1u); // items count
    EXPECT_EQ(le_U32(b + 176), 0u); // organics count
    // Rows start right behind the 616-byte header, 176 bytes apiece.
    const uint8_t* row = b + 616;
    EXPECT_EQ(le_U32(row + 0), 1000u);
    EXPECT_EQ(le_U32(row + 16), 0x12345u);
    EXPECT_EQ(le_U16(row + 52), 0xFFD3); // -45
    EXPECT_EQ(row[72], 0xFE);
    // Five bytes, so the terminator after "gate" is compared as well.
    EXPECT_EQ(memcmp(row + 117, "gate", 5), 0);
    EXPECT_EQ(le_U32(row + 160), 7u);
    EXPECT_EQ(row[97], 0xD4); // unaligned
    // Rows, 128 paths of 136, 64 teams of 32, 32 discarded rows of 20, no
    // areas, an empty events section of three counts, a box count of 0.
    EXPECT_EQ(bytes.size(), 616u + 176u + 128u * 136u + 64u * 32u + 32u * 20u + 12u + 4u);
    MissionPlacement back;
    // Reading back must extend the sign: 0xFFD3 is -45 in 16 bits and 0xFE is -2 in 8 bits.
    mission_ReadPlacement(row, &back);
    EXPECT_EQ(back.heading, -45);
    EXPECT_EQ(back.team, -2);
    EXPECT_STREQ(back.key_text, "gate");
}

TEST_F(BmsTest, TheTerrainsTextsSitInTheHeader)
{
    // The tile-strip override at 220 (31 bytes) and the environment name at
    // 280 (275 bytes), as mission start hands them to the terrain.
    uint8_t b[BMS_HEADER_BYTES] = {};
    memcpy(b, "BMS\x11", 4);
    memcpy(b + 220, "desert.tga", 10);
    memset(b + 280, 'e', 275); // no terminator inside the field
    MissionHeader h;
    // The field covers bytes 280 to 554. Reading keeps 275 characters although no zero ends them
    // in the file, and byte 555 already belongs to the next field.
    ASSERT_EQ(mission_ParseHeader(b, &h), 0);
    EXPECT_STREQ(h.tileStrip, "desert.tga");
    EXPECT_EQ(strlen(h.environment), 275u);
    EXPECT_EQ(h.saves, 0); // the field ends where the save count starts
    uint8_t again[BMS_HEADER_BYTES] = {};
    mission_FormatHeader(&h, again);
    EXPECT_EQ(memcmp(again + 220, b + 220, 31), 0);
    // The writer always ends a name inside its field.
    EXPECT_EQ(memcmp(again + 280, b + 280, 274), 0);
    // Byte 554 is 280 + 274, the last of the field: writing gives it up to the terminator, so a
    // name of 275 characters comes back one shorter.
    EXPECT_EQ(again[554], 0);
}

// One row or more for each of the four pools, checking that file units become game units and that
// an unknown item takes up a slot without filling it.
TEST_F(BmsTest, RowsBecomeObjectsInTheirPools)
{
    MissionPlacement jeep = Row(1000, 0x10000);
    jeep.heading = 0;
    jeep.mission_id = 42;
    jeep.team = 3;
    jeep.side = 1;
    jeep.flags = BMS_INDESTRUCTIBLE;
    rows[0].push_back(jeep);
    MissionPlacement crate = Row(3000);
    // The yaw is 90 degrees minus the heading, so 90 gives 0. A full turn is 2 to the 32nd, which
    // makes a pitch of 45 degrees 0x20000000.
    crate.heading = 90;
    crate.pitch = 45;
    rows[0].push_back(crate);
    rows[0].push_back(Row(7777)); // no such definition
    MissionPlacement door = Row(4000);
    door.heading = -32768; // the far end: (90 + 32768) x 65536 does not fit an int
    rows[1].push_back(door);
    MissionPlacement wp = Row(6005);
    wp.ai_time[0] = 2;
    wp.radius = 0;
    wp.waypoint_number = 9;
    wp.flags = BMS_WAYPOINT_FLAG;
    rows[2].push_back(wp);
    MissionPlacement key = Row(6088);
    str_Copy(key.key_text, sizeof key.key_text, "north gate");
    key.path_start = 5;
    rows[2].push_back(key);
    rows[3].push_back(Row(ITEM_PLAYER_START));
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    EXPECT_STREQ(mission_Name(), "Test Mission");
    EXPECT_EQ(MItemCount, 3 + 2); // two part objects of the jeep follow the rows
    EXPECT_EQ(DItemCount, 1);
    EXPECT_EQ(MarkerCount, 2);
    EXPECT_EQ(OItemCount, 1);

    const Dcb& j = MItems[0];
    EXPECT_STREQ(j.def->name, "Jeep");
    EXPECT_EQ(j.place.yaw, 0x40000000u); // heading 0 faces 90 degrees
    EXPECT_EQ(j.place.x, 0x10000);
    EXPECT_EQ(j.mission_id, 42);
    EXPECT_EQ(j.team, 3);
    // Compared whole, not masked: the file's bit is translated to the object's own flag and no
    // other flag may come with it.
    EXPECT_EQ(j.flags, DCB_INDESTRUCTIBLE);
    EXPECT_EQ(MItems[1].place.yaw, 0u);
    EXPECT_EQ(MItems[1].place.pitch, 0x20000000u);
    EXPECT_EQ(MItems[1].move_fn, ItemDefs[4].move_fn);
    EXPECT_EQ(MItems[2].type_index, 0); // an unknown id leaves the slot free

    EXPECT_EQ(DItems[0].event_handler, objclass_DoorEvent);
    // 32858 x 65536 is 2153381888, just past INT32_MAX, so the product needs a wider type. Divided
    // by 360 it is 5981616, or 0x5B45B0, and the shift by 16 bits drops the 0x5B.
    EXPECT_EQ(DItems[0].place.yaw, 0x45b00000u); // (32858 x 65536 / 360) x 65536, wrapped
    ASSERT_EQ(DItems[0].first_door, 0);
    EXPECT_EQ(DoorPartCount, 2);
    EXPECT_EQ(DoorParts[1].part, 2);
    EXPECT_EQ(DoorParts[1].object, &DItems[0]);
    // An open_rate of 1 comes out as 65536 / 62, cut to 1057; the 90 degrees of max_angle end one
    // below a quarter turn, 0x40000000.
    EXPECT_EQ(DoorParts[0].rate, 1057);
    EXPECT_EQ(DoorParts[0].max_angle, 0x3FFFFFFFu);

    const Dcb& w = MarkerItems[0];
    // Times in a row are multiplied by 62, so 2 becomes 124. The radius of 0 is replaced by
    // 0x10000, which is 1 in 16.16 fixed point.
    EXPECT_EQ(w.timer, 124);
    EXPECT_EQ(w.radius, 0x10000);
    EXPECT_EQ(w.class_words_b[1], 9);
    // The waypoint number goes to the second class word, while the key marker's path_start goes to
    // the first.
    EXPECT_EQ(w.waypoint_flag, 1);
    EXPECT_STREQ(MarkerItems[1].class_block.key_text, "north gate");
    EXPECT_EQ(MarkerItems[1].class_words_b[0], 5);

    EXPECT_STREQ(OItems[0].def->name, "Soldier"); // 4999 + the chosen class 1
    EXPECT_EQ(OItems[0].char_class, 1);
    ASSERT_NE(OItems[0].ai_data, nullptr);
    // Skill is 100 less the row's skill_cut, which is 0 here.
    EXPECT_EQ(OItems[0].ai_data->skill[0], 100);
}

TEST_F(BmsTest, ThinkTimersAreStaggered)
{
    for (int i = 0; i < 12; i++)
        rows[0].push_back(Row(3000));
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    // Row i starts at i x 11 modulo 60: row 5 at 55, row 6 at 66 - 60 = 6. As 11 and 60 share no
    // factor, sixty rows in turn get sixty different ticks, so objects loaded together do not
    // think all at once.
    const int32_t expected[12] = { 0, 11, 22, 33, 44, 55, 6, 17, 28, 39, 50, 1 };
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(MItems[i].think_timer, expected[i]) << i;
}

// One file is read under single-player and then under network rules. The six rows are all crates,
// so a slot left free can come from nothing but the filters.
TEST_F(BmsTest, NetworkRulesSkipRowsAndLeaveTheirSlotsFree)
{
    MissionPlacement single = Row(3000);
    single.flags = BMS_SINGLE_ONLY;
    MissionPlacement net = Row(3000);
    net.flags = BMS_NET_ONLY;
    MissionPlacement big = Row(3000);
    big.flags = BMS_MIN_PLAYERS;
    big.min_players = 8;
    MissionPlacement small = Row(3000);
    small.flags = BMS_MAX_PLAYERS;
    small.max_players = 4;
    MissionPlacement side3 = Row(3000);
    side3.side = 3;
    rows[0] = { single, net, big, small, side3, Row(3000) };
    std::string path = Write();

    ASSERT_EQ(world_ReadBms(path.c_str(), 1), 1);
    // In row order: single-only, net-only, at least 8 players, at most 4 players, side 3, and a
    // plain row that passes both times.
    const int single_player[6] = { 1, 0, 0, 1, 0, 1 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(MItems[i].type_index != 0, single_player[i] == 1) << "single " << i;

    NetGame = 1;
    // A limit of 8 meets min_players 8, so that bound is inclusive, and it exceeds max_players 4.
    // Four teams let the side 3 row in.
    NetPlayerLimit = 8;
    NetTeamCount = 4;
    ASSERT_EQ(world_ReadBms(path.c_str(), 1), 1);
    const int network[6] = { 0, 1, 1, 0, 1, 1 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(MItems[i].type_index != 0, network[i] == 1) << "network " << i;
    // Still 6 after the second reading, not 12: a new reading replaces the objects of the one
    // before.
    EXPECT_EQ(MItemCount, 6); // skipped rows keep their places
}

TEST_F(BmsTest, PartObjectsShareTheirParentsGroup)
{
    MissionPlacement jeep = Row(1000, 0x30000);
    jeep.team = 2;
    // The crate goes first so that the jeep sits at index 1 with group 1; a part whose group was
    // left at 0 would then be noticed.
    rows[0] = { Row(3000), jeep };
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    ASSERT_EQ(MItemCount, 4);
    EXPECT_EQ(MItems[1].group, 1);
    for (int k = 0; k < 2; k++) {
        const Dcb& part = MItems[2 + k];
        EXPECT_STREQ(part.def->name, "Gun");
        EXPECT_EQ(part.group, 1);
        EXPECT_EQ(part.team, 2);
        EXPECT_EQ(part.place.x, 0x30000);
        // The support points into the item pool at the jeep itself, and attach_slot follows the
        // order of the addeweap lines: GUN1 is 0, GUN2 is 1.
        EXPECT_EQ(part.support, &MItems[1]);
        EXPECT_EQ(part.attach_slot, k);
    }
}

// The full reader takes version 17 and up, the header-only reader exactly 17.
TEST_F(BmsTest, VersionRulesDifferBetweenTheReaders)
{
    uint8_t header[BMS_HEADER_BYTES];
    const struct
    {
        int8_t version;
        int full, headerOnly;
    } cases[] = { { 16, 0, 0 }, { 17, 1, 1 }, { 18, 1, 0 } };
    for (const auto& c : cases) {
        data.header[3] = (uint8_t)c.version;
        std::string path = Write();
        EXPECT_EQ(world_ReadBms(path.c_str(), 1), c.full) << (int)c.version;
        // Filled with 0x55 so that a zero in the first byte can only come from the reader, which
        // blanks the header when it refuses a file.
        memset(header, 0x55, sizeof header);
        EXPECT_EQ(world_ReadBmsHeaderDisk(path.c_str(), header), c.headerOnly) << (int)c.version;
        if (!c.headerOnly) {
            EXPECT_EQ(header[0], 0);
        }
    }
    // The header still carries version 18 from the last case, which the full reader accepts, so
    // the broken magic alone causes the refusal.
    data.header[0] = 'X';
    EXPECT_EQ(world_ReadBms(Write().c_str(), 1), 0);
    // A refused file also drops the mission name read before it.
    EXPECT_STREQ(mission_Name(), "No Name Loaded");
}

TEST_F(BmsTest, HeaderBlocksAreReadIntoTheirBuffers)
{
    const uint8_t one[3] = { 1, 2, 3 };
    data.block1 = one;
    // The second block stays null with length 0, so a file with just one block is covered too.
    data.block1Length = 3;
    rows[0].push_back(Row(3000));
    std::string path = Write();
    uint8_t header[BMS_HEADER_BYTES], b1[8] = {}, b2[8] = {};
    ASSERT_EQ(world_ReadBmsHeaderBlocksDisk(path.c_str(), header, b1, sizeof b1, b2, sizeof b2), 1);
    EXPECT_EQ(b1[2], 3);
    // A block of 3 bytes does not go into a buffer of 2: the call fails instead of cutting the
    // block.
    EXPECT_EQ(world_ReadBmsHeaderBlocksDisk(path.c_str(), header, b1, 2, b2, sizeof b2), 0); // too small
    ASSERT_EQ(world_ReadBms(path.c_str(), 1), 1); // the blocks are skipped
    // If the 3 block bytes were not skipped, the row would be read 3 bytes early and its item id
    // would not match.
    EXPECT_STREQ(MItems[0].def->name, "Crate");
}

TEST_F(BmsTest, TheChecksumIsTheCrcOfTheFile)
{
    rows[0].push_back(Row(3000));
    std::string path = Write();
    EXPECT_EQ(mission_CheckFile(path.c_str(), 1), 1);
    EXPECT_EQ(world_GetBmsCrc(), crc_Compute(bytes.data(), bytes.size()));
    EXPECT_EQ(mission_CheckFile((dir + "/none.bms").c_str(), 1), 0);
    // A failed check replaces the good checksum of the file before it, so a stale value cannot
    // pass for this file's.
    EXPECT_EQ(world_GetBmsCrc(), 0xCCCCCCCCu);
    // An empty file has no bytes to check: no checksum and no heap dump.
    std::remove("_crcfail.txt");
    ASSERT_TRUE(test_WriteFile(dir + "/empty.bms", ""));
    EXPECT_EQ(mission_CheckFile((dir + "/empty.bms").c_str(), 1), 0);
    EXPECT_EQ(world_GetBmsCrc(), 0xCCCCCCCCu);
    EXPECT_FALSE(test_FileExists("_crcfail.txt"));
}

TEST_F(BmsTest, CountsPastThePoolsAreReadOverAndNotPlaced)
{
    // x carries the row number, so 255 in the last slot shows that the first 256 rows were kept
    // and the 3 after them dropped.
    for (int i = 0; i < DCB_OITEMS + 3; i++)
        rows[3].push_back(Row(3000, i));
    // Areas come after the rows in the file, so finding area 77 later shows that the surplus rows
    // were still consumed.
    MissionArea area = {};
    area.id = 77;
    data.areas = &area;
    data.areaCount = 1;
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    EXPECT_EQ(OItemCount, DCB_OITEMS);
    EXPECT_EQ(OItems[255].place.x, 255);
    EXPECT_EQ(MItems[0].type_index, 0); // the next pool is untouched
    ASSERT_GE(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "Error");
    EXPECT_STREQ(plat_TestMessageBoxes()[0].text, "Too many organics 259 (max is 256)");
    EXPECT_EQ(world_FindArea(77), 0); // the reader stayed in step past the extra rows
}

TEST_F(BmsTest, PathsAreasAndBoxesAreBounded)
{
    std::vector<MissionPath> paths(BMS_PATHS);
    memset(paths.data(), 0, paths.size() * sizeof(MissionPath));
    paths[1].count = 1;
    // The count is cut to 32. Marker 767 is the last valid index; 768 and -5 become -1 in place,
    // so the entries around them do not move.
    paths[2].count = 40; // past the 32 markers a path holds
    paths[2].markers[0] = 767;
    paths[2].markers[1] = 768; // past the markers pool
    paths[2].markers[2] = -5;
    data.paths = paths.data();
    std::vector<MissionArea> areas(130);
    // Two more than the 128 kept. The surplus has to be read over, because the boxes follow in the
    // file.
    for (int i = 0; i < 130; i++)
        areas[i] = MissionArea { i + 1, 0, 1, 0, 1, 0, 0, 0, {} };
    data.areas = areas.data();
    data.areaCount = 130;
    MissionBox boxes[2] = {};
    // The reader sorts the corners on each axis, so both boxes end up spanning 0 to 10 with the
    // same kind, 4, and differ in their value alone.
    boxes[0] = MissionBox { { 10, 0, 0 }, { 0, 10, 10 }, 4, { 1 } }; // x given backwards
    boxes[1] = MissionBox { { 0, 0, 0 }, { 10, 10, 10 }, 4, { 2 } };
    data.boxes = boxes;
    data.boxCount = 2;
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    EXPECT_EQ(mission_Path(1)->flags & 1u, 1u);
    EXPECT_EQ(mission_Path(2)->count, 32);
    EXPECT_EQ(mission_Path(2)->markers[0], 767);
    EXPECT_EQ(mission_Path(2)->markers[1], -1);
    EXPECT_EQ(mission_Path(2)->markers[2], -1);
    // 128 paths are numbered 0 to 127; a number past them gives null.
    EXPECT_EQ(mission_Path(128), nullptr);
    EXPECT_EQ(world_AreaCount(), 128);
    ASSERT_EQ(mission_BoxCount(), 2);
    EXPECT_EQ(mission_Box(0)->min[0], 0);
    EXPECT_EQ(mission_Box(0)->max[0], 10);
    EXPECT_EQ(mission_BoxAt(4, 5, 5, 5)->value[0], 2); // the last box holding the point
    EXPECT_EQ(mission_BoxAt(4, 10, 5, 5), nullptr); // strictly inside only
}

TEST_F(BmsTest, AFileCutShortIsRefusedAndLeavesNothing)
{
    rows[0].push_back(Row(3000));
    Write();
    // The cuts fall inside the header, inside the first row, 500 bytes into the paths, and inside
    // the closing box count.
    const size_t cuts[] = { 10, 616 + 100, 616 + 176 + 500, bytes.size() - 2 };
    for (size_t cut : cuts) {
        std::string path = dir + "/cut.bms";
        ASSERT_TRUE(test_WriteFile(path, bytes.substr(0, cut)));
        EXPECT_EQ(world_ReadBms(path.c_str(), 1), 0) << cut;
        // In the last two cuts the row itself was complete, so a late refusal must also take back
        // what the earlier sections gave.
        EXPECT_EQ(MItemCount, 0) << cut;
        EXPECT_EQ(MItems[0].type_index, 0) << cut;
    }
    std::string negative = bytes;
    // Offset 164 is the item count; as a signed number this is -1, and the file is refused, not
    // read as having no items.
    le_PutU32((uint8_t*)&negative[164], 0xFFFFFFFFu);
    ASSERT_TRUE(test_WriteFile(dir + "/neg.bms", negative));
    EXPECT_EQ(world_ReadBms((dir + "/neg.bms").c_str(), 1), 0);
}

// A damaged "c1m1.bms" as the campaign's start meets it: every damage the
// reader can see is said in the error log with the file's name and why,
// whether the file is refused or read with something passed over.
TEST_F(BmsTest, ADamagedFileIsSaidInTheErrorLog)
{
    rows[0].push_back(Row(1000, 5));
    rows[2].push_back(Row(6005, 7));
    Write("c1m1.bms");
    // Kept apart because the cases below are all built from this one undamaged image.
    const std::string good = bytes;
    std::string noMagic = good, unknownItem = good, manyBoxes = good;
    noMagic[1] = 'X';
    unknownItem[616 + 1] ^= 0x10; // the first row's item id: 1000 (0x3E8) becomes 5096
    le_PutU32((uint8_t*)&manyBoxes[manyBoxes.size() - 4], 129); // the box count, last in a file without boxes
    // Two kinds of damage are survivable, with 1 expected from the reader: surplus bytes at the
    // end and an unknown item. The appended text is 9 bytes, 2 escapes and 7 letters, since the g
    // after \x02 is no hex digit and ends the escape.
    const struct
    {
        const char* what;
        std::string bytes;
        int read;
        const char* said; // after "Mission file <path>: "
    } cases[] = {
        { "empty", "", 0, "shorter than its 616-byte header: refused" },
        { "cut inside the header", good.substr(0, 300), 0, "shorter than its 616-byte header: refused" },
        { "no magic", noMagic, 0, "no mission header (\"BMS\" and a version of 17 or more): refused" },
        { "cut inside the rows", good.substr(0, 616 + 200), 0, "placement rows cut short: refused" },
        { "cut before the boxes", good.substr(0, good.size() - 2), 0, "box count missing: refused" },
        { "bytes appended", good + "\x01\x02garbage", 1, "9 bytes after its last section are passed over" },
        { "a row's item changed", unknownItem, 1,
            "1 placement rows name no item the game knows (the first item 5096): not placed" },
        { "a box count past the table", manyBoxes, 0, "boxes cut short: refused" },
    };
    ErrLogEnabled = 1;
    const std::string path = dir + "/c1m1.bms", log = "_errlog.txt";
    for (const auto& c : cases) {
        // The log is removed before each reading, so the line found belongs to this case and not
        // to an earlier one.
        std::remove(log.c_str());
        ASSERT_TRUE(test_WriteFile(path, c.bytes)) << c.what;
        EXPECT_EQ(world_ReadBms(path.c_str(), 1), c.read) << c.what;
        const std::string said = test_ReadFile(log);
        EXPECT_NE(said.find("Mission file " + path + ": " + c.said), std::string::npos) << c.what << ": " << said;
    }
    // The undamaged file says nothing.
    std::remove(log.c_str());
    ASSERT_TRUE(test_WriteFile(path, good));
    EXPECT_EQ(world_ReadBms(path.c_str(), 1), 1);
    EXPECT_FALSE(test_FileExists(log)) << test_ReadFile(log);
    // TearDown does not reset this global, so logging is switched off here.
    ErrLogEnabled = 0;
}

// Pins the conversion of a row's AI fields to the units of ItemAiData.
TEST_F(BmsTest, AiDataComesFromTheRow)
{
    MissionPlacement r = Row(5000);
    r.flags = 0x4 | 0x4000 | BMS_AI_TARGET_START;
    r.skill_cut[0] = 30;
    r.skill_cut[1] = 120;
    r.ai_ratio[0] = 50;
    r.ai_ratio[1] = 10;
    r.ai_distance2 = 5;
    r.ai_distance3 = 7;
    r.ai_facing = 90;
    r.turn_angle = 45;
    r.ai_time[0] = 1;
    r.ai_time[3] = 4;
    r.ai_time5 = 5;
    r.path_group = 3;
    r.path_start = 2;
    r.alert_level = 2;
    r.ai_byte[0] = -1;
    memcpy(r.ai_name, "PATROL01", 8);
    rows[3].push_back(r);
    std::string path = Write();
    ASSERT_EQ(world_ReadBms(path.c_str(), 1), 1);
    const Dcb& o = OItems[0];
    ASSERT_NE(o.ai_data, nullptr);
    const ItemAiData& ai = *o.ai_data;
    // The row's flag bits are translated, not copied: neither 0x4 nor 0x4000 is set in the result.
    EXPECT_EQ(ai.options, 0x8u | 0x40000u);
    EXPECT_EQ(o.class_block.class_word[0], 0x14000000);
    EXPECT_EQ(o.class_words_b[0], 0x10000);
    // 100 - 30 is 70; 100 - 120 would be negative and stops at 0.
    EXPECT_EQ(ai.skill[0], 70);
    EXPECT_EQ(ai.skill[1], 0);
    // Percent becomes a 16.16 fraction: 50 x 65536 / 100 is 32768, and 10 gives 6553.6, cut to
    // 6553.
    EXPECT_EQ(ai.ratio[0], 32768);
    EXPECT_EQ(ai.ratio[1], 6553);
    EXPECT_EQ(ai.distance[0], 7 * 65536); // 0 takes the third
    EXPECT_EQ(ai.distance[1], 5 * 65536);
    EXPECT_EQ(ai.distance[2], 7 * 65536);
    // The two angles use different scales: the facing has 65536 steps to a turn, so 90 degrees is
    // 16384, while turn_angle has 256, so 45 degrees is 32.
    EXPECT_EQ(ai.facing, 16384);
    EXPECT_EQ(ai.turn_angle, 32);
    EXPECT_EQ(ai.time[0], 62);
    EXPECT_EQ(ai.time[3], 248);
    // The fifth time has a field of its own in the row but joins the others here: 5 x 62 is 310.
    EXPECT_EQ(ai.time[4], 310);
    EXPECT_EQ(ai.order_pending, 1u);
    EXPECT_EQ(ai.path_group, 3);
    EXPECT_EQ(ai.path_start, 2);
    EXPECT_EQ(ai.alert_level, 2);
    EXPECT_EQ(ai.ai_byte[0], -1);
    // The eight characters have no terminator of their own, so the rest of the 16 bytes must be
    // zero.
    EXPECT_EQ(memcmp(ai.ai_name, "PATROL01\0\0\0\0\0\0\0\0", 16), 0);

    le_PutU32(data.header + MHDR_FLAGS, 0x100000); // lowers a first ratio above 0.3 by 0.15
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    // 0.15 x 65536 is 9830.4, cut to 9830. The ratio of 0.5 is above 0.3, so it falls to 22938,
    // about 0.35.
    EXPECT_EQ(OItems[0].ai_data->ratio[0], 32768 - 9830);
}

TEST_F(BmsTest, BindingSetsUpModelsAndRunsInitHandlers)
{
    rows[0] = { Row(3000), Row(1001) }; // a crate with 5 hit points, a gun without
    ASSERT_EQ(world_ReadBms(Write().c_str(), 1), 1);
    // A second step after reading: it needs the objects already in their pools with their
    // definitions found.
    world_BindItemDefs();
    EXPECT_EQ(MItems[0].hit_points, 5);
    EXPECT_EQ(MItems[0].flags & DCB_NOT_ALIVE, 0u);
    // With no hp line in its definition the gun starts out not alive, a husk and indestructible;
    // the mask checks that the three flags come together.
    EXPECT_EQ(MItems[1].flags & (DCB_NOT_ALIVE | DCB_HUSK | DCB_INDESTRUCTIBLE),
        DCB_NOT_ALIVE | DCB_HUSK | DCB_INDESTRUCTIBLE);
    // 255 stands for no slot: this gun was placed by a row of its own, unlike the jeep's guns,
    // which hold slots 0 and 1.
    EXPECT_EQ(MItems[1].attach_slot, 255);
    EXPECT_EQ(MItems[1].flags & DCB_STATIC, DCB_STATIC); // kind object
    EXPECT_EQ(MItems[1].transform.m[0][3], 0); // built at its place
}

} // namespace
