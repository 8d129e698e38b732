// Score rules ("score.ini") and the scoring of multiplayer events: per game
// type the statistics fields the score pages show and 29 scoring variables,
// built in and then read from, or written to, "score.ini".
#pragma once
#include <cstdint>

enum
{
    GAME_TYPES = 9, // DM TDM COOP TKOTH KOTH SD AD CTF FB; type 9 has no rules
    SCORE_FIELDS = 24,
    SCORE_FIELD_IDS = 31,
    SCORE_VARS = 29,
    SCORE_VERSION = 20,
    SCORE_TEAMS = 2,
};

enum ScoreVar
{
    SV_CAPTUREDFLAG,
    SV_SAVEDFLAG,
    SV_DESTROYEDTARGET,
    SV_DIED,
    SV_SUICIDE,
    SV_FRATRICIDE,
    SV_ENEMYKILL,
    SV_INTHEZONEBONUS,
    SV_ZONEQUANTUM,
    SV_SHOTFIRED,
    SV_MEDICSAVE,
    SV_REVIVE,
    SV_PSPATTEMPT,
    SV_PSPTAKEOVER,
    SV_FLAGCARRIERKILLBONUS,
    SV_DOUBLEKILLBONUS,
    SV_HEADSHOTKILLBONUS,
    SV_KNIFEKILLBONUS,
    SV_THEMINZONEKILLBONUS,
    SV_MEINZONEKILLBONUS,
    SV_THEMINMYZONEKILLBONUS,
    SV_MEINMYZONEKILLBONUS,
    SV_THEMINTHEIRZONEKILLBONUS,
    SV_MEINTHEIRZONEKILLBONUS,
    SV_SNIPERSKILLKILLBONUSMIN,
    SV_SNIPERSKILLKILLBONUSMAX,
    SV_SNIPERSKILLKILLDISTANCEMIN,
    SV_SNIPERSKILLKILLDISTANCEMAX,
    SV_SNIPERENEMYKILLBONUS,
};

struct ScoreFieldEntry
{
    int32_t id;
    uint8_t value; // kept and passed on; nothing reads it further
};

struct ScoreRulesBlock
{
    int32_t reserved;
    char name[16];
    int32_t fieldCount; // 0..24
    ScoreFieldEntry fields[SCORE_FIELDS];
    int32_t vars[SCORE_VARS];
};

// The nine blocks in game-type order; null before score_ReloadRules.
extern ScoreRulesBlock* ScoreRules;

struct ScoreStats
{
    int32_t suicides, friendlyKills, enemyKills, deaths, zoneQuanta, reserved, zoneSeconds;
    int32_t flagsCaptured, flagsSaved, targetsDestroyed, shotsFired, medicSaves, revives;
    int32_t pspAttempts, pspTakeovers, flagCarrierKills, doubleKills, headshotKills, knifeKills;
    int32_t sniperSkillKills, themInZoneKills, meInZoneKills, themInMyZoneKills, meInMyZoneKills;
    int32_t themInTheirZoneKills, meInTheirZoneKills, experiencePoints, itemPoints, sniperEnemyKills;
    uint8_t reserved2[32];
    int32_t changed;
};

const char* score_FieldName(int32_t id); // "NUMSUICIDES"; null outside 1..30
const char* score_VarName(int32_t index); // null outside 0..28

// Program start: frees the rules and builds them anew (defaults, then
// "score.ini" read over them or written when missing). 0, or -1.
int score_ReloadRules();
// Start-up's name for it.
int score_LoadRules();
void score_FreeRules();
// Fills rules (nine blocks) with the defaults and reads or writes path.
void score_BuildDefaults(ScoreRulesBlock* rules, const char* path);
void score_SetDefaults(ScoreRulesBlock* rules);
// Reads path over rules; a file of another version is replaced by the
// rules' text. 0, or -1 when it cannot be read.
int score_ReadFile(ScoreRulesBlock* rules, const char* path);
// Reads rules text from memory (the same rules as the file; no writing):
// 0, or 1 when its version is not the current one.
int score_ReadText(ScoreRulesBlock* rules, const char* text, int32_t length);
// The file's text; written through a temporary file and a rename. 0 or -1.
int score_WriteFile(const ScoreRulesBlock* rules, const char* path);
// The text into out (cap bytes, always terminated); its full length.
int32_t score_FormatText(const ScoreRulesBlock* rules, char* out, int32_t cap);

// What scoring reads of an actor or the other object of an event.
struct ScoreSubject
{
    ScoreStats* player; // the player slot's statistics when it is a player body
    int32_t side; // 1 or 2: the team record in team game types
    int32_t itemId; // 4091, 4093, 4095 are the flags
    int32_t hasItemType;
    int32_t itemScore; // its item type's score value
    int32_t carriedItemId; // the flag item it carries, 0 none
    uint8_t doubleKill, headshot, knife, sniper; // how it was killed
    int32_t character; // 7 = sniper
    uint8_t zone; // bit 0 in a zone; bit n inside side n's zone
    int32_t x, y, z; // 16.16
    // The player's number when it is a player's body (-1 none): a sniper
    // bonus is told to the killer's own client.
    int32_t playerNumber;
};
// Team records by side (side 1 is record 0); the two flag items 4091 and
// 4093 name records 0 and 1.
extern ScoreStats ScoreTeamStats[SCORE_TEAMS];

int score_OnEvent(int32_t gameType, const ScoreSubject* actor, int32_t event, const ScoreSubject* other);
int32_t score_GetVariable(int32_t index);
int32_t score_GetRankValue(const ScoreStats* stats, int32_t gameType, int32_t value);
void score_LoadFieldList();
int32_t score_FieldValue(int32_t fieldId, const ScoreStats* stats, int32_t quantum);
void stats_Clear(ScoreStats* stats);
int stats_Add(ScoreStats* stats, int32_t event, int32_t value);

// On the host outside multiplayer, counts an objective and adds its points to
// the mission score. Least form until single-player scoring is built: the
// points are summed as given and the call is logged.
void score_AddObjectivePoints(int32_t objective, int32_t points);
extern int32_t MissionScorePoints;
