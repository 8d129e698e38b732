// Texture pages and particle light colours: rectangles packed apart inside
// a page, pages per blend family, unreadable or oversized textures left
// unplaced, and the light colour rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3dx8/dximage.h"
#include "terrain/particles/partfixture.h"
#include "support/testfs.h"
#include "core/str.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"

namespace {

// Eight mixed sizes go into one zeroed page, and the checks look only at bounds and overlap, so
// the packing order may change without touching this test.
TEST(PartPage, PlacementKeepsRectanglesApartAndInside)
{
    PartPage page {};
    struct Rect
    {
        int32_t x, y, w, h;
    };
    std::vector<Rect> placed;
    const int32_t sizes[][2] = { { 256, 128 }, { 256, 64 }, { 128, 128 }, { 64, 64 }, { 64, 32 }, { 300, 200 },
        { 512, 100 }, { 16, 16 } };
    for (const auto& s : sizes) {
        Rect r { 0, 0, s[0], s[1] };
        if (part_PlaceInPage(&page, r.w, r.h, &r.x, &r.y)) placed.push_back(r);
    }
    // By area all eight would fit (183136 of 512 x 512 = 262144 texels), but a packer wastes some
    // space, so two refusals are tolerated.
    EXPECT_GE(placed.size(), 6u);
    for (size_t i = 0; i < placed.size(); i++) {
        const Rect& a = placed[i];
        EXPECT_LE(a.x + a.w, 512);
        EXPECT_LE(a.y + a.h, 512);
        for (size_t j = i + 1; j < placed.size(); j++) {
            const Rect& b = placed[j];
            // Right and bottom edges are exclusive: a rectangle at x 0 with width 256 and one at x
            // 256 touch and still count as apart.
            const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << i << " " << j;
        }
    }
    int32_t x, y;
    EXPECT_EQ(part_PlaceInPage(&page, 600, 10, &x, &y), 0);
}

class PartPageBuild : public PartFolderTest
{
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so a missing file
    // shows up again later as an unplaced texture.
    static void Tga(const char* name, int w, int h, uint32_t colour)
    {
        std::vector<uint32_t> px((size_t)w * h, colour);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(dximg_WriteTga(px.data(), (UINT)w, (UINT)h, 32, 0, 0, &bytes), 0);
        ASSERT_TRUE(test_WriteFile(std::string("tga/") + name, std::string(bytes.begin(), bytes.end())));
    }
};

TEST_F(PartPageBuild, TexturesArePlacedByBlendFamily)
{
    Tga("a.tga", 64, 64, 0xFF112233u);
    Tga("b.tga", 32, 16, 0xFF445566u);
    Tga("huge.tga", 600, 8, 0xFFFFFFFFu);
    const std::string text = "[particledef]\n{\nid = p;\ngraphic1 = a.tga;\ngraphic2 = b.tga, additive;\n"
                             "graphic3 = huge.tga;\ngraphic4 = missing.tga;\n}\n";
    part_ReadDefinitionBuffer(text.data(), text.size(), "t.ptl");
    // Definitions and folder must both be in place before part_BuildPages, which loads the
    // textures the definitions name from that folder.
    str_Copy(ParticleManager->textureFolder, sizeof ParticleManager->textureFolder, "tga\\");
    part_BuildPages();
    const ParticleDef* d = part_FindParticleDef("p");
    ASSERT_NE(d, nullptr);
    const PartTexture* a = d->graphics[0].frames[0];
    const PartTexture* b = d->graphics[1].frames[0];
    ASSERT_NE(a->page, nullptr);
    ASSERT_NE(b->page, nullptr);
    EXPECT_NE(a->page, b->page); // blend and additive never share a page
    // Texture coordinates are fractions of the 512 page: 64 texels give 0.125 and 16 give 0.03125.
    EXPECT_FLOAT_EQ(a->right - a->left, 64.0f / 512.0f);
    EXPECT_FLOAT_EQ(b->bottom - b->top, 16.0f / 512.0f);
    EXPECT_FLOAT_EQ(a->inset, 2.5f / 512.0f);
    EXPECT_EQ(d->graphics[2].frames[0]->page, nullptr); // wider than a page
    EXPECT_EQ(d->graphics[3].frames[0]->page, nullptr); // no file
    // One page for each of the two blend families; the two textures that were refused open no page
    // of their own.
    EXPECT_EQ(part_ListCount(&ParticleManager->pages), 2);
    part_FreePages();
    // Freeing the pages clears the link in each placed texture but keeps the texture itself, so a
    // can still be read here.
    EXPECT_EQ(a->page, nullptr);
}

TEST(PartLights, ColourRules)
{
    part_Shutdown();
    part_CreateManager();
    struct Case
    {
        // The expected indoor channels fit 128 plus a quarter of ceiling and floor together: 255 +
        // 0 gives 0xBF, 0 + 0 gives 0x80, 255 + 255 gives 0xFF. The plain colour keeps the gain's
        // top byte and multiplies the other channels by 4, up to 255.
        uint32_t sun, ambient, ceiling, floor, gain;
        uint32_t outdoor, indoor, plain;
    } cases[] = {
        { 0, 0, 0, 0, 0x80000000u, 0xFF000000u, 0xFF808080u, 0x80000000u },
        // ambient 255 in red: red full; 63 of gain gives 252, 64 gives 255.
        { 0, 0xFF0000, 0xFF00FF, 0x0000FF, 0xFF3F4000u, 0xFFFF0000u, 0xFFBF80FFu, 0xFFFCFF00u },
        // 2 x 0.707 x 90 / 255 = 0.499: 127.
        { 0x5A5A5A, 0, 0, 0, 0, 0xFF7F7F7Fu, 0xFF808080u, 0 },
    };
    // The manager is not recreated between cases, so each call has to overwrite all three colours.
    for (const Case& c : cases) {
        part_SetLightColours(c.sun, c.ambient, c.ceiling, c.floor, c.gain);
        EXPECT_EQ(ParticleManager->lightOutdoor, c.outdoor);
        EXPECT_EQ(ParticleManager->lightIndoor, c.indoor);
        EXPECT_EQ(ParticleManager->lightPlain, c.plain);
    }
    part_Shutdown();
}

} // namespace
