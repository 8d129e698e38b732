// The main window, its procedure, the message pump, the 33 ms timer, the crash
// guard and the fatal exits.
//
// Two threads meet here: the main thread runs the window procedure and all
// game code; the timer thread runs sys_TimerProc. The fields both touch
// (active, tick counter, running, the main window handle for posted tasks) go
// through std::atomic_ref.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/ffb.h"
#include "core/hooks.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/sysdump.h"
#include "platform/win32/win32.h"

SysSettings_t SysSettings = [] {
    SysSettings_t s {};
    s.active = 1;
    return s;
}();
SysClock_t SysClock;
int32_t AppActive = 1;
int32_t MinimiseOnDeactivate = 1;

enum : DWORD
{
    MAIN_WINDOW_STYLE = 0x16CA0000
}; // visible, clip siblings/children, caption, system menu, minimise box
enum
{
    CLIENT_W = 640,
    CLIENT_H = 480,
    DEFAULT_TIMER_PERIOD = 33,
    MAX_MAIN_TASKS = 4096
};
static const char* const kClassName = "QXGAMECLASS";
static const char* const kFatalDumpFile = "_audovr.txt";

static char s_title[256];
// The button word the window procedure keeps for non-client button messages.
static uint32_t s_ncButtons;

static std::atomic_ref<int32_t> Active()
{
    return std::atomic_ref<int32_t>(SysSettings.active);
}
static std::atomic_ref<int32_t> Running()
{
    return std::atomic_ref<int32_t>(SysClock.running);
}
static std::atomic_ref<HWND> MainWindow()
{
    return std::atomic_ref<HWND>(SysSettings.mainWindow);
}

// ---- settings, window ----------------------------------------------------------------

// Set by a pump that met WM_QUIT; only a new start clears it.
static std::atomic<int> s_quitMet;

void sys_InitSettings(HINSTANCE instance)
{
    memset(&SysSettings, 0, sizeof SysSettings);
    s_quitMet.store(0);
    SysSettings.windowStyle = MAIN_WINDOW_STYLE;
    SysSettings.instance = instance;
    WNDCLASSA& wc = SysSettings.windowClass;
    wc.style = 0;
    wc.lpfnWndProc = sys_WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(32512));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
}

int sys_CreateMainWindow(HINSTANCE instance, int show)
{
    if (SysSettings.titleText && SysSettings.versionText)
        str_Format(s_title, sizeof s_title, "%s %s", SysSettings.titleText, SysSettings.versionText);
    else
        str_Copy(s_title, sizeof s_title, SysSettings.titleText);

    RECT desktop = { 0, 0, 0, 0 };
    GetWindowRect(GetDesktopWindow(), &desktop);
    int32_t width = desktop.right - desktop.left;
    int32_t height = desktop.bottom - desktop.top;
    // Centred 640 x 480 client area; on a desktop smaller than that the
    // corner goes negative and the window is still made there.
    int32_t left = (width >> 1) - CLIENT_W / 2;
    int32_t top = (height >> 1) - CLIENT_H / 2;
    RECT frame = { 0, 0, CLIENT_W - 1, CLIENT_H - 1 };
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);

    HWND hwnd = CreateWindowExA(0, kClassName, s_title, SysSettings.windowStyle, left, top,
        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    MainWindow().store(hwnd);
    SysSettings.instance = instance;
    if (!hwnd) return 0;
    SetForegroundWindow(hwnd);
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    return 1;
}

// ---- timer ---------------------------------------------------------------------------------

// WM_DESTROY, sys_StopTimer and the crash guard may race to stop the timer:
// whoever clears `running` first kills it, the others find nothing to do.
static void KillTimerOnce()
{
    if (Running().exchange(0) == 0) return;
    timeEndPeriod(SysClock.timerResolution);
    timeKillEvent(SysClock.timerId);
}

int sys_StartTimer(uint32_t startTime)
{
    TIMECAPS caps;
    UINT resolution = 1;
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR)
        resolution = std::min(std::max(caps.wPeriodMin, 1u), caps.wPeriodMax);
    timeBeginPeriod(resolution);
    SysClock.timerResolution = resolution;
    UINT period = SysSettings.timerPeriod > 0 ? (UINT)SysSettings.timerPeriod : (UINT)DEFAULT_TIMER_PERIOD;
    SysClock.timerId = timeSetEvent(period, 0, sys_TimerProc, startTime, TIME_PERIODIC);
    if (SysClock.timerId == 0) {
        timeEndPeriod(resolution);
        Running().store(0);
        return -1;
    }
    Running().store(1);
    return 0;
}

