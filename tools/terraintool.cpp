// terraintool: makes a whole terrain from open sources and shows a terrain as
// the game's loader and queries see it:
//   terraintool gen SEED OUTDIR [STYLE] [keep HEIGHT.png X Y R M]
//                                        the source pictures from a seed; a style
//                                        (lake, fen, dry, green, rocky, snowy,
//                                        autumn) gives
//                                        other land; keep holds a circle's heights
//   terraintool brief TERRAIN CX CY SPAN SIZE OUT.tga [X Y ...]  a briefing map
//   terraintool build SOURCE.txt OUTDIR  ".trn", ".env", depth map, colour, detail,
//                                        material and foliage maps, atlas and ".TSD"
//   terraintool info TERRAIN             what the loader makes of "TERRAIN.trn"
//   terraintool height TERRAIN X Y ...   the height queries at points (world units)
//   terraintool los TERRAIN X1 Y1 Z1 X2 Y2 Z2
//   terraintool png TERRAIN MAP OUT.png  height|smoothed|shadow|material|colour
//
// World and pictures: the built terrain lays its 1024 x 1024 picture over
// x -512 .. 512 and y 512 .. -512 units (picture column c is x = c - 512, row
// r is y = 512 - r; the top of the picture is north), through a 2 x 2 sector
// map with the origin one sector to the south-west ("outside seafloor": a
// 4 x 4 map with the four in its middle and no terrain round them).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/loaderr.h"
#include "core/str.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"
#include "frontend/frontend.h"
#include "terrain/env.h"
#include "terrain/envkeys.h"
#include "terrain/lod.h"
#include "terrain/lodwrite.h"
#include "terrain/polytrn.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "toolsupport.h"

static const char* kTool = "terraintool";

enum
{
    SIDE = TERRAIN_GRID,
    TILE = 64,
    LOD_TOLERANCE = 128, // height samples
};

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  terraintool gen SEED OUTDIR [STYLE] [keep HEIGHT.png X Y RADIUS MARGIN]\n"
        "      the starter terrain's source pictures, made from SEED: height.png (16-bit\n"
        "      grey: a flat sea to the west, hills, a ridge and a valley), colour.png and\n"
        "      material.png (8-bit grey, values index the source's material table);\n"
        "      STYLE \"lake\": rolling land round a round lake (x 94, y 0, water at 26\n"
        "      units) with hills east of it, \"fen\" the same land in marsh colours;\n"
        "      \"dry\", \"green\", \"rocky\", \"snowy\" or \"autumn\": land and colours of\n"
        "      that kind (\"range\", the default: the starter's);\n"
        "      keep: within RADIUS units of (X, Y) the heights are HEIGHT.png's\n"
        "      unchanged, blended into the new land over MARGIN units\n"
        "  terraintool build SOURCE.txt OUTDIR\n"
        "      a terrain from a source: \"name N\", \"height F.png\" (8- or 16-bit grey, 1024\n"
        "      square; a 16-bit sample counts its high byte), \"colour F.png\",\n"
        "      \"material F.png\", \"material V TSD_NAME\" (picture value V is that\n"
        "      material), \"foliage TSD_NAME CODE\" (foliage-map code on that material),\n"
        "      \"tile TSD_NAME RRGGBB\" (one 64 x 64 atlas tile), \"env KEY VALUES\"\n"
        "      (an environment line), \"outside seafloor\" (beyond the picture's edges\n"
        "      the ground is the flat sea floor at height 0; without it the edge\n"
        "      sectors repeat outwards) and any other line as a terrain key line; picture\n"
        "      names are taken beside the source. Writes N.trn, N.env, Ndp.raw,\n"
        "      Ncl.tga, Ndt.tga, Nmt.pcx, Nfl.pcx, Nat.tga, Nat.TSD, the LOD stream\n"
        "      N.lod and the shadow map cache N.smp (found by a mission of the same name)\n"
        "  terraintool info TERRAIN\n"
        "      the definition and the maps as the game's loader reads TERRAIN.trn\n"
        "  terraintool height TERRAIN X Y [X Y ...]\n"
        "      the cell height, the smooth height and the material at (X, Y) world units,\n"
        "      three lines a point in the order given\n"
        "  terraintool los TERRAIN X1 Y1 Z1 X2 Y2 Z2\n"
        "      line of sight and the refined segment test between two points\n"
        "  terraintool brief TERRAIN CX CY SPAN SIZE OUT.tga [X Y ...]\n"
        "      a briefing map: the SPAN-unit square round (CX, CY) from above, SIZE\n"
        "      pixels a side, lit by its slopes, contours every 2 units, each point\n"
        "      X Y marked in red\n"
        "  terraintool png TERRAIN MAP OUT.png\n"
        "      MAP as an RGBA picture: height (samples >> 7, grey), smoothed (the smooth\n"
        "      height at cell centres), shadow, material (a palette of the codes) or\n"
        "      colour (the colour map as loaded)\n"
        "  terraintool lod FILE [LEVEL TILE OUT.obj]\n"
        "      the LOD stream's levels, tiles and strips as the game indexes them; with\n"
        "      LEVEL TILE OUT.obj, that tile (row-major index) decoded and its finest\n"
        "      strip written as a Wavefront OBJ (heights from the stream's own depth\n"
        "      chunk, else 0)\n");
    return 2;
}

// ---- a small deterministic generator ----------------------------------------------------

static uint32_t Next(uint32_t* s)
{
    // xorshift32: the same pictures from the same seed on every machine.
    uint32_t x = *s;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *s = x;
    return x;
}

static double Unit(uint32_t* s)
{
    return (double)(Next(s) >> 8) / 16777216.0;
}

static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    return tool_WriteFile(path, b.data(), b.size());
}

