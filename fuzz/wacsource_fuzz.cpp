// Script compiler: any text compiles (a 0 byte splits it into "game.wac"
// and the mission's script) into code the code checker accepts, and a few
// passes run over it without leaving the code area.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mission/script/wac.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = (const char*)data;
    const char* split = (const char*)memchr(data, 0, size);
    int32_t first = split ? (int32_t)(split - text) : (int32_t)size;
    const char* second = split ? split + 1 : nullptr;
    int32_t secondLength = split ? (int32_t)(size - (size_t)first - 1) : 0;
    wac_LoadSources(text, first, "m.wac", second, secondLength);
    if (wac_CheckCode(WacCode, WacCodeLength, nullptr, 0) != 0) abort();
    if (WacIfCount >= WAC_MAX_IFS || WacNumberCount >= WAC_NUMBERS
        || WacStringUsed > WAC_STRING_SPACE + WAC_STRING_MARGIN)
        abort();
    for (int i = 0; i < 3 * 64; i++) wac_Tick();
    wac_Free();
    return 0;
}
