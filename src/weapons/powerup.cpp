#include "weapons/powerup.h"

#include "core/svclog.h"
#include "world/dcb.h"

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

void powerup_Touch(Dcb* toucher, Dcb* object)
{
    svclog_Add("powerup_Touch %d %d", (int)dcb_NetIndex(toucher), (int)dcb_NetIndex(object));
}
