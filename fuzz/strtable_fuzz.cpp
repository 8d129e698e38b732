// String-table loader: a table is refused or every lookup, index walk and
// dump of it stays inside the block.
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
    return 0;
}
