#include "frontend/savegame.h"

#include "core/svclog.h"

int32_t savegame_SelectSlot(void*, int32_t value)
{
    return svclog_Used("savegame_SelectSlot", value);
}

int32_t savegame_DeleteMarked(void*, int32_t value)
{
    return svclog_Used("savegame_DeleteMarked", value);
}

int32_t savegame_PlayMarked(void*, int32_t value)
{
    return svclog_Used("savegame_PlayMarked", value);
}
