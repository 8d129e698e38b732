#include "core/ffb.h"

void ffb_FocusChanged(int32_t lost) { }

int ffb_SelectDevice()
{
    return -1;
}

void ffb_Init() { }

void ffb_StopAll() { }

void ffb_Shutdown() { }

void ffb_ReleaseDevice() { }
