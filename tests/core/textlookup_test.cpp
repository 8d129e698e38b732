// Text lookups with their defaults and the string-marker mode, triggered
// texts, keyword tables, and data texts formatted with arguments.
#include "core/textlookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "core/text.h"
#include "core/debugflags.h"
#include "core/hooks.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// The console's message list as the console hook sees it.
std::vector<std::string> g_messages;
// The arguments of the latest message only; the texts are all kept in g_messages.
int32_t g_lastColour, g_lastTime;

// Stands in for the console through CoreHooks.consoleMessage and records what would be shown.
int32_t ConsoleMessage(const char* text, int32_t colour, int32_t time)
{
    g_messages.push_back(text);
    g_lastColour = colour;
    g_lastTime = time;
    return 1;
}
int32_t console_MessageCount()
{
    return (int32_t)g_messages.size();
}
// The pointer belongs to the last string in the list and is good only until the list changes.
const char* console_LastMessage()
{
    return g_messages.empty() ? "" : g_messages.back().c_str();
}

class Lookups : public ::testing::Test
{
protected:
    // Fills the three global tables that the lookups read. BLANK and ID012 are present but empty,
    // to tell an empty text from a missing key.
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("lookups");
        DebugFlags = 0;
        g_messages.clear();
        CoreHooks.consoleMessage = ConsoleMessage;
        GameTextTable = Compile("gametext", "[Overlays]\r\nSCORE=Score\r\nBLANK=\r\n");
        KeyHelpTable = Compile("keyhelp", "[Keys]\r\nFIRE=Left button\r\n");
        MissionTextTable = Compile("mission", "[Triggered Text]\r\nID007=Bridge taken\r\nID012=\r\n");
    }
    void TearDown() override
    {
        // The loop goes over the addresses of the globals so that it can clear them as well. A
        // test that frees a table early must set its global to null, or the table would be freed
        // twice here.
        for (TextResource** t : {&GameTextTable, &KeyHelpTable, &MissionTextTable}) {
            mem_Free(*t);
            *t = nullptr;
        }
        DebugFlags = 0;
        hooks_Reset();
    }
    // Compiles a source with the tool and loads the result, which the caller then owns. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    TextResource* Compile(const char* name, const char* source)
    {
        std::string src = dir + "/" + name + ".txt", bin = dir + "/" + name + ".bin";
        EXPECT_TRUE(test_WriteFile(src, source));
        EXPECT_EQ(filestest_RunTool("strtable compile " + src + " " + bin), 0);
        TextResource* t = text_LoadResource(bin.c_str(), TEXT_OWNER_STARTUP);
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    std::string dir;
};

TEST_F(Lookups, FoundTextsDefaultsAndMissingTables)
{
    EXPECT_STREQ(text_GameString("overlays", "score"), "Score");
    EXPECT_STREQ(text_GameStringDef("Overlays", "BLANK", "def"), "def") << "an empty text counts as absent";
    EXPECT_STREQ(text_GameStringDef("Overlays", "NOKEY", "def"), "def");
    EXPECT_STREQ(text_KeyHelpString("keys", "fire", "def"), "Left button");
    EXPECT_STREQ(text_MissionString("Triggered Text", "ID007"), "Bridge taken");
    EXPECT_STREQ(text_MissionString("Triggered Text", "ID999"), "");
    // EXPECT_NE compares the two pointers here, not the characters.
    EXPECT_NE(text_MissionString("x", "y"), text_MissionStringB("x", "y")) << "two distinct empty texts";

    mem_Free(GameTextTable);
    GameTextTable = nullptr;
    EXPECT_STREQ(text_GameStringDef("Overlays", "SCORE", "def"), "def");
    EXPECT_STREQ(text_GameString("Overlays", "SCORE"), "");
    EXPECT_STREQ(text_KeyHelpString("Keys", "FIRE", "def"), "Left button") << "key help still answers";
    mem_Free(KeyHelpTable);
    KeyHelpTable = nullptr;
    EXPECT_STREQ(text_KeyHelpString("Keys", "FIRE", "def"), "def");
}

TEST_F(Lookups, StringMarkerModeAnswersAmpersandForPresentTables)
{
    DebugFlags = DEBUG_STRING_MARKERS;
    EXPECT_STREQ(text_GameString("Overlays", "SCORE"), "&");
    // The marker comes back even though neither the section nor the key exists; only the table
    // itself has to be there.
    EXPECT_STREQ(text_GameStringDef("none", "none", "def"), "&");
    EXPECT_STREQ(text_KeyHelpString("Keys", "FIRE", "def"), "&");
    EXPECT_STREQ(text_MissionStringB("x", "y"), "&");
    int32_t before = console_MessageCount();
    // ID012 is empty and is not shown in normal mode. Here the lookup gives "&", which is not
    // empty, so a message goes out.
    EXPECT_EQ(text_ShowTriggeredText(12), 1) << "the marker is shown even for an empty text";
    EXPECT_STREQ(console_LastMessage(), "&");
    EXPECT_EQ(console_MessageCount(), before + 1);
    mem_Free(GameTextTable);
    GameTextTable = nullptr;
    EXPECT_STREQ(text_GameStringDef("Overlays", "SCORE", "def"), "def") << "a missing table still gives the default";
}

