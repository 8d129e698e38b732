/*
 * Turns a camera and viewport into the planes, projection distance and matrices of one view, then
 * culls and projects spheres with them. The frustum must be built before a sphere is tested. Each
 * test also writes its class into the frustum, replacing that of the test before. Fixed view space
 * has x as depth, y to the left and z up, while the float planes stand in world space with render
 * axes.
 */
#include "world/frustum.h"

#include <cmath>

#include "terrain/env.h"

static const double ONE22 = 4194304.0;

ViewFrustum WorldView;

// Toward zero into int32; values beyond the range (a field of view of 0 makes
// the distance infinite) saturate and NaN gives 0.
static int32_t Trunc(long double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0L) return INT32_MAX;
    if (v <= -2147483648.0L) return INT32_MIN;
    return (int32_t)v;
}

void world_BuildViewFrustum(ViewFrustum* f, const ViewParams* p)
{
    const int32_t vw = p->right - p->left + 1;
    const int32_t vh = p->bottom - p->top + 1;
    // Half the field of view, taken from 16.16 degrees to radians.
    const long double a = (long double)(p->fov >> 1) * 2.663160705566406e-07L;
    // The distance at which the half width spans the half angle: 640 pixels at 90 degrees give
    // 320.
    const int32_t d = Trunc((long double)vw * 0.5L / tanl(a) + 0.5L);
    const int32_t ca = (int32_t)(cosl(a) * ONE22);
    const int32_t sa = (int32_t)(sinl(a) * ONE22);
    const int32_t hh = (p->bottom - p->top + 2) >> 1;
    // The vertical half angle follows from the height and the same distance, so both directions
    // share one scale.
    const double b = atan((double)hh / (double)d);
    const int32_t cb = (int32_t)(cos(b) * ONE22);
    const int32_t sb = (int32_t)(sin(b) * ONE22);

    f->planes[FRUSTUM_NEAR] = { 4194304, 0, 0, 0x800 };
    // The four side planes pass through the camera, so their offset is 0 and the normal alone
    // defines them.
    f->planes[FRUSTUM_LEFT] = { sa, -ca, 0, 0 };
    f->planes[FRUSTUM_RIGHT] = { sa, ca, 0, 0 };
    f->planes[FRUSTUM_TOP] = { sb, 0, -cb, 0 };
    f->planes[FRUSTUM_BOTTOM] = { sb, 0, cb, 0 };

    f->distance = d;
    f->viewWidth = vw;
    f->viewHeight = vh;
    f->centreX = p->left + (vw >> 1);
    f->centreY = p->top + (vh >> 1);
    f->centreX16 = (int32_t)((uint32_t)f->centreX << 16);
    f->centreY16 = (int32_t)((uint32_t)f->centreY << 16);
    f->tag = p->tag;
    f->camera = p->camera;
    f->screenWidth = p->screenWidth;
    f->screenHeight = p->screenHeight;
    f->left = p->left;
    f->top = p->top;
    f->right = p->right;
    f->bottom = p->bottom;
    f->fov = p->fov;

    math_SinCos(p->camera.yaw, &f->sinYaw, &f->cosYaw);
    math_SinCos(p->camera.pitch, &f->sinPitch, &f->cosPitch);
    math_SinCos(p->camera.roll, &f->sinRoll, &f->cosRoll);

    // World to view: take away the position, then undo yaw, pitch and roll.
    FixedMatrix m, step, tmp;
    math_FixedIdentity(&m);
    // Each later step multiplies from the left, so the translation acts on a point first and roll
    // last.
    math_FixedTranslation(&step, -p->camera.x, -p->camera.y, -p->camera.z);
    math_FixedMatrixMultiply(&step, &m, &tmp);
    m = tmp;
    math_FixedRotationCosSin(&step, 2, f->cosYaw, -f->sinYaw);
    math_FixedMatrixMultiply(&step, &m, &tmp);
    m = tmp;
    math_FixedRotationCosSin(&step, 1, f->cosPitch, -f->sinPitch);
    math_FixedMatrixMultiply(&step, &m, &tmp);
    m = tmp;
    math_FixedRotationCosSin(&step, 0, f->cosRoll, -f->sinRoll);
    math_FixedMatrixMultiply(&step, &m, &tmp);
    f->view = tmp;

    const float k = 1.52587890625e-05f;
    Matrix4 r, s;
    math_Matrix4Identity(&r);
    // Render axes are (-y, z, x) of the world, so the negated camera position becomes (y, -z, -x).
    math_Matrix4Translation(&s, (float)p->camera.y * k, -(float)p->camera.z * k, -(float)p->camera.x * k);
    r = *math_Matrix4Multiply(&r, &s);
    math_Matrix4RotationCosSin(&s, 2, f->cosYaw, f->sinYaw);
    r = *math_Matrix4Multiply(&r, &s);
    math_Matrix4RotationCosSin(&s, 1, f->cosPitch, f->sinPitch);
    r = *math_Matrix4Multiply(&r, &s);
    math_Matrix4RotationCosSin(&s, 0, f->cosRoll, f->sinRoll);
    r = *math_Matrix4Multiply(&r, &s);
    f->renderView = r;

    // The inverse view holds the camera's own axes and position in the world, from which the plane
    // normals are mixed.
    Matrix4 inv = *math_Matrix4Inverse(&r);
    Vec3 r0, r1, r2, pos;
    math_Matrix4GetRowX(&inv, &r0);
    math_Matrix4GetRowY(&inv, &r1);
    math_Matrix4GetRowZ(&inv, &r2);
    math_Matrix4GetTranslation(&inv, &pos);
    const float u = 2.384185791015625e-07f;
    const float fa = (float)ca * u, fb = (float)cb * u, fsa = (float)sa * u, fsb = (float)sb * u;
    auto plane = [&](float ka, const Vec3& ra, float kb, const Vec3& rb) {
        RenderPlane q;
        q.a = ka * ra.x + kb * rb.x;
        q.b = ka * ra.y + kb * rb.y;
        q.c = ka * ra.z + kb * rb.z;
        // Chosen so that the plane passes through the camera position.
        q.d = -(q.a * pos.x + q.b * pos.y + q.c * pos.z);
        return q;
    };
    const Vec3 zero = { 0, 0, 0 };
    f->renderPlanes[0] = plane(fa, r0, fsa, r2);
    f->renderPlanes[1] = plane(-fa, r0, fsa, r2);
    f->renderPlanes[2] = plane(-fb, r1, fsb, r2);
    f->renderPlanes[3] = plane(fb, r1, fsb, r2);
    f->renderPlanes[4] = plane(1.0f, r2, 0.0f, zero);
    WorldView = *f;
}

