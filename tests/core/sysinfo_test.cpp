/*
 * Feeds sys_GetSystemInfo made-up processor and memory figures and checks the SystemInfo it fills.
 * The fixture's SetUp installs FakeCpuid, which answers from the global leaf map, and points the
 * memory reader at a meminfo file in a temporary directory; a test then changes the leaves or the
 * file before it calls. The map, the leaf 2 counter and the two platform overrides are
 * process-wide, so SetUp resets them and TearDown removes the overrides. The watermark and tick
 * count tests use the same fixture, while SysInfoMachine runs without it on the real machine.
 */
#include "core/sysinfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/sysinfo/sysinfo.h"
#include "support/testfs.h"

namespace {

// The processor the hook plays: leaf -> EAX, EBX, ECX, EDX. Leaf 2 may answer
// differently on each call.
std::map<uint32_t, std::array<uint32_t, 4>> g_leaves;
std::array<uint32_t, 4> g_leaf2Second;
int g_leaf2Calls;

// The first request for leaf 2 comes from the map and later ones from g_leaf2Second. The counter
// moves only when leaf is 2, because && stops before the increment otherwise. A leaf that is in
// neither place leaves regs as the caller passed them.
void FakeCpuid(uint32_t leaf, uint32_t regs[4])
{
    if (leaf == 2 && g_leaf2Calls++ > 0) {
        memcpy(regs, g_leaf2Second.data(), 16);
        return;
    }
    auto it = g_leaves.find(leaf);
    if (it != g_leaves.end())
        memcpy(regs, it->second.data(), 16);
}

uint32_t Text4(const char* s)
{
    uint32_t v;
    memcpy(&v, s, 4);
    return v;
}

// Leaf 0 carries the vendor text in the order EBX, EDX, ECX, while the array runs EBX, ECX, EDX,
// so the last four characters come before the middle four: "Genu", "ntel", "ineI". v12 must have
// at least twelve characters.
void SetVendor(const char* v12, uint32_t maxLeaf)
{
    g_leaves[0] = {maxLeaf, Text4(v12), Text4(v12 + 8), Text4(v12 + 4)};
}

class SysInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_leaves.clear();
        g_leaf2Second = {0, 0, 0, 0};
        g_leaf2Calls = 0;
        plat_SetCpuidHook(FakeCpuid);
        dir_ = test_MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // 1 GB of memory, half available; 256 MB of swap, half free.
        UseMemInfo("MemTotal:        1048576 kB\nMemFree:          100000 kB\n"
                   "MemAvailable:     524288 kB\nSwapTotal:        262144 kB\nSwapFree:         131072 kB\n");
    }
    void TearDown() override
    {
        // The overrides outlive the fixture object; left in place, FakeCpuid would also answer
        // SysInfoMachine, which expects the real processor.
        plat_SetCpuidHook(nullptr);
        plat_SetMemInfoPath(nullptr);
    }
    // Each call writes a new file, meminfo0 from SetUp and then meminfo1 and on, and makes it the
    // current source. Figures take effect at the next read, so call this before sys_GetSystemInfo
    // or mem_SampleWatermark.
    void UseMemInfo(const std::string& text)
    {
        path_ = dir_ + "/meminfo" + std::to_string(n_++);
        test_WriteFile(path_, text);
        plat_SetMemInfoPath(path_.c_str());
    }
    std::string dir_, path_;
    int n_ = 0;
};

TEST_F(SysInfoTest, IntelSignatureFeaturesAndCacheDescriptors)
{
    SetVendor("GenuineIntel", 2);
    // Type 1, family 6, model 8, stepping 3; MMX, SIMD and the serial number.
    g_leaves[1] = {0x1683, 0, 0, (1u << 23) | (1u << 25) | (1u << 18)};
    // Asked twice. EAX: L1 code 8 KB, L1 data 8 KB, L2 512 KB (low byte is
    // the count); EBX has bit 31 set, so its 0x41 is not read; EDX: L1 data 16 KB.
    g_leaves[2] = {0x430A0602, 0x80000041, 0, 0x0000000C};
    // The count of 2 in the first answer's low byte calls for this second one. The expected 16 KB
    // and 2048 KB show that sizes are not added up: sums would be 8 + 16 = 24 and 512 + 2048 =
    // 2560.
    g_leaf2Second = {0x00000002, 0, 0x00000045, 0};  // L2 2048 KB
    g_leaves[0x80000001] = {0, 0, 0, 0x80000000u};  // must not count on Intel
    SystemInfo si;
    // A nonzero fill makes a field that the call leaves unwritten show up as 0x55 bytes instead of
    // passing as 0.
    memset(&si, 0x55, sizeof si);
    sys_GetSystemInfo(&si);
    EXPECT_STREQ(si.vendor, "GenuineIntel");
    EXPECT_EQ(si.processorType, 1);
    EXPECT_EQ(si.family, 6);
    EXPECT_EQ(si.model, 8);
    EXPECT_EQ(si.stepping, 3);
    EXPECT_EQ(si.mmx, 1);
    EXPECT_EQ(si.simd, 1);
    EXPECT_EQ(si.serialNumber, 1);
    EXPECT_EQ(si.amd3dNow, 0);
    EXPECT_EQ(si.cacheInfoValid, 1);
    EXPECT_EQ(si.l1CodeCache, 8);
    EXPECT_EQ(si.l1DataCache, 16);
    EXPECT_EQ(si.l2Cache, 2048);
    EXPECT_EQ(g_leaf2Calls, 2);
}

