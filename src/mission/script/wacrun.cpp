// The script interpreter: loading, the pass every 64 updates, the system
// variables and the state that save games keep.
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "mp/server.h"
#include "render/face.h"
#include "soldiers/player.h"
#include "terrain/env.h"
#include "terrain/weather.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

// Survives a reset when MissionEndCode is 8 (see ResetRunState), so these values can carry over
// from one mission to the next. MissionVars are cleared at every reset.
int32_t GameVars[WAC_GAME_VARS];
int32_t WacSysVars[WAC_SYSVARS];
// Number of the last IF word the pass met. The THEN word that follows uses it to pick the entry of
// WacConditionTimes to stamp.
int32_t WacCurrentIf;
int32_t WacUpdateCounter;
int32_t WacTicks;
// The tick at which each IF last came out true, or -1 when it has not done so since the reset. 0
// is a real time, since the first pass runs at tick 0.
int32_t WacConditionTimes[WAC_MAX_IFS];
uint32_t WacRandomState;
// Cleared at the end of each pass, so a mark set between two passes is seen by one pass.
// WacBlockFire below is not cleared there and holds until a reset or a restore.
int32_t WacWeaponFired[WAC_WEAPON_KINDS];
int32_t WacBlockFire[WAC_WEAPON_KINDS];
// A slot with lifetime 0 is free. Lifetimes count down in passes, not in updates.
SquadEvent WacSquadEvents[WAC_SQUAD_SLOTS];
int32_t WacSquadLastMatched;
int32_t WacColourFadeTime;
int32_t WacForceAnimation;
uint8_t MoveFaceTable[256];

// The position of a name is its index in WacSysVars, so a new name must go in at the same place as
// its WSV_ constant. An entry holds at most 11 characters, because the twelfth byte is the
// terminator.
const char WacSysVarNames[WAC_SYSVARS][12] = { "result", "ticks", "GameOver", "Win", "Lose", "SquadSSN",
    "SquadWho", "wind", "NearTSSN", "NearDist", "NearType", "NearSSN", "NearAtMax", "NearEDMax", "NearEDMin",
    "NearFlying", "NearGuard", "NearBlind", "NearCoward", "NearWP", "NearSubWP", "NearGroup", "NearTeam",
    "NearMode", "NearMove", "NearFace", "NearHP", "NearFire", "DeadDist", "DeadType", "DeadSSN", "DeadMove",
    "DeadGroup", "BadDist", "BadType", "BadSSN", "BadMove", "BadGroup", "seatbelt", "health", "mana", "move",
    "face", "SSN", "TSSN", "RND" };

enum : uint32_t
{
    // A fixed seed: after each reset wac_Random gives the same sequence again.
    RANDOM_SEED = 0x12333333u,
    UPDATES_PER_PASS = 64,
};

// Turns the lists around: they go from expression to states, while the table goes from state to
// expression. State 1 maps to 1, state 102 to 2, and a state in no list stays 0. The sizeof of a
// list is also its count because the entries are single bytes.
static void FillMoveFaceTable()
{
    static const uint8_t happy[] = { 1, 26, 27, 29, 69 };
    static const uint8_t sad[] = { 102, 103, 108 };
    static const uint8_t smirk[] = { 15, 21, 25, 116, 117 };
    static const uint8_t angry[] = { 17, 18, 19, 20, 99 };
    static const uint8_t surprise[] = { 16, 86, 114 };
    static const uint8_t disgust[] = { 3, 87, 109 };
    static const uint8_t fear[] = { 23, 77, 78, 79, 80, 88, 89, 90, 91, 92, 115, 118 };
    static const uint8_t aggressive[] = { 2, 13, 14, 22, 24, 28, 30, 70, 72, 85 };
    struct Row
    {
        const uint8_t* states;
        size_t count;
    };
    // The empty first row makes the row index equal the expression number, which leaves 0 free to
    // mean no expression. Reordering rows renumbers the expressions.
    static const Row rows[] = { { nullptr, 0 }, { happy, sizeof happy }, { sad, sizeof sad },
        { smirk, sizeof smirk }, { angry, sizeof angry }, { surprise, sizeof surprise },
        { disgust, sizeof disgust }, { fear, sizeof fear }, { aggressive, sizeof aggressive } };
    memset(MoveFaceTable, 0, sizeof MoveFaceTable);
    for (uint8_t e = 1; e < sizeof rows / sizeof rows[0]; e++)
        for (size_t i = 0; i < rows[e].count; i++)
            MoveFaceTable[rows[e].states[i]] = e;
}

