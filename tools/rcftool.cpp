// rcftool: input recordings ("kvqrc000.rcf") as text and back.
//   rcftool info <file.rcf>           what the game reads: the header's
//                                     settings and one line per command record
//   rcftool build <text> <out.rcf>    the recording that text describes
// `info` prints the text `build` reads, so a recording dumped with `info`
// builds back to the same bytes (data/recordings/ keeps them so).
// "dump" is an older name of "info".
#include <string>

#include "core/bytebuf.h"
#include "soldiers/command.h"
#include "soldiers/record.h"
#include "toolsupport.h"

static const char* kTool = "rcftool";

static void PrintRecord(int32_t index, const PlayerCommand* c, void* user)
{
    char line[REC_TEXT_LINE];
    rec_FormatRecordText(index, c, line, sizeof line);
    fputs(line, stdout);
}

static int Usage()
{
    fprintf(stderr, "usage: rcftool info <file.rcf>\n       rcftool build <text> <out.rcf>\n");
    return 2;
}

static int Info(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    RecordingHeader h;
    if (rec_ParseHeader(bytes.data(), bytes.size(), &h) != 0)
        return tool_Fail(kTool, std::string(path) + " is shorter than the 68-byte header");
    // Records are checked before anything is printed: a refused file prints
    // no half listing that `build` would take for a whole one.
    int32_t bad = -1;
    if (rec_ParseFile(bytes.data(), bytes.size(), &h, nullptr, nullptr, &bad) < 0)
        return tool_Fail(kTool,
            std::string(path) + ": record " + std::to_string(bad) + " names a command past the table");
    char head[2 * REC_TEXT_LINE];
    rec_FormatHeaderText(&h, head, sizeof head);
    fputs(head, stdout);
    // A comment: `build` reads the listing back without it.
    if (rec_CutBytes(bytes.size()))
        printf("; cut: the last %d bytes are the start of a record the recording game never finished\n",
            (int)rec_CutBytes(bytes.size()));
    int32_t n = rec_ParseFile(bytes.data(), bytes.size(), &h, PrintRecord, nullptr, &bad);
    printf("%d records\n", (int)n);
    return 0;
}

static int Build(const char* textPath, const char* outPath)
{
    std::string text;
    if (!tool_ReadFile(textPath, &text)) return tool_Fail(kTool, std::string("cannot read ") + textPath);
    ByteBuffer out;
    bytebuf_Init(&out);
    bytebuf_Setup(&out, 64 * 1024, "rcftool");
    char error[256];
    int32_t n = rec_ParseText(text.data(), text.size(), &out, error, sizeof error);
    int rc = 0;
    if (n < 0)
        rc = tool_Fail(kTool, std::string(textPath) + ": " + error);
    else if (!tool_WriteFile(outPath, bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out)))
        rc = tool_Fail(kTool, std::string("cannot write ") + outPath);
    bytebuf_Release(&out);
    return rc;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    cmd_BuildTable();
    if ((cmd == "info" || cmd == "dump") && argc == 3) return Info(argv[2]);
    if (cmd == "build" && argc == 4) return Build(argv[2], argv[3]);
    return Usage();
}