TEST_F(SysInfoTest, IntelWithoutLeafTwoHasNoCacheInfo)
{
    SetVendor("GenuineIntel", 1);
    g_leaves[1] = {0x0633, 0, 0, 1u << 23};
    // This descriptor would give an L2 size if it were read, but the highest leaf is 1, so the
    // call count must stay 0.
    g_leaves[2] = {0x43000001, 0, 0, 0};
    SystemInfo si;
    sys_GetSystemInfo(&si);
    EXPECT_EQ(si.family, 6);
    EXPECT_EQ(si.cacheInfoValid, 0);
    EXPECT_EQ(si.l2Cache, 0);
    EXPECT_EQ(g_leaf2Calls, 0);
}

TEST_F(SysInfoTest, AmdExtendedLeaves)
{
    SetVendor("AuthenticAMD", 1);
    // 0x0F48 splits into family 15, model 4 and stepping 8, one hex digit each.
    g_leaves[1] = {0x0F48, 0, 0, 1u << 23};
    g_leaves[0x80000000] = {0x80000006, 0, 0, 0};
    g_leaves[0x80000001] = {0, 0, 0, 0x80000000u};
    // The L1 sizes in KB sit in the top byte, data in ECX and code in EDX; the L2 size in the next
    // leaf is the upper half of ECX.
    g_leaves[0x80000005] = {0, 0, 64u << 24, 32u << 24};
    g_leaves[0x80000006] = {0, 0, 512u << 16, 0};
    SystemInfo si;
    sys_GetSystemInfo(&si);
    EXPECT_STREQ(si.vendor, "AuthenticAMD");
    EXPECT_EQ(si.family, 15);
    EXPECT_EQ(si.model, 4);
    EXPECT_EQ(si.stepping, 8);
    EXPECT_EQ(si.amd3dNow, 1);
    EXPECT_EQ(si.simd, 0);
    EXPECT_EQ(si.cacheInfoValid, 1);
    EXPECT_EQ(si.l1DataCache, 64);
    EXPECT_EQ(si.l1CodeCache, 32);
    EXPECT_EQ(si.l2Cache, 512);

    // Without leaf 0x80000006 there is no L2 figure.
    g_leaves[0x80000000] = {0x80000005, 0, 0, 0};
    // The entry for 0x80000006 is still in the map, so only the lower maximum keeps it from being
    // used. si still holds 512 from the first call, which must be replaced by 0.
    sys_GetSystemInfo(&si);
    EXPECT_EQ(si.l1DataCache, 64);
    EXPECT_EQ(si.l2Cache, 0);
}

TEST_F(SysInfoTest, OtherVendorGivesOnlyTheVendorAndTheSystemFigures)
{
    SetVendor("CyrixInstead", 2);
    // Every feature bit is set, yet mmx must stay 0 for this vendor.
    g_leaves[1] = {0x0543, 0, 0, 0xFFFFFFFF};
    SystemInfo si;
    memset(&si, 0x55, sizeof si);
    sys_GetSystemInfo(&si);
    EXPECT_STREQ(si.vendor, "CyrixInstead");
    EXPECT_EQ(si.family, 0);
    EXPECT_EQ(si.model, 0);
    EXPECT_EQ(si.mmx, 0);
    EXPECT_EQ(si.cacheInfoValid, 0);
    EXPECT_EQ(si.l1DataCache, 0);
    EXPECT_GE(si.processorCount, 1);
    EXPECT_EQ(si.totalPhys, 0x40000000);
    EXPECT_EQ(si.availPhys, 0x20000000);
    EXPECT_EQ(si.totalPageFile, 0x50000000);  // memory plus swap
    EXPECT_EQ(si.availPageFile, 0x28000000);  // available memory plus free swap
    EXPECT_EQ(si.platformId, 2);
    EXPECT_EQ(strncmp(si.servicePack, "Linux ", 6), 0) << si.servicePack;
}

