// terraintool on the starter sources: gen makes the pictures from the seed,
// build makes the terrain, and what info and height print agrees with an
// independent reading of the height PNG (tests/terrain/pngpeek.py, standard
// library only): the height of a cell is its picture value (high byte of the
// 16-bit sample) times the scale, smoothed 1-2-1 in the quadrants' interior.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

const int kScale = 128; // the starter source's polytrn_scale

struct Built
{
    std::string dir, out;
};

class TerrainToolTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        filestest_Setup();
        dir = filestest_Dir("terraintool");
        ASSERT_EQ(filestest_RunTool("terraintool gen 1931 " + dir + "/src > /dev/null"), 0);
        ASSERT_TRUE(test_WriteFile(dir + "/src/starter.txt", test_ReadFile(std::string(KVQ_DATA_DIR) + "/terrain/starter.txt")));
        ASSERT_EQ(filestest_RunTool("terraintool build " + dir + "/src/starter.txt " + dir + "/out > /dev/null"), 0);
    }
    // The picture values at (row, col) pairs, read by the independent reader.
    static std::map<std::pair<int, int>, int> Peek(
        const std::vector<std::pair<int, int>>& at, const std::string& picture = "src/height.png")
    {
        std::string cmd = "python3 " + std::string(KVQ_SOURCE_DIR) + "/tests/terrain/pngpeek.py " + dir + "/" + picture;
        for (const auto& p : at)
            cmd += " " + std::to_string(p.first) + " " + std::to_string(p.second);
        cmd += " > " + dir + "/peek.txt";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::map<std::pair<int, int>, int> v;
        std::istringstream in(test_ReadFile(dir + "/peek.txt"));
        int r, c, value;
        while (in >> r >> c >> value)
            v[{ r, c }] = value >> 8; // the depth byte: the sample's high byte
        return v;
    }
    // What "terraintool height" prints for the key ("height" or "smooth") at
    // each point, from one run of the tool: a point's lines come in the order
    // the points are given.
    static std::vector<long long> Query(const std::vector<std::pair<double, double>>& points, const char* key)
    {
        std::string args;
        for (const auto& p : points) {
            char xy[96];
            snprintf(xy, sizeof xy, " %.6f %.6f", p.first, p.second);
            args += xy;
        }
        const std::string out = dir + "/height.txt";
        EXPECT_EQ(filestest_RunTool("terraintool height " + dir + "/out/starter" + args + " > " + out + " 2>&1"), 0);
        const std::string text = test_ReadFile(out);
        std::vector<long long> values;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(std::string(key) + " ", 0) == 0) values.push_back(atoll(line.c_str() + strlen(key) + 1));
        if (values.size() != points.size()) {
            ADD_FAILURE() << points.size() << " points: " << text;
            values.resize(points.size(), -1);
        }
        return values;
    }
    static std::string dir;
};
std::string TerrainToolTest::dir;

// The world point at the middle of picture cell (row, col): x = col - 512,
// y = 512 - row (v = -y = row - 512 is the cell's row within its sector).
double CellX(int col)
{
    return col - 512 + 0.5;
}
double CellY(int row)
{
    return 512 - row - 0.5;
}

TEST_F(TerrainToolTest, HeightsAreThePictureTimesTheScale)
{
    // Rows 500-511 and columns 500-511 of each quadrant are never smoothed;
    // the sea to the west is flat.
    const std::vector<std::pair<int, int>> cells = { { 505, 700 }, { 300, 1020 }, { 1015, 900 }, { 8, 508 },
        { 600, 20 }, { 511, 511 } };
    const auto v = Peek(cells);
    std::vector<std::pair<double, double>> points;
    for (const auto& cell : cells)
        points.push_back({ CellX(cell.second), CellY(cell.first) });
    const std::vector<long long> got = Query(points, "height");
    for (size_t i = 0; i < cells.size(); i++) {
        const long long expected = (long long)v.at(cells[i]) * kScale << 8;
        EXPECT_EQ(got[i], expected) << "row " << cells[i].first << " col " << cells[i].second;
    }
    // A point asked alone reads as it does among others.
    EXPECT_EQ(Query({ points[2] }, "height")[0], got[2]);
}

