// The OpenGL device's clears and present: held clears, the back buffer's
// objects, the present pass through the gamma ramp and the front buffer.
#include "platform/d3d8/d3d8gldevice.h"
#include "platform/d3d8/d3d8testgl.h"
#include "platform/win32/internal.h"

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

HRESULT GLDevice::MakeSurfaces(const D3DPRESENT_PARAMETERS& p)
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
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | (depthFormat ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    autoStencil_ = 0;
    frontValid_ = 1;
    backDirty_ = 0;
    solid_ = colourHeld_ = 0;
    Invalidate();
    targetFbo_ = 0;
    if (!ok) {
        fprintf(stderr, "Direct3D over OpenGL: back buffer %ux%u could not be made\n", width_, height_);
        DeleteTargets();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Where the display cannot make the window full screen, the caller's
    // move of the window to the mode's size and the screen's corner stands
    // for it: the window then has the picture's size.
    if (plat_HasDisplay())
        SDL_SetWindowFullscreen(window_, p.Windowed || !w32_FullScreenOffered(window_) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return D3D_OK;
}

void GLDevice::ClearRects(const std::vector<D3DRECT>& rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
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
    const GLbitfield held = ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                            ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
    const GLint heldStencil = (GLint)(stencil & 0xFF);
    const bool autoStencil = hasStencil_ && st_.depthStencil == autoDepth_;
    // A part cleared to the value the whole holds keeps it one value.
    if (autoStencil && (held & GL_STENCIL_BUFFER_BIT))
        autoStencil_ = CoversDepth(rects) || autoStencil_ == heldStencil ? heldStencil : -1;
    if (held)
        HoldClear(rects, held, z, heldStencil, autoStencil ? autoStencil_ : -1);
    if (flags & D3DCLEAR_TARGET) {
        const D3DFORMAT f = backBuffer_ ? backBuffer_->desc.Format : D3DFMT_UNKNOWN;
        const bool whole = !targetRes_ && rects.size() == 1 && rects[0].x1 <= 0 && rects[0].y1 <= 0 &&
                           rects[0].x2 >= (LONG)width_ && rects[0].y2 >= (LONG)height_ &&
                           (f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8);
        if (whole && !samples_) {
            // Waits for the first draw into the back buffer or read of it:
            // a frame that is this clear alone is shown without it.
            colourHeld_ = 1;
            heldAlpha_ = targetAlpha_;
        } else {
            if (!targetRes_)
                FlushColourClear();
            gl.ClearColor(c[0], c[1], c[2], targetAlpha_ ? c[3] : 1.0f);
            gl.Enable(GL_SCISSOR_TEST);
            for (const D3DRECT& r : rects) {
                gl.Scissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
                gl.Clear(GL_COLOR_BUFFER_BIT);
            }
            gl.Disable(GL_SCISSOR_TEST);
        }
        TargetDrawn();
        if (whole) {
            solid_ = 1;
            solidColour_ = color;
        }
    }
    // The masks the states set go back before the next draw, which may
    // change no state at all.
    sh_.colourMask = sh_.depthMask = ~0u;
    sh_.swmask = ~0u;
    rsDirty_ = 1;
}

// The whole clear of the back buffer that waited, made into the framebuffer
// bound now (the back buffer's colour with any depth buffer).
void GLDevice::FlushColourClear()
{
    if (!colourHeld_)
        return;
    colourHeld_ = 0;
    float c[4];
    ColourOf(solidColour_, c);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(c[0], c[1], c[2], heldAlpha_ ? c[3] : 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    sh_.colourMask = ~0u;
    rsDirty_ = 1;
}

HRESULT GLDevice::PresentFrame(HWND destWindow)
{
    if (!fbo_)
        return D3DERR_INVALIDCALL;
    Current();
    plat_StartupMark("gl: present");
    // A driver that could not make the present pass (linked beside the
    // start-up) shows nothing: the present says so.
    AdoptPresentPass();
    plat_StartupMark("gl: present pass");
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
    plat_StartupMark("gl: replayed");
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
    plat_StartupMark("gl: swap");
    SDL_GL_SwapWindow(window_);
    Invalidate();
    ViewportChanged();
    presented_ = 1;
    shownW_ = dw;
    shownH_ = dh;
    EndFrame();
    return D3D_OK;
}

void GLDevice::GammaChanged()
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

void GLDevice::Resolve()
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
void GLDevice::ReadRows(GLuint fbo, D3DFORMAT format, UINT w, UINT h, Surface* dst)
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

GLuint GLDevice::NewTexture(GLenum internal, GLenum format, GLenum type, GLsizei w, GLsizei h)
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

GLuint GLDevice::NewRenderbuffer(GLenum internal, GLsizei w, GLsizei h, GLsizei samples)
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

// Into the current target's depth buffer (the one they were asked of:
// SetRenderTarget flushes before it changes).
void GLDevice::FlushHeldClears()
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
            // A depth clear over a stencil of one value clears it to that
            // value with the depth: the same buffer, filled whole.
            const bool both = h.bits == GL_DEPTH_BUFFER_BIT && h.stencilWas >= 0;
            gl.ClearDepth(h.z);
            gl.ClearStencil(both ? h.stencilWas : h.stencil);
            for (const D3DRECT& r : h.rects) {
                gl.Scissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
                gl.Clear(both ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : h.bits);
            }
        }
        gl.Disable(GL_SCISSOR_TEST);
        sh_.depthMask = sh_.swmask = ~0u;
        rsDirty_ = 1;
    }
    heldClears_.clear();
}

