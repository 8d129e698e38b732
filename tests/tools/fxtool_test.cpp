// fxtool: the stock effects file reads whole (every definition resolved,
// every named stock effect present) and the textures it draws read back
// through the particle system's TGA image.
#include <gtest/gtest.h>

#include <string>

#include "support/testfs.h"
#include "terrain/particles/tgaimage.h"

namespace {

TEST(FxTool, StockEffectsFileReadsWhole)
{
    int status = -1;
    const std::string out = test_RunTool(std::string("fxtool info ") + KVQ_DATA_DIR + "/ptl/kvqfx.ptl", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("UNRESOLVED"), std::string::npos) << out;
    EXPECT_EQ(out.find("class none"), std::string::npos) << out;
    for (const char* id : { "Effect_MuzzleFlash", "Effect_BullVDirt", "Effect_BullVGrass", "Effect_BullVFlesh",
             "Effect_BullVMetal", "Effect_WaterSplash", "Effect_DirtExp", "Effect_AirExp", "Effect_WaterExp",
             "Effect_SmokePuff", "Effect_SmokeGrenade", "Effect_ManFire", "Effect_Sparks", "Effect_RainSplash",
             "Effect_SnowSplash", "stockeffect" })
        EXPECT_NE(out.find(std::string("id = ") + id + ";"), std::string::npos) << id;
    const std::string bad = test_RunTool("fxtool info no-such-file.ptl", &status);
    EXPECT_NE(status, 0);
}

TEST(FxTool, TexturesReadBack)
{
    const std::string dir = test_MakeTempDir("fxtextures");
    int status = -1;
    const std::string out = test_RunTool("fxtool textures " + dir, &status);
    ASSERT_EQ(status, 0) << out;
    for (const char* name : { "fxpuff.tga", "fxflash.tga", "fxfire_04.tga", "fxspark.tga", "fxdrop.tga" }) {
        const std::string bytes = test_ReadFile(dir + "/" + name);
        TgaImage img;
        part_TgaInit(&img);
        ASSERT_EQ(part_TgaLoadMem(&img, (const uint8_t*)bytes.data(), bytes.size(), name, 0), 1) << name;
        // Soft sprites: opaque in the middle, clear in the corner.
        const uint32_t centre = img.pixels[(img.height / 2) * img.width + img.width / 2];
        EXPECT_GT(centre >> 24, 100u) << name;
        EXPECT_EQ(img.pixels[0] >> 24, 0u) << name;
        part_TgaFree(&img);
    }
}

} // namespace
