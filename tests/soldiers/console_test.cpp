// The text prompt and the console's parse of typed lines.
#include <cstdio>

#include "frontend/keymap.h"
#include "support/testfs.h"
#include "input_fixture.h"
#include "platform/win32/win32.h"
#include "world/nfo.h"

namespace {

// Drives the text prompt with single key presses and hands whole lines to console_Parse, then
// looks at what came out. A prompt's result arrives through the Collect callback, which fills the
// globals here. A parsed line shows up as a cell in CmdMainQueue, a written file, a sent message
// or a call to a multiplayer hook. PlayerInputTest supplies the state underneath.
std::vector<std::string> g_lines;
int g_escapes;

// The prompt calls this with the text on Enter and with null on Escape, so the two ways of closing
// are counted apart.
void Collect(const char* line)
{
    if (line)
        g_lines.push_back(line);
    else
        g_escapes++;
}

class ConsoleTest : public PlayerInputTest
{
protected:
    void SetUp() override
    {
        PlayerInputTest::SetUp();
        // The callback's globals outlive a test, so they are emptied for each one.
        g_lines.clear();
        g_escapes = 0;
    }
    // Sends each character with key code 0, so a letter cannot be taken for a special key such as
    // an arrow or F key.
    static void Type(const char* text)
    {
        for (const char* p = text; *p; p++)
            console_KeyInput((uint8_t)*p, 0);
    }
    static void Submit(const char* text)
    {
        console_OpenPrompt("", "", Collect, 60);
        Type(text);
        console_KeyInput(13, VK_RETURN);
    }
    static const PlayerCommand& Cell(int i) { return CmdMainQueue.cells[i]; }
};

TEST_F(ConsoleTest, PromptOpensWithItsLimitsAndHandsTheLineOverOnEnter)
{
    console_OpenPrompt("Title", "ab", nullptr, 60);
    EXPECT_EQ(console_IsPromptOpen(), 0); // no callback, no prompt
    console_OpenPrompt("Title", "ab", Collect, 0);
    EXPECT_EQ(console_IsPromptOpen(), 0);

    // The limit counts the starting text: "ab" leaves room for "cd", and "ef" is dropped.
    console_OpenPrompt("Title", "ab", Collect, 4);
    EXPECT_STREQ(console_PromptTitle(), "Title");
    Type("cdef"); // two fit
    EXPECT_STREQ(console_PromptText(), "abcd");
    console_KeyInput(8, VK_BACK);
    EXPECT_STREQ(console_PromptText(), "abc");
    console_KeyInput(13, VK_RETURN);
    EXPECT_EQ(console_IsPromptOpen(), 0);
    EXPECT_EQ(console_PromptText(), nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "abc");
    // Closing puts the limit back from 4 to 100 and leaves no history entry selected.
    EXPECT_EQ(Prompt.maxLength, 100);
    EXPECT_EQ(Prompt.historyIndex, -1);

    // A maximum above 100 is held to 100, and the text to 99 characters.
    console_OpenPrompt("", "", Collect, 500);
    EXPECT_EQ(Prompt.maxLength, 100);
    for (int i = 0; i < 120; i++)
        console_KeyInput('x', 'X');
    // A limit of 4 let four characters in, but at 100 the text stops one short.
    EXPECT_EQ(strlen(console_PromptText()), 99u);
    console_KeyInput(27, VK_ESCAPE);
    EXPECT_EQ(g_escapes, 1);
    EXPECT_EQ(console_IsPromptOpen(), 0);
}

TEST_F(ConsoleTest, HistoryKeepsFiveDifferentLinesNewestFirst)
{
    for (const char* l : {"one", "two", "three", "four", "five", "six"})
        Submit(l);
    // Six lines went in and five fit, so "one" has dropped off the end.
    EXPECT_STREQ(Prompt.history[0], "six");
    EXPECT_STREQ(Prompt.history[4], "two");
    // A line already there (in any case) leaves the order alone.
    Submit("FOUR");
    EXPECT_STREQ(Prompt.history[0], "six");
    EXPECT_STREQ(Prompt.history[2], "four");
    // The repeated line is still remembered as the last one, with its new spelling, while the
    // history keeps "four".
    EXPECT_STREQ(Prompt.lastLine, "FOUR");

    console_OpenPrompt("", "", Collect, 60);
    // Up fetches the last line typed, which need not be history[0]. Down then walks the history
    // from index 0.
    console_KeyInput(0, VK_UP);
    EXPECT_STREQ(console_PromptText(), "FOUR");
    console_KeyInput(0, VK_DOWN);
    EXPECT_STREQ(console_PromptText(), "six");
    for (int i = 0; i < 4; i++)
        console_KeyInput(0, VK_DOWN);
    EXPECT_STREQ(console_PromptText(), "two");
    console_KeyInput(0, VK_DOWN); // after 4 it wraps to 0
    EXPECT_STREQ(console_PromptText(), "six");
    str_Copy(ProfileSettings.macros[2], sizeof ProfileSettings.macros[2], "Cover me");
    // The F keys put a macro in place of the text: F1 + 2 takes macros[2].
    console_KeyInput(0, VK_F1 + 2);
    EXPECT_STREQ(console_PromptText(), "Cover me");
    console_KeyInput(27, VK_ESCAPE);
    EXPECT_STREQ(Prompt.history[0], "six"); // Escape keeps the history
}

TEST_F(ConsoleTest, CommandNamesQueueTheirIdWithUpToThreeNumbers)
{
    struct Case
    {
        const char* line;
        int queued;
        uint32_t id;
        int32_t a1, a2, a3;
    } cases[] = {
        {"attack_1", 1, 149, 0, 0, 0},
        {"ATTACK_1 5", 1, 149, 5, 0, 0},
        {"magazine 1 -2 3", 1, 210, 1, -2, 3},
        {"magazine 1 2 3 4", 0, 0, 0, 0, 0}, // five tokens: nothing
        {"magazine 99999999999", 1, 210, 2147483647, 0, 0}, // held to the int32 range
        {"nosuch 1", 0, 0, 0, 0, 0},
        {"FRAGSTORM", 1, 120, 0, 0, 0}, // a hidden word
        {"fragstorm", 0, 0, 0, 0, 0}, // its checksum is of the capitals
        {"   ", 0, 0, 0, 0, 0},
        {"%s%s%n %x", 0, 0, 0, 0, 0}, // only text, never a format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Emptying the queue makes cell 0 the command of this line and not one left by the case
        // before.
        CmdMainQueue.count = 0;
        console_Parse(c.line);
        ASSERT_EQ(CmdMainQueue.count, c.queued);
        if (!c.queued)
            continue;
        EXPECT_EQ(Cell(0).id, c.id);
        EXPECT_EQ(Cell(0).arg1, c.a1);
        EXPECT_EQ(Cell(0).arg2, c.a2);
        EXPECT_EQ(Cell(0).arg3, c.a3);
        // A queued command carries the tick at which it was typed.
        EXPECT_EQ(Cell(0).tick, CommandTick);
    }
}

TEST_F(ConsoleTest, KeywordsMatchAsPrefixesInAnyCase)
{
    int32_t nfo = world_DebugNfoWrites();
    // The file must be gone first, or finding it later would prove nothing.
    std::remove(KeyListFile);
    // The line has to contain the whole keyword. "SAVE" is only the start of one, while text after
    // it, as in "savekeys now", does no harm.
    console_Parse("SAVE");
    EXPECT_FALSE(test_FileExists(KeyListFile));
    console_Parse("savekeys now");
    EXPECT_TRUE(test_FileExists(KeyListFile));
    EXPECT_EQ(world_DebugNfoWrites(), nfo);
    console_Parse("SaveNfo");
    EXPECT_EQ(world_DebugNfoWrites(), nfo + 1);
    console_Parse("stat kills");
    ASSERT_EQ(client_SentCount(), 1);
    const ClientSentMessage* m = client_SentMessage(0);
    EXPECT_EQ(m->id, 30);
    EXPECT_EQ(m->delivery, 1);
    EXPECT_EQ(m->retry, -1);
    // The four letters of "stat" are cut off and the rest goes out with its space: six characters
    // and the ending zero make 7.
    ASSERT_EQ(m->length, 7);
    EXPECT_EQ(memcmp(m->data, " kills", 7), 0);
    EXPECT_EQ(CmdMainQueue.count, 0);
}

int g_clientTook, g_serverTook;

TEST_F(ConsoleTest, MultiplayerCommandsAreOfferedTheLineFirst)
{
    g_clientTook = g_serverTook = 0;
    // The comma counts the call and then gives the answer: 1 means the line was taken, 0 lets the
    // parse go on to the command table.
    ConsoleHook.clientCommands = [](const char* l) { return g_clientTook++, strcmp(l, "kick bob") == 0 ? 1 : 0; };
    ConsoleHook.serverCommands = [](const char*) { return g_serverTook++, 1; };
    console_Parse("kick bob");
    EXPECT_EQ(g_clientTook, 1);
    EXPECT_EQ(g_serverTook, 0);
    console_Parse("magazine");
    EXPECT_EQ(CmdMainQueue.count, 1);
    // A dedicated host has no local client: the server's commands hear the line.
    ServerHasPlayer = 0;
    console_Parse("magazine");
    // The server's hook took the line, so the queue still holds just the one command from before.
    EXPECT_EQ(g_serverTook, 1);
    EXPECT_EQ(CmdMainQueue.count, 1);
}

} // namespace
