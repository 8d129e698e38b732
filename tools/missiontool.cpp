// missiontool: prints what the game's readers see in the mission data it
// knows: an events section (the event, trigger and action tables of a
// mission file), a dialog file ("DLG0") or a whole mission file (".bms"),
// and compiles a mission file from a plain text source.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/str.h"
#include "frontend/mpgame.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/score.h"
#include "mission/script/wac.h"
#include "soldiers/animmap.h"
#include "toolsupport.h"
#include "world/area.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/world.h"

// Prints mission data as the game's own loaders take it, and compiles text sources into the game's
// binary files, one command per run. The loaders leave their results in global tables such as
// EventTable, DlgMgr and WacCode, and the printing commands read them from there. The mission and
// dialog compilers split a source into words with NextWords, collect rows in vectors and call the
// game's writers after the whole source has passed; a Source object carries the first error with
// its file and line. Scripts go whole to the game's script compiler instead.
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
        "  missiontool dlgbuild <source.txt> <out.dbf>\n"
        "      compiles a dialog file (\"DLG0\") from \"dialog <name>\" and \"line <clip>\n"
        "      <label> [<pause>]\" lines (clip and label at most 24 characters, the pause\n"
        "      after the line in tenths of a second)\n"
        "  missiontool script <source.wac> <out>\n"
        "      compiles a mission script with the game's compiler into a code file,\n"
        "      printing every error with its line; exits 1 when there was one (names of\n"
        "      ammunition, effects and sound triggers are the game's data: any passes)\n"
        "  missiontool disasm <file>\n"
        "      the words of a code file as text; exits 1 with the reason on a bad file\n"
        "  missiontool score <score.ini>\n"
        "      the score rules the game takes from the file (over the built-in ones), in\n"
        "      the file's own form; exits 1 when its version is not the current one\n"
        "  missiontool build <source.txt> <out.bms> [terrain <name>]\n"
        "      (with \"terrain <name>\": on that terrain and environment instead of the\n"
        "      source's)\n"
        "      compiles a mission from a text source: header lines (name, terrain,\n"
        "      environment, tilestrip, dialog, loadout, version, flags, colour,\n"
        "      saves, firemissions;\n"
        "      \"objectives <n>...\" the numbers of win messages 1 to 8;\n"
        "      \"losses <n>...\" the numbers of lose messages 1 to 8;\n"
        "      \"gametypes <type>...\" adds the mission bits of the multiplayer game\n"
        "      types that list the mission on the host screen: deathmatch,\n"
        "      team_deathmatch, team_king_of_the_hill, king_of_the_hill,\n"
        "      search_and_destroy, attack_and_defend, capture_the_flag, flagball),\n"
        "      object lines \"item|decoration|marker|organic <short id> <x> <y> <z>\n"
        "      <heading> [key=value ...]\" with positions in world units and the\n"
        "      keys id, team, side, flags, pitch, unit, group, path (the marker path\n"
        "      a person walks), radius, wait, number, key, text, min, max, aip (an AI\n"
        "      vehicle's definition, NAME.aip, at most 8 characters), and a\n"
        "      person's sight, approach and engage distances in whole units (sight\n"
        "      alone sets all three);\n"
        "      \"area <id> <x0> <x1> <y0> <y1> <flags> [<z0> <z1>]\",\n"
        "      \"box <type> <x0> <y0> <z0> <x1> <y1> <z1> <value>\",\n"
        "      \"path <group> [stop] <marker>...\" (stop: the path ends at its last\n"
        "      marker) and \"events <file>\", an events source of\n"
        "      \"event <flags> <delay> <repeat>\", \"trigger <type> <sub> <a1> <a2> [<a3>]\n"
        "      [not] [or|xor]\" and \"action <type> <kind> <a1> .. <a5>\" lines\n"
        "  missiontool info <file.bms>\n"
        "      the header, every placement row, paths, areas, events and boxes as the\n"
        "      game's reader takes them; exits 1 when the reader refuses the file\n");
    return 2;
}

