// A person's node matrices from its orientation words: which node follows
// which orientation in each stance, the recoil wobble, hidden and collapsed
// nodes, the node after the skeleton, attachments, user points, the placed
// weapon nodes and the overlap probe. Expected orientations are worked out
// by hand from the person's words and compared as placement matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "badfixture.h"
#include "core/math.h"
#include "core/mathrender.h"
#include "core/mem.h"
#include "render/models/gpmfile.h"
#include "soldiers/animmap.h"
#include "soldiers/bone.h"
#include "soldiers/bonefile.h"
#include "soldiers/pose.h"
#include "soldiers/troop.h"
#include "support/files_env.h"
#include "support/queryworld.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Positions are 16.16 fixed point, so 5 * U is 5.0 units. The matrices below hold the same
// positions as floats.
const int32_t U = 65536;

// The person's words in every test: distinct angles so that a node on the
// wrong orientation shows.
const uint32_t Y0 = 0x10000000, P0 = 0x02000000, R0 = 0x01000000;
// A full turn is 2^32, so BH is 45 degrees and HT about 0.09. The words are signed so that halves
// and differences can go negative before the cast to uint32_t wraps them back into a turn.
const int32_t BH = 0x20000000, SP = 0x00800000, KICK = 0x00400000, LEAN = 0x00200000, HT = 0x00100000;
// Neither equals BH or the other, so a node that took the wrong one of the three headings fails
// its comparison.
const int32_t TY = 0x18000000, HY = 0x28000000;

// Rotation only: the position always comes from the person, through Placed.
struct Angles
{
    uint32_t yaw, pitch, roll;
};
// By hand from the words above.
const Angles kBody = { (uint32_t)BH, (uint32_t)SP, R0 };
// Yaw and pitch are the person's own and R0 has no part: LEAN / 2 + HT is 0x00100000 + 0x00100000
// = 0x00200000.
const Angles kHead = { Y0, P0, (uint32_t)(LEAN / 2 + HT) };
// Torso and hip nodes have a heading of their own but share the body's pitch and roll.
const Angles kTorso = { (uint32_t)TY, (uint32_t)SP, R0 };
const Angles kHip = { (uint32_t)HY, (uint32_t)SP, R0 };
// Y0 + (BH - Y0) / 4, P0 + KICK, LEAN + R0.
const Angles kAim = { 0x14000000, 0x02400000, 0x01200000 };
// Y0 + (BH - Y0) / 2, SP + (P0 - SP) / 4 + KICK / 2, LEAN / 2 + R0.
const Angles kPelvis = { 0x18000000, 0x01000000, 0x01100000 };

// Poses a person in OItems[0] whose model lives in the fixture's own zeroed arrays. With zero
// pivots and parents of 0, each node matrix is just its orientation at the person's position. A
// test changes p, w or the model, builds again and compares with Placed.
class PoseTest : public ::testing::Test
{
protected:
    ItemDef def {};
    ModelHeader model {};
    RenderModel lod {};
    // One entry more than the limit, so the test that claims 65 nodes still has real storage
    // behind the model.
    ModelSegment segments[PERSON_NODES_MAX + 1] {};
    // Zeroed, so every node hangs from node 0 until a test sets another parent.
    RenderNode parents[PERSON_NODES_MAX + 1] {};
    ModelNode points[2] {};
    // Points into the item pool, so it is good only between SetUp and TearDown.
    Dcb* p = nullptr;
    // A view of p's own pose words: what a test writes here is what the next build reads.
    PersonPoseWords* w = nullptr;
    // Holds exactly PERSON_NODES_MAX matrices and starts uninitialised, so read it only after a
    // successful build or an explicit fill.
    Matrix4 nodes[PERSON_NODES_MAX];

