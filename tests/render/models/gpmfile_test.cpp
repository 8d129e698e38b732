// 3DI files made by the writer and laid out by hand: what the reader links
// and derives, and the malformed files it refuses without leaving memory
// behind.
#include "render/models/gpmfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "render/modelfixture.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmbuild.h"
#include "support/files_env.h"

namespace {

// The main heap's block count and bytes: a refused file leaves both as they were.
struct HeapMark
{
    int32_t count;
    uint32_t bytes;
    static HeapMark Now()
    {
        HeapMark m;
        // mem_GetStats reports a third figure, which the comparison leaves out: a heap with the
        // same blocks and bytes still counts as unchanged when its free space is broken up
        // differently.
        int32_t gaps;
        mem_GetStats(&m.count, &m.bytes, &gaps);
        return m;
    }
    bool operator==(const HeapMark& o) const { return count == o.count && bytes == o.bytes; }
};

// Models that Read accepts belong to the fixture, so a test must not free or delete the pointers
// it gets. They stay alive until TearDown, which also lets a test hold several at once. The two
// reader settings are global and outlast a test, so SetUp puts both back to 0 whatever the test
// before it chose.
class GpmFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        gpm_SetReadScheme(0);
        gpm_SetFieldReads(0);
        // The mark comes after the setup calls, so anything those allocate belongs to the baseline
        // and is not counted against the models.
        before = HeapMark::Now();
    }
    void TearDown() override
    {
        gpm_SetFieldReads(0);
        for (ModelResource* r : loaded)
            gpm_FreeModel(r);
        // gpm_FreeModel releases the blocks inside a resource but not the resource itself, which
        // came from new, so the deletes follow in a second pass once no model's contents are
        // needed.
        for (ModelResource* r : loaded)
            delete r;
        EXPECT_TRUE(HeapMark::Now() == before) << "every block of a model is freed";
    }
    // Reads bytes into a fresh resource; NULL when refused (then freed at once).
    ModelResource* Read(const std::string& bytes)
    {
        // The resource starts value-initialised because gpm_FreeModel is also called on it after a
        // refusal. Fields the reader never reached then hold zero or null and not stray values.
        ModelResource* r = new ModelResource {};
        if (gpm_ReadModelBytes(r, (const uint8_t*)bytes.data(), bytes.size()) != 0) {
            gpm_FreeModel(r);
            delete r;
            return nullptr;
        }
        loaded.push_back(r);
        return r;
    }
    // Refused, with the heap as it was.
    void ExpectRefused(const std::string& bytes, const char* what)
    {
        // The caller has finished building the bytes by the time this runs, so the mark covers the
        // read alone. The caller's source model may still be alive, and it counts equally on both
        // sides.
        HeapMark mark = HeapMark::Now();
        EXPECT_EQ(Read(bytes), nullptr) << what;
        EXPECT_TRUE(HeapMark::Now() == mark) << what << ": nothing left allocated";
    }
    std::vector<ModelResource*> loaded;
    HeapMark before {};
};

// The acceptance model: 'M', two LODs, three segments in LOD 0 with a later
// group, layered surfaces, a light block of version 256, a vertex stream of
// stored size 0, a cube occluder, nodes, textures, register bindings and a
// collision model of one part.
struct FullModel : ModelSource
{
    // Kept as a member so that a test can sum the source bytes later and compare them with the sum
    // the reader stored.
    std::vector<ModelVertexM> verts = CubeVertices();