// A name from the file, with anything unprintable shown as \xHH.
static std::string Shown(const char* text)
{
    std::string out;
    // Read as unsigned so that bytes from 0x80 up give two hex digits: 0xE9 becomes \xE9, where a
    // signed char would widen to FFFFFFE9.
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        // The backslash is escaped as well and prints as \x5C, so a \x in the output is an escape
        // and not text that stood in the file.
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

// Each word is added with a leading blank and substr(1) drops the first one, so the repeat and
// start bits give " (repeat start)". With none of the three bits set the result is empty.
static std::string EventFlags(uint8_t flags)
{
    std::string out;
    if (flags & EVENT_REPEAT) out += " repeat";
    if (flags & EVENT_START_PASS) out += " start";
    if (flags & EVENT_END_PASS) out += " end";
    return out.empty() ? "" : " (" + out.substr(1) + ")";
}

// With both bits set OR wins, and with neither the triggers are joined by "and".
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
    // The loader reports through used how many bytes the section took, so data after it is counted
    // here and is not an error.
    if (used < data.size()) printf("%zu bytes follow the section\n", data.size() - used);
    for (int32_t e = 0; e < EventCount; e++) {
        const MissionEvent& ev = EventTable[e];
        printf("event %d: flags 0x%02X%s delay %d (counting %d) repeat %d (counting %d) fired %d\n", e,
            ev.flags, EventFlags(ev.flags).c_str(), ev.delay, ev.delayCountdown, ev.repeatInterval,
            ev.repeatCountdown, ev.fired);
        // An event owns a run of the shared trigger table: with firstTrigger 4 and triggerCount 3
        // this prints entries 4, 5 and 6. Its actions are found the same way in their own table.
        for (int32_t i = 0; i < ev.triggerCount; i++) {
            uint32_t at = ev.firstTrigger + (uint32_t)i;
            const EventTrigger& t = EventTriggers[at];
            printf("  trigger %u: %stype %d sub-type %d args %d %d %d", at,
                t.flags & TRIG_NEGATE ? "not " : "", t.type, t.subType, t.arg1, t.arg2, t.arg3);
            // The joining word is printed when another trigger of the same event follows, so the
            // last trigger's OR and XOR bits do not show.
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
    // The sense is the opposite of event_LoadBytesEx: this loader returns zero when it fails.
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

// Raised by PrintScriptError, because the compiler's hook has no context argument to count in.
// Script turns a count above zero into exit code 1.
static int s_scriptErrors;

static void PrintScriptError(const char* fileName, int32_t line, const char* message)
{
    fprintf(stderr, "%s (%d) %s\n", fileName, line, Shown(message).c_str());
    s_scriptErrors++;
}

// Ammunition, effects and sound triggers are named by the game's data, which
// the tool does not load: any name passes here and the game looks it up when
// it compiles the source. Animations are the program's own.
static int32_t AnyName(const char*)
{
    return 1;
}
static int32_t AnimByName(const char* name)
{
    return anim_IdFromName(name);
}

// The output file is written even when the compiler has reported errors, so a caller must go by
// the exit code and not by the file being there.
static int Script(const char* source, const char* out)
{
    std::string text;
    if (!tool_ReadFile(source, &text)) return tool_Fail(kTool, std::string("cannot read ") + source);
    // The size is passed on as an int32_t below; a limit of 16777216 bytes keeps that cast exact.
    if (text.size() > (1u << 24)) return tool_Fail(kTool, std::string(source) + ": too large for a script");
    // The compiler is given the bare file name, without its folders. A path with no slash in it is
    // passed whole.
    const char* slash = strrchr(source, '/');
    // The compiler works on global state, so it is reset and then given its lookups and error hook
    // before wac_Compile runs.
    wac_ResetCompiler();
    WacLookups.anim = AnimByName;
    WacLookups.ammo = AnyName;
    WacLookups.effect = AnyName;
    WacLookups.sound = AnyName;
    WacErrorHook = PrintScriptError;
    // Starts at word 0, goes to wac_Compile by address and then to wac_FinishCode by value, so
    // both calls must use this same variable.
    int32_t cursor = 0;
    int full
        = wac_Compile(slash ? slash + 1 : source, &cursor, WAC_CODE_LIMIT, text.data(), (int32_t)text.size());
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
        // The disassembler returns how many words it took, and pos moves on by that many, so each
        // round starts where the last instruction ended. The loop relies on that number being
        // above zero.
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
    // The built-in rules go in first and the file is read over them, so a rule the file leaves out
    // keeps its built-in value. Calling these two in the other order would wipe out what was read.
    score_SetDefaults(rules);
    if (score_ReadText(rules, text.data(), (int32_t)text.size()) != 0)
        return tool_Fail(kTool, std::string(path) + ": not version 20; the game would replace it");
    // The formatter is called twice, without a buffer to learn the length and then to fill one.
    // The buffer has a byte more for the terminator, which resize cuts off again: a length of 100
    // means 101 bytes and then a string of 100.
    int32_t length = score_FormatText(rules, nullptr, 0);
    std::string out((size_t)length + 1, '\0');
    score_FormatText(rules, out.data(), length + 1);
    out.resize((size_t)length);
    // Every name in the text comes from the game's tables, never the file.
    for (char ch : out)
        if (ch != '\r') putchar(ch);
    return 0;
}

// ---- mission sources ----

static std::vector<std::string> Words(const std::string& line)
{
    // Blanks, tabs and carriage returns part the words, so a source with CR LF line ends reads the
    // same as one with LF. The line name "Night Run" ; draft gives two words, name and Night Run.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        // A ; or # opens a comment where a word would start, so a#b remains one word. The size
        // test comes first: after trailing blanks i stands at the end, and there is no character
        // left to look at.
        if (i >= line.size() || line[i] == ';' || line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            // A quoted word may hold blanks, ; and #, or nothing at all, and there is no way to
            // escape a quote inside it. Without a closing quote it runs to the end of the line; i
            // then lands one past the size, which ends the outer loop.
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w.push_back(line[i++]);
        }
        out.push_back(w);
    }
    return out;
}

// The words of the next line of a source, counting lines; false at its end.
static bool NextWords(const std::string& text, size_t* pos, int* line, std::vector<std::string>* words)
{
    // The test has to be >= because a text without a final newline leaves pos at size + 1: "a"
    // moves it to 2 with a size of 1.
    if (*pos >= text.size()) return false;
    size_t end = text.find('\n', *pos);
    if (end == std::string::npos) end = text.size();
    *words = Words(text.substr(*pos, end - *pos));
    *pos = end + 1;
    (*line)++;
    // Also true for a blank or comment line, which yields an empty word list. Callers skip those,
    // and the line number still counts them.
    return true;
}

static bool Number(const std::string& text, long long* out)
{
    char* end = nullptr;
    // Base 0 lets the prefix choose: 0x1F is 31, and a leading zero means octal, so 010 is 8.
    long long v = strtoll(text.c_str(), &end, 0);
    // The range spans int32_t and uint32_t together, so -1 and a flag word such as 0xFFFFFFFF both
    // pass. The test on *end refuses trailing characters as in 12a. Empty text needs its own test,
    // because strtoll stops on the terminator there and looks successful.
    if (text.empty() || *end || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
    *out = v;
    return true;
}

static bool Units(const std::string& text, int32_t* out)
{
    // Turns world units into 16.16 fixed point: 1.5 becomes 98304 and -0.25 becomes -16384. Digits
    // finer than 1/65536 are cut off toward zero.
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    // These are the limits of a signed 32-bit 16.16 value: 32768 times 65536 is 2147483648, one
    // more than INT32_MAX.
    if (text.empty() || *end || v < -32768.0 || v >= 32768.0) return false;
    *out = (int32_t)(v * 65536.0);
    return true;
}

// The place in a text source and the first thing that went wrong there. The parsing helpers share
// it, so an error found deep in a line needs no return path of its own: the reading loops test the
// error field.
struct Source
{
    std::string file;
    // Raised by NextWords before the line's words are handled, so the first line is number 1.
    int line = 0;
    std::string error;
    // Keeps the first error and drops later ones, so a precise message survives the general one
    // that a caller adds after it. The result is false in either case, which lets a parser end
    // with return src.Fail(...).
    bool Fail(const std::string& why)
    {
        if (error.empty()) error = file + ":" + std::to_string(line) + ": " + why;
        return false;
    }
};

// A value above INT32_MAX keeps its 32 bits: 0xFFFFFFFF is stored as -1 and gives the full mask
// again when it is cast to uint32_t. On a bad number out is left as it was and the error is
// recorded.
static bool Int(Source& src, const std::string& text, int32_t* out)
{
    long long v;
    if (!Number(text, &v)) return src.Fail("not a number: " + text);
    *out = (int32_t)v;
    return true;
}

// Sets one optional field of an object row from a key=value word. The keys key and aip take text,
// so they must be dealt with before the shared Int call further down, which would refuse them.
static bool RowOption(Source& src, MissionPlacement* r, const std::string& word)
{
    size_t eq = word.find('=');
    if (eq == std::string::npos) return src.Fail("expected key=value: " + word);
    // Split at the first equals sign, so the value may hold more of them: key=a=b stores a=b.
    std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "key") {
        str_Copy(r->key_text, sizeof r->key_text, value.c_str());
        return true;
    }
    if (key == "aip") {
        // The AI vehicle's definition, "<name>.aip": at most 8 characters.
        if (value.empty() || value.size() > sizeof r->ai_name) return src.Fail("aip names 1 .. 8 characters: " + value);
        // A name may fill the field to its last byte, which leaves no terminator. Whoever reads it
        // must copy it into a longer buffer, as Info does. The memset clears the tail of a shorter
        // name and what an earlier aip on the line left.
        memset(r->ai_name, 0, sizeof r->ai_name);
        memcpy(r->ai_name, value.data(), value.size());
        return true;
    }
    if (key == "radius") {
        int32_t v;
        if (!Int(src, value, &v)) return false;
        r->radius = v;
        return true;
    }
    int32_t v;
    if (!Int(src, value, &v)) return false;
    // The game takes the distances as whole units into 16.16.
    if ((key == "sight" || key == "approach" || key == "engage") && (v < 0 || v > 32767))
        return src.Fail(key + " must be 0 .. 32767 units: " + value);
    // Several keys fill a field with another name: path sets path_group, wait the first ai_time,
    // text sets path_start, and number sets both waypoint_number and marker_number. The distances
    // run backwards: sight is ai_distance3, approach ai_distance2 and engage ai_distance1.
    if (key == "id")
        r->mission_id = v;
    else if (key == "team")
        r->team = (int8_t)v;
    else if (key == "side")
        r->side = (uint8_t)v;
    else if (key == "flags")
        r->flags = (uint32_t)v;
    else if (key == "pitch")
        r->pitch = (int16_t)v;
    else if (key == "unit")
        r->unit = (int8_t)v;
    else if (key == "group")
        r->group = (uint8_t)v;
    else if (key == "path")
        r->path_group = (int8_t)v;
    else if (key == "wait")
        r->ai_time[0] = (int16_t)v;
    else if (key == "sight")
        r->ai_distance3 = v;
    else if (key == "approach")
        r->ai_distance2 = v;
    else if (key == "engage")
        r->ai_distance1 = v;
    else if (key == "number")
        r->waypoint_number = v, r->marker_number = v;
    else if (key == "text")
        r->path_start = (int8_t)v;
    else if (key == "min")
        r->min_players = (int8_t)v;
    else if (key == "max")
        r->max_players = (int8_t)v;
    else if (key == "link") {
        // The link byte: a carrier and the guns riding on it share it.
        if (v < 0 || v > 255) return src.Fail("link must be 0 .. 255: " + value);
        r->placement_byte2 = (uint8_t)v;
    }
    else
        return src.Fail("unknown key " + key);
    return true;
}

// Reads the events file with a Source of its own, so an error carries that file's name and line.
// It is then passed to the mission's Source, which puts its own place in front, as in m.txt:7:
// ev.txt:3: and the reason.
static bool EventsSource(Source& src, const std::string& path, ByteBuffer* out)
{
    std::string text;
    Source ev;
    ev.file = path;
    if (!tool_ReadFile(path.c_str(), &text)) return src.Fail("cannot read the events source " + path);
    std::vector<MissionEvent> events;
    std::vector<EventTrigger> triggers;
    std::vector<EventAction> actions;
    size_t pos = 0;
    std::vector<std::string> w;
    while (NextWords(text, &pos, &ev.line, &w)) {
        if (w.empty()) continue;
        if (w[0] == "event" && w.size() == 4) {
            MissionEvent e = {};
            int32_t v[3];
            for (int i = 0; i < 3; i++)
                if (!Int(ev, w[i + 1], &v[i])) break;
            e.flags = (uint8_t)v[0];
            e.delay = (int16_t)v[1];
            e.repeatInterval = (int16_t)v[2];
            // The event's runs begin at the present ends of the two vectors and grow with the
            // lines that follow. With 3 triggers and 2 actions stored so far, it gets firstTrigger
            // 3 and firstAction 2. A trigger or action line therefore needs an event line before
            // it.
            e.firstTrigger = (uint32_t)triggers.size();
            e.firstAction = (uint32_t)actions.size();
            events.push_back(e);
        } else if (w[0] == "trigger" && w.size() >= 5 && !events.empty()) {
            EventTrigger t = {};
            int32_t* fields[5] = { &t.type, &t.subType, &t.arg1, &t.arg2, &t.arg3 };
            size_t i = 1;
            // Takes up to five numbers and stops early at not, or or xor. The line trigger 2 0 5 6
            // not sets type 2, sub-type 0, arg1 5 and arg2 6, leaves arg3 at 0 and goes on to the
            // flags below.
            for (; i < w.size() && i <= 5 && w[i] != "not" && w[i] != "or" && w[i] != "xor"; i++)
                if (!Int(ev, w[i], fields[i - 1])) break;
            // Carries on from the word where the number loop stopped. After a bad number it meets
            // that word again and fails it a second time, but the "not a number" message came
            // first and stands.
            for (; i < w.size(); i++) {
                if (w[i] == "not")
                    t.flags |= TRIG_NEGATE;
                else if (w[i] == "or")
                    t.flags |= TRIG_OR;
                else if (w[i] == "xor")
                    t.flags |= TRIG_XOR;
                else
                    ev.Fail("unknown trigger word " + w[i]);
            }
            // Tested before the count goes up, so the 127th trigger is accepted and the 128th
            // refused.
            if (events.back().triggerCount == 127) ev.Fail("more than 127 triggers in one event");
            events.back().triggerCount++;
            triggers.push_back(t);
        } else if (w[0] == "action" && w.size() == 8 && !events.empty()) {
            EventAction a = {};
            // The order of this table is the order of the words on the line. An action must give
            // all seven numbers, while a trigger may leave out its last argument.
            int32_t* fields[7] = { &a.type, &a.kind, &a.arg1, &a.arg2, &a.arg3, &a.arg4, &a.arg5 };
            for (int i = 0; i < 7; i++)
                if (!Int(ev, w[i + 1], fields[i])) break;
            if (events.back().actionCount == 127) ev.Fail("more than 127 actions in one event");
            events.back().actionCount++;
            actions.push_back(a);
        } else {
            ev.Fail("not an event, trigger or action line: " + w[0]);
        }
        // Tested after the line's row has been stored. That does no harm, as the vectors are
        // dropped with this return and the row never reaches the writer.
        if (!ev.error.empty()) return src.Fail(ev.error);
    }
    // The writer returns 0 on success, which the comparison turns into true. Otherwise Fail
    // records the message and supplies the false.
    return event_WriteSection(out, events.data(), (int32_t)events.size(), triggers.data(),
               (int32_t)triggers.size(), actions.data(), (int32_t)actions.size())
        == 0
        || src.Fail("cannot write the events section");
}

// Keeps the slash, so a file name can be added straight to the result: maps/a.txt gives maps/. A
// bare a.txt gives an empty string, and the joined name is then relative to the current folder.
static std::string Folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// terrainName: the terrain and environment the mission stands on instead of
// the source's (one source built onto several terrains), null for its own.
static int Build(const char* sourcePath, const char* outPath, const char* terrainName = nullptr)
{
    // Gathers the whole source before it formats anything, so header lines may stand before or
    // after the objects, and outPath is not touched when the source has an error.
    std::string text;
    if (!tool_ReadFile(sourcePath, &text)) return tool_Fail(kTool, std::string("cannot read ") + sourcePath);
    Source src;
    src.file = sourcePath;
    MissionHeader h = {};
    // Defaults that a version or saves line replaces. The other header fields start at zero.
    h.version = BMS_VERSION;
    h.saves = 3;
    // One list for each object pool, in the order of the Pools names below. The same index later
    // picks the row list in MissionFileData, so the orders must agree.
    std::vector<MissionPlacement> rows[4];
    std::vector<MissionArea> areas;
    std::vector<MissionBox> boxes;
    // Kept apart from h.flags because a flags line assigns that whole word and would wipe out bits
    // that had been added earlier.
    uint32_t gameTypeBits = 0;
    // The table has a slot for each possible group from the start, so a group number is its index.
    // Slots that no path line fills stay zero.
    std::vector<MissionPath> paths(BMS_PATHS);
    memset(paths.data(), 0, paths.size() * sizeof(MissionPath));
    std::vector<uint8_t> winMessages, loseMessages;
    ByteBuffer events;
    // From here on each way out has to release this buffer, the two error returns below included.
    bytebuf_Init(&events);
    static const char* const Pools[4] = { "item", "decoration", "marker", "organic" };
    size_t pos = 0;
    std::vector<std::string> w;
    // The error is tested before the next line is read. A branch may therefore call Fail and
    // simply fall through without leaving the loop itself.
    while (src.error.empty() && NextWords(text, &pos, &src.line, &w)) {
        if (w.empty()) continue;
        const std::string& k = w[0];
        // Stays -1 when the first word is none of the four pool names, and the line is then tried
        // as a header, table or list line.
        int pool = -1;
        for (int i = 0; i < 4; i++)
            if (k == Pools[i]) pool = i;
        int32_t v = 0;
        if (pool >= 0) {
            MissionPlacement r = {};
            int32_t heading = 0;
            if (w.size() < 6) {
                src.Fail(k + " needs an id, x, y, z and a heading");
                break;
            }
            // Evaluation stops at the first bad word. Int has recorded its own message by then,
            // but Units records none, so "bad object line" is what a wrong coordinate reports.
            if (!Int(src, w[1], &r.item_id) || !Units(w[2], &r.x) || !Units(w[3], &r.y) || !Units(w[4], &r.z)
                || !Int(src, w[5], &heading)) {
                src.Fail("bad object line");
                break;
            }
            r.heading = (int16_t)heading;
            // Options begin at word 6, after the pool name, id, three coordinates and heading. The
            // result of RowOption is not looked at here, since a failure is kept in src.error and
            // ends the outer loop.
            for (size_t i = 6; i < w.size(); i++)
                RowOption(src, &r, w[i]);
            rows[pool].push_back(r);
        } else if (w.size() == 2 && k == "name") {
            str_Copy(h.name, sizeof h.name, w[1].c_str());
        } else if (w.size() == 2 && k == "terrain") {
            str_Copy(h.terrain, sizeof h.terrain, w[1].c_str());
        } else if (w.size() == 2 && k == "environment") {
            str_Copy(h.environment, sizeof h.environment, w[1].c_str());
        } else if (w.size() == 2 && k == "tilestrip") {
            str_Copy(h.tileStrip, sizeof h.tileStrip, w[1].c_str());
        } else if (w.size() == 2 && k == "dialog") {
            str_Copy(h.dialog, sizeof h.dialog, w[1].c_str());
        } else if (w.size() == 2 && k == "loadout") {
            str_Copy(h.loadout, sizeof h.loadout, w[1].c_str());
        } else if (w.size() == 2
            && (k == "version" || k == "flags" || k == "colour" || k == "saves" || k == "firemissions")) {
            if (!Int(src, w[1], &v)) break;
            if (k == "version") h.version = (int8_t)v;
            if (k == "flags") h.flags = (uint32_t)v;
            if (k == "colour") h.color_scheme = v;
            if (k == "saves") h.saves = (uint8_t)v;
            if (k == "firemissions") h.fire_missions = v;
        } else if ((k == "objectives" || k == "losses") && w.size() >= 2 && w.size() <= 9) {
            // The win messages 1..8: each a number of the mission's
            // "WinConditions" texts (STRWINCOND%03i, STRWINDIRECTIVE%03i,
            // STRWINMSG%03i); the objectives window lists them in order.
            // The lose messages the same of its "LoseConditions" texts
            // (STRLOSEMSG%03i: the lose screen's reason).
            std::vector<uint8_t>& messages = k == "objectives" ? winMessages : loseMessages;
            // A second line of the same kind replaces the first instead of adding to it.
            messages.clear();
            for (size_t i = 1; i < w.size(); i++) {
                // 0 and 255 are outside the range because Info takes either as the end of the
                // list. The test for Int comes first, so v holds this word's number when it is
                // compared.
                if (!Int(src, w[i], &v) || v < 1 || v > 254) {
                    src.Fail("an objective is a message number 1..254");
                    break;
                }
                messages.push_back((uint8_t)v);
            }
        } else if (k == "gametypes" && w.size() >= 2) {
            for (size_t i = 1; i < w.size(); i++) {
                const uint32_t bit = mp_GameTypeBitOfWord(w[i].c_str());
                if (!bit) {
                    src.Fail("unknown game type: " + w[i]);
                    break;
                }
                gameTypeBits |= bit;
            }
        } else if (k == "area" && (w.size() == 7 || w.size() == 9)) {
            // The bounds come axis by axis: both x, both y, then both z. With the seven-word form
            // zMin and zMax keep the zeros set here.
            MissionArea a = {};
            int32_t flags = 0;
            if (!Int(src, w[1], &a.id) || !Units(w[2], &a.xMin) || !Units(w[3], &a.xMax)
                || !Units(w[4], &a.yMin) || !Units(w[5], &a.yMax) || !Int(src, w[6], &flags)
                || (w.size() == 9 && (!Units(w[7], &a.zMin) || !Units(w[8], &a.zMax)))) {
                src.Fail("bad area line");
                break;
            }
            a.flags = (uint8_t)flags;
            areas.push_back(a);
        } else if (k == "box" && w.size() == 9) {
            MissionBox b = {};
            // Unlike an area, a box gives two corners, each as x, y and z.
            if (!Int(src, w[1], &b.type) || !Units(w[2], &b.min[0]) || !Units(w[3], &b.min[1])
                || !Units(w[4], &b.min[2]) || !Units(w[5], &b.max[0]) || !Units(w[6], &b.max[1])
                || !Units(w[7], &b.max[2])) {
                src.Fail("bad box line");
                break;
            }
            // A box of type 3 carries text: up to eight characters, with the unused bytes left
            // zero, so abcdefghij is stored as abcdefgh. For other types the word is a number, put
            // into the first bytes in the form that Info reads back with le_I32.
            if (b.type == 3) {
                memcpy(b.value, w[8].data(), w[8].size() < 8 ? w[8].size() : 8);
            } else if (Int(src, w[8], &v)) {
                le_PutU32(b.value, (uint32_t)v);
            }
            boxes.push_back(b);
        } else if (k == "path" && w.size() >= 3) {
            // "stop" before the markers: the path ends at its last marker
            // (flag 1) instead of starting over.
            const size_t first = w[2] == "stop" ? 3 : 2;
            int32_t group = 0;
            // Group 0 is refused although the table has a slot for it. The marker count must be
            // checked before the copy below, which fills a fixed array. In path 5 stop 1 2 3 there
            // are six words and first is 3, which leaves three markers; path 5 stop has none and
            // fails.
            if (!Int(src, w[1], &group) || group < 1 || group >= BMS_PATHS || w.size() <= first
                || w.size() - first > BMS_PATH_MARKERS) {
                src.Fail("a path needs a group 1..127 and 1 .. 32 markers");
                break;
            }
            MissionPath& p = paths[group];
            p.flags = first == 3 ? 1 : 0;
            p.count = (int32_t)(w.size() - first);
            for (size_t i = first; i < w.size(); i++)
                Int(src, w[i], &p.markers[i - first]);
        } else if (k == "events" && w.size() == 2) {
            // Emptied first, so a second events line replaces the section of the first. The file
            // name is taken relative to the folder of the mission source.
            bytebuf_Truncate(&events, 0);
            EventsSource(src, Folder(sourcePath) + w[1], &events);
        } else {
            src.Fail("unknown line: " + k);
        }
    }
    if (!src.error.empty()) {
        bytebuf_Release(&events);
        return tool_Fail(kTool, src.error);
    }
    if (terrainName) {
        // The name goes into two header fields and must fit both with its terminator, so a name
        // exactly as long as either field is refused.
        if (!terrainName[0] || strlen(terrainName) >= sizeof h.terrain || strlen(terrainName) >= sizeof h.environment) {
            bytebuf_Release(&events);
            return tool_Fail(kTool, std::string("terrain name \"") + terrainName + "\" is empty or too long");
        }
        str_Copy(h.terrain, sizeof h.terrain, terrainName);
        str_Copy(h.environment, sizeof h.environment, terrainName);
    }
    // The game types share the header's flag word with the mission flags,
    // whichever line comes first.
    h.flags |= gameTypeBits;
    // A source without an events line still gets a section, one with no events in it, so the
    // events part of the mission data is written either way.
    if (bytebuf_GetSize(&events) == 0) event_WriteSection(&events, nullptr, 0, nullptr, 0, nullptr, 0);
    MissionFileData d = {};
    // The header bytes are laid out first and the message numbers put into them afterwards.
    // Formatting the header later could overwrite them.
    mission_FormatHeader(&h, d.header);
    // Slots count from 1: objectives 3 7 puts 3 at MHDR_WIN_MESSAGE + 1 and 7 at + 2. Info reads
    // them from the same places. The lines that fill these lists hold at most eight numbers, which
    // bounds this loop.
    for (size_t i = 0; i < winMessages.size(); i++)
        d.header[MHDR_WIN_MESSAGE + 1 + i] = winMessages[i];
    for (size_t i = 0; i < loseMessages.size(); i++)
        d.header[MHDR_LOSE_MESSAGE + 1 + i] = loseMessages[i];
    for (int i = 0; i < 4; i++) {
        // The file data borrows pointers into the local vectors and the events buffer, so none of
        // them may change or be released before mission_WriteBms has run.
        d.rows[i] = rows[i].data();
        d.rowCounts[i] = (int32_t)rows[i].size();
    }
    d.paths = paths.data();
    d.areas = areas.data();
    d.areaCount = (int32_t)areas.size();
    d.events = bytebuf_GetData(&events);
    d.eventsSize = (size_t)bytebuf_GetSize(&events);
    d.boxes = boxes.data();
    d.boxCount = (int32_t)boxes.size();
    ByteBuffer out;
    bytebuf_Init(&out);
    // The output is formatted in memory first, and the && keeps a failed format from reaching the
    // disk. Either failure gives the same message.
    bool ok = mission_WriteBms(&out, &d) == 0
        && tool_WriteFile(outPath, bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    bytebuf_Release(&events);
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + outPath);
}

// ---- dialog sources ----

// "dialog NAME" starts a dialog; "line CLIP LABEL [PAUSE]" adds a line to it
// (the clip's name in the mission's voice bank, the label whose number after
// its last "_" picks a subtitle when the clip has none of its own, the pause
// after it in tenths of a second).
static int DialogBuild(const char* sourcePath, const char* outPath)
{
    // Works in two passes: the source is gathered into Dialog records that own their strings, and
    // these are then turned into the pointer records that dlg_WriteFile takes.
    std::string text;
    if (!tool_ReadFile(sourcePath, &text)) return tool_Fail(kTool, std::string("cannot read ") + sourcePath);
    Source src;
    src.file = sourcePath;
    struct Dialog
    {
        std::string name;
        // Clips, labels and pauses run in parallel: the same index in all three is one line of the
        // dialog, so they must grow together.
        std::vector<std::string> clips, labels;
        std::vector<int32_t> pauses;
    };
    std::vector<Dialog> dialogs;
    size_t pos = 0;
    std::vector<std::string> w;
    while (src.error.empty() && NextWords(text, &pos, &src.line, &w)) {
        if (w.empty()) continue;
        if (w[0] == "dialog" && w.size() == 2 && !w[1].empty() && w[1].size() <= DLG_NAME) {
            dialogs.push_back(Dialog { w[1], {}, {}, {} });
        } else if (w[0] == "line" && (w.size() == 3 || w.size() == 4) && !dialogs.empty()) {
            int32_t pause = 0;
            // Without a fourth word the pause stays 0.
            if (w.size() == 4 && !Int(src, w[3], &pause)) break;
            // A name of exactly DLG_NAME characters is accepted. The limits on the pause make the
            // later cast to uint8_t exact.
            if (w[1].size() > DLG_NAME || w[2].size() > DLG_NAME || pause < 0 || pause > 255) {
                src.Fail("a clip or label over 24 characters or a pause outside 0..255");
                break;
            }
            dialogs.back().clips.push_back(w[1]);
            dialogs.back().labels.push_back(w[2]);
            dialogs.back().pauses.push_back(pause);
        } else {
            src.Fail("not a dialog or line line: " + w[0]);
        }
    }
    if (!src.error.empty()) return tool_Fail(kTool, src.error);
    // Both lists get their full size here because the records point at one another: out refers to
    // the arrays in lines, and those refer to the strings in dialogs. None of the three may change
    // until dlg_WriteFile has returned.
    std::vector<std::vector<DlgSourceLine>> lines(dialogs.size());
    std::vector<DlgSourceDialog> out(dialogs.size());
    for (size_t d = 0; d < dialogs.size(); d++) {
        for (size_t i = 0; i < dialogs[d].clips.size(); i++) {
            DlgSourceLine l = {};
            l.clip = dialogs[d].clips[i].c_str();
            l.label = dialogs[d].labels[i].c_str();
            l.pause = (uint8_t)dialogs[d].pauses[i];
            lines[d].push_back(l);
        }
        // The data pointer is taken after the inner loop, as push_back may move the array while it
        // grows.
        out[d] = DlgSourceDialog { dialogs[d].name.c_str(), lines[d].data(), (int32_t)lines[d].size() };
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = dlg_WriteFile(&b, out.data(), (int32_t)out.size(), 0) == 0
        && tool_WriteFile(outPath, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + outPath);
}

// ---- mission files ----

static int Info(const char* path)
{
    // Looks at the file twice. Header and rows are printed straight from its bytes, so they can be
    // seen even if the game's reader then refuses the file; paths, areas, events and boxes come
    // from that reader's own tables.
    std::string data;
    if (!tool_ReadFile(path, &data)) return tool_Fail(kTool, std::string("cannot read ") + path);
    // The header parser gets a pointer without a length, and the message slots are read by offset,
    // so a whole header must be there first.
    if (data.size() < BMS_HEADER_BYTES)
        return tool_Fail(kTool, std::string(path) + ": shorter than a header");
    const uint8_t* b = (const uint8_t*)data.data();
    MissionHeader h;
    bool headerOk = mission_ParseHeader(b, &h) == 0;
    printf("magic %s version %d%s\n", memcmp(b, "BMS", 3) == 0 ? "BMS" : "(wrong)", h.version,
        h.version == BMS_VERSION ? "" : " (the header-only readers refuse it)");
    printf("name \"%s\" terrain \"%s\" dialog \"%s\" loadout \"%s\"\n", Shown(h.name).c_str(),
        Shown(h.terrain).c_str(), Shown(h.dialog).c_str(), Shown(h.loadout).c_str());
    printf(
        "environment \"%s\" tile strip \"%s\"\n", Shown(h.environment).c_str(), Shown(h.tileStrip).c_str());
    printf("flags 0x%08X colour scheme %d fire missions %d saves %u\n", h.flags, h.color_scheme,
        h.fire_missions, h.saves);
    std::string types;
    // Game types and mission flags share one word, so each type is tested with its own bits.
    for (int32_t t = 0; t < MP_GAME_TYPES; t++) {
        char word[32];
        if (mp_GameTypeWord(t, word, (int32_t)sizeof word) && (h.flags & mp_GameTypeBits(t))) {
            types += " ";
            types += word;
        }
    }
    printf("game types%s\n", types.empty() ? " none" : types.c_str());
    printf("objectives");
    // Reads slots 1 to 8 and stops at the first 0 or 255, so the bytes 3 7 0 5 print as 3 7.
    for (int32_t k = 1; k <= 8 && b[MHDR_WIN_MESSAGE + k] != 0 && b[MHDR_WIN_MESSAGE + k] != 255; k++)
        printf(" %u", (unsigned)b[MHDR_WIN_MESSAGE + k]);
    printf("\n");
    // With an empty first slot the losses line is left out, while the objectives label above is
    // printed in any case.
    if (b[MHDR_LOSE_MESSAGE + 1] != 0 && b[MHDR_LOSE_MESSAGE + 1] != 255) {
        printf("losses");
        for (int32_t k = 1; k <= 8 && b[MHDR_LOSE_MESSAGE + k] != 0 && b[MHDR_LOSE_MESSAGE + k] != 255; k++)
            printf(" %u", (unsigned)b[MHDR_LOSE_MESSAGE + k]);
        printf("\n");
    }
    printf("items %d decorations %d markers %d organics %d areas %d blocks %d %d\n", h.counts[0], h.counts[1],
        h.counts[2], h.counts[3], h.area_count, h.block1, h.block2);
    // Tested after the header has been printed, but before its counts and block sizes are used to
    // find the rows.
    if (!headerOk) return tool_Fail(kTool, std::string(path) + ": the reader refuses the header");

    // The rows as placement reads them, bounded by the file.
    static const char* const Pools[4] = { "item", "decoration", "marker", "organic" };
    // Rows beyond these pool sizes are still printed, with a mark at the end of the line.
    static const int32_t Limits[4] = { DCB_MITEMS, DCB_DITEMS, DCB_MARKERS, DCB_OITEMS };
    // The rows lie after the header and two blocks whose sizes the header gives. A negative size
    // counts as 0, since as a size_t it would become huge: block1 100 and block2 -1 put the first
    // row at BMS_HEADER_BYTES + 100.
    size_t at
        = BMS_HEADER_BYTES + (size_t)(h.block1 > 0 ? h.block1 : 0) + (size_t)(h.block2 > 0 ? h.block2 : 0);
    // The offset runs on through all four kinds without being reset, because their rows lie back
    // to back in this order. When the counts promise more rows than the file holds, printing ends
    // with the last whole row.
    for (int s = 0; s < 4; s++)
        for (int32_t i = 0; i < h.counts[s] && at + BMS_ROW_BYTES <= data.size(); i++, at += BMS_ROW_BYTES) {
            MissionPlacement r;
            mission_ReadPlacement(b + at, &r);
            printf("%s %d: id %d at %.3f %.3f %.3f heading %d pitch %d mission id %d team %d side %u flags "
                   "0x%X",
                Pools[s], i, r.item_id, r.x / 65536.0, r.y / 65536.0, r.z / 65536.0, r.heading, r.pitch,
                r.mission_id, r.team, r.side, r.flags);
            if (r.path_group) printf(" path %d", r.path_group);
            if (r.ai_name[0]) {
                // One byte longer than the field and zeroed, as a name that fills ai_name has no
                // terminator of its own.
                char aip[sizeof r.ai_name + 1] = {};
                memcpy(aip, r.ai_name, sizeof r.ai_name);
                printf(" aip %s", Shown(aip).c_str());
            }
            printf("%s\n", i >= Limits[s] ? " (past the pool)" : "");
        }

    // Then the game's reader over the whole file.
    if (dcb_AllocPoolsAt(0) != 0) return tool_Fail(kTool, "no memory for the pools");
    std::string gamePath = tool_GamePath(path);
    // An empty game path fails here without calling the reader. No return follows until the end,
    // so the world, the events and the pools are cleared after a refusal too.
    int ok = !gamePath.empty() && world_ReadBms(gamePath.c_str(), 1);
    if (ok) {
        for (int32_t g = 0; g < BMS_PATHS; g++) {
            const MissionPath* p = mission_Path(g);
            // A slot with neither markers nor flags was not used. One with flags alone is still
            // shown.
            if (!p->count && !p->flags) continue;
            printf("path %d: flags 0x%X markers", g, p->flags);
            for (int32_t i = 0; i < p->count; i++)
                printf(" %d", p->markers[i]);
            printf("\n");
        }
        for (int32_t i = 0; i < world_AreaCount(); i++) {
            const MissionArea* a = world_Area(i);
            printf("area %d: id %d x %.3f..%.3f y %.3f..%.3f z %.3f..%.3f flags 0x%X\n", i, a->id,
                a->xMin / 65536.0, a->xMax / 65536.0, a->yMin / 65536.0, a->yMax / 65536.0, a->zMin / 65536.0,
                a->zMax / 65536.0, a->flags);
        }
        printf("events %d, triggers %d, actions %d\n", EventCount, EventTriggerCount, EventActionCount);
        for (int32_t i = 0; i < mission_BoxCount(); i++) {
            const MissionBox* x = mission_Box(i);
            printf("box %d: type %d min %.3f %.3f %.3f max %.3f %.3f %.3f value %d\n", i, x->type,
                x->min[0] / 65536.0, x->min[1] / 65536.0, x->min[2] / 65536.0, x->max[0] / 65536.0,
                x->max[1] / 65536.0, x->max[2] / 65536.0, le_I32(x->value));
        }
    }
    world_Clear();
    event_Clear();
    dcb_FreePools();
    return ok ? 0 : tool_Fail(kTool, std::string(path) + ": the reader refuses the file");
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    // Comes after the first count test, so a call without enough arguments shows the usage text
    // without any set-up.
    if (!tool_Init()) return 1;
    if (argc == 4 && strcmp(argv[1], "script") == 0) return Script(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3]);
    // The long form of build has six arguments, counting the program's name, and the terrain name
    // is the last.
    if (argc == 6 && strcmp(argv[1], "build") == 0 && strcmp(argv[4], "terrain") == 0)
        return Build(argv[2], argv[3], argv[5]);
    if (argc == 4 && strcmp(argv[1], "dlgbuild") == 0) return DialogBuild(argv[2], argv[3]);
    // The commands below take one file and nothing more. A script, build or dlgbuild call without
    // its output name gets past this test, matches none of them and ends in the usage text.
    if (argc != 3) return Usage();
    if (strcmp(argv[1], "events") == 0) return Events(argv[2]);
    if (strcmp(argv[1], "dialog") == 0) return Dialog(argv[2]);
    if (strcmp(argv[1], "disasm") == 0) return Disasm(argv[2]);
    if (strcmp(argv[1], "score") == 0) return ScoreRulesFile(argv[2]);
    if (strcmp(argv[1], "info") == 0) return Info(argv[2]);
    return Usage();
}
