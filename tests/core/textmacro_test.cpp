/*
 * Checks the expansion of $A, $B and so on, where the letter picks a text from the array passed
 * in. The tests cover unknown and unfinished macros, null arguments, inserted texts that contain
 * macros themselves, and the length limit.
 */
#include "core/textmacro.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextMacros, Table)
{
    const char* two[] = {"<cFC8932>", "<cE0E0E0>\t"};
    struct {
        const char* tmpl;
        const char* result;
    } cases[] = {
        {"$AKills$B12", "<cFC8932>Kills<cE0E0E0>\t12"},
        {"no macros here", "no macros here"},
        {"drop $Cthis", "drop this"},  // C is past the count: "$C" goes
        {"$a lower", " lower"},
        {"cost $$5", "cost 5"},  // "$$" goes, the 5 stays
        {"$9x", "x"},
        {"end$", "end"},
        {"", ""},
        {"$A$A", "<cFC8932><cFC8932>"},
    };
    // The count is 2, so only $A and $B have texts; for other characters the $ and the one after
    // it are dropped.
    for (auto& c : cases)
        EXPECT_STREQ(text_ExpandMacros(c.tmpl, two, 2), c.result) << c.tmpl;
    EXPECT_STREQ(text_ExpandMacros(nullptr, two, 2), "");
    EXPECT_STREQ(text_ExpandMacros("$A", nullptr, 0), "");
    EXPECT_STREQ(text_ExpandMacros("$A", two, -1), "");
}

TEST(TextMacros, InsertedTextsAreNotExpandedAgain)
{
    const char* texts[] = {"$B", "bee", nullptr};
    // $C picks the null entry, which inserts nothing.
    EXPECT_STREQ(text_ExpandMacros("[$A][$C]", texts, 3), "[$B][]");
}

TEST(TextMacros, ResultIsCutAt4095Characters)
{
    std::string big(3000, 'x');
    const char* texts[] = {big.c_str()};
    const char* r = text_ExpandMacros("$A$A$A", texts, 1);
    // The full expansion would be 3 * 3000 = 9000 characters, so the cut falls inside the second
    // insertion.
    EXPECT_EQ(std::string(r).size(), 4095u);
    std::string longTemplate(5000, 'y');
    EXPECT_EQ(std::string(text_ExpandMacros(longTemplate.c_str(), texts, 1)).size(), 4095u);
}

}  // namespace
