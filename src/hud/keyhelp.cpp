// Key names and key help: see keyhelp.h.
#include "hud/keyhelp.h"

#include <cstring>

#include "core/str.h"
#include "core/svclog.h"
#include "soldiers/command.h"

int32_t keyhelp_BindingText(const CommandRow* row, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = '\0';
    if (!row) return 0;
    const int32_t k = row->key;
    if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z'))
        str_Format(out, cap, "%c", (char)k);
    else if (k)
        str_Format(out, cap, "#%d", (int)k);
    svclog_Add("keyhelp_BindingText %d", (int)row->id);
    return (int32_t)strlen(out);
}