    // Passing 255 builds the same model with an older light block and nothing else changed, so a
    // difference in what loads comes from the light version alone.
    FullModel(int32_t lightVersion = 256)
    {
        Init('M');
        ModelHeader& h = Header();
        // The three flags announce the light block, the vertex stream and the occluders that
        // follow the LODs. Together they make the value 7 that the header test finds at byte 24.
        h.flags = GPM_HAS_LIGHTS | GPM_HAS_STREAM | GPM_HAS_OCCLUDERS;
        for (int i = 0; i < 16; i++)
            h.unread8[i] = (uint8_t)(0xA0 + i);
        h.lodThreshold[0] = 40 << 16;
        h.lodThreshold[1] = 10 << 16;
        // 'g' sits in the lowest byte, and the file is little-endian, so the four bytes on disk
        // read "gdlb".
        h.kindTag[0] = ('b' << 24) | ('l' << 16) | ('d' << 8) | 'g';
        h.radius = 3 << 16;
        SetVerticesM(*this, verts);

        h.nodeCount = 2;
        h.nodes = Array<ModelNode>(2);
        str_Copy(h.nodes[0].name, sizeof(h.nodes[0].name), "LOOK");
        str_Copy(h.nodes[1].name, sizeof(h.nodes[1].name), "TARGET");
        h.nodes[1].pos[2] = 5 << 16;
        h.nodes[1].segment = -1;

        res.textureCount = 2;
        res.textures = Array<ModelTexture>(2);
        str_Copy(res.textures[0].name, sizeof(res.textures[0].name), "wall.tga");
        // The ids 4 and 5 differ from the array slots 0 and 1, so a reader that took an id for a
        // slot would be caught by the texture checks.
        res.textures[0].id = 4;
        str_Copy(res.textures[1].name, sizeof(res.textures[1].name), "roof.tga");
        str_Copy(res.textures[1].secondName, sizeof(res.textures[1].secondName), "roofa.tga");
        res.textures[1].id = 5;
        res.textures[1].flags = 0x100;

        Collision();

        // LOD 0: surfaces 0 (with its second layer 1), 2 and 3.
        RenderModel* m = AddLod(*this, 0, 3, 4, GPM_LOD_HAS_NODES);
        ModelSurface* s = m->surfaces;
        s[0].flags = GPM_SURF_FRAME_RUN;
        s[0].value = 100;
        s[0].frameSelector = 1;
        s[0].hasSecondLayer = 1;
        s[0].stage1Mode = 2;
        // One texture id per read scheme: scheme 0 picks id 5, which is textures[1], scheme 1
        // picks id 4, which is textures[0], and scheme 2 picks -1, which leaves the surface
        // without a texture. The rgb rows below are chosen by the scheme in the same way.
        s[0].schemeTexture[0] = 5;
        s[0].schemeTexture[1] = 4;
        s[0].schemeTexture[2] = -1;
        s[0].rgb[0][0] = 0x11, s[0].rgb[0][1] = 0x22, s[0].rgb[0][2] = 0x33;
        s[0].rgb[1][0] = 0x44, s[0].rgb[1][1] = 0x55, s[0].rgb[1][2] = 0x66;
        s[0].animU = { 113, 1, 0, 0, 0 }; // binding 1: not a register
        s[0].animV = { 113, 0, 0, 0, 0 }; // binding 0: "helo_rotor"
        s[0].alphaAnim = { 112, 1, 0, 0, 0 }; // a waveform: untouched
        s[1].flags = GPM_SURF_FRAME_RUN;
        s[1].value = -100;
        s[1].colourAnim = { 114, 0, 0, 0, 0xFFFFFF };
        s[2].stage1Mode = 1;
        // With first-stage mode 1 and second-stage mode 2, the texture comes from secondTexture,
        // id 4, and not from the scheme ids.
        s[2].stage2Mode = 2;
        s[2].secondTexture = 4;
        s[3].stage1Mode = 2;
        s[3].schemeTexture[0] = 9; // no such texture
        // The first list has batches of 3 and 6 indices and the second list one of 3, so the index
        // positions of this group are 0, 3 and 9. Batches start on surface 0, and the lines below
        // move some of them to other surfaces. Segment 2 gets no group at all, to cover an empty
        // segment, whose group pointer must load as null.
        AddGroup(*this, m, 0, { { 0, 1, 2 }, { 2, 3, 4, 4, 5, 6 } }, { { 5, 6, 7 } });
        AddGroup(*this, m, 0, { { 1, 2, 3 } }); // a later group: never numbered
        AddGroup(*this, m, 1, { { 3, 4, 5 } });
        m->segments[0].groups[0].first[1].surface = &s[2];
        m->segments[0].groups[0].first[1].strip = 1;
        m->segments[1].groups[0].first[0].surface = &s[3];
        m->segments[1].pivot[1] = 2.5f;
        m->nodes = Array<RenderNode>(3);
        // Uniform scale makes ctrl[3] the one scale controller in use. ctrl[4] carries the same
        // kind and binding, so a reader that bound it regardless would turn its 0 into 45.
        m->nodes[1].flags = GPM_NODE_ANIMATED | GPM_NODE_ROTATION | GPM_NODE_UNIFORM_SCALE;
        m->nodes[1].ctrl[1] = { 113, 0, 0, 0, 0 };
        m->nodes[1].ctrl[3] = { 113, 0, 0, 0, 0 };
        m->nodes[1].ctrl[4] = { 113, 0, 0, 0, 0 }; // not read with uniform scale
        m->pointCount = 2;
        m->points = Array<RenderPoint>(2);
        m->points[1] = { 1.0f, 2.0f, 3.0f };
        m->looseCount = 1;
        m->loose = Array<LooseBatch>(1);
        m->loose[0].surface = &s[2];
        m->loose[0].count = 3;
        m->loose[0].indices = Array<uint16_t>(3);
        // 7 is the last of the 8 cube vertices, so the loose batch sits right at the edge of what
        // is accepted. One of the spoiled models uses 8.
        m->loose[0].indices[2] = 7;
        m->projectorCount = 1;
        m->projectors = Array<Projector>(1);
        m->projectors[0].surface = &s[3];
        m->projectors[0].direction[2] = -1.0f;
        m->autoFrameCount = 4;
        m->autoFramePeriod = 8;

        // The second LOD has its own surface list of one and a batch of 6 indices. Its position
        // continues from the first LOD's total of 18 and brings the model to 24.
        RenderModel* m1 = AddLod(*this, 1, 1, 1);
        AddGroup(*this, m1, 0, { { 0, 1, 2, 2, 3, 0 } });

        h.bindingCount = 2;
        h.bindings = Array<CtrlRegBinding>(2);
        // Controllers of kind 113 or 114 hold a number into this list until the reader swaps it
        // for the register the name resolves to. The second name matches no register, to show what
        // an unknown one falls back to.
        str_Copy(h.bindings[0].name, sizeof(h.bindings[0].name), "helo_rotor");
        str_Copy(h.bindings[1].name, sizeof(h.bindings[1].name), "NO_SUCH_REG");
        h.matrixCount = 1;
        h.matrices = Array<NodeMatrix>(1);
        h.matrices[0].m[0] = h.matrices[0].m[5] = h.matrices[0].m[10] = h.matrices[0].m[15] = 1.0f;

        h.lights = Array<LightBlock>(1);
        h.lights->version = lightVersion;
        h.lights->count = 1;
        h.lights->lights = Array<LightPoint>(1);
        h.lights->lights[0].colour = { 113, 0, 0, 0x102030, 0 };
        h.lights->lights[0].radius = 6.0f;
        h.lights->lights[0].room = 2;

        h.stream = Array<VertexStream>(1);
        h.stream->size = 0; // stands for 8 x 24 bytes
        h.stream->data = Array<float>(8 * 6);
        // Each float equals its own position, so checking data[47] against 47 shows that all 192
        // bytes were read and that they began at the right place.
        for (int i = 0; i < 8 * 6; i++)
            h.stream->data[i] = (float)i;

        Occluders();
    }

    void Collision()
    {
        CollisionModel* c = Array<CollisionModel>(1);
        // Boxes hold a low and a high value in turn for x, y and z, so the even slots get the
        // minus and the odd ones the plus.
        for (int a = 0; a < 6; a++)
            c->box[a] = (a & 1 ? 1 : -1) << 16;
        c->vertexCount = 3;
        c->vertices = Array<CollisionVertex>(3);
        c->vertices[2] = { 256, 0, 512, {} };
        c->normalCount = 1;
        c->normals = Array<FaceNormal>(1);
        c->normals[0] = { 0, 0, 16384, {} };
        c->faceCount = 1;
        c->faces = Array<CollisionFace>(1);
        c->faces[0].vertex[0] = 0, c->faces[0].vertex[1] = 1, c->faces[0].vertex[2] = 2;
        c->faces[0].material = 17;
        c->partCount = 1;
        c->parts = Array<CollisionPart>(1);
        CollisionPart& p = c->parts[0];
        // A part stores counts and no offsets: it takes its share from the front of the lists
        // common to the whole collision model. With one part these counts equal the totals, so
        // raising faceCount to 2 already runs past the end.
        p.vertexCount = 3, p.faceCount = 1, p.normalCount = 1, p.volumeCount = 2;
        int32_t box[6] = { 0, 1, 0, 1, 0, 1 };
        memcpy(p.box, box, sizeof box);
        c->pointCount = 2;
        c->points = Array<CollisionPoint>(2);
        c->points[1] = { 1 << 16, 2 << 16, 3 << 16 };
        // The volumes share this list in order. Volume 0 takes one plane and volume 1 the next
        // two, so planes[2] is the second plane of volume 1.
        c->planeCount = 3;
        c->planes = Array<VolumePlane>(3);
        c->planes[2] = { { 0, 0, 1 << 16 }, -(4 << 16) };
        c->volumeCount = 2;
        c->volumes = Array<CollisionVolume>(2);
        c->volumes[0].type = 1;
        c->volumes[0].planeCount = 1;
        int32_t v0[6] = { -5, 0, 0, 3, 0, 0 };
        memcpy(c->volumes[0].box, v0, sizeof v0);
        c->volumes[1].type = 4;
        c->volumes[1].planeCount = 2;
        int32_t v1[6] = { 0, 2, -1, 0, -1, 1 };
        memcpy(c->volumes[1].box, v1, sizeof v1);
        Header().collision = c;
    }

