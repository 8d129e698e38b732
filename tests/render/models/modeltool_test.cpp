// The model tool on OBJ and glTF sources: the models it builds load through
// info and the game's cache, and dump gives back the vertices.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/str.h"
#include "platform/d3d8/d3d8test.h"
#include "render/modelfixture.h"
#include "render/models/gpm.h"
#include "soldiers/bonefile.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// OBJ indices start at 1 and run on across objects, so the one face of Body_LOD1 uses 9 10 11,
// just after the eight corners of Body. That triangle lies at z 0 inside the cube, so the second
// level leaves the bounds at -1..1 on all three axes, yet its three points are not corners of the
// cube.
const char* kCubeObj = "o Body\n"
                       "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 "
                       "8 7\nf 4 1 5\nf 4 5 8\n"
                       "o Body_LOD1\n"
                       "v -1 -1 0\nv 1 -1 0\nv 0 1 0\n"
                       "f 9 10 11\n";

// One triangle (0,0,0) (1,0,0) (0,1,0) on a node "Rotor" moved up by 2.
const char* kTriGltf
    = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
      R"("nodes":[{"name":"Rotor","mesh":0,"translation":[0,2,0]}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
      R"("buffers":[{"uri":"tri.bin","byteLength":44}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
      R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";

// The buffer that kTriGltf names as tri.bin. Nine floats fill bytes 0..35, three 16-bit indices
// fill 36..41, and the last two bytes stay zero to reach the declared byteLength of 44. glTF
// buffers are little-endian, hence the le_ writers instead of a plain copy.
std::string TriBin()
{
    std::string b(44, '\0');
    const float pos[9] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    for (int i = 0; i < 9; i++)
        le_PutF32((uint8_t*)&b[4 * i], pos[i]);
    // The indices start at 36, the byteOffset of the second buffer view; moving them means
    // changing the JSON too.
    le_PutU16((uint8_t*)&b[36], 0);
    le_PutU16((uint8_t*)&b[38], 1);
    le_PutU16((uint8_t*)&b[40], 2);
    return b;
}

// The "v" lines of an OBJ text as a set of rounded triples.
std::set<std::string> Positions(const std::string& obj)
{
    // A set drops repeats and order. A flat-shaded cube stores 24 vertices for its 8 corners, and
    // both forms give the same 8 strings here. Four decimals absorb small float differences from
    // the round trip.
    std::set<std::string> out;
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string tag;
        double x, y, z;
        // The tag has to be exactly "v", so normals and texture coordinates ("vn", "vt") are
        // passed over, as are lines without three readable numbers.
        if ((l >> tag) && tag == "v" && (l >> x >> y >> z)) {
            char buf[64];
            str_Format(buf, sizeof buf, "%.4f %.4f %.4f", x, y, z);
            out.insert(buf);
        }
    }
    return out;
}

class ModelTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The model cache is reset before and after each test, because several tests load models
        // into this process through gpm_LoadModel, while the tool runs as a separate command.
        filestest_Setup();
        gpm_Reset(0);
        dir = filestest_Dir("modeltool");
    }
    void TearDown() override { gpm_Reset(0); }
    // Runs the tool with stdout and stderr both sent to out.txt, then returns that text, so error
    // messages can be searched like normal output. Every call overwrites the same file; a caller
    // that needs earlier text must keep the returned string. The exit status goes to *rc.
    std::string Run(const std::string& args, int* rc)
    {
        *rc = filestest_RunTool("modeltool " + args + " > " + dir + "/out.txt 2>&1");
        return test_ReadFile(dir + "/out.txt");
    }
    std::string dir;
};

