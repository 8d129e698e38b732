// Definition-file line reader (see lineread.h).
#include "core/lineread.h"

#include <cstdio>
#include <cstring>

#include "core/bytebuf.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pff.h"
#include "core/str.h"
#include "platform/files/files.h"

static char s_line[TOKEN_LINE_MAX + 1];
static TokenLine s_tokens;
static char s_empty[3][1];  // one empty text per always-readable token

static bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

TokenLine* cfg_TokenizeLine(TokenLine* dst, const char* line)
{
    s_tokens.count = 0;
    for (int i = 0; i < 3; i++) {
        s_empty[i][0] = 0;
        s_tokens.tokens[i] = s_empty[i];
    }
    if (line) {
        while (*line == ' ' || *line == '\t')
            line++;
        str_CopyN(s_line, sizeof s_line, line, TOKEN_LINE_MAX);
        bool quoted = false, mayStart = true;
        for (char* p = s_line; *p; p++) {
            if (!quoted) {
                if ((p[0] == '/' && p[1] == '/') || p[0] == ';') {
                    *p = 0;
                    break;
                }
                if (IsSeparator(*p)) {
                    *p = 0;
                    mayStart = true;
                    continue;
                }
            }
            if (*p == '"') {
                quoted = !quoted;
                *p = 0;
                mayStart = true;
                continue;
            }
            if (mayStart) {
                // The 30th token ends at its separator; what follows is dropped.
                if (s_tokens.count == TOKEN_MAX)
                    break;
                s_tokens.tokens[s_tokens.count++] = p;
                mayStart = false;
            }
        }
    }
    if (dst)
        *dst = s_tokens;
    return dst;
}

// Tokenises one line and calls back unless it is empty or starts with "/".
static int DeliverLine(const char* line, int32_t number, LineCallback callback)
{
    TokenLine t;
    cfg_TokenizeLine(&t, line);
    if (t.count == 0 || t.tokens[0][0] == '/')
        return 0;
    return callback(&t, number);
}

// Lines end at CR LF only; a lone CR or LF stays in its line.
static int RunLines(char* text, size_t size, LineCallback callback)
{
    int32_t number = 0;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && !(text[end] == '\r' && end + 1 < size && text[end + 1] == '\n'))
            end++;
        text[end] = 0;  // the CR, or the terminator after the text
        int r = DeliverLine(text + pos, ++number, callback);
        if (r)
            return r;
        pos = end + 2;
    }
    return callback(nullptr, number + 1);
}

int cfg_ReadDefFile(const char* name, LineCallback callback, uint32_t key)
{
    if (!callback || !file_Exists(name))
        return 1;
    int32_t size = file_FileSizeEx(name);
    if (size < 0 || size == INT32_MAX)
        return 1;
    char* text = (char*)mem_Alloc(size + 1, 16);
    if (!text)
        return 2;
    int32_t got = size ? file_RawLoaderBoundedEx(name, text, size) : 0;
    if (got != size) {
        mem_Free(text);
        return 1;
    }
    text[size] = 0;
    int r = cfg_ReadDefText(text, (size_t)size, callback, key);
    mem_Free(text);
    return r;
}

int cfg_ReadDefText(char* text, size_t size, LineCallback callback, uint32_t key)
{
    if (!callback)
        return 1;
    if (!text)
        size = 0;
    char* body = text;
    if (key && text)
        body = cfg_OpenKeyedDef(text, size, key, &size);
    return RunLines(body, size, callback);
}

