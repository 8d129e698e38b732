/*
 * Turns viewport, camera, fog and light settings into matrices and device state for Direct3D 8,
 * and keeps a copy in globals for other code to read. The camera calls read the remembered
 * viewport size and the near and far planes, so these must be set first; changing a plane later
 * does nothing until the next camera call. Each camera call stores the view before the projection,
 * because the combined matrices are built from both. Most of the stored state is still updated
 * when there is no device, and only the device calls are skipped. Scene lights go to the
 * fixed-function lights and to the colour tables together, so that both drawing paths agree.
 */
#include "render/view.h"

#include <cmath>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "terrain/trnquery.h"

RenderViewState RenderView = { 0, 0, 0, 0, 0.0f, 0.0f, 0.2f, 1000.0f, {}, {}, {}, {}, {}, {}, 0.0f, 0.0f, 1.0f, 0, 0,
    0 };
SceneLightSet RenderSceneLights;
SceneShaderColours RenderSceneColours;
float MaterialColourTable[RENDER_COLOURS][4];
float MaterialScalarTable[RENDER_SCALARS];
uint32_t RenderTintColour = 0x00FFFFFF;
StagedProjector RenderStagedProjectors[RENDER_STAGED_PROJECTORS];
int32_t RenderStagedCount;
uint32_t RenderEnvLights[3];

