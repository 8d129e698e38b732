#include "weapons/powerup.h"

#include "core/svclog.h"

void powerup_FreeDefs() { }

int powerup_LoadDefs(const char* fileName, uint32_t key)
{
    svclog_Add("powerup_LoadDefs %s", fileName);
    (void)key;
    return 0;
}

void powerup_InitAll()
{
    svclog_Add("powerup_InitAll");
}
