// The host's administration: see serveradmin.h.
#include "mp/serveradmin.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "mp/bans.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/serveraction.h"
#include "mp/gatequery.h"
#include "mp/reportcheck.h"
#include "mp/serverlog.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/serversend.h"
#include "soldiers/msglog.h"

int32_t PuntCounters[PUNT_COUNTERS];
int32_t ServerNetDelay;

int32_t server_IsPlayerNumber(int32_t playerNumber)
{
    const PlayerTable* t = ServerPlayerTable;
    if (!t || !t->slots || playerNumber < 0 || playerNumber >= t->count || playerNumber >= PLAYER_SLOTS)
        return 0;
    const PlayerSlot& s = t->slots[playerNumber];
    return s.inUse && !s.hostOwn ? 1 : 0;
}

void server_PuntPlayer(int32_t playerNumber)
{
    if (!server_IsPlayerNumber(playerNumber)) return;
    svclog_Add("server_PuntPlayer %d", playerNumber);
    server_OperatorKick(playerNumber);
}

int32_t server_BanPlayer(int32_t playerNumber)
{
    svclog_Add("server_BanPlayer %d", playerNumber);
    const int32_t type = ServerState.connectionType;
    if (!LocalServer || !server_IsPlayerNumber(playerNumber) || (type != 1 && type != 2 && type != 4)) return -1;
    PlayerSlot* slot = server_SlotByIndex(playerNumber);
    uint32_t address = 0;
    if (!ServerPlayerAddress || ServerPlayerAddress(slot->netPlayerId, &address) != 0) return -1;
    bans_AddAddress(address, slot->name);
    // Written at once: a server that stops without its shutdown keeps the ban.
    if (bans_WriteFile(BANS_FILE) != 0)
        sys_ErrLogF("Server: \"%s\" could not be written; the ban holds for this run", BANS_FILE);
    serverlog_Line("ordered out %d \"%s\" reason \"banned\"", (int)slot->playerNumber, slot->name);
    server_SendEndOrder(slot, 1);
    char line[128];
    str_Format(line, sizeof line, "%s %s", text_GameStringDef("Server", "STRSRV18", "Server banned"), slot->name);
    console_AddMessage(line, -1, 0);
    return 0;
}

void server_SetNetDelay(int32_t delay)
{
    svclog_Add("server_SetNetDelay %d", delay);
    if (!NetGame || !LocalServer || delay < 0 || delay > 100) return;
    ServerNetDelay = delay;
    // The players' copy of the value, and what it comes to in milliseconds.
    uint8_t b[4];
    le_PutU32(b, (uint32_t)delay);
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_HOST_VALUE, MSGD_RELIABLE | MSGD_RESEND, -1, b, 4);
    // SC_TEXT {kind 0, text}, reliable rather than the texts' 80 tries.
    char text[64] = {};
    str_Format(text + 1, sizeof text - 1, "Delay set to %ldms",
        (long)((int64_t)delay * ServerFrameSetting * 1000 / 62));
    server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_TEXT, MSGD_RELIABLE | MSGD_RESEND, -1, text,
        (int32_t)strlen(text + 1) + 2);
}

void server_ResetGames()
{
    svclog_Add("server_ResetGames");
    // The game ends now with no winner and the tallies start again; the
    // server then goes on to its next game as after any game over.
    if (NetGame && LocalServer) server_EndGameNow();
}

void server_UpdateListing()
{
    if (NetGame) gatelist_SendListing(0);
}
