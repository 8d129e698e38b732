// imgtool: decoding files that ImageMagick wrote gives ImageMagick's own
// pixels; info reports what the readers see; pcx and tga write files that
// read back; malformed files end the tool with a message and a failure code;
// plain and pointer make the starter pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Runs cmd through the system shell and gives its exit code, or -1 when the shell did not exit
// normally, such as when a signal ended it. A program the shell cannot find gives a nonzero code
// too, so callers compare with 0 only.
int Shell(const std::string& cmd)
{
    int r = std::system(cmd.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// The ImageMagick convert program; "" when none is installed.
std::string Convert()
{
    // The exit code alone would accept an unrelated program that is also called convert, so the
    // version text must name ImageMagick as well. The first match wins, and its name is later
    // pasted at the front of the command lines.
    for (const char* c : { "/usr/bin/convert", "magick", "convert" }) {
        std::string out = "tmp/im-version.txt";
        if (Shell(std::string(c) + " -version > " + out + " 2>&1") == 0
            && test_ReadFile(out).find("ImageMagick") != std::string::npos)
            return c;
    }
    return "";
}

// Decodes a PNG file to 0xAARRGGBB words, taking face 0, level 0. A failed decode gives an empty
// vector, while w and h are still written from the image record, so callers check the size they
// expect.
std::vector<uint32_t> PngPixels(const std::string& path, UINT* w, UINT* h)
{
    std::string bytes = test_ReadFile(path);
    DxImage img;
    std::vector<uint32_t> px;
    if (dximg_DecodePng((const uint8_t*)bytes.data(), bytes.size(), &img, nullptr) == 0)
        dximg_LevelArgb(img, 0, 0, &px);
    *w = img.width;
    *h = img.height;
    return px;
}

class ImgToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("imgtool");
    }
    // Pasted unquoted into the command lines, so a path with spaces would split into several
    // arguments.
    std::string dir;
};

