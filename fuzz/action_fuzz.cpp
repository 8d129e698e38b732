// Action blocks: any text fed line by line, with and without a prefix, keeps
// the table and the ramps inside their bounds; the parsed actions are run.
#include <cstring>
#include <string>

#include "core/lineread.h"
#include "fuzz_target.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/particle.h"
#include "weapons/action.h"
#include "weapons/wsnd.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    act_Init();
    wsnd_Reset();
    // Effect names get handles as copies of one plain effect.
    part_Shutdown();
    part_LoadStockOnly();
    wsnd_AddTrigger("FIRE", 50);
    part_GetStockHandle("flash");
    std::string text((const char*)data, size);
    size_t start = 0;
    int32_t number = 1;
    const char* prefix = size && (data[0] & 1) ? "wpn" : nullptr;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        TokenLine t;
        cfg_TokenizeLine(&t, line.c_str());
        act_ParseLine(&t, number++, prefix);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ActionDef* table = act_Table();
    int slot = 0;
    for (int i = 0; i < ACT_TABLE_SIZE; i++)
        if (table[i].name[0]) {
            act_StartCtrlRegRamp(&table[i], (i & 1) ? &slot : nullptr, nullptr);
            table[i].function(&table[i], nullptr, nullptr);
        }
    for (int f = 0; f < 64; f++)
        act_UpdateRamps();
    return 0;
}
