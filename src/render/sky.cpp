/*
 * Draws the bright things of the sky round the camera: the sun, the stars, the sun's glare, its
 * reflection in water, and glow spots at the light nodes of models. Models, random state and the
 * two glare records are shared through SkyBodies, which sky_LoadModels fills. Each glare draw
 * shifts one sight test into a four-frame history and moves a level of 0..256 toward it. That
 * level scales the glare model and, in sky_DrawGlare, the white screen tint and the dimming
 * colour, which use the levels the last glare draws left. Brightness goes through one control
 * register, set before the model is drawn.
 */
#include "render/sky.h"

#include <cmath>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/tex.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmdraw.h"
#include "render/render.h"
#include "render/view.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "world/segment.h"

SkyState SkyBodies = { nullptr, nullptr, nullptr, nullptr, (uint32_t)SKY_RANDOM_SEED, {}, {}, {}, 0 };

namespace {

const int32_t ONE = 0x10000;
const int64_t HUNDRED = 100LL * ONE;
// Glare, star and glow surfaces neither test nor write depth: they lie
// beyond everything and must not cut holes in what is drawn after them.
const uint32_t NO_DEPTH_LOAD = 0x300000;

// n must be 1..31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

int32_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return (int32_t)(v < lo ? lo : v > hi ? hi : v);
}

void SunDirection(int32_t d[3])
{
    tex_GetSunDirectionFixed(d);
}

FixedVec Camera()
{
    return { WorldView.camera.x, WorldView.camera.y, WorldView.camera.z };
}

// The camera's unit forward axis in world axes (16.16).
FixedVec Forward()
{
    FixedVec ahead;
    math_PointAhead(&ahead, &WorldView.camera, ONE);
    return { ahead.x - WorldView.camera.x, ahead.y - WorldView.camera.y, ahead.z - WorldView.camera.z };
}

// The products are summed in 64 bits and shifted once, so two unit vectors give their cosine in
// 16.16 (0x10000 when they point the same way).
int32_t Dot(const FixedVec& a, const int32_t b[3])
{
    return (int32_t)(((int64_t)a.x * b[0] + (int64_t)a.y * b[1] + (int64_t)a.z * b[2]) >> 16);
}

// (100.0 - sun cover) in 16.16, never negative.
int64_t Uncovered()
{
    const int64_t u = HUNDRED - EnvSettings.sunCover;
    return u < 0 ? 0 : u;
}

// Callers may pass a negative or oversized value; it ends up in 0..1.0. The register keeps it
// until the next call, so set it right before the draw it is meant for.
void SetIntensity(int64_t v)
{
    CtrlRegValues[CTRLREG_UPL_INTENSITY] = Clamp(v, 0, ONE);
}

// Level 0 of the model placed by o, scaled (16.16, 0 = not scaled).
void DrawFirstLevel(ModelHeader* model, const Orient& o, int32_t scale)
{
    if (!model || !model->lods[0]) return;
    const RenderModel* rm = model->lods[0];
    Matrix4 place;
    if (scale)
        math_OrientToMatrix4Scaled(&place, &o, scale);
    else
        math_OrientToMatrix4(&place, &o);
    static Matrix4 nodes[MODEL_NODE_MATRICES];
    // One matrix is needed even when the segment count is zero, and never more than the array
    // holds. All get the same placement, so the model is drawn rigid, without node animation.
    int32_t n = rm->segmentCount > 0 ? rm->segmentCount : 1;
    if (n > MODEL_NODE_MATRICES) n = MODEL_NODE_MATRICES;
    for (int32_t i = 0; i < n; i++)
        nodes[i] = place;
    if (rm->layoutFlags & GPM_LOD_SKINNED)
        model_DrawAlpha(rm, nodes);
    else
        model_Draw(rm, nodes);
}

// The device's lighting as a sky draw found it. The glowing surfaces change
// the material, the ambient light, the material sources and the scene
// lights' switches, and the particles drawn later in the frame are lit with
// whatever those were left at: every sky draw puts them back.
struct DeviceLighting
{
    D3DMATERIAL8 material;
    DWORD states[4];
    BOOL lights[8];
};

const D3DRENDERSTATETYPE KeptStates[4]
    = { D3DRS_AMBIENT, D3DRS_LIGHTING, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE };

// Pairs with PutBackLighting around a draw. Both do nothing to the device when there is none, and
// the memset leaves the record defined in that case. The states are matched by their index in
// KeptStates.
void KeepLighting(DeviceLighting* k)
{
    memset(k, 0, sizeof *k);
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    dev->GetMaterial(&k->material);
    for (int i = 0; i < 4; i++)
        dev->GetRenderState(KeptStates[i], &k->states[i]);
    for (DWORD i = 0; i < 8; i++)
        dev->GetLightEnable(i, &k->lights[i]);
}

