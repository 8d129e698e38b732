// The OpenGL device: an OpenGL 3.3 core context on the game window's SDL
// window. The back buffer is a framebuffer object of the back-buffer format
// (multisampled when asked, resolved before reading); Present draws it in one
// pass straight into the window, turned over by the pass's vertex positions
// and through the gamma ramp only while the ramp is not the identity, then
// swaps. Back-buffer locks read the (resolved) back buffer; GetFrontBuffer
// reads the last presented picture through the ramp, drawn by the same pass
// into a front-buffer object only when asked, so tests see the image before
// and after the ramp. The device never loses itself; loss is only forced by
// tests.
//
// Drawing: resources keep their memory copy (the base's) and OpenGL gets each
// buffer range or texture level when a draw first needs it after a change;
// render targets (texture levels, cube faces, surfaces) are textures behind
// cached framebuffers and come back to memory only when read. The
// fixed-function pipeline is a program generated from the states (d3d8ffp),
// one per key, cached. Every OpenGL state the draws set is shadowed, so a draw
// sends only what changed and never asks OpenGL anything back.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d8/d3d8ffp.h"
#include "platform/d3d8/d3d8glapi.h"
#include "platform/d3d8/d3d8impl.h"
#include "platform/d3d8/d3d8shader.h"
#include "platform/d3d8/d3d8gldevice.h"
#include "platform/d3d8/d3d8testgl.h"
#include "platform/platform.h"

GLFuncs gl;
// The entry points are loaded: they hold for every context of the driver, and
// a device made while the detection's helper still draws leaves them alone.
static int s_glLoaded;

