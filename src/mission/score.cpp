/*
 * Turns game events into counters and experience points, kept for a player and for a team, at
 * rates that differ by game type. The rates start from built-in tables and are overlaid by the
 * text of score.ini, which is written out when it is missing or of another version.
 * score_ReloadRules must have succeeded before score_OnEvent, which otherwise refuses the event.
 * Events pass through a switch there, kills go on to ScoreKill, and both end in stats_Add, where
 * the counters are raised. score_FieldValue reads them back by field id, a numbering that differs
 * from stats_Add's event numbers.
 */
#include "mission/score.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/str.h"
#include "core/svclog.h"
#include "mp/hostgame.h"
#include "mp/rules.h"
#include "mp/sptally.h"
#include "core/netgame.h"
#include "platform/files/files.h"

// Owned by score_ReloadRules and score_FreeRules. It is null after a failed allocation, so its
// readers test it first.
ScoreRulesBlock* ScoreRules;
// Reloading the rules leaves these records as they are; stats_Clear empties one record at a time.
ScoreStats ScoreTeamStats[SCORE_TEAMS];
int32_t MissionScorePoints;

// The position is the field id, used both to write score.ini and to recognise its FIELD lines. The
// order must agree with the cases of score_FieldValue, not with the event numbers of stats_Add.
static const char* const kFieldNames[SCORE_FIELD_IDS] = { "NONE", "NUMSUICIDES", "NUMFRIENDLYKILLS",
    "NUMENEMYKILLS", "NUMDEATHS", "NUMSECONDSINZONE", "NUMFLAGSCAPTURED", "NUMFLAGSSAVED", "NUMTARGETSDESTROYED",
    "NUMSHOTSFIRED", "NUMMEDICSAVES", "NUMREVIVES", "NUMPSPATTEMPTS", "NUMPSPTAKEOVERS", "NUMFLAGCARRIERKILLS",
    "NUMDOUBLEKILLS", "NUMHEADSHOTKILLS", "NUMKNIFEKILLS", "NUMTHEMINZONEKILLS", "EXPERIENCEPOINTS", "ITEMPOINTS",
    "NUMSHOTSPERKILL", "NUMMEINZONEKILLS", "NUMTHEMINMYZONEKILLS", "NUMMEINMYZONEKILLS", "NUMTHEMINTHEIRZONEKILLS",
    "NUMMEINTHEIRZONEKILLS", "NUMSNIPERSKILLKILLS", "NUMTHEMINFLAGZONEKILLS", "NUMMEINFLAGZONEKILLS",
    "NUMSNIPERENEMYKILLS" };

// Kept in the order of ScoreVar, because the position of a matched name is used directly as the
// index into vars.
static const char* const kVarNames[SCORE_VARS] = { "CAPTUREDFLAG", "SAVEDFLAG", "DESTROYEDTARGET", "DIED",
    "SUICIDE", "FRATRICIDE", "ENEMYKILL", "INTHEZONEBONUS", "ZONEQUANTUM", "SHOTFIRED", "MEDICSAVE", "REVIVE",
    "PSPATTEMPT", "PSPTAKEOVER", "FLAGCARRIERKILLBONUS", "DOUBLEKILLBONUS", "HEADSHOTKILLBONUS", "KNIFEKILLBONUS",
    "THEMINZONEKILLBONUS", "MEINZONEKILLBONUS", "THEMINMYZONEKILLBONUS", "MEINMYZONEKILLBONUS",
    "THEMINTHEIRZONEKILLBONUS", "MEINTHEIRZONEKILLBONUS", "SNIPERSKILLKILLBONUSMIN", "SNIPERSKILLKILLBONUSMAX",
    "SNIPERSKILLKILLDISTANCEMIN", "SNIPERSKILLKILLDISTANCEMAX", "SNIPERENEMYKILLBONUS" };

// Indexed by game type number. These become the block names against which GAMETYPE lines are
// matched.
static const char* const kTypeNames[GAME_TYPES] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB" };

const char* score_FieldName(int32_t id)
{
    // Id 0 is refused although the table names it, since 0 marks the end of a default field list.
    return id >= 1 && id < SCORE_FIELD_IDS ? kFieldNames[id] : nullptr;
}

