/*
 * Builds the ammunition table from a definition file and plays the sounds, particles, decals and
 * lights it describes. ammo_LoadDefs reads the file twice on the first load: CountLine sizes the
 * table, then ParseLine fills one definition at a time, keeping its place in P between lines.
 * Effect rows collect in P.rows and move into their definition when its table ends. Definition 0
 * supplies DefaultEffects, which RowOf uses for a kind a definition lacks. Pointers into the table
 * go stale at ammo_FreeDefs, and a reload rewrites what they point to, so ammo_FindKillZones has
 * to run after loading.
 */
#include "weapons/ammodef.h"
#include "weapons/round.h"

#include <cstring>

#include "core/errlog.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "terrain/decal.h"
#include "render/lightsel.h"
#include "render/objlights.h"
#include "terrain/particles/particle.h"
#include "weapons/defnum.h"
#include "mp/csaction.h"
#include "weapons/wsnd.h"
#include "world/itemdef.h"

static const char kSource[] = "ammodef";

// Order is free here, because ParseField matches by name and takes the bit from the entry:
// "forcetracer" stands eighth yet sets 0x20000.
const AmmoFlagName AmmoFlagNames[26] = {
    { "ignoredmg", 0x1 },
    { "ignore", 0x2 },
    { "muzzle1", 0x4 },
    { "muzzle2", 0x8 },
    { "shrapnel", 0x10 },
    { "silenced", 0x20 },
    { "water", 0x40 },
    { "forcetracer", 0x20000 },
    { "nosmoke", 0x100 },
    { "nocollide", 0x200 },
    { "nogravity", 0x400 },
    { "hasitem", 0x800 },
    { "instantkillzone", 0x1000 },
    { "ownerimmune", 0x2000 },
    { "useownmove", 0x8000 },
    { "noage", 0x10000 },
    { "shotgun", 0x200000 },
    { "Detonatesatchels", 0x80 },
    { "claymore", 0x400000 },
    { "NoOItems", 0x1000000 },
    { "NoMItems", 0x2000000 },
    { "NoDItems", 0x4000000 },
    { "IgnorFoilage", 0x8000000 },
    { "lawr", 0x40000 },
    { "fgrenade", 0x80000 },
    { "tgrenade", 0x100000 },
};

// The position is the surface kind, so the order must agree with SurfaceKind: "dirt" at index 5 is
// SURF_DIRT and "flesh" at 23 is SURF_FLESH.
const char* const AmmoSurfaceNames[AMMO_KINDS] = { "null", "move", "player", "zip", "obj", "dirt", "grass",
    "snow", "cement", "sand", "packeddirt", "water", "railroad", "mud", "ice", "quicksand", "stone", "wood",
    "metal", "glass", "cloth", "foliage", "hmetal", "flesh" };

// The position is the number stored in kztype, so "rounds_kz_C4" gives 5. Reordering the names
// would change what each definition means.
const char* const AmmoKillZoneNames[AMMO_KZ_TYPES]
    = { "rounds_kz_null", "rounds_kz_Knife", "rounds_kz_Standard", "rounds_kz_Medic", "rounds_kz_RadiusBlast",
          "rounds_kz_C4", "rounds_kz_Bullets", "rounds_kz_Slash" };

// Entry i names the definition that ammo_FindKillZones puts in AmmoKillZones[i], so both keep one
// order.
const char* const AmmoNamedKillZones[AMMO_NAMED_KZ]
    = { "satchel", "satchelboom", "claymore", "claymoreshrapnel", "claymorekillzone", "kz_OrganicBlast",
          "kz_MItemBlast", "kz_DebrisBlast", "kz_M406HE", "kz_Bite" };

AmmoDef* AmmoDefs;
int32_t AmmoDefCount;
AmmoDef* AmmoKillZones[AMMO_NAMED_KZ];
void (*AmmoEnableItemType)(int32_t itemIndex);
void (*AmmoObjectPosition)(const Dcb* object, FixedVec* out);

