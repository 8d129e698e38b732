// The log "ghw.txt": its header, the adapter lines, replacing at the first
// call of a run and appending after; and the processor clock.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/ghw.h"
#include "platform/sysinfo/sysinfo.h"
#include "support/gfxtest.h"

namespace {

// Checks the text that ghw_Log and the device open write to the log, and the measured processor
// speed. The log tests replace the processor's CPUID answers through a hook, cause some logging,
// then read the file back as lines or as one string. The hook must be in place before the first
// log call of a run, because the header that call writes describes the processor. Teardown removes
// the hook, so the clock test, which uses no fixture, sees the real processor.
bool EndsWith(const std::string& s, const std::string& tail)
{
    // The length check comes first because the unsigned subtraction would wrap for a short s, and
    // compare would then throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(gfxtest_Begin(), nullptr); }
    void TearDown() override
    {
        plat_SetCpuidHook(nullptr);
        gfxtest_End();
    }
};

// An Intel processor with leaf 2 descriptors 0x06 (8K code), 0x0C (16K data)
// and 0x42 (256K L2).
void IntelCpu(uint32_t leaf, uint32_t r[4])
{
    // Leaves that are not handled below answer with zeros.
    r[0] = r[1] = r[2] = r[3] = 0;
    if (leaf == 0) {
        // Register 0 names 2 as the highest leaf. The vendor text is read in the order EBX, EDX,
        // ECX, hence r[1], r[3], r[2].
        r[0] = 2;
        memcpy(&r[1], "Genu", 4);
        memcpy(&r[3], "ineI", 4);
        memcpy(&r[2], "ntel", 4);
    } else if (leaf == 1) {
        // Packs type 0, family 6, model 8 and stepping 3 into 0x683, which the log prints as
        // 0/6/8/3.
        r[0] = (0 << 12) | (6 << 8) | (8 << 4) | 3;
        // Bit 23 announces MMX and bit 25 SSE, which the log calls SIMD.
        r[3] = (1u << 23) | (1u << 25);
    } else if (leaf == 2) {
        r[0] = 0x00420C01;  // asked once; descriptors 0x0C and 0x42
        r[3] = 0x00000006;
    }
}

TEST_F(LogTest, HeaderThenAdapterLines)
{
    plat_SetCpuidHook(IntelCpu);
    D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    std::vector<std::string> l = gfxtest_LogLines();
    const std::string dashes(64, '-');
    // Thirteen header lines and seven adapter lines; stopping here keeps the indexing below in
    // range.
    ASSERT_EQ(l.size(), 20u);
    EXPECT_EQ(l[0], dashes);
    EXPECT_EQ(l[1].rfind("GHW.TXT - LOG FILE - ", 0), 0u);
    EXPECT_EQ(l[2], dashes);
    EXPECT_EQ(l[3], "RIra2 Release Version");
    EXPECT_EQ(l[4], dashes);
    EXPECT_EQ(l[5], "OS:        OS_Other");
    EXPECT_EQ(l[6].rfind("CPU class: GenuineIntel ~", 0), 0u);
    EXPECT_NE(l[6].find("Mhz ("), std::string::npos);
    EXPECT_TRUE(EndsWith(l[6], "  with: MMX - SIMD")) << l[6];
    EXPECT_EQ(l[7], "           0/6/8/3");
    EXPECT_EQ(l[8], "           L1 chip cache: 8K/16K (code/data)");
    EXPECT_EQ(l[9], "           L2 chip cache: 256K");
    EXPECT_EQ(l[10].rfind("Memory:    Physical:  ", 0), 0u);
    EXPECT_EQ(l[11].rfind("           Page File: ", 0), 0u);
    EXPECT_EQ(l[12], dashes);
    std::vector<std::string> rest(l.begin() + 13, l.end());
    std::vector<std::string> want = {
        "DXVersion: DirectX 8.1 detected",
        "Device 0:  Recording Device",
        "           kvqrec.drv",
        "           6.14.10.1000",
        "           0000 0000 0000",
        "           4B565152-4543-4F52-44-44-45-56-49-43-45-30",
        dashes,
    };
    EXPECT_EQ(rest, want);
}

TEST_F(LogTest, UnknownProcessorsHaveNoCacheSizes)
{
    // Leaf 0 reports 0 as the highest leaf, so there is no signature, feature or cache data to
    // print.
    plat_SetCpuidHook([](uint32_t leaf, uint32_t r[4]) {
        r[0] = r[1] = r[2] = r[3] = 0;
        if (leaf == 0)
            memcpy(&r[1], "Othe", 4), memcpy(&r[3], "rCpu", 4), memcpy(&r[2], "Inc.", 4);
    });
    ghw_Log("x\n");
    std::vector<std::string> l = gfxtest_LogLines();
    ASSERT_GE(l.size(), 9u);
    EXPECT_TRUE(EndsWith(l[6], "  with: - - -")) << l[6];
    EXPECT_EQ(l[7], "           0/0/0/0");
    EXPECT_EQ(l[8], "           chip cache: unknown");
}

TEST_F(LogTest, TheFirstCallReplacesAndLaterCallsAppendTextsUnchanged)
{
    ghw_Log("first %s %d\n");
    ghw_Log("<BREAK>");
    ghw_Log("<GUID>");
    std::string log = gfxtest_Log();
    // The header differs between machines, so the comparison starts at the first logged text.
    size_t at = log.find("first %s %d\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.substr(at), "first %s %d\n" + std::string(64, '-') +
                                  "\nGUID:       00000000-0000-0000-00-00-00-00-00-00-00-00\n");
    // A new run replaces the file.
    ghw_LogRestart();
    ghw_Log("second\n");
    log = gfxtest_Log();
    EXPECT_EQ(log.find("first"), std::string::npos);
    EXPECT_EQ(log.rfind(std::string(64, '-') + "\nGHW.TXT", 0), 0u);
    EXPECT_EQ(log.substr(log.size() - 7), "second\n");
}

TEST(CpuSpeed, MeasuredOnceInWholeMegahertz)
{
    uint64_t hz = ghw_MeasureCpuSpeed();
#if defined(__x86_64__) || defined(__i386__)
    // Elsewhere a speed of 0 is accepted, since it also passes the two checks below.
    EXPECT_GT(hz, 100000000u);
#endif
    EXPECT_EQ(hz % 1000000u, 0u);
    EXPECT_EQ(ghw_MeasureCpuSpeed(), hz);
}

}  // namespace
