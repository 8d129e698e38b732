// The online gate's answers and the listings the gate's side reads: any
// bytes are read within bounds, every value within its range.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "mp/gatequery.h"
#include "net/gate.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > GATE_REPLY_CAPACITY) return 0;
    // A reply as the request thread leaves it: terminated after its payload.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* reply = text.data();
    char value[32];
    int32_t n = 0;
    uint32_t address = 0;
    for (const char* key : { "POSTIPADDRESS", "POSTIPPORT", "CUS", "SESSIONS", "S0NAME" }) {
        gate_GetReplyValue(reply, key, GATE_TYPE_TEXT, value, sizeof value);
        if (strlen(value) >= sizeof value) abort();
        gate_GetReplyValue(reply, key, GATE_TYPE_INT, &n, 4);
        gate_GetReplyValue(reply, key, GATE_TYPE_IPV4, &address, 4);
    }
    gate_ReadResults(reply, 0);
    if (strlen(OnlineResults.lobby) >= sizeof OnlineResults.lobby) abort();
    static GateSession sessions[GATELIST_MAX];
    const int32_t count = gatelist_Parse(reply, sessions, GATELIST_MAX);
    if (count < 0 || count > GATELIST_MAX) abort();
    for (int32_t i = 0; i < count; i++)
        if (sessions[i].port == 0 || sessions[i].players < 0 || sessions[i].players > 64) abort();
    GateSession listing;
    const int kind = gatelist_ReadListing(reply, &listing);
    if (kind == 1 && (listing.players < 0 || listing.maxPlayers < 0 || !listing.name[0])) abort();
    return 0;
}
