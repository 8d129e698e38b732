// The OpenGL device's resources: textures and their levels, vertex and index
// buffers, render targets with their cached framebuffers, and the surfaces read
// back into memory when the game locks them.
#include "platform/d3d8/d3d8gldevice.h"

// Leaves the held state only when this buffer was drawn from in the current frame. A buffer whose
// last draw was in an earlier frame leaves holding_ alone.
void GLDevice::BufferLocking(BufferCore* b)
{
    if (holding_ && b->drawFrame == frameNo_)
        Unheld();
    b->lockFrame = frameNo_;
}

HRESULT GLDevice::GetFrontBuffer(IDirect3DSurface8* dest)
{
    Unheld();
    HRESULT hr = log.Injected(D3DOP_GetFrontBuffer);
    Surface* dst = dest ? dynamic_cast<Surface*>(dest) : nullptr;
    // A null dest and a surface of another class both end up as a null dst, so one test covers
    // them. A destination larger than the screen is accepted; ReadRows is still given the screen's
    // own width and height.
    if (!hr && (!dst || dst->owner != this || dst->desc.Format != D3DFMT_A8R8G8B8 || !frontFbo_ ||
                dst->desc.Width < width_ || dst->desc.Height < height_))
        hr = D3DERR_INVALIDCALL;
    if (!hr) {
        Current();
        // backDirty_ clear means that no draw or store has marked the back buffer, so the
        // presented picture can be drawn from it again.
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
        // The new version differs from the one noted at the last upload, so SyncTexture will send
        // the copied picture if the destination is later drawn with.
        dst->version++;
    }
    return Rec(D3DOP_GetFrontBuffer, hr, {dst ? dst->resId : 0});
}

// Brings a surface's memory up to date with what OpenGL drew. The back buffer is read on each
// call; other surfaces are read only while their gpuNewer flag is set, which TargetDrawn sets and
// this method clears.
void GLDevice::SurfaceFetch(Surface* s)
{
    Unheld();
    if (!ctx_)
        return;
    if (s == backBuffer_) {
        if (!fbo_)
            return;
        Current();
        // The order matters: the colour clear goes to the drawing framebuffer bound here, Resolve
        // follows, and only then is fbo_ read.
        BindFbo(DrawFbo());
        FlushColourClear();
        Resolve();
        ReadRows(fbo_, s->desc.Format, width_, height_, s);
        return;
    }
    int index = 0;
    // With create at 0, a surface that has no OpenGL texture yet gives null: nothing was drawn
    // into it, so its memory is already right.
    GpuRes* g = ColourRecord(s, &index, 0);
    if (!g || !g->gpuNewer[index])
        return;
    Current();
    // An empty Attach means no depth buffer. The framebuffer is cached under its own key, apart
    // from the ones that pair this colour surface with a depth buffer.
    GLuint fbo = FboFor(ColourAttach(g, index), Attach{});
    if (fbo)
        ReadRows(fbo, s->desc.Format, s->desc.Width, s->desc.Height, s);
    g->gpuNewer[index] = 0;
}

// The counterpart of SurfaceFetch: sends memory the game wrote to OpenGL. What is written here and
// what is left for later depends on the kind of surface.
void GLDevice::SurfaceStore(Surface* s)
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
        // Keeps GetFrontBuffer from taking the changed back buffer for the presented picture.
        backDirty_ = 1;
        solid_ = colourHeld_ = 0; // every pixel is written
        BindForUpload(GL_TEXTURE_2D, colourTex_);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)width_, (GLsizei)height_, l.format, l.type,
                         s->bits.data());
        return;
    }
    // Render-target surfaces take their memory now; texture levels are
    // uploaded when next drawn with.
    int index = 0;
    // A render target that has no texture yet is skipped without loss: ColourRecord uploads its
    // memory when TargetFbo first asks for the texture.
    GpuRes* g = ColourRecord(s, &index, 0);
    if (g && !s->container)
        SyncTexture(g);
}