// How many definitions ParseLine may open. It can be 0 while AmmoDefs still holds one zeroed
// record.
static int32_t Capacity;
// Static storage shared by definition 0 and the fallback lookups; it must not reach mem_Free,
// which FreeEffects checks by address.
static AmmoEffect DefaultEffects[AMMO_KINDS];
// What every lookup falls back to while no table is loaded.
static AmmoDef EmptyDefault;

// Parser state of the second pass.
static struct
{
    const char* file;
    int32_t level; // 0 silent, 1 errors, 2 also the "loaded" notes
    int32_t open; // index of the open definition, -1 none
    int32_t inTable;
    int32_t nextFree;
    // Number of "ammo" lines met by the first pass; it sizes the table once and is not refreshed
    // on a reload.
    int32_t counted;
    // Rows of the effects table being read, in file order, until MoveRows sorts them by kind.
    AmmoEffect rows[AMMO_KINDS];
    int32_t rowCount;
} P;

// Gives a fresh definition its starting values. A -1 means "not set"; for velocity, max_age and
// bullet_mass, Finish later replaces it with the value of definition 0.
static void SetDefaults(AmmoDef* d)
{
    *d = AmmoDef {};
    d->velocity = -1;
    d->max_age = -1;
    d->drag = 0x10000;
    d->bullet_mass = -1;
    // Just under half a turn to each side, so a definition without kz_pieslice covers the full
    // circle.
    d->kz_pieslice = 0x7FFFFFFFu;
    d->turnrate_maxpit = -1;
    d->turnrate_maxyaw = -1;
    d->boresight_maxang = -1;
    d->recoil = 24;
}

// Passes a fault on only while P.level is at least 1. ammo_LoadDefs starts at 1, and a "debug"
// line raises it to 2 for the rest of that load.
static void Report(int32_t line, const char* third, const char* at, const char* param, const char* message)
{
    if (P.level >= 1) defnum_Report(P.file, line, third, at, param, message);
}

// The search starts at kind 1, so "null" is refused like an unknown name and the file can't supply
// a kind-0 row.
static int32_t SurfaceKindByName(const char* name)
{
    for (int32_t k = SURF_MOVE; k <= SURF_FLESH; k++)
        if (str_ICmp(AmmoSurfaceNames[k], name) == 0) return k;
    return -1;
}

static void FreeEffects(AmmoDef* d)
{
    // Definition 0 may point at the static DefaultEffects, which was not allocated and must not be
    // freed.
    if (d->effects && d->effects != DefaultEffects) mem_Free(d->effects);
    d->effects = nullptr;
    d->effectCount = 0;
}