void sys_TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2)
{
    if (!Active().load(std::memory_order_relaxed)) return;
    std::atomic_ref<uint32_t>(SysClock.tickCounter)
        .fetch_add(SysClock.tickIncrement, std::memory_order_relaxed);
    CoreHooks.audioPump();
}

uint32_t sys_GetTickCounter()
{
    return std::atomic_ref<uint32_t>(SysClock.tickCounter).load(std::memory_order_relaxed);
}

void sys_StopTimer()
{
    if (SysSettings.exitHook) SysSettings.exitHook();
    KillTimerOnce();
}

// ---- work posted to the main thread ---------------------------------------------------------

// WM_USER carries only a ticket into this queue, so no message from outside
// the program can name code to run.
struct MainTask
{
    WPARAM ticket;
    void (*fn)(intptr_t);
    intptr_t arg;
};

static std::mutex s_taskLock;
static std::deque<MainTask> s_tasks;
static WPARAM s_lastTicket;

static bool HasTicketLocked(WPARAM ticket)
{
    return std::any_of(s_tasks.begin(), s_tasks.end(), [&](const MainTask& t) { return t.ticket == ticket; });
}

static void DropTicket(WPARAM ticket)
{
    std::lock_guard<std::mutex> guard(s_taskLock);
    s_tasks.erase(
        std::remove_if(s_tasks.begin(), s_tasks.end(), [&](const MainTask& t) { return t.ticket == ticket; }),
        s_tasks.end());
}

int sys_PostMainThreadTask(void (*fn)(intptr_t), intptr_t arg)
{
    HWND main = MainWindow().load();
    if (!fn || !main) return -1;
    WPARAM ticket;
    {
        std::lock_guard<std::mutex> guard(s_taskLock);
        if (s_tasks.size() >= MAX_MAIN_TASKS) return -1;
        do
            ticket = ++s_lastTicket;
        while (ticket == 0 || HasTicketLocked(ticket));
        s_tasks.push_back(MainTask { ticket, fn, arg });
    }
    if (!PostMessageA(main, WM_USER, ticket, 0)) {
        DropTicket(ticket);
        return -1;
    }
    return 0;
}

static void RunMainTask(WPARAM ticket)
{
    if (ticket == 0) return;
    MainTask task {};
    {
        std::lock_guard<std::mutex> guard(s_taskLock);
        auto it = std::find_if(
            s_tasks.begin(), s_tasks.end(), [&](const MainTask& t) { return t.ticket == ticket; });
        if (it == s_tasks.end()) return;
        task = *it;
        s_tasks.erase(it);
    }
    task.fn(task.arg);
}

// ---- window procedure -----------------------------------------------------------------------

