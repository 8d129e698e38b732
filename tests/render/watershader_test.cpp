// The water pixel shader text.
#include <gtest/gtest.h>

#include <cstring>

#include "render/watershader.h"

namespace {

TEST(WaterShader, TextIsTheOneTheAssemblerWasAlwaysGiven)
{
    EXPECT_EQ(strlen(WaterShaderText), 186u);
    EXPECT_EQ(strncmp(WaterShaderText, "\r\n ps.1.1\r\n\r\n\r\n  tex\t\t\tt0\r\n", 27), 0);
    EXPECT_NE(strstr(WaterShaderText, "  +mul_x2\tr0.a, t3.a, v0.a\r\n\r\n"), nullptr);
}

} // namespace