TEST_F(ModelTool, ObjCubeBuildsWithTwoLods)
{
    ASSERT_TRUE(test_WriteFile(dir + "/cube.obj", kCubeObj));
    int rc;
    std::string out = Run("build " + dir + "/cube.obj " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Run("info " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("kind M (segmented)"), std::string::npos) << out;
    EXPECT_NE(out.find("lods 2"), std::string::npos) << out;
    EXPECT_NE(out.find("node \"Body\""), std::string::npos) << out;
    EXPECT_NE(out.find("bounds x -1.0000..1.0000 y -1.0000..1.0000 z -1.0000..1.0000"), std::string::npos)
        << out;
    EXPECT_NE(out.find("lod 1:"), std::string::npos) << out;

    int32_t now = 0;
    // The path has no extension here, while the glTF test passes "/tri.3di"; the loader is
    // expected to accept both forms.
    ModelHeader* h = gpm_LoadModel((dir + "/cube").c_str(), &now);
    ASSERT_NE(h, nullptr) << gpm_TraceText();
    EXPECT_EQ(now, 1);
    EXPECT_EQ(h->lodCount, 2);
    // The object was written as "Body", so finding it as "body" requires a lookup that ignores
    // case.
    EXPECT_NE(gpm_FindNamedNode(h, "body"), nullptr);

    out = Run("dump " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    // The expected set holds 11 points: 8 cube corners and the 3 of Body_LOD1. So dump has to
    // write the vertices of both levels, although the face count below covers LOD 0 alone.
    std::set<std::string> want = Positions(kCubeObj);
    EXPECT_EQ(Positions(out), want);
    size_t faces = 0;
    // The leading newline ties the match to the start of a line, and resuming at + 1 moves past
    // the match just counted.
    for (size_t at = out.find("\nf "); at != std::string::npos; at = out.find("\nf ", at + 1))
        faces++;
    EXPECT_EQ(faces, 12u) << "the twelve triangles of LOD 0";
}

// --light puts a lamp on the model: info shows it in render axes with its
// reach and colour; a malformed colour is refused with the usage.
TEST_F(ModelTool, LightsAreLampsInRenderAxes)
{
    ASSERT_TRUE(test_WriteFile(dir + "/cube.obj", kCubeObj));
    int rc;
    std::string out = Run("build " + dir + "/cube.obj " + dir + "/lamp.3di --light 1 2 3 8 FFD8A0", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Run("info " + dir + "/lamp.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    // The position is given as 1 2 3 and shown as -2 3 1: the shown x is minus the given y, the
    // shown y is the given z, and the shown z is the given x. Reach and colour come back
    // unchanged.
    EXPECT_NE(
        out.find("lights 1\n  light 0: at -2.000 3.000 1.000 reach 8.000 colour FFD8A0"), std::string::npos)
        << out;
    // A word instead of hex digits, five digits instead of six, and a coordinate that is no
    // number: arguments that cannot be parsed end with status 2.
    for (const char* bad : { "--light 1 2 3 8 red", "--light 1 2 3 8 FFD8A", "--light 1 2 x 8 FFFFFF" }) {
        out = Run("build " + dir + "/cube.obj " + dir + "/bad.3di " + bad, &rc);
        EXPECT_EQ(rc, 2) << bad << "\n" << out;
    }
    // A reach of 0 parses well but is not an allowed value, so the status is 1 with a reason,
    // unlike the 2 for malformed arguments above.
    out = Run("build " + dir + "/cube.obj " + dir + "/bad.3di --light 1 2 3 0 FFFFFF", &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("a lamp's reach is above 0"), std::string::npos) << out;
}

// --blend makes the named mesh see-through: its surfaces blend by alpha
// (blend 2) with the texture's alpha, from both sides; a name that is no
// drawn mesh is refused.
TEST_F(ModelTool, BlendMakesTheNamedMeshSeeThrough)
{
    ASSERT_TRUE(test_WriteFile(dir + "/cube.obj", kCubeObj));
    int rc;
    // The option says "body" and the mesh is "Body", so this also covers matching without regard
    // to case.
    std::string out = Run("build " + dir + "/cube.obj " + dir + "/glass.3di --blend body", &rc);
    ASSERT_EQ(rc, 0) << out;
    int32_t now = 0;
    ModelHeader* h = gpm_LoadModel((dir + "/glass").c_str(), &now);
    ASSERT_NE(h, nullptr) << gpm_TraceText();
    // These two asserts guard the reference to surfaces[0] below, which needs a first level with
    // at least one surface.
    ASSERT_NE(h->lods[0], nullptr);
    ASSERT_GT(h->lods[0]->surfaceCount, 0);
    const ModelSurface& s = h->lods[0]->surfaces[0];
    EXPECT_EQ(s.blend, 2);
    EXPECT_EQ(s.stage2Mode, 2) << "the texture's alpha";
    EXPECT_NE(s.flags & GPM_SURF_TWO_SIDED, 0u);
    // The same cube built without the option is the control: it shows that the blend value comes
    // from --blend and not from the source mesh.
    out = Run("build " + dir + "/cube.obj " + dir + "/plain.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    h = gpm_LoadModel((dir + "/plain").c_str(), &now);
    ASSERT_NE(h, nullptr) << gpm_TraceText();
    EXPECT_EQ(h->lods[0]->surfaces[0].blend, 0) << "opaque without --blend";

    out = Run("build " + dir + "/cube.obj " + dir + "/bad.3di --blend rotordisc", &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("--blend names no drawn mesh \"rotordisc\""), std::string::npos) << out;
}

// A mesh named occluder_K becomes an occluder of kind K, not a drawn part.
TEST_F(ModelTool, OccluderMeshesBecomeOccludersNotParts)
{
    // LOD 0 of kCubeObj (the "Body"), and a smaller cube as the occluder.
    std::string obj = std::string(kCubeObj).substr(0, std::string(kCubeObj).find("o Body_LOD1"));
    // Cutting the text at "o Body_LOD1" leaves eight vertices, so the corners of the occluder are
    // 9..16. With the LOD 1 triangle still in place they would start at 12 and every face here
    // would point at the wrong corners.
    obj += "o occluder_0\n"
           "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
           "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
           "f 9 11 10\nf 9 12 11\nf 13 14 15\nf 13 15 16\nf 9 10 14\nf 9 14 13\nf 10 11 15\nf 10 15 14\n"
           "f 11 12 16\nf 11 16 15\nf 12 9 13\nf 12 13 16\n";
    ASSERT_TRUE(test_WriteFile(dir + "/core.obj", obj));
    int rc;
    std::string out = Run("build " + dir + "/core.obj " + dir + "/core.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Run("info " + dir + "/core.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("occluders 1"), std::string::npos) << out;
    // The occluder keeps its 8 shared corners for 12 triangles; it is not split into 24
    // flat-shaded vertices as the drawn cube is.
    EXPECT_NE(out.find("occluder 0: kind 0 rooms 0 0, 8 corners, 12 faces"), std::string::npos) << out;
    // The closing quote in the search text matches a quoted node name, not the "occluder 0:" line
    // that info is expected to print.
    EXPECT_EQ(out.find("occluder_0\""), std::string::npos) << "no part of that name: " << out;
    EXPECT_NE(out.find("bounds x -1.0000..1.0000"), std::string::npos) << out;

    // An occluder of an unknown kind, or not closed, is refused.
    for (const char* name : { "occluder_2", "occluder_x" }) {
        // The length 10 is that of "occluder_0". Only the object name changes, so the geometry
        // stays a valid closed cube and the name alone must cause the refusal.
        std::string bad = obj;
        bad.replace(bad.find("occluder_0"), 10, name);
        ASSERT_TRUE(test_WriteFile(dir + "/bad.obj", bad));
        out = Run("build " + dir + "/bad.obj " + dir + "/bad.3di", &rc);
        EXPECT_NE(rc, 0) << name << ": " << out;
    }
    // Drops the last four triangles, which are the sides at y 0.5 and x -0.5. The remaining eight
    // leave edges that belong to a single triangle, so the mesh is no longer closed.
    std::string open = obj.substr(0, obj.rfind("f 11 12 16"));
    ASSERT_TRUE(test_WriteFile(dir + "/open.obj", open));
    out = Run("build " + dir + "/open.obj " + dir + "/open.3di", &rc);
    EXPECT_NE(rc, 0) << "four sides and no lid: " << out;
}

// Meshes named coll_... become volumes of the node they name, not drawn.
TEST_F(ModelTool, CollisionMeshesBecomeVolumesOfTheirNodes)
{
    std::string obj = std::string(kCubeObj).substr(0, std::string(kCubeObj).find("o Body_LOD1"));
    // A slab x 0..0.5 (y -1..1, z -1..1) three times over: solid, a region
    // of code 4 and a door trigger.
    const char* slab
        = "v 0 -1 -1\nv 0.5 -1 -1\nv 0.5 1 -1\nv 0 1 -1\nv 0 -1 1\nv 0.5 -1 1\nv 0.5 1 1\nv 0 1 1\n";
    // Index of the first corner of the current slab: 9 follows the eight corners of Body, and each
    // slab adds 8. For the first slab the faces are 9 10 11, 12 13 14 and 15 16 9; the remainder
    // by 8 wraps the last index back to the start. Every corner is thus used by a face, though
    // three triangles do not close the box.
    int base = 9;
    // The endings ".a" and ".b" are not part of the node name, and "body" differs from "Body" in
    // case; all three volumes must still land on the same node, part 0.
    for (const char* name : { "coll_solid_Body", "coll_region_4_body.a", "coll_door_Body.b" }) {
        obj += std::string("o ") + name + "\n" + slab;
        // Three triangles over the eight corners.
        for (int t = 0; t < 3; t++)
            obj += "f " + std::to_string(base + 3 * t) + " " + std::to_string(base + 3 * t + 1) + " "
                + std::to_string(base + (3 * t + 2) % 8) + "\n";
        base += 8;
    }
    ASSERT_TRUE(test_WriteFile(dir + "/vol.obj", obj));
    int rc;
    std::string out = Run("build " + dir + "/vol.obj " + dir + "/vol.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Run("info " + dir + "/vol.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("nodes 1\n"), std::string::npos) << "the volumes are not drawn: " << out;
    // The 12 faces are the triangles of the drawn cube. The nine slab triangles are not added to
    // them; the slabs appear as the 3 volumes.
    EXPECT_NE(out.find("collision 1 parts, 12 faces, 3 volumes"), std::string::npos) << out;
    // A plane is a normal and d, with normal . p + d = 0 on the plane and negative values inside.
    // For the face at x 0.5, 1 * 0.5 - 0.5 = 0, and the middle at x 0.25 gives -0.25. Six planes
    // are expected although the slab was given as three triangles.
    EXPECT_NE(
        out.find("part 0 volume 0: type 1 value 0, x 0.0000..0.5000 y -1.0000..1.0000 z -1.0000..1.0000, 6 "
                 "planes\n"
                 "    plane -1.0000 0.0000 0.0000 d 0.0000\n    plane 1.0000 0.0000 0.0000 d -0.5000\n"),
        std::string::npos)
        << out;
    // The region code 4 from the mesh name arrives as the value; the solid and door volumes carry
    // 0.
    EXPECT_NE(out.find("part 0 volume 1: type 8 value 4,"), std::string::npos) << out;
    EXPECT_NE(out.find("part 0 volume 2: type 9 value 0,"), std::string::npos) << out;

    // A name off the rules, or a node that is not drawn, is refused.
    for (const char* name : { "coll_wall_Body", "coll_region_x_Body", "coll_solid_Roof" }) {
        // In turn: an unknown volume word, a region code that is no number, and a node the model
        // does not have. The length 15 is that of "coll_solid_Body".
        std::string bad = obj;
        bad.replace(bad.find("coll_solid_Body"), 15, name);
        ASSERT_TRUE(test_WriteFile(dir + "/bad.obj", bad));
        out = Run("build " + dir + "/bad.obj " + dir + "/bad.3di", &rc);
        EXPECT_NE(rc, 0) << name << ": " << out;
    }
}

TEST_F(ModelTool, GltfTriangleKeepsItsNodeAndPlacement)
{
    ASSERT_TRUE(test_WriteFile(dir + "/tri.gltf", kTriGltf));
    // The "uri" in the glTF text is a bare file name, so the buffer has to lie in the same
    // directory as tri.gltf.
    ASSERT_TRUE(test_WriteFile(dir + "/tri.bin", TriBin()));
    // The second level repeats the triangle where the node's translation puts it, with y raised by
    // 2. Both levels therefore reduce to the same three points in the dump check below, while the
    // vertex count is 3 + 3 = 6.
    ASSERT_TRUE(test_WriteFile(dir + "/low.obj", "o Low\nv 0 2 0\nv 1 2 0\nv 0 3 0\nf 1 2 3\n"));
    int rc;
    std::string out = Run("build " + dir + "/tri.gltf " + dir + "/tri.3di --lod " + dir + "/low.obj", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Run("info " + dir + "/tri.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("vertices 6"), std::string::npos) << out;
    // The node is shown at the centre of its placed vertices, not at its glTF origin of (0, 2, 0):
    // x is (0 + 1 + 0) / 3 = 0.3333 and y is (2 + 2 + 3) / 3 = 2.3333.
    EXPECT_NE(out.find("node \"Rotor\" segment 0 at 0.3333 2.3333 0.0000"), std::string::npos) << out;
    ModelHeader* h = gpm_LoadModel((dir + "/tri.3di").c_str(), nullptr);
    ASSERT_NE(h, nullptr) << gpm_TraceText();
    EXPECT_EQ(h->lodCount, 2);
    // With a second path dump writes the OBJ there, so the text is read from that file and not
    // from what Run returns.
    out = Run("dump " + dir + "/tri.3di " + dir + "/tri.obj", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string obj = test_ReadFile(dir + "/tri.obj");
    EXPECT_EQ(Positions(obj),
        (std::set<std::string> { "0.0000 2.0000 0.0000", "1.0000 2.0000 0.0000", "0.0000 3.0000 0.0000" }));
    EXPECT_NE(obj.find("o Rotor\nf 1/1/1 2/2/2 3/3/3\n"), std::string::npos) << obj;
}

TEST_F(ModelTool, InfoGivesTheReadersReason)
{
    ASSERT_TRUE(test_WriteFile(dir + "/cube.obj", kCubeObj));
    int rc;
    Run("build " + dir + "/cube.obj " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0);
    std::string bytes = test_ReadFile(dir + "/cube.3di");
    // The third byte of the file holds the model kind. Changing it alone leaves the rest of the
    // file as built, so the reader's message must name this byte.
    bytes[2] = 'X';
    ASSERT_TRUE(test_WriteFile(dir + "/bad.3di", bytes));
    std::string out = Run("info " + dir + "/bad.3di", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("model kind 'X'"), std::string::npos) << out;
    // These 100 bytes still carry the bad kind, yet the expected message is about length: the size
    // has to be checked before the kind is read.
    ASSERT_TRUE(test_WriteFile(dir + "/short.3di", bytes.substr(0, 100)));
    out = Run("info " + dir + "/short.3di", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("shorter than a model header"), std::string::npos) << out;
    // A comment line is valid OBJ text but gives no mesh, and build must fail instead of writing
    // an empty model.
    ASSERT_TRUE(test_WriteFile(dir + "/empty.obj", "# nothing\n"));
    Run("build " + dir + "/empty.obj " + dir + "/e.3di", &rc);
    EXPECT_NE(rc, 0);
}

TEST_F(ModelTool, PlanGivesTheBufferPlaceUnderEachProfile)
{
    // The OBJ cube: 6 faces of 4 corners (flat normals) + 3 vertices, no
    // second layer, no tangents; 36 + 3 indices.
    ASSERT_TRUE(test_WriteFile(dir + "/cube.obj", kCubeObj));
    int rc;
    std::string out = Run("build " + dir + "/cube.obj " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Run("plan " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("kind M, 27 vertices, 39 indices"), std::string::npos) << out;
    // The sizes follow from the counts: 27 vertices * 32 bytes = 864, and 39 indices * 2 bytes =
    // 78. The text ends right after "0x", so the value of the material flags is left open while
    // everything before it must match exactly.
    EXPECT_NE(out.find("profile vs: T&L 1, vertex shaders 1, pixel shaders 1, indexed blending 1\n"
                       "  layout Segmented1, stride 32\n"
                       "  pools: primary video, secondary video; uses secondary path 0\n"
                       "  lists: Vid Segmented1\n"
                       "  vertices 27 (864 bytes a list), indices 39 (78 bytes)\n"
                       "  bound: primary yes, secondary yes\n"
                       "  lod 0 segment 0: draws on primary 1, secondary 0\n"
                       "  lod 1 segment 0: draws on primary 1, secondary 0\n"
                       "  Created VB - Segmented1: 1 models  (0k)  v =   27 i =   39\n"
                       "  lod 0 surface 0: shader kind 0, flags 0x0\n"
                       "    normal set:\n"
                       "      pass 0: material flags 0x"),
        std::string::npos)
        << out;
    // Blending without vertex shaders is a profile of its own.
    EXPECT_NE(out.find("profile blend: T&L 1, vertex shaders 0, pixel shaders 0, indexed blending 1\n"),
        std::string::npos)
        << out;
    // Without shaders or indexed blending the primary buffer stays in video memory, but this model
    // gets no secondary one.
    EXPECT_NE(out.find("profile tl: T&L 1, vertex shaders 0, pixel shaders 0, indexed blending 0\n"
                       "  layout Segmented1, stride 32\n"
                       "  pools: primary video, secondary none; uses secondary path 0\n"
                       "  lists: Vid Segmented1\n"),
        std::string::npos)
        << out;
    // In system memory the counts and sizes are unchanged; the pools and the "Sys" list are what
    // differ.
    EXPECT_NE(out.find("pools: primary system, secondary system; uses secondary path 0\n"
                       "  lists: Sys Segmented1\n"
                       "  vertices 27 (864 bytes a list), indices 39 (78 bytes)\n"
                       "  bound: primary yes, secondary yes\n"),
        std::string::npos)
        << out;
    // Naming a profile limits the report to it, so the "vs" section must be gone while both levels
    // are still planned.
    out = Run("plan " + dir + "/cube.3di --profile software", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("profile vs"), std::string::npos) << out;
    EXPECT_NE(out.find("lod 1 segment 0: draws on primary 1, secondary 0"), std::string::npos) << out;
    out = Run("plan " + dir + "/cube.3di --profile fast", &rc);
    EXPECT_NE(rc, 0) << out;
    out = Run("plan " + dir + "/none.3di", &rc);
    EXPECT_NE(rc, 0) << out;
}

TEST_F(ModelTool, PlanPlacesATangentModelTwiceOnTAndLWithoutVertexShaders)
{
    // One triangle on a surface needing tangent-space shading, with tangents.
    ModelSource src;
    // The model is put together in memory because the cube built from OBJ has no tangents. The
    // surface flag asks for tangent-space shading, and the header needs both GPM_HAS_STREAM and
    // the stream pointer to supply the data: six floats for each of the 8 vertices.
    src.Init('M');
    SetVerticesM(src, CubeVertices());
    RenderModel* m = AddLod(src, 0, 1, 1);
    m->surfaces[0].flags = GPM_SURF_TANGENT_SPACE;
    AddGroup(src, m, 0, { { 0, 1, 2 } });
    src.Header().flags |= GPM_HAS_STREAM;
    src.Header().stream = src.Array<VertexStream>(1);
    src.Header().stream->data = src.Array<float>(8 * 6);
    ASSERT_TRUE(test_WriteFile(dir + "/tan.3di", src.Bytes()));
    int rc;
    std::string out = Run("plan " + dir + "/tan.3di --profile tl", &rc);
    ASSERT_EQ(rc, 0) << out;
    // 8 x 64 = 512 bytes a list; the video list is built first.
    EXPECT_NE(out.find("  layout SegTangent, stride 64\n"
                       "  pools: primary video, secondary system; uses secondary path 1\n"
                       "  lists: Sys SegTangent Vid SegTangent\n"
                       "  vertices 8 (512 bytes a list), indices 3 (6 bytes)\n"
                       "  bound: primary yes, secondary yes\n"
                       "  lod 0 segment 0: draws on primary 1, secondary 1\n"
                       "  Created VB - SegTangent: 1 models  (0k)  v =    8 i =    3\n"
                       "  Created VB - SegTangent: 1 models  (0k)  v =    8 i =    3\n"),
        std::string::npos)
        << out;
    out = Run("plan " + dir + "/tan.3di --profile vs", &rc);
    ASSERT_EQ(rc, 0) << out;
    // With vertex shaders one video list is enough, in place of the system and video pair under
    // "tl".
    EXPECT_NE(out.find("  pools: primary video, secondary video; uses secondary path 1\n"
                       "  lists: Vid SegTangent\n"),
        std::string::npos)
        << out;
    // The surface is drawn from the secondary buffer alone here, whereas "tl" draws it from both.
    EXPECT_NE(out.find("  lod 0 segment 0: draws on primary 0, secondary 1\n"), std::string::npos) << out;
}

// A palette-skinned bar two units tall on two bones: the lower half on bone
// 0, the upper half on bone 1, one batch with the palette {0, 1}.
std::string SkinnedBar()
{
    // Four rings of four corners, at y 0, 2/3, 4/3 and 2. Rings 0 and 1 follow bone 0, rings 2 and
    // 3 follow bone 1, each with full weight, so the middle section spans the two bones and takes
    // up the whole bend.
    ModelSource s;
    s.Init('P');
    const int n = 16;
    ModelVertexP* v = s.Array<ModelVertexP>(n);
    for (int i = 0; i < n; i++) {
        // The low bit of corner picks the x side and the next bit the z side. Vertex 6 is level 1,
        // corner 2: x -0.3, y 0.667, z 0.3.
        const int level = i / 4, corner = i % 4;
        v[i].pos[0] = (corner & 1) ? 0.3f : -0.3f;
        v[i].pos[1] = (float)level * 2.0f / 3.0f;
        v[i].pos[2] = (corner & 2) ? 0.3f : -0.3f;
        // Corners 1 and 2 are diagonal opposites, so every side of the bar runs from u 0 at one
        // edge to u 1 at the other.
        v[i].uv0[0] = (corner == 1 || corner == 2) ? 1.0f : 0.0f;
        v[i].uv0[1] = (float)level / 3.0f;
        v[i].weight[0] = 1.0f;
        v[i].bone[0] = level >= 2 ? 1 : 0;
        v[i].normal[0] = (corner & 1) ? 0.7f : -0.7f;
        v[i].normal[2] = (corner & 2) ? 0.7f : -0.7f;
    }
    s.Header().vertices = v;
    s.Header().vertexCount = n;
    RenderModel* m = AddLod(s, 0, 2, 1, GPM_LOD_SKINNED);
    // Textured from "bar.tga" beside it.
    s.res.textures = s.Array<ModelTexture>(1);
    s.res.textureCount = 1;
    str_Copy(s.res.textures[0].name, sizeof s.res.textures[0].name, "bar.tga");
    s.res.textures[0].width = s.res.textures[0].height = 16;
    m->surfaces[0].stage1Mode = 2;
    m->surfaces[0].schemeTexture[0] = 0;
    m->surfaces[0].alpha = 255;
    // The four sides of each of the three sections, both windings so that
    // culling leaves every side drawn.
    std::vector<uint16_t> idx;
    // Corners are numbered by bits, not around the outline, so the walk around the bar is 0, 1, 3,
    // 2. Taking them in plain order would cut across the inside.
    static const int side[4][2] = { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 } };
    for (int level = 0; level < 3; level++)
        for (const auto& e : side) {
            const uint16_t a = (uint16_t)(level * 4 + e[0]), b = (uint16_t)(level * 4 + e[1]);
            // Adding 4 gives the same corner one ring higher. At level 1 with side { 1, 3 }, a is
            // 5 and b is 7, giving triangles 5 7 11 and 5 11 9; the reversed loop then adds 9 11 5
            // and 11 7 5.
            const uint16_t quad[6] = { a, b, (uint16_t)(b + 4), a, (uint16_t)(b + 4), (uint16_t)(a + 4) };
            for (int k = 0; k < 6; k++)
                idx.push_back(quad[k]);
            for (int k = 5; k >= 0; k--)
                idx.push_back(quad[k]);
        }
    LodBuilder lb { &s, m };
    PrimitiveBatch* b = lb.Batches({ idx }, &m->surfaces[0]);
    // The batch covers all 16 vertices. Its palette maps slot 0 to bone 0 and slot 1 to bone 1, so
    // the bone numbers stored in the vertices read the same as slots or as bones.
    b->span = n;
    b->paletteSize = 2;
    b->palette[0] = 0;
    b->palette[1] = 1;
    m->skin = s.Array<SkinBlock>(1);
    m->skin->groups = s.Array<PrimitiveGroup>(1);
    m->skin->groupCount = 1;
    m->skin->groups[0].first = b;
    m->skin->groups[0].firstCount = 1;
    return s.Bytes();
}

// A 16 x 16 uncompressed 32-bit TGA of orange and cream stripes, rows
// bottom first.
std::string StripeTga()
{
    // The TGA header is 18 bytes. Width and height are 16-bit with the low byte first, so 16 fits
    // in bytes 12 and 14 and their high bytes stay zero.
    std::string t(18, '\0');
    t[2] = 2; // true colour
    t[12] = t[14] = 16; // width, height
    t[16] = 32;
    t[17] = 8; // alpha bits
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Bands of four rows alternate, starting with cream at the bottom. TGA stores blue
            // first, so cream is red 240, green 230, blue 200.
            const bool cream = (y / 4) % 2 == 0;
            const uint8_t bgra[4] = { (uint8_t)(cream ? 200 : 40), (uint8_t)(cream ? 230 : 110),
                (uint8_t)(cream ? 240 : 220), 255 };
            t.append((const char*)bgra, 4);
        }
    return t;
}

// Bone 1 turned 40 degrees about the render Z axis, bone 0 left alone.
std::string BendClip()
{
    static const uint16_t lengths[1] = { 1 };
    static const Quat still[2] = { { 0, 0, 0, 1 }, { 0, 0, 0, 1 } };
    // A quaternion holds the sine and cosine of half the angle, so a 40 degree turn needs those of
    // 20, placed in z and w.
    const float h = 0.34202014f, c = 0.93969262f; // sin and cos of 20 degrees
    const Quat bent[2] = { { 0, 0, h, c }, { 0, 0, h, c } };
    BonesSourceBone bones[2] = {
        { "ROOT", 0, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 1, lengths, still },
        { "TOP", 1, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 1, lengths, bent },
    };
    BonesSource src {};
    src.fps = 30;
    src.frameCount = 1;
    src.boneCount = 2;
    src.bones = bones;
    ByteBuffer out;
    bytebuf_Init(&out);
    std::string bytes;
    // A failed write leaves bytes empty, which the caller checks for. The data is copied out
    // before the release, since the buffer's memory must not be read after it.
    if (bonefile_Write(&src, &out) == 0)
        bytes.assign((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    return bytes;
}

// "modeltool show" of dir/<model>.3di under each device profile, the
// pictures read back (256 x 256) into *shots, the vertex-shader one first:
// the model covers part of the picture, and every other profile draws it as
// the vertex shaders do, colours within 2% (5 of 255), at most 1% of the
// pixels beyond that.
void ExpectTheSamePictureUnderEveryProfile(const std::string& dir, const char* model, const std::string& pose,
    std::vector<std::vector<uint32_t>>* shots)
{
    // "vs" must stay first: shots[0] is the reference for the others. The entries of *shots are
    // matched to this list by index, so the vector has to come in empty.
    const char* profiles[] = { "vs", "blend", "software", "fixed" };
    const int size = 256;
    for (const char* p : profiles) {
        const std::string png = dir + "/" + model + "_" + p + ".png";
        const int rc = filestest_RunTool(std::string("modeltool show ") + dir + "/" + model + ".3di " + png
            + pose + " --profile " + p + " > " + dir + "/out.txt 2>&1");
        // A fatal assert in a helper returns from the helper alone, leaving *shots short; a caller
        // that goes on to use the pictures must test HasFatalFailure first.
        ASSERT_EQ(rc, 0) << model << " " << p << ": " << test_ReadFile(dir + "/out.txt");
        shots->emplace_back((size_t)size * size);
        ASSERT_EQ(d3dtest_ReadPng(png.c_str(), shots->back().data(), size, size), 0) << png;
    }
    int covered = 0;
    // The mask drops alpha, and 0x404858 is the colour counted as background. More than 65536 / 50
    // = 1310 pixels must differ from it, so that blank pictures cannot pass by agreeing with one
    // another.
    for (uint32_t px : (*shots)[0])
        covered += (px & 0xFFFFFF) != 0x404858;
    EXPECT_GT(covered, size * size / 50) << model << ": the model covers part of the picture";
    for (size_t k = 1; k < shots->size(); k++) {
        int delta = 0;
        const int differ
            = d3dtest_CompareImages((*shots)[k].data(), (*shots)[0].data(), size, size, 5, nullptr, &delta);
        // At most 65536 / 100 = 655 pixels may go beyond the colour tolerance.
        EXPECT_LE(differ, size * size / 100)
            << model << ": " << profiles[k] << " against vs (largest step " << delta << ")";
    }
}

TEST_F(ModelTool, ShowDrawsTheSameSceneUnderEveryProfile)
{
    ASSERT_TRUE(test_WriteFile(dir + "/bar.3di", SkinnedBar()));
    ASSERT_TRUE(test_WriteFile(dir + "/bar.tga", StripeTga()));
    const std::string clip = BendClip();
    ASSERT_FALSE(clip.empty());
    // The file holds a valid clip; ".bad" is its extension here, not a mark of broken input as in
    // the "bad" files of other tests.
    ASSERT_TRUE(test_WriteFile(dir + "/bend.bad", clip));
    std::vector<std::vector<uint32_t>> bent;
    ExpectTheSamePictureUnderEveryProfile(dir, "bar", " --pose " + dir + "/bend.bad 0", &bent);
    // bent[0] is read below and exists only if the helper got through its asserts.
    ASSERT_FALSE(HasFatalFailure());
    // The pose bends the bar: the unposed picture differs from the posed one.
    const int size = 256;
    int rc;
    std::string out = Run("show " + dir + "/bar.3di " + dir + "/straight.png", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<uint32_t> straight((size_t)size * size);
    ASSERT_EQ(d3dtest_ReadPng((dir + "/straight.png").c_str(), straight.data(), size, size), 0);
    // The limit is the same 655 pixels that the profiles may differ by, now as a minimum: the
    // change made by the pose has to exceed the accepted drawing differences.
    EXPECT_GT(d3dtest_CompareImages(straight.data(), bent[0].data(), size, size, 5, nullptr, nullptr),
        size * size / 100);
}

TEST_F(ModelTool, ShowDrawsTheObjCubeAlikeUnderEveryProfile)
{
    ASSERT_TRUE(test_WriteFile(dir + "/cube.obj", kCubeObj));
    int rc;
    std::string out = Run("build " + dir + "/cube.obj " + dir + "/cube.3di", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::vector<uint32_t>> shots;
    // The cube has no bones, so the pose argument is empty and this covers the unskinned path
    // through the same comparison. The call comes last, so no check for a fatal failure is needed
    // after it.
    ExpectTheSamePictureUnderEveryProfile(dir, "cube", "", &shots);
}

} // namespace
