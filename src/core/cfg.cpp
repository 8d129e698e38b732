// Configuration files (see cfg.h). The tables are built in passes that count
// first and fill second; both passes parse lines through the same helpers so
// they always agree on what they count. Every name and text is copied with
// its length bounded, whatever the file holds.
#include "core/cfg.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"

// Loads a text file into one block, cuts it into lines in place and builds tables of sections,
// keys and typed items that point into that block and into shared string blocks. A lookup needs an
// opened record and a selected section, and it moves two cursors kept in that section, so the
// result depends on the lookups before it. Closing frees the tables and the text together, which
// ends every pointer into them. The calls ending in Default, and cfg_GetValueInSection, work on
// this one record.
static ConfigFile s_default;


ConfigFile* cfg_DefaultRecord()
{
    return &s_default;
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns 0 for text, 1 for a whole number and 2 for one with a dot. "-12" gives 1, ".5" and "5."
// give 2, while "1.2.3", "1e5" and a lone "-" give 0.
int cfg_NumberKind(const char* s)
{
    if (!s)
        return 0;
    bool dot = false, sign = false, digit = false;
    for (; *s; s++) {
        char c = *s;
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.') {
            if (dot)
                return 0;
            dot = true;
        } else if (digit) {
            // After the first digit only more digits and one dot may follow, so "12 " with its
            // trailing blank is text.
            return 0;
        } else if (c == ' ') {
            if (dot)
                return 0;
        } else if (c == '+' || c == '-') {
            if (sign)
                return 0;
            sign = true;
        } else {
            return 0;
        }
    }
    return digit ? (dot ? 2 : 1) : 0;
}

static int32_t TextToInt(const char* s)
{
    errno = 0;
    long v = strtol(s, nullptr, 10);
    // Out-of-range numbers saturate: "99999999999" becomes 2147483647, also where long has 64
    // bits.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

static float TextToFloat(const char* s)
{
    double d = strtod(s, nullptr);
    // Converting a double beyond the float range is undefined in C++, so such values become
    // infinities explicitly.
    if (d > FLT_MAX)
        return INFINITY;
    if (d < -FLT_MAX)
        return -INFINITY;
    return (float)d;
}

// Truncation toward zero that stays defined for any float.
static int32_t FloatToInt(float f)
{
    if (std::isnan(f))
        return 0;
    // The bound is 2^31 because INT32_MAX has no exact float; the largest float below it,
    // 2147483520, still converts.
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)f;
}

// ---- lines ----

static bool IsLabelChar(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || IsDigit(c);
}

// Characters of the label on this line (0: not a label line), at most 255.
static size_t LabelLength(const char* line)
{
    // The name ends at the first character that is not a capital, digit or underscore, and no
    // closing bracket is asked for: "[VIDEO]" gives 5, "[Video]" gives 1 and "[]" gives 0.
    if (line[0] != '[')
        return 0;
    size_t n = 0;
    while (IsLabelChar(line[1 + n]))
        n++;
    return n > (size_t)CFG_NAME_MAX ? (size_t)CFG_NAME_MAX : n;
}

// Relies on the zero that ParseText puts behind each line. Nothing marks the last line, so callers
// must count against lineCount.
static char* NextLine(char* line)
{
    return line + strlen(line) + 1;
}

// Both pointers lead into the file's text and are not terminated at the end of the key or value,
// so the lengths must go with them.
struct KeyLine
{
    const char* key;
    size_t keyLength;
    const char* value;
    size_t valueLength;
};