void PutBackLighting(const DeviceLighting& k)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    dev->SetMaterial(&k.material);
    for (int i = 0; i < 4; i++)
        dev->SetRenderState(KeptStates[i], k.states[i]);
    for (DWORD i = 0; i < 8; i++)
        dev->LightEnable(i, k.lights[i]);
}

void DrawAt(ModelHeader* model, const FixedVec& at)
{
    DeviceLighting kept;
    KeepLighting(&kept);
    const Orient o = { at.x, at.y, at.z, 0, 0, 0 };
    DrawFirstLevel(model, o, 0);
    PutBackLighting(kept);
}

// The point lies distanceUnits from the camera toward the sun. The direction is 16.16, so
// multiplying by whole units stays 16.16. Mirrored flips the height, giving the sun's place as
// seen in level water.
FixedVec AlongSun(int32_t distanceUnits, int mirrored)
{
    int32_t d[3];
    SunDirection(d);
    const FixedVec c = Camera();
    const int32_t z = mirrored ? -d[2] : d[2];
    return { c.x + d[0] * distanceUnits, c.y + d[1] * distanceUnits, c.z + z * distanceUnits };
}

// One frame of a glare record's sight history: the line from..to, its end
// jittered by 2 units in x and y by the frame counter, tested against the
// terrain and then the building, vehicle and people pools.
void Sight(SkyGlare& g, const FixedVec* from, const FixedVec& to)
{
    if (!from) return;
    if (!polytrn_SegmentClear(from, &to)) return;
    FixedVec end = to;
    end.x += (g.frame & 1) ? 2 * ONE : -2 * ONE;
    end.y += (g.frame & 2) ? 2 * ONE : -2 * ONE;
    SegmentTest seg;
    // A nonzero result skips the object pools, and the sun then counts as seen on the terrain test
    // alone.
    if (coll_InitSegment(&seg, from, &end, 0) == 0) {
        if (DItems && coll_SegmentVsObjects(DItems, DItemCount, &seg) == 0) return;
        if (MItems && coll_SegmentVsObjects(MItems, MItemCount, &seg) == 0) return;
        if (OItems && coll_SegmentVsObjects(OItems, OItemCount, &seg) == 0) return;
    }
    // Bit 3 is the newest frame. The caller shifts the history right beforehand, so a blocked
    // line, which returns early, leaves a 0 there and bits 0..3 cover the last four frames.
    g.history |= 8;
}

// Each of the four frames in sight adds 64 to the target, and the level moves at most 16 a call
// without overshooting. Going from hidden to fully seen, 0 to 256, takes at least 16 frames; a
// single blocked frame only lowers the target to 192.
void Fade(SkyGlare& g)
{
    int32_t bits = 0;
    for (int i = 0; i < 4; i++)
        bits += (g.history >> i) & 1;
    const int32_t target = 64 * bits;
    if (g.level < target)
        g.level = g.level + 16 > target ? target : g.level + 16;
    else if (g.level > target)
        g.level = g.level - 16 < target ? target : g.level - 16;
}

// f^4 of a 16.16 value.
int64_t Fourth(int64_t f)
{
    const int64_t f2 = (f * f) >> 16;
    return (f2 * f2) >> 16;
}

} // namespace

int32_t sky_Random()
{
    uint32_t x = SkyBodies.random;
    // The final flip keeps the generator from sticking at zero: a state of 0 becomes 1, then
    // 0x8011. The result is the low 16 bits, 0..65535.
    x = Rotl(Rotl(x, 11) + x, 4) ^ 1u;
    SkyBodies.random = x;
    return (int32_t)(x & 0xFFFF);
}

void sky_LoadModels()
{
    const EnvironmentSettings& e = EnvSettings;
    struct
    {
        const char* name;
        ModelHeader** slot;
        uint32_t flags;
    } wanted[] = {
        { e.sunModel, &SkyBodies.sun, 0 },
        { e.glareModel, &SkyBodies.glare, NO_DEPTH_LOAD },
        { e.starModel, &SkyBodies.star, NO_DEPTH_LOAD },
        { "upl.3di", &SkyBodies.glow, NO_DEPTH_LOAD },
    };
    for (auto& w : wanted) {
        // A slot already filled is kept, so calling again loads only what is still missing. The
        // stars, though, are laid out anew on each call.
        if (!w.name[0] || *w.slot) continue;
        gpm_SetNextLoadFlags(w.flags, 0);
        *w.slot = gpm_LoadModel(w.name, nullptr);
    }
    // Clears the depth flags so that a model loaded later elsewhere does not inherit them.
    gpm_SetNextLoadFlags(0, 0);
    sky_InitStars();
}

