// Named shared memory: two handles of one name see the same bytes, the name
// goes with the last handle; bad requests are refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32/win32.h"

namespace {

class SharedBlock : public ::testing::Test
{
protected:
    // A name of this process only, so that parallel runs do not meet.
    std::string name = "kvq-maptest-" + std::to_string(getpid());
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove("/dev/shm/" + name, ec);
    }
};

TEST_F(SharedBlock, TwoHandlesOfOneNameShareTheirBytes)
{
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 44, name.c_str());
    ASSERT_NE(a, nullptr);
    uint8_t* w = (uint8_t*)MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 44);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[43], 0) << "a new block starts zeroed";
    w[0] = 0xAB;
    w[43] = 0xCD;
    HANDLE b = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(b, nullptr);
    const uint8_t* r = (const uint8_t*)MapViewOfFile(b, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0xAB);
    EXPECT_EQ(r[43], 0xCD);
    EXPECT_EQ(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 45), nullptr) << "past the block's end";
    EXPECT_EQ(UnmapViewOfFile(r), TRUE);
    EXPECT_EQ(UnmapViewOfFile(r), FALSE) << "unmapped twice";
    EXPECT_EQ(UnmapViewOfFile(w), TRUE);
    EXPECT_EQ(CloseHandle(a), TRUE);
    EXPECT_EQ(CloseHandle(b), TRUE);
}

// As on Windows, a block's name goes with the last handle to it: closed by
// this process, or held when a process that made it exits.
TEST_F(SharedBlock, TheNameGoesWithTheLastHandle)
{
    const std::string object = "/dev/shm/" + name;
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 44, name.c_str());
    ASSERT_NE(a, nullptr);
    HANDLE b = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CloseHandle(a), TRUE);
    EXPECT_TRUE(std::filesystem::exists(object)) << "a handle is still open";
    EXPECT_EQ(CloseHandle(b), TRUE);
    EXPECT_FALSE(std::filesystem::exists(object));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);

    // A process that made the block and exits without closing it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Kept where the leak check at exit finds it: an optimised build
        // holds the handle nowhere once it has been tested.
        static HANDLE c;
        c = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 44, name.c_str());
        exit(c && std::filesystem::exists(object) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child made the block";
    EXPECT_FALSE(std::filesystem::exists(object)) << "the name went with the process";
}

TEST_F(SharedBlock, BadRequestsAreRefused)
{
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name.c_str()), nullptr);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 44, ""), nullptr);
    EXPECT_EQ(CreateFileMappingA(
                  INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 44, std::string(300, 'x').c_str()),
        nullptr);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "kvq-maptest-never-made"), nullptr);
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
}

} // namespace