void GLDevice::Forget(ResTag* tag)
{
    GpuRes* g = (GpuRes*)tag->gpu;
    if (!g)
        return;
    Current();
    // Framebuffers go before the object itself. OpenGL may hand a deleted name out again, and an
    // entry left in fbos_ would then match a different texture.
    DropFbos(g->name);
    FreeGpu(g);
    tag->gpu = nullptr;
    gpuTags_.erase(tag);
    // Deleting a bound object resets its binding in OpenGL, so the bindings remembered in sh_ can
    // no longer be relied on.
    Invalidate();
}

// Skips the call when sh_ says the framebuffer is already bound. Code that binds one directly must
// restore the remembered binding afterwards, as FboFor does.
void GLDevice::BindFbo(GLuint fbo)
{
    if (sh_.fbo != fbo) {
        sh_.fbo = fbo;
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
}

// Uploads go through a texture unit of their own, so the textures bound to the other units stay in
// place. Only the active unit is remembered; the texture is bound on each call.
void GLDevice::BindForUpload(GLenum target, GLuint name)
{
    if (sh_.unit != UPLOAD_UNIT) {
        sh_.unit = UPLOAD_UNIT;
        gl.ActiveTexture(GL_TEXTURE0 + UPLOAD_UNIT);
    }
    gl.BindTexture(target, name);
}

// ---- resources in OpenGL ----
void GLDevice::FreeGpu(GpuRes* g)
{
    if (!g)
        return;
    // Textures, buffers and renderbuffers are numbered separately in OpenGL, so the kind has to
    // pick the call. The wrong one could delete an unrelated object with the same number.
    if (g->kind == GPU_TEXTURE)
        gl.DeleteTextures(1, &g->name);
    else if (g->kind == GPU_BUFFER)
        gl.DeleteBuffers(1, &g->name);
    else if (g->kind == GPU_DEPTH)
        gl.DeleteRenderbuffers(1, &g->name);
    delete g;
}

// Ties a new record to its resource and lists the tag in gpuTags_, where it stays until Forget
// takes it out.
void GLDevice::Own(ResTag* tag, GpuRes* g)
{
    tag->gpu = g;
    gpuTags_.insert(tag);
}

// Expects the texture to be bound to g->target already; SyncTexture and NewTextureRecord both do
// that first.
void GLDevice::UploadLevel(GpuRes* g, size_t i)
{
    Surface* s = g->surfs[i];
    // The surfaces run face by face, each with all its levels: with 4 levels, i = 9 is face 2,
    // level 1. A plain texture always comes out as face 0.
    UINT face = (UINT)(i / g->levels), level = (UINT)(i % g->levels);
    GLenum target = g->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    GLsizei w = (GLsizei)s->desc.Width, h = (GLsizei)s->desc.Height;
    const TexLayout& l = g->layout;
    if (l.compressed && !g->decode) {
        gl.CompressedTexImage2D(target, (GLint)level, l.compressed, w, h, 0, (GLsizei)s->bits.size(),
                                s->bits.data());
    } else if (l.compressed) {
        // The blocks are unpacked to 4 bytes a texel here because OpenGL cannot take the
        // compressed format itself.
        std::vector<uint8_t> texels((size_t)w * h * 4);
        d3d_DecodeDxt(s->desc.Format, s->bits.data(), s->bits.size(), (UINT)w, (UINT)h, texels.data());
        gl.TexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    } else if (l.palette) {
        std::vector<uint8_t> texels((size_t)w * h * 4);
        // Also stores the palette number and stamp used in the record, which SyncTexture compares
        // to see whether the expanded texels are still right.
        const PALETTEENTRY* pal = CurrentPalette(&g->palette, &g->paletteStamp);
        d3d_ExpandP8(s->bits.data(), s->bits.size(), (size_t)w * h, pal, texels.data());
        gl.TexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    } else {
        gl.TexImage2D(target, (GLint)level, (GLint)l.internal, w, h, 0, l.format, l.type, s->bits.data());
    }
    // The upload replaced whatever OpenGL had drawn into this level, so memory and texture agree
    // again and a fetch has nothing to read.
    g->uploaded[i] = s->version;
    g->gpuNewer[i] = 0;
}

// The current texture palette with its number and stamp; NULL (and stamp
// 0) for a number no palette was set for.
const PALETTEENTRY* GLDevice::CurrentPalette(UINT* number, uint32_t* stamp)
{
    *number = currentPalette_;
    auto it = palettes_.find(currentPalette_);
    *stamp = it == palettes_.end() ? 0 : it->second.stamp;
    return it == palettes_.end() ? nullptr : it->second.entries;
}

// Uploads the levels whose memory changed since OpenGL last had them; P8
// levels again whenever another palette or new palette entries are current.
void GLDevice::SyncTexture(GpuRes* g)
{
    if (g->layout.palette) {
        UINT number;
        uint32_t stamp;
        CurrentPalette(&number, &stamp);
        if (number != g->palette || stamp != g->paletteStamp)
            std::fill(g->uploaded.begin(), g->uploaded.end(), ~0u);
    }
    // The texture is bound at the first stale level only, so one that is up to date costs no
    // OpenGL call.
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

// Builds a texture and uploads all its levels at once. The list must run face by face, each face
// with the same nonzero number of levels, because UploadLevel and ColourAttach divide an index by
// levels to get back the face and the level.
GpuRes* GLDevice::NewTextureRecord(GLenum target, D3DFORMAT format, UINT levels, std::vector<Surface*> surfs)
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
    // OpenGL's default maximum level is 1000, with which a short mip chain would count as
    // incomplete under a mipmapping filter. One level gives a maximum of 0.
    gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
    gl.TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g->layout.swizzle);
    for (size_t i = 0; i < g->surfs.size(); i++)
        UploadLevel(g, i);
    return g;
}

