// Start-up marks for the timing script, and the floor program it measures
// against. Each case runs in a fresh process of its own (the variable is
// read once a process).
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

long long NowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string TracePath(const char* name)
{
    return std::string(::testing::TempDir()) + "startmark_" + name + "_" + std::to_string(getpid());
}

// "NANOSECONDS NAME": the time, or -1 when the line is not of that form.
long long TimeOf(const std::string& line, std::string* name)
{
    size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0) return -1;
    for (size_t i = 0; i < blank; i++)
        if (line[i] < '0' || line[i] > '9') return -1;
    *name = line.substr(blank + 1);
    return atoll(line.c_str());
}

[[noreturn]] void OrderChild(const std::string& path)
{
    setenv("KVQ_STARTUP_TRACE", path.c_str(), 1);
    const long long before = NowNs();
    plat_StartupMark("loop");
    plat_StartupMark("init: display mode");
    plat_StartupMark("loop");
    plat_StartupMark(nullptr);
    const long long after = NowNs();
    std::vector<std::string> lines = Lines(path);
    if (lines.size() != 2) _exit(10);
    std::string first, second;
    long long t1 = TimeOf(lines[0], &first), t2 = TimeOf(lines[1], &second);
    if (first != "loop" || second != "init: display mode") _exit(11);
    if (!(before <= t1 && t1 <= t2 && t2 <= after)) _exit(12);
    _exit(0);
}

[[noreturn]] void BoundsChild(const std::string& path)
{
    setenv("KVQ_STARTUP_TRACE", path.c_str(), 1);
    // A long name keeps its first 47 characters, on one line.
    const std::string longName(300, 'x');
    plat_StartupMark(longName.c_str());
    for (int i = 0; i < 200; i++)
        plat_StartupMark(("mark " + std::to_string(i)).c_str());
    std::vector<std::string> lines = Lines(path);
    // 96 names at most; further ones are left out.
    if (lines.size() != 96) _exit(10);
    std::string name;
    if (TimeOf(lines[0], &name) < 0 || name != std::string(47, 'x')) _exit(11);
    if (TimeOf(lines[95], &name) < 0 || name != "mark 94") _exit(12);
    _exit(0);
}

[[noreturn]] void OffChild(const std::string& path)
{
    unsetenv("KVQ_STARTUP_TRACE");
    plat_StartupMark("loop");
    // Set too late: the variable is read at the first mark.
    setenv("KVQ_STARTUP_TRACE", path.c_str(), 1);
    plat_StartupMark("present");
    _exit(access(path.c_str(), F_OK) == 0 ? 10 : 0);
}

[[noreturn]] void FloorChild(const std::string& path)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("KVQ_STARTUP_TRACE", path.c_str(), 1);
    plat_Init(0, nullptr);
    const long long before = NowNs();
    if (plat_RunStartupFloor(320, 240) != 0) _exit(10);
    // Its one picture is both its first present and its first frame.
    std::vector<std::string> lines = Lines(path);
    std::string name, second;
    if (lines.size() != 2 || TimeOf(lines[0], &name) < before || name != "present") _exit(11);
    if (TimeOf(lines[1], &second) < TimeOf(lines[0], &name) || second != "frame") _exit(12);
    _exit(0);
}

class StartMarkTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartMarkTest, EachMarkIsWrittenOnceWithTheMonotonicClockInOrder)
{
    const std::string path = TracePath("order");
    unlink(path.c_str());
    EXPECT_EXIT(OrderChild(path), ::testing::ExitedWithCode(0), "");
    unlink(path.c_str());
}

TEST_F(StartMarkTest, NamesAreCutAndTheListIsBounded)
{
    const std::string path = TracePath("bounds");
    unlink(path.c_str());
    EXPECT_EXIT(BoundsChild(path), ::testing::ExitedWithCode(0), "");
    unlink(path.c_str());
}

TEST_F(StartMarkTest, WithoutTheVariableNothingIsWritten)
{
    const std::string path = TracePath("off");
    unlink(path.c_str());
    EXPECT_EXIT(OffChild(path), ::testing::ExitedWithCode(0), "");
}

TEST_F(StartMarkTest, TheFloorPresentsOnceAndMarksIt)
{
    const std::string path = TracePath("floor");
    unlink(path.c_str());
    EXPECT_EXIT(FloorChild(path), ::testing::ExitedWithCode(0), "");
    unlink(path.c_str());
}

} // namespace