// Puts the run state back to the start of a mission. It leaves the compiled code alone, so it can
// run after the compiler and before the first pass.
static void ResetRunState()
{
    memset(MissionVars, 0, sizeof(int32_t) * MISSION_VARS);
    for (int32_t i = 0; i < WAC_MAX_IFS; i++)
        WacConditionTimes[i] = -1;
    // End code 8 is the one case in which the game variables outlive the mission.
    if (MissionEndCode != 8) memset(GameVars, 0, sizeof GameVars);
    WacForceAnimation = 0;
    // Starting at -1 makes the next wac_Tick count to 0, and 0 is a multiple of 64, so the first
    // pass runs at once and is tick 0.
    WacUpdateCounter = -1;
    WacTicks = -1;
    WacRandomState = RANDOM_SEED;
    WacColourFadeTime = 0;
    memset(WacWeaponFired, 0, sizeof WacWeaponFired);
    memset(WacBlockFire, 0, sizeof WacBlockFire);
    memset(WacSysVars, 0, sizeof WacSysVars);
    WacSquadLastMatched = -1;
    memset(WacSquadEvents, 0, sizeof WacSquadEvents);
    WacCurrentIf = 0;
}

// Compiles both scripts into one code buffer, resets the run state and runs the first pass before
// it returns. A null text is skipped, so with neither script the code is just what wac_FinishCode
// leaves. The result is 0 even after a compile error; wac_Load looks at WacErrorText for that.
int wac_LoadSources(const char* gameText, int32_t gameLength, const char* missionName,
    const char* missionText, int32_t missionLength)
{
    wac_StopRadio();
    wac_ClearSoundTriggers();
    FillMoveFaceTable();
    wac_ResetCompiler();
    // Shared by both compiles: the mission script continues where the game script stopped, so in a
    // pass the game script comes first.
    int32_t cursor = 0;
    if (gameText) wac_Compile("game.wac", &cursor, WAC_CODE_LIMIT, gameText, gameLength);
    if (missionText)
        wac_Compile(missionName ? missionName : "", &cursor, WAC_CODE_LIMIT, missionText, missionLength);
    wac_FinishCode(cursor);
    // Must come before the tick: the counters have to stand at -1 for that tick to start a pass,
    // and a later reset would wipe what the first pass set.
    ResetRunState();
    wac_Tick();
    return 0;
}

// A whole script file from the data folders or archives; null when it is
// missing or cannot be read (no error: scripts are optional).
static char* LoadScript(const char* name, int32_t* length)
{
    if (!file_Exists(name)) return nullptr;
    int32_t size = file_FileSizeEx(name);
    // An empty file counts as missing, which also keeps malloc from being asked for 0 bytes.
    if (size <= 0) return nullptr;
    char* text = (char*)malloc((size_t)size);
    if (!text) return nullptr;
    // A short read is dropped whole, so half a script is not compiled. The text gets no
    // terminator; its length has to travel with it.
    if (file_RawLoaderBoundedEx(name, text, size) != size) {
        free(text);
        return nullptr;
    }
    *length = size;
    // The caller owns the buffer and must free it.
    return text;
}