// Finds the record of a texture or makes it on first use. Whatever is not a plain texture is cast
// to a cube texture, so callers may pass only these two kinds.
GpuRes* GLDevice::TextureRecord(IDirect3DBaseTexture8* t)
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
        // Passes levelCount and not the list's size, because the list covers the faces as well.
        Own(cube, NewTextureRecord(GL_TEXTURE_CUBE_MAP, cube->surfaces[0]->desc.Format, cube->levelCount, list));
    }
    return (GpuRes*)cube->gpu;
}

// The OpenGL texture that holds a colour surface (a texture level, a cube
// face level or a render target of its own), with the surface's index in it.
GpuRes* GLDevice::ColourRecord(Surface* s, int* index, int create)
{
    if (s->container) {
        ResTag* tag = dynamic_cast<ResTag*>(s->container);
        // Without create, a container that has no record gives null, and no texture is built just
        // to answer the question.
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
    // Outside a container, only plain render-target surfaces have a texture of their own. For the
    // rest *index stays as the caller set it.
    if (!(s->desc.Usage & D3DUSAGE_RENDERTARGET) || s->kind != SURF_PLAIN)
        return nullptr;
    if (!s->gpu && create)
        Own(s, NewTextureRecord(GL_TEXTURE_2D, s->desc.Format, 1, {s}));
    *index = 0;
    return (GpuRes*)s->gpu;
}

// Turns a surface's index back into face and level: with 3 levels, index 7 of a cube is face 2,
// level 1. The kind doubles as the texture target that FboFor passes on.
GLDevice::Attach GLDevice::ColourAttach(GpuRes* g, int index)
{
    Attach a;
    a.kind = g->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)(index / g->levels)
                                               : GL_TEXTURE_2D;
    a.name = g->name;
    a.level = (GLint)(index % g->levels);
    return a;
}

// A null surface gives an empty Attach, which FboFor takes as no depth. The device's automatic
// depth buffer already has a renderbuffer; another surface gets one on first use.
GLDevice::Attach GLDevice::DepthAttach(Surface* s)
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
        // Formats with any stencil bits share one 24-bit depth, 8-bit stencil format, whatever
        // their own bit counts are.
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
GLuint GLDevice::FboFor(const Attach& colour, const Attach& depth)
{
    // DropFbos looks for object names in slots 1 and 4, so the order of this key and that test
    // have to change together.
    std::array<uint32_t, 7> key = {colour.kind, colour.name, (uint32_t)colour.level, depth.kind, depth.name,
                                   depth.point, 0};
    // Refused pairs are cached too, as 0, so OpenGL is not asked about them again.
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
    // The new framebuffer was bound behind BindFbo's back, so the remembered one is put back. For
    // ~0u, which marks an unknown binding, 0 is bound and sh_ stays unknown, so the next BindFbo
    // binds anew.
    gl.BindFramebuffer(GL_FRAMEBUFFER, sh_.fbo == ~0u ? 0 : sh_.fbo);
    fbos_[key] = fbo;
    return fbo;
}

