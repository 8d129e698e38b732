/*
 * Applies a server's destroy order on this machine, leaving the death itself to the object's own
 * handler.
 */
#include "mp/clientdestroy.h"

#include "core/svclog.h"
#include "world/dcb.h"

int32_t ClientLastHitKind;

void client_DestroyObject(int32_t index, int32_t lastHitKind, int32_t argument)
{
    Dcb* o = dcb_ByNetIndex(index);
    if (!o) return;
    svclog_Add("client_DestroyObject %d %d %d", (int)index, (int)lastHitKind, (int)argument);
    // Zeroed first, so the handler reads 0 as well.
    o->hit_points = 0;
    if (o->flags & DCB_NOT_ALIVE) return;
    ClientLastHitKind = lastHitKind;
    if (o->event_handler) o->event_handler(o, DCBEV_DESTROYED, argument);
}
