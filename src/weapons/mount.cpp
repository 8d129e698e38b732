#include "weapons/mount.h"

#include "core/svclog.h"
#include "world/dcb.h"

void mount_Leave(Dcb* person, int32_t kind)
{
    svclog_Add("mount_Leave %d %d", dcb_NetIndex(person), kind);
}

void mount_RequestLeave(Dcb* person, int32_t kind)
{
    svclog_Add("mount_RequestLeave %d %d", dcb_NetIndex(person), kind);
}

void mount_RequestEnter(Dcb* person, Dcb* mount, int32_t kind, int32_t node)
{
    svclog_Add("mount_RequestEnter %d %d %d %d", dcb_NetIndex(person), dcb_NetIndex(mount), kind, node);
}

void mount_Use(Dcb* person)
{
    svclog_Add("mount_Use %d", dcb_NetIndex(person));
}