// Drops the pointers without freeing the models; the next sky_LoadModels then loads them again.
void sky_ForgetModels()
{
    SkyBodies.sun = SkyBodies.glare = SkyBodies.star = SkyBodies.glow = nullptr;
}

void sky_CreateShaders() {}

void sky_InitStars()
{
    for (StarRecord& s : SkyBodies.stars) {
        // x and y span -256 to just under 256 units. The height lost at the farthest corner is
        // (256 + 256) / 8 = 64 units, so every star stays at least 64 units above the camera.
        s.x = (sky_Random() - 0x8000) * 512;
        s.y = (sky_Random() - 0x8000) * 512;
        // 128 to 192 units up, lower toward the horizon.
        s.z = ((sky_Random() + 0x20000) << 6) - ((std::abs(s.x) + std::abs(s.y)) >> 3);
        s.scale = (sky_Random() & 0x3FF) + 0x3000;
        // A bit mask for the flicker: 31, 15, 7 or 3. The base is then held to 255 minus this, so
        // base plus flicker cannot pass 255.
        s.twinkle = 31 >> (sky_Random() & 3);
        int32_t b = sky_Random() & 0xFF;
        if (b < 1) b = 1;
        if (b > 255 - s.twinkle) b = 255 - s.twinkle;
        s.base = b;
        s.brightness = b;
        // Scaled down by 256 before normalising to keep the squares small; the direction is
        // unaffected apart from rounding.
        s.dx = s.x >> 8;
        s.dy = s.y >> 8;
        s.dz = s.z >> 8;
        math_NormalizeVec16(&s.dx, &s.dy, &s.dz);
    }
}

void sky_DrawSun()
{
    // Counted before the model check, because sky_DrawLightPoints takes its jitter from this
    // counter even when there is no sun model.
    SkyBodies.lightFrame++;
    if (!SkyBodies.sun) return;
    // With no cover, 100.0 / 100 gives full intensity; a cover of 25.0 gives 0.75.
    SetIntensity(Uncovered() / 100);
    DrawAt(SkyBodies.sun, AlongSun(64, 0));
}

void sky_DrawStars()
{
    if (!SkyBodies.star) return;
    int32_t d[3];
    SunDirection(d);
    const FixedVec c = Camera();
    DeviceLighting kept;
    KeepLighting(&kept);
    for (StarRecord& s : SkyBodies.stars) {
        const int64_t dot = ((int64_t)s.dx * d[0] + (int64_t)s.dy * d[1] + (int64_t)s.dz * d[2]) >> 16;
        // Stars within about 11.5 degrees of the sun are not drawn.
        if (dot > 0xFAE1) continue;
        // Placed relative to the camera, so the stars never come nearer, and turned with its yaw
        // and pitch.
        const Orient o = { c.x + s.x, c.y + s.y, c.z + s.z, WorldView.camera.yaw, WorldView.camera.pitch, 0 };
        SetIntensity((int64_t)s.brightness * ONE / 255);
        DrawFirstLevel(SkyBodies.star, o, s.scale);
        // Goes halfway to a new random target, which smooths the flicker: base 100, brightness 100
        // and a random 20 give 110. Stars skipped near the sun keep their brightness and use up no
        // random number.
        s.brightness = (s.base + (sky_Random() & s.twinkle) + s.brightness) >> 1;
    }
    PutBackLighting(kept);
}

void sky_DrawGlareModel()
{
    SkyGlare& g = SkyBodies.sunGlare;
    g.frame++;
    g.history >>= 1;
    const FixedVec c = Camera();
    // The start cycles through 1.0, 1.5, 2.0 and 2.5 units above the camera, so a thin obstacle
    // may block some of the four frames and dim the glare partly.
    const FixedVec from = { c.x, c.y, c.z + (int32_t)((g.frame & 3) + 2) * (ONE / 2) };
    Sight(g, &from, AlongSun(1024, 0));
    Fade(g);
    // The history and level are updated before this exit, since sky_GlareAmount reads the level
    // even when no glare model is loaded.
    if (g.level == 0 || !SkyBodies.glare) return;
    int32_t d[3];
    SunDirection(d);
    const int64_t f = Dot(Forward(), d);
    const int64_t w = f > 0 ? Fourth(f) / 2 : 0;
    // Uncovered() >> 8 is 25600 with a clear sky, so the division cancels it. Looking straight at
    // the sun at level 256 gives 0.5.
    SetIntensity((((int64_t)g.level * w) >> 8) * (Uncovered() >> 8) / 25600);
    DrawAt(SkyBodies.glare, AlongSun(64, 0));
}

