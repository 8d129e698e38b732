/*
 * Reads weapon definitions line by line into a fixed table, fills in what they leave out, and
 * answers lookups, aim and checksum questions from that table. wpn_ParseDefLine opens a record at
 * "weapon", passes the lines on to the action parser or to ParseValue, and has FinishWeapon
 * complete the record at "end"; s_parse carries the open weapon from one line to the next. A
 * mission calls wpn_MissionLoad first and wpn_MissionFinish after it, because sounds, model points
 * and drop tables are taken from finished records.
 */
#include "weapons/weapon.h"

#include <cmath>
#include <cstring>

#include "core/crc.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/lineread.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "render/models/gpm.h"
#include "soldiers/animmap.h"
#include "soldiers/bonefile.h"
#include "soldiers/player.h"
#include "weapons/action.h"
#include "weapons/ammodef.h"
#include "weapons/defnum.h"
#include "weapons/wsnd.h"
#include "world/itemdef.h"

// The index is the weapon id. Entry 0 is the "null" weapon, and an empty name marks a free entry.
WeaponType WeaponTable[WPN_TABLE_SIZE];
// Indexed by class number, with 0 unused. wpn_ResetTable leaves it alone, so limits stay from one
// mission load to the next until wpn_ResetRun.
int32_t ammoclass_max_carry[WPN_CLASSES];
int32_t WeaponsLoadedOnce;
int (*WpnUseAltFace)();

const WpnNameBit WeaponFlagNames[14] = {
    { "Scoped", WF_SCOPED },
    { "Sighted", WF_SIGHTED },
    { "Underwater", WF_UNDERWATER },
    { "AutoLob", WF_AUTOLOB },
    { "NoClipsNoDraw", WF_NOCLIPSNODRAW },
    { "Burst", WF_BURST },
    { "NotDropable", WF_NOTDROPABLE },
    { "Emplaced", WF_EMPLACED },
    { "Auto", WF_AUTO },
    { "norangecheck", WF_NORANGECHECK },
    { "Primary", WF_PRIMARY },
    { "Secondary", WF_SECONDARY },
    { "Sniper", WF_SNIPER },
    { "OkWhileJumping", WF_OKWHILEJUMPING },
};

const WpnNameBit AmmoClassNames[29] = {
    { "CLASS_MANA", 1 },
    { "CLASS_HP", 2 },
    { "CLASS_45cal", 3 },
    { "CLASS_RGRENADE", 4 },
    { "CLASS_SGSHELL", 5 },
    { "CLASS_556MM", 6 },
    { "CLASS_556MMSAW", 7 },
    { "CLASS_762HPBT", 8 },
    { "CLASS_9mm", 9 },
    { "CLASS_GRENADEHE", 10 },
    { "CLASS_GRENADEFB", 11 },
    { "CLASS_GRENADESM", 12 },
    { "CLASS_GRENADECS", 13 },
    { "CLASS_9MMSMG", 14 },
    { "CLASS_762MMAUTO", 15 },
    { "CLASS_50CAL", 16 },
    { "CLASS_300MAG", 17 },
    { "CLASS_40MMNADE", 18 },
    { "CLASS_SATCHEL", 19 },
    { "CLASS_CLAYMORE", 20 },
    { "CLASS_AT4", 21 },
    { "CLASS_POWER1", 22 },
    { "CLASS_POWER2", 23 },
    { "CLASS_POWER3", 24 },
    { "CLASS_POWER4", 25 },
    { "CLASS_POWER5", 26 },
    { "CLASS_POWER6", 27 },
    { "CLASS_POWER7", 28 },
    { "CLASS_POWER8", 29 },
};

const char* const WeaponActionNames[WPN_ACTIONS] = { "idle", "emptyidle", "fire", "recoil", "reload", "empty",
    "switchto", "switchfrom", "switchrank" };

// Character types: the "charfilter" bit is 1 << index, the "classrounds"
// entry is the index.
static const char* const CharTypeNames[4] = { "cqb", "medic", "sniper", "gunner" };

static const WpnNameBit SightBlends[6] = {
    { "blend", 0x631 },
    { "add", 0x632 },
    { "multiply", 0x608 },
    { "blendat", 0x40631 },
    { "addat", 0x40632 },
    { "multiplyat", 0x40638 },
};

// Parser state over one read.
static struct
{
    WeaponType* rec; // the weapon being filled
    // 1 from an "action" line to its "end", which decides what the next "end" closes.
    int32_t inAction;
    // Off outside wpn_LoadDefs, so finishing the "null" weapon in wpn_ResetTable logs nothing.
    int32_t reports; // error reports on
    // Only remembered while the lines are read; FinishWeapon loads it, so its place within the
    // weapon block does not matter.
    char animFile[WPN_ANIM_FILE + 1];
} s_parse;

// Item ids taken by "items.def" push the weapons' ids up; the offset lives
// for the run, as the binding does.
static int32_t s_itemOffset;

static int32_t FindName(const WpnNameBit* table, int32_t count, const char* name)
{
    for (int32_t i = 0; i < count; i++)
        if (str_ICmp(table[i].name, name) == 0) return i;
    return -1;
}

// Here the table's bit field holds a plain class number, not a mask. Numbers start at 1, which
// leaves 0 free to mean unknown or no name.
int32_t ammo_FindClass(const char* name)
{
    int32_t i = name ? FindName(AmmoClassNames, 29, name) : -1;
    return i < 0 ? 0 : (int32_t)AmmoClassNames[i].bit;
}

