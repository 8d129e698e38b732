// "farppos.def" as plain text: any lines are read into the menu's layout,
// every indexed keyword kept inside its table and every picture name within
// its 12 characters.
#include <cstring>
#include <vector>

#include "core/lineread.h"
#include "fuzz_target.h"
#include "weapons/farp.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    memset(&FarpPos, 0, sizeof FarpPos);
    std::vector<char> text(data, data + size);
    text.push_back(0);
    cfg_ReadDefText(text.data(), size, farp_ParseLayoutLine, 0);
    for (const char* piece : FarpPos.piece)
        if (strnlen(piece, FARP_PIECE_NAME) >= FARP_PIECE_NAME) __builtin_trap();
    return 0;
}
