// The effect interface's stopping by owner and name: the effects an object
// owns under one definition stop emitting; its others, and another object's
// of the same name, go on.
#include "terrain/particles/particle.h"

#include <gtest/gtest.h>

#include <string>

#include "terrain/particles/partemit.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"
#include "world/dcb.h"

namespace {

// One test spawns four effects for two owners and stops them by owner and name. It then reads each
// effect's remaining budget through Emitting to see which were stopped. No update runs in between,
// so a budget that falls to zero is the work of the stop call alone.
class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part_Shutdown();
        part_CreateManager();
        part_RegisterEmitterClasses();
        // Both effects share one particle definition, so only the effect's name can tell them
        // apart.
        const std::string text = "[particledef]\n{\nid = pd_a;\nemit_dur = 5;\nemit_rate = 10;\nage = 1;\n"
                                 "graphic1 = a.tga;\n}\n"
                                 "[effectdef]\n{\nid = Effect_Dust;\npdefs = pd_a;\n}\n"
                                 "[effectdef]\n{\nid = Effect_Fire;\npdefs = pd_a;\n}\n";
        part_ReadDefinitionBuffer(text.data(), text.size(), "t.ptl");
        part_ResolveAll();
    }
    void TearDown() override { part_Shutdown(); }
    // A budget of zero means nothing is left to emit. Looking at the first emitter is enough, as
    // these effects have just one.
    static bool Emitting(EffectInstance* fx)
    {
        return ((ParticleEmitter*)part_ListFirst(&fx->emitters)->data)->budget != 0;
    }
};

TEST_F(ParticleTest, StoppingByNameTakesOnlyTheOwnersEffectsOfThatName)
{
    // The objects serve only as owners, told apart by address.
    Dcb a = {}, b = {};
    EffectInstance* dust1 = part_SpawnEffectByName("Effect_Dust", 0, 0, 0, &a, nullptr);
    EffectInstance* dust2 = part_SpawnEffectByName("Effect_Dust", 0, 0, 0, &a, nullptr);
    EffectInstance* fire = part_SpawnEffectByName("Effect_Fire", 0, 0, 0, &a, nullptr);
    EffectInstance* other = part_SpawnEffectByName("Effect_Dust", 0, 0, 0, &b, nullptr);
    ASSERT_TRUE(dust1 && dust2 && fire && other);
    ASSERT_TRUE(Emitting(dust1));
    EXPECT_EQ(part_StopObjectEffectsByName(&a, "effect_dust"), 2) << "letter case ignored";
    EXPECT_FALSE(Emitting(dust1));
    EXPECT_FALSE(Emitting(dust2));
    EXPECT_TRUE(Emitting(fire));
    EXPECT_TRUE(Emitting(other));
    EXPECT_EQ(part_StopObjectEffectsByName(&a, "Effect_Smoke"), 0);
    // A missing owner or an empty name stops nothing and returns 0.
    EXPECT_EQ(part_StopObjectEffectsByName(nullptr, "Effect_Dust"), 0);
    EXPECT_EQ(part_StopObjectEffectsByName(&b, ""), 0);
    EXPECT_TRUE(Emitting(other));
}

} // namespace
