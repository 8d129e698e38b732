/*
 * Logs the removal of an object, and carries it out only under LocalServer.
 */
#include "mp/removesvc.h"

#include "core/svclog.h"
#include "core/netgame.h"
#include "world/dcb.h"

void server_RemoveObject(Dcb* object)
{
    if (!object) return;
    svclog_Add("server_RemoveObject %d", dcb_NetIndex(object));
    if (LocalServer) dcb_Remove(object);
}
