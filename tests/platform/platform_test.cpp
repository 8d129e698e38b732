// Process start: the command line as Windows hands it over.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

TEST(PlatformTest, CommandLineJoinsArgumentsQuotingThoseWithBlanks)
{
    char a0[] = "/opt/kvq/kvq", a1[] = "/w", a2[] = "my missions", a3[] = "", a4[] = "say \"hi\" now";
    char* argv[] = { a0, a1, a2, a3, a4 };
    ASSERT_EQ(plat_Init(5, argv), 0);
    EXPECT_STREQ(GetCommandLineA(), "/opt/kvq/kvq /w \"my missions\" \"\" \"say \\\"hi\\\" now\"");
    ASSERT_EQ(plat_Init(1, argv), 0);
    EXPECT_STREQ(GetCommandLineA(), "/opt/kvq/kvq");
    ASSERT_EQ(plat_Init(0, argv), 0);
    EXPECT_STREQ(GetCommandLineA(), "");
}

TEST(PlatformTest, BadHandlesAreRefused)
{
    plat_TestReset();
    EXPECT_EQ(plat_NativeWindow(nullptr), nullptr);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(DestroyWindow(nullptr));
    EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
    EXPECT_NE(plat_Instance(), nullptr);
}

} // namespace
