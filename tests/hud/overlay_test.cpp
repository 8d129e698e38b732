// The overlay windows' layouts, read as the item lists the frame draws: the
// rules of each window (what it lists, when it shows, its colours and
// numbers), the bounds every list keeps, and texts from data, players and the
// network shown as they are, never used as formats.
#include "hud/overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "hud/ovrlayout.h"
#include "mission/event.h"
#include "mp/client.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/msglog.h"
#include "support/files_env.h"
#include "world/saverq.h"
#include "world/world.h"

namespace {

// The game's own texts, with the emote names and one mission's objectives
// replaced by test texts that look like formats.
const char* const kGameStrings = "[Overlays]\r\n"
                                 "ZEDEDUV_MISSIONOBJECTIVES=Objectives\r\n"
                                 "ZEDEDUV_EMOTES=Emotes\r\n"
                                 "ZEDEDUV59=Starts in\r\n"
                                 "ZEDEDUV91=Respawn\r\n"
                                 "ZEDEDUV_SLOTINFO=%d %s %d:%02d:%02d\r\n"
                                 "ZEDEDUV29=Deathmatch\r\n"
                                 "ZEDEDUV58=Flagball\r\n"
                                 "[Emotes]\r\n"
                                 "EMO1=Follow me\r\n"
                                 "EMO2=%s%n%x\r\n";
const char* const kMissionStrings = "[WinConditions]\r\n"
                                    "STRWINCOND003=Third\r\n"
                                    "STRWINCOND007=Seventh\r\n"
                                    "STRWINCOND009=Ninth\r\n";

class Overlay : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        filestest_Setup();
        GameTextTable = filestest_CompileStrings(filestest_Dir("overlay"), "gametext", kGameStrings);
        MissionTextTable = filestest_CompileStrings(filestest_Dir("overlay"), "mission", kMissionStrings);
        ASSERT_NE(GameTextTable, nullptr);
        ASSERT_NE(MissionTextTable, nullptr);
    }
    static void TearDownTestSuite()
    {
        GameTextTable = nullptr;
        MissionTextTable = nullptr;
    }
    void SetUp() override
    {
        ovr_Reset();
        memset(MissionHeaderBytes, 0, sizeof MissionHeaderBytes);
        EventState = {};
        msglog_Clear();
        Screen.width = 1024;
        Screen.height = 768;
        l = new OvrLayout;
        ovrl_Clear(l);
    }
    void TearDown() override { delete l; }

    // The texts of the list's text items, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < l->count; i++)
            if (l->items[i].kind == OVR_TEXT || l->items[i].kind == OVR_TEXT_RAW) out.push_back(l->items[i].text);
        return out;
    }
    int32_t Count(int32_t kind, uint32_t colour) const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < l->count; i++)
            n += l->items[i].kind == kind && l->items[i].colour == colour;
        return n;
    }

    OvrLayout* l = nullptr;
};

TEST(OvrLayoutText, CutsOnACharacterBoundary)
{
    struct Case
    {
        const char* src;
        size_t cap;
        const char* out;
        int result;
    } cases[] = {
        { "abc", 8, "abc", 0 },
        { "abcdef", 4, "abc", -1 },
        { "h\xC3\xA9llo", 3, "h", -1 }, // a cut two-byte sequence goes whole
        { "h\xC3\xA9llo", 4, "h\xC3\xA9", -1 },
        { "ab\xF0\x9F\x98\x80z", 5, "ab", -1 }, // four bytes, three of them kept
        { "ab\xF0\x9F\x98\x80z", 7, "ab\xF0\x9F\x98\x80", -1 },
        { "caf\xE9 noir", 5, "caf\xE9", -1 }, // a single-byte code page text is cut where it stands
        { nullptr, 4, "", 0 },
    };
    for (const Case& c : cases) {
        char out[16];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(ovrl_CopyText(out, c.cap, c.src), c.result) << (c.src ? c.src : "null");
        EXPECT_STREQ(out, c.out) << (c.src ? c.src : "null") << " in " << c.cap;
    }
}

