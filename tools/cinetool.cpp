// cinetool: shows what the game reads from a cinematic file (a mission's
// ".cin" or ".end", plain or keyed): the file's header values and its events
// in the order they play, each with the fields the playback uses; "text"
// writes the events back in the file's own written form.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/str.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "game/qendar.h"
#include "mission/cineevent.h"
#include "toolsupport.h"

// Parses one cinematic file into the global CineList and prints from that list, so nothing is
// shown straight from the file's bytes. main sets things up in a fixed order: tool_Init, the
// optional mission text table, the text hook, then Load. After that "info" prints the header
// values and passes each event to Event, while "text" hands each to cine_WriteText. The list is
// emptied at the end, once no event pointer is in use.
static const char* kTool = "cinetool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  cinetool info <file> [--strings <mission.bin>]   header values and events as the game reads them;\n"
        "                                                  the mission's texts fill the events' text ids\n"
        "  cinetool text <file>                            the events in the written form (flights have none)\n");
    return 2;
}

// Stands in as the event reader's text hook. Ids are looked up under "CineText".
static const char* MissionText(const char* id)
{
    return text_MissionString("CineText", id);
}

static const char* KindName(int32_t kind)
{
    switch (kind) {
    case CINE_IMAGEFADE: return "imagefade";
    case CINE_LETTERBOX: return "letterbox";
    case CINE_EDITFADE: return "editfade";
    case CINE_TELETYPE: return "teletype";
    case CINE_CHAPTERMARKER: return "chaptermarker";
    case CINE_TEXTFADE: return "textfade";
    case CINE_MOVECAMERA: return "movecamera";
    case CINE_COUNTER: return "counter";
    default: return "?";
    }
}

// A full turn is 2^32 units, so one degree is about 11930465. The signed cast makes angles past
// half a turn negative: 0x40000000 prints as 90.00 and 0xC0000000 as -90.00.
static double Deg(BinAngle a)
{
    return (int32_t)a / 11930465.0;
}

// Places are 16.16 fixed point: 98304 prints as 1.500.
static void Camera(const char* name, const CineCamera& c)
{
    printf("    %-6s %.3f %.3f %.3f  yaw %.2f pitch %.2f roll %.2f\n", name, c.place.x / 65536.0, c.place.y / 65536.0,
        c.place.z / 65536.0, Deg(c.place.yaw), Deg(c.place.pitch), Deg(c.place.roll));
}

// Prints nothing when both modes are 0. If just one is set, both halves are still printed, so
// check the mode before reading the numbers after it.
static void Attach(const char* name, const CineAttach& a)
{
    if (!a.posMode && !a.angMode) return;
    printf("    %-6s position mode %d object %d offset %.3f %.3f %.3f; angle mode %d object %d angles %.2f %.2f %.2f\n",
        name, (int)a.posMode, (int)a.posId, a.offset[0] / 65536.0, a.offset[1] / 65536.0, a.offset[2] / 65536.0,
        (int)a.angMode, (int)a.angId, Deg(a.angles[0]), Deg(a.angles[1]), Deg(a.angles[2]));
}

// The first line is common to all kinds and the switch adds the details. Chapter markers and
// counters have no case here, so they show the first line alone.
static void Event(const CineEvent* e)
{
    printf("%-13s start %d duration %d%s%s\n", KindName(e->kind), (int)e->start, (int)e->duration,
        e->flags & CINE_FLAG_RENDER_LAST ? " render-last" : "", e->generated ? " generated" : "");
    switch (e->kind) {
    case CINE_IMAGEFADE:
        // A non-zero fadeSource selects the colour, zero the picture. Both the file name and the
        // colour are printed either way.
        printf("    fade %d pause %d source %s \"%s\" colour %08X\n", (int)e->fadeType, (int)e->pause,
            e->fadeSource ? "colour" : "picture", e->fileName, (unsigned)e->colour);
        break;
    case CINE_LETTERBOX: printf("    fade %d\n", (int)e->fadeType); break;
    case CINE_EDITFADE: printf("    camera %d to camera %d\n", (int)e->camBegin, (int)e->camEnd); break;
    case CINE_TELETYPE:
    case CINE_TEXTFADE: {
        // This line is left open so that a text fade can add its box and fade times. The newline
        // that closes it comes with the text below.
        printf("    id %s font %d at %.0f %.0f", e->textId, (int)e->font, e->x, e->y);
        if (e->kind == CINE_TEXTFADE)
            printf(" box %.0f x %.0f fade in %d out %d", e->width, e->height, (int)e->fadeIn, (int)e->fadeOut);
        std::string text;
        // Line breaks become a visible backslash and n, which keeps each text on one output line.
        for (const char* p = e->text; *p; p++) text += *p == '\n' ? std::string("\\n") : std::string(1, *p);
        printf("\n    \"%s\"\n", text.c_str());
        break;
    }
    case CINE_MOVECAMERA:
        // "cut" shows the event's delay field.
        printf("    camera %d curve %d fov %d cut %d\n", (int)e->camIndex, (int)e->curve, (int)e->fov, (int)e->delay);
        Camera("begin", e->begin);
        Camera("end", e->end);
        Attach("begin", e->attachBegin);
        Attach("end", e->attachEnd);
        break;
    default: break;
    }
}

// False means only that the file could not be read. What the parser made of the bytes is seen in
// CineList.
static bool Load(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return false;
    cine_ReadText(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string verb = argv[1];
    if (verb != "info" && verb != "text") return Usage();
    if (!tool_Init()) return 1;
    // Options start after the verb and the file. The bound i + 1 < argc guarantees that argv[i +
    // 1] exists when the option matches.
    for (int i = 3; i + 1 < argc; i++)
        if (strcmp(argv[i], "--strings") == 0) {
            MissionTextTable = text_LoadResource(argv[i + 1], TEXT_OWNER_MISSION);
            if (!MissionTextTable) return tool_Fail(kTool, std::string("cannot read ") + argv[i + 1]);
        }
    // The hook must be in place before Load, because the file is parsed there.
    CineEventHooks.text = MissionText;
    if (!Load(argv[2])) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    if (verb == "text") {
        for (const CineEvent* e = CineList.head; e; e = e->next) {
            // Starts empty for each event, so one for which the writer adds nothing, such as a
            // flight, prints nothing.
            char out[4096] = "";
            cine_WriteText(e, out, sizeof out);
            fputs(out, stdout);
        }
    } else {
        int32_t first = 0, end = 0;
        cine_Span(&first, &end);
        printf("primary camera %d\neditor flags %u%s\nevents %d, ticks %d to %d\n", (int)CineList.primaryCamera,
            (unsigned)CineList.editorFlags,
            CineList.editorFlags & CINE_EDITOR_SYSTEM_EVENTS ? " (the loading sequence goes in front)" : "",
            (int)CineList.count, (int)first, (int)end);
        for (const CineEvent* e = CineList.head; e; e = e->next) Event(e);
    }
    cine_DeleteAll();
    return 0;
}
