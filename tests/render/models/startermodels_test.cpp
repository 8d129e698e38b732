// The starter models and the soldier's clips, built from data/models with
// the arguments of models/starter.txt as the build does, read back through
// the game's readers: the house's rooms, door and openings, the
// helicopter's rotors, the soldier's skeleton and clips, and the soldier
// posed by the game's node matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/mathrender.h"
#include "core/mem.h"
#include "platform/d3d8/d3d8test.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmfile.h"
#include "soldiers/animmap.h"
#include "soldiers/bone.h"
#include "soldiers/bonefile.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

namespace {

const std::string kModels = std::string(KVQ_DATA_DIR) + "/models";

uint32_t Tag(const char* t)
{
    return (uint32_t)t[0] << 24 | (uint32_t)t[1] << 16 | (uint32_t)t[2] << 8 | (uint32_t)t[3];
}

struct Model
{
    ModelResource res {};
    int result;
    explicit Model(const std::string& path) { result = gpm_ReadModel(&res, path.c_str()); }
    ~Model() { gpm_FreeModel(&res); }
    const ModelHeader& h() const { return res.header; }
};

// p (render axes) through a row-vector node matrix.
Vec3 Through(const Matrix4& m, Vec3 p)
{
    return Vec3 { p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
        p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
        p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2] };
}

#define EXPECT_VEC_NEAR(v, X, Y, Z, tol)                                                                     \
    do {                                                                                                     \
        Vec3 v_ = (v);                                                                                       \
        EXPECT_NEAR(v_.x, X, tol);                                                                           \
        EXPECT_NEAR(v_.y, Y, tol);                                                                           \
        EXPECT_NEAR(v_.z, Z, tol);                                                                           \
    } while (0)

// The outputs the cases read are built on first use, each once a program
// run, into tmp/starter: a part of the program run apart (the cases split
// among processes) builds only what its cases read, and one case builds the
// whole list.
class StarterModels : public ::testing::Test
{
protected:
    void SetUp() override { filestest_Setup(); }
    void TearDown() override
    {
        for (int32_t& r : CtrlRegValues)
            r = 0;
    }
    // Runs the lines of models/starter.txt that make `outputs` (every line
    // when empty) unless an earlier case did; *lines counts the list's lines.
    static ::testing::AssertionResult Build(const std::vector<std::string>& outputs, int* lines = nullptr)
    {
        static std::set<std::string> made;
        static bool fresh = false;
        if (!fresh) {
            filestest_Dir("starter");
            fresh = true;
        }
        std::ifstream list(kModels + "/starter.txt");
        if (!list) return ::testing::AssertionFailure() << "models/starter.txt";
        std::set<std::string> wanted(outputs.begin(), outputs.end());
        std::string line;
        int count = 0;
        while (std::getline(list, line)) {
            if (line.empty() || line[0] == '#' || line[0] == ' ') continue;
            count++;
            std::istringstream words(line);
            std::string output, tool, verb, source, rest;
            words >> output >> tool >> verb >> source;
            std::getline(words, rest);
            const bool asked = outputs.empty() || wanted.erase(output) > 0;
            if (!asked || made.count(output)) continue;
            if (filestest_RunTool(tool + " " + verb + " " + kModels + "/" + source + " " + kDir + "/" + output
                    + " " + rest + " > " + kDir + "/" + output + ".log 2>&1")
                != 0)
                return ::testing::AssertionFailure() << line << "\n"
                                                     << test_ReadFile(kDir + "/" + output + ".log");
            made.insert(output);
        }
        if (!wanted.empty())
            return ::testing::AssertionFailure() << *wanted.begin() << " is not in models/starter.txt";
        if (lines) *lines = count;
        return ::testing::AssertionSuccess();
    }
    static inline const std::string kDir = "tmp/starter";
    const std::string dir = kDir;
};