// Derives the mission script's name from the mission file by replacing what follows the last dot:
// "m01.bms" gives "m01.wac", and "m01" without a dot gives the same.
int wac_Load()
{
    // The 4 extra bytes hold ".wac" for a mission name that has no dot.
    char scriptName[MISSION_FILE_NAME + 4];
    str_Copy(scriptName, sizeof scriptName, MissionFileName);
    char* dot = strrchr(scriptName, '.');
    if (dot)
        dot[1] = 0;
    else
        str_Append(scriptName, sizeof scriptName, ".");
    str_Append(scriptName, sizeof scriptName, "wac");
    int32_t gameLength = 0, missionLength = 0;
    // The compiler resolves names through these lookups, so they must be set before
    // wac_LoadSources.
    wac_UseGameLookups();
    char* gameText = LoadScript("game.wac", &gameLength);
    // Without a mission the derived name would be just ".wac", so no file is looked for.
    char* missionText = MissionFileName[0] ? LoadScript(scriptName, &missionLength) : nullptr;
    wac_LoadSources(gameText, gameLength, scriptName, missionText, missionLength);
    // Script authors find the first compile error in the error log.
    if (WacErrorText[0]) sys_ErrLogF("mission script: %s", WacErrorText);
    free(gameText);
    free(missionText);
    return 0;
}

// Called once per update. Passes fall on counter values 0, 64, 128 and so on, which are ticks 0, 1
// and 2. Since 64 divides the counter's full range, the spacing stays even when it wraps.
int wac_Tick()
{
    // Counted in unsigned arithmetic: a game left running for a year wraps
    // the counters instead of overflowing them.
    WacUpdateCounter = (int32_t)((uint32_t)WacUpdateCounter + 1u);
    if ((uint32_t)WacUpdateCounter % UPDATES_PER_PASS == 0) {
        // Raised before the run so that the pass sees its own tick number in the system variables.
        WacTicks = (int32_t)((uint32_t)WacTicks + 1u);
        wac_Run(0);
    }
    return 0;
}

// With a code length of 0 a later wac_Run still refreshes the system variables but executes no
// words. The seatbelt is cleared by hand because wac_RefreshSysVars leaves it alone while there is
// a player.
void wac_Free()
{
    wac_StopRadio();
    WacSysVars[WSV_SEATBELT] = 0;
    WacCodeLength = 0;
}

// Returns 1 to n for a positive n. The state is rotated left by 9 bits, with a constant added if
// the top bit is then set; its low 16 bits serve as a fraction that is multiplied by n. From the
// seed 0x12333333 the state becomes 0x66666624, the fraction is 0x6624 / 65536 or about 0.399, and
// n = 10 gives 3 + 1 = 4.
int32_t wac_Random(int32_t n)
{
    uint32_t s = (WacRandomState << 9) | (WacRandomState >> 23);
    if ((int32_t)s < 0) s += 0x1ABB09u;
    WacRandomState = s;
    return (int32_t)((((uint64_t)(uint32_t)(s << 16)) * (uint64_t)(uint32_t)n) >> 32) + 1;
}

// Takes the slot with the least lifetime left. A free slot has 0 and so wins over a running one;
// when none is free, the event nearest its end is overwritten. On a tie the lowest slot is used.
int32_t wac_PostSquadEvent(int32_t missionId, int32_t who, int32_t eventId, int32_t lifetime)
{
    int32_t best = 0, smallest = 10000;
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++)
        if (WacSquadEvents[i].lifetime < smallest) {
            smallest = WacSquadEvents[i].lifetime;
            best = i;
        }
    // The fields follow the order of SquadEvent, which is not the order of the parameters.
    WacSquadEvents[best] = SquadEvent { eventId, missionId, who, lifetime };
    return lifetime;
}

// ---- the pass ----

const ScriptKeyword* wac_CallKeyword(uint32_t word)
{
    // The low 15 bits are the row, and a flag tells whether it belongs to the actions or the
    // conditions. A row outside its table gives null, which ends the pass in wac_Run.
    uint32_t row = word & 0x7FFFu;
    if (word & WAC_CALL_ACTION) return row < WAC_ACTIONS ? &WacActions[row] : nullptr;
    return row < WAC_CONDITIONS ? &WacConditions[row] : nullptr;
}