TEST_F(Lookups, TriggeredTextsAreShownWhenNotEmpty)
{
    int32_t before = console_MessageCount();
    // The number becomes a key with three digits: 7 looks up ID007.
    EXPECT_EQ(text_ShowTriggeredText(7), 1);
    EXPECT_STREQ(console_LastMessage(), "Bridge taken");
    EXPECT_EQ(g_lastColour, -1) << "the console's own colour";
    EXPECT_EQ(g_lastTime, 930);
    // An empty text (12) and a missing key (3) both return 0 and send nothing, so the count below
    // has grown by just the one message for 7.
    EXPECT_EQ(text_ShowTriggeredText(12), 0);
    EXPECT_EQ(text_ShowTriggeredText(3), 0);
    EXPECT_EQ(console_MessageCount(), before + 1);
}

TEST(KeywordTables, FoundByIdOrNameIgnoringCase)
{
    // The entry with the null name ends the table. Id 2 stands twice, and the search must return
    // the first of the two.
    const TableEntry table[] = {{1, "kills"}, {2, "Deaths"}, {2, "again"}, {0, nullptr}};
    EXPECT_EQ(table_FindById(table, 2), &table[1]);
    EXPECT_EQ(table_FindById(table, 9), nullptr);
    EXPECT_EQ(table_FindByName(table, "DEATHS"), &table[1]);
    EXPECT_EQ(table_FindByName(table, "none"), nullptr);
    EXPECT_EQ(table_FindById(nullptr, 1), nullptr);
    EXPECT_EQ(table_FindByName(table, nullptr), nullptr);
}

TEST(ByteSum, AddsTheFirstHalfAsUnsignedBytes)
{
    const uint8_t data[] = {0xFF, 0xFF, 1, 2, 100, 100};
    // Half of 6 is 3 bytes: 255 + 255 + 1 = 511. For a size of 5 the half rounds down to 2 bytes,
    // giving 510. Signed bytes would count 0xFF as -1.
    EXPECT_EQ(mission_ByteSum(data, 6), 0xFFu + 0xFF + 1);
    EXPECT_EQ(mission_ByteSum(data, 5), 0xFFu + 0xFF);
    EXPECT_EQ(mission_ByteSum(data, 0), 0u);
}

TEST(FormatData, OnlyTheConversionsTheCallerSupplies)
{
    char out[64];
    // The letters after the format name the argument types, here one integer. The result is 0 when
    // the text was formatted, 1 when it was copied unchanged and -1 when it was cut.
    EXPECT_EQ(text_FormatData(out, sizeof out, "%d saves left", "d", 3), 0);
    EXPECT_STREQ(out, "3 saves left");
    // 2.25 is exact in binary and lies halfway, so it rounds to the even digit, 2.2, and is padded
    // to five characters.
    EXPECT_EQ(text_FormatData(out, sizeof out, "Waypoint \"%s\" from %s: %5.1f%%", "ssf", "A", "Bob", 2.25), 0);
    EXPECT_STREQ(out, "Waypoint \"A\" from Bob:   2.2%");
    // A text may use fewer conversions than there are arguments.
    EXPECT_EQ(text_FormatData(out, sizeof out, "no conversions", "d", 1), 0);
    EXPECT_STREQ(out, "no conversions");

    // Each of these is copied unchanged: a type other than the one supplied, a second value that
    // was not passed, %n, length and star modifiers, oversized widths and precisions, %p, and a
    // lone % at the end.
    const char* asIs[] = {"%s saves", "%d and %d", "%n", "%ld", "%*d", "%1000d", "%.5000f", "%p", "100%"};
    for (const char* text : asIs) {
        EXPECT_EQ(text_FormatData(out, sizeof out, text, "d", 7), 1) << text;
        EXPECT_STREQ(out, text);
    }
    char tiny[8];
    // Eight bytes hold seven characters and the terminator, so "a long name" stops after "a long
    // ".
    EXPECT_EQ(text_FormatData(tiny, sizeof tiny, "%s!", "s", "a long name"), -1);
    EXPECT_STREQ(tiny, "a long ");
}

}  // namespace
