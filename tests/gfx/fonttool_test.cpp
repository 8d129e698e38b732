// fonttool: fonts made from system faces load back through the game's
// reader, "info" prints what the reader sees, refused files give the reason,
// "render" draws a line that matches a reference worked out by hand, and
// "show" draws through the OpenGL device what was worked out by hand and what
// the stored image of the starter font holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "gfx/gfont.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/dximage.h"
#include "support/files_env.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

class FontToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("fonttool");
    }
    void TearDown() override { gfont_DestroyAll(); }
    // "block.fnt": every glyph a 4 x 8 block over clear texels 8..11; 'A'
    // over texels 0..3 of rows 0..8, which are opaque white. Spacing 1: a
    // glyph advances by its width.
    std::string BlockFont()
    {
        FntFixture f;
        f.SetAll(8, 0, 12, 8);
        f.Set('A', 0, 0, 0, 4, 8);
        std::vector<uint32_t> page(65536, 0);
        for (int y = 0; y <= 8; y++)
            for (int x = 0; x < 4; x++)
                page[(size_t)(y * 256 + x)] = 0xFFFFFFFFu;
        const std::vector<uint8_t> b = f.Bytes(page.data());
        EXPECT_TRUE(test_WriteFile(dir + "/block.fnt", std::string(b.begin(), b.end())));
        return dir + "/block.fnt";
    }
    std::string dir;
};

TEST_F(FontToolTest, MadeFontsLoadBackAndPrint)
{
    const std::string fnt = dir + "/a12.fnt", out = dir + "/info.txt";
    ASSERT_EQ(filestest_RunTool("fonttool make Arial 12 bold halo " + fnt), 0);
    std::string bytes = test_ReadFile(fnt);
    ASSERT_EQ(bytes.size(), gfont_FntBytes(1));
    GFont* f = gfont_Create();
    ASSERT_EQ(gfont_LoadFnt(f, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(f->spacing, -3);
    EXPECT_FLOAT_EQ(f->scale, 1.0f);
    ASSERT_EQ(filestest_RunTool("fonttool info " + fnt + " > " + out), 0);
    const std::string info = test_ReadFile(out);
    EXPECT_NE(info.find("  pages 1\n  spacing -3\n  scale 1 (size value 800)\n"), std::string::npos) << info;
    EXPECT_NE(info.find("   65 A page 0"), std::string::npos);
    // A file cut short is refused with its reason.
    ASSERT_TRUE(test_WriteFile(dir + "/cut.fnt", bytes.substr(0, 5000)));
    ASSERT_NE(filestest_RunTool("fonttool info " + dir + "/cut.fnt 2> " + out), 0);
    EXPECT_NE(test_ReadFile(out).find("file shorter than its pages"), std::string::npos);
    EXPECT_NE(filestest_RunTool("fonttool make Arial 0 " + fnt), 0);
}

TEST_F(FontToolTest, RenderingMatchesTheReference)
{
    ASSERT_EQ(filestest_RunTool("fonttool render " + BlockFont() + " \"A A\" " + dir + "/r.png"), 0);

    // "A A" is 12 wide and 8 high, drawn at (8, 8) on a 28 x 24 image. A
    // glyph covers 4 columns and 9 rows; white on black blends to
    // ((255 x 255) >> 8) x 255 >> 8 = 253. The space is transparent.
    const uint32_t lit = 0xFFFDFDFDu, dark = 0xFF000000u;
    std::vector<uint32_t> want(28 * 24, dark);
    for (int y = 8; y <= 16; y++)
        for (int x : { 8, 9, 10, 11, 16, 17, 18, 19 })
            want[(size_t)(y * 28 + x)] = lit;
    std::string png = test_ReadFile(dir + "/r.png");
    DxImage img;
    ASSERT_EQ(dximg_DecodePng((const uint8_t*)png.data(), png.size(), &img, nullptr), 0);
    std::vector<uint32_t> got;
    dximg_LevelArgb(img, 0, 0, &got);
    EXPECT_EQ(img.width, 28u);
    EXPECT_EQ(img.height, 24u);
    EXPECT_EQ(got, want);
}

TEST_F(FontToolTest, RenderRefusesACanvasPastItsLimit)
{
    // Spacing 10,000,000: "AAAA" measures 40,000,012 pixels wide, a canvas of
    // 3.8 GB. The tool refuses it at once instead of reserving it.
    FntFixture f;
    f.SetAll(8, 0, 12, 8);
    f.spacing = 10000000;
    const std::vector<uint8_t> b = f.Bytes();
    ASSERT_TRUE(test_WriteFile(dir + "/wide.fnt", std::string(b.begin(), b.end())));
    const std::string err = dir + "/err.txt";
    EXPECT_EQ(filestest_RunTool("fonttool render " + dir + "/wide.fnt AAAA " + dir + "/w.png 2> " + err), 1);
    EXPECT_NE(test_ReadFile(err).find("over the limit"), std::string::npos) << test_ReadFile(err);
    EXPECT_TRUE(test_ReadFile(dir + "/w.png").empty()) << "no picture is written";
}

// The PNG a tool wrote, as 0xAARRGGBB pixels; its size in *w and *h.
std::vector<uint32_t> ReadImage(const std::string& path, uint32_t* w, uint32_t* h)
{
    std::string png = test_ReadFile(path);
    DxImage img;
    std::vector<uint32_t> px;
    if (dximg_DecodePng((const uint8_t*)png.data(), png.size(), &img, nullptr) != 0) return px;
    dximg_LevelArgb(img, 0, 0, &px);
    *w = img.width;
    *h = img.height;
    return px;
}

TEST_F(FontToolTest, ShowDrawsTheBlocksOnTheOpenGLDevice)
{
    // The block font drawn as textured triangles: the 'A' quad at (8, 8)
    // spans x 7.5 to 11.5 and y 7.5 to 16.0 (8 rows and half a texel), one
    // texel a pixel. Pixel centres 8..11 by 8..15 are inside and each samples
    // the middle of its own texel: white, exactly. Row 16 lies on the bottom
    // edge and stays black, unlike the memory drawing's ninth row.
    ASSERT_EQ(filestest_RunTool("fonttool show " + BlockFont() + " \"A A\" " + dir + "/s.png"), 0);

    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> got = ReadImage(dir + "/s.png", &w, &h);
    ASSERT_EQ(w, 28u);
    ASSERT_EQ(h, 24u);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const bool inA = y >= 8 && y <= 15 && ((x >= 8 && x <= 11) || (x >= 16 && x <= 19));
            EXPECT_TRUE(gfxtest_NearRgb(got[y * w + x], inA ? 0xFFFFFF : 0x000000, 2)) << x << "," << y;
        }
    }
}

