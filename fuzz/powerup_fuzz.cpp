// "powerup.def" as plain text: any lines are read through the power-up and
// action parsers to their end, and a stored definition's name stays within
// its 16 characters.
#include <cstring>
#include <vector>

#include "core/lineread.h"
#include "fuzz_target.h"
#include "weapons/powerup.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    static PowerUpDef table[POWERUP_MAX_DEFS];
    PowerUpDefs = table;
    PowerUpDefsAllocated = POWERUP_MAX_DEFS;
    powerup_BeginParse();
    std::vector<char> text(data, data + size);
    text.push_back(0);
    cfg_ReadDefText(text.data(), size, powerup_ParseLine, 0);
    for (int32_t i = 0; i < PowerUpDefCount; i++)
        if (strnlen(table[i].name, sizeof table[i].name) > POWERUP_NAME_KEPT) __builtin_trap();
    PowerUpDefs = nullptr;
    PowerUpDefsAllocated = 0;
    PowerUpDefCount = 0;
    return 0;
}
