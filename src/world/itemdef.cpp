#include "world/itemdef.h"

#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/text.h"
#include "platform/win32/win32.h"

ItemDef* ItemDefs;
int32_t ItemDefCount;
int32_t ItemDefAllocated;

static ItemDef* s_current; // record between "begin" and "end"

void item_FreeDefs()
{
    if (ItemDefs) mem_Free(ItemDefs);
    ItemDefs = nullptr;
    ItemDefCount = ItemDefAllocated = 0;
    s_current = nullptr;
}

static ItemDef* OpenRecord(const char* name)
{
    if (ItemDefCount + 1 >= ItemDefAllocated) {
        int32_t grown = ItemDefAllocated + ITEM_DEFS_GROW;
        ItemDef* moved = (ItemDef*)mem_Realloc(ItemDefs, grown * (int32_t)sizeof(ItemDef), 16);
        if (!moved) return nullptr;
        sys_ErrLogF("Items: item memory expanded, allocated %i, used %i", grown, ItemDefCount + 1);
        if (moved != ItemDefs)
            MessageBoxA(nullptr, "Warning! (ok to continue)", "check items.def pre-allocation", MB_OK);
        ItemDefs = moved;
        ItemDefAllocated = grown;
    }
    ItemDef* def = &ItemDefs[ItemDefCount++];
    memset(def, 0, sizeof *def);
    str_CopyN(def->name, sizeof def->name, name, 30);
    return def;
}

static void SetTag(char* field, size_t cap, const char* text)
{
    memset(field, 0, cap);
    memcpy(field, text, strnlen(text, cap - 1));
}

static const struct
{
    const char* word;
    int32_t kind; // -1 leaves the kind alone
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

static const struct
{
    const char* word;
    uint32_t bit;
} Attribs[] = {
    { "Movecb", 0x1 }, { "Powerup", 0x2 }, { "NoMoveShoot", 0x4 }, { "NoTool", 0x8 }, { "Snap", 0x10 },
    { "EWeap", 0x20 }, { "PlayerControl", 0x40 }, { "Door", 0x80 }, { "NoTarget", 0x100 },
    { "Landable", 0x200 }, { "Missile", 0x400 }, { "Tire", 0x800 }, { "FastRope", 0x1000 },
    { "Takeable", 0x2000 }, { "Easy", 0x4000 }, { "S&D", 0x8000 }, { "4Team", 0x10000 },
    { "ChangeTeam", 0x20000 }, { "SpawnPoint", 0x40000 }, { "Armory", 0x80000 }, { "Aidata", 0x100000 },
    { "PFoil", 0x200000 }, { "LeaveCorpse", 0x400000 }, { "NoDismember", 0x800000 },
    { "NoWeapon", 0x1000000 }, { "Reflect", 0x2000000 }, { "NoShadow", 0x4000000 },
    { "Concave", 0x8000000 }, { "NoScar", 0x10000000 }, { "NoHud", 0x20000000 }, { "NoDie", 0x40000000 },
};

// Keywords of the format that this reader does not store yet.
static const char* const OtherKeys[] = {
    "graphicenemy", "textid", "husk", "huskfinal", "huskshadow", "anim_def", "virtualdisplay", "ups_pfx",
    "interrupt_sound_id", "interrupt_sound_id2", "SSNightDead", "SSFallDead", "SSFallAlive", "SSLFootGND",
    "SSRFootGND", "SSLFootOBJ", "SSRFootOBJ", "SSFootWater", "SSAudio1", "SSAudio2", "SSAudio3", "SSAudio4",
    "SSAudio5", "SSAudio6", "particledeath", "particlefinale", "particlefire", "particleother", "particlespawn",
    "sounddeath", "primary_weapon", "ammo_closeattack", "ammo_marker3", "ammo_easyrocket",
    "ammo_advancedrocket", "launchups_closeattack", "launchups_rocket", "launchups_marker3", "default_aip",
    "unit_type", "destroy_timing", "debris_scale", "rotor_parts", "aux_parts", "sqb_rate", "sqb_distance",
    "sqb_error", "husk_swap_at_sec", "husk_swap_at", "husk_sub_parts", "husk_sub_part_types", "deathfx",
    "shadow", "powerupdef", "basetime", "addtime", "scale", "num_doors", "first_door", "door_type", "door_dir",
    "open_rate", "max_angle", "phrase_set", "clipsize", "deathtime", "mana", "reverb", "music", "kz",
    "foliagedebris", "soundloop", "addeweap", "heatsig", "radarsig", "particlefx", "random_size",
    "max_attack_dist", "max_engagement_dist", "min_engagement_dist", "fire_timer",
};

static int ApplyKey(ItemDef* def, TokenLine* line)
{
    const char* key = line->tokens[0];
    const char* a = line->tokens[1];
    if (str_ICmp(key, "id") == 0) {
        def->id = (int32_t)((int64_t)atoi(a) - 100000); // wraps as a 32-bit subtraction would, without overflow
    } else if (str_ICmp(key, "sid") == 0) {
        str_CopyN(def->sid, sizeof def->sid, a, 7);
    } else if (str_ICmp(key, "graphic") == 0) {
        str_Copy(def->graphic, sizeof def->graphic, a);
    } else if (str_ICmp(key, "ai_function") == 0) {
        SetTag(def->ai_function, sizeof def->ai_function, a);
    } else if (str_ICmp(key, "move_function") == 0) {
        SetTag(def->move_function, sizeof def->move_function, a);
    } else if (str_ICmp(key, "disk_function") == 0) {
        SetTag(def->disk_function, sizeof def->disk_function, a);
    } else if (str_ICmp(key, "input_function") == 0) {
        SetTag(def->input_function, sizeof def->input_function, a);
    } else if (str_ICmp(key, "render_function") == 0) {
        memset(def->render_function, 0, sizeof def->render_function);
        memcpy(def->render_function, a, strnlen(a, sizeof def->render_function));
    } else if (str_ICmp(key, "hp") == 0) {
        def->hp = (int16_t)atoi(a);
    } else if (str_ICmp(key, "score") == 0) {
        def->score = (int16_t)atoi(a);
    } else if (str_ICmp(key, "armor") == 0) {
        def->armor[0] = (int16_t)atoi(a);
        def->armor[1] = (int16_t)atoi(line->tokens[2]);
        if (line->count > 3) def->armor[0] = (int16_t)atoi(line->tokens[3]);
    } else if (str_ICmp(key, "type") == 0) {
        for (const auto& k : Kinds)
            if (str_ICmp(a, k.word) == 0) def->kind = k.kind;
    } else if (str_ICmp(key, "attrib:") == 0) {
        for (int i = 1; i < line->count; i++)
            for (const auto& at : Attribs)
                if (str_ICmp(line->tokens[i], at.word) == 0) def->attrib |= at.bit;
    } else {
        for (const char* other : OtherKeys)
            if (str_ICmp(key, other) == 0) return 0;
        return 1;
    }
    return 0;
}

static int DefLine(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count == 0) return 0;
    const char* key = line->tokens[0];
    if (str_ICmp(key, "end") == 0) {
        s_current = nullptr;
        return 0;
    }
    if (str_ICmp(key, "begin") == 0) {
        s_current = OpenRecord(line->tokens[1]);
        return 0;
    }
    if (!s_current) return 0;
    return ApplyKey(s_current, line);
}

