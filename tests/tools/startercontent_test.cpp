// The starter content as our tools read it: every mission file, navigation
// graph, model and the terrain the data build makes goes through the tool
// that prints what the game's reader sees ("missiontool info", "aitool
// info", "modeltool info", "terraintool info"), and none of them may be
// refused or draw a warning, a load error or a repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/profile.h"
#include "gfx/gtex.h"
#include "platform/d3d8/d3d8test.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

fs::path BuildDir()
{
    return fs::path(KVQ_TOOLS_DIR) / "..";
}

// The built files with that extension: loose in the build folder and its
// terrain folder, and staged for resource.pff.
std::vector<fs::path> Built(const std::string& extension)
{
    std::vector<fs::path> out;
    const fs::path dirs[]
        = { BuildDir(), BuildDir() / "terrain", BuildDir() / "data" / "stage" / "resource" };
    for (const fs::path& d : dirs) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d, ec)) {
            std::string ext = e.path().extension().string();
            std::transform(
                ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
            if (e.is_regular_file() && ext == extension) out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The first line of the output that reports a fault ("" when none).
std::string FirstWarning(const std::string& output)
{
    static const char* const kMarks[] = { "warn", "error", "refuse", "repaired", "past the", "(wrong)",
        "missing", "cannot", "not found", "unknown", "dropped", "bad " };
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        std::string lower = line;
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
        for (const char* m : kMarks)
            if (lower.find(m) != std::string::npos) return line;
    }
    return "";
}

struct ToolCase
{
    const char* tool;
    const char* extension;
    size_t atLeast; // files the starter content has at the least
};

class StarterContent : public ::testing::TestWithParam<ToolCase>
{
};

TEST_P(StarterContent, EveryFileIsReadWithoutAWarning)
{
    const ToolCase& c = GetParam();
    const std::vector<fs::path> files = Built(c.extension);
    ASSERT_GE(files.size(), c.atLeast) << "build the kvq_data target first";
    for (const fs::path& f : files) {
        int status = -1;
        const std::string out = test_RunTool(std::string(c.tool) + " info " + f.string(), &status);
        EXPECT_EQ(status, 0) << c.tool << " info " << f << ":\n" << out;
        const std::string warning = FirstWarning(out);
        EXPECT_EQ(warning, "") << c.tool << " info " << f;
    }
}

// Mission files: the starter, the campaign's six and the multiplayer maps
// (the loose ones twice: loose and in the archive's stage where both exist).
// Graphs: the starter's and the campaign's. Models: the starter models
// and their husks. Terrain: the starter terrain.
INSTANTIATE_TEST_SUITE_P(Tools, StarterContent,
    ::testing::Values(ToolCase { "missiontool", ".bms", 13 }, ToolCase { "aitool", ".ain", 7 },
        ToolCase { "modeltool", ".3di", 15 }, ToolCase { "terraintool", ".trn", 1 }),
    [](const ::testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.tool); });

TEST(StarterContentWarnings, AWarningLineIsFound)
{
    EXPECT_EQ(
        FirstWarning("node 1\nrepaired: link counts cut to 10 1\n"), "repaired: link counts cut to 10 1");
    EXPECT_EQ(FirstWarning("load error: no depth map\n"), "load error: no depth map");
    EXPECT_EQ(FirstWarning("item 3: id 2001 (past the pool)"), "item 3: id 2001 (past the pool)");
    EXPECT_EQ(FirstWarning("nodes 21\ngroup 1 flags 0x3\n"), "");
}

// "Outpost", the multiplayer map: spawn markers of both teams for team
// deathmatch and capture the flag, both flags and free-for-all spawn points,
// as the mission reader places them; the host screen lists it for those
// three game types (header bits 0x2000000, 0x20000000 and 0x10000000).
TEST(StarterContentMaps, OutpostHasBothTeamsSpawnsAndFlags)
{
    int status = -1;
    const std::string out
        = test_RunTool("missiontool info " + (BuildDir() / "mp_outpost.bms").string(), &status);
    ASSERT_EQ(status, 0) << out;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_NE(out.find("name \"Outpost\" terrain \"starter\""), std::string::npos) << out;
    EXPECT_NE(out.find("flags 0x32000000 "), std::string::npos) << out;
    EXPECT_NE(out.find("game types deathmatch team_deathmatch capture_the_flag\n"), std::string::npos) << out;
    EXPECT_EQ(count(": id 6096 at"), 4u); // team 1's spawns
    EXPECT_EQ(count(": id 6097 at"), 4u); // team 2's
    EXPECT_EQ(count(": id 6095 at"), 4u); // free for all
    EXPECT_EQ(count(": id 4091 at"), 1u); // team 1's flag
    EXPECT_EQ(count(": id 4093 at"), 1u); // team 2's flag
    EXPECT_EQ(count(": id 4003 at"), 1u); // the house with its door
    EXPECT_EQ(count(": id 7010 at"), 1u); // the emplaced gun
}

