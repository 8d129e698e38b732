// Server info text: any bytes read into terminated texts within their limits
// and a game type of 0..8; what was read writes out and reads back the same,
// whole.
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "mp/session.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ServerInfoText t;
    client_ReadInfoText(data, size, &t);
    if (strnlen(t.serverName, sizeof t.serverName) >= sizeof t.serverName
        || strnlen(t.missionName, sizeof t.missionName) >= sizeof t.missionName
        || strnlen(t.customText, sizeof t.customText) >= sizeof t.customText || t.gameType < 0
        || t.gameType > INFO_GAME_TYPE_MAX)
        abort();
    ByteBuffer b;
    bytebuf_Init(&b);
    if (server_WriteInfoText(&b, &t) != 0) abort();
    ServerInfoText back;
    if (client_ReadInfoText(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b), &back) != 4
        || memcmp(&back, &t, sizeof t) != 0)
        abort();
    bytebuf_Release(&b);
    return 0;
}
