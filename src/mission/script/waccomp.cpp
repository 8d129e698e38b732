// The script compiler: one pass over the source, emitting words as tokens
// arrive and patching each block's jump when its ELSE or ENDIF is seen.
#include <cstring>

#include "core/str.h"
#include "mission/script/wac.h"

// Turns script text into an array of code words plus a table of numbers and a pool of strings.
// wac_Compile takes token after token: each either belongs to a statement or fills a parameter
// slot of the keyword before it. Open blocks wait on a stack until ELSE or ENDIF supplies their
// jump target. The tables and the IF count are global and carry over between calls, so
// wac_ResetCompiler comes first, then each source at the shared cursor, then wac_FinishCode for
// the end mark. Errors are reported and compiling goes on.
uint32_t WacCode[WAC_CODE_WORDS];
int32_t WacCodeLength;
int32_t WacIfCount;
int32_t WacNumbers[WAC_NUMBERS];
int32_t WacNumberCount;
char WacStrings[WAC_STRING_SPACE + WAC_STRING_MARGIN];
int32_t WacStringUsed;
char WacErrorText[WAC_ERROR_TEXT];
void (*WacErrorHook)(const char* fileName, int32_t line, const char* message);
WacNameLookups WacLookups;

enum
{
    STRING_CAP = WAC_STRING_SPACE + WAC_STRING_MARGIN
};

void wac_ResetCompiler()
{
    memset(WacCode, 0, sizeof WacCode);
    WacCodeLength = 0;
    WacIfCount = 0;
    memset(WacNumbers, 0, sizeof WacNumbers);
    // Entry 0 counts as used and holds 0, so AddNumber finds the value 0 there without taking a
    // slot.
    WacNumberCount = 1;
    memset(WacStrings, 0, sizeof WacStrings);
    WacStringUsed = 0;
    WacErrorText[0] = 0;
}

// The length includes the end mark: cursor 10 puts the mark in word 10 and gives length 11. A
// cursor outside the array is pulled to its nearest end.
void wac_FinishCode(int32_t cursor)
{
    if (cursor < 0) cursor = 0;
    if (cursor > WAC_CODE_WORDS - 1) cursor = WAC_CODE_WORDS - 1;
    WacCode[cursor] = WAC_END_MARK;
    WacCodeLength = cursor + 1;
}

// A name's place in this list is the number compiled into scripts, so HAPPY is 1 and the order
// must not change.
static const char* const kFaceNames[] = { "NORMAL", "HAPPY", "SAD", "SMIRK", "ANGRY", "SURPRISE", "DISGUST",
    "FEAR", "AGGRESSIVE" };

int32_t wac_FaceExpression(const char* name)
{
    for (int32_t i = 0; i < (int32_t)(sizeof kFaceNames / sizeof kFaceNames[0]); i++)
        if (str_ICmp(name, kFaceNames[i]) == 0) return i;
    return -1;
}

namespace {

struct Block
{
    int32_t word; // the 'T' or 'E' to patch
    int32_t line;
};

// The state of one wac_Compile call. The cursor is the caller's own variable and is moved in
// place; token is overwritten by each NextToken call and keeps the opening quote of a string in
// token[0].
struct Compiler
{
    const char* fileName;
    const char* start;
    const char* p;
    const char* end;
    int32_t line;
    int32_t* cursor;
    int32_t first; // this file's first word
    Block stack[WAC_MAX_BLOCKS];
    int32_t depth;
    int32_t refused; // blocks opened beyond the stack, waiting for their ENDIF
    // Stays set after ENDIF has brought refused back to 0, because the refused block's THEN still
    // waits for its target in CloseFile.
    int anyRefused;
    uint32_t combine;
    uint32_t negate;
    int conditionOpen;
    int32_t pending; // parameters the last keyword still expects
    const ScriptKeyword* keyword;
    char token[WAC_TOKEN + 1];
    int isString;
};

} // namespace

// WacErrorText keeps the first message since the reset, while the hook gets each one. Nothing
// stops here, so the calling code must leave a state it can go on from.
static void Error(Compiler* c, int32_t line, const char* message)
{
    if (WacErrorText[0] == 0) str_Format(WacErrorText, sizeof WacErrorText, "%s (%d) %s", c->fileName, line, message);
    if (WacErrorHook) WacErrorHook(c->fileName, line, message);
}