int item_LoadDefs(const char* fileName, uint32_t key)
{
    item_FreeDefs();
    ItemDefs = (ItemDef*)mem_AllocTagged(ITEM_DEFS_INITIAL * (int32_t)sizeof(ItemDef), 16, 0, "Item Defs");
    if (!ItemDefs) return 1;
    ItemDefAllocated = ITEM_DEFS_INITIAL;
    cfg_ReadDefFile(fileName, DefLine, key);
    s_current = nullptr;
    return 1;
}

void item_LoadNames(const TextResource* table)
{
    for (int32_t i = 0; i < ItemDefCount; i++) {
        char key[24];
        str_Format(key, sizeof key, "STR_ITM%04i", ItemDefs[i].id);
        const TextEntry* entry = text_Find(table, "Item Names", key);
        if (entry) str_Copy(ItemDefs[i].name, sizeof ItemDefs[i].name, text_EntryText(table, entry));
    }
}

static int HpArmourLine(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count == 0) return 0;
    int32_t id = atoi(line->tokens[0]);
    if (id == 0) return 0;
    for (int32_t i = 0; i < ItemDefCount; i++) {
        ItemDef* def = &ItemDefs[i];
        if ((int64_t)def->id + 1000000 != id) continue;
        def->hp = (int16_t)atoi(line->tokens[1]);
        def->armor[1] = (int16_t)atoi(line->tokens[2]);
        def->armor[0] = (int16_t)(line->count > 3 ? atoi(line->tokens[3]) : 0);
        def->score = (int16_t)(line->count > 4 ? atoi(line->tokens[4]) : 0);
        break;
    }
    return 0;
}

int item_LoadHpArmour(const char* fileName, uint32_t key)
{
    return cfg_ReadDefFile(fileName, HpArmourLine, key);
}

int32_t item_IndexById(int32_t id)
{
    for (int32_t i = 0; i < ItemDefCount; i++)
        if (ItemDefs[i].id == id) return i;
    return 0;
}

int32_t item_IndexByName(const char* name)
{
    for (int32_t i = 0; i < ItemDefCount; i++)
        if (name && str_ICmp(ItemDefs[i].name, name) == 0) return i;
    return -1;
}
