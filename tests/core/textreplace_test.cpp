// The three-argument template: $A, $B and $C replaced, anything else kept.
#include "core/textreplace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs text_ReplaceABC over a table of templates and then over an oversized text, comparing each
// returned string. A null argument counts as empty text, and a null template gives an empty
// string.
TEST(TextReplace, MarkersAreReplacedAndOtherDollarsKept)
{
    const struct
    {
        const char* tmpl;
        const char* a;
        const char* b;
        const char* c;
        const char* expected;
    } cases[] = {
        { "$A$B$C", "one", "two", "three", "onetwothree" },
        { "$D and $A", "x", "y", "z", "$D and x" },
        { "$a $$ $1 end$", "x", "y", "z", "$a $$ $1 end$" },
        { "[$A][$B][$C]", nullptr, "b", nullptr, "[][b][]" },
        { "$C killed $A with $B", "Kim", "a knife", "Lee", "Lee killed Kim with a knife" },
        { "", "x", "y", "z", "" },
        { "$A", "$B", "no", "no", "$B" }, // inserted texts are not expanded again
    };
    for (const auto& c : cases)
        EXPECT_STREQ(text_ReplaceABC(c.tmpl, c.a, c.b, c.c), c.expected) << c.tmpl;
    EXPECT_STREQ(text_ReplaceABC(nullptr, "x", "y", "z"), "");
}

TEST(TextReplace, ResultIsCutAtTheBuffer)
{
    // The 5000 characters for $A already pass the limit, so the result stops at 4095 and nothing
    // of "tail" for $B gets in.
    std::string big(5000, 'q');
    std::string out = text_ReplaceABC("$A$B", big.c_str(), "tail", nullptr);
    EXPECT_EQ(out, std::string(4095, 'q'));
}

} // namespace
