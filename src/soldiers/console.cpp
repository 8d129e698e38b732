// Least stand-in for the game message lines: the last one is kept.
#include "soldiers/console.h"

#include "core/str.h"

static char s_last[256];
static int32_t s_count;

int console_AddMessage(const char* text, int32_t colour, int32_t duration)
{
    if (!text)
        return 0;
    str_Copy(s_last, sizeof s_last, text);
    s_count++;
    return 1;
}

const char* console_LastMessage()
{
    return s_last;
}

int32_t console_MessageCount()
{
    return s_count;
}
