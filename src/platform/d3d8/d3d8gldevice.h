// The OpenGL device's record and the tables its files share: formats,
// comparison and blend factors, the OpenGL objects behind resources, programs
// and the shadow of OpenGL's state. The device is one class; its work is in
// d3d8gl.cpp (context, probe, creation), d3d8glstate.cpp (the states and
// shaders the game sets), d3d8glres.cpp (textures, buffers, render targets),
// d3d8gldraw.cpp (the draw path), d3d8glhold.cpp (frames held back),
// d3d8glpresent.cpp (clears, the present pass, gamma) and d3d8glcapture.cpp
// (a frame's OpenGL calls kept and played again, for the benchmarks).
#pragma once
#include <SDL2/SDL.h>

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

// The present pass's two programs and their "flip" uniforms.
struct PresentPrograms
{
    GLuint program, copy;
    GLint flip[2];
};

// ---- formats -----------------------------------------------------------------------------
struct PixelLayout
{
    GLenum internal, format, type;
    int bytes;
};

// Render-target formats as OpenGL reads and writes them.
static inline PixelLayout LayoutOf(D3DFORMAT f)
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

static inline int TexLayoutOf(D3DFORMAT f, TexLayout* t)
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
static inline GLenum CompareFunc(DWORD f)
{
    static const GLenum k[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f >= 1 && f <= 8 ? k[f - 1] : GL_ALWAYS;
}

static inline GLenum BlendFactor(DWORD b)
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

static inline GLenum StencilOp(DWORD op)
{
    static const GLenum k[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 1 && op <= 8 ? k[op - 1] : GL_KEEP;
}

// MIRRORONCE needs OpenGL 4.4 or its extension; without, it mirrors on.
static inline GLenum AddressMode(DWORD a, int mirrorOnce)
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

static inline GLenum PrimitiveMode(D3DPRIMITIVETYPE t)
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

static inline UINT PrimitiveVertices(D3DPRIMITIVETYPE type, UINT prims)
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

static inline void ColourOf(D3DCOLOR c, float* out)
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// ---- matrices (Direct3D's row vectors) ------------------------------------------------------
static inline D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The matrix normals go through: the inverse transpose of the upper 3x3, row
// by row as GLSL's mat3 reads it back into a row-vector product.
static inline void NormalMatrix(const D3DMATRIX& m, float out[9])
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

enum { G_XFORM, G_LIGHT, G_TEXM, G_FOG, G_MISC, G_VP, G_BUMP, G_COUNT };

enum {
    U_WV, U_NM, U_PROJ, U_WORLD, U_TEXM, U_VP, U_SHIFT, U_POINTSIZE, U_CLIP, U_FOG, U_MATD, U_MATA, U_MATS, U_MATE,
    U_AMBIENT, U_POWER, U_LPOS, U_LDIR, U_LDIFF, U_LSPEC, U_LAMB, U_LATT, U_LSPOT, U_TFACTOR, U_FOGCOLOR, U_ALPHAREF,
    U_FOGW, U_POINTSCALE, U_POINTRANGE, U_BUMP, U_BUMPL, U_COUNT
};
inline constexpr const char* kUniformNames[U_COUNT] = {
    "uWV", "uNM", "uProj", "uWorld", "uTexM", "uVp", "uShift", "uPointSize", "uClip", "uFog", "uMatD", "uMatA",
    "uMatS", "uMatE", "uAmbient", "uPower", "uLPos", "uLDir", "uLDiff", "uLSpec", "uLAmb", "uLAtt", "uLSpot",
    "uTFactor", "uFogColor", "uAlphaRef", "uFogW", "uPointScale", "uPointRange", "uBump", "uBumpL"};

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

// ---- the device ----------------------------------------------------------------------------
enum : GLsizeiptr { RING_BYTES = 4 << 20 };
enum { UPLOAD_UNIT = 15 };

// Made in d3d8gl.cpp, used by the draw path as well.
GLuint d3dgl_CompileShader(GLenum kind, const char* text, const char* what);
GLuint d3dgl_LinkProgram(const char* vsText, const char* fsText, const char* what);
int d3dgl_HasExtension(const char* name);
// The present pass, linked in the current context; 0 with the programs, -1 without.
int d3dgl_BuildPresentPrograms(PresentPrograms* out);
extern int d3dgl_noS3tc;  // DXT through the CPU decoder (d3dtest_ForceDxtDecode)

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

    HRESULT Create(const D3DPRESENT_PARAMETERS& p) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override;
    HRESULT SetMaterial(const D3DMATERIAL8* m) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* l) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* rt, IDirect3DSurface8* ds) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT8* v) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
    void BufferLocking(BufferCore* b) override;
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
    HRESULT NotTranslated(D3DRecOp op, DWORD* handle, std::initializer_list<uint32_t> args);
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    void VertexConstantsLoaded(DWORD reg, DWORD count) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT prims) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT prims,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override;
    void SurfaceFetch(Surface* s) override;
    void SurfaceStore(Surface* s) override;
    int HeldClears() const { return (int)heldClears_.size(); }
    int HoldFrames(int on);
    // The present pass made ready in an idle moment before the first present.
    void PrepareFirstPresent();
    uint64_t FramesMatched() const { return matched_; }
    const void* Context() const { return ctx_; }

    int PresentFloor();
    int CaptureFrame();
    void EndCapture();
    int CapturedCalls() const;
    int ReplayCapture();
    int DirectDraws(const void* vertices, UINT bytes, UINT stride, int draws, int triangles, int every);
    unsigned TakeError();
    void Finish();
    void Forget(ResTag* tag) override;

