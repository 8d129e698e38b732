/*
 * Maps the short text tags in item definitions to the functions that run an item. Class tags give
 * the event, init, target and net-state handlers, and move tags give a move function with its
 * parameter word. Both kinds are searched in a pair of constant tables, and a tag that is not
 * found falls back to the "null" row. item_BindAll runs these lookups over the whole definition
 * array, so the names in the definitions must be filled in before it is called. The generic event
 * handler, which carries an object from alive to dead to husk, also lives here.
 */
#include "world/classtag.h"

#include "ai/aivclass.h"
#include "ai/aiveh.h"
#include "ai/aivmove.h"
#include "ai/aivstate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/server.h"
#include "soldiers/anim.h"
#include "terrain/decal.h"
#include "weapons/ctrltype.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/dev.h"
#include "world/creature.h"
#include "world/flare.h"
#include "world/gun.h"
#include "world/mine.h"
#include "world/msl.h"
#include "world/structs.h"
#include "world/tgrp.h"
#include "world/door.h"
#include "world/move.h"
#include "world/mprim.h"
#include "soldiers/org.h"
#include "soldiers/orgclass.h"
#include "soldiers/orgpack.h"
#include "soldiers/persontick.h"
#include "soldiers/playertick.h"
#include "world/tick.h"

// Gives the flare rows a non-null handler that does nothing; their work is in the init and move
// functions.
static void EmptyEvent(Dcb*, int32_t, int32_t) { }
static void EmptyInit(Dcb*) { }

// On the server a death takes two events. With hit_points at 0 the first marks the object not
// alive, credits the kill and sets the timer to 4; the second runs the destruction, sends it out
// and marks the husk with timer 32. Any later event only sets the timer to 1024.
void obj_GenericEvent(Dcb* o, int32_t event, int32_t argument)
{
    if (!o) return;
    // Event 4 is a death decided elsewhere (the host's destroy message).
    if (event == DCBEV_DESTROYED) {
        // The husk flag makes a repeated destroy message harmless: the destruction effects run
        // once. No kill is credited and nothing is sent on this path.
        if (!(o->flags & DCB_HUSK)) {
            scar_RemoveObjectDecals(o);
            destruct_OnDeath(o, argument);
            o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
        }
        o->think_timer = 1024;
        return;
    }
    // Without the local server, hit points are not judged here; the object changes only through
    // the destroy event above.
    if (!LocalServer) {
        o->think_timer = 1024;
        return;
    }
    if (!(o->flags & DCB_NOT_ALIVE)) {
        if (o->hit_points > 0) {
            o->think_timer = 992;
            return;
        }
        scar_RemoveObjectDecals(o);
        // Set before server_ObjectKilled is called, so a further event for this object goes on to
        // the husk step and cannot credit the kill twice.
        o->flags |= DCB_NOT_ALIVE;
        o->think_timer = 4;
        // Keeps a tick that is already stored and fills in the current one only when the word is
        // 0.
        if (o->class_words_a[1] == 0) o->class_words_a[1] = (int32_t)WorldTick.tickCount;
        server_ObjectKilled(o->damage_source, o);
        return;
    }
    if (o->flags & DCB_HUSK) {
        o->think_timer = 1024;
        return;
    }
    destruct_OnDeath(o, argument);
    scar_RemoveObjectDecals(o);
    server_SendObjectDestroy(o, o->last_hit_kind);
    o->flags |= DCB_HUSK;
    o->think_timer = 32;
}

