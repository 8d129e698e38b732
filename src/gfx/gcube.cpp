/*
 * Keeps environment cubes in a linked list and fills or renders their faces through Direct3D 8.
 * Construction only registers and links a cube; CreateResources makes the texture, and filling or
 * rendering returns at once until it exists. Both fills share one path: FaceTexels runs a
 * per-texel function over the six faces or finds a kept result, and UploadFaces copies that to the
 * texture. RenderFaces instead draws one face a call through a callback. The textures lie in the
 * default pool, so gcube_ReleaseAll has to run before a device reset; gcube_RecreateAll brings
 * back empty cubes that need filling again.
 */
#include "gfx/gcube.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/gtex.h"
#include "platform/d3dx8/d3dx8.h"

static GEnvCube* s_cubes;

GEnvCube* gcube_First()
{
    return s_cubes;
}

// The byte count is booked here and taken off in the destructor, so releasing and recreating the
// texture leaves the account alone. An edge of 64 books 64 x 64 x 26 = 106496 bytes.
GEnvCube::GEnvCube(int32_t edge)
    : cubeTexture(nullptr)
    , width(edge)
    , height(edge)
    , bytes(edge * edge * 26)
    , depthSurface(nullptr)
    , nextFace(0)
    , next(s_cubes)
{
    ghw_RegisterObject(&header, GOBJ_ENVCUBE);
    ghw_AddMemory(4, bytes);
    s_cubes = this;
}

GEnvCube::~GEnvCube()
{
    ReleaseResources();
    ghw_SubMemory(4, bytes);
    // link points at the pointer that leads to the current cube, so the head and a cube further
    // down are unlinked by the same assignment.
    for (GEnvCube** link = &s_cubes; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
    ghw_UnregisterObject(&header);
}

void GEnvCube::ReleaseResources()
{
    if (depthSurface) depthSurface->Release();
    if (cubeTexture) cubeTexture->Release();
    // Cleared so that a second call releases nothing twice: CreateResources and the destructor
    // both call this whatever state the cube is in.
    depthSurface = nullptr;
    cubeTexture = nullptr;
}

// Drops what the cube had before making anything new. When no depth format works the cube texture
// is kept, so the fills still run; they don't use the depth surface.
int GEnvCube::CreateResources()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    ReleaseResources();
    if (!dev) return -1;
    D3DFORMAT format = Ghw.m_PresentParams.BackBufferFormat;
    // Render targets have to lie in the default pool, which is why the cubes must be released and
    // made again around a reset.
    if (dev->CreateCubeTexture((UINT)width, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &cubeTexture)
        != D3D_OK)
        return -1;
    // Tried in order until the device accepts one. n below has to match the length of the list
    // chosen.
    static const D3DFORMAT deep[] = { D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16 };
    static const D3DFORMAT shallow[] = { D3DFMT_D16, D3DFMT_D15S1 };
    const D3DFORMAT* list = format == D3DFMT_A8R8G8B8 ? deep : shallow;
    int n = format == D3DFMT_A8R8G8B8 ? 4 : 2;
    for (int i = 0; i < n; i++)
        if (dev->CreateDepthStencilSurface(
                (UINT)width, (UINT)height, list[i], D3DMULTISAMPLE_NONE, &depthSurface)
            == D3D_OK)
            return 0;
    return RIRA_E_TARGETDEPTH;
}

// face indexes the tables unchecked and must be 0 to 5, in the order of D3DCUBEMAP_FACES. The two
// Y faces take their up along Z, because an up parallel to the normal would make the cross product
// zero.
void gcube_FaceBasis(int face, float n[3], float u[3])
{
    static const float normals[6][3]
        = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    static const float ups[6][3]
        = { { 0, 1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 }, { 0, 1, 0 }, { 0, 1, 0 } };
    for (int k = 0; k < 3; k++) {
        n[k] = normals[face][k];
        u[k] = ups[face][k];
    }
}

// A face's normal n, up u and right r = n x u, in double.
struct FaceAxes
{
    double n[3], u[3], r[3];
};

