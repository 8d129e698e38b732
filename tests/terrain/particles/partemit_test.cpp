// Emitters, movement and live effects: budgets and capacities, death and
// the full pool, children, the movement rules, and effects freed when their
// emitters finish.
#include "terrain/particles/partemit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "terrain/fx.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"
#include "world/dcb.h"

namespace {

// These tests load a definition from text, create an effect from it and take its first emitter
// through First. Some then step everything with part_UpdateEffects, which emits, moves and ends
// effects. Others emit single particles with part_EmitOne, overwrite their position and velocity,
// and call part_MoveEmitter, so that one movement rule is seen alone. The counters for dropped
// particles, refused arrays and used pool bytes live in the global ParticleManager, which SetUp
// makes anew.
class PartEmitTest : public ::testing::Test
{
protected:
    // Shutting down first also lets a test call this again in mid-run, as the gravitation test
    // does for each of its cases.
    void SetUp() override
    {
        std::srand(7);
        part_Shutdown();
        part_CreateManager();
        part_RegisterEmitterClasses();
    }
    void TearDown() override { part_Shutdown(); }
    // Wraps pdef in a particle definition and adds an effect that uses it alone. The names are
    // resolved after reading and before the effect is looked up and used.
    static EffectDef* Load(const std::string& pdef, const char* effect = "fx")
    {
        const std::string text = "[particledef]\n{\n" + pdef + "graphic1 = a.tga;\n}\n[effectdef]\n{\nid = "
            + effect + ";\npdefs = " + PdefId(pdef) + ";\n}\n";
        part_ReadDefinitionBuffer(text.data(), text.size(), "t.ptl");
        part_ResolveAll();
        return part_FindEffectDef(effect);
    }
    // Takes the text between the first "id = " and the next semicolon: "id = big;" gives "big".
    // The particle's own id must come before a child_id, whose ending would match as well.
    static std::string PdefId(const std::string& pdef)
    {
        const size_t a = pdef.find("id = ") + 5;
        return pdef.substr(a, pdef.find(';', a) - a);
    }
    static ParticleEmitter* First(EffectInstance* fx) { return (ParticleEmitter*)part_ListFirst(&fx->emitters)->data; }
};

const float kOrigin[3] = { 0, 0, 0 };
const float kUp[3] = { 0, 1, 0 };

TEST_F(PartEmitTest, BudgetAndCapacity)
{
    // The budget is rate x duration x burst, 2 x 10 x 3 = 60. The 21 and 7 in the capacity fit 2 x
    // 10 + 1 for the whole emission and 2 x 3 + 1 for one lifetime.
    EffectDef* d = Load("id = p;\nemit_rate = 2;\nemit_dur = 10;\nemit_burst = 3;\nage = 3;\n");
    ASSERT_NE(d, nullptr);
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 1);
    ASSERT_NE(fx, nullptr);
    ParticleEmitter* e = First(fx);
    EXPECT_EQ(e->budget, 60);
    EXPECT_EQ(e->capacity, 21); // min(21, 7) x 3
}

