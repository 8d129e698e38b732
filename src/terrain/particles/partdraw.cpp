#include "terrain/particles/partdraw.h"

#include <cmath>
#include <cstdint>

static const float DegToRad = 3.14159265358979f / 180.0f;

void part_QuadIndices(int32_t q, uint16_t out[6])
{
    const uint16_t v = (uint16_t)(4 * q);
    out[0] = v;
    out[1] = (uint16_t)(v + 1);
    out[2] = (uint16_t)(v + 2);
    out[3] = (uint16_t)(v + 2);
    out[4] = (uint16_t)(v + 3);
    out[5] = v;
}

// The animation frame record of a particle: the frame advances 4 x flipRate
// times a second; with GFXFLIPRAND each particle starts at a frame of its own.
static const PartTexture* FrameOf(const Particle* p, bool randomStart)
{
    const GraphicSlot* s = p->slot;
    if (!s) return nullptr;
    if (s->flipFrames <= 1) return s->frames[0];
    const int32_t n = s->flipFrames > PART_FRAMES ? PART_FRAMES : s->flipFrames;
    const float life = 256.0f / p->phaseRate;
    const int32_t start = randomStart ? (int32_t)(p->id * 7u % (uint32_t)n) : 0;
    const int32_t f = (int32_t)(life * p->phase * (float)s->flipRate / 64.0f);
    return s->frames[((f + start) % n + n) % n];
}

int32_t part_BuildQuads(ParticleEmitter* e, const PartCamera* cam, const uint16_t* indices, int32_t count,
    PartVertex* out, int32_t maxQuads)
{
    const ParticleDef* d = e->def;
    const float density = e->manager ? e->manager->density : 1.0f;
    const uint32_t every = density > 0.0f ? (uint32_t)(1.0f / density) : 1u;
    const float* right = cam->m;
    const float* up = cam->m + 4;
    const float* look = cam->m + 8;
    const bool worldAligned = e->kind == 1 && (d->flags & PF_YAWANDPITCH);
    const bool motionAligned = e->kind == 2;
    const bool randomStart = d->flags & PF_GFXFLIPRAND;
    int32_t q = 0;
    for (int32_t k = 0; k < count && q < maxQuads; k++) {
        const int32_t i = indices ? indices[k] : k;
        if (i < 0 || i >= e->count) continue;
        Particle* p = &e->particles[i];
        if (d->flags & PF_ONEFRAME) {
            p->life = 0.0f;
            if (e->child && (d->flags & PF_ONMYDEATH)) p->accumulator = 0.0f;
        }
        if (every > 1 && p->id % every) continue;
        const PartTexture* t = FrameOf(p, randomStart);
        p->drawnMark = 1;
        uint32_t colour;
        float size;
        part_ParticleLook(e, p, &colour, &size);
        const float h = size * 0.5f;
        float c[3];
        for (int j = 0; j < 3; j++)
            c[j] = p->position[j] + look[j] * e->pullTowardCamera;
        // The quad's two axes.
        float ax[3], ay[3];
        float roll = p->roll;
        if (motionAligned) {
            // Turned so that its up runs along the motion seen on screen.
            const float vx = p->velocity[0] * right[0] + p->velocity[1] * right[1] + p->velocity[2] * right[2];
            const float vy = p->velocity[0] * up[0] + p->velocity[1] * up[1] + p->velocity[2] * up[2];
            if (vx != 0.0f || vy != 0.0f) roll = -std::atan2(vx, vy) / DegToRad;
            p->roll = roll;
        }
        const float cr = std::cos(roll * DegToRad), sr = std::sin(roll * DegToRad);
        if (worldAligned) {
            const float cy = std::cos(p->yaw * DegToRad), sy = std::sin(p->yaw * DegToRad);
            const float cp = std::cos(p->pitch * DegToRad), sp = std::sin(p->pitch * DegToRad);
            // Yaw about Y, then pitch about the turned X.
            const float bx[3] = { cy, 0.0f, -sy };
            const float by[3] = { sy * sp, cp, cy * sp };
            for (int j = 0; j < 3; j++) {
                ax[j] = bx[j] * cr + by[j] * sr;
                ay[j] = by[j] * cr - bx[j] * sr;
            }
        } else {
            for (int j = 0; j < 3; j++) {
                ax[j] = right[j] * cr + up[j] * sr;
                ay[j] = up[j] * cr - right[j] * sr;
            }
        }
        float l = 0.0f, top = 0.0f, r = 1.0f, b = 1.0f, inset = 0.0f;
        if (t && t->page) {
            l = t->left;
            top = t->top;
            r = t->right;
            b = t->bottom;
            inset = t->inset;
        }
        const float corner[4][2] = { { -h, -h }, { h, -h }, { h, h }, { -h, h } };
        const float uv[4][2] = { { l + inset, top + inset }, { r - inset, top + inset }, { r - inset, b - inset },
            { l + inset, b - inset } };
        PartVertex* v = out + 4 * q;
        for (int k2 = 0; k2 < 4; k2++) {
            v[k2].x = c[0] + ax[0] * corner[k2][0] + ay[0] * corner[k2][1];
            v[k2].y = c[1] + ax[1] * corner[k2][0] + ay[1] * corner[k2][1];
            v[k2].z = c[2] + ax[2] * corner[k2][0] + ay[2] * corner[k2][1];
            v[k2].diffuse = colour;
            v[k2].specular = colour | 0xFF000000u;
            v[k2].u = uv[k2][0];
            v[k2].v = uv[k2][1];
        }
        q++;
    }
    return q;
}
