#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/win32/win32.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVQ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVQ_ASAN 1
#endif
#endif

// The kernel's line for the mapping holding p: its permissions ("rw-p",
// "---p") and its name ("[heap]", a file's path, "" for an anonymous one).
// false when p is not mapped.
static bool mappingAt(const void* p, std::string* perms, std::string* name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, offset, device, inode;
        perms->clear();
        name->clear();
        in >> range >> *perms >> offset >> device >> inode >> *name;
        size_t dash = range.find('-');
        uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
        uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
        if ((uintptr_t)p >= lo && (uintptr_t)p < hi)
            return true;
    }
    return false;
}

// The permissions of the mapping holding p; "" when p is not mapped.
static std::string permsAt(const void* p)
{
    std::string perms, name;
    return mappingAt(p, &perms, &name) ? perms : "";
}

// The name of the mapping holding p; "" for an anonymous one or none.
[[maybe_unused]] static std::string nameAt(const void* p)
{
    std::string perms, name;
    return mappingAt(p, &perms, &name) ? name : "";
}

TEST(VirtualMemory, ReserveCommitDecommitRelease)
{
    const size_t size = 1 << 20;
    uint8_t* base = (uint8_t*)VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(permsAt(base), "---p");

    // Arenas are asked for as executable but never are.
    ASSERT_EQ(VirtualAlloc(base, size, MEM_COMMIT, PAGE_EXECUTE_READWRITE), base);
    EXPECT_EQ(permsAt(base), "rw-p");
    EXPECT_EQ(permsAt(base + size - 1), "rw-p");
    base[0] = 1;
    base[size - 1] = 2;

    EXPECT_EQ(VirtualFree(base, size, MEM_DECOMMIT), TRUE);
    EXPECT_EQ(permsAt(base), "---p");
    ASSERT_EQ(VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE), base);
    EXPECT_EQ(base[0], 0);  // decommitted pages come back empty

    EXPECT_EQ(VirtualFree(base, size, MEM_RELEASE), FALSE);  // release takes size 0
    EXPECT_EQ(VirtualFree(base + 4096, 0, MEM_RELEASE), FALSE);  // and the base
    EXPECT_EQ(VirtualFree(base, 0, MEM_RELEASE), TRUE);
    EXPECT_EQ(permsAt(base), "");
    EXPECT_EQ(VirtualFree(base, 0, MEM_RELEASE), FALSE);
}

TEST(VirtualMemory, CommitWithoutReservationMapsReadWrite)
{
    uint8_t* p = (uint8_t*)VirtualAlloc(nullptr, 100, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 4096, 0u);
    EXPECT_EQ(permsAt(p), "rw-p");
    p[99] = 1;
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
}

TEST(VirtualMemory, BadRequestsFail)
{
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX - 100, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, 0x12345), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RELEASE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualFree(nullptr, 0, MEM_RELEASE), FALSE);

    // Commits stay inside a reservation made here.
    uint8_t* base = (uint8_t*)VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(VirtualAlloc(base, 8192 + 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(base + 8192, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(base + 4096, 1, MEM_COMMIT, PAGE_READWRITE), base + 4096);
    EXPECT_EQ(VirtualFree(base, 0, MEM_RELEASE), TRUE);
}

// The kernel's flags ("rd wr mr ... hg") of the mapping holding p, from
// /proc/self/smaps; "" when p is not mapped.
[[maybe_unused]] static std::string vmFlagsAt(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space
            && line.find_first_not_of("0123456789abcdef") == dash) {
            uintptr_t lo = std::stoull(line.substr(0, dash), nullptr, 16);
            uintptr_t hi = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = (uintptr_t)p >= lo && (uintptr_t)p < hi;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8);
        }
    }
    return "";
}

[[maybe_unused]] static bool hasFlag(const std::string& flags, const char* flag)
{
    std::istringstream in(flags);
    std::string f;
    while (in >> f)
        if (f == flag)
            return true;
    return false;
}

// One case: the setting is once a process and this program's heap is the
// one it changes.
TEST(LargePageHeap, BlocksUpTo32MiBComeFromTheAdvisedMainHeap)
{
    const size_t step = (size_t)8 << 20;
    const uintptr_t breakBefore = (uintptr_t)sbrk(0);
    plat_UseLargePageHeap(step);
    plat_UseLargePageHeap(step * 4);  // a second call changes nothing
    const uintptr_t breakAfter = (uintptr_t)sbrk(0);
#if defined(KVQ_ASAN)
    // The sanitizer's own allocator serves malloc: the setting must leave it
    // working, and nothing more can be asked of it.
    (void)breakAfter;
    (void)breakBefore;
    void* big = malloc((size_t)4 << 20);
    ASSERT_NE(big, nullptr);
    memset(big, 1, (size_t)4 << 20);
    free(big);
#else
    // The heap grew by a whole step once, not by four.
    EXPECT_GE(breakAfter - breakBefore, step);
    EXPECT_LT(breakAfter - breakBefore, step * 2);

    // 4 MiB and 20 MiB blocks (above malloc's usual mapping threshold) lie
    // in the heap, not in mappings of their own.
    uint8_t* four = (uint8_t*)malloc((size_t)4 << 20);
    uint8_t* twenty = (uint8_t*)malloc((size_t)20 << 20);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(twenty, nullptr);
    four[0] = twenty[0] = 1;
    EXPECT_EQ(nameAt(four), "[heap]");
    EXPECT_EQ(nameAt(four + ((size_t)4 << 20) - 1), "[heap]");
    EXPECT_EQ(nameAt(twenty), "[heap]");
    EXPECT_EQ(nameAt(twenty + ((size_t)20 << 20) - 1), "[heap]");

    // The part the first growth added is advised for large pages: a 2 MiB
    // boundary inside it carries the kernel's "hg" flag.
    const uintptr_t large = (uintptr_t)2 << 20;
    const uintptr_t inside = (breakBefore + large - 1) & ~(large - 1);
    ASSERT_LT(inside, breakAfter);
    EXPECT_TRUE(hasFlag(vmFlagsAt((const void*)inside), "hg")) << vmFlagsAt((const void*)inside);
    free(twenty);
    free(four);
#endif
}