static int32_t CharTypeIndex(const char* name)
{
    for (int32_t i = 0; i < 4; i++)
        if (str_ICmp(CharTypeNames[i], name) == 0) return i;
    return -1;
}

static int32_t SatAbs(int32_t v)
{
    // INT32_MIN has no positive counterpart, so it becomes INT32_MAX; negating it would overflow.
    return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v);
}

// Puts together one log line and leaves out the parts that are null. Weapon "knife", item "rank",
// param "9" give "weapon.def: knife in item rank with param 9: " and then the message.
void wpn_DefError(const char* weapon, const char* item, const char* param, const char* message)
{
    if (!s_parse.reports) return;
    char text[512];
    if (weapon)
        str_Format(text, sizeof text, "weapon.def: %s", weapon);
    else
        str_Copy(text, sizeof text, "weapon.def");
    if (item) {
        str_Append(text, sizeof text, " in item ");
        str_Append(text, sizeof text, item);
    }
    if (param) {
        str_Append(text, sizeof text, " with param ");
        str_Append(text, sizeof text, param);
    }
    if (message) {
        str_Append(text, sizeof text, ": ");
        str_Append(text, sizeof text, message);
    }
    sys_ErrLog(text);
}

// Zero is a real value for some fields, so those get another start: -1 in round_type means the
// weapon fires no round. The two text pointers begin as empty strings and not null.
static void ClearRecord(WeaponType* w)
{
    memset(w, 0, sizeof *w);
    w->clipsize = 1;
    w->startrounds = -1;
    w->round_type = -1;
    w->renderfov = 80.0f;
    w->loadout_menu_textid = "";
    w->attachtextid = "";
}

// ---- finishing a weapon ----

// Frames an animation entry lasts; taking it moves the id's ring on to the
// next alternative.
static int32_t AnimLength(AnimController* controller, int32_t id)
{
    if (id <= 0 || id >= ANIM_IDS) return 0;
    AnimMap* map = anim_MapOf(controller);
    if (!map) return 0;
    AnimEntry* e = map->entries[id];
    if (!e) return 0;
    int32_t frames = 0;
    // Clip frames become game frames at 62.5 a second: 20 frames at 25 per second last 50, and the
    // function returns 51 with the one added below. A clip without a rate counts as 0 frames and
    // returns 1.
    if (e->clip && e->clip->fps) frames = (int32_t)std::lround(e->clip->frameCount * 62.5 / e->clip->fps);
    if (e->next) map->entries[id] = e->next;
    return frames + 1;
}

// Builds the name from the action, such as "wpn_std_fire", and looks it up. An action without such
// a row gets act_Null, so the caller never receives a null function.
static ActionFn DefaultFunction(int32_t action)
{
    char name[40];
    str_Format(name, sizeof name, "wpn_std_%s", WeaponActionNames[action]);
    const ActionFunctionEntry* rows = act_FunctionTable();
    for (int32_t i = 0; i < ACT_FUNCTION_COUNT; i++)
        if (rows[i].name && str_ICmp(rows[i].name, name) == 0) return rows[i].function;
    return act_Null;
}

static int ItemIdTaken(int32_t id, const char** name)
{
    for (int32_t i = 0; ItemDefs && i < ItemDefCount; i++)
        if (ItemDefs[i].id == id) {
            *name = ItemDefs[i].name;
            return 1;
        }
    return 0;
}

// Gives a weapon its power-up item definition under an unused item id. Once a load has completed
// this returns at once, so later missions add no second set of definitions.
static void BindItemType(WeaponType* w)
{
    if (WeaponsLoadedOnce) return;
    int32_t id = WPN_ITEM_BASE + wpn_IdOf(w) + s_itemOffset;
    if (id > WPN_ITEM_LAST) {
        sys_ErrLog("weapon2: error, exceeded allocated item.def range for weapons");
        return;
    }
    const char* holder = nullptr;
    // Each taken id also raises s_itemOffset, which moves the weapons after this one. If weapon 3
    // finds base + 3 taken it gets base + 4, and weapon 4 then starts at base + 5 and does not run
    // into it.
    while (ItemIdTaken(id, &holder)) {
        sys_ErrLogF("weapon2: %s unable to assign type_id %i, item %s was there, trying higher", w->name, id, holder);
        id++;
        s_itemOffset++;
        if (id >= WPN_ITEM_LAST) {
            sys_ErrLog("weapon2: gave up trying to find a type id");
            return;
        }
    }
    ItemDef* def = item_NewDef();
    if (!def) return;
    char name[sizeof def->name];
    str_Copy(name, sizeof name, w->name);
    str_Append(name, sizeof name, "-pwrup");
    str_CopyN(def->name, sizeof def->name, name, 30);
    def->id = id;
    def->kind = ITEM_OBJECT;
    def->attrib = 0x2; // a power-up: never supports anything
    w->itemType = id;
}