// The lake's land: rolling ground at 30 units round a round basin 15 units
// deep at x 94, y 0 (its shore at about 26 units, the lake terrain's water
// height), hills to the east that the water mirrors, and a few low bumps
// elsewhere. Heights in depth steps (two a unit).
static void LakeHeights(uint32_t* s, std::vector<double>& h)
{
    struct Bump
    {
        double x, y, r, a;
    } hills[3] = { { 814, 500, 70, 130 }, { 754, 330, 55, 90 }, { 774, 690, 60, 100 } }, bumps[6];
    for (Bump& b : bumps) {
        // Low bumps on the land west, north and south of the lake.
        b.x = 40 + Unit(s) * 380;
        b.y = Unit(s) < 0.5 ? 40 + Unit(s) * 260 : 720 + Unit(s) * 260;
        b.r = 30 + Unit(s) * 50;
        b.a = 8 + Unit(s) * 20;
    }
    const double cx = 606, cy = 512, R = 110;
    for (int r = 0; r < SIDE; r++)
        for (int c = 0; c < SIDE; c++) {
            double v = 60;
            for (const Bump& b : hills) {
                const double dx = c - b.x, dy = r - b.y;
                v += b.a * exp(-(dx * dx + dy * dy) / (2 * b.r * b.r));
            }
            for (const Bump& b : bumps) {
                const double dx = c - b.x, dy = r - b.y;
                v += b.a * exp(-(dx * dx + dy * dy) / (2 * b.r * b.r));
            }
            const double d = std::sqrt((c - cx) * (c - cx) + (r - cy) * (r - cy)) / R;
            if (d < 1.0) v = std::min(v, 60.0) - 30 * (1 - d * d);
            h[(size_t)r * SIDE + c] = v < 0 ? 0 : v > 255 ? 255 : v;
        }
}

// A look of its own for a generated terrain: the lie of the land and the
// colour picture's palette. "range" is the starter's; the others keep its
// material bands (by height) so that the ground a mission stands on plays
// the same whatever its colours.
struct Style
{
    const char* name;
    int bumps;
    double radiusLo, radiusHi, heightLo, heightHi; // a bump's, in cells and depth steps
    double ridge, valley; // their heights in depth steps, 0 for none
    bool sea; // the flat sea along the west
    uint32_t palette[5]; // sea floor, sand, grass, rock, snow
    bool lakeLand; // the lake's land (LakeHeights) and its higher shore
};

static const Style kStyles[] = {
    { "range", 9, 40, 130, 20, 80, 110, 45, true, { 0x3A6A80, 0xC8B888, 0x4C8A3C, 0x807870, 0xF0F0F4 }, false },
    { "lake", 9, 40, 130, 20, 80, 110, 45, true, { 0x3A6A80, 0xC8B888, 0x4C8A3C, 0x807870, 0xF0F0F4 }, true },
    // Fen: the lake's land under olive sedge, peaty shallows and grey stone.
    { "fen", 9, 40, 130, 20, 80, 110, 45, true, { 0x40503E, 0xA09468, 0x6E7A3A, 0x6C6A62, 0xE4E4E8 }, true },
    // Dry plains: many low swells and a dry river bed, no sea, straw grass.
    { "dry", 16, 40, 110, 10, 40, 60, 30, false, { 0x5A5040, 0x9C8C68, 0x7A6A48, 0x76604A, 0xC8C2B4 }, false },
    // Green downs: broad hills, a low ridge, the sea to the west.
    { "green", 12, 60, 140, 20, 70, 80, 50, true, { 0x3A6A80, 0xB8B070, 0x3E9A34, 0x6A7A5A, 0xF0F0F4 }, false },
    // Rocky upland: many steep crags and a high ridge.
    { "rocky", 28, 20, 60, 30, 100, 140, 60, false, { 0x4A5A60, 0xA89C84, 0x68784A, 0x7C7470, 0xE0E0E4 }, false },
    // Snowy hills: high round tops over snow-covered ground.
    { "snowy", 10, 60, 130, 60, 130, 150, 40, false, { 0x506878, 0xA4A8B0, 0xB8BCC6, 0x7A7C84, 0xD0D4DC }, false },
    // Autumn heath: rolling swells of russet bracken, the sea to the west.
    { "autumn", 11, 50, 120, 20, 75, 90, 40, true, { 0x3A6A80, 0xC0A474, 0x8E6E34, 0x786A60, 0xF0F0F4 }, false },
};

static const Style* FindStyle(const std::string& name)
{
    for (const Style& st : kStyles)
        if (name == st.name) return &st;
    return nullptr;
}

// "keep": within a world circle the heights of another terrain's height
// picture stand unchanged (a mission placed on that ground stays on it),
// blended into the new land over a margin.
struct Keep
{
    std::vector<uint32_t> argb; // the kept picture, empty for none
    double x = 0, y = 0, radius = 0, margin = 0;
};

static bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, std::string* err);