// key "=" value, both non-empty; blanks around the key removed; both cut to 255.
static bool ParseKeyLine(const char* line, KeyLine* k)
{
    const char* eq = line;
    // A semicolon before the equals sign makes the line a comment, and a line without an equals
    // sign is no key line.
    for (; *eq != '='; eq++)
        if (*eq == 0 || *eq == ';' || *eq == '\r' || *eq == '\n')
            return false;
    const char* a = line;
    const char* b = eq;
    while (a < b && *a == ' ')
        a++;
    while (b > a && b[-1] == ' ')
        b--;
    if (a == b)
        return false;
    k->key = a;
    k->keyLength = (size_t)(b - a) > (size_t)CFG_NAME_MAX ? (size_t)CFG_NAME_MAX : (size_t)(b - a);
    k->value = eq + 1;
    // "WIDTH = 640 ; pixels" gives the key "WIDTH" and the value " 640 " of length 5. A value of
    // blanks alone is accepted here and later yields a key without items.
    size_t len = strcspn(k->value, ";\r\n");
    if (len == 0)
        return false;
    k->valueLength = len > (size_t)CFG_NAME_MAX ? (size_t)CFG_NAME_MAX : len;
    return true;
}

static bool IsItemSeparator(char c)
{
    return c == ',' || c == ' ';
}

// Next item of a value from *pos: its start and length; false when none is left.
static bool NextItem(const KeyLine* k, size_t* pos, const char** start, size_t* length)
{
    size_t p = *pos;
    // Runs of separators count as one, so "1,,2" has two items and no item is empty. The caller
    // starts *pos at 0 and passes it back unchanged.
    while (p < k->valueLength && IsItemSeparator(k->value[p]))
        p++;
    if (p >= k->valueLength)
        return false;
    size_t e = p;
    while (e < k->valueLength && !IsItemSeparator(k->value[e]))
        e++;
    *start = k->value + p;
    *length = e - p;
    *pos = e;
    return true;
}

// Calls fn(line index, line) for each key line of a section.
template <typename Fn>
static void ForEachKeyLine(ConfigFile* cfg, const ConfigLabel* label, Fn fn)
{
    char* line = (char*)label->firstLine;
    // Any line starting with "[" ends the section, even one LabelLength finds no name in. The
    // index is tested before the line is read, because after the last line the pointer is past the
    // text.
    for (int32_t i = label->firstLineIndex; line && i < cfg->lineCount && line[0] != '['; i++) {
        KeyLine k;
        if (ParseKeyLine(line, &k))
            fn(i, line, k);
        line = NextLine(line);
    }
}

// ---- building ----

static void* SysBlock(uint64_t bytes, const char* tag, bool* ok)
{
    // An empty table is no failure: it gives null and leaves *ok alone. Once *ok is false later
    // calls allocate nothing, so a caller can test it once after several blocks.
    if (bytes == 0 || !*ok)
        return nullptr;
    // The size comes in as 64 bits so that a count times a struct size is compared before it is
    // narrowed.
    void* p = bytes <= INT32_MAX ? mem_SysAlloc((int32_t)bytes, tag) : nullptr;
    if (!p) {
        *ok = false;
        return nullptr;
    }
    memset(p, 0, (size_t)bytes);
    return p;
}

// Moves the fill cursor by length + 1, the same amount the counting passes add for each name; the
// two must stay equal or the block is overrun.
static char* CopyName(char** fill, const char* src, size_t length)
{
    char* dst = *fill;
    memcpy(dst, src, length);
    dst[length] = 0;
    *fill += length + 1;
    return dst;
}

