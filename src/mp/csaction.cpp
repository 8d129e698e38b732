// Stand-ins of the client's action messages: see csaction.h.
#include "mp/csaction.h"

#include "core/svclog.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

void client_SendReloadNotice(int32_t poolIndex, int32_t slotIndex)
{
    svclog_Add("client_SendReloadNotice %d %d", (int)poolIndex, (int)slotIndex);
    if (poolIndex < 0 || poolIndex >= OItemCount || slotIndex < 0 || slotIndex >= WPN_SLOTS) return;
    wpn_ReloadSlot(&OItems[poolIndex], slotIndex);
}
