// mislisttool: writes the campaign list "MisList.txt" from its plain source
// and prints what the game reads from one, with each campaign mission's lock
// state for the pilots of a profile file.
//   mislisttool write <source.txt> <MisList.txt>
//   mislisttool dump <MisList.txt> [kvqplr.sav] [plain]
// "plain" reads the file as unkeyed text (a source). Without a profile file
// the lock states are a fresh pilot's.
#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "core/str.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"
#include "toolsupport.h"

static const char* kTool = "mislisttool";

static int Usage()
{
    fprintf(stderr,
        "usage: mislisttool write <source.txt> <MisList.txt>\n"
        "       mislisttool dump <MisList.txt> [kvqplr.sav] [plain]\n");
    return 2;
}

static MisListFile s_list;

// The file's bytes (with the byte after them the reader ends its last line
// in) parsed as the game parses them.
static int32_t Parse(const std::string& bytes, bool plain, MisListFile* out)
{
    std::string text = bytes;
    if (plain) {
        // Sources may end their lines with LF alone; the game's files end
        // them with CR LF.
        ByteBuffer crlf;
        bytebuf_Init(&crlf);
        cfg_ToCrLf(bytes.data(), bytes.size(), &crlf);
        text.assign((const char*)bytebuf_GetData(&crlf), (size_t)bytebuf_GetSize(&crlf));
        bytebuf_Release(&crlf);
    }
    text.push_back(0);
    return mislist_ParseText(text.data(), text.size() - 1, plain ? 0 : MISLIST_KEY, out);
}

static void FlagWords(uint32_t flags, char* out, size_t cap)
{
    out[0] = 0;
    static const struct
    {
        uint32_t bit;
        const char* word;
    } kWords[] = { { MIS_INSTANT_ACTION, "instant" }, { MIS_CAMPAIGN, "campaign" },
        { MIS_FINAL_MIS, "final_mis" }, { MIS_FINAL_CAMP, "final_camp" }, { MIS_ALWAYS_AVAILABLE, "always" },
        { MIS_CHECKPOINT, "checkpoint" }, { MIS_PLAY_BINK, "bink" }, { MIS_LOCKED, "LOCKED" } };
    for (const auto& w : kWords)
        if (flags & w.bit) {
            if (out[0]) str_Append(out, cap, " ");
            str_Append(out, cap, w.word);
        }
    if (!out[0]) str_Copy(out, cap, "-");
}

static void PrintStates(const char* who, const PilotProfile* pilot)
{
    printf("%s:\n", who);
    for (int32_t i = 0; i < s_list.count; i++) {
        char words[160];
        FlagWords(missionlist_StateOf(&s_list, i, pilot), words, sizeof words);
        printf("  %-31s %s\n", s_list.records[i].fileName, words);
    }
    PilotProfile copy = pilot ? *pilot : PilotProfile {};
    printf("  all campaigns completed: %s\n", missionlist_AllComplete(&s_list, &copy) ? "yes" : "no");
}

static int Dump(int argc, char** argv)
{
    bool plain = false;
    const char* pilots = nullptr;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "plain") == 0)
            plain = true;
        else if (!pilots)
            pilots = argv[i];
        else
            return Usage();
    }
    std::string bytes;
    if (!tool_ReadFile(argv[2], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    const int32_t n = Parse(bytes, plain, &s_list);
    printf("%d records\n", (int)n);
    // The game takes a list without a record as no list at all.
    if (n <= 0) return tool_Fail(kTool, std::string(argv[2]) + (bytes.empty() ? " is empty" : " holds no record"));
    for (int32_t i = 0; i < n; i++) {
        const MisListEntry& r = s_list.records[i];
        char words[160];
        FlagWords(r.flags, words, sizeof words);
        printf("%3d %-31s campaign %d mission %d flags 0x%x (%s)%s%s\n", (int)i, r.fileName, (int)r.campaign,
            (int)r.mission, (unsigned)r.flags, words, r.movie[0] ? " movie " : "", r.movie);
    }
    if (!pilots) {
        PrintStates("fresh pilot", nullptr);
        return 0;
    }
    const std::string path = tool_GamePath(pilots);
    if (path.empty()) return tool_Fail(kTool, std::string("cannot open ") + pilots);
    const int r = profile_LoadFrom(path.c_str());
    if (r == 1 || r == -1)
        return tool_Fail(kTool, std::string(pilots) + " is not a profile file the game reads");
    for (int p = 0; p < PROFILE_PILOTS; p++) {
        char who[64];
        str_Format(who, sizeof who, "pilot %d \"%.15s\"", p, Pilots[p].name);
        PrintStates(who, &Pilots[p]);
    }
    return 0;
}

static int Write(const char* source, const char* out)
{
    std::string bytes;
    if (!tool_ReadFile(source, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + source);
    const int32_t n = Parse(bytes, true, &s_list);
    ByteBuffer b;
    bytebuf_Init(&b);
    if (mislist_FormatKeyed(&s_list, &b) != 0) {
        bytebuf_Release(&b);
        return tool_Fail(kTool, "out of memory");
    }
    const bool ok = tool_WriteFile(out, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    if (!ok) return tool_Fail(kTool, std::string("cannot write ") + out);
    printf("%d records\n", (int)n);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    const std::string verb = argv[1];
    if (verb == "write" && argc == 4) return Write(argv[2], argv[3]);
    if (verb == "dump" && argc <= 5) return Dump(argc, argv);
    return Usage();
}