const char* score_VarName(int32_t index)
{
    return index >= 0 && index < SCORE_VARS ? kVarNames[index] : nullptr;
}

// ---- defaults ----

// Default fields per game type: field id and value, ended by 0.
static const uint8_t kDefaultFields[GAME_TYPES][SCORE_FIELDS * 2 + 2] = {
    { 19, 1, 3, 1, 4, 1, 1, 0, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 3, 1, 2, 0, 4, 1, 1, 0, 10, 1, 11, 0, 12, 0, 13, 1, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 3, 1, 4, 1, 21, 1 },
    { 19, 1, 5, 1, 22, 1, 18, 1, 3, 1, 2, 0, 4, 1, 1, 0, 10, 1, 11, 0, 12, 0, 13, 1, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 5, 1, 22, 1, 18, 1, 3, 1, 4, 1, 1, 0, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 8, 1, 3, 1, 2, 0, 4, 1, 23, 1, 1, 0, 10, 1, 11, 0, 12, 0, 13, 1, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 8, 1, 3, 1, 2, 0, 23, 1, 4, 1, 1, 0, 10, 1, 11, 0, 12, 0, 13, 1, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 6, 1, 7, 1, 14, 1, 3, 1, 2, 0, 4, 1, 1, 0, 10, 1, 11, 0, 12, 0, 13, 0, 16, 0, 17, 0, 27, 0, 21, 1 },
    { 19, 1, 6, 1, 14, 1, 29, 1, 28, 1, 3, 1, 2, 0, 4, 1, 1, 0, 10, 1, 11, 0, 12, 0, 13, 0, 16, 0, 17, 0, 27, 0,
        21, 1 },
};

// Default variables: one row per variable, one column per game type.
static const int32_t kDefaultVars[SCORE_VARS][GAME_TYPES] = {
    { 0, 0, 0, 0, 0, 0, 0, 40, 40 },
    { 0, 0, 0, 0, 0, 0, 0, 20, 0 },
    { 0, 0, 0, 0, 0, 50, 50, 0, 0 },
    { -2, -2, -2, -2, -2, -2, -2, -2, -2 },
    { -2, -2, -2, -2, -2, -2, -2, -2, -2 },
    { 0, -20, -20, -20, 0, -20, -20, -20, -20 },
    { 5, 5, 5, 0, 0, 5, 5, 5, 5 },
    { 0, 0, 0, 3, 3, 0, 0, 0, 0 },
    { 5, 5, 5, 5, 5, 5, 5, 5, 5 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 10, 0, 10, 0, 10, 10, 10, 10 },
    { 0, 10, 0, 10, 0, 10, 10, 10, 10 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 15, 15, 15, 0, 15, 15, 15, 15 },
    { 0, 0, 0, 0, 0, 0, 0, 5, 15 },
    { 10, 10, 10, 10, 10, 10, 10, 10, 10 },
    { 5, 5, 5, 5, 5, 5, 5, 5, 5 },
    { 5, 5, 5, 5, 5, 5, 5, 5, 5 },
    { 0, 0, 0, 5, 5, 0, 0, 0, 10 },
    { 0, 0, 0, 5, 5, 0, 0, 0, 10 },
    { 0, 0, 0, 0, 0, 10, 10, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 5, 5, 5, 5, 5, 5, 5, 5, 5 },
    { 25, 25, 25, 25, 25, 25, 25, 25, 25 },
    { 150, 150, 150, 150, 150, 150, 150, 150, 150 },
    { 5, 5, 5, 5, 5, 5, 5, 5, 5 },
};

// The caller must supply room for all nine blocks. Names have to be set here before any text is
// read, because score_ReadText finds a block by its name.
void score_SetDefaults(ScoreRulesBlock* rules)
{
    memset(rules, 0, sizeof(ScoreRulesBlock) * GAME_TYPES);
    for (int32_t g = 0; g < GAME_TYPES; g++) {
        ScoreRulesBlock* b = &rules[g];
        str_Copy(b->name, sizeof b->name, kTypeNames[g]);
        // The list stops at the first id of 0, or after 24 fields. DM's row holds eight pairs, so
        // its fieldCount ends at 8, starting with field 19 and value 1.
        for (int32_t i = 0; i < SCORE_FIELDS && kDefaultFields[g][i * 2] != 0; i++) {
            b->fields[i].id = kDefaultFields[g][i * 2];
            b->fields[i].value = kDefaultFields[g][i * 2 + 1];
            b->fieldCount = i + 1;
        }
        // The table is stored by variable first and the block by game type, hence the swapped
        // indexes: vars[SV_CAPTUREDFLAG] of CTF, type 7, becomes 40.
        for (int32_t v = 0; v < SCORE_VARS; v++) b->vars[v] = kDefaultVars[v][g];
    }
}

