// The server's per-player step of object states: each in-game player hears
// the full state of the other players' objects in turn.
#include <cstring>

#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/msgstate.h"
#include "mp/server.h"
#include "soldiers/orgpack.h"
#include "world/dcb.h"

namespace {

// Per receiving slot: the slot index the next step starts from.
int32_t s_next[PLAYER_SLOTS];

bool Sendable(const PlayerSlot& s)
{
    const Dcb* o = s.object;
    return s.inUse && s.state == SLOT_IN_GAME && o && o->type_index != 0 && !(o->flags & DCB_NOT_ALIVE);
}

} // namespace

void server_SendObjectStates(PlayerSlot* slot)
{
    if (!slot || !slot->inUse || slot->state != SLOT_IN_GAME) return;
    const int32_t self = (int32_t)(slot - PlayerSlots);
    if (self < 0 || self >= PLAYER_SLOTS) return;
    // Positions travel with the origin the clients add back, which no
    // message moves yet.
    memset(&ObjStateSendOrigin, 0, sizeof ObjStateSendOrigin);
    uint8_t buf[SERVER_STATE_BUFFER];
    int32_t sent = 0;
    int32_t start = s_next[self] % PLAYER_SLOTS;
    for (int32_t n = 0; n < PLAYER_SLOTS && sent < SERVER_STATE_PLAYERS; n++) {
        const int32_t i = (start + n) % PLAYER_SLOTS;
        const PlayerSlot& other = PlayerSlots[i];
        if (i == self || !Sendable(other)) continue;
        int32_t length = 0;
        if (msg_PackObjectState(other.object, buf, sizeof buf, OBJSTATE_FULL, &length) != 0 || length <= 0)
            continue;
        server_SendFiltered(SEND_TARGET, self, SC_OBJECT_STATE, MSGD_UNRELIABLE, 0, buf, length);
        sent++;
        s_next[self] = i + 1;
    }
}
