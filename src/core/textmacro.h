// Text macros: "$" and a capital letter stand for the caller's texts.
#pragma once
#include <cstdint>

// The template with each "$A", "$B" ... replaced by texts[0], texts[1] ...
// for letters whose index is below count. "$" and any other character (a
// letter past the count, a lower-case letter, a digit, "$") are dropped
// together; a "$" at the very end is dropped. Inserted texts are not expanded
// again. At most 4095 characters, in a static buffer valid until the next call.
const char* text_ExpandMacros(const char* tmpl, const char* const* texts, int32_t count);
