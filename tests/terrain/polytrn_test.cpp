// The terrain definition: its keys and foliage blocks, the sector map and the
// definition checks that end the program, the detail values, the ".TIL"
// overrides (hand-written bytes), and the per-update and device-loss steps.
#include "terrain/mapview.h"
#include "terrain/light.h"
#include "terrain/foliage.h"
#include "terrain/polytrn.h"
#include "terrain/skylayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "frontend/cfgfile.h"
#include "core/textlookup.h"
#include "terrain/lod.h"
#include "terrain/lodwrite.h"
#include "terrain/stripcache.h"
#include "terrain/trndraw.h"
#include "terrain/env.h"
#include "world/bms.h"

namespace {

// The three names every definition must give.
const char* const kRequired = "polytrn_colormap c.tga\npolytrn_detailmap d.tga\npolytrn_polydata p.lod\n";

// The definition, terrain, settings and mission header are globals that outlive a test, so the
// fixture resets those that would steer the next one.
class PolytrnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("trn");
        // A tile strip name left in the mission header would replace the one in the definition
        // under test, so the header is cleared before anything is read.
        mission_ClearHeader();
        svclog_Clear();
    }
    void TearDown() override
    {
        // This also runs after tests that have already freed the data or never loaded any, so the
        // call has to be repeatable.
        polytrn_FreeData();
        WorldFrozenFlag = 0;
        NetGame = 0;
        GameSettings.terrain_detail = 0;
        GameSettings.foliage = 0;
    }
    // Writes dir/t.trn (lines end in CR LF, as definition files do) and
    // reads the definition from it.
    void Read(const std::string& text)
    {
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // A failed ASSERT returns from Read alone; the test body would go on with whatever
        // definition was there before.
        ASSERT_TRUE(test_WriteFile(dir + "/t.trn", crlf));
        // The path goes in without its extension; the reader adds ".trn" itself.
        polytrn_ReadDefinition((dir + "/t").c_str(), "");
    }
    std::string dir;
};

using PolytrnDeathTest = PolytrnTest;

// Without wrapping, a slot beyond the pattern takes the nearest edge value, so the ground at the
// border continues outwards.
TEST_F(PolytrnTest, FourByFourSectorsWithoutWrapRepeatTheLastColumnAndRow)
{
    Read(std::string(kRequired)
        + "polytrn_sectorcount 4\n"
          "polytrn_sectors 1 2 3 4\n"
          "polytrn_sectors 2 3 4 1\n"
          "polytrn_sectors 3 4 1 2\n"
          "polytrn_sectors 4 1 2 3\n");
    const TerrainDef& d = PolytrnDef;
    EXPECT_EQ(d.sectorCount, 4);
    EXPECT_EQ(d.sectorLineCount, 4);
    const int rows[4][4] = { { 1, 2, 3, 4 }, { 2, 3, 4, 1 }, { 3, 4, 1, 2 }, { 4, 1, 2, 3 } };
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) {
            // Clamps each index to the last given one: slot (9, 2) reads row 3, column 2, which
            // holds 2.
            const int r = i < 4 ? i : 3, c = j < 4 ? j : 3;
            EXPECT_EQ(d.sectors[i][j], rows[r][c]) << i << "," << j;
        }
}

TEST_F(PolytrnTest, WrappedAxesTileThePatternOverTheWholeMap)
{
    // The last slot is 0 on purpose: zero is a legal sector value, while a negative one ends the
    // program.
    Read(std::string(kRequired)
        + "polytrn_wrapx 1\npolytrn_wrapy 1\npolytrn_sectorcount 4\n"
          "polytrn_sectors 1 2 3 4\npolytrn_sectors 2 3 4 1\npolytrn_sectors 3 4 1 2\npolytrn_sectors 4 1 2 0\n");
    const int rows[4][4] = { { 1, 2, 3, 4 }, { 2, 3, 4, 1 }, { 3, 4, 1, 2 }, { 4, 1, 2, 0 } };
    // With both axes wrapped the index is taken modulo the pattern size: slot (5, 6) reads row 1,
    // column 2, which holds 4.
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++)
            EXPECT_EQ(PolytrnDef.sectors[i][j], rows[i % 4][j % 4]) << i << "," << j;
}

