// kvqshot: missions started through the game's own start-up and drawn by its
// frame on the OpenGL device (D3DBACKEND_GL, headless under Mesa), one frame
// each from a held camera, read back as pictures:
// - the starter mission's first frame against a stored picture;
// - far ground fades into the environment's fog colour, as the environment
//   reader gives it;
// - seen straight down from above its centre, a terrain whose colour map has
//   four flat quadrant tints shows each tint in its own corner;
// - a magenta marker behind a building's cube occluder leaves no magenta
//   pixel, and moved aside it shows;
// - a rifleman of the starter data standing before the camera is drawn
//   upright where he stands, and the same ground without him shows nothing
//   there;
// - Range Day's ground shows no seam down the middle of the player's first
//   view and no crack where tiles of different detail meet, its far hills
//   fade into the sky, and the game's window is the size of its picture.
// The fixtures (a data folder with the built archives, a flat terrain, its
// missions, the building and marker models and their item definitions) are
// made here by our tools; the game reads them loose ("/D", kvqshot --loose).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/dximage.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

const int kW = 640, kH = 480;

// The quadrant tints of the test terrain's colour map, as the map's picture
// lays them out: top left (north-west), top right (north-east), bottom left
// (south-west), bottom right (south-east). The ground filters from one
// quadrant's tint into the next where they meet: no two of them blend into
// the marker's magenta.
const uint32_t kNorthWest = 0xC82828, kNorthEast = 0x28C828, kSouthWest = 0x28C8C8, kSouthEast = 0xC8C828;
// The test environment's fog and sky-fog colours (distinct from each other
// and from every tint).
const char* kEnvLines = "env timeofday day\n"
                        "env terrain_rgb 255 255 255\n"
                        "env sun_rgb 110 105 80\n"
                        "env sky_rgb 70 90 130\n"
                        "env ambient_rgb 48 48 48\n"
                        "env fog_rgb 120 100 140\n"
                        "env skyfog_rgb 170 190 220\n"
                        "env fog_level 700\n"
                        "env water_height 0\n"
                        "env water_rgb 40 90 120\n"
                        "env sky_height 220\n";
// The ground: grey 40 in the height picture is 20 units up.
const double kGround = 20.0;

std::string Hex6(uint32_t c)
{
    char text[8];
    snprintf(text, sizeof text, "%06X", (unsigned)(c & 0xFFFFFF));
    return text;
}

bool WritePngFile(const std::string& path, const std::vector<uint8_t>& png)
{
    return test_WriteFile(path, std::string(png.begin(), png.end()));
}

// A box in render axes (x right, y up, z forward) from lo to hi, as OBJ
// lines of a part named name, its corners numbered from base + 1.
std::string ObjBox(const char* name, const float lo[3], const float hi[3], int base)
{
    std::string s = std::string("o ") + name + "\n";
    for (int i = 0; i < 8; i++) {
        char line[96];
        snprintf(line, sizeof line, "v %g %g %g\nvt %d %d\n", (i & 1) ? hi[0] : lo[0],
            (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2], i & 1, (i >> 1) & 1);
        s += line;
    }
    // Two triangles a side, each running clockwise seen from outside (the
    // front faces of a left-handed device).
    static const int tris[12][3] = { { 0, 2, 3 }, { 0, 3, 1 }, { 4, 5, 7 }, { 4, 7, 6 }, { 0, 1, 5 },
        { 0, 5, 4 }, { 2, 6, 7 }, { 2, 7, 3 }, { 0, 4, 6 }, { 0, 6, 2 }, { 1, 3, 7 }, { 1, 7, 5 } };
    for (const auto& t : tris) {
        char line[96];
        snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", base + t[0] + 1, base + t[0] + 1,
            base + t[1] + 1, base + t[1] + 1, base + t[2] + 1, base + t[2] + 1);
        s += line;
    }
    return s;
}

// The fixture data folder, made once for the test program.
class KvqShot : public ::testing::Test
{
protected:
    static std::string data; // absolute; "" until made
    static std::string failure; // why it could not be made

