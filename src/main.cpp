// The process entry: hands the command line to the platform layer and runs the
// game's own entry, WinMain, exactly as the Windows loader would.
#include "game/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // Start-up fills a hundred megabytes or so (heaps, the driver, surfaces):
    // on large pages, before any thread starts.
    plat_UseLargePageHeap((size_t)64 << 20);
    if (plat_Init(argc, argv) != 0)
        return 1;
    int status = WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    plat_Shutdown();
    return status;
}