// Loads the entry points with a context current. 0, or -1 naming what is missing.
static int LoadGL()
{
    int missing = 0;
#define KVQ_GL_LOAD(type, name)                                                       \
    gl.name = (type)SDL_GL_GetProcAddress("gl" #name);                               \
    if (!gl.name) {                                                                   \
        fprintf(stderr, "Direct3D over OpenGL: missing entry point gl%s\n", #name); \
        missing = 1;                                                                  \
    }
    KVQ_GL_FUNCS(KVQ_GL_LOAD)
#undef KVQ_GL_LOAD
    s_glLoaded = !missing;
    return missing ? -1 : 0;
}

static void SetContextAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// ---- the adapter ---------------------------------------------------------------------
struct GLIdentity
{
    int state;  // 0 not probed, 1 ok, -1 failed
    char vendor[128];
    char renderer[256];
    char version[128];
    int major, minor;
};
static GLIdentity s_id;

// A driver may answer NULL for a name it does not know: that reads as "".
static void CopyGlString(char* dst, size_t cap, GLenum name)
{
    const char* text = (const char*)gl.GetString(name);
    snprintf(dst, cap, "%s", text ? text : "");
}

// The probe's context is kept (on its hidden window) for the first device,
// which takes it over instead of making a second one: creating a context
// loads and starts the software renderer, the dearest step of start-up.
static SDL_Window* s_probeWindow;
static SDL_GLContext s_probeCtx;

// The detection started beside start-up runs on a thread of its own (the
// helper); the device that takes the probe's context waits for it first. The
// context is only ever current on one thread at a time, and no second
// context shares its objects (the driver's shared state is not made for a
// context ending on one thread while another draws).
static SDL_Thread* s_helper;
// Tests: a helper whose work is done waits while this is set, until
// EndHelper lets it go; the counts of helpers ended.
static std::mutex s_holdLock;
static std::condition_variable s_holdWake;
static int s_holdHelper;
static std::atomic<int> s_helperRunning;
static int s_helperEnded, s_helperEndedBeside;
// Posted once a detection started beside start-up (d3dgl_StartProbe) has the
// identity; NULL when none is under way.
static SDL_sem* s_detected;
static SDL_Window* s_deviceWindow;  // its window for the device (d3dgl_StartProbe)

// Waits for the helper, which has let the probe's context go.
static void EndHelper()
{
    {
        std::lock_guard<std::mutex> guard(s_holdLock);
        s_holdHelper = 0;
    }
    s_holdWake.notify_all();
    if (!s_helper)
        return;
    SDL_WaitThread(s_helper, nullptr);
    s_helper = nullptr;
    s_helperEnded++;
    if (s_helperRunning.load())
        s_helperEndedBeside++;
}

void d3dtest_HoldGLHelper(int on)
{
    {
        std::lock_guard<std::mutex> guard(s_holdLock);
        s_holdHelper = on != 0;
    }
    s_holdWake.notify_all();
}

void d3dtest_GLHelperState(D3DTestGLHelper* out)
{
    out->running = s_helperRunning.load();
    out->unjoined = s_helper != nullptr;
    out->ended = s_helperEnded;
    out->endedBeside = s_helperEndedBeside;
}

// Ends the helper, a kept probe context nobody took and the video use they
// held.
void d3dgl_DropProbeContext()
{
    EndHelper();
    if (s_detected) {
        SDL_DestroySemaphore(s_detected);
        s_detected = nullptr;
        s_deviceWindow = nullptr;
    }
    if (!s_probeCtx && !s_probeWindow)
        return;
    if (s_probeCtx) {
        SDL_GL_MakeCurrent(s_probeWindow, nullptr);
        SDL_GL_DeleteContext(s_probeCtx);
    }
    if (s_probeWindow)
        SDL_DestroyWindow(s_probeWindow);
    s_probeCtx = nullptr;
    s_probeWindow = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The context of the last device released, kept for the next device: a new
// context loads the software renderer's pipeline anew (the video test makes
// a device for every mode it tries, then the game its own). Every GL object
// of the old device is gone with it and the new one sends every state again
// (StatesReset), so nothing of the old device's drawing carries over.
static SDL_GLContext s_parkedCtx;

void d3dgl_DropParkedContext()
{
    if (s_parkedCtx)
        SDL_GL_DeleteContext(s_parkedCtx);
    s_parkedCtx = nullptr;
}

static SDL_GLContext TakeParkedContext(SDL_Window* window)
{
    SDL_GLContext ctx = s_parkedCtx;
    s_parkedCtx = nullptr;
    if (ctx && SDL_GL_MakeCurrent(window, ctx) != 0) {
        SDL_GL_DeleteContext(ctx);
        ctx = nullptr;
    }
    return ctx;
}

// The kept probe context made current on `window`, handed over to the
// caller; NULL when there is none or it cannot draw there (then it is
// dropped and the caller makes its own). The probe's hidden window goes
// either way. A helper still at work in the context is waited for first.
static SDL_GLContext TakeProbeContext(SDL_Window* window)
{
    if (!s_probeCtx)
        return nullptr;
    EndHelper();
    SDL_GLContext ctx = nullptr;
    if (SDL_GL_MakeCurrent(window, s_probeCtx) == 0) {
        ctx = s_probeCtx;
        s_probeCtx = nullptr;
    }
    d3dgl_DropProbeContext();
    return ctx;
}

// The detection's context on the hidden window `w`, made on the calling
// thread: the probe's context, in which the driver's identity is read.
// s_id.state says how it went; on success it is kept, current nowhere.
static void DetectOn(SDL_Window* w)
{
    s_id.state = -1;
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx) {
        fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
        return;
    }
    if (s_glLoaded || LoadGL() == 0) {
        plat_KeepLoadedLibraries();
        CopyGlString(s_id.vendor, sizeof(s_id.vendor), GL_VENDOR);
        CopyGlString(s_id.renderer, sizeof(s_id.renderer), GL_RENDERER);
        CopyGlString(s_id.version, sizeof(s_id.version), GL_VERSION);
        gl.GetIntegerv(GL_MAJOR_VERSION, &s_id.major);
        gl.GetIntegerv(GL_MINOR_VERSION, &s_id.minor);
        if (s_id.major * 10 + s_id.minor >= 33)
            s_id.state = 1;
        else
            fprintf(stderr, "Direct3D over OpenGL: OpenGL %d.%d is below 3.3\n", s_id.major, s_id.minor);
    }
    if (s_id.state != 1) {
        SDL_GL_DeleteContext(ctx);
        return;
    }
    // Current nowhere, so that whichever thread makes the device can take it.
    SDL_GL_MakeCurrent(w, nullptr);
    s_probeCtx = ctx;
}

// The hidden window the detection draws on; NULL (and no video use held)
// when there is no video. quiet: the reason is left for the detection that
// will follow to tell.
static SDL_Window* ProbeWindow(int quiet)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!quiet)
            fprintf(stderr, "Direct3D over OpenGL: no video (%s)\n", SDL_GetError());
        return nullptr;
    }
    SetContextAttributes();
    SDL_Window* w = SDL_CreateWindow("kvq gl probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w)
        plat_KeepLoadedLibraries();
    if (!w) {
        if (!quiet)
            fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return w;
}

// After a detection on `w`: kept on success, else gone with the video use.
static void KeepOrDropProbe(SDL_Window* w)
{
    if (s_id.state == 1) {
        s_probeWindow = w;
        return;
    }
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

static void Probe()
{
    s_id.state = -1;
    SDL_Window* w = ProbeWindow(0);
    if (!w)
        return;
    DetectOn(w);
    KeepOrDropProbe(w);
}

// The detection started beside start-up (d3dgl_StartProbe): one thread makes
// the context, reads the identity and says so. The context is made current
// on the window the device will draw on, when known, and let go again: the
// driver makes the window's buffers then rather than when the device takes
// over (nothing is drawn: the device paints the window in its first idle
// moment).
static int DetectMain(void* data)
{
    SDL_Window* w = (SDL_Window*)data;
    DetectOn(w);
    if (s_id.state == 1 && s_deviceWindow && SDL_GL_MakeCurrent(s_deviceWindow, s_probeCtx) == 0)
        SDL_GL_MakeCurrent(s_deviceWindow, nullptr);
    SDL_SemPost(s_detected);
    std::unique_lock<std::mutex> hold(s_holdLock);
    s_holdWake.wait(hold, [] { return !s_holdHelper; });
    s_helperRunning.store(0);
    return 0;
}

void d3dgl_StartProbe(void* deviceWindow)
{
    if (s_helper || s_detected || s_id.state != 0)
        return;
    s_deviceWindow = (SDL_Window*)deviceWindow;
    s_detected = SDL_CreateSemaphore(0);
    SDL_Window* w = s_detected ? ProbeWindow(1) : nullptr;
    if (w) {
        // Until the detection is awaited the thread's context is the only
        // one made: the main thread leaves the attributes alone till then.
        s_helperRunning.store(1);
        s_helper = SDL_CreateThread(DetectMain, "kvq gl detection", w);
        if (!s_helper)
            s_helperRunning.store(0);
    }
    if (s_helper) {
        s_probeWindow = w;
        return;
    }
    if (w) {
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (s_detected)
        SDL_DestroySemaphore(s_detected);
    s_detected = nullptr;
}

// The detection started beside start-up, once it has the identity.
static void AwaitDetection()
{
    if (!s_detected)
        return;
    SDL_SemWait(s_detected);
    SDL_DestroySemaphore(s_detected);
    s_detected = nullptr;
    s_deviceWindow = nullptr;
    SDL_Window* w = s_probeWindow;
    s_probeWindow = nullptr;
    if (s_id.state != 1)
        EndHelper();
    KeepOrDropProbe(w);
}

void d3dtest_RedetectGL()
{
    d3dgl_DropProbeContext();
    d3dgl_DropParkedContext();
    s_id = GLIdentity{};
}

static uint32_t Fnv(const char* s, uint32_t h)
{
    for (; *s; s++)
        h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}

int d3dgl_ProbeAdapter(D3DRecAdapter* a)
{
    AwaitDetection();
    if (s_id.state == 0)
        Probe();
    if (s_id.state < 0)
        return -1;
    // The driver's own identity, with "other vendor" ids: no vendor rule of the
    // game matches an OpenGL driver.
    D3DADAPTER_IDENTIFIER8* id = &a->identifier;
    snprintf(id->Driver, sizeof(id->Driver), "%s", s_id.vendor);
    snprintf(id->Description, sizeof(id->Description), "%s", s_id.renderer);
    id->DriverVersion.HighPart = (LONG)((6u << 16) | 0u);
    id->DriverVersion.LowPart = ((DWORD)s_id.major << 16) | (DWORD)s_id.minor;
    id->VendorId = 0;
    id->DeviceId = 0;
    id->SubSysId = 0;
    id->Revision = 0;
    uint32_t h1 = Fnv(s_id.vendor, 2166136261u), h2 = Fnv(s_id.renderer, h1), h3 = Fnv(s_id.version, h2);
    id->DeviceIdentifier = GUID{h1, (uint16_t)h2, (uint16_t)(h2 >> 16),
                                {(uint8_t)h3, (uint8_t)(h3 >> 8), (uint8_t)(h3 >> 16), (uint8_t)(h3 >> 24),
                                 'K', 'V', 'Q', 'G'}};
    id->WHQLLevel = 0;
    SDL_DisplayMode mode;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            a->desktop.Width = (UINT)mode.w;
            a->desktop.Height = (UINT)mode.h;
            if (mode.refresh_rate > 0)
                a->desktop.RefreshRate = (UINT)mode.refresh_rate;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return 0;
}

// The adapters this machine offers: the one OpenGL driver on each of the
// video displays SDL lists, at most `cap`. The first keeps the driver's plain
// name and identity (a player's stored adapter stays his); each further one
// is named after its display and told apart by the display's number in its
// identifier's last byte.
int d3dgl_ListDisplays(D3DRecAdapter* adapters, int cap)
{
    int count = 1;
    if (cap <= 1 || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return count;
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 1; i < displays && count < cap; i++) {
        D3DRecAdapter* a = &adapters[count];
        *a = adapters[0];
        const char* name = SDL_GetDisplayName(i);
        snprintf(a->identifier.Description, sizeof(a->identifier.Description), "%s (display %d%s%s)", s_id.renderer,
                 i + 1, name && name[0] ? ": " : "", name ? name : "");
        a->identifier.DeviceIdentifier.Data4[7] = (unsigned char)('0' + i);
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            a->desktop.Width = (UINT)mode.w;
            a->desktop.Height = (UINT)mode.h;
            if (mode.refresh_rate > 0)
                a->desktop.RefreshRate = (UINT)mode.refresh_rate;
        }
        count++;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return count;
}

// ---- the device ---------------------------------------------------------------------------
// One triangle over the whole target. flip = 1 turns the picture over for
// the window, whose rows run bottom first; the front-buffer object's rows run
// top first like the back buffer's.
static const char* kPresentVS =
    "#version 330 core\n"
    "out vec2 uv;\n"
    "uniform float flip;\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    uv = p;\n"
    "    vec2 q = p * 2.0 - 1.0;\n"
    "    gl_Position = vec4(q.x, flip > 0.5 ? -q.y : q.y, 0.0, 1.0);\n"
    "}\n";

// Each 8-bit channel picks its entry of the 256-entry ramp.
static const char* kPresentFS =
    "#version 330 core\n"
    "in vec2 uv;\n"
    "out vec4 colour;\n"
    "uniform sampler2D image;\n"
    "uniform sampler2D ramp;\n"
    "void main() {\n"
    "    vec3 c = texture(image, uv).rgb;\n"
    "    vec3 i = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;\n"
    "    colour = vec4(texture(ramp, vec2(i.r, 0.5)).r, texture(ramp, vec2(i.g, 0.5)).g,\n"
    "                  texture(ramp, vec2(i.b, 0.5)).b, 1.0);\n"
    "}\n";

// The identity ramp: the picture as it is.
static const char* kCopyFS =
    "#version 330 core\n"
    "in vec2 uv;\n"
    "out vec4 colour;\n"
    "uniform sampler2D image;\n"
    "void main() {\n"
    "    colour = vec4(texture(image, uv).rgb, 1.0);\n"
    "}\n";

GLuint d3dgl_CompileShader(GLenum kind, const char* text, const char* what)
{
    GLuint s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &text, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[1024];
        gl.GetShaderInfoLog(s, sizeof(info), nullptr, info);
        fprintf(stderr, "Direct3D over OpenGL: %s shader: %s\n", what, info);
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

GLuint d3dgl_LinkProgram(const char* vsText, const char* fsText, const char* what)
{
    GLuint vs = d3dgl_CompileShader(GL_VERTEX_SHADER, vsText, what),
           fs = d3dgl_CompileShader(GL_FRAGMENT_SHADER, fsText, what);
    if (!vs || !fs) {
        if (vs) gl.DeleteShader(vs);
        if (fs)
            gl.DeleteShader(fs);
        return 0;
    }
    GLuint p = gl.CreateProgram();
    gl.AttachShader(p, vs);
    gl.AttachShader(p, fs);
    gl.LinkProgram(p);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[1024];
        gl.GetProgramInfoLog(p, sizeof(info), nullptr, info);
        fprintf(stderr, "Direct3D over OpenGL: %s program: %s\n", what, info);
        gl.DeleteProgram(p);
        return 0;
    }
    return p;
}

// Links the present pass in the current context, its samplers on their
// units; 0, or -1 with nothing left behind.
int d3dgl_BuildPresentPrograms(PresentPrograms* out)
{
    *out = PresentPrograms{0, 0, {-1, -1}};
    GLuint program = d3dgl_LinkProgram(kPresentVS, kPresentFS, "present");
    GLuint copy = d3dgl_LinkProgram(kPresentVS, kCopyFS, "present copy");
    if (!program || !copy) {
        if (program)
            gl.DeleteProgram(program);
        if (copy)
            gl.DeleteProgram(copy);
        return -1;
    }
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "image"), 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "ramp"), 1);
    out->flip[0] = gl.GetUniformLocation(program, "flip");
    gl.UseProgram(copy);
    gl.Uniform1i(gl.GetUniformLocation(copy, "image"), 0);
    out->flip[1] = gl.GetUniformLocation(copy, "flip");
    gl.UseProgram(0);
    out->program = program;
    out->copy = copy;
    return 0;
}

