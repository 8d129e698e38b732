// Window classes and windows over SDL windows. Every window gets an OpenGL
// capable SDL window, because the Direct3D device creates its context on it.
// Records of destroyed windows are kept (marked dead) until the platform is
// reset, so a stale handle in a queued message or a global never reaches freed
// memory or a newer window at the same address.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/internal.h"

struct WindowClass
{
    WNDCLASSA wc;
    char name[64];
};

static std::vector<WindowClass> s_classes;
// Never destroyed: a late message or timer may still look a handle up while
// the process exits.
static std::vector<PlatWindow*>& s_windows = *new std::vector<PlatWindow*>;
static PlatWindow s_desktop = [] {
    PlatWindow d {};
    d.alive = 1;
    d.desktop = 1;
    return d;
}();

static int s_iconMarker, s_cursorMarker, s_brushMarker;

enum
{
    DEFAULT_DESKTOP_W = 1024,
    DEFAULT_DESKTOP_H = 768,
    CAPTION_HEIGHT = 19
};

PlatWindow* w32_WindowLocked(HWND hwnd)
{
    if (!hwnd) return nullptr;
    for (PlatWindow* w : s_windows)
        if (w == hwnd) return w->alive ? w : nullptr;
    return nullptr;
}

PlatWindow* w32_WindowBySdlIdLocked(uint32_t sdlId)
{
    for (PlatWindow* w : s_windows)
        if (w->alive && w->sdlId == sdlId) return w;
    return nullptr;
}

PlatWindow* w32_FirstWindowLocked()
{
    for (PlatWindow* w : s_windows)
        if (w->alive) return w;
    return nullptr;
}

// Classic metrics: a sizing frame is 4 pixels, a fixed frame 3, a thin border
// 1, and the caption bar 19 pixels high.
void w32_FrameInsets(DWORD style, RECT* insets)
{
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if (style & WS_DLGFRAME)
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? CAPTION_HEIGHT : 0;
    insets->left = frame;
    insets->top = frame + caption;
    insets->right = frame;
    insets->bottom = frame;
}

void w32_DesktopSize(int* width, int* height)
{
    *width = DEFAULT_DESKTOP_W;
    *height = DEFAULT_DESKTOP_H;
    SDL_Rect r;
    if (w32_EnsureVideo() == 0 && SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
        *width = r.w;
        *height = r.h;
    }
}

void w32_ResetWindows()
{
    std::vector<PlatWindow*> windows;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        windows.swap(s_windows);
        s_classes.clear();
    }
    for (PlatWindow* w : windows) {
        if (w->sdl) SDL_DestroyWindow(w->sdl);
        delete w;
    }
}

// Windows places and sizes the outer frame; the SDL window is the client area.
static void SetOuterRect(PlatWindow* w, int x, int y, int width, int height)
{
    RECT in;
    w32_FrameInsets(w->style, &in);
    w->clientX = x + in.left;
    w->clientY = y + in.top;
    w->clientW = std::max(1, width - (int)(in.left + in.right));
    w->clientH = std::max(1, height - (int)(in.top + in.bottom));
}

// ---- classes -------------------------------------------------------------------

static WindowClass* FindClassLocked(const char* name)
{
    if (!name) return nullptr;
    for (WindowClass& c : s_classes)
        if (strcasecmp(c.name, name) == 0) return &c;
    return nullptr;
}

WORD RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpszClassName[0] || !wc->lpfnWndProc) return 0;
    if (strlen(wc->lpszClassName) >= sizeof(WindowClass::name)) return 0;
    std::lock_guard<std::mutex> guard(w32_Lock());
    if (FindClassLocked(wc->lpszClassName)) return 0;
    WindowClass c {};
    c.wc = *wc;
    w32_CopyText(c.name, sizeof c.name, wc->lpszClassName);
    c.wc.lpszClassName = nullptr; // the caller's text may not outlive the class
    c.wc.lpszMenuName = nullptr;
    s_classes.push_back(c);
    return (WORD)(0xC000 + s_classes.size() - 1);
}

BOOL UnregisterClassA(const char* className, HINSTANCE instance)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    WindowClass* c = FindClassLocked(className);
    if (!c) return FALSE;
    s_classes.erase(s_classes.begin() + (c - s_classes.data()));
    return TRUE;
}

HICON LoadIconA(HINSTANCE instance, const char* name)
{
    return &s_iconMarker;
}
HCURSOR LoadCursorA(HINSTANCE instance, const char* name)
{
    return &s_cursorMarker;
}
HGDIOBJ GetStockObject(int which)
{
    return &s_brushMarker;
}

