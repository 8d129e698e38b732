// The game itself run on one mission, headless on the OpenGL device: the
// program starts from WinMain in a data folder, the stand-in menu starts the
// mission named by KVQ_MISSION, and after every frame of the "Game Loop"
// state a callback of the caller runs, until it says it is done; then the
// mission ends and the program quits. kvqshot takes its pictures and the
// frame benchmark times its frames this way.
//
// The settings the game reads and writes ("kvq.cfg", the pilots) live in a
// scratch folder of their own (starting from the defaults), so the player's
// are never touched, and the
// game's clock is the test clock moved on by one update (16 ms) a frame, so
// that the same command gives the same frame.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "game/display.h"
#include "game/qendar.h"
#include "game/startup.h"
#include "gfx/ghw.h"
#include "mission/cine.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "toolsupport.h"

// What the caller's callback says after a game frame.
enum
{
    SHOTRUN_MORE = 0, // draw another frame
    SHOTRUN_DONE = 1, // end the mission and quit
};

struct ShotRun
{
    const char* mission = nullptr; // the mission file, as KVQ_MISSION takes it
    int32_t displayMode = 6; // the display-mode code (6 = 1024 x 768)
    // After each frame of the running mission (frame counts from 1); the
    // back buffer still holds the frame.
    int (*frame)(void* user, int32_t frame) = nullptr;
    void* user = nullptr;
    // Main-loop frames outside the mission after which the run gives up
    // waiting for it to start (the loading screen draws no frames here).
    int32_t menuLimit = 600;
    // Non-zero: the game runs with "/D", reading the data folder's loose
    // files before its archives (and the loose "*.nsi" item definitions).
    int32_t looseFiles = 0;
    // Non-zero: the recording device instead of OpenGL (nothing drawn).
    int32_t recording = 0;
    // The settings file the run starts with ("kvq.cfg" lines); empty: the
    // settings' defaults.
    std::string settings;
    // Non-zero: the mission's opening cinematic plays, as a player gets it
    // (its cameras show the first frames).
    int32_t opening = 0;

    // Filled by the run.
    int32_t gameFrames = 0;
    int32_t done = 0; // the callback said SHOTRUN_DONE
};

inline ShotRun*& shotrun_Current()
{
    static ShotRun* run = nullptr;
    return run;
}

inline FrontendHook& shotrun_DisplayFrame()
{
    static FrontendHook hook = nullptr;
    return hook;
}

inline int32_t& shotrun_MenuFrames()
{
    static int32_t n = 0;
    return n;
}

// Every main-loop frame: the menu's own frame outside the mission; inside it
// (after each game frame) the caller's callback.
inline void shotrun_Frame()
{
    ShotRun* run = shotrun_Current();
    plat_AdvanceTestClock(16);
    if (StateStack.current == &GameLoopState) {
        if (run->done) return;
        run->gameFrames++;
        if (run->frame(run->user, run->gameFrames) == SHOTRUN_DONE) {
            run->done = 1;
            if (MissionEndCode == 0) MissionEndCode = 1; // as the escape command ends it
        }
        return;
    }
    if (shotrun_DisplayFrame()) shotrun_DisplayFrame()();
    // Back on the menu after the mission, or never in it: quit.
    if (run->done || run->gameFrames > 0 || ++shotrun_MenuFrames() > run->menuLimit) frontend_RequestQuit();
}

// At the start-up step of the video test: the settings name the adapter
// found, as after a video test, so that a run keeps the defaults' display
// and detail levels without the test.
inline void shotrun_SkipVideoTest(const char* step)
{
    if (strcmp(step, "init: video test") != 0 || AdapterCount <= 0) return;
    GameSettings.hw3dDeviceNo = 0;
    str_Copy(GameSettings.deviceName, sizeof GameSettings.deviceName, AdapterTable[0].name);
    str_Copy(GameSettings.deviceGuid, sizeof GameSettings.deviceGuid, AdapterTable[0].identifier);
}

