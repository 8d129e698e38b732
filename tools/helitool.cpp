// helitool: the player helicopter's tuning file ("h7ctrl.cfg") as the game
// reads it, and a file of the defaults.
//   helitool model FILE   every key with the value the game holds after
//                         reading FILE (defaults for keys it lacks), in the
//                         game's units and as stored
//   helitool write FILE   the defaults as a file the game reads back alike
#include <cstdio>
#include <string>

#include "toolsupport.h"
#include "weapons/hlbn.h"

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  helitool model FILE   the tuning file as the game reads it\n"
        "  helitool write FILE   a tuning file of the defaults\n");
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
    return Usage();
}
