// The server's command line: any text typed at the server's console, and any
// CS_CONSOLE_LINE or CS_SERVER_COMMAND a player sends, is parsed within its
// buffers; replies and read commands stay terminated inside their room.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "mp/bans.h"
#include "mp/srvconsole.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = chdir(fuzz_ScratchDir().c_str()) == 0;
    if (!once || size > 4096) return 0;
    char line[SRVCON_LINE + 64];
    const size_t n = size < sizeof line - 1 ? size : sizeof line - 1;
    memcpy(line, data, n);
    line[n] = 0;
    char reply[SRVCON_REPLY];
    memset(reply, 'x', sizeof reply);
    // Without a server running no command reaches a player; BANIP writes its
    // "banned.txt" into the scratch folder.
    srvcon_Run(-1, line, reply, sizeof reply);
    if (strnlen(reply, sizeof reply) >= sizeof reply) abort();
    // The same bytes as a player's message, with no player table.
    server_OnConsoleLine(nullptr, data, (int32_t)(size > 1024 ? 1024 : size));
    // And as a player's server command: a read text stays terminated in its
    // room, one that does not read leaves it empty.
    char command[SRVCON_LINE];
    memset(command, 'x', sizeof command);
    uint8_t code = 0;
    const int32_t read = srvcon_ReadServerCommand(data, (int32_t)(size > 1024 ? 1024 : size), &code, command,
        (int32_t)sizeof command);
    if (strnlen(command, sizeof command) >= sizeof command || (read != 0 && command[0] != 0)) abort();
    bans_Clear();
    return 0;
}