    static bool Tool(const std::string& args)
    {
        const std::string log = data + "/tool.log";
        if (filestest_RunTool(args + " > " + log + " 2>&1") == 0) return true;
        failure = args + ": " + test_ReadFile(log);
        return false;
    }

    static bool MakeTerrain()
    {
        const std::string src = data + "/quadsrc";
        fs::create_directories(src);
        // Ground 20 units up with bumps of 2 units every 32 cells, so that
        // the LOD keeps its vertices close together everywhere (a flat
        // tile thins to its corners, and fog is worked out per vertex).
        std::vector<uint16_t> height(1024 * 1024);
        for (int r = 0; r < 1024; r++)
            for (int c = 0; c < 1024; c++)
                height[(size_t)r * 1024 + c]
                    = (uint16_t)std::lround(40 + 4 * std::sin(c * M_PI / 16) * std::sin(r * M_PI / 16));
        std::vector<uint32_t> colour(1024 * 1024);
        for (int r = 0; r < 1024; r++)
            for (int c = 0; c < 1024; c++)
                colour[(size_t)r * 1024 + c] = 0xFF000000u
                    | (r < 512 ? (c < 512 ? kNorthWest : kNorthEast) : (c < 512 ? kSouthWest : kSouthEast));
        std::vector<uint8_t> png;
        if (dximg_WritePngGrey(height.data(), 1024, 1024, 8, &png) != 0
            || !WritePngFile(src + "/height.png", png))
            return false;
        png.clear();
        if (dximg_WritePng(colour.data(), 1024, 1024, &png) != 0 || !WritePngFile(src + "/colour.png", png))
            return false;
        const std::string text = std::string("name quads\nheight height.png\ncolour colour.png\n"
                                             "polytrn_scale 128\npolytrn_detaildensity 128\n")
            + kEnvLines;
        if (!test_WriteFile(src + "/quads.txt", text)) return false;
        if (!Tool("terraintool build " + src + "/quads.txt " + data + "/quadsout")) return false;
        for (const auto& f : fs::directory_iterator(data + "/quadsout"))
            fs::copy_file(
                f.path(), data + "/" + f.path().filename().string(), fs::copy_options::overwrite_existing);
        return true;
    }

    static bool MakeMission(const char* name, const std::string& objects)
    {
        const std::string src = data + "/" + name + ".txt";
        const std::string text = std::string("name \"") + name
            + "\"\nterrain quads\nenvironment quads\nversion 17\nsaves 3\n" + objects;
        return test_WriteFile(src, text)
            && Tool("missiontool build " + src + " " + data + "/" + name + ".bms");
    }

