// Object lists (".nfo"): the reader takes any bytes, with no terminator, and
// either refuses them or gives counts within the pools.
#include <cstdlib>

#include "fuzz_target.h"
#include "world/objutil.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NfoSummary s;
    if (nfo_Parse((const char*)data, size, &s) != 0) return 0;
    for (int k = 0; k < 3; k++)
        if (s.used[k] < 0 || s.used[k] > 1200 || s.lines[k] != s.used[k]) abort();
    return 0;
}
