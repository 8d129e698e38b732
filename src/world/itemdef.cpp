/*
 * Reads item definitions from text into one growing array and serves them to the rest of the game.
 * Each line goes through item_DefLine, which opens a record at "begin", passes keys to ApplyKey
 * and closes it at "end"; the open record is shared state between calls. Names and the hit point
 * table are laid over the loaded records afterwards, matched by id. A type's models are loaded
 * only when it is enabled, and dcb_BindItemDef then copies the record's defaults into an object.
 * The array can move while it grows, so an index outlives a pointer to a record.
 */
#include "world/itemdef.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/errlog.h"
#include "core/file.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/text.h"
#include "platform/files/files.h"
#include "platform/win32/win32.h"
#include "render/models/gpm.h"
#include "soldiers/anim.h"
#include "terrain/fx.h"
#include "world/coll.h"
#include "world/dcb.h"

// Records lie in load order, and an object's type_index is a position in this array. The block is
// replaced when it grows, so code that holds an ItemDef pointer across an append has to be
// rebound, as RebaseObjects does for the object pools.
ItemDef* ItemDefs;
int32_t ItemDefCount;
int32_t ItemDefAllocated;

static ItemDef* s_current; // record between "begin" and "end"
static const char* s_fileName; // the file being read, for the log
static int32_t s_commonType = -1;

// Leaves the count and the capacity at zero along with the pointer, so Append can start a fresh
// block afterwards. s_current is cleared because it points into the freed block.
void item_FreeDefs()
{
    if (ItemDefs) mem_Free(ItemDefs);
    ItemDefs = nullptr;
    ItemDefCount = ItemDefAllocated = 0;
    s_current = nullptr;
}

// ---- numbers as the text-to-number conversions read them, without overflow ----

