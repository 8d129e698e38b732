// String-table loader: a table is refused or every lookup, index walk and
// dump of it stays inside the block. The same bytes read as a source: what
// compiles dumps back to a source that compiles to the very same table.
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/text.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exactly sized block, so ASan sees any read past its end.
    void* block = malloc(size ? size : 1);
    if (size)
        memcpy(block, data, size);
    if (text_CheckBlock(block, size) == 0) {
        const TextResource* t = (const TextResource*)block;
        text_Find(t, "Overlays", "Score");
        text_Find(t, "MENU", "Quit");
        int32_t n = text_GetCount(t);
        for (int32_t i = 0; i < n && i < 256; i++) {
            const char* key = text_GetKeyName(t, i);
            const char* text = text_EntryText(t, text_GetEntry(t, i));
            (void)strlen(text);
            if (key)
                text_Find(t, "", key);
        }
        ByteBuffer dump;
        bytebuf_Init(&dump);
        text_DumpSource(t, &dump);
        bytebuf_Release(&dump);
    }
    free(block);

    ByteBuffer table, dump, again;
    bytebuf_Init(&table);
    bytebuf_Init(&dump);
    bytebuf_Init(&again);
    char err[256];
    if (text_CompileSource((const char*)data, size, &table, err, sizeof err) == 0) {
        size_t n = (size_t)bytebuf_GetSize(&table);
        void* copy = malloc(n);
        memcpy(copy, bytebuf_GetData(&table), n);
        if (text_CheckBlock(copy, n) != 0)
            abort();  // the compiler wrote a table its own loader refuses
        if (text_DumpSource((const TextResource*)copy, &dump, err, sizeof err) == 0) {
            if (text_CompileSource((const char*)bytebuf_GetData(&dump), (size_t)bytebuf_GetSize(&dump), &again, err,
                                   sizeof err) != 0 ||
                bytebuf_GetSize(&again) != bytebuf_GetSize(&table) ||
                memcmp(bytebuf_GetData(&again), bytebuf_GetData(&table), n) != 0)
                abort();  // the dump does not give back the table
        }
        free(copy);
    }
    bytebuf_Release(&table);
    bytebuf_Release(&dump);
    bytebuf_Release(&again);
    return 0;
}
