// 4,096 live particles updated and turned into quads (the particle system's
// CPU share of a frame: movement, ageing, curves, tint and the four
// vertices), against a plain loop that moves the same particles and writes
// camera-facing quads of one colour. Reported: both medians and the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "paired.h"
#include "terrain/particles/partdraw.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"

namespace {

const int kEffects = 8;
const int kPerEffect = 512; // 8 x 512 = 4,096

// A smoke stream as the stock effects have them: curves for size and
// opacity, spin, drag, a tint; NEVERAGE keeps the count steady.
const char kDefs[] = "[tabledef]\n{\nid = fade;\ntl1 = 255, 250, 240, 230, 220, 210, 200, 190;\n}\n"
                     "[tabledef]\n{\nid = grow;\ntl1 = 64, 80, 96, 112, 128, 144, 160, 176;\n}\n"
                     "[particledef]\n{\nid = smoke;\nflags = NEVERAGE;\nemit_maxoverride = 512;\nage = 100;\n"
                     "speed = 1;\nspread = 40;\ngravity = -4;\ndrag = 30;\nroll_rot_adj = 20;\nscale = 2;\n"
                     "scale_func = grow;\nalpha_func = fade;\ncolor1 = 200, 200, 190;\ngraphic1 = fxsmoke.tga;\n}\n"
                     "[effectdef]\n{\nid = Effect_Smoke;\npdefs = smoke;\n}\n";

void BM_ParticlesUpdateAndQuads(benchmark::State& state)
{
    std::srand(1);
    part_Shutdown();
    part_CreateManager();
    part_RegisterEmitterClasses();
    part_ReadDefinitionBuffer(kDefs, sizeof kDefs - 1, "bench.ptl");
    part_ResolveAll();
    EffectDef* def = part_FindEffectDef("Effect_Smoke");
    std::vector<ParticleEmitter*> emitters;
    for (int i = 0; i < kEffects; i++) {
        const float at[3] = { (float)i * 3.0f, 0, 10 }, up[3] = { 0, 1, 0 };
        EffectInstance* fx = part_CreateEffect(def, at, up, 0);
        if (!fx || !part_ListFirst(&fx->emitters)) {
            state.SkipWithError("the effect did not start");
            return;
        }
        ParticleEmitter* e = (ParticleEmitter*)part_ListFirst(&fx->emitters)->data;
        for (int k = 0; k < kPerEffect; k++)
            part_EmitOne(e, at, up, 0, 0, nullptr, nullptr, 0);
        emitters.push_back(e);
    }
    if (part_LiveParticleCount() != kEffects * kPerEffect) state.SkipWithError("not 4,096 particles");
    PartCamera cam = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, -10, 1 } };
    std::vector<PartVertex> vb(4 * PART_QUAD_CAPACITY);

    // The same particles, copied, for the plain loop.
    std::vector<Particle> plain;
    for (ParticleEmitter* e : emitters)
        plain.insert(plain.end(), e->particles, e->particles + e->count);
    std::vector<PartVertex> vb2(4 * plain.size());

    const float dt = 0.016f;
    auto subject = [&] {
        part_UpdateEffects(dt);
        int32_t q = 0;
        for (ParticleEmitter* e : emitters)
            q += part_BuildQuads(e, &cam, nullptr, e->count, vb.data() + 4 * q, PART_QUAD_CAPACITY - q);
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(vb.data());
    };
    auto base = [&] {
        for (size_t i = 0; i < plain.size(); i++) {
            Particle& p = plain[i];
            for (int j = 0; j < 3; j++)
                p.position[j] += p.velocity[j] * dt;
            const float h = p.scale * 0.5f;
            PartVertex* v = vb2.data() + 4 * i;
            const float cx[4] = { -h, h, h, -h }, cy[4] = { -h, -h, h, h };
            for (int k = 0; k < 4; k++)
                v[k] = PartVertex { p.position[0] + cx[k], p.position[1] + cy[k], p.position[2], p.colour, p.colour,
                    (float)(k == 1 || k == 2), (float)(k >= 2) };
        }
        benchmark::DoNotOptimize(vb2.data());
    };
    const PairedTimes t = bench_Paired(state, base, subject, true);
    bench_Report(state, t, "plain", "particles", "ratio");
    state.counters["particles"] = part_LiveParticleCount();
    part_Shutdown();
}
BENCHMARK(BM_ParticlesUpdateAndQuads)->Iterations(400)->Unit(benchmark::kMicrosecond);

} // namespace
