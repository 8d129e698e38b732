// MessageBoxA: a modal SDL box with a display; without one, the box is written
// to stderr, recorded for tests and answered from the scripted replies.
//
// SDL's box cannot be closed from outside, and a quit request (SIGTERM, the
// window closed) must end it as it ends Windows' own box loop: so the box is
// shown by the helper program "kvqbox" beside the game, which the caller's
// loop waits for while it watches for a quit. Without the helper (tests run
// from their own folders) the box is shown in this process.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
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
    int ids[PLAT_CHOICE_MAX];
    const char* names[PLAT_CHOICE_MAX];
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
    SDL_MessageBoxButtonData buttons[PLAT_CHOICE_MAX] = {};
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
    // No parent: on X11 SDL places a box with a parent at the parent's
    // offset counted twice (a 641 x 481 window in the middle of a 1024 x 768
    // screen got its box in the lower right corner); without one the box
    // sits in the middle of the screen, as the helper's boxes do.
    (void)owner;
    data.window = nullptr;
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

enum
{
    BOX_POLL_MS = 10,
};

// The helper's type argument of a choice box: "choice:" and the index of the
// button Escape chooses; the buttons' names follow it.
static const char kChoice[] = "choice:";

// "kvqbox" in the game's own folder, or "" when it is not there.
static std::string HelperPath()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    char* slash = strrchr(self, '/');
    if (!slash) return "";
    slash[1] = 0;
    std::string path = std::string(self) + PLAT_BOX_HELPER;
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

// A quit request waiting in SDL's queue (SIGTERM and SIGINT arrive as one).
// It stays queued: the game's next pump turns it into WM_CLOSE as usual.
static int QuitWaitingInSdl()
{
    if (!w32_VideoReady()) return 0;
    if (w32_IsEventThread()) SDL_PumpEvents();
    SDL_Event ev;
    return SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0 ? 1 : 0;
}

// Shows the box through the helper and waits for its answer. 0 and the
// button in *hit, 1 when a quit request closed the box (*hit is then the
// button Escape would choose), -1 when the helper could not run.
static int RunHelperBox(const char* text, const char* caption, const std::string& typeText, const ButtonSet& set,
    int* hit)
{
    std::string helper = HelperPath();
    if (helper.empty()) return -1;
    std::vector<std::string> args = { helper, caption, text, typeText };
    // A choice box names its buttons after the type.
    if (typeText.rfind(kChoice, 0) == 0)
        for (int i = 0; i < set.count; i++) args.push_back(set.names[i]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: SDL may fork the box once more, and both must go.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, helper.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return -1;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            int id = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            for (int i = 0; i < set.count; i++)
                if (set.ids[i] == id) {
                    *hit = id;
                    return 0;
                }
            return -1; // the helper could not show it: try here
        }
        if (done < 0) return -1;
        if (QuitWaitingInSdl()) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            *hit = set.ids[set.escape];
            return 1;
        }
        SDL_Delay(BOX_POLL_MS);
    }
}

int plat_RunBoxHelper(int argc, char** argv)
{
    // The box must not outlive the game, however the game ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 4) return 0;
    if (strncmp(argv[3], kChoice, sizeof kChoice - 1) == 0) {
        ButtonSet set {};
        for (int i = 4; i < argc && set.count < PLAT_CHOICE_MAX; i++) {
            set.ids[set.count] = set.count + 1;
            set.names[set.count++] = argv[i];
        }
        if (set.count == 0) return 0;
        const long escape = strtol(argv[3] + sizeof kChoice - 1, nullptr, 10);
        set.escape = escape >= 0 && escape < set.count ? (int)escape : set.count - 1;
        return ShowSdlBox(nullptr, argv[2], argv[1], 0, set);
    }
    UINT type = (UINT)strtoul(argv[3], nullptr, 10);
    return ShowSdlBox(nullptr, argv[2], argv[1], type, ButtonsFor(type));
}

// A box without a display: kept for tests and answered from the scripted
// replies, else with `first`.
static int RecordBox(HWND owner, const char* text, const char* caption, UINT style, int first)
{
    std::lock_guard<std::mutex> guard(s_boxLock);
    if (s_boxes.size() < MAX_RECORDED_BOXES) {
        PlatTestMessageBox box {};
        box.owner = owner;
        box.style = style;
        w32_CopyText(box.caption, sizeof box.caption, caption);
        w32_CopyText(box.text, sizeof box.text, text);
        s_boxes.push_back(box);
    }
    if (s_replies.empty()) return first;
    int reply = s_replies.front();
    s_replies.pop_front();
    return reply;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!text) text = "";
    if (!caption) caption = "Error";
    ButtonSet set = ButtonsFor(type);
    if (plat_HasDisplay()) {
        // The log of a run keeps every box, shown or not.
        fprintf(stderr, "[%s] %s\n", caption, text);
        int hit = 0;
        if (RunHelperBox(text, caption, std::to_string(type), set, &hit) >= 0) return hit;
        return ShowSdlBox(owner, text, caption, type, set);
    }
    fprintf(stderr, "[%s] %s\n", caption, text);
    return RecordBox(owner, text, caption, type, set.ids[0]);
}

int plat_ChoiceBox(HWND owner, const char* text, const char* caption, const char* const* buttons, int count,
    int escape)
{
    if (!text) text = "";
    if (!caption) caption = "Error";
    ButtonSet set {};
    for (int i = 0; buttons && i < count && set.count < PLAT_CHOICE_MAX; i++) {
        set.ids[set.count] = set.count + 1;
        set.names[set.count++] = buttons[i] ? buttons[i] : "";
    }
    if (set.count == 0) return -1;
    set.escape = escape >= 0 && escape < set.count ? escape : set.count - 1;
    fprintf(stderr, "[%s] %s\n", caption, text);
    if (plat_HasDisplay()) {
        int hit = 0;
        if (RunHelperBox(text, caption, kChoice + std::to_string(set.escape), set, &hit) >= 0) return hit - 1;
        return ShowSdlBox(owner, text, caption, 0, set) - 1;
    }
    // Without a display the scripted reply is the button's index.
    const int reply = RecordBox(owner, text, caption, PLAT_CHOICE_STYLE, 0);
    return reply >= 0 && reply < set.count ? reply : set.escape;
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
