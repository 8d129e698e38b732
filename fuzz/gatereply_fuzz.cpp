// The online gate's answers and the listings the gate's side reads: any
// bytes are read within bounds, every value within its range. The reader
// leaves its output alone for a missing key, so every buffer starts filled
// with a known pattern and is looked at only as the reader's result says.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "mp/gatequery.h"
#include "net/gate.h"

namespace {

constexpr char UNSET = 0x5A;
constexpr uint32_t UNSET_WORD = 0xA5A5A5A5u;

// The key of the input's first value line ("VAR <key> ..."), so that the
// search for a key is fuzzed as well as the fixed ones; empty without one.
void KeyOfFirstLine(const char* reply, char* key, size_t cap)
{
    key[0] = 0;
    const char* p = reply;
    while (*p == ' ' || *p == '\t') p++;
    if (strncmp(p, "VAR", 3) != 0) return;
    p += 3;
    while (*p == ' ' || *p == '\t') p++;
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n' && p[n] != '"' && n + 1 < cap) n++;
    memcpy(key, p, n);
    key[n] = 0;
}

void CheckKey(const char* reply, const char* key)
{
    // Text, once into a roomy buffer and once into one that cuts: the cut
    // value is the roomy one's first characters.
    char wide[GATE_TEXT];
    char narrow[5];
    memset(wide, UNSET, sizeof wide);
    memset(narrow, UNSET, sizeof narrow);
    const int gotWide = gate_GetReplyValue(reply, key, GATE_TYPE_TEXT, wide, sizeof wide);
    const int gotNarrow = gate_GetReplyValue(reply, key, GATE_TYPE_TEXT, narrow, sizeof narrow);
    if (gotWide != gotNarrow || (gotWide != 0 && gotWide != -1)) abort();
    if (gotWide == 0) {
        if (!memchr(wide, 0, sizeof wide) || !memchr(narrow, 0, sizeof narrow)) abort();
        const size_t n = strlen(narrow);
        if (n != (strlen(wide) < sizeof narrow - 1 ? strlen(wide) : sizeof narrow - 1)) abort();
        if (memcmp(wide, narrow, n) != 0) abort();
    } else {
        for (char c : wide)
            if (c != UNSET) abort();
        for (char c : narrow)
            if (c != UNSET) abort();
    }
    // A number and an address: found exactly when the text is, and nothing
    // written for a missing key.
    uint32_t number = UNSET_WORD, address = UNSET_WORD;
    if (gate_GetReplyValue(reply, key, GATE_TYPE_INT, &number, 4) != gotWide) abort();
    if (gate_GetReplyValue(reply, key, GATE_TYPE_IPV4, &address, 4) != gotWide) abort();
    if (gotWide != 0 && (number != UNSET_WORD || address != UNSET_WORD)) abort();
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > GATE_REPLY_CAPACITY) return 0;
    // A reply as the request thread leaves it: terminated after its payload.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* reply = text.data();
    char own[64];
    KeyOfFirstLine(reply, own, sizeof own);
    for (const char* key : { "POSTIPADDRESS", "POSTIPPORT", "CUS", "PVT", "SESSIONS", "S0NAME", "S0PORT", (const char*)own })
        if (key[0]) CheckKey(reply, key);

    const int read = gate_ReadResults(reply, 0);
    const OnlineResults_t& r = OnlineResults;
    for (const char* t : { r.publicLobby, r.privateLobby, r.lobby, r.statusHost, r.statusLabel })
        if (!memchr(t, 0, GATE_TEXT)) abort();
    if (read != 0 && read != -1) abort();
    if (read == 0 && !r.lobby[0]) abort();
    // Without a listing server there is no listing server address either.
    int32_t port = 0;
    if (gate_GetReplyValue(reply, "POSTIPPORT", GATE_TYPE_INT, &port, 4) != 0 && (read != -1 || r.postAddress || r.postPort))
        abort();

    static GateSession sessions[GATELIST_MAX];
    const int32_t count = gatelist_Parse(reply, sessions, GATELIST_MAX);
    if (count < 0 || count > GATELIST_MAX) abort();
    for (int32_t i = 0; i < count; i++)
        if (sessions[i].port == 0 || sessions[i].players < 0 || sessions[i].players > 64
            || !memchr(sessions[i].name, 0, sizeof sessions[i].name) || !memchr(sessions[i].type, 0, sizeof sessions[i].type))
            abort();
    // What the parser kept, written back as a reply, reads as the same list.
    if (count > 0) {
        static char again[GATE_REPLY_CAPACITY];
        const int32_t n = gatelist_Write(sessions, count, again, sizeof again);
        if (n < 0) abort();
        static GateSession back[GATELIST_MAX];
        if (gatelist_Parse(again, back, GATELIST_MAX) != count) abort();
        for (int32_t i = 0; i < count; i++)
            if (strcmp(back[i].name, sessions[i].name) != 0 || back[i].address != sessions[i].address
                || back[i].port != sessions[i].port || back[i].players != sessions[i].players
                || back[i].maxPlayers != sessions[i].maxPlayers)
                abort();
    }

    GateSession listing;
    memset(&listing, UNSET, sizeof listing);
    const int kind = gatelist_ReadListing(reply, &listing);
    if (kind == 1 && (listing.players < 0 || listing.maxPlayers < 0 || !memchr(listing.name, 0, sizeof listing.name) || !listing.name[0]))
        abort();
    return 0;
}