int d3dgl_HasExtension(const char* name)
{
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; i++) {
        const char* e = (const char*)gl.GetStringi(GL_EXTENSIONS, (GLuint)i);
        if (e && strcmp(e, name) == 0)
            return 1;
    }
    return 0;
}

// Forces DXT textures through the CPU decoder (tests of the fallback).
int d3dgl_noS3tc = 0;
void d3dtest_ForceDxtDecode(int on)
{
    d3dgl_noS3tc = on;
}

// ---- the device: context and creation ------------------------------------------------------
HRESULT GLDevice::Create(const D3DPRESENT_PARAMETERS& p)
{
    HWND hwnd = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    window_ = (SDL_Window*)plat_NativeWindow(hwnd);
    if (!window_) {
        fprintf(stderr, "Direct3D over OpenGL: the device window has no SDL window\n");
        return D3DERR_INVALIDCALL;
    }
    // An adapter past the first is a further display: the window goes there.
    if (adapter > 0 && (int)adapter < SDL_GetNumVideoDisplays() && SDL_GetWindowDisplayIndex(window_) != (int)adapter)
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(adapter), SDL_WINDOWPOS_CENTERED_DISPLAY(adapter));
    SetContextAttributes();
    ctx_ = TakeProbeContext(window_);
    if (!ctx_)
        ctx_ = TakeParkedContext(window_);
    if (!ctx_)
        ctx_ = SDL_GL_CreateContext(window_);
    if (!ctx_) {
        fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    if ((!s_glLoaded && LoadGL() != 0) || BuildPresentPass() != 0)
        return D3DERR_NOTAVAILABLE;
    SDL_GL_SetSwapInterval(0);
    windowId_ = SDL_GetWindowID(window_);
    SDL_AddEventWatch(WindowWatch, this);
    watching_ = 1;
    BuildDrawObjects();
    HRESULT hr = DeviceBase::Create(p);
    if (!hr) {
        GammaChanged();
        StatesReset();
        MakeWarmKeys();
        plat_SetIdleWork([](void* d) { ((GLDevice*)d)->PrepareFirstPresent(); }, this);
    }
    return hr;
}