    // A failed ASSERT here makes gtest skip the test body but still run TearDown.
    void SetUp() override
    {
        filestest_Setup();
        // Needed before any orientation is turned into a matrix, in the pose code as well as in
        // Placed.
        math_InitSinTable();
        // The pool must exist before OItems[0] is filled in below.
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        ASSERT_EQ(bone_InitPool(64, 62.0f, nullptr), 0);
        def.kind = ITEM_PERSON;
        lod.segments = segments;
        lod.nodes = parents;
        // Writes through lod.segments' owner, not the arrays: nodes 0 to 19 are the ones the
        // standing test lists.
        Nodes(20);
        model.lodCount = 1;
        model.lods[0] = &lod;
        p = &OItems[0];
        p->type_index = 1;
        p->def = &def;
        p->model = &model;
        p->hit_points = 100;
        p->place = { 5 * U, 6 * U, 7 * U, Y0, P0, R0 };
        // The lean is a field of the person itself; the other angles below are pose words.
        p->lean = LEAN;
        OItemCount = 1;
        w = person_PoseWords(p);
        w->bodyHeading = BH;
        w->slopePitch = SP;
        w->kick = KICK;
        w->headTilt = HT;
        w->torsoYaw = TY;
        w->hipYaw = HY;
    }
    // The world is cleared while its pools still exist, and the pools go last.
    void TearDown() override
    {
        bone_FreePool();
        world_Clear();
        dcb_FreePools();
    }
    // Changes the count only. Pivots and parents stay as they were, zero unless the test set them.
    void Nodes(int32_t n) { lod.segmentCount = n; }
    // The expected matrix of a node with a zero pivot. It uses the library's own angle conversion,
    // so these tests check which angles a node gets, not how angles become a matrix.
    Matrix4 Placed(const Angles& a) const
    {
        Orient o = p->place;
        o.yaw = a.yaw;
        o.pitch = a.pitch;
        o.roll = a.roll;
        Matrix4 m;
        math_OrientToMatrix4(&m, &o);
        return m;
    }
    // The smallest angle word, 0x00100000, is about 0.0015 radians, some fifteen times the
    // tolerance, so leaving one out of an orientation still shows.
    static void ExpectRotation(const Matrix4& got, const Matrix4& want, const std::string& what)
    {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4) << what << " element " << r << "," << c;
    }
    // Row 3 holds the translation: vectors are rows multiplied from the left. Positions get a
    // wider tolerance than rotations.
    static void ExpectMatrix(const Matrix4& got, const Matrix4& want, const std::string& what)
    {
        ExpectRotation(got, want, what);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(got.m[3][c], want.m[3][c], 1e-3) << what << " translation " << c;
    }
    struct NodeRow
    {
        int32_t node;
        Angles want;
    };
    // Builds afresh on each call, so changes to the person count from the next call on. The ASSERT
    // leaves only this helper; the calling test carries on after a failed build.
    void ExpectNodes(const NodeRow* rows, size_t n, const char* what)
    {
        ASSERT_EQ(person_BuildNodeMatrices(nodes, p, nullptr, nullptr, nullptr), 0) << what;
        for (size_t i = 0; i < n; i++)
            ExpectMatrix(nodes[rows[i].node], Placed(rows[i].want),
                std::string(what) + ", node " + std::to_string(rows[i].node));
    }
};

// Every pivot at the model origin: each node is its orientation placed at
// the person's position.
TEST_F(PoseTest, StandingEachNodeFollowsItsGroup)
{
    const NodeRow rows[] = {
        { 0, kBody },
        { 1, kPelvis },
        { 2, kAim },
        { 3, kAim },
        { 4, kAim },
        { 5, kAim },
        { 6, kAim },
        { 7, kTorso },
        { 8, kHip },
        { 9, kAim },
        { 10, kAim },
        { 11, kTorso },
        { 12, kHip },
        { 13, kAim },
        { 14, kHead },
        { 15, kAim },
        { 16, kAim },
        { 17, kTorso },
        { 18, kHip },
        { 19, kBody },
    };
    ExpectNodes(rows, sizeof rows / sizeof rows[0], "standing");
    EXPECT_EQ(p->place.yaw, Y0) << "the angles are the person's as before";
    EXPECT_EQ(p->place.pitch, P0);
    EXPECT_EQ(p->place.roll, R0);
}

