// codedumptool: what the code-dump reader sees in a "%X.dmp" file (the
// developer's "/DUMP"): the value, then each entry's name, start, length,
// offset and its first code bytes; or why the file is refused.
#include <cstdio>
#include <string>
#include <vector>

#include "core/codedump.h"
#include "toolsupport.h"

static const char* kTool = "codedumptool";

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: codedumptool FILE\n"
                        "  prints the code dump FILE as the game's reader reads it: \"value 0x...\" and\n"
                        "  \"entries N\", then one line per entry: name, start, length, offset and up to\n"
                        "  16 of its code bytes in hexadecimal\n");
        return 2;
    }
    std::string bytes;
    if (!tool_ReadFile(argv[1], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[1]);
    std::vector<CodeDumpEntry> entries(CODEDUMP_ENTRIES_MAX);
    uint32_t value = 0;
    char error[128] = "";
    const int32_t n = codedump_Read((const uint8_t*)bytes.data(), bytes.size(), &value, entries.data(),
        (uint32_t)entries.size(), error, sizeof error);
    if (n < 0) return tool_Fail(kTool, std::string(argv[1]) + ": " + error);
    printf("value 0x%08X\nentries %d\n", (unsigned)value, (int)n);
    for (int32_t i = 0; i < n; i++) {
        const CodeDumpEntry& e = entries[(size_t)i];
        printf("%s start 0x%08X length %u offset %u code", e.name, (unsigned)e.start, (unsigned)e.length,
            (unsigned)e.offset);
        for (uint32_t k = 0; k < e.length && k < 16; k++)
            printf(" %02x", e.code[k]);
        printf("\n");
    }
    return 0;
}