// The width of a row is not known until the count is read, so earlier sector lines leave the map
// at 0. They still count as lines, and two of them pass the power-of-2 check.
TEST_F(PolytrnTest, SectorLinesBeforeTheCountStoreNothingButCount)
{
    Read(std::string(kRequired) + "polytrn_sectors 1 2\npolytrn_sectors 3 4\npolytrn_sectorcount 2\n");
    EXPECT_EQ(PolytrnDef.sectorLineCount, 2);
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++)
            EXPECT_EQ(PolytrnDef.sectors[i][j], 0);
}

TEST_F(PolytrnTest, KeysInAnyCaseFillTheDefinition)
{
    // One definition exercises the key names in mixed case, single and paired values, a missing
    // second value and an unknown key, which is skipped without ending the read.
    Read("POLYTRN_COLORMAP col.tga\nPolytrn_DetailMap det.tga\npolytrn_polydata lod.dat\n"
         "polytrn_depthmap depth.raw\npolytrn_charmap mat.pcx\npolytrn_foliagemap fol.pcx\n"
         "polytrn_tileinfo tiles.xyz\npolytrn_tilestrip strip.tga\n"
         "polytrn_scale 200\npolytrn_detaildensity 64\npolytrn_origin 3 -2\n"
         "LOCK_TOPLEFT 1 0\nlock_topright 0 1\nlock_bottomleft 1 1\nlock_bottomright 7\n"
         "polytrn_wrapx 1\nunknown_key 5\npolytrn_sectorcount 1\npolytrn_sectors 1\n");
    const TerrainDef& d = PolytrnDef;
    EXPECT_STREQ(d.colorMapFile, "col.tga");
    EXPECT_STREQ(d.detailMapFile, "det.tga");
    EXPECT_STREQ(d.polyDataFile, "lod.dat");
    EXPECT_STREQ(d.depthMapFile, "depth.raw");
    EXPECT_STREQ(d.charMapFile, "mat.pcx");
    EXPECT_STREQ(d.foliageMapFile, "fol.pcx");
    EXPECT_STREQ(d.tileInfoFile, "tiles.xyz");
    EXPECT_STREQ(d.tileStripFile, "strip.tga");
    // No key sets the table file; its name comes from the tile strip's, with the extension
    // replaced by ".TSD".
    EXPECT_STREQ(d.tileStripTableFile, "strip.TSD");
    EXPECT_EQ(d.scale, 200);
    EXPECT_EQ(d.detailDensity, 64);
    EXPECT_EQ(d.originX, 3);
    EXPECT_EQ(d.originY, -2);
    EXPECT_EQ(d.lockTopLeft[0], 1);
    EXPECT_EQ(d.lockTopLeft[1], 0);
    EXPECT_EQ(d.lockTopRight[1], 1);
    EXPECT_EQ(d.lockBottomLeft[0], 1);
    // Lock values are stored as written and not reduced to 0 or 1.
    EXPECT_EQ(d.lockBottomRight[0], 7);
    EXPECT_EQ(d.lockBottomRight[1], 0); // missing value reads 0
    EXPECT_EQ(d.wrapX, 1);
    // Every slot of a 1 x 1 map repeats the one slot.
    EXPECT_EQ(d.sectors[15][15], 1);
}

TEST_F(PolytrnTest, DefaultsWhenTheFileGivesNoValues)
{
    // The three names alone make a valid definition: having no sector lines and no sector count
    // passes the checks that follow the read.
    Read(kRequired);
    EXPECT_EQ(PolytrnDef.scale, 128);
    EXPECT_EQ(PolytrnDef.detailDensity, 128);
    EXPECT_EQ(PolytrnDef.foliageCount, 0);
}

