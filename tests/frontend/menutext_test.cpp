// Menu texts: editing a registered field from the keyboard (selection,
// limits, undo, cut, copy, paste, Escape and Enter), word wrapping and the
// drawing of fields in their state's colour. The menu space is the display
// (800 x 600); the test font's glyphs advance 8 units and stand 16 high.
#include "frontend/menutext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/text.h"
#include "frontend/menubutton.h"
#include "frontend/menufile.h"
#include "gfx/gfont.h"
#include "platform/win32/win32.h"
#include "support/drawcapture.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

// Sends key and mouse input to menu text fields and checks the edited buffers, the caret and
// anchor, and the glyph runs drawn. SetUp opens a capturing device, parses a menu with four texts,
// attaches a font, opens the screen and registers three of the texts on the fixture's own char
// arrays, which edits then change in place. A test gives a field the focus and sends packed events
// through Key, Type or Ctrl, or goes through menu_Update as a frame does. Runs renders once and
// returns what that render drew. The two counters record how often the Enter and Escape callbacks
// ran.
int g_enters, g_escapes;
int32_t OnEnter(void*, int32_t)
{
    g_enters++;
    return 0;
}
// SetUp gives this to Wide and OnEnter to Name, so the two fields show Escape with and without a
// callback.
int32_t OnEscape(void*, int32_t)
{
    g_escapes++;
    return 0;
}

// One drawn run of text: its colour, glyph count and top-left corner.
struct DrawnRun
{
    // Taken from the run's first vertex; the corner is the minimum over all its vertices.
    uint32_t colour;
    int glyphs;
    float x, y;
};

class MenuTextTest : public ::testing::Test
{
protected:
    std::vector<char> file;
    // Sixteen characters and the terminating zero.
    char name[17] = "hello";
    char wide[32] = "0123456789";
    // Here the field's width of 40 units is the limit, reached at five glyphs, long before the 32
    // bytes are full.
    char narrow[32] = "";
    HWND window = nullptr;