    // A cube of 8 corners about (2, 0, 0), half size 1, 6 planes, 12 faces.
    void Occluders()
    {
        ModelHeader& h = Header();
        h.occluderCount = 1;
        h.occluders = Array<Occluder>(1);
        Occluder& o = h.occluders[0];
        o.vertexCount = 8;
        // The 24 floats are 8 rows of 3 coordinates, and the planes below are 6 rows of 4.
        o.vertices = (float(*)[3])Array<float>(24);
        // Bits 0, 1 and 2 of the corner number choose the side on x, y and z. Corner 7 has all
        // three set and lands on (3, 1, 1), and corner 0 on (1, -1, -1).
        for (int i = 0; i < 8; i++) {
            o.vertices[i][0] = 2.0f + ((i & 1) ? 1.0f : -1.0f);
            o.vertices[i][1] = (i & 2) ? 1.0f : -1.0f;
            o.vertices[i][2] = (i & 4) ? 1.0f : -1.0f;
        }
        o.planeCount = 6;
        o.planes = (float(*)[4])Array<float>(24);
        o.faceCount = 12;
        o.faces = Array<OccluderFace>(12);
        for (int f = 0; f < 12; f++) {
            o.faces[f].vertex = (uint8_t)(f % 8);
            o.faces[f].plane = (uint8_t)(f / 2);
            // An edge packs two vertex numbers, the first in the low byte and the second in the
            // byte above. The top bit is not part of the number: edge[1] joins vertices 1 and 3
            // with that bit set and must still be accepted, although its upper byte read plainly
            // would be 131 of 8 vertices.
            o.faces[f].edge[0] = (uint16_t)(0 | (1 << 8));
            o.faces[f].edge[1] = (uint16_t)(1 | (3 << 8) | 0x8000);
            o.faces[f].edge[2] = (uint16_t)(3 | (7 << 8));
        }
    }
};

uint32_t ByteSumOf(const void* p, size_t n)
{
    uint32_t s = 0;
    for (size_t i = 0; i < n; i++)
        s += ((const uint8_t*)p)[i];
    return s;
}

// The offsets are written as plain numbers because the file layout is fixed, while the structs in
// memory hold real pointers whose size depends on the platform. Later tests patch bytes at these
// same offsets.
TEST_F(GpmFile, WrittenHeaderHasTheFileLayout)
{
    FullModel src;
    std::string f = src.Bytes();
    // The fixed header takes 236 bytes. The nodes follow directly at 48 bytes each, so the second
    // starts at 284 and the texture count sits at 332.
    ASSERT_GT(f.size(), 236u);
    const uint8_t* p = (const uint8_t*)f.data();
    // The third letter is the model kind, here 'M', and the fourth byte is the format number. The
    // length is given because that byte is not a printable character.
    EXPECT_EQ(std::string(f, 0, 4), std::string("GPM\x02", 4));
    EXPECT_EQ(le_U32(p + 4), 0x103u);
    EXPECT_EQ(p[8], 0xA0) << "carried bytes";
    EXPECT_EQ(le_U32(p + 24), 7u) << "flags";
    EXPECT_EQ(le_U32(p + 28), 2u) << "LOD count";
    EXPECT_EQ(le_U32(p + 32), 40u << 16);
    EXPECT_EQ(std::string(f, 64, 4), "gdlb") << "a kind tag holds its characters in reverse order";
    EXPECT_EQ(le_U32(p + 96), 3u << 16);
    EXPECT_EQ(le_U32(p + 136), 8u) << "vertex count";
    EXPECT_EQ(le_U32(p + 140), 0u) << "pointer slots are written as zero";
    EXPECT_EQ(le_U32(p + 176), 2u) << "node count";
    EXPECT_EQ(le_U32(p + 188), 2u) << "binding count";
    EXPECT_EQ(le_U32(p + 196), 1u) << "matrix count";
    EXPECT_EQ(le_U32(p + 208), 1u) << "occluder count";
    EXPECT_EQ(std::string(f.data() + 236 + 48 + 32), "TARGET") << "second node's name at 32";
    EXPECT_EQ(le_U32(p + 236 + 48 + 8), 5u << 16);
    EXPECT_EQ(le_U32(p + 236 + 96), 2u) << "texture count after the nodes";
}

