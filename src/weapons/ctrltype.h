// Control types of item definitions: "troop" for a soldier on foot, "pilot"
// for the player helicopter, "null" for nothing. Start-up binds each item
// definition's control type by name; the body the player controls then
// takes its commands, pass end and camera from its definition.
#pragma once
#include <cstdint>

#include "world/itemdef.h"

enum
{
    CTRLTYPE_NAME = 8
};

struct ControlTypeEntry
{
    char name[CTRLTYPE_NAME];
    ItemCommandFn command;
    ItemPassFn pass;
    ItemCameraFn camera;
};

// Binds the control type of that name (case ignored): the first matching row
// of the helicopter's table, then of the soldier's. A name no row has binds
// the "pilot" row. Copies the row's three callbacks into the definition.
void ctrltype_Bind(const char* name, ItemDef* def);
// The row that name binds (the "pilot" row for an unknown name).
const ControlTypeEntry* ctrltype_Find(const char* name);
// 1 when the name is a row of the control-type tables.
int ctrltype_IsKnown(const char* name);