// Completes a record once its lines are read. The animation map comes first because the delays of
// the actions are measured from it; then each of the nine actions gets a definition, a function
// and delays. Only a full action table leaves an action empty, which is why later code checks for
// null.
static void FinishWeapon(WeaponType* w)
{
    if (s_parse.animFile[0]) {
        if (w->animObject)
            wpn_DefError(w->name, "animadm", nullptr, "Bad Parser State while initializing anim object");
        else if (!anim_LoadMap(s_parse.animFile, DEFKEY_ANIMMAP, &w->animObject) || !w->animObject) {
            w->animObject = nullptr;
            wpn_DefError(w->name, "animadm", s_parse.animFile, "failed to initialiaze anim object");
        }
    }
    // A weapon that has an ammunition class uses at least one round a shot; without a class, 0
    // stays.
    if (w->roundsPerShot == 0 && w->ammoclass) w->roundsPerShot = 1;
    for (int32_t i = 0; i < WPN_ACTIONS; i++) {
        ActionDef* a = w->actions[i];
        if (!a) {
            // The generated name joins weapon and action, as in "knife_fire". It is looked up
            // before a free slot is taken, so an action already there under that name is used
            // again.
            char name[ACT_NAME];
            str_Format(name, sizeof name, "%s_%s", w->name, WeaponActionNames[i]);
            a = act_FindByName(name);
            if (!a) {
                a = act_FindFree();
                if (!a) {
                    wpn_DefError(w->name, "action", WeaponActionNames[i], "no room for a default action");
                    continue;
                }
                act_Reset(a);
                str_Copy(a->name, sizeof a->name, name);
            }
            w->actions[i] = a;
            wpn_DefError(w->name, "action", WeaponActionNames[i], "generating default action");
        }
        // This covers both a freshly generated action and a parsed one that named no function.
        if (!a->function || a->function == act_Null) {
            a->function = DefaultFunction(i);
            wpn_DefError(w->name, "action", WeaponActionNames[i], "assigning default fcn");
        }
        // A delay of -1 means the definition gave none. Without an animation there is no length to
        // measure, so it becomes 0, while a delay that was given stays.
        if (!a->anim[0]) {
            if (a->delaystart == -1) a->delaystart = 0;
            if (a->delay == -1) a->delay = 0;
        } else if (!w->animObject) {
            if (a->delaystart == -1) a->delaystart = 0;
            if (a->delay == -1) a->delay = 0;
            wpn_DefError(w->name, "action", a->anim, "Error, need to define a anim adm");
        } else {
            a->animIndex = anim_IdFromName(a->anim);
            if (a->animIndex < 0) {
                if (a->delaystart == -1) a->delaystart = 0;
                if (a->delay == -1) a->delay = 0;
                wpn_DefError(w->name, "action", a->anim, "could not find anim");
            } else {
                if (a->delaystart == -1) a->delaystart = AnimLength(w->animObject, a->animIndex);
                // The delay is what remains of the animation after delaystart: of 51 frames with a
                // start of 20 it is 31. When the start is as long as the animation or longer, the
                // whole length is used, so the delay never turns negative here. If both were left
                // out and the id has several clips, the two calls measure successive ones.
                if (a->delay == -1) {
                    int32_t len = AnimLength(w->animObject, a->animIndex);
                    a->delay = len > a->delaystart ? len - a->delaystart : len;
                }
                // This goes through the error report although it tells of success.
                wpn_DefError(w->name, "action", a->anim, "anim for action found");
            }
        }
    }
    if (w->animObject) anim_SetAnimation(w->animObject, 1);
    BindItemType(w);
}

// ---- the table ----

void wpn_ResetRun()
{
    memset(ammoclass_max_carry, 0, sizeof ammoclass_max_carry);
    WeaponsLoadedOnce = 0;
    s_itemOffset = 0;
}

void wpn_ResetTable()
{
    for (WeaponType& w : WeaponTable)
        ClearRecord(&w);
    // The name keeps entry 0 from being taken as free, so defined weapons start at id 1.
    str_Copy(WeaponTable[0].name, WPN_NAME, "null");
    memset(&s_parse, 0, sizeof s_parse);
    FinishWeapon(&WeaponTable[0]);
}

// Searches all entries, with 0 and the free ones among them. An empty name would match a free
// entry, so callers must rule it out first.
static int32_t FindAny(const char* name)
{
    for (int32_t i = 0; name && i < WPN_TABLE_SIZE; i++)
        if (str_ICmp(WeaponTable[i].name, name) == 0) return i;
    return -1;
}

// Frames from one shot to the next: the fire delay plus both recoil delays, so 4, 0 and 6 make 10.
// The sum is taken in 64 bits and clamped, since the definitions can hold large numbers.
static int32_t CycleTicks(const WeaponType* w)
{
    const ActionDef* fire = w->actions[WA_FIRE];
    const ActionDef* recoil = w->actions[WA_RECOIL];
    int64_t t = (fire ? fire->delay : 0) + (int64_t)(recoil ? recoil->delaystart : 0) + (recoil ? recoil->delay : 0);
    return t > INT32_MAX ? INT32_MAX : (t < INT32_MIN ? INT32_MIN : (int32_t)t);
}

int wpn_LoadDefs(const char* fileName, uint32_t key)
{
    memset(&s_parse, 0, sizeof s_parse);
    s_parse.reports = 1;
    int r = cfg_ReadDefFile(fileName, wpn_ParseDefLine, key);
    // A weapon left open (no "end", or a read that stopped inside it) is
    // finished all the same, so every named record has its nine actions.
    if (s_parse.rec) FinishWeapon(s_parse.rec);
    // Done after the whole read, when every open weapon has been finished and its delays of -1
    // have been replaced.
    for (WeaponType& w : WeaponTable)
        if (w.name[0]) w.cycleTicks = CycleTicks(&w);
    memset(&s_parse, 0, sizeof s_parse);
    // Set last, because FinishWeapon binds item types only while this is 0.
    WeaponsLoadedOnce = 1;
    return r;
}

