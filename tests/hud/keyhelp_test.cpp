// Key names, binding texts, the help pages and the two windows' frames, with
// no string table loaded, so every text is its default with its marker.
#include "hud/keyhelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "hud/overlay.h"

namespace {

// The tests drive the key help through shared globals: rows go into CommandTable, keyhelp_Setup
// sorts them into pages and writes the current page's text, and the checks read the result from
// KeyHelpState. Rows must be in place before keyhelp_Setup, because a change to the table shows up
// in the pages only after the next setup. keyhelp_ChangePage rewrites the text for the new page,
// and keyhelp_Draw reports its window frames through KeyHelpBoxHook. Key names and binding words
// carry the marker "XX", titles and page lines the marker "!".
class KeyHelpTest : public ::testing::Test
{
protected:
    // The table, the page state and the overlay flags outlive a test, so rows or flags left by one
    // would otherwise appear in the next one's pages and frames.
    void SetUp() override
    {
        KeyHelpTable = nullptr;
        memset(CommandTable, 0, sizeof CommandTable);
        memset(&KeyHelpState, 0, sizeof KeyHelpState);
        ovr_Reset();
    }
    void TearDown() override
    {
        // The hook points at a function of these tests; left set, a later draw elsewhere would
        // still add to the recorded boxes.
        KeyHelpBoxHook = nullptr;
        ovr_Reset();
    }
    // A bound row of the table.
    static void Row(int32_t at, int16_t id, uint32_t category, uint32_t help, int16_t key, const char* bind)
    {
        // Only these six fields are written. The modifier, mouse trigger and flags keep the zeros
        // from SetUp, so a caller that wants one sets it after this call.
        CommandRow& r = CommandTable[at];
        r.id = id;
        r.category = category;
        r.helpTextId = help;
        r.key = key;
        str_Copy(r.bindName, sizeof r.bindName, bind);
        // The "!" makes the display name differ from the bind name, so a mix-up of a help line's
        // description and code name would fail the checks.
        str_Format(r.displayName, sizeof r.displayName, "!%s", bind);
    }
};

TEST_F(KeyHelpTest, KeyNamesComeFromTheTableOrTheCodeItself)
{
    // Each lookup fills two names: the plain one and the default display text. They differ only
    // for codes with a row in the key table, whose default carries the marker.
    struct Case
    {
        int32_t code;
        const char* name;
        const char* def;
    };
    const Case cases[] = {
        { 65, "A", "A" }, // a letter names itself
        { 48, "0", "0" },
        { 94, "^", "^" }, // a printable character without a row
        { 58, ":", ":" },
        { 219, "[", "[" },
        { 221, "]", "]" },
        { 0, "KEY 0", "KEY 0" },
        { 255, "KEY 255", "KEY 255" },
        { 7, "KEY 7", "KEY 7" }, // a control character is not printable
        { 200, "KEY 200", "KEY 200" }, // nor anything of the upper half
        { 13, "RETURN", "XXEnter" },
        { 32, "SPACE", "XXSpace" }, // the table's row wins over the character
        { 192, "`", "XX`" },
        { 220, "\\", "XX\\" },
        { 135, "F24", "XXF24" },
        { 254, "OEM_CLEAR", "XXOEM_CLEAR" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        char name[KEYHELP_NAME], def[KEYHELP_NAME];
        keyhelp_VirtualKeyName(name, def, c.code);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(def, c.def);
    }
}

TEST_F(KeyHelpTest, BindingTextsJoinModifiersKeyAndMouse)
{
    // The modifier is itself a key code (16 Shift, 17 Ctrl) and is put in front with a hyphen. The
    // joining "or" appears only between a key and a mouse input, and flag 0x200 adds " *" even to
    // an empty text.
    struct Case
    {
        int16_t key, mod, mouse;
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        { 13, 0, 1, 0, "XXEnter XXor XXmouse 1" },
        { 0, 17, 2048, 0, "XXCtrl-XXMouse Whl Dn" },
        { 116, 0, 0, 0x200, "XXF5 *" },
        { 65, 0, 0, 0x180, "XXCtrl - XXAlt - A" },
        { 65, 16, 0, 0x180, "XXShift-A" }, // a second key drops the Ctrl and Alt texts
        { 0, 0, 2, 0, "XXmouse 2" }, // only a mouse input: no joining word
        { 0, 0, 16, 0, "XXmouse 3" },
        { 0, 0, 1024, 0, "XXMouse Whl Up" },
        { 0, 0, 4, 0, "" }, // no name for that trigger
        { 0, 0, 4, 0x200, " *" },
        { 0, 0, 0, 0, "" },
    };
    for (const Case& c : cases) {
        CommandRow r = {};
        r.key = c.key;
        r.modKey = c.mod;
        r.mouseTrigger = c.mouse;
        r.flags = c.flags;
        char text[KEYHELP_TEXT];
        const int32_t n = keyhelp_BindingText(&r, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.key << " " << c.mod << " " << c.mouse;
        // The result is the text's length without its terminator, so 0 means nothing is bound that
        // has a name.
        EXPECT_EQ(n, (int32_t)strlen(c.text));
    }
    // A short buffer is cut, never overrun.
    CommandRow r = {};
    r.key = 13;
    r.mouseTrigger = 1;
    char small[8];
    memset(small, 'x', sizeof small);
    // The size given is 6 of the 8 bytes: five characters and the terminator fit, and the last
    // byte must keep its filler.
    keyhelp_BindingText(&r, small, 6);
    EXPECT_STREQ(small, "XXEnt");
    EXPECT_EQ(small[7], 'x');
}

TEST_F(KeyHelpTest, ThirtyCommandsOfOneCategoryFillPagesOf23And7)
{
    // Numbered 30 down to 1 in table order: the sort puts 1 first.
    for (int32_t i = 0; i < 30; i++) {
        char bind[16];
        str_Format(bind, sizeof bind, "w%02d", (int)(30 - i));
        // Row 100 gets help number 30 and row 129 gets 1, so table order is the reverse of the
        // expected order. The key letter repeats after 26 rows; it only has to be non-zero for the
        // row to count as bound.
        Row(100 + i, (int16_t)(100 + i), CMDCAT_WEAPONS, (uint32_t)(30 - i), (int16_t)('A' + i % 26), bind);
    }
    keyhelp_Setup();
    ASSERT_EQ(KeyHelpState.pageCount, 2);
    const HelpPage* p = KeyHelpState.pages;
    // Both row bounds are inclusive, hence the + 1.
    EXPECT_EQ(p[0].lastRow - p[0].firstRow + 1, 23);
    EXPECT_EQ(p[1].firstRow, p[0].lastRow + 1);
    EXPECT_STREQ(p[0].title, "!Weapons");
    EXPECT_STREQ(p[1].title, "!Weapons");
    EXPECT_EQ(p[0].category, 2);
    EXPECT_EQ(KeyHelpState.currentPage, 0);
    const HelpText& t = KeyHelpState.text;
    EXPECT_STREQ(t.title, "!Help - !Weapons");
    EXPECT_STREQ(t.pageLine, "!Page 1 of 2");
    EXPECT_STREQ(t.lines[0].codeName, "w01");
    EXPECT_STREQ(t.lines[0].description, "!w01");
    EXPECT_STREQ(t.lines[22].codeName, "w23");
    keyhelp_ChangePage(1);
    EXPECT_STREQ(KeyHelpState.text.pageLine, "!Page 2 of 2");
    EXPECT_STREQ(KeyHelpState.text.lines[6].codeName, "w30");
    // On the first page this line held "w08", so the page change must also clear the lines it does
    // not fill.
    EXPECT_EQ(KeyHelpState.text.lines[7].codeName[0], 0) << "seven rows on the second page";
}

TEST_F(KeyHelpTest, PagesSplitByCategoryAndListOnlyBoundShownRows)
{
    Row(10, 10, CMDCAT_CAMERA, 3001, 'C', "cam");
    Row(11, 11, CMDCAT_MOVEMENT, 0, 'U', "unnumbered");
    Row(12, 12, CMDCAT_MOVEMENT, 1002, 'W', "second");
    Row(13, 13, CMDCAT_MOVEMENT, 1001, 'S', "first");
    Row(14, 14, CMDCAT_DEBUG, 1, 'D', "debug"); // never listed
    Row(15, 15, CMDCAT_MOVEMENT, 1003, 0, "unbound"); // no key, no mouse
    Row(16, 16, CMDCAT_MOVEMENT, 1004, 0, "mouse");
    // The trigger alone makes this row count as bound. It has to be set before the setup, which
    // leaves out rows without an input.
    CommandTable[16].mouseTrigger = 2;
    keyhelp_Setup();
    ASSERT_EQ(KeyHelpState.pageCount, 2) << "a category change starts a page though the first has room";
    // The camera row stands first in the table, yet movement gets the first page: pages follow the
    // sort by category, not table order.
    EXPECT_EQ(KeyHelpState.pages[0].category, CMDCAT_MOVEMENT);
    EXPECT_EQ(KeyHelpState.pages[1].category, CMDCAT_CAMERA);
    EXPECT_STREQ(KeyHelpState.pages[1].title, "!Camera");
    const HelpLine* l = KeyHelpState.text.lines;
    EXPECT_STREQ(l[0].codeName, "first");
    EXPECT_STREQ(l[1].codeName, "second");
    // The unbound row's help number 1003 would put it here, between 1002 and 1004, so finding the
    // mouse row shows it was left out.
    EXPECT_STREQ(l[2].codeName, "mouse");
    EXPECT_STREQ(l[2].binding, "XXmouse 2");
    EXPECT_STREQ(l[3].codeName, "unnumbered") << "help number 0 follows the numbered rows";
    EXPECT_EQ(l[4].codeName[0], 0);
}

TEST_F(KeyHelpTest, PagesStopAt32AndPageStepsWrapBothWays)
{
    // 40 categories of one row each.
    for (int32_t i = 0; i < 40; i++)
        Row(i + 1, (int16_t)(i + 1), (uint32_t)(20 + i), 1, 'K', "row");
    keyhelp_Setup();
    // One page per category would need 40; the rows of the last eight are dropped, not added to
    // page 32.
    ASSERT_EQ(KeyHelpState.pageCount, KEYHELP_PAGES);
    const HelpPage& last = KeyHelpState.pages[KEYHELP_PAGES - 1];
    EXPECT_EQ(last.lastRow, last.firstRow) << "the last page keeps to its own category";
    EXPECT_STREQ(last.title, "!Unknown Type");

    // The argument 0 steps back and 1 steps forward.
    keyhelp_ChangePage(0);
    EXPECT_EQ(KeyHelpState.currentPage, KEYHELP_PAGES - 1) << "back from page 0 wraps to the last";
    EXPECT_STREQ(KeyHelpState.text.pageLine, "!Page 32 of 32");
    keyhelp_ChangePage(1);
    EXPECT_EQ(KeyHelpState.currentPage, 0) << "forward from the last wraps to page 0";

    // With nothing bound there is no page, and stepping stays on page 0.
    memset(CommandTable, 0, sizeof CommandTable);
    keyhelp_Setup();
    EXPECT_EQ(KeyHelpState.pageCount, 0);
    keyhelp_ChangePage(0);
    EXPECT_EQ(KeyHelpState.currentPage, 0);
    keyhelp_ChangePage(1);
    EXPECT_EQ(KeyHelpState.currentPage, 0);
    // The title of the earlier setup must be gone too, not just the page count.
    EXPECT_EQ(KeyHelpState.text.title[0], 0);
}

TEST_F(KeyHelpTest, WaypointAndPspPulseOver64LiveUpdates)
{
    const MapLegendEntry* waypoint = nullptr;
    const MapLegendEntry* person = nullptr;
    const MapLegendEntry* psp = nullptr;
    int32_t rows = 0;
    // The legend ends at an entry with an empty key.
    for (const MapLegendEntry* e = MapLegend; e->key[0]; e++, rows++) {
        if (strcmp(e->key, "hud_icon_waypoint") == 0) waypoint = e;
        if (strcmp(e->key, "hud_icon_person") == 0) person = e;
        if (strcmp(e->key, "hud_icon_psp") == 0) psp = e;
    }
    EXPECT_EQ(rows, KEYHELP_LEGEND_ROWS);
    ASSERT_TRUE(waypoint && person && psp);
    // Phase (n - 8) & 63, folded above 32: 0 at 8, 16 at 24, 32 at 40, 29 at 42.
    EXPECT_EQ(keyhelp_LegendColour(waypoint, 8), 0x7F000000u);
    // Each channel works out as 127 x phase / 32 rounded down, with the alpha fixed at 0x7F: phase
    // 16 gives 63 (0x3F). At 42 the phase is 34, folded to 63 - 34 = 29, which gives 115 (0x73).
    EXPECT_EQ(keyhelp_LegendColour(waypoint, 24), 0x7F3F3F3Fu);
    EXPECT_EQ(keyhelp_LegendColour(waypoint, 40), 0x7F7F7F7Fu);
    EXPECT_EQ(keyhelp_LegendColour(psp, 42), 0x7F737373u);
    EXPECT_EQ(keyhelp_LegendColour(psp, 8 + 64), 0x7F000000u) << "the period is 64 updates";
    // A person does not pulse: it has full colour at the count where the waypoint is black.
    EXPECT_EQ(keyhelp_LegendColour(person, 8), 0x7F7F7F7Fu);
}

struct BoxSeen
{
    int32_t left, top, right, bottom;
    std::string title;
};
// The hook gets no context argument, so the boxes are gathered here; they pile up over draws until
// cleared.
std::vector<BoxSeen> g_boxes;
void RecordBox(Screen2D*, int32_t l, int32_t t, int32_t r, int32_t b, const char* title, uint32_t)
{
    // The title is copied so that the record does not depend on the pointer after the call, and
    // null becomes an empty string because std::string cannot be built from null.
    g_boxes.push_back({ l, t, r, b, title ? title : "" });
}

TEST_F(KeyHelpTest, TheWindowsAreFramedWhereTheirFlagsSay)
{
    Row(1, 1, CMDCAT_SYSTEM, 10001, 112, "help");
    keyhelp_Setup();
    KeyHelpBoxHook = RecordBox;
    g_boxes.clear();
    keyhelp_Draw(&Screen);
    EXPECT_TRUE(g_boxes.empty()) << "nothing without a flag";

    OverlayState.helpScreen = 1;
    keyhelp_Draw(&Screen);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].left, 16);
    EXPECT_EQ(g_boxes[0].top, 16);
    // The help window keeps 16 pixels from each edge of a 1024 x 768 screen: 1024 - 16 = 1008 and
    // 768 - 16 = 752.
    EXPECT_EQ(g_boxes[0].right, 1008);
    EXPECT_EQ(g_boxes[0].bottom, 752);
    EXPECT_EQ(g_boxes[0].title, "!Help - !System");

    // The legend wins over the help window.
    OverlayState.helpMap = 1;
    keyhelp_Draw(&Screen);
    // The help flag is still set, so one new box, not two, shows that the legend replaces the help
    // window.
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].left, 280);
    EXPECT_EQ(g_boxes[1].top, 10);
    EXPECT_EQ(g_boxes[1].right, 792);
    EXPECT_EQ(g_boxes[1].bottom, 680);
}

} // namespace