    // The building (an 8-unit cube with its solid core as a kind-0
    // occluder), a building that draws only a thin post in the middle of
    // the same core (what hides the marker behind it is the occluder alone,
    // not the depth of drawn walls), the marker (a 2-unit magenta cube),
    // their textures and their item definitions.
    static bool MakeModels()
    {
        const std::string src = data + "/modelsrc";
        fs::create_directories(src);
        const float cubeLo[3] = { -4, 0, -4 }, cubeHi[3] = { 4, 8, 4 };
        const float coreLo[3] = { -3.9f, 0, -3.9f }, coreHi[3] = { 3.9f, 7.9f, 3.9f };
        const float postLo[3] = { -0.25f, 0, -0.25f }, postHi[3] = { 0.25f, 8, 0.25f };
        const float markLo[3] = { -1, 0, -1 }, markHi[3] = { 1, 2, 1 };
        const std::string core = ObjBox("occluder_0", coreLo, coreHi, 8);
        const struct
        {
            const char* name;
            std::string obj;
            const char* texture;
            const char* tag;
        } models[] = {
            { "shotcube", ObjBox("walls", cubeLo, cubeHi, 0) + core, "shotcube", "bldg" },
            { "shotghost", ObjBox("post", postLo, postHi, 0) + core, "shotcube", "bldg" },
            { "shotmark", ObjBox("marker", markLo, markHi, 0), "shotmark", "gnrc" },
        };
        for (const auto& m : models) {
            const std::string base = src + "/" + m.name;
            if (!test_WriteFile(
                    base + ".obj", "mtllib " + std::string(m.name) + ".mtl\nusemtl skin\n" + m.obj)
                || !test_WriteFile(
                    base + ".mtl", "newmtl skin\nKd 1 1 1\nmap_Kd " + std::string(m.texture) + ".tga\n")
                || !Tool("modeltool build " + base + ".obj " + data + "/" + m.name
                    + ".3di --render-axes --tag " + m.tag))
                return false;
        }
        if (!Tool("imgtool plain " + data + "/shotcube.tga 8 8 A0A0A0 A0A0A0")
            || !Tool("imgtool plain " + data + "/shotmark.tga 8 8 FF00FF FF00FF"))
            return false;
        // The loose definitions come first, and the first of all is the
        // placeholder that unknown ids fall back to: one leads the file.
        std::string nsi = "begin ShotPlaceholder\n    id 100090\n    sid SNUL\n    type object\nend\n";
        const struct
        {
            const char *name, *id, *sid, *type, *model, *functions;
        } defs[] = {
            { "ShotCube", "104091", "SCUB", "building", "shotcube", "bldg" },
            { "ShotGhost", "104092", "SGHO", "building", "shotghost", "bldg" },
            { "ShotMarker", "102091", "SMRK", "object", "shotmark", "gnrc" },
        };
        for (const auto& d : defs)
            nsi += std::string("begin ") + d.name + "\n    id " + d.id + "\n    sid " + d.sid + "\n    type "
                + d.type + "\n    graphic " + d.model + ".3di\n    ai_function " + d.functions
                + "\n    move_function null\n" + "    render_function " + d.functions
                + "\n    disk_function GENERIC\n    hp 100\nend\n";
        return test_WriteFile(data + "/shot.nsi", nsi);
    }

    static void SetUpTestSuite()
    {
        std::error_code ec;
        data = (fs::current_path() / "shotdata").string();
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
        for (const char* name : { "MENUMUS.SBF", "reverb.def" })
            if (fs::exists(built / name)) fs::copy_file(built / name, fs::path(data) / name);
        char z[16];
        snprintf(z, sizeof z, "%g", kGround);
        const std::string behind = "decoration 4091 0 0 " + std::string(z) + " 0 id=201\n";
        if (!MakeTerrain() || !MakeMission("quads", "") || !MakeModels()
            || !MakeMission("hidden", behind + "item 2091 20 0 " + z + " 0 id=202\n")
            || !MakeMission("aside", behind + "item 2091 20 12 " + z + " 0 id=202\n")
            || !MakeMission("ghost",
                "decoration 4092 0 0 " + std::string(z) + " 0 id=201\nitem 2091 20 0 " + z + " 0 id=202\n")
            || !MakeMission(
                "rifleman", "organic 1001 12 0 " + std::string(z) + " 270 id=401 team=2 side=2\n"))
            data.clear();
    }

    void SetUp() override { ASSERT_FALSE(data.empty()) << failure; }

    // The tool's picture of a mission from a held camera; false (with a
    // failure) when it did not draw one.
    bool Shot(const std::string& mission, const std::string& camera, const std::string& out,
        std::vector<uint32_t>* px, const std::string& more = "")
    {
        const std::string log = out + ".log";
        const int rc = filestest_RunTool("kvqshot " + mission + " " + camera + " " + out
            + " --size 640x480 --data " + data + " " + more + " > " + log + " 2>&1");
        EXPECT_EQ(rc, 0) << test_ReadFile(log);
        if (rc != 0) return false;
        px->assign((size_t)kW * kH, 0);
        EXPECT_EQ(d3dtest_ReadPng(out.c_str(), px->data(), kW, kH), 0)
            << out << " is not a 640 x 480 picture";
        return !HasFailure();
    }
};

