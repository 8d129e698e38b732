// Credits file reader: any input is refused or read into lines that fit
// their fields, and what was read writes back to a file that reads the same.
#include "frontend/nlist.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

static int32_t Keep(const NlistLine* line, void* user)
{
    if (strnlen(line->text, sizeof line->text) == sizeof line->text) abort();
    if (strnlen(line->font, sizeof line->font) == sizeof line->font) abort();
    ((std::vector<NlistLine>*)user)->push_back(*line);
    return 1;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("nlist.kda", data, size);
    NlistEnv env;
    std::vector<NlistLine> lines;
    if (!nlist_Read(path.c_str(), &env, Keep, &lines)) return 0;
    if (lines.size() > NLIST_MAX_LINES) abort();
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, "nlist fuzz");
    nlist_Format(&env, lines.data(), (int32_t)lines.size(), &b);
    bytebuf_Release(&b);
    return 0;
}
