/*
 * Builds the status text for one player or for the server, scrambles it and sends it as one
 * datagram, and can also parse such a datagram back. Both kinds of block come from one builder: a
 * null slot selects the server's block, which takes its times from slot 0's activity timer and its
 * start from ServerState. The server record therefore has to be started before its block means
 * anything, and closing it stops the timer, sends the block and starts a new record. The reader
 * follows the builder's line layout, so a changed key or quoting has to change in both.
 */
#include "mp/metreport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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

// A bounded text under construction. `len` leaves out the NUL and stays below `cap`; once `full`
// is set nothing more is added.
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
    // vsnprintf returns the length it wanted to write, and the NUL needs a place too: with cap 10
    // and len 6, three characters fit and four set `full`.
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

// Scrambles the caller's buffer in place, so the text is no longer readable after a send. The
// checks come first, and a refused text stays plain. 1 means the datagram was handed over, not
// that it arrived.
int Send(char* text, int32_t length)
{
    const OnlineResults_t& r = OnlineResults;
    // The status server is known only from the gate's answer: a game that
    // asked the gate plays with the online service, whatever its transport.
    if (!NetGame || !LocalServer) return 0;
    // The port is checked before the cast to 16 bits, which would turn 65537 into port 1.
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
    // A null slot reads slot 0's timer; when there is no slot 0 either, the zeroed kNone stands in
    // and the times print as 0.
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
    // The unsigned difference survives the wrap of timeGetTime: a start at 0xFFFFFC18 and a now of
    // 1000 give 2000 ms, printed as 2.
    Line(&t, "\tRUNNING %ld\r\n", Seconds(timeGetTime() - started));
    Line(&t, "\tLOADINGMISSION %ld\r\n", Seconds(a->total[ACT_LOADING]));
    Line(&t, "\tWAITINGTOBEGIN %ld\r\n", Seconds(a->total[ACT_WAITING]));
    Line(&t, "\tPLAYING %ld\r\n", Seconds(a->total[ACT_PLAYING]));
    Line(&t, "\tGAMEOVERSTATS %ld\r\n", Seconds(a->total[ACT_STATS]));
    Line(&t, "\tNUMMISSIONCOMPLETES %ld\r\n", (long)a->counts[0]);
    Line(&t, "\tNUMCYCLES %ld\r\n", (long)a->counts[1]);
    // The player's code and version texts as his connect data gave them.
    if (slot) Line(&t, "\tPCC \"%s\"\r\n", slot->codeText);
    Line(&t, "\tGCC \"%s\"\r\n", GameCodeText);
    if (slot) Line(&t, "\tPV \"%s\"\r\n", slot->versionText);
    Line(&t, "\tGV \"%s\"\r\n", SysSettings.versionText ? SysSettings.versionText : "");
    if (slot) {
        // One byte more than the field, so an identity that fills it still has room for its
        // terminator.
        char id[sizeof slot->identity + 1];
        str_CopyN(id, sizeof id, slot->identity, sizeof slot->identity);
        // The identity is the client's text: a quote in it would end the
        // value early and let him write lines of his own into the report.
        for (char* c = id; *c; c++)
            if (*c == '"' || *c == '\r' || *c == '\n') *c = '?';
        Line(&t, "\tPID \"%s\"\r\n", id);
    } else {
        Line(&t, "\tMAXPLAYERS %ld\r\n", (long)GameSettings.maxplayers);
        Line(&t, "\tMOSTPLAYERS %ld\r\n", (long)ServerState.peakPlayers);
    }
    Line(&t, "ENDBLOCK\r\n");
    // A block that did not fit is emptied, not returned cut short, so no caller sends one without
    // its ENDBLOCK.
    if (t.full) {
        out[0] = 0;
        return -1;
    }
    return t.len;
}

namespace {

// A quoted value: the text between the quotes (no quote inside), cut to cap.
bool Quoted(const char* v, char* out, size_t cap)
{
    const size_t n = strlen(v);
    // The length test keeps a lone quote from serving as both ends and n - 2 from wrapping below
    // zero. An empty value, two quotes, passes as an empty text.
    if (n < 2 || v[0] != '"' || v[n - 1] != '"' || memchr(v + 1, '"', n - 2)) return false;
    str_CopyN(out, cap, v + 1, n - 2);
    return true;
}

bool Number(const char* v, int32_t* out)
{
    char* end = nullptr;
    const long x = strtol(v, &end, 10);
    // Refuses a value without digits, with anything after them ("12x"), or below zero, and leaves
    // `*out` as it was.
    if (end == v || *end || x < 0 || x > 0x7FFFFFFF) return false;
    *out = (int32_t)x;
    return true;
}

} // namespace

