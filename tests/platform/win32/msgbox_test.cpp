// Message boxes without a display: recorded, answered from the script,
// written to stderr.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

// Checks message boxes in a run without a display, where no user can answer. A box takes the next
// scripted reply or falls back to its first button, is added to a record and has its caption and
// text written to stderr. Script and record live outside the fixture, so both are reset around
// each test. Stderr is captured either to compare it or to keep it out of the test output.
class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { plat_TestReset(); }
    void TearDown() override { plat_TestReset(); }
};

TEST_F(MessageBoxTest, HeadlessRunHasNoDisplay)
{
    // The other tests here depend on this, since they expect boxes to answer themselves.
    EXPECT_EQ(plat_HasDisplay(), 0);
}

TEST_F(MessageBoxTest, BoxIsRecordedAndWrittenToStderr)
{
    testing::internal::CaptureStderr();
    // The percent signs must come through unchanged, which shows that the text is written as data
    // and not used as a format string.
    EXPECT_EQ(MessageBoxA(nullptr, "100% sure? %s%n", "Caption", MB_OK | MB_ICONERROR), IDOK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Caption] 100% sure? %s%n\n");
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    // Refers into the record, so its fields are read before the record is cleared.
    const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
    EXPECT_STREQ(box.caption, "Caption");
    EXPECT_STREQ(box.text, "100% sure? %s%n");
    EXPECT_EQ(box.style, (UINT)(MB_OK | MB_ICONERROR));
    plat_TestClearMessageBoxes();
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);
}

TEST_F(MessageBoxTest, UnscriptedBoxAnswersItsFirstButton)
{
    struct Case
    {
        UINT type;
        int reply;
    } cases[] = {
        { MB_OK, IDOK },
        { MB_OKCANCEL, IDOK },
        { MB_ABORTRETRYIGNORE, IDABORT },
        { MB_YESNOCANCEL, IDYES },
        { MB_YESNO, IDYES },
        { MB_RETRYCANCEL, IDRETRY },
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "t", "c", c.type), c.reply) << c.type;
    // The capture has to be ended even though its text is not used: GoogleTest allows one stderr
    // capture at a time.
    testing::internal::GetCapturedStderr();
}

TEST_F(MessageBoxTest, ScriptedRepliesAreUsedInOrder)
{
    plat_TestQueueMessageBoxReply(IDNO);
    plat_TestQueueMessageBoxReply(IDCANCEL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
    // Both scripted replies are used up, so this box answers its first button. The null text is
    // recorded as an empty string.
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(plat_TestMessageBoxCount(), 3);
    EXPECT_STREQ(plat_TestMessageBoxes()[2].text, "");
}

// A box of its own buttons answers an index: the scripted one, Escape's for
// a reply that names no button, the first with nothing scripted; no buttons
// is no box.
TEST_F(MessageBoxTest, AChoiceBoxAnswersTheIndexOfItsButton)
{
    // Reply 2 names a button and is returned. Replies 9 and -1 name none and give the Escape
    // index, which is 3 in the second call; in the third it is 7, past the four buttons, so the
    // last one, 3, is taken. The fourth call finds the script empty and gives 0.
    const char* buttons[] = { "OK", "1: First", "2: Second", "Cancel" };
    plat_TestQueueMessageBoxReply(2);
    plat_TestQueueMessageBoxReply(9);
    plat_TestQueueMessageBoxReply(-1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat_ChoiceBox(nullptr, "pick", "Choice", buttons, 4, 3), 2);
    EXPECT_EQ(plat_ChoiceBox(nullptr, "pick", "Choice", buttons, 4, 3), 3);
    EXPECT_EQ(plat_ChoiceBox(nullptr, "pick", "Choice", buttons, 4, 7), 3) << "Escape past the buttons: the last";
    EXPECT_EQ(plat_ChoiceBox(nullptr, "pick", "Choice", buttons, 4, 3), 0);
    // Without buttons the answer is -1 and the box is neither written nor recorded, hence four
    // lines and four records for six calls.
    EXPECT_EQ(plat_ChoiceBox(nullptr, "pick", "Choice", nullptr, 4, 0), -1);
    EXPECT_EQ(plat_ChoiceBox(nullptr, "pick", "Choice", buttons, 0, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Choice] pick\n[Choice] pick\n[Choice] pick\n[Choice] pick\n");
    ASSERT_EQ(plat_TestMessageBoxCount(), 4);
    EXPECT_EQ(plat_TestMessageBoxes()[0].style, (UINT)PLAT_CHOICE_STYLE);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "Choice");
}

TEST_F(MessageBoxTest, LongTextIsCutInTheRecord)
{
    std::string text(5000, 'x');
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, text.c_str(), "long", MB_OK);
    // The whole text reaches stderr: 5000 characters plus 8 for "[long] " and the newline. Only
    // the record is cut, to its array less the terminating null.
    EXPECT_EQ(testing::internal::GetCapturedStderr().size(), text.size() + 8);
    EXPECT_EQ(strlen(plat_TestMessageBoxes()[0].text), sizeof(PlatTestMessageBox::text) - 1);
}

} // namespace