TEST_F(StarterModels, GeneratorWritesTheCommittedSources)
{
    // The sources are kept in the tree; the script that made them must still
    // make the same bytes, or one of them was changed by hand.
    const std::string out = filestest_Dir("starter_gen");
    ASSERT_EQ(std::system(("python3 " + kModels + "/genmodels.py " + out + " > /dev/null").c_str()), 0)
        << "python3 runs genmodels.py";
    for (const char* f : { "house.obj", "house.mtl", "house.png", "heli.obj", "heli.mtl", "heli.png", "soldier.gltf",
             "soldier.png" })
        EXPECT_TRUE(test_ReadFile(out + "/" + f) == test_ReadFile(kModels + "/" + f)) << f;
    // The AI helicopters and their rotor disc's picture, from genhelos.py.
    const std::string ai = filestest_Dir("starter_gen_ai");
    ASSERT_EQ(std::system(("python3 " + kModels + "/genhelos.py " + ai + " > /dev/null").c_str()), 0)
        << "python3 runs genhelos.py";
    for (const char* f : { "aheli.obj", "aheli.mtl", "gunship.obj", "gunship.mtl", "trnsheli.obj", "trnsheli.mtl",
             "rotordsc.png" })
        EXPECT_TRUE(test_ReadFile(ai + "/" + f) == test_ReadFile(kModels + "/" + f)) << f;
}

TEST_F(StarterModels, HouseHasRoomsADoorAndOpenings)
{
    ASSERT_TRUE(Build({ "house.3di" }));
    Model m(dir + "/house.3di");
    ASSERT_EQ(m.result, 0) << gpm_LastReadError();
    const ModelHeader& h = m.h();
    EXPECT_EQ(h.kind, 'M');
    EXPECT_EQ(h.kindTag[0], Tag("bldg"));
    ASSERT_EQ(h.lodCount, 1);
    const RenderModel* lod = h.lods[0];
    // Segment k is room k: 0 the outside, 1 and 2 the rooms, 3 the door.
    ASSERT_EQ(lod->segmentCount, 4);
    const char* names[4] = { "exterior", "room1", "room2", "door" };
    for (int k = 0; k < 4; k++) {
        const ModelNode* n = gpm_FindNamedNode(&m.res.header, names[k]);
        ASSERT_NE(n, nullptr) << names[k];
        EXPECT_EQ(n->segment, k);
    }
    ASSERT_EQ(m.res.textureCount, 1);
    EXPECT_STREQ(m.res.textures[0].name, "house.tga") << "made from house.png at build time";

    // Fixed-point parts are in world axes: 6 deep (x), 8 wide (y), 3 high (z).
    const int32_t box[6] = { -3 << 16, 3 << 16, -4 << 16, 4 << 16, 0, 3 << 16 };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(h.collision->box[i], box[i]) << i;
    EXPECT_EQ(h.halfHeight, 3 << 16);

    // The openings: the front door and two windows lead out, the inner
    // doorway joins the rooms; each faces its room B.
    struct Opening
    {
        int kind, a, b;
        float nx, nz; // the plane normal, render axes
    };
    const Opening want[4] = { { 2, 1, 0, 0, -1 }, { 2, 2, 0, 0, -1 }, { 2, 2, 0, 1, 0 }, { 3, 1, 2, 1, 0 } };
    ASSERT_EQ(h.occluderCount, 4);
    for (int i = 0; i < 4; i++) {
        const Occluder& o = h.occluders[i];
        EXPECT_EQ(o.unread0[0], want[i].kind) << i;
        EXPECT_EQ(o.unread0[1], want[i].a) << i;
        EXPECT_EQ(o.unread0[2], want[i].b) << i;
        EXPECT_EQ(o.vertexCount, 4) << i;
        EXPECT_EQ(o.faceCount, 2) << i;
        ASSERT_EQ(o.planeCount, 1);
        EXPECT_NEAR(o.planes[0][0], want[i].nx, 1e-5) << i;
        EXPECT_NEAR(o.planes[0][2], want[i].nz, 1e-5) << i;
        // The two triangles share their diagonal: its keys match but for the winding bit.
        int shared = 0;
        for (uint16_t e : o.faces[0].edge)
            for (uint16_t f : o.faces[1].edge)
                shared += (e & 0x7FFF) == (f & 0x7FFF) && e != f;
        EXPECT_EQ(shared, 1) << i;
    }

    // DOOR_00 at 1.0 swings the door a quarter turn on its hinge at z = -1.88;
    // the rooms stay put.
    ASSERT_NE(lod->nodes, nullptr);
    EXPECT_EQ(lod->nodes[3].flags, (uint32_t)(GPM_NODE_ANIMATED | GPM_NODE_ROTATION));
    ASSERT_EQ(h.bindingCount, 1);
    EXPECT_EQ(h.bindings[0].index, CTRLREG_DOOR_00);
    Matrix4 base[4];
    for (Matrix4& b : base)
        math_Matrix4Identity(&b);
    const Vec3 edge { 0, 1, -1.02f }; // the door's free edge, closed
    EXPECT_VEC_NEAR(Through(model_BuildNodeMatrices(lod, base, nullptr)[3], edge), 0, 1, -1.02f, 1e-4);
    CtrlRegValues[CTRLREG_DOOR_00] = 0x10000;
    const Matrix4* n = model_BuildNodeMatrices(lod, base, nullptr);
    Vec3 open = Through(n[3], edge);
    EXPECT_NEAR(std::fabs(open.x), 0.86f, 1e-3);
    EXPECT_NEAR(open.z, -1.88f, 1e-3);
    EXPECT_VEC_NEAR(Through(n[1], edge), 0, 1, -1.02f, 1e-5);
}

