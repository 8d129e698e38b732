// Faces: the ".GRM" reader, the warp of the mesh's points between two
// expressions, the expression ticks and the choice of the three nearest
// faces, with values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/sys.h"
#include "render/face.h"
#include "world/dcb.h"

namespace {

// Two expressions over a four-point mesh: point 1 is the mouth, point 2 the
// brow (only SAD moves it), point 3 names a parameter no expression has.
const char kGrm[] = "// a test face\r\n"
                    "basetexture \"faces\\\\test face.tga\"\r\n"
                    "eyetexture eye.tga, eyemask.tga\r\n"
                    "eyesize 0.05, 0.07\r\n"
                    "vertices 4\r\n"
                    "vertex 0, 0.0, 0.0, xxx\r\n"
                    "vertex 1, 0.5, 0.6, mouth\r\n"
                    "vertex 2, 0.3, 0.2, BROW\r\n"
                    "vertex 3, 0.7, 0.8, cheek\r\n"
                    "vertex 9, 0.9, 0.9, mouth\r\n" // past the count: ignored
                    "triangles 2\r\n"
                    "tri 0, 0, 1, 2\r\n"
                    "tri 1, 1, 2, 3\r\n"
                    "tri 5, 1, 1, 1\r\n" // past the count
                    "gestures 2\r\n"
                    "gesture 0, HAPPY\r\n"
                    "parameters 1\r\n"
                    "parm 0, 0.1, -0.05, mouth\r\n"
                    "parm 1, 9, 9, mouth\r\n" // past the expression's count
                    "gesture 1, \"SAD\"\r\n"
                    "parameters 40\r\n" // over 32: ignored, the count stays 0 ...
                    "parameters 2\r\n" // ... until a sound one
                    "parm 0, -0.02, 0.04, MOUTH\r\n"
                    "parm 1, 0.0, 0.1, brow\r\n";

class FaceTest : public ::testing::Test
{
protected:
    GrmFace face {};
    void SetUp() override
    {
        SysSettings.mainHeapSize = 1 << 20;
        ASSERT_EQ(mem_CreateMain(), 0);
        ASSERT_EQ(model_FaceParseGrm(kGrm, sizeof kGrm - 1, &face), 0);
    }
    void TearDown() override
    {
        model_FaceFreeGrm(&face);
        mem_ReleaseAll();
    }
};

TEST_F(FaceTest, TheFileIsReadWithItsParameterNamesIndexed)
{
    EXPECT_STREQ(face.baseTexture, "faces\\\\test face.tga");
    EXPECT_STREQ(face.eyeTexture, "eye.tga");
    EXPECT_STREQ(face.eyeMask, "eyemask.tga");
    EXPECT_FLOAT_EQ(face.eyeSize[0], 0.05f);
    EXPECT_FLOAT_EQ(face.eye1[0], 0.35f) << "the eye defaults stand where the file gives none";
    EXPECT_FLOAT_EQ(face.eyeLimits[1], 0.01f);
    ASSERT_EQ(face.vertexCount, 4);
    ASSERT_EQ(face.triangleCount, 2);
    EXPECT_EQ(face.triangles[1][2], 3);
    ASSERT_EQ(face.gestureCount, 2);
    EXPECT_STREQ(face.gestures[1].name, "SAD");
    EXPECT_EQ(face.gestures[0].parmCount, 1);
    EXPECT_EQ(face.gestures[1].parmCount, 2);
    // "xxx" is 0; "mouth" (first seen in HAPPY) 1, "brow" 2, in any case.
    EXPECT_EQ(face.vertices[0].parmIndex, 0);
    EXPECT_EQ(face.vertices[1].parmIndex, 1);
    EXPECT_EQ(face.vertices[2].parmIndex, 2);
    EXPECT_EQ(face.vertices[3].parmIndex, 0) << "a name no expression has moves nothing";
    EXPECT_EQ(face.gestures[1].parms[0].name[FACE_PARM_NAME], 1);
    EXPECT_EQ(face.gestures[1].parms[1].name[FACE_PARM_NAME], 2);
}

TEST_F(FaceTest, AGestureMovesTheMeshPointsByTheBlend)
{
    struct Case
    {
        int32_t vertex;
        float blend;
        float u, v; // by hand: (u, v) + (1 - b) * HAPPY's + b * SAD's
    };
    const Case cases[] = {
        { 1, 0.0f, 0.6f, 0.55f }, // HAPPY alone: (0.5 + 0.1, 0.6 - 0.05)
        { 1, 0.25f, 0.57f, 0.5725f }, // 0.5 + 0.075 - 0.005, 0.6 - 0.0375 + 0.01
        { 1, 1.0f, 0.48f, 0.64f }, // SAD alone
        { 2, 0.5f, 0.3f, 0.25f }, // only SAD has the brow: 0.2 + 0.5 * 0.1
        { 3, 0.5f, 0.7f, 0.8f }, // its parameter is in no expression
        { 0, 0.5f, 0.0f, 0.0f },
    };
    for (const Case& c : cases) {
        float u = -1, v = -1;
        model_FaceWarp(&face, 0, 1, c.blend, &face.vertices[c.vertex], &u, &v);
        EXPECT_NEAR(u, c.u, 1e-6f) << c.vertex << " at " << c.blend;
        EXPECT_NEAR(v, c.v, 1e-6f) << c.vertex << " at " << c.blend;
    }
}

TEST_F(FaceTest, AnExpressionTheFileLacksTakesTheOtherOnBothSides)
{
    FaceInstance f {};
    f.current = model_FaceFindExpression("happy");
    f.next = model_FaceFindExpression("FEAR"); // not in the file
    ASSERT_EQ(f.current, 1);
    ASSERT_EQ(f.next, 7);
    int32_t cur = -9, nxt = -9;
    model_FaceGestures(&face, &f, &cur, &nxt);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(nxt, 0);
    float u = 0, v = 0;
    model_FaceWarp(&face, cur, nxt, 0.5f, &face.vertices[1], &u, &v);
    EXPECT_NEAR(u, 0.6f, 1e-6f) << "HAPPY on both sides whatever the blend";
    EXPECT_EQ(model_FaceFindExpression("grin"), -1);
}

// Ticks up to and including the next choice of an expression (the tick
// whose step takes the blend to 1); the expression chosen.
int32_t Transition(FaceInstance* f)
{
    for (int i = 0; i < 16; i++) {
        const bool choice = f->blend + 0.125f >= 1.0f;
        model_FaceTick(f, 0, 16384, 16384);
        if (choice) return f->next;
    }
    return -99;
}

TEST(FaceTick, APendingExpressionShowsForItsRepeatsPlusOneThenTheDefault)
{
    FaceInstance f {};
    f.pending = 4; // ANGRY
    f.repeats = 2;
    f.defaultExpression = 1; // HAPPY
    f.current = 0;
    f.next = 2;
    f.blend = 0.0f;
    std::string seen;
    for (int t = 0; t < 5; t++)
        seen += std::to_string(Transition(&f));
    EXPECT_EQ(seen, "44411");
    EXPECT_EQ(f.pending, -1);
}

TEST(FaceTick, ADeadFaceIsSurprisedAndItsEyesRollUp)
{
    Dcb body {};
    body.flags = DCB_NOT_ALIVE;
    FaceInstance f {};
    f.object = &body;
    f.pending = -1;
    f.defaultExpression = 1;
    f.eye[0] = 1.0f;
    // Tick 1: NORMAL to NORMAL puts the blend at 1; tick 2 chooses.
    model_FaceTick(&f, 0, 0, 0);
    model_FaceTick(&f, 0, 0, 0);
    EXPECT_EQ(f.next, 5) << "SURPRISE, not the default";
    model_FaceTick(&f, 0, 0, 0);
    // Three ticks of x *= 0.95 and y += (-2.2 - y) * 0.05.
    EXPECT_NEAR(f.eye[0], 0.857375f, 1e-5f);
    EXPECT_NEAR(f.eye[1], -2.2f * (1.0f - 0.857375f), 1e-5f);
}

TEST(FaceTick, ForcedEyesMoveAQuarterOfTheWayWhileTheirTicksLast)
{
    FaceInstance f {};
    f.pending = -1;
    f.defaultExpression = 0;
    f.forced[0] = 1.0f;
    f.forcedTicks = 2;
    f.wander[0] = -1.0f;
    FaceFrameCounter = 1; // not a 64th frame: the wandering target stays
    model_FaceTick(&f, 0, 0, 0);
    EXPECT_FLOAT_EQ(f.eye[0], 0.25f);
    model_FaceTick(&f, 0, 0, 0);
    EXPECT_FLOAT_EQ(f.eye[0], 0.4375f);
    model_FaceTick(&f, 0, 0, 0); // the ticks are spent: toward the wander target
    EXPECT_FLOAT_EQ(f.eye[0], 0.4375f + (-1.0f - 0.4375f) * 0.25f);
    FaceFrameCounter = 0;
}

// The eyes draw their wander targets from a sequence of their own: a game
// with faces sees the same random numbers as one without (effects, the AI
// and played recordings depend on them), however many frames were drawn.
TEST(FaceTick, TheEyesLeaveTheGamesRandomSequenceAlone)
{
    Dcb people[2] {};
    model_FaceReset(0);
    FaceInstanceCount = 2;
    FaceInstances[0].object = &people[0];
    FaceInstances[1].object = &people[1];
    srand(7);
    const int a = rand(), b = rand();
    srand(7);
    for (uint32_t frame = 0; frame < 130; frame++) {
        FaceFrameCounter = frame; // frames 0, 64 and 128 take new targets
        model_FaceTickAll();
    }
    EXPECT_EQ(rand(), a);
    EXPECT_EQ(rand(), b);
    EXPECT_NE(FaceInstances[0].wander[0], FaceInstances[1].wander[0]) << "each face wanders its own way";
    FaceFrameCounter = 0;
    model_FaceReset(0);
}

TEST(FaceSlots, TheThreeNearestFacesGetSlotsNearestFirst)
{
    const int32_t U = 65536;
    Dcb people[5] {};
    model_FaceReset(0);
    FaceInstanceCount = 5;
    // Distances from (0, 0) by max + min / 2: 5.5, 2.0, 7.0, 3.5 units; the
    // fifth is hidden.
    const int32_t xy[5][2] = { { 3, 4 }, { 2, 0 }, { -7, 0 }, { -2, -3 }, { 1, 1 } };
    for (int i = 0; i < 5; i++) {
        FaceInstances[i].object = &people[i];
        FaceInstances[i].x = xy[i][0] * U;
        FaceInstances[i].y = xy[i][1] * U;
    }
    people[4].flags = DCB_INACTIVE;
    model_FaceAssignSlots(0, 0, nullptr, 0);
    EXPECT_EQ(FaceInstances[0].measure, 5 * U + U / 2);
    EXPECT_EQ(FaceInstances[1].slot, 0);
    EXPECT_EQ(FaceInstances[3].slot, 1);
    EXPECT_EQ(FaceInstances[0].slot, 2);
    EXPECT_EQ(FaceInstances[2].slot, -1) << "the farthest of four in view";
    EXPECT_EQ(FaceInstances[2].hasSlot, 0);
    EXPECT_EQ(FaceInstances[4].measure, FACE_NO_SLOT);
    EXPECT_EQ(FaceInstances[1].slotChanged, 1);
    // The local player's own face counts only in a third-person view.
    model_FaceAssignSlots(0, 0, &people[1], 0);
    EXPECT_EQ(FaceInstances[1].slot, -1);
    EXPECT_EQ(FaceInstances[3].slot, 0);
    EXPECT_EQ(FaceInstances[2].slot, 2);
    model_FaceAssignSlots(0, 0, &people[1], 1);
    EXPECT_EQ(FaceInstances[1].slot, 0);
    EXPECT_EQ(FaceInstances[3].slotChanged, 1);
    model_FaceReset(0);
}

TEST(FaceInstances, DetachZeroesTheRecordAndResetStartsAgain)
{
    model_FaceReset(0);
    EXPECT_EQ(FaceInstances[10].pending, -1);
    EXPECT_EQ(FaceInstances[10].defaultExpression, -1);
    Dcb person {};
    person.face = 0x8003;
    FaceInstances[3].object = &person;
    FaceInstances[3].repeats = 7;
    model_FaceDetach(&person);
    EXPECT_EQ(person.face, 0);
    EXPECT_EQ(FaceInstances[3].object, nullptr);
    EXPECT_EQ(FaceInstances[3].repeats, 0);
    EXPECT_EQ(FaceInstances[3].pending, 0) << "a detached record is all zero";
    EXPECT_EQ(model_FaceInstance(3), nullptr) << "a handle carries bit 15";
    EXPECT_EQ(model_FaceInstance(0x8000 | 300), nullptr);
    model_FaceReset(0);
}

} // namespace