TEST_F(PolytrnTest, FoliageBlocks)
{
    // While a block is open only block keys are understood, and the block ends at its end line in
    // any case. Words after the opening key are ignored.
    Read(std::string(kRequired)
        + "foliage extra words\n"
          "graphic bush.3di\ncolor_lower 3\ncolor_upper -4\nmatch 1 2 3 4 5 6\n"
          "stampdown_file stamp.tga\nstampdown_color 77\nstampdown_radius 1.5\nattrib other FORCEON\n"
          "polytrn_scale 99\n" // inside a block: not a block key, ignored
          "END\n"
          "foliage\ngraphic tree.3di\nmatch 9\nend\n"
          "foliage\nend\nfoliage\nend\n"
          "foliage\n" // a fifth block: the rest of the file is ignored
          "graphic late.3di\nend\npolytrn_scale 50\n");
    const TerrainDef& d = PolytrnDef;
    // The third and fourth blocks are empty but still take a slot each, so the fifth one finds the
    // table full.
    ASSERT_EQ(d.foliageCount, 4);
    const FoliageDef& a = d.foliage[0];
    EXPECT_STREQ(a.graphic, "bush.3di");
    EXPECT_EQ(a.colorLower, 3);
    EXPECT_EQ(a.colorUpper, -4);
    EXPECT_EQ(a.match[0], 1);
    EXPECT_EQ(a.match[3], 4);
    EXPECT_STREQ(a.stampdownFile, "stamp.tga");
    EXPECT_EQ(a.stampdownColor, 77);
    // The radius is kept in 16.16 fixed point: 1.5 x 65536 = 98304 = 0x18000.
    EXPECT_EQ(a.stampdownRadius, 0x18000);
    // The unknown word "other" adds no bit and does not stop FORCEON after it from being seen.
    EXPECT_EQ(a.attrib, FOLIAGE_ATTRIB_FORCEON);
    EXPECT_STREQ(d.foliage[1].graphic, "tree.3di");
    EXPECT_EQ(d.foliage[1].match[0], 9);
    // Match values the line does not give read as 0.
    EXPECT_EQ(d.foliage[1].match[1], 0);
    EXPECT_EQ(d.foliage[1].attrib, 0u);
    // The default survives: 99 stood inside a block and 50 came after the fifth block had stopped
    // the read.
    EXPECT_EQ(d.scale, 128);
}

TEST_F(PolytrnTest, TheHeadersTileStripNameReplacesTheDefinitions)
{
    // The header must be in place before the definition is read, because the reader picks the tile
    // strip name at that point.
    MissionHeader h = {};
    h.version = 17;
    str_Copy(h.tileStrip, sizeof h.tileStrip, "desert.bmp");
    uint8_t bytes[616] = {};
    mission_FormatHeader(&h, bytes);
    // The formatted bytes are copied straight over the loaded header through its read-only view;
    // the next test's SetUp clears them again.
    memcpy((void*)mission_HeaderBytes(), bytes, sizeof bytes);
    Read(std::string(kRequired) + "polytrn_tilestrip own.tga\n");
    // Only the base name of the header's entry is used: "desert.bmp" gives both "desert.TGA" and
    // "desert.TSD".
    EXPECT_STREQ(PolytrnDef.tileStripFile, "desert.TGA");
    EXPECT_STREQ(PolytrnDef.tileStripTableFile, "desert.TSD");
}

struct Broken
{
    bool named; // the three required names are given
    const char* text;
    // The text becomes part of a regular expression, so special characters in it would need
    // escaping, as the brackets of the prefix do.
    const char* message;
};

TEST_F(PolytrnDeathTest, BrokenDefinitionsEndTheProgramWithTheirText)
{
    // In this style the child process starts the test program afresh and runs up to the statement,
    // rather than carrying on from a fork of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Seventeen rows under a valid count of 1, so the limit of 16 lines is the check that fails.
    std::string lines17 = "polytrn_sectorcount 1\n";
    for (int i = 0; i < 17; i++)
        lines17 += "polytrn_sectors 1\n";
    // Each text breaks one rule and keeps the others, so that the expected message is the one
    // reached. Three bare sector lines give a line count of 3, for instance, and the value 5 is
    // too high for a count of 2, where the writer test below uses 1 to 4.
    const Broken cases[] = {
        { false, "polytrn_detailmap d\npolytrn_polydata p\n", "!Polytrn Color Map not specified" },
        { false, "polytrn_colormap c\npolytrn_polydata p\n", "!Polytrn Detail Map not specified" },
        { false, "polytrn_colormap c\npolytrn_detailmap d\n", "!Polytrn PolyData not specified" },
        { true, lines17.c_str(), "!Polytrn Sectors exceed 16 lines" },
        { true, "polytrn_sectorcount 17\n", "!Polytrn Sector Count exceeds 16" },
        { true, "polytrn_sectors\npolytrn_sectors\npolytrn_sectors\n", "!Polytrn Sector linecount not power of 2" },
        { true, "polytrn_sectorcount 3\n", "!Polytrn Sector Count not power of 2" },
        { true, "polytrn_sectorcount 2\npolytrn_sectors 1 5\n", "!Polytrn Sector Map error" },
        { true, "polytrn_sectorcount 1\npolytrn_sectors -1\n", "!Polytrn Sector Map error" },
    };
    for (const Broken& c : cases) {
        // The required names are put in front for the sector cases; without them the run would end
        // on a missing name instead.
        const std::string text = std::string(c.named ? kRequired : "") + c.text;
        // Read runs and exits in a child process, so one broken definition leaves nothing behind
        // for the next case.
        EXPECT_EXIT(Read(text), ::testing::ExitedWithCode(255), std::string("\\[Program Error\\] ") + c.message)
            << c.message;
    }
}