void GLDevice::DeleteTargets()
{
    heldClears_.clear();
    colourHeld_ = 0;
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

// The pass's objects; its programs wait for the first idle moment or the
// first present (AdoptPresentPass): linking them is the first compile of the
// process, which pays for the driver's compiler starting up.
int GLDevice::BuildPresentPass()
{
    presentPending_ = 1;
    gl.GenVertexArrays(1, &vao_);
    gl.GenSamplers(1, &presentSampler_);
    gl.SamplerParameteri(presentSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(presentSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    presentFilter_ = 0;
    memset(&sh_, 0xFF, sizeof(sh_));
    rampTex_ = NewTexture(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 256, 1);
    return 0;
}

void GLDevice::UsePresentPrograms(const PresentPrograms& pp)
{
    program_ = pp.program;
    copyProgram_ = pp.copy;
    flipAt_[0] = pp.flip[0];
    flipAt_[1] = pp.flip[1];
}

// The present pass's programs, linked once, with this device's context current.
void GLDevice::AdoptPresentPass()
{
    if (!presentPending_)
        return;
    presentPending_ = 0;
    PresentPrograms pp;
    if (d3dgl_BuildPresentPrograms(&pp) == 0)
        UsePresentPrograms(pp);
    else
        fprintf(stderr, "Direct3D over OpenGL: the present pass could not be made; presents fail\n");
}

// Whether a window of this program was painted black before its first frame.
static int s_windowPainted;

// The first idle moment after the device is made (plat_SetIdleWork). The
// program's first device paints its window black, as a new window is painted
// with its class's black background: the window has its place and size by
// now (painted before a move, a bare X server left some of it behind on the
// screen), and it shows black from here to the first frame rather than what
// the screen held there. Then the present pass is linked and drawn once into
// the window's back buffer as a present of the whole window will draw it,
// for the software renderer compiles a program's drawing code at its first
// draw with each set of states. The window shows none of that: the next
// present draws all of it.
void GLDevice::PrepareFirstPresent()
{
    if (!presentPending_ || !ctx_ || !fbo_ || holding_)
        return;
    Current();
    if (!s_windowPainted && !presented_) {
        s_windowPainted = 1;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
        sigs_[0] = 0;  // the window no longer shows the last presented frame
        plat_StartupMark("present");
    }
    AdoptPresentPass();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (program_ && copyProgram_ && dw > 0 && dh > 0) {
        const int solid = solid_;
        solid_ = 0;
        DrawPresented(0, dw, dh, 1);
        solid_ = solid;
    }
    plat_StartupMark("gl: first present prepared");
    Invalidate();
    ViewportChanged();
}

// The (resolved) back buffer over the whole of a w x h framebuffer, through
// the ramp unless it is the identity; stretched linearly when the sizes
// differ. Leaves the shadowed states unknown (the caller invalidates).
// A back buffer of one colour shown as a clear of the framebuffer to that
// colour through the ramp: the same picture as the pass draws (each 8-bit
// channel picks its 16-bit entry, rounded to 8 bits as the window stores it)
// without reading the back buffer at all. false when the back buffer is not
// of one colour.
bool GLDevice::PresentSolid(GLuint fbo, GLsizei w, GLsizei h)
{
    if (!solid_)
        return false;
    const WORD* ramp[3] = {gamma_.red, gamma_.green, gamma_.blue};
    float c[3];
    for (int k = 0; k < 3; k++) {
        const uint32_t v = (solidColour_ >> (16 - 8 * k)) & 0xFF;
        const uint32_t out = rampIdentity_ ? v : ((uint32_t)ramp[k][v] * 255u + 32767u) / 65535u;
        c[k] = (float)out / 255.0f;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    sh_.fbo = ~0u;
    gl.Viewport(0, 0, w, h);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    sh_.colourMask = ~0u;
    gl.ClearColor(c[0], c[1], c[2], 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    return true;
}

void GLDevice::DrawPresented(GLuint fbo, GLsizei w, GLsizei h, int flip)
{
    AdoptPresentPass();
    if (PresentSolid(fbo, w, h))
        return;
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