static FaceAxes Axes(int face)
{
    float n[3], u[3];
    gcube_FaceBasis(face, n, u);
    FaceAxes f;
    for (int k = 0; k < 3; k++) {
        f.n[k] = n[k];
        f.u[k] = u[k];
    }
    // Face 0 has n = (1,0,0) and u = (0,1,0), which gives r = (0,0,1).
    f.r[0] = f.n[1] * f.u[2] - f.n[2] * f.u[1];
    f.r[1] = f.n[2] * f.u[0] - f.n[0] * f.u[2];
    f.r[2] = f.n[0] * f.u[1] - f.n[1] * f.u[0];
    return f;
}

// The normalised direction n + a u + b r of a face.
static void Direction(const FaceAxes& f, double a, double b, double out[3])
{
    // n, u and r are perpendicular unit vectors, so the length is at least 1 and the division
    // can't be by zero. With a = b = 1 every component has the size 1/sqrt(3), about 0.577.
    double len = 0;
    for (int k = 0; k < 3; k++) {
        out[k] = f.n[k] + a * f.u[k] + b * f.r[k];
        len += out[k] * out[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; k++)
        out[k] /= len;
}

// The texels of every face, face after face. texel(axes, i, j) is texel
// (i, j) of the face with those axes; the axes are worked out once a face
// (once a texel, they were most of a mission start's cube fills in an
// unoptimised build). The last few fills are kept with what they were made
// from: the menus and each mission start fill the same sky and normal cubes
// (the sky's lobes are fixed, the normals depend on the edge alone), which
// are then made once a run.
enum { KEPT_FILLS = 4 };
// kind is part of the key because the texel function itself can't be compared; another sort of
// fill needs its own number.
struct KeptFill
{
    int kind; // 0 lobes, 1 normals
    int32_t edge;
    std::vector<LightLobe> lobes;
    std::vector<uint32_t> texels;
};
static std::vector<KeptFill> s_kept; // the newest last

static bool SameLobes(const std::vector<LightLobe>& kept, const LightLobe* lobes, int count)
{
    if ((int)kept.size() != count) return false;
    for (int l = 0; l < count; l++) {
        const LightLobe &a = kept[(size_t)l], &b = lobes[l];
        // Floats are compared by their bits, so 0.0 and -0.0 count as different. That only costs a
        // new fill, never a wrong one.
        const float fa[4] = { a.x, a.y, a.z, a.intensity }, fb[4] = { b.x, b.y, b.z, b.intensity };
        if (memcmp(fa, fb, sizeof fa) != 0 || a.red != b.red || a.green != b.green || a.blue != b.blue
            || a.exponent != b.exponent)
            return false;
    }
    return true;
}

template <class Texel>
static const std::vector<uint32_t>& FaceTexels(int kind, int32_t e, const LightLobe* lobes, int count, Texel texel)
{
    // The reference returned points into s_kept and holds only until a later call adds a fill,
    // since erase and push_back move the entries.
    for (const KeptFill& k : s_kept)
        if (k.kind == kind && k.edge == e && SameLobes(k.lobes, lobes, count)) return k.texels;
    KeptFill k { kind, e, std::vector<LightLobe>(lobes, lobes + count), std::vector<uint32_t>((size_t)e * e * 6) };
    // Texel (i, j) of a face lands at face * e * e + j * e + i. UploadFaces relies on this order
    // when it picks out a face.
    uint32_t* px = k.texels.data();
    for (int face = 0; face < 6; face++) {
        const FaceAxes axes = Axes(face);
        for (int j = 0; j < e; j++)
            for (int i = 0; i < e; i++)
                *px++ = texel(axes, i, j);
    }
    // The oldest made goes first; a hit does not move its entry to the end.
    if (s_kept.size() >= KEPT_FILLS) s_kept.erase(s_kept.begin());
    s_kept.push_back(std::move(k));
    return s_kept.back().texels;
}

// Each face's texels go through a one-level system-memory texture of the
// cube's format and are copied to the face's level 0.
static void UploadFaces(GEnvCube* cube, const std::vector<uint32_t>& texels)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    const int e = cube->width;
    D3DSURFACE_DESC desc;
    // The format is read from the texture itself because CopyRects doesn't convert: staging and
    // cube must agree. D3DX converts from A8R8G8B8 on the way into the staging surface.
    cube->cubeTexture->GetLevelDesc(0, &desc);
    for (int face = 0; face < 6; face++) {
        IDirect3DTexture8* staging = nullptr;
        if (dev->CreateTexture((UINT)e, (UINT)e, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &staging) != D3D_OK)
            return;
        IDirect3DSurface8 *src = nullptr, *dst = nullptr;
        staging->GetSurfaceLevel(0, &src);
        cube->cubeTexture->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &dst);
        RECT whole = { 0, 0, e, e };
        if (src && dst
            && D3DXLoadSurfaceFromMemory(src, nullptr, nullptr, texels.data() + (size_t)face * e * e,
                   D3DFMT_A8R8G8B8, (UINT)e * 4, nullptr, &whole, D3DX_FILTER_NONE, 0)
                == D3D_OK)
            dev->CopyRects(src, nullptr, 0, dst, nullptr);
        // Each Get call above added a reference, given back here before the next face.
        if (src) src->Release();
        if (dst) dst->Release();
        staging->Release();
    }
}

