// strtable: compiles a string-table source into the game's table format and
// dumps a compiled table back to its source (through the game's loader, so
// a dump also checks the table).
//
// Source: "[Section]" lines, then "key=text" lines; the text runs to the end
// of the line as written, with \\ \n \r \t and \xHH escapes; section names
// and keys take the same escapes; lines starting with ";" are comments.
// Dumps are written with CR LF line ends and compile back to the same table;
// a table that no source can give (an empty name) is refused.
#include <string>

#include "core/bytebuf.h"
#include "core/text.h"
#include "toolsupport.h"

static const char* kTool = "strtable";

static int Usage()
{
    fprintf(stderr,
            "usage:\n"
            "  strtable compile <source.txt> <table.bin>\n"
            "  strtable dump <table.bin> [<source.txt>]   (standard output when no file is named)\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string cmd = argv[1];
    ByteBuffer out;
    bytebuf_Init(&out);
    if (cmd == "compile" && argc == 4) {
        std::string src;
        if (!tool_ReadFile(argv[2], &src))
            return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
        char err[256];
        if (text_CompileSource(src.data(), src.size(), &out, err, sizeof err) != 0)
            return tool_Fail(kTool, std::string(argv[2]) + ": " + err);
        bool ok = tool_WriteFile(argv[3], bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
        bytebuf_Release(&out);
        return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + argv[3]);
    }
    if (cmd == "dump" && (argc == 3 || argc == 4)) {
        if (!tool_Init())
            return 1;
        std::string game = tool_GamePath(argv[2]);
        TextResource* t = game.empty() ? nullptr : text_LoadResource(game.c_str(), 0);
        if (!t)
            return tool_Fail(kTool, std::string(argv[2]) + " is missing or is not a valid string table");
        char err[256];
        int r = text_DumpSource(t, &out, err, sizeof err);
        mem_Free(t);
        if (r != 0)
            return tool_Fail(kTool, std::string(argv[2]) + (err[0] ? std::string(": ") + err + ", which no source can give"
                                                                   : std::string(" is not a valid string table")));
        const uint8_t* data = bytebuf_GetData(&out);
        size_t size = (size_t)bytebuf_GetSize(&out);
        bool ok = argc == 4 ? tool_WriteFile(argv[3], data, size) : fwrite(data, 1, size, stdout) == size;
        bytebuf_Release(&out);
        return ok ? 0 : tool_Fail(kTool, "cannot write the dump");
    }
    return Usage();
}