TEST(OvrLayoutList, AFullListDropsAndCountsWhatDoesNotFit)
{
    OvrLayout* l = new OvrLayout;
    ovrl_Clear(l);
    for (int32_t i = 0; i < OVR_ITEMS + 3; i++)
        ovrl_Line(l, 0, 0, i, i, 0xFFFFFFFFu, 255);
    EXPECT_EQ(l->count, OVR_ITEMS);
    EXPECT_EQ(l->dropped, 3);
    EXPECT_EQ(ovrl_Text(l, 0, 0, 0, 0, "x", 0, 0), nullptr);
    // A text longer than an item keeps what fits, terminated.
    ovrl_Clear(l);
    const std::string longText(400, 'a');
    OvrItem* t = ovrl_Text(l, 99, 7, 1, 2, longText.c_str(), 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(strlen(t->text), (size_t)OVR_ITEM_TEXT - 1);
    EXPECT_EQ(t->font, OVR_FONT_PLAIN) << "an unknown font is the plain one";
    EXPECT_EQ(t->align, OVR_LEFT);
    delete l;
}

TEST_F(Overlay, ObjectivesListTheShownOnesUpToTheFirstEmptyNumber)
{
    // Win messages 3, 7, 0, 9: the list ends at the 0.
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 1] = 3;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 2] = 7;
    MissionHeaderBytes[MHDR_WIN_MESSAGE + 4] = 9;
    EventState.winDirectives = 1u << 1 | 1u << 2 | 1u << 4;
    EventState.winReached = 1u << 2;
    ovr_LayoutObjectives(l, 8, 160, 255);
    EXPECT_EQ(Texts(), (std::vector<std::string> { "Objectives", "Third", "Seventh" }));
    // Two square outlines of four lines; one red cross of six for the reached one.
    EXPECT_EQ(Count(OVR_LINE, 0xFFE0E0E0u), 8);
    EXPECT_EQ(Count(OVR_LINE, 0xFFFF0000u), 6);
    EXPECT_EQ(Count(OVR_TEXT_RAW, 0xFF808080u), 1) << "the reached one is grey";
    EXPECT_EQ(l->items[0].kind, OVR_BOX);
    EXPECT_EQ(l->items[0].x0, 8);
    EXPECT_EQ(l->items[0].y0, 160 - 24);

    // Hidden objectives are left out; a window's alpha goes to every item.
    ovrl_Clear(l);
    EventState.winDirectives = 1u << 2;
    ovr_LayoutObjectives(l, 8, 160, 128);
    EXPECT_EQ(Texts(), (std::vector<std::string> { "Objectives", "Seventh" }));
    for (int32_t i = 0; i < l->count; i++)
        EXPECT_EQ(l->items[i].alpha, 128u) << "item " << i;
}

TEST_F(Overlay, EmoteNamesAndChatAreShownAsTheyStand)
{
    ovr_LayoutEmotes(l);
    const std::vector<std::string> t = Texts();
    ASSERT_EQ(t.size(), (size_t)OVR_EMOTES);
    EXPECT_EQ(t[0], "1 - Follow me");
    EXPECT_EQ(t[1], "2 - %s%n%x") << "a data text is an argument, never the format";
    EXPECT_EQ(t[8], "9 - ") << "a missing emote name is empty";
    EXPECT_EQ(l->items[1].y0, 235);
    EXPECT_EQ(l->items[9].y0, 235 + 30 * 8);

    // A chat line from another player: drawn as it came, markup off, the
    // newest line at the bottom of the recent messages.
    ovrl_Clear(l);
    console_AddChatLine("older", -1, 930);
    console_AddChatLine("Bob: %n%s <b>100%", -1, 930);
    ovr_LayoutMessageHistory(l, 1024);
    ASSERT_GE(l->count, 3);
    const OvrItem& newest = l->items[l->count - 1];
    EXPECT_STREQ(newest.text, "Bob: %n%s <b>100%");
    EXPECT_TRUE(newest.flags & 0x100u);
    EXPECT_STREQ(l->items[l->count - 2].text, "older");
    EXPECT_GT(newest.y0, l->items[l->count - 2].y0);
    EXPECT_EQ(newest.pixels, 1);
}