int wpn_MissionLoad(const char* fileName, uint32_t key)
{
    wpn_ResetTable();
    // The checksum logged below covers values worked out during the load, such as cycleTicks, so
    // it has to come after it.
    int r = wpn_LoadDefs(fileName, key);
    wpn_ResetAnimObjects();
    sys_ErrLogF("Weapon Table CRC: %x", wpn_TableCrc());
    return r;
}

void wpn_MissionFinish()
{
    wpn_PreloadSounds();
    wpn_BindModelPoints();
    wpn_BuildDropTables();
}

// ---- the line callback ----

static void LoadModel(WeaponType* w, const char* key, const char* file, const char* option, ModelHeader** out)
{
    int depth = str_ICmp(option, "nocheckdepth") == 0;
    // The load flags are set for this one model and cleared right after it, so the next load does
    // not inherit them.
    if (depth) gpm_SetNextLoadFlags(0x300000, 0);
    int32_t loadedNow = 0;
    ModelHeader* m = gpm_LoadModel(file, &loadedNow);
    if (depth) gpm_SetNextLoadFlags(0, 0);
    if (!m) {
        wpn_DefError(w->name, key, file, "load failed");
        return;
    }
    // A model that was loaded before is reported but still used.
    if (!loadedNow) wpn_DefError(w->name, key, file, "gfx already loaded");
    // With a null out the model is loaded, but the record keeps no pointer to it.
    if (out) *out = m;
}

static int FileThere(WeaponType* w, const char* key, const char* file)
{
    if (file[0] && file_Exists(file)) return 1;
    wpn_DefError(w->name, key, file, "could not find file");
    return 0;
}

static void SetIcon(WpnIcon* icon, const char* file)
{
    memset(icon, 0, sizeof *icon);
    str_Copy(icon->file, sizeof icon->file, file);
}

// Token i, "" past the end of the line (only tokens 0..2 are always there).
static const char* Tok(const TokenLine* line, int32_t i)
{
    return i >= 0 && i < line->count ? line->tokens[i] : "";
}

// Reads three whole numbers and three angles in degrees. 11930464 is 2^32 / 360 without its
// fraction, so 90 degrees become 1073741760, just under a quarter turn. It reads tokens 1 to 6
// directly, so the caller must have checked that the line has seven.
static void ReadPlacement(int32_t* out, TokenLine* line)
{
    for (int32_t i = 0; i < 3; i++)
        out[i] = defnum_Int(line->tokens[1 + i]);
    for (int32_t i = 3; i < 6; i++)
        out[i] = defnum_Scale((float)defnum_Float(line->tokens[1 + i]), 11930464.0);
}

static int ParseAction(WeaponType* w, TokenLine* line, int32_t lineNumber)
{
    const char* value = line->tokens[1];
    int32_t index = -1;
    for (int32_t i = 0; i < WPN_ACTIONS; i++)
        if (str_ICmp(WeaponActionNames[i], value) == 0) index = i;
    if (index < 0) {
        wpn_DefError(w->name, "action", value, "invalid action");
        return 0;
    }
    // The block opens even when the action table is full, so its lines and
    // its "end" stay inside it.
    if (act_ParseLine(line, lineNumber, w->name) == 0) w->actions[index] = act_Current();
    s_parse.inAction = 1;
    return 0;
}