    void SetUp() override
    {
        mem_CreateMain();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 800, 600), 0);
        // The keyboard queue and the counters outlive a test, so both are reset before each one.
        input_ClearKeyboard();
        g_enters = g_escapes = 0;
        menu_Init(800, 600);
        const std::string text = "RGB White { RED 254; GREEN 254; BLUE 254; }\n"
                                 "RGB Grey { RED 100; GREEN 60; BLUE 20; }\n"
                                 "FONT F { NORM_FG White; LIT_FG White; DIS_FG Grey; }\n"
                                 "WND W { X 0; Y 0; }\n"
                                 "TEXT Name { WND W; FONT F; X 10; Y 10; WIDTH 400; }\n"
                                 "TEXT Wide { WND W; FONT F; X 10; Y 40; WIDTH 400; }\n"
                                 "TEXT Narrow { WND W; FONT F; X 10; Y 70; WIDTH 40; }\n"
                                 "TEXT Box { WND W; FONT F; X 400; Y 100; WIDTH 32; HEIGHT 32;"
                                 " ALIGNMENT MULTI_CENTER; }\n"
                                 "SCREEN S { WND W; }\n";
        file.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(file.data(), (int32_t)file.size(), menu_ParseBlock), 1);
        GFont* g = gfont_Create();
        const std::vector<uint8_t> b = FntFixture().Bytes();
        ASSERT_EQ(gfont_LoadFnt(g, b.data(), b.size()), 0);
        // The menu text names no font file, so the font is attached by hand, before anything is
        // measured or drawn with F.
        menu_FindFont("F")->font = g;
        menu_BindCallbacks(nullptr);
        menu_OpenScreen("S", 0);
        // The size counts the terminating zero. The Enter callback comes before the Escape
        // callback in the arguments.
        menu_RegisterTextEntry("Name", name, sizeof name, OnEnter, nullptr);
        menu_RegisterTextEntry("Wide", wide, sizeof wide, nullptr, OnEscape);
        menu_RegisterTextEntry("Narrow", narrow, sizeof narrow, nullptr, nullptr);
    }
    // Takes things down in the reverse order of SetUp: menus, fonts, device, then the memory.
    void TearDown() override
    {
        menu_Shutdown();
        gfont_DestroyAll();
        gfxtest_End();
        mem_ReleaseAll();
    }
    // Packs an event as menutext_Key takes it: the virtual key in the low 8 bits, the character
    // from bit 8, the flags from bit 16. Key(VK_BACK, 8) gives 0x0808.
    static void Key(uint32_t vk, uint32_t ch = 0, uint32_t flags = 0)
    {
        menutext_Key(vk | (ch << 8) | (flags << 16));
    }
    // Sends characters with virtual key 0. The cast through unsigned char keeps a character above
    // 127 from being sign-extended into the flag bits.
    static void Type(const char* s)
    {
        for (; *s; s++)
            Key(0, (uint32_t)(unsigned char)*s);
    }
    // Sends the letter as a virtual key with the control flag and no character; the control
    // characters themselves are sent with Key.
    static void Ctrl(char letter) { Key((uint32_t)letter, 0, KEYEV_CONTROL); }
    static MenuText* Text(const char* n) { return menu_FindText(n); }
    // Looks just at draws made after the mark, so earlier renders do not count. A glyph is two
    // triangles, six vertices: a list of 30 vertices is a run of 5 glyphs.
    std::vector<DrawnRun> Runs()
    {
        const size_t mark = capture_Mark();
        menu_Render();
        std::vector<DrawnRun> out;
        for (const CapturedDraw& d : capture_Since(mark)) {
            // An empty draw has to be skipped, since the colour is read from vertex 0.
            if (d.type != D3DPT_TRIANGLELIST || d.vertices.empty()) continue;
            DrawnRun r { d.vertices[0].diffuse, (int)d.vertices.size() / 6, 1e9f, 1e9f };
            for (const GScreenVertex& v : d.vertices) {
                r.x = std::min(r.x, v.x);
                r.y = std::min(r.y, v.y);
            }
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(MenuTextTest, FocusSelectsTheWholeTextSoTheFirstKeyReplacesIt)
{
    menu_ActivateTextEntry("Name");
    ASSERT_EQ(menu_GetFocusedText(), Text("Name"));
    EXPECT_EQ(menu_IsTextEntryActive(), 1);
    EXPECT_EQ(Text("Name")->caret, 5);
    EXPECT_EQ(Text("Name")->anchor, 0);
    Type("x");
    EXPECT_STREQ(name, "x");
    Type("yz");
    EXPECT_STREQ(name, "xyz");
    // Left twice, then Shift+Right: one character selected, then replaced.
    Key(VK_LEFT);
    Key(VK_LEFT);
    // From the end of "xyz" the caret has gone from 3 to 1. Shift keeps the anchor at 1 and takes
    // the caret to 2, so "y" is selected and Q replaces it.
    Key(VK_RIGHT, 0, KEYEV_SHIFT);
    Type("Q");
    EXPECT_STREQ(name, "xQz");
    Key(VK_HOME);
    Type("<");
    EXPECT_STREQ(name, "<xQz");
}

TEST_F(MenuTextTest, AFieldOfSize17TakesSixteenCharactersAndPasteKeepsWhatFits)
{
    menu_ActivateTextEntry("Name");
    // The "a" replaces the selected "hello", "p" is the sixteenth character, and the ten letters
    // after it are dropped.
    Type("abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(name, "abcdefghijklmnop");
    // Copy "0123456789" from the wide field, paste it after 12 characters.
    menu_ActivateTextEntry("Wide");
    Ctrl('C');
    EXPECT_STREQ(menutext_Clipboard(), "0123456789");
    menu_ActivateTextEntry("Name");
    // The new focus has selected the old text again, so these twelve letters replace it and leave
    // room for four of the ten pasted digits.
    Type("abcdefghijkl");
    Ctrl('V');
    EXPECT_STREQ(name, "abcdefghijkl0123");
    EXPECT_EQ(Text("Name")->caret, 12) << "the caret stays before the pasted text";
    // The control characters themselves do the same.
    Key(VK_END);
    Key(VK_BACK, 8);
    Key(VK_BACK, 8);
    // Character 22 is Ctrl+V. The two backspaces have left "abcdefghijkl01", fourteen characters,
    // so "01" is all of the paste that fits.
    Key(0, 22);
    EXPECT_STREQ(name, "abcdefghijkl0101");
}

TEST_F(MenuTextTest, CutDeletesTheSelectionAndKeepsItForPaste)
{
    menu_ActivateTextEntry("Wide");
    // Home drops the selection made by the focus; without it the cut would not be limited to "01".
    Key(VK_HOME);
    Key(VK_RIGHT, 0, KEYEV_SHIFT);
    Key(VK_RIGHT, 0, KEYEV_SHIFT);
    Ctrl('X');
    EXPECT_STREQ(wide, "23456789");
    Key(VK_END);
    Ctrl('V');
    EXPECT_STREQ(wide, "2345678901");
}

// Escape and Enter both end the focus; what differs is whether the edit is kept.
TEST_F(MenuTextTest, EscapeRestoresOnlyWithAnEscapeCallback)
{
    // Without one the edit stays.
    menu_ActivateTextEntry("Name");
    Type("edited");
    Key(VK_ESCAPE, 27);
    EXPECT_STREQ(name, "edited");
    EXPECT_EQ(menu_GetFocusedText(), nullptr);
    EXPECT_EQ(Text("Name")->colourState, 3) << "a field without the focus shows disabled";
    // With one the text from the moment of focus comes back.
    menu_ActivateTextEntry("Wide");
    Type("gone");
    // Typing "gone" replaced all ten digits, so the whole earlier text has to return, not just the
    // last letter's change.
    Key(VK_ESCAPE, 27);
    EXPECT_STREQ(wide, "0123456789");
    EXPECT_EQ(g_escapes, 1);
    // Enter keeps the text and calls its callback.
    menu_ActivateTextEntry("Name");
    Type("kept");
    Key(VK_RETURN, 13);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(g_enters, 1);
    EXPECT_EQ(menu_IsTextEntryActive(), 0);
}

// Home and End also clear the selection made by the focus, which Delete or Backspace would
// otherwise remove whole. Each key is then used where it has a character to take: Delete removes
// the "0" and Backspace the "9".
TEST_F(MenuTextTest, DeleteAtTheEndAndBackspaceAtTheStartChangeNothing)
{
    menu_ActivateTextEntry("Wide");
    Key(VK_END);
    Key(VK_DELETE);
    EXPECT_STREQ(wide, "0123456789");
    Key(VK_HOME);
    Key(VK_BACK, 8);
    EXPECT_STREQ(wide, "0123456789");
    Key(VK_DELETE);
    EXPECT_STREQ(wide, "123456789");
    Key(VK_END);
    Key(VK_BACK, 8);
    EXPECT_STREQ(wide, "12345678");
}

// There is one step of undo, and it swaps: the second Ctrl+Z undoes the first and brings back the
// text together with its caret. End comes first so that "A" is appended and does not replace the
// selection.
TEST_F(MenuTextTest, UndoTwiceReturnsToTheEdit)
{
    menu_ActivateTextEntry("Wide");
    Key(VK_END);
    Type("A");
    EXPECT_STREQ(wide, "0123456789A");
    Ctrl('Z');
    EXPECT_STREQ(wide, "0123456789");
    Ctrl('Z');
    EXPECT_STREQ(wide, "0123456789A");
    EXPECT_EQ(Text("Wide")->caret, 11);
}

TEST_F(MenuTextTest, AnInsertionWiderThanTheFieldIsUndone)
{
    // Five glyphs of 8 fill the 40-unit field.
    menu_ActivateTextEntry("Narrow");
    // With "f" the text would be 48 units wide, so that insertion is taken back, and "g" fares the
    // same; the caret has to return to 5 with the text.
    Type("abcdefg");
    EXPECT_STREQ(narrow, "abcde");
    EXPECT_EQ(Text("Narrow")->caret, 5);
}

TEST_F(MenuTextTest, KeysReachTheFocusedFieldThroughTheMenuFrame)
{
    menu_ActivateTextEntry("Name");
    for (const char c : { 'O', 'K' }) {
        // A key press arrives as a key event and a character event. The result "OK" shows that
        // each letter is inserted once, from one of the two, and that a single update handles all
        // the queued events.
        input_KeyDown((uint32_t)c, 0);
        input_KeyChar((uint32_t)c);
    }
    menu_Update();
    EXPECT_STREQ(name, "OK");
}

TEST_F(MenuTextTest, WordsWrapAtSpacesAndLongWordsBreakInside)
{
    struct Case
    {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    } cases[] = {
        { "aa bb cc", 40, { "aa bb", "cc" } },
        { "abcdefghij", 32, { "abcd", "efgh", "ij" } },
        { "one\ntwo", 0, { "one", "two" } },
        { "aaaa bbbb", 32, { "aaaa", "bbbb" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t starts[8], lengths[8];
        // Lines come back as offsets and lengths into the source, and the space or newline at a
        // break belongs to neither line: "aa bb cc" gives 0 with length 5 and 6 with length 2. "aa
        // bb" fits although it fills the 40 units exactly, and width 0 sets no limit.
        const int32_t n = menutext_WrapLines(c.text, menu_FindFont("F"), c.width, 1.0f, starts, lengths, 8);
        std::vector<std::string> got;
        for (int32_t i = 0; i < n; i++)
            got.emplace_back(c.text + starts[i], (size_t)lengths[i]);
        EXPECT_EQ(got, c.lines);
    }
    int32_t lines = 0, fit = 0;
    // The first result counts all the lines, whether they fit or not; the second is 40 / 16 = 2
    // whole lines.
    menu_CountWrappedLines("abcdefghij", menu_FindFont("F"), 32, 40, 1.0f, &lines, &fit);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(fit, 2) << "two 16-unit lines fit 40 units";
}

TEST_F(MenuTextTest, AWrappedFieldFromItsThirdLineDrawsItAtTheBoxTop)
{
    char box[64] = "aaaa bbbb cc dddd";
    menu_RegisterTextEntry("Box", box, sizeof box, nullptr, nullptr);
    // A text pointer of null keeps a field from drawing, so the runs found below belong to Box
    // alone.
    Text("Name")->text = nullptr;
    Text("Wide")->text = nullptr;
    Text("Narrow")->text = nullptr;
    Text("Box")->firstLine = 2;
    // Lines "aaaa", "bbbb", "cc", "dddd": "cc" at the top, centred on 400,
    // then "dddd"; the 32-unit box holds two.
    const std::vector<DrawnRun> runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].glyphs, 2);
    // "cc" is 16 units wide, so centred on 400 it starts at 392; half a pixel is taken off each
    // coordinate when drawn. The next line lies 16 lower, at 115.5.
    EXPECT_FLOAT_EQ(runs[0].x, 391.5f);
    EXPECT_FLOAT_EQ(runs[0].y, 99.5f);
    EXPECT_EQ(runs[1].glyphs, 4);
    EXPECT_FLOAT_EQ(runs[1].y, 115.5f);
}

TEST_F(MenuTextTest, FieldsDrawInTheirStatesColourAndFocusAddsTheCaret)
{
    Text("Wide")->text = nullptr;
    Text("Narrow")->text = nullptr;
    Text("Box")->text = nullptr;
    // Normal: the halved normal colour. Disabled after the focus goes.
    std::vector<DrawnRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    // 254 halved is 127, or 0x7F, in each channel. The disabled colour checked at the end is 100,
    // 60, 20 halved: 50, 30, 10, or 0x32, 0x1E, 0x0A.
    EXPECT_EQ(runs[0].colour, 0xFF7F7F7Fu);
    EXPECT_FLOAT_EQ(runs[0].x, 9.5f);
    menu_ActivateTextEntry("Name");
    // The caret's underscore follows the five letters while its counter is
    // above 0.
    runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    // The field starts at 10 and five letters take 40 units: 50, less the half pixel.
    EXPECT_FLOAT_EQ(runs[1].x, 49.5f);
    EXPECT_EQ(runs[1].glyphs, 1);
    menu_DropTextFocus();
    runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].colour, 0xFF321E0Au);
}

TEST_F(MenuTextTest, SetTextCutsToTheBufferAndUnknownNamesAreRefused)
{
    menu_SetText("Name", "a text far longer than sixteen");
    EXPECT_STREQ(name, "a text far longe");
    std::vector<std::string> trace;
    static std::vector<std::string>* s_trace;
    s_trace = &trace;
    menu_SetTraceSink([](const char* line) { s_trace->push_back(line); });
    // Box is in the parsed menu, but SetUp does not register it, so it has no buffer to write to
    // and cannot take the focus.
    menu_SetText("Box", "x"); // a text, never registered
    menu_ActivateTextEntry("Box");
    menu_SetTraceSink(nullptr);
    EXPECT_EQ(trace,
        (std::vector<std::string> { "ERROR - [TEXT] Tried to set text for (Box) but was not found.",
            "ERROR - [TEXT] Tried to activate (Box) but was not registered." }));
    EXPECT_EQ(menu_GetFocusedText(), nullptr);
}

TEST_F(MenuTextTest, TheHotMarkerGivesTheHotLetterAndIsRemoved)
{
    // The first marker in a string is removed and its place becomes the hot position: 2 in LOAD,
    // after "Lo". A later marker stays as plain text, and a string without one gets -1.
    const char source[] = "[Menu]\nSTART={hot}Start\nQUIT=Quit\nLOAD=Lo{hot}ad {hot}x\n";
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(text_CompileSource(source, sizeof source - 1, &b, nullptr, 0), 0);
    // The compiled data is binary, so it is copied by its length and not up to a zero, and before
    // the buffer is released.
    ASSERT_TRUE(test_WriteFile(
        "menustr.bin", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    std::string text = "STRING_RESOURCE { FILE menustr.bin; }\n";
    std::vector<char> buf(text.begin(), text.end());
    ASSERT_EQ(menu_ParseMN2(buf.data(), (int32_t)buf.size(), menu_ParseBlock), 1);
    struct Case
    {
        const char* key;
        const char* text;
        int32_t hot;
    } cases[] = { { "START", "Start", 0 }, { "QUIT", "Quit", -1 }, { "LOAD", "Load {hot}x", 2 } };
    for (const Case& c : cases) {
        const MenuStringRes* s = menu_GetString(c.key);
        ASSERT_NE(s, nullptr) << c.key;
        EXPECT_STREQ(s->text, c.text);
        EXPECT_EQ(s->hotPosition, c.hot) << c.key;
    }
}

TEST_F(MenuTextTest, AClickOnATextEntryButtonPlacesTheCaretAndADragSelects)
{
    std::string more
        = "IMAGE E { FILE cb; }\n"
          "BUTTON Edit { WND W; IMAGE E; X 10; Y 200; STRING Wide; FONT F; FLAGS TEXT_ENTRY+LEFT; }\n";
    std::vector<char> buf(more.begin(), more.end());
    ASSERT_EQ(menu_ParseMN2(buf.data(), (int32_t)buf.size(), menu_ParseBlock), 1);
    // The image has no picture to take a size from; 200 by 20 gives the button an area that both
    // mouse positions fall in.
    menu_FindImage("E")->width = 200;
    menu_FindImage("E")->height = 20;
    menu_ActivateTextEntry("Wide");
    Runs(); // the label starts 5 units into the picture: x 15
    EXPECT_STREQ(menu_FindButton("Edit")->label, "0123456789");
    // x 41 is 26 units in: nearer the boundary after 3 characters (24) than
    // after 4 (32).
    Mouse = {};
    Mouse.x = 41;
    Mouse.y = 205;
    Mouse.buttons = MK_LBUTTON;
    menu_Update();
    EXPECT_EQ(Text("Wide")->caret, 3);
    EXPECT_EQ(Text("Wide")->anchor, 3);
    // 45 units lie nearer the boundary after 6 characters (48) than after 5 (40). The button is
    // still held from the last update, so this counts as a drag and the anchor stays.
    Mouse.x = 60; // 45 units in: after 6
    menu_Update();
    EXPECT_EQ(Text("Wide")->caret, 6);
    EXPECT_EQ(Text("Wide")->anchor, 3) << "held and moved, the press selects";
    // Mouse is global; clearing it keeps the held button from reaching the next test.
    Mouse = {};
}

} // namespace
