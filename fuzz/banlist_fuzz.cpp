// "banlist.txt": any text read as the identity ban list gives a list within
// its bounds, every entry's texts terminated and the identity not empty, and
// the list written out reads back as the same entries, as text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "core/str.h"
#include "mp/banlist.h"

static char s_text[2048 + BANLIST_MAX * (2 * BANLIST_TEXT + 16)];

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    BanList* l = banlist_Parse((const char*)data, (int32_t)size);
    if (!l) return 0;
    if (l->count < 0 || l->count > BANLIST_MAX) abort();
    for (const BanEntry* e = l->first; e; e = e->next)
        if (!e->identity[0] || strnlen(e->identity, BANLIST_TEXT) >= BANLIST_TEXT
            || strnlen(e->name, BANLIST_TEXT) >= BANLIST_TEXT || e->list != l)
            abort();
    const int32_t n = banlist_Format(l, s_text, sizeof s_text);
    if (n < 0) abort();
    BanList* back = banlist_Parse(s_text, n);
    if (!back || back->count != l->count) abort();
    // The file holds what players supplied as text: control bytes, bytes that
    // are no UTF-8 and quotes come back as '?'.
    for (const BanEntry *a = l->first, *b = back->first; a; a = a->next, b = b->next) {
        char shown[BANLIST_TEXT];
        str_Printable(shown, sizeof shown, a->identity);
        for (char* t = shown; *t; t++)
            if (*t == '"') *t = '?';
        if (!b || strcmp(shown, b->identity) != 0) abort();
    }
    banlist_Free(&back);
    banlist_Free(&l);
    return 0;
}