// Stores one key of the open weapon. A key that matches nothing is passed over without a report,
// and a key given twice mostly overwrites, while flags, charfilter and sights add up.
static void ParseValue(WeaponType* w, TokenLine* line)
{
    const char* key = line->tokens[0];
    const char* a = line->tokens[1];
    const char* b = line->tokens[2];
    auto is = [key](const char* k) { return str_ICmp(key, k) == 0; };
    if (is("category")) {
        w->category = defnum_Int(a);
        // A bad value costs only this setting: the weapon stays and falls back to category 0.
        if (w->category < 0 || w->category >= WPN_CATEGORIES) {
            wpn_DefError(w->name, key, a, "category out of range, reset to zero");
            w->category = 0;
        }
    } else if (is("rank")) {
        w->rank = defnum_Int(a);
        if (w->rank < 0 || w->rank >= WPN_RANKS) {
            wpn_DefError(w->name, key, a, "rank out of range, reset to zero");
            w->rank = 0;
        }
    } else if (is("statid")) {
        w->statid = defnum_Int(a);
    } else if (is("clipsize")) {
        w->clipsize = defnum_Int(a);
    } else if (is("startrounds")) {
        w->startrounds = defnum_Int(a);
    } else if (is("classrounds")) {
        int32_t t = CharTypeIndex(a);
        if (t < 0)
            wpn_DefError(w->name, key, a, "unrecognized character type");
        else
            w->classrounds[t] = defnum_Int(b);
    } else if (is("error_hip")) {
        // Stored in 16.16, so 0.5 becomes 32768.
        w->error_hip = defnum_Scale(defnum_Float(a), 65536.0);
    } else if (is("error_up")) {
        w->error_up = defnum_Scale(defnum_Float(a), 65536.0);
    } else if (is("round_type")) {
        // The ammunition table must be loaded before the weapons: without it every name counts as
        // unknown and round_type stays as it was. Index 0 also means unknown here.
        int32_t r = AmmoDefs ? ammo_FindIndex(a) : 0;
        if (r == 0)
            wpn_DefError(w->name, key, a, "unknown round");
        else
            w->round_type = r;
    } else if (is("special_hold")) {
        w->special_hold = defnum_Int(a);
    } else if (is("attack_anim")) {
        w->attack_anim = defnum_Int(a);
    } else if (is("run_anim")) {
        w->run_anim = defnum_Int(a);
    } else if (is("animadm") || is("animcal")) {
        str_Copy(s_parse.animFile, sizeof s_parse.animFile, a);
    } else if (is("flags")) {
        int32_t i = FindName(WeaponFlagNames, 14, a);
        if (i < 0)
            wpn_DefError(w->name, "flag", a, "unrecognized flag");
        else
            w->flags |= WeaponFlagNames[i].bit;
    } else if (is("charfilter")) {
        int32_t t = CharTypeIndex(a);
        if (t < 0)
            wpn_DefError(w->name, key, a, "unrecognized character type");
        else
            w->charfilter |= 1u << t;
    } else if (is("clipslot")) {
        w->clipslot = SatAbs(defnum_Int(a));
    } else if (is("ammoclass")) {
        w->ammoclass = ammo_FindClass(a);
        // A count of 0 is raised to 1 in FinishWeapon when the class is known.
        w->roundsPerShot = SatAbs(defnum_Int(b));
        if (!w->ammoclass) wpn_DefError(w->name, key, a, "unrecognized ammo class");
    } else if (is("hudclipgfx")) {
        const char* file = Tok(line, 3);
        // The file is checked before anything is stored, so a missing picture leaves position and
        // icon as they were.
        if (!FileThere(w, key, file)) return;
        w->hudclipPos[0] = defnum_Int(a);
        w->hudclipPos[1] = defnum_Int(b);
        SetIcon(&w->hudclipgfx, file);
    } else if (is("hudrndgfx")) {
        // Seven tokens are the key, four position numbers, a count and the file. Only the first
        // three are always present, so the number is checked before the rest are read.
        if (line->count < 7) {
            wpn_DefError(w->name, key, nullptr, "too few params");
            return;
        }
        const char* file = line->tokens[6];
        if (!FileThere(w, key, file)) return;
        for (int32_t i = 0; i < 4; i++)
            w->hudrndPos[i] = defnum_Int(line->tokens[1 + i]);
        w->hudrndCount = (uint8_t)defnum_Int(line->tokens[5]);
        SetIcon(&w->hudrndgfx, file);
    } else if (is("targetpitchmax")) {
        w->targetpitchmax = (BinAngle)defnum_Scale(defnum_Float(a), 11930464.0);
    } else if (is("targetpitchmin")) {
        // The negative factor lets the file give the lower limit as a positive number: 10 means 10
        // degrees below level. The yaw range below uses one number for both sides in the same way.
        w->targetpitchmin = (BinAngle)defnum_Scale(defnum_Float(a), -11930464.0);
    } else if (is("targetyawrange")) {
        w->targetyawrange[0] = (BinAngle)defnum_Scale(defnum_Float(a), 11930464.0);
        w->targetyawrange[1] = (BinAngle)defnum_Scale(defnum_Float(a), -11930464.0);
    } else if (is("launchuserpoint")) {
        str_Copy(w->launchuserpoint, sizeof w->launchuserpoint, a);
    } else if (is("soundfireloop")) {
        str_Copy(w->soundfireloopName, sizeof w->soundfireloopName, a);
    } else if (is("soundtrailoff")) {
        str_Copy(w->soundtrailoffName, sizeof w->soundtrailoffName, a);
    } else if (is("soundhead")) {
        str_Copy(w->soundheadName, sizeof w->soundheadName, a);
    } else if (is("pos") || is("tpos")) {
        if (line->count < 7) {
            wpn_DefError(w->name, key, a, "too few params");
            return;
        }
        if (is("pos")) {
            ReadPlacement(w->pos, line);
            // The view position starts as a copy of the normal one; "tpos" has no such copy.
            memcpy(w->viewPos, w->pos, sizeof w->pos);
        } else {
            ReadPlacement(w->tpos, line);
        }
    } else if (is("renderfov")) {
        w->renderfov = (float)defnum_Int(a);
    } else if (is("gfx1")) {
        LoadModel(w, key, a, b, &w->gfx1);
    } else if (is("gfx1a")) {
        // "gfx1a" and "gfx1b" are both loaded, but only one ends up in gfx1alt: the second when
        // WpnUseAltFace returns non-zero, otherwise the first. With no callback set, the first is
        // kept.
        int alt = WpnUseAltFace && WpnUseAltFace();
        LoadModel(w, key, a, b, alt ? nullptr : &w->gfx1alt);
    } else if (is("gfx1b")) {
        int alt = WpnUseAltFace && WpnUseAltFace();
        LoadModel(w, key, a, b, alt ? &w->gfx1alt : nullptr);
    } else if (is("gfx3")) {
        LoadModel(w, key, a, b, &w->gfx3);
    } else if (is("gfxhands")) {
        LoadModel(w, key, a, b, &w->gfxhands);
    } else if (is("crosshair") || is("hudicon")) {
        if (FileThere(w, key, a)) SetIcon(is("crosshair") ? &w->crosshair : &w->hudicon, a);
    } else if (is("sights")) {
        if (!FileThere(w, key, a)) return;
        // Layers keep the order of their lines, and those beyond WPN_SIGHTS are dropped with a
        // report.
        if (w->sightCount >= WPN_SIGHTS) {
            wpn_DefError(w->name, key, a, "too many sight layers");
            return;
        }
        WpnSight* s = &w->sights[w->sightCount++];
        memset(s, 0, sizeof *s);
        str_Copy(s->file, sizeof s->file, a);
        // The tokens after the file are x, y, width, height, blend name, mode and slide amount.
        // Tok gives an empty string for those left out, so a short line is still accepted; a blend
        // that is missing or unknown becomes plain "blend".
        int32_t blend = FindName(SightBlends, 6, Tok(line, 6));
        s->material = blend < 0 ? 0x631 : SightBlends[blend].bit;
        s->x = defnum_Int(Tok(line, 2));
        s->y = defnum_Int(Tok(line, 3));
        s->w = defnum_Int(Tok(line, 4));
        s->h = defnum_Int(Tok(line, 5));
        if (str_ICmp(Tok(line, 7), "scale") == 0) s->scale = 1;
        if (str_ICmp(Tok(line, 7), "slide") == 0) {
            s->slideOn = 1;
            s->slide = defnum_Int(Tok(line, 8));
        }
    } else if (is("loadout_menu_icon")) {
        if (!FileThere(w, key, a)) return;
        memset(w->loadout_menu_icon, 0, sizeof w->loadout_menu_icon);
        memcpy(w->loadout_menu_icon, a, strnlen(a, WPN_NAME));
    } else if (is("loadout_menu_textid")) {
        w->loadout_menu_textid = text_GameString("WepDes", a);
    } else if (is("attachtextid")) {
        w->attachtextid = text_GameString("overlays", a);
    } else if (is("weapon_class")) {
        static const char* const Classes[] = { "accessory", "primary", "secondary", "grenade" };
        // An unknown class name changes nothing, so a fresh record stays at 0, the accessory
        // class.
        for (int32_t c = 0; c < 4; c++)
            if (str_ICmp(a, Classes[c]) == 0) w->weapon_class = c;
    } else if (is("loadout_selectable")) {
        w->loadout_selectable = defnum_Int(a);
    } else if (is("loadout_subclasses")) {
        w->loadout_subclasses = defnum_Int(a);
    } else if (is("scope_max_zero")) {
        w->scope_max_zero = defnum_Int(a);
        w->zeroStep = defnum_Int(b);
    } else if (is("scope_max_mag")) {
        w->scope_max_mag = defnum_Int(a);
    }
}