// The value behind an argument word; null for the zero word, a string, a
// slot outside its table or an absent music global.
static int32_t* ArgValue(uint32_t arg, const char** text)
{
    // The top byte names the table and the low 24 bits the index. The index is unsigned, so one
    // comparison covers both ends. The pointer leads into the live table, which lets a handler
    // write to a script variable through its argument.
    uint32_t table = arg >> 24, index = arg & 0xFFFFFFu;
    *text = "";
    switch (table) {
    case WACARG_V:
        if (index < MISSION_VARS) return &MissionVars[index];
        break;
    case WACARG_G:
        if (index < WAC_GAME_VARS) return &GameVars[index];
        break;
    case WACARG_SYS:
        if (index < WAC_SYSVARS) return &WacSysVars[index];
        break;
    case WACARG_NUM:
        if (index < WAC_NUMBERS) return &WacNumbers[index];
        break;
    case WACARG_STR:
        // A string sets the text but still returns null; wac_Run then gives the call a zero word
        // as its number.
        if (index < WAC_STRING_SPACE + WAC_STRING_MARGIN) *text = &WacStrings[index];
        break;
    case WACARG_MUSIC:
        if (WacLookups.music) {
            int32_t* p = WacLookups.music((int32_t)index);
            if (p) return p;
        }
        break;
    default:
        break;
    }
    return nullptr;
}

// One pass over the compiled words. The top byte marks a jump, THEN or IF; other words are calls,
// with the argument count in bits 16 to 23 and the argument words right behind. Call results
// gather in the accumulator, which THEN tests. An invalid word ends the pass early, but the squad
// and weapon upkeep after the loop still runs.
int wac_Run(int32_t first)
{
    wac_RefreshSysVars();
    // A reference, so the accumulator is the script's "result" variable itself and handlers can
    // see it during the pass.
    int32_t& acc = WacSysVars[WSV_RESULT];
    acc = 0;
    WacCurrentIf = 0;
    // The last word stays the end mark whatever a loader left there.
    const int32_t length = WacCodeLength;
    if (length > 0) WacCode[length - 1] = WAC_END_MARK;
    int32_t pos = first;
    while (pos >= 0 && pos < length) {
        uint32_t w = WacCode[pos];
        if (w == WAC_END_MARK) break;
        uint32_t op = w >> 24;
        int32_t target = (int32_t)(w & 0xFFFFFFu);
        if (op == WAC_OP_JUMP || op == WAC_OP_THEN) {
            // When true, execution falls into the body and the time is noted; when 0, THEN acts
            // like a jump past it.
            if (op == WAC_OP_THEN && acc != 0) {
                if (WacCurrentIf >= 0 && WacCurrentIf < WAC_MAX_IFS)
                    WacConditionTimes[WacCurrentIf] = WacTicks;
                pos++;
                continue;
            }
            // Jumps only go forward: one that does not would loop without
            // ever yielding, so it ends the pass.
            if (target <= pos) break;
            pos = target;
            continue;
        }
        // This and the jumps must be tested before the word is read as a call, because a call
        // keeps its combine mode and NOT flag in the same top byte.
        if (op == WAC_OP_IF) {
            // Numbers too large share the last entry, so the index stays inside WacConditionTimes.
            WacCurrentIf = target < WAC_MAX_IFS ? target : WAC_MAX_IFS - 1;
            pos++;
            continue;
        }
        int32_t count = (int32_t)((w >> 16) & 0xFF);
        const ScriptKeyword* k = wac_CallKeyword(w);
        // The arguments must end before the final end mark. With length 10, a call at 6 may have 2
        // arguments (6 + 2 = 8), but 3 would reach the mark at 9 and end the pass.
        if (!k || count > WAC_MAX_ARGS || pos + count >= length - 1) break;
        // A missing argument reads a zero word of its own, fresh for each
        // call, so a handler that writes one changes nothing else.
        static int32_t zeros[WAC_MAX_ARGS];
        WacCall call {};
        call.count = count;
        for (int32_t i = 0; i < WAC_MAX_ARGS; i++) {
            zeros[i] = 0;
            call.s[i] = "";
            call.v[i] = i < count ? ArgValue(WacCode[pos + 1 + i], &call.s[i]) : nullptr;
            if (!call.v[i]) call.v[i] = &zeros[i];
        }
        int32_t result = k->handler(&call);
        // NOT is applied to the handler's result before it is combined, not to the accumulator. It
        // turns 0 into 1 and other values into 0.
        if (w & WAC_CALL_NOT) result = result == 0 ? 1 : 0;
        switch ((w >> 24) & 0x7F) {
        case WAC_COMBINE_AND:
            acc &= result;
            break;
        case WAC_COMBINE_OR:
            acc |= result;
            break;
        case WAC_COMBINE_XOR:
            acc ^= result;
            break;
        // Other modes replace the accumulator, which is how a fresh condition drops the result of
        // the one before.
        default:
            acc = result;
            break;
        }
        pos += 1 + count;
    }
    // Counted down after the words have run, so an event posted between passes with lifetime 1 is
    // there for exactly one pass.
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++)
        if (WacSquadEvents[i].lifetime != 0) WacSquadEvents[i].lifetime--;
    memset(WacWeaponFired, 0, sizeof WacWeaponFired);
    return 0;
}

