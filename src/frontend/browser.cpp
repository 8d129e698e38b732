#include "frontend/browser.h"

#include "core/svclog.h"

int32_t browser_InitScreen(void*, int32_t)
{
    return svclog_Opened("browser_InitScreen");
}

int32_t browser_UninitScreen(void*, int32_t)
{
    return svclog_Opened("browser_UninitScreen");
}