// Handles one line and returns 1 in two cases, a weapon inside an open weapon and a full table;
// lines that are merely wrong are reported or ignored and return 0. The order of the tests
// matters: "weapon", "end" and "ammoclass_max_carry" are recognised anywhere, even inside an
// action, before a line goes to the action or the weapon.
int wpn_ParseDefLine(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count < 1) return 0;
    const char* key = line->tokens[0];
    const char* value = line->tokens[1];
    WeaponType* w = s_parse.rec;
    if (str_ICmp(key, "weapon") == 0) {
        // The open weapon stays in s_parse.rec, so wpn_LoadDefs can still finish it.
        if (w) {
            wpn_DefError(w->name, nullptr, nullptr, "weapon didn't have an end");
            return 1;
        }
        if (!value[0]) {
            // An empty name would mark the record free again.
            wpn_DefError(nullptr, "weapon", nullptr, "weapon without a name");
            return 0;
        }
        // A name already in the table takes its old entry and id again, and the entry is cleared
        // first, so nothing of the earlier definition remains.
        int32_t i = FindAny(value);
        if (i == 0) {
            i = -1; // "null" counts as a full table
        } else if (i < 0) {
            for (int32_t k = 0; k < WPN_TABLE_SIZE && i < 0; k++)
                if (!WeaponTable[k].name[0]) i = k;
        }
        if (i < 0) {
            wpn_DefError(value, nullptr, nullptr, "need more space in table");
            return 1;
        }
        w = &WeaponTable[i];
        ClearRecord(w);
        str_Copy(w->name, sizeof w->name, value);
        s_parse.rec = w;
        s_parse.inAction = 0;
        s_parse.animFile[0] = 0;
        return 0;
    }
    if (str_ICmp(key, "end") == 0) {
        // The same word closes both blocks, and the inner one goes first: the action here, the
        // weapon at the next "end".
        if (s_parse.inAction) {
            if (!act_Current()) wpn_DefError("unknown", nullptr, nullptr, "missing end with action");
            act_ParseLine(line, lineNumber, w ? w->name : nullptr);
            s_parse.inAction = 0;
            return 0;
        }
        if (!w) {
            wpn_DefError("unknown", nullptr, nullptr, "missing end with weapon \"name\"");
            return 0;
        }
        FinishWeapon(w);
        s_parse.rec = nullptr;
        s_parse.inAction = 0;
        s_parse.animFile[0] = 0;
        return 0;
    }
    if (str_ICmp(key, "ammoclass_max_carry") == 0) {
        int32_t id = ammo_FindClass(value);
        // Class 0 means the name was not found, and the upper bound keeps the write inside the
        // array.
        if (id <= 0 || id >= WPN_CLASSES) {
            wpn_DefError(w ? w->name : nullptr, "ammoclass_max_carry", value, "unrecognized ammo class");
            return 0;
        }
        ammoclass_max_carry[id] = SatAbs(defnum_Int(line->tokens[2]));
        return 0;
    }
    // Values outside a weapon block have no record to go to and are ignored.
    if (!w) return 0;
    // Asked before ParseValue, so a key that exists for actions and weapons alike goes to the open
    // block.
    if (s_parse.inAction) {
        act_ParseLine(line, lineNumber, w->name);
        return 0;
    }
    if (str_ICmp(key, "action") == 0) return ParseAction(w, line, lineNumber);
    ParseValue(w, line);
    return 0;
}

