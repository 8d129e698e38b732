#include "weapons/ctrltype.h"

#include "core/str.h"
#include "world/itemdef.h"

static const char* const ControlTypes[] = { "pilot", "null", "troop" };

int ctrltype_IsKnown(const char* name)
{
    for (const char* row : ControlTypes)
        if (name && str_ICmp(row, name) == 0) return 1;
    return 0;
}

void ctrltype_Bind(const char* name, ItemDef* def)
{
    if (!def) return;
    for (auto& handler : def->control_handlers)
        handler = nullptr;
}