// Moves the parsed rows into the definition, in kind order. The default
// definition's rows become the fixed table indexed by kind. Every other
// definition gets exactly its given rows: no empty kind-0 row is put first,
// so the allocation holds what is copied and a kind-0 lookup reaches the
// default table.
static void MoveRows(AmmoDef* d, bool isDefault)
{
    // The first table with rows wins: a second effects table in the same definition is dropped.
    if (d->effects) return;
    AmmoEffect sorted[AMMO_KINDS];
    int32_t n = 0;
    // Picks the rows out kind by kind, which sorts them: "dirt" (5) followed by "move" (1) comes
    // out as move, dirt. ParseRow refuses duplicates, so n stays at 23 or less and fits.
    for (int32_t k = 1; k < AMMO_KINDS; k++)
        for (int32_t i = 0; i < P.rowCount; i++)
            if (P.rows[i].kind == k) sorted[n++] = P.rows[i];
    if (isDefault) {
        // Every kind gets an empty row first, so a kind the file leaves out has a valid row that
        // plays nothing, and DefaultEffects can be indexed by kind.
        for (int32_t k = 0; k < AMMO_KINDS; k++)
            DefaultEffects[k] = AmmoEffect { k, 0, nullptr, 0 };
        for (int32_t i = 0; i < n; i++)
            DefaultEffects[sorted[i].kind] = sorted[i];
        d->effects = DefaultEffects;
        d->effectCount = AMMO_KINDS;
    } else if (n > 0) {
        d->effects = (AmmoEffect*)mem_AllocTagged((int32_t)(n * sizeof(AmmoEffect)), 4, 0, "AmmoEffects");
        // Without memory the definition stays without rows, and RowOf answers from DefaultEffects.
        if (!d->effects) return;
        memcpy(d->effects, sorted, n * sizeof(AmmoEffect));
        d->effectCount = (uint16_t)n;
    }
    // Copies two row values into the definition itself, so their users need not search the rows.
    for (int32_t i = 0; i < n; i++) {
        if (sorted[i].kind == SURF_MOVE) d->moveParticle = sorted[i].particle;
        if (sorted[i].kind == SURF_ZIP && sorted[i].sound) {
            // Widened to 64 bits before the shift so that a large range can't overflow. A range of
            // 80 becomes 5242880 and is cut to 50.0, which is 3276800; a negative one becomes 0.
            int64_t range = (int64_t)sorted[i].sound->range << 16;
            d->zipRange = (int32_t)(range > (50 << 16) ? (50 << 16) : range < 0 ? 0 : range);
        }
    }
    // The counts differ only if a row's kind lies outside 1..23 and the sort above passed it over.
    if (n != P.rowCount)
        sys_ErrLogF("ammodef: error, effects transfer ammo num: %d, nume: %d", n, P.rowCount);
}

// Fills the gaps of a closed definition from definition 0, which has to be complete by then. That
// holds because it comes first and ParseLine opens no other until it ends.
static void Finish(AmmoDef* d)
{
    // Definition 0 has nothing to inherit from, so its own -1 values stay.
    if (d == &AmmoDefs[0]) return;
    const AmmoDef& def = AmmoDefs[0];
    if (d->velocity == -1) d->velocity = def.velocity;
    if (d->max_age == -1) d->max_age = def.max_age;
    if (d->bullet_mass == -1) d->bullet_mass = def.bullet_mass;
    if (d->drag == -1) d->drag = def.drag;
}

static void ParseRow(TokenLine* line, int32_t number)
{
    if (line->count < 4) {
        Report(number, "effects_table", nullptr, nullptr, "wrong number of columns");
        return;
    }
    int32_t kind = SurfaceKindByName(line->tokens[0]);
    if (kind < 0) {
        Report(number, "effects_table", line->tokens[0], nullptr, "unknown effect tag");
        return;
    }
    // The first row for a kind is kept and later ones are reported. This also bounds P.rowCount,
    // since each accepted row uses up one of 23 kinds.
    for (int32_t i = 0; i < P.rowCount; i++)
        if (P.rows[i].kind == kind) {
            Report(number, "effects_table", line->tokens[0], nullptr, "redefining the effect");
            return;
        }
    AmmoEffect row = { kind, 0, nullptr, 0 };
    // "none" leaves the handle at 0 without a report. An unknown particle is reported, but the row
    // is still stored, so its sound remains usable.
    if (str_ICmp(line->tokens[1], "none") != 0) {
        row.particle = part_GetStockHandle(line->tokens[1]);
        if (!row.particle) Report(number, "effects_table", line->tokens[1], nullptr, "unknown particle id");
    }
    if (str_ICmp(line->tokens[2], "none") != 0) row.sound = wsnd_FindTrigger(line->tokens[2]);
    (void)defnum_Float(line->tokens[3]); // read and not kept; every row's alarm size is 0
    P.rows[P.rowCount++] = row; // at most one row per kind 1..23, so it fits
}

