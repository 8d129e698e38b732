#include "mp/server.h"

#include <cstdio>

int server_WritePuntLog()
{
    // No server has run, so there is no record to write: the log is emptied,
    // as it is after a session without punts.
    FILE* f = fopen("punt.log", "w");
    if (!f)
        return 0;
    return fclose(f);
}