// ---- the file ----

static int32_t Put(char* out, int32_t cap, int32_t at, const char* text)
{
    // The position advances even when nothing more fits, so the result is the length the full text
    // needs. With cap 5, "abcdefg" put at 0 stores "abcd" and a terminator, and returns 7. With
    // cap 0 the buffer is not touched and may be null.
    for (const char* p = text; *p; p++, at++)
        if (at < cap - 1) out[at] = *p;
    if (cap > 0) out[at < cap - 1 ? at : cap - 1] = 0;
    return at;
}

// Output must stay readable by score_ReadText: the VERSION line is required there, and each
// GAMETYPE line must come before the FIELD and VAR lines that belong to it.
int32_t score_FormatText(const ScoreRulesBlock* rules, char* out, int32_t cap)
{
    char line[96];
    int32_t n = 0;
    n = Put(out, cap, n, "//---------------------------------------------------\r\n");
    n = Put(out, cap, n, "// Tarvelink Score INI file\r\n");
    n = Put(out, cap, n, "//---------------------------------------------------\r\n\r\n");
    str_Format(line, sizeof line, "VERSION %d\r\n\r\n", (int)SCORE_VERSION);
    n = Put(out, cap, n, line);
    // This list of the known field names is for a person editing the file; its leading slashes
    // make the reader skip it.
    for (int32_t id = 1; id < SCORE_FIELD_IDS; id++) {
        str_Format(line, sizeof line, "// FIELD \"%s\"\r\n", kFieldNames[id]);
        n = Put(out, cap, n, line);
    }
    n = Put(out, cap, n, "\r\n");
    for (int32_t g = 0; g < GAME_TYPES; g++) {
        const ScoreRulesBlock* b = &rules[g];
        str_Format(line, sizeof line, "\r\n\r\nGAMETYPE \"%s\"\r\n\r\n", b->name);
        n = Put(out, cap, n, line);
        for (int32_t i = 0; i < b->fieldCount && i < SCORE_FIELDS; i++) {
            const char* name = score_FieldName(b->fields[i].id);
            // An id without a name is written as NONE, which the reader does not accept as a
            // field, so such an entry is dropped on the next read.
            str_Format(line, sizeof line, "FIELD \"%s\" %d\r\n", name ? name : "NONE", (int)b->fields[i].value);
            n = Put(out, cap, n, line);
        }
        n = Put(out, cap, n, "\r\n");
        for (int32_t v = 0; v < SCORE_VARS; v++) {
            str_Format(line, sizeof line, "VAR \"%s\" %d\r\n", kVarNames[v], (int)b->vars[v]);
            n = Put(out, cap, n, line);
        }
    }
    return n;
}

int score_WriteFile(const ScoreRulesBlock* rules, const char* path)
{
    // The first pass only measures; the second fills a buffer one byte larger for the terminator,
    // which is not written to the file.
    int32_t length = score_FormatText(rules, nullptr, 0);
    char* text = (char*)malloc((size_t)length + 1);
    if (!text) return -1;
    score_FormatText(rules, text, length + 1);
    // A failed write never leaves the player with half a file.
    const int result = plat_WriteFileReplacing(path, text, (size_t)length) == 0 ? 0 : -1;
    free(text);
    return result;
}

// Splits a line into at most 4 words at white space; double quotes group.
static int32_t SplitWords(const char* line, int32_t length, char words[4][64])
{
    // Quotes are removed and may enclose spaces. VAR "DIED" -2 gives the three words VAR, DIED and
    // -2. A word keeps its first 63 characters and the rest is skipped, and text after the fourth
    // word is ignored.
    int32_t count = 0, i = 0;
    while (i < length && count < 4) {
        while (i < length && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= length) break;
        int32_t n = 0;
        bool quoted = false;
        while (i < length && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (n < 63)
                words[count][n++] = line[i];
            i++;
        }
        words[count][n] = 0;
        count++;
    }
    return count;
}

