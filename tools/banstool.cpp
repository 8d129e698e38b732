// banstool: what the server reads from a "banned.txt": each address ban as
// the join check will hold it, and the lines it passes over; with --ids, the
// identity bans of a "banlist.txt".
#include <cstdio>
#include <cstring>
#include <string>

#include "core/str.h"
#include "mp/banlist.h"
#include "mp/bans.h"
#include "toolsupport.h"

static const char* kTool = "banstool";

// A "banlist.txt": each identity ban, or why the file counts as absent.
static int IdentityBans(const char* path)
{
    std::string text;
    if (!tool_ReadFile(path, &text)) return tool_Fail(kTool, std::string("cannot read ") + path);
    BanList* l = banlist_Parse(text.data(), (int32_t)text.size());
    if (!l) {
        printf("no version 1 ban list: the server would start an empty one\n");
        return 1;
    }
    for (const BanEntry* e = l->first; e; e = e->next) {
        char identity[BANLIST_TEXT], name[BANLIST_TEXT];
        str_Printable(identity, sizeof identity, e->identity);
        str_Printable(name, sizeof name, e->name);
        printf("\"%s\" \"%s\"\n", identity, name);
    }
    printf("%d identity bans\n", (int)l->count);
    banlist_Free(&l);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--ids") == 0) return IdentityBans(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: banstool FILE | --ids FILE\n"
                        "  prints the address bans the server reads from FILE (a \"banned.txt\"):\n"
                        "  one line each, \"ADDRESS NAME\", then the count and the lines passed over;\n"
                        "  with --ids, the identity bans of FILE (a \"banlist.txt\"): \"IDENTITY\" \"NAME\"\n"
                        "  each, then the count\n");
        return 2;
    }
    std::string text;
    if (!tool_ReadFile(argv[1], &text)) return tool_Fail(kTool, std::string("cannot read ") + argv[1]);
    int lines = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines++;
        at = end + 1;
    }
    bans_Clear();
    const int32_t read = bans_ParseText(text.data(), (int32_t)text.size());
    for (int32_t i = 0; i < bans_AddressCount(); i++) {
        uint32_t a = 0;
        char raw[BAN_NAME], name[BAN_NAME], dotted[16];
        bans_AddressAt(i, &a, raw, sizeof raw);
        // The file's bytes are shown as text: no control byte of theirs
        // reaches the terminal.
        str_Printable(name, sizeof name, raw);
        bans_FormatAddress(a, dotted, sizeof dotted);
        printf("%s %s\n", dotted, name);
    }
    // An address banned twice counts once; past 512 the oldest go.
    printf("%d address bans from %d lines (%d blank, comments or not read)\n", (int)bans_AddressCount(), lines,
        lines - (int)read);
    return 0;
}
