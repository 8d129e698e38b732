// savetool: prints what the game reads from its saved-game and object-list
// files, and from mission action records.
//   savetool info <save.bmx>     header and one line per object record
//   savetool nfo <list.nfo>      the object list's counts by kind
//   savetool action <file>       20-byte mission action records, one a line
#include <string>

#include "toolsupport.h"
#include "world/mprim.h"
#include "world/objutil.h"
#include "world/saverq.h"

static const char* kTool = "savetool";

static int Info(const std::string& bytes, const char* name)
{
    SaveFileView v;
    if (savefile_Parse((const uint8_t*)bytes.data(), bytes.size(), &v) != 0)
        return tool_Fail(kTool, std::string(name) + " is not a saved game this game reads");
    printf("version %d mission \"%s\" description \"%s\"\n", (int)v.version, v.mission, v.description);
    printf("saves left %d of %d, %d records, game time %u (%u:%02u:%02u)\n", (int)v.savesLeft,
        (int)v.savesAllowed, (int)v.count, (unsigned)v.gameTime, (unsigned)(v.gameTime / 223200),
        (unsigned)(v.gameTime % 223200 / 3720), (unsigned)(v.gameTime % 3720 / 62));
    for (int32_t n = 0; n < v.count; n++) {
        SaveRecord r;
        if (savefile_Record(&v, n, &r) != 0) break;
        printf("%5u type %-5d at %.3f %.3f %.3f yaw %08x hp %-6d flags %08x links", (unsigned)r.index,
            (int)r.type_index, r.x / 65536.0, r.y / 65536.0, r.z / 65536.0, (unsigned)r.yaw,
            (int)r.hit_points, (unsigned)r.flags);
        for (int k = 0; k < SAVEFILE_LINKS; k++)
            printf(" %u", (unsigned)r.links[k]);
        printf("\n");
    }
    return 0;
}

static int Nfo(const std::string& bytes, const char* name)
{
    NfoSummary s;
    if (nfo_Parse(bytes.data(), bytes.size(), &s) != 0)
        return tool_Fail(kTool, std::string(name) + " is not an object list this game writes");
    const char* pools[3] = { "OITEMS", "MITEMS", "DITEMS" };
    for (int k = 0; k < 3; k++)
        printf("%s: %d\n", pools[k], (int)s.used[k]);
    printf("AI (new) %d, AI (old) %d, static %d, free %d, other lines %d\n", (int)s.aiNew, (int)s.aiOld,
        (int)s.statics, (int)s.free, (int)s.badLines);
    return 0;
}

static int Action(const std::string& bytes, const char* name)
{
    if (bytes.size() % 20 != 0)
        return tool_Fail(kTool,
            std::string(name) + ": " + std::to_string(bytes.size()) + " bytes are not whole 20-byte records");
    for (size_t at = 0; at < bytes.size(); at += 20) {
        MissionActionRecord a;
        if (mprim_ReadAction((const uint8_t*)bytes.data() + at, bytes.size() - at, &a) != 0) break;
        printf("kind %d setting %d value %d second %d third %d\n", (int)a.kind, (int)a.setting, (int)a.value,
            (int)a.second, (int)a.third);
    }
    return 0;
}

int main(int argc, char** argv)
{
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "info" && verb != "nfo" && verb != "action") {
        fprintf(stderr, "usage: savetool info <save.bmx> | nfo <list.nfo> | action <file>\n");
        return 2;
    }
    std::string bytes;
    if (!tool_ReadFile(argv[2], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    if (verb == "info") return Info(bytes, argv[2]);
    if (verb == "nfo") return Nfo(bytes, argv[2]);
    return Action(bytes, argv[2]);
}