TEST_F(Overlay, TheRespawnBarTurnsGreenAt2240AndGoesAtZero)
{
    struct Case
    {
        int32_t t;
        uint32_t colour; // 0: nothing drawn
        int32_t fraction;
    } cases[] = {
        { 0, 0, 0 },
        { -5, 0, 0 },
        { 2880, 0, 0 }, // a full wait: nothing left to show
        { 2879, 0xFFFF0000u, 0 },
        { 2241, 0xFFFF0000u, 221 },
        { 2240, 0xFF00FF00u, 222 },
        { 1440, 0xFF00FF00u, 500 },
        { 1, 0xFF00FF00u, 999 },
    };
    for (const Case& c : cases) {
        ovrl_Clear(l);
        ovr_LayoutRespawnBar(l, 512, 80, c.t);
        if (!c.colour) {
            EXPECT_EQ(l->count, 0) << c.t;
            continue;
        }
        ASSERT_EQ(l->count, 2) << c.t;
        EXPECT_EQ(l->items[0].kind, OVR_BAR);
        EXPECT_EQ(l->items[0].colour, c.colour) << c.t;
        EXPECT_EQ(l->items[0].fraction, c.fraction) << c.t;
        EXPECT_EQ(l->items[0].x0, 412);
        EXPECT_EQ(l->items[0].x1, 612);
        EXPECT_EQ(l->items[1].colour, c.colour);
        EXPECT_STREQ(l->items[1].text, "Respawn");
    }
}

TEST_F(Overlay, StartDelayAndPromptTexts)
{
    struct Case
    {
        int32_t s;
        const char* text;
    } cases[] = { { 75, "Starts in 1:15" }, { 65, "Starts in 1:05" }, { 5, "Starts in 0:05" } };
    for (const Case& c : cases) {
        ovrl_Clear(l);
        ovr_LayoutStartDelay(l, c.s);
        ASSERT_EQ(l->count, 3);
        EXPECT_STREQ(l->items[1].text, c.text);
    }
    ovrl_Clear(l);
    ovr_LayoutStartDelay(l, 0);
    EXPECT_EQ(l->count, 0);

    // The prompt: title in the box, typed text with the cursor, markup off;
    // typed format characters stay as typed.
    ovrl_Clear(l);
    ovr_LayoutPrompt(l, "Say", "%s%n <i>", 1);
    ASSERT_EQ(l->count, 2);
    EXPECT_STREQ(l->items[0].text, "Say");
    EXPECT_EQ(l->items[0].y0, 768 - 160);
    EXPECT_STREQ(l->items[1].text, "%s%n <i>_");
    EXPECT_EQ(l->items[1].flags, 0x101u);
    // A line as long as the prompt holds still shows its cursor.
    ovrl_Clear(l);
    const std::string full(200, 'w');
    ovr_LayoutPrompt(l, "", full.c_str(), 1);
    EXPECT_EQ(l->items[1].text[strlen(l->items[1].text) - 1], '_');

    // The cursor is off while bits 4 and 5 of the update count are both 0.
    const struct
    {
        uint32_t updates;
        int32_t on;
    } blink[] = { { 0, 0 }, { 15, 0 }, { 16, 1 }, { 32, 1 }, { 48, 1 }, { 63, 1 }, { 64, 0 }, { 79, 0 } };
    for (const auto& b : blink)
        EXPECT_EQ(ovr_PromptCursorOn(b.updates), b.on) << b.updates;
}

// A save file of no sections: its 1064-byte header (size, "701B"), the
// mission, the title at 32 and the game time in ticks at 80.
std::vector<uint8_t> SaveHeader(const char* title, uint32_t ticks)
{
    std::vector<uint8_t> b(1064, 0);
    b[0] = 0x28;
    b[1] = 0x04;
    memcpy(b.data() + 4, "701B", 4);
    memcpy(b.data() + 8, "c1m1.bms", 8);
    strncpy((char*)b.data() + 32, title, 23);
    for (int i = 0; i < 4; i++)
        b[80 + i] = (uint8_t)(ticks >> (8 * i));
    return b;
}

