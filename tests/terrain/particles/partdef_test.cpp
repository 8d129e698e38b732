// Particle, effect and table definitions read from definition text: keys
// and defaults, slots and frames, functions and derived tables, resolution,
// class choice, clamped values, the first-wins rule and the text form.
#include "terrain/particles/partdef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file.h"
#include "support/testfs.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"
#include "terrain/particles/partfixture.h"

namespace {

using PartDefTest = PartFolderTest;

TEST_F(PartDefTest, KeysDefaultsAndSlots)
{
    Read("[particledef]\n{\nid = fire;\nflags = COLLIDEKILL FOREVEREMIT FOCALWINDFORCEAGING;\nmove = ORBIT;\n"
         "emit_burst = 0;\ncolor1 = 300, 128, 0;\nscale = 2;\nalpha = 0.5;\n"
         "graphic1 = Fire.tga, MOD2X;\ng1_flip_frames = 12;\ng1_scale = 3;\ngraphic2 = spark.tga;\n"
         "graphic4 = gap.tga;\n}\n");
    // Ids are matched without regard to case: the text says "fire".
    const ParticleDef* d = part_FindParticleDef("FIRE");
    ASSERT_NE(d, nullptr);
    // Three flag words end up as four bits, so the number of bits need not match the number of
    // words.
    EXPECT_EQ(d->flags, (1u << 15) | (1u << 18) | (1u << 11) | (1u << 12));
    EXPECT_EQ(d->moveKinds, PM_ORBIT);
    // The text asks for a burst of 0, which is raised to 1.
    EXPECT_EQ(d->emitBurst, 1);
    // 300 becomes 300 - 256 = 44. The three values fill the red, green and blue bytes and leave
    // the top byte 0, unlike the default below, which has all bits set.
    EXPECT_EQ(d->colours[0], (uint32_t)(44 * 65536 + 128 * 256)); // each value modulo 256
    EXPECT_EQ(d->colours[1], 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d->orbitalAxis[1], 1.0f);
    EXPECT_FLOAT_EQ(d->emitDuration, 10.0f);
    EXPECT_FLOAT_EQ(d->gravity, 50.0f);
    // There is no graphic3, so the count ends at 2 and graphic4 is not reached.
    ASSERT_EQ(d->graphicCount, 2); // slot keys count from 1 without gaps
    EXPECT_EQ(d->graphics[0].blend, PB_MOD2X);
    // graphic2 names no blend and gets PB_BLEND.
    EXPECT_EQ(d->graphics[1].blend, PB_BLEND);
    EXPECT_FLOAT_EQ(d->graphics[0].scale, 3.0f);
    // A slot without its own gN_ key takes the value of the whole definition: slot 2 gets scale 2,
    // while g1_scale gives slot 1 its 3.
    EXPECT_FLOAT_EQ(d->graphics[1].scale, 2.0f); // the definition's value
    EXPECT_FLOAT_EQ(d->graphics[1].alpha, 0.5f);
    EXPECT_EQ(d->graphics[0].flipFrames, 12);
    ASSERT_NE(d->graphics[0].frames[0], nullptr);
    // With g1_flip_frames above 1 the picture name stands for a series: lower case, with a
    // two-digit number counted from 1. Index 8 is therefore "_09" and index 11 "_12", and the
    // entry after the last frame is null.
    EXPECT_STREQ(d->graphics[0].frames[0]->name, "fire_01.tga");
    EXPECT_STREQ(d->graphics[0].frames[8]->name, "fire_09.tga");
    EXPECT_STREQ(d->graphics[0].frames[11]->name, "fire_12.tga");
    EXPECT_EQ(d->graphics[0].frames[12], nullptr);
    EXPECT_EQ(d->cls, nullptr); // FOCALWINDFORCEAGING fits no class
}

TEST_F(PartDefTest, ClassChoice)
{
    // Either a flag or a move can call for a higher kind: global wind or orbit alone gives 1, and
    // top alignment with orbit gives 2. A combination that no class covers gives none.
    struct Case
    {
        uint32_t flags, moves;
        int kind; // -1: none
    } cases[] = {
        { 0, PM_NORMAL | PM_GRAVITATE, 0 },
        { PF_GLOBALWIND, PM_NORMAL, 1 },
        { 0, PM_ORBIT, 1 },
        { PF_TOPALIGN, PM_ORBIT, 2 },
        { PF_TOPALIGN | PF_HAZE, PM_NORMAL, -1 },
        { 0, PM_WANDER, -1 },
    };
    for (const Case& c : cases) {
        // A null class is turned into -1, so the rows without a class compare like the others.
        const EmitterClass* k = part_ChooseClass(c.flags, c.moves);
        EXPECT_EQ(k ? k->kind : -1, c.kind) << c.flags << " " << c.moves;
    }
}

TEST_F(PartDefTest, FunctionsTablesAndResolution)
{
    // The three effects cover the ways to resolve: Effect_Smoke has all it needs, Effect_Broken
    // names a particle that does not exist, and Effect_Orphan names one that exists but whose
    // child does not.
    Read("[tabledef]\n{\nid = ramp;\ntl1 = 1, 2;\ntl2 = 3;\n}\n"
         "[particledef]\n{\nid = smoke;\nscale_func = ramp invert reverse;\ngraphic1 = smoke.tga;\n}\n"
         "[particledef]\n{\nid = orphan;\nchild_id = nobody;\n}\n"
         "[effectdef]\n{\nid = Effect_Smoke;\npdefs = smoke;\n}\n"
         "[effectdef]\n{\nid = Effect_Broken;\npdefs = smoke, missing;\n}\n"
         "[effectdef]\n{\nid = Effect_Orphan;\npdefs = orphan;\n}\n");
    const TableDef* base = part_FindTable("RAMP", 0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->bytes[0], 1);
    EXPECT_EQ(base->bytes[1], 2);
    EXPECT_EQ(base->bytes[2], 3); // a short line does not pad
    EXPECT_EQ(base->bytes[3], 0);
    part_ResolveAll();
    const ParticleDef* smoke = part_FindParticleDef("smoke");
    EXPECT_EQ(smoke->scaleFunc.modifiers, PFUNC_INVERT | PFUNC_REVERSE);
    // scale_func is given for the definition, yet the derived table is found on the graphic slot,
    // which takes the function over as it does plain values.
    ASSERT_NE(smoke->graphics[0].scaleFunc.table, nullptr);
    // Reverse moves byte i to 255 - i and invert flips its bits. Byte 0 is 1 and lands at 255 as
    // 254; byte 2 is 3 and lands at 253 as 252; byte 255 is 0 and lands at 0 as 255. The cast cuts
    // the int that ~ yields back to a byte.
    EXPECT_EQ(smoke->graphics[0].scaleFunc.table[255], (uint8_t)~1);
    EXPECT_EQ(smoke->graphics[0].scaleFunc.table[253], (uint8_t)~3);
    EXPECT_EQ(smoke->graphics[0].scaleFunc.table[0], 0xFF);
    EXPECT_EQ(part_FindEffectDef("effect_smoke")->resolved, 1);
    EXPECT_EQ(part_FindEffectDef("Effect_Broken")->resolved, 0);
    // The particle itself is found; its missing child is enough to leave the effect unresolved.
    EXPECT_EQ(part_FindEffectDef("Effect_Orphan")->resolved, 0);
    EXPECT_EQ(part_FindTable("nothing", 1), nullptr);
}

TEST_F(PartDefTest, OutOfRangeValuesAreClampedWithALogLine)
{
    // Set before the text is read, because the messages checked at the end come from that reading.
    ErrLogEnabled = 1;
    Read("[particledef]\n{\nid = wild;\nage = -5;\nalpha = 7;\nemit_rate = nan;\nemit_maxoverride = 99999999;\n"
         "graphic1 = a.tga;\ng1_flip_frames = 40;\n}\n");
    const ParticleDef* d = part_FindParticleDef("wild");
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->age, 0.001f);
    EXPECT_FLOAT_EQ(d->alpha, 1.0f);
    EXPECT_FLOAT_EQ(d->emitRate, 2.0f); // not a number: the default
    EXPECT_EQ(d->emitMaxOverride, (int32_t)PART_MAX_CAPACITY);
    // The 40 in the text has to stay above PART_FRAMES for this to test the clamp.
    EXPECT_EQ(d->graphics[0].flipFrames, (int32_t)PART_FRAMES);
    const std::string log = test_ReadFile("_errlog.txt");
    // The message gives the id, the file, the key, the refused value and the one used instead, so
    // a change of its wording shows up here.
    EXPECT_NE(log.find("Particle definition wild (test.ptl): age -5 is out of range, 0.001 is used"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("g1_flip_frames 40"), std::string::npos) << log;
}

TEST_F(PartDefTest, FirstDefinitionOfAnIdWinsAcrossKinds)
{
    // "shared" is first a table and then an effect, "p" and "P" count as one id, and [otherdef] is
    // a kind that makes no particle definition.
    Read("[tabledef]\n{\nid = shared;\ntl1 = 9;\n}\n[effectdef]\n{\nid = shared;\npdefs = x;\n}\n"
         "[particledef]\n{\nid = p;\nspeed = 1;\n}\n[particledef]\n{\nid = P;\nspeed = 2;\n}\n[otherdef]\n{\nid = q;\n}\n");
    EXPECT_NE(part_FindTable("shared", 0), nullptr);
    // Ids share one space across the kinds, so the earlier table keeps the effect out.
    EXPECT_EQ(part_FindEffectDef("shared"), nullptr);
    EXPECT_FLOAT_EQ(part_FindParticleDef("p")->speed, 1.0f);
    EXPECT_EQ(part_FindParticleDef("q"), nullptr);
}

TEST_F(PartDefTest, WrittenTextReadsBackToTheSameValues)
{
    Read("[tabledef]\n{\nid = fade;\ntl1 = 255, 200, 100;\n}\n"
         "[particledef]\n{\nid = spark;\nchild_id = ember;\nflags = EMITVECTOR ONEFRAME;\nmove = NORMAL ORBIT;\n"
         "emit_dur = 0.25;\nemit_rate = 40;\nemit_burst = 3;\nage = 0.5;\nspeed = 30;\nspread = 25;\n"
         "color2 = 255, 200, 60;\nalpha_func = fade reverse;\ngravity_mask = 1, 0, 1;\n"
         "graphic1 = spark.tga, additive;\ng1_flip_frames = 2;\ng1_flip_rate = 4;\ncollide_sound3 = ping;\n}\n"
         "[effectdef]\n{\nid = Effect_Spark;\npdefs = spark;\n}\n");
    // The three writers append to the same string, which then holds a complete definition file.
    std::string text;
    part_TableDefWrite(part_FindTable("fade", 0), &text);
    part_ParticleDefWrite(part_FindParticleDef("spark"), &text);
    part_EffectDefWrite(part_FindEffectDef("Effect_Spark"), &text);
    // Copied by value, so the comparison does not depend on what part_Shutdown does with the
    // definition. Only its flags, moves and a colour are used afterwards.
    const ParticleDef a = *part_FindParticleDef("spark");
    // The old definitions have to go first: the first definition of an id wins, so they would hide
    // the ones read from the written text and the test would compare them with themselves.
    part_Shutdown();
    part_CreateManager();
    part_RegisterEmitterClasses();
    Read(text);
    const ParticleDef* b = part_FindParticleDef("spark");
    ASSERT_NE(b, nullptr) << text;
    EXPECT_STREQ(b->childId, "ember");
    EXPECT_EQ(b->flags, a.flags);
    EXPECT_EQ(b->moveKinds, a.moveKinds);
    EXPECT_FLOAT_EQ(b->emitDuration, 0.25f);
    EXPECT_EQ(b->emitBurst, 3);
    // Index 1 is the key color2, as colours count from 1 in the text.
    EXPECT_EQ(b->colours[1], a.colours[1]);
    EXPECT_STREQ(b->alphaFunc.name, "fade");
    // The modifier written for the definition reaches the slot again after reading.
    EXPECT_EQ(b->graphics[0].alphaFunc.modifiers, PFUNC_REVERSE);
    EXPECT_EQ(b->graphics[0].blend, PB_ADDITIVE);
    EXPECT_EQ(b->graphics[0].flipFrames, 2);
    EXPECT_EQ(b->graphics[0].flipRate, 4);
    EXPECT_FLOAT_EQ(b->gravityMask[1], 0.0f);
    // Sound keys use their number as the index, unlike colours and graphics: collide_sound3 is
    // entry 3.
    EXPECT_STREQ(b->collideSounds[3], "ping");
    EXPECT_EQ(part_FindTable("fade", 0)->bytes[2], 100);
    ASSERT_NE(part_FindEffectDef("Effect_Spark"), nullptr);
    EXPECT_STREQ(part_FindEffectDef("Effect_Spark")->pdefIds[0], "spark");
}

TEST_F(PartDefTest, FolderFilesAndTheMarkerChoice)
{
    // Each extension holds one effect with its own id, so finding the effect tells that its file
    // was read.
    ASSERT_TRUE(test_WriteFile("ptl/a.ptl", "[effectdef]\n{\nid = FromPtl;\n}\n"));
    ASSERT_TRUE(test_WriteFile("ptl/b.ptu", "[effectdef]\n{\nid = FromPtu;\n}\n"));
    ASSERT_TRUE(test_WriteFile("ptl/c.ptg", "[effectdef]\n{\nid = FromPtg;\n}\n"));
    part_Shutdown();
    // No manager is created by hand after the shutdown; ParticleManager is in use again once this
    // returns. With a second argument of 1 the .ptg file is read and the .ptu file left out, with
    // 0 the other way round.
    EXPECT_EQ(part_LoadDefinitions(0, 1), 0);
    EXPECT_NE(part_FindEffectDef("FromPtl"), nullptr);
    EXPECT_EQ(part_FindEffectDef("FromPtu"), nullptr);
    EXPECT_NE(part_FindEffectDef("FromPtg"), nullptr);
    EXPECT_EQ(ParticleManager->loaded, 1u);
    // Without this FromPtg would still be there from the first load and the last check would fail.
    part_Shutdown();
    part_LoadDefinitions(0, 0);
    EXPECT_NE(part_FindEffectDef("FromPtu"), nullptr);
    EXPECT_EQ(part_FindEffectDef("FromPtg"), nullptr);
}

} // namespace
