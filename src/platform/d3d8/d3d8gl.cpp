// The OpenGL device: an OpenGL 3.3 core context on the game window's SDL
// window. The back buffer is a framebuffer object of the back-buffer format
// (multisampled when asked, resolved before reading); Present draws it through
// the gamma ramp into a front-buffer object of the same size, which is then
// stretched into the window and swapped. Back-buffer locks read the (resolved)
// back buffer, GetFrontBuffer reads the front-buffer object, so tests see the
// image before and after the ramp. The device never loses itself; loss is only
// forced by tests. Drawing arrives with the fixed-function and shader work.
#include <SDL2/SDL.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>

#include "core/str.h"
#include "platform/d3d8/d3d8impl.h"
#include "platform/platform.h"

#define KVQ_GL_FUNCS(X)                                                                                   \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLGETERRORPROC, GetError) \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLDEPTHRANGEPROC, DepthRange) X(PFNGLCLEARCOLORPROC, ClearColor) \
    X(PFNGLCLEARDEPTHPROC, ClearDepth) X(PFNGLCLEARSTENCILPROC, ClearStencil) X(PFNGLCLEARPROC, Clear)     \
    X(PFNGLSCISSORPROC, Scissor) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable)                  \
    X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLSTENCILMASKPROC, StencilMask) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                    \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                          \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                            \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)         \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                  \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                  \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)                            \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)                             \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                         \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                 \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLPIXELSTOREIPROC, PixelStorei)                               \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)             \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                 \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                         \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)       \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)

struct GLFuncs
{
#define KVQ_GL_FIELD(type, name) type name;
    KVQ_GL_FUNCS(KVQ_GL_FIELD)
#undef KVQ_GL_FIELD
};
static GLFuncs gl;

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

static void Probe()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "Direct3D over OpenGL: no video (%s)\n", SDL_GetError());
        s_id.state = -1;
        return;
    }
    SetContextAttributes();
    s_id.state = -1;
    SDL_Window* w = SDL_CreateWindow("kvq gl probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!ctx) {
        fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
    } else if (LoadGL() == 0) {
        PinDriver();
        str_Copy(s_id.vendor, sizeof(s_id.vendor), (const char*)gl.GetString(GL_VENDOR));
        str_Copy(s_id.renderer, sizeof(s_id.renderer), (const char*)gl.GetString(GL_RENDERER));
        str_Copy(s_id.version, sizeof(s_id.version), (const char*)gl.GetString(GL_VERSION));
        gl.GetIntegerv(GL_MAJOR_VERSION, &s_id.major);
        gl.GetIntegerv(GL_MINOR_VERSION, &s_id.minor);
        if (s_id.major * 10 + s_id.minor >= 33)
            s_id.state = 1;
        else
            fprintf(stderr, "Direct3D over OpenGL: OpenGL %d.%d is below 3.3\n", s_id.major, s_id.minor);
    }
    if (ctx)
        SDL_GL_DeleteContext(ctx);
    if (w)
        SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

static uint32_t Fnv(const char* s, uint32_t h)
{
    for (; *s; s++)
        h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}

