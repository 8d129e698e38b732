#include "frontend/updater.h"

#include "core/svclog.h"

int32_t updater_Run()
{
    svclog_Add("updater_Run");
    return -1;
}