TEST_F(ImgToolTest, FilesWrittenByImageMagickDecodeToItsOwnPixels)
{
    std::string convert = Convert();
    ASSERT_FALSE(convert.empty()) << "ImageMagick is needed for this test (apt-get install imagemagick)";
    // A 7 x 5 source of 35 colours, opaque.
    const UINT w = 7, h = 5;
    std::vector<uint32_t> src(w * h);
    // Red runs from 0 to 216 and green from 0 to 240, so neither overflows its byte and no two
    // pixels share a colour. With 35 colours the picture also fits a 256-entry palette, which lets
    // the palette cases compare exactly.
    for (UINT y = 0; y < h; y++)
        for (UINT x = 0; x < w; x++)
            src[y * w + x] = 0xFF000000u | (x * 36) << 16 | (y * 60) << 8 | ((x * y * 13 + 5) & 255);
    std::vector<uint8_t> png;
    ASSERT_EQ(dximg_WritePng(src.data(), w, h, &png), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/src.png", std::string(png.begin(), png.end())));
    struct Case
    {
        const char* file;
        // Arguments placed between the source and the output. A trailing word ending in a colon
        // forces the output format and has to touch the file name.
        const char* options;
    } cases[] = {
        { "plain.tga", "-alpha off" },
        { "rle.tga", "-alpha off -compress RLE" },
        { "plain.bmp", "-alpha off BMP3:" },
        { "v5.bmp", "-alpha off" },
        { "pal.bmp", "-type Palette BMP3:" },
        { "rgb.pcx", "-alpha off" },
        { "pal.pcx", "-type Palette" },
    };
    for (const Case& c : cases) {
        std::string opts = c.options, prefix;
        // This is the index of the first space. "-alpha off BMP3:" splits into "-alpha" and "off
        // BMP3:", and the command below joins them with a space again, so the options reach the
        // program unchanged and only the colon meets the file name.
        size_t colon = opts.find(' ');
        if (opts.back() == ':') { // a format prefix on the output name
            prefix = opts.substr(colon + 1);
            opts = opts.substr(0, colon);
        }
        std::string file = dir + "/" + c.file;
        ASSERT_EQ(Shell(convert + " " + dir + "/src.png " + opts + " " + prefix + file), 0) << c.file;
        // ImageMagick keeps a TGA's rows as stored and only records the
        // origin; -auto-orient applies it, as a TGA reader must.
        ASSERT_EQ(Shell(convert + " " + file + " -auto-orient -depth 8 rgba:" + file + ".raw"), 0) << c.file;
        ASSERT_EQ(filestest_RunTool("imgtool png " + file + " " + file + ".png"), 0) << c.file;
        std::string ref = test_ReadFile(file + ".raw");
        UINT ow, oh;
        std::vector<uint32_t> ours = PngPixels(file + ".png", &ow, &oh);
        ASSERT_EQ(ow, w) << c.file;
        ASSERT_EQ(oh, h) << c.file;
        // The raw file has no header, so its size is the one check that it holds 4 bytes for each
        // pixel before the loop indexes into it.
        ASSERT_EQ(ref.size(), (size_t)w * h * 4) << c.file;
        for (size_t i = 0; i < ours.size(); i++) {
            const uint8_t* r = (const uint8_t*)ref.data() + 4 * i;
            // The raw bytes come as red, green, blue, alpha. Pixel (1, 1) is stored as 24 3C 12 FF
            // and becomes 0xFF243C12.
            uint32_t theirs = (uint32_t)r[3] << 24 | (uint32_t)r[0] << 16 | (uint32_t)r[1] << 8 | r[2];
            EXPECT_EQ(ours[i], theirs) << c.file << " pixel " << i;
        }
    }
}

TEST_F(ImgToolTest, InfoWritersAndMalformedFiles)
{
    std::vector<uint32_t> px(16 * 8, 0xFF336699u);
    DxImage img;
    ASSERT_EQ(dximg_FromPixels(px.data(), 16, 8, D3DFMT_DXT1, 0, &img), 0);
    std::vector<uint8_t> dds;
    ASSERT_EQ(dximg_WriteDds(img, &dds), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/t.dds", std::string(dds.begin(), dds.end())));
    ASSERT_EQ(filestest_RunTool("imgtool info " + dir + "/t.dds > " + dir + "/info.txt"), 0);
    std::string info = test_ReadFile(dir + "/info.txt");
    EXPECT_NE(info.find("DDS DXT1"), std::string::npos) << info;
    EXPECT_NE(info.find("16 x 8"), std::string::npos) << info;
    // The full chain is 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so levels 0 to 4 exist.
    EXPECT_NE(info.find("levels  5"), std::string::npos) << info;
    ASSERT_EQ(filestest_RunTool("imgtool png " + dir + "/t.dds " + dir + "/lv --all"), 0);
    UINT w, h;
    // With --all the output argument is a prefix, completed by face and level: face 0, level 4 is
    // the 1 x 1 end of the chain.
    std::vector<uint32_t> last = PngPixels(dir + "/lv_f0_l4.png", &w, &h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    ASSERT_EQ(filestest_RunTool("imgtool png " + dir + "/t.dds " + dir + "/l2.png --level 2"), 0);
    std::vector<uint32_t> l2 = PngPixels(dir + "/l2.png", &w, &h);
    EXPECT_EQ(w, 4u);
    // Level 9 lies past the last level, 4, so the tool must fail. Its expected message is kept out
    // of the test output.
    EXPECT_EQ(filestest_RunTool("imgtool png " + dir + "/t.dds " + dir + "/x.png --level 9 2>/dev/null"), 1);

    // DDS to PCX and TGA with the game's writers, then read back.
    ASSERT_EQ(filestest_RunTool("imgtool pcx " + dir + "/t.dds " + dir + "/t.pcx"), 0);
    // The TGA is made from the PCX, not from the DDS, so the final PNG has passed through both
    // writers and both readers. PCX stores no alpha; the comparison holds because the picture is
    // opaque.
    ASSERT_EQ(filestest_RunTool("imgtool tga " + dir + "/t.pcx " + dir + "/t.tga"), 0);
    ASSERT_EQ(filestest_RunTool("imgtool png " + dir + "/t.tga " + dir + "/t.png"), 0);
    std::vector<uint32_t> back = PngPixels(dir + "/t.png", &w, &h);
    ASSERT_EQ(back.size(), 16u * 8);
    // The reference is the decoded DXT1 level, not px: the format keeps its block colours in 5, 6
    // and 5 bits, so compression may already have shifted 0x336699.
    std::vector<uint32_t> decoded;
    ASSERT_EQ(dximg_LevelArgb(img, 0, 0, &decoded), 0);
    EXPECT_EQ(back, decoded);
    ASSERT_EQ(filestest_RunTool("imgtool info " + dir + "/t.pcx > " + dir + "/pcx.txt"), 0);
    EXPECT_NE(test_ReadFile(dir + "/pcx.txt").find("flags   0x10 sides-power-of-two"), std::string::npos);

    // The explicit length keeps the zero bytes, which would otherwise end the string. The octal
    // escapes describe an uncompressed true-colour header of 4 x 4 pixels at 24 bits (\30), and
    // none of the 48 pixel bytes follow it.
    ASSERT_TRUE(test_WriteFile(dir + "/bad.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\4\0\4\0\30\0", 18)));
    ASSERT_EQ(filestest_RunTool("imgtool info " + dir + "/bad.tga 2> " + dir + "/err.txt"), 1);
    EXPECT_NE(test_ReadFile(dir + "/err.txt").find("tga_Read code 3"), std::string::npos);
    // The magic and header take 128 bytes, which leaves 12 of the 64 that the first level's eight
    // DXT1 blocks need.
    ASSERT_TRUE(test_WriteFile(dir + "/bad.dds", std::string(dds.begin(), dds.begin() + 140)));
    ASSERT_EQ(
        filestest_RunTool("imgtool png " + dir + "/bad.dds " + dir + "/o.png 2> " + dir + "/err.txt"), 1);
    EXPECT_NE(test_ReadFile(dir + "/err.txt").find("truncated"), std::string::npos);
}

TEST_F(ImgToolTest, StarterPictures)
{
    // A blend from the top row's colour to the bottom row's, as PCX.
    ASSERT_EQ(filestest_RunTool("imgtool plain " + dir + "/p.pcx 8 5 102030 506070"), 0);
    ImageBuffer img;
    tex_ClearImage(&img);
    ASSERT_EQ(pcx_Read(&img, (dir + "/p.pcx").c_str()), 0);
    ASSERT_EQ(img.width, 8);
    ASSERT_EQ(img.height, 5);
    // The mask drops alpha so that only the colour is compared. The three samples sit in rows 0, 2
    // and 4 and in different columns, as the blend depends on the row alone.
    EXPECT_EQ(img.pixels[0] & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(img.pixels[2 * 8 + 7] & 0xFFFFFF, 0x304050u) << "half way: (0x10 + 0x50) / 2";
    EXPECT_EQ(img.pixels[4 * 8 + 3] & 0xFFFFFF, 0x506070u);
    // Releases the PCX pixels before the same record is used for the pointer.
    tex_FreeImage(&img);
    // The pointer: the tip opaque at the top left, the far corner clear.
    ASSERT_EQ(filestest_RunTool("imgtool pointer " + dir + "/a.tga 32"), 0);
    ASSERT_EQ(tga_Read(&img, (dir + "/a.tga").c_str()), 0);
    ASSERT_EQ(img.width, 32);
    EXPECT_EQ(img.pixels[0] >> 24, 0xFFu);
    // Comparing the whole word requires the colour to be zero along with the alpha at the top
    // right and bottom right corners.
    EXPECT_EQ(img.pixels[31], 0u);
    EXPECT_EQ(img.pixels[31 * 32 + 31], 0u);
    EXPECT_EQ(img.pixels[20 * 32 + 5], 0xFFFFFFFFu) << "white inside the rim";
    tex_FreeImage(&img);
    // A width of 0 and a pointer of side 2 must both be refused with exit code 1.
    EXPECT_EQ(filestest_RunTool("imgtool plain " + dir + "/q.pcx 0 5 0 0 2>/dev/null"), 1);
    EXPECT_EQ(filestest_RunTool("imgtool pointer " + dir + "/b.tga 2 2>/dev/null"), 1);
}

} // namespace
