// Whether the display can make a window full screen. Its own file: Xlib's
// header defines names (None, Bool, Window, Status) the Windows stand-ins
// would meet.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include "platform/win32/internal.h"

// X window managers make a window full screen; with none running (a
// virtual display on its own) SDL's request is lost: the window keeps its
// size while SDL reports the display's, and a picture of the display's size
// is drawn into the smaller window, cropped, with the pointer off by the
// difference. The window manager's presence is read from the root window's
// _NET_SUPPORTING_WM_CHECK. Xlib is the one SDL loaded: its calls are looked
// up, not linked.
int w32_FullScreenOffered(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 1;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return 1;
    using InternAtomFn = Atom (*)(Display*, const char*, Bool);
    using GetPropertyFn = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
        unsigned long*, unsigned char**);
    using FreeFn = int (*)(void*);
    using RootFn = Window (*)(Display*);
    auto internAtom = (InternAtomFn)dlsym(xlib, "XInternAtom");
    auto getProperty = (GetPropertyFn)dlsym(xlib, "XGetWindowProperty");
    auto xfree = (FreeFn)dlsym(xlib, "XFree");
    auto root = (RootFn)dlsym(xlib, "XDefaultRootWindow");
    int offered = 1;
    if (internAtom && getProperty && xfree && root) {
        Display* display = info.info.x11.display;
        const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        offered = 0;
        if (check != None
            && getProperty(display, root(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                   &items, &after, &data)
                == Success
            && items > 0)
            offered = 1;
        if (data) xfree(data);
    }
    dlclose(xlib);
    return offered;
}
