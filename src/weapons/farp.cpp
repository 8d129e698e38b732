#include "weapons/farp.h"

#include "core/svclog.h"

int32_t FarpServiceFlag;

void farp_LoadPositions(const char* fileName, uint32_t key)
{
    svclog_Add("farp_LoadPositions %s", fileName);
    (void)key;
}

void farp_CreateMarkers()
{
    svclog_Add("farp_CreateMarkers");
}