static LRESULT NonClientButton(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        s_ncButtons |= MK_LBUTTON;
        break;
    case WM_NCLBUTTONUP:
        s_ncButtons &= ~(uint32_t)MK_LBUTTON;
        break;
    case WM_NCRBUTTONDOWN:
        s_ncButtons |= MK_RBUTTON;
        break;
    case WM_NCRBUTTONUP:
        s_ncButtons &= ~(uint32_t)MK_RBUTTON;
        break;
    case WM_NCMBUTTONDOWN:
        s_ncButtons |= MK_MBUTTON;
        break;
    case WM_NCMBUTTONUP:
        s_ncButtons &= ~(uint32_t)MK_MBUTTON;
        break;
    }
    input_MouseEvent(s_ncButtons, (uint32_t)lParam, msg, 0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

static void OnDestroy()
{
    CoreHooks.audioDisable();
    KillTimerOnce();
    if (SysSettings.closeHook) SysSettings.closeHook();
    SysSettings.windowDestroyed = 1;
    input_ClearMouseCallbacks();
    PostQuitMessage(0);
    MainWindow().store(nullptr);
    // Their WM_USER messages leave with the window: these tasks can never run.
    std::lock_guard<std::mutex> guard(s_taskLock);
    s_tasks.clear();
}

LRESULT sys_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (SysSettings.messageHook) {
        int32_t result = SysSettings.messageHook(hwnd, msg, wParam, lParam);
        if (result != 0) return result;
    }
    switch (msg) {
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        MinimiseOnDeactivate = 0;
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATE:
        ffb_FocusChanged(wParam == 0 ? 1 : 0);
        return 0;
    case WM_SETFOCUS:
        input_ClearKeysDown();
        Active().store(1);
        return 0;
    case WM_KILLFOCUS:
        input_ClearKeysDown();
        Active().store(0);
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam) {
            if (!SysSettings.windowed) SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            AppActive = 1;
            CoreHooks.audioActivate(1);
        } else {
            if (!SysSettings.windowed && MinimiseOnDeactivate)
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            AppActive = 0;
            CoreHooks.audioActivate(0);
        }
        return 0;
    case WM_KEYDOWN:
        input_KeyDown((uint32_t)wParam, (uint32_t)lParam);
        return 0;
    case WM_KEYUP:
        input_KeyUp((uint32_t)wParam, (uint32_t)lParam);
        return 0;
    case WM_CHAR:
        input_KeyChar((uint32_t)wParam);
        return 0;
    case WM_SYSKEYDOWN:
        input_KeyDown((uint32_t)wParam, (uint32_t)lParam);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SYSKEYUP:
        input_KeyUp((uint32_t)wParam, (uint32_t)lParam);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
        if ((wParam & 0xFFF0) == SC_SCREENSAVE && SysSettings.noScreenSaver) return 0;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        input_MouseEvent((uint32_t)wParam, (uint32_t)lParam, msg, 1);
        return 0;
    case WM_MOUSEWHEEL:
        input_MouseEvent((uint32_t)wParam, (uint32_t)lParam, WM_MOUSEWHEEL, 0);
        return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
        return NonClientButton(hwnd, msg, wParam, lParam);
    case WM_USER:
        RunMainTask(wParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

int sys_PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            s_quitMet.store(1);
            return 1;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

void sys_NoteQuit()
{
    s_quitMet.store(1);
}

int sys_QuitRequested()
{
    return s_quitMet.load() || SysSettings.windowDestroyed ? 1 : 0;
}

int sys_LookForQuit()
{
    sys_PumpMessages();
    return sys_QuitRequested();
}

SysMessageHook sys_SetMessageHook(SysMessageHook hook)
{
    SysMessageHook previous = SysSettings.messageHook;
    SysSettings.messageHook = hook;
    return previous;
}

// ---- reports and fatal exits ------------------------------------------------------------------

void sys_SetDumpFileName(const char* name)
{
    SysSettings.exceptionReportName = name;
}

void sys_EnableDump(int on)
{
    SysSettings.exceptionReportsOn = on ? 1 : 0;
}

// SIGBUS stays with the file views, which turn a mapped file cut short into a
// read error.
static const int kGuardedSignals[] = { SIGSEGV, SIGABRT, SIGFPE, SIGILL };
static struct sigaction s_previousActions[4];
static bool s_guardInstalled;
static uintptr_t s_stackTop;
// The handler's own stack, so that a stack that ran out can still be reported.
static char s_handlerStack[64 * 1024];

static const char* s_reportWritten;

const char* sys_CrashReportWritten()
{
    return s_reportWritten;
}

static void CrashFilter(int sig, siginfo_t* info, void* context)
{
    static std::atomic<bool> handled { false };
    if (!handled.exchange(true)) {
        if (SysSettings.exceptionReportsOn && SysSettings.exceptionReportName) {
            // A crash while the names are still being read waits for them a
            // little (the reading thread runs on), else goes without.
            crashinfo_AwaitSymbols(3000);
            SysException e;
            sys_ExceptionFromSignal(sig, info, context, s_stackTop, &e);
            if (sys_DumpException(&e, SysSettings.exceptionReportName) == 0) s_reportWritten = sys_DumpWrittenName();
        }
        input_ShowCursorOnce();
        KillTimerOnce();
        if (SysSettings.crashHook) SysSettings.crashHook();
    }
    // Not handled: the signal takes its default course once this returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void sys_InstallCrashGuard()
{
    if (s_guardInstalled) return;
    // The raw stack of a report runs up to the top of this (the main) thread's
    // stack, at most kSysDumpMaxStackWords words.
    s_stackTop = crashinfo_StackTop();
    // The names the report gives the stack: read beside start-up, while
    // reading is safe (a handler cannot); the handler reads the table only
    // once it is published whole.
    crashinfo_StartLoadingSymbols();
    stack_t alt = {};
    alt.ss_sp = s_handlerStack;
    alt.ss_size = sizeof s_handlerStack;
    sigaltstack(&alt, nullptr);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = CrashFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; i++)
        sigaction(kGuardedSignals[i], &action, &s_previousActions[i]);
    s_guardInstalled = true;
}

void sys_RemoveCrashGuard()
{
    if (!s_guardInstalled) return;
    for (size_t i = 0; i < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; i++)
        sigaction(kGuardedSignals[i], &s_previousActions[i], nullptr);
    crashinfo_FreeSymbols();
    s_guardInstalled = false;
}

void sys_FatalExit()
{
    mem_DumpMainHeapOnFailure(kFatalDumpFile);
    HWND main = MainWindow().load();
    if (main) DestroyWindow(main);
    exit(-1);
}

void sys_SoftwareError(const char* text)
{
    input_ShowCursor();
    MessageBoxA(SysSettings.mainWindow, text, "Software Error", MB_OK);
    sys_FatalExit();
}
