// Real world objects for the mission tests: the object pools, four item
// definitions (a person, a vehicle, a building and a keyed marker, 100 hit
// points each but the marker) and objects put into the pools with their
// mission id, team and side, as mission placement leaves them.
#pragma once
#include <gtest/gtest.h>

#include "soldiers/player.h"
#include "support/files_env.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/world.h"

enum
{
    PDEF_PERSON = 1,
    PDEF_VEHICLE = 2,
    PDEF_BUILDING = 3,
    PDEF_MARKER = 4,
    PDEF_COUNT = 5,
    PDEF_HP = 100,
};

// The pools at a fixed address, emptied, the four definitions and no local
// player. 0, or -1 when the pools cannot be made.
inline int pools_Start()
{
    filestest_Setup();
    if (dcb_AllocPoolsAt(0) != 0) return -1;
    world_Clear();
    player_Reset();
    item_FreeDefs();
    // Appending may move the array: fill the records once all are made.
    for (int i = 0; i < PDEF_COUNT; i++)
        if (!item_NewDef()) return -1;
    const struct
    {
        int32_t kind, hp, id;
    } rows[PDEF_COUNT] = { {}, { ITEM_PERSON, PDEF_HP, 2001 }, { ITEM_VEHICLE, PDEF_HP, 2002 },
        { ITEM_BUILDING, PDEF_HP, 2003 }, { ITEM_MARKER, 0, ITEM_KEYED_MARKER } };
    for (int i = 1; i < PDEF_COUNT; i++) {
        ItemDefs[i].kind = rows[i].kind;
        ItemDefs[i].hp = (int16_t)rows[i].hp;
        ItemDefs[i].id = rows[i].id;
    }
    return 0;
}

inline void pools_End()
{
    player_Reset();
    item_FreeDefs();
    dcb_FreePools();
}

// The pool an object of the definition goes to, and its used count.
inline Dcb* pools_Put(
    int32_t def, int32_t id, int32_t team, int32_t side, int32_t x = 0, int32_t y = 0, int32_t z = 0)
{
    Dcb* pool = OItems;
    int32_t* used = &OItemCount;
    if (def == PDEF_VEHICLE) pool = MItems, used = &MItemCount;
    if (def == PDEF_BUILDING) pool = DItems, used = &DItemCount;
    if (def == PDEF_MARKER) pool = MarkerItems, used = &MarkerCount;
    Dcb* o = &pool[(*used)++];
    o->type_index = def;
    o->def = &ItemDefs[def];
    o->hit_points = ItemDefs[def].hp;
    o->mission_id = id;
    o->team = (int16_t)team;
    o->side = (int8_t)side;
    o->place = { x, y, z, 0, 0, 0 };
    o->prev_place = o->place;
    o->owner_slot = 255;
    o->first_door = -1;
    move_BuildTransform(o);
    return o;
}

inline Dcb* pools_Person(
    int32_t id, int32_t team, int32_t side = 2, int32_t x = 0, int32_t y = 0, int32_t z = 0)
{
    return pools_Put(PDEF_PERSON, id, team, side, x, y, z);
}

// The local player's body: a person flagged as a player body.
inline Dcb* pools_Player(int32_t id, int32_t x = 0, int32_t y = 0, int32_t z = 0)
{
    Dcb* body = pools_Person(id, 1, 1, x, y, z);
    body->flags |= DCB_PLAYER_BODY;
    LocalPlayer.object = body;
    return body;
}

// A person dead as the death path leaves it: no hit points, flag 0x4.
inline void pools_Kill(Dcb* o)
{
    o->hit_points = 0;
    o->flags |= DCB_NOT_ALIVE;
}