HRESULT GLDevice::Reset(D3DPRESENT_PARAMETERS* p)
{
    Unheld();
    sigs_[0] = sigs_[1] = 0;
    HRESULT hr = DeviceBase::Reset(p);
    if (!hr)
        StatesReset();
    return hr;
}

int GLDevice::HoldFrames(int on)
{
    const int was = holdFrames_;
    if (!on)
        Unheld();
    holdFrames_ = on != 0;
    return was;
}

// The present benchmark's floor: the window cleared and swapped, nothing
// else, on the device's own context.
int GLDevice::PresentFloor()
{
    if (!ctx_)
        return -1;
    Unheld();
    shownW_ = shownH_ = -1;  // the window no longer shows the last frame
    Current();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, dw, dh);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window_);
    Invalidate();
    ViewportChanged();
    return 0;
}

// The benchmark's baseline: the same draws written straight in OpenGL.
int GLDevice::DirectDraws(const void* vertices, UINT bytes, UINT stride, int draws, int triangles, int every)
{
    if (!ctx_ || stride != 20)
        return -1;
    Unheld();
    Current();
    if (!benchProgram_) {
        static const char* vs =
            "#version 330 core\n"
            "layout(location = 0) in vec4 aPos;\n"
            "layout(location = 5) in vec4 aDiffuse;\n"
            "uniform vec2 uSize;\n"
            "out vec4 vDiffuse;\n"
            "void main() {\n"
            "    vDiffuse = aDiffuse;\n"
            "    gl_Position = vec4(aPos.xy / uSize * 2.0 - 1.0, aPos.z * 2.0 - 1.0, 1.0);\n"
            "}\n";
        static const char* fs =
            "#version 330 core\nin vec4 vDiffuse;\nout vec4 oColour;\nvoid main() { oColour = vDiffuse; }\n";
        benchProgram_ = d3dgl_LinkProgram(vs, fs, "benchmark");
        gl.GenVertexArrays(1, &benchVao_);
        gl.GenBuffers(1, &benchVbo_);
        if (!benchProgram_)
            return -1;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
    FlushColourClear();
    gl.UseProgram(benchProgram_);
    gl.Uniform2f(gl.GetUniformLocation(benchProgram_, "uSize"), (float)width_, (float)height_);
    gl.BindVertexArray(benchVao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, benchVbo_);
    gl.BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes, vertices, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, (GLsizei)stride, nullptr);
    gl.EnableVertexAttribArray(5);
    gl.VertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride, (const void*)16);
    gl.Disable(GL_DEPTH_TEST);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLint per = triangles * 3, total = (GLint)(bytes / stride);
    for (int i = 0; i < draws; i++) {
        if (every > 0 && i % every == 0)
            ((i / every) & 1) ? gl.Enable(GL_BLEND) : gl.Disable(GL_BLEND);
        gl.DrawArrays(GL_TRIANGLES, (i * per) % (total - per + 1), per);
    }
    gl.Finish();
    gl.BindVertexArray(drawVao_);
    Invalidate();
    return 0;
}

