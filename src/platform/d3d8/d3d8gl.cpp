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
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d8/d3d8ffp.h"
#include "platform/d3d8/d3d8glapi.h"
#include "platform/d3d8/d3d8impl.h"
#include "platform/d3d8/d3d8shader.h"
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

// The OpenGL driver stays loaded for the whole process. SDL unloads it with the
// last OpenGL window and loading the software renderer again costs seconds; and
// a driver unloaded under the leak checker leaves its own blocks unreachable.
// Every module loaded once a context exists gets one more reference, once.
static int PinModule(struct dl_phdr_info* info, size_t size, void* data)
{
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
    return 0;
}

static void PinDriver()
{
    static int pinned = 0;
    if (!pinned) {
        pinned = 1;
        dl_iterate_phdr(PinModule, nullptr);
    }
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

// The present pass's two programs and their "flip" uniforms.
struct PresentPrograms
{
    GLuint program, copy;
    GLint flip[2];
};

// The first shader a process compiles pays for the driver's compiler starting
// up (tens of milliseconds on the software renderer), and nothing on screen
// needs a program before the first draw. So the probe also leaves a small
// context sharing its objects on the hidden window, where a helper thread
// links the present pass while start-up goes on; the device that takes the
// probe's context adopts the programs when it first presents. The results are
// read only after the thread is waited for.
static SDL_GLContext s_helperCtx;
static SDL_Thread* s_helper;
static PresentPrograms s_helperOut;
// Posted once a detection started beside start-up (d3dgl_StartProbe) has the
// identity; NULL when none is under way.
static SDL_sem* s_detected;
static SDL_Window* s_deviceWindow;  // its window for the device (d3dgl_StartProbe)

// Waits for the helper and ends its context if it has not (a helper that
// never ran): the programs stay with the probe's context, which shares them.
static void EndHelper()
{
    if (s_helper)
        SDL_WaitThread(s_helper, nullptr);
    s_helper = nullptr;
    if (s_helperCtx)
        SDL_GL_DeleteContext(s_helperCtx);
    s_helperCtx = nullptr;
}

// Ends a kept probe context nobody took, the helper's, and the video use
// they held.
void d3dgl_DropProbeContext()
{
    EndHelper();
    s_helperOut = PresentPrograms{};
    if (s_detected) {
        SDL_DestroySemaphore(s_detected);
        s_detected = nullptr;
        s_deviceWindow = nullptr;
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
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

// The kept probe context made current on `window`, handed over to the
// caller; NULL when there is none or it cannot draw there (then it is
// dropped and the caller makes its own). *helperPass tells whether the
// helper's present pass is the caller's to take (TakeHelperPass); the hidden
// window stays until then.
static SDL_GLContext TakeProbeContext(SDL_Window* window, int* helperPass)
{
    *helperPass = 0;
    if (!s_probeCtx)
        return nullptr;
    SDL_GLContext ctx = nullptr;
    if (SDL_GL_MakeCurrent(window, s_probeCtx) == 0) {
        ctx = s_probeCtx;
        s_probeCtx = nullptr;
    }
    if (ctx && s_helper)
        *helperPass = 1;
    else
        d3dgl_DropProbeContext();
    return ctx;
}

// The helper's present pass for the device that took the probe's context,
// once the helper is done; then the probe's leftovers go. 0 with the
// programs, -1 when the helper made none (the caller builds its own).
static int TakeHelperPass(PresentPrograms* out)
{
    EndHelper();
    *out = s_helperOut;
    s_helperOut = PresentPrograms{};
    d3dgl_DropProbeContext();
    return out->program && out->copy ? 0 : -1;
}

static int HelperMain(void* data);
static void HelperWork(SDL_Window* w);

// The detection's contexts on the hidden window `w`, made on the calling
// thread: the probe's context, in which the driver's identity is read, and
// the helper's, made while the probe's is current here so that it shares its
// objects. setShare: ask for the sharing here; else the caller has asked
// already (on a thread with no context current the probe's shares nothing).
// s_id.state says how it went; on success both are kept and neither is
// current here, else neither is kept.
static void DetectOn(SDL_Window* w, int setShare)
{
    s_id.state = -1;
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx) {
        fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
        return;
    }
    if (s_glLoaded || LoadGL() == 0) {
        PinDriver();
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
    if (setShare)
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    s_helperCtx = SDL_GL_CreateContext(w);
    if (setShare)
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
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
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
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
    DetectOn(w, 1);
    KeepOrDropProbe(w);
    if (s_id.state == 1 && s_helperCtx) {
        s_helperOut = PresentPrograms{};
        s_helper = SDL_CreateThread(HelperMain, "kvq present pass", w);
        if (!s_helper)
            EndHelper();
    }
}

// The detection started beside start-up (d3dgl_StartProbe): one thread makes
// the contexts and reads the identity, says so, then links the present pass.
// The window the device will draw on, when known, is drawn on once first:
// the driver makes its buffers then rather than when the device takes over.
static int DetectMain(void* data)
{
    SDL_Window* w = (SDL_Window*)data;
    DetectOn(w, 0);
    const int ok = s_id.state == 1 && s_helperCtx;
    if (s_id.state == 1 && s_deviceWindow && SDL_GL_MakeCurrent(s_deviceWindow, s_probeCtx) == 0)
        SDL_GL_MakeCurrent(s_deviceWindow, nullptr);
    SDL_SemPost(s_detected);
    if (ok)
        HelperWork(w);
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
        // Until the detection is awaited the thread's contexts are the only
        // ones made: the main thread leaves the attributes alone till then.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        s_helper = SDL_CreateThread(DetectMain, "kvq gl detection", w);
    }
    if (s_helper) {
        s_probeWindow = w;
        return;
    }
    if (w) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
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

// ---- formats -----------------------------------------------------------------------------
struct PixelLayout
{
    GLenum internal, format, type;
    int bytes;
};

// Render-target formats as OpenGL reads and writes them.
static PixelLayout LayoutOf(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_R5G6B5:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    default:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
    }
}

// Texture formats: memory layout as OpenGL takes it, and the swizzle that
// gives Direct3D's channels (X formats read alpha as one; L8 and A8 live in
// the red channel).
struct TexLayout
{
    GLenum internal, format, type;
    GLint swizzle[4];
    GLenum compressed;  // S3TC format, 0 for the others
    int palette;  // P8: expanded through the current palette to BGRA on upload
};

static int TexLayoutOf(D3DFORMAT f, TexLayout* t)
{
    const GLint rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    const GLint rgb1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
    auto set = [&](GLenum in, GLenum fmt, GLenum type, const GLint* sw, GLenum comp = 0) {
        t->internal = in;
        t->format = fmt;
        t->type = type;
        memcpy(t->swizzle, sw, sizeof(t->swizzle));
        t->compressed = comp;
        t->palette = 0;
    };
    switch (f) {
    case D3DFMT_A8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rgba); return 0;
    case D3DFMT_X8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rgb1); return 0;
    case D3DFMT_R8G8B8: set(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, rgb1); return 0;
    case D3DFMT_R5G6B5: set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, rgb1); return 0;
    case D3DFMT_A1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, rgba); return 0;
    case D3DFMT_X1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, rgb1); return 0;
    case D3DFMT_A4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, rgba); return 0;
    case D3DFMT_X4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, rgb1); return 0;
    case D3DFMT_A8: {
        const GLint sw[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, sw);
        return 0;
    }
    case D3DFMT_L8: {
        const GLint sw[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, sw);
        return 0;
    }
    case D3DFMT_A8L8: {
        const GLint sw[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, sw);
        return 0;
    }
    case D3DFMT_V8U8: {
        const GLint sw[4] = {GL_RED, GL_GREEN, GL_ONE, GL_ONE};
        set(GL_RG8_SNORM, GL_RG, GL_BYTE, sw);
        return 0;
    }
    case D3DFMT_P8:
        set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, rgba);
        t->palette = 1;
        return 0;
    // DXT2 and DXT4 are DXT3 and DXT5 with premultiplied colours.
    case D3DFMT_DXT1:
        set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, rgba, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
        return 0;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, rgba, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
        return 0;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, rgba, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        return 0;
    default:
        return -1;
    }
}