static int32_t ToInt(const char* text)
{
    long long v = strtoll(text ? text : "", nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

static double ToDouble(const char* text)
{
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; these become 0 so that
    // no later product has to deal with them.
    double v = strtod(text ? text : "", nullptr);
    return std::isfinite(v) ? v : 0.0;
}

static float ToFloat(const char* text)
{
    double v = ToDouble(text);
    // Held just inside the float range, since converting a larger double to float is undefined.
    if (v > 3.0e38) v = 3.0e38;
    if (v < -3.0e38) v = -3.0e38;
    return (float)v;
}

// A product truncated to a 32-bit word; values past its range wrap as the
// 32-bit arithmetic of the stored format does, never as undefined behaviour.
static int32_t Truncate(double v)
{
    if (!std::isfinite(v) || v >= 9.0e18 || v <= -9.0e18) return 0;
    // Going through 64 bits keeps the low 32: 270 degrees in max_angle gives 3221225471, stored as
    // -1073741825. The test above keeps the value inside the 64-bit range, where the first cast is
    // defined.
    return (int32_t)(uint32_t)(uint64_t)(int64_t)v;
}

// Times are kept in ticks, 62 to the second, with the fraction dropped: "1.5" gives 93 and "0.01"
// gives 0.
static int32_t SecondsToTicks(const char* text)
{
    return Truncate(ToDouble(text) * 62.0);
}

// Text values longer than their field are cut to fit and the cut is logged.
static void SetText(char* field, size_t cap, const char* text, const char* key)
{
    // A non-zero result from str_Copy is taken as a cut. Loading goes on with the shortened text;
    // the log names the record so that the data can be corrected.
    if (str_Copy(field, cap, text ? text : "") != 0)
        sys_ErrLogF("Items: %s value cut to %i characters in %s", key, (int)cap - 1,
            s_current ? s_current->name : "");
}

// ---- the array ----

// After the array moved, objects still point into the old block: bind them to
// the same records in the new one.
static void RebaseObjects(const ItemDef* oldBase, int32_t oldCount)
{
    if (!OItems || !oldBase) return;
    for (int32_t i = 0; i < DCB_TOTAL; i++) {
        Dcb* o = &OItems[i];
        if (!o->def) continue;
        // The distance from the old base gives the record's index, which is the same in the new
        // block. Pointers outside the old range belong to something else and are left alone.
        ptrdiff_t k = o->def - oldBase;
        if (k >= 0 && k < oldCount) o->def = &ItemDefs[k];
    }
    world_BuildingsChanged();
}

// Adds one zeroed record at the end and returns it, or null when memory or the size limit runs
// out. The pointer holds only until a later append moves the block; the parser keeps to this
// because it takes a new s_current at each "begin".
static ItemDef* Append()
{
    if (!ItemDefs) {
        ItemDefs
            = (ItemDef*)mem_AllocTagged(ITEM_DEFS_INITIAL * (int32_t)sizeof(ItemDef), 16, 0, "Item Defs");
        if (!ItemDefs) return nullptr;
        ItemDefAllocated = ITEM_DEFS_INITIAL;
        ItemDefCount = 0;
    }
    // Grows one record early, so an entry is still spare after each append: with room for 100, the
    // block grows when 99 are in use.
    if (ItemDefCount + 1 >= ItemDefAllocated) {
        int32_t grown = ItemDefAllocated + ITEM_DEFS_GROW;
        // The product is taken in 64 bits because the allocator is given a 32-bit byte count,
        // which would otherwise wrap.
        if ((int64_t)grown * (int64_t)sizeof(ItemDef) > INT32_MAX) return nullptr;
        const ItemDef* oldBase = ItemDefs;
        ItemDef* moved = (ItemDef*)mem_Realloc(ItemDefs, grown * (int32_t)sizeof(ItemDef), 16);
        if (!moved) return nullptr;
        sys_ErrLogF("Items: item memory expanded, allocated %i, used %i", grown, ItemDefCount + 1);
        ItemDefs = moved;
        ItemDefAllocated = grown;
        // Objects need rebinding only when the block really moved; one extended in place keeps
        // their pointers good. ItemDefs must already hold the new address, since RebaseObjects
        // indexes through it.
        if (moved != oldBase) {
            RebaseObjects(oldBase, ItemDefCount);
            MessageBoxA(nullptr, "Warning! (ok to continue)", "check items.def pre-allocation", MB_OK);
        }
    }
    ItemDef* def = &ItemDefs[ItemDefCount++];
    // Zero is the starting value the parser relies on: free slots are found by an empty name or a
    // clear used flag, and bit fields are built up with |=.
    memset(def, 0, sizeof *def);
    return def;
}

ItemDef* item_NewDef()
{
    return Append();
}

// ---- keywords ----

// Text keywords and the field each fills. Class tags are NUL-padded: their
// whole field is cleared first.
#define TEXT_FIELD(key, field)                                                                               \
    {                                                                                                        \
        key, offsetof(ItemDef, field), sizeof(ItemDef::field), false                                         \
    }
#define TAG_FIELD(key, field)                                                                                \
    {                                                                                                        \
        key, offsetof(ItemDef, field), sizeof(ItemDef::field), true                                          \
    }
// Each row carries the offset and size of its field, so one loop in ApplyKey fills them all and a
// plain text keyword needs no more than a row here. The table is searched before the other keys,
// so a word listed in both places would be taken here.
static const struct
{
    const char* key;
    size_t offset;
    size_t size;
    bool tag;
} TextFields[] = {
    TAG_FIELD("ai_function", ai_function),
    TAG_FIELD("move_function", move_function),
    TAG_FIELD("disk_function", disk_function),
    TAG_FIELD("input_function", input_function),
    TEXT_FIELD("graphic", graphic),
    TEXT_FIELD("graphicenemy", graphic_enemy),
    TEXT_FIELD("textid", textid),
    TEXT_FIELD("husk", husk),
    TEXT_FIELD("huskfinal", husk_final),
    TEXT_FIELD("huskshadow", husk_shadow),
    TEXT_FIELD("anim_def", anim_def),
    TEXT_FIELD("virtualdisplay", virtual_display),
    TEXT_FIELD("ups_pfx", ups_pfx),
    TEXT_FIELD("interrupt_sound_id", interrupt_sound_id),
    TEXT_FIELD("interrupt_sound_id2", interrupt_sound_id2),
    TEXT_FIELD("SSNightDead", SSNightDead),
    TEXT_FIELD("SSFallDead", SSFallDead),
    TEXT_FIELD("SSFallAlive", SSFallAlive),
    TEXT_FIELD("SSLFootGND", SSLFootGND),
    TEXT_FIELD("SSRFootGND", SSRFootGND),
    TEXT_FIELD("SSLFootOBJ", SSLFootOBJ),
    TEXT_FIELD("SSRFootOBJ", SSRFootOBJ),
    TEXT_FIELD("SSFootWater", SSFootWater),
    TEXT_FIELD("SSAudio1", SSAudio1),
    TEXT_FIELD("SSAudio2", SSAudio2),
    TEXT_FIELD("SSAudio3", SSAudio3),
    TEXT_FIELD("SSAudio4", SSAudio4),
    TEXT_FIELD("SSAudio5", SSAudio5),
    TEXT_FIELD("SSAudio6", SSAudio6),
    TEXT_FIELD("particledeath", particledeath),
    TEXT_FIELD("particlefinale", particlefinale),
    TEXT_FIELD("particlefire", particlefire),
    TEXT_FIELD("particleother", particleother),
    TEXT_FIELD("particlespawn", particlespawn),
    TEXT_FIELD("sounddeath", sounddeath),
    TEXT_FIELD("primary_weapon", primary_weapon),
    TEXT_FIELD("ammo_closeattack", ammo_closeattack),
    TEXT_FIELD("ammo_marker3", ammo_marker3),
    TEXT_FIELD("ammo_easyrocket", ammo_easyrocket),
    TEXT_FIELD("ammo_advancedrocket", ammo_advancedrocket),
    TEXT_FIELD("launchups_closeattack", launchups_closeattack),
    TEXT_FIELD("launchups_rocket", launchups_rocket),
    TEXT_FIELD("launchups_marker3", launchups_marker3),
};
#undef TEXT_FIELD
#undef TAG_FIELD

// Several words may share a kind: "foliage" is stored as a decoration and "powerup" as an object.
// The word "powerup" here does not set the Powerup attribute; that comes from "attrib:" or
// "powerupdef".
static const struct
{
    const char* word;
    int32_t kind;
} Kinds[] = {
    { "person", ITEM_PERSON },
    { "vehicle", ITEM_VEHICLE },
    { "building", ITEM_BUILDING },
    { "decoration", ITEM_DECORATION },
    { "foliage", ITEM_DECORATION },
    { "powerup", ITEM_OBJECT },
    { "marker", ITEM_MARKER },
    { "object", ITEM_OBJECT },
    { "effect", ITEM_EFFECT },
};

// The position matters: foliage_debris stores it plus 1, so "cactdeb" is 1 and "mrshdeb" is 8,
// while 0 means that none was named. Reordering the list changes the stored numbers.
static const char* const FoliageDebris[] = {
    "cactdeb",
    "palmdeb",
    "scrbdeb",
    "banadeb",
    "pinedeb",
    "cblsdeb",
    "spindeb",
    "mrshdeb",
};

// One bit per word, added with |= so that several words and several "attrib:" lines build up. A
// word missing from this list is passed over without a log entry.
static const struct
{
    const char* word;
    uint32_t bit;
} Attribs[] = {
    { "Movecb", 0x1 },
    { "Powerup", 0x2 },
    { "NoMoveShoot", 0x4 },
    { "NoTool", 0x8 },
    { "Snap", 0x10 },
    { "EWeap", 0x20 },
    { "PlayerControl", 0x40 },
    { "Door", 0x80 },
    { "NoTarget", 0x100 },
    { "Landable", 0x200 },
    { "Missile", 0x400 },
    { "Tire", 0x800 },
    { "FastRope", 0x1000 },
    { "Takeable", 0x2000 },
    { "Easy", 0x4000 },
    { "S&D", 0x8000 },
    { "4Team", 0x10000 },
    { "ChangeTeam", 0x20000 },
    { "SpawnPoint", 0x40000 },
    { "Armory", 0x80000 },
    { "Aidata", 0x100000 },
    { "PFoil", 0x200000 },
    { "LeaveCorpse", 0x400000 },
    { "NoDismember", 0x800000 },
    { "NoWeapon", 0x1000000 },
    { "Reflect", 0x2000000 },
    { "NoShadow", 0x4000000 },
    { "Concave", 0x8000000 },
    { "NoScar", 0x10000000 },
    { "NoHud", 0x20000000 },
    { "NoDie", 0x40000000 },
};

// Accepted and stored nowhere.
static const char* const IgnoredKeys[] = {
    "random_size",
    "max_attack_dist",
    "max_engagement_dist",
    "min_engagement_dist",
    "fire_timer",
};

// Sees one class_params word as four bytes in memory order, which makes byte 0 the low byte on
// Win32. The word number is not checked, so callers must pass one inside the array.
static uint8_t* ParamBytes(ItemDef* def, int word)
{
    return (uint8_t*)&def->class_params[word];
}

static void SetParamByte(ItemDef* def, int word, int byte, int32_t value)
{
    ParamBytes(def, word)[byte] = (uint8_t)value;
}

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static void SetDoorCount(ItemDef* def, int32_t count)
{
    SetParamByte(def, 0, 0, Clamp(count, 0, 30));
}

// Argument i sets bit i when it is not zero, so bit 0 stays clear: "door_type 1 0 1" sets bits 1
// and 3, giving 10. Arguments past the 30th are ignored.
static uint32_t ArgumentBits(const TokenLine* line)
{
    uint32_t bits = 0;
    for (int i = 1; i < line->count && i <= 30; i++)
        if (ToInt(line->tokens[i]) != 0) bits |= 1u << i;
    return bits;
}

// Each argument is a part number from 1, an underscore and a debris name: in "3_x" the part is
// index 2 and "x" is looked up as the kind. Arguments without an underscore or with a part out of
// range are skipped, and parts not named keep their value.
static void SetHuskSubPartTypes(ItemDef* def, const TokenLine* line)
{
    for (int i = 1; i < line->count && i <= ITEM_HUSK_SUB_PARTS; i++) {
        const char* word = line->tokens[i];
        const char* under = strchr(word, '_');
        if (!under) continue;
        int32_t part = ToInt(word) - 1;
        if (part >= 0 && part < ITEM_HUSK_SUB_PARTS)
            def->husk_sub_part_types[part] = (uint8_t)fx_FindDebrisKind(under + 1);
    }
}

// Stores one keyword line in the record; 0 means the key is known, even if its value was ignored,
// and 1 means it is not. Keys compare without regard to case. The class_params words are shared
// between classes: "num_doors", "sqb_rate", "basetime" and "phrase_set" all write to word 0, so a
// record should carry only the keys of its own class, or the later line overwrites the earlier.
static int ApplyKey(ItemDef* def, TokenLine* line)
{
    const char* key = line->tokens[0];
    const char* a = line->tokens[1];
    char* base = (char*)def;
    for (const auto& f : TextFields)
        if (str_ICmp(key, f.key) == 0) {
            if (f.tag) memset(base + f.offset, 0, f.size);
            SetText(base + f.offset, f.size, a, f.key);
            return 0;
        }
    for (const char* k : IgnoredKeys)
        if (str_ICmp(key, k) == 0) return 0;

    if (str_ICmp(key, "id") == 0) {
        // Text ids carry an offset of 100000: "101904" is stored as 1904, the form that
        // item_FindById expects.
        def->id = (int32_t)((int64_t)ToInt(a) - 100000); // wraps as a 32-bit subtraction would
    } else if (str_ICmp(key, "sid") == 0) {
        str_CopyN(def->sid, sizeof def->sid, a, 7);
    } else if (str_ICmp(key, "render_function") == 0) {
        memset(def->render_function, 0, sizeof def->render_function);
        // Copied raw rather than as a string: a value as long as the field fills it with no
        // closing NUL, so readers must go by the field's size.
        memcpy(def->render_function, a, strnlen(a, sizeof def->render_function));
    } else if (str_ICmp(key, "default_aip") == 0) {
        // The key's value is not kept; its presence alone marks the item.
        def->attrib |= ITEMA_AIDATA;
    } else if (str_ICmp(key, "unit_type") == 0) {
        def->unit_type = (uint8_t)ToInt(a);
    } else if (str_ICmp(key, "linked_guns") == 0) {
        def->linked_guns = ToInt(a) != 0;
    } else if (str_ICmp(key, "breakable_parts") == 0) {
        // Node numbers; 0 (the body) and numbers without a bit are ignored.
        for (int i = 1; i < line->count; i++) {
            const int32_t n = ToInt(line->tokens[i]);
            if (n > 0 && n < 32) def->breakable_parts |= 1u << n;
        }
    } else if (str_ICmp(key, "destroy_timing") == 0) {
        for (int i = 0; i < 3; i++)
            def->destroy_timing[i]
                = SecondsToTicks(line->tokens[i + 1 < line->count ? i + 1 : TOKEN_MAX - 1]);
    } else if (str_ICmp(key, "debris_scale") == 0) {
        def->debris_scale = ToFloat(a);
    } else if (str_ICmp(key, "rotor_parts") == 0 || str_ICmp(key, "aux_parts") == 0) {
        // Both keys take four numbers, with missing ones as 0, and share words 0 and 1.
        // "rotor_parts 1 2 3 4" puts 1 and 2 in the first two bytes of word 0, and 3 and 4 in the
        // first two of word 1.
        int32_t v[4];
        for (int i = 0; i < 4; i++)
            v[i] = i + 1 < line->count ? ToInt(line->tokens[i + 1]) : 0;
        if (str_ICmp(key, "rotor_parts") == 0) {
            SetParamByte(def, 0, 0, v[0]), SetParamByte(def, 0, 1, v[1]);
            SetParamByte(def, 1, 0, v[2]), SetParamByte(def, 1, 1, v[3]);
        } else {
            // The auxiliary numbers use the upper two bytes of each word, the first pair in word
            // 1, so the two keys do not overwrite each other in either order.
            SetParamByte(def, 1, 2, v[0]), SetParamByte(def, 1, 3, v[1]);
            SetParamByte(def, 0, 2, v[2]), SetParamByte(def, 0, 3, v[3]);
        }
    } else if (str_ICmp(key, "sqb_rate") == 0) {
        double s = ToDouble(a);
        // A rate per second becomes ticks between events: 4 gives 62 / 4 = 15.5, stored as 15. A
        // rate of 0 stays 0 instead of dividing by zero.
        def->class_params[0] = s != 0.0 ? Truncate(62.0 / s) : 0;
    } else if (str_ICmp(key, "sqb_distance") == 0) {
        def->class_params[1] = Truncate(ToDouble(a) * 65536.0);
    } else if (str_ICmp(key, "sqb_error") == 0) {
        def->class_params[2] = Truncate(ToDouble(a) * 65536.0);
    } else if (str_ICmp(key, "husk_swap_at_sec") == 0) {
        def->husk_swap_at_sec = (float)Truncate(ToDouble(a) * 62.0);
        // Held at one tick or more, because a zero here tells "husk_swap_at" that no time was
        // given.
        if (def->husk_swap_at_sec == 0.0f) def->husk_swap_at_sec = 1.0f;
    } else if (str_ICmp(key, "husk_swap_at") == 0) {
        // The meaning depends on line order. Without an earlier "husk_swap_at_sec" the value is a
        // percentage, so 50 gives 0.5; after one it is seconds, so 2 gives 124 ticks.
        if (def->husk_swap_at_sec == 0.0f)
            def->husk_swap_at = (float)ToInt(a) * 0.01f;
        else
            def->husk_swap_at = ToFloat(a) * 62.0f;
    } else if (str_ICmp(key, "husk_sub_parts") == 0) {
        def->husk_sub_parts = (uint8_t)ToInt(a);
    } else if (str_ICmp(key, "husk_sub_part_types") == 0) {
        SetHuskSubPartTypes(def, line);
    } else if (str_ICmp(key, "deathfx") == 0) {
        // Each "deathfx" line takes the next free entry, and once all are in use further lines are
        // dropped without a log entry. The time is given in hundredths: 50 is stored as 0.5.
        for (ItemDeathFx& fx : def->deathfx) {
            if (fx.used) continue;
            fx.used = 1;
            SetText(fx.effect, sizeof fx.effect, a, key);
            SetText(fx.node, sizeof fx.node, line->tokens[2], key);
            fx.time = (float)(ToDouble(line->count > 3 ? line->tokens[3] : "") * 0.01);
            break;
        }
    } else if (str_ICmp(key, "shadow") == 0) {
        SetText(def->shadow, sizeof def->shadow, a, key);
        for (int i = 0; i < 4; i++)
            def->shadow_params[i] = i + 2 < line->count ? ToFloat(line->tokens[i + 2]) : 0.0f;
    } else if (str_ICmp(key, "powerupdef") == 0) {
        // The name is written over the class_params words themselves, so a numeric class key in
        // the same record would overwrite part of the text.
        SetText((char*)def->class_params, sizeof def->class_params, a, key);
        def->attrib |= ITEMA_POWERUP;
    } else if (str_ICmp(key, "basetime") == 0) {
        def->class_params[0] = SecondsToTicks(a);
    } else if (str_ICmp(key, "addtime") == 0) {
        def->class_params[1] = SecondsToTicks(a);
    } else if (str_ICmp(key, "scale") == 0) {
        // 16.16 fixed point: "1.5" is stored as 98304.
        def->scale = (uint32_t)Truncate(ToDouble(a) * 65536.0);
    } else if (str_ICmp(key, "num_doors") == 0) {
        SetDoorCount(def, ToInt(a));
        def->attrib |= ITEMA_DOOR;
    } else if (str_ICmp(key, "first_door") == 0) {
        // Doors are numbered from 1 in the text and from 0 in the record: 3 is stored as 2, and
        // both 0 and 1 give 0. The guards keep the subtraction from overflowing at the lowest
        // integer.
        SetParamByte(def, 0, 1,
            Clamp((int32_t)((int64_t)ToInt(a) > 31 ? 30 : ToInt(a) - (ToInt(a) > INT32_MIN ? 1 : 0)), 0, 30));
        def->attrib |= ITEMA_DOOR;
    } else if (str_ICmp(key, "door_type") == 0) {
        def->class_params[2] = (int32_t)ArgumentBits(line);
    } else if (str_ICmp(key, "door_dir") == 0) {
        def->class_params[1] = (int32_t)ArgumentBits(line);
    } else if (str_ICmp(key, "open_rate") == 0) {
        double s = ToDouble(a) * 62.0;
        // Seconds for a full opening become a 16.16 step per tick: 2 seconds is 124 ticks, and
        // 65536 / 124 gives 528. Zero seconds is stored as 0 to avoid the division.
        def->class_params[3] = s != 0.0 ? Truncate(65536.0 / s) : 0;
    } else if (str_ICmp(key, "max_angle") == 0) {
        // A full turn spans the whole 32-bit range, so 90 degrees gives 1073741823; angles above
        // 180 come out negative as a signed word.
        def->class_params[4] = Truncate(ToDouble(a) / 360.0 * 4294967295.0);
    } else if (str_ICmp(key, "phrase_set") == 0) {
        def->class_params[0] = ToInt(a);
    } else if (str_ICmp(key, "clipsize") == 0) {
        def->class_params[2] = ToInt(a);
    } else if (str_ICmp(key, "deathtime") == 0) {
        int32_t t = SecondsToTicks(a);
        // A missing or zero time counts as 496 ticks, and 62 more are added either way: "2" gives
        // 124 + 62 = 186, "0" gives 558. The sum is unsigned so that a huge value wraps without
        // undefined behaviour.
        def->class_params[1] = (int32_t)((uint32_t)(t == 0 ? 496 : t) + 62u);
    } else if (str_ICmp(key, "hp") == 0) {
        def->hp = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "mana") == 0) {
        def->mana = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "score") == 0) {
        def->score = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "reverb") == 0) {
        def->reverb = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "music") == 0) {
        def->music = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "kz") == 0) {
        def->kz = ToFloat(a);
    } else if (str_ICmp(key, "armor") == 0) {
        def->armor[0] = (int16_t)ToInt(a);
        def->armor[1] = (int16_t)ToInt(line->tokens[2]);
        // With a third number, that one replaces the first: "armor 10 20 30" leaves 30 in armor[0]
        // and 20 in armor[1].
        if (line->count > 3) def->armor[0] = (int16_t)ToInt(line->tokens[3]);
    } else if (str_ICmp(key, "type") == 0) {
        for (const auto& k : Kinds)
            if (str_ICmp(a, k.word) == 0) def->kind = k.kind;
    } else if (str_ICmp(key, "foliagedebris") == 0) {
        for (int i = 0; i < 8; i++)
            if (str_ICmp(a, FoliageDebris[i]) == 0) def->foliage_debris = i + 1;
    } else if (str_ICmp(key, "attrib:") == 0) {
        for (int i = 1; i < line->count; i++) {
            if (str_ICmp(line->tokens[i], "Parent") == 0) def->parent_flag = 1;
            for (const auto& at : Attribs)
                if (str_ICmp(line->tokens[i], at.word) == 0) def->attrib |= at.bit;
            // A door item has at least one door unless told otherwise. A count already read is
            // kept, and a later "num_doors" still replaces this one.
            if (str_ICmp(line->tokens[i], "Door") == 0 && ParamBytes(def, 0)[0] == 0) SetDoorCount(def, 1);
        }
    } else if (str_ICmp(key, "soundloop") == 0) {
        for (auto& name : def->soundloop)
            if (!name[0]) {
                SetText(name, sizeof name, a, key);
                break;
            }
    } else if (str_ICmp(key, "addeweap") == 0) {
        for (int i = 0; i < ITEM_ADDEWEAPS; i++)
            if (!def->addeweap_points[i][0]) {
                SetText(def->addeweap_points[i], sizeof def->addeweap_points[i], a, key);
                // Less the same offset as "id", so the stored number can be matched directly
                // against another record's id.
                def->addeweap_ids[i] = (int32_t)((int64_t)ToInt(line->tokens[2]) - 100000);
                break;
            }
    } else if (str_ICmp(key, "heatsig") == 0) {
        def->heat_signature = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "radarsig") == 0) {
        def->radar_signature = (int16_t)ToInt(a);
    } else if (str_ICmp(key, "particlefx") == 0) {
        SetText(def->particlefx, sizeof def->particlefx, a, key);
        SetText(def->particlefx2, sizeof def->particlefx2, line->tokens[2], key);
    } else {
        return 1;
    }
    return 0;
}

