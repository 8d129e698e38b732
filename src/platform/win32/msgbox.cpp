// MessageBoxA: a modal SDL box with a display; without one, the box is written
// to stderr, recorded for tests and answered from the scripted replies.
#include <cstring>
#include <deque>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/internal.h"

enum
{
    MAX_RECORDED_BOXES = 256
};

static std::mutex s_boxLock;
static std::vector<PlatTestMessageBox> s_boxes;
static std::deque<int> s_replies;

struct ButtonSet
{
    int count;
    int ids[3];
    const char* names[3];
    int escape; // index of the button Escape chooses
};

static ButtonSet ButtonsFor(UINT type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return { 2, { IDOK, IDCANCEL }, { "OK", "Cancel" }, 1 };
    case MB_ABORTRETRYIGNORE:
        return { 3, { IDABORT, IDRETRY, IDIGNORE }, { "Abort", "Retry", "Ignore" }, 0 };
    case MB_YESNOCANCEL:
        return { 3, { IDYES, IDNO, IDCANCEL }, { "Yes", "No", "Cancel" }, 2 };
    case MB_YESNO:
        return { 2, { IDYES, IDNO }, { "Yes", "No" }, 1 };
    case MB_RETRYCANCEL:
        return { 2, { IDRETRY, IDCANCEL }, { "Retry", "Cancel" }, 1 };
    default:
        return { 1, { IDOK }, { "OK" }, 0 };
    }
}

static int ShowSdlBox(HWND owner, const char* text, const char* caption, UINT type, const ButtonSet& set)
{
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < set.count; i++) {
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = set.names[i];
        if (i == 0) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == set.escape) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    uint32_t flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        flags |= SDL_MESSAGEBOX_ERROR;
        break;
    case MB_ICONWARNING:
        flags |= SDL_MESSAGEBOX_WARNING;
        break;
    default:
        flags |= SDL_MESSAGEBOX_INFORMATION;
        break;
    }
    SDL_MessageBoxData data {};
    data.flags = flags;
    // SDL ties a box to its parent window only on the thread that owns video.
    data.window = w32_IsEventThread() ? (SDL_Window*)plat_NativeWindow(owner) : nullptr;
    data.title = caption;
    data.message = text;
    data.numbuttons = set.count;
    data.buttons = buttons;
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0 || hit < 0) {
        fprintf(stderr, "[%s] %s\n(message box failed: %s)\n", caption, text, SDL_GetError());
        return set.ids[0];
    }
    return hit;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!text) text = "";
    if (!caption) caption = "Error";
    ButtonSet set = ButtonsFor(type);
    if (plat_HasDisplay()) return ShowSdlBox(owner, text, caption, type, set);

    fprintf(stderr, "[%s] %s\n", caption, text);
    std::lock_guard<std::mutex> guard(s_boxLock);
    if (s_boxes.size() < MAX_RECORDED_BOXES) {
        PlatTestMessageBox box {};
        box.owner = owner;
        box.style = type;
        w32_CopyText(box.caption, sizeof box.caption, caption);
        w32_CopyText(box.text, sizeof box.text, text);
        s_boxes.push_back(box);
    }
    if (s_replies.empty()) return set.ids[0];
    int reply = s_replies.front();
    s_replies.pop_front();
    return reply;
}

const PlatTestMessageBox* plat_TestMessageBoxes()
{
    std::lock_guard<std::mutex> guard(s_boxLock);
    return s_boxes.data();
}

int plat_TestMessageBoxCount()
{
    std::lock_guard<std::mutex> guard(s_boxLock);
    return (int)s_boxes.size();
}

void plat_TestClearMessageBoxes()
{
    std::lock_guard<std::mutex> guard(s_boxLock);
    s_boxes.clear();
}

void plat_TestQueueMessageBoxReply(int reply)
{
    std::lock_guard<std::mutex> guard(s_boxLock);
    s_replies.push_back(reply);
}

void w32_ResetMessageBoxes()
{
    std::lock_guard<std::mutex> guard(s_boxLock);
    s_boxes.clear();
    s_replies.clear();
}