// ---- translation tables --------------------------------------------------------------------
static GLenum CompareFunc(DWORD f)
{
    static const GLenum k[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f >= 1 && f <= 8 ? k[f - 1] : GL_ALWAYS;
}

static GLenum BlendFactor(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

static GLenum StencilOp(DWORD op)
{
    static const GLenum k[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 1 && op <= 8 ? k[op - 1] : GL_KEEP;
}

// MIRRORONCE needs OpenGL 4.4 or its extension; without, it mirrors on.
static GLenum AddressMode(DWORD a, int mirrorOnce)
{
    if (a == D3DTADDRESS_MIRRORONCE && !mirrorOnce)
        return GL_MIRRORED_REPEAT;
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

static GLenum PrimitiveMode(D3DPRIMITIVETYPE t)
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

static UINT PrimitiveVertices(D3DPRIMITIVETYPE type, UINT prims)
{
    switch (type) {
    case D3DPT_POINTLIST: return prims;
    case D3DPT_LINELIST: return prims * 2;
    case D3DPT_LINESTRIP: return prims + 1;
    case D3DPT_TRIANGLELIST: return prims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return prims + 2;
    default: return 0;
    }
}

static void ColourOf(D3DCOLOR c, float* out)
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// ---- matrices (Direct3D's row vectors) ------------------------------------------------------
static D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The matrix normals go through: the inverse transpose of the upper 3x3, row
// by row as GLSL's mat3 reads it back into a row-vector product.
static void NormalMatrix(const D3DMATRIX& m, float out[9])
{
    float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // Cofactor matrix / det is the inverse transpose.
    float cof[9] = {A, B, C, -(b * i - c * h), a * i - c * g, -(a * h - b * g), b * f - c * e, -(a * f - c * d),
                    a * e - b * d};
    for (int k = 0; k < 9; k++)
        out[k] = cof[k] * inv;
}

// ---- the device's OpenGL objects -----------------------------------------------------------
enum { GPU_TEXTURE = 1, GPU_BUFFER = 2, GPU_DEPTH = 3 };

struct GpuRes
{
    int kind = 0;
    GLuint name = 0;
    GLenum target = 0;
    // textures and colour surfaces: surfaces face by face, level by level
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<Surface*> surfs;
    UINT levels = 1;
    std::vector<uint32_t> uploaded;  // surface version in OpenGL
    std::vector<uint8_t> gpuNewer;  // drawn into since memory was last read
    TexLayout layout{};
    int decode = 0;  // DXT decoded on the CPU
    int baseLevel = 0;
    UINT palette = 0;  // P8: the palette number and stamp the levels were expanded with
    uint32_t paletteStamp = 0;
    // buffers
    uint32_t version = ~0u;
    GLsizeiptr size = 0;
    uint32_t maxIndexVersion = ~0u, maxIndex = 0;
    GLenum depthAttach = GL_DEPTH_ATTACHMENT;
};

enum { G_XFORM, G_LIGHT, G_TEXM, G_FOG, G_MISC, G_VP, G_COUNT };

enum {
    U_WV, U_NM, U_PROJ, U_WORLD, U_TEXM, U_VP, U_SHIFT, U_POINTSIZE, U_CLIP, U_FOG, U_MATD, U_MATA, U_MATS, U_MATE,
    U_AMBIENT, U_POWER, U_LPOS, U_LDIR, U_LDIFF, U_LSPEC, U_LAMB, U_LATT, U_LSPOT, U_TFACTOR, U_FOGCOLOR, U_ALPHAREF,
    U_FOGW, U_POINTSCALE, U_POINTRANGE, U_COUNT
};
static const char* const kUniformNames[U_COUNT] = {
    "uWV", "uNM", "uProj", "uWorld", "uTexM", "uVp", "uShift", "uPointSize", "uClip", "uFog", "uMatD", "uMatA",
    "uMatS", "uMatE", "uAmbient", "uPower", "uLPos", "uLDir", "uLDiff", "uLSpec", "uLAmb", "uLAtt", "uLSpot",
    "uTFactor", "uFogColor", "uAlphaRef", "uFogW", "uPointScale", "uPointRange"};

// A vertex or pixel shader's token stream, checked and decoded once and
// shared by every handle made from the same tokens (and, for a vertex
// shader, the same declared inputs).
struct GLShader
{
    ShProgram prog;
    uint32_t id;  // names the shader in program keys
    uint32_t inputs;  // vertex shaders: bit n when the declaration feeds vn
};

struct FfpProgram
{
    FfpKey key;
    GLuint name = 0;
    GLint cLoc = -1, pcLoc = -1;  // shader constants, when shaders make the program
    uint32_t cSeen = 0, pcSeen = 0;
    GLint loc[U_COUNT];
    uint32_t seen[G_COUNT] = {};
};

// What the device last told OpenGL; every field starts unknown (all bits
// set) so that the first draw after an invalidation sends everything.
struct GLShadow
{
    GLuint program, fbo, arrayBuf, elementBuf;
    GLint unit;
    GLuint tex[FFP_STAGES];
    GLenum texTarget[FFP_STAGES];
    GLint depthTest, depthMask, cull, blend, stencil, dither, offset;
    GLenum depthFunc, cullFace, src, dst, eq, sfunc, sfail, szfail, spass, polygonMode;
    GLint sref;
    GLuint smask, swmask, colourMask, clipMask;
    float offsetUnits;
    struct Attr
    {
        GLint on;
        GLuint buf;
        GLint type;
        GLsizei stride;
        uintptr_t off;
    } attr[FFP_INPUTS];
};

static GLuint CompileShader(GLenum kind, const char* text, const char* what)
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

static GLuint LinkProgram(const char* vsText, const char* fsText, const char* what)
{
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vsText, what), fs = CompileShader(GL_FRAGMENT_SHADER, fsText, what);
    if (!vs || !fs) {
        if (vs)
            gl.DeleteShader(vs);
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
static int BuildPresentPrograms(PresentPrograms* out)
{
    *out = PresentPrograms{0, 0, {-1, -1}};
    GLuint program = LinkProgram(kPresentVS, kPresentFS, "present");
    GLuint copy = LinkProgram(kPresentVS, kCopyFS, "present copy");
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

// The software renderer compiles a program's drawing code at its first draw
// with each set of states, and keeps it with the program, which the device's
// context shares. So the helper draws the plain present pass once as Present
// will (states, sampler, a texture of the back buffer's layout) into its
// hidden window, and the first present finds that code made.
static void WarmPresentDraw(const PresentPrograms& pp)
{
    const PixelLayout l = LayoutOf(D3DFMT_X8R8G8B8);
    GLuint tex = 0, sampler = 0, vao = 0;
    gl.GenTextures(1, &tex);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, (GLint)l.internal, 4, 4, 0, l.format, l.type, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.GenSamplers(1, &sampler);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.BindSampler(0, sampler);
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, 16, 16);
    gl.UseProgram(pp.copy);
    gl.Uniform1f(pp.flip[1], 1.0f);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.UseProgram(0);
    gl.BindVertexArray(0);
    gl.BindSampler(0, 0);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteSamplers(1, &sampler);
    gl.DeleteTextures(1, &tex);
}

// The helper's part on the hidden window `w`: the present pass in the
// helper's context. Without it (no second context or no thread) the device
// builds its present pass itself.
static void HelperWork(SDL_Window* w)
{
    s_helperOut = PresentPrograms{};
    if (SDL_GL_MakeCurrent(w, s_helperCtx) == 0) {
        if (BuildPresentPrograms(&s_helperOut) == 0)
            WarmPresentDraw(s_helperOut);
        // Another context uses the programs next: they are complete before it may.
        gl.Finish();
        SDL_GL_MakeCurrent(w, nullptr);
    }
    // Ended here, while the start-up goes on, rather than by the first present
    // (the probe's context keeps the programs).
    SDL_GL_DeleteContext(s_helperCtx);
    s_helperCtx = nullptr;
}

static int HelperMain(void* data)
{
    HelperWork((SDL_Window*)data);
    return 0;
}

static int HasExtension(const char* name)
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
static int s_noS3tc = 0;
void d3dtest_ForceDxtDecode(int on)
{
    s_noS3tc = on;
}

static int s_keepWindow = 0;
static std::vector<uint32_t> s_windowPicture;
static int s_windowW = 0, s_windowH = 0;
void d3dtest_KeepWindowPicture(int on)
{
    s_keepWindow = on;
    if (!on) {
        s_windowPicture.clear();
        s_windowPicture.shrink_to_fit();
        s_windowW = s_windowH = 0;
    }
}

const uint32_t* d3dtest_WindowPicture(int* width, int* height)
{
    *width = s_windowW;
    *height = s_windowH;
    return s_windowPicture.empty() ? nullptr : s_windowPicture.data();
}

// The window's rows run bottom first: turned over into 0xFFRRGGBB, top first.
static void KeepWindowPicture(int w, int h)
{
    std::vector<uint8_t> rgba((size_t)w * (size_t)h * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    s_windowPicture.assign((size_t)w * (size_t)h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &rgba[((size_t)(h - 1 - y) * (size_t)w + (size_t)x) * 4];
            s_windowPicture[(size_t)y * (size_t)w + (size_t)x] =
                0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | (uint32_t)p[2];
        }
    s_windowW = w;
    s_windowH = h;
}

// ---- the device ----------------------------------------------------------------------------
enum : GLsizeiptr { RING_BYTES = 4 << 20 };
enum { UPLOAD_UNIT = 15 };

class GLDevice final : public DeviceBase
{
public:
    GLDevice(D3DObject* d3d, UINT adapter, HWND focus, DWORD behavior) : DeviceBase(d3d, adapter, focus, behavior)
    {
        recording = 0;
        log.on = 0;
        for (uint32_t& g : gen_)
            g = 1;
    }

    HRESULT Create(const D3DPRESENT_PARAMETERS& p) override
    {
        HWND hwnd = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
        window_ = (SDL_Window*)plat_NativeWindow(hwnd);
        if (!window_) {
            fprintf(stderr, "Direct3D over OpenGL: the device window has no SDL window\n");
            return D3DERR_INVALIDCALL;
        }
        SetContextAttributes();
        int helperPass = 0;
        ctx_ = TakeProbeContext(window_, &helperPass);
        if (!ctx_)
            ctx_ = SDL_GL_CreateContext(window_);
        if (!ctx_) {
            fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        if ((!s_glLoaded && LoadGL() != 0) || BuildPresentPass(helperPass) != 0)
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
        }
        return hr;
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override
    {
        Unheld();
        sigs_[0] = sigs_[1] = 0;
        HRESULT hr = DeviceBase::Reset(p);
        if (!hr)
            StatesReset();
        return hr;
    }

    // ---- state setters: the base keeps the values, these note what changed ----
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        Note(H_RS, {state, value});
        DWORD old = state < D3DRS_COUNT ? st_.rs[state] : 0;
        HRESULT hr = DeviceBase::SetRenderState(state, value);
        if (hr || old == value)
            return hr;
        switch (state) {
        case D3DRS_AMBIENT: gen_[G_LIGHT]++; break;
        case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY: gen_[G_FOG]++; break;
        case D3DRS_TEXTUREFACTOR: case D3DRS_ALPHAREF: case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN:
        case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A: case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
            gen_[G_MISC]++;
            break;
        default: keyDirty_ = 1; rsDirty_ = 1; break;
        }
        return hr;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        Note(H_TSS, {stage, type, value});
        HRESULT hr = DeviceBase::SetTextureStageState(stage, type, value);
        if (hr)
            return hr;
        switch (type) {
        case D3DTSS_ADDRESSU: case D3DTSS_ADDRESSV: case D3DTSS_ADDRESSW: case D3DTSS_BORDERCOLOR:
        case D3DTSS_MAGFILTER: case D3DTSS_MINFILTER: case D3DTSS_MIPFILTER: case D3DTSS_MIPMAPLODBIAS:
        case D3DTSS_MAXANISOTROPY:
            samplerDirty_ |= 1u << stage;
            break;
        case D3DTSS_MAXMIPLEVEL:
            break;
        default:
            keyDirty_ = 1;
            break;
        }
        return hr;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override
    {
        Note(H_TEXTURE, {stage, IdOf(texture)}, nullptr, 0, texture);
        if (holding_)
            held_.back().texture = texture;
        HRESULT hr = DeviceBase::SetTexture(stage, texture);
        if (!hr)
            keyDirty_ = 1;
        return hr;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override
    {
        Note(H_TRANSFORM, {state}, m, m ? sizeof *m : 0);
        HRESULT hr = DeviceBase::SetTransform(state, m);
        if (!hr)
            TransformChanged(state);
        return hr;
    }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override
    {
        Unheld();  // changes a value rather than setting it
        HRESULT hr = DeviceBase::MultiplyTransform(state, m);
        if (!hr)
            TransformChanged(state);
        return hr;
    }
    HRESULT SetMaterial(const D3DMATERIAL8* m) override
    {
        Note(H_MATERIAL, {}, m, m ? sizeof *m : 0);
        HRESULT hr = DeviceBase::SetMaterial(m);
        if (!hr)
            gen_[G_LIGHT]++;
        return hr;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT8* l) override
    {
        Note(H_LIGHT, {index}, l, l ? sizeof *l : 0);
        HRESULT hr = DeviceBase::SetLight(index, l);
        if (!hr) {
            gen_[G_LIGHT]++;
            keyDirty_ = 1;
        }
        return hr;
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        Note(H_LIGHTON, {index, (uint32_t)enable});
        HRESULT hr = DeviceBase::LightEnable(index, enable);
        if (!hr) {
            gen_[G_LIGHT]++;
            keyDirty_ = 1;
        }
        return hr;
    }
    HRESULT SetClipPlane(DWORD index, const float* plane) override
    {
        Note(H_CLIP, {index}, plane, plane ? 4 * sizeof(float) : 0);
        HRESULT hr = DeviceBase::SetClipPlane(index, plane);
        if (!hr)
            gen_[G_XFORM]++;
        return hr;
    }
    HRESULT SetVertexShader(DWORD handle) override
    {
        Note(H_VS, {handle});
        HRESULT hr = DeviceBase::SetVertexShader(handle);
        if (!hr)
            keyDirty_ = 1;
        return hr;
    }
    HRESULT SetRenderTarget(IDirect3DSurface8* rt, IDirect3DSurface8* ds) override
    {
        Unheld();
        // A held depth or stencil clear belongs to the buffer it was asked of.
        if (!heldClears_.empty() && ctx_) {
            Current();
            FlushHeldClears();
        }
        HRESULT hr = DeviceBase::SetRenderTarget(rt, ds);
        if (!hr) {
            targetFbo_ = 0;
            rsDirty_ = 1;  // depth and stencil tests follow the depth buffer's presence
        }
        return hr;
    }

    HRESULT BeginScene() override
    {
        Note(H_BEGIN, {});
        return DeviceBase::BeginScene();
    }
    HRESULT EndScene() override
    {
        Note(H_END, {});
        return DeviceBase::EndScene();
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        if (count > 4096)
            Unheld();
        else
            Note(H_CLEAR, {count, flags, color, stencil}, rects, rects ? count * sizeof(D3DRECT) : 0, nullptr, z);
        HRESULT hr = DeviceBase::Clear(count, rects, flags, color, z, stencil);
        if (!hr)
            NoteClear(count, flags);
        return hr;
    }
    HRESULT SetViewport(const D3DVIEWPORT8* v) override
    {
        Note(H_VIEWPORT, {}, v, v ? sizeof *v : 0);
        return DeviceBase::SetViewport(v);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        Note(H_STREAM, {stream, stride, IdOf(buffer)}, nullptr, 0, buffer);
        if (holding_)
            held_.back().vertices = buffer;
        return DeviceBase::SetStreamSource(stream, buffer, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override
    {
        Note(H_INDICES, {baseVertexIndex, IdOf(buffer)}, nullptr, 0, buffer);
        if (holding_)
            held_.back().indices = buffer;
        return DeviceBase::SetIndices(buffer, baseVertexIndex);
    }
    // These change what held draws would read: the held calls are drawn first.
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override
    {
        Unheld();
        return DeviceBase::UpdateTexture(source, dest);
    }
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override
    {
        Unheld();
        return DeviceBase::SetPaletteEntries(paletteNumber, entries);
    }
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override
    {
        Unheld();
        return DeviceBase::SetCurrentTexturePalette(paletteNumber);
    }
    void BufferLocking(BufferCore* b) override
    {
        if (holding_ && b->drawFrame == frameNo_)
            Unheld();
        b->lockFrame = frameNo_;
    }

    // ---- shaders ----
    // A declaration alone feeds the fixed-function pipeline; with a function
    // the program is checked (the base refuses a malformed one), translated
    // and its stage compiled here, once per token stream. A translation or
    // compile that fails is logged, leaves the handle 0 and answers E_FAIL:
    // the caller's no-shader path takes over.
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override
    {
        VertexLayout layout;
        size_t n = 0;
        while (declaration && n < 4096 && declaration[n] != D3DVSD_END())
            n++;
        if (!declaration || n == 4096 || ffp_LayoutFromDeclaration(declaration, n + 1, &layout, !function) != 0)
            return Rec(D3DOP_CreateVertexShader, D3DERR_INVALIDCALL, {0, 0, 0, usage});
        GLShader* shader = nullptr;
        if (function) {
            ShProgram prog;
            size_t len = sh_Check(function, SH_MAX_TOKENS, &prog, nullptr, 0);
            if (len == 0 || prog.pixel)
                return DeviceBase::CreateVertexShader(declaration, function, handle, usage);  // refuses and records
            uint32_t inputs = 0;
            for (int i = 0; i < layout.count; i++)
                inputs |= 1u << layout.el[i].reg;
            shader = ShaderFor(function, len, inputs);
            if (!shader)
                return NotTranslated(D3DOP_CreateVertexShader, handle, {0, (uint32_t)(n + 1), (uint32_t)len, usage});
        }
        HRESULT hr = DeviceBase::CreateVertexShader(declaration, function, handle, usage);
        if (!hr) {
            declLayouts_[*handle] = layout;
            if (shader)
                vsFuncs_[*handle] = shader;
        }
        return hr;
    }
    HRESULT NotTranslated(D3DRecOp op, DWORD* handle, std::initializer_list<uint32_t> args)
    {
        if (handle)
            *handle = 0;
        return Rec(op, E_FAIL, args);
    }
    HRESULT DeleteVertexShader(DWORD handle) override
    {
        Unheld();
        HRESULT hr = DeviceBase::DeleteVertexShader(handle);
        if (!hr) {
            declLayouts_.erase(handle);
            vsFuncs_.erase(handle);
            keyDirty_ = 1;
        }
        return hr;
    }
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override
    {
        ShProgram prog;
        size_t len = function ? sh_Check(function, SH_MAX_TOKENS, &prog, nullptr, 0) : 0;
        if (len == 0 || !prog.pixel)
            return DeviceBase::CreatePixelShader(function, handle);  // refuses and records
        GLShader* shader = ShaderFor(function, len, 0);
        if (!shader)
            return NotTranslated(D3DOP_CreatePixelShader, handle, {0, (uint32_t)len});
        HRESULT hr = DeviceBase::CreatePixelShader(function, handle);
        if (!hr)
            psObjs_[*handle] = shader;
        return hr;
    }
    HRESULT DeletePixelShader(DWORD handle) override
    {
        Unheld();
        HRESULT hr = DeviceBase::DeletePixelShader(handle);
        if (!hr) {
            psObjs_.erase(handle);
            keyDirty_ = 1;
        }
        return hr;
    }
    HRESULT SetPixelShader(DWORD handle) override
    {
        Note(H_PS, {handle});
        HRESULT hr = DeviceBase::SetPixelShader(handle);
        if (!hr)
            keyDirty_ = 1;
        return hr;
    }
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override
    {
        if (count > MAX_VS_CONST)
            Unheld();
        else
            Note(H_VSCONST, {reg, count}, data, data ? count * 16 : 0);
        HRESULT hr = DeviceBase::SetVertexShaderConstant(reg, data, count);
        if (!hr && count)
            VertexConstantsLoaded(reg, count);
        return hr;
    }
    void VertexConstantsLoaded(DWORD reg, DWORD count) override
    {
        constGen_[0]++;
        vsDirtyLo_ = std::min(vsDirtyLo_, (uint32_t)reg);
        vsDirtyHi_ = std::max(vsDirtyHi_, (uint32_t)(reg + count));
    }
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override
    {
        if (count > MAX_PS_CONST)
            Unheld();
        else
            Note(H_PSCONST, {reg, count}, data, data ? count * 16 : 0);
        HRESULT hr = DeviceBase::SetPixelShaderConstant(reg, data, count);
        if (!hr)
            constGen_[1]++;
        return hr;
    }

    // ---- drawing ----
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims) override
    {
        HRESULT hr = DeviceBase::DrawPrimitive(type, start, prims);
        if (hr)
            return hr;
        const VertexLayout* layout = CurrentLayout();
        UINT n = PrimitiveVertices(type, prims);
        if (!layout || !StreamsHold(*layout, start, start + n)) {
            Note(H_DRAW, {type, start, prims});
            return D3DERR_INVALIDCALL;
        }
        // What it reads, then the draw: a range too large to keep draws the
        // held calls before this one, which is then drawn here.
        NoteStreams(*layout, start, (uint64_t)start + n);
        Note(H_DRAW, {type, start, prims});
        NoteDrawRules();
        if (holding_)
            return D3D_OK;
        if (!Prepare(*layout, nullptr, 0, type))
            return D3DERR_INVALIDCALL;
        gl.DrawArrays(PrimitiveMode(type), (GLint)start, (GLsizei)n);
        return D3D_OK;
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT prims) override
    {
        HRESULT hr = DeviceBase::DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, prims);
        if (hr)
            return hr;
        const VertexLayout* layout = CurrentLayout();
        IndexBuffer* ib = static_cast<IndexBuffer*>(st_.indices);
        UINT n = PrimitiveVertices(type, prims);
        int wide = ib->format == D3DFMT_INDEX32;
        // Every index the draw reads must name a vertex inside the streams.
        // A held frame reads the indices in memory; OpenGL's copy may be older.
        const bool written = Noting() && layout && StreamsWritten(*layout);
        const uint32_t seen = holding_ || written ? ScanMaxIndex(ib, startIndex, n) : 0;
        uint32_t top = holding_ ? seen : MaxIndex(ib, startIndex, n);
        if (!layout || !StreamsHold(*layout, st_.baseVertex, (uint64_t)st_.baseVertex + top + 1)) {
            Note(H_DRAWINDEXED, {type, minIndex, numVertices, startIndex, prims});
            return D3DERR_INVALIDCALL;
        }
        NoteRange(ib, ib, (uint64_t)startIndex * (wide ? 4 : 2), (uint64_t)n * (wide ? 4 : 2));
        NoteStreams(*layout, st_.baseVertex, (uint64_t)st_.baseVertex + seen + 1);
        Note(H_DRAWINDEXED, {type, minIndex, numVertices, startIndex, prims});
        NoteDrawRules();
        if (holding_)
            return D3D_OK;
        GpuRes* g = SyncBuffer(ib, ib, GL_ELEMENT_ARRAY_BUFFER);
        if (!Prepare(*layout, nullptr, 0, type))
            return D3DERR_INVALIDCALL;
        BindElements(g->name);
        gl.DrawElementsBaseVertex(PrimitiveMode(type), (GLsizei)n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                  (const void*)((uintptr_t)startIndex * (wide ? 4 : 2)), (GLint)st_.baseVertex);
        return D3D_OK;
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* vertices, UINT stride) override
    {
        HRESULT hr = DeviceBase::DrawPrimitiveUP(type, prims, vertices, stride);
        if (hr)
            return hr;
        const VertexLayout* layout = CurrentLayout();
        UINT n = PrimitiveVertices(type, prims);
        Note(H_DRAWUP, {type, prims, stride}, vertices, (size_t)n * stride);
        if (!layout || !LayoutFits(*layout, stride))
            return D3DERR_INVALIDCALL;
        NoteDrawRules();
        if (holding_)
            return D3D_OK;
        GLintptr off = RingPut(&upVbo_, &upVboPos_, &upVboCap_, GL_ARRAY_BUFFER, vertices, (size_t)n * stride, stride);
        if (!Prepare(*layout, &upVbo_, stride, type))
            return D3DERR_INVALIDCALL;
        gl.DrawArrays(PrimitiveMode(type), (GLint)(off / stride), (GLsizei)n);
        return D3D_OK;
    }

    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT prims,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override
    {
        HRESULT hr = DeviceBase::DrawIndexedPrimitiveUP(type, minIndex, numVertices, prims, indices, indexFormat,
                                                        vertices, stride);
        if (hr)
            return hr;
        const VertexLayout* layout = CurrentLayout();
        UINT n = PrimitiveVertices(type, prims);
        int wide = indexFormat == D3DFMT_INDEX32;
        uint64_t count = (uint64_t)minIndex + numVertices;
        // The vertices, then the indices.
        if (count > 0xFFFFFFu)
            Unheld();
        else
            Note(H_DRAWINDEXEDUP, {type, minIndex, numVertices, prims, (uint32_t)indexFormat, stride}, vertices,
                 (size_t)count * stride, nullptr, 0.0f, indices, (size_t)n * (wide ? 4 : 2));
        if (!layout || !LayoutFits(*layout, stride) || count > 0xFFFFFFu)
            return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < n; i++) {
            uint32_t v = wide ? ((const uint32_t*)indices)[i] : ((const uint16_t*)indices)[i];
            if (v >= count)
                return D3DERR_INVALIDCALL;
        }
        NoteDrawRules();
        if (holding_)
            return D3D_OK;
        GLintptr voff = RingPut(&upVbo_, &upVboPos_, &upVboCap_, GL_ARRAY_BUFFER, vertices, (size_t)count * stride,
                                stride);
        if (!Prepare(*layout, &upVbo_, stride, type))
            return D3DERR_INVALIDCALL;
        BindElements(upIbo_);
        GLintptr ioff = RingPut(&upIbo_, &upIboPos_, &upIboCap_, GL_ELEMENT_ARRAY_BUFFER, indices,
                                (size_t)n * (wide ? 4 : 2), wide ? 4 : 2);
        gl.DrawElementsBaseVertex(PrimitiveMode(type), (GLsizei)n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                  (const void*)ioff, (GLint)(voff / stride));
        return D3D_OK;
    }

    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override
    {
        Unheld();
        HRESULT hr = log.Injected(D3DOP_GetFrontBuffer);
        Surface* dst = dest ? dynamic_cast<Surface*>(dest) : nullptr;
        if (!hr && (!dst || dst->owner != this || dst->desc.Format != D3DFMT_A8R8G8B8 || !frontFbo_ ||
                    dst->desc.Width < width_ || dst->desc.Height < height_))
            hr = D3DERR_INVALIDCALL;
        if (!hr) {
            Current();
            if (!frontValid_ && !backDirty_) {
                // The back buffer still holds the presented picture.
                Resolve();
                DrawPresented(frontFbo_, (GLsizei)width_, (GLsizei)height_, 0);
                frontValid_ = 1;
                Invalidate();
                ViewportChanged();
            }
            if (!frontValid_) {
                // Drawn over since it was presented and not kept: from the
                // next present on, every present keeps its picture.
                keepFront_ = 1;
                hr = D3DERR_NOTAVAILABLE;
            }
        }
        if (!hr) {
            ReadRows(frontFbo_, D3DFMT_A8R8G8B8, width_, height_, dst);
            dst->version++;
        }
        return Rec(D3DOP_GetFrontBuffer, hr, {dst ? dst->resId : 0});
    }

    void SurfaceFetch(Surface* s) override
    {
        Unheld();
        if (!ctx_)
            return;
        if (s == backBuffer_) {
            if (!fbo_)
                return;
            Current();
            Resolve();
            ReadRows(fbo_, s->desc.Format, width_, height_, s);
            return;
        }
        int index = 0;
        GpuRes* g = ColourRecord(s, &index, 0);
        if (!g || !g->gpuNewer[index])
            return;
        Current();
        GLuint fbo = FboFor(ColourAttach(g, index), Attach{});
        if (fbo)
            ReadRows(fbo, s->desc.Format, s->desc.Width, s->desc.Height, s);
        g->gpuNewer[index] = 0;
    }

    void SurfaceStore(Surface* s) override
    {
        Unheld();
        if (!ctx_)
            return;
        Current();
        if (s == backBuffer_) {
            if (!colourTex_)
                return;
            // Goes to the single-sample back buffer; a multisampled one gets it
            // back only through the next Clear or draw, as on hardware that
            // resolves at Present.
            PixelLayout l = LayoutOf(s->desc.Format);
            backDirty_ = 1;
            BindForUpload(GL_TEXTURE_2D, colourTex_);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)width_, (GLsizei)height_, l.format, l.type,
                             s->bits.data());
            return;
        }
        // Render-target surfaces take their memory now; texture levels are
        // uploaded when next drawn with.
        int index = 0;
        GpuRes* g = ColourRecord(s, &index, 0);
        if (g && !s->container)
            SyncTexture(g);
    }

    int HeldClears() const { return (int)heldClears_.size(); }
    int HoldFrames(int on)
    {
        const int was = holdFrames_;
        if (!on)
            Unheld();
        holdFrames_ = on != 0;
        return was;
    }
    uint64_t FramesMatched() const { return matched_; }

    // The present benchmark's floor: the window cleared and swapped, nothing
    // else, on the device's own context.
    int PresentFloor()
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
    int DirectDraws(const void* vertices, UINT bytes, UINT stride, int draws, int triangles, int every)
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
            benchProgram_ = LinkProgram(vs, fs, "benchmark");
            gl.GenVertexArrays(1, &benchVao_);
            gl.GenBuffers(1, &benchVbo_);
            if (!benchProgram_)
                return -1;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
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
    unsigned TakeError()
    {
        if (!ctx_)
            return 0;
        Current();
        GLenum first = gl.GetError(), e = first;
        for (int i = 0; e != GL_NO_ERROR && i < 64; i++)
            e = gl.GetError();
        return first;
    }

    void Finish()
    {
        if (ctx_) {
            Current();
            gl.Finish();
        }
    }

    void Forget(ResTag* tag) override
    {
        GpuRes* g = (GpuRes*)tag->gpu;
        if (!g)
            return;
        Current();
        DropFbos(g->name);
        FreeGpu(g);
        tag->gpu = nullptr;
        gpuTags_.erase(tag);
        Invalidate();
    }

protected:
    ~GLDevice() override
    {
        if (watching_)
            SDL_DelEventWatch(WindowWatch, this);
        DropHeld();
        if (ctx_) {
            Current();
            AdoptPresentPass();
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
            SDL_GL_DeleteContext(ctx_);
        }
    }

    HRESULT MakeSurfaces(const D3DPRESENT_PARAMETERS& p) override
    {
        HRESULT hr = DeviceBase::MakeSurfaces(p);
        if (hr)
            return hr;
        Current();
        DeleteTargets();
        width_ = p.BackBufferWidth;
        height_ = p.BackBufferHeight;
        samples_ = p.MultiSampleType >= 2 ? (GLsizei)p.MultiSampleType : 0;
        PixelLayout l = LayoutOf(p.BackBufferFormat);
        GLsizei w = (GLsizei)width_, h = (GLsizei)height_;

        colourTex_ = NewTexture(l.internal, l.format, l.type, w, h);
        gl.GenFramebuffers(1, &fbo_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTex_, 0);
        GLenum depthFormat = 0;
        depthAttach_ = GL_DEPTH_ATTACHMENT;
        if (p.EnableAutoDepthStencil) {
            if (d3d_StencilBits(p.AutoDepthStencilFormat)) {
                depthFormat = GL_DEPTH24_STENCIL8;
                depthAttach_ = GL_DEPTH_STENCIL_ATTACHMENT;
            } else {
                depthFormat = p.AutoDepthStencilFormat == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
            }
        }
        if (samples_) {
            gl.GenFramebuffers(1, &msFbo_);
            gl.BindFramebuffer(GL_FRAMEBUFFER, msFbo_);
            msColour_ = NewRenderbuffer(l.internal, w, h, samples_);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour_);
        }
        if (depthFormat) {
            depthRb_ = NewRenderbuffer(depthFormat, w, h, samples_);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttach_, GL_RENDERBUFFER, depthRb_);
        }
        int ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (samples_) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
            ok = ok && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        frontTex_ = NewTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h);
        gl.GenFramebuffers(1, &frontFbo_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontTex_, 0);
        ok = ok && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // The new back buffer starts black like the front buffer.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.DepthMask(GL_TRUE);
        gl.StencilMask(0xFF);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
        gl.Clear(GL_COLOR_BUFFER_BIT | (depthFormat ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        frontValid_ = 1;
        backDirty_ = 0;
        Invalidate();
        targetFbo_ = 0;
        if (!ok) {
            fprintf(stderr, "Direct3D over OpenGL: back buffer %ux%u could not be made\n", width_, height_);
            DeleteTargets();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        if (plat_HasDisplay())
            SDL_SetWindowFullscreen(window_, p.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return D3D_OK;
    }

    // Rows of every framebuffer here run top first, as Direct3D's do: the
    // generated programs flip y, so texture data goes up and comes back
    // unflipped and only the final copy into the window turns it over.
    void ViewportChanged() override
    {
        gen_[G_VP]++;
        if (!ctx_)
            return;
        Current();
        const D3DVIEWPORT8& v = st_.viewport;
        gl.Viewport((GLint)v.X, (GLint)v.Y, (GLsizei)v.Width, (GLsizei)v.Height);
        gl.DepthRange(v.MinZ, v.MaxZ);
    }

    void ClearRects(const std::vector<D3DRECT>& rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        if (!fbo_ || holding_)
            return;
        Current();
        GLuint fbo = TargetFbo();
        if (!fbo)
            return;
        BindFbo(fbo);
        // A clear ignores the write masks the states may have set.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.DepthMask(GL_TRUE);
        gl.StencilMask(0xFF);
        float c[4];
        ColourOf(color, c);
        gl.ClearColor(c[0], c[1], c[2], targetAlpha_ ? c[3] : 1.0f);
        const GLbitfield held = ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                                ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
        if (held)
            HoldClear(rects, held, z, (GLint)(stencil & 0xFF));
        if (flags & D3DCLEAR_TARGET) {
            gl.Enable(GL_SCISSOR_TEST);
            for (const D3DRECT& r : rects) {
                gl.Scissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
                gl.Clear(GL_COLOR_BUFFER_BIT);
            }
            gl.Disable(GL_SCISSOR_TEST);
            TargetDrawn();
        }
        // The masks the states set go back before the next draw, which may
        // change no state at all.
        sh_.colourMask = sh_.depthMask = ~0u;
        sh_.swmask = ~0u;
        rsDirty_ = 1;
    }

    HRESULT PresentFrame(HWND destWindow) override
    {
        if (!fbo_)
            return D3DERR_INVALIDCALL;
        Current();
        // A driver that could not make the present pass (linked beside the
        // start-up) shows nothing: the present says so.
        AdoptPresentPass();
        if (!program_ || !copyProgram_) {
            Unheld();
            return D3DERR_DRIVERINTERNALERROR;
        }
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        const int exposed = exposed_.exchange(0);
        if (holding_) {
            // The window already shows this picture.
            if (FrameSig() && FrameSig() == sigs_[0] && dw == shownW_ && dh == shownH_ && !exposed) {
                DropHeld();
                matched_++;
                EndFrame();
                return D3D_OK;
            }
            Replay();
        }
        Resolve();
        if (dw > 0 && dh > 0) {
            DrawPresented(0, dw, dh, 1);
            if (s_keepWindow)
                KeepWindowPicture(dw, dh);
        }
        if (keepFront_)
            DrawPresented(frontFbo_, (GLsizei)width_, (GLsizei)height_, 0);
        frontValid_ = keepFront_;
        backDirty_ = 0;
        SDL_GL_SwapWindow(window_);
        Invalidate();
        ViewportChanged();
        presented_ = 1;
        shownW_ = dw;
        shownH_ = dh;
        EndFrame();
        return D3D_OK;
    }

    void GammaChanged() override
    {
        Unheld();
        int identity = 1;
        for (int i = 0; i < 256 && identity; i++) {
            const WORD ch[3] = {gamma_.red[i], gamma_.green[i], gamma_.blue[i]};
            for (WORD v : ch)
                if (((uint32_t)v * 255u + 32767u) / 65535u != (uint32_t)i)
                    identity = 0;
        }
        rampIdentity_ = identity;
        if (!rampTex_)
            return;
        Current();
        uint16_t texels[256 * 4];
        for (int i = 0; i < 256; i++) {
            texels[i * 4 + 0] = gamma_.red[i];
            texels[i * 4 + 1] = gamma_.green[i];
            texels[i * 4 + 2] = gamma_.blue[i];
            texels[i * 4 + 3] = 0xFFFF;
        }
        BindForUpload(GL_TEXTURE_2D, rampTex_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, texels);
    }

private:
    struct Attach
    {
        GLenum kind = 0;  // GL_RENDERBUFFER, GL_TEXTURE_2D or a cube face; 0 none
        GLuint name = 0;
        GLint level = 0;
        GLenum point = GL_COLOR_ATTACHMENT0;
    };

    void Current()
    {
        if (SDL_GL_GetCurrentContext() != ctx_)
            SDL_GL_MakeCurrent(window_, ctx_);
    }
    GLuint DrawFbo() const { return msFbo_ ? msFbo_ : fbo_; }

    // Every shadowed value unknown: the next draw sends them all.
    void Invalidate()
    {
        memset(&sh_, 0xFF, sizeof(sh_));
        rsDirty_ = 1;
    }

    void StatesReset()
    {
        Invalidate();
        keyDirty_ = 1;
        samplerDirty_ = 0xFF;
        targetFbo_ = 0;
        for (uint32_t& g : gen_)
            g++;
        ViewportChanged();
    }

    // The 2-D drawing's programs (pre-transformed vertices with two colours
    // and two coordinate sets, default stages, with and without a texture)
    // are made ahead of the draws that want them: the keys are those of the
    // new device's states, the compiling waits until the second frame's first
    // draw, as the first frame seldom draws with default stages (the menus'
    // does not) and must not be held up. A draw that wants one sooner makes
    // it then.
    void MakeWarmKeys()
    {
        VertexLayout l;
        ffp_LayoutFromFvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, &l);
        uint8_t types[FFP_STAGES] = {};
        for (uint8_t tex = 0; tex < 2; tex++) {
            types[0] = tex;
            ffp_MakeKey(st_, l, types, 0, &warmKeys_[tex]);
        }
        warmPending_ = 1;
    }

    void WarmPrograms()
    {
        if (!warmPending_)
            return;
        warmPending_ = 0;
        for (const FfpKey& k : warmKeys_)
            ProgramFor(k);
    }

    void TransformChanged(D3DTRANSFORMSTATETYPE t)
    {
        if (t == D3DTS_VIEW) {
            gen_[G_XFORM]++;
            gen_[G_LIGHT]++;
        } else if (t == D3DTS_PROJECTION) {
            gen_[G_XFORM]++;
            gen_[G_FOG]++;
        } else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
            gen_[G_TEXM]++;
        } else {
            gen_[G_XFORM]++;
        }
    }

    void BindFbo(GLuint fbo)
    {
        if (sh_.fbo != fbo) {
            sh_.fbo = fbo;
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        }
    }

    void BindForUpload(GLenum target, GLuint name)
    {
        if (sh_.unit != UPLOAD_UNIT) {
            sh_.unit = UPLOAD_UNIT;
            gl.ActiveTexture(GL_TEXTURE0 + UPLOAD_UNIT);
        }
        gl.BindTexture(target, name);
    }

    void Resolve()
    {
        if (!msFbo_)
            return;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        gl.BlitFramebuffer(0, 0, (GLint)width_, (GLint)height_, 0, 0, (GLint)width_, (GLint)height_,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
        sh_.fbo = DrawFbo();
    }

    // Reads a w x h framebuffer into a surface (rows are top first already).
    void ReadRows(GLuint fbo, D3DFORMAT format, UINT w, UINT h, Surface* dst)
    {
        PixelLayout l = LayoutOf(format);
        UINT rowBytes = w * (UINT)l.bytes;
        UINT pitch = dst->Pitch();
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        if (rowBytes == pitch && h <= dst->desc.Height) {
            gl.ReadPixels(0, 0, (GLsizei)w, (GLsizei)h, l.format, l.type, dst->bits.data());
        } else {
            std::vector<uint8_t> rows((size_t)rowBytes * h);
            gl.ReadPixels(0, 0, (GLsizei)w, (GLsizei)h, l.format, l.type, rows.data());
            UINT copy = rowBytes < pitch ? rowBytes : pitch;
            for (UINT y = 0; y < h && y < dst->desc.Height; y++)
                memcpy(dst->bits.data() + (size_t)y * pitch, rows.data() + (size_t)y * rowBytes, copy);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, sh_.fbo == ~0u ? DrawFbo() : sh_.fbo);
    }

    GLuint NewTexture(GLenum internal, GLenum format, GLenum type, GLsizei w, GLsizei h)
    {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        BindForUpload(GL_TEXTURE_2D, t);
        gl.TexImage2D(GL_TEXTURE_2D, 0, (GLint)internal, w, h, 0, format, type, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    static GLuint NewRenderbuffer(GLenum internal, GLsizei w, GLsizei h, GLsizei samples)
    {
        GLuint rb = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples)
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, w, h);
        else
            gl.RenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        return rb;
    }

    // Depth and stencil clears wait for the first draw that tests or writes
    // them: a frame that never does (the menus', the 2-D screens') costs no
    // clear of either, and a later draw that does sees them cleared, in the
    // order they were asked for. A clear of the whole depth buffer drops the
    // waiting clears it covers; past a few, they are done at once.
    struct HeldClear
    {
        std::vector<D3DRECT> rects;
        GLbitfield bits = 0;
        float z = 1.0f;
        GLint stencil = 0;
    };
    enum { MAX_HELD_CLEARS = 8 };

    void HoldClear(const std::vector<D3DRECT>& rects, GLbitfield bits, float z, GLint stencil)
    {
        const Surface* ds = st_.depthStencil;
        const bool whole = ds && rects.size() == 1 && rects[0].x1 <= 0 && rects[0].y1 <= 0 &&
                           rects[0].x2 >= (LONG)ds->desc.Width && rects[0].y2 >= (LONG)ds->desc.Height;
        if (whole)
            heldClears_.erase(std::remove_if(heldClears_.begin(), heldClears_.end(),
                                             [bits](const HeldClear& h) { return (h.bits & ~bits) == 0; }),
                              heldClears_.end());
        if (heldClears_.size() >= MAX_HELD_CLEARS)
            FlushHeldClears();
        HeldClear h;
        h.rects = rects;
        h.bits = bits;
        h.z = z;
        h.stencil = stencil;
        heldClears_.push_back(std::move(h));
    }

    // Into the current target's depth buffer (the one they were asked of:
    // SetRenderTarget flushes before it changes).
    void FlushHeldClears()
    {
        if (heldClears_.empty())
            return;
        GLuint fbo = TargetFbo();
        if (fbo) {
            BindFbo(fbo);
            gl.DepthMask(GL_TRUE);
            gl.StencilMask(0xFF);
            gl.Enable(GL_SCISSOR_TEST);
            for (const HeldClear& h : heldClears_) {
                gl.ClearDepth(h.z);
                gl.ClearStencil(h.stencil);
                for (const D3DRECT& r : h.rects) {
                    gl.Scissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
                    gl.Clear(h.bits);
                }
            }
            gl.Disable(GL_SCISSOR_TEST);
            sh_.depthMask = sh_.swmask = ~0u;
            rsDirty_ = 1;
        }
        heldClears_.clear();
    }

    void DeleteTargets()
    {
        heldClears_.clear();
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        for (auto& [key, fbo] : fbos_)
            gl.DeleteFramebuffers(1, &fbo);
        fbos_.clear();
        GLuint fbos[3] = {fbo_, msFbo_, frontFbo_};
        GLuint rbs[2] = {msColour_, depthRb_};
        GLuint texs[2] = {colourTex_, frontTex_};
        gl.DeleteFramebuffers(3, fbos);
        gl.DeleteRenderbuffers(2, rbs);
        gl.DeleteTextures(2, texs);
        fbo_ = msFbo_ = frontFbo_ = msColour_ = depthRb_ = colourTex_ = frontTex_ = 0;
        targetFbo_ = 0;
        Invalidate();
    }

    // helperPass: the probe's helper is linking the programs (AdoptPresentPass).
    int BuildPresentPass(int helperPass)
    {
        presentPending_ = helperPass;
        if (!helperPass) {
            PresentPrograms pp;
            if (BuildPresentPrograms(&pp) != 0)
                return -1;
            UsePresentPrograms(pp);
        }
        gl.GenVertexArrays(1, &vao_);
        gl.GenSamplers(1, &presentSampler_);
        gl.SamplerParameteri(presentSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(presentSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        presentFilter_ = 0;
        memset(&sh_, 0xFF, sizeof(sh_));
        rampTex_ = NewTexture(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 256, 1);
        return 0;
    }

    void UsePresentPrograms(const PresentPrograms& pp)
    {
        program_ = pp.program;
        copyProgram_ = pp.copy;
        flipAt_[0] = pp.flip[0];
        flipAt_[1] = pp.flip[1];
    }

    // The helper's programs, or (when it made none) our own, with this
    // device's context current.
    void AdoptPresentPass()
    {
        if (!presentPending_)
            return;
        presentPending_ = 0;
        PresentPrograms pp;
        if (TakeHelperPass(&pp) == 0 || BuildPresentPrograms(&pp) == 0)
            UsePresentPrograms(pp);
        else
            fprintf(stderr, "Direct3D over OpenGL: the present pass could not be made; presents fail\n");
    }

    // The (resolved) back buffer over the whole of a w x h framebuffer, through
    // the ramp unless it is the identity; stretched linearly when the sizes
    // differ. Leaves the shadowed states unknown (the caller invalidates).
    void DrawPresented(GLuint fbo, GLsizei w, GLsizei h, int flip)
    {
        AdoptPresentPass();
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        sh_.fbo = ~0u;
        gl.Viewport(0, 0, w, h);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_STENCIL_TEST);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        sh_.colourMask = ~0u;
        const int ramp = !rampIdentity_;
        const GLuint program = ramp ? program_ : copyProgram_;
        gl.UseProgram(program);
        sh_.program = ~0u;
        gl.Uniform1f(flipAt_[ramp ? 0 : 1], flip ? 1.0f : 0.0f);
        const GLint filter = (UINT)w == width_ && (UINT)h == height_ ? GL_NEAREST : GL_LINEAR;
        if (presentFilter_ != filter) {
            gl.SamplerParameteri(presentSampler_, GL_TEXTURE_MIN_FILTER, filter);
            gl.SamplerParameteri(presentSampler_, GL_TEXTURE_MAG_FILTER, filter);
            presentFilter_ = filter;
        }
        gl.BindSampler(0, presentSampler_);
        if (ramp) {
            gl.BindSampler(1, 0);
            gl.ActiveTexture(GL_TEXTURE1);
            gl.BindTexture(GL_TEXTURE_2D, rampTex_);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, colourTex_);
        gl.BindVertexArray(vao_);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.BindVertexArray(drawVao_);
        gl.BindSampler(0, samplers_[0]);
        gl.BindSampler(1, samplers_[1]);
    }

    void BuildDrawObjects()
    {
        s3tc_ = !s_noS3tc && HasExtension("GL_EXT_texture_compression_s3tc");
        aniso_ = HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic");
        GLint major = 0, minor = 0;
        gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        mirrorOnce_ = major * 10 + minor >= 44 || HasExtension("GL_ARB_texture_mirror_clamp_to_edge") ||
                      HasExtension("GL_EXT_texture_mirror_clamp");
        gl.GenVertexArrays(1, &drawVao_);
        gl.BindVertexArray(drawVao_);
        gl.GenBuffers(1, &upVbo_);
        gl.GenBuffers(1, &upIbo_);
        gl.GenSamplers(FFP_STAGES, samplers_);
        for (GLuint i = 0; i < FFP_STAGES; i++)
            gl.BindSampler(i, samplers_[i]);
        // Inputs a vertex lacks: white diffuse, black specular.
        gl.VertexAttrib4f(FFP_IN_DIFFUSE, 1, 1, 1, 1);
        gl.VertexAttrib4f(FFP_IN_SPECULAR, 0, 0, 0, 0);
        gl.VertexAttrib4f(FFP_IN_WEIGHT, 0, 0, 0, 0);
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        gl.Enable(GL_PROGRAM_POINT_SIZE);
        gl.FrontFace(GL_CCW);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    }

    // ---- resources in OpenGL ----
    void FreeGpu(GpuRes* g)
    {
        if (!g)
            return;
        if (g->kind == GPU_TEXTURE)
            gl.DeleteTextures(1, &g->name);
        else if (g->kind == GPU_BUFFER)
            gl.DeleteBuffers(1, &g->name);
        else if (g->kind == GPU_DEPTH)
            gl.DeleteRenderbuffers(1, &g->name);
        delete g;
    }

    void Own(ResTag* tag, GpuRes* g)
    {
        tag->gpu = g;
        gpuTags_.insert(tag);
    }

    void UploadLevel(GpuRes* g, size_t i)
    {
        Surface* s = g->surfs[i];
        UINT face = (UINT)(i / g->levels), level = (UINT)(i % g->levels);
        GLenum target = g->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        GLsizei w = (GLsizei)s->desc.Width, h = (GLsizei)s->desc.Height;
        const TexLayout& l = g->layout;
        if (l.compressed && !g->decode) {
            gl.CompressedTexImage2D(target, (GLint)level, l.compressed, w, h, 0, (GLsizei)s->bits.size(),
                                    s->bits.data());
        } else if (l.compressed) {
            std::vector<uint8_t> texels((size_t)w * h * 4);
            d3d_DecodeDxt(s->desc.Format, s->bits.data(), s->bits.size(), (UINT)w, (UINT)h, texels.data());
            gl.TexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        } else if (l.palette) {
            std::vector<uint8_t> texels((size_t)w * h * 4);
            const PALETTEENTRY* pal = CurrentPalette(&g->palette, &g->paletteStamp);
            d3d_ExpandP8(s->bits.data(), s->bits.size(), (size_t)w * h, pal, texels.data());
            gl.TexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        } else {
            gl.TexImage2D(target, (GLint)level, (GLint)l.internal, w, h, 0, l.format, l.type, s->bits.data());
        }
        g->uploaded[i] = s->version;
        g->gpuNewer[i] = 0;
    }

    // The current texture palette with its number and stamp; NULL (and stamp
    // 0) for a number no palette was set for.
    const PALETTEENTRY* CurrentPalette(UINT* number, uint32_t* stamp)
    {
        *number = currentPalette_;
        auto it = palettes_.find(currentPalette_);
        *stamp = it == palettes_.end() ? 0 : it->second.stamp;
        return it == palettes_.end() ? nullptr : it->second.entries;
    }

    // Uploads the levels whose memory changed since OpenGL last had them; P8
    // levels again whenever another palette or new palette entries are current.
    void SyncTexture(GpuRes* g)
    {
        if (g->layout.palette) {
            UINT number;
            uint32_t stamp;
            CurrentPalette(&number, &stamp);
            if (number != g->palette || stamp != g->paletteStamp)
                std::fill(g->uploaded.begin(), g->uploaded.end(), ~0u);
        }
        int bound = 0;
        for (size_t i = 0; i < g->surfs.size(); i++)
            if (g->uploaded[i] != g->surfs[i]->version) {
                if (!bound) {
                    BindForUpload(g->target, g->name);
                    bound = 1;
                }
                UploadLevel(g, i);
            }
    }

    GpuRes* NewTextureRecord(GLenum target, D3DFORMAT format, UINT levels, std::vector<Surface*> surfs)
    {
        GpuRes* g = new GpuRes;
        g->kind = GPU_TEXTURE;
        g->target = target;
        g->format = format;
        g->levels = levels;
        g->surfs = std::move(surfs);
        g->uploaded.assign(g->surfs.size(), ~0u);
        g->gpuNewer.assign(g->surfs.size(), 0);
        TexLayoutOf(format, &g->layout);
        g->decode = g->layout.compressed && !s3tc_;
        gl.GenTextures(1, &g->name);
        BindForUpload(target, g->name);
        gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
        gl.TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g->layout.swizzle);
        for (size_t i = 0; i < g->surfs.size(); i++)
            UploadLevel(g, i);
        return g;
    }

    GpuRes* TextureRecord(IDirect3DBaseTexture8* t)
    {
        if (t->GetType() == D3DRTYPE_TEXTURE) {
            Texture* tex = static_cast<Texture*>(t);
            if (!tex->gpu) {
                std::vector<Surface*> list;
                for (auto& s : tex->levels)
                    list.push_back(s.get());
                Own(tex, NewTextureRecord(GL_TEXTURE_2D, tex->levels[0]->desc.Format, (UINT)list.size(), list));
            }
            return (GpuRes*)tex->gpu;
        }
        CubeTexture* cube = static_cast<CubeTexture*>(t);
        if (!cube->gpu) {
            std::vector<Surface*> list;
            for (auto& s : cube->surfaces)
                list.push_back(s.get());
            Own(cube, NewTextureRecord(GL_TEXTURE_CUBE_MAP, cube->surfaces[0]->desc.Format, cube->levelCount, list));
        }
        return (GpuRes*)cube->gpu;
    }

    // The OpenGL texture that holds a colour surface (a texture level, a cube
    // face level or a render target of its own), with the surface's index in it.
    GpuRes* ColourRecord(Surface* s, int* index, int create)
    {
        if (s->container) {
            ResTag* tag = dynamic_cast<ResTag*>(s->container);
            if (!tag || (!tag->gpu && !create))
                return nullptr;
            GpuRes* g = TextureRecord(dynamic_cast<IDirect3DBaseTexture8*>(s->container));
            for (size_t i = 0; i < g->surfs.size(); i++)
                if (g->surfs[i] == s) {
                    *index = (int)i;
                    return g;
                }
            return nullptr;
        }
        if (!(s->desc.Usage & D3DUSAGE_RENDERTARGET) || s->kind != SURF_PLAIN)
            return nullptr;
        if (!s->gpu && create)
            Own(s, NewTextureRecord(GL_TEXTURE_2D, s->desc.Format, 1, {s}));
        *index = 0;
        return (GpuRes*)s->gpu;
    }

    Attach ColourAttach(GpuRes* g, int index)
    {
        Attach a;
        a.kind = g->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)(index / g->levels)
                                                   : GL_TEXTURE_2D;
        a.name = g->name;
        a.level = (GLint)(index % g->levels);
        return a;
    }

    Attach DepthAttach(Surface* s)
    {
        Attach a;
        if (!s)
            return a;
        a.kind = GL_RENDERBUFFER;
        if (s == autoDepth_) {
            a.name = depthRb_;
            a.point = depthAttach_;
            return a;
        }
        if (!s->gpu) {
            GpuRes* g = new GpuRes;
            g->kind = GPU_DEPTH;
            int stencil = d3d_StencilBits(s->desc.Format) != 0;
            GLenum format = stencil ? GL_DEPTH24_STENCIL8
                                    : (s->desc.Format == D3DFMT_D16 || s->desc.Format == D3DFMT_D16_LOCKABLE)
                                          ? GL_DEPTH_COMPONENT16
                                          : GL_DEPTH_COMPONENT24;
            g->depthAttach = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            g->name = NewRenderbuffer(format, (GLsizei)s->desc.Width, (GLsizei)s->desc.Height,
                                      s->desc.MultiSampleType >= 2 ? (GLsizei)s->desc.MultiSampleType : 0);
            Own(s, g);
        }
        GpuRes* g = (GpuRes*)s->gpu;
        a.name = g->name;
        a.point = g->depthAttach;
        return a;
    }

    // A framebuffer for a colour and a depth attachment, made once; 0 when
    // OpenGL cannot draw into the pair.
    GLuint FboFor(const Attach& colour, const Attach& depth)
    {
        std::array<uint32_t, 7> key = {colour.kind, colour.name, (uint32_t)colour.level, depth.kind, depth.name,
                                       depth.point, 0};
        auto it = fbos_.find(key);
        if (it != fbos_.end())
            return it->second;
        GLuint fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (colour.kind == GL_RENDERBUFFER)
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.name);
        else
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colour.kind, colour.name, colour.level);
        if (depth.kind)
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, depth.point, GL_RENDERBUFFER, depth.name);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.DeleteFramebuffers(1, &fbo);
            fbo = 0;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, sh_.fbo == ~0u ? 0 : sh_.fbo);
        fbos_[key] = fbo;
        return fbo;
    }

    void DropFbos(GLuint name)
    {
        for (auto it = fbos_.begin(); it != fbos_.end();) {
            if (it->first[1] == name || it->first[4] == name) {
                if (it->second)
                    gl.DeleteFramebuffers(1, &it->second);
                it = fbos_.erase(it);
            } else {
                ++it;
            }
        }
        targetFbo_ = 0;
    }

    // The framebuffer of the current render target and depth buffer.
    GLuint TargetFbo()
    {
        if (targetFbo_)
            return targetFbo_;
        Surface* rt = st_.renderTarget;
        Surface* ds = st_.depthStencil;
        targetIndex_ = 0;
        targetRes_ = nullptr;
        hasDepth_ = ds != nullptr;
        hasStencil_ = ds && d3d_StencilBits(ds->desc.Format);
        D3DFORMAT f = rt ? rt->desc.Format : D3DFMT_UNKNOWN;
        targetAlpha_ = f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4;
        if (rt == backBuffer_ && ds == autoDepth_) {
            targetFbo_ = DrawFbo();
        } else if (rt == backBuffer_) {
            Attach c;
            c.kind = samples_ ? GL_RENDERBUFFER : GL_TEXTURE_2D;
            c.name = samples_ ? msColour_ : colourTex_;
            targetFbo_ = FboFor(c, DepthAttach(ds));
        } else if (rt) {
            int index = 0;
            GpuRes* g = ColourRecord(rt, &index, 1);
            if (g) {
                SyncTexture(g);
                targetRes_ = g;
                targetIndex_ = index;
                targetFbo_ = FboFor(ColourAttach(g, index), DepthAttach(ds));
            }
        }
        return targetFbo_;
    }

    // The target's memory copy is now older than OpenGL's.
    void TargetDrawn()
    {
        if (!targetRes_)
            backDirty_ = 1;
        if (targetRes_)
            targetRes_->gpuNewer[(size_t)targetIndex_] = 1;
    }

    GpuRes* SyncBuffer(ResTag* tag, BufferCore* b, GLenum target)
    {
        GpuRes* g = (GpuRes*)tag->gpu;
        if (!g) {
            g = new GpuRes;
            g->kind = GPU_BUFFER;
            gl.GenBuffers(1, &g->name);
            Own(tag, g);
        }
        if (g->version == b->version)
            return g;
        if (target == GL_ELEMENT_ARRAY_BUFFER)
            BindElements(g->name);
        else
            BindArray(g->name);
        GLsizeiptr size = (GLsizeiptr)b->bytes.size();
        // A discarding lock, a whole-buffer write or a first upload gets new
        // storage (the driver orphans the old one still in use); other writes
        // go in place, where the caller promised not to touch what draws read.
        if (g->size != size || b->discarded || (b->dirtyLo == 0 && b->dirtyHi >= size) || g->version == ~0u) {
            gl.BufferData(target, size, b->bytes.data(),
                          (b->usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
            g->size = size;
        } else if (b->dirtyHi > b->dirtyLo) {
            gl.BufferSubData(target, (GLintptr)b->dirtyLo, (GLsizeiptr)(b->dirtyHi - b->dirtyLo),
                             b->bytes.data() + b->dirtyLo);
        }
        b->dirtyLo = b->dirtyHi = 0;
        b->discarded = 0;
        g->version = b->version;
        return g;
    }

    void BindArray(GLuint name)
    {
        if (sh_.arrayBuf != name) {
            sh_.arrayBuf = name;
            gl.BindBuffer(GL_ARRAY_BUFFER, name);
        }
    }
    void BindElements(GLuint name)
    {
        if (sh_.elementBuf != name) {
            sh_.elementBuf = name;
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        }
    }

    // Copies data into a streaming buffer at a multiple of align; new storage
    // when the buffer is full. Returns the byte offset.
    GLintptr RingPut(GLuint* name, GLsizeiptr* pos, GLsizeiptr* cap, GLenum target, const void* data, size_t bytes,
                     UINT align)
    {
        if (target == GL_ELEMENT_ARRAY_BUFFER)
            BindElements(*name);
        else
            BindArray(*name);
        GLsizeiptr off = (*pos + (GLsizeiptr)align - 1) / (GLsizeiptr)align * (GLsizeiptr)align;
        if (*cap == 0 || off + (GLsizeiptr)bytes > *cap) {
            GLsizeiptr want = (GLsizeiptr)bytes > RING_BYTES ? (GLsizeiptr)bytes : RING_BYTES;
            gl.BufferData(target, want, nullptr, GL_STREAM_DRAW);
            *cap = want;
            off = 0;
        }
        gl.BufferSubData(target, off, (GLsizeiptr)bytes, data);
        *pos = off + (GLsizeiptr)bytes;
        return off;
    }

    // ---- draw preparation ----
    const VertexLayout* CurrentLayout()
    {
        DWORD vs = st_.vertexShader;
        if (vs & 1) {
            auto it = declLayouts_.find(vs);
            return it != declLayouts_.end() ? &it->second : nullptr;
        }
        if (vs != fvfLayoutFor_) {
            fvfLayoutOk_ = ffp_LayoutFromFvf(vs, &fvfLayout_) == 0;
            fvfLayoutFor_ = vs;
        }
        return fvfLayoutOk_ ? &fvfLayout_ : nullptr;
    }

    // A vertex of stride bytes holds every element of the layout.
    static bool LayoutFits(const VertexLayout& l, UINT stride)
    {
        for (int i = 0; i < l.count; i++)
            if (l.el[i].stream != 0 || (uint32_t)l.el[i].offset + (uint32_t)ffp_TypeBytes(l.el[i].type) > stride)
                return false;
        return true;
    }

    // Vertices [first, end) of every stream the layout reads lie inside their buffers.
    bool StreamsHold(const VertexLayout& l, uint64_t first, uint64_t end)
    {
        if (end <= first)
            return false;
        for (int i = 0; i < l.count; i++) {
            const VertexElement& e = l.el[i];
            VertexBuffer* vb = static_cast<VertexBuffer*>(st_.streams[e.stream]);
            UINT stride = st_.strides[e.stream];
            if (!vb || vb->locked || stride == 0)
                return false;
            uint64_t last = (end - 1) * stride + e.offset + (uint64_t)ffp_TypeBytes(e.type);
            if (last > vb->bytes.size())
                return false;
        }
        return true;
    }

    // Largest of the n indices from start; the whole buffer's largest is kept
    // per version so that most draws need no scan.
    uint32_t MaxIndex(IndexBuffer* ib, UINT start, UINT n)
    {
        GpuRes* g = SyncBuffer(ib, ib, GL_ELEMENT_ARRAY_BUFFER);
        if (g->maxIndexVersion != ib->version) {
            const size_t count = ib->bytes.size() / (ib->format == D3DFMT_INDEX32 ? 4 : 2);
            g->maxIndex = ScanMaxIndex(ib, 0, (UINT)count);
            g->maxIndexVersion = ib->version;
        }
        UINT limit = st_.strides[0] ? (UINT)(static_cast<VertexBuffer*>(st_.streams[0])->bytes.size() /
                                             st_.strides[0])
                                    : 0;
        if ((uint64_t)st_.baseVertex + g->maxIndex < limit)
            return g->maxIndex;
        return ScanMaxIndex(ib, start, n);
    }

    void SetAttributes(const VertexLayout& l, const GLuint* upBuffer, UINT upStride)
    {
        GLShadow::Attr want[FFP_INPUTS] = {};
        for (int i = 0; i < l.count; i++) {
            const VertexElement& e = l.el[i];
            GLShadow::Attr& a = want[e.reg];
            a.on = 1;
            a.type = e.type;
            a.off = e.offset;
            if (upBuffer) {
                a.buf = *upBuffer;
                a.stride = (GLsizei)upStride;
            } else {
                VertexBuffer* vb = static_cast<VertexBuffer*>(st_.streams[e.stream]);
                a.buf = SyncBuffer(vb, vb, GL_ARRAY_BUFFER)->name;
                a.stride = (GLsizei)st_.strides[e.stream];
            }
        }
        for (int r = 0; r < FFP_INPUTS; r++) {
            GLShadow::Attr& have = sh_.attr[r];
            const GLShadow::Attr& a = want[r];
            if (!a.on) {
                if (have.on != 0) {
                    gl.DisableVertexAttribArray((GLuint)r);
                    have.on = 0;
                }
                continue;
            }
            if (have.on != 1) {
                gl.EnableVertexAttribArray((GLuint)r);
                have.on = 1;
            }
            if (have.buf == a.buf && have.type == a.type && have.stride == a.stride && have.off == a.off)
                continue;
            have = a;
            BindArray(a.buf);
            const void* off = (const void*)a.off;
            switch (a.type) {
            case D3DVSDT_D3DCOLOR:
                gl.VertexAttribPointer((GLuint)r, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, a.stride, off);
                break;
            case D3DVSDT_UBYTE4:
                gl.VertexAttribPointer((GLuint)r, 4, GL_UNSIGNED_BYTE, GL_FALSE, a.stride, off);
                break;
            case D3DVSDT_SHORT2:
            case D3DVSDT_SHORT4:
                gl.VertexAttribPointer((GLuint)r, a.type == D3DVSDT_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, a.stride, off);
                break;
            default:
                gl.VertexAttribPointer((GLuint)r, a.type + 1, GL_FLOAT, GL_FALSE, a.stride, off);
                break;
            }
        }
    }

    FfpProgram* ProgramFor(const FfpKey& key)
    {
        uint32_t h = ffp_Hash(key);
        std::vector<FfpProgram*>& list = programs_[h];
        for (FfpProgram* p : list)
            if (memcmp(&p->key, &key, sizeof(key)) == 0)
                return p;
        FfpProgram* p = new FfpProgram;
        p->key = key;
        std::string vs, fs;
        ffp_VertexSource(key, &vs);
        ffp_FragmentSource(key, &fs);
        p->name = LinkProgram(vs.c_str(), fs.c_str(), "fixed-function");
        FindUniforms(p);
        list.push_back(p);
        return p;
    }

    // A linked program's uniform locations; its samplers to their units.
    void FindUniforms(FfpProgram* p)
    {
        for (int i = 0; i < U_COUNT; i++)
            p->loc[i] = p->name ? gl.GetUniformLocation(p->name, kUniformNames[i]) : -1;
        if (!p->name)
            return;
        p->cLoc = gl.GetUniformLocation(p->name, "uC");
        p->pcLoc = gl.GetUniformLocation(p->name, "uPC");
        gl.UseProgram(p->name);
        sh_.program = p->name;
        for (int s = 0; s < FFP_STAGES; s++) {
            char name[8] = {'u', 'S', (char)('0' + s), 0};
            GLint loc = gl.GetUniformLocation(p->name, name);
            if (loc >= 0)
                gl.Uniform1i(loc, s);
        }
    }

    // The checked and decoded shader of a token stream; nullptr when it
    // cannot be translated or its stage does not compile (logged once).
    GLShader* ShaderFor(const DWORD* tokens, size_t len, uint32_t inputs)
    {
        std::vector<DWORD> key(tokens, tokens + len);
        key.push_back(inputs);
        auto it = shaders_.find(key);
        if (it != shaders_.end())
            return it->second.get();
        std::unique_ptr<GLShader> sh(new GLShader);
        sh->inputs = inputs;
        sh->id = (uint32_t)shaders_.size() + 1;
        sh_Check(tokens, len, &sh->prog, nullptr, 0);
        std::string text;
        char err[256] = "";
        int r;
        if (sh->prog.pixel) {
            ShPixelEnv env{};
            for (int s = 0; s < SH_PS_TEXTURES; s++)
                env.texTypes[s] = 1;
            FfpKey plain{};
            ffp_FragmentTail(plain, &env.tailDecls, &env.tailCode);
            r = sh_PixelGlsl(sh->prog, env, &text, err, sizeof(err));
        } else {
            r = sh_VertexGlsl(sh->prog, ShVertexEnv{inputs, 0}, &text, err, sizeof(err));
        }
        const char* what = sh->prog.pixel ? "pixel shader" : "vertex shader";
        if (r != 0) {
            fprintf(stderr, "Direct3D over OpenGL: %s not translated: %s\n", what, err);
            sh.reset();
        } else {
            Current();
            GLuint stage = CompileShader(sh->prog.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text.c_str(), what);
            if (stage)
                gl.DeleteShader(stage);
            else
                sh.reset();
        }
        GLShader* out = sh.get();
        shaders_[key] = std::move(sh);
        return out;
    }

    // The program of a vertex shader and/or a pixel shader; the fixed-function
    // key gives the stage a shader does not replace and the fog and alpha
    // test that follow a pixel shader.
    FfpProgram* ShaderProgramFor(const FfpKey& key, GLShader* vs, GLShader* ps, const uint8_t* psTypes)
    {
        std::string k((const char*)&key, sizeof(key));
        uint32_t ids[2] = {vs ? vs->id : 0, ps ? ps->id : 0};
        k.append((const char*)ids, sizeof(ids));
        k.append((const char*)psTypes, SH_PS_TEXTURES);
        auto it = shaderPrograms_.find(k);
        if (it != shaderPrograms_.end())
            return it->second;
        FfpProgram* p = new FfpProgram;
        p->key = key;
        std::string vsText, fsText;
        char err[256] = "";
        int ok = 1;
        if (vs)
            ok &= sh_VertexGlsl(vs->prog, ShVertexEnv{vs->inputs, key.flat}, &vsText, err, sizeof(err)) == 0;
        else
            ffp_VertexSource(key, &vsText);
        if (ps) {
            ShPixelEnv env{};
            memcpy(env.texTypes, psTypes, SH_PS_TEXTURES);
            for (int s = 0; s < SH_PS_TEXTURES; s++)
                env.projected[s] = key.stage[s].projected ? key.stage[s].transformCount : 0;
            env.flat = key.flat;
            ffp_FragmentTail(key, &env.tailDecls, &env.tailCode);
            ok &= sh_PixelGlsl(ps->prog, env, &fsText, err, sizeof(err)) == 0;
        } else {
            ffp_FragmentSource(key, &fsText);
        }
        if (!ok)
            fprintf(stderr, "Direct3D over OpenGL: shader not translated: %s\n", err);
        p->name = ok ? LinkProgram(vsText.c_str(), fsText.c_str(), "shader") : 0;
        FindUniforms(p);
        shaderPrograms_[k] = p;
        return p;
    }

    void UploadConstants(FfpProgram* p)
    {
        // A program that has every constant up to the generation the dirty
        // range starts from gets the range only (the game loads a matrix or
        // two an object); any other gets the whole bank.
        if (p->cLoc >= 0 && p->cSeen != constGen_[0]) {
            if (p->cSeen == vsDirtyBase_ && vsDirtyLo_ < vsDirtyHi_)
                gl.Uniform4fv(p->cLoc + (GLint)vsDirtyLo_, (GLsizei)(vsDirtyHi_ - vsDirtyLo_), st_.vsConst[vsDirtyLo_]);
            else
                gl.Uniform4fv(p->cLoc, SH_VS_CONSTS, st_.vsConst[0]);
            p->cSeen = vsDirtyBase_ = constGen_[0];
            vsDirtyLo_ = SH_VS_CONSTS;
            vsDirtyHi_ = 0;
        }
        if (p->pcLoc >= 0 && p->pcSeen != constGen_[1]) {
            gl.Uniform4fv(p->pcLoc, SH_PS_CONSTS, st_.psConst[0]);
            p->pcSeen = constGen_[1];
        }
    }

    void ComputeTransforms()
    {
        if (xformGen_ == gen_[G_XFORM])
            return;
        xformGen_ = gen_[G_XFORM];
        const D3DMATRIX& view = st_.transforms[D3DTS_VIEW];
        for (int i = 0; i < 4; i++) {
            wv_[i] = Mul(st_.transforms[D3DTS_WORLD + i], view);
            NormalMatrix(wv_[i], nm_[i]);
        }
    }

    void UploadUniforms(FfpProgram* p)
    {
        const GLint* loc = p->loc;
        if (p->seen[G_XFORM] != gen_[G_XFORM]) {
            ComputeTransforms();
            gl.UniformMatrix4fv(loc[U_WV], 4, GL_FALSE, &wv_[0].m[0][0]);
            gl.UniformMatrix3fv(loc[U_NM], 4, GL_FALSE, nm_[0]);
            gl.UniformMatrix4fv(loc[U_PROJ], 1, GL_FALSE, &st_.transforms[D3DTS_PROJECTION].m[0][0]);
            gl.UniformMatrix4fv(loc[U_WORLD], 1, GL_FALSE, &st_.transforms[D3DTS_WORLD].m[0][0]);
            gl.Uniform4fv(loc[U_CLIP], 6, st_.clipPlanes[0]);
        }
        if (p->seen[G_TEXM] != gen_[G_TEXM])
            gl.UniformMatrix4fv(loc[U_TEXM], 8, GL_FALSE, &st_.transforms[D3DTS_TEXTURE0].m[0][0]);
        if (p->seen[G_LIGHT] != gen_[G_LIGHT] && p->key.lighting)
            UploadLights(p);
        if (p->seen[G_FOG] != gen_[G_FOG]) {
            float fog[4] = {d3d_BitsFloat(st_.rs[D3DRS_FOGSTART]), d3d_BitsFloat(st_.rs[D3DRS_FOGEND]),
                            d3d_BitsFloat(st_.rs[D3DRS_FOGDENSITY]), 0};
            float colour[4];
            ColourOf(st_.rs[D3DRS_FOGCOLOR], colour);
            gl.Uniform4fv(loc[U_FOG], 1, fog);
            gl.Uniform4fv(loc[U_FOGCOLOR], 1, colour);
            // A projection that puts eye depth in w lets table fog use eye depth.
            gl.Uniform1f(loc[U_FOGW], st_.transforms[D3DTS_PROJECTION].m[2][3] != 0.0f ? 1.0f : 0.0f);
        }
        if (p->seen[G_MISC] != gen_[G_MISC]) {
            float tf[4];
            ColourOf(st_.rs[D3DRS_TEXTUREFACTOR], tf);
            gl.Uniform4fv(loc[U_TFACTOR], 1, tf);
            gl.Uniform1f(loc[U_ALPHAREF], (float)(st_.rs[D3DRS_ALPHAREF] & 0xFF));
            gl.Uniform1f(loc[U_POINTSIZE], d3d_BitsFloat(st_.rs[D3DRS_POINTSIZE]));
            gl.Uniform4f(loc[U_POINTSCALE], d3d_BitsFloat(st_.rs[D3DRS_POINTSCALE_A]),
                         d3d_BitsFloat(st_.rs[D3DRS_POINTSCALE_B]), d3d_BitsFloat(st_.rs[D3DRS_POINTSCALE_C]), 0);
            gl.Uniform2f(loc[U_POINTRANGE], d3d_BitsFloat(st_.rs[D3DRS_POINTSIZE_MIN]),
                         d3d_BitsFloat(st_.rs[D3DRS_POINTSIZE_MAX]));
        }
        if (p->seen[G_VP] != gen_[G_VP]) {
            const D3DVIEWPORT8& v = st_.viewport;
            gl.Uniform4f(loc[U_VP], (float)v.X, (float)v.Y, (float)v.Width, (float)v.Height);
            gl.Uniform2f(loc[U_SHIFT], 1.0f / (float)v.Width, 1.0f / (float)v.Height);
        }
        memcpy(p->seen, gen_, sizeof(gen_));
    }

    void UploadLights(FfpProgram* p)
    {
        const GLint* loc = p->loc;
        const D3DMATERIAL8& m = st_.material;
        gl.Uniform4fv(loc[U_MATD], 1, &m.Diffuse.r);
        gl.Uniform4fv(loc[U_MATA], 1, &m.Ambient.r);
        gl.Uniform4fv(loc[U_MATS], 1, &m.Specular.r);
        gl.Uniform4fv(loc[U_MATE], 1, &m.Emissive.r);
        gl.Uniform1f(loc[U_POWER], m.Power);
        float amb[4];
        ColourOf(st_.rs[D3DRS_AMBIENT], amb);
        gl.Uniform4fv(loc[U_AMBIENT], 1, amb);
        float pos[8][4] = {}, dir[8][4] = {}, dif[8][4] = {}, spc[8][4] = {}, lam[8][4] = {}, att[8][4] = {},
              spot[8][4] = {};
        const D3DMATRIX& v = st_.transforms[D3DTS_VIEW];
        int n = 0;
        // The same order the key lists the lights in.
        for (const auto& [index, on] : st_.lightEnabled) {
            if (!on || n >= FFP_LIGHTS)
                continue;
            auto it = st_.lights.find(index);
            if (it == st_.lights.end())
                continue;
            const D3DLIGHT8& l = it->second;
            const D3DVECTOR& P = l.Position;
            const D3DVECTOR& D = l.Direction;
            for (int c = 0; c < 3; c++) {
                pos[n][c] = P.x * v.m[0][c] + P.y * v.m[1][c] + P.z * v.m[2][c] + v.m[3][c];
                dir[n][c] = D.x * v.m[0][c] + D.y * v.m[1][c] + D.z * v.m[2][c];
            }
            float len = std::sqrt(dir[n][0] * dir[n][0] + dir[n][1] * dir[n][1] + dir[n][2] * dir[n][2]);
            for (int c = 0; c < 3 && len > 0.0f; c++)
                dir[n][c] /= len;
            memcpy(dif[n], &l.Diffuse.r, 16);
            memcpy(spc[n], &l.Specular.r, 16);
            memcpy(lam[n], &l.Ambient.r, 16);
            att[n][0] = l.Attenuation0;
            att[n][1] = l.Attenuation1;
            att[n][2] = l.Attenuation2;
            att[n][3] = l.Range;
            spot[n][0] = std::cos(l.Theta * 0.5f);
            spot[n][1] = std::cos(l.Phi * 0.5f);
            spot[n][2] = l.Falloff;
            n++;
        }
        gl.Uniform4fv(loc[U_LPOS], 8, pos[0]);
        gl.Uniform4fv(loc[U_LDIR], 8, dir[0]);
        gl.Uniform4fv(loc[U_LDIFF], 8, dif[0]);
        gl.Uniform4fv(loc[U_LSPEC], 8, spc[0]);
        gl.Uniform4fv(loc[U_LAMB], 8, lam[0]);
        gl.Uniform4fv(loc[U_LATT], 8, att[0]);
        gl.Uniform4fv(loc[U_LSPOT], 8, spot[0]);
    }

#define KVQ_SET(field, value, call) \
    if (sh_.field != (value)) {    \
        sh_.field = (value);       \
        call;                      \
    }

    void Toggle(GLenum cap, GLint on, GLint* have)
    {
        if (*have != on) {
            *have = on;
            if (on)
                gl.Enable(cap);
            else
                gl.Disable(cap);
        }
    }

    void ApplyRenderStates(int rhw)
    {
        const DWORD* rs = st_.rs;
        GLint depth = hasDepth_ && rs[D3DRS_ZENABLE] != 0;
        Toggle(GL_DEPTH_TEST, depth, &sh_.depthTest);
        GLenum zf = CompareFunc(rs[D3DRS_ZFUNC]);
        KVQ_SET(depthFunc, zf, gl.DepthFunc(zf));
        GLuint zw = depth && rs[D3DRS_ZWRITEENABLE] ? 1u : 0u;
        KVQ_SET(depthMask, (GLint)zw, gl.DepthMask(zw ? GL_TRUE : GL_FALSE));
        DWORD cull = rs[D3DRS_CULLMODE];
        Toggle(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, &sh_.cull);
        // Rows run top first, so Direct3D's clockwise is OpenGL's counter-clockwise.
        GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
        KVQ_SET(cullFace, face, gl.CullFace(face));
        Toggle(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0, &sh_.blend);
        GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        if (sh_.src != src || sh_.dst != dst) {
            sh_.src = src;
            sh_.dst = dst;
            gl.BlendFuncSeparate(src, dst, src, dst);
        }
        static const GLenum kEq[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
        DWORD op = rs[D3DRS_BLENDOP];
        GLenum eq = op >= 1 && op <= 5 ? kEq[op - 1] : GL_FUNC_ADD;
        KVQ_SET(eq, eq, gl.BlendEquation(eq));
        GLint stencil = hasStencil_ && rs[D3DRS_STENCILENABLE] != 0;
        Toggle(GL_STENCIL_TEST, stencil, &sh_.stencil);
        if (stencil) {
            GLenum f = CompareFunc(rs[D3DRS_STENCILFUNC]);
            GLint ref = (GLint)(rs[D3DRS_STENCILREF] & 0xFF);
            GLuint mask = rs[D3DRS_STENCILMASK] & 0xFF;
            if (sh_.sfunc != f || sh_.sref != ref || sh_.smask != mask) {
                sh_.sfunc = f;
                sh_.sref = ref;
                sh_.smask = mask;
                gl.StencilFunc(f, ref, mask);
            }
            GLenum a = StencilOp(rs[D3DRS_STENCILFAIL]), b = StencilOp(rs[D3DRS_STENCILZFAIL]),
                   c = StencilOp(rs[D3DRS_STENCILPASS]);
            if (sh_.sfail != a || sh_.szfail != b || sh_.spass != c) {
                sh_.sfail = a;
                sh_.szfail = b;
                sh_.spass = c;
                gl.StencilOp(a, b, c);
            }
        }
        GLuint wm = rs[D3DRS_STENCILWRITEMASK] & 0xFF;
        KVQ_SET(swmask, wm, gl.StencilMask(wm));
        // A target without alpha keeps reading 1 as its alpha: nothing writes there.
        GLuint cm = rs[D3DRS_COLORWRITEENABLE] & (targetAlpha_ ? 0xFu : 0x7u);
        KVQ_SET(colourMask, cm, gl.ColorMask(cm & 1, (cm >> 1) & 1, (cm >> 2) & 1, (cm >> 3) & 1));
        DWORD fill = rs[D3DRS_FILLMODE];
        GLenum mode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
        KVQ_SET(polygonMode, mode, gl.PolygonMode(GL_FRONT_AND_BACK, mode));
        Toggle(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0, &sh_.dither);
        // Depth bias: each step of ZBIAS moves the surface one depth unit closer.
        float bias = -(float)(rs[D3DRS_ZBIAS] & 0xFF);
        GLint offset = bias != 0.0f;
        if (sh_.offset != offset) {
            sh_.offset = offset;
            for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
                offset ? gl.Enable(cap) : gl.Disable(cap);
        }
        KVQ_SET(offsetUnits, bias, gl.PolygonOffset(0.0f, bias));
        GLuint clip = rhw ? 0u : (GLuint)(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
        if (sh_.clipMask != clip) {
            for (GLuint i = 0; i < 6; i++)
                if ((clip ^ sh_.clipMask) & (1u << i))
                    (clip & (1u << i)) ? gl.Enable(GL_CLIP_DISTANCE0 + i) : gl.Disable(GL_CLIP_DISTANCE0 + i);
            sh_.clipMask = clip;
        }
        rsDirty_ = 0;
    }

    void ApplySampler(int s)
    {
        const DWORD* t = st_.tss[s];
        GLuint smp = samplers_[s];
        DWORD minf = t[D3DTSS_MINFILTER], magf = t[D3DTSS_MAGFILTER], mip = t[D3DTSS_MIPFILTER];
        int linMin = minf >= D3DTEXF_LINEAR, linMag = magf >= D3DTEXF_LINEAR;
        GLenum minGl = mip == D3DTEXF_NONE ? (linMin ? GL_LINEAR : GL_NEAREST)
                       : mip == D3DTEXF_POINT ? (linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                              : (linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
        gl.SamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, (GLint)minGl);
        gl.SamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, linMag ? GL_LINEAR : GL_NEAREST);
        gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_S, (GLint)AddressMode(t[D3DTSS_ADDRESSU], mirrorOnce_));
        gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_T, (GLint)AddressMode(t[D3DTSS_ADDRESSV], mirrorOnce_));
        gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_R, (GLint)AddressMode(t[D3DTSS_ADDRESSW], mirrorOnce_));
        float border[4];
        ColourOf(t[D3DTSS_BORDERCOLOR], border);
        gl.SamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
        gl.SamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, d3d_BitsFloat(t[D3DTSS_MIPMAPLODBIAS]));
        if (aniso_) {
            float a = (minf == D3DTEXF_ANISOTROPIC || magf == D3DTEXF_ANISOTROPIC) ? (float)t[D3DTSS_MAXANISOTROPY]
                                                                                    : 1.0f;
            gl.SamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY, a < 1.0f ? 1.0f : a > 16.0f ? 16.0f : a);
        }
    }

    void BindTextures(const FfpKey& key)
    {
        for (int s = 0; s < key.stageCount; s++) {
            IDirect3DBaseTexture8* t = st_.textures[s];
            if (!key.stage[s].texType || !t)  // a pixel shader may read a stage's coordinates only
                continue;
            GpuRes* g = TextureRecord(t);
            SyncTexture(g);
            // The most detailed level drawn: the texture's LOD or the stage's
            // largest mip level, whichever is smaller in size.
            DWORD base = std::max(t->GetLOD(), st_.tss[s][D3DTSS_MAXMIPLEVEL]);
            if (base >= g->levels)
                base = g->levels - 1;
            if (g->baseLevel != (int)base) {
                BindForUpload(g->target, g->name);
                gl.TexParameteri(g->target, GL_TEXTURE_BASE_LEVEL, (GLint)base);
                g->baseLevel = (int)base;
            }
            if (sh_.tex[s] != g->name || sh_.texTarget[s] != g->target) {
                if (sh_.unit != s) {
                    sh_.unit = s;
                    gl.ActiveTexture(GL_TEXTURE0 + (GLenum)s);
                }
                if (sh_.texTarget[s] != g->target && sh_.texTarget[s] != ~0u && sh_.tex[s] != 0)
                    gl.BindTexture(sh_.texTarget[s], 0);
                gl.BindTexture(g->target, g->name);
                sh_.tex[s] = g->name;
                sh_.texTarget[s] = g->target;
            }
            if (samplerDirty_ & (1u << s)) {
                ApplySampler(s);
                samplerDirty_ &= ~(1u << s);
            }
        }
    }

    // Everything a draw needs in OpenGL; false draws nothing.
    bool Prepare(const VertexLayout& layout, const GLuint* upBuffer, UINT upStride, D3DPRIMITIVETYPE type)
    {
        Current();
        if (sh_.program == ~0u)
            gl.BindVertexArray(drawVao_);
        GLuint fbo = TargetFbo();
        if (!fbo)
            return false;
        BindFbo(fbo);
        if (!heldClears_.empty() && ((hasDepth_ && st_.rs[D3DRS_ZENABLE] != 0) ||
                                     (hasStencil_ && st_.rs[D3DRS_STENCILENABLE] != 0)))
            FlushHeldClears();
        int points = type == D3DPT_POINTLIST;
        if (keyDirty_ || &layout != keyLayout_ || layout.strideFvf != keyFvfStride_ || st_.vertexShader != keyShader_ ||
            st_.pixelShader != keyPixel_ || points != keyPoints_) {
            uint8_t types[FFP_STAGES];
            for (int s = 0; s < FFP_STAGES; s++) {
                IDirect3DBaseTexture8* t = st_.textures[s];
                types[s] = !t ? 0 : t->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
            }
            auto vit = (st_.vertexShader & 1) ? vsFuncs_.find(st_.vertexShader) : vsFuncs_.end();
            auto pit = st_.pixelShader ? psObjs_.find(st_.pixelShader) : psObjs_.end();
            GLShader* vs = vit != vsFuncs_.end() ? vit->second : nullptr;
            GLShader* ps = pit != psObjs_.end() ? pit->second : nullptr;
            FfpKey key;
            ffp_MakeKey(st_, layout, types, points, &key, ps ? sh_PixelCoords(ps->prog) | 0x10000u : 0);
            keyPoints_ = points;
            if (presented_)
                WarmPrograms();
            if (vs || ps) {
                if (vs)
                    key.lighting = 0;  // the program lights, if anything does
                uint8_t psTypes[SH_PS_TEXTURES] = {};
                unsigned samples = ps ? sh_PixelSamples(ps->prog) : 0;
                for (int s = 0; s < SH_PS_TEXTURES; s++)
                    psTypes[s] = (samples & (1u << s)) ? types[s] : 0;
                program_ffp_ = ShaderProgramFor(key, vs, ps, psTypes);
            } else {
                program_ffp_ = ProgramFor(key);
            }
            keyDirty_ = 0;
            keyLayout_ = &layout;
            keyFvfStride_ = layout.strideFvf;
            keyShader_ = st_.vertexShader;
            keyPixel_ = st_.pixelShader;
            rsDirty_ = 1;
        }
        FfpProgram* p = program_ffp_;
        if (!p->name)
            return false;
        SetAttributes(layout, upBuffer, upStride);
        if (sh_.program != p->name) {
            sh_.program = p->name;
            gl.UseProgram(p->name);
        }
        UploadUniforms(p);
        UploadConstants(p);
        if (rsDirty_)
            ApplyRenderStates(layout.rhw);
        BindTextures(p->key);
        TargetDrawn();
        return true;
    }
