// Archive reader: any file handed to pff_Open is either refused or read
// within its bounds, entry by entry.
#include "core/pff.h"

#include <cstring>
#include <vector>

#include "fuzz_files.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("input.pff", data, size);
    PffArchive* a = pff_Open(path.c_str());
    if (!a)
        return 0;
    std::vector<uint8_t> buf;
    for (uint32_t i = 0; i < pff_EntryCount(a) && i < 64; i++) {
        char name[PFF_NAME_FIELD];
        memcpy(name, a->entries[i].name, sizeof name);
        // With a null buffer the call serves to get the entry's size, which sizes buf for the real
        // load; a negative result skips the entry.
        int32_t n = pff_LoadEntryInto(name, nullptr, a);
        if (n < 0)
            continue;
        // The extra byte keeps buf non-empty for an entry of size 0, so data() still points at
        // storage.
        buf.resize((size_t)n + 1);
        pff_LoadEntryInto(name, buf.data(), a);
        if (void* block = pff_LoadEntry(name, a))
            mem_Free(block);
        // Reads the second half: for n = 5, offset 2 and length 3, ending exactly at the entry's
        // end.
        pff_LoadEntryRange(name, buf.data(), n / 2, n - n / 2, a);
        if (pff_OpenEntry(name, a)) {
            pff_Seek(-3, 2, a);
            pff_Read(buf.data(), (int32_t)buf.size(), a);
        }
    }
    pff_FindEntry("ITEMS.DEF", a);
    pff_Close(a);
    return 0;
}
