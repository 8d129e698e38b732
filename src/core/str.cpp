/*
 * Writes text into fixed-size buffers, compares and upper-cases ASCII, and filters raw bytes into
 * displayable text. The variants funnel into one worker each: copying and appending into
 * str_CopyN, formatting into str_FormatV, comparing into str_NICmp, filtering into str_PrintableN.
 * Those that take a capacity return -1 for a null or zero-sized destination before writing
 * anything. No state is kept between calls.
 */
#include "core/str.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int str_Copy(char* dst, size_t cap, const char* src)
{
    return str_CopyN(dst, cap, src, (size_t)-1);
}

int str_CopyN(char* dst, size_t cap, const char* src, size_t n)
{
    if (!dst || cap == 0)
        return -1;
    if (!src)
        src = "";
    size_t i = 0;
    while (i < n && src[i] && i + 1 < cap) {
        dst[i] = src[i];
        i++;
    }
    dst[i] = 0;
    // Text was cut only if a wanted character remains: with cap 4, "abc" and "abcd" both stop at i
    // = 3, but only the second still has 'd' pending. Testing i < n first avoids reading beyond
    // the n characters allowed.
    return (i < n && src[i]) ? -1 : 0;
}

int str_Append(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0)
        return -1;
    size_t len = strnlen(dst, cap);
    if (len >= cap) {
        dst[cap - 1] = 0;
        return -1;
    }
    return str_Copy(dst + len, cap - len, src);
}

int str_FormatV(char* dst, size_t cap, const char* fmt, va_list ap)
{
    if (!dst || cap == 0)
        return -1;
    if (!fmt) {
        dst[0] = 0;
        return 0;
    }
    int n = vsnprintf(dst, cap, fmt, ap);
    if (n < 0) {
        dst[0] = 0;
        return -1;
    }
    // vsnprintf returns the full length without the terminator, so n equal to cap already means a
    // lost character.
    return (size_t)n >= cap ? -1 : 0;
}

int str_Format(char* dst, size_t cap, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = str_FormatV(dst, cap, fmt, ap);
    va_end(ap);
    return r;
}

static inline int LowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int str_NICmp(const char* a, const char* b, size_t n)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (size_t i = 0; i < n; i++) {
        int ca = LowerAscii((unsigned char)a[i]);
        int cb = LowerAscii((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
        // Both strings end here; str_ICmp passes the largest n and relies on this stop.
        if (ca == 0)
            return 0;
    }
    return 0;
}

int str_ICmp(const char* a, const char* b)
{
    return str_NICmp(a, b, (size_t)-1);
}

void str_Upper(char* s)
{
    for (; s && *s; s++)
        if (*s >= 'a' && *s <= 'z')
            *s = (char)(*s - 32);
}

// The length of the well-formed UTF-8 sequence at p (at most `left` bytes),
// or 0 when p holds none: overlong forms, surrogates and code points past
// U+10FFFF are not well-formed. *code gets the code point.
static size_t Utf8Sequence(const unsigned char* p, size_t left, uint32_t* code)
{
    const unsigned char c = p[0];
    size_t need;
    uint32_t v, least;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2, v = c & 0x1Fu, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3, v = c & 0x0Fu, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4, v = c & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (left < need) return 0;
    for (size_t i = 1; i < need; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[i] & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 9F BF decodes to 0x7FF, below 0x800.
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *code = v;
    return need;
}

int str_PrintableN(char* dst, size_t cap, const char* src, size_t n)
{
    if (!dst || cap == 0) return -1;
    if (!src) n = 0;
    const unsigned char* p = (const unsigned char*)src;
    size_t in = 0, out = 0;
    while (in < n) {
        const unsigned char c = p[in];
        const char* put = "?";
        size_t take = 1, len = 1;
        if (c >= 0x20 && c < 0x7F) {
            put = (const char*)p + in;
        } else if (c >= 0x80) {
            uint32_t code = 0;
            const size_t seq = Utf8Sequence(p + in, n - in, &code);
            if (seq > 0) {
                take = seq;
                // A well-formed C1 control such as C2 85 is consumed whole and yields one '?',
                // whereas malformed input yields one per byte.
                if (code >= 0xA0) put = (const char*)p + in, len = seq;
            }
        }
        // Equality also stops, keeping room for the terminator.
        if (out + len >= cap) break;
        // str_MakePrintable passes the same buffer as source and destination, so the ranges may
        // overlap.
        memmove(dst + out, put, len);
        out += len;
        in += take;
    }
    dst[out] = 0;
    return in < n ? -1 : 0;
}

int str_Printable(char* dst, size_t cap, const char* src)
{
    return str_PrintableN(dst, cap, src, src ? strlen(src) : 0);
}

void str_MakePrintable(char* s)
{
    if (!s) return;
    // Each step writes at most what it read, so the copy never overtakes
    // the bytes still to be read.
    const size_t n = strlen(s);
    str_PrintableN(s, n + 1, s, n);
}