// A whole decimal integer within 32 bits; false for anything else.
static bool ParseInt(const char* s, int32_t* out)
{
    const char* p = s;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!*p) return false;
    int64_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // The limit is one above INT32_MAX so that -2147483648 can still be read; the positive
        // form is refused after the sign is applied. Stopping here also keeps the 64-bit value
        // from overflowing on a long row of digits.
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    *out = (int32_t)v;
    return true;
}

// Calls f with a pointer into the text and a length; the line is not terminated. CR, LF and NUL
// each end a line, so CR LF produces an extra empty line, which is dropped.
template <typename F> static void ForEachLine(const char* text, int32_t length, F f)
{
    int32_t start = 0;
    while (start < length) {
        int32_t end = start;
        while (end < length && text[end] != '\n' && text[end] != '\r' && text[end] != 0) end++;
        int32_t n = end - start;
        // A slash as the first or the second character makes the whole line a comment.
        if (n > 0 && !(text[start] == '/' || (n > 1 && text[start + 1] == '/'))) f(text + start, n);
        start = end + 1;
    }
}

// Reads in two passes, so that text of the wrong version is refused before any rule has changed.
// What the text does not mention keeps the value already in rules, which is why the defaults are
// set first.
int score_ReadText(ScoreRulesBlock* rules, const char* text, int32_t length)
{
    int32_t version = -1;
    bool haveVersion = false;
    ForEachLine(text, length, [&](const char* line, int32_t n) {
        char w[4][64];
        int32_t v;
        if (SplitWords(line, n, w) >= 2 && str_ICmp(w[0], "VERSION") == 0) {
            haveVersion = true;
            // The last VERSION line counts, and an unreadable number becomes -1, which matches no
            // version.
            version = ParseInt(w[1], &v) ? v : -1;
        }
    });
    if (!haveVersion || version != SCORE_VERSION) return 1;
    ScoreRulesBlock* block = nullptr;
    bool fresh = false;
    ForEachLine(text, length, [&](const char* line, int32_t n) {
        char w[4][64];
        int32_t count = SplitWords(line, n, w);
        int32_t value;
        if (count >= 2 && str_ICmp(w[0], "GAMETYPE") == 0) {
            // An unknown game type leaves block null, so the lines under it are skipped instead of
            // changing the previous type.
            block = nullptr;
            for (int32_t g = 0; g < GAME_TYPES; g++)
                if (str_ICmp(rules[g].name, w[1]) == 0) block = &rules[g];
            fresh = true;
        } else if (count >= 3 && block && str_ICmp(w[0], "FIELD") == 0 && ParseInt(w[2], &value)) {
            for (int32_t id = 1; id < SCORE_FIELD_IDS; id++)
                if (str_ICmp(w[1], kFieldNames[id]) == 0) {
                    // The first recognised field after a GAMETYPE line empties the list, so the
                    // file replaces the default fields rather than adding to them. A type without
                    // any recognised field keeps its defaults.
                    if (fresh) block->fieldCount = 0;
                    fresh = false;
                    // Fields beyond the 24th are dropped. The value is cut to a byte, so 256 is
                    // stored as 0.
                    if (block->fieldCount < SCORE_FIELDS)
                        block->fields[block->fieldCount++] = ScoreFieldEntry { id, (uint8_t)value };
                    break;
                }
        } else if (count >= 3 && block && str_ICmp(w[0], "VAR") == 0 && ParseInt(w[2], &value)) {
            for (int32_t v = 0; v < SCORE_VARS; v++)
                if (str_ICmp(w[1], kVarNames[v]) == 0) block->vars[v] = value;
        }
    });
    return 0;
}

enum
{
    SCORE_FILE_MAX = 1 << 20 // far above any rules text; a larger file is not read
};