static int Gen(const char* seedText, const char* outDir, const Style& style, const Keep& keep)
{
    const bool lake = style.lakeLand;
    uint32_t seed = (uint32_t)strtoul(seedText, nullptr, 10);
    uint32_t s = seed ? seed : 0x9E3779B9u;
    if (!tool_FreshDir(outDir)) return tool_Fail(kTool, std::string("cannot make ") + outDir);
    std::vector<double> h((size_t)SIDE * SIDE);
    // Hills: a few round bumps over the land.
    struct Bump
    {
        double x, y, r, a;
    };
    std::vector<Bump> bumps((size_t)style.bumps);
    for (Bump& b : bumps) {
        b.x = 330 + Unit(&s) * 650;
        b.y = 40 + Unit(&s) * 940;
        b.r = style.radiusLo + Unit(&s) * (style.radiusHi - style.radiusLo);
        b.a = style.heightLo + Unit(&s) * (style.heightHi - style.heightLo);
    }
    const double ridgeTilt = 0.2 + Unit(&s) * 0.3;
    for (int r = 0; r < SIDE && !lake; r++)
        for (int c = 0; c < SIDE; c++) {
            double v = 60; // the land's base, in depth steps
            for (const Bump& b : bumps) {
                const double dx = c - b.x, dy = r - b.y;
                v += b.a * exp(-(dx * dx + dy * dy) / (2 * b.r * b.r));
            }
            // A ridge running north to south, leaning east.
            const double ridgeX = 760 + (r - 512) * ridgeTilt;
            const double dr = c - ridgeX;
            v += style.ridge * exp(-dr * dr / (2 * 28.0 * 28.0));
            // A valley winding west to east across the south.
            const double valleyY = 760 + 40 * sin(c / 90.0);
            const double dv = r - valleyY;
            v -= style.valley * exp(-dv * dv / (2 * 22.0 * 22.0));
            // A flat sea along the west, with a beach.
            const double shore = 200 + 25 * sin(r / 70.0);
            if (!style.sea)
                ;
            else if (c < shore - 40)
                v = 0;
            else if (c < shore)
                v *= (c - (shore - 40)) / 40.0;
            h[(size_t)r * SIDE + c] = v < 0 ? 0 : v > 255 ? 255 : v;
        }
    if (lake) LakeHeights(&s, h);
    // The kept ground: the other picture's depth steps (the build reads a
    // sample's high byte) inside the circle, a smooth blend across the margin.
    if (!keep.argb.empty())
        for (int r = 0; r < SIDE; r++)
            for (int c = 0; c < SIDE; c++) {
                const double x = c - 512 + 0.5, y = 512 - r - 0.5;
                const double d = std::sqrt((x - keep.x) * (x - keep.x) + (y - keep.y) * (y - keep.y));
                if (d >= keep.radius + keep.margin) continue;
                const size_t i = (size_t)r * SIDE + c;
                const double kept = (double)(keep.argb[i] & 255);
                double w = 1;
                if (d > keep.radius) {
                    const double t = (d - keep.radius) / keep.margin;
                    w = 1 - t * t * (3 - 2 * t);
                }
                h[i] = w >= 1 ? kept : w * kept + (1 - w) * h[i];
            }
    std::vector<uint16_t> height((size_t)SIDE * SIDE);
    std::vector<uint16_t> material((size_t)SIDE * SIDE);
    std::vector<uint32_t> colour((size_t)SIDE * SIDE);
    for (size_t i = 0; i < height.size(); i++) {
        const double v = h[i];
        height[i] = (uint16_t)lround(v * 256.0 > 65535 ? 65535 : v * 256.0);
        // Material picture values: 0 sea floor, 1 sand, 2 grass, 3 rock, 4 snow.
        // The lake's shore is higher than the sea's: its water stands at 52.
        const int m = lake ? (v < 50 ? 0 : v < 56 ? 1 : v < 130 ? 2 : v < 170 ? 3 : 4)
                           : (v < 20 ? 0 : v < 34 ? 1 : v < 130 ? 2 : v < 170 ? 3 : 4);
        material[i] = (uint16_t)m;
        const int n = (int)(Next(&s) & 15) - 8;
        uint32_t p = 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            int ch = (int)((style.palette[m] >> (8 * k)) & 255) + n;
            p |= (uint32_t)(ch < 0 ? 0 : ch > 255 ? 255 : ch) << (8 * k);
        }
        colour[i] = p;
    }
    std::vector<uint8_t> png;
    const std::string dir = outDir;
    if (dximg_WritePngGrey(height.data(), SIDE, SIDE, 16, &png) != 0 || !WriteBytes(dir + "/height.png", png))
        return tool_Fail(kTool, "cannot write height.png");
    if (dximg_WritePng(colour.data(), SIDE, SIDE, &png) != 0 || !WriteBytes(dir + "/colour.png", png))
        return tool_Fail(kTool, "cannot write colour.png");
    if (dximg_WritePngGrey(material.data(), SIDE, SIDE, 8, &png) != 0 || !WriteBytes(dir + "/material.png", png))
        return tool_Fail(kTool, "cannot write material.png");
    printf("seed %u: height.png, colour.png and material.png in %s\n", seed, outDir);
    return 0;
}

// gen SEED OUTDIR [STYLE] [keep HEIGHT.png X Y RADIUS MARGIN]
static int GenArgs(int argc, char** argv)
{
    int at = 4;
    const Style* style = &kStyles[0];
    if (at < argc && strcmp(argv[at], "keep") != 0) {
        style = FindStyle(argv[at]);
        if (!style) return Usage();
        at++;
    }
    Keep keep;
    if (at < argc) {
        if (argc - at != 6 || strcmp(argv[at], "keep") != 0) return Usage();
        char* end = nullptr;
        double v[4];
        for (int k = 0; k < 4; k++) {
            v[k] = strtod(argv[at + 2 + k], &end);
            if (!end || *end || !std::isfinite(v[k])) return Usage();
        }
        if (v[2] < 0 || v[3] <= 0 || v[2] > 2048 || v[3] > 2048)
            return tool_Fail(kTool, "keep: the radius is 0 to 2048 units, the margin above 0 up to 2048");
        std::string err;
        if (!ReadPng(argv[at + 1], &keep.argb, &err)) return tool_Fail(kTool, err);
        keep.x = v[0];
        keep.y = v[1];
        keep.radius = v[2];
        keep.margin = v[3];
    }
    return Gen(argv[2], argv[3], *style, keep);
}

// ---- build ---------------------------------------------------------------------------------

static bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, std::string* err)
{
    std::string bytes;
    if (!tool_ReadFile(path.c_str(), &bytes)) {
        *err = "cannot read " + path;
        return false;
    }
    DxImage image;
    if (dximg_DecodePng((const uint8_t*)bytes.data(), bytes.size(), &image, err) != 0) {
        *err = path + ": " + *err;
        return false;
    }
    if (image.width != SIDE || image.height != SIDE) {
        *err = path + ": not 1024 x 1024";
        return false;
    }
    return dximg_LevelArgb(image, 0, 0, argb) == 0;
}