TEST_F(PolytrnDeathTest, NoTerrainFileEndsOnTheMissingColourMap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no file to read, the names stay empty and the colour map is the first required one to
    // be reported.
    EXPECT_EXIT(polytrn_ReadDefinition((dir + "/missing").c_str(), "none"), ::testing::ExitedWithCode(255),
        "Color Map not specified");
}

TEST_F(PolytrnTest, DetailFactorIsClampedAndGivesTheScale)
{
    // As polytrn_Load computes it: (terrain detail + 1) x 0.33.
    polytrn_SetDetail((3 + 1) * 0.33f, 1, 2, 2);
    // (3 + 1) x 0.33 is 1.32, which is clamped to 1.
    EXPECT_FLOAT_EQ(Terrain.detail.lodFactor, 1.0f);
    EXPECT_FLOAT_EQ(Terrain.detail.lodScale, 1.0f);
    EXPECT_EQ(Terrain.detail.highDetail, 1);
    EXPECT_EQ(Terrain.detail.shadowQuality, 2);
    polytrn_SetDetail((0 + 1) * 0.33f, 0, 0, 1);
    EXPECT_FLOAT_EQ(Terrain.detail.lodFactor, 0.33f);
    // The scale runs in a line from 0.25 at factor 0 to 1 at factor 1: 0.25 + 0.75 x 0.33 =
    // 0.4975.
    EXPECT_FLOAT_EQ(Terrain.detail.lodScale, 0.4975f);
    EXPECT_EQ(Terrain.detail.foliageLevel, 1);
    // A negative factor is clamped to 0, which leaves the smallest scale, 0.25.
    polytrn_SetDetail(-2.0f, 0, 0, 0);
    EXPECT_FLOAT_EQ(Terrain.detail.lodFactor, 0.0f);
    EXPECT_FLOAT_EQ(Terrain.detail.lodScale, 0.25f);
}

