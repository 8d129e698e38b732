/*
 * Expands a template in one pass into a static buffer, measuring the buffer again after each
 * inserted text so that the write position stays right when an insertion is cut.
 */
#include "core/textmacro.h"

#include <cstring>

#include "core/str.h"

enum { MACRO_RESULT_SIZE = 4096 };

const char* text_ExpandMacros(const char* tmpl, const char* const* texts, int32_t count)
{
    static char result[MACRO_RESULT_SIZE];
    result[0] = 0;
    if (!tmpl)
        return result;
    size_t len = 0;
    for (const char* p = tmpl; *p && len + 1 < sizeof result;) {
        if (*p != '$') {
            result[len++] = *p++;
            continue;
        }
        char letter = p[1];
        if (!letter)
            break;  // a "$" at the very end
        p += 2;
        int index = letter - 'A';
        if (letter >= 'A' && letter <= 'Z' && index < count && texts) {
            // str_Append finds the end by the NUL, which the single-character copy above does not
            // write.
            result[len] = 0;
            str_Append(result, sizeof result, texts[index]);  // cut at the buffer's end
            len = strnlen(result, sizeof result);
        }
    }
    result[len] = 0;
    return result;
}
