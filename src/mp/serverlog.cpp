#include "mp/serverlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/str.h"
#include "platform/files/files.h"

namespace {

FILE* s_file;
int32_t s_open;
char s_path[260];

} // namespace

int32_t serverlog_Open(const char* path)
{
    serverlog_Close();
    s_open = 1;
    str_Copy(s_path, sizeof s_path, path && path[0] ? path : SERVERLOG_DEFAULT_NAME);
    s_file = plat_FOpen(s_path, "wb");
    return s_file ? 0 : -1;
}

void serverlog_Close()
{
    if (s_file) fclose(s_file);
    s_file = nullptr;
    s_open = 0;
    s_path[0] = 0;
}

int32_t serverlog_IsOpen()
{
    return s_open;
}

const char* serverlog_Path()
{
    return s_path;
}

void serverlog_Line(const char* fmt, ...)
{
    if (!s_open || !fmt) return;
    char text[512], line[512];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof text, fmt, ap);
    va_end(ap);
    // Players' names go in as they sent them: the operator's terminal and
    // whoever reads the file get them as text, never as commands.
    str_Printable(line, sizeof line - 1, text);
    const size_t n = strlen(line);
    line[n] = '\n';
    // Each line reaches the file at once: a reader follows it while the
    // server runs.
    if (s_file) {
        fwrite(line, 1, n + 1, s_file);
        fflush(s_file);
    }
    fwrite(line, 1, n + 1, stdout);
    fflush(stdout);
}
