/*
 * Drives a run through two missions: it quits the first, clicks through the menus to load slot 0,
 * and reports true on the frames of the second. The caller's LoadWalk carries all progress between
 * frames.
 */
#include "support/loadwalk.h"

#include <string>

#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"
#include "world/savefile.h"

int32_t loadwalk_SaveBase(const char* path)
{
    const std::string bytes = test_ReadFile(path);
    SaveView v;
    if (savefile_Parse((const uint8_t*)bytes.data(), bytes.size(), &v, nullptr, 0) != 0) return -1;
    int32_t count, size;
    const uint8_t* g = savefile_Bytes(&v, SAVESEC_GENERATORS, &count, &size);
    if (!g || count < 7 || size != 4) return -1;
    // The seventh generator, at byte 6 * 4 = 24, stored low byte first.
    return (int32_t)(g[24] | g[25] << 8 | g[26] << 16 | (uint32_t)g[27] << 24);
}

bool loadwalk_Frame(LoadWalk* w, int32_t lastFrame)
{
    if (StateStack.current != &GameLoopState) {
        w->inMission = 0;
        if (w->missions >= 2) {
            if (StateStack.current == &MainMenuState && ++w->menuFrames >= 3) frontend_RequestQuit();
            return false;
        }
        // Nothing is clicked until a first mission has run.
        if (w->missions == 0 || !menuclick_WalkFrame(&w->frames, &w->fallback, &w->rest, lastFrame)) return false;
        struct Click
        {
            const char* screen;
            const char* button;
        } const walk[] = { { "Startup", "bMM_SinglePlayer" }, { "SinglePlayer", "bSP_LoadGame" },
            { "LoadGame_SP", "bLG_Slot0" }, { "LoadGame_SP", "bBASP_Accept" } };
        // The step advances only once its click is reported done, so the four clicks keep their
        // order.
        if (w->step < 4 && menuclick_ClickOn(&w->wait, walk[w->step].screen, walk[w->step].button))
            w->step++, w->rest = 10;
        return false;
    }
    // Counts a mission once, on its first frame.
    if (!w->inMission) {
        w->inMission = 1;
        w->missions++;
        w->quitFrom = 0;
    }
    if (w->missions >= 2) return true;
    // Once its start has settled; tried again while the prompt does not
    // take it.
    const int32_t f = ++w->quitFrom;
    // The start frame passed on moves every 120 frames: f = 60 to 179 gives 60, f = 180 gives 180
    // and a new attempt.
    if (f >= 60) gamerun_QuitMission(f, f - (f - 60) % 120);
    return false;
}