TEST_F(TerrainToolTest, InteriorCellsAreSmoothedOneTwoOne)
{
    const std::pair<int, int> cells[] = { { 300, 760 }, { 760, 400 }, { 100, 250 } };
    std::vector<std::pair<int, int>> at;
    std::vector<std::pair<double, double>> points;
    for (const auto& c : cells) {
        for (int dr = -1; dr <= 1; dr++)
            for (int dc = -1; dc <= 1; dc++)
                at.push_back({ c.first + dr, c.second + dc });
        points.push_back({ CellX(c.second), CellY(c.first) });
    }
    const auto v = Peek(at);
    const std::vector<long long> got = Query(points, "height");
    for (size_t i = 0; i < std::size(cells); i++) {
        const auto& c = cells[i];
        const int weights[3][3] = { { 1, 2, 1 }, { 2, 4, 2 }, { 1, 2, 1 } };
        long long sum = 0;
        for (int dr = -1; dr <= 1; dr++)
            for (int dc = -1; dc <= 1; dc++)
                sum += (long long)weights[dr + 1][dc + 1] * v.at({ c.first + dr, c.second + dc });
        const long long expected = ((sum * kScale) >> 4) << 8;
        EXPECT_EQ(got[i], expected) << "row " << c.first << " col " << c.second;
    }
}

