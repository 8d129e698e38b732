// Menu resource files: the text format as the parser cuts it into blocks and
// pairs, its error lines, and what the blocks become.
#include "frontend/menufile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"

namespace {

struct Seen
{
    std::string keyword;
    std::string name; // "<none>" when the block has none
    std::vector<std::pair<std::string, std::string>> pairs; // value "<none>" when absent
};

// The parser's client and the trace sink are plain functions with no argument for the test's own
// data, so they reach the running fixture through these two pointers. SetUp aims them at the
// fixture's vectors, and Collect and Keep may not run before that.
std::vector<Seen>* g_blocks;
std::vector<std::string>* g_trace;

// Parser client that records the block and returns 1 to let the parse go on. Halt is the
// counterpart that returns 0.
int32_t Collect(const MenuParseBlock* b)
{
    Seen s { b->keyword, b->name ? b->name : "<none>", {} };
    for (int32_t i = 0; i < b->count; i++)
        s.pairs.emplace_back(b->pairs[i].key, b->pairs[i].value ? b->pairs[i].value : "<none>");
    g_blocks->push_back(s);
    return 1;
}

// Stores each trace line with its newline, which is why the expected error texts end in "\n".
void Keep(const char* line)
{
    g_trace->push_back(line);
}

// Each test gets fresh menu memory and a menu space of 800 x 600. Parse only records blocks
// through Collect, while LoadText builds real primitives from them.
class MenuFileTest : public ::testing::Test
{
protected:
    std::vector<Seen> blocks;
    std::vector<std::string> trace;
    void SetUp() override
    {
        mem_CreateMain();
        g_blocks = &blocks;
        g_trace = &trace;
        menu_SetTraceSink(Keep);
        menu_Init(800, 600);
    }
    // Undoes SetUp in reverse: the menus go while their memory still exists, and the sink is taken
    // off before the vector it writes to dies with the fixture.
    void TearDown() override
    {
        menu_Shutdown();
        menu_SetTraceSink(nullptr);
        mem_ReleaseAll();
    }
    // The text is copied because the parser takes a writable buffer. The copy has no terminating
    // zero, so the length passed along is what ends the text. Old blocks and trace lines are
    // dropped first, so the results belong to this call alone.
    int32_t Parse(const std::string& text)
    {
        buffer.assign(text.begin(), text.end());
        blocks.clear();
        trace.clear();
        return menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), Collect);
    }
    // The trace line between "Starting" and "Ending", or "" when none.
    std::string Error() const
    {
        // Only the first line that is neither of the two framing lines is returned; any later ones
        // are passed over.
        for (const std::string& l : trace)
            if (l != "Starting MN2 Parse\n" && l != "Ending MN2 Parse\n") return l;
        return "";
    }
    // A member and not a local of Parse, so the text outlives the call that parsed it.
    std::vector<char> buffer;
};

TEST_F(MenuFileTest, PairFormsAndTheirErrors)
{
    struct Case
    {
        const char* text;
        int32_t ok;
        const char* key; // the block's one pair when ok
        const char* value;
        const char* error; // trace line when not ok
    };
    // An '=' separates only when it touches the key: in "K = V" the blank has already ended the
    // key, and the '=' then stands where a value or ';' should be. In the "a//x" case the comment
    // swallows the rest of the line with its newline, so the string joins up to "ay" and the error
    // for a new line in quotes does not arise.
    const Case cases[] = {
        { "B {\nK V;\n}", 1, "K", "V", "" },
        { "B {\nK=V;\n}", 1, "K", "V", "" },
        { "B {\nK= V;\n}", 1, "K", "V", "" },
        { "B {\nK = V;\n}", 0, "", "", "Expected ';' got '=' at line 2\n" },
        { "B {\nK V W;\n}", 1, "K", "V", "" }, // the second word is ignored
        { "B {\nK\nV;\n}", 1, "K", "V", "" }, // a key at a line's end takes the next line
        { "B {\nK V\n}", 1, "K", "V", "" }, // the last pair ends at its line end
        { "B {\nK ;\n}", 1, "K", "<none>", "" },
        { "B {\nK \"a b;c\";\n}", 1, "K", "a b;c", "" },
        { "B {\nK \"a//x\ny\";\n}", 1, "K", "ay", "" }, // "//" in quotes comments out the line
        { "B {\nK V}", 0, "", "", "Expected ';' got '}' at line 2\n" },
        { "B {\nK }", 0, "", "", "Expected ';' got '}' at line 2\n" },
        { "B {\n;K V;\n}", 0, "", "", "Illegal character ';' at line 2\n" },
        { "B {\n=V;\n}", 0, "", "", "Illegal character '=' at line 2\n" },
        { "B {\n_K V;\n}", 0, "", "", "Illegal character '_' at line 2\n" },
        { "B {\nK\"x V;\n}", 0, "", "", "Illegal quote at line 2\n" },
        { "B {\nK \"a\nb\";\n}", 0, "", "", "Unexpected new line in quoted string at line 2\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Parse(c.text), c.ok);
        EXPECT_EQ(Error(), c.error);
        // The key and value of a failing case are blank fillers and are not compared.
        if (!c.ok) continue;
        // The two size checks must abort the test, since the lines after them index the first
        // block and its first pair.
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks[0].pairs.size(), 1u);
        EXPECT_EQ(blocks[0].pairs[0].first, c.key);
        EXPECT_EQ(blocks[0].pairs[0].second, c.value);
    }
}