// Loads twice in a row without freeing in between: first with high detail, a dark terrain and a
// water override, then with low detail, a bright terrain and no override. The second load must
// replace what the first one set.
TEST_F(PolytrnTest, LoadTakesTheSettingsTheEnvironmentAndTheHeader)
{
    MissionHeader h = {};
    ASSERT_TRUE(worldtest_FixtureTerrain(&h)); // qt.trn, its colour map and "m.smp"
    std::remove("p.lod"); // written below by an earlier run
    str_Copy(MissionFileName, sizeof MissionFileName, "m.bms");
    // Set before the definition is read, because the reader already derives its high detail flag
    // from this setting.
    GameSettings.terrain_detail = 3;
    GameSettings.foliage = 1;
    polytrn_ReadDefinition("qt", "");
    EXPECT_EQ(PolytrnDef.highDetail, 1); // terrain detail 3 or more
    EnvSettings.terrainColour = 0xFFBFFF; // green below 0xC0: a dark terrain
    polytrn_Load(polytrn_WaterOverride(MISSION_WATER_HEIGHT, 40), 0);
    EXPECT_FLOAT_EQ(Terrain.detail.lodFactor, 1.0f); // (3 + 1) x 0.33, clamped
    // The foliage setting is 1 in both loads, yet the level is 2 here and 1 in the low detail load
    // further down.
    EXPECT_EQ(Terrain.detail.foliageLevel, 2);
    // The second argument was 0, so the 1 comes from the dark terrain colour: its green, 0xBF, is
    // just under the limit.
    EXPECT_EQ(Terrain.NightLightsFlag, 1); // the mission did not ask for them
    // The environment's colour has no alpha; the terrain's copy gets 0xFF in the top byte.
    EXPECT_EQ(Terrain.terrainColor, 0xFFFFBFFFu);
    // Bit 31 of the override only marks it as present and is gone from the stored height.
    EXPECT_EQ(EnvSettings.waterHeight, 0x140000); // 40 half units
    EXPECT_EQ(EnvSettings.fogLimit, 0x3000000); // no transform-and-lighting device here
    // The name is built from the mission file's base name, "m.bms" giving "m.TIL".
    EXPECT_STREQ(Terrain.def.missionTileInfoFile, "m.TIL");
    EXPECT_STREQ(Terrain.def.colorMapFile, "c.tga");
    ASSERT_NE(Terrain.heightField, nullptr);
    EXPECT_NE(Terrain.shadowMap, nullptr); // read from the cache, not marched
    // The fixture has no "p.lod": the stream stays empty over the grid's
    // five levels.
    EXPECT_EQ(LodStream.levelCount, 5);
    // The stream points at the terrain's own heights and holds no copy, so it is valid only as
    // long as they are.
    EXPECT_EQ(LodStream.heightField, Terrain.heightField);
    EXPECT_FALSE(lod_LevelPresent(0));
    EXPECT_EQ(EnvCubeFrameCount, 0);
    // With one, its levels are indexed and read from the loaded heights.
    std::vector<uint16_t> flat((size_t)TERRAIN_GRID * TERRAIN_GRID, 0);
    std::vector<uint8_t> stream;
    // Encodes a completely flat grid under the name the fixture's definition gives for its poly
    // data, so that the next load finds a real stream.
    ASSERT_EQ(lodwrite_Encode(flat.data(), 0, &stream), 0);
    ASSERT_TRUE(test_WriteFile("p.lod", std::string(stream.begin(), stream.end())));
    GameSettings.terrain_detail = 0;
    EnvSettings.terrainColour = 0xFFFFFF;
    polytrn_Load(0, 0x100000);
    EXPECT_TRUE(lod_LevelPresent(4));
    EXPECT_EQ(lod_LevelRecord(4)->tileCount, 256);
    // The check value is the byte sum over the whole file, as it was written.
    EXPECT_EQ(TerrainChecks.lodStream, mission_ByteSum(stream.data(), (int32_t)stream.size()));
    EXPECT_FLOAT_EQ(Terrain.detail.lodFactor, 0.33f);
    EXPECT_FLOAT_EQ(Terrain.detail.lodScale, 0.4975f);
    EXPECT_EQ(Terrain.detail.foliageLevel, 1);
    // With a bright terrain the mission's own value is passed through unchanged.
    EXPECT_EQ(Terrain.NightLightsFlag, 0x100000);
    EXPECT_EQ(EnvSettings.waterHeight, 0x140000); // no override: kept
}

TEST_F(PolytrnTest, TerrainColourAndItsHalf)
{
    polytrn_SetTerrainColor(0xFF8001);
    EXPECT_EQ(Terrain.terrainColor, 0xFFFF8001u);
    // Each colour channel is halved by itself and rounded down, 0xFF to 0x7F, 0x80 to 0x40 and 1
    // to 0, while alpha stays 0xFF.
    EXPECT_EQ(Terrain.halfTerrainColor, 0xFF7F4000u);
}

TEST_F(PolytrnTest, WaterOverrideFromTheHeader)
{
    // Without the header's flag the height is ignored and the result is 0, which polytrn_Load
    // takes as no override.
    EXPECT_EQ(polytrn_WaterOverride(0, 40), 0u);
    // 40 half units: 20 world units = 0x140000, with bit 31 set.
    EXPECT_EQ(polytrn_WaterOverride(MISSION_WATER_HEIGHT, 40), 0x80140000u);
    // Only the low 16 bits of the height count: 0x12345 becomes 0x2345. Shifting by 15 and not 16
    // turns half units into 16.16 world units, here 0x11A28000 before bit 31 is added.
    EXPECT_EQ(polytrn_WaterOverride(MISSION_WATER_HEIGHT, 0x12345), 0x80000000u | (0x2345u << 15));
}

// ---- ".TIL" ------------------------------------------------------------------------------

