/*
 * Keeps two fixed arrays, banned addresses and banned player names, and answers whether a joining
 * player matches either. File lines and direct calls both end in bans_AddAddress, which keeps
 * addresses unique and in the order they were first added. Changing the address list raises
 * s_changed; reading, writing or clearing lowers it, and bans_WriteIfAny writes only while it is
 * raised. Names never reach the file, so adding one leaves the flag alone.
 */
#include "mp/bans.h"

#include <cctype>
#include <cstring>

#include "core/errlog.h"
#include "core/lineread.h"
#include "core/str.h"
#include "platform/files/files.h"

namespace {

struct AddressBan
{
    uint32_t address;
    char name[BAN_NAME];
};

AddressBan s_addresses[BANS_MAX];
int32_t s_addressCount;
int32_t s_changed; // the address list differs from the file
// One byte wider than an address entry's name, so a full 16 compared characters fit before the
// terminator.
char s_names[BANS_MAX][BAN_NAME + 1];
int32_t s_nameCount;

// Two names that agree in all 16 characters count as equal even if one goes on; a shorter name
// must end at the same place in both.
bool SameName(const char* a, const char* b)
{
    for (int i = 0; i < BAN_NAME; i++) {
        int ca = tolower((unsigned char)a[i]), cb = tolower((unsigned char)b[i]);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
    return true;
}

void SetName(AddressBan* b, const char* name)
{
    // Longer names than the entry holds are not cut (a cut name would
    // look like someone else's): they read as "?", as the file does.
    if (!name || !name[0] || strlen(name) >= BAN_NAME)
        str_Copy(b->name, sizeof b->name, "?");
    else
        str_Copy(b->name, sizeof b->name, name);
}

int32_t Find(uint32_t address)
{
    for (int32_t i = 0; i < s_addressCount; i++)
        if (s_addresses[i].address == address) return i;
    return -1;
}

// Gives 1 for an address kept, 0 for a blank or comment line, -1 for a bad address. The count
// stays the same for a repeated address or a full list, so Find settles those cases.
int32_t AddFromTokens(const TokenLine* t)
{
    if (!t || t->count == 0) return 0;
    if (t->tokens[0][0] == '#' || (t->tokens[0][0] == '/' && t->tokens[0][1] == '/')) return 0;
    uint32_t address = 0;
    if (bans_ParseAddress(t->tokens[0], &address) != 0) return -1;
    const int32_t before = s_addressCount;
    bans_AddAddress(address, t->count > 1 ? t->tokens[1] : nullptr);
    return s_addressCount != before || Find(address) >= 0 ? 1 : 0;
}

// Null outside bans_ReadFile, which keeps ReadLine silent when bans_ParseText feeds it.
const char* s_reading; // the file being read, for its refusals

int ReadLine(TokenLine* line, int32_t number)
{
    // A line passed over is a ban lifted: the operator hears of it.
    if (line && AddFromTokens(line) < 0 && s_reading)
        sys_WarnF("\"%s\" line %d: \"%.40s\" is no address a.b.c.d: the line is passed over, its ban not kept",
            s_reading, (int)number, line->tokens[0]);
    return 0;
}

} // namespace

int32_t bans_Count()
{
    return s_addressCount + s_nameCount;
}

int32_t bans_AddressCount()
{
    return s_addressCount;
}

int32_t bans_AddressAt(int32_t i, uint32_t* address, char* name, int32_t nameCap)
{
    if (i < 0 || i >= s_addressCount) return -1;
    if (address) *address = s_addresses[i].address;
    if (name && nameCap > 0) str_Copy(name, (size_t)nameCap, s_addresses[i].name);
    return 0;
}

int32_t bans_AddAddress(uint32_t address, const char* name)
{
    int32_t at = Find(address);
    if (at < 0) {
        if (s_addressCount == BANS_MAX) {
            // Index 0 is the oldest entry: the other 511 move down one and the new address takes
            // index 511. Banning an address again does not renew its place.
            memmove(&s_addresses[0], &s_addresses[1], sizeof s_addresses[0] * (BANS_MAX - 1));
            s_addressCount--;
        }
        at = s_addressCount++;
        s_addresses[at].address = address;
    }
    SetName(&s_addresses[at], name);
    s_changed = 1;
    return 0;
}

int32_t bans_RemoveAddress(uint32_t address)
{
    const int32_t at = Find(address);
    if (at < 0) return -1;
    // Closes the gap and keeps the order that dropping the oldest relies on. Removing index 1 of 4
    // moves 2 entries; removing the last moves none.
    memmove(&s_addresses[at], &s_addresses[at + 1], sizeof s_addresses[0] * (size_t)(s_addressCount - at - 1));
    s_addressCount--;
    s_changed = 1;
    return 0;
}

int32_t bans_AddName(const char* name)
{
    if (!name || !name[0] || s_nameCount >= BANS_MAX) return -1;
    str_Copy(s_names[s_nameCount++], BAN_NAME + 1, name);
    return 0;
}

void bans_Clear()
{
    s_addressCount = s_nameCount = 0;
    // With the flag down, a later bans_WriteIfAny does not replace the file with the emptied list.
    s_changed = 0;
}

int32_t bans_IsBanned(uint32_t address, int32_t hasAddress, const char* name)
{
    // A zero hasAddress skips the address list and a null name skips the name list, so a player
    // without an address can still be refused by name.
    for (int32_t i = 0; hasAddress && i < s_addressCount; i++)
        if (s_addresses[i].address == address) return 1;
    for (int32_t i = 0; name && i < s_nameCount; i++)
        if (SameName(name, s_names[i])) return 1;
    return 0;
}

int32_t bans_ParseAddress(const char* text, uint32_t* address)
{
    if (!text || !address) return -1;
    uint32_t value = 0;
    const char* p = text;
    for (int octet = 0; octet < 4; octet++) {
        if (octet > 0 && *p++ != '.') return -1;
        int digits = 0;
        uint32_t n = 0;
        // Stops after three digits; a fourth is caught by the isdigit test below.
        while (isdigit((unsigned char)*p) && digits < 3) {
            n = n * 10 + (uint32_t)(*p++ - '0');
            digits++;
        }
        if (digits == 0 || n > 255 || isdigit((unsigned char)*p)) return -1;
        value |= n << (8 * (3 - octet));
    }
    if (*p != 0) return -1;
    *address = value;
    return 0;
}

void bans_FormatAddress(uint32_t a, char* out, int32_t cap)
{
    if (out && cap > 0)
        str_Format(out, (size_t)cap, "%i.%i.%i.%i", (int)(a >> 24), (int)((a >> 16) & 255), (int)((a >> 8) & 255),
            (int)(a & 255));
}

int32_t bans_ParseLine(const char* line)
{
    if (!line) return -1;
    TokenLine t;
    return AddFromTokens(cfg_TokenizeLine(&t, line));
}

int32_t bans_ParseText(const char* text, int32_t size)
{
    if (!text || size <= 0) return 0;
    const int32_t before = s_addressCount;
    cfg_ReadDiskText(text, (size_t)size, ReadLine);
    return s_addressCount - before;
}

int32_t bans_FormatLine(int32_t i, char* out, int32_t cap)
{
    if (i < 0 || i >= s_addressCount || !out || cap <= 0) return -1;
    char dotted[16], name[BAN_NAME];
    bans_FormatAddress(s_addresses[i].address, dotted, sizeof dotted);
    // The name came from a player or the operator: the file holds it as
    // text, and a quote of its own would end the quoted word early.
    str_Printable(name, sizeof name, s_addresses[i].name);
    for (char* q = name; *q; q++)
        if (*q == '"') *q = '?';
    if (str_Format(out, (size_t)cap, "%20s   \"%s\"\n", dotted, name) != 0) return -1;
    return (int32_t)strlen(out);
}

int32_t bans_ReadFile(const char* name)
{
    s_addressCount = 0;
    s_reading = name;
    if (name) cfg_ReadDefFileDisk(name, ReadLine);
    s_reading = nullptr;
    // Adding the file's own entries raised the flag; the list now matches the file.
    s_changed = 0;
    return s_addressCount;
}

int32_t bans_WriteFile(const char* name)
{
    static char text[BANS_MAX * BANS_LINE];
    if (!name) return -1;
    size_t used = 0;
    for (int32_t i = 0; i < s_addressCount; i++) {
        // Each line starts on the previous one's terminator. A line takes at most 63 characters,
        // so 512 of them stay inside the buffer.
        const int32_t n = bans_FormatLine(i, text + used, BANS_LINE);
        if (n <= 0) return -1;
        used += (size_t)n;
    }
    // On failure s_changed keeps its value, so a pending change is tried again by the next
    // bans_WriteIfAny.
    if (plat_WriteFileReplacing(name, text, used) != 0) return -1;
    s_changed = 0;
    return 0;
}

int bans_WriteIfAny()
{
    if (!s_changed) return 0;
    return bans_WriteFile(BANS_FILE);
}