static int MaterialCode(const std::string& name)
{
    for (int i = 0; i < TERRAIN_MATERIALS; i++)
        if (str_ICmp(TerrainMaterialNames[i], name.c_str()) == 0) return i;
    return -1;
}

static std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        if (i >= line.size() || line[i] == ';') break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
        w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

struct Source
{
    std::string name, height, colour, material;
    std::map<int, int> materialOf; // picture value -> material code
    std::map<int, int> foliageOn; // material code -> foliage-map code
    std::vector<std::pair<int, uint32_t>> tiles; // material code, colour
    std::string trnLines, envLines;
    bool seaOutside = false; // "outside seafloor"
};

static bool ParseSource(const char* path, Source* src, std::string* err)
{
    std::string text;
    if (!tool_ReadFile(path, &text)) {
        *err = std::string("cannot read ") + path;
        return false;
    }
    std::string dir = path;
    const size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    size_t at = 0;
    int lineNo = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        lineNo++;
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        const std::string& k = w[0];
        auto bad = [&](const char* why) {
            *err = std::string(path) + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (k == "name" && w.size() == 2) {
            src->name = w[1];
        } else if ((k == "height" || k == "colour") && w.size() == 2) {
            (k == "height" ? src->height : src->colour) = dir + "/" + w[1];
        } else if (k == "material" && w.size() == 2) {
            src->material = dir + "/" + w[1];
        } else if (k == "material" && w.size() == 3) {
            const int code = MaterialCode(w[2]);
            if (code < 0) return bad("unknown material name");
            src->materialOf[atoi(w[1].c_str()) & 255] = code;
        } else if (k == "foliage" && w.size() == 3) {
            const int code = MaterialCode(w[1]);
            if (code < 0) return bad("unknown material name");
            src->foliageOn[code] = atoi(w[2].c_str()) & 255;
        } else if (k == "tile" && w.size() == 3) {
            const int code = MaterialCode(w[1]);
            if (code < 0) return bad("unknown material name");
            src->tiles.push_back({ code, (uint32_t)strtoul(w[2].c_str(), nullptr, 16) & 0xFFFFFF });
        } else if (k == "outside" && w.size() == 2) {
            if (w[1] != "seafloor") return bad("\"outside\" takes \"seafloor\"");
            src->seaOutside = true;
        } else if (k == "env") {
            src->envLines += line.substr(line.find("env") + 3) + "\r\n";
        } else {
            src->trnLines += line + "\r\n";
        }
    }
    if (src->name.empty() || src->name.size() > 10 || src->name.find('.') != std::string::npos)
        return *err = std::string(path) + ": needs a \"name\" of 1 to 10 characters without a point", false;
    if (src->height.empty() || src->colour.empty())
        return *err = std::string(path) + ": needs \"height\" and \"colour\" pictures", false;
    return true;
}

