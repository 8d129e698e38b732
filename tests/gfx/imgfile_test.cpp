// Image files through the file manager: the PCX writers and readers, the
// game's TGA rules, the record's size information, the older raw loader, DDS
// decoded through the device, and malformed files refused with their codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/imgtest.h"
#include "support/testfs.h"

namespace {

class ImgFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("img");
        tex_ClearImage(&img);
        tex_ClearPalImage(&pal);
    }
    void TearDown() override
    {
        tex_FreeImage(&img);
        tex_FreePalImage(&pal);
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(test_WriteFile(Path(name), std::string(bytes.begin(), bytes.end())));
    }
    std::vector<uint8_t> Read(const char* name)
    {
        std::string s = test_ReadFile(Path(name));
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // An 8-bit PCX of w x h indices made by our writer.
    void WritePal8(const char* name, int w, int h, const std::vector<uint8_t>& idx)
    {
        uint32_t palette[256];
        for (uint32_t i = 0; i < 256; i++)
            palette[i] = i << 16 | (255 - i) << 8 | 7;
        ASSERT_EQ(imgtest_WritePal8(Path(name), idx, w, h, palette), 0);
    }

    std::string dir;
    ImageBuffer img;
    PalImage pal;
};

TEST_F(ImgFileTest, OddWidthPcxRoundTripsAndPinsItsBytes)
{
    ASSERT_EQ(tex_AllocImage(&img, 3, 2), 0);
    const uint32_t px[6] = { 0xFF102030, 0xFFC0C0C0, 0xFF000001, 0xFFFFFFFF, 0xFF7F8081, 0xFF00FF00 };
    memcpy(img.pixels, px, sizeof px);
    ASSERT_EQ(pcx_Write(&img, Path("odd.pcx").c_str()), 0);
    std::vector<uint8_t> f = Read("odd.pcx");
    ASSERT_GE(f.size(), 128u);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 8);
    EXPECT_EQ(f[8], 2); // xmax
    EXPECT_EQ(f[10], 1); // ymax
    EXPECT_EQ(f[12], 75);
    EXPECT_EQ(f[65], 3);
    EXPECT_EQ(f[66], 4); // bytes per line, rounded up to even
    EXPECT_EQ(f[68], 1);
    ImageBuffer back = {};
    ASSERT_EQ(pcx_Read(&back, Path("odd.pcx").c_str()), 0);
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    EXPECT_EQ(std::vector<uint32_t>(back.pixels, back.pixels + 6), std::vector<uint32_t>(px, px + 6));
    EXPECT_STREQ(back.name, "odd");
    tex_FreeImage(&back);
}

TEST_F(ImgFileTest, OnePixelWideWhiteWritesItsRunsPlaneByPlane)
{
    ASSERT_EQ(tex_AllocImage(&img, 1, 2), 0);
    img.pixels[0] = img.pixels[1] = 0xFFFFFFFF;
    ASSERT_EQ(pcx_Write(&img, Path("white.pcx").c_str()), 0);
    std::vector<uint8_t> f = Read("white.pcx");
    const std::vector<uint8_t> row = { 0xC1, 0xFF, 0x00, 0xC1, 0xFF, 0x00, 0xC1, 0xFF, 0x00 };
    std::vector<uint8_t> both = row;
    both.insert(both.end(), row.begin(), row.end());
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.end()), both);
    ImageBuffer empty = {};
    EXPECT_EQ(pcx_Write(&empty, Path("none.pcx").c_str()), 2);
    EXPECT_EQ(pcx_Write(&img, "no/such/folder/x.pcx"), 1);
}

