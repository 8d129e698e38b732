// Binding of item definitions to their class behaviours by class tag. Least
// form until the class behaviours are built: the tags are looked up in the
// tables (names only, case ignored), and every row binds no function yet,
// the way the "null" row of each table binds nothing a world tick would call.
#pragma once

struct ItemDef;

// The item class of that tag (the "null" row when none matches): event,
// init, target and state handlers.
void item_BindClassHandlers(const char* name, ItemDef* def);
// The move class of that tag (the "null" row when none matches): move
// function and move parameter.
void item_BindMoveClass(const char* name, ItemDef* def);
// 1 when the tag names a row of the item-class or move-class tables.
int item_IsClassTag(const char* name);
int item_IsMoveTag(const char* name);
