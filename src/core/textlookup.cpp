// Text lookups (see textlookup.h).
#include "core/textlookup.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/str.h"
#include "core/text.h"
#include "core/debugflags.h"
#include "core/hooks.h"

TextResource* GameTextTable;
TextResource* KeyHelpTable;
TextResource* MissionTextTable;

static const char s_marker[] = "&";
static const char s_emptyA[1] = "";
static const char s_emptyB[1] = "";  // text_MissionStringB hands out its own empty text

// The text of section/key in a present table, s_marker in marker mode, or
// def when the table or the key is missing or the text is empty.
static const char* Lookup(const TextResource* table, const char* section, const char* key, const char* def)
{
    // Tested before marker mode, so a missing table gives def even with markers on, while a
    // present table gives the marker without a search, whether or not the key exists.
    if (!table)
        return def;
    if (DebugFlags & DEBUG_STRING_MARKERS)
        return s_marker;
    const TextEntry* e = text_Find(table, section, key);
    const char* text = e ? text_EntryText(table, e) : nullptr;
    return (text && text[0]) ? text : def;
}

const char* text_MissionString(const char* section, const char* key)
{
    return Lookup(MissionTextTable, section, key, s_emptyA);
}

const char* text_MissionStringB(const char* section, const char* key)
{
    return Lookup(MissionTextTable, section, key, s_emptyB);
}

const char* text_GameString(const char* section, const char* key)
{
    return Lookup(GameTextTable, section, key, s_emptyA);
}

const char* text_GameStringDef(const char* section, const char* key, const char* def)
{
    return Lookup(GameTextTable, section, key, def);
}

const char* text_KeyHelpString(const char* section, const char* key, const char* def)
{
    return Lookup(KeyHelpTable, section, key, def);
}

int text_ShowTriggeredText(int32_t id)
{
    // Room for the longest id: "ID", the 11 characters of -2147483648 and the NUL take 14 bytes.
    // Id 7 gives "ID007"; 1234 keeps its four digits.
    char key[16];
    str_Format(key, sizeof key, "ID%03i", id);
    const char* text = text_MissionString("Triggered Text", key);
    // The lookup's default is an empty string, not NULL, so text[0] can be read without a check.
    return text[0] ? CoreHooks.consoleMessage(text, -1, 930) : 0;
}

const TableEntry* table_FindById(const TableEntry* table, int32_t id)
{
    // A NULL name ends the scan and a NULL table skips it; with duplicate ids the first entry
    // wins.
    for (const TableEntry* e = table; e && e->name; e++)
        if (e->id == id)
            return e;
    return nullptr;
}

const TableEntry* table_FindByName(const TableEntry* table, const char* name)
{
    for (const TableEntry* e = table; e && e->name && name; e++)
        if (str_ICmp(e->name, name) == 0)
            return e;
    return nullptr;
}

uint32_t mission_ByteSum(const void* data, int32_t length)
{
    const uint8_t* p = (const uint8_t*)data;
    uint32_t sum = 0;
    // The halved length rounds toward zero: 5 sums p[0] and p[1], while 1, 0 or a negative length
    // gives 0, as does NULL data.
    for (int32_t i = 0; p && i < length / 2; i++)
        sum += p[i];
    return sum;
}

// ---- data texts with arguments ----

namespace {
struct FormatArg
{
    // Tells which union member is set: f, s and u for their own letters, i for any other.
    char type;
    union {
        int i;
        unsigned u;
        double f;
        const char* s;
    };
};
}  // namespace

// The argument type a conversion needs; 0 for one that is not accepted.
static bool Accepts(char conversion, char type)
{
    // Text and double arguments must match exactly, because snprintf would otherwise read the
    // wrong kind of value; the integer kinds mix in part. Length letters, "*" and the NUL after a
    // lone "%" end at the false below.
    switch (conversion) {
    case 'd':
    case 'i': return type == 'd' || type == 'c';
    case 'u':
    case 'x':
    case 'X':
    case 'o': return type == 'u' || type == 'd';
    case 'c': return type == 'c' || type == 'd';
    case 's': return type == 's';
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': return type == 'f';
    }
    return false;
}