// ---- mission start ----

void wpn_ResetAnimObjects()
{
    for (WeaponType& w : WeaponTable)
        if (w.animObject) anim_SetAnimation(w.animObject, 1);
}

// Returns the node's position plus one, so that 0 can mean no such point: the first node gives 1.
// The result has to fit a byte, so nodes from index 255 on count as not found.
static uint8_t PointIndex(ModelHeader* model, const char* name)
{
    if (!model || !name || !name[0]) return 0;
    ModelNode* n = gpm_FindNamedNode(model, name);
    if (!n) return 0;
    ptrdiff_t i = n - model->nodes;
    return i >= 0 && i < 255 ? (uint8_t)(i + 1) : 0;
}

void wpn_BindModelPoints()
{
    memset(LocalPlayer.sharedClips, 0, sizeof LocalPlayer.sharedClips);
    for (WeaponType& w : WeaponTable) {
        if (!w.name[0]) continue;
        // The fallback points at the name inside the record and is no copy, so it changes when the
        // entry is cleared for another weapon.
        if (!w.loadout_menu_textid || !w.loadout_menu_textid[0]) w.loadout_menu_textid = w.name;
        w.launchPointIndex = PointIndex(w.gfx3, w.launchuserpoint);
        w.scopePointIndex = PointIndex(w.gfx3, "scope");
        for (ActionDef* a : w.actions) {
            if (!a) continue;
            // The same point name is looked up in two models, gfx3 for the world and gfx1 for the
            // view, as its node number can differ between them.
            a->worldPoint = PointIndex(w.gfx3, a->particleuserpoint);
            a->viewPoint = PointIndex(w.gfx1, a->particleuserpoint);
        }
        // A sound that was not named keeps the zero from ClearRecord.
        if (w.soundfireloopName[0]) w.soundfireloop = wsnd_FindTrigger(w.soundfireloopName);
        if (w.soundtrailoffName[0]) w.soundtrailoff = wsnd_FindTrigger(w.soundtrailoffName);
        if (w.soundheadName[0]) w.soundhead = wsnd_FindTrigger(w.soundheadName);
    }
    if (AmmoDefs) ammo_FindKillZones();
}

void wpn_PreloadSounds()
{
    for (WeaponType& w : WeaponTable) {
        if (!w.name[0]) continue;
        // An action can be missing here if the action table was full when its weapon was finished.
        for (ActionDef* a : w.actions) {
            if (!a) continue;
            if (a->soundset) wsnd_Preload(a->soundset);
            if (a->soundsetend) wsnd_Preload(a->soundsetend);
        }
    }
}

// Elevation for a range x (16.16): the round falls 167 more each frame of
// its flight (16.16 units per frame squared).
static BinAngle DropRule(const WeaponType* w, int64_t x, int32_t* dropOut)
{
    // Cleared first, so each early return below leaves a drop of 0 along with the angle 0.
    if (dropOut) *dropOut = 0;
    if (!w || !AmmoDefs || w->round_type < 0) return 0;
    const AmmoDef* def = ammo_GetDef(w->round_type);
    // The division drops the fraction, so a velocity under 62 becomes 0 and gives no elevation.
    int64_t v = def ? def->velocity / 62 : 0; // whole units per frame
    if (v <= 0 || x <= 0) return 0;
    int64_t t = (x >> 16) / v;
    if (t > 100000) t = 100000; // a range no round flies
    int64_t drop = 0, step = 0;
    // Adds 167 once, then twice, and so on, which makes 167 * t * (t + 1) / 2. A velocity of 620
    // goes 10 units a frame, so a range of 100 units takes 10 frames and the drop is 9185, about
    // 0.14 units or 0.08 degrees.
    while (t > 0) {
        t -= 1;
        step += 167;
        drop += step;
    }
    // Only the reported drop is clamped to 32 bits; the angle uses the full value.
    if (dropOut) *dropOut = drop > INT32_MAX ? INT32_MAX : (int32_t)drop;
    double radians = std::atan2((double)drop, (double)x);
    // Turns radians into a BinAngle, where 2^32 is a full circle.
    return (BinAngle)(int64_t)(radians * 4294967296.0 / (2.0 * M_PI));
}

void wpn_BuildDropTables()
{
    for (WeaponType& w : WeaponTable) {
        // A scope is enough by itself, but plain sights need a zeroing range as well. The tables
        // of other weapons are set to 0.
        bool sighted = (w.flags & WF_SCOPED) || ((w.flags & WF_SIGHTED) && w.scope_max_zero != 0);
        // Entry i holds the elevation for i * WPN_DROP_STEP units, so entry 0 is 0. The cast comes
        // first to keep the product in 64 bits.
        for (int32_t i = 0; i < WPN_DROP_ENTRIES; i++)
            w.dropTable[i] = sighted ? DropRule(&w, (int64_t)i * WPN_DROP_STEP * 65536, nullptr) : 0;
    }
}

// Works out the angle for the exact range (16.16) without the table, and does so for weapons
// without sights too.
BinAngle wpn_DropAngle(const WeaponType* weapon, int32_t range, int32_t* drop)
{
    return DropRule(weapon, range, drop);
}

// ---- lookups ----

WeaponType* wpn_GetType(int32_t id)
{
    // Id 0 is refused along with free entries, so the "null" weapon is never returned here.
    return id >= 1 && id < WPN_TABLE_SIZE && WeaponTable[id].name[0] ? &WeaponTable[id] : nullptr;
}

