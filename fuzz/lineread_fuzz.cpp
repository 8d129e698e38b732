// Tokeniser and both definition-file readers, plain and keyed.
#include "core/lineread.h"

#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "fuzz_target.h"

static int Touch(TokenLine* line, int32_t number)
{
    // Walking each token to its terminator makes a bad pointer or a missing terminator show as a
    // faulty read.
    if (line)
        for (int i = 0; i < line->count; i++)
            (void)strlen(line->tokens[i]);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input has no terminator, so the copy supplies one; the tokeniser's C string ends at the
    // first zero byte.
    std::string line((const char*)data, size);
    TokenLine t;
    cfg_TokenizeLine(&t, line.c_str());
    Touch(&t, 1);
    std::string path = fuzz_WriteInput("input.def", data, size);
    cfg_ReadDefFile(path.c_str(), Touch, 0);
    cfg_ReadDefFile(path.c_str(), Touch, DEFKEY_ITEMS);
    cfg_ReadDefFileDisk(path.c_str(), Touch);
    return 0;
}