std::string KvqShot::data;
std::string KvqShot::failure;

int Channel(uint32_t c, int i)
{
    return (int)(c >> (16 - 8 * i) & 0xFF);
}

// Which of the four tints a pixel's hue is nearest, brightness and fog
// aside: the colours are compared as directions.
int NearestTint(uint32_t px, const uint32_t* tints, int n)
{
    int best = -1;
    double bestDot = -1;
    for (int t = 0; t < n; t++) {
        double dot = 0, a = 0, b = 0;
        for (int i = 0; i < 3; i++) {
            const double p = Channel(px, i), q = Channel(tints[t], i);
            dot += p * q;
            a += p * p;
            b += q * q;
        }
        const double cosine = a > 0 && b > 0 ? dot / std::sqrt(a * b) : 0;
        if (cosine > bestDot) {
            bestDot = cosine;
            best = t;
        }
    }
    return best;
}

int MagentaPixels(const std::vector<uint32_t>& px)
{
    int n = 0;
    for (uint32_t c : px) {
        const int r = Channel(c, 0), g = Channel(c, 1), b = Channel(c, 2);
        if (r >= 100 && b >= 100 && g * 2 < std::min(r, b) && std::abs(r - b) < 60) n++;
    }
    return n;
}

TEST_F(KvqShot, TheStarterMissionsFirstFrameMatchesItsStoredPicture)
{
    std::vector<uint32_t> px;
    ASSERT_TRUE(Shot("starter.bms", "-100 0 150 0 -20", "starter.png", &px));
    const std::string ref = std::string(KVQ_SOURCE_DIR) + "/tests/tools/shot_ref/starter.png";
    std::vector<uint32_t> want((size_t)kW * kH), diff((size_t)kW * kH);
    ASSERT_EQ(d3dtest_ReadPng(ref.c_str(), want.data(), kW, kH), 0)
        << "no stored picture " << ref
        << "; starter.png in the test's folder is what was drawn (check it before "
        << "storing it)";
    // Colours within 8 of 255, and at most 0.5% of the pixels beyond that:
    // another build of the rasteriser may put an edge a pixel aside.
    int worst = 0;
    const int bad = d3dtest_CompareImages(px.data(), want.data(), kW, kH, 8, diff.data(), &worst);
    if (bad > kW * kH / 200) d3dtest_WritePng("starter.diff.png", diff.data(), kW, kH);
    EXPECT_LE(bad, kW * kH / 200) << bad << " pixels off by more than 8 (largest " << worst
                                  << "); starter.png is what was drawn, starter.diff.png the differences";
}

