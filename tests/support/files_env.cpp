/*
 * Prepares heaps, temporary folders and data-tool runs for file tests. Compiling strings chains
 * these steps: the source is written, the tool turns it into a binary, and that binary is loaded.
 */
#include "files_env.h"

#include <cstdlib>

#include "../../tools/toolsupport.h"
#include "core/text.h"
#include "testfs.h"

void filestest_Setup()
{
    tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20);  // the game's sizes
}

int filestest_RunTool(const std::string& commandLine)
{
    std::string cmd = std::string(KVQ_TOOLS_DIR) + "/" + commandLine;
    int r = std::system(cmd.c_str());
    // std::system gives a wait status, not an exit code; a run ended by a signal becomes -1.
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string filestest_Dir(const char* name)
{
    test_MakeTempDir(name);
    return std::string("tmp/") + name;
}

TextResource* filestest_CompileStrings(const std::string& dir, const char* name, const std::string& source)
{
    const std::string src = dir + "/" + name + ".txt", bin = dir + "/" + name + ".bin";
    if (!test_WriteFile(src, source) || filestest_RunTool("strtable compile " + src + " " + bin) != 0)
        return nullptr;
    return text_LoadResource(bin.c_str(), TEXT_OWNER_STARTUP);
}
