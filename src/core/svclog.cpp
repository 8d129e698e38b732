/*
 * Keeps a fixed table of text lines that callers append to, count, search by prefix and read back
 * as one string. The state is static and has no lock, so its users must stay on one thread. The
 * string from svclog_Text is rebuilt in place by the next call.
 */
#include "core/svclog.h"

#include <cstdarg>
#include <cstring>

#include "core/str.h"

static char s_lines[SVCLOG_LINES][SVCLOG_TEXT];
static int32_t s_count;
static int32_t s_added;
// Room for the fullest log: 95 characters and a newline take 96 bytes a line, times 256 lines,
// plus the terminator.
static char s_text[SVCLOG_LINES * SVCLOG_TEXT + 1];

void svclog_Add(const char* fmt, ...)
{
    s_added++;
    if (s_count >= SVCLOG_LINES) return;
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(s_lines[s_count], SVCLOG_TEXT, fmt, ap);
    va_end(ap);
    s_count++;
}

int32_t svclog_Used(const char* name, int32_t value)
{
    if (value) svclog_Add("%s %d", name, (int)value);
    return 1;
}

int32_t svclog_Opened(const char* name)
{
    svclog_Add("%s", name);
    return 0;
}

void svclog_Clear()
{
    s_count = 0;
    s_added = 0;
}

int32_t svclog_Count()
{
    return s_count;
}

int32_t svclog_Added()
{
    return s_added;
}

const char* svclog_Line(int32_t n)
{
    return n >= 0 && n < s_count ? s_lines[n] : "";
}

int32_t svclog_CountPrefix(const char* prefix)
{
    size_t n = strlen(prefix);
    int32_t found = 0;
    for (int32_t i = 0; i < s_count; i++)
        if (strncmp(s_lines[i], prefix, n) == 0) found++;
    return found;
}

const char* svclog_Text()
{
    s_text[0] = 0;
    for (int32_t i = 0; i < s_count; i++) {
        str_Append(s_text, sizeof s_text, s_lines[i]);
        str_Append(s_text, sizeof s_text, "\n");
    }
    return s_text;
}
