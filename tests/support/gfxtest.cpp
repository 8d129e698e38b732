/*
 * Puts the graphics layer into a known state around each test and turns what the log and the
 * recording device hold into text. SetUp goes through gfxtest_Begin, which cleans and makes the
 * window; the test then opens a device with one of the two open helpers, and TearDown cleans
 * again. Cleaning drops the installed profile and backend, so both have to be chosen after
 * gfxtest_Begin. The list of logged operations is shared between gfxtest_LogDeviceCalls and the
 * observer it installs.
 */
#include "support/gfxtest.h"

#include <cstdio>
#include <cstdlib>

#include "core/svclog.h"
#include "gfx/gmat.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/testfs.h"

// Runs at both ends of a test, so state left by a test that did not finish its own cleanup does
// not reach the next one. The layer is shut down and Direct3D released before Ghw is overwritten
// with a fresh object.
static void Clean()
{
    ghw_Shutdown();
    ghw_ReleaseD3D();
    Ghw = GhwDevice{};
    ghw_SetPresentWindow(nullptr);
    d3dtest_SetProfile(nullptr);
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
    ghw_LogRestart();
    plat_TestReset();
}

HWND gfxtest_Begin()
{
    Clean();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "GFXTEST";
    // Registering a class name that is still registered fails; the null returned then stops the
    // test in SetUp.
    if (!RegisterClassA(&wc))
        return nullptr;
    return CreateWindowExA(0, "GFXTEST", "gfx", WS_OVERLAPPEDWINDOW, 10, 20, 200, 150, nullptr, nullptr,
                           plat_Instance(), nullptr);
}

// The observer goes first, so that the device calls of the shutdown do not land in the service
// log.
void gfxtest_End()
{
    gfxtest_LogDeviceCalls({});
    Clean();
}

static std::vector<D3DRecOp> s_loggedOps;

// Filters twice: failed calls and kinds not in s_loggedOps are dropped, then the switch picks the
// text. A kind without a case logs nothing even when it was asked for, and neither do transforms
// other than the projection or render states other than lighting.
static void LogDeviceCall(const D3DRecCall* call)
{
    if (call->result != D3D_OK) return;
    bool wanted = false;
    for (D3DRecOp op : s_loggedOps)
        wanted = wanted || op == call->op;
    if (!wanted) return;
    switch (call->op) {
    case D3DOP_BeginScene: svclog_Add("ghw_BeginScene"); break;
    case D3DOP_EndScene: svclog_Add("ghw_EndScene"); break;
    case D3DOP_Present: svclog_Add("ghw_Present"); break;
    case D3DOP_Clear: svclog_Add("ghw_Clear %08X", call->a[2]); break; // count, flags, colour, ...
    case D3DOP_SetViewport: svclog_Add("SetViewport %u %u %u %u", call->a[0], call->a[1], call->a[2], call->a[3]); break;
    case D3DOP_SetTransform:
        if (call->a[0] == D3DTS_PROJECTION) svclog_Add("SetTransform PROJECTION");
        break;
    case D3DOP_SetRenderState:
        if (call->a[0] == D3DRS_LIGHTING) svclog_Add("SetRenderState LIGHTING %u", call->a[1]);
        break;
    default: break;
    }
}

void gfxtest_LogDeviceCalls(std::vector<D3DRecOp> ops)
{
    s_loggedOps = std::move(ops);
    d3dtest_SetCallObserver(s_loggedOps.empty() ? nullptr : LogDeviceCall);
}

std::string gfxtest_Log()
{
    return test_ReadFile("ghw.txt");
}

// Blank lines inside the log are kept, but a final line end adds no empty entry: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> gfxtest_LogLines()
{
    std::vector<std::string> lines;
    std::string all = gfxtest_Log(), line;
    for (char c : all) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::vector<std::string> gfxtest_Calls(IUnknown* object, D3DRecOp only)
{
    return gfxtest_CallsSince(object, 0, only);
}

// `first` counts all recorded calls of the object, not just those of kind `only`; at or past the
// end the result is empty.
std::vector<std::string> gfxtest_CallsSince(IUnknown* object, size_t first, D3DRecOp only)
{
    std::vector<std::string> out;
    for (size_t i = first; i < d3dtest_CallCount(object); i++) {
        const D3DRecCall* c = d3dtest_Call(object, i);
        if (only != D3DOP_NONE && c->op != only)
            continue;
        char text[200];
        d3dtest_CallText(c, text, sizeof(text));
        out.push_back(text);
    }
    return out;
}

int gfxtest_Open(const D3DRecProfile* profile)
{
    d3dtest_SetProfile(profile);
    return ghw_OpenD3D();
}

IDirect3DDevice8* gfxtest_OpenGlDevice(HWND window, int width, int height)
{
    // Mesa's shader cache, when it answers from disk, leaves a short run's
    // exit in a state LeakSanitizer's tracer crashes on; the programs are
    // compiled afresh instead.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // Has to come before the open below, and stays in force until Clean restores the default.
    d3dtest_SetBackend(D3DBACKEND_GL);
    if (ghw_OpenD3D() != 0) {
        ADD_FAILURE() << "Direct3D over OpenGL did not open: no OpenGL 3.3 core context (reason on stderr); "
                         "Mesa's llvmpipe under SDL_VIDEODRIVER=offscreen should give one";
        return nullptr;
    }
    if (ghw_Init(nullptr, window, 0, width, height, 1, 1, 3, 0) != 0) {
        ADD_FAILURE() << "no OpenGL device of " << width << " x " << height;
        return nullptr;
    }
    ghw_SetGamma(1.0f);
    return ghw_GetDevice();
}

IDirect3DDevice8* gfxtest_OpenDevice(HWND window, const D3DRecProfile* profile, int width, int height)
{
    if (gfxtest_Open(profile) != 0) {
        ADD_FAILURE() << "Direct3D does not open";
        return nullptr;
    }
    if (ghw_Init(nullptr, window, 0, width, height, 1, 1, 3, 0) != 0) {
        ADD_FAILURE() << "no device of " << width << " x " << height;
        return nullptr;
    }
    return ghw_GetDevice();
}

void gfxtest_CrossRamp(D3DGAMMARAMP* ramp)
{
    for (int i = 0; i < 256; i++) {
        // 257 spreads 8 bits over the full 16: 255 * 257 = 65535. Entry 0 is thus full red without
        // green, entry 255 full green without red.
        ramp->red[i] = (WORD)((255 - i) * 257);
        ramp->green[i] = (WORD)(i * 257);
        ramp->blue[i] = 0;
    }
}

::testing::AssertionResult gfxtest_NearRgb(uint32_t got, uint32_t want, int tol)
{
    // Goes from blue (c = 0) to red (c = 2) and stops at the first channel out of range. A
    // difference of exactly tol passes: with tol 2, blue 30 against 32 is near, 30 against 33 is
    // not.
    for (int c = 0; c < 3; c++) {
        int a = (int)((got >> (c * 8)) & 255), b = (int)((want >> (c * 8)) & 255);
        if (a - b > tol || b - a > tol) {
            char text[64];
            snprintf(text, sizeof(text), "got %06X, want %06X", (unsigned)(got & 0xFFFFFF),
                     (unsigned)(want & 0xFFFFFF));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void GfxDeviceTest::SetUp()
{
    filestest_Setup();
    window = gfxtest_Begin();
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_NE(window, nullptr);
    d3dtest_DefaultProfile(&profile);
}

void GfxDeviceTest::TearDown()
{
    gfxtest_End();
}
