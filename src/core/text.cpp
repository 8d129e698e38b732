// String tables (see text.h).
#include "core/text.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"

// Header fields and entries are also read straight through struct pointers into the block, not
// only through le_U32, so the host's byte order has to match the file's.
static_assert(std::endian::native == std::endian::little, "tables are read in place as little-endian words");

static const uint32_t TEXT_MAGIC = 0x31425453;  // "STB1"

static const uint8_t* Bytes(const TextResource* t)
{
    return (const uint8_t*)t;
}

// Offsets count from the block start and are 64-bit, so sums of 32-bit file values cannot wrap.
// There is no bounds check here: text_CheckBlock has to have accepted the block.
static uint32_t Word(const TextResource* t, uint64_t at)
{
    return le_U32(Bytes(t) + at);
}

// Length of the NUL-terminated name at `at`, or -1 when it does not end inside the block.
static int64_t NameEnd(const TextResource* t, uint64_t at)
{
    if (at >= t->blockSize)
        return -1;
    const void* z = memchr(Bytes(t) + at, 0, t->blockSize - at);
    // The result is the NUL's offset from the block start: "ab" at 100 gives 102, and the next
    // name starts at 103.
    return z ? (int64_t)((const uint8_t*)z - Bytes(t)) : -1;
}

// Checks the offsets the readers below rely on and, only on success, stores the real size in
// blockSize. NameEnd bounds its search by that field, so lookups must not run on a block that has
// not passed.
int text_CheckBlock(void* block, size_t size)
{
    if (!block || size < 16 || size > UINT32_MAX)
        return -1;
    const uint8_t* b = (const uint8_t*)block;
    // Stays -1 when the block holds no NUL at all, which makes each text, key or name start fail
    // its comparison below.
    int64_t lastNul = -1;
    for (size_t i = size; i-- > 0;)
        if (b[i] == 0) {
            lastNul = (int64_t)i;
            break;
        }
    uint64_t n = le_U32(b + 12);
    // A 16-byte header and n records of 16 bytes come before the texts; n is 64-bit, so a huge
    // count cannot wrap past the size test.
    uint64_t textBase = 16 + 16 * n;
    if (textBase > size)
        return -1;
    // A text ends inside the block exactly when it starts at or before the last NUL.
    for (uint64_t i = 0; i < n; i++)
        if ((int64_t)(textBase + le_U32(b + 16 + 16 * i)) > lastNul)
            return -1;
    uint64_t dir = le_U32(b + 4);
    if (dir + 4 > size)
        return -1;
    uint64_t sections = le_U32(b + dir);
    // The directory is a section count, then one pair of words per section (key offset, key
    // count), then the section names back to back.
    uint64_t names = dir + 4 + 8 * sections;
    if (names > size)
        return -1;
    for (uint64_t i = 0; i < sections; i++) {
        uint64_t keys = dir + 4 + le_U32(b + dir + 4 + 8 * i);
        uint32_t keyCount = le_U32(b + dir + 8 + 8 * i);
        // Only the start of the first key is checked here; the walks over later keys stop when
        // NameEnd returns -1. A section without keys may carry any offset.
        if (keyCount && (int64_t)keys > lastNul)
            return -1;
        if ((int64_t)names > lastNul)
            return -1;
        // strlen ends inside the block because names was just found to be at or before the last
        // NUL.
        names += strlen((const char*)b + names) + 1;
    }
    ((TextResource*)block)->blockSize = (uint32_t)size;
    return 0;
}

// Returns the loaded block itself, so entries and strings taken from it last only as long as it
// does. A rejected block is freed here; an accepted one belongs to the caller.
TextResource* text_LoadResource(const char* fileName, int32_t ownerId)
{
    int32_t size = 0;
    void* block = file_LoadFileSizedEx(fileName, &size);
    if (!block)
        return nullptr;
    if (text_CheckBlock(block, (size_t)size) != 0) {
        mem_Free(block);
        return nullptr;
    }
    mem_SetId(block, ownerId);
    mem_SetTag(block, "TEXTMGR Resource");
    return (TextResource*)block;
}

int32_t text_GetCount(const TextResource* t)
{
    return t ? (int32_t)t->count : 0;
}

const TextEntry* text_GetEntry(const TextResource* t, int32_t n)
{
    if (!t || n < 0 || (uint32_t)n >= t->count)
        return nullptr;
    return (const TextEntry*)(Bytes(t) + 16 + 16 * (uint64_t)n);
}