// The save-slot picture's form: 128 x 128, the header palette of greys, and a
// uniform line of 3 x 128 bytes as six runs of 63 and one of 6.
TEST_F(ImgFileTest, GreyHeaderPcxCarriesItsPaletteAndRunsOfSixtyThree)
{
    ASSERT_EQ(tex_AllocImage(&img, 128, 128), 0);
    for (int i = 0; i < 128 * 128; i++)
        img.pixels[i] = 0xFF505050u;
    img.pixels[0] = 0xFFC8BF50u; // a lone 200 (red) and a lone 191 (green) in the first row
    ASSERT_EQ(pcx_WriteGreyHeader(&img, Path("slot.pcx").c_str()), 0);
    std::vector<uint8_t> f = Read("slot.pcx");
    ASSERT_GT(f.size(), 128u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 4), std::vector<uint8_t>({ 10, 5, 1, 8 }));
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(f[16 + 3 * i + c], 15 - i) << "palette entry " << i;
    EXPECT_EQ(f[127], 0);
    // The first line: 200 alone is C1 C8; the red plane's 127 repeats run as
    // 63, 63 and a single 0x50; 191 alone stands for itself; green's 127 and
    // blue's 128 repeats make one run across the planes: 4 x 63 and 3.
    const std::vector<uint8_t> first
        = { 0xC1, 0xC8, 0xFF, 0x50, 0xFF, 0x50, 0x50, 0xBF, 0xFF, 0x50, 0xFF, 0x50, 0xFF, 0x50, 0xFF, 0x50, 0xC3, 0x50 };
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 128 + (long)first.size()), first);
    const std::vector<uint8_t> uniform
        = { 0xFF, 0x50, 0xFF, 0x50, 0xFF, 0x50, 0xFF, 0x50, 0xFF, 0x50, 0xFF, 0x50, 0xC6, 0x50 };
    ASSERT_GE(f.size(), uniform.size());
    EXPECT_EQ(std::vector<uint8_t>(f.end() - (long)uniform.size(), f.end()), uniform) << "the last line";
    EXPECT_EQ(pcx_Read(&img, Path("slot.pcx").c_str()), 0);
    EXPECT_EQ(img.pixels[0], 0xFFC8BF50u);
    EXPECT_EQ(img.pixels[128 * 128 - 1], 0xFF505050u);
}

TEST_F(ImgFileTest, EightBitPcxFlagsIndexZeroAndMapsItsPalette)
{
    WritePal8("zero.pcx", 3, 2, { 5, 0, 5, 5, 5, 5 });
    WritePal8("nozero.pcx", 3, 2, { 5, 6, 7, 8, 9, 10 });
    ASSERT_EQ(pcx_ReadPal8(&pal, Path("zero.pcx").c_str()), 0);
    EXPECT_EQ(pal.flags & IMG_FLAG_INDEX0, IMG_FLAG_INDEX0);
    EXPECT_EQ(pal.palette[5], 5u << 16 | 250u << 8 | 7);
    EXPECT_STREQ(pal.name, "zero.pcx");
    ASSERT_EQ(pcx_ReadPal8(&pal, Path("nozero.pcx").c_str()), 0);
    EXPECT_EQ(pal.flags & IMG_FLAG_INDEX0, 0u);
    EXPECT_EQ(pal.pixels[5], 10);
    // The 32-bit reader maps the indices through the palette with alpha 255.
    ASSERT_EQ(pcx_Read(&img, Path("nozero.pcx").c_str()), 0);
    EXPECT_EQ(img.pixels[1], 0xFF000000u | 6u << 16 | 249u << 8 | 7);
}

TEST_F(ImgFileTest, SizeInformationAndNames)
{
    struct Case
    {
        int w, h;
        uint32_t flag;
        int lw, lh;
        uint32_t mw, mh;
    } cases[] = {
        { 256, 128, IMG_FLAG_POW2, 8, 7, 255, 127 },
        { 100, 64, 0, 0, 6, 0, 63 },
        { 1, 2, 0, 0, 1, 0, 1 },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(tex_AllocImage(&img, c.w, c.h), 0);
        img_SetImageInfo(&img, "maps\\abcdefghijkl.pcx");
        EXPECT_EQ(img.flags & IMG_FLAG_POW2, c.flag) << c.w;
        EXPECT_EQ(img.log2Width, c.lw) << c.w;
        EXPECT_EQ(img.log2Height, c.lh) << c.w;
        EXPECT_EQ(img.widthMask, c.mw) << c.w;
        EXPECT_EQ(img.heightMask, c.mh) << c.w;
        EXPECT_STREQ(img.name, "abcdefgh");
    }
}

