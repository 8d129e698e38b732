// One frame's OpenGL calls, kept and played again with nothing of the device
// in between: the floor the frame benchmarks measure the device against.
// While a capture runs, every entry of the `gl` table is a shim that keeps
// the call (its arguments, and the bytes it passes: buffer and texture
// uploads, uniform arrays) and then makes it. The replay makes the same calls
// with the same arguments on the same context, so the objects they name are
// the ones the device made.
#include "platform/d3d8/d3d8gldevice.h"
#include "platform/d3d8/d3d8testgl.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace {

enum GLFn
{
#define KVQ_GL_INDEX(type, name) FN_##name,
    KVQ_GL_FUNCS(KVQ_GL_INDEX)
#undef KVQ_GL_INDEX
        FN_COUNT
};

struct CapturedCall
{
    uint16_t fn;
    uint64_t a[10];
    uint32_t data; // offset into s_bytes; NONE: no bytes (the pointer argument as it was)
    int dataArg; // which argument is the data pointer, -1 for none
};
const uint32_t NONE = ~0u;

// What a call is to the replay.
enum Kind
{
    PLAY, // made again as it was
    SKIP, // a query, or an object made (its name still names it at the replay)
    SPOILS, // deletes or builds something: the frame cannot be played again
};

GLFuncs s_real;
void* s_realFn[FN_COUNT];
Kind s_kind[FN_COUNT];
std::vector<CapturedCall> s_calls;
std::vector<uint8_t> s_bytes;
int s_capturing, s_spoilt;

Kind KindOf(const char* name)
{
    static const char* const spoil[] = {"Delete", "ShaderSource", "CompileShader", "LinkProgram", "AttachShader",
        "BindAttribLocation", "ReadPixels"};
    static const char* const skip[] = {"Get", "Gen", "Create", "CheckFramebufferStatus"};
    for (const char* s : spoil)
        if (strncmp(name, s, strlen(s)) == 0)
            return SPOILS;
    for (const char* s : skip)
        if (strncmp(name, s, strlen(s)) == 0)
            return SKIP;
    return PLAY;
}

// Bytes of one pixel of an upload (the device unpacks with an alignment of 1);
// 0 for a layout not known here.
size_t PixelBytes(uint64_t format, uint64_t type)
{
    int parts = 0;
    switch ((GLenum)format) {
    case GL_RED: case GL_DEPTH_COMPONENT: parts = 1; break;
    case GL_RG: parts = 2; break;
    case GL_RGB: case GL_BGR: parts = 3; break;
    case GL_RGBA: case GL_BGRA: parts = 4; break;
    default: return 0;
    }
    switch ((GLenum)type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return (size_t)parts;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return (size_t)parts * 2;
    case GL_FLOAT: case GL_UNSIGNED_INT: return (size_t)parts * 4;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_2_10_10_10_REV: return 4;
    default: return 0;
    }
}

// The argument that points at bytes the call reads, and how many; -1 when
// the call passes none. A layout not known spoils the capture.
int DataOf(int fn, const uint64_t* a, size_t* size)
{
    switch (fn) {
    case FN_BufferData: *size = (size_t)a[1]; return 2;
    case FN_BufferSubData: *size = (size_t)a[2]; return 3;
    case FN_TexImage2D: case FN_TexSubImage2D: {
        const size_t px = PixelBytes(a[6], a[7]);
        if (!px) s_spoilt = 1;
        *size = px * (size_t)(uint32_t)a[fn == FN_TexImage2D ? 3 : 4] * (size_t)(uint32_t)a[fn == FN_TexImage2D ? 4 : 5];
        return 8;
    }
    case FN_CompressedTexImage2D: *size = (size_t)(uint32_t)a[6]; return 7;
    case FN_Uniform1fv: *size = (size_t)(uint32_t)a[1] * 4; return 2;
    case FN_Uniform4fv: *size = (size_t)(uint32_t)a[1] * 16; return 2;
    case FN_UniformMatrix3fv: *size = (size_t)(uint32_t)a[1] * 36; return 3;
    case FN_UniformMatrix4fv: *size = (size_t)(uint32_t)a[1] * 64; return 3;
    case FN_TexParameteriv: case FN_SamplerParameterfv: *size = 16; return 2; // a border colour or a swizzle
    default: return -1;
    }
}

template <class T> uint64_t Pack(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return (uint64_t)(uintptr_t)v;
    else if constexpr (std::is_floating_point_v<T>) {
        uint64_t bits = 0;
        if constexpr (sizeof(T) == 4) {
            uint32_t b;
            memcpy(&b, &v, 4);
            bits = b;
        } else {
            memcpy(&bits, &v, 8);
        }
        return bits;
    } else {
        return (uint64_t)(int64_t)v;
    }
}

template <class T> T Unpack(uint64_t v)
{
    if constexpr (std::is_pointer_v<T>)
        return (T)(uintptr_t)v;
    else if constexpr (std::is_floating_point_v<T>) {
        T f;
        if constexpr (sizeof(T) == 4) {
            const uint32_t b = (uint32_t)v;
            memcpy(&f, &b, 4);
        } else {
            memcpy(&f, &v, 8);
        }
        return f;
    } else {
        return (T)(int64_t)v;
    }
}

