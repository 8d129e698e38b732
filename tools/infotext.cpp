// infotext: prints what a client reads from a server info text, and writes
// one with the server's own writer:
//   infotext <file>                                          the parsed fields
//   infotext write <file> <server> <mission> <type> [message]
#include <cstdio>
#include <string>

#include "core/bytebuf.h"
#include "mp/session.h"
#include "core/str.h"
#include "toolsupport.h"

// Converts between a server info text and its fields, using the client's reader in one direction
// and the server's writer in the other. A single argument is a file to print; the write form fills
// a ServerInfoText, formats it into a ByteBuffer and saves that.
static const char* kTool = "infotext";

static int Usage()
{
    fprintf(
        stderr, "usage: infotext <file>\n       infotext write <file> <server> <mission> <type> [message]\n");
    return 2;
}

static int Print(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    ServerInfoText t;
    int32_t r = client_ReadInfoText((const uint8_t*)bytes.data(), bytes.size(), &t);
    // A negative result still leaves usable fields in t, so they are printed anyway and only the
    // exit code reports the refusal.
    if (r < 0)
        printf("// %zu bytes; some entries were refused (what was kept follows)\n", bytes.size());
    else
        printf("// %zu bytes, %d entries taken\n", bytes.size(), (int)r);
    printf("SERVERNAME  \"%s\"\nMISSIONNAME \"%s\"\nGAMETYPE    %d\nCUSTOMTEXT  \"%s\"\n", t.serverName,
        t.missionName, (int)t.gameType, t.customText);
    return r < 0 ? 1 : 0;
}

int main(int argc, char** argv)
{
    if (argc == 2) return Print(argv[1]);
    if (argc < 6 || argc > 7 || std::string(argv[1]) != "write") return Usage();
    // Zeroed first, so the custom text stays empty when no message is given.
    ServerInfoText t = {};
    str_Copy(t.serverName, sizeof t.serverName, argv[3]);
    str_Copy(t.missionName, sizeof t.missionName, argv[4]);
    t.gameType = atoi(argv[5]);
    if (argc == 7) str_Copy(t.customText, sizeof t.customText, argv[6]);
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = server_WriteInfoText(&b, &t) == 0
        && tool_WriteFile(argv[2], bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    // Released only after the file is written, since tool_WriteFile reads straight from the
    // buffer's data.
    bytebuf_Release(&b);
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + argv[2]);
}
