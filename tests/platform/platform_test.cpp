// Process start: the command line as Windows hands it over.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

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

// Libraries of the system that this program does not load itself: small
// ones Debian's base system carries, needing none of each other, the first
// two found not yet loaded.
static std::vector<std::string> UnloadedLibraries()
{
    static const char* const candidates[] = { "libgmp.so.10", "libattr.so.1", "libacl.so.1", "libgdbm.so.6" };
    std::vector<std::string> out;
    for (const char* name : candidates) {
        if (dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) continue;
        void* h = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        if (!h) continue;
        dlclose(h);
        if (!dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) out.push_back(name);
        if (out.size() == 2) break;
    }
    return out;
}

TEST(PlatformTest, LibrariesLoadedWhenAskedStayAfterTheirLastCloseOthersGo)
{
    const std::vector<std::string> libs = UnloadedLibraries();
    // All four are in every Debian base system: without two of them the test
    // cannot run, and says so as a failure.
    ASSERT_GE(libs.size(), 2u) << "no two loadable libraries that this program leaves unloaded";
    void* kept = dlopen(libs[0].c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(kept, nullptr);
    plat_KeepLoadedLibraries();
    void* later = dlopen(libs[1].c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(later, nullptr);
    dlclose(kept);
    dlclose(later);
    EXPECT_NE(dlopen(libs[0].c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr)
        << libs[0] << " was loaded when asked";
    EXPECT_EQ(dlopen(libs[1].c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << libs[1] << " came after";
    // Asked again: the one loaded since is kept too.
    later = dlopen(libs[1].c_str(), RTLD_LAZY | RTLD_LOCAL);
    plat_KeepLoadedLibraries();
    dlclose(later);
    EXPECT_NE(dlopen(libs[1].c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

} // namespace