// Goes through labels, then keys, then items, since each stage needs the tables of the one before.
// On a failed allocation it returns false and leaves the blocks it got in the record for cfg_Close
// to free.
static bool ParseText(ConfigFile* cfg)
{
    cfg->tablesBuilt = 0;
    char* t = cfg->text;
    for (int32_t i = 0; i < cfg->size; i++) {
        if (t[i] == '\r' && i + 1 < cfg->size && t[i + 1] == '\n') {
            t[i] = '\n';
            // "A=1\r\nB=2" becomes "A=1\n", a zero, then "B=2", with the length unchanged. The
            // index steps over the new zero, which the next branch would otherwise turn into a
            // blank. A lone LF does not start a new line.
            t[++i] = 0;
            cfg->lineCount++;
        } else if (t[i] == '\t' || t[i] == 0) {
            t[i] = ' ';  // a zero byte in the file would split a line the counts do not know of
        }
    }

    bool ok = true;
    char* line = t;
    for (int32_t i = 0; i < cfg->lineCount; i++, line = NextLine(line))
        if (size_t n = LabelLength(line)) {
            cfg->sectionCount++;
            cfg->labelBytes += (uint32_t)n + 1;
        }
    cfg->labelNames = cfg->labelFill = (char*)SysBlock(cfg->labelBytes, "label strings", &ok);
    cfg->sections = (ConfigLabel*)SysBlock((uint64_t)cfg->sectionCount * sizeof(ConfigLabel), "config labels", &ok);
    if (!ok)
        return false;
    ConfigLabel* label = cfg->sections;
    line = t;
    for (int32_t i = 0; i < cfg->lineCount; i++, line = NextLine(line))
        if (size_t n = LabelLength(line)) {
            label->name = CopyName(&cfg->labelFill, line + 1, n);
            label->firstLineIndex = i + 1;
            // A label on the last line has no lines after it; the null pointer makes
            // ForEachKeyLine do nothing.
            label->firstLine = i + 1 < cfg->lineCount ? NextLine(line) : nullptr;
            label++;
        }

    for (uint32_t s = 0; s < cfg->sectionCount; s++) {
        ConfigLabel* l = &cfg->sections[s];
        ForEachKeyLine(cfg, l, [&](int32_t, char*, const KeyLine& k) {
            l->keyCount++;
            cfg->keyBytes += (uint32_t)k.keyLength + 1;
        });
        // One extra element per section with keys becomes its terminator, so 3 keys take 4
        // elements. A section without keys takes none and its keys pointer stays null.
        if (l->keyCount)
            cfg->keyTotal += l->keyCount + 1;
    }
    cfg->keys = cfg->keyFill = (ConfigElement*)SysBlock((uint64_t)cfg->keyTotal * sizeof(ConfigElement),
                                                        "element structs", &ok);
    cfg->keyNames = cfg->keyNameFill = (char*)SysBlock(cfg->keyBytes, "element strings", &ok);
    if (!ok)
        return false;
    for (uint32_t s = 0; s < cfg->sectionCount; s++) {
        ConfigLabel* l = &cfg->sections[s];
        if (!l->keyCount)
            continue;
        // Each section's keys are a run inside the one shared array, not a block of their own.
        l->keys = cfg->keyFill;
        ForEachKeyLine(cfg, l, [&](int32_t index, char* keyLine, const KeyLine& k) {
            ConfigElement* e = cfg->keyFill++;
            e->name = CopyName(&cfg->keyNameFill, k.key, k.keyLength);
            e->lineIndex = index;
            e->line = keyLine;
        });
        cfg->keyFill++;  // the all-zero terminator
    }

    for (int32_t i = 0; i < cfg->keyTotal; i++) {
        ConfigElement* e = &cfg->keys[i];
        KeyLine k;
        // The array is walked across section borders, so the terminators, which have no name, are
        // passed over here.
        if (!e->name || !ParseKeyLine(e->line, &k))
            continue;
        size_t pos = 0, length;
        const char* item;
        char text[CFG_NAME_MAX + 1];
        while (NextItem(&k, &pos, &item, &length)) {
            e->itemCount++;
            str_CopyN(text, sizeof text, item, length);
            // Only text items need room in the string block; numbers are kept in the item itself.
            if (!cfg_NumberKind(text))
                cfg->textItemBytes += (uint32_t)length + 1;
        }
        cfg->itemTotal += e->itemCount;
    }
    cfg->items = cfg->itemFill = (ConfigItem*)SysBlock((uint64_t)cfg->itemTotal * sizeof(ConfigItem),
                                                       "data structs", &ok);
    cfg->textItems = cfg->textItemFill = (char*)SysBlock(cfg->textItemBytes, "data strings", &ok);
    if (!ok)
        return false;
    for (uint32_t s = 0; s < cfg->sectionCount; s++) {
        ConfigLabel* l = &cfg->sections[s];
        for (ConfigElement* e = l->keys; e && e->name; e++) {
            KeyLine k;
            if (!e->itemCount || !ParseKeyLine(e->line, &k))
                continue;
            e->items = cfg->itemFill;
            size_t pos = 0, length;
            const char* start;
            char text[CFG_NAME_MAX + 1];
            for (int32_t n = 1; NextItem(&k, &pos, &start, &length); n++) {
                ConfigItem* item = cfg->itemFill++;
                str_CopyN(text, sizeof text, start, length);
                // Must classify the same text as the counting pass did, or the string block would
                // not fit what is copied into it.
                switch (cfg_NumberKind(text)) {
                case 1:
                    item->type = CFG_INTEGER;
                    item->value.i = TextToInt(text);
                    break;
                case 2:
                    item->type = CFG_REAL;
                    item->value.f = TextToFloat(text);
                    break;
                default:
                    item->type = CFG_TEXT;
                    item->value.text = CopyName(&cfg->textItemFill, start, length);
                    break;
                }
                // Section and key names are shared pointers into the name blocks, not copies.
                item->section = l->name;
                item->key = e->name;
                item->number = n;
            }
        }
    }
    // Set last, because cfg_SelectSection takes it as the sign that every table is complete.
    cfg->tablesBuilt = 1;
    return true;
}