// Only nodes 1, 2, 3, 13 and 6 change with these states. Nodes 5, 16, 14 and 7 are listed in each
// case to show that they keep their standing orientation, even on a ladder.
TEST_F(PoseTest, LyingInWaterOrOnALadderTheUpperBodyFollowsTheBody)
{
    ItemAiData ai {};
    struct Row
    {
        const char* what;
        uint32_t input, flags;
        bool seatedAi;
        Angles pelvis, chest, arms;
    } rows[] = {
        { "prone", INPUT_PRONE, 0, false, kBody, kBody, kAim },
        { "in water", 0, PERSON_IN_WATER, false, kBody, kBody, kAim },
        { "on a ladder the arms too", 0, DCB_ON_LADDER, false, kBody, kBody, kBody },
        { "a seated AI person is never prone", INPUT_PRONE, 0, true, kPelvis, kAim, kAim },
    };
    for (const Row& r : rows) {
        // Input bits sit in flags2 and state bits in flags. Both are assigned whole, as is
        // ai_data, so no row inherits the state of the row before.
        p->flags2 = r.input;
        p->flags = r.flags;
        // This option is what makes the AI person count as seated; the same prone input then gives
        // the standing pose.
        ai.options = r.seatedAi ? (uint32_t)AIOPT_NO_PUSH : 0u;
        p->ai_data = r.seatedAi ? &ai : nullptr;
        const NodeRow nodesWanted[] = { { 1, r.pelvis }, { 2, r.chest }, { 3, r.chest }, { 13, r.chest },
            { 6, r.arms }, { 5, kAim }, { 16, kAim }, { 14, kHead }, { 7, kTorso } };
        ExpectNodes(nodesWanted, sizeof nodesWanted / sizeof nodesWanted[0], r.what);
    }
}

// While mounted, the aim swings from the body away from the person's own yaw: Y0 - BH is
// -0x10000000, a quarter of it -0x04000000, and BH less that is 0x24000000. The pitch comes to
// 0x00800000 + 0x00200000 - 0x00C00000, which wraps to 0xFFE00000.
TEST_F(PoseTest, AMountedAiPersonHidesTheWeaponHand)
{
    ItemDef gunDef {};
    Dcb* gun = &MItems[0];
    gun->type_index = 1;
    gun->def = &gunDef;
    p->mounted_on = gun;
    // BH - (Y0 - BH) / 4, SP + KICK / 2 - (P0 - SP) / 2, LEAN + R0.
    const Angles aim = { 0x24000000, 0xFFE00000, 0x01200000 };
    // BH - (Y0 - BH) / 16, SP + KICK / 2, LEAN / 2 + R0.
    const Angles chest = { 0x21000000, 0x00A00000, 0x01100000 };
    // Unlike standing, node 1 joins the body outright and node 13 turns with the head.
    const NodeRow rows[]
        = { { 0, kBody }, { 1, kBody }, { 2, chest }, { 3, aim }, { 6, aim }, { 13, kHead }, { 14, kHead } };
    ExpectNodes(rows, sizeof rows / sizeof rows[0], "mounted");
    // A zero 3x3 sends every vertex of the node to one point, so nothing of it is drawn. The zeros
    // are compared exactly because they are not the result of rounding.
    const Matrix4& hand = nodes[PERSON_NODE_WEAPON_HAND];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(hand.m[r][c], 0.0f) << "collapsed to its pivot";

    // Still mounted on the same gun, so the player flag alone brings the hand back.
    p->flags |= DCB_PLAYER_BODY;
    const NodeRow player[] = { { PERSON_NODE_WEAPON_HAND, aim } };
    ExpectNodes(player, 1, "a player body keeps its weapon hand");

    // Dead while dragged: the hand lets go of the weapon.
    p->flags = DCB_NOT_ALIVE;
    // Dismounted first, so that the hidden hand can come only from being dead with a drag partner.
    p->mounted_on = nullptr;
    // The partner is kept as an object word, not a pointer; person_WordObject turns such a word
    // back into an object.
    w->dragPartner = person_ObjectWord(gun);
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nodes[PERSON_NODE_WEAPON_HAND].m[0][0], 0.0f);
}

