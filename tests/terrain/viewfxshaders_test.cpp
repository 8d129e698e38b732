// The night-vision shader texts, and what they draw on the OpenGL device
// (D3DBACKEND_GL through support/shadertest). Expected pixels are worked by
// hand from the shader formulas; a texel of 0x40 is 64/255 = 0.25098.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/shadertest.h"
#include "terrain/viewfxshaders.h"

namespace {

TEST(ViewfxShaders, TextsAreTheOnesTheAssemblerWasAlwaysGiven)
{
    EXPECT_EQ(strlen(ViewfxGreyShaderText), 108u);
    EXPECT_EQ(strlen(ViewfxGreenShaderText), 199u);
    EXPECT_EQ(strlen(ViewfxGlowShaderText), 427u);
    for (const char* t : { ViewfxGreyShaderText, ViewfxGreenShaderText, ViewfxGlowShaderText }) {
        EXPECT_EQ(strncmp(t, "\r\n  ps.1.1\r\n\r\n  def c0, ", 22), 0);
        EXPECT_EQ(strcmp(t + strlen(t) - 2, "\r\n"), 0);
    }
    EXPECT_NE(strstr(ViewfxGlowShaderText, "  def c3, 0.00,  0.00,  0.00,  0.16\r\n"), nullptr);
    EXPECT_NE(strstr(ViewfxGlowShaderText, "  sub_sat r0, r0, c4\r\n"), nullptr);
}

class ViewfxShaderDraw : public ShaderDeviceTest
{
protected:
    // The whole target through the shader with every stage on one texel.
    uint32_t DrawWith(DWORD shader, uint32_t texel, uint32_t diffuse)
    {
        IDirect3DTexture8* t = Solid(texel);
        for (int s = 0; s < 4; s++)
            Bind(s, t);
        EXPECT_EQ(dev->SetPixelShader(shader), D3D_OK);
        const float tex[4][3]
            = { { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 } };
        DrawQuad(diffuse, tex);
        return Pixel(20, 20);
    }
};

TEST_F(ViewfxShaderDraw, GreyIsLuminanceTimesFourTimesTheVertexColour)
{
    DWORD grey = PixelShader(ViewfxGreyShaderText);
    ASSERT_NE(grey, 0u);
    Clear(0xFF000000);
    // Luminance of a 0x40 grey is 0.25098; times 4 is 1.0039: v0 back.
    uint32_t p = DrawWith(grey, 0xFF404040, 0xFF8040C0);
    EXPECT_TRUE(shadertest_NearRgb(p, 128 * 1.0039, 64 * 1.0039, 192 * 1.0039));
    // Luminance weights 0.3, 0.6, 0.1: pure green 0.6 x 4 clamps to 1.
    p = DrawWith(grey, 0xFF00FF00, 0xFF204060);
    EXPECT_TRUE(shadertest_NearRgb(p, 0x20 * 2.4, 0x40 * 2.4, 0x60 * 2.4));
    p = DrawWith(grey, 0xFF0000FF, 0xFFFFFFFF);
    EXPECT_TRUE(shadertest_NearRgb(p, 102, 102, 102)); // 0.1 x 4 x 255
}

TEST_F(ViewfxShaderDraw, GreenMapsBrightnessToGreenOverAFloor)
{
    DWORD green = PixelShader(ViewfxGreenShaderText);
    ASSERT_NE(green, 0u);
    Clear(0xFF000000);
    // Black: the floor (0, 0.2, 0).
    EXPECT_TRUE(shadertest_NearRgb(DrawWith(green, 0xFF000000, 0xFFFFFFFF), 0, 51, 0));
    // 0.25 grey: b = 0.25098 x (0.5 + 1 + 0.5) = 0.50196; b x (0.2, 0.9, 0.2)
    // + (0, 0.2, 0) = (0.10039, 0.65176, 0.10039).
    EXPECT_TRUE(shadertest_NearRgb(DrawWith(green, 0xFF404040, 0xFFFFFFFF), 25.6, 166.2, 25.6));
}

TEST_F(ViewfxShaderDraw, GlowAddsTheBloomOverTheFadedPicture)
{
    DWORD glow = PixelShader(ViewfxGlowShaderText);
    ASSERT_NE(glow, 0u);
    // The glow material blends source one, destination inverse source alpha.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Four black taps: rgb 0, alpha 0.16, so 0x80 fades to 128 x 0.84.
    Clear(0xFF808080);
    EXPECT_TRUE(shadertest_NearRgb(DrawWith(glow, 0xFF000000, 0), 107.52, 107.52, 107.52));
    // Four 0.25 taps: 4 x 0.25098^2 = 0.25197; luminance the same; less 0.15
    // = 0.10197; times (0.2, 0.6, 0.2) = (0.02039, 0.06118, 0.02039).
    Clear(0xFF000000);
    EXPECT_TRUE(shadertest_NearRgb(DrawWith(glow, 0xFF404040, 0), 5.2, 15.6, 5.2));
    // Over the grey picture both together.
    Clear(0xFF808080);
    EXPECT_TRUE(shadertest_NearRgb(DrawWith(glow, 0xFF404040, 0), 5.2 + 107.52, 15.6 + 107.52, 5.2 + 107.52));
}

TEST_F(ViewfxShaderDraw, StoredImages)
{
    // A 16 x 16 map of every red (across) and green (down) step with blue
    // from their sum, stretched over the target; the glow takes its four taps
    // two texels apart. The pixels above are the expected values; the
    // images keep the rest of the picture from drifting.
    uint32_t texels[256];
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            texels[y * 16 + x]
                = 0xFF000000u | (uint32_t)(x * 17) << 16 | (uint32_t)(y * 17) << 8 | (uint32_t)((x + y) * 8);
    IDirect3DTexture8* map = Texture(16, 16, texels);
    for (int s = 0; s < 4; s++)
        Bind(s, map);
    const float d = 2.0f / 16.0f;
    const float tap[4][2] = { { -d, -d }, { d, -d }, { -d, d }, { d, d } };
    float corners[4][4][3] = {};
    for (int k = 0; k < 4; k++)
        for (int s = 0; s < 4; s++) {
            corners[k][s][0] = ((k & 1) ? 1.0f : 0.0f) + tap[s][0];
            corners[k][s][1] = ((k & 2) ? 1.0f : 0.0f) + tap[s][1];
        }
    struct Shader
    {
        const char* name;
        const char* text;
    } shaders[] = {
        { "grey", ViewfxGreyShaderText },
        { "green", ViewfxGreenShaderText },
        { "glow", ViewfxGlowShaderText },
    };
    for (const Shader& sh : shaders) {
        DWORD ps = PixelShader(sh.text);
        ASSERT_NE(ps, 0u) << sh.name;
        ASSERT_EQ(dev->SetPixelShader(ps), D3D_OK);
        Clear(0xFF000000);
        DrawQuadCorners(0xFF808080, corners);
        ExpectImage(
            std::string(KVQ_SOURCE_DIR) + "/tests/terrain/viewfxshaders_ref/" + sh.name + ".png", sh.name, 2);
    }
}

} // namespace
