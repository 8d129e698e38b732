// Particle quads: camera-facing corners, drawing density, one-frame
// particles, animation frames and the curves and tint in the colour.
#include "terrain/particles/partdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"

namespace {

// Each test writes a small particle definition as text, and Make loads it and emits an exact
// number of particles. The test then calls part_BuildQuads and checks the vertices or the number
// of quads returned. The fixture supplies the camera and the vertex buffer, fresh for each test,
// while the manager is global and is rebuilt in SetUp. The last test stands apart: it hands boxes
// straight to part_OrderEntries and needs no manager.
class PartDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed seed makes std::rand repeat from run to run; the shutdown comes first to clear
        // a manager left by earlier code.
        std::srand(3);
        part_Shutdown();
        part_CreateManager();
        part_RegisterEmitterClasses();
    }
    void TearDown() override { part_Shutdown(); }
    // The lines in pdef go inside the particle definition's braces, so each must end with a
    // semicolon and newline. Speed and gravity are 0, which leaves the particles at the origin.
    // Emission is by hand and its result is not checked: emit_maxoverride has to allow for the
    // number asked.
    ParticleEmitter* Make(const std::string& pdef, int particles)
    {
        const std::string text = "[tabledef]\n{\nid = half;\ntl1 = 128, 128, 128, 128, 128, 128, 128, 128;\n}\n"
                                 "[particledef]\n{\nid = p;\nage = 10;\nspeed = 0;\ngravity = 0;\n"
            + pdef + "}\n[effectdef]\n{\nid = fx;\npdefs = p;\n}\n";
        part_ReadDefinitionBuffer(text.data(), text.size(), "t.ptl");
        part_ResolveAll();
        const float at[3] = { 0, 0, 0 }, up[3] = { 0, 1, 0 };
        EffectInstance* fx = part_CreateEffect(part_FindEffectDef("fx"), at, up, 0);
        ParticleEmitter* e = (ParticleEmitter*)part_ListFirst(&fx->emitters)->data;
        for (int i = 0; i < particles; i++)
            part_EmitOne(e, at, up, 0, 0, nullptr, nullptr, 0);
        return e;
    }
    // No rotation, only a shift of -10 in z, so a quad facing the camera lies flat in x and y.
    PartCamera cam_ = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1 } };
    // Four vertices a quad, for the 64 quads the tests give as the room.
    std::vector<PartVertex> vb_ = std::vector<PartVertex>(4 * 64);
};

TEST_F(PartDrawTest, CameraFacingCornersColourAndTexture)
{
    // Four equal colours keep the colour curve flat, so the expected value does not depend on the
    // particle's age.
    ParticleEmitter* e
        = Make("emit_maxoverride = 1;\nscale = 2;\nalpha_func = half;\ncolor1 = 200, 100, 50;\ncolor2 = 200, 100, 50;\n"
               "color3 = 200, 100, 50;\ncolor4 = 200, 100, 50;\ngraphic1 = a.tga, additive;\n",
            1);
    e->tint = 0xFF808080u; // half of every channel
    ASSERT_EQ(part_BuildQuads(e, &cam_, nullptr, e->count, vb_.data(), 64), 1);
    EXPECT_FLOAT_EQ(vb_[0].x, -1.0f);
    EXPECT_FLOAT_EQ(vb_[0].y, -1.0f);
    EXPECT_FLOAT_EQ(vb_[2].x, 1.0f);
    EXPECT_FLOAT_EQ(vb_[2].y, 1.0f);
    EXPECT_FLOAT_EQ(vb_[0].z, 0.0f);
    // alpha 255 x 128 / 256 = 127; red 200 x 128 / 256 = 100.
    EXPECT_EQ(vb_[0].diffuse, (127u << 24) | (100u << 16) | (50u << 8) | 25u);
    EXPECT_FLOAT_EQ(vb_[1].u, 1.0f); // no page: the whole texture
    uint16_t idx[6];
    // Quad 3 starts at vertex 3 x 4 = 12, and its second triangle closes on that same vertex.
    part_QuadIndices(3, idx);
    EXPECT_EQ(idx[0], 12);
    EXPECT_EQ(idx[2], 14);
    EXPECT_EQ(idx[4], 15);
    EXPECT_EQ(idx[5], 12);
}

TEST_F(PartDrawTest, DensityDrawsEveryFourthId)
{
    ParticleEmitter* e = Make("emit_maxoverride = 16;\ngraphic1 = a.tga;\n", 16);
    // Density is read when the quads are built, so the same 16 living particles give 4 quads and
    // then 16.
    e->manager->density = 0.25f;
    EXPECT_EQ(part_BuildQuads(e, &cam_, nullptr, e->count, vb_.data(), 64), 4);
    e->manager->density = 1.0f;
    EXPECT_EQ(part_BuildQuads(e, &cam_, nullptr, e->count, vb_.data(), 64), 16);
    EXPECT_EQ(part_BuildQuads(e, &cam_, nullptr, e->count, vb_.data(), 5), 5); // never past the room given
}

