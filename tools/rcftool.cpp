// rcftool: prints what the game reads from an input recording
// ("kvqrc000.rcf"): the header's settings and one line per command record
// with the command's console name.
//   rcftool dump <file.rcf>
#include <string>

#include "soldiers/command.h"
#include "soldiers/record.h"
#include "toolsupport.h"

static const char* kTool = "rcftool";

static void PrintRecord(int32_t index, const PlayerCommand* c, void* user)
{
    uint32_t id = c->id & CMD_ID_MASK;
    const CommandRow* row = cmd_Row(id);
    const char* name = row && row->bindName[0] && (row->category & 0xFF) != CMDCAT_CHEAT ? row->bindName : "-";
    printf("%6d tick %-8d id %-4u %-20s %s args %d %d %d\n", (int)index, (int)c->tick, (unsigned)id, name,
           (c->id & CMD_REVERSE) ? "reverse" : "       ", (int)c->arg1, (int)c->arg2, (int)c->arg3);
}

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "dump") {
        fprintf(stderr, "usage: rcftool dump <file.rcf>\n");
        return 2;
    }
    std::string bytes;
    if (!tool_ReadFile(argv[2], &bytes))
        return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    cmd_BuildTable();
    RecordingHeader h;
    if (rec_ParseHeader(bytes.data(), bytes.size(), &h) != 0)
        return tool_Fail(kTool, std::string(argv[2]) + " is shorter than the 68-byte header");
    printf("player \"%s\" face %u gender %u\n", h.playerName, (unsigned)h.faceNumber, (unsigned)h.gender);
    printf("mission \"%s\" result %u wind %d\n", h.missionName, (unsigned)h.missionResult, (int)h.wind);
    int32_t bad = -1;
    int32_t n = rec_ParseFile(bytes.data(), bytes.size(), &h, PrintRecord, nullptr, &bad);
    if (n < 0)
        return tool_Fail(kTool, std::string(argv[2]) + ": record " + std::to_string(bad) +
                                    " is cut short or names a command past the table");
    printf("%d records\n", (int)n);
    return 0;
}
