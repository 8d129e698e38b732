// Chat lines: the repeat filter, the cut length, and what goes to the server
// or only to the local chat log.
#include "input_fixture.h"

namespace {

class ChatTest : public PlayerInputTest
{
};

TEST_F(ChatTest, TheSameLineWithin1280UpdatesIsShownOnlyLocally)
{
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, "Ana");
    OverlayState.hudColours[2] = 0xFF00FF00u;
    OverlayState.hudColours[3] = 0xFFFFFF00u;
    UpdateCount = 5000;
    chat_SendAll("go go go");
    ASSERT_EQ(client_SentCount(), 1);
    const ClientSentMessage* m = client_SentMessage(0);
    EXPECT_EQ(m->id, 11);
    EXPECT_EQ(m->delivery, 1);
    EXPECT_EQ(m->retry, 80);
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // A of "Ana" would become part of it.
    const char wire[] = "\x01" "Ana: go go go"; // mode 1 (all), then the text and its terminator
    ASSERT_EQ(m->length, (int32_t)sizeof wire);
    EXPECT_EQ(memcmp(m->data, wire, sizeof wire), 0);
    EXPECT_EQ(ChatFloodTime, 5000u);

    UpdateCount = 5000 + 1280;
    // Exactly 1280 updates later still counts as a repeat, and sending to the team instead of to
    // all does not get round it.
    chat_SendTeam("go go go");
    EXPECT_EQ(client_SentCount(), 1);
    EXPECT_STREQ(ChatLogRaw.lines[0].text, "Ana: go go go");
    EXPECT_EQ(ChatLogRaw.lines[0].colour, (int32_t)0xFF00FF00u); // team chat colour
    EXPECT_EQ(ChatLogRaw.lines[0].time, 930);

    UpdateCount = 5000 + 1281;
    // The time runs from the line sent at 5000. Had the blocked repeat at 6280 renewed it, this
    // one would be blocked too.
    chat_SendAll("go go go");
    ASSERT_EQ(client_SentCount(), 2);
    EXPECT_EQ(ChatRecords[CHAT_RECORDS - 1].time, 5000u + 1281u);
}

TEST_F(ChatTest, LinesAreCutTo59CharactersAndCompareExactly)
{
    char line[100];
    memset(line, 'a', 80);
    line[80] = 0;
    // The filter shortens the caller's buffer in place, so it needs a writable array.
    EXPECT_EQ(chat_Filter(line), 1);
    EXPECT_EQ(strlen(line), 59u);
    char other[8] = "GO";
    EXPECT_EQ(chat_Filter(other), 1);
    char lower[8] = "go"; // case counts
    EXPECT_EQ(chat_Filter(lower), 1);
    char again[8] = "GO";
    EXPECT_EQ(chat_Filter(again), 0);

    chat_SendAll(std::string(70, 'b').c_str());
    const ClientSentMessage* m = client_SentMessage(client_SentCount() - 1);
    ASSERT_NE(m, nullptr);
    // mode byte, "Player: ", 59 characters, terminator
    EXPECT_EQ(m->length, 1 + 8 + 59 + 1);
}

TEST_F(ChatTest, SixteenLinesAreRememberedOldestFirst)
{
    char buf[8];
    for (int i = 0; i < 17; i++) {
        str_Format(buf, sizeof buf, "l%d", i);
        EXPECT_EQ(chat_Filter(buf), 1);
    }
    EXPECT_STREQ(ChatRecords[0].text, "l1"); // l0 was dropped
    EXPECT_STREQ(ChatRecords[15].text, "l16");
    char l0[8] = "l0";
    // A forgotten line counts as new, even with no time passed.
    EXPECT_EQ(chat_Filter(l0), 1);
}

TEST_F(ChatTest, EmptyLinesAndSideChatFromAClientSendNothing)
{
    chat_SendAll(nullptr);
    chat_SendAll("");
    chat_SendRed("attack"); // a machine with a local client
    chat_SendBlue("attack");
    EXPECT_EQ(client_SentCount(), 0);
    ServerHasPlayer = 0; // a dedicated host
    chat_SendBlue("attack");
    ASSERT_EQ(client_SentCount(), 1);
    EXPECT_EQ(client_SentMessage(0)->data[0], 5);
}

TEST_F(ChatTest, AFormatInTheLineIsSentAsText)
{
    chat_SendAll("%s%n%x");
    ASSERT_EQ(client_SentCount(), 1);
    // Skips the mode byte. The player's text must never serve as a format string, or %s and %n
    // would act on arguments that don't exist.
    EXPECT_STREQ((const char*)client_SentMessage(0)->data + 1, "Player: %s%n%x");
}

} // namespace
