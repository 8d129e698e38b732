// deftool: writes and reads keyed (scrambled) definition files with the
// keys the game's readers use, shows a file's lines as the game's tokeniser
// splits them, lists the item definitions the game reads from a folder, and
// shows or rewrites the character attributes of a "charattr.def".
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/file.h"
#include "core/lineread.h"
#include "soldiers/charattr.h"
#include "toolsupport.h"
#include "world/itemdef.h"

// Dispatches on the verb in main. "charattr" takes no key and is handled first; the other verbs
// share ParseKey, where key 0 stands for plain text. "write" and "read" convert whole files in
// memory, while "tokens", "items" and "charattr" call tool_Init and then go through the game's own
// readers. Item definitions pass through the global ItemDefs table, which is filled, printed and
// freed within ListItems. Wrong usage returns 2.
static const char* kTool = "deftool";

static int Usage()
{
    fprintf(stderr,
            "usage:\n"
            "  deftool write <kind|key> <plain.txt> <out-file>   lone LF line ends become CR LF\n"
            "  deftool read <kind|key> <keyed-file> [<plain.txt>]  standard output when no file is named;\n"
            "                                                      any 4-byte head is skipped, as the game does\n"
            "  deftool tokens <kind|key|plain> <file>             each line as the game's reader splits it\n"
            "  deftool items <kind|key|plain> <folder>            the item definitions the game reads there in\n"
            "                                                      folder mode: every *.nsi file, then items.def\n"
            "  deftool charattr <charattr.def> [<out-file>]       the rows the game reads from it; with an\n"
            "                                                      out-file, those rows written back as text\n"
            "(a loose *.nsi file is plain text: 'deftool read items items.def x.nsi' makes one)\n"
            "kinds:");
    // The kind list ends at the first null name, so a new kind shows up here without a change.
    for (int i = 0; cfg_DefKindName(i); i++)
        fprintf(stderr, " %s", cfg_DefKindName(i));
    fprintf(stderr, "; or a number such as 0x1234ABCD\n");
    return 2;
}

// Tries a kind name first, then "plain", then a number, so a name wins over the other readings.
// *key is meaningful only when the result is true.
static bool ParseKey(const char* text, uint32_t* key)
{
    int found = 0;
    *key = cfg_DefKeyByKind(text, &found);
    if (found)
        return true;
    if (strcmp(text, "plain") == 0) {
        *key = 0;
        return true;
    }
    char* end = nullptr;
    // Base 0 accepts 0x for hexadecimal and a leading 0 for octal: "010" is 8.
    unsigned long v = strtoul(text, &end, 0);
    // Refuses empty text, trailing characters as in "12z", and values over 32 bits. The last
    // matters where unsigned long has 64 bits: 0x100000000 would otherwise be cut to 0, the plain
    // key.
    if (!end || *end || end == text || v > 0xFFFFFFFFul)
        return false;
    *key = (uint32_t)v;
    return true;
}

// Callback for cfg_ReadDefFile, called with a line and its number. It accepts a null line and
// returns 0 in both cases.
static int PrintTokens(TokenLine* line, int32_t number)
{
    if (!line)
        return 0;
    printf("%d:", number);
    // The brackets make empty tokens and spaces inside a token visible.
    for (int i = 0; i < line->count; i++)
        printf(" [%s]", line->tokens[i]);
    printf("\n");
    return 0;
}

// One line a definition: index, name, short id, kind, attributes, model,
// class tags, hit points and armour. Texts are the file's, printed as data.
static void PrintItems()
{
    // Reads the global table, so it must run between item_LoadDefs and item_FreeDefs.
    for (int32_t i = 0; i < ItemDefCount; i++) {
        const ItemDef& d = ItemDefs[i];
        // At most four characters of render_function are read, so that field needs no terminator
        // when all four are used.
        printf("%d: [%s] id %d kind %d attrib 0x%08X graphic [%s] ai [%s] move [%s] render [%.4s] "
               "hp %d armor %d %d\n",
               (int)i, d.name, (int)d.id, (int)d.kind, (unsigned)d.attrib, d.graphic, d.ai_function,
               d.move_function, d.render_function, (int)d.hp, (int)d.armor[0], (int)d.armor[1]);
    }
}

// Reads the folder as start-up does with the "/D" switch, from inside it.
static int ListItems(const char* folder, uint32_t key)
{
    char home[4096];
    if (!tool_Init())
        return 1;
    // The current folder is saved before it is left. If getcwd fails, chdir is not tried, since
    // there would be no way back.
    if (!getcwd(home, sizeof home) || chdir(folder) != 0)
        return tool_Fail(kTool, std::string("cannot enter ") + folder);
    // Has to come before the load, which then finds the loose files. "items.def" is a relative
    // name and relies on the chdir above.
    file_SetDirectoryMode(1);
    item_LoadDefs("items.def", key);
    PrintItems();
    item_FreeDefs();
    return chdir(home) == 0 ? 0 : tool_Fail(kTool, "cannot go back to the working folder");
}

