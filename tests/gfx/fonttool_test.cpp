// fonttool: fonts made from system faces load back through the game's
// reader, "info" prints what the reader sees, refused files give the reason,
// and "render" draws a line that matches a reference worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "gfx/gfont.h"
#include "platform/d3dx8/dximage.h"
#include "support/files_env.h"
#include "support/fonttest.h"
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
    // Every glyph a 4 x 8 block over clear texels 8..11; 'A' over texels
    // 0..3 of rows 0..8, which are opaque white. Spacing 1: a glyph advances
    // by its width.
    FntFixture f;
    f.SetAll(8, 0, 12, 8);
    f.Set('A', 0, 0, 0, 4, 8);
    std::vector<uint32_t> page(65536, 0);
    for (int y = 0; y <= 8; y++)
        for (int x = 0; x < 4; x++)
            page[(size_t)(y * 256 + x)] = 0xFFFFFFFFu;
    const std::vector<uint8_t> b = f.Bytes(page.data());
    ASSERT_TRUE(test_WriteFile(dir + "/block.fnt", std::string(b.begin(), b.end())));
    ASSERT_EQ(filestest_RunTool("fonttool render " + dir + "/block.fnt \"A A\" " + dir + "/r.png"), 0);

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

} // namespace