// Line callback for the definition files: 0 goes on, 1 stops the file. When it stops, s_current is
// left set, and ReadFolderDefs uses that to tell an unknown key from a file that would not open.
// Lines outside a record are skipped, as are those of a record that could not be allocated.
int item_DefLine(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count == 0) return 0;
    const char* key = line->tokens[0];
    if (str_ICmp(key, "end") == 0) {
        s_current = nullptr;
        return 0;
    }
    if (str_ICmp(key, "begin") == 0) {
        s_current = Append();
        if (s_current) str_CopyN(s_current->name, sizeof s_current->name, line->tokens[1], 30);
        return 0;
    }
    if (!s_current) return 0;
    if (ApplyKey(s_current, line) == 0) return 0;
    sys_ErrLogF("Items: unknown key \"%s\" in %s at line %i of %s, the rest of the file is not read", key,
        s_current->name, (int)lineNumber, s_fileName ? s_fileName : "?");
    return 1;
}

// Folder mode: the loose "*.nsi" files of the working folder, plain text
// from the disk, in the order the folder lists them, before "items.def". Their
// definitions come first in the array, so a lookup by id or by name finds a
// loose definition before a stored one of the same id.
static void ReadFolderDefs()
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("*.nsi", &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        s_fileName = found.cFileName;
        // The line callback stops a file only inside a record, after logging
        // why; a stop outside one is a file that would not open.
        const int result = cfg_ReadDefFileDisk(found.cFileName, item_DefLine);
        if (result != 0 && !s_current) sys_ErrLogF("Items: cannot read %s", found.cFileName);
        // A record is never carried into the next file: that file's lines
        // before its own "begin" would land in it.
        if (result == 0 && s_current)
            sys_ErrLogF("Items: %s ends inside %s without \"end\"", found.cFileName, s_current->name);
        s_current = nullptr;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    s_fileName = nullptr;
}