// Recoil counter 20: a = pi / 2, S = -2 x 178956960, D = -238609280.
TEST_F(PoseTest, TheWeaponKicksWhileTheRecoilCounterRuns)
{
    Matrix4 a;
    w->recoil = 20;
    // Yaw takes D once and pitch S once. The pitch goes below zero and the cast wraps it:
    // 0x01400000 - 0x15555540 is 0xEBEAAAC0, the same angle modulo a full turn.
    const Angles shaken
        = { (uint32_t)(0x14000000 - 0x0E38E380), (uint32_t)(0x01400000 - 0x15555540), 0x01200000 };
    // The attachment swings further than the arms that hold it: D twice and S four times.
    const Angles weapon
        = { (uint32_t)(0x14000000 - 2 * 0x0E38E380), (uint32_t)(0x01400000 - 4LL * 0x15555540), 0x01200000 };
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, &a, nullptr, nullptr), 0);
    ExpectRotation(nodes[6], Placed(shaken), "arms on the shaken aim");
    ExpectRotation(nodes[16], Placed(shaken), "the weapon hand on the shaken aim");
    ExpectRotation(nodes[2], Placed(kAim), "the chest on the steady aim");
    ExpectRotation(a, Placed(weapon), "the weapon attachment");

    // With the counter at 0 no swing is left, so attachment, arms and aim must agree again.
    w->recoil = 0;
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, &a, nullptr, nullptr), 0);
    ExpectRotation(a, nodes[6], "at rest the weapon is the arms");
    ExpectRotation(a, Placed(kAim), "and the arms are the aim");
}

TEST_F(PoseTest, RollingIsDrawnWithoutRollAndACreatureTurnsAsOnePiece)
{
    // The roll animation id takes R0 out of the pose: the body's roll becomes 0 and the aim keeps
    // only LEAN, 0x00200000. The head never used R0 and stays as it was.
    p->class_words_b[1] = PERSON_ANIM_ROLL_RIGHT;
    const NodeRow rolling[] = { { 0, { (uint32_t)BH, (uint32_t)SP, 0 } },
        { 5, { 0x14000000, 0x02400000, 0x00200000 } }, { 14, kHead } };
    ExpectNodes(rolling, sizeof rolling / sizeof rolling[0], "rolling");

    // Cleared so that the next part depends on the definition's attribute alone.
    p->class_words_b[1] = 0;
    def.attrib = ITEMA_LANDABLE;
    Matrix4 a;
    NodeRow all[20];
    for (int32_t j = 0; j < 20; j++)
        all[j] = { j, kBody };
    ExpectNodes(all, 20, "a creature");
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, &a, nullptr, nullptr), 0);
    ExpectRotation(a, Placed(kBody), "a creature's weapon");
}

TEST_F(PoseTest, AHiddenNodeCollapsesToItsPivot)
{
    // Node 3 hangs from node 2 (the aim) at (0.1, 1.4, 0.2), render axes.
    segments[3].pivot[0] = 0.1f;
    // Zero in the other tests; a real pivot here shows that a hidden node still has a position.
    segments[3].pivot[1] = 1.4f;
    segments[3].pivot[2] = 0.2f;
    parents[3].parent = 2;
    // Bit n of the word hides node n.
    w->nodeHide = 1u << 3;
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, nullptr, nullptr, nullptr), 0);
    const Matrix4 chest = Placed(kAim);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(nodes[3].m[r][c], 0.0f);
    for (int c = 0; c < 3; c++) {
        // The pivot as a row vector through the parent's matrix. Node 2's own pivot is zero, so
        // that matrix is simply the aim placed at the person.
        const float want = 0.1f * chest.m[0][c] + 1.4f * chest.m[1][c] + 0.2f * chest.m[2][c] + chest.m[3][c];
        EXPECT_NEAR(nodes[3].m[3][c], want, 1e-4) << c;
    }
    ExpectMatrix(nodes[4], Placed(kAim), "node 4 untouched");
}