namespace {

// 0.999969482421875 = 1 - 2^-15: the world stays a hair in front of the clear
// depth the scene starts from.
const float VIEW_MAX_DEPTH = 0.999969482421875f;
// With planes at 0.2 and 1000, the world reaches depth 0.1 at about 0.222 units from the camera,
// so only world surfaces closer than that can share depths with things drawn in this range.
const float NEAR_MAX_DEPTH = 0.1f;
const float LIGHT_RANGE = 100000.0f;
// The key light falls from the south-west, 225 degrees round and well above
// the horizon.
const Vec3 KEY_DIRECTION = { 0.173646f, -0.696367f, 0.696362f };
const int TEX_MATRIX_CAMERA = 2;
const int TEX_MATRIX_SHADOW = 10;
const int VS_SHADOW_CONSTANTS = 32;
// FixedMatrix scale of the terrain camera's axes.
const double AXIS_SCALE = 4194304.0;

IDirect3DDevice8* Device()
{
    return ghw_GetDevice();
}

// Matrix4 and D3DMATRIX are both row-vector 4x4 floats, so the words are copied without a
// transpose.
void SetTransform(D3DTRANSFORMSTATETYPE state, const Matrix4& m)
{
    IDirect3DDevice8* d = Device();
    if (!d) return;
    D3DMATRIX dm;
    memcpy(dm.m, m.m, sizeof dm.m);
    d->SetTransform(state, &dm);
}

Matrix4 Identity()
{
    Matrix4 m;
    math_Matrix4Identity(&m);
    return m;
}

// The full product: the core's one is affine only and drops the
// projection's fourth column.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    // With row vectors the left matrix acts first: Multiply(view, projection) takes a point
    // through the view and then the projection.
    Matrix4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The core function returns a pointer; its target is copied at once so that the caller holds a
// matrix of its own.
Matrix4 Inverse(const Matrix4& m)
{
    return *math_Matrix4Inverse(&m);
}

// Used for vertex-shader constants: each register then holds one column, and one dot product with
// the point gives one output component.
Matrix4 Transpose(const Matrix4& m)
{
    Matrix4 t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t.m[i][j] = m.m[j][i];
    return t;
}

// Left-handed perspective: depth 0 at the near plane, 1 at the far plane.
Matrix4 Perspective(float fovY, float aspect, float zn, float zf)
{
    Matrix4 p;
    memset(&p, 0, sizeof p);
    const float y = 1.0f / std::tan(fovY * 0.5f);
    p.m[0][0] = y / aspect;
    p.m[1][1] = y;
    // At z = zn the two depth terms cancel to 0; at z = zf they sum to zf, which the divide by w =
    // z turns into 1. The planes must differ, or this divides by zero.
    p.m[2][2] = zf / (zf - zn);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -zn * zf / (zf - zn);
    return p;
}

// Maps -halfSize..halfSize to -1..1 and depth to z * depthScale + depthOffset; w stays 1, so size
// does not change with distance. With 0.0002 and -0.00004, depth 0 falls at z = 0.2 and depth 1 at
// z = 5000.2.
Matrix4 Ortho(float halfSize, float depthScale, float depthOffset)
{
    Matrix4 p;
    memset(&p, 0, sizeof p);
    p.m[0][0] = p.m[1][1] = 1.0f / halfSize;
    p.m[2][2] = depthScale;
    p.m[3][2] = depthOffset;
    p.m[3][3] = 1.0f;
    return p;
}

// Texture matrix 2: the camera's rotation alone where the device reflects in
// camera space, else nothing.
void SetReflectionMatrix()
{
    // Reads RenderView.camera, so it has to run after the view is stored. Dropping the translation
    // makes the result depend on where the camera looks and not on where it stands.
    Matrix4 m = Identity();
    if (RenderView.wantsCameraReflection) {
        m = RenderView.camera;
        for (int k = 0; k < 4; k++) {
            m.m[3][k] = 0.0f;
            m.m[k][3] = 0.0f;
        }
        m.m[3][3] = 1.0f;
    }
    memcpy(TexMatrixTable[TEX_MATRIX_CAMERA].m, m.m, sizeof m.m);
}

// Multiplies by the stored view, so the view must already be the new one when this is called.
void SetProjection(const Matrix4& projection)
{
    RenderView.projection = projection;
    SetTransform(D3DTS_PROJECTION, projection);
    RenderView.viewProjection = Multiply(RenderView.view, projection);
    RenderView.viewProjectionT = Transpose(RenderView.viewProjection);
}

void SetView(const Matrix4& view)
{
    RenderView.view = view;
    RenderView.camera = Inverse(view);
    SetTransform(D3DTS_VIEW, view);
}

// The orthographic cameras: one projection for every slice.
void SetOrthoView(const Matrix4& projection)
{
    SetTransform(D3DTS_VIEW, RenderView.view);
    SetProjection(projection);
    // No plane shift is applied for these cameras, but every slice is still filled, so a reader
    // never picks up a slice left from an earlier perspective camera.
    if (RenderView.wantsDepthSlices)
        for (Matrix4& s : RenderView.depthSlice)
            s = RenderView.viewProjection;
    SetReflectionMatrix();
}

// The terrain's visibility test looks from here: the camera position and its
// right and up axes, in world axes.
void SetTerrainCamera()
{
    // Render axes (x, y, z) become world axes (z, -x, y): a right axis of (1, 0, 0) is stored as
    // (0, -4194304, 0). Only the perspective cameras call this, so drawing a shadow map or a
    // top-down map leaves the terrain test at the last perspective camera.
    const Matrix4& c = RenderView.camera;
    Vec3 position = { c.m[3][0], c.m[3][1], c.m[3][2] };
    math_FloatVecToFixed(&TerrainQueryCamera.position, &position);
    FixedVec* axes[2] = { &TerrainQueryCamera.axisA, &TerrainQueryCamera.axisB };
    for (int r = 0; r < 2; r++) {
        axes[r]->x = math_TruncSat(c.m[r][2] * AXIS_SCALE);
        axes[r]->y = math_TruncSat(-c.m[r][0] * AXIS_SCALE);
        axes[r]->z = math_TruncSat(c.m[r][1] * AXIS_SCALE);
    }
}

// The size is remembered before the device is checked, because the camera calls take their aspect
// from it.
void SetViewportDepth(int32_t x, int32_t y, int32_t width, int32_t height, float maxDepth)
{
    RenderView.viewportX = x;
    RenderView.viewportY = y;
    RenderView.viewportWidth = width;
    RenderView.viewportHeight = height;
    RenderView.minDepth = 0.0f;
    RenderView.maxDepth = maxDepth;
    IDirect3DDevice8* d = Device();
    if (!d) return;
    D3DVIEWPORT8 v = { (DWORD)x, (DWORD)y, (DWORD)width, (DWORD)height, 0.0f, maxDepth };
    d->SetViewport(&v);
}

// Takes 0x00RRGGBB; the top byte is ignored and alpha comes out as 0.
void UnpackColour(uint32_t c, float out[4])
{
    out[0] = (float)((c >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((c >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(c & 0xFF) / 255.0f;
    out[3] = 0.0f;
}

// Integer part of value x 255 a channel; out-of-range channels are held to a byte.
uint32_t PackColour(const float c[3])
{
    uint32_t packed = 0;
    for (int k = 0; k < 3; k++) {
        float v = c[k] * 255.0f;
        uint32_t b = v <= 0.0f ? 0u : v >= 255.0f ? 255u : (uint32_t)v;
        // Red goes in first and ends in bits 16-23. A channel of 0.5 gives 127.5, which is cut to
        // 127.
        packed = (packed << 8) | b;
    }
    return packed;
}

// The cleared record leaves ambient and specular at zero, so the light adds diffuse colour only.
// Direct3D uses neither range nor attenuation for directional lights. The direction is the way the
// light travels, so (0, -1, 0) lights surfaces that face up.
void SetDirectional(DWORD index, const float diffuse[4], Vec3 direction)
{
    IDirect3DDevice8* d = Device();
    if (!d) return;
    D3DLIGHT8 l;
    memset(&l, 0, sizeof l);
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = { diffuse[0], diffuse[1], diffuse[2], diffuse[3] };
    l.Direction = { direction.x, direction.y, direction.z };
    l.Range = LIGHT_RANGE;
    l.Attenuation0 = 1.0f;
    d->SetLight(index, &l);
    d->LightEnable(index, TRUE);
}

void Disable(DWORD index)
{
    IDirect3DDevice8* d = Device();
    if (d) d->LightEnable(index, FALSE);
}

Vec3 Normalised(Vec3 v)
{
    float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero.
    if (n <= 0.0f) return v;
    return Vec3 { v.x / n, v.y / n, v.z / n };
}

// A projection whose rows follow the direction, scaled by s, placing centre
// at the origin; in camera space when asked.
Matrix4 ShadowBasis(const Vec3* direction, float s, const Vec3* centre, int32_t cameraSpace)
{
    Matrix4 a = *math_Matrix4FromDirection(direction);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            a.m[i][j] *= s;
    // The axes are already scaled here, so the offset comes out in scaled units and centre lands
    // exactly on the origin.
    const float c[3] = { centre->x, centre->y, centre->z };
    for (int j = 0; j < 3; j++)
        a.m[3][j] = -(c[0] * a.m[0][j] + c[1] * a.m[1][j] + c[2] * a.m[2][j]);
    // The camera matrix goes on the left so that a camera-space point is taken back to world space
    // before the shadow axes apply.
    if (cameraSpace) a = Multiply(RenderView.camera, a);
    return a;
}

} // namespace

// Holding the far plane to at least 1 keeps it beyond the near plane of 0.2. The projection is not
// rebuilt here; the new planes take effect at the next camera call.
void render_ResetViewState(float farPlane)
{
    RenderView.farPlane = farPlane > 1.0f ? farPlane : 1.0f;
    RenderView.nearPlane = 0.2f;
    RenderView.globalAlpha = 1.0f;
    for (int k = 0; k < 4; k++) {
        MaterialColourTable[RENDER_COLOUR_BLACK][k] = 0.0f;
        MaterialColourTable[RENDER_COLOUR_WHITE][k] = 1.0f;
    }
    MaterialScalarTable[0] = 0.0f;
    MaterialScalarTable[1] = 1.0f;
}

// Turns off the device's lighting stage as a whole; which lights are enabled does not change.
// render_LightsOff does the reverse.
void render_LightingOff()
{
    IDirect3DDevice8* d = Device();
    if (d) d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void render_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SetViewportDepth(x, y, width, height, VIEW_MAX_DEPTH);
}

void render_SetViewportNear(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SetViewportDepth(x, y, width, height, NEAR_MAX_DEPTH);
}

// Only stores the value, without the lower limit that render_ResetViewState applies. The old value
// is returned so that a caller can put it back after a temporary change.
float render_SetFarPlane(float distance)
{
    float old = RenderView.farPlane;
    RenderView.farPlane = distance;
    return old;
}

float render_SetNearPlane(float distance)
{
    float old = RenderView.nearPlane;
    RenderView.nearPlane = distance;
    return old;
}

void render_SetCamera(const Matrix4* view, float fovDegrees)
{
    render_SetCameraScaled(view, fovDegrees, 1.0f, 1.0f);
}

void render_SetCameraScaled(const Matrix4* view, float fovDegrees, float widthFactor, float heightFactor)
{
    SetView(*view);
    const float w = (float)(uint32_t)RenderView.viewportWidth * widthFactor;
    const float h = (float)(uint32_t)RenderView.viewportHeight * heightFactor;
    // No viewport yet (or a scaled one of no size): the previous projection
    // stays (taken with the new view) rather than one of NaNs.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        // The test above is written as "not greater than zero" so that a NaN size also ends here.
        SetProjection(RenderView.projection);
        SetReflectionMatrix();
        SetTerrainCamera();
        return;
    }
    // Dividing by 360 gives half the horizontal angle in radians; its tangent is scaled by h / w
    // to get the vertical half angle. For 90 degrees at 640x480, tan 45 is 1, times 0.75 is 0.75,
    // and fovY is about 73.7 degrees. Perspective then divides by the aspect and gets a horizontal
    // scale of 1 again.
    const float fovY = 2.0f * std::atan(std::tan(fovDegrees * (float)M_PI / 360.0f) * h / w);
    const float aspect = w / h;
    const float zn = RenderView.nearPlane;
    const float zf = RenderView.farPlane;
    SetProjection(Perspective(fovY, aspect, zn, zf));
    if (RenderView.wantsDepthSlices) {
        RenderView.depthSlice[0] = RenderView.viewProjection;
        for (int n = 1; n < RENDER_DEPTH_SLICES; n++) {
            // Moving both planes out by n / 2048 gives the same point a slightly smaller depth in
            // each later slice, so a later pass over the same surface lands just in front. Slice 1
            // with a near plane of 0.2 uses about 0.20049.
            const float shift = (float)n / 2048.0f;
            RenderView.depthSlice[n] = Multiply(RenderView.view, Perspective(fovY, aspect, zn + shift, zf + shift));
        }
    }
    SetReflectionMatrix();
    SetTerrainCamera();
}

void render_SetOrthoCamera(const Vec3* direction, float halfSize)
{
    RenderView.view = *math_Matrix4FromDirection(direction);
    // The inverse is taken before the stand-back is written into the view, so RenderView.camera
    // does not include that distance.
    RenderView.camera = Inverse(RenderView.view);
    RenderView.view.m[3][2] = 2.0f * halfSize; // the camera stands back by twice the size
    SetOrthoView(Ortho(halfSize, 0.0002f, -0.00004f));
}

void render_SetTopDownCamera(const Vec3* direction, float halfSize)
{
    // The view shears instead of turning: a point (x, y, z) goes to (z + d.z * y, -x - d.x * y,
    // d.y * y), so height slides it sideways along the direction. Looking straight down, (x, y, z)
    // becomes (z, -x, -y). The direction needs a vertical part, since the matrix has no inverse
    // when d.y is 0.
    const Vec3 d = Normalised(*direction);
    Matrix4 v;
    memset(&v, 0, sizeof v);
    v.m[0][1] = -1.0f;
    v.m[1][0] = d.z;
    v.m[1][1] = -d.x;
    v.m[1][2] = d.y;
    v.m[2][0] = 1.0f;
    v.m[3][3] = 1.0f;
    RenderView.view = v;
    RenderView.camera = Inverse(v);
    // Cancels the projection's depth offset: 0.1 * 0.0005 is 0.00005, so height 0 lands at depth
    // 0. As above, the stored camera is inverted before this shift.
    RenderView.view.m[3][2] += 0.1f;
    SetOrthoView(Ortho(halfSize, 0.0005f, -0.00005f));
}

// Goes to the device only; RenderView keeps no copy and viewProjection does not include it.
void render_SetWorldMatrix(const Matrix4* world)
{
    SetTransform(D3DTS_WORLD, *world);
}

void render_SetFog(float start, float end, int32_t kind)
{
    int linear = 1;
    if (kind == 0)
        linear = 0;
    else if (kind == 2)
        start = end * 0.5f;
    else if (kind == 3)
        start = end * 0.25f;
    ghw_SetFogRange(start, end, linear);
    // The start kept here is the adjusted one. With end 800 and kind 3 it is 200, whatever start
    // was passed.
    RenderView.fogStart = start;
    RenderView.fogEnd = end;
}

void render_SetTintColour(uint32_t colour)
{
    // Each channel starts at full and is replaced by four times its value only when below 64, so
    // 63 gives 252 and 64 or more gives 255. For example 0x00402010 becomes 0x00FF8040.
    uint32_t result = 0x00FFFFFF;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t v = (colour >> shift) & 0xFF;
        if (v < 64) result = (result & ~(0xFFu << shift)) | ((v * 4) << shift);
    }
    RenderTintColour = result;
    UnpackColour(result, MaterialColourTable[RENDER_COLOUR_TINT]);
}

void render_SetFlashColours(uint32_t colour1, uint32_t colour2)
{
    UnpackColour(colour1, MaterialColourTable[RENDER_COLOUR_FLASH1]);
    UnpackColour(colour2, MaterialColourTable[RENDER_COLOUR_FLASH2]);
}

// Works in a fixed order: the ambient must be known before the hemisphere lights, and those before
// the packed factors at the end. The fill light reaches only the device and RenderSceneLights; it
// has no entry in the colour table or the shader colours.
void render_SetSceneLights(const SceneLightSet* lights)
{
    SceneLightSet& L = RenderSceneLights;
    // Copied first so that the changes below leave the caller's record alone. An ambient passed in
    // is overwritten.
    L = *lights;
    L.key[3] = 0.0f;
    L.fill[3] = 0.0f;
    L.sky[3] = 0.0f;
    L.ground[3] = 0.0f;
    SceneShaderColours& s = RenderSceneColours;

    s.keyDirection = KEY_DIRECTION;
    if (L.keyOn) {
        SetDirectional(RENDER_LIGHT_KEY, L.key, KEY_DIRECTION);
        memcpy(MaterialColourTable[RENDER_COLOUR_KEY], L.key, sizeof L.key);
        memcpy(s.key, L.key, sizeof L.key);
    } else {
        // The device light, the material table and the shader colour are cleared together;
        // otherwise one drawing path would still show the key light.
        Disable(RENDER_LIGHT_KEY);
        memset(MaterialColourTable[RENDER_COLOUR_KEY], 0, sizeof MaterialColourTable[0]);
        memset(s.key, 0, sizeof s.key);
    }

    if (L.fillOn)
        SetDirectional(RENDER_LIGHT_FILL, L.fill, Normalised(Vec3 { -0.15f, -1.0f, -1.2f }));
    else
        Disable(RENDER_LIGHT_FILL);

    for (int k = 0; k < 4; k++)
        L.ambient[k] = (L.sky[k] + L.ground[k]) * 0.5f;
    memcpy(MaterialColourTable[RENDER_COLOUR_AMBIENT], L.ambient, sizeof L.ambient);
    memcpy(s.ambient, L.ambient, sizeof L.ambient);

    // Ambient is the mean of sky and ground, so the two lights are equal and opposite, and the
    // darker side gets a negative colour that takes light away. Sky 0.6 and ground 0.2 give
    // ambient 0.4; at strength 0.5 the lights are +0.1 and -0.1, and the shader colours are 0.5
    // above and 0.3 below. Strength above 1 counts as 1.
    if (L.hemisphere > 0.0f) {
        const float k = L.hemisphere < 1.0f ? L.hemisphere : 1.0f;
        float upper[4], lower[4];
        for (int c = 0; c < 4; c++) {
            upper[c] = (L.sky[c] - L.ambient[c]) * k;
            lower[c] = (L.ground[c] - L.ambient[c]) * k;
            s.upper[c] = L.ambient[c] + upper[c];
            s.lower[c] = L.ambient[c] + lower[c];
        }
        SetDirectional(RENDER_LIGHT_UPPER, upper, Vec3 { 0.0f, -1.0f, 0.0f });
        SetDirectional(RENDER_LIGHT_LOWER, lower, Vec3 { 0.0f, 1.0f, 0.0f });
    } else {
        Disable(RENDER_LIGHT_UPPER);
        Disable(RENDER_LIGHT_LOWER);
        // Upper and lower both equal the ambient here, so a blend between them gives plain ambient
        // and the hemisphere factor below packs to 0.
        memcpy(s.upper, L.ambient, sizeof L.ambient);
        memcpy(s.lower, L.ambient, sizeof L.ambient);
    }

    s.keyFactor = PackColour(L.key);
    const float hemi[3] = { s.upper[0] - s.ambient[0], s.upper[1] - s.ambient[1], s.upper[2] - s.ambient[2] };
    // Channels where the ground is brighter than the sky are negative and pack to 0.
    s.hemisphereFactor = PackColour(hemi);
}

// Relies on the four light numbers being consecutive. The stored light set and colour tables stay
// as they were; the next render_SetSceneLights turns the lights on again.
void render_LightsOff()
{
    for (DWORD i = RENDER_LIGHT_KEY; i <= RENDER_LIGHT_LOWER; i++)
        Disable(i);
}

void render_SetGlobalAlpha(float alpha)
{
    RenderView.globalAlpha = alpha;
}

void render_SetCullFlip(int32_t flag)
{
    RenderView.cullFlip = flag;
    ghw_SetCullFlip(flag);
}

void render_BuildShadowTexMatrices(Matrix4* out1, Matrix4* out2, const Vec3* direction1, float halfSize,
    const Vec3* centre, const Vec3* direction2, int32_t cameraSpace)
{
    // Scales so that centre plus or minus halfSize covers -0.5..0.5, which the added 0.5 moves to
    // 0..1. With halfSize 2, s is 0.25, and a point 2 units from centre along the first axis gets
    // u = 1.
    const float s = 0.5f / halfSize;
    Matrix4 a = ShadowBasis(direction1, s, centre, cameraSpace);
    float depth[4];
    for (int i = 0; i < 4; i++)
        depth[i] = a.m[i][2];
    // u = 0.5 + x', v = 0.5 - y'
    for (int i = 0; i < 4; i++)
        a.m[i][1] = -a.m[i][1];
    a.m[3][0] += 0.5f;
    a.m[3][1] += 0.5f;
    *out1 = a;

    const Matrix4 b = ShadowBasis(direction2, s, centre, cameraSpace);
    // Only the first two columns are filled below, so a transformed point carries just two
    // coordinates, with centre at 0.5 in each.
    memset(out2, 0, sizeof *out2);
    for (int i = 0; i < 4; i++) {
        out2->m[i][0] = b.m[i][2];
        out2->m[i][1] = depth[i] * s * 0.333f;
    }
    out2->m[3][0] += 0.5f;
    out2->m[3][1] += 0.5f;
}

// Builds the pair twice: camera-space for the fixed-function texture table, then world-space for
// the shaders. The table is filled even without a device.
void render_SetShadowTexMatrices(const Vec3* direction1, float halfSize, const Vec3* centre, const Vec3* direction2)
{
    Matrix4 m1, m2;
    render_BuildShadowTexMatrices(&m1, &m2, direction1, halfSize, centre, direction2, 1);
    memcpy(TexMatrixTable[TEX_MATRIX_SHADOW].m, m1.m, sizeof m1.m);
    memcpy(TexMatrixTable[TEX_MATRIX_SHADOW + 1].m, m2.m, sizeof m2.m);
    render_BuildShadowTexMatrices(&m1, &m2, direction1, halfSize, centre, direction2, 0);
    IDirect3DDevice8* d = Device();
    if (!d) return;
    const Matrix4 t1 = Transpose(m1);
    const Matrix4 t2 = Transpose(m2);
    d->SetVertexShaderConstant(VS_SHADOW_CONSTANTS, t1.m, 4);
    d->SetVertexShaderConstant(VS_SHADOW_CONSTANTS + 4, t2.m, 4);
}

// Appends to what is already staged, so render_ClearObjectLightInfo must come before each new
// object or the earlier object's projectors stay in the list.
void render_StageObjectLightInfo(const ModelHeader* model, const Matrix4* objectMatrix)
{
    if (!model || !model->lods[0]) return;
    const RenderModel* r = model->lods[0];
    const Matrix4 inverse = Inverse(*objectMatrix);
    // The pointer is tested along with the count, so a model with a count but no array stages
    // nothing.
    for (int32_t i = 0; i < r->projectorCount && r->projectors; i++) {
        if (RenderStagedCount >= RENDER_STAGED_PROJECTORS) return;
        const Projector& p = r->projectors[i];
        StagedProjector& e = RenderStagedProjectors[RenderStagedCount++];
        e.record = p;
        Matrix4 placement;
        memcpy(placement.m, p.matrix, sizeof placement.m);
        e.placement = Multiply(inverse, placement);
        // Only the upper 3x3 part is used, since a direction does not move with position. The
        // length is not restored, so a scaled object matrix also scales the direction.
        const float* v = p.direction;
        float d[3];
        for (int j = 0; j < 3; j++)
            d[j] = v[0] * inverse.m[0][j] + v[1] * inverse.m[1][j] + v[2] * inverse.m[2][j];
        e.direction = Vec3 { d[0], d[1], d[2] };
    }
}

// Only the count is reset; old entries stay in the array, so readers must stop at
// RenderStagedCount.
void render_ClearObjectLightInfo()
{
    RenderStagedCount = 0;
}

// Stores the packed colours as given; nothing is sent to the device here.
void render_SetEnvironmentLights(uint32_t ambient, uint32_t light1, uint32_t light2)
{
    RenderEnvLights[0] = ambient;
    RenderEnvLights[1] = light1;
    RenderEnvLights[2] = light2;
}