TEST_F(ImgFileTest, TgaTakesEveryFileAsBottomUpAndZeroesTheRleColourMapAndGreyTypes)
{
    const uint32_t px[4] = { 0x80102030, 0xFF405060, 0x01020304, 0xFFFFFFFF }; // 2 x 2, top row first
    std::vector<uint8_t> f;
    ASSERT_EQ(dximg_WriteTga(px, 2, 2, 24, 0, 0, &f), 0);
    Write("up24.tga", f);
    ASSERT_EQ(tga_Read(&img, Path("up24.tga").c_str()), 0);
    EXPECT_EQ(img.pixels[0], 0xFF102030u);
    EXPECT_EQ(img.pixels[2], 0xFF020304u);
    EXPECT_STREQ(img.name, "up24");
    EXPECT_EQ(img.log2Width, 0); // not set by this reader
    ASSERT_EQ(dximg_WriteTga(px, 2, 2, 32, 0, 1, &f), 0);
    Write("rle32.tga", f);
    ASSERT_EQ(tga_Read(&img, Path("rle32.tga").c_str()), 0);
    EXPECT_EQ(std::vector<uint32_t>(img.pixels, img.pixels + 4), std::vector<uint32_t>(px, px + 4));
    for (int type : { 9, 11 }) {
        f[2] = (uint8_t)type;
        Write("zero.tga", f);
        ASSERT_EQ(tga_Read(&img, Path("zero.tga").c_str()), 0);
        EXPECT_EQ(img.width, 2);
        EXPECT_EQ(img.pixelCount, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(img.pixels[i], 0u) << type;
    }
}

// A binary PPM ("P6", maxval 255) as 0xFFRRGGBB words, top row first.
std::vector<uint32_t> ReadPpm(const std::string& path, int* w, int* h)
{
    const std::string s = test_ReadFile(path);
    int maxval = 0, used = 0;
    if (sscanf(s.c_str(), "P6 %d %d %d%n", w, h, &maxval, &used) != 3 || maxval != 255) return {};
    const size_t start = (size_t)used + 1, count = (size_t)*w * (size_t)*h;
    if (s.size() < start + 3 * count) return {};
    std::vector<uint32_t> px(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = (const uint8_t*)s.data() + start + 3 * i;
        px[i] = 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    return px;
}

std::vector<uint32_t> RowsReversed(const std::vector<uint32_t>& px, int w, int h)
{
    std::vector<uint32_t> out(px.size());
    for (int y = 0; y < h; y++)
        memcpy(&out[(size_t)y * w], &px[(size_t)(h - 1 - y) * w], (size_t)w * 4);
    return out;
}

// ImageMagick's files (tests/gfx/data/README.md says how they were made),
// against ImageMagick's and netpbm's reading of them with the origin bit
// applied. The game's reader takes every file as stored bottom-up; the D3DX
// reader honours the origin bit.
TEST_F(ImgFileTest, TgaFilesFromAnotherProgramReadAsThatProgramReadsThem)
{
    const std::string data = std::string(KVQ_SOURCE_DIR) + "/tests/gfx/data/";
    int w = 0, h = 0, dw = 0, dh = 0;
    const std::vector<uint32_t> up = ReadPpm(data + "tga_im_up.ppm", &w, &h);
    const std::vector<uint32_t> down = ReadPpm(data + "tga_im_down.ppm", &dw, &dh);
    ASSERT_EQ(up.size(), 37u * 23u);
    ASSERT_EQ(down.size(), 37u * 23u);
    struct Case
    {
        const char* file;
        std::vector<uint32_t> game, d3dx; // what tga_Read and the D3DX reader give
    };
    const Case cases[] = {
        { "tga_im_up.tga", up, up },
        { "tga_im_up_rle.tga", up, up },
        // Top-down: the game's reader does not look at the origin bit, so
        // the picture comes out with its rows reversed.
        { "tga_im_down.tga", RowsReversed(down, dw, dh), down },
    };
    for (const Case& c : cases) {
        const std::string bytes = test_ReadFile(data + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        ASSERT_EQ(tga_ReadMem(&img, (const uint8_t*)bytes.data(), (int32_t)bytes.size(), c.file), 0) << c.file;
        ASSERT_EQ(img.width, 37);
        ASSERT_EQ(img.height, 23);
        EXPECT_TRUE(std::vector<uint32_t>(img.pixels, img.pixels + img.pixelCount) == c.game) << c.file;
        DxImage dx;
        std::vector<uint32_t> argb;
        ASSERT_EQ(dximg_Decode((const uint8_t*)bytes.data(), bytes.size(), &dx, nullptr), 0) << c.file;
        ASSERT_EQ(dximg_LevelArgb(dx, 0, 0, &argb), 0);
        EXPECT_TRUE(argb == c.d3dx) << c.file;
    }
    // The top-left pixel read by the format is blue for the bottom-up file
    // (ImageMagick stored the picture's top row first) and lime for the
    // top-down one.
    EXPECT_EQ(up[10], 0xFF0000FFu);
    EXPECT_EQ(down[10], 0xFF00FF00u);
}

TEST_F(ImgFileTest, TgaWriterStoresTheBottomRowFirst)
{
    // 2 x 2, top row first: A B / C D.
    ASSERT_EQ(tex_AllocImage(&img, 2, 2), 0);
    const uint32_t px[4] = { 0xFF0A0B0C, 0xFF1A1B1C, 0xFF2A2B2C, 0xFF3A3B3C };
    memcpy(img.pixels, px, sizeof px);
    ASSERT_EQ(tga_Write(&img, Path("w24.tga").c_str(), 24), 0);
    const std::vector<uint8_t> want = {
        0, 0, 2, // no ID, no colour map, true colour
        0, 0, 0, 0, 0, // colour map first index, length, entry size
        0, 0, 0, 0, // x and y origin
        2, 0, 2, 0, 24, // width, height, bits
        0, // descriptor: no alpha bits, rows bottom to top
        0x2C, 0x2B, 0x2A, 0x3C, 0x3B, 0x3A, // bottom row C D, blue green red
        0x0C, 0x0B, 0x0A, 0x1C, 0x1B, 0x1A, // then the top row A B
    };
    EXPECT_EQ(Read("w24.tga"), want);
}

TEST_F(ImgFileTest, MalformedAndMissingFilesGiveTheirCodes)
{
    ASSERT_EQ(tex_AllocImage(&img, 2, 2), 0);
    ASSERT_EQ(pcx_Write(&img, Path("good.pcx").c_str()), 0);
    std::vector<uint8_t> good = Read("good.pcx");
    auto patched = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 2);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        { "four bits", patched(3, 4), 3 },
        { "cut short", cut, 3 },
        { "header only", std::vector<uint8_t>(good.begin(), good.begin() + 60), 3 },
        { "bytes per line below the width", patched(66, 1), 3 },
        { "xmax below xmin", patched(4, 9), 3 },
        { "planes too wide", patched(67, 0x20), 3 },
        { "more rows than the data holds", patched(11, 0x30), 3 },
    };
    for (const Case& c : cases) {
        Write("bad.pcx", c.bytes);
        EXPECT_EQ(pcx_Read(&img, Path("bad.pcx").c_str()), c.code) << c.what;
        EXPECT_EQ(img.pixels, nullptr) << c.what;
        EXPECT_EQ(pcx_ReadPal8(&pal, Path("bad.pcx").c_str()), 3) << c.what;
    }
    EXPECT_EQ(pcx_Read(&img, Path("missing.pcx").c_str()), 1);
    EXPECT_EQ(pcx_ReadPal8(&pal, Path("missing.pcx").c_str()), 1);
    EXPECT_EQ(tga_Read(&img, Path("missing.tga").c_str()), 1);
    EXPECT_EQ(img_LoadRaw(&img, Path("missing.raw").c_str()), 1);
    const uint32_t px[4] = { 1, 2, 3, 4 };
    std::vector<uint8_t> tga;
    ASSERT_EQ(dximg_WriteTga(px, 2, 2, 24, 0, 1, &tga), 0);
    tga.resize(tga.size() - 1);
    Write("cut.tga", tga);
    EXPECT_EQ(tga_Read(&img, Path("cut.tga").c_str()), 3);
    EXPECT_EQ(img.pixels, nullptr);
    // A few bytes that claim 16384 x 16384 pixels are refused before
    // anything is allocated for them (1 GB), also in the layouts whose
    // pixels this reader leaves at 0: run-length colour-mapped and grey, and
    // depths it does not decode.
    const struct
    {
        uint8_t type, depth;
    } huge[] = { { 10, 32 }, { 9, 8 }, { 11, 8 }, { 2, 16 }, { 10, 16 }, { 3, 16 } };
    for (auto c : huge) {
        std::vector<uint8_t> bytes(18 + 8, 0);
        bytes[2] = c.type;
        bytes[13] = bytes[15] = 0x40;
        bytes[16] = c.depth;
        Write("huge.tga", bytes);
        EXPECT_EQ(tga_Read(&img, Path("huge.tga").c_str()), 3) << (int)c.type << "/" << (int)c.depth;
        EXPECT_EQ(img.pixels, nullptr);
    }
}

TEST_F(ImgFileTest, RawFilesAndTheOlderLoader)
{
    Write("blob.bin", { 1, 2, 3, 4, 5 });
    ASSERT_EQ(img_LoadRaw(&img, Path("blob.bin").c_str()), 0);
    EXPECT_EQ(img.pixelCount, 5);
    EXPECT_EQ(((uint8_t*)img.pixels)[4], 5);

    WritePal8("old.pcx", 3, 2, { 1, 2, 3, 4, 5, 6 });
    uint8_t* raw = pcx_LoadImage(Path("old.pcx").c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(pcx_LoadedWidth(), 4); // the bytes per line, pad included
    EXPECT_EQ(pcx_LoadedHeight(), 2);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 8), (std::vector<uint8_t> { 1, 2, 3, 0, 4, 5, 6, 0 }));
    EXPECT_EQ(pcx_LoadedPalette()[3 * 2], 2);
    mem_Free(raw);

    uint32_t colours[256] = {};
    colours[9] = 0x00112233;
    const uint8_t idx[6] = { 9, 0, 0, 0, 0, 9 }; // 3 x 2, top row first
    std::vector<uint8_t> bmp;
    ASSERT_EQ(dximg_WriteBmp(nullptr, idx, colours, 3, 2, 8, 0, &bmp), 0);
    Write("old.bmp", bmp);
    raw = pcx_LoadImage(Path("old.bmp").c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(pcx_LoadedWidth(), 3);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6), std::vector<uint8_t>(idx, idx + 6));
    EXPECT_EQ(pcx_LoadedPalette()[27], 0x11);
    mem_Free(raw);
    bmp.resize(bmp.size() - 3);
    Write("short.bmp", bmp);
    EXPECT_EQ(pcx_LoadImage(Path("short.bmp").c_str()), nullptr);
    Write("other.bin", { 1, 2, 3, 4, 5, 6 });
    EXPECT_EQ(pcx_LoadImage(Path("other.bin").c_str()), nullptr);
}

