// helitool: the player helicopter's tuning file ("h7ctrl.cfg") as the game
// reads it, and a file of the defaults.
//   helitool model FILE   every key with the value the game holds after
//                         reading FILE (defaults for keys it lacks), in the
//                         game's units and as stored
//   helitool write FILE   the defaults as a file the game reads back alike
//   helitool loadout FILE a load-out file (".ldo", keyed as the game
//                         stores it, or its plain text) as the game reads
//                         it: the stores by position, or the line that
//                         makes the game refuse it
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lineread.h"
#include "toolsupport.h"
#include "weapons/hlbn.h"
#include "weapons/ldo.h"

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  helitool model FILE   the tuning file as the game reads it\n"
        "  helitool write FILE   a tuning file of the defaults\n"
        "  helitool loadout FILE a load-out file as the game reads it\n");
    return 2;
}

static void Print(const HeloFlightModel& m, int32_t set)
{
    printf("%d line(s) set a value\n", (int)set);
    for (int32_t i = 0; i < hlbn_FlightKeyCount(); i++) {
        int32_t value = 0, used = 0;
        const char* name = hlbn_FlightKeyName(i, &value, &m, &used);
        if (!used) {
            printf("  %-20s accepted, no effect\n", name);
            continue;
        }
        if (i < 3)
            printf("  %-20s %11d  (%.4f units)\n", name, (int)value, value / 65536.0);
        else if (i < 5)
            printf("  %-20s %11d  (seconds)\n", name, (int)value);
        else
            printf("  %-20s %11d  (%.4f of full)\n", name, (int)value, value / 65536.0);
    }
}

static int PrintLoadout(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail("helitool", std::string(path) + ": cannot read");
    // The game reads only keyed files; a plain text is shown as it would
    // read once keyed.
    const bool keyed = bytes.size() >= DEF_KEYED_HEAD && memcmp(bytes.data(), "KDF1", DEF_KEYED_HEAD) == 0;
    const size_t size = bytes.size();
    const bool lfOnly
        = !keyed && bytes.find("\r\n") == std::string::npos && bytes.find('\n') != std::string::npos;
    bytes.push_back(0);
    LdoFile f;
    const int32_t r = ldo_ReadText(bytes.data(), size, keyed ? DEFKEY_LOADOUT : 0, &f);
    printf("%s: %s load-out file\n", path, keyed ? "keyed" : "plain");
    if (lfOnly)
        printf("(its lines end with LF alone: the game reads CR LF lines, so all of it is one line)\n");
    if (r != 0) {
        printf("refused at line %d: %s (the game takes its built-in load-out)\n", (int)f.badLine, f.why);
        return 1;
    }
    printf("gun %s\n", f.gun ? "filled" : "not named");
    printf("%d store line(s)\n", (int)f.storeCount);
    for (int32_t i = 0; i < f.storeCount; i++) {
        const LdoStore& st = f.stores[i];
        printf("  %-8s position %2d  %-13s type %d%s\n", ldo_PositionName(st.position), (int)st.position,
            ldo_StoreWord(st.type), (int)st.type, st.position < 6 ? "  (bay)" : "  (stub wing)");
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "model") {
        std::string text;
        if (!tool_ReadFile(argv[2], &text))
            return tool_Fail("helitool", std::string(argv[2]) + ": cannot read");
        HeloFlightModel m;
        const int32_t set = hlbn_ReadFlightModelText(&m, text.data(), text.size());
        Print(m, set);
        return 0;
    }
    if (cmd == "write") {
        HeloFlightModel m;
        hlbn_DefaultFlightModel(&m);
        char text[2048];
        const int32_t n = hlbn_WriteFlightModelText(&m, text, sizeof text);
        if (n < 0) return tool_Fail("helitool", "the text does not fit");
        return tool_WriteFile(argv[2], text, (size_t)n) ? 0 : 1;
    }
    if (cmd == "loadout") return PrintLoadout(argv[2]);
    return Usage();
}