void Keep(int fn, const uint64_t* args, int n)
{
    if (s_kind[fn] == SPOILS)
        s_spoilt = 1;
    if (s_kind[fn] != PLAY)
        return;
    CapturedCall c{};
    c.fn = (uint16_t)fn;
    memcpy(c.a, args, sizeof(uint64_t) * (size_t)n);
    size_t size = 0;
    c.dataArg = DataOf(fn, c.a, &size);
    c.data = NONE;
    if (c.dataArg >= 0 && c.a[c.dataArg]) {
        c.data = (uint32_t)s_bytes.size();
        s_bytes.insert(s_bytes.end(), (const uint8_t*)(uintptr_t)c.a[c.dataArg],
                       (const uint8_t*)(uintptr_t)c.a[c.dataArg] + size);
    }
    s_calls.push_back(c);
}

template <int I, class F> struct Shim;
template <int I, class R, class... A> struct Shim<I, R (*)(A...)>
{
    using Fn = R (*)(A...);
    static R Call(A... args)
    {
        const uint64_t packed[sizeof...(A) + 1] = {Pack(args)...};
        Keep(I, packed, (int)sizeof...(A));
        return ((Fn)s_realFn[I])(args...);
    }
    template <size_t... K> static void Play(const CapturedCall& c, std::index_sequence<K...>)
    {
        uint64_t a[sizeof...(A) + 1];
        memcpy(a, c.a, sizeof a);
        if (c.dataArg >= 0 && c.data != NONE)
            a[c.dataArg] = (uint64_t)(uintptr_t)(s_bytes.data() + c.data);
        ((Fn)s_realFn[I])(Unpack<A>(a[K])...);
    }
    static void Play(const CapturedCall& c) { Play(c, std::index_sequence_for<A...>{}); }
};

using Player = void (*)(const CapturedCall&);
const Player s_play[FN_COUNT] = {
#define KVQ_GL_PLAYER(type, name) &Shim<FN_##name, type>::Play,
    KVQ_GL_FUNCS(KVQ_GL_PLAYER)
#undef KVQ_GL_PLAYER
};

} // namespace

// Puts the shims in the table (on) or the driver's entry points back (off).
static void Shims(int on)
{
    if (on) {
        s_real = gl;
        int i = 0;
#define KVQ_GL_SHIM(type, name)              \
    s_realFn[i] = (void*)s_real.name;        \
    s_kind[i++] = KindOf(#name);             \
    gl.name = &Shim<FN_##name, type>::Call;
        KVQ_GL_FUNCS(KVQ_GL_SHIM)
#undef KVQ_GL_SHIM
    } else {
        gl = s_real;
    }
}

int GLDevice::CaptureFrame()
{
    if (!ctx_ || s_capturing)
        return -1;
    Unheld();
    s_calls.clear();
    s_bytes.clear();
    s_spoilt = 0;
    s_capturing = 1;
    Shims(1);
    return 0;
}

// At the swap that ends the frame.
void GLDevice::EndCapture()
{
    if (!s_capturing)
        return;
    Shims(0);
    s_capturing = 0;
    replayStencil_ = autoStencil_;
    if (s_spoilt) {
        s_calls.clear();
        s_bytes.clear();
    }
}

int GLDevice::CapturedCalls() const
{
    return s_capturing || s_calls.empty() ? -1 : (int)s_calls.size();
}

int GLDevice::ReplayCapture()
{
    if (!ctx_ || s_capturing || s_calls.empty())
        return -1;
    Unheld();
    Current();
    for (const CapturedCall& c : s_calls)
        s_play[c.fn](c);
    SDL_GL_SwapWindow(window_);
    // The calls left the context as the frame did; the device's shadow of it
    // is forgotten all the same. The back buffer holds the frame's picture,
    // which the window shows.
    solid_ = colourHeld_ = 0;
    frontValid_ = backDirty_ = 0;
    // The stencil is known after the replay only where the frame left it as
    // it found it (no stencil clear or test) or cleared it to what it holds.
    if (autoStencil_ != replayStencil_)
        autoStencil_ = -1;
    shownW_ = shownH_ = -1;
    Invalidate();
    ViewportChanged();
    return 0;
}

static GLDevice* AsGL(IDirect3DDevice8* device)
{
    return device ? dynamic_cast<GLDevice*>(device) : nullptr;
}

int d3dtest_CaptureFrame(IDirect3DDevice8* device)
{
    GLDevice* dev = AsGL(device);
    return dev ? dev->CaptureFrame() : -1;
}

int d3dtest_CapturedCalls(IDirect3DDevice8* device)
{
    GLDevice* dev = AsGL(device);
    return dev ? dev->CapturedCalls() : -1;
}

int d3dtest_ReplayCapture(IDirect3DDevice8* device)
{
    GLDevice* dev = AsGL(device);
    return dev ? dev->ReplayCapture() : -1;
}