// fgets over a stream read as Windows text mode reads it: CR LF arrives as
// LF. At most cap - 1 characters, and no more than *budget bytes of the file
// in all; false at the end of the file or of the budget.
static bool ReadTextLine(FILE* f, char* buf, size_t cap, int64_t* budget)
{
    size_t n = 0;
    while (n + 1 < cap && *budget > 0) {
        int c = getc(f);
        if (c == EOF)
            break;
        --*budget;
        if (c == '\r' && *budget > 0) {
            int d = getc(f);
            if (d == '\n') {
                c = '\n';
                --*budget;
            } else if (d != EOF) {
                ungetc(d, f);
            }
        }
        buf[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buf[n] = 0;
    return n > 0;
}

// The disk reader's lines from an open stream, at most budget bytes of it.
static int ReadStream(FILE* f, int64_t budget, LineCallback callback)
{
    char buf[LINEREAD_DISK_LINE];
    int32_t number = 0;
    while (ReadTextLine(f, buf, sizeof buf, &budget)) {
        char* lf = strchr(buf, '\n');
        if (lf)
            *lf = 0;
        int r = DeliverLine(buf, ++number, callback);
        if (r)
            return r;
    }
    return callback(nullptr, number + 1);
}

int cfg_ReadDefFileDisk(const char* name, LineCallback callback)
{
    if (!callback)
        return 1;
    FILE* f = plat_FOpen(name, "rb");
    if (!f)
        return 1;
    // What the file held when it was opened is all that is read: a file that
    // keeps growing (a log being written) still ends.
    const int r = ReadStream(f, plat_StreamSize(f), callback);
    fclose(f);
    return r;
}

int cfg_ReadDiskText(const char* text, size_t size, LineCallback callback)
{
    if (!callback)
        return 1;
    if (!text || size == 0)
        return callback(nullptr, 1);
    FILE* f = fmemopen((void*)text, size, "rb");
    if (!f)
        return 2;
    const int r = ReadStream(f, (int64_t)size, callback);
    fclose(f);
    return r;
}

// ---- keyed files ----

static const struct
{
    const char* kind;
    uint32_t key;
} s_defKeys[] = {
    {"items", DEFKEY_ITEMS},     {"weapon", DEFKEY_WEAPON},   {"ammo", DEFKEY_AMMO},
    {"powerup", DEFKEY_POWERUP}, {"farppos", DEFKEY_FARPPOS}, {"wingpos", DEFKEY_WINGPOS},
    {"animmap", DEFKEY_ANIMMAP}, {"aidef", DEFKEY_AIDEF},     {"loadout", DEFKEY_LOADOUT},
    {"hud", DEFKEY_HUD},         {"cinematic", DEFKEY_CINEMATIC},
};

uint32_t cfg_DefKeyByKind(const char* kind, int* found)
{
    for (const auto& k : s_defKeys)
        if (kind && str_ICmp(k.kind, kind) == 0) {
            if (found)
                *found = 1;
            return k.key;
        }
    if (found)
        *found = 0;
    return 0;
}

const char* cfg_DefKindName(int i)
{
    return (i >= 0 && i < (int)(sizeof s_defKeys / sizeof s_defKeys[0])) ? s_defKeys[i].kind : nullptr;
}

void cfg_UnscrambleDef(void* data, size_t size, uint32_t key)
{
    pff_Scramble(data, size, key);
}

char* cfg_OpenKeyedDef(char* data, size_t size, uint32_t key, size_t* textSize)
{
    // Whatever the head says, it is skipped: files of every kind are read.
    if (!data || size <= DEF_KEYED_HEAD) {
        *textSize = 0;
        return data;
    }
    cfg_UnscrambleDef(data + DEF_KEYED_HEAD, size - DEF_KEYED_HEAD, key);
    *textSize = size - DEF_KEYED_HEAD;
    return data + DEF_KEYED_HEAD;
}

int cfg_BuildKeyedDef(const void* plain, size_t size, uint32_t key, ByteBuffer* out)
{
    if ((!plain && size) || size > (size_t)INT32_MAX - DEF_KEYED_HEAD)
        return -1;
    bytebuf_Setup(out, 65536, "keyed def");
    if (bytebuf_Write(out, "KDF1", DEF_KEYED_HEAD) < 0)
        return -1;
    if (size && bytebuf_Write(out, plain, (int32_t)size) < 0)
        return -1;
    cfg_UnscrambleDef(bytebuf_GetData(out) + DEF_KEYED_HEAD, size, key);
    return 0;
}

int cfg_ToCrLf(const char* text, size_t size, ByteBuffer* out)
{
    bytebuf_Setup(out, 65536, "crlf text");
    for (size_t i = 0; i < size; i++) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r') && bytebuf_WriteU8(out, '\r') < 0)
            return -1;
        if (bytebuf_WriteU8(out, (uint8_t)text[i]) < 0)
            return -1;
    }
    return 0;
}
