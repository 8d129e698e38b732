// nlisttool: what the credits screen reads from an "nlist.kda", and the file
// written back by the game's writer.
//   nlisttool info FILE.kda         the layout values and every line
//   nlisttool write IN.kda OUT.kda  reads IN and writes what was read to OUT
#include <string>
#include <vector>

#include "frontend/menuscreen.h"
#include "frontend/nlist.h"
#include "toolsupport.h"

static const char* kTool = "nlisttool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  nlisttool info FILE.kda         prints the layout values and every credit line\n"
        "  nlisttool write IN.kda OUT.kda  writes the lines read from IN to OUT\n");
    return 2;
}

static int32_t Keep(const NlistLine* line, void* user)
{
    ((std::vector<NlistLine>*)user)->push_back(*line);
    return 1;
}

static void PrintTrace(const char* line)
{
    printf("trace: %s\n", line);
}

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (!((verb == "info" && argc == 3) || (verb == "write" && argc == 4))) return Usage();
    if (!tool_Init()) return 1;
    const std::string in = tool_GamePath(argv[2]);
    menu_SetTraceSink(PrintTrace);
    NlistEnv env;
    std::vector<NlistLine> lines;
    if (in.empty() || !nlist_Read(in.c_str(), &env, Keep, &lines))
        return tool_Fail(kTool, std::string("cannot open ") + argv[2]);
    if (verb == "write") {
        const std::string out = tool_GamePath(argv[3]);
        if (out.empty() || nlist_WriteFile(out.c_str(), &env, lines.data(), (int32_t)lines.size()) != 0)
            return tool_Fail(kTool, std::string("cannot write ") + argv[3]);
        return 0;
    }
    printf("SCROLL_RATE %g\nCENTER_X %d\nTOP_Y %d\nBOTTOM_Y %d\nVERTICAL_SPACE %d\n", (double)env.scrollRate,
        (int)env.centerX, (int)env.topY, (int)env.bottomY, (int)env.verticalSpace);
    printf("%d lines\n", (int)lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const NlistLine& l = lines[i];
        const char* kind = nlist_IsEmptyLine(&l) ? "empty" : l.text[0] == '~' ? "picture" : "text";
        printf("%4d %-7s \"%s\" font \"%s\"\n", (int)i, kind, l.text, l.font);
    }
    return 0;
}