// Formats into dst, or returns false when the text does not fit the arguments.
static bool FormatChecked(char* dst, size_t cap, const char* text, const FormatArg* args, int count, bool* cut)
{
    // str_Append needs a terminated string to extend. On a false return dst may hold part of the
    // text, which text_FormatData then overwrites.
    dst[0] = 0;
    int next = 0;
    for (const char* p = text; *p;) {
        if (*p != '%') {
            const char* lit = p;
            while (*p && *p != '%')
                p++;
            char piece[256];
            // Each step leaves a byte of piece for the NUL: a run of 600 characters goes over as
            // 255, 255 and 90.
            for (const char* q = lit; q < p; q += sizeof piece - 1) {
                str_CopyN(piece, sizeof piece, q, (size_t)(p - q));
                *cut |= str_Append(dst, cap, piece) != 0;
            }
            continue;
        }
        if (p[1] == '%') {
            *cut |= str_Append(dst, cap, "%") != 0;
            p += 2;
            continue;
        }
        // %[flags][width][.precision]conversion, copied into spec.
        char spec[16] = "%";
        // spec cannot overflow: "%", 5 flags, 3 width digits, ".", 3 precision digits, the
        // conversion and the NUL make 15 of 16 bytes.
        size_t n = 1;
        const char* q = p + 1;
        while (*q && strchr("-+ #0", *q) && n < 6)
            spec[n++] = *q++;
        for (int digits = 0; *q >= '0' && *q <= '9'; digits++, q++) {
            if (digits == 3)
                return false;
            spec[n++] = *q;
        }
        if (*q == '.') {
            spec[n++] = *q++;
            for (int digits = 0; *q >= '0' && *q <= '9'; digits++, q++) {
                if (digits == 3)
                    return false;
                spec[n++] = *q;
            }
        }
        char conversion = *q;
        if (next >= count || !Accepts(conversion, args[next].type))
            return false;
        spec[n++] = conversion;
        spec[n] = 0;
        const FormatArg& a = args[next++];
        char piece[1200];
        switch (a.type) {
        case 'f': snprintf(piece, sizeof piece, spec, a.f); break;
        case 's': snprintf(piece, sizeof piece, spec, a.s ? a.s : ""); break;
        case 'u': snprintf(piece, sizeof piece, spec, a.u); break;
        default: snprintf(piece, sizeof piece, spec, a.i); break;
        }
        *cut |= str_Append(dst, cap, piece) != 0;
        p = q + 1;
    }
    return true;
}

int text_FormatData(char* dst, size_t cap, const char* text, const char* types, ...)
{
    if (!dst || cap == 0)
        return -1;
    if (!text)
        text = "";
    // The most a text takes: the video test's report has 22.
    enum { MAX_ARGS = 24 };
    FormatArg args[MAX_ARGS];
    int count = 0;
    va_list ap;
    va_start(ap, types);
    // va_arg trusts the letters, so they must match the passed arguments in kind and order.
    // Letters past the 24th are not read, and a conversion needing one makes FormatChecked fail.
    for (const char* t = types; t && *t && count < MAX_ARGS; t++, count++) {
        FormatArg& a = args[count];
        a.type = *t;
        switch (*t) {
        case 'f': a.f = va_arg(ap, double); break;
        case 's': a.s = va_arg(ap, const char*); break;
        case 'u': a.u = va_arg(ap, unsigned); break;
        default: a.i = va_arg(ap, int); break;
        }
    }
    va_end(ap);
    bool cut = false;
    // text must not lie in dst, which FormatChecked empties before reading. "%s: %d%%" with types
    // "sd", "HP" and 50 gives "HP: 50%"; with "%f" in place of "%d" the text is copied raw.
    if (!FormatChecked(dst, cap, text, args, count, &cut)) {
        return str_Copy(dst, cap, text) == 0 ? 1 : -1;
    }
    return cut ? -1 : 0;
}