int32_t sky_SunWaterPoint(int32_t heightOffset, FixedVec* out)
{
    const FixedVec c = Camera();
    const int64_t water = EnvSettings.waterHeight;
    // The camera's height mirrored in the water surface. If it is not below the water, the camera
    // plus offset is at or under the surface and there is no reflection.
    const int64_t m = 2 * water - c.z - heightOffset;
    if (m >= water) return 0;
    int32_t d[3];
    SunDirection(d);
    const double k = ((double)c.z + (double)d[2] * 2048.0 - (double)m);
    if (k == 0.0) return 0;
    // The fraction of the line from the mirrored camera to the sun point 2048 units off at which
    // it crosses the water. With water at 10, camera at 12 and a sun height of 0.5: m = 8, k =
    // 1028, t = 2 / 1028, and the point comes out at height 10.
    const double t = ((double)water - (double)m) / k;
    if (out) {
        out->x = (int32_t)((double)c.x + t * (double)d[0] * 2048.0);
        out->y = (int32_t)((double)c.y + t * (double)d[1] * 2048.0);
        out->z = (int32_t)((double)m + k * t);
    }
    return 1;
}

void sky_DrawSunReflection()
{
    SkyGlare& g = SkyBodies.reflection;
    g.frame++;
    g.history >>= 1;
    FixedVec from;
    // Without a water point no test is made, the new history bit stays 0 and the reflection fades
    // out.
    if (sky_SunWaterPoint((int32_t)((g.frame & 3) << 14), &from)) Sight(g, &from, AlongSun(2048, 0));
    Fade(g);
    if (g.level == 0 || !SkyBodies.glare) return;
    int32_t d[3];
    SunDirection(d);
    d[2] = -d[2];
    const int64_t f = Dot(Forward(), d);
    // Below a cosine of about 0.81 this is negative and SetIntensity turns it into 0; facing the
    // reflection directly gives 0.5625.
    const int64_t w = f > 0 ? Fourth(f) - 0x7000 : 0; // f^4 - 0.4375
    SetIntensity((((int64_t)g.level * w) >> 8) * (Uncovered() >> 8) / 25600);
    DrawAt(SkyBodies.glare, AlongSun(128, 1));
}

void sky_DrawGlareForCube()
{
    if (!SkyBodies.glare) return;
    // At most 0.75, whatever the view direction or the sight history.
    SetIntensity(Uncovered() * 3 / 400);
    DrawAt(SkyBodies.glare, AlongSun(64, 0));
}

void sky_GlareAmount(int32_t mirror, int32_t* white, int32_t* dim)
{
    int32_t d[3];
    int32_t level;
    if (mirror == 0) {
        SunDirection(d);
        level = SkyBodies.sunGlare.level;
    } else {
        level = SkyBodies.reflection.level;
        FixedVec p;
        // Without a water point the zero direction gives a zero dot product, so both amounts come
        // out 0.
        d[0] = d[1] = d[2] = 0;
        if (sky_SunWaterPoint(0, &p)) {
            const FixedVec c = Camera();
            d[0] = p.x - c.x;
            d[1] = p.y - c.y;
            d[2] = p.z - c.z;
            // Far points would overflow the normalisation's squares.
            while (std::abs(d[0]) > 0x1000000 || std::abs(d[1]) > 0x1000000 || std::abs(d[2]) > 0x1000000) {
                d[0] >>= 1;
                d[1] >>= 1;
                d[2] >>= 1;
            }
            math_NormalizeVec16(&d[0], &d[1], &d[2]);
        }
    }
    int32_t w8 = 0, dm = 0;
    const int64_t c = Dot(Forward(), d);
    if (c > 0) {
        // Three squarings give the eighth power of the cosine, a narrow peak round the sun. At
        // level 256 and looking straight at it, white is 192 and dim 40. At level 128 white halves
        // to 96 but dim falls to 5, as it goes with the cube of the level.
        int64_t c8 = c;
        for (int i = 0; i < 3; i++)
            c8 = (c8 * c8) >> 16;
        const int64_t w = (c8 * level) >> 8;
        const int64_t wh = (w * 192) >> 16;
        w8 = (int32_t)(wh > 255 ? 255 : wh);
        const int64_t dd = (((((w * w) >> 16) * level) >> 8) * 40) >> 16;
        dm = (int32_t)(dd > 40 ? 40 : dd);
    }
    const int64_t u = Uncovered();
    if (white) *white = (int32_t)(w8 * u / HUNDRED);
    if (dim) *dim = (int32_t)(dm * u / HUNDRED);
}

