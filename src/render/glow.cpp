// Light glows: see glow.h.
#include "render/glow.h"

#include <cmath>
#include <cstring>

#include "core/mathrender.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "render/lightsel.h"
#include "render/view.h"
#include "render/vis.h"
#include "terrain/light.h"

namespace {

const DWORD GlowFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
const uint32_t GlowSelectFlags = GMAT_NOZWRITE | GMAT_NOCULL;
// Fog mode 2: the first bank, fogging to black, so far glows add nothing.
const int32_t GlowFogMode = 2;

GlowVertex Batch[GLOW_BATCH_VERTICES];
int32_t BatchCount;

void Flush()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (dev && BatchCount >= 3)
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)(BatchCount / 3), Batch, sizeof(GlowVertex));
    BatchCount = 0;
}

uint64_t ISqrt(uint64_t v)
{
    uint64_t r = (uint64_t)std::sqrt((double)v);
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

uint32_t Pack(const float c[3], float k)
{
    uint32_t out = 0xFF000000u;
    for (int i = 0; i < 3; i++) {
        float v = c[i] * k;
        v = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; // NaN too
        out |= (uint32_t)(v * 255.0f) << (16 - 8 * i);
    }
    return out;
}

} // namespace

int32_t light_GlowDistance(const FixedVec* a, const FixedVec* b)
{
    const int64_t d[3] = { (int64_t)a->x - b->x, (int64_t)a->y - b->y, (int64_t)a->z - b->z };
    uint64_t sq = 0;
    for (int64_t v : d) {
        if (v > (int64_t)1 << 31 || v < -((int64_t)1 << 31)) return INT32_MAX;
        sq += (uint64_t)(v * v) >> 16;
    }
    // Above 128 squared units the 16.16 root of the 16.16 square is exact
    // enough; below it the square is widened first to keep the fraction.
    const uint64_t r = sq > ((uint64_t)128 << 16) ? ISqrt(sq) << 8 : ISqrt(sq << 8) << 4;
    return r > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)r;
}

int32_t light_GlowVertices(const DynamicLight* l, int32_t frame, GlowVertex out[GLOW_LIGHT_VERTICES])
{
    if (!l || !(l->flags & LIGHT_IN_USE) || (l->flags & LIGHT_SWITCHED_OFF) || l->radius <= 0) return 0;
    const Matrix4& cam = RenderView.camera;
    const Vec3 eye { cam.m[3][0], cam.m[3][1], cam.m[3][2] };
    FixedVec eyeFixed;
    math_FloatVecToFixed(&eyeFixed, &eye);
    FixedVec p = l->position;
    if (l->flags & LIGHT_KIND_A) p.z -= l->radius / 2;
    // A 1/128-unit shimmer, a different way each frame.
    switch (frame & 3) {
    case 0:
        p.x += 512;
        break;
    case 1:
        p.x -= 512;
        break;
    case 2:
        p.y += 512;
        break;
    default:
        p.y -= 512;
        break;
    }
    const int32_t distance = light_GlowDistance(&p, &eyeFixed);
    if (distance == 0 || distance > GLOW_MAX_DISTANCE) return 0;
    Vec3 at;
    math_FixedVecToFloat(&at, &p);
    Vec4 inView;
    math_Vec3Transform4(&RenderView.view, &at, &inView);
    if (inView.z <= RenderView.nearPlane) return 0;
    // The glow leaves out the light tint the ground's light pass takes.
    float base[3];
    light_EffectiveColour(l, base);
    for (float& c : base)
        c *= 0.0625f;
    const float radius = (float)(l->radius / 65536.0);
    const float s = radius * 0.5f;
    float r[3] = { cam.m[0][0] * s, cam.m[0][1] * s, cam.m[0][2] * s };
    float u[3] = { cam.m[1][0] * s, cam.m[1][1] * s, cam.m[1][2] * s };
    Vec3 step { eye.x - at.x, eye.y - at.y, eye.z - at.z };
    const float len = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
    const float stepLength = radius * 0.1f;
    step = len > 0.0f
        ? Vec3 { step.x / len * stepLength, step.y / len * stepLength, step.z / len * stepLength }
        : Vec3 { 0, 0, 0 };
    static const float corners[6][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    int32_t n = 0;
    // Layers 0.1, 0.3 and 0.5 radius toward the camera, each 0.66 the size
    // of the one before.
    for (int32_t layer = 0; layer < GLOW_LAYERS; layer++) {
        at = { at.x + step.x, at.y + step.y, at.z + step.z };
        Vec4 clip;
        math_Vec3Transform4(&RenderView.viewProjection, &at, &clip);
        // Nearer than its own half size a layer fades out.
        float k = clip.w / s;
        k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
        const uint32_t colour = Pack(base, k);
        for (const auto& c : corners) {
            // (0, 0) at the top left to (1, 1) at the bottom right.
            const float a = 2.0f * c[0] - 1.0f, b = 1.0f - 2.0f * c[1];
            GlowVertex& v = out[n++];
            v.x = at.x + r[0] * a + u[0] * b;
            v.y = at.y + r[1] * a + u[1] * b;
            v.z = at.z + r[2] * a + u[2] * b;
            v.diffuse = colour;
            v.specular = 0;
            v.u = c[0];
            v.v = c[1];
            v.u2 = v.v2 = 0.5f;
        }
        for (int a = 0; a < 3; a++) {
            r[a] *= 0.66f;
            u[a] *= 0.66f;
        }
        at = { at.x + step.x, at.y + step.y, at.z + step.z };
    }
    return n;
}

void light_DrawGlows(int32_t filter)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    GMaterial* material = LightMapSet.coneTexGen;
    if (LightsSuppressed || !dev || !material) return;
    // The states are set at the first glow: a view without one changes nothing.
    bool begun = false;
    BatchCount = 0;
    for (int32_t i = 0; i < LightCount; i++) {
        const DynamicLight& l = LightTable[i];
        if (filter && l.building && !vis_BuildingRoomVisible(l.building, l.visibilityBit)) continue;
        GlowVertex v[GLOW_LIGHT_VERTICES];
        const int32_t n = light_GlowVertices(&l, LightFrameCounter, v);
        if (n == 0) continue;
        if (!begun) {
            Matrix4 identity;
            math_Matrix4Identity(&identity);
            render_SetWorldMatrix(&identity);
            ghw_SetFogMode(GlowFogMode);
            gmat_Select(material, GlowSelectFlags);
            dev->SetVertexShader(GlowFvf);
            begun = true;
        }
        // A layer at a time: a full batch is drawn as soon as it fills.
        for (int32_t k = 0; k < n; k += 6) {
            std::memcpy(&Batch[BatchCount], &v[k], 6 * sizeof(GlowVertex));
            BatchCount += 6;
            if (BatchCount == GLOW_BATCH_VERTICES) Flush();
        }
    }
    Flush();
}