static int Build(const char* sourcePath, const char* outDir)
{
    Source src;
    std::string err;
    if (!ParseSource(sourcePath, &src, &err)) return tool_Fail(kTool, err);
    std::vector<uint32_t> height, colour, material;
    if (!ReadPng(src.height, &height, &err) || !ReadPng(src.colour, &colour, &err)) return tool_Fail(kTool, err);
    if (!src.material.empty() && !ReadPng(src.material, &material, &err)) return tool_Fail(kTool, err);
    if (!tool_FreshDir(outDir)) return tool_Fail(kTool, std::string("cannot make ") + outDir);
    const std::string dir = std::string(outDir) + "/", n = src.name;

    // The depth map: one byte a cell, the grey value's high byte for a
    // 16-bit picture (the decoder keeps the high byte of each sample).
    std::vector<uint8_t> depth((size_t)SIDE * SIDE);
    for (size_t i = 0; i < depth.size(); i++)
        depth[i] = (uint8_t)(height[i] & 255);
    // The game's writers take names the file layer lets in: OUTDIR's
    // absolute form, with its folder let in.
    std::string gameDir = tool_GamePath((dir + "x").c_str());
    if (gameDir.empty()) return tool_Fail(kTool, std::string("cannot use ") + outDir);
    gameDir.pop_back();
    if (polytrn_WriteDepthMap((gameDir + n + "dp.raw").c_str(), depth.data()) != 0)
        return tool_Fail(kTool, "cannot write the depth map");
    if (polytrn_WriteColorTga((gameDir + n + "cl.tga").c_str(), colour.data(), SIDE, SIDE) != 0)
        return tool_Fail(kTool, "cannot write the colour map");

    // Detail: a 256 x 256 grey grain around the middle grey.
    std::vector<uint32_t> detail(256 * 256);
    uint32_t s = 0x2545F491u;
    for (uint32_t& p : detail) {
        const uint32_t g = 112 + (Next(&s) & 31);
        p = 0xFF000000u | g << 16 | g << 8 | g;
    }
    if (polytrn_WriteColorTga((gameDir + n + "dt.tga").c_str(), detail.data(), 256, 256) != 0)
        return tool_Fail(kTool, "cannot write the detail map");

    // Material and foliage maps: indices are the codes themselves.
    std::vector<uint8_t> codes((size_t)SIDE * SIDE, TSD_DIRT), foliage((size_t)SIDE * SIDE, 0);
    if (!material.empty())
        for (size_t i = 0; i < codes.size(); i++) {
            const auto it = src.materialOf.find((int)(material[i] & 255));
            codes[i] = (uint8_t)(it == src.materialOf.end() ? TSD_DIRT : it->second);
            const auto f = src.foliageOn.find(codes[i]);
            foliage[i] = f == src.foliageOn.end() ? 0 : (uint8_t)f->second;
        }
    if (polytrn_WriteIndexPcx((gameDir + n + "mt.pcx").c_str(), codes.data(), SIDE) != 0
        || polytrn_WriteIndexPcx((gameDir + n + "fl.pcx").c_str(), foliage.data(), SIDE) != 0)
        return tool_Fail(kTool, "cannot write the material and foliage maps");

    // Atlas: 64 x 64 tiles, four across; the table names each tile's material.
    const int tiles = src.tiles.empty() ? 1 : (int)src.tiles.size();
    const int across = tiles < 4 ? tiles : 4, down = (tiles + 3) / 4;
    std::vector<uint32_t> atlas((size_t)across * TILE * down * TILE, 0xFF808080u);
    uint8_t table[256] = {};
    for (int t = 0; t < (int)src.tiles.size(); t++) {
        const int tx = (t % 4) * TILE, ty = (t / 4) * TILE;
        for (int y = 0; y < TILE; y++)
            for (int x = 0; x < TILE; x++) {
                const int shade = (int)(Next(&s) & 15) - 8;
                uint32_t p = 0xFF000000u;
                for (int k = 0; k < 3; k++) {
                    int ch = (int)((src.tiles[t].second >> (8 * k)) & 255) + shade;
                    p |= (uint32_t)(ch < 0 ? 0 : ch > 255 ? 255 : ch) << (8 * k);
                }
                atlas[(size_t)(ty + y) * (size_t)(across * TILE) + (size_t)(tx + x)] = p;
            }
        if (t < 256) table[t] = (uint8_t)src.tiles[t].first;
    }
    if (polytrn_WriteColorTga((gameDir + n + "at.tga").c_str(), atlas.data(), across * TILE, down * TILE) != 0
        || polytrn_WriteTsd((gameDir + n + "at.TSD").c_str(), table) != 0)
        return tool_Fail(kTool, "cannot write the atlas");

    // The definition: the map names first, then the source's own key lines.
    TerrainDef def;
    polytrn_ClearDef(&def);
    str_Format(def.depthMapFile, sizeof def.depthMapFile, "%sdp.raw", n.c_str());
    str_Format(def.colorMapFile, sizeof def.colorMapFile, "%scl.tga", n.c_str());
    str_Format(def.detailMapFile, sizeof def.detailMapFile, "%sdt.tga", n.c_str());
    str_Format(def.charMapFile, sizeof def.charMapFile, "%smt.pcx", n.c_str());
    str_Format(def.foliageMapFile, sizeof def.foliageMapFile, "%sfl.pcx", n.c_str());
    str_Format(def.polyDataFile, sizeof def.polyDataFile, "%s.lod", n.c_str());
    str_Format(def.tileStripFile, sizeof def.tileStripFile, "%sat.tga", n.c_str());
    // 2 x 2 sectors over the four quadrants, the origin one sector south-west.
    // The map's last row and column repeat outwards: beyond the picture the
    // edge sectors stand again, whose far sides do not meet the edge they
    // stand against (far hills floated over a gap there). With the sea
    // floor outside, the four sit in a ring of empty slots, repeated as
    // empty: flat ground at 0 all round, under the water plane.
    const int32_t ring = src.seaOutside ? 1 : 0;
    def.sectorCount = 2 + 2 * ring;
    def.sectorLineCount = 2 + 2 * ring;
    def.sectors[ring][ring] = 1;
    def.sectors[ring][ring + 1] = 3;
    def.sectors[ring + 1][ring] = 2;
    def.sectors[ring + 1][ring + 1] = 4;
    def.originX = -1 - ring;
    def.originY = -1 - ring;
    ByteBuffer trn;
    bytebuf_Init(&trn);
    polytrn_WriteDefinition(&def, &trn);
    bytebuf_Write(&trn, src.trnLines.data(), (int32_t)src.trnLines.size());
    const bool trnOk = tool_WriteFile(dir + n + ".trn", bytebuf_GetData(&trn), (size_t)bytebuf_GetSize(&trn));
    bytebuf_Release(&trn);
    if (!trnOk || !tool_WriteFile(dir + n + ".env", src.envLines.data(), src.envLines.size()))
        return tool_Fail(kTool, "cannot write the key files");
    // The definition as the game reads it (a broken one ends here with the
    // game's own message), and the shadow height map marched from it into
    // the cache a mission of the terrain's name finds.
    if (chdir(outDir) != 0) return tool_Fail(kTool, std::string("cannot enter ") + outDir);
    file_SetDirectoryMode(1);
    polytrn_ReadDefinition(n.c_str(), n.c_str());
    // The environment file again, as the reader took it: every file value
    // written out by the library's writer.
    ByteBuffer env;
    bytebuf_Init(&env);
    env_WriteKeys(&EnvSettings, TimeOfDayCode, &env);
    const bool envOk = tool_WriteFile(gameDir + n + ".env", bytebuf_GetData(&env), (size_t)bytebuf_GetSize(&env));
    bytebuf_Release(&env);
    if (!envOk) return tool_Fail(kTool, "cannot write the environment file");
    std::vector<uint16_t> heights((size_t)SIDE * SIDE), shadow((size_t)SIDE * SIDE);
    polytrn_DepthToHeights(depth.data(), PolytrnDef.scale, heights.data());
    polytrn_MarchShadows(heights.data(), shadow.data());
    if (polytrn_WriteShadowCache((gameDir + n + ".smp").c_str(), shadow.data()) != 0)
        return tool_Fail(kTool, "cannot write the shadow map cache");
    // Grids are thinned while no cell strays more than half a unit (the
    // height of one depth step at the default scale) from the surface.
    if (lodwrite_WriteFile(heights.data(), LOD_TOLERANCE, (gameDir + n + ".lod").c_str()) != 0)
        return tool_Fail(kTool, "cannot write the LOD stream");
    printf("%s: %s.trn, %s.env and the maps in %s\n", sourcePath, n.c_str(), n.c_str(), outDir);
    return 0;
}