inline void shotrun_Trace(const char* step)
{
    shotrun_SkipVideoTest(step);
    if (strcmp(step, "init: display mode") == 0) {
        GameSettings.displayMode = shotrun_Current()->displayMode;
    } else if (strcmp(step, "main: main loop") == 0) {
        // No intro movie: the run goes straight to its mission.
        GameSettings.no_anim = 1;
        shotrun_DisplayFrame() = frontend_ClearScreenHook;
        frontend_ClearScreenHook = shotrun_Frame;
        GameFrameDoneHook = shotrun_Frame;
    }
}

// The data folder beside the program's own folder (build/tools/.. is the
// build folder the game runs from).
inline std::string shotrun_DefaultDataDir()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return self.parent_path().parent_path().string();
}

// Runs the game in dataDir on run->mission until the callback is done or the
// mission never starts. The caller then looks at run->gameFrames and
// run->done. false with the reason in *why when the run could not be set up.
inline bool shotrun_Run(ShotRun* run, const std::string& dataDir, std::string* why)
{
    std::error_code ec;
    std::filesystem::current_path(dataDir, ec);
    if (ec) {
        *why = "cannot enter the data folder " + dataDir;
        return false;
    }
    if (!std::filesystem::exists("resource.pff") || !std::filesystem::exists("localres.pff")) {
        *why = dataDir + " is not the game's data folder (no resource.pff and localres.pff)";
        return false;
    }
    char home[] = "/tmp/kvqhome.XXXXXX";
    if (!mkdtemp(home)) {
        *why = "cannot make a scratch folder for the settings";
        return false;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("KVQ_DSOUND", "none", 0);
    setenv("KVQ_HOME", home, 1);
    // The settings' defaults, not the detail levels a first start would take
    // from this machine's device: the same command gives the same frame
    // everywhere.
    const std::string settings = std::string(home) + "/kvq.cfg";
    if (FILE* f = fopen(settings.c_str(), "wb")) {
        fputs(run->settings.empty() ? "version = 8\n" : run->settings.c_str(), f);
        fclose(f);
    }
    setenv(MISSION_SETTING, run->mission, 1);
    // The pictures are of the mission from the camera asked for, not of
    // its opening.
    CineOpeningsOff = run->opening ? 0 : 1;
    shotrun_Current() = run;
    shotrun_MenuFrames() = 0;
    plat_UseTestClock(1);
    plat_SetTestClock(10000);
    d3dtest_SetBackend(run->recording ? D3DBACKEND_RECORD : D3DBACKEND_GL);
    game_SetStartupTrace(shotrun_Trace);
    static char arg0[] = "kvq", arg1[] = "/w", arg2[] = "/D";
    char* argv[] = { arg0, arg1, arg2 };
    plat_Init(run->looseFiles ? 3 : 2, argv);
    WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    game_SetStartupTrace(nullptr);
    tool_RemoveDir(home);
    return true;
}

// The back buffer as 0xFFRRGGBB pixels, rows top first; false when it cannot
// be read or is not a 32-bit colour buffer.
inline bool shotrun_ReadBackBuffer(std::vector<uint32_t>* px, int32_t* width, int32_t* height)
{
    IDirect3DDevice8* d = ghw_GetDevice();
    IDirect3DSurface8* bb = nullptr;
    if (!d || d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK || !bb) return false;
    bool ok = false;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT lr;
    if (bb->GetDesc(&desc) == D3D_OK && (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8)
        && bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        px->resize((size_t)desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; y++) {
            const uint32_t* row = (const uint32_t*)((const uint8_t*)lr.pBits + (size_t)y * lr.Pitch);
            for (UINT x = 0; x < desc.Width; x++)
                (*px)[(size_t)y * desc.Width + x] = row[x] | 0xFF000000u;
        }
        bb->UnlockRect();
        *width = (int32_t)desc.Width;
        *height = (int32_t)desc.Height;
        ok = true;
    }
    bb->Release();
    return ok;
}