static bool Fillable(const GEnvCube* cube)
{
    return cube->cubeTexture && ghw_GetDevice() && cube->width > 0;
}

void GEnvCube::FillNormalizer()
{
    if (!Fillable(this)) return;
    double h = width / 2;
    UploadFaces(this, FaceTexels(1, width, nullptr, 0, [h](const FaceAxes& axes, int i, int j) {
        double d[3];
        // Sampled at texel corners: with edge 64, row 0 gives a = 1, row 32 gives 0 and row 63
        // gives -31/32. Fill samples at texel centres instead.
        Direction(axes, (h - j) / h, (h - i) / h, d);
        uint32_t c[3];
        // Maps -1 to 0, 0 to 128 and 1 to 255 (255.5 cut down), so each component fits its byte.
        for (int k = 0; k < 3; k++)
            c[k] = (uint32_t)(d[k] * 127.5 + 128.0);
        return 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
    }));
}

void GEnvCube::Fill(const LightLobe* lobes, int count)
{
    // A count of 0 is allowed, even with null lobes, and makes the cube opaque black.
    if (!Fillable(this) || count < 0 || (count > 0 && !lobes)) return;
    double h = width / 2;
    UploadFaces(this, FaceTexels(0, width, lobes, count, [h, lobes, count](const FaceAxes& axes, int i, int j) {
        double d[3];
        Direction(axes, (h - (j + 0.5)) / h, (h - (i + 0.5)) / h, d);
        double sum[3] = { 0, 0, 0 };
        for (int l = 0; l < count; l++) {
            const LightLobe& b = lobes[l];
            // Negated because a lobe stores the way its light travels: light going down, (0,-1,0),
            // gives 1 for the direction straight up.
            double dot = -(d[0] * b.x + d[1] * b.y + d[2] * b.z);
            // Without this an even exponent would also light the far side, as -0.5 squared is
            // +0.25.
            if (dot <= 0) continue;
            double w = std::pow(dot, b.exponent) * b.intensity;
            sum[0] += w * b.red;
            sum[1] += w * b.green;
            sum[2] += w * b.blue;
        }
        uint32_t c[3];
        for (int k = 0; k < 3; k++)
            c[k] = sum[k] > 255 ? 255u : (uint32_t)sum[k];
        return 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
    }));
}