// ---- reading a terrain back --------------------------------------------------------------

// Loads TERRAIN(.trn) from its own folder as the game would.
static bool LoadTerrain(const char* terrain)
{
    if (!tool_Init()) return false;
    std::string path = terrain;
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (tool_GamePath((dir + "/x").c_str()).empty() || chdir(dir.c_str()) != 0) {
        tool_Fail(kTool, "cannot enter " + dir);
        return false;
    }
    file_SetDirectoryMode(1);
    polytrn_ReadDefinition(name.c_str(), name.c_str());
    polytrn_LoadMapsFromDef(&PolytrnDef, (name + ".smp").c_str(), EnvSettings.waterHeight);
    return true;
}

static void PrintLoadErrors()
{
    for (int32_t i = 0; i < sys_LoadErrorCount(); i++)
        printf("load error: %s\n", sys_LoadErrorText(i));
}

static int Info(const char* terrain)
{
    if (!LoadTerrain(terrain)) return 1;
    const TerrainState& t = Terrain;
    const TerrainDef& d = t.def;
    printf("depth map \"%s\" colour map \"%s\" detail map \"%s\"\n", d.depthMapFile, d.colorMapFile, d.detailMapFile);
    printf("material map \"%s\" foliage map \"%s\" lod \"%s\"\n", d.charMapFile, d.foliageMapFile, d.polyDataFile);
    printf("tile strip \"%s\" table \"%s\" tile info \"%s\"\n", d.tileStripFile, d.tileStripTableFile, d.tileInfoFile);
    printf("scale %d detail density %d wrap %d %d origin %d %d\n", t.scale, d.detailDensity, d.wrapX, d.wrapY,
        t.sectorOriginX, t.sectorOriginY);
    printf("locks %d %d  %d %d  %d %d  %d %d\n", d.lockTopLeft[0], d.lockTopLeft[1], d.lockTopRight[0],
        d.lockTopRight[1], d.lockBottomLeft[0], d.lockBottomLeft[1], d.lockBottomRight[0], d.lockBottomRight[1]);
    printf("sector count %d lines %d\n", d.sectorCount, d.sectorLineCount);
    for (int i = 0; i < 4; i++)
        printf("sectors %d %d %d %d ...\n", t.SectorMap[i][0], t.SectorMap[i][1], t.SectorMap[i][2], t.SectorMap[i][3]);
    if (t.heightField) {
        uint32_t lo = 0xFFFF, hi = 0;
        for (size_t i = 0; i < (size_t)SIDE * SIDE; i++) {
            if (t.heightField[i] < lo) lo = t.heightField[i];
            if (t.heightField[i] > hi) hi = t.heightField[i];
        }
        printf("height field: samples %u .. %u (%.4f .. %.4f units)\n", lo, hi, lo / 256.0, hi / 256.0);
    } else {
        printf("height field: none\n");
    }
    if (t.pyramid) {
        const uint8_t* root = t.pyramidLevel[TERRAIN_PYRAMID_LEVELS - 1];
        printf("pyramid root: min byte %u max byte %u\n", root[0], root[1]);
    }
    printf("material map: %s width %d\n", t.materialMap ? "yes" : "none", t.materialWidth);
    printf("foliage map: %s width %d\n", t.foliageMap ? "yes" : "none", t.foliageWidth);
    printf("shadow map: %s\n", t.shadowMap ? "yes" : "none");
    printf("foliage blocks %d\n", d.foliageCount);
    for (int i = 0; i < d.foliageCount; i++)
        printf("foliage %d \"%s\" match %u %u %u %u\n", i, d.foliage[i].graphic, d.foliage[i].match[0],
            d.foliage[i].match[1], d.foliage[i].match[2], d.foliage[i].match[3]);
    PrintLoadErrors();
    // The terrain printed, but the game would have shown these and left the
    // mission: a failure, as for a terrain that does not load at all.
    return sys_LoadErrorCount() > 0 ? 1 : 0;
}

static int32_t Fixed(const char* text)
{
    return (int32_t)llround(strtod(text, nullptr) * 65536.0);
}

// The queries read the loaded terrain and change nothing: several points
// share one load.
static int Height(const char* terrain, int points, char** xy)
{
    if (!LoadTerrain(terrain)) return 1;
    for (int i = 0; i < points; i++) {
        const int32_t x = Fixed(xy[2 * i]), y = Fixed(xy[2 * i + 1]);
        const int32_t h = polytrn_HeightAt(x, y), s = polytrn_HeightAtSmooth(x, y);
        printf("height %d (%.6f units)\n", h, h / 65536.0);
        printf("smooth %d (%.6f units)\n", s, s / 65536.0);
        const int32_t m = polytrn_MaterialAt(x, y);
        printf("material %d %s\n", m, m >= 0 && m < TERRAIN_MATERIALS ? TerrainMaterialNames[m] : "?");
    }
    return 0;
}

static int Los(const char* terrain, char** v)
{
    if (!LoadTerrain(terrain)) return 1;
    FixedVec a = { Fixed(v[0]), Fixed(v[1]), Fixed(v[2]) }, b = { Fixed(v[3]), Fixed(v[4]), Fixed(v[5]) };
    FixedVec hit = a;
    const int clear = polytrn_LineOfSight(&a, &b, &hit);
    printf("line of sight %s", clear ? "clear\n" : "blocked");
    if (!clear) printf(" at %.4f %.4f %.4f\n", hit.x / 65536.0, hit.y / 65536.0, hit.z / 65536.0);
    FixedVec fine = a;
    const int segment = polytrn_SegmentIntersect(&a, &b, &fine);
    printf("segment %s", segment ? "clear\n" : "meets the ground");
    if (!segment) printf(" at %.4f %.4f %.4f\n", fine.x / 65536.0, fine.y / 65536.0, fine.z / 65536.0);
    return 0;
}

