// Code-file reader: any input is refused with the code area untouched in
// size, or read into code the checker accepts; read code runs a few passes
// and writes back to the same bytes' meaning (read again, it is accepted).
#include <cstdlib>

#include "core/bytebuf.h"
#include "fuzz_target.h"
#include "mission/script/wac.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wac_ResetCompiler();
    if (wac_ReadCode(data, size) != 0) {
        if (WacCodeLength != 0) abort();
        return 0;
    }
    if (wac_CheckCode(WacCode, WacCodeLength, nullptr, 0) != 0) abort();
    for (int32_t i = 0; i < 3; i++) wac_Run(0);
    ByteBuffer b;
    bytebuf_Init(&b);
    wac_WriteCode(&b);
    if (wac_ReadCode(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)) != 0) abort();
    bytebuf_Release(&b);
    return 0;
}
