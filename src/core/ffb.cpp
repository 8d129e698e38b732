#include "core/ffb.h"

#include "core/svclog.h"

void ffb_FocusChanged(int32_t lost) { }

int ffb_SelectDevice()
{
    return -1;
}

void ffb_Init() { }

void ffb_StopAll() { }

void ffb_Shutdown() { }

void ffb_ReleaseDevice() { }

void ffb_Update(int32_t updateCounter)
{
    svclog_Add("ffb_Update %d", updateCounter);
}