TEST_F(KvqShot, FarGroundFadesIntoTheEnvironmentsFogColour)
{
    // The fog and sky-fog colours as the environment reader starts the
    // mission with them.
    const std::string log = data + "/env.txt";
    ASSERT_EQ(
        filestest_RunTool("envtool keys " + data + "/quads.trn " + data + "/quads.env > " + log + " 2>&1"), 0)
        << test_ReadFile(log);
    const std::string env = test_ReadFile(log);
    auto current = [&](const char* line) {
        const size_t at = env.find(line);
        const size_t cur = at == std::string::npos ? at : env.find("current ", at);
        return cur == std::string::npos ? 0xFFFFFFFFu
                                        : (uint32_t)strtoul(env.substr(cur + 8, 6).c_str(), nullptr, 16);
    };
    const uint32_t fog = current("\nfog            file "), skyFog = current("\nsky fog        file ");
    ASSERT_EQ(fog, 0x78648Cu) << env;
    ASSERT_EQ(skyFog, 0xAABEDCu) << env;

    // Level, 100 units over the ground on the west edge of the north-west
    // quadrant, looking east. The terrain is drawn out to the fog's end (700
    // units); beyond it the frame's clear colour, the sky-fog colour, shows
    // up to the cloud layer. Going up the middle column from the bottom, the
    // last ground pixel before it is the farthest ground: fog colour, within
    // 8 of 255, as fog is worked out at the corners of triangles a few units
    // across and the last tile may end a little short of the fog's end. A row
    // k below the middle sees the ground at 100 x f / k units, f = 320 /
    // tan(40 degrees) for the 80-degree field of view: row 200 is about 190
    // units away, in the north-west quadrant, and red.
    std::vector<uint32_t> px;
    ASSERT_TRUE(
        Shot("quads.bms", "-500 256 " + std::to_string(kGround + 100) + " 0 0", "fog.png", &px, "--loose"));
    const int x = kW / 2;
    auto isSkyFog = [&](uint32_t c) {
        for (int i = 0; i < 3; i++)
            if (std::abs(Channel(c, i) - Channel(skyFog, i)) > 2) return false;
        return true;
    };
    int y = kH - 1;
    while (y > 0 && !isSkyFog(px[(size_t)(y - 1) * kW + x]))
        y--;
    ASSERT_GT(y, kH / 2) << "no sky-fog colour above the ground in the middle column";
    ASSERT_LT(y, kH / 2 + 60) << "the ground ends near the camera";
    const uint32_t far = px[(size_t)y * kW + x];
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(Channel(far, i), Channel(fog, i), 8)
            << "channel " << i << " of " << Hex6(far) << " at row " << y;
    const uint32_t nearPx = px[(size_t)(kH / 2 + 200) * kW + x];
    const uint32_t tints[4] = { kNorthWest, kNorthEast, kSouthWest, kSouthEast };
    EXPECT_EQ(NearestTint(nearPx, tints, 4), 0) << Hex6(nearPx);
    EXPECT_GT(Channel(nearPx, 0), Channel(fog, 0) + 20) << Hex6(nearPx);
}

TEST_F(KvqShot, LookingStraightDownShowsTheFourQuadrantTintsInTheirCorners)
{
    // 150 units over the centre, looking down: the view reaches about 126
    // units either side and 94 up and down, well inside the quadrants (the
    // top corners are read below the mini map, which shows the ground too). With
    // the camera turned to the north, north is up and east right, as on the
    // map's picture; turned to the east, east is up and south right.
    struct Case
    {
        const char* yaw;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        { "90", kNorthWest, kNorthEast, kSouthWest, kSouthEast },
        { "0", kNorthEast, kSouthEast, kNorthWest, kSouthWest },
    };
    const uint32_t tints[4] = { kNorthWest, kNorthEast, kSouthWest, kSouthEast };
    for (const Case& c : cases) {
        std::vector<uint32_t> px;
        const std::string out = std::string("down") + c.yaw + ".png";
        ASSERT_TRUE(Shot(
            "quads.bms", "0 0 " + std::to_string(kGround + 150) + " " + c.yaw + " -90", out, &px, "--loose"));
        const struct
        {
            int x, y;
            uint32_t want;
        } corners[] = { { 40, 200, c.topLeft }, { kW - 41, 200, c.topRight }, { 40, kH - 41, c.bottomLeft },
            { kW - 41, kH - 41, c.bottomRight } };
        for (const auto& k : corners) {
            const uint32_t got = px[(size_t)k.y * kW + k.x];
            int want = 0;
            while (tints[want] != k.want)
                want++;
            EXPECT_EQ(NearestTint(got, tints, 4), want)
                << out << " at (" << k.x << ", " << k.y << "): " << Hex6(got) << ", want the tint "
                << Hex6(k.want);
        }
    }
}

