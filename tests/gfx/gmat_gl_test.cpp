// RIra's six built-in materials on the OpenGL device, headless: each selected
// with gmat_Select draws its frame through the vertex pool (see
// support/gmatscene.h), which must match its stored image and pixels worked
// out by hand from the material's blend factors, depth test and stage states.
// The stored images are made by build/tools/d3dref tests/platform/d3d8/d3d8_ref.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/gfxtest.h"
#include "support/gmatscene.h"

namespace {

const int S = GMATSCENE_SIZE;
// Largest difference of a channel from the stored image that still matches.
const int kTolerance = 2;

::testing::AssertionResult Near(uint32_t got, uint32_t want)
{
    return gfxtest_NearRgb(got, want, kTolerance);
}

// Clear colour B = (0x20,0x40,0x60); opaque left half D = (0xC0,0xA0,0x80) at
// depth 0.2; the tested quad C = (0xFF,0x80,0x40) with alpha a = 0x80 at depth
// 0.5, so its left half lies behind D and is drawn only without depth test.
struct Expect
{
    int kind;
    uint32_t overClear;  // quad pixel (40,32), over B
    uint32_t overBack;  // quad pixel (24,32), over D
    const char* why;
};

const Expect kExpect[] = {
    // Blending off, colour SELECTARG2(TFACTOR, DIFFUSE): C itself; D hides the left half.
    {1, 0xFF8040, 0xC0A080, "opaque diffuse"},
    // SRCALPHA / INVSRCALPHA: C x 128/255 + B x 127/255 = (143.9, 96.1, 79.9).
    {2, 0x906050, 0xC0A080, "alpha blend"},
    // ZERO / SRCCOLOR: B x C / 255 = (32, 32.1, 24.1).
    {3, 0x202018, 0xC0A080, "multiplicative"},
    // DESTCOLOR / SRCCOLOR: 2 x B x C / 255 = (64, 64.3, 48.2).
    {4, 0x404030, 0xC0A080, "double multiplicative"},
    // No colour operation on stage 0 leaves the diffuse colour; alpha blend as kind 2,
    // and without depth test also over D: C x 128/255 + D x 127/255 = (223.6, 143.9, 95.9).
    {5, 0x906050, 0xE09060, "alpha blend without depth test"},
    // ONE / ONE: B + C, saturated.
    {6, 0xFFC0A0, 0xC0A080, "additive"},
};

// Pixels no material touches: (x, y, colour).
const struct
{
    int x, y;
    uint32_t rgb;
} kUntouched[] = {
    {8, 8, 0xC0A080},  // left half, above the quad
    {56, 8, 0x204060},  // right half, above the quad
    {52, 32, 0x204060},  // right of the quad
    {40, 50, 0x204060},  // between the quad and the strip
    {40, 62, 0x204060},  // below the strip
};

class GmatGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(gfxtest_OpenGlDevice(window, S, S), nullptr);
    }
    void TearDown() override { gfxtest_End(); }

    HWND window = nullptr;
};

TEST_F(GmatGLTest, EachBuiltInMaterialDrawsItsReferenceFrame)
{
    ASSERT_EQ(sizeof(kExpect) / sizeof(kExpect[0]), (size_t)GMATSCENE_KINDS);
    for (const Expect& e : kExpect) {
        const char* name = gmatscene_Name(e.kind);
        SCOPED_TRACE(name);
        ASSERT_EQ(gmatscene_Draw(e.kind), 0);
        std::vector<uint32_t> got((size_t)S * S);
        ASSERT_EQ(d3dtest_ReadBackBuffer(ghw_GetDevice(), got.data()), 0);
        EXPECT_EQ(d3dtest_GLError(ghw_GetDevice()), 0u);
        EXPECT_TRUE(Near(got[32 * S + 40], e.overClear)) << e.why << ", over the clear colour";
        EXPECT_TRUE(Near(got[32 * S + 24], e.overBack)) << e.why << ", over the opaque half";
        for (const auto& u : kUntouched)
            EXPECT_TRUE(Near(got[(size_t)u.y * S + u.x], u.rgb)) << "untouched at " << u.x << "," << u.y;

        std::vector<uint32_t> want((size_t)S * S), diff((size_t)S * S);
        std::string ref = std::string(KVQ_SOURCE_DIR) + "/tests/platform/d3d8/d3d8_ref/" + name + ".png";
        ASSERT_EQ(d3dtest_ReadPng(ref.c_str(), want.data(), S, S), 0)
            << "no reference image " << ref << "; make it with build/tools/d3dref tests/platform/d3d8/d3d8_ref";
        int worst = 0;
        int bad = d3dtest_CompareImages(got.data(), want.data(), S, S, kTolerance, diff.data(), &worst);
        if (bad) {
            std::string base = name;
            d3dtest_WritePng((base + ".got.png").c_str(), got.data(), S, S);
            d3dtest_WritePng((base + ".diff.png").c_str(), diff.data(), S, S);
        }
        EXPECT_EQ(bad, 0) << "pixels off by more than " << kTolerance << " (largest " << worst << "); " << name
                          << ".got.png and " << name << ".diff.png are in the test's folder";
        //PRESENT
    }
}

}  // namespace
