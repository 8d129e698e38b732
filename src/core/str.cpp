#include "core/str.h"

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
