// The water pixel shader text, its GLSL as shadertool writes it (checked by
// the reference GLSL front end, glslangValidator), and what it draws on the
// OpenGL device (D3DBACKEND_GL through support/shadertest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "render/watershader.h"
#include "support/files_env.h"
#include "support/shadertest.h"

namespace {

TEST(WaterShader, TextIsTheOneTheAssemblerWasAlwaysGiven)
{
    EXPECT_EQ(strlen(WaterShaderText), 186u);
    EXPECT_EQ(strncmp(WaterShaderText, "\r\n ps.1.1\r\n\r\n\r\n  tex\t\t\tt0\r\n", 27), 0);
    EXPECT_NE(strstr(WaterShaderText, "  +mul_x2\tr0.a, t3.a, v0.a\r\n\r\n"), nullptr);
}

TEST(WaterShader, ShadertoolWritesGlslTheReferenceFrontEndAccepts)
{
    ASSERT_EQ(system("glslangValidator --version > /dev/null 2>&1"), 0)
        << "glslangValidator is needed (Debian: glslang-tools)";
    std::ofstream("water.psh", std::ios::binary) << WaterShaderText;
    ASSERT_EQ(filestest_RunTool("shadertool glsl water.psh > water.frag"), 0);
    std::ifstream in("water.frag", std::ios::binary);
    const std::string glsl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reflection is looked up on stage 2 and the waves on stage 3.
    EXPECT_NE(glsl.find("uniform sampler2D uS2;"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("uniform sampler2D uS3;"), std::string::npos) << glsl;
    EXPECT_EQ(system("glslangValidator water.frag > water.frag.log 2>&1"), 0) << glsl << "\n(see water.frag.log)";
}

using WaterShaderDraw = ShaderDeviceTest;

TEST_F(WaterShaderDraw, TheBumpBendsTheReflectionLookup)
{
    DWORD shader = PixelShader(WaterShaderText);
    ASSERT_NE(shader, 0u);
    ASSERT_EQ(dev->SetPixelShader(shader), D3D_OK);
    // Bump texel (0xFF, 0xFF, 0x80) expands to n = (1, 1, 1/255).
    Bind(0, Solid(0xFFFFFF80));
    // The reflection: 4 x 4 texels, each its own colour; the one at column 1,
    // row 2 is (0x20, 0x80, 0xC0).
    uint32_t reflection[16];
    for (int i = 0; i < 16; i++)
        reflection[i] = 0xFF000000u | (uint32_t)(i * 16) << 16 | 0x0000FF00u;
    reflection[2 * 4 + 1] = 0xFF2080C0;
    Bind(2, Texture(4, 4, reflection));
    // Wave texel 0x40 (0.25098), alpha 0x80.
    Bind(3, Solid(0x80404040));
    // u = (0.25, 0.125, 0) . n = 0.375, v = (0.5, 0.125, 0) . n = 0.625: the
    // centre of column 1, row 2.
    const float tex[4][3] = { { 0, 0, 0 }, { 0.25f, 0.125f, 0 }, { 0.5f, 0.125f, 0 }, { 0.5f, 0.5f, 0 } };
    Clear(0xFF000000);
    DrawQuad(0x80808080, tex);
    // rgb = t2 x 2 v0 x 4 t3 = t2 x 2 x 0.50196 x 4 x 0.25098 = t2 x 1.00785.
    EXPECT_TRUE(shadertest_NearRgb(Pixel(10, 30), 0x20 * 1.00785, 0x80 * 1.00785, 0xC0 * 1.00785));
    EXPECT_TRUE(shadertest_NearRgb(Pixel(60, 2), 0x20 * 1.00785, 0x80 * 1.00785, 0xC0 * 1.00785));

    // A bump of (0, 1, 1/255) (texel 0x80, 0xFF, 0x80) moves the lookup to
    // u = 0.125, v = 0.125: column 0, row 0, colour (0, 0xFF, 0) x 1.00785
    // clamped to 1 in green.
    Bind(0, Solid(0xFF80FF80));
    Clear(0xFF000000);
    DrawQuad(0x80808080, tex);
    EXPECT_TRUE(shadertest_NearRgb(Pixel(10, 30), 0, 255, 0));
}

} // namespace
