// The table that binds the callback names of menu files to functions. Least
// form until the front-end screens exist: the rows the first screens use,
// the rows that do nothing, and the leave row. Every menu system is handed
// this one table, and the menu checker knows the names in it.
#pragma once

#include "frontend/menuscreen.h"

extern const MenuCallbackEntry MenuCallbackTable[];
// 1 when the table has a row of that name (any letter case).
int32_t menucb_IsKnown(const char* name);