// Covers what stands between a keyword and its '{', and how a block may end.
TEST_F(MenuFileTest, BlockHeadsNamesAndEnds)
{
    struct Case
    {
        const char* text;
        int32_t ok;
        // Blocks delivered before the parse ended, checked for failing texts too: a block goes to
        // the client when it closes, so a later error does not take it back. The text with the
        // comment lines delivers A and then fails inside B.
        int blocks;
        const char* name; // of the first block
        const char* error;
    };
    const Case cases[] = {
        { "WND {\nX 1;\n}", 1, 1, "<none>", "" },
        { "WND{\nX 1;\n}", 1, 1, "WND", "" }, // against the brace: named after itself
        { "WND \"My Wnd\" {\nX 1;\n}", 1, 1, "My Wnd", "" },
        { "WND a\n{ X 1; }", 1, 1, "a", "" },
        { "WND a b {\nX 1;\n}", 0, 0, "", "Expected '{' got ' ' at line 1\n" },
        { "WND ; {}", 0, 0, "", "Expected '{' got ';' at line 1\n" },
        { "WND= {}", 0, 0, "", "Expected '{' got '=' at line 1\n" },
        { "\"WND\" {}", 0, 0, "", "Illegal quote at line 1\n" },
        // A key written against the brace ends the block and is dropped.
        { "A { X 1;\nK}\nB { }", 1, 2, "<none>", "" },
        // The last block without its brace is dropped; the parse succeeds.
        { "A { X 1; }\nB {\nX 2;\n", 1, 1, "<none>", "Unexpected end of file at line 4\n" },
        { "// only a comment\n\n// and another\nA { X 1; }\nB { Y Z\nQ = 1; }", 0, 1, "<none>",
            "Expected ';' got '=' at line 6\n" }, // comment lines count
        { "", 1, 0, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Parse(c.text), c.ok);
        EXPECT_EQ(Error(), c.error);
        ASSERT_EQ((int)blocks.size(), c.blocks);
        // A text without blocks has no first entry to look at, and failing cases are judged by
        // their error and block count alone.
        if (c.blocks && c.ok) {
            EXPECT_EQ(blocks[0].name, c.name);
        }
    }
    // The dropped key again, this time to count the pairs: X stays and K is gone, with the parse
    // still ending normally.
    Parse("A { X 1;\nK}");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pairs.size(), 1u) << "the key against the brace is dropped";
    EXPECT_EQ(trace.front(), "Starting MN2 Parse\n");
    EXPECT_EQ(trace.back(), "Ending MN2 Parse\n");
}

// Pins the limit from both sides: 256 pairs pass and one more fails the parse.
TEST_F(MenuFileTest, MoreThan256PairsStopWithALine)
{
    std::string text = "B {\n";
    for (int i = 0; i < 256; i++)
        text += "K" + std::to_string(i) + " " + std::to_string(i) + ";\n";
    ASSERT_EQ(Parse(text + "}"), 1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pairs.size(), 256u);
    EXPECT_EQ(blocks[0].pairs[255].second, "255");
    // The block is lost as a whole, not cut to its first 256 pairs.
    EXPECT_EQ(Parse(text + "K256 x;\n}"), 0);
    EXPECT_EQ(Error(), "More than 256 pairs in a block at line 258\n");
    EXPECT_TRUE(blocks.empty());
}

// Client that refuses every block, to end the parse from outside the parser.
int32_t Halt(const MenuParseBlock*)
{
    return 0;
}

