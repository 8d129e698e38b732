// The compiled form of a script as a file (tools and tests), its checker and
// the text form of its words.
#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/str.h"
#include "mission/script/wac.h"

// Saves compiled code with its number and string tables as a byte stream, loads it back, and
// prints single statements as text. Each table follows its own count, and writer and reader must
// keep the same order. A load fills private buffers first, goes through wac_CheckCode, and only
// then replaces the compiler's global tables, so a refused file leaves the current script as it
// was. Checker and disassembler step alike: a keyword word is followed by as many arguments as its
// count says.
enum
{
    CODE_FILE_VERSION = 1,
    STRING_CAP = WAC_STRING_SPACE + WAC_STRING_MARGIN
};

// Cleared at the start of each load, so it is empty after a good one.
static char s_loadError[128];

const char* wac_LastLoadError()
{
    return s_loadError;
}

int wac_WriteCode(ByteBuffer* out)
{
    bytebuf_Write(out, "WACC", 4);
    // The reader accepts only an equal version, so a change of layout needs a new number.
    bytebuf_WriteU32(out, CODE_FILE_VERSION);
    bytebuf_WriteU32(out, (uint32_t)WacCodeLength);
    for (int32_t i = 0; i < WacCodeLength; i++) bytebuf_WriteU32(out, WacCode[i]);
    bytebuf_WriteU32(out, (uint32_t)WacNumberCount);
    for (int32_t i = 0; i < WacNumberCount; i++) bytebuf_WriteU32(out, (uint32_t)WacNumbers[i]);
    bytebuf_WriteU32(out, (uint32_t)WacStringUsed);
    bytebuf_Write(out, WacStrings, WacStringUsed);
    bytebuf_WriteU32(out, (uint32_t)WacIfCount);
    return 0;
}

// Returns -1 in each case, so a check can report and fail in one statement. A null why skips the
// text.
static int Why(char* why, size_t cap, const char* text, int32_t pos)
{
    if (why) str_Format(why, cap, "%s at word %d", text, pos);
    return -1;
}

// The top byte names the table, the low 24 bits the index. Numbers and strings are tested against
// the table size, not the used part; wac_ReadCode zeroes the rest, so an index there finds 0 or an
// empty string.
static int ArgInRange(uint32_t arg)
{
    uint32_t index = arg & 0xFFFFFFu;
    switch (arg >> 24) {
    case WACARG_ZERO:
        return index == 0;
    case WACARG_V:
    case WACARG_G:
        return index < 256;
    case WACARG_SYS:
        return index < WAC_SYSVARS;
    case WACARG_NUM:
        return index < WAC_NUMBERS;
    case WACARG_STR:
        return index < STRING_CAP;
    case WACARG_MUSIC:
        return 1;
    default:
        return 0;
    }
}

int wac_CheckCode(const uint32_t* code, int32_t length, char* why, size_t whyCap)
{
    if (length < 1 || length > WAC_CODE_WORDS) return Why(why, whyCap, "bad code length", 0);
    if (code[length - 1] != WAC_END_MARK) return Why(why, whyCap, "no end mark", length - 1);
    int32_t pos = 0;
    while (pos < length - 1) {
        uint32_t w = code[pos];
        uint32_t op = w >> 24;
        int32_t target = (int32_t)(w & 0xFFFFFFu);
        if (w == WAC_END_MARK) return Why(why, whyCap, "end mark inside the code", pos);
        if (op == WAC_OP_JUMP || op == WAC_OP_THEN) {
            // Jumps may only go forward, so they cannot form a loop. With length 10 the end mark
            // is word 9, and a jump at word 4 may go to 5 through 9.
            if (target <= pos || target > length - 1) return Why(why, whyCap, "jump outside the code", pos);
            pos++;
        } else if (op == WAC_OP_IF) {
            if (target >= WAC_MAX_IFS) return Why(why, whyCap, "IF number out of range", pos);
            pos++;
        } else {
            int32_t count = (int32_t)((w >> 16) & 0xFF);
            if (!wac_CallKeyword(w)) return Why(why, whyCap, "unknown keyword", pos);
            // With length 10, a call at word 6 may have 2 arguments, in words 7 and 8. A third
            // would fall on the end mark.
            if (count > WAC_MAX_ARGS || pos + 1 + count > length - 1)
                return Why(why, whyCap, "arguments past the end", pos);
            for (int32_t i = 1; i <= count; i++)
                if (!ArgInRange(code[pos + i])) return Why(why, whyCap, "argument outside its table", pos + i);
            pos += 1 + count;
        }
    }
    return 0;
}

