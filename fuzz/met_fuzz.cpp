// The status scrambler: the first byte splits the input into a key and a
// text; any text scrambles in place and descrambles back to itself.
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "weapons/met.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t keyLength = data[0] % 16 < size - 1 ? data[0] % 16 : size - 1;
    char key[17] = {};
    memcpy(key, data + 1, keyLength);
    std::vector<char> text(data + 1 + keyLength, data + size);
    std::vector<char> buf = text;
    met_ScrambleText(buf.data(), (int)buf.size(), key);
    met_DescrambleText(buf.data(), (int)buf.size(), key);
    if (buf != text) __builtin_trap();
    return 0;
}