void GLDevice::DropFbos(GLuint name)
{
    for (auto it = fbos_.begin(); it != fbos_.end();) {
        // A texture and a renderbuffer can share a number, so this may also drop an unrelated
        // framebuffer; FboFor simply makes that one again when it is next wanted.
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
GLuint GLDevice::TargetFbo()
{
    // 0 stands both for a target not worked out yet and for a pair OpenGL refused. The latter runs
    // through the steps below on each call.
    if (targetFbo_)
        return targetFbo_;
    Surface* rt = st_.renderTarget;
    Surface* ds = st_.depthStencil;
    targetIndex_ = 0;
    // Stays null for the back buffer, which is how TargetDrawn tells it from a texture.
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
            // Memory changes go up before drawing starts. Uploaded later, they would replace the
            // whole level and wipe out what was drawn.
            SyncTexture(g);
            targetRes_ = g;
            targetIndex_ = index;
            targetFbo_ = FboFor(ColourAttach(g, index), DepthAttach(ds));
        }
    }
    return targetFbo_;
}

// The target's memory copy is now older than OpenGL's.
void GLDevice::TargetDrawn()
{
    if (!targetRes_) {
        backDirty_ = 1;
        solid_ = 0;
    }
    if (targetRes_)
        targetRes_->gpuNewer[(size_t)targetIndex_] = 1;
}

GpuRes* GLDevice::SyncBuffer(ResTag* tag, BufferCore* b, GLenum target)
{
    GpuRes* g = (GpuRes*)tag->gpu;
    if (!g) {
        g = new GpuRes;
        g->kind = GPU_BUFFER;
        gl.GenBuffers(1, &g->name);
        Own(tag, g);
    }
    // Returns without binding anything, so a caller cannot count on the buffer being bound
    // afterwards.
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
        // dirtyHi is exclusive: a range of 200 to 300 sends 100 bytes to offset 200.
        gl.BufferSubData(target, (GLintptr)b->dirtyLo, (GLsizeiptr)(b->dirtyHi - b->dirtyLo),
                         b->bytes.data() + b->dirtyLo);
    }
    b->dirtyLo = b->dirtyHi = 0;
    b->discarded = 0;
    g->version = b->version;
    return g;
}

void GLDevice::BindArray(GLuint name)
{
    if (sh_.arrayBuf != name) {
        sh_.arrayBuf = name;
        gl.BindBuffer(GL_ARRAY_BUFFER, name);
    }
}

void GLDevice::BindElements(GLuint name)
{
    // OpenGL keeps this binding in the vertex array object, so sh_.elementBuf holds true only
    // while the same object stays bound.
    if (sh_.elementBuf != name) {
        sh_.elementBuf = name;
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    }
}

// Copies data into a streaming buffer at a multiple of align; new storage
// when the buffer is full. Returns the byte offset.
GLintptr GLDevice::RingPut(
    GLuint* name, GLsizeiptr* pos, GLsizeiptr* cap, GLenum target, const void* data, size_t bytes, UINT align)
{
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        BindElements(*name);
    else
        BindArray(*name);
    // Rounds up to a multiple of align, which must not be 0 but need not be a power of two:
    // position 30 with align 12 gives 36, and 36 stays 36.
    GLsizeiptr off = (*pos + (GLsizeiptr)align - 1) / (GLsizeiptr)align * (GLsizeiptr)align;
    if (*cap == 0 || off + (GLsizeiptr)bytes > *cap) {
        GLsizeiptr want = (GLsizeiptr)bytes > RING_BYTES ? (GLsizeiptr)bytes : RING_BYTES;
        // Queued draws keep the old storage. Data larger than RING_BYTES gets a buffer of exactly
        // its size, and the larger capacity is kept for later calls.
        gl.BufferData(target, want, nullptr, GL_STREAM_DRAW);
        *cap = want;
        off = 0;
    }
    gl.BufferSubData(target, off, (GLsizeiptr)bytes, data);
    *pos = off + (GLsizeiptr)bytes;
    return off;
}