int32_t met_ReadReport(const void* data, int32_t n, MetReport* out)
{
    if (!out) return -1;
    *out = MetReport {};
    // Set before the input is checked, so the numbers read -1 after a refused datagram too.
    out->running = out->loading = out->waiting = out->playing = out->stats = -1;
    out->completes = out->cycles = out->maxPlayers = out->mostPlayers = -1;
    if (!data || n < 1 || n > MET_REPORT_MAX) return -1;
    static char text[MET_REPORT_MAX + 1];
    memcpy(text, data, (size_t)n);
    text[n] = 0;
    met_DescrambleText(text, n, MET_STATUS_KEY);
    if (strlen(text) != (size_t)n) return -1; // a NUL inside: not our text
    // Each row has either a text or a number target; a null `text` selects the number parser. A
    // repeated key overwrites the earlier value.
    const struct
    {
        const char* key;
        char* text;
        size_t cap;
        int32_t* number;
    } fields[] = {
        { "LABEL", out->label, sizeof out->label, nullptr },
        { "LOBBY", out->lobby, sizeof out->lobby, nullptr },
        { "GAMETYPE", out->gameType, sizeof out->gameType, nullptr },
        { "RUNNING", nullptr, 0, &out->running },
        { "LOADINGMISSION", nullptr, 0, &out->loading },
        { "WAITINGTOBEGIN", nullptr, 0, &out->waiting },
        { "PLAYING", nullptr, 0, &out->playing },
        { "GAMEOVERSTATS", nullptr, 0, &out->stats },
        { "NUMMISSIONCOMPLETES", nullptr, 0, &out->completes },
        { "NUMCYCLES", nullptr, 0, &out->cycles },
        { "PCC", out->pcc, sizeof out->pcc, nullptr },
        { "GCC", out->gcc, sizeof out->gcc, nullptr },
        { "PV", out->pv, sizeof out->pv, nullptr },
        { "GV", out->gv, sizeof out->gv, nullptr },
        { "PID", out->pid, sizeof out->pid, nullptr },
        { "MAXPLAYERS", nullptr, 0, &out->maxPlayers },
        { "MOSTPLAYERS", nullptr, 0, &out->mostPlayers },
    };
    int32_t step = 0; // 0 protocol, 1 block, 2 inside, 3 ended
    // Stops at ENDBLOCK, so what follows it is not read; a text that ends sooner leaves step below
    // 3 and is refused.
    for (char* line = text; line && *line && step < 3;) {
        char* end = strstr(line, "\r\n");
        if (!end) return -1;
        *end = 0;
        if (step == 0) {
            if (strcmp(line, "METPROTOCOL 1") != 0) return -1;
            step = 1;
        } else if (step == 1) {
            if (strcmp(line, "BLOCK \"PLAYER\"") == 0)
                out->player = 1;
            else if (strcmp(line, "BLOCK \"SERVER\"") != 0)
                return -1;
            step = 2;
        } else if (strcmp(line, "ENDBLOCK") == 0) {
            step = 3;
        } else {
            if (line[0] != '\t') return -1;
            // Cut at the first space only, so spaces inside a quoted value stay part of it.
            char* value = strchr(line + 1, ' ');
            if (!value) return -1;
            *value++ = 0;
            // A key of a later protocol is passed over.
            for (const auto& f : fields)
                if (strcmp(line + 1, f.key) == 0 && (f.text ? !Quoted(value, f.text, f.cap) : !Number(value, f.number)))
                    return -1;
        }
        line = end + 2;
    }
    return step == 3 ? 0 : -1;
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
    // The timer is stopped before the block is built, and the record restarts only afterwards,
    // since restarting clears the totals the block prints. It restarts even when nothing was sent.
    if (own) server_SetActivity(own, ACT_NONE);
    static char text[MET_REPORT_MAX];
    const int32_t n = met_BuildReport(nullptr, text, (int32_t)sizeof text);
    const int sent = n > 0 ? Send(text, n) : 0;
    met_StartServerRecord();
    return sent;
}