// The cursor moves even when the word is dropped, so it still counts the words asked for. The last
// word of the area is left for the end mark.
static void Emit(Compiler* c, uint32_t word)
{
    // The limit check at each statement keeps the cursor well inside the
    // area; this guard only keeps a broken caller's limit from overrunning it.
    if (*c->cursor >= 0 && *c->cursor < WAC_CODE_WORDS - 1) WacCode[*c->cursor] = word;
    (*c->cursor)++;
}

// Only the low 24 bits change, so the op in the top byte survives: target 300 is stored as
// 0x00012C below it.
static void Patch(int32_t word, int32_t target)
{
    if (word >= 0 && word < WAC_CODE_WORDS) WacCode[word] = (WacCode[word] & 0xFF000000u) | ((uint32_t)target & 0xFFFFFFu);
}

static int IsSeparator(unsigned char b)
{
    return b <= 32 || b >= 128 || b == '(' || b == ')' || b == ',';
}

// The next token into c->token; 0 at the end of the text.
static int NextToken(Compiler* c)
{
    for (;;) {
        if (c->p >= c->end) return 0;
        unsigned char b = (unsigned char)*c->p;
        if (b == 13 || b == 10) {
            // CR counts a line, and so does an LF that no CR came before, so
            // files saved with either line ending number their lines alike.
            if (b == 13 || c->p == c->start || c->p[-1] != 13) c->line++;
            c->p++;
            continue;
        }
        if (b == ';' || b == '/') {
            while (c->p < c->end && *c->p != 13 && *c->p != 10) c->p++;
            continue;
        }
        if (IsSeparator(b)) {
            c->p++;
            continue;
        }
        break;
    }
    int32_t n = 0;
    c->isString = 0;
    if (*c->p == '"') {
        c->isString = 1;
        c->token[n++] = *c->p++;
        while (c->p < c->end) {
            unsigned char b = (unsigned char)*c->p;
            if (b == '"') {
                c->p++;
                break;
            }
            // A string without its closing quote ends before the line ending, which stays unread
            // so that the next call counts the line.
            if (b < 32 || b > 127) break;
            if (n < WAC_TOKEN) c->token[n++] = (char)b;
            c->p++;
        }
    } else {
        while (c->p < c->end) {
            unsigned char b = (unsigned char)*c->p;
            if (IsSeparator(b) || b == ';' || b == '/') break;
            // Words are upper-cased, which lets Statement and Parameter use exact compares. Quoted
            // text keeps its case.
            if (b >= 97) b = (unsigned char)(b - 32);
            if (n < WAC_TOKEN) c->token[n++] = (char)b;
            c->p++;
        }
    }
    c->token[n] = 0;
    return 1;
}

// Equal values share one entry, and the result is an index, not the value. When the table fills,
// the count is held one below its size, which keeps the next write inside the array.
static int32_t AddNumber(Compiler* c, int32_t value)
{
    for (int32_t i = 0; i < WacNumberCount; i++)
        if (WacNumbers[i] == value) return i;
    int32_t at = WacNumberCount;
    WacNumbers[at] = value;
    WacNumberCount++;
    if (WacNumberCount >= WAC_NUMBERS) {
        Error(c, c->line, "Out of num space");
        WacNumberCount = WAC_NUMBERS - 1;
    }
    return at;
}

// Returns the offset of the copied text. With 10 bytes used, "AB" takes bytes 10 and 11, a zero
// goes into 12, and WacStringUsed becomes 13. Equal strings are stored again.
static int32_t AddString(Compiler* c, const char* text)
{
    int32_t start = WacStringUsed < STRING_CAP - 1 ? WacStringUsed : STRING_CAP - 1;
    int32_t pos = start;
    for (const char* s = text; *s; s++) {
        if (pos < STRING_CAP - 1) WacStrings[pos] = *s;
        pos++;
    }
    if (pos > STRING_CAP - 1) pos = STRING_CAP - 1;
    WacStrings[pos] = 0;
    WacStringUsed = pos + 1;
    if (WacStringUsed >= WAC_STRING_SPACE) Error(c, c->line, "Out of string space");
    if (WacStringUsed > STRING_CAP) WacStringUsed = STRING_CAP;
    return start;
}

