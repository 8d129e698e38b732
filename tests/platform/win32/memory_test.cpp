#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/win32.h"

// The permissions ("rw-p", "---p") of the mapping holding p, from the
// kernel's own list; "" when p is not mapped.
static std::string permsAt(const void* p)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        size_t dash = range.find('-');
        uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
        uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
        if ((uintptr_t)p >= lo && (uintptr_t)p < hi)
            return perms;
    }
    return "";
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