// The clip's bone count decides which node comes after the skeleton. With 15 bones that is node
// 15, which takes the head's turn instead of the aim it follows when no clip plays; node 16 is
// back on the aim.
TEST_F(PoseTest, TheNodeAfterTheSkeletonFollowsTheHead)
{
    ClipSpec spec;
    spec.bones = 15; // nodes 0..14
    const std::string bytes = badfix_Bytes(spec);
    BonesFile* clip = bonefile_Decode((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), nullptr);
    ASSERT_NE(clip, nullptr);
    AnimController controller {};
    bone_InitChannel(&controller.channel, &controller);
    bone_StartClip(&controller.channel, clip, BONE_DEFAULT_FLAGS, 0.0f);
    p->anim = &controller;
    // Two nodes more than the clip has bones.
    Nodes(17);
    const NodeRow rows[] = { { 14, kHead }, { 15, kHead }, { 16, kAim }, { 0, kBody } };
    ExpectNodes(rows, sizeof rows / sizeof rows[0], "a 15-bone skeleton");
    // Detached before the clip is freed and the controller goes out of scope, so the person holds
    // no pointer to either when TearDown runs.
    p->anim = nullptr;
    mem_Free(clip);
}

// Pivots of the hands at (0.2, 0.9, 0.1) and (-0.2, 0.9, 0.1), node 5 at
// (0.25, 1.45, 0), all hanging from node 0 (the body).
TEST_F(PoseTest, AttachmentsTakeTheWeaponsTurnAtTheHands)
{
    const float hand16[3] = { 0.2f, 0.9f, 0.1f }, hand15[3] = { -0.2f, 0.9f, 0.1f },
                arm5[3] = { 0.25f, 1.45f, 0 };
    memcpy(segments[16].pivot, hand16, sizeof hand16);
    memcpy(segments[15].pivot, hand15, sizeof hand15);
    memcpy(segments[5].pivot, arm5, sizeof arm5);
    Matrix4 a, b, c;
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, &a, &b, &c), 0);
    const Matrix4 aim = Placed(kAim), body = Placed(kBody);
    // A node turns about its pivot, which hangs where the body puts it: a
    // point v of node 16 lands at (v - pivot) aim + pivot body + position.
    auto expectAt = [&](const Matrix4& got, const float pivot[3], float ox, float oy, float oz,
                        const char* what) {
        // The offset from the pivot turns with the aim, the pivot itself with the body. The two
        // orientations differ, so swapping them would move the point.
        const float off[3] = { ox, oy, oz };
        for (int k = 0; k < 3; k++) {
            const float want = off[0] * aim.m[0][k] + off[1] * aim.m[1][k] + off[2] * aim.m[2][k]
                + pivot[0] * body.m[0][k] + pivot[1] * body.m[1][k] + pivot[2] * body.m[2][k] + body.m[3][k];
            EXPECT_NEAR(got.m[3][k], want, 1e-4) << what << " " << k;
        }
        ExpectRotation(got, aim, what);
    };
    expectAt(a, hand16, 0.05f, -0.05f, 0.051f, "A at the weapon hand");
    // Node 15 turns with the arms, which are the aim here too.
    expectAt(b, hand15, 0.05f, -0.05f, 0.051f, "B at the other hand");
    // No offset: C lies on the pivot, so only the body's turn decides its position.
    expectAt(c, arm5, 0, 0, 0, "C at node 5's pivot");
}