static int32_t Mul22(int32_t n, int32_t v)
{
    return (int32_t)(((int64_t)n * v) >> 22);
}

int32_t world_FrustumTestSphere(ViewFrustum* f, FixedVec* c, int32_t r)
{
    f->lastClass = FRUSTUM_CULLED;
    const int32_t x = c->x;
    const int64_t v = (int64_t)x - 2048;
    if (v < -(int64_t)r) return FRUSTUM_CULLED;
    if (v - r > ViewDistance) return FRUSTUM_CULLED;
    // A sphere within 1.125 radii inside a plane gets that plane's bit, a margin of an eighth over
    // real contact.
    const int64_t t = ((int64_t)r * 0x12000) >> 16;
    int32_t flags = v <= t ? 2 : 0;
    static const int32_t bits[4] = { 4, 8, 0x10, 0x20 };
    for (int i = 0; i < 4; i++) {
        const FrustumPlane& pl = f->planes[FRUSTUM_LEFT + i];
        const int64_t value = i < 2 ? (int64_t)Mul22(pl.nx, x) + Mul22(pl.ny, c->y)
                                    : (int64_t)Mul22(pl.nx, x) + Mul22(pl.nz, c->z);
        if (value < -(int64_t)r) return FRUSTUM_CULLED;
        if (value <= t) flags |= bits[i];
    }
    // A sphere that reaches the camera has no usable projection, so it gets a fixed huge radius
    // and its centre stays in view space.
    if (x < r || x <= 0) {
        f->lastClass = FRUSTUM_AROUND_CAMERA;
        f->projectedRadius = 0x10000000;
        return FRUSTUM_AROUND_CAMERA;
    }
    // This is 1 / x in 16.16, and s is pixels per unit. At depth 10 and distance 320, s is about
    // 32, so a radius of one unit projects to about 32 pixels.
    const int64_t inv = ((int64_t)1 << 32) / x;
    const int64_t s = (inv * ((int64_t)f->distance << 16)) >> 16;
    f->lastClass = flags;
    f->projectedRadius = (int32_t)((s * r) >> 16);
    // Subtracted because view y grows to the left and z upward, while screen coordinates grow
    // right and down.
    c->x = (int32_t)(f->centreX16 - ((c->y * s) >> 16));
    c->y = (int32_t)(f->centreY16 - ((c->z * s) >> 16));
    c->z = x;
    return flags;
}

int world_FrustumSeesFloatSphere(ViewFrustum* f, const Vec3* centre, float radius)
{
    FixedVec world, view;
    math_FloatVecToFixed(&world, centre);
    math_TransformPoint(&f->view, &world, &view);
    // The test may overwrite its centre with the projection, but that is the local copy here.
    return world_FrustumTestSphere(f, &view, math_TruncSat((double)radius * 65536.0)) != FRUSTUM_CULLED;
}
