// The online service's pages: the start page made from "startup.htm" and the
// country code, and the hand-off to the system's web browser through its
// opener, started without a shell (a stand-in opener on PATH records what
// it was given).
#include "frontend/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/file.h"
#include "platform/platform.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

class Browser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file_Reset();
        for (const char* f : { "CC.BIN", "startup.htm", "lstartup.htm", "args.txt" })
            fs::remove(f);
    }
};

TEST_F(Browser, StartPageTakesTheCountryCodeOrTheErrorPage)
{
    struct Case
    {
        const char* cc; // nullptr: no "CC.BIN"
        const char* page; // nullptr: no "startup.htm"
        const char* written;
    } cases[] = {
        // Without "CC.BIN" the code is "usqq": the first "qq" becomes "us".
        { nullptr, "<a href=x?c=qq>qq</a>", "<a href=x?c=us>qq</a>" },
        { "deat", "lang=at;at", "lang=de;at" },
        { "ab", "c=qq", "c=us" }, // shorter than four bytes: as if missing
        { "deat", "no code here", "no code here" },
        { nullptr, nullptr,
            "<HTML>\n<BODY>\n<H1>Fatal Error</H1>\nCannot locate or parse STARTUP.HTM\n</BODY>\n</HTML>\n" },
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.cc) ASSERT_TRUE(test_WriteFile("CC.BIN", c.cc));
        if (c.page) ASSERT_TRUE(test_WriteFile("startup.htm", c.page));
        ASSERT_EQ(browser_WriteStartPage(), 0);
        EXPECT_EQ(test_ReadFile("lstartup.htm"), c.written) << (c.page ? c.page : "(none)");
    }
}

TEST_F(Browser, HandOffStartsTheOpenerWithTheStartPagesAddressOrSaysItCannot)
{
    const std::string here = fs::current_path().string();
    const std::string bin = here + "/bin";
    fs::remove_all(bin); // a folder left by an earlier run
    fs::create_directories(bin);
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    // No opener on PATH: the hand-off says it cannot.
    setenv("PATH", bin.c_str(), 1);
    EXPECT_EQ(browser_HandOff(), 0);

    const std::string opener = bin + "/" + PLAT_URL_OPENER;
    ASSERT_TRUE(test_WriteFile(opener, "#!/bin/sh\nprintf '%s|' \"$@\" > " + here + "/args.txt.tmp && mv " + here
            + "/args.txt.tmp " + here + "/args.txt\n"));
    chmod(opener.c_str(), 0755);
    setenv("PATH", (bin + ":/bin:/usr/bin").c_str(), 1);
    EXPECT_EQ(browser_HandOff(), 1);
    setenv("PATH", saved.c_str(), 1);
    for (int i = 0; i < 600 && !fs::exists("args.txt"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // One argument: the page's address.
    EXPECT_EQ(test_ReadFile("args.txt"), "file://" + here + "/lstartup.htm|");
    EXPECT_TRUE(fs::exists("lstartup.htm"));
}

TEST(OpenUrl, RefusesWhatCouldBeTakenForAnOption)
{
    EXPECT_EQ(plat_OpenUrl(nullptr), -1);
    EXPECT_EQ(plat_OpenUrl(""), -1);
    EXPECT_EQ(plat_OpenUrl("--help"), -1);
    EXPECT_EQ(plat_OpenUrl(std::string(PLAT_URL_MAX + 1, 'a').c_str()), -1);
}

} // namespace