// ---- windows -------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        WindowClass* c = FindClassLocked(className);
        if (!c) return nullptr;
        proc = c->wc.lpfnWndProc;
    }
    plat_StartupMark("window: video");
    if (w32_EnsureVideo() != 0) return nullptr;
    plat_StartupMark("window: create");

    PlatWindow* w = new PlatWindow {};
    w->alive = 1;
    w->proc = proc;
    w->thread = std::this_thread::get_id();
    w->style = style;
    SetOuterRect(w, x, y, width, height);
    w32_CopyText(w->title, sizeof w->title, title);

    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    w->sdl = SDL_CreateWindow(w->title, w->clientX, w->clientY, w->clientW, w->clientH, flags);
    if (!w->sdl) {
        fprintf(stderr, "CreateWindowExA: %s\n", SDL_GetError());
        delete w;
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    plat_StartupMark("window: keep libraries");
    // An OpenGL window has loaded the driver.
    plat_KeepLoadedLibraries();
    plat_StartupMark("window: created");
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        s_windows.push_back(w);
    }
    if (SendMessageA(w, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
    return w;
}

BOOL DestroyWindow(HWND hwnd)
{
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        PlatWindow* w = w32_WindowLocked(hwnd);
        if (!w || w->destroying) return FALSE;
        w->destroying = 1;
    }
    // The window is still whole while its procedure handles WM_DESTROY.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    SDL_Window* sdl;
    {
        std::lock_guard<std::mutex> guard(w32_Lock());
        w32_ForgetWindowLocked(hwnd);
        hwnd->alive = 0;
        sdl = hwnd->sdl;
        hwnd->sdl = nullptr;
    }
    if (sdl) SDL_DestroyWindow(sdl);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == &s_desktop) return TRUE;
    std::lock_guard<std::mutex> guard(w32_Lock());
    return w32_WindowLocked(hwnd) != nullptr;
}

BOOL IsIconic(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    return w && w->minimized;
}

BOOL ShowWindow(HWND hwnd, int show)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (show) {
    case SW_HIDE:
        SDL_HideWindow(w->sdl);
        w->visible = 0;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        if (!w->visible) SDL_ShowWindow(w->sdl);
        SDL_MinimizeWindow(w->sdl);
        w->visible = 1;
        w->minimized = 1;
        break;
    case SW_RESTORE:
        SDL_ShowWindow(w->sdl);
        SDL_RestoreWindow(w->sdl);
        w->visible = 1;
        w->minimized = 0;
        break;
    default:
        SDL_ShowWindow(w->sdl);
        w->visible = 1;
        break;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd)
{
    return IsWindow(hwnd);
}

BOOL SetForegroundWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    SDL_RaiseWindow(w->sdl);
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    w32_CopyText(w->title, sizeof w->title, text);
    SDL_SetWindowTitle(w->sdl, w->title);
    return TRUE;
}

int GetWindowTextA(HWND hwnd, char* out, int cap)
{
    if (!out || cap <= 0) return 0;
    out[0] = 0;
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return 0;
    w32_CopyText(out, (size_t)cap, w->title);
    return (int)strlen(out);
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    if (!rect) return FALSE;
    RECT in;
    w32_FrameInsets(style, &in);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    if (menu) rect->top -= CAPTION_HEIGHT;
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!rect) return FALSE;
    if (hwnd == &s_desktop) return GetClientRect(hwnd, rect);
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    RECT in;
    w32_FrameInsets(w->style, &in);
    rect->left = w->clientX - in.left;
    rect->top = w->clientY - in.top;
    rect->right = w->clientX + w->clientW + in.right;
    rect->bottom = w->clientY + w->clientH + in.bottom;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!rect) return FALSE;
    if (hwnd == &s_desktop) {
        int width, height;
        w32_DesktopSize(&width, &height);
        *rect = RECT { 0, 0, width, height };
        return TRUE;
    }
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    *rect = RECT { 0, 0, w->clientW, w->clientH };
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt)
{
    if (!pt) return FALSE;
    if (hwnd == &s_desktop) return TRUE;
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    pt->x += w->clientX;
    pt->y += w->clientY;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w) return FALSE;
    SetOuterRect(w, x, y, width, height);
    SDL_SetWindowPosition(w->sdl, w->clientX, w->clientY);
    // A window the user cannot resize carries its size as both its least and
    // its greatest in the hints X window managers go by, and some of them
    // then refuse the program's own resize: the window stays at its first
    // size while the device draws at the new one, cropped. Resizable for the
    // moment of the change, the window takes it, and the hints the new size.
    const bool fixed = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_RESIZABLE) == 0;
    if (fixed) SDL_SetWindowResizable(w->sdl, SDL_TRUE);
    SDL_SetWindowSize(w->sdl, w->clientW, w->clientH);
    if (fixed) SDL_SetWindowResizable(w->sdl, SDL_FALSE);
    return TRUE;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w || index != GWL_STYLE) return 0;
    return (LONG)w->style;
}

// Only the style is kept. The client area stays where it is; the caption bits
// decide whether SDL draws a border.
LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    std::lock_guard<std::mutex> guard(w32_Lock());
    PlatWindow* w = w32_WindowLocked(hwnd);
    if (!w || index != GWL_STYLE) return 0;
    LONG previous = (LONG)w->style;
    w->style = (DWORD)value;
    SDL_SetWindowBordered(w->sdl, ((DWORD)value & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    return previous;
}

HWND GetDesktopWindow()
{
    return &s_desktop;
}

int GetSystemMetrics(int index)
{
    int width, height;
    w32_DesktopSize(&width, &height);
    if (index == SM_CXSCREEN) return width;
    if (index == SM_CYSCREEN) return height;
    return 0;
}
