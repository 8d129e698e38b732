// "banned.txt": any text read as the ban file keeps the address list within
// its 512 entries, every entry's name short and terminated, and every entry
// writes back as a line that reads as the same address.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mp/bans.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    bans_Clear();
    bans_ParseText((const char*)data, (int32_t)size);
    const int32_t count = bans_AddressCount();
    if (count < 0 || count > BANS_MAX) abort();
    for (int32_t i = 0; i < count; i++) {
        uint32_t a = 0, back = 0;
        char name[BAN_NAME];
        if (bans_AddressAt(i, &a, name, sizeof name) != 0 || strnlen(name, sizeof name) >= sizeof name) abort();
        char line[BANS_LINE];
        const int32_t n = bans_FormatLine(i, line, sizeof line);
        if (n <= 0 || n >= BANS_LINE || line[n - 1] != '\n') abort();
        char dotted[24] = {};
        size_t k = 0;
        while (line[k] == ' ')
            k++;
        size_t j = 0;
        while (line[k] != ' ' && j < sizeof dotted - 1)
            dotted[j++] = line[k++];
        if (bans_ParseAddress(dotted, &back) != 0 || back != a) abort();
    }
    bans_Clear();
    return 0;
}