int d3dgl_ProbeAdapter(D3DRecAdapter* a)
{
    if (s_id.state == 0)
        Probe();
    if (s_id.state < 0)
        return -1;
    // The driver's own identity, with "other vendor" ids: no vendor rule of the
    // game matches an OpenGL driver.
    D3DADAPTER_IDENTIFIER8* id = &a->identifier;
    str_Copy(id->Driver, sizeof(id->Driver), s_id.vendor);
    str_Copy(id->Description, sizeof(id->Description), s_id.renderer);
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
static const char* kPresentVS =
    "#version 330 core\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    uv = p;\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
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

struct PixelLayout
{
    GLenum internal, format, type;
    int bytes;
};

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

class GLDevice final : public DeviceBase
{
public:
    GLDevice(D3DObject* d3d, UINT adapter, HWND focus, DWORD behavior) : DeviceBase(d3d, adapter, focus, behavior)
    {
        recording = 0;
        log.on = 0;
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
        ctx_ = SDL_GL_CreateContext(window_);
        if (!ctx_) {
            fprintf(stderr, "Direct3D over OpenGL: no OpenGL 3.3 core context (%s)\n", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        if (LoadGL() != 0 || BuildPresentPass() != 0)
            return D3DERR_NOTAVAILABLE;
        SDL_GL_SetSwapInterval(0);
        HRESULT hr = DeviceBase::Create(p);
        if (!hr)
            GammaChanged();
        return hr;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims) override
    {
        HRESULT hr = DeviceBase::DrawPrimitive(type, start, prims);
        return hr ? hr : E_NOTIMPL;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT prims) override
    {
        HRESULT hr = DeviceBase::DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, prims);
        return hr ? hr : E_NOTIMPL;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* vertices, UINT stride) override
    {
        HRESULT hr = DeviceBase::DrawPrimitiveUP(type, prims, vertices, stride);
        return hr ? hr : E_NOTIMPL;
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT prims,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override
    {
        HRESULT hr = DeviceBase::DrawIndexedPrimitiveUP(type, minIndex, numVertices, prims, indices, indexFormat,
                                                        vertices, stride);
        return hr ? hr : E_NOTIMPL;
    }

    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override
    {
        HRESULT hr = log.Injected(D3DOP_GetFrontBuffer);
        Surface* dst = dest ? dynamic_cast<Surface*>(dest) : nullptr;
        if (!hr && (!dst || dst->owner != this || dst->desc.Format != D3DFMT_A8R8G8B8 || !frontFbo_ ||
                    dst->desc.Width < width_ || dst->desc.Height < height_))
            hr = D3DERR_INVALIDCALL;
        if (!hr) {
            Current();
            ReadRows(frontFbo_, D3DFMT_A8R8G8B8, dst);
            dst->version++;
        }
        return Rec(D3DOP_GetFrontBuffer, hr, {dst ? dst->resId : 0});
    }

    void SurfaceFetch(Surface* s) override
    {
        if (s != backBuffer_ || !fbo_)
            return;
        Current();
        Resolve();
        ReadRows(fbo_, s->desc.Format, s);
    }

    void SurfaceStore(Surface* s) override
    {
        if (s != backBuffer_ || !colourTex_)
            return;
        // Goes to the single-sample back buffer; a multisampled one gets it
        // back only through the next Clear or draw, as on hardware that
        // resolves at Present.
        Current();
        PixelLayout l = LayoutOf(s->desc.Format);
        UINT pitch = s->Pitch();
        std::vector<uint8_t> flipped(s->bits.size());
        for (UINT y = 0; y < height_; y++)
            memcpy(flipped.data() + (size_t)y * pitch, s->bits.data() + (size_t)(height_ - 1 - y) * pitch, pitch);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.BindTexture(GL_TEXTURE_2D, colourTex_);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)width_, (GLsizei)height_, l.format, l.type,
                         flipped.data());
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }

protected:
    ~GLDevice() override
    {
        if (ctx_) {
            Current();
            DeleteTargets();
            if (program_)
                gl.DeleteProgram(program_);
            if (vao_)
                gl.DeleteVertexArrays(1, &vao_);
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
        GLenum depthFormat = 0, attach = GL_DEPTH_ATTACHMENT;
        if (p.EnableAutoDepthStencil) {
            if (d3d_StencilBits(p.AutoDepthStencilFormat)) {
                depthFormat = GL_DEPTH24_STENCIL8;
                attach = GL_DEPTH_STENCIL_ATTACHMENT;
            } else {
                depthFormat = p.AutoDepthStencilFormat == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
            }
        }
        if (samples_) {
            gl.GenFramebuffers(1, &msFbo_);
            gl.BindFramebuffer(GL_FRAMEBUFFER, msFbo_);
            msColour_ = NewRenderbuffer(l.internal, w, h);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour_);
        }
        if (depthFormat) {
            depthRb_ = NewRenderbuffer(depthFormat, w, h);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, depthRb_);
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
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
        gl.Clear(GL_COLOR_BUFFER_BIT | (depthFormat ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        if (!ok) {
            fprintf(stderr, "Direct3D over OpenGL: back buffer %ux%u could not be made\n", width_, height_);
            DeleteTargets();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        if (plat_HasDisplay())
            SDL_SetWindowFullscreen(window_, p.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return D3D_OK;
    }

    void ViewportChanged() override
    {
        if (!fbo_ || st_.renderTarget != backBuffer_)
            return;
        Current();
        const D3DVIEWPORT8& v = st_.viewport;
        gl.Viewport((GLint)v.X, (GLint)height_ - (GLint)(v.Y + v.Height), (GLsizei)v.Width, (GLsizei)v.Height);
        gl.DepthRange(v.MinZ, v.MaxZ);
    }

    void ClearRects(const std::vector<D3DRECT>& rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        if (st_.renderTarget != backBuffer_ || !fbo_) {
            DeviceBase::ClearRects(rects, flags, color, z, stencil);
            return;
        }
        Current();
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
        // A clear ignores the write masks the states may have set.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.DepthMask(GL_TRUE);
        gl.StencilMask(0xFF);
        gl.ClearColor(((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                      (color >> 24) / 255.0f);
        gl.ClearDepth(z);
        gl.ClearStencil((GLint)(stencil & 0xFF));
        GLbitfield bits = ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) |
                          ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                          ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
        gl.Enable(GL_SCISSOR_TEST);
        for (const D3DRECT& r : rects) {
            gl.Scissor(r.x1, (GLint)height_ - r.y2, r.x2 - r.x1, r.y2 - r.y1);
            gl.Clear(bits);
        }
        gl.Disable(GL_SCISSOR_TEST);
    }

    HRESULT PresentFrame(HWND destWindow) override
    {
        if (!fbo_)
            return D3DERR_INVALIDCALL;
        Current();
        Resolve();
        // Back buffer through the ramp into the front buffer.
        gl.BindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
        gl.Viewport(0, 0, (GLsizei)width_, (GLsizei)height_);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_STENCIL_TEST);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.UseProgram(program_);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, rampTex_);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, colourTex_);
        gl.BindVertexArray(vao_);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.BindVertexArray(0);
        gl.UseProgram(0);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        // Stretched into the window.
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (dw > 0 && dh > 0)
            gl.BlitFramebuffer(0, 0, (GLint)width_, (GLint)height_, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
        ViewportChanged();
        return D3D_OK;
    }

    void GammaChanged() override
    {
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
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.BindTexture(GL_TEXTURE_2D, rampTex_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, texels);
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }

private:
    void Current() { SDL_GL_MakeCurrent(window_, ctx_); }
    GLuint DrawFbo() const { return msFbo_ ? msFbo_ : fbo_; }

    void Resolve()
    {
        if (!msFbo_)
            return;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        gl.BlitFramebuffer(0, 0, (GLint)width_, (GLint)height_, 0, 0, (GLint)width_, (GLint)height_,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
    }

    // Reads a whole framebuffer into a surface, top row first.
    void ReadRows(GLuint fbo, D3DFORMAT format, Surface* dst)
    {
        PixelLayout l = LayoutOf(format);
        UINT rowBytes = width_ * (UINT)l.bytes;
        std::vector<uint8_t> rows((size_t)rowBytes * height_);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, (GLsizei)width_, (GLsizei)height_, l.format, l.type, rows.data());
        gl.BindFramebuffer(GL_FRAMEBUFFER, DrawFbo());
        UINT pitch = dst->Pitch();
        UINT copy = rowBytes < pitch ? rowBytes : pitch;
        for (UINT y = 0; y < height_ && y < dst->desc.Height; y++)
            memcpy(dst->bits.data() + (size_t)y * pitch, rows.data() + (size_t)(height_ - 1 - y) * rowBytes, copy);
    }

    GLuint NewTexture(GLenum internal, GLenum format, GLenum type, GLsizei w, GLsizei h)
    {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        gl.TexImage2D(GL_TEXTURE_2D, 0, (GLint)internal, w, h, 0, format, type, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        return t;
    }

    GLuint NewRenderbuffer(GLenum internal, GLsizei w, GLsizei h)
    {
        GLuint rb = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples_)
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, internal, w, h);
        else
            gl.RenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        return rb;
    }

    void DeleteTargets()
    {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint fbos[3] = {fbo_, msFbo_, frontFbo_};
        GLuint rbs[2] = {msColour_, depthRb_};
        GLuint texs[2] = {colourTex_, frontTex_};
        gl.DeleteFramebuffers(3, fbos);
        gl.DeleteRenderbuffers(2, rbs);
        gl.DeleteTextures(2, texs);
        fbo_ = msFbo_ = frontFbo_ = msColour_ = depthRb_ = colourTex_ = frontTex_ = 0;
    }

    static GLuint Compile(GLenum kind, const char* text)
    {
        GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &text, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char info[512];
            gl.GetShaderInfoLog(s, sizeof(info), nullptr, info);
            fprintf(stderr, "Direct3D over OpenGL: present shader: %s\n", info);
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    }

    int BuildPresentPass()
    {
        GLuint vs = Compile(GL_VERTEX_SHADER, kPresentVS), fs = Compile(GL_FRAGMENT_SHADER, kPresentFS);
        if (!vs || !fs)
            return -1;
        program_ = gl.CreateProgram();
        gl.AttachShader(program_, vs);
        gl.AttachShader(program_, fs);
        gl.LinkProgram(program_);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint ok = 0;
        gl.GetProgramiv(program_, GL_LINK_STATUS, &ok);
        if (!ok) {
            char info[512];
            gl.GetProgramInfoLog(program_, sizeof(info), nullptr, info);
            fprintf(stderr, "Direct3D over OpenGL: present program: %s\n", info);
            return -1;
        }
        gl.UseProgram(program_);
        gl.Uniform1i(gl.GetUniformLocation(program_, "image"), 0);
        gl.Uniform1i(gl.GetUniformLocation(program_, "ramp"), 1);
        gl.UseProgram(0);
        gl.GenVertexArrays(1, &vao_);
        rampTex_ = NewTexture(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 256, 1);
        return 0;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GLuint fbo_ = 0, colourTex_ = 0, msFbo_ = 0, msColour_ = 0, depthRb_ = 0, frontFbo_ = 0, frontTex_ = 0;
    GLuint program_ = 0, vao_ = 0, rampTex_ = 0;
    GLsizei samples_ = 0;
    UINT width_ = 0, height_ = 0;
};

DeviceBase* d3dgl_NewDevice(D3DObject* d3d, UINT adapter, HWND focus, DWORD behavior)
{
    return new GLDevice(d3d, adapter, focus, behavior);
}