const char* const kTwoOverrides = "30 6C 69 74  02 00 00 00  00 00 00 00 00 00 00 00"
                                  "  00 00 10 00  00 00 E0 FF  05 03 00 00"
                                  "  FF FF FF FF  01 00 00 00  FE 00 00 00";

// The sample is 40 bytes: a 16-byte header with the magic and the count, then two entries of 12
// bytes. Parsing and writing it back has to give the same bytes.
TEST_F(PolytrnTest, TileInfoReadsFieldByField)
{
    const std::string bytes = test_Hex(kTwoOverrides);
    TileOverride* list = nullptr;
    int32_t n = -1;
    ASSERT_EQ(polytrn_ParseTileInfo((const uint8_t*)bytes.data(), bytes.size(), &list, &n), 0);
    ASSERT_EQ(n, 2);
    // Values are stored low byte first, so 00 00 10 00 is 0x100000.
    EXPECT_EQ(list[0].x, 0x100000);
    // Positions are signed: 00 00 E0 FF is 0xFFE00000, or -32 in 16.16 fixed point.
    EXPECT_EQ(list[0].w, (int32_t)0xFFE00000);
    EXPECT_EQ(list[0].kind, 5);
    EXPECT_EQ(list[0].orientation, 3);
    EXPECT_EQ(list[1].x, -1);
    EXPECT_EQ(list[1].w, 1);
    EXPECT_EQ(list[1].kind, 0xFE);
    ByteBuffer out;
    bytebuf_Init(&out);
    ASSERT_EQ(polytrn_WriteTileInfo(list, n, &out), 0);
    // Comparing whole files also proves that the bytes no field holds are written as zeros.
    EXPECT_EQ(std::string((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out)), bytes);
    bytebuf_Release(&out);
    // The parser allocates the list and the caller owns it.
    mem_Free(list);
}

TEST_F(PolytrnTest, TileInfoIsAbsentUnlessItsEntriesFit)
{
    // Each case damages the good sample in one way. In the last, 12 x 0x15555556 is 2^32 + 8, so a
    // size worked out in 32 bits would be 8 and seem to fit the 24 bytes behind the header; the
    // check needs wider arithmetic or a division.
    const std::string good = test_Hex(kTwoOverrides);
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "one byte short", good.substr(0, good.size() - 1) },
        { "header only, count 2", good.substr(0, 16) },
        { "shorter than the header", good.substr(0, 12) },
        { "other magic", "1lit" + good.substr(4) },
        { "negative count", good.substr(0, 4) + test_Hex("FF FF FF FF") + good.substr(8) },
        { "count beyond any size", good.substr(0, 4) + test_Hex("FF FF FF 7F") + good.substr(8) },
        { "count of 0x15555556 (12n wraps 32 bits)", good.substr(0, 4) + test_Hex("56 55 55 15") + good.substr(8) },
    };
    for (const Case& c : cases) {
        TileOverride* list = nullptr;
        // The odd starting value shows whether the parser wrote to the count: a refused file must
        // leave both outputs as they were.
        int32_t n = 77;
        EXPECT_EQ(polytrn_ParseTileInfo((const uint8_t*)c.bytes.data(), c.bytes.size(), &list, &n), -1) << c.what;
        EXPECT_EQ(list, nullptr) << c.what;
        EXPECT_EQ(n, 77) << c.what;
    }
    // An empty list is a file, with no overrides; extra bytes after the
    // entries are allowed.
    TileOverride* list = nullptr;
    int32_t n = 77;
    const std::string empty = test_Hex("30 6C 69 74 00 00 00 00 00 00 00 00 00 00 00 00 AA");
    EXPECT_EQ(polytrn_ParseTileInfo((const uint8_t*)empty.data(), empty.size(), &list, &n), 0);
    EXPECT_EQ(n, 0);
    // Success does not promise a list: with a count of 0 the pointer stays null, so callers have
    // to go by the count.
    EXPECT_EQ(list, nullptr);
}

