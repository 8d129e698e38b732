// The per-pixel light set-up: see lightpass.h.
#include "render/lightpass.h"

#include <cstring>

#include "core/mathrender.h"
#include "gfx/gcube.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "render/lightsel.h"
#include "render/view.h"
#include "terrain/light.h"

static_assert(sizeof(D3DMATRIX) == sizeof(Matrix4), "texture matrices are plain 4 x 4 floats");

// Camera space to light-map coordinates: the camera's world matrix first,
// so the device's camera-space positions land on the map.
static void Store(int32_t entry, const Matrix4& scaleOffset)
{
    const Matrix4* m = math_Matrix4Multiply(&RenderView.camera, &scaleOffset);
    std::memcpy(&TexMatrixTable[entry], m, sizeof(D3DMATRIX));
}

int32_t light_WriteProjection(const float p[3], float radius, int32_t vector)
{
    if (!(radius > 0.0f)) return -1;
    // Half a map per radius: the map's edge is the light's reach.
    const float d = 0.5f / radius;
    Matrix4 s;
    if (vector) {
        // (d (p.Z - w.Z), d (p.X - w.X), d (p.Y - w.Y))
        std::memset(&s, 0, sizeof s);
        s.m[2][0] = -d;
        s.m[0][1] = -d;
        s.m[1][2] = -d;
        s.m[3][0] = d * p[2];
        s.m[3][1] = d * p[0];
        s.m[3][2] = d * p[1];
        s.m[3][3] = 1.0f;
        Store(LIGHT_TEXMATRIX_VECTOR, s);
    }
    // (0.5 + d (w.X - p.X), 0.5 + d (w.Z - p.Z))
    std::memset(&s, 0, sizeof s);
    s.m[0][0] = d;
    s.m[2][1] = d;
    s.m[3][0] = 0.5f - d * p[0];
    s.m[3][1] = 0.5f - d * p[2];
    s.m[3][3] = 1.0f;
    Store(LIGHT_TEXMATRIX_FLAT, s);
    // (0.5 + d (w.Y - p.Y), 0.5)
    std::memset(&s, 0, sizeof s);
    s.m[1][0] = d;
    s.m[3][0] = 0.5f - d * p[1];
    s.m[3][1] = 0.5f;
    s.m[3][3] = 1.0f;
    Store(LIGHT_TEXMATRIX_HEIGHT, s);
    return 0;
}

void light_ProjectedColour(int32_t handle, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const DynamicLight* l = light_Entry(handle);
    if (!l || l->flags == 0) return;
    light_EffectiveColour(l, out);
    for (int c = 0; c < 3; c++)
        out[c] *= LightTint[c];
}

// The light's place and reach; null for no handle, a free entry or no reach.
static const DynamicLight* Place(int32_t handle, int32_t vector)
{
    const DynamicLight* l = light_Entry(handle);
    if (!l || l->flags == 0 || l->radius <= 0) return nullptr;
    Vec3 p;
    math_FixedVecToFloat(&p, &l->position);
    const float at[3] = { p.x, p.y, p.z };
    return light_WriteProjection(at, (float)(l->radius / 65536.0), vector) == 0 ? l : nullptr;
}

void light_SetupProjection(int32_t handle, int32_t firstPass)
{
    if (!Place(handle, 0)) return;
    float c[3];
    light_ProjectedColour(handle, c);
    D3DMATERIAL8 m;
    std::memset(&m, 0, sizeof m);
    m.Diffuse.a = m.Specular.a = m.Emissive.a = 1.0f;
    // The material's modulate-twice stage doubles it: 0.66 of the colour at the centre.
    m.Ambient = { 0.5f * 0.66f * c[0], 0.5f * 0.66f * c[1], 0.5f * 0.66f * c[2], 1.0f };
    if (IDirect3DDevice8* dev = ghw_GetDevice()) dev->SetMaterial(&m);
    gmat_Select(LightMapSet.falloff[firstPass ? 0 : 1], 0);
}

void light_SetupProjectionShader(int32_t handle, int32_t firstPass)
{
    if (!Place(handle, 1)) return;
    float c[4] = { 0, 0, 0, 1.0f };
    light_ProjectedColour(handle, c);
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    dev->SetPixelShaderConstant(0, c, 1);
    gmat_Select(LightMapSet.shaded[firstPass ? 0 : 1], 0);
    // Stage 0 turns the light vector into a unit one (0.5 + v / 2, as the
    // bump texels are stored); stage 1 is the caller's bump map on the
    // vertices' own second coordinates.
    GEnvCube* normalizer = tex_GetNormalizerCube();
    dev->SetTexture(0, normalizer ? normalizer->cubeTexture : nullptr);
    ghw_SetTexCoordGen(1, 1, nullptr);
}
