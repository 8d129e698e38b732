/*
 * Reads keyed text about a vehicle's AI into AiDef records, caches them by file name, and writes
 * or describes a record as text. Lines reach aiveh_ParseDefLine one at a time and fill the record
 * s_loading points at, so Begin must run before the reader. File units such as degrees, seconds
 * and km/h become scaled integers, and the writer inverts those conversions. The type line must
 * precede the other keys, since it picks the layout of the tail array. After the last line
 * aiveh_BuildPriorityOrder derives the order from the four priorities.
 */
#include "ai/aidef.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "core/str.h"
#include "weapons/ammodef.h"

// Entries 0 to AiDefCount - 1 are in use. aiveh_LoadDef hands out pointers straight into this
// array, so entries must not be moved or reused while a vehicle may still hold one.
AiDef AiDefCache[AIDEF_CACHE];
int32_t AiDefCount;
// The record the line callback fills while its file is read.
static AiDef* s_loading;

// Both lookups stop at the AIST_END_OF_LIST row, so it must stay last and is never matched itself.
// New states go above it.
const AiStateNameEntry AiStateNames[] = {
    { "NULL", AIST_NULL },
    { "HELO_LAND", AIST_HELO_LAND },
    { "HELO_FOLLOWWP", AIST_HELO_FOLLOWWP },
    { "HELO_COMBAT", AIST_HELO_COMBAT },
    { "HELO_HUNT", AIST_HELO_HUNT },
    { "HELO_EVADE", AIST_HELO_EVADE },
    { "HELO_FORMATION", AIST_HELO_FORMATION },
    { "HELO_RETURNTOBASE", AIST_HELO_RETURNTOBASE },
    { "HELO_DYING", AIST_HELO_DYING },
    { "HELO_PRETTY", AIST_HELO_PRETTY },
    { "HELO_DEAD", AIST_HELO_DEAD },
    { "HELO_WINGMAN", AIST_HELO_WINGMAN },
    { "GROUND_FOLLOWWP", AIST_GROUND_FOLLOWWP },
    { "GROUND_COMBAT", AIST_GROUND_COMBAT },
    { "GROUND_EVADE", AIST_GROUND_EVADE },
    { "GROUND_FORMATION", AIST_GROUND_FORMATION },
    { "GROUND_RETURNTOBASE", AIST_GROUND_RETURNTOBASE },
    { "GROUND_DYING", AIST_GROUND_DYING },
    { "GROUND_PRETTY", AIST_GROUND_PRETTY },
    { "GROUND_DEAD", AIST_GROUND_DEAD },
    { "STATE_END_OF_LIST", AIST_END_OF_LIST },
};

// An unknown number gives "?" and not null, so the result can go straight into a %s format.
const char* aiveh_StateName(int32_t state)
{
    for (const AiStateNameEntry* e = AiStateNames; e->number != AIST_END_OF_LIST; e++)
        if (e->number == state) return e->name;
    return "?";
}

// Case does not matter. A name missing from the table gives 0, the value aiveh_WriteDef leaves out
// of its text.
static int32_t StateByName(const char* name)
{
    for (const AiStateNameEntry* e = AiStateNames; e->number != AIST_END_OF_LIST; e++)
        if (str_ICmp(e->name, name) == 0) return e->number;
    return 0;
}

// Zeroes the records in place, so a pointer obtained from aiveh_LoadDef before this call then
// shows a blank record, and later a different file's values once the slot is filled again.
void aiveh_ResetDefs()
{
    memset(AiDefCache, 0, sizeof AiDefCache);
    AiDefCount = 0;
    s_loading = nullptr;
}

// ---- conversions ----

// The low 32 bits of a product truncated toward zero. Values far outside
// 64 bits (a file's "1e300") or not numbers at all wrap the same way
// instead of reaching an undefined conversion.
static int32_t Low32(double v)
{
    // Infinities and NaN can come from the text itself, as strtod accepts "inf" and "nan"; they
    // count as 0.
    if (!std::isfinite(v)) return 0;
    // fmod is exact and keeps the sign of its first operand, so m lies strictly between -2^32 and
    // 2^32.
    double m = std::fmod(std::trunc(v), 4294967296.0);
    // Moves negative remainders into the unsigned range: -1 becomes 4294967295, which the casts
    // below turn back into -1.
    if (m < 0) m += 4294967296.0;
    return (int32_t)(uint32_t)(uint64_t)m;
}

// A full turn is close to 2^32, so angles above 180 degrees come out negative. 90 gives 1073741760
// and 180 gives 2147483520, while 360 gives 4294967040, which wraps to -256.
int32_t aiveh_AngleOf(double degrees)
{
    return Low32(degrees * 11930464.0);
}

// Counts 16 ms updates, 62.5 to the second, and drops the fraction: 2 seconds give 125, half a
// second gives 31.
int32_t aiveh_TimeOf(double seconds)
{
    return Low32(seconds * 62.5);
}

// 655.36 is 65536 / 100, so the result is a fraction of 1 in 16.16 form. 10 percent gives 6553.6,
// stored as 6553.
int32_t aiveh_RateOf(double percent)
{
    return Low32(percent * 655.36);
}

// 225000 is 3600 seconds times 62.5 updates. 90 km/h is 0.4 units per update, which is 26214.4 in
// 16.16 and is stored as 26214.
int32_t aiveh_SpeedOf(double kmh)
{
    // The middle factor is the double nearest 1/225000: km/h into units
    // per 16 ms update.
    return Low32(((kmh * 1000.0) * 4.444444444444444e-06) * 65536.0);
}

