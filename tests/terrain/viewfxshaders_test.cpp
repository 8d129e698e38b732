// The night-vision shader texts.
#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
