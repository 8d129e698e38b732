/*
 * Turns the object pools of a freshly loaded mission into usable objects by passing over them
 * several times. The binding pass comes first: it resolves each slot's type index to an item
 * definition and stores that pointer and the models in the object. The later passes for effects,
 * goal names and building parts read the stored pointer, so they find nothing to do on objects
 * that were never bound. The building index is the one result kept outside the objects, in a
 * shared table and one short part list per DITEMS slot, and it is rebuilt from scratch on every
 * run.
 */
#include "game/prepare.h"

#include <cstring>

#include "ai/transport.h"
#include "core/lineread.h"
#include "game/qendar.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "mission/event.h"
#include "mp/clientdestroy.h"
#include "core/netgame.h"
#include "render/face.h"
#include "render/models/gpmfile.h"
#include "soldiers/animmap.h"
#include "soldiers/charattr.h"
#include "soldiers/persondcb.h"
#include "render/objlights.h"
#include "terrain/particles/particle.h"
#include "weapons/heli.h"
#include "world/bms.h"
#include "world/coll.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/move.h"

void (*PrepareRedrawHook)();

uint32_t BuildingPartTable[BUILDING_PART_TABLE];
int32_t BuildingPartCount = 1;
// Parallel to DITEMS: the list at an index belongs to the building in that pool slot, and other
// kinds of object leave theirs at count 0.
static BuildingPartList s_parts[DCB_DITEMS];

enum
{
    CAMO_TERRAIN = 10, // every body is dressed for the jungle
    ITEM_PLAYER_EXTRA = 2143,
    FIRST_NET_CLASS = 5,
    LAST_NET_CLASS = 8,
    DCB_NAME_CHARS = 15, // a display name keeps room to spare in its field
};

static void Redraw(int32_t refresh)
{
    if (!refresh) return;
    if (PrepareRedrawHook)
        PrepareRedrawHook();
    else
        game_LoadingRefresh();
}

// The definition of an object in use, or null for a free slot or a type
// index the definitions do not have.
static ItemDef* DefOf(const Dcb* o)
{
    if (o->type_index <= 0 || o->type_index >= ItemDefCount) return nullptr;
    return &ItemDefs[o->type_index];
}

// The definition is stored as a writable pointer, hence the cast. The later passes take it from
// here instead of looking up the type index again.
static void CopyModels(Dcb* o, const ItemDef* def)
{
    o->def = (ItemDef*)def;
    world_BuildingsChanged();
    o->model = def->model_normal;
    o->husk_model = def->model_husk;
    o->final_husk_model = def->model_husk_final;
}

// A client sees placed objects the mission marks dead or wrecked destroyed
// the way the server's destroy message would destroy them.
static void DestroyOnClient(Dcb* o)
{
    if (LocalServer || (o->flags & DCB_PLAYER_BODY) || !(o->flags & (DCB_NOT_ALIVE | DCB_HUSK))) return;
    // The marks come off before the call, so the destroy routine gets an object that is no longer
    // flagged dead or wrecked.
    o->flags &= ~(uint32_t)(DCB_NOT_ALIVE | DCB_HUSK);
    o->hit_points = 0;
    client_DestroyObject(dcb_NetIndex(o), 0, 1);
}

// The client's destruction has to come last: it sets the hit points to 0, and the definition's
// full value written after it would undo that.
static void BindThing(Dcb* o)
{
    const ItemDef* def = DefOf(o);
    if (!def) return;
    dcb_EnableItemType(o->type_index);
    CopyModels(o, def);
    o->destroy_timer = def->destroy_timing[0];
    o->hit_points = def->hp;
    o->mana = def->mana;
    DestroyOnClient(o);
}

// Differs from BindThing in that a player body may change its type first, health goes through
// dcb_ResetHealth, and a face and animation are attached.
static void BindPerson(Dcb* o)
{
    if (!DefOf(o)) return;
    if (o->flags & DCB_PLAYER_BODY) {
        // A class without a camouflage body keeps the placed type.
        const int32_t camo = item_FindById((int32_t)charattr_GetCamouflage(o->char_class, CAMO_TERRAIN));
        if (camo > 0) o->type_index = camo;
    }
    // Looked up again because the type index may just have changed; the first lookup only proved
    // that the slot was in use.
    ItemDef* def = DefOf(o);
    if (!def) return;
    dcb_EnableItemType(o->type_index);
    CopyModels(o, def);
    dcb_ResetHealth(o);
    o->mana = def->mana;
    // The face file named like the body's model ("soldier.3di": "soldier.GRM");
    // none, and the person wears the model's own textures.
    o->face = model_FaceAttach(o, def->graphic);
    // A person whose definition names no animation map gets no controller. The parts of both the
    // normal and the enemy model are bound, not just those of the model copied above.
    if (def->anim_def[0]) {
        anim_LoadMap(def->anim_def, DEFKEY_ANIMMAP, nullptr);
        anim_BindModelParts(def->model_normal);
        anim_BindModelParts(def->model_enemy);
        anim_CreateController(o);
    }
    DestroyOnClient(o);
}