TEST_F(GpmFile, FullModelLoadsAndLinks)
{
    FullModel src;
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    ModelHeader& h = r->header;
    EXPECT_EQ(r->kind, GPM_KIND_SEGMENTED);
    EXPECT_EQ(r->skinned, 0);
    EXPECT_EQ(h.lodCount, 2);
    EXPECT_NE(h.lods[0], nullptr);
    EXPECT_NE(h.lods[1], nullptr);
    EXPECT_EQ(h.lods[2], nullptr);
    EXPECT_EQ(h.unread8[15], 0xAF);
    EXPECT_EQ(h.kindTag[0], (uint32_t)(('b' << 24) | ('l' << 16) | ('d' << 8) | 'g'));
    EXPECT_EQ(h.nodes[1].segment, -1);
    EXPECT_STREQ(h.nodes[1].name, "TARGET");
    EXPECT_EQ(r->textureCount, 2);
    EXPECT_STREQ(r->textures[1].secondName, "roofa.tga");
    EXPECT_EQ(r->textures[1].flags, 0x100);

    RenderModel* m = h.lods[0];
    EXPECT_EQ(m->kind, GPM_KIND_SEGMENTED);
    // The LOD points at the header's own matrix list and has no copy, so the list has one owner
    // and must be freed once.
    EXPECT_EQ(m->matrices, h.matrices);
    EXPECT_EQ(m->segmentCount, 3);
    EXPECT_EQ(m->segments[0].groupCount, 2);
    EXPECT_EQ(m->segments[2].groupCount, 0);
    EXPECT_EQ(m->segments[2].groups, nullptr);
    EXPECT_FLOAT_EQ(m->segments[1].pivot[1], 2.5f);
    // Segments and loose batches point back into the resource itself. A loaded ModelResource
    // therefore has to stay at its address for as long as its segments are used.
    EXPECT_EQ(m->segments[0].binding, &r->binding);
    EXPECT_EQ(m->loose[0].binding, &r->binding);
    EXPECT_FLOAT_EQ(m->points[1].z, 3.0f);
    EXPECT_EQ(m->autoFrameCount, 4);
    EXPECT_EQ(m->autoFramePeriod, 8);
    const PrimitiveGroup& g0 = m->segments[0].groups[0];
    // Stops the test here on a wrong count, since the checks below reach into first[1].
    ASSERT_EQ(g0.firstCount, 2);
    EXPECT_EQ(g0.first[1].count, 6);
    EXPECT_EQ(g0.first[1].strip, 1);
    EXPECT_EQ(g0.first[1].span, 6) << "highest index";
    EXPECT_EQ(g0.first[1].indices[5], 6);
    EXPECT_EQ(g0.first[0].surface, &m->surfaces[0]);
    EXPECT_EQ(g0.first[1].surface, &m->surfaces[2]);
    EXPECT_EQ(m->segments[1].groups[0].first[0].surface, &m->surfaces[3]);
    EXPECT_EQ(m->projectors[0].surface, &m->surfaces[3]);
    EXPECT_FLOAT_EQ(m->projectors[0].direction[2], -1.0f);
    EXPECT_EQ(m->loose[0].indices[2], 7);
    EXPECT_EQ(m->nodes[1].flags, GPM_NODE_ANIMATED | GPM_NODE_ROTATION | GPM_NODE_UNIFORM_SCALE);
    EXPECT_EQ(h.matrices[0].m[15], 1.0f);
    EXPECT_EQ(r->hasSecondLayer, 1);
}

// The position of a batch is the running sum of the index counts gathered before it, and it
// carries over from one LOD to the next.
TEST_F(GpmFile, BatchIndexPositionsFollowTheGatherOrder)
{
    FullModel src;
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    RenderModel* m = r->header.lods[0];
    // LOD 0: segment 0's first group (3 + 6, then its second list 3),
    // segment 1's first group (3), segment 0's later group never; the loose
    // batch after every group batch; LOD 1 goes on from there.
    PrimitiveGroup* s0 = m->segments[0].groups;
    EXPECT_EQ(s0[0].first[0].firstIndex, 0);
    EXPECT_EQ(s0[0].first[1].firstIndex, 3);
    EXPECT_EQ(s0[0].second[0].firstIndex, 9);
    EXPECT_EQ(s0[1].first[0].firstIndex, -1) << "later groups get no index position";
    EXPECT_EQ(s0[1].first[0].surface, &m->surfaces[0]) << "but they get their surface";
    EXPECT_EQ(m->segments[1].groups[0].first[0].firstIndex, 12);
    EXPECT_EQ(m->loose[0].firstIndex, 15);
    EXPECT_EQ(r->header.lods[1]->segments[0].groups[0].first[0].firstIndex, 18);
    // LOD 0 adds 15 indices from groups and 3 from the loose batch, and LOD 1 adds 6. The 3
    // indices of the later group are left out of the total, in line with its position of -1.
    EXPECT_EQ(r->indexTotal, 24);
}

TEST_F(GpmFile, SurfacesScaleColourAndBindTextures)
{
    for (int scheme : { 0, 1 }) {
        // The scheme takes effect while a file is being read: colours and texture pointers are
        // settled then. It has to be set before Read, and changing it later would not alter a
        // model already loaded.
        gpm_SetReadScheme(scheme);
        FullModel src;
        ModelResource* r = Read(src.Bytes());
        ASSERT_NE(r, nullptr) << gpm_LastReadError();
        ModelSurface* s = r->header.lods[0]->surfaces;
        EXPECT_EQ(s[0].value, 62) << "100 x 0.62";
        EXPECT_EQ(s[1].value, -62) << "-100 x 0.62 truncates toward zero";
        EXPECT_EQ(s[0].colour, scheme == 0 ? 0x112233u : 0x445566u);
        EXPECT_EQ(s[0].texture, &r->textures[scheme == 0 ? 1 : 0]) << "first-stage mode 2: the scheme's id";
        EXPECT_EQ(s[2].texture, &r->textures[0]) << "else second-stage mode 2: the id at 43";
        EXPECT_EQ(s[3].texture, nullptr) << "an id no texture has";
        EXPECT_EQ(r->header.lods[1]->surfaces[0].texture, nullptr) << "mode 1: untextured";
    }
    gpm_SetReadScheme(2);
    FullModel src;
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->header.lods[0]->surfaces[0].texture, nullptr) << "a negative id is no texture";
}

// Loading replaces a controller's binding number with the index of that binding. Binding 0 becomes
// 45 and binding 1 becomes 0, so animU goes from 1 to 0 while animV goes from 0 to 45. A
// controller left alone keeps its stored number, which is why alphaAnim still shows 1.
TEST_F(GpmFile, ControllersBindToGlobalRegisters)
{
    FullModel src;
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    ModelHeader& h = r->header;
    EXPECT_EQ(h.bindings[0].index, 45);
    EXPECT_EQ(h.bindings[1].index, 0) << "an unknown name binds to LOD_FRAC";
    ModelSurface* s = h.lods[0]->surfaces;
    EXPECT_EQ(s[0].animV.param, 45);
    EXPECT_EQ(s[0].animU.param, 0);
    EXPECT_EQ(s[0].alphaAnim.param, 1) << "kind 112 is a waveform";
    EXPECT_EQ(s[1].colourAnim.param, 45) << "second layers are bound too";
    RenderNode& n = h.lods[0]->nodes[1];
    EXPECT_EQ(n.ctrl[1].param, 45);
    EXPECT_EQ(n.ctrl[3].param, 45);
    EXPECT_EQ(n.ctrl[4].param, 0) << "per-axis scale is not read with uniform scale";
    EXPECT_EQ(h.lights->lights[0].colour.param, 45);
}

