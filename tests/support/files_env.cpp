#include "files_env.h"

#include <cstdlib>

#include "core/file.h"
#include "core/mem.h"
#include "core/sys.h"
#include "testfs.h"

void filestest_Setup()
{
    if (!mem_MainHeap()->arena) {
        SysSettings.mainHeapSize = 96u << 20;
        SysSettings.tempHeapSize = 2u << 20;
        SysSettings.sysHeapSize = 1u << 20;
        mem_CreateMain();
        mem_CreateTemp();
        mem_CreateSys();
    }
    file_Reset();
}

int filestest_RunTool(const std::string& commandLine)
{
    std::string cmd = std::string(KVQ_TOOLS_DIR) + "/" + commandLine;
    int r = std::system(cmd.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string filestest_Dir(const char* name)
{
    test_MakeTempDir(name);
    return std::string("tmp/") + name;
}
