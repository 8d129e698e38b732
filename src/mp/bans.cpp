#include "mp/bans.h"

int32_t bans_Count()
{
    return 0;
}

int bans_WriteIfAny()
{
    // With no entries there is nothing to write and an existing file stays.
    return 0;
}
