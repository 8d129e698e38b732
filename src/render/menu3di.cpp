#include "render/menu3di.h"

#include "core/svclog.h"

int32_t model_Menu3diRender(void*, int32_t)
{
    return 0;
}

int32_t model_Menu3diInit(void*, int32_t)
{
    return svclog_Opened("model_Menu3diInit");
}

int32_t model_Menu3diUninit(void*, int32_t)
{
    return svclog_Opened("model_Menu3diUninit");
}
