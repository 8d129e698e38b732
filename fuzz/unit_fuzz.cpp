// Units: any run of console lines from four players (each line's first byte
// picks the player, 3 being the host's own slot) keeps every unit's member
// count equal to its members, every member in one unit only and marked with
// its number, and no unit empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "fuzz_target.h"
#include "mp/channel.h"
#include "mp/server.h"
#include "mp/unit.h"

static void Check()
{
    int32_t seen[PLAYER_SLOTS] = {};
    for (const Unit* u = ServerUnits->first; u; u = u->next) {
        int32_t n = 0;
        for (const UnitMember* m = u->first; m; m = m->next, n++) {
            const int32_t i = m->slot->playerNumber;
            if (m->unit != u || i < 0 || i >= PLAYER_SLOTS || seen[i]++ || m->slot->unit != u->number) abort();
        }
        if (n != u->memberCount || n == 0) abort();
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    NetGame = 1;
    LocalServer = 1;
    if (!server_AllocPlayerTable(4)) return 0;
    for (int32_t i = 0; i < 4; i++) {
        PlayerSlot* s = &ServerPlayerTable->slots[i];
        s->inUse = 1;
        s->hostOwn = i == 3 ? 1 : 0;
        s->state = SLOT_IN_GAME;
        s->team = (uint8_t)(i == 2 ? 2 : 1);
        memcpy(s->name, "P%s%n", 6);
    }
    unit_Init();
    char line[300];
    for (size_t at = 0; at < size;) {
        PlayerSlot* s = &ServerPlayerTable->slots[data[at++] % 4];
        size_t n = 0;
        while (at < size && data[at] != '\n' && n < sizeof line - 1)
            line[n++] = (char)data[at++];
        line[n] = 0;
        if (at < size && data[at] == '\n') at++;
        server_ChatCommand(s, line);
        Check();
        if (data[0] == 0xFF) server_RemovePlayer(&ServerPlayerTable->slots[1]);
        for (int32_t i = 0; i < 4; i++)
            while (ServerPlayerTable->slots[i].channel.pending.first)
                channel_ReleaseNode(ServerPlayerTable->slots[i].channel.pending.first);
    }
    unit_FreeAll();
    server_FreePlayerTable();
    NetGame = LocalServer = 0;
    return 0;
}