TEST_F(KvqShot, AMarkerBehindACubeOccluderIsHiddenAndShowsWhenMovedAside)
{
    // Level, 40 units west of the cube (8 units a side, on the ground at the
    // origin), looking east at it: the marker 20 units east of the cube's
    // centre lies in its shadow; 12 units to the north it is 11 degrees off
    // the line of sight, clear of the cube's 6.
    const std::string camera = "-40 0 " + std::to_string(kGround + 4) + " 0 0";
    std::vector<uint32_t> hidden, aside, ghost;
    ASSERT_TRUE(Shot("hidden.bms", camera, "hidden.png", &hidden, "--loose"));
    ASSERT_TRUE(Shot("aside.bms", camera, "aside.png", &aside, "--loose"));
    EXPECT_EQ(MagentaPixels(hidden), 0) << "hidden.png";
    EXPECT_GE(MagentaPixels(aside), 20) << "aside.png";
    // Behind the building that draws only its post (half a unit wide, the
    // marker two) the marker is not drawn either: its occluder hides it.
    ASSERT_TRUE(Shot("ghost.bms", camera, "ghost.png", &ghost, "--loose"));
    EXPECT_EQ(MagentaPixels(ghost), 0) << "ghost.png";
}

TEST_F(KvqShot, ARiflemanIsDrawnUprightWhereHeStandsAndNothingWithoutHim)
{
    // Four units up, 12 units west of the rifleman (the starter soldier,
    // 1.86 units tall, on heading 270: facing west, towards the camera, as
    // mission headings are compass bearings), looking east and a little
    // down.
    const std::string camera = "0 0 " + std::to_string(kGround + 4) + " 0 -14";
    std::vector<uint32_t> with, without;
    ASSERT_TRUE(Shot("rifleman.bms", camera, "rifleman.png", &with, "--loose --frames 3"));
    ASSERT_TRUE(Shot("quads.bms", camera, "norifleman.png", &without, "--loose --frames 3"));
    int n = 0, left = kW, right = -1, top = kH, bottom = -1;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const uint32_t a = with[(size_t)y * kW + x], b = without[(size_t)y * kW + x];
            int d = 0;
            for (int i = 0; i < 3; i++)
                d = std::max(d, std::abs(Channel(a, i) - Channel(b, i)));
            if (d < 40) continue;
            n++;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // Seen from 12.6 units he is about a tenth of the picture's height; the
    // pixels he adds stand on the line of sight (the middle column), and
    // taller than wide.
    EXPECT_GE(n, 300) << "rifleman.png against norifleman.png";
    EXPECT_LE(left, kW / 2) << "rifleman.png";
    EXPECT_GE(right, kW / 2) << "rifleman.png";
    EXPECT_GE(left, kW / 2 - 60) << "rifleman.png";
    EXPECT_LE(right, kW / 2 + 60) << "rifleman.png";
    EXPECT_GT(bottom - top, (right - left) * 3 / 2) << "rifleman.png: upright";
}

// Range Day's ground as the player first sees it: from the start (the
// origin, where the map's four quadrants meet, eyes 50.2 units up) looking
// east and west along the line between two quadrants, the tiles on either
// side of the middle column meet without a step in colour. A step is the
// mean difference of the two columns either side of the middle over the
// ground rows, against the same between the neighbouring columns.
TEST_F(KvqShot, RangeDaysGroundShowsNoSeamDownTheMiddle)
{
    for (const char* yaw : { "0", "180" }) {
        std::vector<uint32_t> px;
        const std::string out = std::string("seam") + yaw + ".png";
        ASSERT_TRUE(Shot("c1m1.bms", std::string("0 0 50.2 ") + yaw + " 0", out, &px));
        auto step = [&](int x) {
            double sum = 0;
            int n = 0;
            for (int y = kH / 2 + 30; y < kH - 20; y++, n++)
                for (int i = 0; i < 3; i++)
                    sum += std::abs(Channel(px[(size_t)y * kW + x], i) - Channel(px[(size_t)y * kW + x + 1], i));
            return sum / n;
        };
        double typical = 0;
        int pairs = 0;
        for (int x = kW / 2 - 20; x < kW / 2 + 20; x++)
            if (x != kW / 2 - 1) typical += step(x), pairs++;
        typical /= pairs;
        EXPECT_LE(step(kW / 2 - 1), 3 * typical + 1.0) << out << ": the columns beside it differ by " << typical;
    }
}

