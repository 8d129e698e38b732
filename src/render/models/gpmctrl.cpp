#include "render/models/gpmctrl.h"

#include <cmath>
#include <cstring>

#include "core/rand.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"

namespace {

enum
{
    KIND_FIRST = 16, // below: no controller
    KIND_CONSTANT = 24,
    KIND_REGISTER = 113,
    KIND_REGISTER_COLOUR = 114, // a register for colours, a waveform elsewhere
};

constexpr double kTwoPi = 6.283185307179586;

uint32_t FrameTimeMs;
Matrix4 Camera = { { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };
Matrix4 Scratch[MODEL_NODE_MATRICES];

// The phase of a waveform controller, 16-bit fraction of its period.
int32_t Wave(uint8_t kind, uint8_t param, uint16_t rate, uint32_t t)
{
    uint32_t phase = (uint32_t)(((uint64_t)rate * t) & 0xFFFF) + (uint32_t)param * 256;
    return math_WaveSample(kind, (int32_t)phase);
}

// Register values are 16.16 and may lie outside 0..1, so the products are
// taken in 64 bits.
int64_t Register(uint8_t index) { return CtrlRegValues[index]; }

float Channel(uint32_t low, uint32_t high, int shift, int64_t f, bool lerp)
{
    int64_t c = (low >> shift) & 0xFF, h = (high >> shift) & 0xFF;
    int64_t v = lerp ? c + ((f * (h - c)) >> 16) : c;
    return (float)v / 255.0f;
}

float Weight(const Matrix4& m) { return m.m[3][3]; }

// p as a point through M: rows 1-3 times p plus row 4.
void Through(const float p[3], const Matrix4& M, float out[3])
{
    const Vec3 v { p[0], p[1], p[2] };
    Vec4 o;
    math_Vec3Transform4(&M, &v, &o);
    out[0] = o.x, out[1] = o.y, out[2] = o.z;
}

void Mul(Matrix4* L, const Matrix4& B) { *L = *math_Matrix4Multiply(L, &B); }

// Scale about the pivot: x -> s * (x - P).
void PivotScale(Matrix4* L, const float s[3], const float P[3])
{
    math_Matrix4Identity(L);
    for (int k = 0; k < 3; k++) {
        L->m[k][k] = s[k];
        L->m[3][k] = -s[k] * P[k];
    }
}

// The parent carries the pivot: the translation gains P through out[p].
void AddParent(Matrix4* L, const float P[3], const Matrix4& parent)
{
    float q[3];
    Through(P, parent, q);
    for (int col = 0; col < 3; col++)
        L->m[3][col] += q[col];
}

// Turns of a float spin rate (turns per second) at T ms, as an angle. The
// whole turns are dropped in double so the angle keeps its precision however
// long the clock has run.
float SpinAngle(float rate)
{
    double turns = (double)FrameTimeMs * (double)rate / 1000.0;
    return (float)((turns - std::floor(turns)) * kTwoPi);
}

// With the spin flag the three controllers at 12..27 hold floats instead.
float SpinRate(const RenderNode& n, int offset)
{
    const NodeController& c = n.ctrl[(offset - 12) / 8];
    uint32_t bits = (offset - 12) % 8 == 0 ? (uint32_t)c.kind | (uint32_t)c.param << 8 | (uint32_t)c.rate << 16
                                           : (uint32_t)(uint16_t)c.low | (uint32_t)(uint16_t)c.high << 16;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void Rotate(Matrix4* L, void (*make)(Matrix4*, float), float angle)
{
    Matrix4 r;
    make(&r, angle);
    Mul(L, r);
}

// Controller rotation: 16384 low/high units a turn, 16.16 from the evaluator.
void RotateBy(Matrix4* L, const NodeController& c, void (*make)(Matrix4*, float))
{
    if (c.kind != 0)
        Rotate(L, make, (float)(model_EvalNodeValue(&c) * kTwoPi / 4194304.0));
}

void Animate(Matrix4* out, const RenderModel* m, int i, const Matrix4* base, const Matrix4& R, const float P[3])
{
    const RenderNode& n = m->nodes[i];
    float s[3] = { 1, 1, 1 };
    if (n.flags & GPM_NODE_UNIFORM_SCALE) {
        if (n.ctrl[3].kind != 0) s[0] = s[1] = s[2] = model_EvalNodeValue(&n.ctrl[3]) / 65536.0f;
    } else if (n.flags & GPM_NODE_AXIS_SCALE) {
        for (int k = 0; k < 3; k++)
            if (n.ctrl[3 + k].kind != 0) s[k] = model_EvalNodeValue(&n.ctrl[3 + k]) / 65536.0f;
    }
    const bool framed = n.frameMatrix >= 1 && m->matrices;
    Matrix4 F, Finv;
    if (framed) {
        std::memcpy(F.m, m->matrices[n.frameMatrix].m, sizeof F.m);
        Finv = *math_Matrix4Inverse(&F);
    }
    const Matrix4& parent = Scratch[n.parent];
    Matrix4 L;
    if (n.flags & (MODEL_NODE_SPIN | GPM_NODE_ROTATION)) {
        PivotScale(&L, s, P);
        if (framed) Mul(&L, F);
        if (n.flags & MODEL_NODE_SPIN) {
            const int offsets[3] = { 20, 16, 12 };
            void (*makes[3])(Matrix4*, float) = { math_Matrix4RotationZ, math_Matrix4RotationX, math_Matrix4RotationY };
            for (int k = 0; k < 3; k++) {
                float rate = SpinRate(n, offsets[k]);
                if (rate != 0.0f) Rotate(&L, makes[k], SpinAngle(rate));
            }
        } else if (n.flags & MODEL_NODE_ZXY) {
            RotateBy(&L, n.ctrl[2], math_Matrix4RotationZ);
            RotateBy(&L, n.ctrl[1], math_Matrix4RotationX);
            RotateBy(&L, n.ctrl[0], math_Matrix4RotationY);
        } else {
            RotateBy(&L, n.ctrl[0], math_Matrix4RotationY);
            RotateBy(&L, n.ctrl[1], math_Matrix4RotationX);
            RotateBy(&L, n.ctrl[2], math_Matrix4RotationZ);
        }
        if (framed) Mul(&L, Finv);
        Mul(&L, R);
        AddParent(&L, P, parent);
    } else if (n.flags & (MODEL_NODE_FACE_CAMERA | MODEL_NODE_FACE_CAMERA_UPRIGHT)) {
        const bool upright = !(n.flags & MODEL_NODE_FACE_CAMERA);
        float q[3];
        Through(m->segments[i].pivot, base[i], q);
        const float one[3] = { 1, 1, 1 };
        const float* k = upright ? one : s;
        float sp[3] = { k[0] * P[0], k[1] * P[1], k[2] * P[2] };
        L = Camera;
        // The scaled pivot turned by the camera's rotation alone.
        for (int col = 0; col < 3; col++)
            L.m[3][col] = q[col] - (sp[0] * Camera.m[0][col] + sp[1] * Camera.m[1][col] + sp[2] * Camera.m[2][col]);
        if (upright) {
            float rx = L.m[0][0], rz = L.m[0][2];
            L.m[1][0] = 0, L.m[1][1] = 1, L.m[1][2] = 0;
            L.m[2][0] = -rz, L.m[2][1] = 0, L.m[2][2] = rx;
        } else {
            for (int r = 0; r < 3; r++)
                for (int col = 0; col < 4; col++)
                    L.m[r][col] *= s[r];
        }
    } else {
        PivotScale(&L, s, P);
        Mul(&L, R);
        AddParent(&L, P, parent);
    }
    *out = L;
}

} // namespace

void model_SetFrameTime(uint32_t ms) { FrameTimeMs = ms; }

uint32_t model_FrameTime() { return FrameTimeMs; }

uint32_t model_PhaseTime() { return (uint32_t)(FrameTimeMs * 256u) / 1000u; }

float model_EvalNodeValue(const NodeController* c)
{
    if (c->kind < KIND_FIRST) return 0.0f;
    int64_t low = c->low, span = (int64_t)c->high - c->low;
    if (c->kind == KIND_CONSTANT) return (float)(low * 256);
    int64_t f = c->kind == KIND_REGISTER ? Register(c->param) : Wave(c->kind, c->param, c->rate, model_PhaseTime());
    return (float)(low * 256 + ((f * span) >> 8));
}

float model_EvalScalar(const NodeController* c, uint32_t t)
{
    if (c->kind < KIND_FIRST) return 1.0f;
    int64_t low = c->low, span = (int64_t)c->high - c->low;
    if (c->kind == KIND_CONSTANT) return (float)low / 255.0f;
    int64_t f = c->kind == KIND_REGISTER ? Register(c->param) : Wave(c->kind, c->param, c->rate, t);
    return (float)(low + ((f * span) >> 16)) / 255.0f;
}

D3DCOLORVALUE* model_EvalColour(D3DCOLORVALUE* out, const ColourController* c, uint32_t t)
{
    if (c->kind < KIND_FIRST) return out;
    const bool lerp = c->kind != KIND_CONSTANT;
    int64_t f = 0;
    if (c->kind == KIND_REGISTER || c->kind == KIND_REGISTER_COLOUR)
        f = Register(c->param);
    else if (lerp)
        f = Wave(c->kind, c->param, c->rate, t);
    out->r = Channel(c->low, c->high, 16, f, lerp);
    out->g = Channel(c->low, c->high, 8, f, lerp);
    out->b = Channel(c->low, c->high, 0, f, lerp);
    return out;
}

D3DCOLORVALUE* model_EvalColourNow(D3DCOLORVALUE* out, const ColourController* c)
{
    return model_EvalColour(out, c, model_PhaseTime());
}

uint32_t model_PackColour(float r, float g, float b)
{
    // A register past 1.0 can drive a channel above 255; without the clamp it
    // would spill into the next channel.
    auto channel = [](float v) -> uint32_t {
        float x = v * 255.0f;
        if (!(x > 0.0f)) return 0;
        return x >= 255.0f ? 255u : (uint32_t)x;
    };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

void model_SetCameraMatrix(const Matrix4* camera) { Camera = *camera; }

Matrix4* model_NodeMatrixArray() { return Scratch; }

const Matrix4* model_BuildNodeMatrices(const RenderModel* m, const Matrix4* base, const Matrix4* object)
{
    int n = m->segmentCount < 0 ? 0 : m->segmentCount;
    if (n > MODEL_NODE_MATRICES) n = MODEL_NODE_MATRICES; // refused at load; never past the scratch
    if (!m->nodes) {
        if (!object) return base;
        for (int i = 0; i < n; i++)
            Scratch[i] = Weight(base[i]) == 0.0f ? base[i] : *math_Matrix4Multiply(&base[i], object);
        return Scratch;
    }
    for (int i = 0; i < n; i++) {
        const RenderNode& node = m->nodes[i];
        Scratch[i] = base[i];
        // The loader keeps parents at or before their node and segments
        // inside the model; these guards only keep a hand-built model in range.
        if (node.parent > i || node.segment >= n) continue;
        const int s = node.segment;
        const float* P = m->segments[s].pivot;
        Matrix4 R = base[s];
        R.m[3][0] = R.m[3][1] = R.m[3][2] = 0.0f;
        if (node.flags & GPM_NODE_ANIMATED) {
            Animate(&Scratch[i], m, i, base, R, P);
        } else {
            Matrix4 L;
            math_Matrix4Translation(&L, -P[0], -P[1], -P[2]);
            Mul(&L, R);
            AddParent(&L, P, Scratch[node.parent]);
            Scratch[i] = L;
        }
        Scratch[i].m[3][3] = Weight(base[s]);
    }
    if (object)
        for (int i = 0; i < n; i++)
            if (Weight(Scratch[i]) != 0.0f) Scratch[i] = *math_Matrix4Multiply(&Scratch[i], object);
    return Scratch;
}