// Searched before ItemClasses2, so a tag placed in both would resolve here. The row constant must
// match the list: a larger one would leave zero-filled rows for the search to walk through.
static const ItemClassEntry ItemClasses1[ITEM_CLASS_ROWS_1] = {
    { "hlbn", hlbn_Event, hlbn_Init, hlbn_AimQuery, hlbn_StatePacker },
    { "CHel", aiveh_AirEvent, aiveh_AirInit, aiveh_TargetQuery, objstate_AiVehicle },
    { "tgrp", tgrp_Event, tgrp_Init, nullptr, nullptr },
    { "rokt", msl_Event, msl_ClearInit, nullptr, msl_NetState },
    { "stng", msl_Event, msl_SeekerInit, nullptr, msl_NetState },
    { "hlfr", msl_Event, msl_ClearInit, nullptr, msl_NetState },
    { "arty", msl_Event, msl_ArtyInit, nullptr, msl_NetState },
    { "cveh", aiveh_GroundEvent, aiveh_GroundInit, aiveh_TargetQuery, objstate_AiVehicle },
    { "cbot", aiveh_GroundEvent, aiveh_GroundInit, aiveh_TargetQuery, objstate_AiVehicle },
    { "cpln", aiveh_AirEvent, aiveh_AirInit, aiveh_TargetQuery, objstate_AiVehicle },
    { "ctrn", aiveh_GroundEvent, aiveh_GroundInit, aiveh_TargetQuery, objstate_AiVehicle },
    { "aflr", EmptyEvent, flare_AirInit, nullptr, nullptr },
    { "gflr", EmptyEvent, flare_GroundInit, nullptr, nullptr },
};
// The "null" row must stay first, because item_BindClassHandlers takes index 0 as its fallback. A
// nullptr entry is copied into the definition as it is; "nade", for example, binds no event
// handler.
static const ItemClassEntry ItemClasses2[ITEM_CLASS_ROWS_2] = {
    { "null", obj_NullEvent, nullptr, nullptr, nullptr },
    { "bld2", obj_CollapseEvent, nullptr, nullptr, nullptr },
    { "cran", obj_CraneEvent, nullptr, nullptr, nullptr },
    { "loco", obj_LocoEvent, nullptr, nullptr, nullptr },
    { "org0", obj_PersonEvent, org_Init, org_GetAiTarget, objstate_Generic },
    { "org1", obj_PersonEvent, org_Init, org_GetAiTarget, objstate_Generic },
    { "plyr", obj_PlayerBodyEvent, plyr_Init, org_GetAiTarget, objstate_Player },
    { "brrl", obj_BarrelEvent, nullptr, nullptr, nullptr },
    { "schg", obj_ChargeEvent, nullptr, nullptr, nullptr },
    { "ibom", obj_BombEvent, nullptr, nullptr, nullptr },
    { "smok", obj_SmokeEvent, nullptr, nullptr, nullptr },
    { "envs", obj_AmbientSoundEvent, nullptr, nullptr, nullptr },
    { "ewep", gun_Event, gun_Init, nullptr, objstate_Generic },
    { "slgt", obj_SearchlightEvent, EmptyInit, nullptr, objstate_Searchlight },
    { "tree", obj_TreeEvent, nullptr, nullptr, nullptr },
    { "ele0", lift_Event, lift_Init, nullptr, objstate_Generic },
    { "sgul", obj_GullEvent, EmptyInit, nullptr, objstate_Gull },
    { "prnh", obj_FishEvent, EmptyInit, nullptr, objstate_Fish },
    { "gnrc", obj_GenericEvent, obj_FindSupport, nullptr, nullptr },
    { "gnrl", obj_GenericDeathFxEvent, obj_FindSupport, nullptr, nullptr },
    { "gnl2", obj_GenericLoopEvent, obj_FindSupport, nullptr, nullptr },
    { "bldg", obj_BuildingEvent, nullptr, nullptr, nullptr },
    { "peng", obj_AnimalEvent, EmptyInit, nullptr, objstate_Animal },
    { "flag", obj_FlagEvent, nullptr, nullptr, objstate_Generic },
    { "door", objclass_DoorEvent, nullptr, nullptr, nullptr },
    { "towr", obj_TowerEvent, nullptr, nullptr, nullptr },
    { "target", obj_TargetEvent, nullptr, nullptr, nullptr },
    { "squib", squib_Event, squib_Init, nullptr, nullptr },
    { "nade", nullptr, dev_SpinInit, nullptr, nullptr },
    { "schl", dev_SatchelEvent, dev_SpinInit, nullptr, nullptr },
    { "clym", dev_ClaymoreEvent, dev_ClaymoreInit, nullptr, nullptr },
    { "lndm", mine_Think, mine_Init, nullptr, mine_NetState },
};

