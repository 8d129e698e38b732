// keytool: the game's key lists and default key table.
//
//   keytool write <list.key>               the key list of the built-in defaults (what SAVEKEYS writes)
//   keytool print <list.key>               the defaults after the game's reader took the list
//   keytool check <list.key>               fails when a line of the list was ignored or none applied
//   keytool defkeys <list.key> <def_keys.bin>   the default key table, the list read over the built-in
//   defaults keytool bin <def_keys.bin>             the bindings a def_keys.bin gives, as the game reads it
//
// The built-in defaults are the command table's bindable rows, as the game
// takes them when the program's folder has no "def_keys.bin".
#include <string>

#include "core/bytebuf.h"
#include "frontend/keymap.h"
#include "frontend/profile.h"
#include "hud/keyhelp.h"
#include "soldiers/command.h"
#include "toolsupport.h"

static const char* kTool = "keytool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  keytool write <list.key>\n"
        "  keytool print <list.key>\n"
        "  keytool check <list.key>\n"
        "  keytool defkeys <list.key> <def_keys.bin>\n"
        "  keytool bin <def_keys.bin>\n");
    return 2;
}

static void PrintBindings()
{
    printf("%d bindings\n", (int)DefaultBindingCount);
    for (int32_t i = 0; i < DefaultBindingCount && i < KEY_BINDINGS; i++) {
        const KeyBinding& k = DefaultBindings[i];
        CommandRow row = {};
        row.flags = k.flags;
        row.key = (int16_t)k.baseKey;
        row.modKey = (int16_t)k.modKey;
        row.mouseTrigger = (int16_t)k.mouse;
        char text[KEYHELP_TEXT];
        keyhelp_BindingText(&row, text, sizeof text);
        printf("%4d id %4u row %4d group %2d order %6d key 0x%04x mod 0x%04x mouse 0x%04x/0x%04x joy %3u/%3u "
               "flags 0x%08x %-20s %s\n",
            (int)i, (unsigned)k.commandId, (int)k.row, (int)k.group, (int)k.order, (unsigned)k.baseKey,
            (unsigned)k.modKey, (unsigned)k.mouse, (unsigned)k.mouse2, (unsigned)k.joy, (unsigned)k.joy2,
            (unsigned)k.flags, k.name, text);
    }
}

// The built-in defaults with the list read over them. false when the list
// is found nowhere.
static bool ReadOverDefaults(const char* path)
{
    cmd_BuildTable();
    keys_BuildDefaultsFromTable();
    const std::string game = tool_GamePath(path);
    return !game.empty() && keymap_ReadKeyListFile(game.c_str()) == 0;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    const std::string cmd = argv[1];
    if (cmd == "write" && argc == 3) {
        cmd_BuildTable();
        keys_BuildDefaultsFromTable();
        const std::string game = tool_GamePath(argv[2]);
        if (game.empty()) return tool_Fail(kTool, std::string("cannot write ") + argv[2] + ": no such folder");
        if (keymap_WriteKeyListTo(game.c_str()) != 0) return tool_FailWrite(kTool, argv[2]);
        return 0;
    }
    if ((cmd == "print" || cmd == "check") && argc == 3) {
        if (!ReadOverDefaults(argv[2])) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
        const int32_t applied = KeyListLinesApplied, ignored = KeyListLinesIgnored;
        if (cmd == "print") {
            printf("version line: %s\nlines applied: %d, ignored: %d\n", KeyListVersionSeen ? "yes" : "no",
                (int)applied, (int)ignored);
            PrintBindings();
            return 0;
        }
        if (ignored > 0 || applied == 0) {
            fprintf(stderr,
                "%s: %s: %d lines applied, %d ignored (a position or command id that does not match)\n",
                kTool, argv[2], (int)applied, (int)ignored);
            return 1;
        }
        printf(
            "%s: %d lines applied%s\n", argv[2], (int)applied, KeyListVersionSeen ? "" : ", no version line");
        return 0;
    }
    if (cmd == "defkeys" && argc == 4) {
        if (!ReadOverDefaults(argv[2])) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
        // Lines of commands that moved keep the table's own bindings: the
        // table stays right, and "keytool write" brings the list up to date.
        if (KeyListLinesIgnored > 0)
            fprintf(stderr, "%s: %s: %d lines do not match the command table and were left out\n", kTool,
                argv[2], (int)KeyListLinesIgnored);
        // The pilot file's layout: every pilot starts from the defaults, and
        // the game reads the first one's bindings.
        profile_InitPilots();
        ByteBuffer b;
        bytebuf_Init(&b);
        bytebuf_Setup(&b, PROFILE_FILE_BYTES, "def_keys");
        const bool ok = profile_Format(&b) == 0
            && tool_WriteFile(argv[3], bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + argv[3]);
    }
    if (cmd == "bin" && argc == 3) {
        std::string data;
        if (!tool_ReadFile(argv[2], &data)) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
        if (keys_ReadDefKeys((const uint8_t*)data.data(), data.size()) != 0)
            return tool_Fail(kTool, std::string(argv[2]) + " is shorter than a pilot record");
        PrintBindings();
        return 0;
    }
    return Usage();
}