// Tries the value as a numeric item id, then falls back to an item with the same name as the
// ammunition. Index 0 counts as not found, since 0 in the tracer fields means no tracer.
static int32_t TracerItem(const AmmoDef* d, const char* value)
{
    int32_t idx = item_IndexById(defnum_Int(value));
    if (idx > 0) return idx;
    idx = item_IndexByName(d->name);
    return idx > 0 ? idx : -1;
}

// Packs three decimal components as 0xRRGGBB: 255 128 0 gives 0xFF8000. Components must lie in
// 0..255, as there is no mask and a green of 256 would add one to red.
static uint32_t Colour(TokenLine* line, int first)
{
    uint32_t r = (uint32_t)defnum_Int(line->tokens[first]);
    uint32_t g = (uint32_t)defnum_Int(line->tokens[first + 1]);
    uint32_t b = (uint32_t)defnum_Int(line->tokens[first + 2]);
    return (r << 16) + (g << 8) + b;
}

// Reads a column that a line may leave out: beyond the token count the caller gets an empty
// string.
static const char* Token(TokenLine* line, int i)
{
    return i < line->count ? line->tokens[i] : "";
}

// One field keyword of an open definition; false when it is not one.
static bool ParseField(AmmoDef* d, TokenLine* line, int32_t number)
{
    const char* k = line->tokens[0];
    const char* v = line->tokens[1];
    // The value is converted both ways up front and each keyword takes the one it needs; a word
    // that is no number gives 0 in both.
    int32_t n = defnum_Int(v);
    double f = defnum_Float(v);
    auto is = [k](const char* name) { return str_ICmp(k, name) == 0; };
    if (is("frndlyTrcrID") || is("foeTrcrID")) {
        int32_t idx = TracerItem(d, v);
        bool friendly = is("frndlyTrcrID");
        if (idx < 0)
            Report(number, k, v, nullptr,
                friendly ? "couldn't find ammodef frndlyTrcrID" : "couldn't find ammodef type_id");
        else if (friendly)
            d->frndlyTrcrID = idx;
        else
            d->foeTrcrID = idx;
    } else if (is("velocity")) {
        d->velocity = n;
    } else if (is("tracerRate")) {
        // The cast keeps the low 8 bits, so values must stay within 0..255; 300 would be stored as
        // 44. The 16-bit fields below wrap in the same way at 65536.
        d->tracerRate = (uint8_t)n;
    } else if (is("MF_Light")) {
        // A separate mark, because 0 is a possible MF_Light value and wpn_LaunchAmmo must tell it
        // from no light.
        d->MF_LightSet = 1;
        d->MF_Light = n;
    } else if (is("bullet_radius")) {
        // Real numbers become 16.16 fixed point: 0.5 is stored as 32768.
        d->bullet_radius = defnum_Scale(f, 65536.0);
    } else if (is("bullet_mass")) {
        d->bullet_mass = defnum_Scale(f, 65536.0);
    } else if (is("drag")) {
        d->drag = defnum_Scale(f, 65536.0);
    } else if (is("error")) {
        d->error = defnum_Scale(f, 65536.0);
    } else if (is("max_age")) {
        // Seconds become frames at 62 per second, with the fraction cut off: 2.5 gives 155.
        d->max_age = defnum_Scale(f, 62.0);
    } else if (is("arm_age")) {
        d->arm_age = defnum_Scale(f, 62.0);
    } else if (is("climb_time")) {
        d->climb_time = defnum_Scale(f, 62.0);
    } else if (is("ai_launch")) {
        d->ai_launch = wsnd_FindTrigger(v);
    } else if (is("kz_sound")) {
        d->kz_sound = wsnd_FindTrigger(v);
    } else if (is("ai_launcheffect")) {
        d->ai_launcheffect = part_GetStockHandle(v);
    } else if (is("secondary_effect")) {
        d->secondary_effect = part_GetStockHandle(v);
    } else if (is("secondary_anim")) {
        d->secondary_anim = (uint8_t)n;
    } else if (is("kz_physics")) {
        d->kz_physics = (uint8_t)n;
    } else if (is("recoil")) {
        d->recoil = (uint8_t)n;
    } else if (is("impact_damage")) {
        d->impact_damage = n;
    } else if (is("impact_AI_damage")) {
        d->impact_AI_damage = n;
    } else if (is("spread_count")) {
        d->spread_count = n;
    } else if (is("kz_damage")) {
        d->kz_damage = (uint16_t)n;
    } else if (is("kz_AI_damage")) {
        d->kz_AI_damage = (uint16_t)n;
    } else if (is("scorch_id")) {
        d->scorch_id = (uint16_t)n;
    } else if (is("scar_type")) {
        d->scar_type = (uint16_t)n;
    } else if (is("heat_det_range")) {
        d->heat_det_range = (uint16_t)defnum_Scale(f, 1.0);
    } else if (is("radar_det_range")) {
        d->radar_det_range = (uint16_t)defnum_Scale(f, 1.0);
    } else if (is("kztype")) {
        int32_t type = -1;
        for (int32_t i = 0; i < AMMO_KZ_TYPES; i++)
            if (str_ICmp(AmmoKillZoneNames[i], v) == 0) type = i;
        // Refuses both an unmatched name (-1) and "rounds_kz_null" (0); kztype then keeps its
        // earlier value.
        if (type < 1 || type > 7)
            Report(number, d->name, k, v, "bad kill zone type");
        else
            d->kztype = (uint16_t)type;
    } else if (is("kz_minradius")) {
        d->kz_minradius = defnum_Scale(f, 65536.0);
    } else if (is("kz_maxradius")) {
        d->kz_maxradius = defnum_Scale(f, 65536.0);
    } else if (is("kz_pieslice")) {
        // Whole degrees are halved first and one degree is 11930464 BinAngle units. A slice of 90
        // gives 45 x 11930464 = 536870880; an odd 45 is halved to 22.
        d->kz_pieslice = (uint32_t)(n / 2) * 11930464u; // a BinAngle wraps like one
    } else if (is("turnrate_maxpit")) {
        // Degrees per second become BinAngle per frame: one degree, about 11930464, divided by 62.
        // A rate of 90 gives 17318415.
        d->turnrate_maxpit = defnum_Scale(f, 192426.84375);
    } else if (is("turnrate_maxyaw")) {
        d->turnrate_maxyaw = defnum_Scale(f, 192426.84375);
    } else if (is("boresight_maxang")) {
        // Degrees to BinAngle in a signed field: 180 still fits as 2147483520, while larger angles
        // saturate.
        d->boresight_maxang = defnum_Scale(f, 11930464.0);
    } else if (is("climb_angle")) {
        d->climb_angle = defnum_Scale(f, 11930464.0);
    } else if (is("light_move")) {
        d->light_moveRadius = defnum_Scale(f, 65536.0);
        d->light_moveColour = Colour(line, 2);
    } else if (is("light_impact")) {
        // Columns are radius, red, green, blue, then an optional time in seconds.
        d->light_impactRadius = defnum_Scale(f, 65536.0);
        d->light_impactColour = Colour(line, 2);
        d->light_impactTime = defnum_Scale(defnum_Float(Token(line, 5)), 62.0);
        // A time that comes out as 0 frames is replaced with 10, so a missing or tiny value still
        // shows the light.
        if (d->light_impactTime == 0) d->light_impactTime = 10;
    } else if (is("flag")) {
        bool found = false;
        for (const AmmoFlagName& fl : AmmoFlagNames)
            if (str_ICmp(fl.name, v) == 0) {
                // Bits add up, so a definition sets several flags by repeating the keyword on
                // separate lines.
                d->flag |= fl.bit;
                found = true;
            }
        if (!found) Report(number, d->name, k, v, "unrecognized flag");
    } else {
        return false;
    }
    return true;
}