// 0.016 is the length of an update in seconds: 5 units a second give 0.08 per update, stored as
// 5242.
int32_t aiveh_ClimbOf(double unitsPerSecond)
{
    return Low32((unitsPerSecond * 0.016) * 65536.0);
}

// Divides by 62 updates a second, not 62.5, and in whole numbers: 90 gives 1073741760 / 62 =
// 17318415. TurnDegrees searches with this same function, so a change of rounding here carries
// over to the writer.
int32_t aiveh_TurnOf(int32_t degreesPerSecond)
{
    // Signed 32-bit arithmetic as the file's rule has it: rates above 180
    // degrees a second overflow (and are not valid data).
    return (int32_t)((uint32_t)degreesPerSecond * 11930464u) / 62;
}

// An integer value as atoi reads it, held inside 32 bits.
static int32_t Int(const char* s)
{
    errno = 0;
    long long v = strtoll(s, nullptr, 10);
    // strtoll itself stops at the 64-bit limits on overflow, so these two tests also catch numbers
    // too long for 64 bits. Text without a leading number gives 0, and "12.7" gives 12.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

static double Dec(const char* s)
{
    // Text that does not start with a number gives 0.0.
    return strtod(s, nullptr);
}

// A distance in 16.16 made from whole units, so a fraction in the file is lost: "12.9" gives 12 *
// 65536 = 786432. The product is unsigned to keep overflow defined; values outside -32768 to 32767
// wrap.
static int32_t Whole(const char* s)
{
    return (int32_t)((uint32_t)Int(s) * 65536u);
}

// Holds skills to 0..4, whatever number the file has.
static int32_t Skill(const char* s)
{
    const int32_t v = Int(s);
    return v < 0 ? 0 : v > 4 ? 4 : v;
}

// ---- the keys ----

struct FlagWord
{
    const char* word;
    int32_t bit;
};
// The number of words, 5, is passed as a literal in WeaponKey and DescribeWeapon; a word added
// here needs both changed.
static const FlagWord WeaponFlagWords[] = {
    { "WEAPON_TURRET", AIWF_TURRET },
    { "WEAPON_SLOW", AIWF_SLOW },
    { "WEAPON_FAST", AIWF_FAST },
    { "WEAPON_PITCHLOCKED", AIWF_PITCHLOCKED },
    { "WEAPON_PITCHLOCKED_MINUS45", AIWF_PITCHLOCKED_MINUS45 },
};
// Order matters: EVADE_FLAGS accepts just the leading EvadeFlagWords rows, so a new combat-only
// word belongs at the end. The full count, 8, is a literal in CommonKey and aiveh_DescribeDef.
static const FlagWord CombatFlagWords[] = {
    { "FOLLOW_WP", AICF_FOLLOW_WP },
    { "NO_ACTION", AICF_NO_ACTION },
    { "FLEE", AICF_FLEE },
    { "NO_CAP", AICF_NO_CAP },
    { "COUNTER", AICF_COUNTER },
    { "ATEAM", AICF_ATEAM },
    { "ATEAM_LOCK", AICF_ATEAM_LOCK },
    { "RC_FIRE", AICF_RC_FIRE },
};
static const int EvadeFlagWords = 5; // the first five of the combat words
static const FlagWord HuntFlagWords[] = {
    { "MAINTAIN_SPEED", AIHUNT_MAINTAIN_SPEED },
};

// Token 0 is the key, so words start at 1. They may come in any order or be repeated, case is
// ignored, and a word not in the table adds nothing. The caller decides whether the result
// replaces or joins bits already held.
static int32_t Flags(const TokenLine* t, const FlagWord* words, int count)
{
    int32_t bits = 0;
    for (int32_t i = 1; i < t->count && i < TOKEN_MAX; i++)
        for (int k = 0; k < count; k++)
            if (str_ICmp(t->tokens[i], words[k].word) == 0) bits |= words[k].bit;
    return bits;
}

// A weapon key without its "primary_" or "secondary_" prefix.
static bool WeaponKey(AiWeaponDef* w, const char* key, const TokenLine* t)
{
    const char* v = t->tokens[1];
    if (str_ICmp(key, "weap") == 0) {
        // The first ammunition definition is the default one: naming it
        // counts as no weapon.
        const int32_t index = ammo_FindIndex(v);
        // Stores the index and not the name, so the record depends on the ammunition definitions
        // keeping their order after this point.
        w->weapon = index > 0 ? index : 0;
    } else if (str_ICmp(key, "ammo") == 0) {
        w->ammo = Int(v);
    } else if (str_ICmp(key, "rate") == 0) {
        w->rate = aiveh_TimeOf(Dec(v));
    } else if (str_ICmp(key, "fov") == 0) {
        w->field = aiveh_AngleOf(Dec(v));
    } else if (str_ICmp(key, "range") == 0) {
        w->range = Whole(v);
    } else if (str_ICmp(key, "facing") == 0) {
        w->facing = aiveh_AngleOf(Dec(v));
    } else if (str_ICmp(key, "pitch") == 0) {
        w->pitch = aiveh_AngleOf(Dec(v));
    } else if (str_ICmp(key, "flags") == 0) {
        // Bits add up over several flags lines. WeaponLines depends on this, as it writes a
        // separate line for each flag.
        w->flags |= Flags(t, WeaponFlagWords, 5);
    } else {
        return false;
    }
    return true;
}

// Keys both types take. False for a key that is not one of them.
static bool CommonKey(AiDef* d, const char* key, const TokenLine* t)
{
    const char* v = t->tokens[1];
    // The two types place the same value at different tail indexes, hence the AIH_ or AIG_ choice
    // below. Using the wrong one would overwrite an unrelated value.
    const bool helo = d->type == AIDEF_HELO;
    // 8 and 10 are the prefix lengths, so WeaponKey sees "primary_rate" as "rate". An unknown rest
    // returns false and is finally dropped by the caller.
    if (str_NICmp(key, "primary_", 8) == 0) return WeaponKey(&d->primary, key + 8, t);
    if (str_NICmp(key, "secondary_", 10) == 0) return WeaponKey(&d->secondary, key + 10, t);
    static const char* const PriorityKeys[4]
        = { "priority_air", "priority_ground", "priority_organics", "priority_decorations" };
    // The position in PriorityKeys is the target kind's number: 0 air, 1 ground, 2 organics, 3
    // decorations. aiveh_BuildPriorityOrder and the name tables of the writer and the description
    // use the same numbering.
    for (int k = 0; k < 4; k++)
        if (str_ICmp(key, PriorityKeys[k]) == 0) {
            d->priority[k] = Int(v);
            return true;
        }
    if (str_ICmp(key, "rank") == 0)
        d->rank = Int(v);
    else if (str_ICmp(key, "default_state") == 0)
        d->default_state = StateByName(v);
    else if (str_ICmp(key, "view_fov") == 0)
        d->view_fov = aiveh_AngleOf(Dec(v));
    else if (str_ICmp(key, "view_dist") == 0)
        d->view_dist = Whole(v);
    else if (str_ICmp(key, "radar_fov") == 0)
        d->radar_fov = aiveh_AngleOf(Dec(v));
    else if (str_ICmp(key, "radar_dist") == 0)
        d->radar_dist = Whole(v);
    else if (str_ICmp(key, "react_time") == 0)
        d->react_time = aiveh_TimeOf(Dec(v));
    else if (str_ICmp(key, "aim_skill") == 0)
        d->aim_skill = Skill(v);
    else if (str_ICmp(key, "check_six_rate") == 0)
        d->check_six_rate = aiveh_RateOf(Dec(v));
    else if (str_ICmp(key, "target_eval_rate") == 0)
        d->target_eval_rate = aiveh_RateOf(Dec(v));
    else if (str_ICmp(key, "tether_dist") == 0)
        d->tether_dist = Whole(v);
    else if (str_ICmp(key, "min_chase_dist") == 0)
        d->tail[helo ? AIH_MIN_CHASE : AIG_MIN_CHASE] = Low32(Dec(v) * 65536.0);
    else if (str_ICmp(key, "max_chase_dist") == 0)
        d->tail[helo ? AIH_MAX_CHASE : AIG_MAX_CHASE] = Low32(Dec(v) * 65536.0);
    else if (str_ICmp(key, "patrol_speed") == 0)
        d->tail[helo ? AIH_PATROL_SPEED : AIG_PATROL_SPEED] = aiveh_SpeedOf(Dec(v));
    else if (str_ICmp(key, "combat_speed") == 0)
        d->tail[helo ? AIH_COMBAT_SPEED : AIG_COMBAT_SPEED] = aiveh_SpeedOf(Dec(v));
    else if (str_ICmp(key, "drive_skill") == 0 || str_ICmp(key, "flight_skill") == 0)
        d->drive_skill = Skill(v);
    else if (str_ICmp(key, "turn_rate") == 0)
        d->tail[helo ? AIH_TURN_RATE : AIG_TURN_RATE] = aiveh_TurnOf(Int(v));
    else if (str_ICmp(key, "accel_time") == 0)
        d->tail[helo ? AIH_ACCEL_TIME : AIG_ACCEL_TIME] = (int32_t)((uint32_t)Int(v) * 62u);
    else if (str_ICmp(key, "radio_distance") == 0)
        d->tail[helo ? AIH_RADIO_DISTANCE : AIG_RADIO_DISTANCE] = Int(v);
    else if (str_ICmp(key, "radio_delay") == 0)
        d->tail[helo ? AIH_RADIO_DELAY : AIG_RADIO_DELAY] = Int(v);
    else if (str_ICmp(key, "subtype") == 0) {
        // A word not listed for the type leaves the subtype as it was.
        if (str_ICmp(v, "STD") == 0)
            d->subtype = AISUB_STD;
        else if (!helo && str_ICmp(v, "BOAT") == 0)
            d->subtype = AISUB_BOAT;
        else if (!helo && str_ICmp(v, "TRAIN") == 0)
            d->subtype = AISUB_TRAIN;
        else if (helo && str_ICmp(v, "PLANE") == 0)
            d->subtype = AISUB_PLANE;
    } else if (str_ICmp(key, "alert") == 0) {
        // Unlike subtype, an unrecognised word does change the record: anything but RED or YELLOW
        // sets GREEN.
        d->alert = str_ICmp(v, "RED") == 0 ? AIALERT_RED : str_ICmp(v, "YELLOW") == 0 ? AIALERT_YELLOW : AIALERT_GREEN;
    } else if (str_ICmp(key, "EVADE_FLAGS") == 0) {
        // With the limit of five, ATEAM, ATEAM_LOCK and RC_FIRE on this line are ignored.
        d->evade_flags |= Flags(t, CombatFlagWords, EvadeFlagWords);
    } else if (str_ICmp(key, "COMBAT_FLAGS") == 0) {
        // As with the weapon flags, repeated lines add bits and cannot clear one set earlier.
        d->combat_flags |= Flags(t, CombatFlagWords, 8);
    } else {
        // Lets aiveh_ParseDefLine try the helicopter keys next.
        return false;
    }
    return true;
}

// Takes what CommonKey refused, for HELO records alone, so the AIH_ indexes can be used without a
// test. A key unknown here too is silently skipped.
static void HeloKey(AiDef* d, const char* key, const TokenLine* t)
{
    const char* v = t->tokens[1];
    if (str_ICmp(key, "hunt_flags") == 0) {
        // Only the words of the last such line count.
        d->tail[AIH_HUNT_FLAGS] = 0;
        for (int32_t i = 1; i < t->count && i < TOKEN_MAX; i++)
            if (str_ICmp(t->tokens[i], HuntFlagWords[0].word) == 0) d->tail[AIH_HUNT_FLAGS] |= AIHUNT_MAINTAIN_SPEED;
    } else if (str_ICmp(key, "hunt_limit") == 0) {
        d->tail[AIH_HUNT_LIMIT] = aiveh_TimeOf(Dec(v));
    } else if (str_ICmp(key, "patrol_altitude") == 0) {
        d->tail[AIH_PATROL_ALTITUDE] = Whole(v);
    } else if (str_ICmp(key, "patrol_climb") == 0) {
        d->tail[AIH_PATROL_CLIMB] = aiveh_ClimbOf(Dec(v));
    } else if (str_ICmp(key, "combat_altitude") == 0) {
        d->tail[AIH_COMBAT_ALTITUDE] = Whole(v);
    } else if (str_ICmp(key, "combat_climb") == 0) {
        d->tail[AIH_COMBAT_CLIMB] = aiveh_ClimbOf(Dec(v));
    } else if (str_ICmp(key, "use_waypoint_z") == 0) {
        d->use_waypoint_z = Int(v);
    } else if (str_ICmp(key, "min_agl") == 0) {
        // Scales the decimal directly where the altitudes go through Whole, so fractions survive:
        // 2.5 is stored as 163840, where Whole would give 131072.
        d->tail[AIH_MIN_AGL] = Low32(Dec(v) * 65536.0);
    } else if (str_ICmp(key, "min_speed") == 0) {
        d->tail[AIH_MIN_SPEED] = aiveh_SpeedOf(Dec(v));
    }
}

// Callback for the line reader. It returns 0 on every path, including unknown keys and unusable
// values, so a bad line never shows in the result.
int aiveh_ParseDefLine(TokenLine* line, int32_t)
{
    AiDef* d = s_loading;
    // Without a record set by Begin there is nowhere to store the line, and it is dropped.
    if (!line || !d || line->count < 1) return 0;
    const char* key = line->tokens[0];
    // An unknown type word leaves the type as it was; in a fresh record that means the keys after
    // it are ignored as well.
    if (str_ICmp(key, "type") == 0) {
        const char* v = line->tokens[1];
        if (str_ICmp(v, "HELO") == 0)
            d->type = AIDEF_HELO;
        else if (str_ICmp(v, "GROUND") == 0)
            d->type = AIDEF_GROUND;
        else if (str_ICmp(v, "ORGANIC") == 0)
            d->type = AIDEF_ORGANIC;
        return 0;
    }
    // Keys before the type, and every key of an ORGANIC file, are ignored.
    if (d->type != AIDEF_HELO && d->type != AIDEF_GROUND) return 0;
    // Common keys come first, so a key handled there never reaches HeloKey.
    if (CommonKey(d, key, line)) return 0;
    if (d->type == AIDEF_HELO) HeloKey(d, key, line);
    return 0;
}

// Fills priority_order with the kind numbers, highest priority first. Priorities 10, 30, 20, 0
// (air, ground, organics, decorations) sort to kinds 3, 0, 2, 1 and are stored reversed as 1, 2,
// 0, 3: ground, organics, air, decorations.
void aiveh_BuildPriorityOrder(AiDef* d)
{
    // Other types take no priority keys, so their four values count as equal and they get the
    // fixed order for ties.
    const bool counts = d->type == AIDEF_HELO || d->type == AIDEF_GROUND;
    int32_t kind[4], prio[4];
    for (int k = 0; k < 4; k++) {
        kind[k] = k;
        prio[k] = counts ? d->priority[k] : 0;
    }
    // Selection into rising priority: the first of the largest goes last.
    for (int end = 3; end >= 1; end--) {
        // The strict comparison keeps the earliest of equal values, and the swaps then decide how
        // ties fall. Four equal priorities end as 0, 3, 2, 1, which is not the order of the kinds;
        // another sort would change which target kind wins a tie.
        int best = 0;
        for (int i = 1; i <= end; i++)
            if (prio[i] > prio[best]) best = i;
        std::swap(kind[best], kind[end]);
        std::swap(prio[best], prio[end]);
    }
    // The sort left the largest last, so reading backwards puts it first.
    for (int k = 0; k < 4; k++)
        d->priority_order[k] = kind[3 - k];
}

// Clears the whole record, so keys absent from the file read as 0 and flag bits start empty, then
// makes it the target of the line callback. Whoever calls this must reset s_loading when the
// reading is over.
static void Begin(AiDef* d, const char* name)
{
    memset(d, 0, sizeof *d);
    str_Copy(d->name, sizeof d->name, name ? name : "");
    d->default_state = AIST_NULL;
    s_loading = d;
}

// Reads into the caller's record without touching the cache. Null text still yields a cleared,
// named record with its priority order built.
void aiveh_ReadDefText(AiDef* out, const char* name, char* text, size_t size, uint32_t key)
{
    if (!out) return;
    // The previous target is put back at the end, so a call made while another record is being
    // filled does not redirect that record's remaining lines.
    AiDef* was = s_loading;
    Begin(out, name);
    if (text) cfg_ReadDefText(text, size, aiveh_ParseDefLine, key);
    aiveh_BuildPriorityOrder(out);
    s_loading = was;
}

// Each name is read once, ignoring case; later calls return the same shared record, so a change
// made through one pointer is seen by all its users. Null means no name, a name too long for the
// record, or a full cache.
AiDef* aiveh_LoadDef(const char* fileName)
{
    if (!fileName) return nullptr;
    // Searched before the fullness test, so names already held are still found when no slot is
    // free.
    for (int32_t i = 0; i < AiDefCount; i++)
        if (str_ICmp(AiDefCache[i].name, fileName) == 0) return &AiDefCache[i];
    if (AiDefCount >= AIDEF_CACHE) return nullptr;
    // A name that does not fit the record would never match itself again
    // and fill the cache one vehicle at a time.
    if (strlen(fileName) >= AIDEF_NAME) return nullptr;
    // The slot is taken before reading and kept whatever happens. If no line reaches the callback,
    // the cleared record stays cached under the name and the file is not tried again until
    // aiveh_ResetDefs.
    AiDef* d = &AiDefCache[AiDefCount++];
    Begin(d, fileName);
    cfg_ReadDefFile(fileName, aiveh_ParseDefLine, DEFKEY_AIDEF);
    // Lines arriving outside a reading are ignored from here on.
    s_loading = nullptr;
    aiveh_BuildPriorityOrder(d);
    return d;
}

// ---- writing ----

// A decimal that the conversion takes back to v: the value half a step past
// v's own (truncation toward zero then lands on v), nudged while rounding
// in the conversion's products lands one off.
static double Inverse(int32_t v, double step, int32_t (*convert)(double))
{
    // Zero has no side to move half a step towards, and 0.0 converts back to 0 exactly.
    if (v == 0) return 0.0;
    // 125 updates give 125.5 / 62.5 = 2.008 seconds, which converts to 125.5 and truncates to 125.
    // Negative values step away from zero as well: -3 uses -3.5. step must be the multiplier that
    // convert applies.
    double x = (v + (v > 0 ? 0.5 : -0.5)) / step;
    // Moves a quarter of a step at a time, at most eight times. If that never hits v the last x is
    // still returned, with no sign of the miss.
    for (int i = 0; i < 8 && convert(x) != v; i++)
        x += (convert(x) < v ? 0.25 : -0.25) / step;
    return x;
}

// Gives Inverse a function for the plain 16.16 distances, matching how the reader stores chase
// distances and min_agl.
static int32_t DistanceOf(double v)
{
    return Low32(v * 65536.0);
}

static void WeaponLines(ByteBuffer* out, const char* prefix, const AiWeaponDef& w)
{
    // Index 0 means no weapon, which is also what a record has when the key is absent, so no line
    // is needed.
    if (w.weapon > 0) {
        const AmmoDef* a = ammo_GetDef(w.weapon);
        // The name is written just when looking it up leads back to this index. If two definitions
        // shared a name, the line could otherwise select the other one when read.
        if (a && ammo_FindIndex(a->name) == w.weapon) bytebuf_WriteLine(out, "%s_weap %s", prefix, a->name);
    }
    bytebuf_WriteLine(out, "%s_ammo %d", prefix, (int)w.ammo);
    // 17 significant digits are enough for a double to survive the trip through text unchanged.
    bytebuf_WriteLine(out, "%s_rate %.17g", prefix, Inverse(w.rate, 62.5, aiveh_TimeOf));
    bytebuf_WriteLine(out, "%s_fov %.17g", prefix, Inverse(w.field, 11930464.0, aiveh_AngleOf));
    // Whole units suffice for a record the reader made, since Whole stores multiples of 65536. A
    // fraction set by other code is cut off: 163840 is written as 2.
    bytebuf_WriteLine(out, "%s_range %d", prefix, (int)(w.range / 65536));
    bytebuf_WriteLine(out, "%s_facing %.17g", prefix, Inverse(w.facing, 11930464.0, aiveh_AngleOf));
    bytebuf_WriteLine(out, "%s_pitch %.17g", prefix, Inverse(w.pitch, 11930464.0, aiveh_AngleOf));
    for (const FlagWord& f : WeaponFlagWords)
        if (w.flags & f.bit) bytebuf_WriteLine(out, "%s_flags %s", prefix, f.word);
}

// Tries the forward conversion instead of dividing, because its truncation loses the remainder:
// 17318415 matches at 90. One degree is over 190000 stored steps, so no two degrees in the range
// collide.
static int32_t TurnDegrees(int32_t stored)
{
    // The whole degrees a second that give the stored step (a record the
    // reader made always has one; 0..180 is the valid range).
    for (int32_t d = 0; d <= 180; d++)
        if (aiveh_TurnOf(d) == stored || aiveh_TurnOf(-d) == stored) return aiveh_TurnOf(d) == stored ? d : -d;
    // Nearest whole degree for a value no rate up to 180 produces; reading it back may give a
    // different number.
    return (int32_t)std::lround((double)stored * 62.0 / 11930464.0);
}

// Writes text aiveh_ParseDefLine can read. -1 means a null argument; 0 covers a record without a
// type too, for which nothing is written.
int aiveh_WriteDef(const AiDef* d, ByteBuffer* out)
{
    if (!d || !out) return -1;
    const bool helo = d->type == AIDEF_HELO;
    if (d->type == AIDEF_NONE) return 0;
    // Must be the first line, as the parser ignores keys that come before the type.
    bytebuf_WriteLine(out, "type %s", helo ? "HELO" : d->type == AIDEF_GROUND ? "GROUND" : "ORGANIC");
    // The parser ignores further keys of this type, so the text ends here.
    if (d->type == AIDEF_ORGANIC) return 0;
    static const char* const Sub[4] = { "STD", "BOAT", "PLANE", "TRAIN" };
    // The name is picked by number, so Sub must follow the numeric order of the AISUB_ values,
    // here and in aiveh_DescribeDef. A number outside the table writes no line.
    if (d->subtype >= 0 && d->subtype < 4) bytebuf_WriteLine(out, "subtype %s", Sub[d->subtype]);
    bytebuf_WriteLine(out, "rank %d", (int)d->rank);
    if (d->default_state != 0) bytebuf_WriteLine(out, "default_state %s", aiveh_StateName(d->default_state));
    bytebuf_WriteLine(out, "aim_skill %d", (int)d->aim_skill);
    // Written under this key for helicopters as well; the parser accepts both drive_skill and
    // flight_skill for the same field.
    bytebuf_WriteLine(out, "drive_skill %d", (int)d->drive_skill);
    static const char* const Alert[3] = { "GREEN", "YELLOW", "RED" };
    // A value outside the table is written as GREEN.
    bytebuf_WriteLine(out, "alert %s", Alert[d->alert >= 0 && d->alert < 3 ? d->alert : 0]);
    bytebuf_WriteLine(out, "view_fov %.17g", Inverse(d->view_fov, 11930464.0, aiveh_AngleOf));
    bytebuf_WriteLine(out, "view_dist %d", (int)(d->view_dist / 65536));
    bytebuf_WriteLine(out, "radar_fov %.17g", Inverse(d->radar_fov, 11930464.0, aiveh_AngleOf));
    bytebuf_WriteLine(out, "radar_dist %d", (int)(d->radar_dist / 65536));
    static const char* const Prio[4] = { "air", "ground", "organics", "decorations" };
    for (int k = 0; k < 4; k++)
        bytebuf_WriteLine(out, "priority_%s %d", Prio[k], (int)d->priority[k]);
    // Stops at the words the parser accepts for this key; bits of the later combat words in
    // evade_flags are not written.
    for (int k = 0; k < EvadeFlagWords; k++)
        if (d->evade_flags & CombatFlagWords[k].bit) bytebuf_WriteLine(out, "EVADE_FLAGS %s", CombatFlagWords[k].word);
    for (const FlagWord& f : CombatFlagWords)
        if (d->combat_flags & f.bit) bytebuf_WriteLine(out, "COMBAT_FLAGS %s", f.word);
    bytebuf_WriteLine(out, "react_time %.17g", Inverse(d->react_time, 62.5, aiveh_TimeOf));
    bytebuf_WriteLine(out, "check_six_rate %.17g", Inverse(d->check_six_rate, 655.36, aiveh_RateOf));
    bytebuf_WriteLine(out, "target_eval_rate %.17g", Inverse(d->target_eval_rate, 655.36, aiveh_RateOf));
    bytebuf_WriteLine(out, "tether_dist %d", (int)(d->tether_dist / 65536));
    WeaponLines(out, "primary", d->primary);
    WeaponLines(out, "secondary", d->secondary);
    // Stored speed per km/h, about 291.27, the product of the factors in aiveh_SpeedOf. The two
    // must change together or Inverse starts from the wrong place.
    const double kmh = 65536.0 * 1000.0 * 4.444444444444444e-06;
    const int32_t* t = d->tail;
    // The AIG_ indexes serve both types here, which holds as long as the chase distances sit at
    // the same place in both layouts.
    bytebuf_WriteLine(out, "min_chase_dist %.17g", Inverse(t[AIG_MIN_CHASE], 65536.0, DistanceOf));
    bytebuf_WriteLine(out, "max_chase_dist %.17g", Inverse(t[AIG_MAX_CHASE], 65536.0, DistanceOf));
    if (helo) {
        if (t[AIH_HUNT_FLAGS] & AIHUNT_MAINTAIN_SPEED) bytebuf_WriteLine(out, "hunt_flags MAINTAIN_SPEED");
        bytebuf_WriteLine(out, "hunt_limit %.17g", Inverse(t[AIH_HUNT_LIMIT], 62.5, aiveh_TimeOf));
        bytebuf_WriteLine(out, "patrol_altitude %d", (int)(t[AIH_PATROL_ALTITUDE] / 65536));
        bytebuf_WriteLine(out, "patrol_climb %.17g", Inverse(t[AIH_PATROL_CLIMB], 0.016 * 65536.0, aiveh_ClimbOf));
        bytebuf_WriteLine(out, "combat_altitude %d", (int)(t[AIH_COMBAT_ALTITUDE] / 65536));
        bytebuf_WriteLine(out, "combat_climb %.17g", Inverse(t[AIH_COMBAT_CLIMB], 0.016 * 65536.0, aiveh_ClimbOf));
        bytebuf_WriteLine(out, "use_waypoint_z %d", (int)d->use_waypoint_z);
        bytebuf_WriteLine(out, "min_agl %.17g", Inverse(t[AIH_MIN_AGL], 65536.0, DistanceOf));
        bytebuf_WriteLine(out, "min_speed %.17g", Inverse(t[AIH_MIN_SPEED], kmh, aiveh_SpeedOf));
    }
    const int base = helo ? AIH_PATROL_SPEED : AIG_PATROL_SPEED;
    bytebuf_WriteLine(out, "patrol_speed %.17g", Inverse(t[base], kmh, aiveh_SpeedOf));
    bytebuf_WriteLine(out, "combat_speed %.17g",
        Inverse(t[helo ? AIH_COMBAT_SPEED : AIG_COMBAT_SPEED], kmh, aiveh_SpeedOf));
    bytebuf_WriteLine(out, "turn_rate %d", (int)TurnDegrees(t[helo ? AIH_TURN_RATE : AIG_TURN_RATE]));
    // Undoes the reader's factor of 62: 3 seconds are stored as 186 and written as 3.
    bytebuf_WriteLine(out, "accel_time %d", (int)(t[helo ? AIH_ACCEL_TIME : AIG_ACCEL_TIME] / 62));
    bytebuf_WriteLine(out, "radio_distance %d", (int)t[helo ? AIH_RADIO_DISTANCE : AIG_RADIO_DISTANCE]);
    bytebuf_WriteLine(out, "radio_delay %d", (int)t[helo ? AIH_RADIO_DELAY : AIG_RADIO_DELAY]);
    return 0;
}

// ---- describing ----

static double Deg(int32_t a)
{
    return (double)a / 11930464.0;
}

static double Units(int32_t v)
{
    return (double)v / 65536.0;
}

// The raw bits come first in hex, so a bit without a word in the table is still visible.
static void FlagText(ByteBuffer* out, const char* label, int32_t bits, const FlagWord* words, int count)
{
    char line[256] = "";
    for (int k = 0; k < count; k++)
        if (bits & words[k].bit) {
            str_Append(line, sizeof line, " ");
            str_Append(line, sizeof line, words[k].word);
        }
    bytebuf_WriteLine(out, "%-22s 0x%x%s", label, (unsigned)bits, line);
}

static void DescribeWeapon(ByteBuffer* out, const char* which, const AiWeaponDef& w)
{
    char label[32];
    // Every call fills the same label buffer, so use L once per output line; a second call would
    // overwrite the first label before it is printed.
    const auto L = [&](const char* field) {
        str_Format(label, sizeof label, "%s %s", which, field);
        return label;
    };
    // Index 0, or an index for which no definition is returned, is printed as its number followed
    // by "(none)".
    const AmmoDef* a = w.weapon > 0 ? ammo_GetDef(w.weapon) : nullptr;
    bytebuf_WriteLine(out, "%-22s %d%s%s", L("weapon"), (int)w.weapon, a ? " " : " (none)", a ? a->name : "");
    bytebuf_WriteLine(out, "%-22s %d rounds", L("ammo"), (int)w.ammo);
    bytebuf_WriteLine(out, "%-22s %d updates", L("rate"), (int)w.rate);
    bytebuf_WriteLine(out, "%-22s %d (%.2f degrees)", L("field"), (int)w.field, Deg(w.field));
    bytebuf_WriteLine(out, "%-22s %d (%.2f units)", L("range"), (int)w.range, Units(w.range));
    FlagText(out, L("flags"), w.flags, WeaponFlagWords, 5);
    bytebuf_WriteLine(out, "%-22s %d (%.2f degrees)", L("facing"), (int)w.facing, Deg(w.facing));
    bytebuf_WriteLine(out, "%-22s %d (%.2f degrees)", L("pitch"), (int)w.pitch, Deg(w.pitch));
}

// For people to read, not for the parser: stored integers appear beside their rounded values, and
// out-of-range type, subtype or alert numbers show as "?" instead of indexing past a table.
int aiveh_DescribeDef(const AiDef* d, ByteBuffer* out)
{
    if (!d || !out) return -1;
    static const char* const Types[4] = { "none", "HELO", "GROUND", "ORGANIC" };
    static const char* const Sub[4] = { "STD", "BOAT", "PLANE", "TRAIN" };
    static const char* const Kinds[4] = { "air", "ground", "organics", "decorations" };
    static const char* const Alert[3] = { "GREEN", "YELLOW", "RED" };
    const bool helo = d->type == AIDEF_HELO;
    bytebuf_WriteLine(out, "name                   %s", d->name);
    bytebuf_WriteLine(out, "type                   %d %s", (int)d->type, d->type >= 0 && d->type < 4 ? Types[d->type] : "?");
    bytebuf_WriteLine(out, "subtype                %d %s", (int)d->subtype, d->subtype >= 0 && d->subtype < 4 ? Sub[d->subtype] : "?");
    bytebuf_WriteLine(out, "default state          %d %s", (int)d->default_state, aiveh_StateName(d->default_state));
    bytebuf_WriteLine(out, "aim skill              %d", (int)d->aim_skill);
    bytebuf_WriteLine(out, "drive skill            %d", (int)d->drive_skill);
    bytebuf_WriteLine(out, "alert                  %d %s", (int)d->alert, d->alert >= 0 && d->alert < 3 ? Alert[d->alert] : "?");
    // The mask keeps the index within the four names even if the record's order was never built.
    bytebuf_WriteLine(out, "priority order         %s %s %s %s", Kinds[d->priority_order[0] & 3],
        Kinds[d->priority_order[1] & 3], Kinds[d->priority_order[2] & 3], Kinds[d->priority_order[3] & 3]);
    bytebuf_WriteLine(out, "use waypoint height    %d", (int)d->use_waypoint_z);
    bytebuf_WriteLine(out, "rank                   %d", (int)d->rank);
    bytebuf_WriteLine(out, "view field             %d (%.2f degrees)", (int)d->view_fov, Deg(d->view_fov));
    bytebuf_WriteLine(out, "view distance          %d (%.2f units)", (int)d->view_dist, Units(d->view_dist));
    bytebuf_WriteLine(out, "radar field            %d (%.2f degrees)", (int)d->radar_fov, Deg(d->radar_fov));
    bytebuf_WriteLine(out, "radar distance         %d (%.2f units)", (int)d->radar_dist, Units(d->radar_dist));
    bytebuf_WriteLine(out, "priorities             air %d ground %d organics %d decorations %d", (int)d->priority[0],
        (int)d->priority[1], (int)d->priority[2], (int)d->priority[3]);
    // Tests all eight words, unlike the writer, so bits that EVADE_FLAGS cannot set would still be
    // named.
    FlagText(out, "evade flags", d->evade_flags, CombatFlagWords, 8);
    FlagText(out, "combat flags", d->combat_flags, CombatFlagWords, 8);
    bytebuf_WriteLine(out, "react time             %d updates", (int)d->react_time);
    bytebuf_WriteLine(out, "check-six rate         %d (%.2f %%)", (int)d->check_six_rate, d->check_six_rate / 655.36);
    bytebuf_WriteLine(out, "target eval rate       %d (%.2f %%)", (int)d->target_eval_rate, d->target_eval_rate / 655.36);
    bytebuf_WriteLine(out, "tether distance        %d (%.2f units)", (int)d->tether_dist, Units(d->tether_dist));
    DescribeWeapon(out, "primary", d->primary);
    DescribeWeapon(out, "secondary", d->secondary);
    const int32_t* t = d->tail;
    // The reciprocal of the constant with this name in aiveh_WriteDef: here it multiplies a stored
    // speed to get km/h, so 26214 prints as 90.0.
    const double kmh = 1.0 / (1000.0 * 4.444444444444444e-06 * 65536.0);
    // Indexes 0 and 1 are the chase distances for both types; moving them in either layout breaks
    // these two lines.
    bytebuf_WriteLine(out, "min chase distance     %d (%.2f units)", (int)t[0], Units(t[0]));
    bytebuf_WriteLine(out, "max chase distance     %d (%.2f units)", (int)t[1], Units(t[1]));
    // From here the tail must be read by type, as its indexes differ. Any type other than HELO is
    // printed with the ground layout.
    if (helo) {
        FlagText(out, "hunt flags", t[AIH_HUNT_FLAGS], HuntFlagWords, 1);
        bytebuf_WriteLine(out, "hunt limit             %d updates", (int)t[AIH_HUNT_LIMIT]);
        bytebuf_WriteLine(out, "patrol speed           %d (%.1f km/h)", (int)t[AIH_PATROL_SPEED], t[AIH_PATROL_SPEED] * kmh);
        bytebuf_WriteLine(out, "patrol altitude        %d (%.2f units)", (int)t[AIH_PATROL_ALTITUDE], Units(t[AIH_PATROL_ALTITUDE]));
        bytebuf_WriteLine(out, "patrol climb           %d (%.3f units/update)", (int)t[AIH_PATROL_CLIMB], Units(t[AIH_PATROL_CLIMB]));
        bytebuf_WriteLine(out, "combat speed           %d (%.1f km/h)", (int)t[AIH_COMBAT_SPEED], t[AIH_COMBAT_SPEED] * kmh);
        bytebuf_WriteLine(out, "combat altitude        %d (%.2f units)", (int)t[AIH_COMBAT_ALTITUDE], Units(t[AIH_COMBAT_ALTITUDE]));
        bytebuf_WriteLine(out, "combat climb           %d (%.3f units/update)", (int)t[AIH_COMBAT_CLIMB], Units(t[AIH_COMBAT_CLIMB]));
        bytebuf_WriteLine(out, "turn rate              %d (%.2f degrees/update)", (int)t[AIH_TURN_RATE], Deg(t[AIH_TURN_RATE]));
        bytebuf_WriteLine(out, "acceleration time      %d updates", (int)t[AIH_ACCEL_TIME]);
        bytebuf_WriteLine(out, "min above ground       %d (%.2f units)", (int)t[AIH_MIN_AGL], Units(t[AIH_MIN_AGL]));
        bytebuf_WriteLine(out, "min speed              %d (%.1f km/h)", (int)t[AIH_MIN_SPEED], t[AIH_MIN_SPEED] * kmh);
        bytebuf_WriteLine(out, "radio distance         %d", (int)t[AIH_RADIO_DISTANCE]);
        bytebuf_WriteLine(out, "radio delay            %d", (int)t[AIH_RADIO_DELAY]);
    } else {
        bytebuf_WriteLine(out, "patrol speed           %d (%.1f km/h)", (int)t[AIG_PATROL_SPEED], t[AIG_PATROL_SPEED] * kmh);
        bytebuf_WriteLine(out, "combat speed           %d (%.1f km/h)", (int)t[AIG_COMBAT_SPEED], t[AIG_COMBAT_SPEED] * kmh);
        bytebuf_WriteLine(out, "turn rate              %d (%.2f degrees/update)", (int)t[AIG_TURN_RATE], Deg(t[AIG_TURN_RATE]));
        bytebuf_WriteLine(out, "acceleration time      %d updates", (int)t[AIG_ACCEL_TIME]);
        bytebuf_WriteLine(out, "radio distance         %d", (int)t[AIG_RADIO_DISTANCE]);
        bytebuf_WriteLine(out, "radio delay            %d", (int)t[AIG_RADIO_DELAY]);
    }
    return 0;
}
