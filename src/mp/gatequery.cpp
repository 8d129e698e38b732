// The online gate from the game's side: see gatequery.h.
#include "mp/gatequery.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "mp/gamelimits.h"
#include "mp/server.h"
#include "net/gate.h"
#include "net/net.h"
#include "net/socket.h"

OnlineResults_t OnlineResults;

static const char* const kTypeAbbrev[] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB", "FM" };

const char* gate_GameTypeAbbrev(int32_t type)
{
    return type >= 0 && type <= 9 ? kTypeAbbrev[type] : "?";
}

int gate_ConfiguredAddress(char* host, int hostCap, uint16_t* port)
{
    if (!host || hostCap < 2 || !port) return 0;
    host[0] = 0;
    *port = NET_GATE_PORT;
    const char* text = getenv(GATE_SETTING);
    if (text && text[0]) {
        const char* colon = strrchr(text, ':');
        const size_t n = colon ? (size_t)(colon - text) : strlen(text);
        if (n == 0 || n >= (size_t)hostCap) return 0;
        if (colon) {
            char* end = nullptr;
            const long p = strtol(colon + 1, &end, 10);
            if (end == colon + 1 || *end || p < 1 || p > 0xFFFF) return 0;
            *port = (uint16_t)p;
        }
        str_CopyN(host, (size_t)hostCap, text, n);
        return 1;
    }
    if (!GateAddress.host[0]) return 0;
    str_Copy(host, (size_t)hostCap, GateAddress.host);
    *port = GateAddress.port ? GateAddress.port : (uint16_t)NET_GATE_PORT;
    return 1;
}

static int Fail(const char* reason)
{
    sys_ErrLogF("zqgate: %s", reason);
    return -1;
}

int gate_ReadResults(const char* reply, int allowLookup)
{
    OnlineResults_t& r = OnlineResults;
    memset(&r, 0, sizeof r);
    if (!reply) return -1;
    if (gate_GetReplyValue(reply, "POSTIPADDRESS", GATE_TYPE_IPV4, &r.postAddress, 4) != 0
        || gate_GetReplyValue(reply, "POSTIPPORT", GATE_TYPE_INT, &r.postPort, 4) != 0) {
        r.postAddress = 0;
        r.postPort = 0;
        return -1;
    }
    gate_GetReplyValue(reply, "CUS", GATE_TYPE_TEXT, r.publicLobby, GATE_TEXT);
    gate_GetReplyValue(reply, "PVT", GATE_TYPE_TEXT, r.privateLobby, GATE_TEXT);
    str_Copy(r.lobby, sizeof r.lobby, GameSettings.host_password[0] ? r.privateLobby : r.publicLobby);
    if (!r.lobby[0]) return -1;
    if (gate_GetReplyValue(reply, "METIPADDRESS", GATE_TYPE_TEXT, r.statusHost, GATE_TEXT) == 0
        && gate_GetReplyValue(reply, "METIPPORT", GATE_TYPE_INT, &r.statusPort, 4) == 0
        && gate_GetReplyValue(reply, "METLABEL", GATE_TYPE_TEXT, r.statusLabel, GATE_TEXT) == 0)
        r.statusAddress = socket_ResolveAddress(r.statusHost, allowLookup);
    return 0;
}

