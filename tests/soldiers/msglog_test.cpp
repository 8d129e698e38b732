// The chat and game-message logs: raw and wrapped lines, colours and times.
#include "input_fixture.h"

namespace {

class MessageLogTest : public PlayerInputTest
{
protected:
    void SetUp() override
    {
        PlayerInputTest::SetUp();
        // Chat column from x 20 to x 96: 80 pixels, ten glyphs of 8.
        OverlayColumns[1] = 20;
        OverlayColumns[2] = 96;
        OverlayColumns[3] = 20;
        OverlayColumns[4] = 96;
    }
};

TEST_F(MessageLogTest, AThreePieceLineFillsWrappedLinesTwoOneZero)
{
    console_AddChatLine("one", -1, 930);
    console_AddChatLine("aaaa bbbb cccc dddd eee", 0x11223344, 500);
    // "aaaa bbbb" fits 80; continuations count two blanks in front.
    EXPECT_STREQ(ChatLogWrapped.lines[2].text, "aaaa bbbb");
    EXPECT_STREQ(ChatLogWrapped.lines[1].text, "  cccc");
    EXPECT_STREQ(ChatLogWrapped.lines[0].text, "  dddd eee");
    EXPECT_EQ(ChatLogWrapped.lines[2].time, 0);
    EXPECT_EQ(ChatLogWrapped.lines[1].time, 0);
    EXPECT_EQ(ChatLogWrapped.lines[0].time, 930 + 186); // the line before it plus 186
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ChatLogWrapped.lines[i].colour, 0x11223344);
    EXPECT_STREQ(ChatLogWrapped.lines[3].text, "one");
    EXPECT_STREQ(ChatLogRaw.lines[0].text, "aaaa bbbb cccc dddd eee");
    EXPECT_EQ(ChatLogRaw.lines[0].time, 500);
    EXPECT_STREQ(ChatLogRaw.lines[1].text, "one");
}

TEST_F(MessageLogTest, EachNewLineStaysAtLeast186UpdatesLongerThanTheOneBefore)
{
    console_AddChatLine("a", -1, 930);
    console_AddChatLine("b", -1, 930);
    console_AddChatLine("c", -1, 2000);
    EXPECT_EQ(ChatLogWrapped.lines[2].time, 930);
    EXPECT_EQ(ChatLogWrapped.lines[1].time, 930 + 186);
    EXPECT_EQ(ChatLogWrapped.lines[0].time, 2000);
    msglog_Tick();
    EXPECT_EQ(ChatLogWrapped.lines[0].time, 1999);
    EXPECT_EQ(ChatLogRaw.lines[2].time, 929);
}

TEST_F(MessageLogTest, LongTextIsCutTo119CharactersAndOldLinesFallOff)
{
    OverlayColumns[2] = 1000;
    std::string text(300, 'x');
    console_AddChatLine(text.c_str(), -1, 930);
    EXPECT_EQ(strlen(ChatLogRaw.lines[0].text), 119u);
    EXPECT_EQ(strlen(ChatLogWrapped.lines[0].text), 119u); // one word: one piece
    for (int i = 0; i < 45; i++)
        console_AddChatLine("y", -1, 1);
    EXPECT_STREQ(ChatLogRaw.lines[39].text, "y");
}

TEST_F(MessageLogTest, GameMessagesAreChatLinesInSinglePlayerAndTheirOwnLogInANetworkGame)
{
    EXPECT_EQ(console_AddMessage("Waypoint received", -1, 930), 1);
    EXPECT_STREQ(ChatLogRaw.lines[0].text, "Waypoint received");
    EXPECT_EQ(ChatLogRaw.lines[0].colour, -8064);
    EXPECT_EQ(console_LastMessage(), std::string("Waypoint received"));

    NetGame = 1;
    EXPECT_EQ(console_AddMessage("", -1, 930), 0);
    EXPECT_EQ(console_AddMessage("Server restarts", 0x7F00FF00, 930), 1);
    EXPECT_STREQ(GameLogRaw.lines[0].text, "Server restarts");
    EXPECT_EQ(GameLogRaw.lines[0].colour, 0x7F00FF00);
    EXPECT_STREQ(GameLogWrapped.lines[1].text, "Server"); // 15 glyphs do not fit 10
    EXPECT_STREQ(GameLogWrapped.lines[0].text, "  restarts");
    EXPECT_STREQ(ChatLogRaw.lines[0].text, "Waypoint received");
    msglog_Clear();
    EXPECT_STREQ(GameLogRaw.lines[0].text, "");
    EXPECT_STREQ(ChatLogWrapped.lines[0].text, "");
}

TEST(HudWrapText, BreaksAtBlanksAndKeepsOverwideWordsWhole)
{
    char t[64] = "abcdefghijkl mn op";
    // Width 64 = 8 glyphs; the first word alone is 12 glyphs.
    EXPECT_EQ(hud_WrapText(t, 64), 2);
    EXPECT_STREQ(t, "abcdefghijkl");
    EXPECT_STREQ(t + 13, "mn op");
    char e[4] = "";
    EXPECT_EQ(hud_WrapText(e, 64), 0);
}

} // namespace
