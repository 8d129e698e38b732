// The server's character-attribute messages as a client takes them: the
// input as a lock {u8 code} and as an option set {u16 bits}. A lock either
// switches off exactly its code or changes nothing; the option set leaves
// only the carried switches.
#include <cstdlib>

#include "fuzz_target.h"
#include "soldiers/charattr.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t n = size > 64 ? 64 : (int32_t)size;
    charattr_Reset();
    const int32_t code = charattr_ReadLockMessage(data, n);
    if (charattr_OnLockMessage(data, n) == 0) {
        if (code < 0 || code >= CHARATTR_CODES || code != data[0]) abort();
        for (int32_t c = 0; c < CHARATTR_CODES; c++)
            if (charattr_OptionEnabled(c) != (c != code)) abort();
    } else {
        if (code != -1) abort();
        for (int32_t c = 0; c < CHARATTR_CODES; c++)
            if (!charattr_OptionEnabled(c)) abort();
    }
    charattr_Reset();
    const int32_t bits = charattr_ReadOptionMessage(data, n);
    if (charattr_OnOptionMessage(data, n) == 0) {
        if (bits < 0 || bits > 0xFFFF || charattr_GetOptionBits() != ((uint32_t)bits & 0x303Fu)) abort();
    } else if (bits != -1 || charattr_GetOptionBits() != 0) {
        abort();
    }
    return 0;
}