// Replaces the whole array, so indexes and pointers taken from an earlier load no longer hold. The
// empty block is allocated up front at its initial size.
int item_LoadDefs(const char* fileName, uint32_t key)
{
    item_FreeDefs();
    ItemDefs = (ItemDef*)mem_AllocTagged(ITEM_DEFS_INITIAL * (int32_t)sizeof(ItemDef), 16, 0, "Item Defs");
    if (!ItemDefs) return 1;
    ItemDefAllocated = ITEM_DEFS_INITIAL;
    if (file_State()->folderMode) ReadFolderDefs();
    s_fileName = fileName;
    cfg_ReadDefFile(fileName, item_DefLine, key);
    // Closes a record left without its "end", so that no later line is added to it.
    s_current = nullptr;
    s_fileName = nullptr;
    return 1;
}

void item_LoadNames(const TextResource* table)
{
    for (int32_t i = 0; i < ItemDefCount; i++) {
        char key[24];
        // The id is padded to four digits: 7 looks up STR_ITM0007. An item without an entry keeps
        // the name from its definition. From here on item_IndexByName matches the replaced names.
        str_Format(key, sizeof key, "STR_ITM%04i", ItemDefs[i].id);
        const TextEntry* entry = text_Find(table, "Item Names", key);
        if (entry) str_Copy(ItemDefs[i].name, sizeof ItemDefs[i].name, text_EntryText(table, entry));
    }
}