TEST_F(PartEmitTest, AFullPoolDropsTheNewestSpawnAndCountsIt)
{
    EffectDef* d = Load("id = p;\nemit_rate = 100;\nemit_dur = 1;\nemit_maxoverride = 5;\nage = 10;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 1);
    ParticleEmitter* e = First(fx);
    ASSERT_EQ(e->capacity, 5);
    // The 20 steps cover 0.32 s, about 32 spawns at 100 a second for 5 places. With an age of 10
    // none dies to free a place.
    for (int i = 0; i < 20; i++)
        part_UpdateEffects(0.016f);
    EXPECT_EQ(e->count, 5);
    EXPECT_GT(ParticleManager->droppedParticles, 0);
    const int32_t dropped = ParticleManager->droppedParticles;
    // With the pool full, a spawn by hand returns 0 and adds exactly one to the drop count.
    EXPECT_EQ(part_EmitOne(e, kOrigin, kUp, 0, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(ParticleManager->droppedParticles, dropped + 1);
}

TEST_F(PartEmitTest, ParticleArraysBeyondThePoolAreRefused)
{
    EffectDef* d = Load("id = big;\nemit_maxoverride = 4096;\nemit_rate = 1;\n");
    int made = 0;
    for (int i = 0; i < 64; i++) {
        // A refused array does not fail the effect: it is still created, but its emitter has
        // capacity 0 and is not counted in made.
        EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 1);
        ASSERT_NE(fx, nullptr);
        made += First(fx)->capacity > 0;
    }
    EXPECT_LT(made, 64);
    EXPECT_GT(ParticleManager->refusedArrays, 0);
    EXPECT_LE(ParticleManager->poolUsed, (int32_t)PART_POOL_BYTES);
    // Killing the effects must give back all the pool bytes their arrays took.
    part_KillEffects();
    EXPECT_EQ(ParticleManager->poolUsed, 0);
}

TEST_F(PartEmitTest, NormalMovementGravityAndDrag)
{
    // With a rate of 0 the only particle is the one emitted by hand. Gravity 10 changes the speed
    // by -0.098 in 0.1 s, which is 0.98 a second, or 10 percent of 9.8.
    EffectDef* d = Load("id = p;\nemit_rate = 0;\ngravity = 10;\nage = 100;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 0);
    ParticleEmitter* e = First(fx);
    ASSERT_EQ(part_EmitOne(e, kOrigin, kUp, 0, 0, nullptr, nullptr, 0), 1);
    Particle* p = &e->particles[0];
    p->velocity[0] = 1.0f;
    p->velocity[1] = 0.0f;
    part_MoveEmitter(e, 0.1f);
    EXPECT_NEAR(p->position[0], 0.1f, 1e-6);
    EXPECT_NEAR(p->velocity[1], -0.098f, 1e-6);
    // Drag takes a share of the speed in proportion to the step: 1 x (1 - 1.0 x 0.1) = 0.9. The
    // tolerance is tight enough to tell this from an exponential decay, about 0.905. The next step
    // of a full second takes all that is left.
    e->dragFactor = 1.0f; // drag 100
    part_MoveEmitter(e, 0.1f);
    EXPECT_NEAR(p->velocity[0], 0.9f, 1e-5);
    part_MoveEmitter(e, 1.0f);
    EXPECT_NEAR(p->velocity[0], 0.0f, 1e-6);
}

TEST_F(PartEmitTest, GravitatePullsOrPushesAndTheMaskRemovesAnAxis)
{
    struct Case
    {
        const char* def;
        float sign; // of the pull along x
        bool vertical;
    } cases[] = { { "id = g;\nmove = GRAVITATE;\ngravity = 10;\nage = 100;\n", -1, true },
        { "id = g;\nmove = GRAVITATE;\ngravity = -10;\nage = 100;\n", 1, true },
        { "id = g;\nmove = GRAVITATE;\ngravity = 10;\ngravity_mask = 1, 0, 1;\nage = 100;\n", -1, false } };
    for (const Case& c : cases) {
        // A fresh manager for each case, since all three definitions use the same particle and
        // effect names.
        SetUp();
        EffectInstance* fx = part_CreateEffect(Load(c.def), kOrigin, kUp, 0);
        ParticleEmitter* e = First(fx);
        part_EmitOne(e, kOrigin, kUp, 0, 0, nullptr, nullptr, 0);
        Particle* p = &e->particles[0];
        // The particle sits at (1, 1, 0) from an emitter at the origin, so a pull gives negative x
        // velocity and a push positive. Its y offset shows whether the mask has removed the
        // vertical part.
        p->position[0] = p->position[1] = 1.0f;
        p->position[2] = 0.0f;
        p->velocity[0] = p->velocity[1] = p->velocity[2] = 0.0f;
        part_MoveEmitter(e, 0.1f);
        EXPECT_EQ(p->velocity[0] > 0 ? 1.0f : -1.0f, c.sign) << c.def;
        EXPECT_EQ(std::fabs(p->velocity[1]) > 1e-6f, c.vertical) << c.def;
    }
}

TEST_F(PartEmitTest, OrbitTurnsAboutTheAxis)
{
    EffectDef* d = Load("id = o;\nmove = NORMAL ORBIT;\nflags = SIGNEDROTATIONS;\norbitalspeed = 90;\n"
                        "gravity = 0;\nage = 100;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 0);
    ParticleEmitter* e = First(fx);
    // NORMAL and ORBIT together select this kind; ORBIT alone gives the unmoving emitter tested
    // further down.
    ASSERT_EQ(e->kind, 1);
    part_EmitOne(e, kOrigin, kUp, 0, 0, nullptr, nullptr, 0);
    Particle* p = &e->particles[0];
    p->position[0] = 1.0f;
    p->position[1] = p->position[2] = 0.0f;
    p->velocity[0] = 1.0f;
    p->velocity[1] = p->velocity[2] = 0.0f;
    // One second at 90 degrees a second is a quarter turn, and the velocity is turned along with
    // the position.
    part_MoveEmitter(e, 1.0f);
    // (1, 0, 0) moves by its velocity to (2, 0, 0), then turns to (0, 0, -2).
    EXPECT_NEAR(p->position[0], 0.0f, 1e-5);
    EXPECT_NEAR(p->position[2], -2.0f, 1e-5);
    EXPECT_NEAR(p->velocity[2], -1.0f, 1e-5);
}

TEST_F(PartEmitTest, ARotorColumnCarriesFocalWindParticles)
{
    // A rotor volume upright over the world origin, its hub 40 up; surface
    // effects on. A particle born 5 out (3, 4) and 10 below the hub takes the
    // volume at birth and is pushed as the column pushes (16.16 a tick, see
    // the downwash tests): (153, 204, -1368), back in render axes.
    Dcb heli {};
    // The downwash volumes and the setting are global and outlast the particle manager, so the
    // test clears the volumes before and after itself.
    fx_ResetDownwash();
    GameSettings.rotorwash = 1;
    const int32_t h = fx_CreateDownwash(&heli, 0xC0000, 0xF0000, 0x10000);
    FixedMatrix m {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = MATH_ONE;
    m.m[2][3] = 40 << 16;
    fx_UpdateDownwash(h, &heli, &m, 0x1E0000, 0x10000);
    EffectDef* d = Load("id = w;\nflags = FOCALWIND;\ngravity = 0;\nage = 100;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 0);
    ParticleEmitter* e = First(fx);
    ASSERT_NE(e->kind, 0);
    const float at[3] = { -4.0f, 30.0f, 3.0f }; // render axes: x = -world y, y up, z = world x
    ASSERT_EQ(part_EmitOne(e, at, kUp, 0, 0, nullptr, nullptr, 0), 1);
    Particle* p = &e->particles[0];
    EXPECT_EQ(p->downwash, 0x8000u);
    // Position and velocity are set again after the birth, so the result depends on the column's
    // push alone.
    p->position[0] = at[0];
    p->position[1] = at[1];
    p->position[2] = at[2];
    p->velocity[0] = p->velocity[1] = p->velocity[2] = 0.0f;
    // A step of zero time shows that the push is added once a call and not scaled by the time. It
    // also keeps gravity, drag and travel out of the result.
    part_MoveEmitter(e, 0.0f);
    // World (153, 204, -1368) becomes (-204, -1368, 153) in render axes, and dividing by 65536
    // turns 16.16 into float.
    EXPECT_NEAR(p->velocity[0], -204.0f / 65536, 1e-6);
    EXPECT_NEAR(p->velocity[1], -1368.0f / 65536, 1e-6);
    EXPECT_NEAR(p->velocity[2], 153.0f / 65536, 1e-6);
    // Without the setting the column leaves the particle alone.
    GameSettings.rotorwash = 0;
    p->velocity[0] = p->velocity[1] = p->velocity[2] = 0.0f;
    part_MoveEmitter(e, 0.0f);
    EXPECT_EQ(p->velocity[1], 0.0f);
    // The volume was made for a Dcb that is local to this test, so it must not outlive it.
    fx_ResetDownwash();
}

TEST_F(PartEmitTest, NoMoveKindLeavesParticlesUnagedAndAlive)
{
    EffectDef* d = Load("id = s;\nmove = ORBIT;\nemit_rate = 50;\nemit_dur = 0.1;\nage = 0.05;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 1);
    // The 60 steps make 0.96 s, well past the 0.1 s of emission and the age of 0.05, yet the
    // particles and their effect remain.
    for (int i = 0; i < 60; i++)
        part_UpdateEffects(0.016f);
    ASSERT_EQ(part_ListCount(&ParticleManager->liveEffects), 1);
    EXPECT_GT(First(fx)->count, 0);
}

TEST_F(PartEmitTest, SpreadSkipFixesTheAngle)
{
    // With the skip equal to the spread, the random angle has only one value left, 10 degrees,
    // while the direction round the axis is still free. The speed of 1 makes the x velocity the
    // cosine of that angle.
    EffectDef* d = Load("id = c;\nspread = 10;\nspread_skip = 10;\nspeed = 1;\nemit_maxoverride = 50;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 0);
    ParticleEmitter* e = First(fx);
    const float axis[3] = { 1, 0, 0 };
    for (int i = 0; i < 50; i++)
        part_EmitOne(e, kOrigin, axis, 0, 0, nullptr, nullptr, 0);
    for (int i = 0; i < e->count; i++)
        EXPECT_NEAR(std::acos(e->particles[i].velocity[0]) * 180.0 / 3.14159265, 10.0, 0.01);
}

TEST_F(PartEmitTest, EffectsEndWhenTheirParticlesDieAndCallbacksRunOnce)
{
    EffectDef* d = Load("id = p;\nemit_rate = 20;\nemit_dur = 0.2;\nage = 0.3;\n");
    EffectInstance* fx = part_CreateEffect(d, kOrigin, kUp, 1);
    int calls = 0;
    // The callback captures nothing and reaches the counter through destroyArg, which must stay
    // valid until the effect ends.
    fx->destroyCallback = [](EffectInstance*, void* arg) { ++*(int*)arg; };
    fx->destroyArg = &calls;
    int steps = 0;
    // The limit of 1000 steps turns an effect that never ends into a failed check rather than a
    // hang. The expected 0.5 s takes about 32 steps. The loop watches the live list and does not
    // touch fx, which is freed on ending.
    while (part_ListCount(&ParticleManager->liveEffects) && steps < 1000) {
        part_UpdateEffects(0.016f);
        steps++;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_LT(steps, 60); // 0.2 s of emission and 0.3 s of life
    EXPECT_EQ(ParticleManager->poolUsed, 0);
}

TEST_F(PartEmitTest, ChildStreamsAndOnMyDeath)
{
    const std::string text = "[particledef]\n{\nid = parent;\nchild_id = kid;\nflags = ONMYDEATH;\nemit_rate = 10;\n"
                             "emit_dur = 0.1;\nage = 0.2;\ngraphic1 = a.tga;\n}\n"
                             "[particledef]\n{\nid = kid;\nemit_burst = 4;\nage = 1;\ngraphic1 = a.tga;\n}\n"
                             "[particledef]\n{\nid = loop;\nchild_id = loop2;\ngraphic1 = a.tga;\n}\n"
                             "[particledef]\n{\nid = loop2;\nchild_id = loop;\ngraphic1 = a.tga;\n}\n"
                             "[effectdef]\n{\nid = fx;\npdefs = parent;\n}\n[effectdef]\n{\nid = loopfx;\npdefs = loop;\n}\n";
    part_ReadDefinitionBuffer(text.data(), text.size(), "t.ptl");
    part_ResolveAll();
    EffectInstance* fx = part_CreateEffect(part_FindEffectDef("fx"), kOrigin, kUp, 1);
    // The child's emitter is created together with the parent's and stands in the same list,
    // before any parent particle has died.
    ASSERT_EQ(part_ListCount(&fx->emitters), 2);
    ParticleEmitter* parent = First(fx);
    ParticleEmitter* kid = parent->child;
    ASSERT_NE(kid, nullptr);
    int sawParent = 0, kidBeforeDeath = 0;
    // Eight steps are 0.128 s, less than the parent particle's age of 0.2. The twelve after them
    // bring the total to 0.32 s, and the kid's particles live 1 s, so the burst is still there to
    // count.
    for (int i = 0; i < 8; i++) {
        part_UpdateEffects(0.016f);
        sawParent |= parent->count > 0;
        if (parent->count > 0 && i < 8) kidBeforeDeath += kid->count;
    }
    EXPECT_TRUE(sawParent);
    EXPECT_EQ(kidBeforeDeath, 0); // nothing until the parent particle dies
    for (int i = 0; i < 12; i++)
        part_UpdateEffects(0.016f);
    EXPECT_GE(kid->count, 4); // then its whole burst
    // A loop of children is cut at a fixed depth instead of recursing.
    EffectInstance* loop = part_CreateEffect(part_FindEffectDef("loopfx"), kOrigin, kUp, 1);
    ASSERT_NE(loop, nullptr);
    // The first emitter and one for each allowed level of children.
    EXPECT_EQ(part_ListCount(&loop->emitters), (int32_t)PART_CHILD_DEPTH + 1);
}

TEST_F(PartEmitTest, AimAndMove)
{
    EffectDef* d = Load("id = v;\nflags = EMITVECTOR;\nspeed = 1;\nspread = 0;\n");
    const float down[3] = { 0, -1, 0 };
    EffectInstance* fx = part_CreateEffect(d, kOrigin, down, 0);
    ParticleEmitter* e = First(fx);
    EXPECT_EQ(e->direction[1], -1.0f);
    EXPECT_EQ(e->frame[0], 1.0f); // straight down keeps the identity
    const float side[3] = { 1, 0, 0 };
    // Aiming changes both the emitter's direction and its frame, whose elements 3 to 5 are the Y
    // row: here (1, 0, 0).
    part_AimEffect(fx, side);
    EXPECT_EQ(e->direction[0], 1.0f);
    EXPECT_NEAR(e->frame[4], 0.0f, 1e-6); // Y row now along x
    EXPECT_NEAR(e->frame[3], 1.0f, 1e-6);
    part_EmitOne(e, e->position, e->direction, 0, 0, nullptr, nullptr, 0);
    EXPECT_NEAR(e->particles[0].velocity[0], 1.0f, 1e-5);
    const float there[3] = { 5, 0, 0 };
    // Moving the effect shifts the emitter, while particles already emitted keep the position they
    // had.
    part_MoveEffect(fx, there);
    EXPECT_EQ(e->position[0], 5.0f);
    EXPECT_NEAR(e->particles[0].position[0], 0.0f, 1e-6); // particles stay
}

} // namespace
