#include "core/fileext.h"

#include <cstring>

#include "core/str.h"

// The file-name part of a path: a dot in a folder name ("../maps/a.msn") is
// not an extension.
static const char* baseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

int file_HasExtension(const char* name, const char* ext)
{
    if (!name || !ext)
        return (!name && !ext) ? 1 : 0;
    const char* base = baseName(name);
    const char* dot = strchr(base, '.');
    const char* part = dot ? dot : base + strlen(base);
    return str_ICmp(part, ext) == 0 ? 1 : 0;
}

int file_SetExtension(char* name, size_t cap, const char* ext)
{
    if (!name || cap == 0)
        return -1;
    if (!ext)
        ext = "";
    size_t len = strnlen(name, cap);
    if (len == cap)
        return -1;  // not a terminated text
    char* base = (char*)baseName(name);
    char* dot = strchr(base, '.');
    size_t keep = dot ? (size_t)(dot - name) : len;
    size_t extLen = strlen(ext);
    if (keep + 1 + extLen + 1 > cap)
        return -1;
    name[keep] = '.';
    memcpy(name + keep + 1, ext, extLen + 1);
    return 0;
}

// A xorshift keystream XORed over the bytes: the same pass scrambles and
// restores.
static int scramblePass(void* buffer, int32_t length, uint32_t key)
{
    if (!buffer || length <= 0)
        return 0;
    uint32_t state = key ^ 0x9E3779B9u;
    if (state == 0)
        state = 0x6D2B79F5u;  // xorshift never leaves 0
    uint8_t* p = (uint8_t*)buffer;
    for (int32_t i = 0; i < length; i++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p[i] ^= (uint8_t)(state >> 24);
    }
    return 1;
}

int file_Descramble(void* buffer, int32_t length, uint32_t key) { return scramblePass(buffer, length, key); }
int file_Scramble(void* buffer, int32_t length, uint32_t key) { return scramblePass(buffer, length, key); }