TEST_F(MenuFileTest, AClientThatSaysStopEndsTheParse)
{
    // An array and not a pointer to the literal, since the parser needs writable text.
    char text[] = "A {\n}\nB { }";
    trace.clear();
    EXPECT_EQ(menu_ParseMN2(text, (int32_t)strlen(text), Halt), 0);
    EXPECT_EQ(Error(), "Client halted parsing at line 2\n");
}

// Writes a block and parses the result, so the writer and the parser are held to the same format.
TEST_F(MenuFileTest, WrittenBlocksReadBackTheSame)
{
    // One plain value, one with a blank, ';' and braces that survives only inside quotes, and one
    // key without a value.
    const MenuPair pairs[] = { { "X", "10" }, { "NAME", "two words; {x}" }, { "BARE", nullptr } };
    const MenuParseBlock b { "BUTTON", "Go On", pairs, 3 };
    char out[512];
    const int32_t n = menufile_WriteBlock(out, sizeof out, &b);
    ASSERT_GT(n, 0);
    // Values are quoted even when they would not need it. A null value becomes a bare key before "
    // ;", the form that the parser reads back as having no value.
    EXPECT_STREQ(out, "BUTTON \"Go On\" {\n    X \"10\";\n    NAME \"two words; {x}\";\n    BARE ;\n}\n");
    ASSERT_EQ(Parse(out), 1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].name, "Go On");
    ASSERT_EQ(blocks[0].pairs.size(), 3u);
    EXPECT_EQ(blocks[0].pairs[1].second, "two words; {x}");
    EXPECT_EQ(blocks[0].pairs[2].second, "<none>");
    // What no quoted text can hold is refused, as is a buffer too small.
    const MenuPair bad[] = { { "X", "a\"b" } };
    const MenuParseBlock b2 { "B", nullptr, bad, 1 };
    EXPECT_EQ(menufile_WriteBlock(out, sizeof out, &b2), -1);
    // Eight bytes cannot even hold the head, which takes 16 characters up to its brace.
    EXPECT_EQ(menufile_WriteBlock(out, 8, &b), -1);
}

// ---- the blocks ----

int32_t LoadText(const std::string& text, std::vector<char>* buffer)
{
    // The caller supplies the buffer, so a second text can be loaded without overwriting the one
    // the existing primitives were made from.
    buffer->assign(text.begin(), text.end());
    // menu_ParseBlock builds primitives instead of recording, so the fixture's blocks stay
    // untouched. The trace is not cleared either.
    return menu_ParseMN2(buffer->data(), (int32_t)buffer->size(), menu_ParseBlock);
}

TEST_F(MenuFileTest, BlocksMakeTheirPrimitives)
{
    // Mixes upper and lower case, the '=' form, both flag separators and unknown words on purpose.
    // The block with the unknown keyword at the end must not make the load fail.
    const std::string text
        = "version { version 1; }\n"
          "wnd Main { image Back; x 100; y=50; Width 300; HEIGHT 200; ZORDER 3; }\n"
          "RGB Red { RED 255; }\n"
          "FONT F { FILE a.fnt; NORM_FG Red; LIT_FG Blue; }\n"
          "RGB Blue { BLUE 255; }\n"
          "IMAGE Pic { FILE p.tga; CELLS 0; FLAGS STANDARD_TRANSPARENT+APPLYFOG|nonsense; }\n"
          "BUTTON Go { WND main; GROUP -3; FLAGS CENTER|CHECKBOX+junk; SCALE 1.5; INTENSITY 0.5;\n"
          "  PARAM1 \"a name that is much longer than thirty-one characters\"; }\n"
          "ESCAPECB Esc { WND Main; CALLBACK back; X 40; }\n"
          "TEXT T { WND Main; ALIGNMENT MULTI_CENTER; }\n"
          "SOMETHING { ignored yes; }\n";
    ASSERT_EQ(LoadText(text, &buffer), 1) << Error();
    // Defined as "Main" and found as "MAIN"; the button names it "main", so windows are matched
    // without regard to case.
    MenuWindow* w = menu_FindWindow("MAIN");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->x, 100);
    EXPECT_EQ(w->y, 50);
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->height, 200);
    EXPECT_EQ(w->zorder, 3);
    EXPECT_STREQ(w->imageName, "Back");
    ASSERT_EQ(w->children.count, 3) << "Go, Esc and T name the window";

    MenuFont* f = menu_FindFont("F");
    ASSERT_NE(f, nullptr);
    // Red sits above the two lower bytes: 255 x 65536 = 0xFF0000.
    EXPECT_EQ(f->colours[0], 0xFF0000) << "NORM_FG";
    EXPECT_EQ(f->colours[2], 0) << "Blue is defined after the font: black";

    MenuImage* im = menu_FindImage("Pic");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->cells, 1) << "CELLS 0 counts as 1";
    // The bits of the two known words are joined, and "nonsense" adds none.
    EXPECT_EQ(im->flags, 0x300651u | 0x20000u);

    MenuButton* go = menu_FindButton("go");
    ASSERT_NE(go, nullptr);
    // The minus sign becomes the top bit over the plain number, so -3 is stored as 0x80000003 and
    // not as the two's complement 0xFFFFFFFD.
    EXPECT_EQ(go->group, (int32_t)0x80000003u) << "a dependant of group 3";
    EXPECT_EQ(go->flags, MENU_BTN_CENTER | MENU_BTN_CHECKBOX);
    EXPECT_FLOAT_EQ(go->scale, 1.5f);
    // Fixed point with 16 fraction bits: 0.5 x 65536 = 0x8000.
    EXPECT_EQ(go->intensity, 0x8000);
    EXPECT_EQ(strlen(go->param1), 31u) << "cut to its field";
    MenuButton* esc = menu_FindButton("Esc");
    ASSERT_NE(esc, nullptr);
    // The block gives no key; its kind alone sets 27, the ASCII code of Escape.
    EXPECT_EQ(esc->hotKey, 27);
    EXPECT_EQ(esc->x, 0) << "Escape buttons take no position";
    EXPECT_EQ(menu_FindText("T")->alignment, MENU_ALIGN_MULTI_CENTER);

    std::vector<char> again;
    // Both texts are well formed, so it is the block client that refuses them: the version has to
    // be 1, and it must be the block's only pair.
    EXPECT_EQ(LoadText("VERSION { VERSION 2; }", &again), 0);
    EXPECT_EQ(LoadText("VERSION { VERSION 1; X 1; }", &again), 0);
}