// Where tiles of different detail meet, the ground has no cracks: from 40
// units over the start, looking down 15 degrees each way, no pixel of the
// lower half (ground within about 150 units) has the sky-fog colour the
// frame is cleared to (the environment's 170, 190, 220) that a crack shows.
TEST_F(KvqShot, RangeDaysGroundHasNoCracksWhereItsDetailChanges)
{
    for (const char* yaw : { "0", "90", "180", "270" }) {
        std::vector<uint32_t> px;
        const std::string out = std::string("cracks") + yaw + ".png";
        ASSERT_TRUE(Shot("c1m1.bms", std::string("0 0 90 ") + yaw + " -15", out, &px));
        int sky = 0, first = -1;
        for (int y = kH / 2 + 15; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const uint32_t c = px[(size_t)y * kW + x];
                if (std::abs(Channel(c, 0) - 170) <= 8 && std::abs(Channel(c, 1) - 190) <= 8
                    && std::abs(Channel(c, 2) - 220) <= 8) {
                    if (first < 0) first = y * kW + x;
                    sky++;
                }
            }
        EXPECT_EQ(sky, 0) << out << ": the first at (" << first % kW << ", " << first / kW << ")";
    }
}

// The settings a first start's video test writes on this machine's
// renderer (1024 x 768, 4x antialiasing, the high details): far ground is
// drawn at the high terrain detail.
const char* kFirstStartSettings = "windowed = 1\nhw3d_deviceno = 0\nhw3d_res640x480 = 1\n"
                                  "hw3d_res800x600 = 1\nhw3d_res1024x768 = 1\ngame_res = 6\nversion = 8\n"
                                  "bit_depth = 3\nterrain_detail = 2\nobject_detail = 2\ntexture_res = 0\n"
                                  "water_quality = 3\nshadow_quality = 3\nparticle_density = 2\n"
                                  "antialias_mode = 4\n";

// Pixels of the sky seen below ground, over the horizon band (rows 300 to
// 430 of 768, columns from x0): in each column, once a pixel greener than
// the sky (fogged ground: green above blue - 22 and 15 or more above red;
// the sky-fog colour and the cloud layer's rim stay 26 or more below blue,
// the white aiming cross within 11 of red) has been met, a pixel of the
// sky-fog colour the frame is cleared to (within 3) further down is the sky
// showing under ground, as under hills that float. The first such pixel's
// index goes to *first.
int SkyBelowGround(const std::vector<uint32_t>& px, int x0, int* first)
{
    int n = 0;
    *first = -1;
    for (int x = x0; x < kW - 2; x++) {
        bool ground = false;
        for (int y = kH * 300 / 768; y < kH * 430 / 768; y++) {
            const uint32_t c = px[(size_t)y * kW + x];
            const int r = Channel(c, 0), g = Channel(c, 1), b = Channel(c, 2);
            if (g - b > -22 && g - r >= 15) {
                ground = true;
            } else if (ground && std::max({ std::abs(r - 170), std::abs(g - 190), std::abs(b - 220) }) <= 3) {
                if (*first < 0) *first = y * kW + x;
                n++;
            }
        }
    }
    return n;
}