// textOffset counts from the end of the records: with 2 entries the texts start at 16 + 32 = 48,
// so an offset of 3 means byte 51. A missing entry reads as an empty string.
const char* text_EntryText(const TextResource* t, const TextEntry* e)
{
    if (!t || !e)
        return "";
    return (const char*)Bytes(t) + 16 + 16 * (uint64_t)t->count + e->textOffset;
}

static uint32_t SectionCount(const TextResource* t)
{
    return Word(t, t->dirOffset);
}

// Start of a section's keys.
static uint64_t SectionKeys(const TextResource* t, uint32_t i)
{
    // The stored key offset is relative to the word after the section count, hence the + 4 outside
    // as well as inside Word.
    return (uint64_t)t->dirOffset + 4 + Word(t, (uint64_t)t->dirOffset + 4 + 8 * (uint64_t)i);
}

static uint32_t SectionKeyCount(const TextResource* t, uint32_t i)
{
    return Word(t, (uint64_t)t->dirOffset + 8 + 8 * (uint64_t)i);
}

// Entries carry no link to their keys; the position is the link. The walk counts the keys of the
// sections it passes: if the first section has 3 keys, the second key of the next one is entry 3 +
// 1 = 4. Both names compare without regard to case.
const TextEntry* text_Find(const TextResource* t, const char* section, const char* key)
{
    if (!t || !section || !key)
        return nullptr;
    uint32_t sections = SectionCount(t);
    uint64_t name = (uint64_t)t->dirOffset + 4 + 8 * (uint64_t)sections;
    uint64_t passed = 0;  // keys of the sections before this one
    for (uint32_t i = 0; i < sections; i++) {
        int64_t end = NameEnd(t, name);
        if (end < 0)
            return nullptr;
        if (str_ICmp((const char*)Bytes(t) + name, section) == 0) {
            uint64_t k = SectionKeys(t, i);
            uint32_t keys = SectionKeyCount(t, i);
            for (uint32_t j = 0; j < keys; j++) {
                int64_t kend = NameEnd(t, k);
                if (kend < 0)
                    return nullptr;
                // The directory may list more keys than there are entries; such a key is reported
                // as not found.
                if (str_ICmp((const char*)Bytes(t) + k, key) == 0)
                    return passed + j < t->count ? text_GetEntry(t, (int32_t)(passed + j)) : nullptr;
                k = (uint64_t)kend + 1;
            }
            return nullptr;  // later sections of the same name are not searched
        }
        passed += SectionKeyCount(t, i);
        name = (uint64_t)end + 1;
    }
    return nullptr;
}

// Walks n names forward from the first section's keys. This crosses section borders because the
// compiler stores all keys back to back in section order. The cost grows with n.
const char* text_GetKeyName(const TextResource* t, int32_t n)
{
    if (!t || n < 0 || (uint32_t)n >= t->count || SectionCount(t) == 0)
        return nullptr;
    uint64_t k = SectionKeys(t, 0);
    for (int32_t i = 0; i < n; i++) {
        int64_t end = NameEnd(t, k);
        if (end < 0)
            return nullptr;
        k = (uint64_t)end + 1;
    }
    return NameEnd(t, k) < 0 ? nullptr : (const char*)Bytes(t) + k;
}

// ---- compiler ----

namespace {
// keys[i] belongs to texts[i]; the two lists must grow together.
struct SourceSection
{
    std::string name;
    std::vector<std::string> keys, texts;
};
}  // namespace