// Returns 0 also when the version was wrong and the file had to be rewritten, whether or not that
// write succeeded.
int score_ReadFile(ScoreRulesBlock* rules, const char* path)
{
    FILE* f = plat_FOpen(path, "rb");
    if (!f) return -1;
    int64_t size = plat_StreamSize(f);
    // A negative size means the length could not be found. The upper limit also keeps the later
    // conversion to 32 bits exact.
    if (size < 0 || size > SCORE_FILE_MAX) {
        fclose(f);
        return -1;
    }
    char* text = (char*)malloc((size_t)size + 1);
    if (!text) {
        fclose(f);
        return -1;
    }
    size_t got = fread(text, 1, (size_t)size, f);
    fclose(f);
    // A short read is refused as a whole, so rules never takes values from part of a file.
    if (got != (size_t)size) {
        free(text);
        return -1;
    }
    text[size] = 0;
    // On a version mismatch rules is still unchanged, so the defaults set by score_BuildDefaults
    // are what gets written. An empty file has no VERSION line and is replaced in the same way.
    if (score_ReadText(rules, text, (int32_t)size) != 0) score_WriteFile(rules, path);
    free(text);
    return 0;
}

// The file is opened once just to see whether it is there. If it opens but then cannot be read,
// the defaults stand and the file is left alone.
void score_BuildDefaults(ScoreRulesBlock* rules, const char* path)
{
    score_SetDefaults(rules);
    FILE* f = plat_FOpen(path, "rb");
    if (f) {
        fclose(f);
        score_ReadFile(rules, path);
    } else {
        score_WriteFile(rules, path);
    }
}

int score_ReloadRules()
{
    // Frees first, which also sets the pointer to null. If the allocation then fails, there are no
    // rules: events are refused, variables read as 0 and the field list is empty.
    score_FreeRules();
    ScoreRules = (ScoreRulesBlock*)calloc(GAME_TYPES, sizeof(ScoreRulesBlock));
    if (!ScoreRules) return -1;
    score_BuildDefaults(ScoreRules, "score.ini");
    return 0;
}

int score_LoadRules()
{
    return score_ReloadRules();
}

// Clearing the pointer makes a second call harmless and lets readers see that the rules are gone.
void score_FreeRules()
{
    free(ScoreRules);
    ScoreRules = nullptr;
}

// ---- statistics ----

void stats_Clear(ScoreStats* stats)
{
    memset(stats, 0, sizeof *stats);
}

// Adds one to the counter of the event. The value matters only for 5, where it is added to the
// seconds, and for 25 and 26, where it is the points. The changed flag is raised when something
// changed and is not lowered here.
int stats_Add(ScoreStats* s, int32_t event, int32_t value)
{
    // Indexed by event number. The null entries are 0, which the range check refuses, and 25 and
    // 26, which are handled before the table is used.
    int32_t* counters[] = { nullptr, &s->suicides, &s->friendlyKills, &s->enemyKills, &s->deaths, &s->zoneQuanta,
        &s->flagsCaptured, &s->flagsSaved, &s->targetsDestroyed, &s->shotsFired, &s->medicSaves, &s->revives,
        &s->pspAttempts, &s->pspTakeovers, &s->flagCarrierKills, &s->doubleKills, &s->headshotKills,
        &s->knifeKills, &s->sniperSkillKills, &s->themInZoneKills, &s->meInZoneKills, &s->themInMyZoneKills,
        &s->meInMyZoneKills, &s->themInTheirZoneKills, &s->meInTheirZoneKills, nullptr, nullptr,
        &s->sniperEnemyKills };
    if (event < 1 || event > 27) return -1;
    if (event == 25) {
        if (value == 0) return 0;
        s->experiencePoints += value;
    } else if (event == 26) {
        // Item points never end below zero: 3 points and a value of -5 give 0. If the total stays
        // the same, the record is not marked as changed.
        int32_t points = s->itemPoints + value;
        if (points < 0) points = 0;
        if (points == s->itemPoints) return 0;
        s->itemPoints = points;
    } else {
        (*counters[event])++;
        if (event == 5) s->zoneSeconds += value;
    }
    s->changed = 1;
    return 0;
}