int32_t wpn_IdOf(const WeaponType* weapon)
{
    // Goes by the address alone: a pointer to entry 0 gives 0 and one to a free entry its index,
    // while null or a pointer outside the table gives -1.
    if (!weapon || weapon < WeaponTable || weapon >= WeaponTable + WPN_TABLE_SIZE) return -1;
    return (int32_t)(weapon - WeaponTable);
}

int32_t wpn_FindIndex(const char* name)
{
    // Without this test an empty name would find the first free entry.
    if (!name || !name[0]) return -1;
    return FindAny(name);
}

WeaponType* wpn_FindByName(const char* name)
{
    // Unlike wpn_GetType, this can return entry 0, for the name "null".
    int32_t i = wpn_FindIndex(name);
    return i < 0 ? nullptr : &WeaponTable[i];
}

WeaponType* wpn_FindByStatId(int32_t statid)
{
    // Stat ids need not be unique, and the lowest entry wins. The "null" weapon has stat id 0, so
    // a search for 0 finds it first.
    for (WeaponType& w : WeaponTable)
        if (w.name[0] && w.statid == statid) return &w;
    return nullptr;
}

int32_t wpn_GetRoundType(int32_t id)
{
    // Two values mean no round: 0 for an id outside the table and -1 for an entry without a round
    // type.
    return id >= 0 && id < WPN_TABLE_SIZE ? WeaponTable[id].round_type : 0;
}

int wpn_ClampAim(BinAngle* angle, BinAngle upper, BinAngle lower)
{
    // Compared as signed numbers, so an angle of 350 degrees counts as -10 and fits between limits
    // of 60 and -60. The lower limit is applied last and wins if the two cross. The result is 1
    // when the angle was changed.
    int32_t a = (int32_t)*angle;
    int32_t before = a;
    if (a > (int32_t)upper) a = (int32_t)upper;
    if (a < (int32_t)lower) a = (int32_t)lower;
    *angle = (BinAngle)a;
    return a != before;
}

// ---- checksums ----

namespace {
// Writes values low byte first, whatever the machine's own order. n counts on past cap while
// nothing more is stored, so the caller learns the full size and can see that its buffer was too
// small.
struct ByteOut
{
    uint8_t* p;
    size_t cap, n;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++) {
            if (n < cap && p) p[n] = (uint8_t)(v >> (8 * i));
            n++;
        }
    }
    void I32(int32_t v) { U32((uint32_t)v); }
    void Bytes(const void* data, size_t count)
    {
        for (size_t i = 0; i < count; i++) {
            if (n < cap && p) p[n] = ((const uint8_t*)data)[i];
            n++;
        }
    }
};
}

size_t wpn_RecordBytes(const WeaponType* w, uint8_t* out, size_t cap)
{
    ByteOut b{ out, cap, 0 };
    if (!w) return 0;
    // The order of the fields is part of the checksum: moving, adding or removing one changes the
    // result for every weapon.
    const int32_t ints[] = { w->category, w->rank, w->statid, w->clipsize, w->startrounds, w->classrounds[0],
        w->classrounds[1], w->classrounds[2], w->classrounds[3], w->round_type, (int32_t)w->flags,
        (int32_t)w->charfilter, w->scope_max_zero, w->scope_max_mag, w->zeroStep, w->special_hold, w->attack_anim,
        w->run_anim, w->error_up, w->error_hip, w->itemType, w->ammoclass, w->clipslot, w->roundsPerShot };
    for (int32_t v : ints)
        b.I32(v);
    for (int32_t v : w->pos)
        b.I32(v);
    for (int32_t v : w->tpos)
        b.I32(v);
    b.U32(w->targetpitchmax);
    b.U32(w->targetpitchmin);
    b.U32(w->targetyawrange[0]);
    b.U32(w->targetyawrange[1]);
    uint32_t fov;
    // The bits of the float go in unchanged, so even the smallest difference shows.
    memcpy(&fov, &w->renderfov, 4);
    b.U32(fov);
    b.I32(w->sightCount);
    // The whole array goes in and not just the text, so the bytes behind the name count too;
    // ClearRecord zeroes them before a name is copied.
    b.Bytes(w->name, sizeof w->name);
    b.I32(w->weapon_class);
    b.I32(w->cycleTicks);
    return b.n;
}

uint32_t wpn_RecordChecksum(int32_t id)
{
    const WeaponType* w = wpn_GetType(id);
    if (!w) return 0;
    uint8_t bytes[256];
    size_t n = wpn_RecordBytes(w, bytes, sizeof bytes);
    // wpn_RecordBytes returns the size it needed, which may exceed the buffer, so the length is
    // limited to what was really stored.
    return crc_Compute(bytes, n < sizeof bytes ? n : sizeof bytes);
}

uint32_t wpn_TableCrc()
{
    uint32_t crc = 0xFFFFFFFFu;
    // A free id adds a checksum of 0 and is not skipped, so the result depends on which id a
    // weapon has and not just on the set of weapons.
    for (int32_t id = 1; id < WPN_TABLE_SIZE; id++) {
        uint32_t r = wpn_RecordChecksum(id);
        uint8_t le[4] = { (uint8_t)r, (uint8_t)(r >> 8), (uint8_t)(r >> 16), (uint8_t)(r >> 24) };
        crc = crc_Update(le, 4, crc);
    }
    return crc;
}