// ---- system variables ----

static int64_t FastDistance(int64_t a, int64_t b, int64_t c)
{
    // Estimates a length without a square root: after sorting, the largest part plus 11/32 of the
    // middle and 1/4 of the smallest. For 300, 400 and 0 that is 400 + 103 = 503, where the true
    // length is 500. The inputs must not be negative.
    int64_t t;
    if (a < b) t = a, a = b, b = t;
    if (a < c) t = a, a = c, c = t;
    if (b < c) t = b, b = c, c = t;
    return a + b * 11 / 32 + c / 4;
}

// Face expressions are not built yet: every person reads as without a face.
// The expression the person's face turns to next; -1 without a face.
static int32_t FaceOf(const Dcb* o)
{
    const FaceInstance* f = o ? model_FaceInstance(o->face) : nullptr;
    return f && f->object ? f->next : -1;
}

// The item definition's word that "sqb_rate" sets: the scan's person type.
static int32_t RateWord(const Dcb* o)
{
    // 0 without a definition, and the scan skips objects with 0, so this word decides who is
    // visible to scripts.
    return o->def ? o->def->class_params[0] : 0;
}

// Rebuilds the system variables from the world at the start of a pass. One scan over the objects
// finds the nearest person, the nearest dead one and the nearest living one of side 2, then copies
// their details out.
void wac_RefreshSysVars()
{
    int32_t* sv = WacSysVars;
    sv[WSV_TICKS] = WacTicks;
    sv[WSV_GAMEOVER] = MissionOutcome != 0;
    sv[WSV_WIN] = MissionOutcome == 1;
    sv[WSV_LOSE] = MissionOutcome == 2;
    sv[WSV_WIND] = WeatherWind.speed;
    const Dcb* player = world_PlayerObject();
    if (player) {
        // A dead body's hit points may have gone below 0; the script sees none.
        sv[WSV_HEALTH] = (player->flags & DCB_NOT_ALIVE) || player->hit_points < 0 ? 0 : player->hit_points;
        sv[WSV_MANA] = player->mana;
        sv[WSV_MOVE] = player->person.current_anim;
        sv[WSV_SSN] = player->mission_id;
        sv[WSV_FACE] = FaceOf(player);
        // The people update does not keep the hostile the player sees yet.
        sv[WSV_TSSN] = 0;
    } else {
        sv[WSV_HEALTH] = sv[WSV_MANA] = sv[WSV_MOVE] = sv[WSV_SSN] = 0;
        sv[WSV_SEATBELT] = 0;
        sv[WSV_TSSN] = 0;
    }
    const int64_t range = EnvSettings.fogDistance;
    // Twice the range stands for "nobody found": with fog at 500 units and an empty scan the
    // script reads a distance of 1000.
    int64_t nearDist = 2 * range, deadDist = 2 * range, badDist = 2 * range;
    // Relies on the constants from NearTSSN to BadGroup being consecutive. Details of someone
    // found in the last pass do not linger this way.
    for (int i = WSV_NEARTSSN; i <= WSV_BADGROUP; i++)
        sv[i] = 0;
    const Dcb *nearest = nullptr, *dead = nullptr, *bad = nullptr;
    // Without a player there is no point to measure from, so nothing is scanned.
    const int32_t used = !player || !OItems ? 0 : OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        const Dcb* o = &OItems[i];
        if (o == player || !o->type_index || RateWord(o) == 0) continue;
        // Widened to 64 bits first, since the difference of two 32-bit coordinates may not fit in
        // 32.
        int64_t dx = (int64_t)o->place.x - player->place.x, dy = (int64_t)o->place.y - player->place.y,
                dz = (int64_t)o->place.z - player->place.z;
        if (dx < 0) dx = -dx;
        if (dy < 0) dy = -dy;
        if (dz < 0) dz = -dz;
        // A square around the player in x and y. Height does not exclude an object here but does
        // add to its distance.
        if (dx > range || dy > range) continue;
        int64_t d = FastDistance(dx, dy, dz);
        const bool isDead = (o->flags & DCB_NOT_ALIVE) != 0;
        if (isDead && d < deadDist) deadDist = d, dead = o;
        if (!isDead && o->side == 2 && d < badDist) badDist = d, bad = o;
        // The living and the dead both compete here, so the nearest person may also be the dead or
        // the bad one.
        if (d < nearDist) nearDist = d, nearest = o;
    }
    if (bad) {
        sv[WSV_BADTYPE] = RateWord(bad);
        sv[WSV_BADSSN] = bad->mission_id;
        sv[WSV_BADMOVE] = bad->person.current_anim;
        sv[WSV_BADGROUP] = bad->team;
    }
    if (dead) {
        sv[WSV_DEADTYPE] = RateWord(dead);
        sv[WSV_DEADSSN] = dead->mission_id;
        sv[WSV_DEADMOVE] = dead->person.current_anim;
        sv[WSV_DEADGROUP] = dead->team;
    }
    if (const Dcb* o = nearest) {
        sv[WSV_NEARHP] = o->hit_points;
        sv[WSV_NEARTYPE] = RateWord(o);
        sv[WSV_NEARSSN] = o->mission_id;
        sv[WSV_NEARMOVE] = o->person.current_anim;
        sv[WSV_NEARFACE] = FaceOf(o);
        sv[WSV_NEARFIRE] = o->person.fire_request;
        sv[WSV_NEARMODE] = o->person.engagement_mode;
        // Without AI data the variables in this block keep the 0 from the clearing loop.
        if (const ItemAiData* ai = o->ai_data) {
            // The first three AI distances: attack maximum, engagement
            // maximum and minimum.
            sv[WSV_NEARATMAX] = ai->distance[0] >> 16;
            sv[WSV_NEAREDMAX] = ai->distance[1] >> 16;
            sv[WSV_NEAREDMIN] = ai->distance[2] >> 16;
            sv[WSV_NEARBLIND] = (ai->options >> 0) & 1;
            sv[WSV_NEARCOWARD] = (ai->options >> 16) & 1;
            sv[WSV_NEARFLYING] = (ai->options >> 18) & 1;
            sv[WSV_NEARGUARD] = (ai->options >> 1) & 1;
            sv[WSV_NEARWP] = ai->path_group;
            sv[WSV_NEARSUBWP] = ai->path_start;
            sv[WSV_NEARGROUP] = o->team;
            sv[WSV_NEARTEAM] = o->side;
            const Dcb* t = ai->target;
            // The target counts only while dcb_NetIndex still knows it; otherwise the script reads
            // 0.
            sv[WSV_NEARTSSN] = t && dcb_NetIndex(t) >= 0 ? t->mission_id : 0;
        }
    }
    // Twice a huge fog range does not fit 16.16; the whole units always do.
    sv[WSV_NEARDIST] = (int32_t)(nearDist >> 16);
    sv[WSV_DEADDIST] = (int32_t)(deadDist >> 16);
    sv[WSV_BADDIST] = (int32_t)(badDist >> 16);
}