TEST_F(GpmFile, BlocksAfterTheLodsAndDerivedValues)
{
    FullModel src;
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    ModelHeader& h = r->header;
    ASSERT_NE(h.lights, nullptr);
    EXPECT_EQ(h.lights->count, 1);
    EXPECT_FLOAT_EQ(h.lights->lights[0].radius, 6.0f);
    EXPECT_EQ(h.lights->lights[0].room, 2);
    ASSERT_NE(h.stream, nullptr);
    EXPECT_EQ(h.stream->size, 8 * 24) << "a stored size of 0 is vertex count x 24";
    EXPECT_FLOAT_EQ(h.stream->data[47], 47.0f);
    ASSERT_EQ(h.occluderCount, 1);
    Occluder& o = h.occluders[0];
    // The corners run from 1 to 3 on x and from -1 to 1 on y and z, so the centre is (2, 0, 0).
    // The radius is the distance from there to a corner, the root of 1 + 1 + 1.
    EXPECT_FLOAT_EQ(o.centre[0], 2.0f);
    EXPECT_FLOAT_EQ(o.centre[1], 0.0f);
    EXPECT_FLOAT_EQ(o.radius, std::sqrt(3.0f));
    EXPECT_NEAR(o.flatness, std::sqrt(2.0f) / std::sqrt(3.0f), 1e-6);
    EXPECT_EQ(o.faces[11].plane, 5);
    EXPECT_FLOAT_EQ(o.vertices[7][0], 3.0f);

    // Three sums must agree: over the source vertices, the one the reader recorded, and over the 8
    // vertices of 40 bytes now in memory. A vertex changed on the way would normally set them
    // apart.
    uint32_t sum = ByteSumOf(src.verts.data(), src.verts.size() * sizeof(ModelVertexM));
    EXPECT_EQ(r->vertexSum, sum);
    EXPECT_EQ(ByteSumOf(h.vertices, 8 * 40), sum);
}

TEST_F(GpmFile, CollisionListsSplitIntoParts)
{
    FullModel src;
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    CollisionModel* c = r->header.collision;
    EXPECT_EQ(c->box[1], 1 << 16);
    // In order, 3 vertices, 1 normal, 1 face, 1 part, 2 points, 3 planes and 2 volumes, which come
    // to 468 bytes.
    EXPECT_EQ(c->bodySize, 3 * 8 + 8 + 44 + 128 + 2 * 12 + 3 * 16 + 2 * 96);
    CollisionPart& p = c->parts[0];
    // Parts and volumes point into the common lists and have no copies of their own. Volume 1
    // starts one plane in because volume 0 used the first.
    EXPECT_EQ(p.vertices, c->vertices);
    EXPECT_EQ(p.vertices[2].z, 512);
    EXPECT_EQ(p.faces[0].material, 17);
    EXPECT_EQ(p.volumes, c->volumes);
    EXPECT_EQ(c->volumes[0].planes, c->planes);
    EXPECT_EQ(c->volumes[1].planes, c->planes + 1);
    EXPECT_EQ(c->volumes[1].planes[1].d, -(4 << 16));
    EXPECT_EQ(c->points[1].y, 2 << 16);
    // The part is stored as 0 to 1 on each axis. Volume 0 stretches x down to -5 and y up to 3,
    // and volume 1 stretches x up to 2, y down to -1 and z down to -1. What was stored is kept
    // where it is already wider, as with the upper z of 1.
    const int32_t widened[6] = { -5, 2, -1, 3, -1, 1 };
    for (int a = 0; a < 6; a++)
        EXPECT_EQ(p.box[a], widened[a]) << "the part's box holds its volumes' boxes, axis value " << a;
}

TEST_F(GpmFile, TwoBoneBatchTakesItsPalette)
{
    ModelResource* r = Read(HandModel('S'));
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    EXPECT_EQ(r->kind, GPM_KIND_TWO_BONE);
    EXPECT_EQ(r->skinned, 1);
    RenderModel* m = r->header.lods[0];
    ASSERT_NE(m->skin, nullptr);
    EXPECT_EQ(m->skin->binding, &r->binding);
    PrimitiveBatch& b = m->skin->groups[0].first[0];
    EXPECT_EQ(b.palette[0], 3);
    EXPECT_EQ(b.palette[1], 7);
    EXPECT_EQ(b.paletteSize, 2);
    EXPECT_EQ(b.span, 10);
    EXPECT_EQ(b.firstIndex, 0);
    // These two take no model, so their answer may cover other reads as well. The test therefore
    // asks for at least this file's 10 and 3, not for equality.
    EXPECT_GE(gpm_MaxSkinSpan(), 10);
    EXPECT_GE(gpm_MaxSkinIndices(), 3);

    // The writer gives back the two-bone form.
    ModelSource out;
    // The copy borrows the blocks of r for writing. They still belong to the fixture, which frees
    // them through r in TearDown.
    out.res = *r;
    std::string again = out.Bytes();
    EXPECT_EQ(again, HandModel('S'));
}

TEST_F(GpmFile, SegmentedHandFileLoads)
{
    ModelResource* r = Read(HandModel('M'));
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    // A segmented batch takes its highest index as span, 9 with 10 vertices, where the two-bone
    // batch above reports 10.
    EXPECT_EQ(r->header.lods[0]->segments[0].groups[0].first[0].span, 9);
}