// One row of the table: id, hit points, armor[1], armor[0], score. Missing fourth and fifth
// columns reset their fields to 0, unlike the "armor" key, which leaves a value in place. Only the
// first record with the id is changed.
static int HpArmourLine(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count == 0) return 0;
    int32_t id = ToInt(line->tokens[0]);
    // A row whose first word is not a number reads as 0, so headings are skipped.
    if (id == 0) return 0;
    for (int32_t i = 0; i < ItemDefCount; i++) {
        ItemDef* def = &ItemDefs[i];
        // This table uses another offset than the definitions: the item written as 101904 there is
        // 1001904 here, both meaning id 1904. The sum is 64-bit so that a large id cannot
        // overflow.
        if ((int64_t)def->id + 1000000 != id) continue;
        def->hp = (int16_t)ToInt(line->tokens[1]);
        def->armor[1] = (int16_t)ToInt(line->tokens[2]);
        def->armor[0] = (int16_t)(line->count > 3 ? ToInt(line->tokens[3]) : 0);
        def->score = (int16_t)(line->count > 4 ? ToInt(line->tokens[4]) : 0);
        break;
    }
    return 0;
}

int item_LoadHpArmour(const char* fileName, uint32_t key)
{
    return cfg_ReadDefFile(fileName, HpArmourLine, key);
}