TEST_F(PolytrnTest, TheMissionsTileInfoFileComesFirstAndAWrongOneIsPassedOver)
{
    str_Copy(MissionFileName, sizeof MissionFileName, "missions/tilemission.bms");
    // Set by hand here; polytrn_Load would derive this name from the mission file's.
    str_Copy(Terrain.def.missionTileInfoFile, sizeof Terrain.def.missionTileInfoFile, "tilemission.TIL");
    str_Copy(Terrain.def.tileInfoFile, sizeof Terrain.def.tileInfoFile, (dir + "/own.TIL").c_str());
    const std::string good = test_Hex(kTwoOverrides);
    ASSERT_TRUE(test_WriteFile(dir + "/own.TIL", good));
    // Keeps the header and the first entry, 28 bytes, while the count of 2 asks for 40.
    ASSERT_TRUE(test_WriteFile("tilemission.TIL", good.substr(0, 16) + good.substr(16, 12)));
    // The mission's file claims two entries and holds one: passed over.
    EXPECT_EQ(polytrn_LoadTileInfo(), 1);
    // Two entries, the second of kind 0xFE, show that the list came from the definition's own
    // file.
    EXPECT_EQ(Terrain.overrideCount, 2);
    ASSERT_NE(Terrain.overrides, nullptr);
    EXPECT_EQ(Terrain.overrides[1].kind, 0xFE);
    // A sound mission file wins.
    std::string one = good.substr(0, 16) + good.substr(16, 12);
    // Byte 4 is the low byte of the count; lowering it from 2 to 1 makes the 28 bytes a complete
    // file.
    one[4] = 1;
    ASSERT_TRUE(test_WriteFile("tilemission.TIL", one));
    // Loads over the previous list without a free in between, so both the pointer and the count
    // must be replaced.
    EXPECT_EQ(polytrn_LoadTileInfo(), 1);
    EXPECT_EQ(Terrain.overrideCount, 1);
    EXPECT_EQ(Terrain.overrides[0].kind, 5);
    polytrn_FreeData();
    EXPECT_EQ(Terrain.overrides, nullptr);
    EXPECT_EQ(Terrain.overrideCount, 0);
    // This file lies in the working folder and not in the test's own directory, where a later test
    // could find it.
    std::remove("tilemission.TIL");
}

// ---- writer ------------------------------------------------------------------------------

