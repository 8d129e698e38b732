// Control types of item definitions ("pilot", "null", "troop"). Least form
// until player control is built: the name is looked up, no handler exists.
#pragma once

struct ItemDef;

// Binds the control type of that name (case ignored; the "pilot" row when
// none matches): copies the row's three handlers into the definition.
void ctrltype_Bind(const char* name, ItemDef* def);
// 1 when the name is a row of the control-type tables.
int ctrltype_IsKnown(const char* name);