// First pass. It counts each "ammo" line, even a misplaced one, so the result is an upper bound on
// the definitions ParseLine can open.
static int CountLine(TokenLine* line, int32_t)
{
    if (line && line->count > 0 && str_ICmp(line->tokens[0], "ammo") == 0) P.counted++;
    return 0;
}

// Second pass, a small state machine: outside a definition, inside one, or inside its effects
// table. "debug" and "ammo" are tested before the state, so they are recognised in all three.
static int ParseLine(TokenLine* line, int32_t number)
{
    if (!line || line->count < 1) return 0;
    const char* key = line->tokens[0];
    if (str_ICmp(key, "debug") == 0) {
        P.level = 2;
        return 0;
    }
    if (str_ICmp(key, "ammo") == 0) {
        if (P.open >= 0) {
            // A new "ammo" before the "end" of the last one is reported and returned as nonzero;
            // the earlier definition stays open for ammo_LoadDefs to finish.
            Report(number, AmmoDefs[P.open].name, "end", nullptr, "definition missing end");
            return 1;
        }
        if (P.nextFree >= Capacity) {
            // P.open stays -1 here, so the surplus definition's lines are skipped by the test
            // further down.
            sys_ErrLog("Used up ammo def slots");
            Report(number, "ammo", line->tokens[1], line->tokens[2], "no more space, increase alloc");
            return 0;
        }
        P.open = P.nextFree++;
        // The public count follows each opened definition, so lookups made during the load already
        // see it.
        AmmoDefCount = P.nextFree;
        AmmoDef* d = &AmmoDefs[P.open];
        SetDefaults(d);
        str_Copy(d->name, sizeof d->name, line->tokens[1]);
        P.inTable = 0;
        P.rowCount = 0;
        return 0;
    }
    if (P.open < 0) return 0;
    AmmoDef* d = &AmmoDefs[P.open];
    // "end" closes the innermost level: the first one ends the effects table, the next one the
    // definition.
    if (str_ICmp(key, "end") == 0) {
        if (P.inTable) {
            MoveRows(d, P.open == 0);
            P.inTable = 0;
            if (P.level >= 2) Report(number, d->name, nullptr, nullptr, "fx table loaded");
            P.rowCount = 0;
            return 0;
        }
        Finish(d);
        if (P.level >= 2) Report(number, d->name, nullptr, nullptr, "loaded");
        P.open = -1;
        P.rowCount = 0;
        return 0;
    }
    if (P.inTable) {
        ParseRow(line, number);
        return 0;
    }
    if (str_ICmp(key, "effects_table") == 0) {
        P.inTable = 1;
        P.rowCount = 0;
        return 0;
    }
    if (!ParseField(d, line, number)) Report(number, d->name, key, nullptr, "unrecognized token");
    return 0;
}