// ---- save state ----

static void PutWords(uint8_t** p, const int32_t* words, int32_t count)
{
    // Moves the caller's pointer on by 4 bytes per word, so calls can be chained without computing
    // offsets. GetWords does the same for reading.
    for (int32_t i = 0; i < count; i++, *p += 4)
        le_PutU32(*p, (uint32_t)words[i]);
}

static void GetWords(const uint8_t** p, int32_t* words, int32_t count)
{
    for (int32_t i = 0; i < count; i++, *p += 4)
        words[i] = le_I32(*p);
}

// Writes 4-byte little-endian words without a header or a length. The buffer must hold
// MISSION_VARS + WAC_GAME_VARS + WAC_MAX_IFS + 2 * WAC_WEAPON_KINDS + 4 * WAC_SQUAD_SLOTS + 3
// words. A change in the order or in one of these sizes makes older saves unreadable.
void wac_SaveState(uint8_t* dest)
{
    uint8_t* p = dest;
    PutWords(&p, MissionVars, MISSION_VARS);
    PutWords(&p, GameVars, WAC_GAME_VARS);
    PutWords(&p, WacConditionTimes, WAC_MAX_IFS);
    le_PutU32(p, WacRandomState);
    p += 4;
    PutWords(&p, WacWeaponFired, WAC_WEAPON_KINDS);
    PutWords(&p, WacBlockFire, WAC_WEAPON_KINDS);
    // The squad events are stored field by field: the event ids of all slots, then the mission
    // ids, and so on.
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        le_PutU32(p, (uint32_t)WacSquadEvents[i].eventId);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        le_PutU32(p, (uint32_t)WacSquadEvents[i].missionId);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        le_PutU32(p, (uint32_t)WacSquadEvents[i].who);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        le_PutU32(p, (uint32_t)WacSquadEvents[i].lifetime);
    le_PutU32(p, (uint32_t)WacUpdateCounter);
    le_PutU32(p + 4, (uint32_t)WacTicks);
}

// Reads back in exactly the order of wac_SaveState. It must run after the scripts are loaded,
// because loading resets this state, and with the same scripts, because the condition times are
// indexed by IF number.
void wac_RestoreState(const uint8_t* src)
{
    const uint8_t* p = src;
    GetWords(&p, MissionVars, MISSION_VARS);
    GetWords(&p, GameVars, WAC_GAME_VARS);
    GetWords(&p, WacConditionTimes, WAC_MAX_IFS);
    WacRandomState = le_U32(p);
    p += 4;
    GetWords(&p, WacWeaponFired, WAC_WEAPON_KINDS);
    GetWords(&p, WacBlockFire, WAC_WEAPON_KINDS);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        WacSquadEvents[i].eventId = le_I32(p);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        WacSquadEvents[i].missionId = le_I32(p);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        WacSquadEvents[i].who = le_I32(p);
    for (int32_t i = 0; i < WAC_SQUAD_SLOTS; i++, p += 4)
        WacSquadEvents[i].lifetime = le_I32(p);
    // The position between passes is restored too: saved at update 100, the next pass comes 28
    // updates later, at 128.
    WacUpdateCounter = le_I32(p);
    WacTicks = le_I32(p + 4);
}