// The screen has 16 pairs but gives 11 items. The two INIT_DATA, PUMP_RATE, MUSICVAL and
// GROUP_DEF_BUTTON pairs make no item of their own.
TEST_F(MenuFileTest, ScreenPairsBecomeItemsWithTheirCompanions)
{
    std::string text
        = "SCROLL Bar { UP_BTN U; DN_BTN D; CALLBACK sc; ITEMS 0; }\n"
          "SCREEN S {\n"
          "  WND A; INIT_DATA first; INIT_CALLBACK i1; INIT_DATA second;\n"
          "  GROUP 2; GROUP_DEFAULT_BUTTON G; PUMP p; PUMP_RATE 0.5; MUSICVARNUM 4; MUSICVAL 9;\n"
          "  SCROLL Bar; SCROLL Nobar; BMS m1; BMS_CALLBACK bc; GROUP_DEF_BUTTON x; other y;\n"
          "}\n";
    ASSERT_EQ(LoadText(text, &buffer), 1) << Error();
    struct Want
    {
        int32_t type;
        const char* name;
        const char* data;
    };
    // In file order. INIT carries "first" and not the later "second", while GROUP and BMS take
    // their companion's value as data even though the companion also leaves an inert item.
    const Want want[] = {
        { MENU_ITEM_WND, "A", "" },
        { MENU_ITEM_INIT, "i1", "first" },
        { MENU_ITEM_GROUP, "2", "G" },
        { MENU_ITEM_INERT, "G", "" }, // GROUP_DEFAULT_BUTTON itself is inert
        { MENU_ITEM_PUMP, "p", "" },
        { MENU_ITEM_MUSICVARNUM, "4", "" },
        { MENU_ITEM_SCROLL, "Bar", "" },
        { MENU_ITEM_INERT, "Nobar", "" }, // no such template
        { MENU_ITEM_BMS, "m1", "bc" },
        { MENU_ITEM_INERT, "bc", "" },
        { MENU_ITEM_INERT, "y", "" },
    };
    // Must hold before the loop, which uses the item count to index the wanted list.
    ASSERT_EQ(Menu.screenItems.count, (int32_t)(sizeof want / sizeof want[0]));
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        const MenuScreenItem* it = (const MenuScreenItem*)Menu.screenItems.entries[i].record;
        SCOPED_TRACE(i);
        EXPECT_EQ(it->type, want[i].type);
        EXPECT_STREQ(it->name, want[i].name);
        EXPECT_STREQ(it->data, want[i].data);
    }
    // Entries 4, 5 and 6 are the pump, the music and the scroll item of the list above; a pair
    // added to the text before them shifts these indices.
    const MenuScreenItem* pump = (const MenuScreenItem*)Menu.screenItems.entries[4].record;
    EXPECT_FLOAT_EQ(pump->period, 0.5f);
    const MenuScreenItem* music = (const MenuScreenItem*)Menu.screenItems.entries[5].record;
    EXPECT_EQ(music->number, 4);
    EXPECT_EQ(music->value, 9);
    const MenuScreenItem* bar = (const MenuScreenItem*)Menu.screenItems.entries[6].record;
    EXPECT_EQ(bar->visibleItems, 1) << "ITEMS below 1 counts as 1";
    // The callback stands in the SCROLL block, not in the screen, so the item has taken it over
    // from the template.
    EXPECT_STREQ(bar->scrollCallback, "sc");
}