protected:
    ~GLDevice() override;

    HRESULT MakeSurfaces(const D3DPRESENT_PARAMETERS& p) override;
    void ViewportChanged() override;
    void ClearRects(const std::vector<D3DRECT>& rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT PresentFrame(HWND destWindow) override;
    void GammaChanged() override;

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

    void Invalidate();
    void StatesReset();
    void MakeWarmKeys();
    void WarmPrograms();
    void TransformChanged(D3DTRANSFORMSTATETYPE t);
    void BindFbo(GLuint fbo);
    void BindForUpload(GLenum target, GLuint name);
    void Resolve();
    void ReadRows(GLuint fbo, D3DFORMAT format, UINT w, UINT h, Surface* dst);
    GLuint NewTexture(GLenum internal, GLenum format, GLenum type, GLsizei w, GLsizei h);
    static GLuint NewRenderbuffer(GLenum internal, GLsizei w, GLsizei h, GLsizei samples);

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
        int stencilWas = -1;  // autoStencil_ once the clear is made (-1: not known)
    };
    enum { MAX_HELD_CLEARS = 8 };
    // The rects cover the whole depth buffer.
    bool CoversDepth(const std::vector<D3DRECT>& rects) const
    {
        const Surface* ds = st_.depthStencil;
        return ds && rects.size() == 1 && rects[0].x1 <= 0 && rects[0].y1 <= 0 &&
               rects[0].x2 >= (LONG)ds->desc.Width && rects[0].y2 >= (LONG)ds->desc.Height;
    }
    void HoldClear(const std::vector<D3DRECT>& rects, GLbitfield bits, float z, GLint stencil, int stencilWas)
    {
        const bool whole = CoversDepth(rects);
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
        h.stencilWas = stencilWas;
        heldClears_.push_back(std::move(h));
    }

    void FlushHeldClears();
    void DeleteTargets();
    int BuildPresentPass();
    void UsePresentPrograms(const PresentPrograms& pp);
    void AdoptPresentPass();
    void DrawPresented(GLuint fbo, GLsizei w, GLsizei h, int flip);
    void BuildDrawObjects();
    void FreeGpu(GpuRes* g);
    void Own(ResTag* tag, GpuRes* g);
    void UploadLevel(GpuRes* g, size_t i);
    const PALETTEENTRY* CurrentPalette(UINT* number, uint32_t* stamp);
    void SyncTexture(GpuRes* g);
    GpuRes* NewTextureRecord(GLenum target, D3DFORMAT format, UINT levels, std::vector<Surface*> surfs);
    GpuRes* TextureRecord(IDirect3DBaseTexture8* t);
    GpuRes* ColourRecord(Surface* s, int* index, int create);
    Attach ColourAttach(GpuRes* g, int index);
    Attach DepthAttach(Surface* s);
    GLuint FboFor(const Attach& colour, const Attach& depth);
    void DropFbos(GLuint name);
    GLuint TargetFbo();
    void TargetDrawn();
    GpuRes* SyncBuffer(ResTag* tag, BufferCore* b, GLenum target);
    void BindArray(GLuint name);
    void BindElements(GLuint name);
    GLintptr RingPut(GLuint* name, GLsizeiptr* pos, GLsizeiptr* cap, GLenum target, const void* data, size_t bytes,
                     UINT align);
    const VertexLayout* CurrentLayout();
    static bool LayoutFits(const VertexLayout& l, UINT stride);
    bool StreamsHold(const VertexLayout& l, uint64_t first, uint64_t end);
    uint32_t MaxIndex(IndexBuffer* ib, UINT start, UINT n);
    void SetAttributes(const VertexLayout& l, const GLuint* upBuffer, UINT upStride);
    FfpProgram* ProgramFor(const FfpKey& key);
    void FindUniforms(FfpProgram* p);
    GLShader* ShaderFor(const DWORD* tokens, size_t len, uint32_t inputs);
    FfpProgram* ShaderProgramFor(const FfpKey& key, GLShader* vs, GLShader* ps, const uint8_t* psTypes);
    void UploadConstants(FfpProgram* p);
    void ComputeTransforms();
    void UploadUniforms(FfpProgram* p);
    void UploadLights(FfpProgram* p);

    void Toggle(GLenum cap, GLint on, GLint* have);
    void ApplyRenderStates(int rhw);
    void ApplySampler(int s);
    void BindTextures(const FfpKey& key);
    bool Prepare(const VertexLayout& layout, const GLuint* upBuffer, UINT upStride, D3DPRIMITIVETYPE type);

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
    void MixBytes(const uint8_t* p, size_t n);
    uint32_t Keep(const void* p, size_t n);

    // Calls are noted while the frame may still match, and while it is held
    // (a held frame that can no longer match keeps its calls until its present).
    bool Noting() const { return !replaying_ && (pure_ || holding_); }

    void Note(uint8_t op, std::initializer_list<uint32_t> args, const void* data = nullptr, size_t size = 0,
              IUnknown* ref = nullptr, float z = 0.0f, const void* data2 = nullptr, size_t size2 = 0);
    void NoteRange(BufferCore* b, ResTag* tag, uint64_t offset, uint64_t size);
    void NoteStreams(const VertexLayout& l, uint64_t first, uint64_t end);
    void NoteClear(DWORD count, DWORD flags);
    void NoteDrawRules();
    void Unheld();
    static void RefBindings(const DeviceState& s, int add);
    void StartHold();
    void DropHeld();
    static void PutBack(BufferCore* b, uint32_t offset, uint32_t size, const uint8_t* from);
    void Replay();
    template <class T>
    const T* HeldData(const HeldCall& c, T* out)
    {
        if (!c.size)
            return nullptr;
        memcpy(out, heldBytes_.data() + c.data, std::min<size_t>(sizeof(T), c.size));
        return out;
    }
    const void* HeldBytes(const HeldCall& c, uint32_t skip = 0);
    void Dispatch(const HeldCall& c);
    static int WindowWatch(void* user, SDL_Event* e);

    // A frame presented or matched: its signature counts against the next,
    // which is held after two equal ones.
    uint64_t FrameSig() const { return pure_ && cleared_ ? (sig_ | 1) : 0; }
    void EndFrame();
    bool StreamsWritten(const VertexLayout& l) const;
    static uint32_t ScanMaxIndex(IndexBuffer* ib, UINT start, UINT n);
    SDL_Window* window_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GLuint fbo_ = 0, colourTex_ = 0, msFbo_ = 0, msColour_ = 0, depthRb_ = 0, frontFbo_ = 0, frontTex_ = 0;
    GLenum depthAttach_ = GL_DEPTH_ATTACHMENT;
    GLuint program_ = 0, copyProgram_ = 0, vao_ = 0, rampTex_ = 0, presentSampler_ = 0;
    GLint flipAt_[2] = {-1, -1};
    int presentPending_ = 0;  // the present pass's programs are not linked yet (AdoptPresentPass)
    int presented_ = 0;  // a frame was presented: the 2-D programs may be made (WarmPrograms)
    FfpKey warmKeys_[2] = {};
    int warmPending_ = 0;
    GLint presentFilter_ = 0;
    // The ramp maps every level to itself: presents skip it.
    int rampIdentity_ = 1;
    // The back buffer holds one colour, from a clear of all of it with nothing
    // drawn since (32-bit back buffers only): a present clears the window to
    // that colour through the ramp instead of drawing the picture over it.
    int solid_ = 0;
    D3DCOLOR solidColour_ = 0;
    bool PresentSolid(GLuint fbo, GLsizei w, GLsizei h);
    // That clear is not made yet (single-sample back buffers): the first draw
    // into the back buffer or read of it makes it (FlushColourClear).
    int colourHeld_ = 0;
    bool heldAlpha_ = false;
    void FlushColourClear();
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
    // The one value the whole stencil of the back buffer's depth buffer holds
    // once the clears asked for so far are made (-1: not known, as after a
    // draw that tests stencil, which may write it). A depth clear made over
    // it clears the stencil too, to that value: the software renderer fills
    // a depth and stencil buffer whole, but a clear of depth alone keeps
    // each pixel's stencil bits by a read and a write of every pixel.
    int autoStencil_ = -1;
    int replayStencil_ = -1;  // autoStencil_ at the end of the captured frame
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
