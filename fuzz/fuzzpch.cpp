// Holds the fuzz programs' precompiled headers; it checks nothing.
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
{
    return 0;
}