// Ids and event numbers agree only from 1 to 17. Sniper skill kills, for instance, are event 18
// but field 27.
int32_t score_FieldValue(int32_t id, const ScoreStats* s, int32_t quantum)
{
    switch (id) {
    case 1: return s->suicides;
    case 2: return s->friendlyKills;
    case 3: return s->enemyKills;
    case 4: return s->deaths;
    // Computed from the number of quanta, not from zoneSeconds: 12 quanta of 5 give 60.
    case 5: return s->zoneQuanta * quantum;
    case 6: return s->flagsCaptured;
    case 7: return s->flagsSaved;
    case 8: return s->targetsDestroyed;
    case 9: return s->shotsFired;
    case 10: return s->medicSaves;
    case 11: return s->revives;
    case 12: return s->pspAttempts;
    case 13: return s->pspTakeovers;
    case 14: return s->flagCarrierKills;
    case 15: return s->doubleKills;
    case 16: return s->headshotKills;
    case 17: return s->knifeKills;
    case 18:
    case 28: return s->themInZoneKills;
    case 19: return s->experiencePoints;
    case 20: return s->itemPoints;
    // Whole shots per kill, rounded down: 7 shots and 2 kills give 3. Without a kill the result is
    // -1, which also avoids dividing by zero.
    case 21: return s->enemyKills != 0 ? s->shotsFired / s->enemyKills : -1;
    case 22:
    case 29: return s->meInZoneKills;
    case 23: return s->themInMyZoneKills;
    case 24: return s->meInMyZoneKills;
    case 25: return s->themInTheirZoneKills;
    case 26: return s->meInTheirZoneKills;
    case 27: return s->sniperSkillKills;
    case 30: return s->sniperEnemyKills;
    default: return 0;
    }
}

// Answers for the game type being hosted. A bad index or absent rules also give 0, which a caller
// cannot tell from a variable set to 0.
int32_t score_GetVariable(int32_t index)
{
    int32_t g = HostGame.gameType;
    if (!ScoreRules || index < 0 || index >= SCORE_VARS || g < 0 || g >= GAME_TYPES) return 0;
    return ScoreRules[g].vars[index];
}

// Chooses the figure that ranks a player in each game type. For types 3 and 4 it is the value
// passed in by the caller; type 9 has no rules block but is ranked by flags here.
int32_t score_GetRankValue(const ScoreStats* s, int32_t gameType, int32_t value)
{
    switch (gameType) {
    case 0:
    case 1: return s->enemyKills;
    case 2: return s->experiencePoints;
    case 3:
    case 4: return value;
    case 5:
    case 6: return s->targetsDestroyed;
    case 7:
    case 8:
    case 9: return s->flagsCaptured;
    default: return 0;
    }
}

void score_LoadFieldList()
{
    int32_t g = HostGame.gameType;
    // Cleared first, so an early return leaves an empty list instead of the fields of an earlier
    // game type.
    ServerFieldCount = 0;
    if (!ScoreRules || g < 0 || g >= GAME_TYPES) return;
    const ScoreRulesBlock* b = &ScoreRules[g];
    for (int32_t i = 0; i < b->fieldCount && i < HOST_FIELDS; i++) ServerFields[i] = ServerField { b->fields[i].id, b->fields[i].value };
    // The count is limited exactly as the copying loop is, so it never covers entries that were
    // not filled.
    ServerFieldCount = b->fieldCount < HOST_FIELDS ? b->fieldCount : HOST_FIELDS;
}

// ---- events ----

static ScoreStats* TeamOf(int32_t gameType, const ScoreSubject* s)
{
    // DM and KOTH have no team record. ScoreKill relies on this null to treat victims there as
    // enemies, whatever their side.
    if (gameType == 0 || gameType == 4) return nullptr;
    return s->side >= 1 && s->side <= SCORE_TEAMS ? &ScoreTeamStats[s->side - 1] : nullptr;
}

// Counts the event and then pays its points as experience, to each record given. Either may be
// null, which lets a caller score only the player or only the team.
static void Score(ScoreStats* player, ScoreStats* team, int32_t event, int32_t points)
{
    for (ScoreStats* s : { player, team })
        if (s) {
            stats_Add(s, event, 0);
            stats_Add(s, 25, points);
        }
}

static bool IsFlag(int32_t item)
{
    return item == 4091 || item == 4093 || item == 4095;
}