int wac_ReadCode(const uint8_t* data, size_t size)
{
    s_loadError[0] = 0;
    ByteReader r = br_Make(data, size);
    char magic[4] = {};
    br_Bytes(&r, magic, 4);
    uint32_t version = br_U32(&r);
    if (r.bad || memcmp(magic, "WACC", 4) != 0 || version != CODE_FILE_VERSION) {
        str_Copy(s_loadError, sizeof s_loadError, "not a compiled script");
        return -1;
    }
    // These buffers are static, so two loads must not run at the same time.
    static uint32_t code[WAC_CODE_WORDS];
    static int32_t numbers[WAC_NUMBERS];
    static char strings[STRING_CAP];
    uint32_t length = br_U32(&r);
    if (r.bad || length < 1 || length > WAC_CODE_WORDS || br_Left(&r) / 4 < length) {
        str_Copy(s_loadError, sizeof s_loadError, "code length out of range");
        return -1;
    }
    for (uint32_t i = 0; i < length; i++) code[i] = br_U32(&r);
    uint32_t numberCount = br_U32(&r);
    // The compiler's count runs from 1, for the entry that holds 0, to one below the table size.
    if (r.bad || numberCount < 1 || numberCount > WAC_NUMBERS - 1 || br_Left(&r) / 4 < numberCount) {
        str_Copy(s_loadError, sizeof s_loadError, "number count out of range");
        return -1;
    }
    memset(numbers, 0, sizeof numbers);
    for (uint32_t i = 0; i < numberCount; i++) numbers[i] = br_I32(&r);
    uint32_t stringUsed = br_U32(&r);
    if (r.bad || stringUsed > STRING_CAP || br_Left(&r) < stringUsed) {
        str_Copy(s_loadError, sizeof s_loadError, "string space out of range");
        return -1;
    }
    memset(strings, 0, sizeof strings);
    br_Bytes(&r, strings, stringUsed);
    // Forces a terminator at the very end, so a string argument at any offset ends inside the
    // pool.
    strings[STRING_CAP - 1] = 0;
    uint32_t ifCount = br_U32(&r);
    if (r.bad || ifCount >= WAC_MAX_IFS) {
        str_Copy(s_loadError, sizeof s_loadError, "IF count out of range");
        return -1;
    }
    char why[96];
    if (wac_CheckCode(code, (int32_t)length, why, sizeof why) != 0) {
        str_Copy(s_loadError, sizeof s_loadError, why);
        return -1;
    }
    // No compiler table changes before this point. The reset clears the words beyond the new
    // length, which the copy below would leave over from a longer script.
    wac_ResetCompiler();
    memcpy(WacCode, code, sizeof(uint32_t) * length);
    WacCodeLength = (int32_t)length;
    memcpy(WacNumbers, numbers, sizeof numbers);
    WacNumberCount = (int32_t)numberCount;
    memcpy(WacStrings, strings, sizeof strings);
    WacStringUsed = (int32_t)stringUsed;
    WacIfCount = (int32_t)ifCount;
    return 0;
}

// The text of an argument word: "V12", "G3", "ticks", "#5" (number word 5)
// with its value, a quoted string, "M2", "0".
static void ArgText(uint32_t arg, char* out, size_t cap)
{
    uint32_t table = arg >> 24, index = arg & 0xFFFFFFu;
    switch (table) {
    case WACARG_V:
        str_Format(out, cap, "V%u", index);
        return;
    case WACARG_G:
        str_Format(out, cap, "G%u", index);
        return;
    case WACARG_SYS:
        if (index < WAC_SYSVARS) {
            str_Copy(out, cap, WacSysVarNames[index]);
            return;
        }
        break;
    case WACARG_NUM:
        if (index < WAC_NUMBERS) {
            // The value comes from the loaded WacNumbers, so it is right only for code that
            // belongs to the loaded script.
            str_Format(out, cap, "#%u=%d", index, WacNumbers[index]);
            return;
        }
        break;
    case WACARG_STR:
        if (index < STRING_CAP) {
            // Cut at 40 characters, so with its quotes the text fits the 64 bytes wac_Disassemble
            // passes.
            str_Format(out, cap, "\"%.40s\"", &WacStrings[index]);
            return;
        }
        break;
    case WACARG_MUSIC:
        str_Format(out, cap, "M%u", index);
        return;
    case WACARG_ZERO:
        str_Copy(out, cap, "0");
        return;
    default:
        break;
    }
    str_Format(out, cap, "?%08X", arg);
}

// Returns the number of words the text covers, for the caller to add to pos: a call with 2
// arguments gives 3. It is at least 1 even outside the code, which keeps such a walk moving.
int32_t wac_Disassemble(const uint32_t* code, int32_t length, int32_t pos, char* out, size_t cap)
{
    if (pos < 0 || pos >= length) {
        str_Copy(out, cap, "");
        return 1;
    }
    uint32_t w = code[pos];
    uint32_t op = w >> 24;
    uint32_t low = w & 0xFFFFFFu;
    if (w == WAC_END_MARK) {
        str_Format(out, cap, "%04d %08X END", pos, w);
        return 1;
    }
    if (op == WAC_OP_IF) {
        str_Format(out, cap, "%04d %08X IF %u", pos, w, low);
        return 1;
    }
    if (op == WAC_OP_THEN) {
        str_Format(out, cap, "%04d %08X THEN else %u", pos, w, low);
        return 1;
    }
    if (op == WAC_OP_JUMP) {
        str_Format(out, cap, "%04d %08X JUMP %u", pos, w, low);
        return 1;
    }
    int32_t count = (int32_t)((w >> 16) & 0xFF);
    const ScriptKeyword* k = wac_CallKeyword(w);
    const char* mode = "";
    switch ((w >> 24) & 0x7F) {
    case WAC_COMBINE_AND:
        mode = "AND ";
        break;
    case WAC_COMBINE_OR:
        mode = "OR ";
        break;
    case WAC_COMBINE_XOR:
        mode = "XOR ";
        break;
    default:
        break;
    }
    str_Format(out, cap, "%04d %08X %s%s%s", pos, w, mode, (w & WAC_CALL_NOT) ? "NOT " : "", k ? k->name : "?");
    int32_t taken = 1;
    // A call cut short by the end of the code prints only the arguments that exist, and taken
    // counts just those.
    for (int32_t i = 0; i < count && pos + 1 + i < length; i++, taken++) {
        char arg[64], piece[72];
        ArgText(code[pos + 1 + i], arg, sizeof arg);
        str_Format(piece, sizeof piece, " %s", arg);
        str_Append(out, cap, piece);
    }
    return taken;
}
