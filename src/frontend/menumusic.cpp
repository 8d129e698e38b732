/*
 * Runs a frame of menus, with input and drawing apart, and the music and sounds that go with them.
 * frontend_Pump takes messages, updates the menus and then weighs up the reasons to quit.
 * frontend_Render draws a whole frame of its own, while frontend_RenderOverlay draws inside a
 * scene the game has begun; both give up for the frame when the device check returns nonzero.
 */
#include "frontend/menumusic.h"
#include "frontend/browser.h"

#include <cstring>

#include "audio/music.h"
#include "audio/sndtrig.h"
#include "core/gameloop.h"
#include "core/input.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/menuscreen.h"
#include "gfx/ghw.h"

int32_t FrontendQuitRequested;
FrontendHook frontend_FrameDrawnHook;

// ---- music ----------------------------------------------------------------------

static int32_t s_menuMusic;

void menumusic_Start()
{
    if (s_menuMusic) return;
    if (!music_Start("MENUMUS.SBF", "MENUMUS.BIN", "kvqmusic")) return;
    music_SetVolume(GameSettings.music_volume);
    // Set only after music_Start succeeds, so a failed start is tried again at the next call.
    s_menuMusic = 1;
}

void menumusic_Stop()
{
    music_Close();
    s_menuMusic = 0;
}

int32_t menumusic_Playing()
{
    return s_menuMusic;
}

// ---- sounds ---------------------------------------------------------------------

int32_t menusound_Play(const char* name, void* triggerSet)
{
    if (!triggerSet || !name) return 0;
    SoundPlayParams req { 0x10000, 0, GameSettings.SFXLevel, 0, 0 };
    return sndtrig_PlayByName(name, &req, (SoundTriggerSet*)triggerSet);
}

void menusound_Hook(const char* name, void* triggerSet)
{
    menusound_Play(name, triggerSet);
}

// ---- frame pump and render --------------------------------------------------------

// Without a menu file nothing on the screen can be chosen: Escape is the way
// out besides the window's close.
static int EscapeInEvents()
{
    int pressed = 0;
    // The queue is emptied to the end even after Escape is found, so no old key is left for a
    // later frame.
    for (uint32_t ev = input_PopKeyEvent(); ev != 0; ev = input_PopKeyEvent())
        if ((ev & 0xFF) == VK_ESCAPE) pressed = 1;
    return pressed;
}

int32_t frontend_Pump()
{
    int quit = sys_PumpMessages() != 0;
    if (menu_IsUp()) {
        menu_Update();
        browser_Frame();
    } else if (EscapeInEvents())
        quit = 1;
    // Tested after the update, so a quit requested by a menu callback takes effect in the same
    // frame.
    if (quit || FrontendQuitRequested || SysSettings.windowDestroyed || sys_QuitRequested()) {
        game_PushState(nullptr);
        return 1;
    }
    return 0;
}

// 0x3F7FBE77: 0.999, a hair in front of the far plane.
static float MenuClearDepth()
{
    const uint32_t bits = 0x3F7FBE77u;
    float depth;
    memcpy(&depth, &bits, sizeof depth);
    return depth;
}

void frontend_Render()
{
    IDirect3DDevice8* device = ghw_GetDevice();
    if (!device) return;
    if (ghw_CheckDevice() != 0) return; // lost, or reset just now
    if (ghw_BeginScene() != 0) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, MenuClearDepth(), 0);
    if (menu_IsUp()) menu_Render();
    if (frontend_FrameDrawnHook) frontend_FrameDrawnHook();
    ghw_EndScene();
    ghw_Present();
}

void frontend_RenderOverlay()
{
    IDirect3DDevice8* device = ghw_GetDevice();
    if (!device || !menu_IsUp()) return;
    if (ghw_CheckDevice() != 0) return;
    // Only depth is cleared: the game's picture stays, and its depths no longer hide the menus.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, MenuClearDepth(), 0);
    // Inside the game's scene; the game presents.
    menu_Render();
}
