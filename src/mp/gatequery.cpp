// The online gate from the game's side: see gatequery.h.
#include "mp/gatequery.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <thread>

#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "mp/rules.h"
#include "terrain/env.h"
#include "platform/win32/win32.h"
#include "mp/gamelimits.h"
#include "mp/server.h"
#include "net/gate.h"
#include "net/net.h"
#include "net/socket.h"

// Shared by the whole exchange: gate_ReadResults fills it, GateQuery zeroes it before a query and
// after an incomplete answer, and the listing functions take the lobby and the posting address
// from it.
OnlineResults_t OnlineResults;
char GameCodeText[GAME_CODE_TEXT];

// Indexed by game type number, so the order is fixed: type 0 is "DM", type 9 is "FM".
static const char* const kTypeAbbrev[] = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "SD", "AD", "CTF", "FB", "FM" };

const char* gate_GameTypeAbbrev(int32_t type)
{
    return type >= 0 && type <= 9 ? kTypeAbbrev[type] : "?";
}

// Returns 1 with host and port filled, 0 when no usable address is set. A non-empty environment
// setting decides alone: when it is malformed the result is 0, with no fallback to GateAddress.
int gate_ConfiguredAddress(char* host, int hostCap, uint16_t* port)
{
    if (!host || hostCap < 2 || !port) return 0;
    host[0] = 0;
    *port = NET_GATE_PORT;
    const char* text = getenv(GATE_SETTING);
    if (text && text[0]) {
        // The last colon splits host from port: "gate:7000" gives a host of n = 4 characters and
        // port 7000. Without a colon the whole text is the host and the default port stays.
        const char* colon = strrchr(text, ':');
        const size_t n = colon ? (size_t)(colon - text) : strlen(text);
        if (n == 0 || n >= (size_t)hostCap) return 0;
        if (colon) {
            char* end = nullptr;
            const long p = strtol(colon + 1, &end, 10);
            // Refuses an empty port, trailing characters as in "70x", and values outside 1 to
            // 65535, before the cast to 16 bits could wrap them.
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

// Logs the reason and returns -1, so a caller can report and leave in one statement.
static int Fail(const char* reason)
{
    sys_ErrLogF("zqgate: %s", reason);
    return -1;
}

// Returns 0 once a posting address, a port and a lobby are known, otherwise -1. The status
// server's fields are optional and do not change the result.
int gate_ReadResults(const char* reply, int allowLookup)
{
    OnlineResults_t& r = OnlineResults;
    // Cleared first so that no value from an earlier answer survives, even when the reply is null.
    memset(&r, 0, sizeof r);
    if (!reply) return -1;
    if (gate_GetReplyValue(reply, "POSTIPADDRESS", GATE_TYPE_IPV4, &r.postAddress, 4) != 0
        || gate_GetReplyValue(reply, "POSTIPPORT", GATE_TYPE_INT, &r.postPort, 4) != 0) {
        // An address without its port, or the reverse, is useless, so both go back to 0, which
        // gatelist_SendListing takes as "do not post".
        r.postAddress = 0;
        r.postPort = 0;
        return -1;
    }
    gate_GetReplyValue(reply, "CUS", GATE_TYPE_TEXT, r.publicLobby, GATE_TEXT);
    gate_GetReplyValue(reply, "PVT", GATE_TYPE_TEXT, r.privateLobby, GATE_TEXT);
    // A host password selects the private lobby. If the chosen one is empty the answer is refused,
    // even when the other lobby was named.
    str_Copy(r.lobby, sizeof r.lobby, GameSettings.host_password[0] ? r.privateLobby : r.publicLobby);
    if (!r.lobby[0]) return -1;
    // The chain stops at the first missing field, so the name is resolved only when host, port and
    // label all came; otherwise statusAddress stays 0.
    if (gate_GetReplyValue(reply, "METIPADDRESS", GATE_TYPE_TEXT, r.statusHost, GATE_TEXT) == 0
        && gate_GetReplyValue(reply, "METIPPORT", GATE_TYPE_INT, &r.statusPort, 4) == 0
        && gate_GetReplyValue(reply, "METLABEL", GATE_TYPE_TEXT, r.statusLabel, GATE_TEXT) == 0)
        r.statusAddress = socket_ResolveAddress(r.statusHost, allowLookup);
    return 0;
}

// Runs one gate request from start to finish and blocks the caller until it is answered or fails.
// Returns 0 with OnlineResults filled, or -1 with it all zero. Each exit after creation destroys
// the request.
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
    // The reply is a separate copy, so the request can be destroyed before the text is read;
    // gate_FreeReply releases it afterwards.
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
    // Builds the reply's variable name: i = 3 with field "NAME" gives "S3NAME".
    str_Format(out, cap, "S%d%s", (int)i, field);
}

// A session key as the listing ("%ld" of its 32 bits, so maybe negative) or
// the list (unsigned) writes it: 1 with the key, 0 for anything else (more
// than 10 digits, a sign alone, a value beyond 32 bits, 0 which is never a
// key).
static int ParseIdentityKey(const char* text, uint32_t* key)
{
    const bool negative = text[0] == '-';
    const char* p = text + (negative ? 1 : 0);
    uint64_t v = 0;
    int32_t digits = 0;
    // Reads up to 11 digits, one more than allowed, so that an overlong number is noticed below;
    // 11 digits cannot overflow the 64-bit sum.
    for (; *p >= '0' && *p <= '9' && digits <= 10; p++, digits++)
        v = v * 10 + (uint64_t)(*p - '0');
    // A negative text may reach 2^31 and a positive one 2^32 - 1, so both spellings of a key meet:
    // "-1" and "4294967295" both give 0xFFFFFFFF.
    if (*p || digits < 1 || digits > 10 || (negative ? v > 0x80000000ull : v > 0xFFFFFFFFull) || v == 0) return 0;
    *key = negative ? (uint32_t)(0u - (uint32_t)v) : (uint32_t)v;
    return 1;
}

// Fills out with the usable sessions and returns how many were kept, at most cap. A reply without
// a count, or with one outside 0 to GATELIST_MAX, gives 0, the same as an empty list.
int32_t gatelist_Parse(const char* reply, GateSession* out, int32_t cap)
{
    int32_t n = -1;
    if (!reply || !out || cap <= 0 || gate_GetReplyValue(reply, "SESSIONS", GATE_TYPE_INT, &n, 4) != 0) return 0;
    if (n < 0 || n > GATELIST_MAX) {
        sys_ErrLogF("zqgate: a session list of %d sessions is dropped", (int)n);
        return 0;
    }
    int32_t kept = 0;
    // i numbers the sessions in the reply and kept those in out, so a malformed entry leaves no
    // gap in the result.
    for (int32_t i = 0; i < n && kept < cap; i++) {
        GateSession s;
        memset(&s, 0, sizeof s);
        char key[24];
        uint32_t address = 0;
        int32_t port = -1;
        // Like port above, the counts start at -1, so a missing field fails the range check below
        // instead of passing as 0.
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
        Key(key, sizeof key, i, "KEY");
        // Read as text because the key may be signed or use all 32 bits. The longest valid one,
        // "-2147483648", takes 12 bytes with its terminator.
        char keyText[16] = {};
        if (gate_GetReplyValue(reply, key, GATE_TYPE_TEXT, keyText, sizeof keyText) == 0)
            s.keyed = ParseIdentityKey(keyText, &s.identityKey);
        // Name, address, port and both counts are required. Type and key are not: a session
        // without a valid key is kept with keyed at 0.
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

// Writes the text that gatelist_Parse reads and returns its length. Bad arguments give -1 with out
// untouched; a list that does not fit gives -1 with out emptied.
int32_t gatelist_Write(const GateSession* sessions, int32_t count, char* out, int32_t cap)
{
    if (!out || cap <= 0 || count < 0 || count > GATELIST_MAX || (count && !sessions)) return -1;
    out[0] = 0;
    char line[160];
    str_Format(line, sizeof line, "// sessions\r\nVAR SESSIONS %d\r\n", (int)count);
    // str_Append returns 0 when the text went in; the first failure ends the loop through fits.
    bool fits = str_Append(out, (size_t)cap, line) == 0;
    for (int32_t i = 0; i < count && fits; i++) {
        const GateSession& s = sessions[i];
        char dotted[20];
        socket_AddressText(s.address, dotted, sizeof dotted, 0);
        // Quotes group the name; one inside it could not be read back.
        char name[GATE_TEXT];
        // Works on a copy because the sessions are const; quotes and line ends in it become
        // apostrophes.
        str_Copy(name, sizeof name, s.name);
        for (char* p = name; *p; p++)
            if (*p == '"' || *p == '\r' || *p == '\n') *p = '\'';
        str_Format(line, sizeof line,
            "VAR S%dNAME \"%s\"\r\nVAR S%dTYPE \"%s\"\r\nVAR S%dADDRESS %s\r\nVAR S%dPORT %u\r\n"
            "VAR S%dPLAYERS %d\r\nVAR S%dMAX %d\r\n",
            (int)i, name, (int)i, s.type, (int)i, dotted, (int)i, (unsigned)s.port, (int)i, (int)s.players, (int)i,
            (int)s.maxPlayers);
        fits = str_Append(out, (size_t)cap, line) == 0;
        // The KEY line is written only for a keyed session, so its absence reads back as keyed =
        // 0.
        if (fits && s.keyed) {
            str_Format(line, sizeof line, "VAR S%dKEY %lu\r\n", (int)i, (unsigned long)s.identityKey);
            fits = str_Append(out, (size_t)cap, line) == 0;
        }
    }
    // A cut list would still announce the full count, so nothing of it is handed out.
    if (!fits) {
        out[0] = 0;
        return -1;
    }
    return (int32_t)strlen(out);
}

// The one session list request in progress, or null. gatelist_Start creates it and gatelist_Cancel
// is the only place that destroys it.
static GateRequest* s_list;

void gatelist_Cancel()
{
    if (s_list) gate_DestroyRequest(s_list);
    s_list = nullptr;
}

// Launches the list request and returns without waiting for the answer; gatelist_Poll collects it.
// A request still open is dropped first, so its answer is lost.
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

// Returns 1 while the answer is pending, 0 with the sessions in out, GATELIST_UNREADABLE for an
// answer without a session count, and -1 on failure or when no request is open. Any result but 1
// ends the request, so the next poll gives -1 until gatelist_Start is called again.
int gatelist_Poll(GateSession* out, int32_t cap, int32_t* count)
{
    if (count) *count = 0;
    if (!s_list) return -1;
    const int status = gate_GetStatus(s_list);
    if (status == 1) return 1;
    // The copy must be taken before gatelist_Cancel destroys the request that holds the answer.
    char* reply = status == 0 ? gate_CopyReply(s_list, nullptr) : nullptr;
    gatelist_Cancel();
    if (!reply) return Fail(status < 0 ? "timeout!" : "no session list came");
    int32_t sessions = -1;
    // Checked here as well because gatelist_Parse returns 0 both for an empty list and for a reply
    // that holds none.
    const bool listed = gate_GetReplyValue(reply, "SESSIONS", GATE_TYPE_INT, &sessions, 4) == 0;
    const int32_t n = listed ? gatelist_Parse(reply, out, cap) : 0;
    gate_FreeReply(reply);
    if (!listed) {
        Fail("the answer holds no session list");
        return GATELIST_UNREADABLE;
    }
    if (count) *count = n;
    return 0;
}

// ---- the listing ------------------------------------------------------------------------------

void listing_CleanValue(char* out, size_t cap, const char* text)
{
    if (!out || cap == 0) return;
    // An empty value would leave its item one word short, so it becomes "---". Otherwise
    // separators turn into '+': "My game?" gives "My+game+".
    str_Copy(out, cap, text && text[0] ? text : "---");
    // Line ends and tabs too: the gate reads the listing as one line of words.
    for (char* p = out; *p; p++)
        if (*p == ' ' || *p == '?' || *p == '@' || *p == '=' || *p == '\t' || *p == '\r' || *p == '\n') *p = '+';
}

namespace {

// The listing being built: items appended while they fit (a cut never
// leaves half an item behind).
struct Listing
{
    char* out;
    size_t cap, len;
    // Stays set once an item did not fit, so later, shorter items are refused too and the text
    // never has a hole in the middle.
    bool full;
};

void Append(Listing* l, const char* item)
{
    const size_t n = strlen(item);
    // The 1 is for the terminator: with cap 10 and len 4, an item of 5 characters just fits.
    if (l->full || l->len + n + 1 > l->cap) {
        l->full = true;
        return;
    }
    memcpy(l->out + l->len, item, n + 1);
    l->len += n;
}

// Writes the item as three words, key, "=" and value, after a separating space. The value goes in
// as it is, so one that may hold spaces belongs in CleanItem.
void Item(Listing* l, const char* key, const char* value)
{
    char item[320];
    str_Format(item, sizeof item, " %s = %s", key, value);
    Append(l, item);
}

void CleanItem(Listing* l, const char* key, const char* value)
{
    char clean[256];
    listing_CleanValue(clean, sizeof clean, value);
    Item(l, key, clean);
}

const char* Vexa(const char* key)
{
    return text_GameStringDef("Zephyrnet", key, key);
}

const char* YesNo(bool yes)
{
    return Vexa(yes ? "STRVEXA11" : "STRVEXA12");
}

// The players the listing counts: every slot in use, the host's own only
// when the host plays.
bool Counted(const PlayerSlot* s)
{
    return s->inUse && (!s->hostOwn || ServerHasPlayer);
}

} // namespace

// Builds the datagram text: the lobby as first word, then the items. Returns its length, or -1
// when something did not fit. With closing set it stops after "Port = -1 DELETE", the five words
// gatelist_ReadListing recognises.
int32_t gatelist_BuildListing(int32_t closing, char* out, int32_t cap)
{
    if (!out || cap <= 0) return -1;
    out[0] = 0;
    Listing l = { out, (size_t)cap, 0, false };
    char lobby[GATE_TEXT], number[32];
    listing_CleanValue(lobby, sizeof lobby, OnlineResults.lobby);
    Append(&l, lobby);
    if (closing) {
        Append(&l, " Port = -1 DELETE");
        return l.full ? -1 : (int32_t)l.len;
    }
    const ServerState_t& st = ServerState;
    const PlayerTable* t = ServerPlayerTable;
    int32_t players = 0;
    for (int32_t i = 0; t && t->slots && i < t->count; i++)
        players += Counted(&t->slots[i]);
    CleanItem(&l, "ServerName", GameSettings.game_name);
    const int32_t type = NetGameType;
    const char* abbrev = gate_GameTypeAbbrev(type);
    // For a type outside 0 to 9 the "?" passes through CleanItem and is sent as "+"; the region's
    // "?" below goes through Item and stays.
    CleanItem(&l, "GameType", type >= 0 && type <= 9 ? text_GameStringDef("GateTypeAbbrev", abbrev, abbrev) : "?");
    CleanItem(&l, "MissionName", MissionFileName);
    static const char* const kRegions[3] = { "STRVEXA07", "STRVEXA08", "STRVEXA09" };
    Item(&l, "Region", ServerRegionCode <= 2 ? Vexa(kRegions[ServerRegionCode]) : "?");
    str_Format(number, sizeof number, "%ld", (long)players);
    Item(&l, "Players", number);
    // Without a player of its own the host still takes one of maxplayers, so 17 is listed as 16.
    str_Format(number, sizeof number, "%ld", (long)(GameSettings.maxplayers - (ServerHasPlayer ? 0 : 1)));
    Item(&l, "MaxPlayers", number);
    Item(&l, "Dedicated", YesNo(!ServerHasPlayer));
    Item(&l, "Locked", YesNo(st.locked != 0));
    if (RulesState.gameClock < 0) {
        Item(&l, "TimeLeft", Vexa("STRVEXA10"));
    } else {
        // Whole units only, the rest is cut off: a clock of 7440 gives 2 and 3719 gives 0.
        str_Format(number, sizeof number, "%i", (int)(RulesState.gameClock / 3720));
        Item(&l, "TimeLeft", number);
    }
    Item(&l, "Password", YesNo(GameSettings.join_password[0] != 0));
    // Bit 0 of mpattrib turns tracers off, hence the negation.
    Item(&l, "Tracers", YesNo(!(GameSettings.mpattrib & 1)));
    // A locked game names no country; "XX" means none.
    const char* country = GameSettings.country;
    if (st.locked)
        country = "XX";
    else if (!country[0] || strcasecmp(country, "XX") == 0)
        country = " ";
    // The single space set above is sent as "+"; an empty text would have become "---".
    CleanItem(&l, "Country", country);
    CleanItem(&l, "Msg", GameSettings.servermsg);
    Append(&l, " Port = -1");
    Item(&l, "AllowPing", GameSettings.ping ? "y" : "n");
    const uint32_t age = (timeGetTime() - st.startTick) / 1000;
    char text[64];
    // Days, then hours, minutes and seconds: 90061 seconds give "1 01:01:01", which CleanItem
    // turns into "1+01:01:01".
    str_Format(text, sizeof text, "%ld %2.2ld:%2.2ld:%2.2ld", (long)(age / 86400), (long)(age / 3600 % 24),
        (long)(age / 60 % 60), (long)(age % 60));
    CleanItem(&l, "Age", text);
    static const char* const kTimes[5][2]
        = { { "UNKNOWN", "Unknown" }, { "DAWN", "Dawn" }, { "DAY", "Day" }, { "DUSK", "Dusk" }, { "NIGHT", "Night" } };
    const int32_t tod = TimeOfDayCode >= 1 && TimeOfDayCode <= 4 ? TimeOfDayCode : 0;
    CleanItem(&l, "TimeOfDay", text_GameStringDef("TimeOfDay", kTimes[tod][0], kTimes[tod][1]));
    str_Format(number, sizeof number, "%i", (int)st.joinKey);
    Item(&l, "AppID", number);
    // Printed signed, so a key with its top bit set appears negative; ParseIdentityKey restores
    // the same 32 bits.
    str_Format(number, sizeof number, "%ld", (long)(int32_t)st.sessionKeys[st.keyIndex % 6]);
    Item(&l, "PCIDKey", number);
    str_Format(number, sizeof number, "%ld", (long)st.listingKey);
    Item(&l, "GameServerBaffleKey", number);
    Append(&l, " Stat = N LevelRange = +");
    Item(&l, "BBMode", "0");
    CleanItem(&l, "GCC", GameCodeText);
    CleanItem(&l, "GV", SysSettings.versionText);
    str_Format(number, sizeof number, "%ld", (long)LISTING_VERSION);
    Item(&l, "Version", number);
    if (GameSettings.sendplayerlist) {
        int32_t named = 0;
        for (int32_t i = 0; t && t->slots && i < t->count; i++) {
            if (!Counted(&t->slots[i])) continue;
            char name[PLAYER_NAME], item[PLAYER_NAME + 4];
            listing_CleanValue(name, sizeof name, t->slots[i].name);
            str_Format(item, sizeof item, " p=%s", name);
            Append(&l, item);
            named++;
        }
        // With nobody to name, one empty "p=" still shows that the player list is being sent.
        if (named == 0) Append(&l, " p=");
    }
    return l.full ? -1 : (int32_t)l.len;
}

// Returns 1 for a listing with out filled, 2 for a closing notice, and 0 for anything else. The
// lobby word is not checked or stored, and out may be partly filled when the result is 0.
int gatelist_ReadListing(const char* text, GateSession* out)
{
    if (!text || !out) return 0;
    memset(out, 0, sizeof *out);
    out->players = out->maxPlayers = -1;
    // The words as spans of the text: a listing names up to 64 players
    // besides its items; more words are not a listing.
    enum { WORDS = 256 };
    const char* at[WORDS];
    size_t len[WORDS];
    int32_t n = 0;
    for (const char* p = text; *p;) {
        while (*p == ' ') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') end++;
        if (n >= WORDS) return 0;
        at[n] = p;
        len[n++] = (size_t)(end - p);
        p = end;
    }
    // Compares a whole word: the spans are not terminated, so the length must match before the
    // bytes are compared.
    auto is = [&](int32_t i, const char* w) { return len[i] == strlen(w) && memcmp(at[i], w, len[i]) == 0; };
    if (n < 1) return 0;
    if (n == 5 && is(1, "Port") && is(3, "-1") && is(4, "DELETE")) return 2;
    for (int32_t i = 1; i < n;) {
        // A player's name: one word "p=<name>".
        if (len[i] >= 2 && at[i][0] == 'p' && at[i][1] == '=') {
            i++;
            continue;
        }
        // Every other item must be a full key, "=", value triple; one word missing or extra shifts
        // the rest and the text is refused.
        if (i + 2 >= n || !is(i + 1, "=")) return 0;
        const int32_t v = i + 2;
        char value[GATE_TEXT];
        const bool fits = len[v] < sizeof value;
        // A value too long for the buffer becomes empty rather than cut. That refuses the listing
        // only for the name, the counts and the key; unknown items are skipped whatever their
        // length.
        str_CopyN(value, sizeof value, at[v], fits ? len[v] : 0);
        int32_t number = 0;
        if (is(i, "ServerName")) {
            // The name is shown: one cut short is not the server's.
            if (!fits) return 0;
            str_Copy(out->name, sizeof out->name, value);
            for (char* c = out->name; *c; c++)
                if (*c == '+') *c = ' ';
        } else if (is(i, "GameType")) {
            str_Copy(out->type, sizeof out->type, value);
        } else if (is(i, "Players") || is(i, "MaxPlayers")) {
            // The first letter tells "Players" from "MaxPlayers" when the number is stored.
            if (!fits || !gate_ParseNumber(value, &number) || number < 0 || number > 64) return 0;
            (at[i][0] == 'P' ? out->players : out->maxPlayers) = number;
        } else if (is(i, "PCIDKey")) {
            // The key joining players scramble their identity with; 0 is
            // never a key.
            if (!fits) return 0;
            // A malformed key does not refuse the listing; it only leaves the session with keyed
            // at 0.
            out->keyed = ParseIdentityKey(value, &out->identityKey);
        }
        i += 3;
    }
    // The name and both counts must have appeared; the counts are still -1 if their items never
    // came.
    if (!out->name[0] || out->players < 0 || out->maxPlayers < 0) return 0;
    return 1;
}

// Returns 1 when the listing was handed to the network, 0 when there is nowhere to post or the
// text did not fit.
int gatelist_SendListing(int32_t closing)
{
    const OnlineResults_t& r = OnlineResults;
    if (!r.postAddress || r.postPort < 1 || r.postPort > 0xFFFF) return 0;
    static char text[LISTING_MAX];
    const int32_t n = gatelist_BuildListing(closing, text, (int32_t)sizeof text);
    if (n <= 0) return 0;
    const uint32_t a = r.postAddress;
    // Reverses the address bytes from the gate's network order, as gatelist_Parse does: 0x0100000A
    // becomes 0x0A000001, which is 10.0.0.1.
    const uint32_t host = (a & 0xFF) << 24 | (a & 0xFF00) << 8 | (a >> 8 & 0xFF00) | a >> 24;
    // Datagrams can be lost without notice, so the closing one goes out four times; an ordinary
    // listing is sent once.
    for (int32_t i = 0; i < (closing ? 4 : 1); i++)
        net_SendDatagram(text, n, host, (uint16_t)r.postPort);
    return 1;
}
