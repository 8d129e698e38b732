// The per-pixel light shader text.
#include <gtest/gtest.h>

#include <cstring>

#include "terrain/lightshader.h"

namespace {

TEST(LightShader, TextIsTheOneTheAssemblerWasAlwaysGiven)
{
    EXPECT_EQ(strlen(LightShaderText), 168u);
    EXPECT_EQ(strncmp(LightShaderText, "\r\n ps.1.1\r\n  tex t0\r\n", 21), 0);
    EXPECT_NE(strstr(LightShaderText, "  dp3_sat\tr0, r0_bx2, t1_bx2\r\n"), nullptr);
    EXPECT_EQ(strcmp(LightShaderText + 168 - 19, "  mul\t\tr0, r0, c0\r\n"), 0);
}

} // namespace