// Gives 0 for an unknown id, which cannot be told from the first record; callers that must know
// use item_FindById and its -1.
int32_t item_IndexById(int32_t id)
{
    const int32_t index = item_FindById(id);
    return index < 0 ? 0 : index;
}

int32_t item_FindById(int32_t id)
{
    for (int32_t i = 0; i < ItemDefCount; i++)
        if (ItemDefs[i].id == id) return i;
    return -1;
}

int32_t item_EnableById(int32_t id)
{
    const int32_t index = item_FindById(id);
    // Tested here so that an unknown id returns -1 quietly instead of logging an illegal type.
    if (index >= 0) dcb_EnableItemType(index);
    return index;
}

int32_t item_IndexByName(const char* name)
{
    for (int32_t i = 0; i < ItemDefCount; i++)
        if (name && str_ICmp(ItemDefs[i].name, name) == 0) return i;
    return -1;
}

// Copies the definition's defaults into an object whose type_index is already set. Index 0 is
// refused like one out of range, and the object is then left as it was. Models are copied as they
// stand, not loaded, so the type should have been enabled first.
void dcb_BindItemDef(Dcb* object)
{
    if (!object || object->type_index <= 0 || object->type_index >= ItemDefCount) return;
    ItemDef* def = &ItemDefs[object->type_index];
    object->def = def;
    world_BuildingsChanged();
    object->event_handler = def->event_handler;
    object->move_fn = def->move_fn;
    object->model = def->model_normal;
    object->husk_model = def->model_husk;
    object->final_husk_model = def->model_husk_final;
    object->destroy_timer = def->destroy_timing[0];
    object->hit_points = def->hp;
    object->mana = def->mana;
    // The detection ranges: sensors find a spawned body as they find a
    // placed one.
    object->heat_signature = def->heat_signature;
    object->radar_signature = def->radar_signature;
    dcb_MarkDirty(object);
    // Called last, so the class's own setup finds the handlers, models and hit points in place and
    // may change them.
    if (def->init_handler) def->init_handler(object);
}

