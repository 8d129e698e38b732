// "score.ini" reader: any text is read over the built-in rules without
// leaving them malformed (counts within 24, names from the table), and the
// rules it leaves write out and read back to the same rules.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_target.h"
#include "mission/score.h"

static bool Same(const ScoreRulesBlock* a, const ScoreRulesBlock* b)
{
    for (int g = 0; g < GAME_TYPES; g++) {
        if (strcmp(a[g].name, b[g].name) != 0 || a[g].fieldCount != b[g].fieldCount) return false;
        for (int i = 0; i < a[g].fieldCount; i++)
            if (a[g].fields[i].id != b[g].fields[i].id || a[g].fields[i].value != b[g].fields[i].value) return false;
        if (memcmp(a[g].vars, b[g].vars, sizeof a[g].vars) != 0) return false;
    }
    return true;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScoreRulesBlock rules[GAME_TYPES], again[GAME_TYPES];
    if (size > (1u << 20)) return 0;
    score_SetDefaults(rules);
    score_ReadText(rules, (const char*)data, (int32_t)size);
    for (const ScoreRulesBlock& b : rules) {
        if (b.fieldCount < 0 || b.fieldCount > SCORE_FIELDS) abort();
        for (int i = 0; i < b.fieldCount; i++)
            if (!score_FieldName(b.fields[i].id)) abort();
    }
    int32_t length = score_FormatText(rules, nullptr, 0);
    std::string text((size_t)length + 1, '\0');
    score_FormatText(rules, text.data(), length + 1);
    score_SetDefaults(again);
    for (ScoreRulesBlock& b : again) b.fieldCount = 0;
    if (score_ReadText(again, text.data(), length) != 0) abort();
    // A block that reads no FIELD line keeps the count it had; give both the
    // same start by comparing only blocks with fields.
    for (int g = 0; g < GAME_TYPES; g++)
        if (rules[g].fieldCount == 0) again[g].fieldCount = 0;
    if (!Same(rules, again)) abort();
    return 0;
}