// Leading digits after an optional sign, held to the 32-bit range.
static int32_t Decimal(const char* s)
{
    int neg = *s == '-';
    if (*s == '-' || *s == '+') s++;
    int64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s - '0');
        // Held at 2147483648 after each digit, so the next multiplication cannot overflow. This
        // bound lets -2147483648 through, and the later clamp brings the positive case down to
        // 2147483647.
        if (v > 2147483648LL) v = 2147483648LL;
        s++;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return (int32_t)v;
}

static int IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

static uint32_t VarSlot(Compiler* c, uint32_t table, const char* digits, const char* tooBig)
{
    int32_t n = Decimal(digits);
    if (n > 255) {
        Error(c, c->line, tooBig);
        n = 255;
    }
    return wac_Arg(table, (uint32_t)n);
}

// An unknown name still yields a word, for the number 0, so the keyword gets its full count of
// arguments. The caller decides what unknown is: 0 for sounds, effects and ammo, but -1 for
// animations and faces, where 0 is a real result.
static uint32_t NamedNumber(Compiler* c, int32_t value, int unknown, const char* message)
{
    if (unknown) {
        Error(c, c->line, message);
        value = 0;
    }
    return wac_Arg(WACARG_NUM, (uint32_t)AddNumber(c, value));
}

// The argument word for the current token; 0 with *ok clear when the token
// is no parameter.
static uint32_t Parameter(Compiler* c, int* ok)
{
    const char* t = c->token;
    *ok = 1;
    if (c->isString) return wac_Arg(WACARG_STR, (uint32_t)AddString(c, t + 1));
    // System variables are tried first, so one that starts with S is not taken for a sound. The
    // tests below go by prefix, and their order decides.
    for (int32_t i = 0; i < WAC_SYSVARS; i++)
        if (str_ICmp(t, WacSysVarNames[i]) == 0) return wac_Arg(WACARG_SYS, (uint32_t)i);
    if (t[0] == 'M' && IsDigit(t[1])) {
        int32_t n = Decimal(t + 1);
        if (WacLookups.music && WacLookups.music(n)) return wac_Arg(WACARG_MUSIC, (uint32_t)n);
        return wac_Arg(WACARG_ZERO, 0);
    }
    if (t[0] == 'V' && IsDigit(t[1])) return VarSlot(c, WACARG_V, t + 1, "V# too big");
    if (t[0] == 'G' && IsDigit(t[1])) return VarSlot(c, WACARG_G, t + 1, "G# too big");
    if (strncmp(t, "EFF", 3) == 0) {
        int32_t h = WacLookups.effect ? WacLookups.effect(t) : 0;
        return NamedNumber(c, h, h == 0, "Unknown effect");
    }
    if (strncmp(t, "FX_", 3) == 0) {
        int32_t h = WacLookups.effect ? WacLookups.effect(t + 3) : 0;
        return NamedNumber(c, h, h == 0, "Unknown FX_");
    }
    if (strncmp(t, "FAC", 3) == 0) {
        // The name starts after five characters, so FACE_HAPPY looks up HAPPY and gives 1.
        int32_t f = wac_FaceExpression(strlen(t) > 5 ? t + 5 : "");
        return NamedNumber(c, f, f == -1, "Unknown face expression");
    }
    if (t[0] == 'S') {
        const char* name = strncmp(t, "SS_", 3) == 0 ? t + 3 : t + 1;
        int32_t s = WacLookups.sound ? WacLookups.sound(name) : 0;
        return NamedNumber(c, s, s == 0, "Unknown Soundset");
    }
    if (strncmp(t, "ANI", 3) == 0) {
        int32_t a = WacLookups.anim ? WacLookups.anim(t) : -1;
        return NamedNumber(c, a, a == -1, "Unknown anim_???");
    }
    if (strncmp(t, "AMM", 3) == 0) {
        int32_t a = WacLookups.ammo ? WacLookups.ammo(strlen(t) > 5 ? t + 5 : "") : 0;
        return NamedNumber(c, a, a == 0, "Unknown ammo_???");
    }
    if (IsDigit(t[0]) || t[0] == '-') return wac_Arg(WACARG_NUM, (uint32_t)AddNumber(c, Decimal(t)));
    *ok = 0;
    return 0;
}