static bool Unescape(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case '\\': out->push_back('\\'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'x': {
            // Both digits must be present: in \x4 the x is at index 1 and the size is 3, so 1 + 2
            // >= 3 fails.
            if (i + 2 >= in.size())
                return false;
            int v = 0;
            for (int k = 1; k <= 2; k++) {
                char h = in[i + k];
                int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                        : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                if (d < 0)
                    return false;
                v = v * 16 + d;
            }
            if (v == 0)
                return false;  // a text cannot hold its own terminator
            out->push_back((char)v);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

static std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Parses the whole source into sections first and lays out the block afterwards, so a syntax error
// returns before out is touched. A NULL or empty source gives a table with no sections and no
// entries.
int text_CompileSource(const char* source, size_t size, ByteBuffer* out, char* err, size_t errCap)
{
    if (err && errCap)
        err[0] = 0;
    std::vector<SourceSection> sections;
    size_t pos = 0;
    int lineNo = 0;
    while (source && pos < size) {
        size_t nl = pos;
        while (nl < size && source[nl] != '\n')
            nl++;
        std::string line(source + pos, nl - pos);
        pos = nl + 1;
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Names and texts are stored as NUL-terminated strings, so a zero byte would cut them
        // short.
        if (line.find('\0') != std::string::npos) {
            str_Format(err, errCap, "line %d: holds a zero byte", lineNo);
            return -1;
        }
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            // close == 1 is "[]", an empty name. A "]" inside a name has to be written \x5D, and
            // whatever follows the closing bracket is ignored.
            if (close == std::string::npos || close == 1) {
                str_Format(err, errCap, "line %d: a section line reads [name]", lineNo);
                return -1;
            }
            std::string name;
            if (!Unescape(t.substr(1, close - 1), &name)) {
                str_Format(err, errCap, "line %d: bad escape in a section name", lineNo);
                return -1;
            }
            // A repeated name opens another section instead of extending the earlier one, and
            // text_Find looks only in the first of that name.
            sections.push_back(SourceSection{name, {}, {}});
            continue;
        }
        // Splits the untrimmed line at its first "=": "a = b=c" gives the key "a" and the text "
        // b=c", blanks kept.
        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
        if (key.empty()) {
            str_Format(err, errCap, "line %d: expected [section] or key=text", lineNo);
            return -1;
        }
        if (sections.empty()) {
            str_Format(err, errCap, "line %d: key \"%s\" comes before any [section]", lineNo, key.c_str());
            return -1;
        }
        std::string text, rawKey = key;
        // Trimming came first, so a blank written as \x20 at either end of a key survives. The
        // separate rawKey is needed because Unescape clears its output before reading its input.
        if (!Unescape(rawKey, &key)) {
            str_Format(err, errCap, "line %d: bad escape in the key \"%s\"", lineNo, rawKey.c_str());
            return -1;
        }
        if (!Unescape(line.substr(eq + 1), &text)) {
            str_Format(err, errCap, "line %d: bad escape in the text of \"%s\"", lineNo, key.c_str());
            return -1;
        }
        sections.back().keys.push_back(key);
        sections.back().texts.push_back(text);
    }

    uint32_t n = 0;
    for (const auto& s : sections)
        n += (uint32_t)s.keys.size();
    bytebuf_Setup(out, 65536, "string table");
    uint8_t zero[16] = {};
    // Reserves the header; its words are filled in at the end, when the directory offset and total
    // size are known.
    bytebuf_Write(out, zero, 16);
    // Counts from the start of the texts, the + 1 being the NUL: after "Hi" at 0 the next text is
    // at 3. Records and texts must be written in the same order for this to hold.
    uint32_t textOffset = 0;
    for (const auto& s : sections)
        for (const auto& text : s.texts) {
            uint8_t rec[16] = {};
            le_PutU32(rec, textOffset);
            bytebuf_Write(out, rec, 16);
            textOffset += (uint32_t)text.size() + 1;
        }
    for (const auto& s : sections)
        for (const auto& text : s.texts)
            bytebuf_WriteString(out, text.c_str());
    uint32_t dir = (uint32_t)bytebuf_GetSize(out);
    bytebuf_WriteU32(out, (uint32_t)sections.size());
    uint32_t namesBytes = 0;
    for (const auto& s : sections)
        namesBytes += (uint32_t)s.name.size() + 1;
    // Keys follow the pairs and the section names: a single section "UI" gives 8 + 3 = 11, so its
    // first key is at dir + 4 + 11.
    uint32_t keysAt = 8 * (uint32_t)sections.size() + namesBytes;  // from dir + 4
    for (const auto& s : sections) {
        bytebuf_WriteU32(out, keysAt);
        bytebuf_WriteU32(out, (uint32_t)s.keys.size());
        for (const auto& k : s.keys)
            keysAt += (uint32_t)k.size() + 1;
    }
    for (const auto& s : sections)
        bytebuf_WriteString(out, s.name.c_str());
    for (const auto& s : sections)
        for (const auto& k : s.keys)
            bytebuf_WriteString(out, k.c_str());
    uint8_t* b = bytebuf_GetData(out);
    if (!b) {
        str_Copy(err, errCap, "out of memory");
        return -1;
    }
    le_PutU32(b, TEXT_MAGIC);
    le_PutU32(b + 4, dir);
    le_PutU32(b + 8, (uint32_t)bytebuf_GetSize(out));
    le_PutU32(b + 12, n);
    return 0;
}

// Writes the characters without the terminating NUL, as a source text needs.
static void WriteText(ByteBuffer* out, const char* s)
{
    bytebuf_Write(out, s, (int32_t)strlen(s));
}

// Where a name or text is written into a source line; each place has its own
// characters that would be read back as something else.
enum EscapeAs { ESCAPE_TEXT, ESCAPE_SECTION, ESCAPE_KEY };

// Writes s as the compiler reads it back: \\ \n \r \t, other control
// characters as \xHH; in a section name "]" (it would end the name), in a
// key "=" (it would end the key), a leading "[" or ";" (the line would be a
// section or a comment) and blanks at either end (they would be trimmed).
static void WriteEscaped(ByteBuffer* out, const char* s, EscapeAs as)
{
    size_t len = strlen(s);
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)s[i];
        bool atEdge = i == 0 || i + 1 == len;
        // Only the space needs the edge test, since a tab is written as \t anyway. The key " a=b"
        // comes out as \x20a\x3Db.
        bool hex = c < 0x20 || c == 0x7F || (as == ESCAPE_SECTION && c == ']') ||
                   (as == ESCAPE_KEY && (c == '=' || (i == 0 && (c == '[' || c == ';')) || (atEdge && c == ' ')));
        // The named escapes are tested before hex because newline, return and tab are below 0x20
        // and would otherwise come out as \xHH.
        if (c == '\\')
            WriteText(out, "\\\\");
        else if (c == '\n')
            WriteText(out, "\\n");
        else if (c == '\r')
            WriteText(out, "\\r");
        else if (c == '\t')
            WriteText(out, "\\t");
        else if (hex) {
            char esc[8];
            str_Format(esc, sizeof esc, "\\x%02X", c);
            WriteText(out, esc);
        } else
            bytebuf_WriteU8(out, c);
    }
}

