// The HTML view: absent on this platform; a scripted view for tests.
#include "platform/ibrowse/ibrowse.h"

#include <algorithm>
#include <cstring>

// Null means the absent backend. The pointer is borrowed, so the script must outlive its
// installation.
static IBrowseScript* Script;

void ibrowse_TestInstall(IBrowseScript* script)
{
    Script = script;
}

void ibrowse_TestFire(int32_t kind, int32_t value)
{
    // The bounds match the six callback slots; a kind outside them or without a callback does
    // nothing.
    if (Script && kind >= 0 && kind < 6 && Script->callbacks[kind]) Script->callbacks[kind](value);
}

static void Note(const std::string& line)
{
    // Drops the line when no script is installed, so callers need no check of their own.
    if (Script) Script->calls.push_back(line);
}

int32_t ibrowse_InitEx2(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (!Script) return 0;
    Note("InitEx2 " + std::to_string(width) + " " + std::to_string(height) + " "
        + std::to_string(bytesPerPixel));
    // Kept for ibrowse_Render, which is given no size.
    Script->width = width;
    Script->height = height;
    return 1;
}

void ibrowse_EnableRender(int32_t on)
{
    Note("EnableRender " + std::to_string(on));
}

void ibrowse_SetCallback(int32_t kind, IBrowseCallback callback)
{
    if (!Script) return;
    // Noted before the range check, so a kind outside 0 to 5 is recorded but not stored.
    Note("SetCallback " + std::to_string(kind) + (callback ? " on" : " off"));
    if (kind >= 0 && kind < 6) Script->callbacks[kind] = callback;
}

void ibrowse_Wake()
{
    Note("Wake");
}

void ibrowse_Sleep()
{
    Note("Sleep");
}

void ibrowse_OpenURL(const char* url)
{
    Note(std::string("OpenURL ") + (url ? url : ""));
}

void ibrowse_Render(uint32_t* pixels)
{
    if (!Script || !pixels) return;
    Note("Render");
    // The buffer must hold the size given to InitEx2; before that call both sides are 0 and
    // nothing is written.
    std::fill(pixels, pixels + (size_t)Script->width * (size_t)Script->height, Script->fill);
}

static void CopyCut(char* out, int32_t size, const std::string& text)
{
    if (!out || size <= 0) return;
    // One byte is kept for the NUL: 300 characters into size 256 copy 255 and end at out[255].
    const size_t n = std::min(text.size(), (size_t)size - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

void ibrowse_GetTitle(char* title)
{
    CopyCut(title, IBROWSE_TITLE_SIZE, Script ? Script->title : std::string());
}

void ibrowse_GetMetaValue(const char* name, char* value, int32_t size)
{
    // Empties the value first, so it is terminated even when no script or name matches.
    CopyCut(value, size, "");
    if (!Script || !name) return;
    // The search runs on after a match, so the last of several equal names wins.
    for (const auto& m : Script->meta)
        if (m.first == name) CopyCut(value, size, m.second);
}

void ibrowse_OnKeyDown(int32_t code)
{
    Note("KeyDown " + std::to_string(code));
}

void ibrowse_OnChar(int32_t character)
{
    Note("Char " + std::to_string(character));
}

void ibrowse_OnKeyUp(int32_t code)
{
    Note("KeyUp " + std::to_string(code));
}

void ibrowse_OnMouse(int32_t x, int32_t y, int32_t buttons)
{
    Note("Mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons));
}