// One line a row the reader found: every value as the game holds it. Floats
// with nine digits tell apart any two that differ.
static void PrintCharAttr(const CharAttr rows[CHARATTR_ROWS])
{
    int32_t found = 0;
    for (int32_t n = 1; n <= CHARATTR_ROWS; n++) {
        const CharAttr* r = charattr_RowIn(rows, n);
        // Rows the file did not supply come back null. They are skipped, and the others keep their
        // own numbers.
        if (!r)
            continue;
        found++;
        printf("CHARACTER%d: stealth %.9g hpbonus %.9g manabonus %.9g recoil %.9g reload %.9g xhair %.9g "
               "xhairdx %.9g scope %.9g attributes 0x%02X camo %u %u %u run %d\n",
               (int)n, r->stealth, r->hpBonus, r->manaBonus, r->recoilMute, r->reloadMute, r->crosshairMute,
               r->crosshairDxMute, r->scopeMute, (unsigned)r->attributes, (unsigned)r->jungleCamo,
               (unsigned)r->desertCamo, (unsigned)r->arcticCamo, (int)r->runModifier);
    }
    printf("%d of %d characters\n", (int)found, (int)CHARATTR_LOADED);
}

static int CharAttrVerb(const char* path, const char* outPath)
{
    if (!tool_Init())
        return 1;
    static CharAttr rows[CHARATTR_ROWS];
    std::string game = tool_GamePath(path);
    // An empty game path counts as unreadable, and the reader is then not called.
    if (game.empty() || !charattr_ReadFile(game.c_str(), rows))
        return tool_Fail(kTool, std::string("cannot read ") + path);
    if (!outPath) {
        PrintCharAttr(rows);
        return 0;
    }
    static char text[1 << 16];
    int32_t length = charattr_WriteText(rows, text, sizeof text);
    // Must be tested before the cast to size_t below, where a negative length would turn into a
    // huge one.
    if (length < 0)
        return tool_Fail(kTool, "the rows cannot be written back");
    return tool_WriteFile(outPath, text, (size_t)length) ? 0 : tool_Fail(kTool, std::string("cannot write ") + outPath);
}

int main(int argc, char** argv)
{
    // Handled before the argument count test, which would turn away its three-argument form.
    if (argc >= 3 && argc <= 4 && strcmp(argv[1], "charattr") == 0)
        return CharAttrVerb(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc < 4)
        return Usage();
    std::string cmd = argv[1];
    uint32_t key;
    if (!ParseKey(argv[2], &key))
        return tool_Fail(kTool, std::string("unknown kind or key ") + argv[2]);
    std::string in;
    if (cmd == "write" && argc == 5) {
        // "plain" and a literal 0 both give key 0, which is refused here because the output is
        // meant to be keyed.
        if (!key)
            return tool_Fail(kTool, "a keyed file needs a non-zero key");
        if (!tool_ReadFile(argv[3], &in))
            return tool_Fail(kTool, std::string("cannot read ") + argv[3]);
        ByteBuffer crlf, out;
        bytebuf_Init(&crlf);
        bytebuf_Init(&out);
        // Line ends are converted before keying, since afterwards they could no longer be found in
        // the bytes. The && chain stops at the first failure but still reaches both releases, and
        // a failure at any step gives the same "cannot write" message.
        bool ok = cfg_ToCrLf(in.data(), in.size(), &crlf) == 0 &&
                  cfg_BuildKeyedDef(bytebuf_GetData(&crlf), (size_t)bytebuf_GetSize(&crlf), key, &out) == 0 &&
                  tool_WriteFile(argv[4], bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
        bytebuf_Release(&crlf);
        bytebuf_Release(&out);
        return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + argv[4]);
    }
    if (cmd == "read" && (argc == 4 || argc == 5)) {
        if (!key)
            return tool_Fail(kTool, "a keyed file needs a non-zero key");
        if (!tool_ReadFile(argv[3], &in))
            return tool_Fail(kTool, std::string("cannot read ") + argv[3]);
        // As the game reads it: any 4-byte head is skipped.
        size_t size = 0;
        const char* body = cfg_OpenKeyedDef(in.data(), in.size(), key, &size);
        // Comparing the count with size catches a short write to standard output. An empty text
        // passes, as 0 equals 0.
        bool ok = argc == 5 ? tool_WriteFile(argv[4], body, size) : fwrite(body, 1, size, stdout) == size;
        return ok ? 0 : tool_Fail(kTool, "cannot write the text");
    }
    if (cmd == "items" && argc == 4)
        return ListItems(argv[3], key);
    if (cmd == "tokens" && argc == 4) {
        if (!tool_Init())
            return 1;
        std::string game = tool_GamePath(argv[3]);
        // A path that cannot be turned into a game path is given 1, the reader's own code for an
        // unreadable file, so both end in the same message.
        int r = game.empty() ? 1 : cfg_ReadDefFile(game.c_str(), PrintTokens, key);
        if (r == 1)
            return tool_Fail(kTool, std::string("cannot read ") + argv[3]);
        return r == 0 ? 0 : tool_Fail(kTool, "out of memory");
    }
    // Reached with a valid key but an unknown verb or a wrong argument count, such as "write"
    // without an output file.
    return Usage();
}
