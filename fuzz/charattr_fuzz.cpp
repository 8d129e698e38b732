// "charattr.def": any file is read into rows 1..10 in order, up to the first
// missing section (labels are upper case), with nothing past them; what the
// writer makes of a table it read reads back as the same rows.
#include <cstdlib>
#include <cstring>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "soldiers/charattr.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CharAttr rows[CHARATTR_ROWS], back[CHARATTR_ROWS];
    std::string path = fuzz_WriteInput("charattr.def", data, size);
    if (!charattr_ReadFile(path.c_str(), rows)) return 0;
    bool ended = false;
    for (int32_t n = 1; n <= CHARATTR_ROWS; n++) {
        const CharAttr* r = charattr_RowIn(rows, n);
        if (!r) {
            ended = true;
            continue;
        }
        if (ended || n > CHARATTR_LOADED || r->number != n || (r->attributes & ~0x3Fu)) abort();
    }
    static char text[1 << 16];
    int32_t length = charattr_WriteText(rows, text, sizeof text);
    if (length < 0) abort(); // every table the reader makes can be written
    if (length == 0) return 0; // no rows: an empty file, which no reader opens
    path = fuzz_WriteInput("charattr.def", (const uint8_t*)text, (size_t)length);
    if (!charattr_ReadFile(path.c_str(), back)) abort();
    for (int32_t n = 1; n <= CHARATTR_ROWS; n++) {
        uint8_t a[CHARATTR_ROW_BYTES], b[CHARATTR_ROW_BYTES];
        charattr_PackRow(&rows[n - 1], a);
        charattr_PackRow(&back[n - 1], b);
        if (memcmp(a, b, sizeof a) != 0) abort();
    }
    return 0;
}
