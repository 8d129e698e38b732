#include "mp/bans.h"

#include <cctype>
#include <cstring>

#include "core/str.h"

static uint32_t s_addresses[BANS_MAX];
static int32_t s_addressCount;
static char s_names[BANS_MAX][BAN_NAME + 1];
static int32_t s_nameCount;

int32_t bans_Count()
{
    return s_addressCount + s_nameCount;
}

int bans_WriteIfAny()
{
    // The list is not stored yet: an existing file stays as it is.
    return 0;
}

int32_t bans_AddAddress(uint32_t address)
{
    if (s_addressCount >= BANS_MAX) return -1;
    s_addresses[s_addressCount++] = address;
    return 0;
}

int32_t bans_AddName(const char* name)
{
    if (!name || s_nameCount >= BANS_MAX) return -1;
    str_Copy(s_names[s_nameCount++], BAN_NAME + 1, name);
    return 0;
}

void bans_Clear()
{
    s_addressCount = s_nameCount = 0;
}

static bool SameName(const char* a, const char* b)
{
    for (int i = 0; i < BAN_NAME; i++) {
        int ca = tolower((unsigned char)a[i]), cb = tolower((unsigned char)b[i]);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
    return true;
}

int32_t bans_IsBanned(uint32_t address, int32_t hasAddress, const char* name)
{
    for (int32_t i = 0; hasAddress && i < s_addressCount; i++)
        if (s_addresses[i] == address) return 1;
    for (int32_t i = 0; name && i < s_nameCount; i++)
        if (SameName(name, s_names[i])) return 1;
    return 0;
}