// Loads or reloads the table. The first call counts and allocates; later calls reuse the block at
// its first size, so definitions beyond that are reported and skipped. Returns the reader's
// result, or -1 without memory.
int ammo_LoadDefs(const char* fileName, uint32_t key)
{
    P.file = fileName;
    P.level = 1;
    P.open = -1;
    P.inTable = 0;
    P.nextFree = 0;
    P.rowCount = 0;
    if (!AmmoDefs) {
        P.counted = 0;
        cfg_ReadDefFile(fileName, CountLine, key);
        int32_t n = P.counted;
        if (n > AMMO_MAX_DEFS) {
            sys_ErrLogF("%s: Attempted to allocate too many AMMODEFS", kSource);
            n = AMMO_MAX_DEFS;
        }
        // One record at least, so the default definition always has a home.
        int32_t records = n > 0 ? n : 1;
        AmmoDefs = (AmmoDef*)mem_AllocTagged((int32_t)(records * sizeof(AmmoDef)), 4, 0, "Ammo Defs");
        if (!AmmoDefs) {
            sys_ErrLogF("%s: Could not allocate memory for Ammo Defs", kSource);
            Capacity = 0;
            AmmoDefCount = 0;
            return -1;
        }
        Capacity = n;
    } else {
        // Row blocks have to go before the memset below wipes the only pointers to them.
        for (int32_t i = 0; i < AmmoDefCount; i++)
            FreeEffects(&AmmoDefs[i]);
    }
    memset(AmmoDefs, 0, (Capacity > 0 ? Capacity : 1) * sizeof(AmmoDef));
    AmmoDefCount = 0;
    int result = cfg_ReadDefFile(fileName, ParseLine, key);
    // A file that ends inside a definition keeps what it had.
    if (P.open >= 0) Finish(&AmmoDefs[P.open]);
    // Rows of a table still open at the end of the file are not kept, as only its "end" moves
    // them.
    P.open = -1;
    if (AmmoEnableItemType)
        for (int32_t i = 0; i < AmmoDefCount; i++) {
            // Tracer index 0 means none. Two definitions sharing a tracer enable it twice, so the
            // hook must accept repeats.
            if (AmmoDefs[i].frndlyTrcrID) AmmoEnableItemType(AmmoDefs[i].frndlyTrcrID);
            if (AmmoDefs[i].foeTrcrID) AmmoEnableItemType(AmmoDefs[i].foeTrcrID);
        }
    return result;
}