// A left-handed look-at view: rows of the camera's axes and the eye moved.
static D3DMATRIX LookAt(const float eye[3], const float n[3], const float u[3])
{
    float z[3] = { n[0], n[1], n[2] };
    // x = u x z is the opposite of the fills' r. There b falls as i grows, so rendered and filled
    // faces run the same way across. n and u must be perpendicular unit vectors, since nothing is
    // normalised here.
    float x[3] = { u[1] * z[2] - u[2] * z[1], u[2] * z[0] - u[0] * z[2], u[0] * z[1] - u[1] * z[0] };
    float y[3] = { z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0] };
    D3DMATRIX m = {};
    for (int k = 0; k < 3; k++) {
        m.m[k][0] = x[k];
        m.m[k][1] = y[k];
        m.m[k][2] = z[k];
    }
    // Moves the eye to the origin: on face 4 an eye at (10,0,0) gives -10 in the first column.
    m.m[3][0] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
    m.m[3][1] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
    m.m[3][2] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
    m.m[3][3] = 1;
    return m;
}

// Draws a single face and steps nextFace, so six calls refresh the whole cube. The viewport,
// transforms and targets are saved first and put back at the end.
void GEnvCube::RenderFaces(float x, float y, float z, GEnvCubeFaceCallback callback)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!cubeTexture || !dev) return;
    D3DVIEWPORT8 vp;
    D3DMATRIX world, view, proj;
    IDirect3DSurface8 *oldTarget = nullptr, *oldDepth = nullptr, *face = nullptr;
    dev->GetViewport(&vp);
    dev->GetTransform(D3DTS_WORLD, &world);
    dev->GetTransform(D3DTS_VIEW, &view);
    dev->GetTransform(D3DTS_PROJECTION, &proj);
    dev->GetRenderTarget(&oldTarget);
    dev->GetDepthStencilSurface(&oldDepth);
    int f = (int)(nextFace % 6);
    nextFace = (nextFace + 1) % 6;
    cubeTexture->GetCubeMapSurface((D3DCUBEMAP_FACES)f, 0, &face);
    dev->SetRenderTarget(face, depthSurface);
    D3DVIEWPORT8 faceVp = vp;
    faceVp.X = 0;
    faceVp.Y = 0;
    faceVp.Width = (DWORD)width;
    faceVp.Height = (DWORD)height;
    dev->SetViewport(&faceVp);
    float n[3], u[3], eye[3] = { x, y, z };
    gcube_FaceBasis(f, n, u);
    D3DMATRIX faceView = LookAt(eye, n, u);
    // A 90-degree square projection, near 0.5, far 1000.
    D3DMATRIX faceProj = {};
    float zn = 0.5f, zf = 1000.0f;
    faceProj.m[0][0] = 1;
    faceProj.m[1][1] = 1;
    // Depth 0.5 maps to 0 and depth 1000 to 1 after the divide by w, which m[2][3] sets to the
    // view depth.
    faceProj.m[2][2] = zf / (zf - zn);
    faceProj.m[2][3] = 1;
    faceProj.m[3][2] = -zn * zf / (zf - zn);
    D3DMATRIX identity = {};
    for (int k = 0; k < 4; k++)
        identity.m[k][k] = 1;
    dev->SetTransform(D3DTS_VIEW, &faceView);
    dev->SetTransform(D3DTS_PROJECTION, &faceProj);
    dev->SetTransform(D3DTS_WORLD, &identity);
    int32_t stencil = Ghw.m_StencilBits;
    // Whatever the callback runs sees no stencil bits while the face is the target; the real count
    // returns straight after.
    Ghw.m_StencilBits = 0;
    if (callback) callback(&faceView, f, width);
    Ghw.m_StencilBits = stencil;
    dev->SetRenderTarget(oldTarget, oldDepth);
    if (oldTarget) oldTarget->Release();
    if (oldDepth) oldDepth->Release();
    if (face) face->Release();
    dev->SetTransform(D3DTS_WORLD, &world);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    // Comes after the old target is back, because SetRenderTarget resets the viewport to the whole
    // surface.
    dev->SetViewport(&vp);
}

void gcube_ReleaseAll()
{
    for (GEnvCube* c = s_cubes; c; c = c->next)
        c->ReleaseResources();
}

void gcube_RecreateAll()
{
    // A cube whose texture can't be made stays without one, and its fills and renders return
    // early.
    for (GEnvCube* c = s_cubes; c; c = c->next)
        c->CreateResources();
}