static int Png(const char* terrain, const char* map, const char* out)
{
    const int kind = polytrn_MapKindByName(map);
    if (kind < 0) return Usage();
    if (!LoadTerrain(terrain)) return 1;
    // The game's writer takes paths within its data folders only: the
    // picture's own folder becomes one.
    const std::string path = tool_GamePath(out);
    if (path.empty() || polytrn_WriteMapPng(kind, path.c_str()) != 0) return tool_Fail(kTool, std::string("no ") + map + " map, or cannot write " + out);
    return 0;
}

// A briefing's map: the ground of a SPAN x SPAN world square centred on
// (CX, CY) seen from above, SIZE pixels a side (north up), the colour map lit
// by its slopes from the north-west with a contour line every two units
// of height, each given point marked by a red ring
// and cross, in a dark frame.
static int Brief(char** a, int points, const char* out)
{
    double cx, cy, span;
    long size;
    char* end = nullptr;
    cx = strtod(a[1], &end);
    const bool cxOk = end && !*end;
    cy = strtod(a[2], &end);
    const bool cyOk = end && !*end;
    span = strtod(a[3], &end);
    const bool spanOk = end && !*end;
    size = strtol(a[4], &end, 10);
    if (!cxOk || !cyOk || !spanOk || !end || *end || !std::isfinite(cx) || !std::isfinite(cy) || !(span >= 8)
        || span > 1024 || size < 16 || size > 512)
        return tool_Fail(kTool, "brief: CX CY are world units, SPAN 8 to 1024 units, SIZE 16 to 512 pixels");
    std::vector<std::pair<double, double>> marks;
    for (int i = 0; i < points; i++) {
        const double x = strtod(a[6 + 2 * i], &end);
        const bool xOk = end && !*end;
        const double y = strtod(a[7 + 2 * i], &end);
        if (!xOk || !end || *end || !std::isfinite(x) || !std::isfinite(y))
            return tool_Fail(kTool, "brief: a mark is two numbers");
        marks.push_back({ x, y });
    }
    if (!LoadTerrain(a[0])) return 1;
    if (!Terrain.colorMap || !Terrain.heightField) return tool_Fail(kTool, "brief: the terrain has no colour or height map");
    const int32_t n = (int32_t)size;
    std::vector<uint32_t> px((size_t)n * (size_t)n);
    auto cell = [](double v) { return v < 0 ? 0 : v > SIDE - 1 ? SIDE - 1 : (int)std::floor(v); };
    auto sample = [](int r, int c) {
        r = r < 0 ? 0 : r > SIDE - 1 ? SIDE - 1 : r;
        c = c < 0 ? 0 : c > SIDE - 1 ? SIDE - 1 : c;
        return (double)Terrain.heightField[(size_t)r * SIDE + (size_t)c] / 256.0; // units
    };
    const double unit = span / n; // world units a pixel
    for (int32_t py = 0; py < n; py++)
        for (int32_t pxl = 0; pxl < n; pxl++) {
            const double x = cx - span / 2 + (pxl + 0.5) * unit, y = cy + span / 2 - (py + 0.5) * unit;
            const int c = cell(x + 512), r = cell(512 - y);
            // Facing the light (north-west, up the picture and left) brightens.
            const double slope = (sample(r, c + 1) - sample(r, c - 1) + sample(r + 1, c) - sample(r - 1, c)) / 2;
            double lit = 1 - 0.12 * slope;
            lit = lit < 0.55 ? 0.55 : lit > 1.35 ? 1.35 : lit;
            // Contour lines every two units of height, as a map has them.
            const double x1 = x + unit, y1 = y - unit;
            const double here = std::floor(sample(r, c) / 2);
            if (std::floor(sample(r, cell(x1 + 512)) / 2) != here || std::floor(sample(cell(512 - y1), c) / 2) != here)
                lit *= 0.78;
            const uint32_t col = Terrain.colorMap[(size_t)r * SIDE + (size_t)c];
            uint32_t p = 0xFF000000u;
            for (int k = 0; k < 3; k++) {
                const double ch = ((col >> (8 * k)) & 255) * lit;
                p |= (uint32_t)(ch > 255 ? 255 : ch) << (8 * k);
            }
            px[(size_t)py * n + pxl] = p;
        }
    const double ring = n / 24.0 > 3 ? n / 24.0 : 3;
    for (const auto& m : marks) {
        const double mx = (m.first - (cx - span / 2)) / unit, my = ((cy + span / 2) - m.second) / unit;
        for (int32_t py = 0; py < n; py++)
            for (int32_t pxl = 0; pxl < n; pxl++) {
                const double dx = pxl + 0.5 - mx, dy = py + 0.5 - my, d = std::sqrt(dx * dx + dy * dy);
                const bool onRing = std::fabs(d - ring) < 1.0;
                const bool onCross = d < ring * 0.6 && (std::fabs(dx) < 0.75 || std::fabs(dy) < 0.75);
                if (onRing || onCross) px[(size_t)py * n + pxl] = 0xFFE02018u;
            }
    }
    for (int32_t i = 0; i < n; i++)
        for (int32_t k = 0; k < 2; k++) {
            px[(size_t)k * n + i] = px[(size_t)(n - 1 - k) * n + i] = 0xFF101810u;
            px[(size_t)i * n + k] = px[(size_t)i * n + (n - 1 - k)] = 0xFF101810u;
        }
    const std::string path = tool_GamePath(out);
    if (path.empty() || polytrn_WriteColorTga(path.c_str(), px.data(), n, n) != 0)
        return tool_Fail(kTool, std::string("cannot write ") + out);
    printf("%s: %d x %d, %d mark%s\n", out, n, n, points, points == 1 ? "" : "s");
    return 0;
}

// ---- the LOD stream --------------------------------------------------------------------------

