/*
 * Records the requested slot unchecked and reports that no load has begun.
 */
#include "mission/saveslot.h"

int32_t SaveSlotRequested;

int saveslot_Load(int32_t slot)
{
    SaveSlotRequested = slot;
    return 0;
}
