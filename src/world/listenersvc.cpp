/*
 * Copies the local player object's place for the sound listener; without one, the old place stays.
 */
#include "world/listenersvc.h"

#include "core/svclog.h"
#include "soldiers/player.h"
#include "world/dcb.h"

Orient ListenerPlace;

void world_UpdateListener()
{
    if (!LocalPlayer.object) return;
    ListenerPlace = LocalPlayer.object->place;
    svclog_Add("world_UpdateListener");
}