TEST_F(FontToolTest, ShowMatchesTheStoredImageOfTheStarterFont)
{
    // The front end's starter font as the build made it; the stored image is
    // remade with build/tools/fonttool show build/Arial16b.fnt "Korax Corps"
    // tests/gfx/font_ref/korax_corps_arial16b.png (and looked at).
    const std::string fnt = std::string(KVQ_TOOLS_DIR) + "/../Arial16b.fnt";
    const std::string ref = std::string(KVQ_SOURCE_DIR) + "/tests/gfx/font_ref/korax_corps_arial16b.png";
    ASSERT_EQ(filestest_RunTool("fonttool show " + fnt + " \"Korax Corps\" " + dir + "/k.png"), 0);
    uint32_t w = 0, h = 0, rw = 0, rh = 0;
    std::vector<uint32_t> got = ReadImage(dir + "/k.png", &w, &h);
    const std::vector<uint32_t> want = ReadImage(ref, &rw, &rh);
    ASSERT_EQ(rw, 84u) << ref;
    ASSERT_EQ(rh, 28u);
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);

    // By hand: nothing above or left of the pen at (8, 8); the K's upright
    // is one fully lit column, x 10, from row 11 to 16.
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            if (y < 8 || x < 8) {
                EXPECT_TRUE(gfxtest_NearRgb(got[y * w + x], 0x000000, 0)) << x << "," << y;
            }
        }
    }
    for (uint32_t y = 11; y <= 16; y++)
        EXPECT_TRUE(gfxtest_NearRgb(got[y * w + 10], 0xFFFFFF, 2)) << "K at row " << y;

    std::vector<uint32_t> diff(got.size());
    int worst = 0;
    const int bad = d3dtest_CompareImages(got.data(), want.data(), w, h, 2, diff.data(), &worst);
    if (bad) d3dtest_WritePng("korax_corps_arial16b.diff.png", diff.data(), w, h);
    EXPECT_EQ(bad, 0) << "pixels off by more than 2 (largest " << worst << "); " << dir
                      << "/k.png and korax_corps_arial16b.diff.png are in the test's folder";
}

} // namespace