TEST_F(SysInfoTest, MemoryFigures)
{
    SystemInfo si;
    // 64 GB: capped where a 32-bit figure ends, never negative.
    UseMemInfo("MemTotal: 67108864 kB\nMemAvailable: 33554432 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    sys_GetSystemInfo(&si);
    EXPECT_EQ(si.totalPhys, 0x7FFFFFFF);
    EXPECT_EQ(si.availPageFile, 0x7FFFFFFF);

    // Older kernels have no MemAvailable line.
    UseMemInfo("MemTotal: 262144 kB\nMemFree: 1024 kB\nBuffers: 2048 kB\nCached: 4096 kB\n");
    sys_GetSystemInfo(&si);
    // Free, buffers and cached add up to 1024 + 2048 + 4096 = 7168 kB. With no swap lines the page
    // file figure is the same.
    EXPECT_EQ(si.availPhys, 7168 * 1024);
    EXPECT_EQ(si.availPageFile, 7168 * 1024);

    // A low page file is what start-up warns about.
    EXPECT_LT((uint32_t)si.availPageFile & ~0xFFFFFu, (uint32_t)SYS_LOW_PAGEFILE);

    // Unreadable or malformed figures fall back to the system's own counts.
    UseMemInfo("MemTotal: lots\n\n\x01garbage");
    sys_GetSystemInfo(&si);
    EXPECT_GT(si.totalPhys, 0);
    plat_SetMemInfoPath((dir_ + "/missing").c_str());
    sys_GetSystemInfo(&si);
    EXPECT_GT(si.totalPhys, 0);
}

TEST_F(SysInfoTest, WatermarksFollowTheSamples)
{
    // The marks are global and only widen with samples, so they start with the highs at 0 and the
    // lows at their start value. The third sample lies between the first two and moves nothing.
    MemWatermarks = {0, MEM_WATERMARK_LOW_START, 0, MEM_WATERMARK_LOW_START};
    UseMemInfo("MemTotal: 1048576 kB\nMemAvailable: 524288 kB\nSwapFree: 0 kB\n");
    mem_SampleWatermark();
    UseMemInfo("MemTotal: 1048576 kB\nMemAvailable: 262144 kB\nSwapFree: 1024 kB\n");
    mem_SampleWatermark();
    UseMemInfo("MemTotal: 1048576 kB\nMemAvailable: 393216 kB\nSwapFree: 0 kB\n");
    mem_SampleWatermark();
    EXPECT_EQ(MemWatermarks.physHigh, 0x20000000u);
    EXPECT_EQ(MemWatermarks.physLow, 0x10000000u);
    EXPECT_EQ(MemWatermarks.pageHigh, 0x20000000u);
    EXPECT_EQ(MemWatermarks.pageLow, 0x10000000u + 1024u * 1024u);
    // The range is taken from the page figures: 512 MB less 257 MB, which is 255 MB.
    EXPECT_EQ(mem_WatermarkRange(), 0x20000000u - 0x10100000u);
}

TEST_F(SysInfoTest, TickCountFollowsTheClock)
{
    plat_UseTestClock(1);
    plat_SetTestClock(5000);
    EXPECT_EQ(sys_GetTickCount(), 5000u);
    plat_AdvanceTestClock(33);
    EXPECT_EQ(sys_GetTickCount(), 5033u);
    // The test clock is process-wide and has to be switched off again. The checks above are
    // EXPECT, so a failure still reaches this line.
    plat_UseTestClock(0);
}

TEST(SysInfoMachine, ReadsThisMachine)
{
    SystemInfo si;
    sys_GetSystemInfo(&si);
#if defined(__x86_64__)
    EXPECT_EQ(strlen(si.vendor), 12u);
    if (strcmp(si.vendor, "GenuineIntel") == 0 || strcmp(si.vendor, "AuthenticAMD") == 0) {
        EXPECT_EQ(si.mmx, 1);  // every x86-64 processor has MMX and SSE
        EXPECT_EQ(si.simd, 1);
    }
#endif
    EXPECT_GE(si.processorCount, 1);
    EXPECT_GT(si.totalPhys, 0);
    EXPECT_GT(si.availPageFile, 0);
    EXPECT_GT(si.majorVersion, 0);
    EXPECT_EQ(si.platformId, 2);
}

}  // namespace
