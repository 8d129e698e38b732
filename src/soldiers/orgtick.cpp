// The 4 ms fine step of the people pool. The world tick moves people every
// 16 ms and leaves alone those whose move word is set; the one class that
// sets it (the player helicopter) stores its own move function there so it
// can fly at four times the rate.
#include "core/gamestate.h"
#include "core/netgame.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/tick.h"

ItemMoveFn (*OrgMoveWordFn)(int32_t word) = item_MoveFnOfWord;

void org_TickAll()
{
    Dcb* player = LocalPlayer.body;
    if (GamePaused || !player || !OItems) return;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        // A word that names no move function is a class's state word, never
        // something to call.
        ItemMoveFn fn = o->move_word && OrgMoveWordFn ? OrgMoveWordFn(o->move_word) : nullptr;
        if (!fn || fn == move_Empty) continue;
        if (o == player && !ServerHasPlayer) continue;
        fn(o);
        world_FollowMove(o);
    }
}