int cfg_Open(const char* fileName, ConfigFile* cfg)
{
    if (!cfg)
        return 0;
    // Reads the record's old state, so it must be zeroed before its first open. Whatever was open
    // is gone even if this open then fails.
    cfg_Close(cfg);
    if (!fileName || !file_Exists(fileName))
        return 0;
    int32_t size = file_RawLoaderEx(fileName, nullptr);
    if (size <= 0 || size > INT32_MAX - 2)
        return 0;
    // The two extra bytes hold a line feed and a zero, so the last line ends like the others even
    // when the file has no final CR LF.
    char* block = (char*)mem_TempAlloc(size + 2);
    if (!block)
        return 0;
    memset(block, 0, (size_t)size + 2);
    if (file_RawLoaderBoundedEx(fileName, block, size) != size) {
        // The record does not own the block yet, so it is freed directly; from the assignment to
        // cfg->text on, cfg_Close does it.
        mem_TempFree(block);
        return 0;
    }
    block[size] = '\n';
    // Heap tags are kept by address for the life of the program, so the
    // block is tagged with a fixed text, not with the caller's file name.
    mem_SetTag(block, "CONFIG FILE");
    cfg->text = cfg->lineCursor = cfg->currentLine = block;
    cfg->size = size;
    // Starts at 1 for the last line, which no CR LF ends; ParseText adds one for each CR LF.
    cfg->lineCount = 1;
    cfg->lineIndex = 0;
    if (size >= 4 && memcmp(block, "CBIN", 4) == 0) {
        cfg->compiled = 1;  // no producer of compiled files exists for this engine
        cfg_Close(cfg);
        return 0;
    }
    if (!ParseText(cfg)) {
        cfg_Close(cfg);
        return 0;
    }
    return 1;
}

int cfg_OpenDefault(const char* fileName)
{
    return cfg_Open(fileName, &s_default);
}

int cfg_Close(ConfigFile* cfg)
{
    if (!cfg)
        return 0;
    // The text pointer marks an open record, so closing twice does no harm and still returns 1.
    if (!cfg->text)
        return 1;
    void* blocks[] = {cfg->keys, cfg->items, cfg->labelNames, cfg->keyNames, cfg->textItems, cfg->sections};
    // Blocks can be null here, either because their table was empty or because ParseText stopped
    // early.
    for (void* b : blocks)
        if (b)
            mem_SysFree(b);
    mem_TempFree(cfg->text);
    memset(cfg, 0, sizeof *cfg);
    return 1;
}

int cfg_CloseDefault()
{
    return cfg_Close(&s_default);
}