// A name the file lacks resolves to index 0, so its slot gets the default definition and no slot
// is left null.
void ammo_FindKillZones()
{
    for (int32_t i = 0; i < AMMO_NAMED_KZ; i++)
        AmmoKillZones[i] = ammo_GetDef(ammo_FindIndex(AmmoNamedKillZones[i]));
}

// Releases each definition's rows before the table that points to them. Pointer and counts are
// reset, so a second call frees nothing.
void ammo_FreeDefs()
{
    if (AmmoDefs) {
        for (int32_t i = 0; i < AmmoDefCount; i++)
            FreeEffects(&AmmoDefs[i]);
        mem_Free(AmmoDefs);
    }
    AmmoDefs = nullptr;
    AmmoDefCount = 0;
    Capacity = 0;
    // These entries point into the freed table and would dangle.
    memset(AmmoKillZones, 0, sizeof AmmoKillZones);
    memset(DefaultEffects, 0, sizeof DefaultEffects);
}

// Does not return null. With no table loaded, EmptyDefault is reset on each call, so whatever a
// caller wrote into it doesn't last.
AmmoDef* ammo_GetDef(int32_t index)
{
    if (!AmmoDefs || AmmoDefCount < 1) {
        SetDefaults(&EmptyDefault);
        return &EmptyDefault;
    }
    if (index < 0 || index >= AmmoDefCount) index = 0;
    return &AmmoDefs[index];
}

// A result of 0 may be a real match or a miss; compare the name where that matters.
int32_t ammo_FindIndex(const char* name)
{
    if (!name) return 0;
    for (int32_t i = 0; i < AmmoDefCount; i++)
        if (str_ICmp(AmmoDefs[i].name, name) == 0) return i;
    return 0;
}

const AmmoEffect* ammo_DefaultEffects()
{
    return DefaultEffects;
}

// Finds a definition's row for a kind, else the default one, so the result isn't null. The kind
// must be within 0..23 because it indexes DefaultEffects directly.
static const AmmoEffect* RowOf(const AmmoDef* d, int32_t kind)
{
    if (d && d->effects)
        for (int32_t i = 0; i < d->effectCount; i++)
            if (d->effects[i].kind == kind) return &d->effects[i];
    return &DefaultEffects[kind];
}

const WsndTrigger* ammo_GetDirtSound(int32_t index)
{
    if (index < 0 || index >= AmmoDefCount) return nullptr;
    const AmmoEffect* row = RowOf(&AmmoDefs[index], AMMO_KIND_DIRT);
    // A dirt row may exist with only a particle; the default sound then steps in.
    return row->sound ? row->sound : DefaultEffects[AMMO_KIND_DIRT].sound;
}