// A model by name from the cache; a missing one counts.
static ModelHeader* LoadModel(const char* name, int* missing, int counts)
{
    // An empty name means that the item has no such model, which is not counted as missing.
    if (!name[0]) return nullptr;
    int32_t loadedNow = 0;
    ModelHeader* m = gpm_LoadModel(name, &loadedNow);
    if (!m && counts) (*missing)++;
    return m;
}

// Loads the models a type names. A non-null model_normal marks the type as done, so repeated calls
// cost nothing; if that model failed to load, the next call tries again.
void dcb_EnableItemType(int32_t index)
{
    if (index < 0 || index >= ItemDefCount) {
        sys_ErrLog("Illegal Item Type, dcb_EnableItemType");
        return;
    }
    ItemDef* def = &ItemDefs[index];
    if (def->model_normal) return;
    int missing = 0;
    def->model_normal = LoadModel(def->graphic, &missing, 1);
    if (def->husk[0]) {
        // A missing husk is counted only for items with hit points.
        def->model_husk = LoadModel(def->husk, &missing, def->hp != 0);
        size_t n = strlen(def->husk);
        // A husk whose name ends in "xa" has its final stage under the same name with "b":
        // "truckxa" leads to "truckxb", the letter's case being kept. That second model is
        // optional, so its absence is not counted.
        if (n >= 2 && str_ICmp(def->husk + n - 2, "xa") == 0) {
            char second[sizeof def->husk];
            str_Copy(second, sizeof second, def->husk);
            second[n - 1] = def->husk[n - 1] == 'A' ? 'B' : 'b';
            def->model_husk_final = LoadModel(second, &missing, 0);
        }
    }
    // The explicit "huskfinal" name is used only when the "xb" model was not found.
    if (!def->model_husk_final) def->model_husk_final = LoadModel(def->husk_final, &missing, 1);
    def->model_enemy = LoadModel(def->graphic_enemy, &missing, 1);
    def->husk_shadow_model = LoadModel(def->husk_shadow, &missing, 1);
    def->model_display = LoadModel(def->virtual_display, &missing, 1);
    // Every model of the type gets its level draw hooks and its
    // node-transform hook from its own level tags.
    for (ModelHeader* m : { def->model_normal, def->model_husk, def->model_husk_final, def->model_enemy,
             def->husk_shadow_model, def->model_display })
        anim_BindModelHooks(m);
    if (def->kind == ITEM_EFFECT && def->model_normal) def->effect_word = 60;
    if (missing) sys_ErrLogF("Missing 3di(s) from %s/n", def->name);
}