// ---- queries ----

int cfg_SelectSection(const char* section, ConfigFile* cfg)
{
    if (!cfg)
        return 0;
    // Cleared before the search, so after a failed selection lookups find nothing instead of
    // reading the previous section.
    cfg->current = nullptr;
    if (!cfg->tablesBuilt || !section)
        return 0;
    char name[CFG_SELECT_MAX + 1];
    str_Copy(name, sizeof name, section);
    str_Upper(name);
    for (uint32_t i = 0; i < cfg->sectionCount; i++) {
        ConfigLabel* l = &cfg->sections[i];
        // With repeated section names the first one is taken. Selecting also rewinds its cursors,
        // which makes keys already passed reachable again.
        if (str_ICmp(l->name, name) == 0) {
            cfg->current = l;
            l->keyCursor = l->keys;
            l->searchCursor = nullptr;
            return 1;
        }
    }
    return 0;
}

int cfg_SelectSectionDefault(const char* section)
{
    return cfg_SelectSection(section, &s_default);
}

// The next element named key from the section's cursors (see cfg.h): a
// search that fails leaves the section exhausted until it is selected again.
static ConfigElement* FindKey(ConfigFile* cfg, const char* key)
{
    ConfigLabel* l = cfg ? cfg->current : nullptr;
    if (!l || !key)
        return nullptr;
    // The search only runs forward. With keys A, B and C, a lookup that found B continues at C, so
    // asking for A then fails.
    ConfigElement* e = l->searchCursor ? l->searchCursor : l->keyCursor;
    if (!e || !e->name)
        return nullptr;
    for (;;) {
        if (str_ICmp(e->name, key) == 0)
            return e;
        l->keyCursor = e;
        // A key without items stops the search. keyCursor stays on it, so the next search starts
        // there and gets past it only after asking for that very key.
        if (e->itemCount == 0) {
            l->searchCursor = nullptr;
            return nullptr;
        }
        l->searchCursor = ++e;
        if (!e->name)
            return nullptr;
    }
}

// Numbers are printed from their stored value, not from the file's text: "007" comes out as "7"
// and "1.5" as "1.500000".
static void ItemText(const ConfigItem* item, char* out, size_t cap)
{
    switch (item->type) {
    case CFG_INTEGER: str_Format(out, cap, "%d", item->value.i); break;
    case CFG_REAL: str_Format(out, cap, "%f", (double)item->value.f); break;
    default: str_Copy(out, cap, item->value.text); break;
    }
}

// Copies at most size - 1 characters and removes trailing blanks.
static void PutText(char* dst, int32_t size, const char* src)
{
    if (!dst || size <= 0)
        return;
    str_Copy(dst, (size_t)size, src);
    for (size_t n = strlen(dst); n > 0 && dst[n - 1] == ' ';)
        dst[--n] = 0;
}

// Joins all items of the key: "1 2.5,abc" gives the text "1, 2.500000, abc" and the integer 1. The
// integer comes from the first item, truncated if real and 0 if text. A missing key leaves the
// caller's text untouched.
int cfg_GetValue(const char* key, char* text, int32_t textSize, int32_t* outInt, ConfigFile* cfg)
{
    if (outInt)
        *outInt = 0;
    ConfigElement* e = FindKey(cfg, key);
    if (!e)
        return 0;
    if (outInt && e->itemCount > 0) {
        const ConfigItem* first = &e->items[0];
        *outInt = first->type == CFG_INTEGER ? first->value.i : first->type == CFG_REAL ? FloatToInt(first->value.f) : 0;
    }
    char joined[CFG_JOINED_MAX + 1] = "";
    for (int32_t i = 0; i < e->itemCount; i++) {
        char one[CFG_NAME_MAX + 1];
        ItemText(&e->items[i], one, sizeof one);
        if (i)
            str_Append(joined, sizeof joined, ", ");
        str_Append(joined, sizeof joined, one);
    }
    PutText(text, textSize, joined);
    // The next lookup starts behind this key, so repeating the call with the same name reaches the
    // next key of that name.
    cfg->current->searchCursor = e + 1;
    return 1;
}