// Values too large for 32 bits, NaN and huge floats must load without failing and end up at a
// limit.
TEST_F(MenuFileTest, NumbersFromTheFileStayInRange)
{
    ASSERT_EQ(LoadText("WND W { X 99999999999; Y -99999999999; }\n"
                       "BUTTON B { WND W; X 3000000; SCALE nan; INTENSITY 1e30; GROUP -2147483648; }\n"
                       "RGB Big { RED 1048576; GREEN 7; }\n FONT F { NORM_FG Big; }\n",
                       &buffer),
              1);
    const MenuWindow* w = menu_FindWindow("W");
    EXPECT_EQ(w->x, 1 << 20) << "a million either way";
    EXPECT_EQ(w->y, -(1 << 20));
    const MenuButton* b = menu_FindButton("B");
    EXPECT_EQ(b->x, 1 << 20);
    EXPECT_FLOAT_EQ(b->scale, 0.0f) << "NaN reads as 0";
    // The limit is 32767 in fixed point, 2147418112, which still fits a signed 32-bit number.
    EXPECT_EQ(b->intensity, 32767 * 65536);
    // The number is first held to -1048576 and then turned into the dependant form: 0x80000000
    // with 0x100000 gives 0x80100000.
    EXPECT_EQ(b->group, (int32_t)(0x80000000u | (1u << 20)));
    // 1048576 * 65536 + 7 * 256 wraps in 32 bits: 0x00000700.
    EXPECT_EQ(menu_FindFont("F")->colours[0], 0x700);
    EXPECT_EQ(menu_ToScreenX(1 << 20), 1048576) << "800 x 600 maps one to one";
}

// The 130 entries run from d0 to d129, so the last three are dropped while the load still
// succeeds. With FILE the block has 131 pairs, well below the parser's own limit.
TEST_F(MenuFileTest, InitDataBeyond127IsIgnored)
{
    std::string text = "IMAGE I { FILE cb;\n";
    for (int i = 0; i < 130; i++)
        text += "INIT_DATA d" + std::to_string(i) + ";\n";
    ASSERT_EQ(LoadText(text + "}", &buffer), 1);
    MenuImage* im = menu_FindImage("I");
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->initDataCount, 127);
    EXPECT_STREQ(im->initData[0], "d0");
    EXPECT_STREQ(im->initData[126], "d126");
}

// Button words are looked for anywhere in the text, but image words must match whole, so "BLEND"
// finds nothing although it is part of "afunc_blend". Case does not matter for the image words.
TEST_F(MenuFileTest, FlagWords)
{
    EXPECT_EQ(menufile_ButtonFlags("LEFT+ACTIVE_ON_DOWN|NOGROUPINIT"),
        MENU_BTN_LEFT | MENU_BTN_ACTIVE_ON_DOWN | MENU_BTN_NOGROUPINIT);
    EXPECT_EQ(menufile_ButtonFlags("XTEXT_ENTRYX"), MENU_BTN_TEXT_ENTRY) << "by substring";
    EXPECT_EQ(menufile_ButtonFlags(""), 0u);
    EXPECT_EQ(menufile_ImageFlags("afunc_blend+ASRC_TEXTURE|GMAT_OVR_CLAMPUV2"), 0x1u | 0x30u | 0x2000000u);
    EXPECT_EQ(menufile_ImageFlags("BLEND"), 0u) << "image words match whole";
    EXPECT_EQ(menufile_TextAlignment("RIGHT"), MENU_ALIGN_RIGHT);
    // "MULTI" without a side means left.
    EXPECT_EQ(menufile_TextAlignment("MULTI"), MENU_ALIGN_MULTI_LEFT);
    EXPECT_EQ(menufile_TextAlignment("MULTI_RIGHT"), MENU_ALIGN_MULTI_RIGHT);
}

} // namespace