// The first OpenGL error recorded since the last call (0 for none); the
// others are dropped.
unsigned GLDevice::TakeError()
{
    if (!ctx_)
        return 0;
    Current();
    GLenum first = gl.GetError(), e = first;
    for (int i = 0; e != GL_NO_ERROR && i < 64; i++)
        e = gl.GetError();
    return first;
}

void GLDevice::Finish()
{
    if (ctx_) {
        Current();
        gl.Finish();
    }
}

GLDevice::~GLDevice()
{
    if (watching_)
        SDL_DelEventWatch(WindowWatch, this);
    plat_DropIdleWork(this);
    DropHeld();
    if (ctx_) {
        Current();
        for (ResTag* tag : gpuTags_) {
            FreeGpu((GpuRes*)tag->gpu);
            tag->gpu = nullptr;
        }
        gpuTags_.clear();
        DeleteTargets();
        for (auto& [h, list] : programs_)
            for (FfpProgram* p : list) {
                if (p->name)
                    gl.DeleteProgram(p->name);
                delete p;
            }
        for (auto& [k, p] : shaderPrograms_) {
            if (p->name)
                gl.DeleteProgram(p->name);
            delete p;
        }
        if (program_)
            gl.DeleteProgram(program_);
        if (copyProgram_)
            gl.DeleteProgram(copyProgram_);
        if (presentSampler_)
            gl.DeleteSamplers(1, &presentSampler_);
        GLuint vaos[3] = {vao_, drawVao_, benchVao_};
        gl.DeleteVertexArrays(3, vaos);
        GLuint bufs[3] = {upVbo_, upIbo_, benchVbo_};
        gl.DeleteBuffers(3, bufs);
        if (benchProgram_)
            gl.DeleteProgram(benchProgram_);
        gl.DeleteSamplers(FFP_STAGES, samplers_);
        if (rampTex_)
            gl.DeleteTextures(1, &rampTex_);
        SDL_GL_MakeCurrent(window_, nullptr);
        if (!s_parkedCtx)
            s_parkedCtx = ctx_;
        else
            SDL_GL_DeleteContext(ctx_);
    }
}

