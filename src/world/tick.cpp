#include "world/tick.h"

#include <cmath>
#include <cstdlib>

#include "ai/ai.h"
#include "ai/ainode.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "mission/cine.h"
#include "mission/gameextras.h"
#include "mp/server.h"
#include "render/model.h"
#include "render/shadow.h"
#include "soldiers/player.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "weapons/round.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/world.h"

WorldTick_t WorldTick;

static int Moves(DcbMoveFn fn)
{
    return fn != nullptr && fn != move_Empty;
}

// The attached effect follows the move; people and moving things move
// their shadows too.
static void AfterMove(Dcb* o, int shadow)
{
    if (o->effect) part_UpdateAttachedEffect(o);
    if (shadow && ShadowsOn > 0 && o->shadow) shadow_UpdateCaster(o->shadow, o);
}

void world_FollowMove(Dcb* person)
{
    AfterMove(person, 1);
    if (person->face) model_FaceSetPosition(person->face, person);
}

static void Think(Dcb* o)
{
    world_UpdateBuildingCover(o);
    if (o->type_index != 0 && o->event_handler) o->event_handler(o, DCBEV_THINK, 0);
}

void world_BuildNearList(Dcb* o)
{
    if (!o || !o->def) return;
    int32_t reach;
    switch (o->def->kind) {
    case ITEM_VEHICLE: reach = o->radius + 5 * 65536; break;
    case ITEM_PERSON:
    case ITEM_OBJECT: reach = o->radius + 2 * 65536; break;
    default: return;
    }
    WorldTick_t& w = WorldTick;
    o->near_first = &w.nearArray[w.nearUsed];
    o->near_count = 0;
    struct Pool
    {
        Dcb* base;
        int32_t count;
        int64_t extra;
    };
    const Pool pools[2] = { { DItems, DItemCount, 0 }, { MItems, MItemCount, 5 * 65536 } };
    for (const Pool& p : pools) {
        if (!p.base) continue;
        for (int32_t i = 0; i < p.count; i++) {
            Dcb* c = &p.base[i];
            if (c->type_index == 0 || (c->flags & DCB_INACTIVE) || c == o) continue;
            const int64_t r = (int64_t)reach + c->radius + p.extra;
            const int64_t dx = llabs((int64_t)c->place.x - o->place.x);
            const int64_t dy = llabs((int64_t)c->place.y - o->place.y);
            const int64_t dz = llabs((int64_t)c->place.z - o->place.z);
            if (dx > r || dy > r || dz > r) continue;
            const double d = std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
            if ((int64_t)d > r) continue;
            if (w.nearUsed >= NEAR_ARRAY_SIZE) return;
            w.nearArray[w.nearUsed++] = c;
            o->near_count++;
        }
    }
}

static void RebuildAll()
{
    WorldTick.rebuildCounter = 0;
    WorldTick.rebuildCompanion = 0;
    WorldTick.nearUsed = 0;
    Dcb* pools[2] = { OItems, MItems };
    for (int p = 0; p < 2; p++) {
        if (!pools[p]) continue;
        for (int32_t i = 0; i < (p == 0 ? OItemCount : MItemCount); i++) {
            Dcb* o = &pools[p][i];
            if (o->type_index != 0 && !(o->flags & DCB_INACTIVE)) world_BuildNearList(o);
        }
    }
}

void world_RebuildNearLists()
{
    RebuildAll();
}

void world_Update(uint32_t tick)
{
    WorldTick_t& w = WorldTick;
    // 1
    if (w.rebuildCounter < NEAR_REBUILD_CALLS)
        w.rebuildCounter++;
    else
        RebuildAll();
    // 2
    if (GamePaused || !LocalPlayer.object || !OItems) return;
    if (CinePlaying) {
        // 3
        for (int32_t i = 0; i < MItemCount; i++) MItems[i].prev_place = MItems[i].place;
    } else {
        // 4: MITEMS, every tick
        for (int32_t i = 0; i < MItemCount; i++) {
            Dcb* o = &MItems[i];
            if (o->type_index == 0) continue;
            if (o->lifetime != 0 && --o->lifetime == 0) {
                // Only the authority removes; elsewhere the host's removal
                // follows, and the object runs again from the next tick.
                if (LocalServer) server_RemoveObject(o);
                continue;
            }
            if (o->think_timer <= 0) Think(o);
            if (o->type_index == 0) continue; // removed by its own handler
            if (Moves(o->move_fn)) {
                o->move_fn(o);
                AfterMove(o, 1);
            }
            if (o->type_index != 0) o->think_timer--;
        }
        // 5
        fx_TickDebris();
        game_TickExtras();
        fx_TickDownwashVolumes();
        round_UpdateAll();
        kz_ProcessImpacts();
        // 6: one eighth of DITEMS
        for (int32_t i = (int32_t)(tick & 7); i < DItemCount; i += 8) {
            Dcb* o = &DItems[i];
            if (o->type_index == 0) continue;
            if (o->think_timer > 0) {
                o->think_timer -= 8;
            } else {
                const int handled = o->event_handler != nullptr;
                Think(o);
                if (!handled && o->type_index != 0) o->think_timer = 62;
            }
            if (o->def && Moves(o->move_fn)) {
                o->move_fn(o);
                AfterMove(o, 0);
            }
        }
        // 7
        for (int32_t i = 0; i < DoorPartCount && i < DOOR_PARTS; i++) door_UpdateParts(&DoorParts[i]);
        // 8: one sixty-fourth of the markers
        for (int32_t i = (int32_t)(tick & 63); i < MarkerCount; i += 64) {
            Dcb* o = &MarkerItems[i];
            if (o->type_index == 0) continue;
            if (o->event_handler) {
                if (o->think_timer > 0)
                    o->think_timer -= 64;
                else
                    o->event_handler(o, DCBEV_THINK, 0);
            }
            if (o->move_fn) o->move_fn(o);
        }
        // 9
        if ((tick & 63) == 0) {
            ai_AgeAlarms();
            ainode_DecayEdgePenalties();
        }
    }
    // 10: people
    for (int32_t i = 0; i < OItemCount; i++) {
        Dcb* o = &OItems[i];
        if ((o->move_word == 0 || o->move_fn == move_Empty) && Moves(o->move_fn)) o->move_fn(o);
        world_FollowMove(o);
    }
    // 11-12
    world_UpdateListener();
    if (CinePlaying) {
        cine_Tick();
    } else {
        w.tickCount++;
    }
}
