/*
 * Fills a static buffer from the template in one pass, using the marker's letter as an index into
 * the three texts.
 */
#include "core/textreplace.h"

#include <cstring>

#include "core/str.h"

enum { REPLACE_RESULT_SIZE = 4096 };

const char* text_ReplaceABC(const char* tmpl, const char* a, const char* b, const char* c)
{
    static char result[REPLACE_RESULT_SIZE];
    // Neither the template nor an argument may be an earlier result of this function, because the
    // buffer is cleared before they are read.
    result[0] = 0;
    if (!tmpl) return result;
    const char* texts[3] = { a, b, c };
    size_t len = 0;
    for (const char* p = tmpl; *p && len + 1 < sizeof result;) {
        if (p[0] == '$' && p[1] >= 'A' && p[1] <= 'C') {
            const char* text = texts[p[1] - 'A'];
            p += 2;
            if (text) {
                result[len] = 0;
                str_Append(result, sizeof result, text); // cut at the buffer's end
                len = strnlen(result, sizeof result);
            }
            continue;
        }
        result[len++] = *p++;
    }
    result[len] = 0;
    return result;
}