TEST_F(ImgFileTest, DdsFilesAreDecodedThroughTheDevice)
{
    HWND window = gfxtest_Begin();
    ASSERT_NE(window, nullptr);
    D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, 3, 0), 0);
    std::vector<uint32_t> px(8 * 4, 0xFFFF0000u);
    for (size_t i = 0; i < px.size(); i += 8)
        px[i] = 0xFF00FF00u;
    DxImage dxt;
    ASSERT_EQ(dximg_FromPixels(px.data(), 8, 4, D3DFMT_DXT1, 0, &dxt), 0);
    std::vector<uint8_t> dds;
    ASSERT_EQ(dximg_WriteDds(dxt, &dds), 0);
    Write("tex.dds", dds);
    ASSERT_EQ(dds_Read(&img, Path("tex.dds").c_str()), 0);
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.height, 4);
    EXPECT_EQ(std::vector<uint32_t>(img.pixels, img.pixels + 32), px);
    EXPECT_EQ(gtex_Find("DXTTEMP"), nullptr);
    Write("junk.dds", { 'D', 'D', 'S', ' ', 1, 2 });
    EXPECT_EQ(dds_Read(&img, Path("junk.dds").c_str()), 3);
    tex_FreeImage(&img);
    gfxtest_End();
}

} // namespace