TEST_F(Overlay, SlotLinesGiveTheSaveTitleAndPlayTime)
{
    char out[OVR_ITEM_TEXT];
    // 1 h 2 min 3 s at 62 ticks a second.
    const std::vector<uint8_t> save = SaveHeader("By the %s wall", 223200 + 2 * 3720 + 3 * 62);
    ovr_FormatSlotInfo(2, save.data(), save.size(), out, sizeof out);
    EXPECT_STREQ(out, "2 By the %s wall 1:02:03");
    // A short or damaged file: an empty line.
    ovr_FormatSlotInfo(2, save.data(), save.size() - 1, out, sizeof out);
    EXPECT_STREQ(out, "");
    std::vector<uint8_t> bad = save;
    bad[4] = 'X';
    ovr_FormatSlotInfo(2, bad.data(), bad.size(), out, sizeof out);
    EXPECT_STREQ(out, "");
    ovr_FormatSlotInfo(2, nullptr, 0, out, sizeof out);
    EXPECT_STREQ(out, "");

    // The load list: every offered slot a line, the box sized by the readable ones.
    memset(&OvrSlots, 0, sizeof OvrSlots);
    OvrSlots.count = 3;
    OvrSlots.readable = 1;
    str_Copy(OvrSlots.lines[1], sizeof OvrSlots.lines[1], "2 Saved 0:00:01");
    ovr_LayoutLoadSlots(l);
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->items[0].kind, OVR_STDBOX);
    EXPECT_EQ(l->items[0].y1, 140 + 24);
    EXPECT_STREQ(l->items[2].text, "2 Saved 0:00:01");
    EXPECT_EQ(l->items[3].y0, 104 + 48);
    // A slot count past the lines held is bounded by them.
    ovrl_Clear(l);
    OvrSlots.count = 1000;
    ovr_LayoutLoadSlots(l);
    EXPECT_EQ(l->count, 1 + OVR_SLOTS);
}

int32_t g_dispatched[4], g_dispatches;
int RecordCommand(int32_t id, int32_t, int32_t, int32_t, int32_t)
{
    if (g_dispatches < 4) g_dispatched[g_dispatches] = id;
    g_dispatches++;
    return 1;
}

TEST_F(Overlay, ALostConnectionAfterTheEndLeavesTheMission)
{
    const CmdHooks saved = CmdHook;
    CmdHook.gameCommand = RecordCommand;
    g_dispatches = 0;
    ClientConnectionLost = 1;
    ClientGameOver = 0;
    ovr_DrawAll(&Screen);
    EXPECT_EQ(g_dispatches, 0) << "during the game the box tells the player";
    ClientGameOver = 1;
    ovr_DrawAll(&Screen);
    EXPECT_EQ(g_dispatches, 1);
    EXPECT_EQ(g_dispatched[0], 3) << "the exit command";
    ClientConnectionLost = 0;
    ClientGameOver = 0;
    CmdHook = saved;
}

TEST_F(Overlay, ALostConnectionDuringTheGameIsToldThenLeft)
{
    const CmdHooks saved = CmdHook;
    CmdHook.gameCommand = RecordCommand;
    g_dispatches = 0;
    ClientGameOver = 0;
    ClientConnectionLost = 1;
    // Four seconds of frames the box stands; the next one leaves the mission.
    for (int32_t f = 0; f < OVR_LOST_SHOWN_FRAMES; f++)
        ovr_DrawAll(&Screen);
    EXPECT_EQ(g_dispatches, 0);
    ovr_DrawAll(&Screen);
    ASSERT_EQ(g_dispatches, 1);
    EXPECT_EQ(g_dispatched[0], 3) << "the exit command";
    // A connection found again (a new session) starts the count anew.
    ClientConnectionLost = 0;
    ovr_DrawAll(&Screen);
    ClientConnectionLost = 1;
    g_dispatches = 0;
    ovr_DrawAll(&Screen);
    EXPECT_EQ(g_dispatches, 0);
    ClientConnectionLost = 0;
    CmdHook = saved;
}

TEST_F(Overlay, GameTypeNamesEndAtNine)
{
    EXPECT_STREQ(ovr_GameTypeName(0), "Deathmatch");
    EXPECT_STREQ(ovr_GameTypeName(9), "Deathmatch");
    EXPECT_STREQ(ovr_GameTypeName(8), "Flagball");
    EXPECT_STREQ(ovr_GameTypeName(10), "");
    EXPECT_STREQ(ovr_GameTypeName(-1), "");
}

TEST_F(Overlay, EveryWindowOfTheTableLaysOutWithinTheScreen)
{
    for (const OvrWindowRow* r = OvrWindows; r->name; r++) {
        ovrl_Clear(l);
        r->layout(l);
        EXPECT_EQ(l->dropped, 0) << r->name;
        for (int32_t i = 0; i < l->count; i++) {
            const OvrItem& it = l->items[i];
            if (it.pixels) continue;
            EXPECT_TRUE(it.x0 >= 0 && it.x0 <= 1024 && it.y0 >= 0 && it.y0 <= 768) << r->name << " item " << i;
        }
        EXPECT_EQ(ovrl_FindWindow(r->name), r);
    }
    EXPECT_EQ(ovrl_FindWindow("nothing"), nullptr);
    EXPECT_EQ(ovrl_FindWindow(nullptr), nullptr);
}

} // namespace
