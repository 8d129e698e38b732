#include "game/display.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/errlog.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/sysutil.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "hud/hud.h"

AdapterEntry AdapterTable[ADAPTER_MAX];
int32_t AdapterCount;

static float s_clearDepth = 1.0f;

// ---- adapter table --------------------------------------------------------------------

static void NoDeviceBox(const char* key)
{
    MessageBoxA(nullptr, text_GameString("Vidtest", key), text_GameString("Vidtest", "INIT3DHWDEVICELIST"),
        MB_ICONHAND);
}

int sys_InitDeviceList()
{
    memset(AdapterTable, 0, sizeof AdapterTable);
    AdapterCount = 0;
    int rc = ghw_OpenD3D();
    // The options screens and the video test build the table again while
    // Direct3D is open: that is not a failure.
    if (rc != 0 && rc != RIRA_E_ALREADYINIT) {
        NoDeviceBox(rc == RIRA_E_NODX81 ? "GHWINIT_ERR_D3DVERSION" : "GHWINIT_ERR");
        return 0;
    }
    int32_t count = ghw_GetAdapterCount();
    if (count > ADAPTER_MAX) count = ADAPTER_MAX;
    if (count <= 0) {
        NoDeviceBox("NO_3DCARDS");
        return 0;
    }
    for (int32_t i = 0; i < count; i++) {
        AdapterEntry* e = &AdapterTable[i];
        const char* name = ghw_GetAdapterName(i);
        str_Copy(e->name, sizeof e->name, name ? name : "");
        GhwCaps caps;
        ghw_GetAAModes(i, &caps);
        static_assert(sizeof caps.word == sizeof e->caps, "the caps record is 33 words");
        memcpy(e->caps, caps.word, sizeof e->caps);
        GUID guid;
        memset(&guid, 0, sizeof guid);
        ghw_GetAdapterInfo(i, &guid);
        str_Copy(e->identifier, sizeof e->identifier, sys_FormatGuid(&guid));
    }
    AdapterCount = count;
    return 1;
}

int sys_DisplayDeviceChanged()
{
    int32_t index = GameSettings.hw3dDeviceNo >= 0 ? GameSettings.hw3dDeviceNo : 0;
    if (index >= AdapterCount) return 1;
    return sys_DisplayDeviceDiffers(GameSettings.deviceName, GameSettings.deviceGuid, AdapterTable[index].name,
        AdapterTable[index].identifier);
}

// ---- display mode ---------------------------------------------------------------------

void sys_DisplayModeSize(int32_t code, int32_t* width, int32_t* height)
{
    static const int32_t Sizes[][2] = { { 512, 384 }, { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 1024 },
        { 1600, 1200 }, { 1920, 1440 }, { 2048, 1536 } };
    int32_t w = code, h = code;
    if (code >= 3 && code <= 10) {
        w = Sizes[code - 3][0];
        h = Sizes[code - 3][1];
    }
    if (width) *width = w;
    if (height) *height = h;
}

float sys_ClearDepth()
{
    return s_clearDepth;
}

static int32_t IgnoreMessages(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return 0;
}

int sys_SetDisplayMode(int32_t code)
{
    // "/w" or the player's choice on the video options.
    int32_t windowed = SysSwitches.windowed || GameSettings.windowed ? 1 : 0;
    // A change of mode from the options keeps whoever draws the menus' frame
    // (also across a switch that failed and left no hook).
    static FrontendHook drawer;
    if (frontend_ClearScreenHook) drawer = frontend_ClearScreenHook;
    frontend_ClearScreenHook = nullptr;
    ghw_Shutdown();
    sys_SetMessageHook(nullptr);

    int32_t width, height;
    sys_DisplayModeSize(code, &width, &height);
    // The colour depth the options remember (16 or 32) once they chose one;
    // until then the configured depth code (1 to 3, 32-bit colour by
    // default). A depth of 0 would find no display format in full screen.
    int32_t depth = SysSwitches.colour16 ? 16 : GameSettings.colourDepth ? GameSettings.colourDepth : GameSettings.bit_depth;

    HWND window = SysSettings.mainWindow;
    if (!windowed && window)
        SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~(LONG)WS_CAPTION);

    int adapter = GameSettings.hw3dDeviceNo >= 0 ? GameSettings.hw3dDeviceNo : SysSwitches.secondAdapter ? 1 : 0;
    // "/2" or a stored adapter number on a machine with fewer adapters would
    // leave the game on a blank window with no word why: the first adapter
    // serves instead, and the log says so.
    if (AdapterCount > 0 && adapter >= AdapterCount) {
        sys_WarnF("Display: there is no 3-D adapter number %d (this machine has %d); using the first one",
            adapter + 1, (int)AdapterCount);
        adapter = 0;
    }
    if (ghw_Init(SysSettings.instance, window, adapter, width, height, 1, windowed, depth, GameSettings.multisample)
        != 0) {
        // A display that offers no full-screen mode (a virtual one) still
        // gets the game, in a window, rather than a screen that stays blank.
        if (windowed) return 0;
        sys_WarnF("Display: full screen %dx%d could not be set up; running in a window instead", (int)width,
            (int)height);
        ghw_Shutdown();
        windowed = 1;
        if (window) SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | (LONG)WS_CAPTION);
        if (ghw_Init(SysSettings.instance, window, adapter, width, height, 1, windowed, depth, GameSettings.multisample)
            != 0)
            return 0;
    }

    if (windowed) {
        RECT desktop = { 0, 0, 0, 0 }, frame = { 0, 0, 0, 0 };
        GetWindowRect(GetDesktopWindow(), &desktop);
        GetWindowRect(window, &frame);
        int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
        int32_t left = ((desktop.right - desktop.left) - w) / 2;
        int32_t top = ((desktop.bottom - desktop.top) - h) / 2;
        MoveWindow(window, left < 0 ? 0 : left, top < 0 ? 0 : top, w, h, TRUE);
    }

    // 0x3F7FFE00: a hair in front of the far plane.
    const uint32_t depthBits = 0x3F7FFE00u;
    memcpy(&s_clearDepth, &depthBits, sizeof s_clearDepth);
    IDirect3DDevice8* device = ghw_GetDevice();
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 128);
    sys_SetMessageHook(IgnoreMessages);
    ghw_SetGamma(GameSettings.gamma);

    SysSettings.windowed = windowed;
    SysSettings.displayWidth = width;
    SysSettings.displayHeight = height;
    GameSettings.displayMode = code;
    const int32_t layout[OVERLAY_LAYOUT_VALUES] = { 0, height, height, 0, 768, 768, 0, 768 };
    memcpy(OverlayLayout, layout, sizeof OverlayLayout);
    // The 2-D screen record all 2-D drawing shares, clip over the whole mode.
    Screen.width = width;
    Screen.height = height;
    draw2d_ResetClip(&Screen);
    frontend_ClearScreenHook = drawer ? drawer : frontend_Render;
    return 1;
}