static int64_t Isqrt(uint64_t v)
{
    // The square root in floating point can be slightly off for large values, so the loops below
    // move it to the exact whole root.
    uint64_t r = (uint64_t)std::sqrt((double)v);
    while (r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return (int64_t)r;
}

// The sniper bonus for a kill at d whole units, the bounds ordered low to high.
static int32_t SniperBonus(const int32_t* vars, int32_t d)
{
    // Both pairs are put in order because score.ini can give them in either order.
    int32_t b0 = vars[SV_SNIPERSKILLKILLBONUSMIN], b1 = vars[SV_SNIPERSKILLKILLBONUSMAX];
    int32_t d0 = vars[SV_SNIPERSKILLKILLDISTANCEMIN], d1 = vars[SV_SNIPERSKILLKILLDISTANCEMAX];
    if (b0 > b1) std::swap(b0, b1);
    if (d0 > d1) std::swap(d0, d1);
    // These two returns also cover equal distances, so the division below never has a zero
    // divisor.
    if (d <= d0) return b0;
    if (d >= d1) return b1;
    // The added 1 makes a bonus start just past the near distance and, when the bonuses differ,
    // still keeps it within the larger one. With bonuses 0 to 5 over 25 to 150, distance 26 gives
    // 1, 87 gives 62 * 5 / 125 + 1 = 3, and 149 gives 5.
    return (int32_t)(b0 + (int64_t)(d - d0) * (b1 - b0) / (d1 - d0) + 1);
}

// Needs both subjects to have a player record, which score_OnEvent checks. The bonuses add up: by
// default in DM an enemy kill that is a headshot and a double kill brings 5 + 5 + 10 = 20.
static void ScoreKill(int32_t g, const int32_t* vars, const ScoreSubject* actor, const ScoreSubject* victim)
{
    ScoreStats* player = actor->player;
    ScoreStats* team = TeamOf(g, actor);
    ScoreStats* victimTeam = TeamOf(g, victim);
    // A suicide is recognised by the pointer, so the caller must pass the same object twice. It
    // must come before the team test, which would otherwise count it as a friendly kill.
    if (actor == victim) {
        Score(player, team, 1, vars[SV_SUICIDE]);
        return;
    }
    // Two players on one side share a record, so equal pointers mean a teammate. The return keeps
    // all kill bonuses away from it.
    if (team && team == victimTeam) {
        Score(player, team, 2, vars[SV_FRATRICIDE]);
        return;
    }
    Score(player, team, 3, vars[SV_ENEMYKILL]);
    if (IsFlag(victim->carriedItemId)) Score(player, team, 14, vars[SV_FLAGCARRIERKILLBONUS]);
    if (victim->doubleKill) Score(player, team, 15, vars[SV_DOUBLEKILLBONUS]);
    if (victim->headshot) Score(player, team, 16, vars[SV_HEADSHOTKILLBONUS]);
    if (victim->knife) Score(player, team, 17, vars[SV_KNIFEKILLBONUS]);
    // This tells how the victim was killed; whether the victim was a sniper is the separate
    // character test further down.
    if (victim->sniper) {
        // Widened before subtracting, since the difference of two 32-bit coordinates may not fit
        // in 32 bits.
        int64_t dx = (int64_t)actor->x - victim->x, dy = (int64_t)actor->y - victim->y,
                dz = (int64_t)actor->z - victim->z;
        // The root of squared 16.16 values is again 16.16, so the shift leaves whole units:
        // differences of 3 and 4 units give 5.
        int32_t d = (int32_t)(Isqrt((uint64_t)(dx * dx + dy * dy + dz * dz)) >> 16);
        int32_t bonus = SniperBonus(vars, d);
        // Called even for a bonus of 0, so the kill is still counted.
        Score(player, team, 18, bonus);
        // The killer's own client is told of the bonus (notices 46, 47).
        if (bonus > 0 && NetGame && LocalServer && actor->playerNumber >= 0)
            server_SendSniperNotice(actor->playerNumber, bonus);
    }
    if (victim->character == 7) Score(player, team, 27, vars[SV_SNIPERENEMYKILLBONUS]);
    if (victim->zone & 1) Score(player, team, 19, vars[SV_THEMINZONEKILLBONUS]);
    if (actor->zone & 1) Score(player, team, 20, vars[SV_MEINZONEKILLBONUS]);
    // Zones of a side matter only when both players have a team record, so never in DM or KOTH.
    if (team && victimTeam) {
        auto inside = [](const ScoreSubject* s, int32_t side) {
            // Above 1 means that a side's bit is set, not just bit 0. A zone of 5 has bits 0 and
            // 2: inside a zone, and inside that of side 2.
            return s->zone > 1 && side >= 0 && side < 8 && ((s->zone >> side) & 1);
        };
        if (inside(actor, actor->side)) Score(player, team, 22, vars[SV_MEINMYZONEKILLBONUS]);
        if (inside(victim, victim->side)) Score(player, team, 23, vars[SV_THEMINTHEIRZONEKILLBONUS]);
        if (inside(actor, victim->side)) Score(player, team, 24, vars[SV_MEINTHEIRZONEKILLBONUS]);
        if (inside(victim, actor->side)) Score(player, team, 21, vars[SV_THEMINMYZONEKILLBONUS]);
    }
}

// Returns -1 when there are no rules for the type or the event number is not handled, 12 among
// them, and 0 otherwise, even when a missing actor leaves nothing to score.
int score_OnEvent(int32_t g, const ScoreSubject* actor, int32_t event, const ScoreSubject* other)
{
    if (!ScoreRules || g < 0 || g >= GAME_TYPES) return -1;
    // Both tables are indexed by event and used only by the default case, for events 2 to 8. Event
    // 3 in SD raises counter 8 and pays 50 points to player and team.
    static const int32_t kScored[] = { 0, SV_CAPTUREDFLAG, SV_SAVEDFLAG, SV_DESTROYEDTARGET, SV_SHOTFIRED,
        SV_MEDICSAVE, SV_REVIVE, SV_PSPATTEMPT, SV_PSPTAKEOVER };
    static const int32_t kCounted[] = { 0, 6, 7, 8, 9, 10, 11, 12, 13 };
    if (!(event >= 1 && event <= 11) && event != 13) return -1;
    if (!actor) return 0;
    const int32_t* vars = ScoreRules[g].vars;
    ScoreStats* player = actor->player;
    ScoreStats* team = TeamOf(g, actor);
    switch (event) {
    case 1: {
        // Scored apart from the team, because the flag, not the player's side, decides which team
        // record gets the capture.
        Score(player, nullptr, 6, vars[SV_CAPTUREDFLAG]);
        ScoreStats* flagTeam = nullptr;
        if (team && other && IsFlag(other->itemId))
            // Team 2 captures team 1's flag (4091) and team 1 team 2's
            // (4093): the capture counts for the capturing team's record,
            // which the game's end compares with the other team's flags.
            flagTeam = other->itemId == 4095 ? team : &ScoreTeamStats[other->itemId == 4091 ? 1 : 0];
        Score(nullptr, flagTeam, 6, vars[SV_CAPTUREDFLAG]);
        break;
    }
    case 9:
        // Item points go to their own total and bring no experience.
        if (other && other->hasItemType)
            for (ScoreStats* s : { player, team })
                if (s) stats_Add(s, 26, other->itemScore);
        break;
    case 10:
        // Event 11 raises no death counter, so a death is counted only through this event.
        Score(player, team, 4, vars[SV_DIED]);
        break;
    case 11:
        if (other && player && other->player) ScoreKill(g, vars, actor, other);
        break;
    case 13:
        for (ScoreStats* s : { player, team })
            if (s) {
                // Each event is one quantum. By default in TKOTH it adds 5 seconds and 3
                // experience points, to the player and the team alike.
                stats_Add(s, 5, vars[SV_ZONEQUANTUM]);
                stats_Add(s, 25, vars[SV_INTHEZONEBONUS]);
            }
        break;
    default:
        Score(player, team, kCounted[event], vars[kScored[event]]);
        break;
    }
    return 0;
}

// The objective number is only logged; the same points go to the running total here and to the
// server.
void score_AddObjectivePoints(int32_t objective, int32_t points)
{
    svclog_Add("score_AddObjectivePoints %d %d", objective, points);
    MissionScorePoints += points;
    server_AddMissionPoints(points);
}