// The "hlbn" row must stay first, because item_MoveFnOfWord reads index 0 directly. Move tags are
// looked up apart from class tags and the sets differ: "cbbt" is only a move tag, "tgrp" only a
// class tag.
static const MoveClassEntry MoveClasses1[MOVE_CLASS_ROWS_1] = {
    { "hlbn", hlbn_Tick, MOVE_PARAM_HLBN },
    { "CHel", aiveh_HeloMove, 0 },
    { "rokt", msl_MoveRocket, 0 },
    { "stng", msl_MoveSeeker, 0 },
    { "hlfr", msl_MoveHellfire, 0 },
    { "arty", msl_MoveArty, 0 },
    { "cveh", aiveh_GroundMove, 0 },
    { "cbot", aiveh_BoatMove, 0 },
    { "cbbt", aiveh_RotorBoatMove, 0 },
    { "cjbt", aiveh_LevelBoatMove, 0 },
    { "cpln", aiveh_PlaneMove, 0 },
    { "ctrn", aiveh_TrainMove, 0 },
    { "aflr", flare_Move, 0 },
    { "gflr", flare_Move, 0 },
    { "chld", move_Empty, 0 },
};
// Index 0 is the fallback of item_BindMoveClass, so "null" must stay first here too.
static const MoveClassEntry MoveClasses2[MOVE_CLASS_ROWS_2] = {
    { "null", move_Empty, 0 },
    { "envs", move_RefreshLoopSounds, 0 },
    { "ewep", gun_Move, 0 },
    { "carg", move_Cargo, 0 },
    { "loco", move_Locomotive, 0 },
    { "slgt", move_Searchlight, 0 },
    { "ele0", lift_Move, 0 },
    { "sgul", move_Gull, 0 },
    { "prnh", move_Fish, 0 },
    { "para", move_Parachute, 0 },
    { "peng", move_Animal, 0 },
    { "door", move_DoorPoseHooks, 0 },
    { "towr", move_TowerSection, 0 },
    { "genx", move_RideSupport, 0 },
    { "org0", org_GuardTick, 0 },
    { "org1", org_Tick, 0 },
    { "org2", org_PlayerTick, 0 },
    { "upfx", move_EffectCarrier, 0 },
    { "nade", dev_MoveGrenade, 0 },
    { "rock", dev_MoveRock, 0 },
    { "schl", dev_MoveSatchel, 0 },
    { "clym", dev_MoveClaymore, 0 },
    { "squib", squib_Move, 0 },
};

// Linear search that returns the first match, or null. The array sizes are deduced from the
// tables, so adding rows needs no change here. The result points into static storage and stays
// valid.
template <typename Row, size_t N1, size_t N2>
static const Row* FindRow(const Row (&first)[N1], const Row (&second)[N2], const char* name)
{
    if (!name) return nullptr;
    for (const Row& r : first)
        if (str_ICmp(r.tag, name) == 0) return &r;
    for (const Row& r : second)
        if (str_ICmp(r.tag, name) == 0) return &r;
    return nullptr;
}

const ItemClassEntry* item_FindClassRow(const char* name)
{
    return FindRow(ItemClasses1, ItemClasses2, name);
}

const MoveClassEntry* item_FindMoveRow(const char* name)
{
    return FindRow(MoveClasses1, MoveClasses2, name);
}

// The "null" tag counts as known and gives 1; a null pointer gives 0.
int item_IsClassTag(const char* name)
{
    return item_FindClassRow(name) != nullptr;
}

int item_IsMoveTag(const char* name)
{
    return item_FindMoveRow(name) != nullptr;
}

// Overwrites all four handlers, so binding again leaves nothing from an earlier tag. An unknown
// tag is not reported; item_IsClassTag tells it apart from a real "null".
void item_BindClassHandlers(const char* name, ItemDef* def)
{
    if (!def) return;
    const ItemClassEntry* row = item_FindClassRow(name);
    if (!row) row = &ItemClasses2[0];
    def->event_handler = row->event_handler;
    def->init_handler = row->init_handler;
    def->target_handler = row->target_handler;
    def->netstate_handler = row->netstate_handler;
}

void item_BindMoveClass(const char* name, ItemDef* def)
{
    if (!def) return;
    const MoveClassEntry* row = item_FindMoveRow(name);
    if (!row) row = &MoveClasses2[0];
    def->move_fn = row->move_fn;
    def->move_param = row->move_param;
}

// Only the "hlbn" word can be turned back into a function, since the other move rows all share the
// word 0.
ItemMoveFn item_MoveFnOfWord(int32_t word)
{
    return word == MOVE_PARAM_HLBN ? MoveClasses1[0].move_fn : nullptr;
}

// An empty name is passed on as "Null", which ends at the do-nothing move row and the "null" class
// row. The four names of a definition are bound independently, so one may be empty while the
// others are set.
void item_BindAll()
{
    for (int32_t i = 0; i < ItemDefCount; i++) {
        ItemDef* def = &ItemDefs[i];
        item_BindClassHandlers(def->ai_function[0] ? def->ai_function : "Null", def);
        // Pose hooks have no "Null" row to fall back on, so an empty name clears both pointers
        // here.
        if (def->render_function[0])
            anim_GetPoseHooks(anim_PackTag(def->render_function), &def->render_draw, &def->render_control);
        else
            def->render_draw = nullptr, def->render_control = nullptr;
        item_BindMoveClass(def->move_function[0] ? def->move_function : "Null", def);
        ctrltype_Bind(def->input_function[0] ? def->input_function : "Null", def);
    }
}
