// The per-pixel light shader text, and what it draws on the OpenGL device
// (D3DBACKEND_GL through support/shadertest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/files_env.h"
#include "support/shadertest.h"
#include "support/testfs.h"
#include "terrain/lightshader.h"

namespace {

TEST(LightShader, TextIsTheOneTheAssemblerWasAlwaysGiven)
{
    EXPECT_EQ(strlen(LightShaderText), 168u);
    EXPECT_EQ(strncmp(LightShaderText, "\r\n ps.1.1\r\n  tex t0\r\n", 21), 0);
    EXPECT_NE(strstr(LightShaderText, "  dp3_sat\tr0, r0_bx2, t1_bx2\r\n"), nullptr);
    EXPECT_EQ(strcmp(LightShaderText + 168 - 19, "  mul\t\tr0, r0, c0\r\n"), 0);
}

// The text as the device translates it (shadertool glsl) is GLSL the
// reference front end accepts.
TEST(LightShader, ShaderToolGlslPassesGlslang)
{
    ASSERT_EQ(system("glslangValidator --version > /dev/null 2>&1"), 0)
        << "glslangValidator is missing (Debian: glslang-tools, which scripts/test.sh installs)";
    filestest_Setup();
    const std::string dir = filestest_Dir("lightshader");
    ASSERT_TRUE(test_WriteFile(dir + "/light.psh", LightShaderText));
    ASSERT_EQ(filestest_RunTool("shadertool glsl " + dir + "/light.psh > " + dir + "/light.frag"), 0);
    const std::string glsl = test_ReadFile(dir + "/light.frag");
    EXPECT_NE(glsl.find("uniform sampler2D uS3;"), std::string::npos) << glsl;
    EXPECT_EQ(system(("glslangValidator " + dir + "/light.frag > " + dir + "/light.log 2>&1").c_str()), 0)
        << glsl << test_ReadFile(dir + "/light.log");
}

class LightShaderDraw : public ShaderDeviceTest
{
protected:
    uint32_t Draw(
        uint32_t bump, uint32_t lightVector, uint32_t falloff2d, uint32_t falloff1d, const float c0[4])
    {
        Bind(0, Solid(bump));
        Bind(1, Solid(lightVector));
        Bind(2, Solid(falloff2d));
        Bind(3, Solid(falloff1d));
        EXPECT_EQ(dev->SetPixelShaderConstant(0, c0, 1), D3D_OK);
        Clear(0xFF000000);
        DrawQuad(0xFFFFFFFF, nullptr);
        return Pixel(40, 10);
    }
};

TEST_F(LightShaderDraw, LightColourScaledByTheBumpDotAndBothFalloffs)
{
    DWORD shader = PixelShader(LightShaderText);
    ASSERT_NE(shader, 0u);
    ASSERT_EQ(dev->SetPixelShader(shader), D3D_OK);
    const float colour[4] = { 0.8f, 0.4f, 0.2f, 1.0f };
    // (0, 0, 1) in both maps: 0x80 expands to 1/255, so the dot is 1.00003,
    // clamped to 1; white falloffs leave c0.
    EXPECT_TRUE(
        shadertest_NearRgb(Draw(0xFF8080FF, 0xFF8080FF, 0xFFFFFFFF, 0xFFFFFFFF, colour), 204, 102, 51));
    // (1, 0, 0) against (0, 0, 1): 1 x 1/255 + (1/255)^2 + 1/255 x 1 = 0.0079,
    // at most 0.01 of the colour.
    const float white[4] = { 1, 1, 1, 1 };
    uint32_t p = Draw(0xFFFF8080, 0xFF8080FF, 0xFFFFFFFF, 0xFFFFFFFF, white);
    EXPECT_TRUE(shadertest_NearRgb(p, 0, 0, 0, 2.55));
    // Falloffs multiply: 0x80 x 0x40 = 0.50196 x 0.25098 = 0.12598.
    EXPECT_TRUE(
        shadertest_NearRgb(Draw(0xFF8080FF, 0xFF8080FF, 0xFF808080, 0xFF404040, white), 32.1, 32.1, 32.1));
    // Opposite vectors clamp to 0.
    EXPECT_TRUE(shadertest_NearRgb(Draw(0xFF808000, 0xFF8080FF, 0xFFFFFFFF, 0xFFFFFFFF, white), 0, 0, 0));
}

} // namespace