// The weapon names of the starter "weapon.def" source.
std::vector<std::string> StarterWeapons()
{
    std::vector<std::string> weapons;
    std::istringstream in(test_ReadFile(std::string(KVQ_SOURCE_DIR) + "/data/defs/weapon.txt"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("weapon ", 0) == 0)
            weapons.push_back(line.substr(7, line.find_first_of(" \t\r", 7) - 7));
    return weapons;
}

// The HUD names the weapon in hand by its type's name in the game texts'
// "WepDes" section: every weapon type of the starter definitions has one, so
// the panel never shows a bare key.
TEST(StarterContentTexts, EveryWeaponTypeHasItsHudName)
{
    const std::string src = KVQ_SOURCE_DIR;
    const std::vector<std::string> weapons = StarterWeapons();
    ASSERT_GE(weapons.size(), 10u);
    std::vector<std::string> names;
    {
        std::istringstream in(test_ReadFile(src + "/data/strings/gametext.txt"));
        std::string line;
        bool section = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[')
                section = line.rfind("[WepDes]", 0) == 0;
            else if (section && line.find('=') != std::string::npos && line.find('=') + 1 < line.size())
                names.push_back(line.substr(0, line.find('=')));
        }
    }
    for (const std::string& w : weapons)
        EXPECT_NE(std::find(names.begin(), names.end(), w), names.end()) << w << " has no \"WepDes\" text";
}

// A new pilot's built-in load-outs (single player, then the four
// multiplayer characters) name only weapons the starter data has: a mission
// start would log every other name as not found and leave its slot empty.
TEST(StarterContentWeapons, EveryBuiltInLoadoutNamesWeaponsOfTheData)
{
    std::vector<std::string> weapons = StarterWeapons();
    for (std::string& w : weapons)
        for (char& c : w)
            c = (char)tolower((unsigned char)c);
    for (int32_t list = 0; list < PROFILE_LOADOUTS; list++) {
        WeaponListEntry entries[PROFILE_WEAPONS];
        const int32_t n = profile_ExpandWeaponList(entries, profile_DefaultLoadout(list), PROFILE_LIST_BYTES);
        EXPECT_GE(n, 7) << "list " << list;
        for (int32_t i = 0; i < n; i++) {
            std::string name(entries[i].name, strnlen(entries[i].name, sizeof entries[i].name));
            std::string lower = name;
            for (char& c : lower)
                c = (char)tolower((unsigned char)c);
            EXPECT_NE(std::find(weapons.begin(), weapons.end(), lower), weapons.end())
                << "list " << list << " names " << name << ", which weapon.def lacks";
        }
    }
}

} // namespace

// The foliage pictures as the texture manager makes them: the full picture,
// halved (texture detail 1) and quartered (detail 2), and each mip level
// below, down to 8 texels on the short side (a tuft at the foliage's far
// end, 48 units off, covers about 11 pixels of a 768-line view). At every
// size the foot of the clump (its lowest third) is mostly drawn (half or
// more of its texels pass the alpha test at 128) and the whole is neither a
// solid card (over 80%) nor gone (under 15%): thin blades averaged away
// left nothing at the distance the grass is seen from.
TEST(StarterContentFoliage, GrassAndReedsKeepTheirClumpAtEverySize)
{
    struct Picture
    {
        const char* file;
        UINT width, height;
    };
    for (const Picture& p : { Picture { "fgrass.png", 128, 128 }, Picture { "freeds.png", 64, 256 } }) {
        std::vector<uint32_t> px((size_t)p.width * p.height);
        const std::string path = std::string(KVQ_DATA_DIR) + "/models/" + p.file;
        ASSERT_EQ(d3dtest_ReadPng(path.c_str(), px.data(), p.width, p.height), 0) << path;
        int32_t w = (int32_t)p.width, h = (int32_t)p.height;
        while (std::min(w, h) >= 8) {
            int drawn = 0, foot = 0, footDrawn = 0;
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    const bool on = (px[(size_t)y * w + x] >> 24) >= 128;
                    drawn += on;
                    if (y >= h - h / 3) {
                        foot++;
                        footDrawn += on;
                    }
                }
            const double whole = (double)drawn / (w * h), feet = (double)footDrawn / foot;
            EXPECT_GE(feet, 0.5) << p.file << " at " << w << " x " << h;
            EXPECT_GE(whole, 0.15) << p.file << " at " << w << " x " << h;
            EXPECT_LE(whole, 0.8) << p.file << " at " << w << " x " << h;
            std::vector<uint32_t> half((size_t)(w / 2) * (h / 2));
            gtex_HalveBox(half.data(), px.data(), w / 2, h / 2, w, h);
            px.swap(half);
            w /= 2;
            h /= 2;
        }
    }
}
