// The force-feedback mirror: any bytes read back give the same bytes again
// (the record has no spare bits), and short input is refused untouched.
#include <cstdlib>
#include <cstring>

#include "core/ffb.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ForceEffects r;
    memset(&r, 0x5A, sizeof r);
    if (ffb_ReadMirror(data, size, &r) != 0) {
        for (size_t i = 0; i < sizeof r; i++)
            if (((const uint8_t*)&r)[i] != 0x5A) abort();
        return 0;
    }
    uint8_t again[FFB_MIRROR_BYTES];
    ffb_WriteMirror(&r, again);
    if (memcmp(again, data, FFB_MIRROR_BYTES) != 0) abort();
    return 0;
}
