// The identity a joining player carries: the key and value pairs of the
// connect data and the "PUBPCID" value read under the server's session keys.
// The input is the connect data; its first byte also picks a ban.
#include <cstring>

#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "fuzz_target.h"
#include "mp/pubid.h"
#include "mp/reportcheck.h"
#include "mp/server.h"

static int32_t BanAll(const char*)
{
    return 1;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    static PlayerSlot slot;
    NetGame = 1;
    GameSettings.hostrequireszephyrnetlogin = 1;
    ServerState.connectionType = 1;
    ServerState.keyCount = 6;
    for (int32_t i = 0; i < 6; i++)
        ServerState.sessionKeys[i] = 1000u * (uint32_t)i + 7;
    ServerIdentityBanned = size && (data[0] & 1) ? BanAll : nullptr;
    server_CheckIdentity(&slot, data, (int32_t)size);
    char value[64];
    server_FindConnectValue(data, (int32_t)size, "NAME", value, sizeof value);
    // The text readers of the value itself, on a terminated copy.
    char text[600];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    memcpy(text, data, n);
    text[n] = 0;
    char id[PUBID_TEXT + 1];
    pubid_Decode(text, 7, id, sizeof id);
    uint8_t bytes[PUBID_BYTES];
    pubid_LettersToBytes(text, bytes, sizeof bytes);
    NetGame = 0;
    ServerIdentityBanned = nullptr;
    return 0;
}
