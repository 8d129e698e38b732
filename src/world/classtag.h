// Binding of item definitions to their class behaviours by class tag: static
// tables searched in order, the first table of a pair before the second,
// tags compared without regard to case. An unknown or empty tag is the null
// class. Behaviours of classes other subsystems build are the empty function
// here until those subsystems bind their own.
#pragma once
#include <cstdint>

#include "world/itemdef.h"

struct ItemClassEntry
{
    char tag[8];
    ItemEventFn event_handler;
    ItemInitFn init_handler;
    ItemTargetFn target_handler;
    ItemNetStateFn netstate_handler;
};

struct MoveClassEntry
{
    char tag[8];
    ItemMoveFn move_fn;
    int32_t move_param;
};

enum
{
    ITEM_CLASS_ROWS_1 = 13,
    ITEM_CLASS_ROWS_2 = 32,
    MOVE_CLASS_ROWS_1 = 15,
    MOVE_CLASS_ROWS_2 = 23,
    // The hlbn row's move parameter: a word that stands for its own move
    // function (item_MoveFnOfWord turns it back).
    MOVE_PARAM_HLBN = 1,
};

// The row of that tag (first table, then second), or null.
const ItemClassEntry* item_FindClassRow(const char* name);
const MoveClassEntry* item_FindMoveRow(const char* name);
// The item class of that tag (the "null" row when none matches): event,
// init, target and state handlers.
void item_BindClassHandlers(const char* name, ItemDef* def);
// The move class of that tag (the "null" row when none matches): move
// function and move parameter.
void item_BindMoveClass(const char* name, ItemDef* def);
// The function a move parameter stands for (hlbn's), null for any other word.
ItemMoveFn item_MoveFnOfWord(int32_t word);
// 1 when the tag names a row of the item-class or move-class tables.
int item_IsClassTag(const char* name);
int item_IsMoveTag(const char* name);
// The start-up binding of every loaded definition: item class, render hooks,
// move class, control type; an empty tag counts as "Null".
void item_BindAll();

// The generic destructible; the other scenery handlers are in world/structs.h.
// Destructible objects ("gnrc"): on the host a living object waits for its
// hit points to run out; it then dies (flag 0x4, death tick, kill report),
// and on the next call starts its death behaviour and tells the clients
// (flag 0x8). Event 4 (the host's destroy message) starts the death at once.
void obj_GenericEvent(Dcb* object, int32_t event, int32_t argument);