// Covers the sounds of the effect rows only; ai_launch and kz_sound are not included.
void ammo_PreloadSounds()
{
    for (int32_t i = 0; i < AmmoDefCount; i++) {
        const AmmoDef& d = AmmoDefs[i];
        for (int32_t r = 0; d.effects && r < d.effectCount; r++)
            if (d.effects[r].sound) wsnd_Preload(d.effects[r].sound);
    }
}

// The fallback is written first, so out holds a position even with no object or no installed hook.
static void PositionOf(const Dcb* object, const FixedVec* fallback, FixedVec* out)
{
    *out = *fallback;
    if (object && AmmoObjectPosition) AmmoObjectPosition(object, out);
}

void ammo_PlayImpactEffect(AmmoDef* def, int32_t kind, const ImpactRequest* request)
{
    if (!request) return;
    if (!def) def = ammo_GetDef(0);
    // An out-of-range surface is treated as a plain object hit, which keeps RowOf's index valid.
    if (kind < 0 || kind >= AMMO_KINDS) kind = AMMO_KIND_OBJ;
    const AmmoEffect* row = RowOf(def, kind);
    FixedVec at = { request->x, request->y, request->z };
    if (row->sound && (request->flags & IMPACT_SOUND)) {
        FixedVec from;
        PositionOf(request->soundSource, &at, &from);
        wsnd_PlayAtObjectDelayed(row->sound, &from, request->soundSource);
    }
    if (row->particle && (request->flags & IMPACT_VISUAL))
        part_SpawnEffectByHandle(request->owner, request->decalTarget, &at, row->particle);
    // The decal depends on having a target alone, not on the IMPACT_VISUAL flag.
    if (request->decalTarget)
        scar_ImpactDecal(request->decalTarget, request->hit, at.x, at.y, at.z, def->scar_type);
    if (def->light_impactRadius && (request->flags & IMPACT_VISUAL)) {
        // The light sits half its radius above the hit: a radius of 4.0 lifts it by 2.0.
        FixedVec lit = { at.x, at.y, (int32_t)((int64_t)at.z + def->light_impactRadius / 2) };
        int32_t h
            = light_Add(&lit, def->light_impactRadius, def->light_impactColour, 2, def->light_impactTime);
        light_SetFlags(h, 256, 0);
    }
    // A row's alarm size is never read from the file, so no table row
    // raises an alarm zone.
}

void wpn_LaunchAmmo(const Orient* launch, Dcb* shooter, int32_t index)
{
    if (!launch) return;
    const AmmoDef* d = ammo_GetDef(index);
    // The report carries the index as given, while d may already be the default definition when
    // that index is out of range.
    client_ReportRoundFired(launch, shooter, nullptr, ROUNDREP_AMMO, index, 0, nullptr);
    FixedVec at = { launch->x, launch->y, launch->z };
    if (d->ai_launch) wsnd_PlayAtObjectDelayed(d->ai_launch, &at, nullptr);
    if (d->ai_launcheffect) {
        EffectSpawnRequest r = {};
        r.flags = PART_SPAWN_POSDIR;
        r.handle = d->ai_launcheffect;
        r.owner = shooter;
        r.position = at;
        Orient aim = *launch;
        aim.roll = 0;
        FixedVec ahead;
        // The point 1.0 ahead minus the start gives a direction vector of about one unit; roll is
        // cleared beforehand on a copy, leaving the caller's orientation alone.
        math_PointAhead(&ahead, &aim, 0x10000);
        r.direction = FixedVec { ahead.x - at.x, ahead.y - at.y, ahead.z - at.z };
        part_SpawnEffect(&r, nullptr);
    }
    if (d->MF_LightSet) light_PlaceObjectLight(shooter, &at, d->MF_Light);
    // The fire report above made the round (through the server's check where
    // the server runs).
}