void game_PrepareMissionObjects(int32_t refresh)
{
    // The pass leaves its mark among the loaders' lines, so the mission
    // start's order can be followed in the service log.
    svclog_Add("game_PrepareMissionObjects %d", refresh ? 1 : 0);
    // 1: the bodies players can wear
    if (NetGame) {
        // Any of the classes 5 to 8 may be worn in a network game, so all four bodies are enabled;
        // the range matches the one FillPlayerStart clamps the character type to.
        for (int32_t c = FIRST_NET_CLASS; c <= LAST_NET_CLASS; c++)
            item_EnableById((int32_t)charattr_GetCamouflage(c, CAMO_TERRAIN));
    } else {
        // Alone, only the body of the mission's own player class is needed.
        item_EnableById((int32_t)charattr_GetCamouflage(mission_PlayerClass(), CAMO_TERRAIN));
    }
    item_EnableById(ITEM_PLAYER_EXTRA);
    item_EnableCommonType();
    Redraw(refresh);
    // 2
    Redraw(refresh);
    heli_PrepareMission();
    Redraw(refresh);
    // 3: moving and static things
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        BindThing(&MItems[i]);
    Redraw(refresh);
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++)
        BindThing(&DItems[i]);
    Redraw(refresh);
    // 4: people
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        BindPerson(&OItems[i]);
    // 6: the transport helicopters mission events can call in
    if (event_UsesTransportHelicopters()) transport_MissionSetup();
}

// ---- lights and effects ---------------------------------------------------------------

void game_AttachObjectLights()
{
    // Each pool loop tests the pool pointer, the used count and the capacity, so a missing pool is
    // passed over and a count above the capacity cannot run past the array.
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index) light_AddModelLights(&MItems[i]);
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++)
        if (DItems[i].type_index) light_AddModelLights(&DItems[i]);
}

static EffectInstance* SpawnAmbient(Dcb* o, const char* effect, const FixedVec* at)
{
    EffectSpawnRequest r = {};
    r.definition = effect;
    r.owner = o;
    r.position = *at;
    return part_SpawnEffect(&r, nullptr);
}

// Spawns the effect at each model node bearing the emitter's name, or once at the object's place
// when there is no emitter name, no model nodes or no match.
static void AttachAmbient(Dcb* o, int people)
{
    // A slot with type 0 is free, so a definition pointer left in it is ignored.
    const ItemDef* def = o->type_index ? o->def : nullptr;
    if (!def || !def->particlefx[0]) return;
    // Power-ups among the things carry their effects themselves.
    if (!people && (def->attrib & ITEMA_POWERUP)) return;
    char effect[sizeof def->particlefx];
    str_Copy(effect, sizeof effect, def->particlefx);
    // One byte larger than the field, leaving room for the terminator when the name fills the
    // field completely.
    char emitter[sizeof def->particlefx2 + 1];
    str_CopyN(emitter, sizeof emitter, def->particlefx2, sizeof def->particlefx2);
    const ModelHeader* m = o->model;
    int spawned = 0;
    if (emitter[0] && m && m->nodes) {
        for (int32_t n = 0; n < m->nodeCount; n++) {
            if (str_ICmp(m->nodes[n].name, emitter) != 0) continue;
            // The transform is built once, at the first matching node. Static objects use the one
            // they already have.
            if (!spawned && !(o->flags & DCB_STATIC)) move_BuildTransform(o);
            const FixedVec local = { m->nodes[n].pos[0], m->nodes[n].pos[1], m->nodes[n].pos[2] };
            FixedVec at;
            math_TransformPoint(&o->transform, &local, &at);
            // With three matching nodes three effects are spawned and the object keeps the third.
            // ClearOwnerEffect compares pointers, so the end of the first two does not clear that
            // word.
            o->effect = SpawnAmbient(o, effect, &at);
            spawned = 1;
        }
    }
    if (!spawned) {
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        o->effect = SpawnAmbient(o, effect, &at);
    }
}

void game_AttachObjectEffects()
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        AttachAmbient(&MItems[i], 0);
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++)
        AttachAmbient(&DItems[i], 0);
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        AttachAmbient(&OItems[i], 1);
}

// ---- goal objects -------------------------------------------------------------------------