// A refusal returns -1 for too many nodes or for no model, yet still fills the attachments asked
// for with the person's plain placement, so a caller has a position to use.
TEST_F(PoseTest, ModelsThatCannotBePosedAreRefused)
{
    Matrix4 a, b;
    const Matrix4 place = Placed({ Y0, P0, R0 });
    // A byte pattern that shows whether a refused build wrote to the array; it is compared as
    // bytes, not as floats.
    memset(nodes, 0x5A, sizeof nodes);
    const Matrix4 untouched = nodes[0];
    Nodes(PERSON_NODES_MAX + 1);
    EXPECT_EQ(person_BuildNodeMatrices(nodes, p, &a, nullptr, &b), -1)
        << "65 nodes do not fit the callers' arrays";
    EXPECT_EQ(memcmp(&nodes[0], &untouched, sizeof untouched), 0);
    ExpectMatrix(a, place, "A");
    ExpectMatrix(b, place, "C");
    // The limit itself is accepted: 64 nodes fill the array exactly.
    Nodes(PERSON_NODES_MAX);
    EXPECT_EQ(person_BuildNodeMatrices(nodes, p, nullptr, nullptr, nullptr), 0) << "64 do";
    p->model = nullptr;
    EXPECT_EQ(person_BuildNodeMatrices(nodes, p, &a, nullptr, nullptr), -1);
    ExpectMatrix(a, place, "no model");
    EXPECT_EQ(person_BuildNodeMatrices(nodes, nullptr, &a, nullptr, nullptr), -1);
}

// Point numbers start at 1: number 1 is points[0], number 2 is points[1], and 0 means the person.
// Only the low byte counts, so 0x101 is point 1 too. Whatever cannot be resolved gives the
// person's own position.
TEST_F(PoseTest, AUserPointLiesOnItsPosedNodeOrFallsBackToThePerson)
{
    // Point 1: 1.0 ahead of node 0 (the body, headed a quarter turn: +y).
    points[0].pos[0] = U;
    points[0].segment = 0;
    points[1].segment = 30; // a node the model does not have
    model.nodeCount = 2;
    model.nodes = points;
    // Headed a quarter turn, level: the body node turns +x into +y.
    w->bodyHeading = 0x40000000;
    // With pitch and roll at zero the turn is purely a heading, so (1, 0, 0) lands one unit along
    // +y with nothing in z.
    w->slopePitch = 0;
    p->place.roll = 0;
    struct Row
    {
        const char* what;
        int32_t number;
        int32_t dx, dy;
    } rows[] = {
        { "point 1", 1, 0, U },
        { "numbers are a byte", 0x101, 0, U },
        { "point 0 is the person", 0, 0, 0 },
        { "past the table", 3, 0, 0 },
        { "on a node the model lacks", 2, 0, 0 },
    };
    for (const Row& r : rows) {
        Orient out {};
        person_UserPointPlacement(&out, p, r.number);
        // The point passes through float matrices on its way back to fixed point; 8 is 1/8192 of a
        // unit.
        EXPECT_NEAR(out.x, p->place.x + r.dx, 8) << r.what;
        EXPECT_NEAR(out.y, p->place.y + r.dy, 8) << r.what;
        EXPECT_NEAR(out.z, p->place.z, 8) << r.what;
        // The point lends only its position: yaw is the person's Y0, not the body heading of
        // 0x40000000 that placed the point.
        EXPECT_EQ(out.yaw, Y0) << r.what;
        EXPECT_EQ(out.pitch, P0) << r.what;
        EXPECT_EQ(out.roll, 0u) << r.what;
    }
    // The count still says 2, so the missing table has to be noticed by itself.
    model.nodes = nullptr;
    Orient out {};
    person_UserPointPlacement(&out, p, 1);
    EXPECT_EQ(out.x, p->place.x) << "no point table";

    ItemDef gunDef {};
    Dcb* gun = &MItems[0];
    gun->type_index = 1;
    gun->def = &gunDef;
    // Six different values in the order x, y, z, yaw, pitch, roll, so the first and last checked
    // below show which placement came back.
    gun->place = { 1, 2, 3, 4, 5, 6 };
    p->mounted_on = gun;
    person_UserPointPlacement(&out, p, 1);
    EXPECT_EQ(out.x, 1) << "mounted: the manned object's placement";
    EXPECT_EQ(out.roll, 6u);
}