// Writes a source that text_CompileSource can read, walking the directory as text_Find does.
// Unlike the compiler it does not set up out, so the caller must. On failure out may already hold
// part of the dump, and err stays empty unless an empty name was the cause.
int text_DumpSource(const TextResource* t, ByteBuffer* out, char* err, size_t errCap)
{
    if (err && errCap)
        err[0] = 0;
    if (!t)
        return -1;
    uint32_t sections = SectionCount(t);
    uint64_t name = (uint64_t)t->dirOffset + 4 + 8 * (uint64_t)sections;
    uint64_t passed = 0;
    for (uint32_t i = 0; i < sections; i++) {
        int64_t end = NameEnd(t, name);
        if (end < 0)
            return -1;
        const char* sectionName = (const char*)Bytes(t) + name;
        // A source has no way to write an empty name: refuse rather than
        // dump a source that does not compile back.
        if (!sectionName[0]) {
            str_Format(err, errCap, "section %u has an empty name", i);
            return -1;
        }
        if (i)
            WriteText(out, "\r\n");
        WriteText(out, "[");
        WriteEscaped(out, sectionName, ESCAPE_SECTION);
        WriteText(out, "]\r\n");
        uint64_t k = SectionKeys(t, i);
        uint32_t keys = SectionKeyCount(t, i);
        // Stops at the entry count, so keys that have no entry are left out.
        for (uint32_t j = 0; j < keys && passed + j < t->count; j++) {
            int64_t kend = NameEnd(t, k);
            if (kend < 0)
                return -1;
            const char* key = (const char*)Bytes(t) + k;
            if (!key[0]) {
                str_Format(err, errCap, "key %u of section \"%s\" has an empty name", j, sectionName);
                return -1;
            }
            WriteEscaped(out, key, ESCAPE_KEY);
            WriteText(out, "=");
            WriteEscaped(out, text_EntryText(t, text_GetEntry(t, (int32_t)(passed + j))), ESCAPE_TEXT);
            WriteText(out, "\r\n");
            k = (uint64_t)kend + 1;
        }
        // Adds the section's full key count, not the number written, to keep later sections lined
        // up with their entries.
        passed += keys;
        name = (uint64_t)end + 1;
    }
    return 0;
}