DeviceBase* d3dgl_NewDevice(D3DObject* d3d, UINT adapter, HWND focus, DWORD behavior)
{
    return new GLDevice(d3d, adapter, focus, behavior);
}

int d3dtest_DirectDraws(IDirect3DDevice8* device, const void* vertices, UINT bytes, UINT stride, int draws,
                        int triangles, int every)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    if (!dev || !vertices || triangles <= 0 || stride == 0 || bytes / stride < (UINT)triangles * 3)
        return -1;
    return dev->DirectDraws(vertices, bytes, stride, draws, triangles, every);
}

int d3dtest_PresentFloor(IDirect3DDevice8* device)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    return dev ? dev->PresentFloor() : -1;
}

int d3dtest_HoldFrames(IDirect3DDevice8* device, int on)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    return dev ? dev->HoldFrames(on) : -1;
}

uint64_t d3dtest_FramesMatched(IDirect3DDevice8* device)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    return dev ? dev->FramesMatched() : 0;
}

const void* d3dtest_GLContext(IDirect3DDevice8* device)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    return dev ? dev->Context() : nullptr;
}

int d3dtest_HeldClears(IDirect3DDevice8* device)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    return dev ? dev->HeldClears() : -1;
}

unsigned d3dtest_GLError(IDirect3DDevice8* device)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    return dev ? dev->TakeError() : 0;
}

void d3dtest_Finish(IDirect3DDevice8* device)
{
    GLDevice* dev = device ? dynamic_cast<GLDevice*>(device) : nullptr;
    if (dev)
        dev->Finish();
}