// The house's collision: walls and floor on the outside node, the rooms as
// regions of code 4, and the door's leaf and triggers on the door node,
// which a door object poses as its door stands.
TEST_F(StarterModels, TheHousesDoorVolumesSwingWithTheDoor)
{
    ASSERT_TRUE(Build({ "house.3di" }));
    Model m(dir + "/house.3di");
    ASSERT_EQ(m.result, 0) << gpm_LastReadError();
    const CollisionModel* c = m.h().collision;
    ASSERT_EQ(c->partCount, 4);
    for (int32_t k = 1; k <= 2; k++) {
        ASSERT_EQ(c->parts[k].volumeCount, 1) << k;
        EXPECT_EQ(c->parts[k].volumes[0].type, VOL_REGION) << k;
        EXPECT_EQ(coll_VolumeValue(&c->parts[k].volumes[0]), 4) << k;
    }
    ASSERT_EQ(c->parts[3].volumeCount, 3);
    EXPECT_EQ(c->parts[3].volumes[0].type, VOL_SOLID);
    EXPECT_EQ(c->parts[3].volumes[1].type, VOL_DOOR);
    EXPECT_EQ(c->parts[3].volumes[2].type, VOL_DOOR);

    // A door house at the origin, its one door on node 3 (the fourth).
    math_InitSinTable();
    door_ClearParts();
    ItemDef def {};
    def.kind = ITEM_BUILDING;
    memcpy(def.render_function, "door", 4);
    ((uint8_t*)&def.class_params[0])[0] = 1;
    ((uint8_t*)&def.class_params[0])[1] = 3;
    Dcb house {};
    house.def = &def;
    house.model = &m.res.header;
    house.radius = m.h().radius;
    house.first_door = (int16_t)door_AllocRecord();
    ASSERT_GE(house.first_door, 0);
    DoorPart* door = door_Part(house.first_door);
    door->object = &house;
    math_OrientToFixedMatrix(&house.transform, &house.place);
    // Local (model) points to the world.
    auto at = [&](double x, double y) {
        const FixedMatrix& t = house.transform;
        const int64_t lx = std::llround(x * 65536), ly = std::llround(y * 65536), lz = 65536;
        std::vector<int32_t> w(4, 0);
        for (int r = 0; r < 3; r++)
            w[r] = (int32_t)(t.m[r][3] + ((t.m[r][0] * lx + t.m[r][1] * ly + t.m[r][2] * lz) >> 22));
        return w;
    };
    auto solid = [&](double x, double y) {
        const std::vector<int32_t> w = at(x, y);
        const int32_t centre[1][4] = { { w[0], w[1], w[2], 0 } };
        const int32_t radius = 65536 / 4;
        int32_t push[4];
        uint32_t contacts = 0;
        return coll_BodyVsObject(centre, &radius, 1, &house, push, &contacts, COLL_PLAYER);
    };
    // Closed, the leaf fills the inner doorway (x -1.88..-1.02 at y 0); a
    // quarter-unit body a little into room 2 off the hinge is clear of it.
    EXPECT_EQ(solid(-1.45, 0.2), 1);
    EXPECT_EQ(solid(-1.7, -0.5), 0);
    // Open, it has swung a quarter turn about its hinge (x -1.88) into room
    // 2: the doorway is clear, and the leaf stands where the body was.
    door->progress = 0x10000;
    door->state = DOOR_OPEN;
    EXPECT_EQ(solid(-1.45, 0.2), 0);
    EXPECT_EQ(solid(-1.7, -0.5), 1);
    door_ClearParts();
}