// Each node hangs from node 0 with a zero pivot. Were the base applied again along the chain, node
// 1 would stand at (2, 4, 6) instead of (1, 2, 3).
TEST_F(PoseTest, PlacedWeaponNodesStandAtTheBase)
{
    Matrix4 base;
    math_Matrix4Translation(&base, 1, 2, 3);
    Nodes(3);
    anim_BuildPlacedNodeMatrices(nodes, &base, &lod, nullptr);
    for (int32_t j = 0; j < 3; j++)
        ExpectMatrix(nodes[j], base, "node " + std::to_string(j) + " once at the base, not twice");
}

TEST_F(PoseTest, AThrowTargetIsTheAimPointWithNoThreat)
{
    // Set beforehand so that the test sees the target call clear it.
    w->threat = 3;
    const FixedVec at { 1 * U, 2 * U, 3 * U };
    org_SetThrowTarget(p, &at);
    EXPECT_EQ(w->aimPoint[0], 1 * U);
    EXPECT_EQ(w->aimPoint[1], 2 * U);
    EXPECT_EQ(w->aimPoint[2], 3 * U);
    EXPECT_EQ(person_WordObject(w->threat), nullptr);
}

// A box 2.0 on a side with its top at 2.0; the probe's spheres reach from
// 1/16 - 1 to 17/16 + 1 above the feet.
TEST_F(PoseTest, TheOverlapProbeFindsSolidThingsAroundABody)
{
    BoxModel box {};
    boxtest_Model(&box, 1, 1, 1);
    ItemDef crateDef {};
    crateDef.kind = ITEM_OBJECT;
    Dcb* crate = boxtest_Place(MItems, 0, &MItemCount, &crateDef, &box, 0, 0, 1);
    Dcb* list[1] = { crate };
    // The probe looks for things in the person's near list, so the crate is put there by hand.
    p->near_first = list;
    p->near_count = 1;
    p->flags = DCB_PLAYER_BODY;
    struct Row
    {
        const char* what;
        double x, z;
        int32_t expected;
    } rows[] = {
        { "feet inside it", 0, 1, 1 },
        { "feet on its top: the lower sphere reaches into it", 0, 2, 1 },
        { "a unit above its top", 0, 3, 0 },
        { "the head in it from below", 0, -1.5, 1 },
        { "beside it", 3, 0, 0 },
    };
    // The position probed is the argument, not p->place. Feet at 3 put the lowest reach at 3 +
    // 1/16 - 1 = 2.06, just over the top at 2; feet at -1.5 put the highest at 0.56, inside the
    // box.
    for (const Row& r : rows)
        EXPECT_EQ(person_OverlapProbe(p, (int32_t)(r.x * U), 0, (int32_t)(r.z * U)), r.expected) << r.what;
    p->near_count = 0;
    // One unit up is inside the crate, and near_first still points at the list, so only the zero
    // count can give this answer.
    EXPECT_EQ(person_OverlapProbe(p, 0, 0, U), 0) << "no near list";
}

} // namespace

