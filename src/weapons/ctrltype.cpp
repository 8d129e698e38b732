#include "weapons/ctrltype.h"

#include "core/str.h"
#include "soldiers/troop.h"
#include "weapons/heli.h"

namespace {

// The "null" control type takes no command and does nothing at pass end.
int NullCommand(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}

void NullPass() { }

// The helicopter's table first: an unknown name falls back to its row.
const ControlTypeEntry kPilotTypes[] = {
    { "pilot", heli_Command, NullPass, heli_Camera },
};
const ControlTypeEntry kSoldierTypes[] = {
    { "null", NullCommand, NullPass, troop_Camera },
    { "troop", troop_Command, troop_PassEnd, troop_Camera },
};

const ControlTypeEntry* Lookup(const char* name)
{
    if (!name) return nullptr;
    for (const ControlTypeEntry& e : kPilotTypes)
        if (str_ICmp(e.name, name) == 0) return &e;
    for (const ControlTypeEntry& e : kSoldierTypes)
        if (str_ICmp(e.name, name) == 0) return &e;
    return nullptr;
}

} // namespace

const ControlTypeEntry* ctrltype_Find(const char* name)
{
    const ControlTypeEntry* e = Lookup(name);
    return e ? e : &kPilotTypes[0];
}

int ctrltype_IsKnown(const char* name)
{
    return Lookup(name) != nullptr;
}

void ctrltype_Bind(const char* name, ItemDef* def)
{
    if (!def) return;
    const ControlTypeEntry* e = ctrltype_Find(name);
    def->control_command = e->command;
    def->control_pass = e->pass;
    def->control_camera = e->camera;
}