TEST_F(PolytrnTest, WrittenDefinitionReadsBackTheSame)
{
    // Fills a definition in memory, writes it as text and reads that text back, so the writer and
    // the reader must agree on key names, order and number forms.
    TerrainDef d = {};
    polytrn_ClearDef(&d);
    str_Copy(d.colorMapFile, sizeof d.colorMapFile, "col.tga");
    str_Copy(d.detailMapFile, sizeof d.detailMapFile, "det.tga");
    str_Copy(d.polyDataFile, sizeof d.polyDataFile, "poly.dat");
    str_Copy(d.depthMapFile, sizeof d.depthMapFile, "depth.raw");
    // The table name is left empty and is not lost: the reader derives it again from this one.
    str_Copy(d.tileStripFile, sizeof d.tileStripFile, "atlas.tga");
    d.scale = 96;
    // Only the rows wrap, so slot (2, 1) below reads row 0, column 1, which is 3.
    d.wrapY = 1;
    d.lockBottomRight[1] = 1;
    d.sectorCount = 2;
    d.sectorLineCount = 2;
    d.sectors[0][0] = 1;
    d.sectors[0][1] = 3;
    d.sectors[1][0] = 2;
    d.sectors[1][1] = 4;
    d.foliageCount = 1;
    str_Copy(d.foliage[0].graphic, sizeof d.foliage[0].graphic, "grass.3di");
    d.foliage[0].match[0] = 2;
    // 0x28000 is 2.5, a value that survives the trip through decimal text exactly.
    d.foliage[0].stampdownRadius = 0x28000;
    d.foliage[0].attrib = FOLIAGE_ATTRIB_FORCEON;
    ByteBuffer out;
    bytebuf_Init(&out);
    ASSERT_EQ(polytrn_WriteDefinition(&d, &out), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/w.trn", std::string((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out))));
    bytebuf_Release(&out);
    polytrn_ReadDefinition((dir + "/w").c_str(), nullptr);
    const TerrainDef& r = PolytrnDef;
    EXPECT_STREQ(r.depthMapFile, "depth.raw");
    EXPECT_STREQ(r.tileStripTableFile, "atlas.TSD");
    EXPECT_EQ(r.scale, 96);
    EXPECT_EQ(r.wrapY, 1);
    EXPECT_EQ(r.lockBottomRight[1], 1);
    EXPECT_EQ(r.sectors[0][1], 3);
    EXPECT_EQ(r.sectors[1][1], 4);
    EXPECT_EQ(r.sectors[2][1], 3); // wrapped rows repeat the pattern
    EXPECT_EQ(r.foliageCount, 1);
    EXPECT_STREQ(r.foliage[0].graphic, "grass.3di");
    EXPECT_EQ(r.foliage[0].stampdownRadius, 0x28000);
    EXPECT_EQ(r.foliage[0].attrib, FOLIAGE_ATTRIB_FORCEON);
}

// ---- steps -------------------------------------------------------------------------------

TEST_F(PolytrnTest, FrameStepSkipsTheLightFadesWhileTheWorldIsFrozen)
{
    // A fade of 4 ticks: a step lowers it to 3.
    LightTable[0] = DynamicLight {};
    // The light is put straight into the table, and the count has to cover it for the step to
    // reach it.
    LightTable[0].flags = LIGHT_IN_USE;
    LightTable[0].type = LIGHT_FADE;
    LightTable[0].countdown = LightTable[0].duration = 4;
    LightCount = 1;
    // The index is global and may start anywhere, so the test compares against this value and not
    // against a constant.
    const int32_t flicker = EnvSettings.flickerIndex;
    polytrn_FrameStep();
    EXPECT_EQ(LightTable[0].countdown, 3);
    // Freezing stops only the light fades; the environment still moves on. TearDown lowers the
    // flag again.
    WorldFrozenFlag = 1;
    polytrn_FrameStep();
    EXPECT_EQ(LightTable[0].countdown, 3);
    light_ClearTable();
    // The environment ticks in both (its flicker index moves once a tick).
    EXPECT_EQ(EnvSettings.flickerIndex, (flicker + 2) & 255);
}

TEST_F(PolytrnTest, DeviceLossReleasesAndRestoresTheBuffers)
{
    // The factor must survive the loss, as the restore sizes the strip caches from it. The limit
    // starts at 0 so that the 33 below can only come from the restore.
    StripCaches.lodFactor = 0.66f;
    StripCaches.slotLimit = 0;
    StripCaches.caches[2].slotCount = 5; // as if it had buffers
    FoliageBuffers[1].slotCount = 3; // and a foliage set a resident leaf
    // A non-zero key marks a slot as holding a leaf. If it outlived the buffers, the leaf would
    // seem resident when its vertices are gone.
    FoliageBuffers[1].slots[2].key = 0x02000200;
    polytrn_DeviceLost();
    EXPECT_EQ(StripCaches.caches[2].slotCount, 0);
    EXPECT_EQ(FoliageBuffers[1].slotCount, 0);
    EXPECT_EQ(FoliageBuffers[1].slots[2].key, 0) << "every leaf is forgotten";
    polytrn_DeviceRestore();
    EXPECT_EQ(StripCaches.slotLimit, 33); // recreated with the factor it had
    EXPECT_EQ(FoliageBuffers[1].set, 1) << "the foliage sets are made again (this one without a model: empty)";
    EXPECT_EQ(FoliageBuffers[1].slotCount, 0);
}

TEST_F(PolytrnTest, PartsAndTeardownInTheirOrder)
{
    LightCount = 7; // a table left over from the last mission
    // Runs the parts in rising order and includes -1, a number below the parts checked here, which
    // must pass without effect on them.
    for (int n = -1; n <= 5; n++)
        polytrn_InitPart(n);
    EXPECT_EQ(Sky.material, nullptr) << "part 2 loads the sky maps; without them the layer has no material";
    EXPECT_EQ(LightCount, 0) << "part 3 resets the light table";
    EXPECT_EQ(PolytrnMapIcons, nullptr) << "part 4 loads the map icons; without \"h7mapicn.pcx\" there are none";
    svclog_Clear();
    polytrn_ClearData();
    EXPECT_EQ(Terrain.heightField, nullptr);
    EXPECT_EQ(Terrain.pyramid, nullptr);
    // The stream refers to the terrain's heights, so it has to be emptied together with them or it
    // would point at freed memory.
    EXPECT_EQ(LodStream.levelCount, 0);
    EXPECT_EQ(LodStream.block, nullptr);
}

} // namespace