// Ground at the fog's end looks like the sky behind it: from the start
// looking west, over the sea, the far hills stand at the fog's end (700
// units) to the right of the near slope. Over the horizon there, every pixel
// that is not green ground is within 21 of the sky-fog colour the frame is
// cleared to (170, 190, 220): no fogged hill stands out from the sky as a
// flat band. And no hill floats: nowhere is the sky seen below ground.
// Beyond the map's edge the ground is the flat sea floor; the edge sectors
// repeated there stood as hills over a gap (a pale green ribbon in the
// sky, its pixels within 16 of the sky's colour). Lake Shore has the same
// edge: its views all round from its start.
TEST_F(KvqShot, RangeDaysFarHillsFadeIntoTheSkyAndNoHillFloats)
{
    ASSERT_TRUE(test_WriteFile(data + "/firststart.cfg", kFirstStartSettings));
    // Without the HUD: its green frame over the sky would read as ground.
    const std::string settings = "--settings " + data + "/firststart.cfg --clean --frames 2";
    std::vector<uint32_t> px;
    ASSERT_TRUE(Shot("c1m1.bms", "0 0 50.3 180 0", "farhills.png", &px, settings));
    int band = 0, first = -1;
    for (int y = kH * 330 / 768; y < kH * 400 / 768; y++)
        for (int x = kW * 666 / 1024; x < kW - 2; x++) {
            const uint32_t c = px[(size_t)y * kW + x];
            if (Channel(c, 1) - Channel(c, 0) >= 30) continue; // ground
            const int off = std::max({ std::abs(Channel(c, 0) - 170), std::abs(Channel(c, 1) - 190),
                std::abs(Channel(c, 2) - 220) });
            if (off < 22) continue;
            if (first < 0) first = y * kW + x;
            band++;
        }
    EXPECT_EQ(band, 0) << "farhills.png: the first at (" << first % kW << ", " << first / kW << ")";
    const int floating = SkyBelowGround(px, kW * 666 / 1024, &first);
    EXPECT_EQ(floating, 0) << "farhills.png: sky below ground, the first at (" << first % kW << ", "
                           << first / kW << ")";
    for (const char* yaw : { "0", "90", "180", "270" }) {
        const std::string out = std::string("lakeshore") + yaw + ".png";
        ASSERT_TRUE(Shot("ialake.bms", std::string("0 0 40 ") + yaw + " 0", out, &px, settings));
        EXPECT_EQ(SkyBelowGround(px, 0, &first), 0)
            << out << ": sky below ground, the first at (" << first % kW << ", " << first / kW << ")";
    }
}

// The game's window is as large as the picture it draws: the window the
// device presents into, after the game's own start-up ("/w") has set the
// display mode, has the back buffer's size.
TEST_F(KvqShot, TheWindowIsTheSizeOfThePicture)
{
    for (const char* size : { "640x480", "800x600", "1024x768" }) {
        const std::string log = data + "/window.log";
        ASSERT_EQ(filestest_RunTool(std::string("kvqshot c1m1.bms 0 0 90 0 -15 window.png --size ") + size
                      + " --data " + data + " > " + log + " 2>&1"),
            0)
            << test_ReadFile(log);
        const std::string text = test_ReadFile(log);
        int w = 0, h = 0;
        sscanf(size, "%dx%d", &w, &h);
        char want[96];
        snprintf(want, sizeof want, "window.png: %d x %d, frame 1 of c1m1.bms, in a window of %d x %d", w, h, w, h);
        EXPECT_NE(text.find(want), std::string::npos) << text;
    }
}

TEST_F(KvqShot, RefusesWhatItCannotDraw)
{
    struct Case
    {
        std::string args;
        const char* why;
    };
    const Case cases[] = {
        { "", "no arguments: the usage" },
        { "starter.bms 0 0 0 0 0", "no picture named" },
        { "starter.bms 0 0 x 0 0 bad.png", "a height that is not a number" },
        { "starter.bms 0 0 40000 0 0 bad.png", "past 16.16 fixed point" },
        { "starter.bms 0 0 0 0 91 bad.png", "a pitch past straight up" },
        { "starter.bms 0 0 0 0 0 bad.png --size 700x500", "not a display mode" },
        { "starter.bms 0 0 0 0 0 bad.png --frames 0", "no frame" },
        { "nosuch.bms 0 0 100 0 0 bad.png --data " + data, "a mission that does not exist" },
        { "starter.bms 0 0 100 0 0 bad.png --data " + data + "/quadsrc", "not the game's data folder" },
    };
    for (const Case& c : cases) {
        const std::string log = data + "/refuse.log";
        const int rc = filestest_RunTool("kvqshot " + c.args + " > " + log + " 2>&1");
        EXPECT_NE(rc, 0) << c.why << ": " << test_ReadFile(log);
        EXPECT_FALSE(fs::exists("bad.png")) << c.why;
        EXPECT_TRUE(test_WriteLeftovers(".").empty()) << c.why;
    }
}

} // namespace
