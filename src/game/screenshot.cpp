// Stand-in of the screenshots: see screenshot.h.
#include "game/screenshot.h"

#include "core/svclog.h"

int game_SaveScreenshot()
{
    svclog_Add("game_SaveScreenshot");
    return 0;
}
