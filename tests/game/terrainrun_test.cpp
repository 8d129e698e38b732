// The starter mission run as a player runs it stands on the starter terrain:
// the whole game starts headless from WinMain, the menu offers the mission
// named by KVQ_MISSION, and inside the "Game Loop" state the terrain is the
// one built from data/terrain (its height at a cell outside the smoothed
// interior is the depth byte of the built depth map times the scale 128) and
// the terrain's per-update step runs (the environment tick it calls moves
// the flicker index on once an update); its LOD stream is loaded and the
// strip caches made for it decode tiles on request.
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "game/startup.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "terrain/env.h"
#include "terrain/lod.h"
#include "terrain/polytrn.h"
#include "terrain/stripcache.h"
#include "terrain/trnquery.h"

namespace fs = std::filesystem;

namespace {

// A cell of the starter terrain's picture in the unsmoothed margin of its
// quadrant (rows and columns 500-511 of a quadrant keep their raw sample),
// and its world point: column c is x = c - 512, row r is y = 512 - r.
const int kRow = 505, kCol = 700;
const int32_t kX = (kCol - 512) * 65536 + 0x8000, kY = -((kRow - 512) * 65536 + 0x8000);

struct RunResult
{
    int32_t gameFrames;
    int32_t heightField; // a height field was loaded
    int32_t height; // polytrn_HeightAt at the cell
    int32_t scale;
    char colourMap[32]; // the definition's colour map name
    int32_t flickerFirst, flickerLast; // the environment's flicker index at frames 2 and 12
    int32_t updatesFirst, updatesLast;
    int32_t menuFrames;
    int32_t lodLevels; // LOD levels present
    int32_t lodTiles4; // tiles of level 4
    int32_t slots[5]; // strip-cache slots per level
    int32_t decoded; // tiles a request of level 4 decoded
    int32_t lookup, indexCount; // the lookup of one of them
};

RunResult g_run;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 2) {
        g_run.heightField = Terrain.heightField != nullptr;
        g_run.height = polytrn_HeightAt(kX, kY);
        g_run.scale = Terrain.scale;
        str_Copy(g_run.colourMap, sizeof g_run.colourMap, Terrain.def.colorMapFile);
        g_run.flickerFirst = EnvSettings.flickerIndex;
        g_run.updatesFirst = GameLoopValues.updateCounter;
        for (int32_t L = 0; L < 5; L++) {
            g_run.lodLevels += lod_LevelPresent(L);
            g_run.slots[L] = StripCaches.caches[L].slotCount;
        }
        g_run.lodTiles4 = lod_LevelRecord(4)->tileCount;
        // Four tiles as the selection would ask for them, one asked twice.
        const int32_t keys[] = {0, 64, 64 << 16, (512 << 16) | 512, 64};
        g_run.decoded = stripcache_Request(4, keys, 5, 999);
        TileDrawRange range = {};
        g_run.lookup = stripcache_Lookup(4, keys[3], 0, &range);
        g_run.indexCount = range.indexCount;
    }
    if (f == 12) {
        g_run.flickerLast = EnvSettings.flickerIndex;
        g_run.updatesLast = GameLoopValues.updateCounter;
    }
    gamerun_QuitMission(f, 12);
    gamerun_QuitMission(f, 2000);
}

class TerrainRun : public GameRunTest
{
};

TEST_F(TerrainRun, TheStarterMissionStandsOnTheStarterTerrainAndStepsIt)
{
    // The depth byte as the data build wrote it, read here byte by byte.
    const std::string depth = test_ReadFile(std::string(KVQ_TOOLS_DIR) + "/../terrain/starterdp.raw");
    ASSERT_EQ(depth.size(), 1024u * 1024u) << "build the kvq_data target first";
    const int32_t expected = (int32_t)(uint8_t)depth[(size_t)kRow * 1024 + kCol] * 128 << 8;
    ASSERT_NE(expected, 0) << "the chosen cell should lie above the sea floor";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "terrain.run"));
    ASSERT_GE(r.gameFrames, 12) << "the mission did not run";
    EXPECT_EQ(r.heightField, 1);
    EXPECT_STREQ(r.colourMap, "startercl.tga");
    EXPECT_EQ(r.scale, 128);
    EXPECT_EQ(r.height, expected);
    // One environment tick a game update, from the terrain's step.
    const int32_t updates = r.updatesLast - r.updatesFirst;
    EXPECT_GT(updates, 0);
    EXPECT_EQ((r.flickerLast - r.flickerFirst) & 255, updates & 255);
    // The terrain's LOD stream from the build: five levels, 256 tiles at the
    // last, each level's cache made at mission start (3, 12 and then the slot
    // limit of the settings' terrain detail, all under 65,535 vertices).
    EXPECT_EQ(r.lodLevels, 5);
    EXPECT_EQ(r.lodTiles4, 256);
    EXPECT_EQ(r.slots[0], 3);
    EXPECT_EQ(r.slots[1], 12);
    for (int L = 2; L < 5; L++)
        EXPECT_GE(r.slots[L], 22) << L;
    EXPECT_EQ(r.decoded, 4);
    EXPECT_EQ(r.lookup, 0);
    EXPECT_GT(r.indexCount, 2);
}

} // namespace
