#include "mp/metreport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "mp/gamelimits.h"
#include "mp/gatequery.h"
#include "mp/server.h"
#include "net/net.h"
#include "platform/win32/win32.h"
#include "weapons/met.h"

namespace {

struct Text
{
    char* out;
    int32_t cap, len;
    bool full;
};

void Line(Text* t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Line(Text* t, const char* fmt, ...)
{
    if (t->full) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(t->out + t->len, (size_t)(t->cap - t->len), fmt, ap);
    va_end(ap);
    if (n < 0 || t->len + n >= t->cap) {
        t->full = true;
        return;
    }
    t->len += n;
}

long Seconds(uint32_t ms)
{
    return (long)(ms / 1000);
}

// The human players in the table (the host's own only when he plays).
int32_t HumanPlayers()
{
    const PlayerTable* t = ServerPlayerTable;
    int32_t n = 0;
    for (int32_t i = 0; t && t->slots && i < t->count; i++) {
        const PlayerSlot& s = t->slots[i];
        if (s.inUse && !s.robot && (!s.hostOwn || ServerHasPlayer)) n++;
    }
    return n;
}

int Send(char* text, int32_t length)
{
    const OnlineResults_t& r = OnlineResults;
    // The status server is known only from the gate's answer: a game that
    // asked the gate plays with the online service, whatever its transport.
    if (!NetGame || !LocalServer) return 0;
    if (!r.statusAddress || r.statusPort < 1 || r.statusPort > 0xFFFF || length <= 0) return 0;
    met_ScrambleText(text, length, MET_STATUS_KEY);
    net_SendDatagram(text, length, r.statusAddress, (uint16_t)r.statusPort);
    return 1;
}

} // namespace

const char* met_GameTypeName(int32_t type)
{
    static const char* const kNames[9] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB" };
    return type >= 0 && type < 9 ? kNames[type] : "NA";
}

int32_t met_BuildReport(const PlayerSlot* slot, char* out, int32_t cap)
{
    if (!out || cap <= 0) return -1;
    out[0] = 0;
    const PlayerSlot* own = server_SlotByIndex(0);
    const ActivityTimer* a = slot ? &slot->activity : own ? &own->activity : nullptr;
    const uint32_t started = slot ? slot->joinTime : ServerState.startTick;
    static const ActivityTimer kNone = {};
    if (!a) a = &kNone;
    Text t = { out, cap, 0, false };
    Line(&t, "METPROTOCOL %ld\r\n", 1L);
    Line(&t, slot ? "BLOCK \"PLAYER\"\r\n" : "BLOCK \"SERVER\"\r\n");
    Line(&t, "\tLABEL \"%s\"\r\n", OnlineResults.statusLabel);
    Line(&t, "\tLOBBY \"%s\"\r\n", OnlineResults.lobby);
    Line(&t, "\tGAMETYPE \"%s\"\r\n", met_GameTypeName(NetGameType));
    Line(&t, "\tRUNNING %ld\r\n", Seconds(timeGetTime() - started));
    Line(&t, "\tLOADINGMISSION %ld\r\n", Seconds(a->total[ACT_LOADING]));
    Line(&t, "\tWAITINGTOBEGIN %ld\r\n", Seconds(a->total[ACT_WAITING]));
    Line(&t, "\tPLAYING %ld\r\n", Seconds(a->total[ACT_PLAYING]));
    Line(&t, "\tGAMEOVERSTATS %ld\r\n", Seconds(a->total[ACT_STATS]));
    Line(&t, "\tNUMMISSIONCOMPLETES %ld\r\n", (long)a->counts[0]);
    Line(&t, "\tNUMCYCLES %ld\r\n", (long)a->counts[1]);
    // The join request's code and version texts are not kept by this
    // server: the player's block names them empty.
    if (slot) Line(&t, "\tPCC \"%s\"\r\n", "");
    Line(&t, "\tGCC \"%s\"\r\n", GameCodeText);
    if (slot) Line(&t, "\tPV \"%s\"\r\n", "");
    Line(&t, "\tGV \"%s\"\r\n", SysSettings.versionText ? SysSettings.versionText : "");
    if (slot) {
        char id[sizeof slot->identity + 1];
        str_CopyN(id, sizeof id, slot->identity, sizeof slot->identity);
        Line(&t, "\tPID \"%s\"\r\n", id);
    } else {
        Line(&t, "\tMAXPLAYERS %ld\r\n", (long)GameSettings.maxplayers);
        Line(&t, "\tMOSTPLAYERS %ld\r\n", (long)ServerState.peakPlayers);
    }
    Line(&t, "ENDBLOCK\r\n");
    if (t.full) {
        out[0] = 0;
        return -1;
    }
    return t.len;
}

void met_StartServerRecord()
{
    if (PlayerSlot* own = server_SlotByIndex(0)) own->activity = ActivityTimer {};
    ServerState.startTick = timeGetTime();
    ServerState.peakPlayers = HumanPlayers();
}

int met_SendPlayerReport(const PlayerSlot* slot)
{
    if (!slot || slot->hostOwn || slot->robot) return 0;
    static char text[MET_REPORT_MAX];
    const int32_t n = met_BuildReport(slot, text, (int32_t)sizeof text);
    return n > 0 ? Send(text, n) : 0;
}

int met_CloseServerRecord()
{
    PlayerSlot* own = server_SlotByIndex(0);
    if (own) server_SetActivity(own, ACT_NONE);
    static char text[MET_REPORT_MAX];
    const int32_t n = met_BuildReport(nullptr, text, (int32_t)sizeof text);
    const int sent = n > 0 ? Send(text, n) : 0;
    met_StartServerRecord();
    return sent;
}