// A zero word fills the slot because code is walked by the count in the call word; without it the
// next statement would be read as an argument.
static void MissingParameter(Compiler* c)
{
    char message[64];
    str_Format(message, sizeof message, "%s is missing parameter", c->keyword->name);
    Error(c, c->line, message);
    Emit(c, wac_Arg(WACARG_ZERO, 0));
    c->pending--;
}

// The four characters a control word is recognised by, "-" padded.
static int Prefix4(const char* t, const char* word)
{
    char head[5] = "----";
    for (int i = 0; i < 4 && t[i]; i++) head[i] = t[i];
    return memcmp(head, word, 4) == 0;
}

// Conditions are searched first, so they win over an action of the same name. The compare ignores
// case because tokens are upper case and the table holds names such as area3D.
static const ScriptKeyword* FindKeyword(const char* t, uint32_t* half, int32_t* row)
{
    for (int32_t i = 0; i < WAC_CONDITIONS; i++)
        if (str_ICmp(t, WacConditions[i].name) == 0) {
            *half = 0;
            *row = i;
            return &WacConditions[i];
        }
    for (int32_t i = 0; i < WAC_ACTIONS; i++)
        if (str_ICmp(t, WacActions[i].name) == 0) {
            *half = WAC_CALL_ACTION;
            *row = i;
            return &WacActions[i];
        }
    return nullptr;
}

// AND NOT is accepted, but NOT AND is an error and leaves the waiting NOT in place.
static void CombineWord(Compiler* c, uint32_t mode, const char* message)
{
    if (c->combine || c->negate) {
        Error(c, c->line, message);
        return;
    }
    c->combine = mode;
}

static void Statement(Compiler* c)
{
    const char* t = c->token;
    if (c->isString) {
        char message[WAC_TOKEN + 16];
        str_Format(message, sizeof message, "Unknown '%s'", t);
        Error(c, c->line, message);
        return;
    }
    if (strcmp(t, "IF") == 0) {
        if (c->conditionOpen) {
            Error(c, c->line, "Unexpected IF");
            return;
        }
        Emit(c, (WAC_OP_IF << 24) | (uint32_t)WacIfCount);
        c->conditionOpen = 1;
        WacIfCount++;
        if (WacIfCount >= WAC_MAX_IFS) {
            Error(c, c->line, "Out of IF space");
            // Held at the last number, so later IF words stay below WAC_MAX_IFS, as wac_CheckCode
            // demands.
            WacIfCount = WAC_MAX_IFS - 1;
        }
        return;
    }
    if (strcmp(t, "AND") == 0) return CombineWord(c, WAC_COMBINE_AND, "Unexpected AND");
    if (strcmp(t, "OR") == 0) return CombineWord(c, WAC_COMBINE_OR, "Unexpected OR");
    if (strcmp(t, "XOR") == 0) return CombineWord(c, WAC_COMBINE_XOR, "Unexpected XOR");
    if (strcmp(t, "NOT") == 0) {
        if (c->negate)
            Error(c, c->line, "Unexpected NOT");
        else
            c->negate = WAC_CALL_NOT;
        return;
    }
    if (Prefix4(t, "THEN")) {
        if (!c->conditionOpen || c->negate) {
            Error(c, c->line, "THEN without IF");
            return;
        }
        // Noted before Emit moves the cursor. The word goes out with target 0 and gets its real
        // one at ELSE, ENDIF or the end of the file.
        int32_t at = *c->cursor;
        Emit(c, WAC_OP_THEN << 24);
        c->conditionOpen = 0;
        if (c->depth >= WAC_MAX_BLOCKS) {
            // Refused: its jump is sent to the end of the file when the file
            // ends, so the block's actions never run unchecked.
            Error(c, c->line, "Too many nested IFs");
            c->refused++;
            c->anyRefused = 1;
            return;
        }
        c->stack[c->depth++] = Block { at, c->line };
        return;
    }
    if (Prefix4(t, "ELSE")) {
        if (c->conditionOpen) {
            Error(c, c->line, "ELSE before THEN");
            return;
        }
        // Blocks are refused only while the stack is full, so they are the innermost, and the next
        // ELSE or ENDIF is theirs and not the stack's.
        if (c->refused) return;
        if (c->depth == 0) {
            Error(c, c->line, "ELSE without IF");
            return;
        }
        int32_t at = *c->cursor;
        Emit(c, WAC_OP_JUMP << 24);
        // Patched after the jump is emitted, so a false condition lands behind it. With THEN at
        // word 5 and the jump at 9, the THEN gets target 10, and ENDIF later patches word 9.
        Patch(c->stack[c->depth - 1].word, *c->cursor);
        c->stack[c->depth - 1] = Block { at, c->line };
        return;
    }
    if (Prefix4(t, "ENDI")) {
        if (c->refused) {
            c->refused--;
            return;
        }
        if (c->depth == 0) {
            Error(c, c->line, "Unexpected ENDIF");
            return;
        }
        c->depth--;
        Patch(c->stack[c->depth].word, *c->cursor);
        return;
    }
    uint32_t half = 0;
    int32_t row = 0;
    const ScriptKeyword* k = FindKeyword(t, &half, &row);
    if (!k) {
        char message[WAC_TOKEN + 16];
        str_Format(message, sizeof message, "Unknown '%s'", t);
        Error(c, c->line, message);
        return;
    }
    // The connective starts at bit 24, the parameter count at bit 16, and the row sits in the low
    // bits. A plain LINK is row 2 with 2 parameters, which gives 0x00020002.
    Emit(c, c->negate | (c->combine << 24) | ((uint32_t)k->paramCount << 16) | half | (uint32_t)row);
    c->combine = 0;
    c->negate = 0;
    c->keyword = k;
    c->pending = k->paramCount;
}

