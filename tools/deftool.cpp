// deftool: writes and reads keyed (scrambled) definition files with the
// keys the game's readers use, and shows a file's lines as the game's
// tokeniser splits them.
#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "toolsupport.h"

static const char* kTool = "deftool";

static int Usage()
{
    fprintf(stderr,
            "usage:\n"
            "  deftool write <kind|key> <plain.txt> <out-file>   lone LF line ends become CR LF\n"
            "  deftool read <kind|key> <keyed-file> [<plain.txt>]  standard output when no file is named;\n"
            "                                                      any 4-byte head is skipped, as the game does\n"
            "  deftool tokens <kind|key|plain> <file>             each line as the game's reader splits it\n"
            "kinds:");
    for (int i = 0; cfg_DefKindName(i); i++)
        fprintf(stderr, " %s", cfg_DefKindName(i));
    fprintf(stderr, "; or a number such as 0x1234ABCD\n");
    return 2;
}

static bool ParseKey(const char* text, uint32_t* key)
{
    int found = 0;
    *key = cfg_DefKeyByKind(text, &found);
    if (found)
        return true;
    if (strcmp(text, "plain") == 0) {
        *key = 0;
        return true;
    }
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 0);
    if (!end || *end || end == text || v > 0xFFFFFFFFul)
        return false;
    *key = (uint32_t)v;
    return true;
}

static int PrintTokens(TokenLine* line, int32_t number)
{
    if (!line)
        return 0;
    printf("%d:", number);
    for (int i = 0; i < line->count; i++)
        printf(" [%s]", line->tokens[i]);
    printf("\n");
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    std::string cmd = argv[1];
    uint32_t key;
    if (!ParseKey(argv[2], &key))
        return tool_Fail(kTool, std::string("unknown kind or key ") + argv[2]);
    std::string in;
    if (cmd == "write" && argc == 5) {
        if (!key)
            return tool_Fail(kTool, "a keyed file needs a non-zero key");
        if (!tool_ReadFile(argv[3], &in))
            return tool_Fail(kTool, std::string("cannot read ") + argv[3]);
        ByteBuffer crlf, out;
        bytebuf_Init(&crlf);
        bytebuf_Init(&out);
        bool ok = cfg_ToCrLf(in.data(), in.size(), &crlf) == 0 &&
                  cfg_BuildKeyedDef(bytebuf_GetData(&crlf), (size_t)bytebuf_GetSize(&crlf), key, &out) == 0 &&
                  tool_WriteFile(argv[4], bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
        bytebuf_Release(&crlf);
        bytebuf_Release(&out);
        return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + argv[4]);
    }
    if (cmd == "read" && (argc == 4 || argc == 5)) {
        if (!key)
            return tool_Fail(kTool, "a keyed file needs a non-zero key");
        if (!tool_ReadFile(argv[3], &in))
            return tool_Fail(kTool, std::string("cannot read ") + argv[3]);
        // As the game reads it: any 4-byte head is skipped.
        size_t size = 0;
        const char* body = cfg_OpenKeyedDef(in.data(), in.size(), key, &size);
        bool ok = argc == 5 ? tool_WriteFile(argv[4], body, size) : fwrite(body, 1, size, stdout) == size;
        return ok ? 0 : tool_Fail(kTool, "cannot write the text");
    }
    if (cmd == "tokens" && argc == 4) {
        if (!tool_Init())
            return 1;
        std::string game = tool_GamePath(argv[3]);
        int r = game.empty() ? 1 : cfg_ReadDefFile(game.c_str(), PrintTokens, key);
        if (r == 1)
            return tool_Fail(kTool, std::string("cannot read ") + argv[3]);
        return r == 0 ? 0 : tool_Fail(kTool, "out of memory");
    }
    return Usage();
}