// The stream as the game's reader indexes it: per level its tiles, per tile
// its header fields and strips; with LEVEL TILE OUT.obj, that tile decoded
// (heights from the stream's own "DPTH" chunk, else 0) with its finest strip
// as triangles.
static int Lod(int argc, char** argv)
{
    const char* path = argv[2];
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    static std::vector<uint16_t> heights((size_t)SIDE * SIDE, 0);
    lod_Prepare(SIDE, TILE, heights.data());
    const uint8_t* block = (const uint8_t*)bytes.data();
    const int ok = lod_Index(block, (int32_t)bytes.size());
    printf("%s: %zu bytes, kind %.4s, %u levels in the file%s\n", path, bytes.size(),
        bytes.size() >= 4 ? bytes.c_str() : "????", bytes.size() >= 8 ? le_U16(block + 6) : 0u,
        ok == 0 ? "" : " (the reader stopped at a malformed or truncated record)");
    static std::vector<LodVertex> v(65536);
    static std::vector<uint16_t> idx(1 << 20);
    if (argc == 3) {
        for (int32_t L = 0; L < LOD_LEVELS; L++) {
            if (!lod_LevelPresent(L)) continue;
            const LodLevel* lv = lod_LevelRecord(L);
            const int32_t T = lv->tileSize, across = SIDE / T, tiles = lv->singleTile ? 1 : lv->tileCount;
            printf("level %d: tiles of %d cells, %d tile%s%s, largest %d vertices and %d indices\n", L, T,
                lv->tileCount, lv->tileCount == 1 ? "" : "s", lv->singleTile ? " (tile 0 everywhere)" : "",
                lv->maxVertices, lv->maxIndices);
            for (int32_t t = 0; t < tiles; t++) {
                BitStream b;
                bits_Attach(&b, block, (int32_t)bytes.size());
                bits_Seek(&b, (int32_t)lv->vertexOffsets[t], 0);
                bits_Skip(&b, 20);
                const uint32_t n = bits_Read(&b, 16), w = bits_Read(&b, 4), s = bits_Read(&b, 7),
                               end = bits_Read(&b, 1), r = bits_Read(&b, 8);
                const int32_t key = ((t % across) * T << 16) | (t / across) * T;
                printf("  tile %d (row %d, column %d) at %u: %u vertices of %u bits, %u strips, run %u%s; strips",
                    t, (t / across) * T, (t % across) * T, lv->vertexOffsets[t], n, w, s, r, end ? ", end" : "");
                if (lod_OpenStrips(lv, key) == 0)
                    for (uint32_t k = 0; k < s; k++) {
                        int32_t count, span, kind;
                        if (lod_DecodeStrip(lv, idx.data(), (int32_t)idx.size(), &count, &span, &kind) < 0)
                            printf(" dropped");
                        else
                            printf(" %d/%d%s", count, span, kind ? "" : "L");
                    }
                printf("\n");
            }
        }
        return ok == 0 ? 0 : 1;
    }
    const int32_t L = atoi(argv[3]), t = atoi(argv[4]);
    const LodLevel* lv = lod_LevelRecord(L);
    if (!lod_LevelPresent(L) || t < 0 || t >= lv->tileCount) return tool_Fail(kTool, "no such level or tile");
    const int32_t T = lv->tileSize, across = SIDE / T;
    const int32_t key = ((t % across) * T << 16) | (t / across) * T;
    const int32_t n = lod_DecodeVertices(lv, key, v.data(), (int32_t)v.size());
    int32_t count = 0, span = 0, kind = 0;
    if (n < 0 || lod_OpenStrips(lv, key) < 0
        || lod_DecodeStrip(lv, idx.data(), (int32_t)idx.size(), &count, &span, &kind) < 0)
        return tool_Fail(kTool, "the tile does not decode");
    std::string obj;
    char line[128];
    for (int32_t i = 0; i < n; i++) {
        str_Format(line, sizeof line, "v %g %g %g\n", v[(size_t)i].x, v[(size_t)i].y, v[(size_t)i].z);
        obj += line;
    }
    // A strip's triangles alternate their winding; repeated indices join rows.
    const int32_t step = kind ? 1 : 3;
    for (int32_t i = 0; i + 2 < count; i += step) {
        uint16_t a = idx[(size_t)i], b = idx[(size_t)i + 1], c = idx[(size_t)i + 2];
        if (a == b || b == c || a == c) continue;
        if (kind && (i & 1)) std::swap(a, b);
        str_Format(line, sizeof line, "f %d %d %d\n", a + 1, b + 1, c + 1);
        obj += line;
    }
    const std::string out = std::filesystem::absolute(argv[5]).string();
    if (!tool_WriteFile(out, obj.data(), obj.size())) return tool_Fail(kTool, "cannot write " + out);
    printf("level %d tile %d: %d vertices, strip 0 of %d indices -> %s\n", L, t, n, count, out.c_str());
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    // Paths given on the command line are taken from where the tool started,
    // before a terrain's own folder becomes the working folder.
    if (cmd == "gen" && argc >= 4) return GenArgs(argc, argv);
    if (cmd == "build" && argc == 4) return tool_Init() ? Build(argv[2], argv[3]) : 1;
    if (cmd == "info" && argc == 3) return Info(argv[2]);
    if (cmd == "height" && argc >= 5 && argc % 2 == 1) return Height(argv[2], (argc - 3) / 2, argv + 3);
    if (cmd == "los" && argc == 9) return Los(argv[2], argv + 3);
    if (cmd == "lod" && (argc == 3 || argc == 6)) return Lod(argc, argv);
    if (cmd == "brief" && argc >= 8 && argc % 2 == 0) {
        const std::string out = std::filesystem::absolute(argv[7]).string();
        return Brief(argv + 2, (argc - 8) / 2, out.c_str());
    }
    if (cmd == "png" && argc == 5) {
        const std::string out = std::filesystem::absolute(argv[4]).string();
        return Png(argv[2], argv[3], out.c_str());
    }
    return Usage();
}
