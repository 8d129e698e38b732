// missiontool: prints what the game's readers see in the mission data it
// knows: an events section (the event, trigger and action tables of a
// mission file) or a dialog file ("DLG0").
#include <cstring>
#include <string>

#include "core/str.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/score.h"
#include "mission/script/wac.h"
#include "core/bytebuf.h"
#include "toolsupport.h"

static const char* kTool = "missiontool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  missiontool events <file>\n"
        "      the events section held in the file: counts, then each event with its\n"
        "      flags, timers and its runs of triggers and actions (area ids as stored);\n"
        "      exits 1 with the reason when the loader refuses the section\n"
        "  missiontool dialog <file.dlg>\n"
        "      the dialogs of a DLG0 file with their lines: clip, label, pause, line\n"
        "      byte and words; exits 1 with the reason on a bad file\n"
        "  missiontool script <source.wac> <out>\n"
        "      compiles a mission script with the game's compiler into a code file,\n"
        "      printing every error with its line; exits 1 when there was one\n"
        "  missiontool disasm <file>\n"
        "      the words of a code file as text; exits 1 with the reason on a bad file\n"
        "  missiontool score <score.ini>\n"
        "      the score rules the game takes from the file (over the built-in ones), in\n"
        "      the file's own form; exits 1 when its version is not the current one\n");
    return 2;
}

// A name from the file, with anything unprintable shown as \xHH.
static std::string Shown(const char* text)
{
    std::string out;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (*p >= 32 && *p < 127 && *p != '\\') {
            out.push_back((char)*p);
        } else {
            char hex[8];
            str_Format(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        }
    }
    return out;
}

static std::string EventFlags(uint8_t flags)
{
    std::string out;
    if (flags & EVENT_REPEAT) out += " repeat";
    if (flags & EVENT_START_PASS) out += " start";
    if (flags & EVENT_END_PASS) out += " end";
    return out.empty() ? "" : " (" + out.substr(1) + ")";
}

static const char* Combine(uint8_t flags)
{
    if (flags & TRIG_OR) return "or";
    if (flags & TRIG_XOR) return "xor";
    return "and";
}

static int Events(const char* path)
{
    std::string data;
    if (!tool_ReadFile(path, &data)) return tool_Fail(kTool, std::string("cannot read ") + path);
    size_t used = 0;
    if (event_LoadBytesEx((const uint8_t*)data.data(), data.size(), &used, 0) != 0)
        return tool_Fail(kTool, std::string(path) + ": " + event_LastLoadError());
    printf("events %d, triggers %d, actions %d\n", EventCount, EventTriggerCount, EventActionCount);
    if (used < data.size()) printf("%zu bytes follow the section\n", data.size() - used);
    for (int32_t e = 0; e < EventCount; e++) {
        const MissionEvent& ev = EventTable[e];
        printf("event %d: flags 0x%02X%s delay %d (counting %d) repeat %d (counting %d) fired %d\n", e,
            ev.flags, EventFlags(ev.flags).c_str(), ev.delay, ev.delayCountdown, ev.repeatInterval,
            ev.repeatCountdown, ev.fired);
        for (int32_t i = 0; i < ev.triggerCount; i++) {
            uint32_t at = ev.firstTrigger + (uint32_t)i;
            const EventTrigger& t = EventTriggers[at];
            printf("  trigger %u: %stype %d sub-type %d args %d %d %d", at,
                t.flags & TRIG_NEGATE ? "not " : "", t.type, t.subType, t.arg1, t.arg2, t.arg3);
            printf(i + 1 < ev.triggerCount ? " %s\n" : "\n", Combine(t.flags));
        }
        for (int32_t i = 0; i < ev.actionCount; i++) {
            uint32_t at = ev.firstAction + (uint32_t)i;
            const EventAction& a = EventActions[at];
            printf("  action %u: type %d kind %d args %d %d %d %d %d\n", at, a.type, a.kind, a.arg1, a.arg2,
                a.arg3, a.arg4, a.arg5);
        }
    }
    event_Clear();
    return 0;
}