// The version is compared as a signed number with an upper limit only, so 0 and -5 load while
// 0x104 and the largest positive value do not.
TEST_F(GpmFile, VersionsAndLodCounts)
{
    struct Case
    {
        int32_t version;
        bool loads;
    } cases[] = { { 0x103, true }, { 0x100, true }, { 0, true }, { -5, true }, { 0x104, false },
        { 0x7FFFFFFF, false } };
    for (const Case& c : cases) {
        ModelSource s;
        SmallModel(s);
        s.Header().version = c.version;
        std::string f = s.Bytes();
        if (c.loads)
            EXPECT_NE(Read(f), nullptr) << "version " << c.version << ": " << gpm_LastReadError();
        else
            ExpectRefused(f, "version above 0x103");
    }
    ModelSource none;
    none.Init('M');
    ModelResource* r = Read(none.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    for (RenderModel* lod : r->header.lods)
        EXPECT_EQ(lod, nullptr) << "no LODs: four null slots";
}

// No LOD is added, so there is no batch to object to and the refusal has to come from the
// vertices. The bad number goes into slot 3 of the middle vertex, where a check of the first slot
// or the first vertex alone would miss it.
TEST_F(GpmFile, PaletteBonesAboveFifteenAreRefused)
{
    for (uint8_t bone : { 15, 16, 255 }) {
        ModelSource s;
        s.Init('P');
        ModelVertexP* v = s.Array<ModelVertexP>(3);
        v[1].bone[3] = bone;
        v[2].weight[0] = 0.5f;
        s.Header().vertices = v;
        s.Header().vertexCount = 3;
        std::string f = s.Bytes();
        if (bone <= 15) {
            ModelResource* r = Read(f);
            ASSERT_NE(r, nullptr) << gpm_LastReadError();
            EXPECT_EQ(r->kind, GPM_KIND_PALETTE);
            EXPECT_EQ(((ModelVertexP*)r->header.vertices)[1].bone[3], bone);
            EXPECT_FLOAT_EQ(((ModelVertexP*)r->header.vertices)[2].weight[0], 0.5f);
        } else {
            ExpectRefused(f, "bone index above 15");
        }
    }
}

TEST_F(GpmFile, PalettesLargerThanTheShaderConstantsAreRefused)
{
    // The batch head sits before the three indices and the surface; its
    // byte 20 is the vertex count, 24.. the palette, 47 the palette size.
    for (int size : { 16, 17, 23 }) {
        std::string f = HandModel('P');
        // Counted back from the end of the file: 152 bytes of surface, 6 bytes for three 16-bit
        // indices and the 48 bytes of the batch head.
        const size_t head = f.size() - 152 - 6 - 48;
        Put32(f, head + 20, 10);
        // Bytes 24 to 46 give room for 23 palette entries, more than the 16 allowed, so a file can
        // state 17 or 23 without overrunning its own record. Zeroing them makes each entry bone 0,
        // which leaves the size as the one thing to refuse.
        for (int i = 24; i < 47; i++)
            Put8(f, head + i, 0);
        Put8(f, head + 47, (uint8_t)size);
        if (size <= 16) {
            ModelResource* r = Read(f);
            ASSERT_NE(r, nullptr) << gpm_LastReadError();
            EXPECT_EQ(r->header.lods[0]->skin->groups[0].first[0].paletteSize, size);
        } else {
            ExpectRefused(f, "palette past 16 entries");
            // Checks the reason too, since a file refused for something else would satisfy the
            // line above.
            EXPECT_NE(strstr(gpm_LastReadError(), "palette of"), nullptr) << gpm_LastReadError();
        }
    }
}

// Skipping the block still has to move the reader past all its bytes. If it stopped short or went
// too far, stream value 10 and the occluder centre would come out wrong.
TEST_F(GpmFile, OldLightBlockIsSkippedAndTheRestStillReads)
{
    FullModel src(255);
    ModelResource* r = Read(src.Bytes());
    ASSERT_NE(r, nullptr) << gpm_LastReadError();
    EXPECT_EQ(r->header.lights, nullptr);
    ASSERT_NE(r->header.stream, nullptr);
    EXPECT_FLOAT_EQ(r->header.stream->data[10], 10.0f);
    ASSERT_EQ(r->header.occluderCount, 1);
    EXPECT_FLOAT_EQ(r->header.occluders[0].centre[0], 2.0f);
}

TEST_F(GpmFile, MalformedHeadersAreRefused)
{
    FullModel src;
    const std::string good = src.Bytes();
    struct Patch
    {
        size_t at;
        uint8_t value;
        const char* what;
    } patches[] = {
        { 3, 1, "format byte 1" },
        { 3, 3, "format byte 3" },
        { 2, 'X', "kind X" },
        { 0, 'g', "magic" },
        { 4, 0x04, "version 0x104" },
        { 28, 5, "five LODs" },
        { 31, 0x80, "negative LOD count" },
    };
    for (const Patch& p : patches) {
        std::string f = good;
        f[p.at] = (char)p.value;
        ExpectRefused(f, p.what);
    }
}

TEST_F(GpmFile, EveryTruncationIsRefused)
{
    FullModel src;
    const std::string good = src.Bytes();
    // Loading the whole file first shows that the cut is what makes the shorter ones fail.
    ASSERT_NE(Read(good), nullptr) << gpm_LastReadError();
    // Runs from an empty input up to a file lacking its last byte, so the reader must need every
    // byte the writer made. ASSERT stops at the first bad length, which keeps one mistake from
    // being reported for thousands of cuts.
    for (size_t n = 0; n < good.size(); n++) {
        HeapMark mark = HeapMark::Now();
        ModelResource r {};
        ASSERT_NE(gpm_ReadModelBytes(&r, (const uint8_t*)good.data(), n), 0) << "cut at " << n;
        gpm_FreeModel(&r);
        ASSERT_TRUE(HeapMark::Now() == mark) << "cut at " << n;
    }
}

TEST_F(GpmFile, OutOfRangeNumbersAreRefused)
{
    // The second argument is the surface number of the batch. The file has one surface, so 0 is
    // the single valid choice, and the tries on either side of it must fail.
    EXPECT_NE(Read(HandModel('M', 0)), nullptr);
    ExpectRefused(HandModel('M', 1), "surface 1 of 1");
    ExpectRefused(HandModel('M', -1), "surface -1");

    std::string index = HandModel('M');
    Put16(index, index.size() - 152 - 2, 10); // third index: vertex 10 of 10
    ExpectRefused(index, "index past the vertices");

    // Counts that claim more than the file holds.
    struct Count
    {
        size_t at;
        uint32_t value;
        const char* what;
    } counts[] = {
        { 136, 0x7FFFFFFF, "vertex count" },
        { 176, 1000, "node count" },
        { 188, 0x10000000, "binding count" },
        { 196, 50, "matrix count" },
        { 136, 0xFFFFFFFF, "negative vertex count" },
    };
    for (const Count& c : counts) {
        std::string f = HandModel('M');
        Put32(f, c.at, c.value);
        ExpectRefused(f, c.what);
    }
    std::string tex = HandModel('M');
    // The hand-made file has no nodes, so the texture count comes right after the 236-byte header.
    Put32(tex, 236, 100000);
    ExpectRefused(tex, "texture count");
}

TEST_F(GpmFile, SegmentAndVertexLimits)
{
    for (int32_t segments : { 64, 65 }) {
        ModelSource s;
        s.Init('M');
        SetVerticesM(s, CubeVertices());
        RenderModel* m = AddLod(s, 0, segments, 1);
        // The group goes on the last segment, so the highest segment number is put to use and not
        // just counted.
        AddGroup(s, m, segments - 1, { { 0, 1, 2 } });
        if (segments <= GPM_MAX_SEGMENTS)
            EXPECT_NE(Read(s.Bytes()), nullptr) << gpm_LastReadError();
        else
            ExpectRefused(s.Bytes(), "65 segments");
    }
    for (int32_t vertices : { 32766, 32767 }) {
        ModelSource s;
        SmallModel(s);
        // The vertex list grows while the batches of the small model stay as they were. Their
        // indices remain in range, and the vertex count alone decides.
        s.Header().vertexCount = vertices;
        s.Header().vertices = s.Array<ModelVertexM>((size_t)vertices);
        if (vertices <= GPM_MAX_VERTICES)
            EXPECT_NE(Read(s.Bytes()), nullptr) << gpm_LastReadError();
        else
            ExpectRefused(s.Bytes(), "32767 vertices");
    }
}

TEST_F(GpmFile, BrokenLinksInsideTheBodiesAreRefused)
{
    // Most cases use a number equal to the count, the first one out of range. Some depend on other
    // data: a second layer is the surface that follows, and LOD 1 has just one surface. Volume 1
    // asking for 3 planes after volume 0 took 1 needs 4 of 3. Base vertex 5 on a batch with
    // indices 3 to 5 reaches vertex 10 of 8. The lambdas must stay without captures to convert to
    // plain function pointers.
    struct Case
    {
        const char* what;
        void (*spoil)(FullModel&);
    } cases[] = {
        { "last surface claims a second layer",
            [](FullModel& m) { m.Header().lods[1]->surfaces[0].hasSecondLayer = 1; } },
        { "frame selector 16", [](FullModel& m) { m.Header().lods[0]->surfaces[0].frameSelector = 16; } },
        { "controller names binding 2 of 2",
            [](FullModel& m) { m.Header().lods[0]->surfaces[0].animU.param = 2; } },
        { "collision face vertex 3 of 3",
            [](FullModel& m) { m.Header().collision->faces[0].vertex[2] = 3; } },
        { "collision part runs past the faces",
            [](FullModel& m) { m.Header().collision->parts[0].faceCount = 2; } },
        { "volume planes past the list",
            [](FullModel& m) { m.Header().collision->volumes[1].planeCount = 3; } },
        { "occluder face plane 6 of 6", [](FullModel& m) { m.Header().occluders[0].faces[3].plane = 6; } },
        { "occluder edge vertex 8 of 8",
            [](FullModel& m) { m.Header().occluders[0].faces[0].edge[1] = 8 << 8; } },
        { "render node parent 3 of 3", [](FullModel& m) { m.Header().lods[0]->nodes[2].parent = 3; } },
        { "render node 1 has the later parent 2",
            [](FullModel& m) { m.Header().lods[0]->nodes[1].parent = 2; } },
        { "render node frame matrix 1 of 1",
            [](FullModel& m) { m.Header().lods[0]->nodes[0].frameMatrix = 1; } },
        { "loose index 8 of 8", [](FullModel& m) { m.Header().lods[0]->loose[0].indices[0] = 8; } },
        { "base vertex past the end",
            [](FullModel& m) { m.Header().lods[0]->segments[1].groups[0].first[0].baseVertex = 5; } },
        { "node on segment 64", [](FullModel& m) { m.Header().nodes[0].segment = 64; } },
    };
    for (const Case& c : cases) {
        FullModel m;
        c.spoil(m);
        std::string f = m.Bytes();
        // An empty string would mean that the writer itself gave up, and the reader would then
        // refuse it without having seen the spoiled field.
        ASSERT_FALSE(f.empty()) << c.what;
        ExpectRefused(f, c.what);
    }
}

// What a read gives, pointers left out: the result and its reason, the
// collision vertices, normals and faces, the vertices with their sum, and
// every batch of every LOD with its indices.
std::string ReadOutcome(const std::string& bytes)
{
    ModelResource r {};
    // Building text and raw bytes lets two reads be compared with one string comparison. Floats
    // are compared by their bits, so NaNs made from random bytes match themselves.
    int rc = gpm_ReadModelBytes(&r, (const uint8_t*)bytes.data(), bytes.size());
    std::string out = std::to_string(rc) + " " + gpm_LastReadError() + "\n";
    auto batch = [&](const PrimitiveBatch& b) {
        out += std::to_string(b.count) + "/" + std::to_string(b.baseVertex) + "/" + std::to_string(b.span)
            + "/" + std::to_string(b.firstIndex) + "/" + std::to_string(b.paletteSize) + ":";
        out.append((const char*)b.palette, sizeof b.palette);
        out.append((const char*)b.indices, (size_t)b.count * 2);
    };
    auto group = [&](const PrimitiveGroup& g) {
        for (int32_t i = 0; i < g.firstCount; i++)
            batch(g.first[i]);
        for (int32_t i = 0; i < g.secondCount; i++)
            batch(g.second[i]);
    };
    if (rc == 0) {
        const ModelHeader& h = r.header;
        if (const CollisionModel* c = h.collision) {
            out += std::to_string(c->vertexCount) + "/" + std::to_string(c->normalCount) + "/"
                + std::to_string(c->faceCount) + ":";
            out.append((const char*)c->vertices, sizeof(CollisionVertex) * (size_t)c->vertexCount);
            out.append((const char*)c->normals, sizeof(FaceNormal) * (size_t)c->normalCount);
            out.append((const char*)c->faces, sizeof(CollisionFace) * (size_t)c->faceCount);
        }
        out += std::to_string(r.vertexSum) + " " + std::to_string(h.vertexCount) + "\n";
        out.append((const char*)h.vertices, (size_t)h.vertexCount * (size_t)gpm_MemVertexSize(h.kind));
        for (int lod = 0; lod < h.lodCount; lod++) {
            const RenderModel* m = h.lods[lod];
            // A LOD has its batches either in the skin or in segments. The test on m->skin sits in
            // the loop conditions, so exactly one of the two loops does any work.
            for (int32_t g = 0; m->skin && g < m->skin->groupCount; g++)
                group(m->skin->groups[g]);
            for (int32_t s = 0; !m->skin && s < m->segmentCount; s++)
                for (int32_t g = 0; g < m->segments[s].groupCount; g++)
                    group(m->segments[s].groups[g]);
            for (int32_t i = 0; i < m->looseCount; i++) {
                out += std::to_string(m->loose[i].count) + "/" + std::to_string(m->loose[i].firstIndex) + ":";
                out.append((const char*)m->loose[i].indices, (size_t)m->loose[i].count * 2);
            }
        }
    }
    // Runs after a refusal as well. By now the string holds copies, so nothing in it depends on
    // the freed model.
    gpm_FreeModel(&r);
    return out;
}

int32_t ReadFaceCount(const std::string& bytes)
{
    ModelResource r {};
    // A refused file and a model without collision both count as 0 faces.
    int32_t n = gpm_ReadModelBytes(&r, (const uint8_t*)bytes.data(), bytes.size()) == 0 && r.header.collision
        ? r.header.collision->faceCount
        : 0;
    gpm_FreeModel(&r);
    return n;
}

std::string Built(int rc, ByteBuffer* b)
{
    // A failed build becomes an empty string, which the caller's ASSERT_FALSE catches later. The
    // buffer is released either way, so it must be initialised again before the next build.
    std::string s = rc == 0 ? std::string((const char*)bytebuf_GetData(b), (size_t)bytebuf_GetSize(b)) : "";
    bytebuf_Release(b);
    return s;
}

// Random meshes of every vertex kind, each read whole and then with a few
// bytes spoiled at random places: the block reads of vertices, index lists
// and collision lists must give what the field-by-field reads give, refusals
// and their reasons included.
TEST_F(GpmFile, BlockReadsMatchFieldReadsOnRandomModels)
{
    // The fixed seed gives the same models and the same spoiled bytes on each run with one
    // standard library, so a failing kind and trial can be reproduced. Adding or moving a draw
    // changes everything drawn after it.
    std::mt19937 rng(20261215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&] { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng); };
    std::vector<std::string> models;
    for (int round = 0; round < 4; round++) {
        // Segmented: one to three meshes of random triangles.
        std::vector<std::vector<GpmSourceVertex>> verts(3);
        // Sized to 3 before any mesh is made and never grown. The meshes keep raw pointers into
        // the inner vectors, and each pair is complete before its data() is taken.
        std::vector<std::vector<uint32_t>> idx(3);
        std::vector<GpmSourceMesh> meshes;
        const char* names[3] = { "A", "B", "C" };
        for (int k = 0, n = pick(1, 3); k < n; k++) {
            for (int v = pick(3, 400); v > 0; v--)
                verts[k].push_back(
                    { { real(), real(), real() }, { real(), real(), real() }, { real(), real() } });
            // Even rounds stay at 12 triangles or fewer and odd rounds go up to 300, which covers
            // short and long index lists. Multiplying by 3 keeps the triangles whole.
            for (int t = pick(1, round % 2 ? 300 : 12) * 3; t > 0; t--)
                idx[k].push_back((uint32_t)pick(0, (int)verts[k].size() - 1));
            meshes.push_back({ names[k], verts[k].data(), (int32_t)verts[k].size(), idx[k].data(),
                (int32_t)idx[k].size(), "t.tga" });
        }
        GpmSourceLod lod { meshes.data(), (int32_t)meshes.size() };
        GpmModelSource src { &lod, 1 };
        ByteBuffer b;
        bytebuf_Init(&b);
        models.push_back(Built(gpm_BuildSegmented(&src, &b, nullptr, 0), &b));

        // Palette-skinned: joints 0..n-1, each vertex on up to four of them.
        std::vector<GpmSourceJoint> joints;
        // A parent is drawn from the joints before it, so the tree has no cycles, and joint 0
        // names itself. Up to 20 joints can be drawn, more than the 16 palette entries one batch
        // may carry.
        for (int j = 0, n = pick(1, 20); j < n; j++)
            joints.push_back({ names[j % 3], j ? pick(0, j - 1) : 0, { real(), real(), real() } });
        std::vector<GpmSkinVertex> skin;
        for (int v = pick(3, 400); v > 0; v--) {
            GpmSkinVertex sv { { real(), real(), real() }, { 0, 0, 1 }, { real(), real() }, {}, {} };
            for (int w = 0; w < 4; w++) {
                sv.joint[w] = (uint8_t)pick(0, (int)joints.size() - 1);
                // The weights are not normalised: the first is 1 and the others are 0 or 0.25, so
                // a vertex may sum to 1.5.
                sv.weight[w] = w == 0 ? 1.0f : (float)pick(0, 1) * 0.25f;
            }
            skin.push_back(sv);
        }
        std::vector<uint32_t> tris;
        for (int t = pick(1, round % 2 ? 300 : 12) * 3; t > 0; t--)
            tris.push_back((uint32_t)pick(0, (int)skin.size() - 1));
        GpmSkinnedSource ss { joints.data(), (int32_t)joints.size(), skin.data(), (int32_t)skin.size(),
            tris.data(), (int32_t)tris.size(), "s.tga", 0, nullptr, 0, nullptr };
        bytebuf_Init(&b);
        models.push_back(Built(gpm_BuildSkinned(&ss, &b, nullptr, 0), &b));

        // Two-bone: the hand-laid file with random vertex bytes.
        std::string twoBone = HandModel('S');
        // The vertices start after the header, the 4-byte texture count and one texture of 136
        // bytes, and run for 10 records of 48 bytes, from byte 376 to 855.
        for (size_t at = 236 + 4 + 136; at < 236 + 4 + 136 + 10 * 48; at++)
            twoBone[at] = (char)pick(0, 255);
        models.push_back(twoBone);
    }
    int64_t faces = 0;
    for (const std::string& good : models) {
        ASSERT_FALSE(good.empty());
        for (int trial = 0; trial < 100; trial++) {
            std::string f = good;
            // The first trial reads the file as made; the others spoil it,
            // every other one past the vertices (mostly index lists).
            const int from = trial % 2 ? (int)f.size() * 2 / 3 : 0;
            // Trial 0 spoils nothing. The others overwrite one to four bytes, some perhaps with
            // the value already there, so a spoiled file can still load and both outcomes get
            // compared.
            for (int n = trial ? pick(1, 4) : 0; n > 0; n--)
                f[(size_t)pick(from, (int)f.size() - 1)] = (char)pick(0, 255);
            // The setting goes back to 0 before the comparison, so a failed ASSERT cannot leave it
            // switched on.
            gpm_SetFieldReads(1);
            std::string byField = ReadOutcome(f);
            gpm_SetFieldReads(0);
            std::string byBlock = ReadOutcome(f);
            ASSERT_EQ(byBlock, byField) << "model kind " << good[2] << ", trial " << trial;
            if (trial == 0) {
                // Without this, two reads that both refused an unspoiled file for the same reason
                // would pass as a match.
                ASSERT_EQ(byBlock.compare(0, 2, "0 "), 0) << byBlock.substr(0, 80);
                faces += ReadFaceCount(f);
            }
        }
    }
    EXPECT_GT(faces, 0) << "the models carry collision faces for the comparison to see";
}

} // namespace