#undef KVQ_SET

    // ---- frames held back ----
    // A frame's signature covers its calls in order with their values, the
    // bytes its draws read that it wrote itself, and the buffer versions of
    // the rest. Every call it may contain sets a value (the others make it
    // match nothing), so a frame that repeats the one before it ends in the
    // state that one ended in: the third of three equal frames starts where
    // the second did, and when it also starts with a clear of the whole back
    // buffer it draws the picture the window already shows. So after two
    // equal frames the next frame's calls are kept instead of drawn; at its
    // present it draws nothing and leaves the window as it is when it matched
    // again (and the window was not uncovered or resized meanwhile), and
    // otherwise draws the kept calls first. A call the hold cannot carry, or
    // a lock of what a kept draw still reads, draws them at once; the rest of
    // that frame is drawn as it comes and matches nothing.
    enum HoldOp : uint8_t
    {
        H_BEGIN, H_END, H_CLEAR, H_RS, H_TSS, H_TEXTURE, H_TRANSFORM, H_VIEWPORT, H_MATERIAL, H_LIGHT, H_LIGHTON,
        H_CLIP, H_VS, H_PS, H_VSCONST, H_PSCONST, H_STREAM, H_INDICES, H_DRAW, H_DRAWINDEXED, H_DRAWUP,
        H_DRAWINDEXEDUP
    };
    struct HeldCall
    {
        uint8_t op;
        uint32_t a[6];
        float z;
        IUnknown* ref;  // what the call names, referenced while kept
        IDirect3DBaseTexture8* texture;
        IDirect3DVertexBuffer8* vertices;
        IDirect3DIndexBuffer8* indices;
        uint32_t data, size;  // its bytes in heldBytes_ (size 0: none passed)
    };
    // A buffer range a kept draw read after the frame wrote it: the bytes it
    // read, put back for the draw when the frame is drawn after all.
    struct HeldRange
    {
        size_t call;
        BufferCore* buffer;
        uint32_t offset, size, data;
    };
    // Bytes a held frame keeps at most, and bytes of one buffer range a draw
    // reads that go into the signature: more leaves the frame drawn as it comes.
    enum : uint32_t { HOLD_MAX_BYTES = 16u << 20, HOLD_RANGE_MAX = 256u << 10 };

    void Mix(uint64_t v)
    {
        sig_ = (sig_ ^ v) * 0x9E3779B97F4A7C15ull;
        sig_ ^= sig_ >> 29;
    }
    void MixBytes(const uint8_t* p, size_t n)
    {
        // Four lanes side by side, so that the multiplies do not wait on each other.
        uint64_t h[4] = {sig_, sig_ ^ 0x13198A2E03707344ull, sig_ ^ 0xA4093822299F31D0ull, sig_ ^ 0x082EFA98EC4E6C89ull};
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; k++) {
                uint64_t v;
                memcpy(&v, p + i + 8 * k, 8);
                h[k] = (h[k] ^ v) * 0x9E3779B97F4A7C15ull;
                h[k] ^= h[k] >> 29;
            }
        sig_ = h[0];
        for (int k = 1; k < 4; k++)
            Mix(h[k]);
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            memcpy(&v, p + i, 8);
            Mix(v);
        }
        uint64_t tail = 0;
        memcpy(&tail, p + i, n - i);
        Mix(tail ^ ((uint64_t)n << 56));
    }
    // At least 8 bytes, zeroed past n.
    uint32_t Keep(const void* p, size_t n)
    {
        const uint32_t at = (uint32_t)heldBytes_.size();
        heldBytes_.resize(at + std::max<size_t>(8, (n + 7) & ~(size_t)7));
        if (n)
            memcpy(heldBytes_.data() + at, p, n);
        return at;
    }

    // Calls are noted while the frame may still match, and while it is held
    // (a held frame that can no longer match keeps its calls until its present).
    bool Noting() const { return !replaying_ && (pure_ || holding_); }

    // Every call a frame may hold comes through here before it is made:
    // into the frame's signature, and kept while the frame is held. Data
    // (and data2 after it) are the bytes the call passes.
    void Note(uint8_t op, std::initializer_list<uint32_t> args, const void* data = nullptr, size_t size = 0,
              IUnknown* ref = nullptr, float z = 0.0f, const void* data2 = nullptr, size_t size2 = 0)
    {
        if (!Noting())
            return;
        if ((uint64_t)size + size2 > HOLD_RANGE_MAX) {
            Unheld();
            return;
        }
        Mix(op);
        for (uint32_t v : args)
            Mix(v);
        Mix(d3d_FloatBits(z));
        Mix((data ? 1 : 0) | (data2 ? 2 : 0));
        if (data)
            MixBytes((const uint8_t*)data, size);
        if (data2)
            MixBytes((const uint8_t*)data2, size2);
        if (!holding_)
            return;
        if (heldBytes_.size() + size + size2 + 16 > HOLD_MAX_BYTES) {
            Unheld();
            return;
        }
        HeldCall c{};
        c.op = op;
        size_t i = 0;
        for (uint32_t v : args)
            if (i < 6)
                c.a[i++] = v;
        c.z = z;
        if (data) {
            c.data = Keep(data, size);
            if (data2)
                Keep(data2, size2);  // straight after data's bytes, rounded up to 8
            c.size = (uint32_t)std::max<size_t>(1, size + size2);
        }
        if (ref) {
            ref->AddRef();
            c.ref = ref;
        }
        held_.push_back(c);
    }

    // What a draw reads of a buffer: bytes the frame wrote go into the
    // signature (and are kept while held); contents the frame started with
    // are named by the buffer and its version.
    void NoteRange(BufferCore* b, ResTag* tag, uint64_t offset, uint64_t size)
    {
        if (!Noting())
            return;
        offset = std::min<uint64_t>(offset, b->bytes.size());
        size = std::min<uint64_t>(size, b->bytes.size() - offset);
        if (b->lockFrame != frameNo_) {
            Mix(tag->resId);
            Mix(b->version);
            if (holding_)
                b->drawFrame = frameNo_;
            return;
        }
        if (size > HOLD_RANGE_MAX) {
            Unheld();
            return;
        }
        MixBytes(b->bytes.data() + offset, (size_t)size);
        if (!holding_)
            return;
        if (heldBytes_.size() + size + 8 > HOLD_MAX_BYTES) {
            Unheld();
            return;
        }
        // Put back before the draw kept next.
        heldRanges_.push_back(
            {held_.size(), b, (uint32_t)offset, (uint32_t)size, Keep(b->bytes.data() + offset, (size_t)size)});
    }

    // Vertices [first, end) of the streams the layout reads.
    void NoteStreams(const VertexLayout& l, uint64_t first, uint64_t end)
    {
        uint32_t seen = 0;
        for (int i = 0; i < l.count; i++) {
            const DWORD s = l.el[i].stream;
            if (s >= MAX_STREAMS || (seen & (1u << s)) || !st_.streams[s])
                continue;
            seen |= 1u << s;
            VertexBuffer* vb = static_cast<VertexBuffer*>(st_.streams[s]);
            NoteRange(vb, vb, first * st_.strides[s], (end - first) * st_.strides[s]);
        }
    }

    // The frame's rules at a clear or a draw: it starts with a clear of all
    // of the back buffer (and of its depth, and of its stencil when a draw
    // tests it), and draws into the back buffer only.
    void NoteClear(DWORD count, DWORD flags)
    {
        if (cleared_ || replaying_)
            return;
        const D3DVIEWPORT8& v = st_.viewport;
        const bool whole = count == 0 && v.X == 0 && v.Y == 0 && v.Width == width_ && v.Height == height_;
        if (!whole || !(flags & D3DCLEAR_TARGET) || st_.renderTarget != backBuffer_ ||
            (st_.depthStencil && !(flags & D3DCLEAR_ZBUFFER)))
            pure_ = 0;
        cleared_ = 1;
        clearedStencil_ = (flags & D3DCLEAR_STENCIL) != 0;
    }
    void NoteDrawRules()
    {
        if (replaying_)
            return;
        if (!cleared_ || st_.renderTarget != backBuffer_ ||
            (st_.rs[D3DRS_STENCILENABLE] && hasStencil_ && !clearedStencil_))
            pure_ = 0;
    }

    // The frame's calls are drawn now (when held) and it can no longer match.
    void Unheld()
    {
        if (replaying_)
            return;
        pure_ = 0;
        if (holding_)
            Replay();
    }

    static void RefBindings(const DeviceState& s, int add)
    {
        auto one = [add](IUnknown* u) {
            if (u)
                add ? (void)u->AddRef() : (void)u->Release();
        };
        for (IDirect3DBaseTexture8* t : s.textures)
            one(t);
        for (IDirect3DVertexBuffer8* v : s.streams)
            one(v);
        one(s.indices);
        one(s.renderTarget);
        one(s.depthStencil);
    }

    void StartHold()
    {
        heldStart_ = st_;  // a copy of the bindings, whose references are taken here
        RefBindings(heldStart_, 1);
        holding_ = 1;
    }

    // Lets go of what a held frame kept, without drawing it; once the frame
    // is no longer held, of its calls only.
    void DropHeld()
    {
        for (HeldCall& c : held_)
            if (c.ref)
                c.ref->Release();
        held_.clear();
        heldRanges_.clear();
        heldBytes_.clear();
        if (holding_)
            RefBindings(heldStart_, 0);
        holding_ = 0;
    }

    static void PutBack(BufferCore* b, uint32_t offset, uint32_t size, const uint8_t* from)
    {
        memcpy(b->bytes.data() + offset, from, size);
        b->version++;
        if (b->dirtyLo == b->dirtyHi) {
            b->dirtyLo = offset;
            b->dirtyHi = offset + size;
        } else {
            b->dirtyLo = std::min(b->dirtyLo, offset);
            b->dirtyHi = std::max(b->dirtyHi, offset + size);
        }
    }

    // Draws the held calls from the state the frame started with; the state
    // and the buffers end as the calls left them.
    void Replay()
    {
        holding_ = 0;
        replaying_ = 1;
        log.muted++;
        DeviceState end = st_;  // its references stay held until the calls took their own
        st_ = heldStart_;  // the snapshot's references go to the state
        StatesReset();
        ViewportChanged();
        std::vector<uint8_t> now;
        for (const HeldRange& r : heldRanges_)
            now.insert(now.end(), r.buffer->bytes.data() + r.offset, r.buffer->bytes.data() + r.offset + r.size);
        size_t next = 0;
        for (size_t i = 0; i < held_.size(); i++) {
            for (; next < heldRanges_.size() && heldRanges_[next].call == i; next++) {
                const HeldRange& r = heldRanges_[next];
                PutBack(r.buffer, r.offset, r.size, heldBytes_.data() + r.data);
            }
            Dispatch(held_[i]);
        }
        size_t at = 0;
        for (const HeldRange& r : heldRanges_) {
            PutBack(r.buffer, r.offset, r.size, now.data() + at);
            at += r.size;
        }
        RefBindings(end, 0);
        log.muted--;
        replaying_ = 0;
        DropHeld();  // the calls' references (the snapshot's went to the state)
    }

    template <class T>
    const T* HeldData(const HeldCall& c, T* out)
    {
        if (!c.size)
            return nullptr;
        memcpy(out, heldBytes_.data() + c.data, std::min<size_t>(sizeof(T), c.size));
        return out;
    }
    const void* HeldBytes(const HeldCall& c, uint32_t skip = 0)
    {
        return c.size ? heldBytes_.data() + c.data + skip : nullptr;
    }

    void Dispatch(const HeldCall& c)
    {
        D3DMATRIX m;
        D3DVIEWPORT8 v;
        D3DMATERIAL8 mat;
        D3DLIGHT8 light;
        float plane[4];
        switch (c.op) {
        case H_BEGIN: BeginScene(); break;
        case H_END: EndScene(); break;
        case H_CLEAR: Clear(c.a[0], (const D3DRECT*)HeldBytes(c), c.a[1], c.a[2], c.z, c.a[3]); break;
        case H_RS: SetRenderState((D3DRENDERSTATETYPE)c.a[0], c.a[1]); break;
        case H_TSS: SetTextureStageState(c.a[0], (D3DTEXTURESTAGESTATETYPE)c.a[1], c.a[2]); break;
        case H_TEXTURE: SetTexture(c.a[0], c.texture); break;
        case H_TRANSFORM: SetTransform((D3DTRANSFORMSTATETYPE)c.a[0], HeldData(c, &m)); break;
        case H_VIEWPORT: SetViewport(HeldData(c, &v)); break;
        case H_MATERIAL: SetMaterial(HeldData(c, &mat)); break;
        case H_LIGHT: SetLight(c.a[0], HeldData(c, &light)); break;
        case H_LIGHTON: LightEnable(c.a[0], (BOOL)c.a[1]); break;
        case H_CLIP: SetClipPlane(c.a[0], c.size ? (memcpy(plane, HeldBytes(c), sizeof plane), plane) : nullptr); break;
        case H_VS: SetVertexShader(c.a[0]); break;
        case H_PS: SetPixelShader(c.a[0]); break;
        case H_VSCONST: SetVertexShaderConstant(c.a[0], HeldBytes(c), c.a[1]); break;
        case H_PSCONST: SetPixelShaderConstant(c.a[0], HeldBytes(c), c.a[1]); break;
        case H_STREAM: SetStreamSource(c.a[0], c.vertices, c.a[1]); break;
        case H_INDICES: SetIndices(c.indices, c.a[0]); break;
        case H_DRAW: DrawPrimitive((D3DPRIMITIVETYPE)c.a[0], c.a[1], c.a[2]); break;
        case H_DRAWINDEXED:
            DrawIndexedPrimitive((D3DPRIMITIVETYPE)c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]);
            break;
        case H_DRAWUP: DrawPrimitiveUP((D3DPRIMITIVETYPE)c.a[0], c.a[1], HeldBytes(c), c.a[2]); break;
        case H_DRAWINDEXEDUP:
            // The vertices, then the indices.
            DrawIndexedPrimitiveUP((D3DPRIMITIVETYPE)c.a[0], c.a[1], c.a[2], c.a[3],
                                   HeldBytes(c, std::max<uint32_t>(8, ((c.a[1] + c.a[2]) * c.a[5] + 7) & ~7u)),
                                   (D3DFORMAT)c.a[4], HeldBytes(c), c.a[5]);
            break;
        }
    }

    // The window system asks for the window's picture again (uncovered,
    // resized, shown): the next present draws it. Called where events are
    // pumped.
    static int WindowWatch(void* user, SDL_Event* e)
    {
        GLDevice* dev = (GLDevice*)user;
        if (e->type == SDL_WINDOWEVENT && e->window.windowID == dev->windowId_) {
            switch (e->window.event) {
            case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_RESIZED:
                dev->exposed_ = 1;
                break;
            default:
                break;
            }
        }
        return 1;
    }

    // A frame presented or matched: its signature counts against the next,
    // which is held after two equal ones.
    uint64_t FrameSig() const { return pure_ && cleared_ ? (sig_ | 1) : 0; }
    void EndFrame()
    {
        const uint64_t s = FrameSig();
        sigs_[1] = sigs_[0];
        sigs_[0] = s;
        sig_ = 0x243F6A8885A308D3ull;
        pure_ = 1;
        cleared_ = clearedStencil_ = 0;
        frameNo_++;
        if (holdFrames_ && s && sigs_[1] == s && !holding_)
            StartHold();
    }

    // Some stream the layout reads was locked in this frame.
    bool StreamsWritten(const VertexLayout& l) const
    {
        for (int i = 0; i < l.count; i++) {
            const DWORD s = l.el[i].stream;
            if (s < MAX_STREAMS && st_.streams[s] &&
                static_cast<VertexBuffer*>(st_.streams[s])->lockFrame == frameNo_)
                return true;
        }
        return false;
    }

    // Largest of the n indices from start, read in memory.
    static uint32_t ScanMaxIndex(IndexBuffer* ib, UINT start, UINT n)
    {
        const int wide = ib->format == D3DFMT_INDEX32;
        const size_t count = ib->bytes.size() / (wide ? 4 : 2);
        uint32_t m = 0;
        for (size_t i = start; i < (size_t)start + n && i < count; i++) {
            uint32_t v = 0;
            memcpy(&v, ib->bytes.data() + i * (wide ? 4 : 2), wide ? 4 : 2);
            m = std::max(m, v);
        }
        return m;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GLuint fbo_ = 0, colourTex_ = 0, msFbo_ = 0, msColour_ = 0, depthRb_ = 0, frontFbo_ = 0, frontTex_ = 0;
    GLenum depthAttach_ = GL_DEPTH_ATTACHMENT;
    GLuint program_ = 0, copyProgram_ = 0, vao_ = 0, rampTex_ = 0, presentSampler_ = 0;
    GLint flipAt_[2] = {-1, -1};
    int presentPending_ = 0;  // the present pass is the probe helper's (AdoptPresentPass)
    int presented_ = 0;  // a frame was presented: the 2-D programs may be made (WarmPrograms)
    FfpKey warmKeys_[2] = {};
    int warmPending_ = 0;
    GLint presentFilter_ = 0;
    // The ramp maps every level to itself: presents skip it.
    int rampIdentity_ = 1;
    // frontFbo_ holds the last presented picture; the back buffer changed
    // since that present; presents keep their picture in frontFbo_.
    int frontValid_ = 0, backDirty_ = 0, keepFront_ = 0;
    GLsizei samples_ = 0;
    UINT width_ = 0, height_ = 0;

    // drawing
    GLShadow sh_;
    GLuint drawVao_ = 0, upVbo_ = 0, upIbo_ = 0;
    GLsizeiptr upVboPos_ = 0, upVboCap_ = 0, upIboPos_ = 0, upIboCap_ = 0;
    GLuint samplers_[FFP_STAGES] = {};
    int s3tc_ = 0, aniso_ = 0, mirrorOnce_ = 0;
    uint32_t gen_[G_COUNT];
    uint32_t xformGen_ = 0;
    D3DMATRIX wv_[4];
    float nm_[4][9];
    int keyDirty_ = 1, rsDirty_ = 1;
    uint32_t samplerDirty_ = 0xFF;
    const VertexLayout* keyLayout_ = nullptr;
    uint32_t keyFvfStride_ = 0;
    DWORD keyShader_ = ~0u;
    int keyPoints_ = 0;
    FfpProgram* program_ffp_ = nullptr;
    std::unordered_map<uint32_t, std::vector<FfpProgram*>> programs_;
    std::map<DWORD, VertexLayout> declLayouts_;
    // shaders
    std::map<std::vector<DWORD>, std::unique_ptr<GLShader>> shaders_;  // by tokens (+ inputs)
    std::map<DWORD, GLShader*> vsFuncs_, psObjs_;  // by handle
    std::map<std::string, FfpProgram*> shaderPrograms_;
    uint32_t constGen_[2] = {1, 1};
    uint32_t vsDirtyBase_ = 0, vsDirtyLo_ = SH_VS_CONSTS, vsDirtyHi_ = 0;  // registers set since vsDirtyBase_
    DWORD keyPixel_ = ~0u;
    VertexLayout fvfLayout_{};
    DWORD fvfLayoutFor_ = ~0u;
    bool fvfLayoutOk_ = false;
    // render targets
    std::map<std::array<uint32_t, 7>, GLuint> fbos_;
    GLuint targetFbo_ = 0;
    GpuRes* targetRes_ = nullptr;
    int targetIndex_ = 0;
    bool hasDepth_ = false, hasStencil_ = false, targetAlpha_ = false;
    std::vector<HeldClear> heldClears_;
    std::unordered_set<ResTag*> gpuTags_;
    GLuint benchProgram_ = 0, benchVao_ = 0, benchVbo_ = 0;
    // held frames
    int holdFrames_ = 1, holding_ = 0, replaying_ = 0, watching_ = 0;
    std::atomic<int> exposed_{0};
    Uint32 windowId_ = 0;
    int pure_ = 1, cleared_ = 0, clearedStencil_ = 0;
    uint64_t sig_ = 0x243F6A8885A308D3ull, sigs_[2] = {};
    uint32_t frameNo_ = 1;
    int shownW_ = -1, shownH_ = -1;  // the window's size at the last frame it showed
    uint64_t matched_ = 0;
    DeviceState heldStart_;  // the state the held frame started with
    std::vector<HeldCall> held_;
    std::vector<HeldRange> heldRanges_;
    std::vector<uint8_t> heldBytes_;
};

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