// Item n of a found element into the caller's text and value.
static void TakeItem(const ConfigItem* item, char* text, int32_t textSize, void* outValue, int wantedType)
{
    char one[CFG_NAME_MAX + 1];
    ItemText(item, one, sizeof one);
    PutText(text, textSize, one);
    // A text item leaves the value at the 0 that ClearValue stored beforehand.
    if (!outValue || item->type == CFG_TEXT)
        return;
    float f = item->type == CFG_INTEGER ? (float)item->value.i : item->value.f;
    int32_t i = item->type == CFG_INTEGER ? item->value.i : FloatToInt(item->value.f);
    // The caller's value is 4 bytes, a float for CFG_REAL and an int32 for any other type: "2.9"
    // read as an integer gives 2, "3" read as a real gives 3.0.
    if (wantedType == CFG_REAL)
        memcpy(outValue, &f, 4);
    else
        memcpy(outValue, &i, 4);
}

static void ClearValue(void* outValue)
{
    if (outValue)
        memset(outValue, 0, 4);
}

int cfg_GetItem(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n, ConfigFile* cfg)
{
    ClearValue(outValue);
    if (n < 1)
        return 0;
    ConfigElement* e = FindKey(cfg, key);
    if (!e)
        return 0;
    // Both cursors move even if item n turns out to be missing. keyCursor stays on the key so that
    // cfg_GetItemCurrent can read its other items, while another cfg_GetItem searches behind it.
    cfg->current->keyCursor = e;
    cfg->current->searchCursor = e + 1;
    if (e->itemCount < n)
        return 0;
    TakeItem(&e->items[n - 1], text, textSize, outValue, wantedType);
    return 1;
}

int cfg_GetItemCurrent(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n,
                       ConfigFile* cfg)
{
    ClearValue(outValue);
    ConfigLabel* l = cfg ? cfg->current : nullptr;
    ConfigElement* e = l ? l->keyCursor : nullptr;
    // No search is made: the key under keyCursor must have this name. After cfg_GetItem has read
    // item 1 of a key, this call reads item 2 of the same key.
    if (n < 1 || !e || !e->name || !key || str_ICmp(e->name, key) != 0)
        return 0;
    l->searchCursor = e + 1;
    if (e->itemCount < n)
        return 0;
    TakeItem(&e->items[n - 1], text, textSize, outValue, wantedType);
    return 1;
}

int cfg_GetItemDefault(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n)
{
    return cfg_GetItem(key, text, textSize, outValue, wantedType, n, &s_default);
}

int cfg_GetItemCurrentDefault(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n)
{
    return cfg_GetItemCurrent(key, text, textSize, outValue, wantedType, n, &s_default);
}

int cfg_GetValueInSection(const char* section, const char* key, char* text, int32_t textSize, int32_t* outInt)
{
    if (outInt)
        *outInt = 0;
    // Selecting rewinds the section, so each call starts at its first key and repeated calls give
    // the same key. The section stays selected afterwards.
    if (!cfg_SelectSection(section, &s_default))
        return 0;
    return cfg_GetValue(key, text, textSize, outInt, &s_default);
}

int cfg_GetItemInSection(const char* section, const char* key, char* text, int32_t textSize, void* outValue,
                         int wantedType, int n, ConfigFile* cfg)
{
    // Cleared here as well, since a failed selection returns before cfg_GetItem could do it.
    ClearValue(outValue);
    if (!cfg_SelectSection(section, cfg))
        return 0;
    return cfg_GetItem(key, text, textSize, outValue, wantedType, n, cfg);
}

int cfg_GetItemInSectionDefault(const char* section, const char* key, char* text, int32_t textSize, void* outValue,
                                int wantedType, int n)
{
    return cfg_GetItemInSection(section, key, text, textSize, outValue, wantedType, n, &s_default);
}