// Closes what is still open at the end of the file (or at the buffer limit):
// open blocks and refused ones jump to the end of this file's code.
static void CloseFile(Compiler* c, int report)
{
    while (c->pending > 0) MissingParameter(c);
    for (int32_t i = c->depth - 1; i >= 0; i--) {
        if (report) Error(c, c->stack[i].line, "Missing ENDIF");
        Patch(c->stack[i].word, *c->cursor);
    }
    c->depth = 0;
    if (c->anyRefused) {
        // Unpatched 'T' and 'E' words still hold target 0; real targets of
        // this file are always past its first word.
        int32_t pos = c->first;
        while (pos < *c->cursor && pos < WAC_CODE_WORDS) {
            uint32_t w = WacCode[pos];
            uint32_t op = w >> 24;
            if (op == WAC_OP_THEN || op == WAC_OP_JUMP) {
                if ((int32_t)(w & 0xFFFFFFu) <= pos) Patch(pos, *c->cursor);
                pos++;
            } else if (op == WAC_OP_IF) {
                pos++;
            } else {
                // Arguments are stepped over, since one may look like a THEN or a jump. A call
                // with 2 parameters moves on 3 words.
                pos += 1 + (int32_t)((w >> 16) & 0xFF);
            }
        }
        c->refused = 0;
        c->anyRefused = 0;
    }
}

// Returns 1 only when the code has passed the limit. Script errors still give 0 and show in
// WacErrorText and through the hook. The text needs no terminator, as length bounds it.
int wac_Compile(const char* fileName, int32_t* cursor, int32_t limit, const char* text, int32_t length)
{
    Compiler c {};
    c.fileName = fileName ? fileName : "";
    c.p = text ? text : "";
    c.start = c.p;
    c.end = c.p + (text && length > 0 ? length : 0);
    c.line = 1;
    c.cursor = cursor;
    c.first = *cursor;
    if (limit > WAC_CODE_LIMIT) limit = WAC_CODE_LIMIT;
    while (NextToken(&c)) {
        if (c.pending == 0) {
            if (*cursor > limit) {
                Error(&c, c.line, "Over Buffersize");
                CloseFile(&c, 0);
                return 1;
            }
            Statement(&c);
            continue;
        }
        // A token that is no parameter ends the list. In LINK 3 THEN, 3 fills the first slot, THEN
        // turns the second into a zero word with an error, and is then compiled as a statement
        // itself.
        for (;;) {
            int ok = 0;
            uint32_t arg = Parameter(&c, &ok);
            if (ok) {
                Emit(&c, arg);
                c.pending--;
                break;
            }
            MissingParameter(&c);
            if (c.pending == 0) {
                Statement(&c);
                break;
            }
        }
    }
    CloseFile(&c, 1);
    return 0;
}
