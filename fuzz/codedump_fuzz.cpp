// The code-dump reader ("%X.dmp" of "/DUMP") on any bytes: every entry it
// accepts lies inside the input, and writing the entries back reads the same.
#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "core/codedump.h"
#include "fuzz_target.h"

// Reads the input into entries, checks each one, writes them to a buffer and reads that back for
// comparison. A negative count is a refusal and ends the run; zero entries still go through the
// round trip.
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static std::vector<CodeDumpEntry> entries(CODEDUMP_ENTRIES_MAX);
    uint32_t value = 0;
    char error[128];
    const int32_t n = codedump_Read(data, size, &value, entries.data(), (uint32_t)entries.size(), error, sizeof error);
    if (n < 0) return 0;
    for (int32_t i = 0; i < n; i++) {
        const CodeDumpEntry& e = entries[(size_t)i];
        // The terminator must be found here, since strcmp later runs over the name.
        if (e.code < data || e.code + e.length > data + size || !memchr(e.name, 0, sizeof e.name)) __builtin_trap();
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, "fuzz");
    if (codedump_Write(&b, value, entries.data(), (uint32_t)n) != 0) __builtin_trap();
    // A separate array, because accepted entries point into the bytes they were read from: the
    // first set into data, this one into b.
    static std::vector<CodeDumpEntry> again(CODEDUMP_ENTRIES_MAX);
    uint32_t value2 = 0;
    const int32_t m = codedump_Read(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b), &value2, again.data(),
        (uint32_t)again.size(), error, sizeof error);
    if (m != n || value2 != value) __builtin_trap();
    for (int32_t i = 0; i < n; i++) {
        const CodeDumpEntry &x = entries[(size_t)i], &y = again[(size_t)i];
        // Equal lengths are established before memcmp uses x.length for both.
        if (strcmp(x.name, y.name) != 0 || x.start != y.start || x.length != y.length
            || memcmp(x.code, y.code, x.length) != 0)
            __builtin_trap();
    }
    bytebuf_Release(&b);
    return 0;
}
