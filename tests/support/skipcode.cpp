// Linked into every test program: a program whose tests all passed but at
// least one of them skipped ends with TEST_SKIPPED_EXIT instead of 0, and
// CTest (the tests' SKIP_RETURN_CODE) reports it as skipped. GoogleTest on
// its own ends such a program with 0, and a test that could not run would
// read as a pass. A failure keeps GoogleTest's own status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int TEST_SKIPPED_EXIT = 77; // tests/CMakeLists.txt gives CTest the same number

class SkipExit : public testing::EmptyTestEventListener
{
    // The end events reach the listeners last-added first: this one runs
    // after every result has been printed and written, and before the
    // printers' own (empty) ends.
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        if (!unit.Passed() || unit.skipped_test_count() == 0) return;
        fflush(nullptr);
        std::exit(TEST_SKIPPED_EXIT);
    }
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipExit);
    return true;
}();

} // namespace
