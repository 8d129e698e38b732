// The HTML view the online service's pages are shown in. This platform has no
// such library: the default backend says so (InitEx2 fails, Render leaves the
// buffer alone, titles and meta values are empty). Tests install a scripted
// backend in its place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum
{
    IBROWSE_TITLE_SIZE = 256, // title buffers: 255 characters and the NUL
    IBROWSE_META_SIZE = 1024,
};

// Callback kinds: 1 title changed, 2 cursor wanted (value: its kind), 3 normal
// cursor wanted, 5 the page needs drawing.
typedef void (*IBrowseCallback)(int32_t value);

// 1 when a view of width x height pixels of bytesPerPixel bytes was made.
int32_t ibrowse_InitEx2(int32_t width, int32_t height, int32_t bytesPerPixel);
void ibrowse_EnableRender(int32_t on);
void ibrowse_SetCallback(int32_t kind, IBrowseCallback callback);
void ibrowse_Wake();
void ibrowse_Sleep();
void ibrowse_OpenURL(const char* url);
// Draws the page into width x height 32-bit pixels.
void ibrowse_Render(uint32_t* pixels);
// The page title into IBROWSE_TITLE_SIZE bytes, always NUL-terminated.
void ibrowse_GetTitle(char* title);
// A meta value into size bytes, always NUL-terminated ("" when there is none).
void ibrowse_GetMetaValue(const char* name, char* value, int32_t size);
void ibrowse_OnKeyDown(int32_t code);
void ibrowse_OnChar(int32_t character);
void ibrowse_OnKeyUp(int32_t code);
void ibrowse_OnMouse(int32_t x, int32_t y, int32_t buttons);

// ---- the scripted backend (tests) ----
struct IBrowseScript
{
    std::string title; // what GetTitle answers (cut to 255 characters)
    std::vector<std::pair<std::string, std::string>> meta; // name, value
    uint32_t fill = 0; // Render fills the buffer with it
    int32_t width = 0, height = 0; // from InitEx2
    IBrowseCallback callbacks[6] = {};
    // One line per call: "InitEx2 550 300 4", "EnableRender 1", "Wake",
    // "OpenURL file://x", "Render", "KeyDown 65", "Char 97", "KeyUp 65",
    // "Mouse 10 20 1", "Sleep", "SetCallback 2 on|off".
    std::vector<std::string> calls;
};
// Installs a script (null: back to the absent backend).
void ibrowse_TestInstall(IBrowseScript* script);
// What the view would do on its own: calls the callback of that kind.
void ibrowse_TestFire(int32_t kind, int32_t value);