// The starter soldier as the data build makes it, standing in the first
// frame of its idle clip (shoulders, neck and head unturned), headed a
// quarter turn (+y): its nodes carry the roles the pose gives them.
TEST(StarterSoldierPose, NodesAndPointsAreNumberedByRole)
{
    // Runs outside the PoseTest fixture, so it does that setup and the matching cleanup itself.
    filestest_Setup();
    math_InitSinTable();
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    const std::string dir = filestest_Dir("soldierpose");
    const std::string models = std::string(KVQ_DATA_DIR) + "/models";
    // Model and clip are built from the same source file, so their joints and nodes come in one
    // order. Zero is the tool's success code.
    ASSERT_EQ(filestest_RunTool("modeltool build " + models + "/soldier.gltf " + dir
                  + "/soldier.3di --tag bone > /dev/null"),
        0);
    ASSERT_EQ(filestest_RunTool(
                  "animtool build " + models + "/soldier.gltf " + dir + "/idle.bad --anim 0 > /dev/null"),
        0);
    ModelResource res {};
    ASSERT_EQ(gpm_ReadModel(&res, (dir + "/soldier.3di").c_str()), 0);
    BonesFile* clip = bonefile_LoadBonesFile((dir + "/idle.bad").c_str());
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(bone_InitPool(64, 62.0f, nullptr), 0);
    AnimController controller {};
    bone_InitChannel(&controller.channel, &controller);
    bone_StartClip(&controller.channel, clip, BONE_DEFAULT_FLAGS, 0.0f);

    ItemDef def {};
    def.kind = ITEM_PERSON;
    Dcb* p = &OItems[0];
    p->type_index = 1;
    p->def = &def;
    p->model = &res.header;
    p->anim = &controller;
    p->hit_points = 100;
    // At the origin, so the positions checked below are heights and offsets from the feet.
    p->place = { 0, 0, 0, 0x40000000, 0, 0 };
    PersonPoseWords* w = person_PoseWords(p);
    // All three headings equal the placement's yaw, so no part of the body is twisted against
    // another.
    w->bodyHeading = w->torsoYaw = w->hipYaw = 0x40000000;

    EXPECT_EQ(clip->boneCount, 19u);
    // As many nodes as bones: no node is left after the skeleton to take the head's turn.
    ASSERT_EQ(res.header.lods[0]->segmentCount, 19);
    Matrix4 nodes[PERSON_NODES_MAX], a, b, c;
    ASSERT_EQ(person_BuildNodeMatrices(nodes, p, &a, &b, &c), 0);
    // Render axes: x = -world y, y = up, z = world x. Facing +y, the
    // soldier's right is world +x, render +z.
    const float* head = res.header.lods[0]->segments[PERSON_NODE_HEAD].pivot;
    // The head's pivot is sent through its own matrix, since row 3 alone is where the model's
    // origin would land, not the joint.
    const float headWant[3] = { 0, 1.58f, 0 };
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(head[0] * nodes[14].m[0][k] + head[1] * nodes[14].m[1][k] + head[2] * nodes[14].m[2][k]
                + nodes[14].m[3][k],
            headWant[k], 1e-4)
            << "node 14 is the head, 1.58 up";
    EXPECT_NEAR(c.m[3][0], 0.0f, 1e-4) << "C at the right shoulder joint";
    EXPECT_NEAR(c.m[3][1], 1.45f, 1e-4);
    EXPECT_NEAR(c.m[3][2], 0.24f, 1e-4);
    // Right is render +z, so the sign of this element tells the hands apart.
    EXPECT_GT(a.m[3][2], 0.15f) << "A in the right hand";
    EXPECT_LT(b.m[3][2], -0.15f) << "B in the left hand";
    for (const Matrix4* hand : { &a, &b }) {
        EXPECT_GT(hand->m[3][1], 0.7f) << "hands hang at the hips";
        EXPECT_LT(hand->m[3][1], 1.2f);
    }

    // The model's points are its joints, numbered from 1: point 15 is the head.
    ASSERT_GE(res.header.nodeCount, 17);
    EXPECT_STREQ(res.header.nodes[14].name, "HEAD");
    EXPECT_STREQ(res.header.nodes[15].name, "LHAND");
    EXPECT_STREQ(res.header.nodes[16].name, "RHAND");
    Orient at {};
    person_UserPointPlacement(&at, p, 15);
    // The same 1.58 as the node check above, now in world axes, where z is up and the value is
    // fixed point; 16 is 1/4096 of a unit.
    EXPECT_NEAR(at.z, 1.58 * 65536, 16);
    EXPECT_NEAR(at.x, 0, 16);
    EXPECT_NEAR(at.y, 0, 16);

    // The person lets go of the controller before the bone pool and the clip it plays are freed.
    p->anim = nullptr;
    bone_FreePool();
    mem_Free(clip);
    gpm_FreeModel(&res);
    world_Clear();
    dcb_FreePools();
}