static const struct
{
    int32_t id;
    const char* key;
} GameModeNames[] = {
    { 4091, "ZEDEDUV20" }, { 4093, "ZEDEDUV19" }, { 4095, "ZEDEDUV60" }, { 4098, "ZEDEDUV21" },
    { 4100, "ZEDEDUV22" }, { 4102, "ZEDEDUV68" }, { 4103, "ZEDEDUV67" }, { 6026, "ZEDEDUV23" },
    { 6027, "ZEDEDUV24" }, { 6028, "ZEDEDUV25" }, { 6092, "ZEDEDUV69" }, { 6093, "ZEDEDUV70" },
};

// A missing text leaves the name the object has.
static void SetName(Dcb* o, const char* key)
{
    const char* text = text_GameString("Overlays", key);
    // At most 15 characters of the text are taken.
    if (text[0]) str_CopyN(o->name, sizeof o->name, text, DCB_NAME_CHARS);
}

void game_NameGoalObjects()
{
    if (!MItems) return;
    // MITEMS, DITEMS and the markers lie back to back.
    for (int32_t i = 0; i < DCB_MITEMS + DCB_DITEMS + DCB_MARKERS; i++) {
        Dcb* o = &MItems[i];
        const ItemDef* def = o->def;
        // The loop runs over the full capacity of the pools, not their used counts, so this test
        // is what leaves out unbound slots.
        if (!def) continue;
        if (def->attrib & ITEMA_GOAL) {
            // A marker kind that is already set is kept.
            if (dcb_MarkerKind(o) == 0)
                dcb_MarkerKind(o) = def->kind == ITEM_BUILDING ? GOAL_MARKER_BUILDING : GOAL_MARKER_OBJECT;
            if (o->team == 1)
                SetName(o, "ZEDEDUV71");
            else if (o->team == 2)
                SetName(o, "ZEDEDUV72");
        }
        // Runs after the team names, so an item listed here ends with its game-mode name even if
        // it is also a goal of team 1 or 2.
        for (const auto& g : GameModeNames)
            if (def->id == g.id) SetName(o, g.key);
    }
}

// ---- building parts -----------------------------------------------------------------------

const BuildingPartList* game_BuildingParts(int32_t index)
{
    // Points into static storage that the next game_IndexBuildingParts refills. A valid index that
    // holds no building gives an empty list, not null.
    return index >= 0 && index < DCB_DITEMS ? &s_parts[index] : nullptr;
}

// Records one table entry per region volume. A building with 20 of them, met first, fills table
// entries 1 to 20 and leaves BuildingPartCount at 21, while its own list stops at 16.
static void IndexBuilding(Dcb* b, int32_t index)
{
    const CollShape* s = coll_ShapeOf ? coll_ShapeOf(b) : nullptr;
    if (!s || !s->nodes) return;
    BuildingPartList& list = s_parts[index];
    for (int32_t g = 0; g < s->nodeCount; g++) {
        const CollNode& group = s->nodes[g];
        for (int32_t v = 0; group.volumes && v < group.volumeCount; v++) {
            if (group.volumes[v].type != VOL_REGION) continue;
            // The break leaves only this group's loop; the following groups are still visited and
            // stop at their first region volume.
            if (BuildingPartCount >= BUILDING_PART_TABLE) break; // full: the rest of the group is skipped
            // The entry depends on building and group alone, so two region volumes in one group
            // add the same value twice. In the form the header gives, slot 3 and group 2 make
            // 0x302 << 12 = 0x302000.
            if (list.count < BUILDING_PART_LIST) list.parts[list.count++] = coll_RegionEntry(index, g);
            BuildingPartTable[BuildingPartCount++] = (uint32_t)coll_VolumeValue(&group.volumes[v]);
        }
    }
}

void game_IndexBuildingParts()
{
    // Table, lists and count are reset together, since the lists are appended to and would
    // otherwise keep the previous mission's parts.
    memset(BuildingPartTable, 0, sizeof BuildingPartTable);
    memset(s_parts, 0, sizeof s_parts);
    BuildingPartCount = 1;
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++) {
        Dcb* o = &DItems[i];
        if (o->type_index && o->def && o->def->kind == ITEM_BUILDING) IndexBuilding(o, i);
    }
    // Cover is updated only after the loop above has indexed every building.
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index) world_UpdateBuildingCover(&MItems[i]);
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++) {
        Dcb* o = &DItems[i];
        // Buildings themselves are left out; an object with a type but no definition still counts
        // as a non-building and is updated.
        if (o->type_index && !(o->def && o->def->kind == ITEM_BUILDING)) world_UpdateBuildingCover(o);
    }
}