int GateQuery()
{
    memset(&OnlineResults, 0, sizeof OnlineResults);
    char host[64];
    uint16_t port = 0;
    if (!gate_ConfiguredAddress(host, sizeof host, &port)) return Fail("no gate address is set");
    GateRequest* q = gate_CreateRequest(host, port, GATE_REQUEST_TEXT, GATE_RETRY_MS, GATE_TIMEOUT_MS, 0);
    if (!q) return Fail("bad param, or can't allocate memory, or can't create socket");
    if (gate_StartRequest(q) != 0) {
        gate_DestroyRequest(q);
        return Fail("bad param or can't launch thread");
    }
    int status;
    // A millisecond between looks: the answer takes as long either way, and
    // the main thread does not hold a core for up to 20 seconds.
    while ((status = gate_GetStatus(q)) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (status < 0) {
        gate_DestroyRequest(q);
        return Fail("timeout!");
    }
    char* reply = gate_CopyReply(q, nullptr);
    gate_DestroyRequest(q);
    if (!reply) return Fail("bad param, not received packet data, or can't allocate memory!");
    const int r = gate_ReadResults(reply, 1);
    gate_FreeReply(reply);
    if (r != 0) {
        // Half an answer posts nowhere: the game goes on without a listing.
        memset(&OnlineResults, 0, sizeof OnlineResults);
        sys_ErrLogF("zqgate: the answer names no listing server or lobby");
    }
    return r;
}

// ---- the session list -------------------------------------------------------------------------

static void Key(char* out, size_t cap, int32_t i, const char* field)
{
    str_Format(out, cap, "S%d%s", (int)i, field);
}

int32_t gatelist_Parse(const char* reply, GateSession* out, int32_t cap)
{
    int32_t n = -1;
    if (!reply || !out || cap <= 0 || gate_GetReplyValue(reply, "SESSIONS", GATE_TYPE_INT, &n, 4) != 0) return 0;
    if (n < 0 || n > GATELIST_MAX) {
        sys_ErrLogF("zqgate: a session list of %d sessions is dropped", (int)n);
        return 0;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < n && kept < cap; i++) {
        GateSession s;
        memset(&s, 0, sizeof s);
        char key[24];
        uint32_t address = 0;
        int32_t port = -1;
        s.players = s.maxPlayers = -1;
        Key(key, sizeof key, i, "NAME");
        const bool named = gate_GetReplyValue(reply, key, GATE_TYPE_TEXT, s.name, sizeof s.name) == 0;
        Key(key, sizeof key, i, "TYPE");
        gate_GetReplyValue(reply, key, GATE_TYPE_TEXT, s.type, sizeof s.type);
        Key(key, sizeof key, i, "ADDRESS");
        gate_GetReplyValue(reply, key, GATE_TYPE_IPV4, &address, 4);
        Key(key, sizeof key, i, "PORT");
        gate_GetReplyValue(reply, key, GATE_TYPE_INT, &port, 4);
        Key(key, sizeof key, i, "PLAYERS");
        gate_GetReplyValue(reply, key, GATE_TYPE_INT, &s.players, 4);
        Key(key, sizeof key, i, "MAX");
        gate_GetReplyValue(reply, key, GATE_TYPE_INT, &s.maxPlayers, 4);
        if (!named || !address || port < 1 || port > 0xFFFF || s.players < 0 || s.players > 64 || s.maxPlayers < 0
            || s.maxPlayers > 64) {
            sys_ErrLogF("zqgate: session %d of the list is malformed and left out", (int)i);
            continue;
        }
        // The reply carries the address in network byte order.
        s.address = (address & 0xFF) << 24 | (address & 0xFF00) << 8 | (address >> 8 & 0xFF00) | address >> 24;
        s.port = (uint16_t)port;
        out[kept++] = s;
    }
    return kept;
}

int32_t gatelist_Write(const GateSession* sessions, int32_t count, char* out, int32_t cap)
{
    if (!out || cap <= 0 || count < 0 || count > GATELIST_MAX || (count && !sessions)) return -1;
    out[0] = 0;
    char line[160];
    str_Format(line, sizeof line, "// sessions\r\nVAR SESSIONS %d\r\n", (int)count);
    bool fits = str_Append(out, (size_t)cap, line) == 0;
    for (int32_t i = 0; i < count && fits; i++) {
        const GateSession& s = sessions[i];
        char dotted[20];
        socket_AddressText(s.address, dotted, sizeof dotted, 0);
        // Quotes group the name; one inside it could not be read back.
        char name[GATE_TEXT];
        str_Copy(name, sizeof name, s.name);
        for (char* p = name; *p; p++)
            if (*p == '"' || *p == '\r' || *p == '\n') *p = '\'';
        str_Format(line, sizeof line,
            "VAR S%dNAME \"%s\"\r\nVAR S%dTYPE \"%s\"\r\nVAR S%dADDRESS %s\r\nVAR S%dPORT %u\r\n"
            "VAR S%dPLAYERS %d\r\nVAR S%dMAX %d\r\n",
            (int)i, name, (int)i, s.type, (int)i, dotted, (int)i, (unsigned)s.port, (int)i, (int)s.players, (int)i,
            (int)s.maxPlayers);
        fits = str_Append(out, (size_t)cap, line) == 0;
    }
    if (!fits) {
        out[0] = 0;
        return -1;
    }
    return (int32_t)strlen(out);
}

static GateRequest* s_list;

void gatelist_Cancel()
{
    if (s_list) gate_DestroyRequest(s_list);
    s_list = nullptr;
}

int gatelist_Start()
{
    gatelist_Cancel();
    char host[64];
    uint16_t port = 0;
    if (!gate_ConfiguredAddress(host, sizeof host, &port)) return -1;
    s_list = gate_CreateRequest(
        host, port, GATE_REQUEST_TEXT GATE_LIST_SUFFIX, GATELIST_RETRY_MS, GATELIST_TIMEOUT_MS, 0);
    if (!s_list) return Fail("bad param, or can't allocate memory, or can't create socket");
    if (gate_StartRequest(s_list) != 0) {
        gatelist_Cancel();
        return Fail("bad param or can't launch thread");
    }
    return 0;
}

int gatelist_Poll(GateSession* out, int32_t cap, int32_t* count)
{
    if (count) *count = 0;
    if (!s_list) return -1;
    const int status = gate_GetStatus(s_list);
    if (status == 1) return 1;
    char* reply = status == 0 ? gate_CopyReply(s_list, nullptr) : nullptr;
    gatelist_Cancel();
    if (!reply) return Fail(status < 0 ? "timeout!" : "no session list came");
    int32_t sessions = -1;
    const bool listed = gate_GetReplyValue(reply, "SESSIONS", GATE_TYPE_INT, &sessions, 4) == 0;
    const int32_t n = listed ? gatelist_Parse(reply, out, cap) : 0;
    gate_FreeReply(reply);
    if (!listed) return Fail("the answer holds no session list");
    if (count) *count = n;
    return 0;
}

// ---- the listing ------------------------------------------------------------------------------

// A value of the listing: empty becomes "---"; blanks, '?', '@' and '='
// become '+', which keeps the line's words apart.
static void Clean(char* out, size_t cap, const char* text)
{
    str_Copy(out, cap, text && text[0] ? text : "---");
    for (char* p = out; *p; p++)
        if (*p == ' ' || *p == '?' || *p == '@' || *p == '=' || *p == '\t' || *p == '\r' || *p == '\n') *p = '+';
}

int32_t gatelist_BuildListing(int32_t closing, char* out, int32_t cap)
{
    if (!out || cap <= 0) return -1;
    char lobby[GATE_TEXT];
    Clean(lobby, sizeof lobby, OnlineResults.lobby);
    if (closing) {
        str_Format(out, (size_t)cap, "%s Port = -1 DELETE", lobby);
        return (int32_t)strlen(out);
    }
    int32_t players = 0;
    const PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && t->slots && i < t->count; i++)
        if (t->slots[i].inUse && (!t->slots[i].hostOwn || ServerHasPlayer)) players++;
    const int32_t maxPlayers = GameSettings.maxplayers - (ServerHasPlayer ? 0 : 1);
    char name[GATE_TEXT], type[8], mission[64];
    Clean(name, sizeof name, GameSettings.game_name);
    Clean(type, sizeof type, gate_GameTypeAbbrev(NetGameType));
    Clean(mission, sizeof mission, MissionFileName);
    str_Format(out, (size_t)cap, "%s ServerName = %s GameType = %s MissionName = %s Players = %d MaxPlayers = %d "
        "Password = %s Port = -1",
        lobby, name, type, mission, (int)players, (int)maxPlayers, GameSettings.join_password[0] ? "yes" : "no");
    return (int32_t)strlen(out);
}

