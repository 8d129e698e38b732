// The map key through the game's own entry: kvqshot runs the starter mission
// on the OpenGL device (D3DBACKEND_GL, headless under Mesa) at 1024 x 768 and
// reads the back buffer back, once as it is and once with the map key (M)
// pressed, so that what the map drew is what differs between the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8test.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

const int kW = 1024, kH = 768;

class MapRun : public ::testing::Test
{
protected:
    static std::string data; // absolute; "" until made
    static std::string failure;

    static void SetUpTestSuite()
    {
        std::error_code ec;
        data = (fs::current_path() / "mapdata").string();
        fs::remove_all(data, ec);
        fs::create_directories(data);
        const fs::path built = fs::path(KVQ_TOOLS_DIR) / "..";
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" }) {
            if (!fs::exists(built / name)) {
                failure = (built / name).string() + " is missing: build the kvq_data target first";
                data.clear();
                return;
            }
            fs::copy_file(built / name, fs::path(data) / name);
        }
    }

    void SetUp() override { ASSERT_FALSE(data.empty()) << failure; }

    // The starter mission's tenth frame seen from a held camera, with the
    // extra kvqshot options; false (with a failure) when it drew none.
    bool Shot(const std::string& out, const std::string& more, std::vector<uint32_t>* px)
    {
        const std::string log = out + ".log";
        const int rc = filestest_RunTool("kvqshot starter.bms -100 0 150 0 -20 " + out
            + " --frames 10 --data " + data + " " + more + " > " + log + " 2>&1");
        EXPECT_EQ(rc, 0) << test_ReadFile(log);
        if (rc != 0) return false;
        px->assign((size_t)kW * kH, 0);
        EXPECT_EQ(d3dtest_ReadPng(out.c_str(), px->data(), kW, kH), 0)
            << out << " is not a 1024 x 768 picture";
        return !HasFailure();
    }
};

std::string MapRun::data;
std::string MapRun::failure;

struct Box
{
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
};

TEST_F(MapRun, TheMapKeyOpensTheLetteredWindowAndThenTheWholeScreen)
{
    std::vector<uint32_t> plain, window, full;
    ASSERT_TRUE(Shot("plain.png", "", &plain));
    ASSERT_TRUE(Shot("window.png", "--key M@2", &window));
    ASSERT_TRUE(Shot("full.png", "--key M@2 --key M@6", &full));

    // The window: 360 pixels square at (15, 15), its grid lines reaching
    // every edge; nothing outside it changes but the mini map group in the
    // upper right corner (its ring reaches out to 855, 169), which an open
    // map hides.
    Box w;
    int miniMapChanged = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if (x >= 850 && y <= 175) {
                miniMapChanged += plain[(size_t)y * kW + x] != window[(size_t)y * kW + x];
            } else if (plain[(size_t)y * kW + x] != window[(size_t)y * kW + x]) {
                w.x0 = std::min(w.x0, x);
                w.y0 = std::min(w.y0, y);
                w.x1 = std::max(w.x1, x);
                w.y1 = std::max(w.y1, y);
            }
    EXPECT_EQ(w.x0, 15);
    EXPECT_EQ(w.y0, 15);
    EXPECT_EQ(w.x1, 374); // the last pixel inside 15 + 360
    EXPECT_EQ(w.y1, 374);
    EXPECT_GT(miniMapChanged, 1000) << "the mini map hides while the map is open";

    // The letters: along the top, between the vertical grid lines, the
    // column names are drawn in light yellow over the terrain's picture.
    auto yellow = [](uint32_t p) {
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        return r > 150 && g > 150 && b < r - 40;
    };
    int letterPixels = 0;
    for (int y = 17; y < 40; y++)
        for (int x = 16; x < 374; x++)
            if (yellow(window[(size_t)y * kW + x]) && !yellow(plain[(size_t)y * kW + x])) letterPixels++;
    EXPECT_GT(letterPixels, 100);

    // Pressed again, the map covers the whole screen without the world.
    Box f;
    size_t changed = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if (plain[(size_t)y * kW + x] != full[(size_t)y * kW + x]) {
                f.x0 = std::min(f.x0, x);
                f.y0 = std::min(f.y0, y);
                f.x1 = std::max(f.x1, x);
                f.y1 = std::max(f.y1, y);
                changed++;
            }
    EXPECT_LE(f.x0, 1);
    EXPECT_LE(f.y0, 1);
    EXPECT_GE(f.x1, kW - 2);
    EXPECT_GE(f.y1, kH - 2);
    EXPECT_GT(changed, (size_t)kW * kH / 2);
}

TEST_F(MapRun, KvqshotRefusesAKeyItCannotPress)
{
    fs::remove("bad.png"); // a picture left by an earlier run is not this one's
    for (const char* bad : { "--key 0@2", "--key ?@2", "--key M", "--key M@0", "--key M@x", "--key @3", "--key" }) {
        const int rc = filestest_RunTool(std::string("kvqshot starter.bms 0 0 0 0 0 bad.png --data ") + data
            + " " + bad + " > bad.log 2>&1");
        EXPECT_EQ(rc, 2) << bad;
        EXPECT_FALSE(fs::exists("bad.png")) << bad;
    }
}

} // namespace