void* (*ItemSoundTriggerHook)(const char* name);

static void* Trigger(const char* name)
{
    // Without a hook every trigger is null, so the hook has to be set before item_ResolveSounds
    // runs.
    return name[0] && ItemSoundTriggerHook ? ItemSoundTriggerHook(name) : nullptr;
}

void item_ResolveSounds()
{
    for (int32_t i = 0; i < ItemDefCount; i++) {
        ItemDef& d = ItemDefs[i];
        for (int k = 0; k < ITEM_SOUNDLOOPS; k++)
            d.soundloop_triggers[k] = Trigger(d.soundloop[k]);
        // The order is the index in sound_triggers, with interrupt_sound_id at 0. Other code finds
        // a sound by that position, so new names must not shift the existing ones.
        const char* const names[ITEM_SOUND_TRIGGERS]
            = { d.interrupt_sound_id, d.interrupt_sound_id2, d.sounddeath, d.SSNightDead, d.SSFallDead,
                  d.SSFallAlive, d.SSLFootGND, d.SSRFootGND, d.SSLFootOBJ, d.SSRFootOBJ, d.SSFootWater,
                  d.SSAudio1, d.SSAudio2, d.SSAudio3, d.SSAudio4, d.SSAudio5, d.SSAudio6 };
        for (int k = 0; k < ITEM_SOUND_TRIGGERS; k++)
            d.sound_triggers[k] = Trigger(names[k]);
    }
}

// Drops these pointers without freeing the models. With model_normal null, dcb_EnableItemType
// loads the type again instead of returning early.
void item_ForgetModels()
{
    for (int32_t i = 0; i < ItemDefCount; i++) {
        ItemDefs[i].model_normal = ItemDefs[i].model_husk = ItemDefs[i].model_husk_final = nullptr;
        ItemDefs[i].loaded_word = 0;
    }
}

int32_t item_EnableCommonType()
{
    // The stored id, written 101904 in the text. If no record has it, the lookup gives 0 and the
    // first item is enabled instead.
    s_commonType = item_IndexById(1904);
    dcb_EnableItemType(s_commonType);
    return s_commonType;
}
