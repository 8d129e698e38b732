// menutool: what the game's menu parser sees in a menu resource file, the
// names that do not resolve, and the seed files of the menu parser's fuzz
// target.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "frontend/menuscreen.h"
#include "toolsupport.h"

// Runs a menu file through the game's menu parser and reports on the result, or writes small menu
// texts to feed a fuzzer. For a check, the parser's blocks arrive through the Keep callback and
// its messages through a trace sink; both land in vectors reached by two global pointers, as
// neither callback takes a context argument. Check first gathers the defined names by family, then
// goes through the blocks again in file order and looks up what they refer to. Seeds parses
// nothing: it formats one block with the game's writer and adds hand-written texts.
static const char* kTool = "menutool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  menutool check FILE.mnu   lists blocks and screen items; reports names that do not\n"
        "                            resolve, colours used before their RGB block and\n"
        "                            callbacks the game does not know (exit 1)\n"
        "  menutool seeds DIR        writes the menu parser's fuzz seeds into DIR\n");
    return 2;
}

namespace {

struct Block
{
    // Copies of what the parser hands to Keep, so they stay usable after menu_ParseMN2 has
    // returned.
    std::string keyword, name;
    int32_t line = 0;
    // A list and not a map, so that repeated keys and the order of the pairs survive.
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Keep and the trace sink write through these pointers, so Check must aim them at live vectors
// before it starts the parse.
std::vector<Block>* g_blocks;
std::vector<std::string>* g_trace;

// A null name or value becomes an empty string, so the later code can compare and print without
// null tests.
int32_t Keep(const MenuParseBlock* b)
{
    Block k;
    k.keyword = b->keyword;
    k.name = b->name ? b->name : "";
    for (int32_t i = 0; i < b->count; i++)
        k.pairs.emplace_back(b->pairs[i].key, b->pairs[i].value ? b->pairs[i].value : "");
    g_blocks->push_back(k);
    return 1;
}

// Changes ASCII a to z alone, whatever the C locale. Names pass through it when they are stored in
// the defined sets and when they are looked up, so "Main" and "MAIN" match.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

bool IsNone(const std::string& v)
{
    return v.empty() || Upper(v) == "NULL";
}

// Keys that name a callback, any block.
const std::set<std::string> kCallbackKeys = { "CALLBACK", "DOUBLECLICK_CALLBACK", "IN_HOVER_CALLBACK",
    "OUT_HOVER_CALLBACK", "INIT_CALLBACK", "UNINIT_CALLBACK", "PUMP", "RENDER_CALLBACK", "BMS_CALLBACK",
    "CINE_CALLBACK", "INITCB", "RENDERCB", "UNINITCB" };

int Check(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return tool_Fail(kTool, std::string("cannot read ") + path);
    std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Block> blocks;
    std::vector<std::string> trace;
    g_blocks = &blocks;
    g_trace = &trace;
    menu_SetTraceSink([](const char* line) { g_trace->push_back(line); });
    const int32_t ok = menu_ParseMN2(text.data(), (int32_t)text.size(), Keep);
    // The sink is taken off before the local vector dies; a later trace line would otherwise be
    // pushed into a dead object.
    menu_SetTraceSink(nullptr);
    for (const std::string& l : trace)
        if (l != "Starting MN2 Parse\n" && l != "Ending MN2 Parse\n") printf("parser: %s", l.c_str());

    // Names by family, in file order, for lookups and "used before".
    std::map<std::string, std::set<std::string>> defined;
    // An ESCAPECB or ENTERCB block is filed as a BUTTON, so a key that wants a button may name one
    // of them.
    for (const Block& b : blocks)
        defined[Upper(b.keyword == "ESCAPECB" || b.keyword == "ENTERCB" ? "BUTTON" : b.keyword)].insert(
            Upper(b.name));
    for (const Block& b : blocks)
        if (Upper(b.keyword) == "LIST")
            defined["IMAGE"].insert(Upper(b.name)); // a LIST stands for its elements
    // Grows as the loop below passes the RGB blocks, while defined already covers the whole file.
    // The two together tell a late colour from a missing one: a FONT ahead of RGB R gets the
    // "before its RGB block" message, and with no RGB R at all the "does not define" one.
    std::set<std::string> rgbSoFar;
    int problems = 0;
    auto report = [&](const Block& b, const std::string& what) {
        printf("  ! %s %s: %s\n", b.keyword.c_str(), b.name.c_str(), what.c_str());
        problems++;
    };
    // Indexing defined with a family the file lacks creates an empty set, so the lookup fails and
    // the name is reported.
    auto need
        = [&](const Block& b, const std::string& family, const std::string& key, const std::string& value) {
              if (!IsNone(value) && !defined[family].count(Upper(value)))
                  report(b, key + " names " + family + " \"" + value + "\", which the file does not define");
          };
    for (const Block& b : blocks) {
        const std::string kw = Upper(b.keyword);
        printf("%s %s (%zu pairs)\n", b.keyword.c_str(), b.name.empty() ? "<unnamed>" : b.name.c_str(),
            b.pairs.size());
        for (const auto& [key0, value] : b.pairs) {
            const std::string key = Upper(key0);
            if (kw == "SCREEN") printf("  item %s %s\n", key0.c_str(), value.c_str());
            if (kCallbackKeys.count(key) && !IsNone(value) && !menucb_IsKnown(value.c_str()))
                report(b, key + " names the unknown callback \"" + value + "\"");
            if (key == "WND") need(b, "WND", key, value);
            if (key == "IMAGE") need(b, "IMAGE", key, value);
            if (key == "FONT") need(b, "FONT", key, value);
            // SPRITE is taken as a reference inside a CURSOR block alone; in other blocks the key
            // is not checked.
            if (key == "SPRITE" && kw == "CURSOR") need(b, "SPRITE", key, value);
            if (kw == "SCREEN" && key == "CURSOR") need(b, "CURSOR", key, value);
            if (kw == "SCREEN" && key == "SCROLL") need(b, "SCROLL", key, value);
            if ((kw == "SCROLL" && (key == "UP_BTN" || key == "DN_BTN")) || key == "DOUBLECLICK_CALLBTN")
                need(b, "BUTTON", key, value);
            // Font colours are known by their suffix: NORM_FG ends in _FG and counts. The size
            // test keeps size() - 3 from wrapping on short keys.
            const bool colourKey
                = (kw == "FONT" && key.size() > 3 && key.compare(key.size() - 3, 3, "_FG") == 0)
                || (kw == "FONT" && key.size() > 3 && key.compare(key.size() - 3, 3, "_BG") == 0)
                || (kw == "SCROLL" && (key == "COLOR1" || key == "COLOR2"));
            if (colourKey && !IsNone(value) && !rgbSoFar.count(Upper(value))) {
                if (defined["RGB"].count(Upper(value)))
                    report(b,
                        key + " uses the colour \"" + value + "\" before its RGB block (it reads as black)");
                else
                    report(b, key + " names RGB \"" + value + "\", which the file does not define");
            }
        }
        if (kw == "RGB") rgbSoFar.insert(Upper(b.name));
    }
    // Tested after the listing, so a failed parse still shows the blocks that were kept before it
    // stopped.
    if (!ok) {
        printf("the parse failed\n");
        return 1;
    }
    printf("%zu blocks, %d problem%s\n", blocks.size(), problems, problems == 1 ? "" : "s");
    // The game refuses an empty file and shows nothing for one without a block.
    if (blocks.empty()) {
        printf("no blocks: the game would have no menus from this file\n");
        return 1;
    }
    return problems ? 1 : 0;
}

bool WriteSeed(const std::string& dir, const char* name, const std::string& text)
{
    return tool_WriteFile(dir + "/" + name, text.data(), text.size());
}

int Seeds(const char* dir)
{
    // Each seed walks a different road through the parser and the blocks.
    MenuPair pairs[] = { { "WND", "Main" }, { "IMAGE", "Pic" }, { "CALLBACK", "menus_exit" }, { "X", "10" },
        { "FLAGS", "CENTER|CHECKBOX" }, { "PARAM1", nullptr } };
    // The 6 is the length of pairs and must change with it.
    const MenuParseBlock button { "BUTTON", "Go", pairs, 6 };
    char written[1024];
    if (menufile_WriteBlock(written, sizeof written, &button) < 0)
        return tool_Fail(kTool, "cannot write a block");
    // With &= the remaining seeds are still written after one fails, and the failure is
    // remembered.
    bool ok = true;
    // Main and Pic stand ahead of the button, so both names it refers to are defined in the same
    // text.
    ok &= WriteSeed(dir, "written", std::string("WND Main { X 1; }\nIMAGE Pic { FILE a.pcx; }\n") + written);
    ok &= WriteSeed(dir, "forms", "B {\nK V;\nK=V;\nK= V\nK\nV;\nK ;\nQ \"a b//c\nd\";\nE}\nC{ }\n");
    ok &= WriteSeed(dir, "screen",
        "RGB R { RED 1; }\nFONT F { NORM_FG R; }\nSCROLL S { UP_BTN U; ITEMS 0; COLOR1 R; }\n"
        "BUTTON U { GROUP -2; }\nSCREEN Start { WND W; INIT_DATA x; INIT_CALLBACK initcine; GROUP 2;\n"
        "GROUP_DEFAULT_BUTTON U; PUMP p; PUMP_RATE 0; SCROLL S; BMS m; BMS_CALLBACK b; }\n"
        "LIST L { TYPE IMAGE; a 1; b 2; }\nVERSION { VERSION 1; }\n");
    ok &= WriteSeed(dir, "errors", "A { K = V; }\n");
    // Neither brace is closed, so the text ends inside a block.
    ok &= WriteSeed(dir, "unclosed", "WND a b {\nSOUND { FILE x.sfx; SSTART s;\n");
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write into ") + dir);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || !tool_Init()) return Usage();
    if (strcmp(argv[1], "check") == 0) return Check(argv[2]);
    if (strcmp(argv[1], "seeds") == 0) return Seeds(argv[2]);
    return Usage();
}
