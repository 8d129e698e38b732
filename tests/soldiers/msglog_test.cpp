// The chat and game-message logs: raw and wrapped lines, colours and times.
#include "input_fixture.h"

#include "gfx/gfont.h"
#include "hud/hud.h"

namespace {

class MessageLogTest : public PlayerInputTest
{
protected:
    void SetUp() override
    {
        PlayerInputTest::SetUp();
        // Chat column from x 20 to x 104: 104 - (20 - 4) = 88 pixels.
        OverlayColumns[1] = 20;
        OverlayColumns[2] = 104;
        OverlayColumns[3] = 20;
        OverlayColumns[4] = 104;
        // The message font: glyphs 8 wide, so the wrap's walk counts 9 a
        // character and continuations start 16 in.
        GFont* f = gfont_Create();
        f->spacing = 1;
        for (GlyphRecord& g : f->glyphs)
            g = GlyphRecord { 0, 0, 0, 8 / 256.0f, 16 / 256.0f };
        HudFonts[1] = HudFont { f, 1.0f, 1.0f };
    }
    void TearDown() override
    {
        gfont_Destroy(HudFonts[1].font);
        hud_ClearFonts();
        PlayerInputTest::TearDown();
    }
};

TEST_F(MessageLogTest, AThreePieceLineFillsWrappedLinesTwoOneZero)
{
    console_AddChatLine("one", -1, 930);
    console_AddChatLine("aaaa bbbb cccc dddd eee", 0x11223344, 500);
    // "aaaa bbbb" is 81, the blank after it 90 > 88; "cccc dddd eee"
    // measures 104, not less than 88 + 16, and breaks at its blank.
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
    EXPECT_STREQ(GameLogWrapped.lines[1].text, "Server"); // 15 glyphs measure 120
    EXPECT_STREQ(GameLogWrapped.lines[0].text, "  restarts");
    EXPECT_STREQ(ChatLogRaw.lines[0].text, "Waypoint received");
    msglog_Clear();
    EXPECT_STREQ(GameLogRaw.lines[0].text, "");
    EXPECT_STREQ(ChatLogWrapped.lines[0].text, "");
}

TEST_F(MessageLogTest, AnOverwideFirstWordLeavesTheLineWholeAndNoFontWrapsNothing)
{
    // "abcdefghij" reaches 90 > 88 before any blank: one piece.
    console_AddChatLine("abcdefghijkl mn op", -1, 930);
    EXPECT_STREQ(ChatLogWrapped.lines[0].text, "abcdefghijkl mn op");
    EXPECT_STREQ(ChatLogWrapped.lines[1].text, "");
    // Without the message font (a dedicated server draws none) a line stays whole.
    gfont_Destroy(HudFonts[1].font);
    hud_ClearFonts();
    console_AddChatLine("aaaa bbbb cccc dddd eee", -1, 930);
    EXPECT_STREQ(ChatLogWrapped.lines[0].text, "aaaa bbbb cccc dddd eee");
    console_AddChatLine("", -1, 930); // an empty text still takes a line
    EXPECT_STREQ(ChatLogWrapped.lines[0].text, "");
    EXPECT_STREQ(ChatLogWrapped.lines[1].text, "aaaa bbbb cccc dddd eee");
}

} // namespace