int gatelist_ReadListing(const char* text, GateSession* out)
{
    if (!text || !out) return 0;
    memset(out, 0, sizeof *out);
    out->players = out->maxPlayers = -1;
    char words[64][GATE_TEXT];
    int32_t n = 0;
    for (const char* p = text; *p;) {
        while (*p == ' ') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') end++;
        // A word past a value's room or one word too many: not a listing.
        if (n >= 64 || end - p >= GATE_TEXT) return 0;
        str_CopyN(words[n++], GATE_TEXT, p, (size_t)(end - p));
        p = end;
    }
    if (n < 1) return 0;
    if (n == 5 && strcmp(words[1], "Port") == 0 && strcmp(words[3], "-1") == 0 && strcmp(words[4], "DELETE") == 0)
        return 2;
    if ((n - 1) % 3 != 0) return 0;
    for (int32_t i = 1; i + 2 < n; i += 3) {
        if (strcmp(words[i + 1], "=") != 0) return 0;
        const char* key = words[i];
        const char* value = words[i + 2];
        int32_t number = 0;
        if (strcmp(key, "ServerName") == 0) {
            str_Copy(out->name, sizeof out->name, value);
            for (char* c = out->name; *c; c++)
                if (*c == '+') *c = ' ';
        } else if (strcmp(key, "GameType") == 0) {
            str_Copy(out->type, sizeof out->type, value);
        } else if (strcmp(key, "Players") == 0 || strcmp(key, "MaxPlayers") == 0) {
            if (!gate_ParseNumber(value, &number) || number < 0 || number > 64) return 0;
            (key[0] == 'P' ? out->players : out->maxPlayers) = number;
        }
    }
    if (!out->name[0] || out->players < 0 || out->maxPlayers < 0) return 0;
    return 1;
}

int gatelist_SendListing(int32_t closing)
{
    const OnlineResults_t& r = OnlineResults;
    if (!r.postAddress || r.postPort < 1 || r.postPort > 0xFFFF) return 0;
    char text[1024];
    const int32_t n = gatelist_BuildListing(closing, text, (int32_t)sizeof text);
    if (n <= 0) return 0;
    const uint32_t a = r.postAddress;
    const uint32_t host = (a & 0xFF) << 24 | (a & 0xFF00) << 8 | (a >> 8 & 0xFF00) | a >> 24;
    for (int32_t i = 0; i < (closing ? 4 : 1); i++)
        net_SendDatagram(text, n, host, (uint16_t)r.postPort);
    return 1;
}