TEST_F(PartDrawTest, OneFrameParticlesAreDrawnOnce)
{
    ParticleEmitter* e = Make("emit_maxoverride = 3;\nflags = ONEFRAME;\ngraphic1 = a.tga;\n", 3);
    EXPECT_EQ(part_BuildQuads(e, &cam_, nullptr, e->count, vb_.data(), 64), 3);
    // Make sets an age of 10, so a single step of 0.016 s empties the emitter only because of the
    // flag.
    part_UpdateEffects(0.016f);
    EXPECT_EQ(e->count, 0);
}

TEST_F(PartDrawTest, AnimationFramesAdvanceFourTimesFlipRateASecond)
{
    ParticleEmitter* e
        = Make("emit_maxoverride = 1;\nflags = NEVERAGE;\ngraphic1 = fire.tga;\ng1_flip_frames = 8;\ng1_flip_rate = 8;\n", 1);
    Particle* p = &e->particles[0];
    const GraphicSlot* s = p->slot;
    // Each frame's record placed on a page at its own column, so that the
    // quad's texture coordinate tells which frame it shows.
    for (int k = 0; k < 8; k++) {
        PartTexture* t = s->frames[k];
        ASSERT_NE(t, nullptr);
        // A record that is its own page makes the quad use the edges set below: frame 3 starts at
        // u = 3/8 = 0.375.
        t->page = t;
        t->left = (float)k / 8.0f;
        t->right = t->left + 0.125f;
        t->top = 0.0f;
        t->bottom = 1.0f;
        t->inset = 0.0f;
    }
    // Each frame shows for 1/32 s.
    struct Case
    {
        // At 32 frames a second the eight repeat every 0.25 s: 0.1 s gives 3.2, frame 3, and 0.28
        // s gives 8.96, which wraps to frame 0.
        float t;
        int frame;
    } cases[] = { { 0.0f, 0 }, { 0.03f, 0 }, { 0.032f, 1 }, { 0.1f, 3 }, { 0.25f, 0 }, { 0.28f, 0 } };
    for (const Case& c : cases) {
        // The small addition keeps times on a frame boundary, such as 0.25 s, from rounding down
        // into the frame before.
        p->phase = c.t * p->phaseRate + 1e-3f;
        ASSERT_EQ(part_BuildQuads(e, &cam_, nullptr, e->count, vb_.data(), 64), 1);
        EXPECT_FLOAT_EQ(vb_[0].u, (float)c.frame / 8.0f) << c.t;
    }
    // The self-references are undone before TearDown shuts the manager down.
    for (int k = 0; k < 8; k++)
        s->frames[k]->page = nullptr;
    EXPECT_STREQ(s->frames[1]->name, "fire_02.tga");
}

// The drawing order of emitters by their extents (screen x, screen y, depth
// with the far side low): apart on an axis they are drawn one after the
// other, far first; overlapping on all three they are one merged list.
TEST(PartOrder, OverlappingEmittersMergeAndSeparateOnesDrawApartFarFirst)
{
    auto box = [](float x0, float x1, float y0, float y1, float z0, float z1) {
        return PartSortEntry { { x0, y0, z0 }, { x1, y1, z1 } };
    };
    using Lists = std::vector<std::vector<int32_t>>;
    const struct
    {
        const char* what;
        std::vector<PartSortEntry> entries;
        // Indices into entries: the outer order is the drawing order, and an inner list holds the
        // emitters merged together.
        Lists want;
    } rows[] = {
        { "apart in depth: the far one (lower) first", { box(0, 1, 0, 1, -5, -4), box(0, 1, 0, 1, -20, -19) },
            { { 1 }, { 0 } } },
        { "the same depth, apart on the screen", { box(0.5, 1, 0, 1, -5, -4), box(-1, 0, 0, 1, -5, -4) },
            { { 1 }, { 0 } } },
        { "apart only in y", { box(0, 1, 0.5, 1, -5, -4), box(0, 1, -1, 0, -5, -4) }, { { 1 }, { 0 } } },
        { "overlapping on every axis: merged", { box(0, 1, 0, 1, -5, -3), box(0.5, 2, 0.5, 2, -4, -2) },
            { { 0, 1 } } },
        { "two smokes merged, a third far behind alone first",
            { box(0, 1, 0, 1, -5, -3), box(0.5, 2, 0.5, 2, -4, -2), box(0, 1, 0, 1, -50, -40) },
            { { 2 }, { 0, 1 } } },
        { "a chain in depth that the screen splits: each alone",
            { box(0, 1, 0, 1, -5, -3), box(2, 3, 0, 1, -4, -2), box(4, 5, 0, 1, -3, -1) }, { { 0 }, { 1 }, { 2 } } },
        { "none", {}, {} },
        { "one", { box(0, 1, 0, 1, -5, -4) }, { { 0 } } },
    };
    for (const auto& row : rows) {
        Lists got = part_OrderEntries(row.entries);
        // Only membership of a merged list is tested, so its indices are sorted; the order of the
        // lists themselves is left as returned.
        for (auto& l : got)
            std::sort(l.begin(), l.end());
        EXPECT_EQ(got, row.want) << row.what;
    }
}

} // namespace
