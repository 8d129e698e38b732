// The particle definition block parser comes to an end on any text and
// never reads outside it.
#include "fuzz_target.h"
#include "terrain/particles/defparse.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    std::vector<DefBlock> blocks = part_DefParseText((const char*)data, size);
    for (const DefBlock& b : blocks)
        for (const auto& e : b.entries)
            for (const DefItem& i : e.second.items)
                (void)i.text.size();
    return 0;
}
