/*
 * Checks the error log and the warnings by running them in a temporary working folder and reading
 * back what they leave there. The global ErrLogEnabled decides whether anything is written, so the
 * fixture switches it off around each test and the tests turn it on themselves. Log entries are
 * compared through a pattern, as their time stamp varies; warnings are also caught on standard
 * error.
 */
#include "core/errlog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/hooks.h"
#include "platform/files/files.h"
#include "support/testfs.h"

namespace {

// Each test runs in a fresh folder of its own, as the log goes to the
// working folder.
class ErrLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept before the folder is changed, so that TearDown can return to it.
        old_ = std::filesystem::current_path();
        std::string dir = test_MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::current_path(dir);
        ErrLogEnabled = 0;
    }
    void TearDown() override
    {
        ErrLogEnabled = 0;
        std::filesystem::current_path(old_);
    }
    std::filesystem::path old_;
};

// Pattern for the stamp and line end that close each entry. It checks the form only, not the time
// itself.
const char kStamp[] = R"( - \d{1,2}/\d{1,2}/\d{4}, \d{1,2}:\d\d:\d\d\n)";

TEST_F(ErrLogTest, WritesNothingWhileOff)
{
    EXPECT_EQ(sys_ErrLog("Unable to load powerup.def"), 0);
    EXPECT_EQ(sys_ErrLogF("Weapon Table CRC: %x", 0x1234u), 0);
    EXPECT_FALSE(test_FileExists("_errlog.txt"));
}

TEST_F(ErrLogTest, AppendsTextAndStamp)
{
    ErrLogEnabled = 1;
    EXPECT_EQ(sys_ErrLog("Unable to load powerup.def"), 0);
    EXPECT_EQ(sys_ErrLog("100% %s %n as it is"), 0);  // a text is never a format
    EXPECT_EQ(sys_ErrLogF("Weapon Table CRC: %x", 0xBEEFu), 0);
    std::string log = test_ReadFile("_errlog.txt");
    // regex_match has to cover the whole file, so a missing, repeated or additional entry fails
    // too.
    std::regex whole(std::string("Unable to load powerup\\.def") + kStamp + "100% %s %n as it is" + kStamp +
                     "Weapon Table CRC: beef" + kStamp);
    EXPECT_TRUE(std::regex_match(log, whole)) << log;
}

// Names and file bytes reach the log as data: one line each, no control
// byte, and a format string as it is.
TEST_F(ErrLogTest, ControlCharactersAreWrittenAsText)
{
    ErrLogEnabled = 1;
    // ESC, BEL and the line feed inside the text each become "?", while the CR LF at the end is
    // dropped. The forged line thus stays within the first entry.
    EXPECT_EQ(sys_ErrLog("player \"\x1b[31m\x07%s%n%x\" left\nforged line\r\n"), 0);
    // Text that comes in through an argument is treated alike, and the byte 0xFE, above the ASCII
    // range, is replaced as well.
    EXPECT_EQ(sys_ErrLogF("%s refused", "bytes \x01\x02\xfe of halbatk.ldo"), 0);
    std::string log = test_ReadFile("_errlog.txt");
    std::regex whole(std::string("player \"\\?\\[31m\\?%s%n%x\" left\\?forged line") + kStamp +
                     "bytes \\?\\?\\? of halbatk\\.ldo refused" + kStamp);
    EXPECT_TRUE(std::regex_match(log, whole)) << log;
}

TEST_F(ErrLogTest, SkipsSilentlyWhenTheFileCannotBeOpened)
{
    // A folder with the log's name makes the open fail; the call still returns 0.
    std::filesystem::create_directory("_errlog.txt");
    ErrLogEnabled = 1;
    EXPECT_EQ(sys_ErrLog("lost"), 0);
    EXPECT_TRUE(std::filesystem::is_directory("_errlog.txt"));
    EXPECT_TRUE(std::filesystem::is_empty("_errlog.txt"));

    // A pipe with no reader would hold a blocking open for ever; the alarm
    // ends the test program should that happen.
    std::filesystem::remove("_errlog.txt");
    ASSERT_EQ(mkfifo("_errlog.txt", 0644), 0);
    plat_ForgetFileIndex();
    alarm(10);
    EXPECT_EQ(sys_ErrLog("lost"), 0);
    // Cancels the pending alarm, which would otherwise end the program during a later test.
    alarm(0);
    EXPECT_TRUE(std::filesystem::is_fifo("_errlog.txt"));
}

TEST_F(ErrLogTest, WarningsGoToStandardErrorAndToTheLogWhenItIsOn)
{
    testing::internal::CaptureStderr();
    // The argument contains a format of its own, which must come out unchanged.
    sys_WarnF("resource.pff is not opened: %s", "100% %s");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "resource.pff is not opened: 100% %s\n");
    EXPECT_FALSE(test_FileExists("_errlog.txt"));

    ErrLogEnabled = 1;
    // Reading the captured text ended the first capture, so a new one is needed.
    testing::internal::CaptureStderr();
    sys_WarnF("Display: adapter %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Display: adapter 2\n");
    std::string log = test_ReadFile("_errlog.txt");
    EXPECT_TRUE(std::regex_match(log, std::regex(std::string("Display: adapter 2") + kStamp))) << log;
}

// Global because the hook is a plain function pointer that carries no data of its own.
int g_puntLogWrites;
void CountPuntLogWrite()
{
    g_puntLogWrites++;
}

TEST_F(ErrLogTest, ShutdownWritesThePuntLogOnlyWhenLogging)
{
    g_puntLogWrites = 0;
    CoreHooks.writePuntLog = CountPuntLogWrite;
    sys_ErrLogShutdown();
    EXPECT_EQ(g_puntLogWrites, 0);
    ErrLogEnabled = 1;
    sys_ErrLogShutdown();
    EXPECT_EQ(g_puntLogWrites, 1);
    // Takes CountPuntLogWrite out of the hooks again, so later shutdowns do not call it.
    hooks_Reset();
}

}  // namespace