void sky_DrawGlare()
{
    if (!SkyBodies.sun) return;
    int32_t white = 0, dim = 0;
    sky_GlareAmount(0, &white, &dim);
    if (EnvSettings.waterHeight != 0) {
        int32_t w2 = 0, d2 = 0;
        sky_GlareAmount(1, &w2, &d2);
        white += w2;
        dim += d2;
    }
    if (white > 2) render_DrawTintQuad(nullptr, 0, 0, ((uint32_t)(white > 255 ? 255 : white) << 24) | 0xFFFFFFu, 1);
    EnvColour& dimming = EnvSettings.glareDimming;
    if (dim > 0) {
        // Each colour byte loses at most 40 * 3 / 2 = 60 from 0x40 (64), so no byte borrows from
        // its neighbour; the darkest target is 0x040404.
        dimming.target = 0x404040u - (uint32_t)(((dim > 40 ? 40 : dim) * 3) >> 1) * 0x010101u;
        env_FadeColorTo(&dimming, 8);
    } else if (dimming.target != 0x404040u) {
        dimming.target = 0x404040u;
        env_FadeColorTo(&dimming, 124);
    }
}

void sky_DrawLightPoints(Dcb* object, ModelHeader* model)
{
    if (!SkyBodies.glow || !object || !model || !model->nodes || model->nodeCount <= 0) return;
    FixedMatrix m;
    int32_t scale = (int32_t)object->scale;
    if (!scale && object->def) scale = (int32_t)object->def->scale;
    if (scale)
        math_OrientToFixedMatrixScaled(&m, &object->place, scale);
    else
        math_OrientToFixedMatrix(&m, &object->place);
    const FixedVec c = Camera();
    for (int32_t i = 0; i < model->nodeCount; i++) {
        ModelNode& n = model->nodes[i];
        if (n.kind != 'L' || n.unread29[0] != 0) continue;
        const FixedVec local = { n.pos[0], n.pos[1], n.pos[2] };
        FixedVec p;
        math_TransformPoint(&m, &local, &p);
        switch (SkyBodies.lightFrame & 3) {
        case 0: p.x += 512; break;
        case 1: p.x -= 512; break;
        case 2: p.y += 512; break;
        default: p.y -= 512; break;
        }
        const int64_t dx = (int64_t)p.x - c.x, dy = (int64_t)p.y - c.y, dz = (int64_t)p.z - c.z;
        // The distance in whole 16.16 steps: the jitter's 1/128 unit sideways
        // does not push a point at 48.0 past it.
        const double dist = (double)math_ISqrt64((uint64_t)(dx * dx + dy * dy + dz * dz));
        if (dist == 0.0 || dist > 48.0 * ONE) continue;
        int32_t seen = 1;
        // Points within 0x5000 (0.3125 units) count as seen untested. This also keeps the factor
        // below positive, as the quarter unit taken off is shorter than the distance.
        if (dist > (double)0x5000 && DItems) {
            // Toward the point, stopping a quarter unit short of it.
            const double k = (dist - 0.25 * ONE) / dist;
            const FixedVec end
                = { c.x + (int32_t)((double)dx * k), c.y + (int32_t)((double)dy * k), c.z + (int32_t)((double)dz * k) };
            SegmentTest seg;
            if (coll_InitSegment(&seg, &c, &end, 0) == 0 && coll_RayVsSphereModel(DItems, DItemCount, &seg) == 0)
                seen = 0;
        }
        n.unread29[1] = (uint8_t)((n.unread29[1] << 1) | seen);
        if (!seen) continue;
        // Swaps to render axes, X = -y, Y = z, Z = x, in float units, for the view transform.
        const Vec3 r = { -(float)p.y / ONE, (float)p.z / ONE, (float)p.x / ONE };
        Vec4 v;
        math_Vec3Transform4(&RenderView.view, &r, &v);
        // Skips points behind or at the near plane before the depth is used as a divisor.
        if (v.z <= RenderView.nearPlane) continue;
        // About 0.747 / depth: full up to three quarters of a unit away.
        SetIntensity((int64_t)(0.5 / v.z * 3.0 / 512.0 * 255.0 * ONE));
        const Orient o = { p.x, p.y, p.z, 0, 0, 0 };
        DeviceLighting kept;
        KeepLighting(&kept);
        DrawFirstLevel(SkyBodies.glow, o, ONE / 4);
        PutBackLighting(kept);
    }
}