TEST_F(StarterModels, TheRangeWallWindowAndHedgeAreWhatRoundsMeet)
{
    ASSERT_TRUE(Build({ "wall.3di", "wallglas.3di", "hedge.3di" }));
    // Collision box and the material of every collision face: concrete
    // (none given), glass 15, foliage 17.
    struct Case
    {
        const char* file;
        float box[6];
        int material;
    } cases[] = {
        { "wall.3di", { 0, 1, -5, 5, 0, 4 }, 0 },
        { "wallglas.3di", { 0, 0.1f, -1, 1, 1, 3 }, 15 },
        { "hedge.3di", { 0, 1, -2, 2, 0, 2 }, 17 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Model m(dir + "/" + c.file);
        ASSERT_EQ(m.result, 0) << gpm_LastReadError();
        const CollisionModel* coll = m.h().collision;
        ASSERT_NE(coll, nullptr);
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(coll->box[i], c.box[i] * 65536.0f, 2) << i;
        ASSERT_EQ(coll->faceCount, 12);
        for (int32_t i = 0; i < coll->faceCount; i++)
            EXPECT_EQ(coll->faces[i].material, c.material) << i;
    }
}

TEST_F(StarterModels, HelicopterRotorsTurnWithTheirRegisters)
{
    ASSERT_TRUE(Build({ "heli.3di" }));
    Model m(dir + "/heli.3di");
    ASSERT_EQ(m.result, 0) << gpm_LastReadError();
    const ModelHeader& h = m.h();
    EXPECT_EQ(h.kindTag[0], Tag("chel"));
    const RenderModel* lod = h.lods[0];
    ASSERT_EQ(lod->segmentCount, 4);
    ASSERT_NE(lod->nodes, nullptr);
    const ModelNode* rotor = gpm_FindNamedNode(&m.res.header, "rotor");
    const ModelNode* tail = gpm_FindNamedNode(&m.res.header, "tailrotor");
    ASSERT_TRUE(rotor && tail);
    EXPECT_EQ(lod->nodes[0].flags, 0u) << "the body is rigid";
    EXPECT_EQ(h.bindingCount, 2);
    Matrix4 base[4];
    for (Matrix4& b : base)
        math_Matrix4Identity(&b);
    // A quarter turn each: a main blade tip swings from +x to the z axis
    // about the mast, a tail blade tip from above the hub to beside it.
    CtrlRegValues[CTRLREG_HELO_ROTOR] = 0x4000;
    CtrlRegValues[CTRLREG_HELO_TAILROTOR] = 0x4000;
    const Matrix4* n = model_BuildNodeMatrices(lod, base, nullptr);
    Vec3 tip = Through(n[rotor->segment], Vec3 { 4.5f, 2.43f, 0 });
    EXPECT_NEAR(tip.x, 0, 1e-3);
    EXPECT_NEAR(tip.y, 2.43f, 1e-3);
    EXPECT_NEAR(std::fabs(tip.z), 4.5f, 1e-3);
    Vec3 ttip = Through(n[tail->segment], Vec3 { 0.1f, 2.45f, -5.1f });
    EXPECT_NEAR(ttip.x, 0.1f, 1e-3);
    EXPECT_NEAR(ttip.y, 1.75f, 1e-3);
    EXPECT_NEAR(std::fabs(ttip.z + 5.1f), 0.7f, 1e-3);
    EXPECT_VEC_NEAR(Through(n[0], Vec3 { 0.8f, 2, 1.2f }), 0.8f, 2, 1.2f, 1e-5);
}

// Joint roles: 1 pelvis, 2 chest, 13 neck, 14 head, 15 and 16 the hands that
// carry things, 17 and 18 the feet.
const int kParents[19] = { 0, 0, 1, 2, 2, 3, 4, 1, 1, 5, 6, 7, 8, 2, 13, 10, 9, 11, 12 };
enum
{
    PELVIS = 1,
    HEAD = 14,
    RHAND = 16,
    RFOOT = 17,
    LFOOT = 18
};

TEST_F(StarterModels, SoldierIsAPaletteSkinnedSkeleton)
{
    ASSERT_TRUE(Build({ "soldier.3di" }));
    Model m(dir + "/soldier.3di");
    ASSERT_EQ(m.result, 0) << gpm_LastReadError();
    const ModelHeader& h = m.h();
    EXPECT_EQ(h.kind, 'P');
    EXPECT_EQ(m.res.kind, GPM_KIND_PALETTE);
    EXPECT_EQ(h.kindTag[0], Tag("bone"));
    const RenderModel* lod = h.lods[0];
    ASSERT_EQ(lod->segmentCount, 19);
    ASSERT_NE(lod->nodes, nullptr);
    ASSERT_NE(lod->skin, nullptr);
    for (int j = 0; j < 19; j++) {
        EXPECT_EQ(lod->nodes[j].parent, kParents[j]) << j;
        EXPECT_EQ(lod->nodes[j].segment, j);
    }
    EXPECT_EQ(gpm_FindNamedNode(&m.res.header, "head")->segment, HEAD);
    EXPECT_NEAR(lod->segments[HEAD].pivot[1], 1.58f, 1e-6) << "pivots in render axes";
    EXPECT_NEAR(h.halfHeight, 1.86 * 65536, 1) << "the soldier stands 1.86 high";

    // Batches of at most 16 joints that together bind every joint but the root.
    ASSERT_EQ(lod->skin->groupCount, 1);
    const PrimitiveGroup& g = lod->skin->groups[0];
    ASSERT_GE(g.firstCount, 2);
    bool bound[19] = {};
    const ModelVertexP* v = (const ModelVertexP*)h.vertices;
    for (int32_t b = 0; b < g.firstCount; b++) {
        const PrimitiveBatch& batch = g.first[b];
        EXPECT_LE(batch.paletteSize, 16);
        for (int e = 0; e < batch.paletteSize; e++)
            bound[batch.palette[e]] = true;
        for (int32_t k = 0; k < batch.span; k++)
            EXPECT_LT(v[batch.baseVertex + k].bone[0], batch.paletteSize);
    }
    for (int j = 1; j < 19; j++)
        EXPECT_TRUE(bound[j]) << j;
}

struct ClipWant
{
    const char* file;
    uint32_t frames;
    bool loops, moves;
};
const ClipWant kClips[6] = { { "sol_idle.bad", 60, true, false }, { "sol_walk.bad", 30, true, false },
    { "sol_run.bad", 18, true, false }, { "sol_crch.bad", 30, false, true }, { "sol_fire.bad", 15, false, false },
    { "sol_die.bad", 36, false, true } };

TEST_F(StarterModels, ClipsDriveEveryJointInModelOrder)
{
    ASSERT_TRUE(Build({ "soldier.3di", "sol_idle.bad", "sol_walk.bad", "sol_run.bad", "sol_crch.bad",
        "sol_fire.bad", "sol_die.bad" }));
    Model m(dir + "/soldier.3di");
    ASSERT_EQ(m.result, 0) << gpm_LastReadError();
    for (const ClipWant& w : kClips) {
        BonesFile* c = bonefile_LoadBonesFile((dir + "/" + w.file).c_str());
        ASSERT_NE(c, nullptr) << w.file;
        EXPECT_EQ(c->fps, 30u) << w.file;
        EXPECT_EQ(c->frameCount, w.frames) << w.file;
        EXPECT_EQ((c->flags & BAD_LOOP) != 0, w.loops) << w.file;
        EXPECT_EQ(c->translations != nullptr, w.moves) << w.file;
        ASSERT_EQ(c->boneCount, 19u) << w.file;
        for (uint32_t b = 0; b < c->boneCount; b++) {
            EXPECT_EQ(c->bones[b].node, b);
            EXPECT_STREQ(c->bones[b].name, m.h().nodes[b].name) << w.file;
        }
        mem_Free(c);
    }
}

// The soldier's node matrices at a time of a clip, as the game builds them.
class Posed
{
public:
    Posed(const std::string& path, const RenderModel* lod, float time)
    {
        clip = bonefile_LoadBonesFile(path.c_str());
        if (!clip) return;
        bone_InitPool(64, 62.0f, nullptr);
        AnimController c {};
        bone_InitChannel(&c.channel, &c);
        bone_StartClip(&c.channel, clip, 0, time);
        for (Matrix4& n : nodes)
            math_Matrix4Identity(&n);
        bones = anim_BuildNodeMatrices(&c, nodes, lod);
    }
    ~Posed()
    {
        bone_FreePool();
        if (clip) mem_Free(clip);
    }
    Vec3 At(int joint, Vec3 p) const { return Through(nodes[joint], p); }
    BonesFile* clip = nullptr;
    int32_t bones = 0;
    Matrix4 nodes[64];
};

TEST_F(StarterModels, PosedSoldierStandsWalksCrouchesAimsAndFalls)
{
    ASSERT_TRUE(Build(
        { "soldier.3di", "sol_idle.bad", "sol_walk.bad", "sol_crch.bad", "sol_fire.bad", "sol_die.bad" }));
    Model m(dir + "/soldier.3di");
    ASSERT_EQ(m.result, 0) << gpm_LastReadError();
    const RenderModel* lod = m.h().lods[0];
    const Vec3 headTop { 0, 1.86f, 0 }, rightToe { 0.1f, 0, 0.2f }, leftToe { -0.1f, 0, 0.2f },
        rightHand { 0.24f, 0.85f, 0 };
    const float end = 0.9999f;

    {
        Posed p(dir + "/sol_idle.bad", lod, 0);
        ASSERT_EQ(p.bones, 19);
        EXPECT_VEC_NEAR(p.At(HEAD, headTop), 0, 1.86f, 0, 0.01f);
        EXPECT_VEC_NEAR(p.At(RFOOT, rightToe), 0.1f, 0, 0.2f, 1e-4);
        // A skinned vertex goes where its joint's matrix takes it: the top
        // of the helmet with the head.
        const ModelVertexP* v = (const ModelVertexP*)m.h().vertices;
        int32_t top = 0;
        for (int32_t i = 0; i < m.h().vertexCount; i++)
            if (v[i].pos[1] > v[top].pos[1]) top = i;
        const PrimitiveGroup& g = lod->skin->groups[0];
        int joint = -1;
        for (int32_t b = 0; b < g.firstCount; b++)
            if (top >= g.first[b].baseVertex && top < g.first[b].baseVertex + g.first[b].span)
                joint = g.first[b].palette[v[top].bone[0]];
        EXPECT_EQ(joint, HEAD);
    }
    {
        // Walking starts with the right leg ahead.
        Posed p(dir + "/sol_walk.bad", lod, 0);
        EXPECT_GT(p.At(RFOOT, rightToe).z - p.At(LFOOT, leftToe).z, 0.5f);
    }
    {
        // Crouched: the hips 0.35 lower, the chest 20 degrees forward, the
        // feet where they stood.
        Posed p(dir + "/sol_crch.bad", lod, end);
        EXPECT_VEC_NEAR(p.At(PELVIS, Vec3 { 0, 1, 0 }), 0, 0.65f, 0, 0.01f);
        EXPECT_VEC_NEAR(p.At(HEAD, headTop), 0, 0.95f + 0.56f * std::cos(0.349f), 0.56f * std::sin(0.349f), 0.02f);
        EXPECT_VEC_NEAR(p.At(RFOOT, rightToe), 0.1f, 0, 0.2f, 0.03f);
        EXPECT_VEC_NEAR(p.At(LFOOT, leftToe), -0.1f, 0, 0.2f, 0.03f);
    }
    {
        // Aiming: the right hand forward at chest height.
        Posed p(dir + "/sol_fire.bad", lod, end);
        Vec3 hand = p.At(RHAND, rightHand);
        EXPECT_GT(hand.z, 0.4f);
        EXPECT_GT(hand.y, 1.2f);
    }
    {
        // Dead: on his back, the hips 0.14 above the ground 0.4 back, the
        // head 0.86 further back at the same height.
        Posed p(dir + "/sol_die.bad", lod, end);
        EXPECT_VEC_NEAR(p.At(PELVIS, Vec3 { 0, 1, 0 }), 0, 0.14f, -0.4f, 0.02f);
        EXPECT_VEC_NEAR(p.At(HEAD, headTop), 0, 0.14f, -1.26f, 0.03f);
    }
}

// Each starter model drawn by "modeltool show" at a fixed camera, the
// soldier also aiming and in mid-stride, against its stored picture:
// colours within 8 of 255, and at most 0.5% of the pixels beyond that, as
// another build of the rasteriser may put an edge a pixel aside. The two
// picture cases and the whole list's build are the slow ones: in this order
// they fall to different parts when the program runs in parts side by side.
const int kShotSize = 256;

void ExpectDrawnAsStored(const std::string& dir, const char* name, std::string args)
{
    const int size = kShotSize;
    const std::string refs = std::string(KVQ_SOURCE_DIR) + "/tests/render/models/starter_ref/";
    const std::string got = dir + "/" + name + ".png";
    args.insert(args.find(' ') + 1, dir + "/");
    ASSERT_EQ(filestest_RunTool("modeltool show " + dir + "/" + args + " > " + dir + "/show.log 2>&1"), 0)
        << name << ": " << test_ReadFile(dir + "/show.log");
    std::vector<uint32_t> drawn((size_t)size * size), want((size_t)size * size);
    ASSERT_EQ(d3dtest_ReadPng(got.c_str(), drawn.data(), size, size), 0) << got;
    if (d3dtest_ReadPng((refs + name + ".png").c_str(), want.data(), size, size) != 0) {
        ADD_FAILURE() << "no stored picture " << refs << name << ".png; " << got
                      << " in the test's folder is what was drawn (check it before storing it)";
        return;
    }
    int worst = 0;
    const int bad = d3dtest_CompareImages(drawn.data(), want.data(), size, size, 8, nullptr, &worst);
    EXPECT_LE(bad, size * size / 200) << name << ": " << bad << " pixels off by more than 8 (largest " << worst
                                      << "); " << got << " is what was drawn";
}

TEST_F(StarterModels, DrawnModelsMatchTheirReferencePictures)
{
    ASSERT_TRUE(Build({ "house.3di", "house.tga", "heli.3di", "heli.tga", "soldier.3di", "soldier.tga",
        "sol_walk.bad" }));
    ExpectDrawnAsStored(dir, "house", "house.3di house.png --yaw 210 --pitch 25");
    ExpectDrawnAsStored(dir, "heli", "heli.3di heli.png --yaw 40 --pitch 20 --dist 9");
    ExpectDrawnAsStored(dir, "soldier", "soldier.3di soldier.png --yaw 30 --pitch 10");
    ExpectDrawnAsStored(dir, "soldier_walk",
        "soldier.3di soldier_walk.png --yaw 90 --pitch 10 --pose " + dir + "/sol_walk.bad 0");
}

// Every line of models/starter.txt builds.
TEST_F(StarterModels, EveryLineOfTheListBuilds)
{
    int lines = 0;
    ASSERT_TRUE(Build({}, &lines));
    EXPECT_EQ(lines, 69 + 8 + 2 + 3 + 2 + 1 + 3 + 2 + 8 + 3 + 1 + 2) << "fifteen models (the night range's lamp and flare, the two foliage sets, the "
                                    "sky's four bodies and the Startup screen's helicopter among them), eight clips "
                                    "(the fallback clip among them) and 32 moving ones, eleven textures and three "
                                    "sight layers; the range's three pick-ups and the landing pad with their four "
                                    "textures; the player's helicopter, its cockpit with its picture and its three stores; the soldier's "
                                    "face bump map and eyes; the HUD's first power-up model and its texture; "
                                    "the AI attack and transport helicopters with their rotor disc's picture; and the two flags of capture "
                                    "the flag and their bases with their four textures; the rifle round's tracer with its two "
                                    "pictures; and the HUD model with its picture";
}

TEST_F(StarterModels, TheAimingSoldierIsDrawnAlikeOnEveryDevice)
{
    ASSERT_TRUE(Build({ "soldier.3di", "soldier.tga", "sol_fire.bad" }));
    ExpectDrawnAsStored(dir, "soldier_fire",
        "soldier.3di soldier_fire.png --yaw 60 --pitch 10 --pose " + dir + "/sol_fire.bad 14");

    // The aiming soldier on weaker devices: indexed blending, software
    // skinning and the fixed-function pipeline draw the same picture as the
    // vertex shaders, within 2% (5 of 255) but for 1% of the pixels.
    const int size = kShotSize;
    std::vector<uint32_t> vs((size_t)size * size), other((size_t)size * size);
    ASSERT_EQ(d3dtest_ReadPng((dir + "/soldier_fire.png").c_str(), vs.data(), size, size), 0);
    for (const char* profile : { "blend", "software", "fixed" }) {
        const std::string png = dir + "/soldier_" + profile + ".png";
        ASSERT_EQ(filestest_RunTool("modeltool show " + dir + "/soldier.3di " + png + " --yaw 60 --pitch 10 --pose "
                      + dir + "/sol_fire.bad 14 --profile " + profile + " > " + dir + "/show.log 2>&1"),
            0)
            << profile << ": " << test_ReadFile(dir + "/show.log");
        ASSERT_EQ(d3dtest_ReadPng(png.c_str(), other.data(), size, size), 0) << png;
        int worst = 0;
        const int bad = d3dtest_CompareImages(other.data(), vs.data(), size, size, 5, nullptr, &worst);
        EXPECT_LE(bad, size * size / 100) << profile << ": " << bad << " pixels (largest step " << worst << ")";
    }
}

} // namespace