static int Dialog(const char* path)
{
    std::string data;
    if (!tool_ReadFile(path, &data)) return tool_Fail(kTool, std::string("cannot read ") + path);
    if (!dlg_LoadBytes((const uint8_t*)data.data(), data.size()))
        return tool_Fail(kTool, std::string(path) + ": " + dlg_LastError());
    printf("dialogs %d, id definitions %d\n", DlgMgr.dialogCount, DlgMgr.idDefCount);
    for (int32_t d = 0; d < DlgMgr.dialogCount; d++) {
        const DlgDialog& dlg = DlgMgr.dialogs[d];
        printf("dialog \"%s\": %d lines\n", Shown(dlg.name).c_str(), dlg.lineCount);
        for (int32_t i = 0; i < dlg.lineCount; i++) {
            const DlgLine& l = dlg.lines[i];
            printf("  line %d: clip \"%s\" label \"%s\" pause %d byte %d words %d %d %d\n", i,
                Shown(l.clip).c_str(), Shown(l.label).c_str(), l.pause, l.lineByte, l.words[0], l.words[1],
                l.words[2]);
        }
    }
    dlg_Clear();
    return 0;
}

static int s_scriptErrors;

static void PrintScriptError(const char* fileName, int32_t line, const char* message)
{
    fprintf(stderr, "%s (%d) %s\n", fileName, line, Shown(message).c_str());
    s_scriptErrors++;
}

static int Script(const char* source, const char* out)
{
    std::string text;
    if (!tool_ReadFile(source, &text)) return tool_Fail(kTool, std::string("cannot read ") + source);
    if (text.size() > (1u << 24)) return tool_Fail(kTool, std::string(source) + ": too large for a script");
    const char* slash = strrchr(source, '/');
    wac_ResetCompiler();
    WacErrorHook = PrintScriptError;
    int32_t cursor = 0;
    int full = wac_Compile(slash ? slash + 1 : source, &cursor, WAC_CODE_LIMIT, text.data(), (int32_t)text.size());
    WacErrorHook = nullptr;
    wac_FinishCode(cursor);
    ByteBuffer b;
    bytebuf_Init(&b);
    wac_WriteCode(&b);
    bool written = tool_WriteFile(out, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    if (!written) return tool_Fail(kTool, std::string("cannot write ") + out);
    printf("%d words, %d IFs, %d numbers, %d string bytes%s\n", WacCodeLength, WacIfCount, WacNumberCount,
        WacStringUsed, full ? " (stopped: over the buffer size)" : "");
    return s_scriptErrors ? 1 : 0;
}

static int Disasm(const char* path)
{
    std::string data;
    if (!tool_ReadFile(path, &data)) return tool_Fail(kTool, std::string("cannot read ") + path);
    if (wac_ReadCode((const uint8_t*)data.data(), data.size()) != 0)
        return tool_Fail(kTool, std::string(path) + ": " + wac_LastLoadError());
    printf("%d words, %d IFs, %d numbers, %d string bytes\n", WacCodeLength, WacIfCount, WacNumberCount,
        WacStringUsed);
    char line[256];
    for (int32_t pos = 0; pos < WacCodeLength;) {
        pos += wac_Disassemble(WacCode, WacCodeLength, pos, line, sizeof line);
        printf("%s\n", Shown(line).c_str());
    }
    return 0;
}

static int ScoreRulesFile(const char* path)
{
    std::string text;
    if (!tool_ReadFile(path, &text)) return tool_Fail(kTool, std::string("cannot read ") + path);
    if (text.size() > (1u << 20)) return tool_Fail(kTool, std::string(path) + ": too large for score rules");
    static ScoreRulesBlock rules[GAME_TYPES];
    score_SetDefaults(rules);
    if (score_ReadText(rules, text.data(), (int32_t)text.size()) != 0)
        return tool_Fail(kTool, std::string(path) + ": not version 20; the game would replace it");
    int32_t length = score_FormatText(rules, nullptr, 0);
    std::string out((size_t)length + 1, '\0');
    score_FormatText(rules, out.data(), length + 1);
    out.resize((size_t)length);
    // Every name in the text comes from the game's tables, never the file.
    for (char ch : out)
        if (ch != '\r') putchar(ch);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "script") == 0) return tool_Init() ? Script(argv[2], argv[3]) : 1;
    if (argc != 3) return Usage();
    if (!tool_Init()) return 1;
    if (strcmp(argv[1], "events") == 0) return Events(argv[2]);
    if (strcmp(argv[1], "dialog") == 0) return Dialog(argv[2]);
    if (strcmp(argv[1], "disasm") == 0) return Disasm(argv[2]);
    if (strcmp(argv[1], "score") == 0) return ScoreRulesFile(argv[2]);
    return Usage();
}
