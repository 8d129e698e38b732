#include "core/errlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/hooks.h"
#include "core/str.h"
#include "platform/files/files.h"

int32_t ErrLogEnabled;

static const char kErrLogFile[] = "_errlog.txt";

int sys_ErrLog(const char* text)
{
    if (!ErrLogEnabled)
        return 0;
    FILE* f = plat_FOpen(kErrLogFile, "a");
    if (!f)
        return 0;
    if (text) {
        // Texts carry players' names and bytes of damaged files: the log
        // holds them as data, one line each. The line end some callers
        // give is the stamp's.
        size_t n = strlen(text);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
            n--;
        char line[2048];
        str_PrintableN(line, sizeof line, text, n);
        fputs(line, f);
    }
    time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    fprintf(f, " - %i/%i/%i, %i:%02i:%02i\n", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min,
            t.tm_sec);
    return fclose(f);
}

int sys_ErrLogF(const char* fmt, ...)
{
    if (!ErrLogEnabled)
        return 0;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof text, fmt, ap);  // a cut message is still logged
    va_end(ap);
    return sys_ErrLog(text);
}

int sys_WarnF(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof text, fmt, ap);
    va_end(ap);
    char shown[sizeof text];
    str_Printable(shown, sizeof shown, text);
    fprintf(stderr, "%s\n", shown);
    return sys_ErrLog(text);
}

void sys_ErrLogShutdown()
{
    if (ErrLogEnabled)
        CoreHooks.writePuntLog();
}
