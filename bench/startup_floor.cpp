// The start-up timing's floor program: a window with an OpenGL context,
// cleared and presented once (see plat_RunStartupFloor). Arguments: the
// window's width and height (default 640 x 480).
#include <cstdlib>

#include "platform/platform.h"

int main(int argc, char** argv)
{
    int width = argc > 1 ? atoi(argv[1]) : 640;
    int height = argc > 2 ? atoi(argv[2]) : 480;
    if (width < 1 || width > 8192 || height < 1 || height > 8192) return 2;
    plat_Init(argc, argv);
    return plat_RunStartupFloor(width, height) == 0 ? 0 : 1;
}