TEST_F(TerrainToolTest, InfoShowsTheDefinitionAndTheMaps)
{
    const std::string out = dir + "/info.txt";
    ASSERT_EQ(filestest_RunTool("terraintool info " + dir + "/out/starter > " + out + " 2>&1"), 0);
    const std::string text = test_ReadFile(out);
    EXPECT_NE(text.find("depth map \"starterdp.raw\""), std::string::npos) << text;
    EXPECT_NE(text.find("scale 128"), std::string::npos) << text;
    // The starter's source asks for the sea floor outside: its four sectors
    // in a ring of empty slots, the origin two sectors south-west.
    EXPECT_NE(text.find("origin -2 -2"), std::string::npos) << text;
    EXPECT_NE(text.find("sectors 0 0 0 0 ..."), std::string::npos) << text;
    EXPECT_NE(text.find("sectors 0 1 3 0 ..."), std::string::npos) << text;
    EXPECT_NE(text.find("sectors 0 2 4 0 ..."), std::string::npos) << text;
    EXPECT_NE(text.find("material map: yes width 1024"), std::string::npos) << text;
    EXPECT_NE(text.find("foliage 0 \"fgrass.3di\" match 1 0 0 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("load error"), std::string::npos) << text;
    // The sea floor is 0 and nothing lies above 255 x 128 samples.
    EXPECT_NE(text.find("height field: samples 0 .. "), std::string::npos) << text;
}

// Beyond the picture's edges: with "outside seafloor" the ground is the sea
// floor (height 0) however far out, and the picture's own cells keep their
// heights; without it the edge sectors repeat outwards, a point 512 units
// out standing as high as the point 512 units in from it (the far side of
// the repeated sector meets the edge: the hills floated over a gap there).
TEST_F(TerrainToolTest, OutsideThePictureIsTheSeaFloorOrTheRepeatedEdge)
{
    std::string source = test_ReadFile(dir + "/src/starter.txt");
    const size_t at = source.find("outside seafloor\n");
    ASSERT_NE(at, std::string::npos) << "the starter's source asks for the sea floor outside";
    source.erase(at, strlen("outside seafloor\n"));
    ASSERT_TRUE(test_WriteFile(dir + "/src/repeat.txt", source));
    ASSERT_EQ(filestest_RunTool("terraintool build " + dir + "/src/repeat.txt " + dir + "/repeat > /dev/null"), 0);
    // East of the picture (hills), north and south of it, and inside it.
    const std::vector<std::pair<double, double>> outside = { { 600.5, 100.5 }, { 1500.5, -300.5 },
        { 200.5, 700.5 }, { -100.5, -2000.5 } };
    const std::vector<std::pair<double, double>> inside = { { 88.5, 100.5 }, { 476.5, -300.5 },
        { 200.5, 188.5 }, { -100.5, -464.5 } };
    const std::vector<long long> sea = Query(outside, "height");
    const std::vector<long long> in = Query(inside, "height");
    for (size_t i = 0; i < outside.size(); i++) {
        EXPECT_EQ(sea[i], 0) << "(" << outside[i].first << ", " << outside[i].second << ")";
        EXPECT_GT(in[i], 0) << "(" << inside[i].first << ", " << inside[i].second << ")";
    }
    std::string args;
    for (const auto& p : outside) {
        char xy[64];
        snprintf(xy, sizeof xy, " %.6f %.6f", p.first, p.second);
        args += xy;
    }
    const std::string out = dir + "/repeat.txt.out";
    ASSERT_EQ(filestest_RunTool("terraintool height " + dir + "/repeat/starter" + args + " > " + out + " 2>&1"), 0);
    const std::string text = test_ReadFile(out);
    std::istringstream lines(text);
    std::string line;
    std::vector<long long> repeated;
    while (std::getline(lines, line))
        if (line.rfind("height ", 0) == 0) repeated.push_back(atoll(line.c_str() + 7));
    ASSERT_EQ(repeated.size(), outside.size()) << text;
    // The first three lie one sector out: their sector's copy of the edge
    // sector puts them on the cell 512 units back in.
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(repeated[i], in[i]) << "(" << outside[i].first << ", " << outside[i].second << ")";
    EXPECT_GT(repeated[3], 0);
}

// A terrain that loads with load errors (a depth map cut short) prints what
// it has and the errors, and fails: the game would not play it.
TEST_F(TerrainToolTest, InfoWithLoadErrorsFails)
{
    const std::string cut = dir + "/cut";
    std::error_code ec;
    std::filesystem::remove_all(cut, ec);
    std::filesystem::copy(dir + "/out", cut, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(test_WriteFile(cut + "/starterdp.raw", test_ReadFile(cut + "/starterdp.raw").substr(0, 1000)));
    const std::string out = dir + "/cutinfo.txt";
    EXPECT_EQ(filestest_RunTool("terraintool info " + cut + "/starter > " + out + " 2>&1"), 1);
    const std::string text = test_ReadFile(out);
    EXPECT_NE(text.find("depth map \"starterdp.raw\""), std::string::npos) << text;
    EXPECT_NE(text.find("load error: Polytrn:"), std::string::npos) << text;
}

TEST_F(TerrainToolTest, LodListsTheLevelsAndWritesATileAsObj)
{
    const std::string out = dir + "/lod.txt";
    ASSERT_EQ(filestest_RunTool("terraintool lod " + dir + "/out/starter.lod > " + out + " 2>&1"), 0);
    const std::string text = test_ReadFile(out);
    EXPECT_NE(text.find("kind CPT0, 5 levels in the file"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("level 0: tiles of 1024 cells, 1 tile (tile 0 everywhere)"), std::string::npos);
    EXPECT_NE(text.find("level 4: tiles of 64 cells, 256 tiles,"), std::string::npos);
    EXPECT_EQ(text.find("stopped"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    // Tile 17 of level 4: row 64, column 64. Its vertex count as listed.
    const std::string line = "  tile 17 (row 64, column 64) at ";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    const size_t colon = text.find(": ", at + line.size());
    const int listed = atoi(text.c_str() + colon + 2);
    ASSERT_GE(listed, 4);

    const std::string obj = dir + "/tile.obj";
    ASSERT_EQ(filestest_RunTool("terraintool lod " + dir + "/out/starter.lod 4 17 " + obj + " > /dev/null"), 0);
    std::istringstream in(test_ReadFile(obj));
    std::string kind;
    int vertices = 0, faces = 0;
    while (in >> kind) {
        if (kind == "v") {
            double x, y, z;
            in >> x >> y >> z;
            EXPECT_TRUE(x >= 64 && x <= 128 && z >= 64 && z <= 128) << x << " " << z; // within the tile
            vertices++;
        } else if (kind == "f") {
            int a, b, c;
            in >> a >> b >> c;
            EXPECT_TRUE(a >= 1 && a <= listed && b >= 1 && b <= listed && c >= 1 && c <= listed);
            faces++;
        }
    }
    EXPECT_EQ(vertices, listed);
    EXPECT_GE(faces, 2);
    EXPECT_EQ(filestest_RunTool("terraintool lod " + dir + "/out/starter.lod 5 0 " + obj + " > /dev/null 2>&1"), 1);
}

TEST_F(TerrainToolTest, BadCommandsAndSources)
{
    EXPECT_EQ(filestest_RunTool("terraintool > /dev/null 2>&1"), 2);
    ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", "name x\nheight none.png\ncolour none.png\n"));
    EXPECT_EQ(filestest_RunTool("terraintool build " + dir + "/bad.txt " + dir + "/badout > /dev/null 2>&1"), 1);
    ASSERT_TRUE(test_WriteFile(dir + "/bad2.txt", "name x\nmaterial 1 TSD_NOTHING\n"));
    EXPECT_EQ(filestest_RunTool("terraintool build " + dir + "/bad2.txt " + dir + "/badout > /dev/null 2>&1"), 1);
}

// A mission's own terrain: another seed and style, with the starter's
// heights kept within a circle (here 110 units round (14, -30), blended over
// 80): the depth steps inside it are the starter's, the land far outside is
// the style's (the dry land has no sea where the starter's west is sea).
TEST_F(TerrainToolTest, GenKeepsTheGivenHeightsInsideTheCircleAndMakesItsOwnLandBeyond)
{
    ASSERT_EQ(filestest_RunTool("terraintool gen 4211 " + dir + "/dry dry keep " + dir + "/src/height.png 14 -30 110 80"
                  + " > /dev/null"),
        0);
    // World (x, y) is picture cell (row 512 - y, col x + 512).
    const std::vector<std::pair<int, int>> inside = { { 542, 526 }, { 542, 635 }, { 433, 526 }, { 600, 470 } };
    const std::vector<std::pair<int, int>> outside = { { 912, 112 }, { 100, 100 }, { 300, 60 } };
    std::vector<std::pair<int, int>> all = inside;
    all.insert(all.end(), outside.begin(), outside.end());
    const auto starter = Peek(all);
    const std::string kept = dir + "/src/height.png";
    std::string cmd = "python3 " + std::string(KVQ_SOURCE_DIR) + "/tests/terrain/pngpeek.py " + dir + "/dry/height.png";
    for (const auto& p : all)
        cmd += " " + std::to_string(p.first) + " " + std::to_string(p.second);
    cmd += " > " + dir + "/drypeek.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::map<std::pair<int, int>, int> dry;
    std::istringstream in(test_ReadFile(dir + "/drypeek.txt"));
    int r, c, value;
    while (in >> r >> c >> value)
        dry[{ r, c }] = value >> 8;
    for (const auto& p : inside)
        EXPECT_EQ(dry.at(p), starter.at(p)) << "row " << p.first << " col " << p.second;
    for (const auto& p : outside)
        EXPECT_EQ(starter.at(p), 0) << "the starter's west is sea: row " << p.first << " col " << p.second;
    for (const auto& p : outside)
        EXPECT_GT(dry.at(p), 20) << "the dry land has no sea: row " << p.first << " col " << p.second;

    // Bad styles and keep clauses.
    const std::string gen = "terraintool gen 5 " + dir + "/badgen ";
    EXPECT_EQ(filestest_RunTool(gen + "wet > /dev/null 2>&1"), 2);
    EXPECT_EQ(filestest_RunTool(gen + "dry keep " + kept + " 0 0 50 > /dev/null 2>&1"), 2);
    EXPECT_EQ(filestest_RunTool(gen + "dry keep " + kept + " 0 0 -5 10 > /dev/null 2>&1"), 1);
    EXPECT_EQ(filestest_RunTool(gen + "dry keep " + kept + " 0 0 50 0 > /dev/null 2>&1"), 1);
    EXPECT_EQ(filestest_RunTool(gen + "dry keep " + kept + " 0 x 50 10 > /dev/null 2>&1"), 2);
    EXPECT_EQ(filestest_RunTool(gen + "keep " + dir + "/none.png 0 0 50 10 > /dev/null 2>&1"), 1);
}

// The lake's land under other colours ("fen"), its own low bumps beyond a
// circle of the lake terrain's heights: the basin at (94, 0) still lies under
// the water's 52 depth steps and the hills east of it stand as the lake's, so
// a mission placed by the lake keeps its shore.
TEST_F(TerrainToolTest, TheFenIsTheLakesLandAndKeepsTheLakesHeightsInItsCircle)
{
    ASSERT_EQ(filestest_RunTool("terraintool gen 2207 " + dir + "/lake lake > /dev/null"), 0);
    ASSERT_EQ(filestest_RunTool("terraintool gen 5227 " + dir + "/fen fen keep " + dir + "/lake/height.png -40 -10 130 80"
                  + " > /dev/null"),
        0);
    const std::pair<int, int> basin = { 512, 606 }, hill = { 500, 814 }, start = { 512, 512 }, road = { 542, 442 };
    const auto lake = Peek({ basin, hill, start, road }, "lake/height.png");
    const auto fen = Peek({ basin, hill, start, road }, "fen/height.png");
    EXPECT_LT(lake.at(basin), 50);
    EXPECT_LT(fen.at(basin), 50) << "the fen's lake is not under the water";
    EXPECT_GT(fen.at(hill), 100) << "no hill east of the lake";
    for (const auto& p : { hill, start, road })
        EXPECT_EQ(fen.at(p), lake.at(p)) << "row " << p.first << " col " << p.second;
}

// The briefing map: SIZE x SIZE 32-bit TGA, a dark frame, the mark's cross
// red at the given point (here the middle of the picture).
TEST_F(TerrainToolTest, BriefDrawsTheSquareWithItsMarksInAFrame)
{
    const std::string out = dir + "/brief.tga";
    ASSERT_EQ(filestest_RunTool("terraintool brief " + dir + "/out/starter 0 0 64 32 " + out + " 0 0 > /dev/null"), 0);
    const std::string tga = test_ReadFile(out);
    ASSERT_GE(tga.size(), 18u + 32 * 32 * 4);
    const auto* b = (const unsigned char*)tga.data();
    EXPECT_EQ(b[2], 2) << "uncompressed true colour";
    EXPECT_EQ(b[12] | b[13] << 8, 32);
    EXPECT_EQ(b[14] | b[15] << 8, 32);
    EXPECT_EQ(b[16], 32);
    const bool topFirst = (b[17] & 0x20) != 0;
    auto pixel = [&](int x, int y) {
        const size_t row = (size_t)(topFirst ? y : 31 - y);
        const unsigned char* p = b + 18 + b[0] + (row * 32 + (size_t)x) * 4;
        return (unsigned)p[2] << 16 | (unsigned)p[1] << 8 | p[0]; // BGRA
    };
    EXPECT_EQ(pixel(16, 16), 0xE02018u) << "the mark's cross";
    EXPECT_EQ(pixel(16, 13), 0xE02018u);
    EXPECT_EQ(pixel(0, 0), 0x101810u) << "the frame";
    EXPECT_EQ(pixel(31, 20), 0x101810u);
    // Away from the mark, the ground's colours (green over red on the range).
    const unsigned ground = pixel(6, 26);
    EXPECT_GT((ground >> 8) & 255, (ground >> 16) & 255);

    EXPECT_EQ(filestest_RunTool("terraintool brief " + dir + "/out/starter 0 0 4 32 " + out + " > /dev/null 2>&1"), 1)
        << "a span under 8 units";
    EXPECT_EQ(filestest_RunTool("terraintool brief " + dir + "/out/starter 0 0 64 9999 " + out + " > /dev/null 2>&1"), 1);
    EXPECT_EQ(filestest_RunTool("terraintool brief " + dir + "/out/starter 0 0 64 32 " + out + " 1 > /dev/null 2>&1"), 2)
        << "a mark without its y";
}

} // namespace
