#include "mp/punt.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/str.h"
#include "platform/files/files.h"

int32_t PuntLogEnabled;

static const char kPuntFile[] = "_PUNT.TXT";

// "Wed Jan 02 02:03:55 1980" without what follows its last digit.
static void TimeText(char* out, size_t cap)
{
    time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    char text[32] = "";
    strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &t);
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] < '0' || text[n - 1] > '9'))
        n--;
    text[n] = 0;
    str_Copy(out, cap, text);
}

// Appends one line (its CR LF added). Names and details come from players
// and their reports: their control characters could start lines of their
// own or steer the terminal that shows the log, so they are written as "?".
static int AppendLine(char* line, size_t cap)
{
    str_MakePrintable(line);
    str_Append(line, cap, "\r\n");
    FILE* f = plat_FOpen(kPuntFile, "ab");
    if (!f) return -1;
    size_t len = strlen(line);
    int ok = fwrite(line, 1, len, f) == len;
    return fclose(f) == 0 && ok ? 0 : -1;
}

int punt_WriteLine(const char* reason, const char* detail)
{
    if (!PuntLogEnabled) return -1;
    char when[32];
    TimeText(when, sizeof when);
    char line[512];
    str_Format(line, sizeof line - 2, "%s : %s : %s", when, reason ? reason : "", detail ? detail : "");
    return AppendLine(line, sizeof line);
}

int punt_WritePlayerLine(int32_t playerNumber, const char* name, const char* what, const char* detail)
{
    if (!PuntLogEnabled) return -1;
    char when[32];
    TimeText(when, sizeof when);
    char line[512];
    str_Format(line, sizeof line - 2, "%s : %2.2ld : \"%.63s\" : %s : %s", when, (long)playerNumber, name ? name : "",
        what ? what : "", detail ? detail : "");
    return AppendLine(line, sizeof line);
}

void punt_Start()
{
    PuntLogEnabled = 1;
    DeleteFileA(kPuntFile);
    punt_WriteLine("START", "");
}
