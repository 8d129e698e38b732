// modeltool: prints what the game's reader sees in a 3DI model, builds
// segmented models from Wavefront OBJ or glTF 2.0 meshes and skinned models
// from a skinned glTF (imported with Assimp), writes a model back as OBJ, and draws a model the way the game
// does on the OpenGL device, headless, into a PNG.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/str.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/tex.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/dximage.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "render/drawqueue.h"
#include "render/models/gpm.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmmat.h"
#include "render/view.h"
#include "soldiers/animmap.h"
#include "soldiers/bone.h"
#include "soldiers/bonefile.h"
#include "render/models/gpmvb.h"
#include "toolsupport.h"

// Runs one subcommand per process: main checks the argument count, calls tool_Init and hands over
// to Info, Build, Dump, Show or Plan, whose result becomes the exit code. Info and Dump read a
// model into a Loaded, which frees it on leaving scope. Build goes from the Assimp scene through
// Walk into Imported, then into flat source structs that merely point into those vectors and
// strings, so the imported data must stay put until the gpm builder returns. Show and Plan use the
// game's model cache on a real or a recording device, and there the order of reset, load, finish,
// buffers and exit matters. Both also change the working folder, so paths are made absolute before
// that.
static const char* kTool = "modeltool";

// Returns 2 so that a caller can write "return Usage()" and the process ends with a code for bad
// arguments. The text goes to stderr, which keeps it out of an OBJ that dump writes to stdout.
static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  modeltool info <model.3di>\n"
        "      kind, version, LODs, nodes, textures, vertex and batch counts, bounds and\n"
        "      checksum as the game reads them; exits 1 with the reason on a bad file\n"
        "  modeltool build <source> <out.3di> [--lod <source>]... [--tag TAG] [--turn ...] [--pivot ...]\n"
        "      a segmented model from an OBJ or glTF 2.0 file: each mesh a segment and a\n"
        "      node named after its source node; meshes named NAME_LOD1..NAME_LOD3 (or\n"
        "      each --lod file in turn) make the coarser LODs; diffuse textures by file\n"
        "      name; a collision box around LOD 0. Meshes named portal_A_B... are not drawn:\n"
        "      each becomes a view-through between rooms A and B (0 the outside), its front\n"
        "      facing room B. Meshes named occluder_K... (a closed convex shape, K 0 to hide\n"
        "      always, 1 only while the camera is outside buildings) are not drawn either:\n"
        "      each becomes an occluder that hides what lies behind it. A source with a\n"
        "      skinned mesh makes a palette-skinned model: each joint of the skin, in the\n"
        "      skin's order, a segment and a node. Meshes named coll_... are not drawn:\n"
        "      each becomes the box around its vertices as a collision volume of a node\n"
        "      (it moves with the node, so a door's volumes swing with the door), and any\n"
        "      of them replace the box around the model:\n"
        "        coll_solid_NODE[.ANY]         solid, with faces that rounds meet\n"
        "        coll_region_CODE_NODE[.ANY]   interior region with its code (code 4\n"
        "                                      makes whoever is in it indoors)\n"
        "        coll_door_NODE[.ANY]          door trigger: a touch works the door NODE\n"
        "        coll_type_T_VALUE_NODE[.ANY]  a volume of type T (4 ladder, 16..18 hurt,\n"
        "                                      ...) with its value\n"
        "      NODE is the name of a drawn mesh; .ANY keeps the names apart.\n"
        "      --tag TAG                 the four-character kind tag of every LOD\n"
        "      --face MATERIAL           (skinned) the skinned mesh of that material is drawn\n"
        "                                with the character textures: the face the game draws\n"
        "                                for the person, its bump map the texture's \".mdt\"\n"
        "      --render-axes             the source is in render axes (x right, y up, z forward):\n"
        "                                nodes, collision and sizes are turned into world axes\n"
        "                                (skinned sources always are)\n"
        "      --turn NODE REG AXIS N    NODE turns about its pivot (AXIS x, y or z) by N\n"
        "                                turns as the control register REG goes to 1.0\n"
        "      --pivot NODE X Y Z        NODE's pivot (default: the centre of its vertices)\n"
        "      --material N              the material code (0..255) of every collision face:\n"
        "                                what a round meets (15 glass, 17 foliage, ...)\n"
        "      --part-boxes              a collision box a mesh (part k around mesh k, so a\n"
        "                                round's hit names the section it struck) instead\n"
        "                                of one box around the model\n"
        "      --light X Y Z R RRGGBB    a lamp at (X, Y, Z) in the source's axes reaching R\n"
        "                                units, lit at mission start; its colour in hex\n"
        "                                (000000: the lamp's own white)\n"
        "      --alpha-test REF          every textured surface takes its alpha from the\n"
        "                                texture; texels of alpha REF (1..255) or less are\n"
        "                                not drawn (foliage cut-outs)\n"
        "      --glow REG                every surface glows: added to the frame, unlit, both\n"
        "                                sides, black to white as register REG goes to 1.0\n"
        "      --glow-fade REG           the same glow, white to black as REG goes to 1.0\n"
        "      --face-camera             every node turns to face the camera\n"
        "      --blend NODE              the mesh NODE is see-through: blended by its\n"
        "                                texture's alpha, both sides, no depth written\n"
        "  modeltool dump <model.3di> [<out.obj>] [--lod N]\n"
        "      every vertex of the model and the triangles of LOD N (default 0) as OBJ\n"
        "  modeltool show <model.3di> <out.png> [--yaw D] [--pitch D] [--dist U]\n"
        "                 [--pose <bones.bad> FRAME] [--profile vs|blend|software|fixed]\n"
        "      draws LOD 0 lit and textured as the game does, on the OpenGL device at\n"
        "      256 x 256 (run with SDL_VIDEODRIVER=offscreen); yaw and pitch in degrees\n"
        "      (default 30 and 15), distance in units (default 2.6 x the model's\n"
        "      radius); a pose from a bones clip at a frame; the profile turns device\n"
        "      features off as a weaker card would lack them (default vs: all on)\n"
        "  modeltool plan <model.3di> [--profile vs|blend|tl|software]\n"
        "      the model's place in the shared vertex buffers under each device profile\n"
        "      (or one), as the game's cache makes it on a device of that kind: vertex\n"
        "      layout and stride, the pools and lists it goes to, which binding each\n"
        "      segment draws from, the bytes it takes, and every surface's pass sets\n");
    return 2;
}

// ---- reading through the game's reader ----------------------------------------------------

struct Loaded
{
    ModelResource res {};
    // True only after a full read. LoadModel frees a failed read itself and leaves this false, so
    // the destructor does not free the same model again.
    bool ok = false;
    ~Loaded()
    {
        if (ok) gpm_FreeModel(&res);
    }
};

// Turns the path into one the game's reader can open, then reads the model. On failure it returns
// false with a one-line reason in why, and out holds nothing that still needs freeing.
static bool LoadModel(const char* path, Loaded* out, std::string* why)
{
    std::string game = tool_GamePath(path);
    if (game.empty()) {
        *why = std::string("cannot reach ") + path;
        return false;
    }
    // The reader's error text is copied into why before the half-read model is freed, so the
    // message does not depend on what the freeing does.
    if (gpm_ReadModel(&out->res, game.c_str()) != 0) {
        *why = std::string(path) + ": " + gpm_LastReadError();
        gpm_FreeModel(&out->res);
        return false;
    }
    out->ok = true;
    return true;
}

// Converts 16.16 fixed point to a real number for printing: 65536 gives 1.0, 98304 gives 1.5 and
// -32768 gives -0.5.
static double Fx(int32_t v)
{
    return v / 65536.0;
}

// Adds up both lists of all the groups. DumpGroups writes the first group alone, so this count can
// be higher than the number of batches that reach an OBJ.
static int BatchCount(const PrimitiveGroup* g, int32_t groups)
{
    int n = 0;
    for (int32_t i = 0; i < groups; i++)
        n += g[i].firstCount + g[i].secondCount;
    return n;
}

static int Info(const char* path)
{
    Loaded m;
    std::string why;
    if (!LoadModel(path, &m, &why)) return tool_Fail(kTool, why);
    const ModelResource& r = m.res;
    const ModelHeader& h = r.header;
    // Indexed by the kind number the reader sets, 1 to 3; the empty entry at 0 keeps the numbers
    // and names in step.
    static const char* kinds[] = { "", "segmented", "two-bone skinned", "palette skinned" };
    printf("kind %c (%s)\n", h.kind, kinds[r.kind]);
    if (h.kindTag[0]) {
        // The tag's first character sits in the top byte, the order in which Build packs --tag:
        // 0x41424344 prints as ABCD.
        uint32_t t = h.kindTag[0];
        printf("tag %c%c%c%c\n", (char)(t >> 24), (char)(t >> 16), (char)(t >> 8), (char)t);
    }
    printf("version 0x%X\n", (unsigned)h.version);
    printf("flags 0x%X%s%s%s\n", h.flags, (h.flags & GPM_HAS_LIGHTS) ? " lights" : "",
        (h.flags & GPM_HAS_STREAM) ? " stream" : "", (h.flags & GPM_HAS_OCCLUDERS) ? " occluders" : "");
    printf("vertices %d\n", h.vertexCount);
    printf("lods %d\n", h.lodCount);
    for (int l = 0; l < h.lodCount; l++) {
        const RenderModel* lod = h.lods[l];
        int batches = 0;
        // A skinned LOD keeps its batches in the skin and a segmented one keeps them in its
        // segments. The loop below tests for the skin in its condition, so just one of the two
        // sources is counted.
        if (lod->skin) batches = BatchCount(lod->skin->groups, lod->skin->groupCount);
        for (int32_t s = 0; s < lod->segmentCount && !lod->skin; s++)
            batches += BatchCount(lod->segments[s].groups, lod->segments[s].groupCount);
        printf("lod %d: threshold %.3f, %s, %d segments, %d surfaces, %d batches, %d loose, %d projectors, "
               "%d points\n",
            l, Fx(h.lodThreshold[l]), lod->skin ? "skinned" : "segmented", lod->segmentCount,
            lod->surfaceCount, batches, lod->looseCount, lod->projectorCount, lod->pointCount);
        // The render nodes have no count of their own here: there is one for each segment, and the
        // pointer may be null, which prints none.
        for (int32_t i = 0; lod->nodes && i < lod->segmentCount; i++) {
            const RenderNode& n = lod->nodes[i];
            printf("  render node %d: flags 0x%X, parent %d, segment %d, frame matrix %d\n", i, n.flags, n.parent,
                n.segment, n.frameMatrix);
        }
    }
    printf("indices %d\n", r.indexTotal);
    printf("nodes %d\n", h.nodeCount);
    for (int32_t i = 0; i < h.nodeCount; i++) {
        const ModelNode& n = h.nodes[i];
        printf("  node \"%s\" segment %d at %.4f %.4f %.4f\n", n.name, n.segment, Fx(n.pos[0]), Fx(n.pos[1]),
            Fx(n.pos[2]));
    }
    printf("textures %d\n", r.textureCount);
    for (int32_t i = 0; i < r.textureCount; i++) {
        const ModelTexture& t = r.textures[i];
        // The second name and its quotes appear only when there is one, so a texture with a single
        // name does not print an empty pair of quotes.
        printf("  texture %d \"%s\"%s%s%s flags 0x%X %dx%d\n", t.id, t.name, t.secondName[0] ? " \"" : "",
            t.secondName, t.secondName[0] ? "\"" : "", t.flags, t.width, t.height);
    }
    printf("bindings %d\n", h.bindingCount);
    for (int32_t i = 0; i < h.bindingCount; i++)
        printf("  register \"%s\" -> %d\n", h.bindings[i].name, h.bindings[i].index);
    printf("radius %.4f half-size %.4f half-height %.4f\n", Fx(h.radius), Fx(h.halfSize), Fx(h.halfHeight));
    if (const CollisionModel* c = h.collision)
        printf("bounds x %.4f..%.4f y %.4f..%.4f z %.4f..%.4f; collision %d parts, %d faces, %d volumes\n",
            Fx(c->box[0]), Fx(c->box[1]), Fx(c->box[2]), Fx(c->box[3]), Fx(c->box[4]), Fx(c->box[5]),
            c->partCount, c->faceCount, c->volumeCount);
    // The null test sits in the loop condition, so a model without collision prints no volumes and
    // needs no branch around the loop.
    for (int32_t k = 0; h.collision && k < h.collision->partCount; k++) {
        const CollisionPart& p = h.collision->parts[k];
        for (int32_t v = 0; v < p.volumeCount && p.volumes; v++) {
            const CollisionVolume& vol = p.volumes[v];
            // The value is kept as raw bytes in the volume, so it is put together as a
            // little-endian integer rather than read through a cast.
            const int32_t value = le_I32(vol.unread4);
            printf(
                "  part %d volume %d: type %d value %d, x %.4f..%.4f y %.4f..%.4f z %.4f..%.4f, %d planes\n",
                k, v, vol.type, value, Fx(vol.box[0]), Fx(vol.box[1]), Fx(vol.box[2]), Fx(vol.box[3]),
                Fx(vol.box[4]), Fx(vol.box[5]), vol.planeCount);
            for (int32_t q = 0; q < vol.planeCount && vol.planes; q++)
                printf("    plane %.4f %.4f %.4f d %.4f\n", Fx(vol.planes[q].normal[0]),
                    Fx(vol.planes[q].normal[1]), Fx(vol.planes[q].normal[2]), Fx(vol.planes[q].d));
        }
    }
    // A model without lamps has a null light block, not an empty one, so the count is guarded here
    // and again in the loop.
    printf("lights %d\n", h.lights ? h.lights->count : 0);
    for (int32_t i = 0; h.lights && i < h.lights->count; i++) {
        const LightPoint& l = h.lights->lights[i];
        // Render axes, as the mission start places them.
        printf("  light %d: at %.3f %.3f %.3f reach %.3f colour %06X\n", i, l.pos[0], l.pos[1], l.pos[2], l.radius,
            l.colour.kind ? l.colour.low : 0xFFFFFFu);
    }
    printf("occluders %d\n", h.occluderCount);
    for (int32_t i = 0; i < h.occluderCount; i++) {
        const Occluder& o = h.occluders[i];
        // Byte 0 is the kind: 2 a view-through to the outside, 3 between two rooms.
        printf("  occluder %d: kind %d rooms %d %d, %d corners, %d faces\n", i, o.unread0[0], o.unread0[1],
            o.unread0[2], o.vertexCount, o.faceCount);
    }
    // The game adds the texture sums when it loads the textures.
    printf("checksum 0x%08X (vertex sum)\n", r.vertexSum);
    return 0;
}

// ---- OBJ output ----------------------------------------------------------------------------

static void DumpList(FILE* f, const PrimitiveBatch* list, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        const PrimitiveBatch& b = list[i];
        auto tri = [&](int a, int c, int d) {
            // Batch indices count from the batch's base vertex and OBJ counts from 1: with base
            // 100, index 5 becomes vertex 106. The sum is made in long, wider than the stored
            // index.
            long x = b.baseVertex + b.indices[a] + 1, y = b.baseVertex + b.indices[c] + 1,
                 z = b.baseVertex + b.indices[d] + 1;
            // Strips are joined by repeating vertices, which makes triangles without area; those
            // are dropped. One number serves position, texture and normal because Dump writes the
            // three tables in the same vertex order.
            if (x != y && y != z && x != z)
                fprintf(f, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", x, x, x, y, y, y, z, z, z);
        };
        if (b.strip) {
            // Every second triangle of a strip winds the other way, so odd ones swap their first
            // two corners. Indices 0 1 2 3 give (0,1,2) and then (2,1,3), both facing the same
            // side.
            for (int k = 0; k + 2 < b.count; k++)
                if (k & 1)
                    tri(k + 1, k, k + 2);
                else
                    tri(k, k + 1, k + 2);
        } else {
            for (int k = 0; k + 2 < b.count; k += 3)
                tri(k, k + 1, k + 2);
        }
    }
}

static void DumpGroups(FILE* f, const PrimitiveGroup* g, int32_t groups)
{
    if (groups > 0) { // only the first group is ever drawn
        DumpList(f, g[0].first, g[0].firstCount);
        DumpList(f, g[0].second, g[0].secondCount);
    }
}

// Gives a pointer into the model's own vertex array, picked by the layout letter of the header.
// Letters other than M and S are read as the P layout. The pointer is good for as long as the
// model is loaded.
static const float* VertexField(const ModelHeader& h, int32_t i, int field)
{
    // field 0 position, 1 normal, 2 first texture coordinates
    if (h.kind == 'M') {
        const ModelVertexM& v = ((const ModelVertexM*)h.vertices)[i];
        return field == 0 ? v.pos : field == 1 ? v.normal : v.uv0;
    }
    if (h.kind == 'S') {
        const ModelVertexS& v = ((const ModelVertexS*)h.vertices)[i];
        return field == 0 ? v.pos : field == 1 ? v.normal : v.uv0;
    }
    const ModelVertexP& v = ((const ModelVertexP*)h.vertices)[i];
    return field == 0 ? v.pos : field == 1 ? v.normal : v.uv0;
}

// The arguments may come in any order: the first plain one is the model, the second the output,
// and a third is refused. Without an output path the OBJ goes to stdout.
static int Dump(int argc, char** argv)
{
    const char* in = nullptr;
    const char* outPath = nullptr;
    int lod = 0;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--lod") == 0 && i + 1 < argc)
            lod = atoi(argv[++i]);
        else if (!in)
            in = argv[i];
        else if (!outPath)
            outPath = argv[i];
        else
            return Usage();
    }
    if (!in) return Usage();
    Loaded m;
    std::string why;
    if (!LoadModel(in, &m, &why)) return tool_Fail(kTool, why);
    const ModelHeader& h = m.res.header;
    // LOD numbers start at 0, so a model with 2 LODs accepts 0 and 1. The check must come before
    // h.lods is indexed further down.
    if (lod < 0 || lod >= h.lodCount) return tool_Fail(kTool, "the model has no LOD " + std::to_string(lod));
    // A file is made whole in memory and handed to the writer of files.
    char* text = nullptr;
    size_t textSize = 0;
    FILE* f = outPath ? open_memstream(&text, &textSize) : stdout;
    if (!f) return tool_Fail(kTool, "out of memory");
    fprintf(f, "# %s: %d vertices, LOD %d of %d\n", in, h.vertexCount, lod, h.lodCount);
    // The whole vertex table is written whatever LOD was asked for, since the batches of any LOD
    // index into this one shared table. Writing just the vertices in use would mean renumbering
    // the faces.
    for (int32_t i = 0; i < h.vertexCount; i++) {
        const float* p = VertexField(h, i, 0);
        // Nine significant digits are enough for a 32-bit float to come back unchanged when the
        // text is read again.
        fprintf(f, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
    }
    for (int32_t i = 0; i < h.vertexCount; i++) {
        const float* t = VertexField(h, i, 2);
        // OBJ counts v from the bottom of the image and the model from the top, so 0.25 is written
        // as 0.75. Walk makes the opposite turn on import, which lets a round trip keep its
        // coordinates.
        fprintf(f, "vt %.9g %.9g\n", t[0], 1.0f - t[1]);
    }
    for (int32_t i = 0; i < h.vertexCount; i++) {
        const float* n = VertexField(h, i, 1);
        fprintf(f, "vn %.9g %.9g %.9g\n", n[0], n[1], n[2]);
    }
    const RenderModel* r = h.lods[lod];
    if (r->skin) {
        fprintf(f, "o skin\n");
        DumpGroups(f, r->skin->groups, r->skin->groupCount);
    } else {
        for (int32_t s = 0; s < r->segmentCount; s++) {
            const char* name = nullptr;
            // Names the segment after the first named node that points at it. A node with segment
            // -1 counts as segment 0; when no named node is found, the segment number serves as
            // the name.
            for (int32_t n = 0; n < h.nodeCount && !name; n++)
                if ((h.nodes[n].segment == -1 ? 0 : h.nodes[n].segment) == s && h.nodes[n].name[0])
                    name = h.nodes[n].name;
            if (name)
                fprintf(f, "o %s\n", name);
            else
                fprintf(f, "o segment%d\n", s);
            DumpGroups(f, r->segments[s].groups, r->segments[s].groupCount);
        }
    }
    bool ok = !ferror(f);
    if (outPath) {
        // The stream must be closed first: open_memstream sets the text pointer and size for good
        // only on a flush or close. After an earlier write error the file is not written at all,
        // so no half OBJ is left at the path. Stdout is never closed here.
        ok = fclose(f) == 0 && ok && tool_WriteFile(outPath, text, textSize);
        free(text);
    }
    return ok ? 0 : tool_Fail(kTool, "cannot write the OBJ");
}

// ---- import --------------------------------------------------------------------------------

struct ImportedMesh
{
    std::string name;
    std::string texture;
    std::vector<GpmSourceVertex> vertices;
    std::vector<uint32_t> indices;
};

// The LOD a node name asks for with a "_LODn" ending (n 0..3), which is
// taken off the name; 0 when there is none.
static int LodOfName(std::string* name)
{
    size_t n = name->size();
    if (n >= 5 && strncasecmp(name->c_str() + n - 5, "_LOD", 4) == 0 && (*name)[n - 1] >= '0'
        && (*name)[n - 1] <= '3') {
        int lod = (*name)[n - 1] - '0';
        name->resize(n - 5);
        return lod;
    }
    return 0;
}

// A closed or open outline with shared corners, used for portals and occluders alike. The indices
// come in threes and count corners, not floats: corner 2 starts at corners[6].
struct ImportedPortal
{
    int32_t roomA = 0, roomB = 0;
    std::vector<float> corners; // x, y, z each
    std::vector<uint32_t> indices;
};

// The rooms of a mesh named "portal_A_B" (anything may follow B).
static bool PortalRooms(const std::string& name, int32_t* a, int32_t* b)
{
    if (name.size() < 7 || strncasecmp(name.c_str(), "portal_", 7) != 0) return false;
    char* end = nullptr;
    long ra = strtol(name.c_str() + 7, &end, 10);
    if (!end || *end != '_') return false;
    // The text after B is not checked, so that several portals can join the same two rooms under
    // different names. When no digits follow, strtol gives 0, the outside.
    long rb = strtol(end + 1, &end, 10);
    *a = (int32_t)std::clamp(ra, -1L, 99L);
    *b = (int32_t)std::clamp(rb, -1L, 99L);
    return true;
}

// The kind of a mesh named "occluder_K" (K 0 or 1; anything may follow).
static bool OccluderKind(const std::string& name, int32_t* kind)
{
    if (name.size() < 10 || strncasecmp(name.c_str(), "occluder_", 9) != 0) return false;
    *kind = name[9] == '0' ? 0 : name[9] == '1' ? 1 : -1;
    return true;
}

// A mesh named for a collision volume, not drawn:
//   coll_solid_NODE[.ANY]        solid (type 1)
//   coll_region_CODE_NODE[.ANY]  interior region with its code (type 8)
//   coll_door_NODE[.ANY]         door trigger (type 9)
//   coll_type_T_VALUE_NODE[.ANY] any type T with its value
// NODE names the drawn mesh (node) that carries the volume.
struct ImportedVolume
{
    int32_t type = 0, value = 0;
    std::string node;
    float lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
};

// The next "_"-ended decimal of a collision name; false when there is none.
static bool NameNumber(const char** at, int32_t* out)
{
    char* end = nullptr;
    const long v = strtol(*at, &end, 10);
    if (end == *at || *end != '_' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = (int32_t)v;
    *at = end + 1;
    return true;
}

// 1: a collision mesh, its fields read; 0: not one; -1: a collision name
// that does not follow the rules.
static int VolumeOfName(const std::string& name, ImportedVolume* v)
{
    if (strncasecmp(name.c_str(), "coll_", 5) != 0) return 0;
    const char* at = name.c_str() + 5;
    if (strncasecmp(at, "solid_", 6) == 0) {
        v->type = 1;
        at += 6;
    } else if (strncasecmp(at, "region_", 7) == 0) {
        v->type = 8;
        at += 7;
        if (!NameNumber(&at, &v->value)) return -1;
    } else if (strncasecmp(at, "door_", 5) == 0) {
        v->type = 9;
        at += 5;
    } else if (strncasecmp(at, "type_", 5) == 0) {
        at += 5;
        // The order matters, as each call moves the cursor on: "coll_type_16_25_lift.002" gives
        // type 16, then value 25, then node "lift".
        if (!NameNumber(&at, &v->type) || !NameNumber(&at, &v->value)) return -1;
    } else {
        return -1;
    }
    // The node is everything up to the first dot, so it may hold underscores:
    // "coll_solid_front_door.1" belongs to "front_door". An empty node breaks the rules.
    const char* dot = strchr(at, '.');
    v->node.assign(at, dot ? (size_t)(dot - at) : strlen(at));
    return v->node.empty() ? -1 : 1;
}

// What Walk gathers from one source. Names are sorted into LODs and helpers as they are met, but
// nothing is checked across meshes until Build has the whole scene.
struct Imported
{
    std::vector<ImportedMesh> lods[GPM_MAX_LODS];
    std::vector<ImportedPortal> portals;
    std::vector<ImportedPortal> occluders; // roomA holds the kind
    std::vector<ImportedVolume> volumes;
    // Holds the first such name met. Walk has no return value, so the error waits here until Build
    // reports it.
    std::string badName; // a collision name that breaks the rules
};

// Takes the first diffuse texture and cuts off its folders, with either kind of slash:
// "maps\wall.tga" becomes "wall.tga". The model stores bare names and show looks for them beside
// the model. No texture gives an empty string.
static std::string DiffuseTexture(const aiScene* scene, const aiMesh* mesh)
{
    aiString tex;
    if (mesh->mMaterialIndex < scene->mNumMaterials
        && scene->mMaterials[mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == aiReturn_SUCCESS) {
        std::string t = tex.C_Str();
        size_t slash = t.find_last_of("/\\");
        return slash == std::string::npos ? t : t.substr(slash + 1);
    }
    return "";
}

// Visits the node tree and copies its triangle meshes out with the node transforms applied, so the
// result no longer needs the scene. A mesh used by two nodes is copied twice, once at each place.
// byName tells whether _LODn endings choose the LOD.
static void Walk(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, Imported* out, bool byName)
{
    // Assimp multiplies column vectors, so the parent stands on the left and the node's own
    // transform acts first. Swapping the two would misplace the children of turned nodes.
    aiMatrix4x4 world = parent * node->mTransformation;
    aiMatrix3x3 turn(world);
    for (unsigned k = 0; k < node->mNumMeshes; k++) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[k]];
        // ReadScene has the importer split meshes by primitive type, so this skips the point and
        // line meshes without losing triangles mixed in with them.
        if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        std::string name = node->mName.C_Str();
        // The node's name comes first because that is what an artist sees and what the helper
        // names are put on; the mesh's name is the fallback.
        if (name.empty()) name = mesh->mName.C_Str();
        ImportedPortal portal;
        // The kind goes straight into roomA, the field the occluder list reads it from.
        const bool occluder = OccluderKind(name, &portal.roomA);
        ImportedVolume volume;
        const int isVolume = VolumeOfName(name, &volume);
        if (isVolume < 0 && out->badName.empty()) out->badName = name;
        // A badly named collision mesh is also kept out of the drawn meshes, though no volume is
        // stored for it.
        if (isVolume != 0) {
            for (unsigned v = 0; v < mesh->mNumVertices; v++) {
                const aiVector3D p = world * mesh->mVertices[v];
                const float q[3] = { p.x, p.y, p.z };
                for (int a = 0; a < 3; a++) {
                    // The first vertex starts the box; starting from zero would stretch it to the
                    // origin. Vertices are transformed first, so a turned mesh gets the upright
                    // box around its turned shape.
                    volume.lo[a] = v == 0 ? q[a] : std::min(volume.lo[a], q[a]);
                    volume.hi[a] = v == 0 ? q[a] : std::max(volume.hi[a], q[a]);
                }
            }
            if (isVolume > 0 && mesh->mNumVertices > 0) out->volumes.push_back(volume);
            continue;
        }
        // PortalRooms runs only when the mesh is not an occluder, so it cannot overwrite the kind
        // already held in roomA.
        if (occluder || PortalRooms(name, &portal.roomA, &portal.roomB)) {
            // One corner per place: the importer splits corners by their
            // normals, and an outline needs the edges two faces share.
            std::vector<uint32_t> cornerOf;
            for (unsigned v = 0; v < mesh->mNumVertices; v++) {
                aiVector3D p = world * mesh->mVertices[v];
                size_t c = 0;
                // A plain search through the corners found so far, three floats at a time, with a
                // tolerance of 0.00001 on each axis. A cube that arrives as 24 split vertices ends
                // with 8 corners. The time grows with the square of the vertex count, which suits
                // simple outlines.
                while (c < portal.corners.size()
                    && !(std::fabs(portal.corners[c] - p.x) < 1e-5f
                        && std::fabs(portal.corners[c + 1] - p.y) < 1e-5f
                        && std::fabs(portal.corners[c + 2] - p.z) < 1e-5f))
                    c += 3;
                if (c == portal.corners.size())
                    portal.corners.insert(portal.corners.end(), { p.x, p.y, p.z });
                cornerOf.push_back((uint32_t)(c / 3));
            }
            // Faces are rewritten from the importer's vertices to the merged corners, so two faces
            // that meet name the same two corners along their common edge.
            for (unsigned f = 0; f < mesh->mNumFaces; f++)
                if (mesh->mFaces[f].mNumIndices == 3)
                    for (int i = 0; i < 3; i++)
                        portal.indices.push_back(cornerOf[mesh->mFaces[f].mIndices[i]]);
            (occluder ? out->occluders : out->portals).push_back(std::move(portal));
            continue;
        }
        ImportedMesh m;
        m.name = name;
        // The ending is taken off before the name is used, so a part has one name in all its LODs.
        // Files given with --lod are imported with byName false: their names stay whole and their
        // meshes all land in list 0.
        int lod = byName ? LodOfName(&m.name) : 0;
        // A node with several materials arrives as several meshes under one name; the number keeps
        // them apart. "wall_LOD1" with two meshes gives "wall_0" and "wall_1" in LOD 1, and
        // --blend or a collision name must use those numbered names.
        if (node->mNumMeshes > 1) m.name += "_" + std::to_string(k);
        m.texture = DiffuseTexture(scene, mesh);
        for (unsigned v = 0; v < mesh->mNumVertices; v++) {
            GpmSourceVertex sv {};
            aiVector3D p = world * mesh->mVertices[v];
            sv.pos[0] = p.x, sv.pos[1] = p.y, sv.pos[2] = p.z;
            if (mesh->mNormals) {
                // Normals take the turn without the move, and are brought back to length 1 because
                // a scale in the node changes their length.
                aiVector3D n = (turn * mesh->mNormals[v]).Normalize();
                sv.normal[0] = n.x, sv.normal[1] = n.y, sv.normal[2] = n.z;
            }
            if (mesh->mTextureCoords[0]) {
                sv.uv[0] = mesh->mTextureCoords[0][v].x;
                sv.uv[1] = 1.0f - mesh->mTextureCoords[0][v].y; // images start at the top
            }
            m.vertices.push_back(sv);
        }
        // Vertices were copied in order, so the importer's indices hold as they are within this
        // mesh.
        for (unsigned f = 0; f < mesh->mNumFaces; f++)
            if (mesh->mFaces[f].mNumIndices == 3)
                for (int i = 0; i < 3; i++)
                    m.indices.push_back(mesh->mFaces[f].mIndices[i]);
        out->lods[lod].push_back(std::move(m));
    }
    for (unsigned c = 0; c < node->mNumChildren; c++)
        Walk(scene, node->mChildren[c], world, out, byName);
}

// The scene belongs to the importer and dies with it, so the caller must keep the importer alive
// while it uses the result. Null means failure, with the reason in why.
static const aiScene* ReadScene(Assimp::Importer& importer, const char* path, std::string* why)
{
    // Triangulation comes with normals for meshes that lack them and with joining of equal
    // vertices, which keeps the shared vertex table small. The later code relies on indexed
    // triangles and on meshes of a single primitive type.
    const aiScene* scene = importer.ReadFile(path,
        aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenNormals | aiProcess_SortByPType);
    if (!scene || !scene->mRootNode) {
        *why = std::string(path) + ": " + importer.GetErrorString();
        return nullptr;
    }
    return scene;
}

// The importer is local: Walk has copied what is needed by the time it is destroyed here. Success
// says only that the file was read; whether it held usable meshes is for Build to check.
static bool Import(const char* path, Imported* out, bool byName, std::string* why)
{
    Assimp::Importer importer;
    const aiScene* scene = ReadScene(importer, path, why);
    if (!scene) return false;
    Walk(scene, scene->mRootNode, aiMatrix4x4(), out, byName);
    return true;
}

// ---- skinned models ----

static const aiMesh* SkinnedMesh(const aiScene* scene)
{
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
        if (scene->mMeshes[m]->mNumBones > 0) return scene->mMeshes[m];
    return nullptr;
}

static std::string MaterialName(const aiScene* scene, const aiMesh* mesh)
{
    aiString name;
    if (mesh->mMaterialIndex < scene->mNumMaterials
        && scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS)
        return name.C_Str();
    return "";
}

// The skinned meshes of the source (a glTF primitive each) make one skin: the
// joints are those of the mesh with the most, every other mesh's joints found
// among them by name; each mesh is a surface of its own. The surface whose
// material is named `faceMaterial` wears the character textures.
static int BuildSkin(const aiScene* scene, const char* source, const char* outPath, uint32_t tag,
                     const char* faceMaterial)
{
    const aiMesh* mesh = SkinnedMesh(scene);
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        if (scene->mMeshes[m]->mNumBones == 0)
            return tool_Fail(kTool, std::string(source) + ": a skinned model is skinned meshes and nothing else");
        // On a tie the earlier mesh stays, which keeps the joint order, and so the segment order,
        // the same from run to run.
        if (scene->mMeshes[m]->mNumBones > mesh->mNumBones) mesh = scene->mMeshes[m];
    }
    // These limits also keep the surface and joint numbers within the single bytes they are stored
    // in below.
    if (scene->mNumMeshes > GPM_SKIN_SURFACES) return tool_Fail(kTool, "more than 16 skinned meshes");
    if (mesh->mNumBones > GPM_MAX_SEGMENTS) return tool_Fail(kTool, "more than 64 joints");
    // Sized once and not grown: the joints below keep pointers into these strings, and a vector
    // that moved its strings would leave those pointers dangling.
    std::vector<std::string> names(mesh->mNumBones);
    std::vector<GpmSourceJoint> joints(mesh->mNumBones);
    for (unsigned b = 0; b < mesh->mNumBones; b++) {
        const aiBone* bone = mesh->mBones[b];
        names[b] = bone->mName.C_Str();
        GpmSourceJoint& j = joints[b];
        j.name = names[b].c_str();
        // The inverse bind matrix takes the model to the joint: its inverse
        // puts the joint's rest origin in the model.
        aiMatrix4x4 bind = bone->mOffsetMatrix;
        bind.Inverse();
        // Assimp keeps the translation in the fourth column, hence a4, b4 and c4.
        j.pivot[0] = bind.a4, j.pivot[1] = bind.b4, j.pivot[2] = bind.c4;
        j.parent = 0;
        const aiNode* n = scene->mRootNode->FindNode(bone->mName);
        // Climbs from the joint to its nearest ancestor that is itself a joint, passing over
        // helper nodes: a hand under a helper under an arm gets the arm. Joint 0 skips the climb
        // and keeps parent 0, as does a joint with no ancestor in the skin.
        for (const aiNode* up = n ? n->mParent : nullptr; up && b > 0; up = up->mParent) {
            unsigned p = 0;
            while (p < mesh->mNumBones && mesh->mBones[p]->mName != up->mName)
                p++;
            if (p < mesh->mNumBones) {
                j.parent = (int32_t)p;
                break;
            }
        }
    }
    std::vector<GpmSkinVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> triangleSurfaces;
    std::vector<std::string> textures(scene->mNumMeshes);
    std::vector<GpmSkinSurface> surfaces(scene->mNumMeshes);
    bool faceFound = !faceMaterial;
    for (unsigned k = 0; k < scene->mNumMeshes; k++) {
        const aiMesh* part = scene->mMeshes[k];
        // All meshes share one vertex array, so this mesh's indices and weights are shifted by
        // what is already there. After a mesh of 100 vertices, the next one's vertex 5 is 105.
        const size_t first = vertices.size();
        vertices.resize(first + part->mNumVertices);
        for (unsigned v = 0; v < part->mNumVertices; v++) {
            GpmSkinVertex& sv = vertices[first + v];
            sv = GpmSkinVertex {};
            // Positions are taken as stored, without the node's transform: that is the space the
            // inverse bind matrices start from, and so the space of the pivots above.
            sv.pos[0] = part->mVertices[v].x, sv.pos[1] = part->mVertices[v].y, sv.pos[2] = part->mVertices[v].z;
            if (part->mNormals)
                sv.normal[0] = part->mNormals[v].x, sv.normal[1] = part->mNormals[v].y,
                sv.normal[2] = part->mNormals[v].z;
            if (part->mTextureCoords[0]) {
                sv.uv[0] = part->mTextureCoords[0][v].x;
                sv.uv[1] = 1.0f - part->mTextureCoords[0][v].y;
            }
        }
        // Each vertex keeps its four heaviest joints.
        for (unsigned b = 0; b < part->mNumBones; b++) {
            const aiBone* bone = part->mBones[b];
            // Joints are numbered per mesh by the importer, so the number is looked up again by
            // name in the shared skeleton. Using b directly would tie the vertices to the wrong
            // joints wherever a mesh lists fewer joints or another order.
            unsigned joint = 0;
            while (joint < names.size() && names[joint] != bone->mName.C_Str())
                joint++;
            if (joint == names.size())
                return tool_Fail(kTool, std::string(source) + ": the joint \"" + bone->mName.C_Str()
                        + "\" is not in the skeleton of the largest skin");
            for (unsigned w = 0; w < bone->mNumWeights; w++) {
                const aiVertexWeight& vw = bone->mWeights[w];
                // Written as "not greater than zero" so that a weight that is not a number is
                // skipped as well as zero and negative ones.
                if (vw.mVertexId >= part->mNumVertices || !(vw.mWeight > 0.0f)) continue;
                GpmSkinVertex& sv = vertices[first + vw.mVertexId];
                // The four slots start at weight 0, and a new weight replaces the lightest slot if
                // it is heavier. With 0.4, 0.3, 0.2 and 0.05 held, a weight of 0.1 pushes out the
                // 0.05. The outcome does not hang on the order in which joints arrive.
                int lightest = 0;
                for (int s = 1; s < 4; s++)
                    if (sv.weight[s] < sv.weight[lightest]) lightest = s;
                if (vw.mWeight > sv.weight[lightest]) {
                    sv.weight[lightest] = vw.mWeight;
                    sv.joint[lightest] = (uint8_t)joint;
                }
            }
        }
        for (unsigned f = 0; f < part->mNumFaces; f++)
            if (part->mFaces[f].mNumIndices == 3) {
                for (int c = 0; c < 3; c++)
                    indices.push_back((uint32_t)first + part->mFaces[f].mIndices[c]);
                // One entry a triangle, pushed together with its three indices, so entry t always
                // belongs to indices 3t to 3t + 2.
                triangleSurfaces.push_back((uint8_t)k);
            }
        textures[k] = DiffuseTexture(scene, part);
        // The texture list was given its full size before the loop, so this pointer stays good
        // while later names are filled in.
        surfaces[k].texture = textures[k].c_str();
        surfaces[k].characterTextures = faceMaterial && MaterialName(scene, part) == faceMaterial;
        faceFound = faceFound || surfaces[k].characterTextures;
    }
    // The flag starts out true when no face was asked for, so faceMaterial is not null when the
    // message is made.
    if (!faceFound)
        return tool_Fail(kTool, std::string(source) + ": no skinned mesh has the material \"" + faceMaterial + "\"");
    // This holds pointers into the vectors above and owns nothing. The vectors must not change or
    // leave scope before gpm_BuildSkinned returns.
    GpmSkinnedSource src {};
    src.joints = joints.data();
    src.jointCount = (int32_t)joints.size();
    src.vertices = vertices.data();
    src.vertexCount = (int32_t)vertices.size();
    src.indices = indices.data();
    src.indexCount = (int32_t)indices.size();
    src.texture = textures[0].c_str();
    src.kindTag = tag;
    src.surfaces = surfaces.data();
    src.surfaceCount = (int32_t)surfaces.size();
    src.triangleSurfaces = triangleSurfaces.data();
    ByteBuffer b;
    bytebuf_Init(&b);
    char err[128];
    // The buffer is released on both paths. The message lies in a local array, so it can still be
    // used after the release.
    if (gpm_BuildSkinned(&src, &b, err, sizeof err) != 0) {
        bytebuf_Release(&b);
        return tool_Fail(kTool, std::string(source) + ": " + err);
    }
    bool ok = tool_WriteFile(outPath, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    if (!ok) return tool_Fail(kTool, std::string("cannot write ") + outPath);
    printf("%s: skinned, %d joints, %d surface(s)\n", outPath, src.jointCount, src.surfaceCount);
    return 0;
}

// Owns the text of one --turn. The name pointers inside turn are set later in Build: growing the
// list of turns moves these strings, and pointers taken during parsing could go stale.
struct TurnArg
{
    std::string node, reg;
    GpmSourceTurn turn {};
};

// Works in stages: read the options, look at the source to choose skinned or segmented, import and
// line up the LODs, resolve names to meshes, then build into memory and write. The output file is
// not touched until the build has succeeded.
static int Build(int argc, char** argv)
{
    if (argc < 4) return Usage();
    std::vector<const char*> extra;
    uint32_t tag = 0;
    int32_t renderAxes = 0;
    std::vector<TurnArg> turns;
    std::vector<std::pair<std::string, std::vector<float>>> pivots;
    int32_t material = 0;
    int32_t partBoxes = 0;
    std::vector<GpmSourceLight> lights;
    int32_t alphaTest = 0;
    const char* glow = nullptr;
    int32_t glowFades = 0;
    int32_t faceCamera = 0;
    const char* faceMaterial = nullptr;
    std::vector<const char*> blendMeshes;
    // Each option tests that its operands are there before using them. One that comes up short
    // matches nothing and falls through to the usage text.
    for (int i = 4; i < argc; i++) {
        if (strcmp(argv[i], "--lod") == 0 && i + 1 < argc) {
            extra.push_back(argv[++i]);
        } else if (strcmp(argv[i], "--tag") == 0 && i + 1 < argc && strlen(argv[i + 1]) == 4) {
            const char* t = argv[++i];
            // The casts through uint8_t stop a character above 127 from spreading its sign over
            // the other bytes. "ABCD" becomes 0x41424344.
            tag = (uint32_t)(uint8_t)t[0] << 24 | (uint32_t)(uint8_t)t[1] << 16 | (uint32_t)(uint8_t)t[2] << 8
                | (uint8_t)t[3];
        } else if (strcmp(argv[i], "--render-axes") == 0) {
            renderAxes = 1;
        } else if (strcmp(argv[i], "--part-boxes") == 0) {
            partBoxes = 1;
        } else if ((strcmp(argv[i], "--glow") == 0 || strcmp(argv[i], "--glow-fade") == 0) && i + 1 < argc) {
            // Both glow options share one register, so the last one given sets the register and
            // the direction together.
            glowFades = strcmp(argv[i], "--glow-fade") == 0;
            glow = argv[++i];
        } else if (strcmp(argv[i], "--face-camera") == 0) {
            faceCamera = 1;
        } else if (strcmp(argv[i], "--blend") == 0 && i + 1 < argc) {
            blendMeshes.push_back(argv[++i]);
        } else if (strcmp(argv[i], "--face") == 0 && i + 1 < argc) {
            faceMaterial = argv[++i];
        } else if (strcmp(argv[i], "--material") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long m = strtol(argv[++i], &end, 10);
            // The whole argument must be a number: "17x" stops at the x and is refused, as is
            // anything outside the 0..255 of a face's material code.
            if (!end || *end || m < 0 || m > 255) return Usage();
            material = (int32_t)m;
        } else if (strcmp(argv[i], "--alpha-test") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long a = strtol(argv[++i], &end, 10);
            if (!end || *end || a < 1 || a > 255) return Usage();
            alphaTest = (int32_t)a;
        } else if (strcmp(argv[i], "--turn") == 0 && i + 4 < argc) {
            TurnArg t;
            t.node = argv[i + 1];
            t.reg = argv[i + 2];
            const char* axis = argv[i + 3];
            // The axis numbers run y, x, z as 0, 1, 2, not in alphabetical order. -1 marks an
            // unknown letter and is refused just below.
            t.turn.axis = !strcmp(axis, "y") ? 0 : !strcmp(axis, "x") ? 1 : !strcmp(axis, "z") ? 2 : -1;
            t.turn.turns = strtof(argv[i + 4], nullptr);
            if (t.turn.axis < 0) return Usage();
            turns.push_back(t);
            i += 4;
        } else if (strcmp(argv[i], "--light") == 0 && i + 5 < argc) {
            GpmSourceLight l {};
            char* end = nullptr;
            for (int k = 0; k < 4; k++) {
                // The first three numbers fill the position and the fourth the reach; a number
                // with stray text after it ends in the usage text.
                const float v = strtof(argv[i + 1 + k], &end);
                if (!end || *end) return Usage();
                (k < 3 ? l.pos[k] : l.radius) = v;
            }
            const unsigned long c = strtoul(argv[i + 5], &end, 16);
            // Exactly six characters are asked for, so a short form such as FFF is refused rather
            // than read as a dark blue.
            if (!end || *end || strlen(argv[i + 5]) != 6) return Usage();
            l.colour = (uint32_t)c;
            lights.push_back(l);
            i += 5;
        } else if (strcmp(argv[i], "--pivot") == 0 && i + 4 < argc) {
            pivots.push_back({ argv[i + 1],
                { strtof(argv[i + 2], nullptr), strtof(argv[i + 3], nullptr), strtof(argv[i + 4], nullptr) } });
            i += 4;
        } else {
            return Usage();
        }
    }
    std::string why;
    {
        // This first read only decides which kind of model to build. The block ends the importer's
        // life before Import reads the source again for a segmented model, while BuildSkin runs
        // inside it because it needs the scene.
        Assimp::Importer importer;
        const aiScene* scene = ReadScene(importer, argv[2], &why);
        if (!scene) return tool_Fail(kTool, why);
        if (SkinnedMesh(scene)) {
            // These options have no place in the skinned source, so they are refused rather than
            // silently dropped.
            if (!extra.empty() || !turns.empty() || !pivots.empty())
                return tool_Fail(kTool, "a skinned model takes no --lod, --turn or --pivot");
            return BuildSkin(scene, argv[2], argv[3], tag, faceMaterial);
        }
        if (faceMaterial) return tool_Fail(kTool, "--face is for a skinned model");
    }
    Imported imp;
    if (!Import(argv[2], &imp, true, &why)) return tool_Fail(kTool, why);
    std::vector<ImportedMesh>* lods = imp.lods;
    int count = 0;
    // Counts LODs up to the first gap. Meshes in LOD 0 and LOD 2 alone give a count of 1, and the
    // next loop then reports that LOD 2 has meshes but LOD 1 has none.
    while (count < GPM_MAX_LODS && !lods[count].empty())
        count++;
    for (int l = count; l < GPM_MAX_LODS; l++)
        if (!lods[l].empty())
            return tool_Fail(kTool,
                "LOD " + std::to_string(l) + " has meshes but LOD " + std::to_string(count) + " has none");
    if (count == 0) return tool_Fail(kTool, std::string(argv[2]) + ": no triangle meshes");
    for (const char* file : extra) {
        if (count == GPM_MAX_LODS) return tool_Fail(kTool, "a model has at most 4 LODs");
        Imported one;
        if (!Import(file, &one, false, &why)) return tool_Fail(kTool, why);
        if (one.lods[0].empty()) return tool_Fail(kTool, std::string(file) + ": no triangle meshes");
        // Files follow on after the LODs found by name: with LOD 0 and LOD 1 in the main source,
        // the first file becomes LOD 2. Just the drawn meshes are taken from such a file; portals,
        // occluders and volumes come from the main source.
        lods[count++] = std::move(one.lods[0]);
    }

    // From here on the imported lists must not change, since the structs point at their names,
    // vertices and indices. A LOD's mesh list is filled completely before its own address is
    // taken.
    std::vector<GpmSourceMesh> meshes[GPM_MAX_LODS];
    GpmSourceLod srcLods[GPM_MAX_LODS] = {};
    for (int l = 0; l < count; l++) {
        for (const ImportedMesh& m : lods[l])
            meshes[l].push_back(GpmSourceMesh { m.name.c_str(), m.vertices.data(), (int32_t)m.vertices.size(),
                m.indices.data(), (int32_t)m.indices.size(), m.texture.c_str() });
        srcLods[l] = GpmSourceLod { meshes[l].data(), (int32_t)meshes[l].size() };
    }
    std::vector<GpmSourceTurn> srcTurns;
    for (TurnArg& t : turns) {
        // The list of turns is complete, so its strings have settled and can be pointed at.
        t.turn.mesh = t.node.c_str();
        t.turn.reg = t.reg.c_str();
        // Pivots are matched to turns by name after parsing, so --pivot may stand before or after
        // its --turn. If a node has several pivots, the last one wins.
        for (const auto& p : pivots)
            if (str_ICmp(p.first.c_str(), t.node.c_str()) == 0) {
                t.turn.hasPivot = 1;
                memcpy(t.turn.pivot, p.second.data(), sizeof t.turn.pivot);
            }
        srcTurns.push_back(t.turn);
    }
    std::vector<GpmSourcePortal> portals;
    // The flat x, y, z list is viewed as rows of three floats, so the corner count is a third of
    // its size: 12 floats are 4 corners.
    for (const ImportedPortal& p : imp.portals)
        portals.push_back(GpmSourcePortal { p.roomA, p.roomB, (const float(*)[3])p.corners.data(),
            (int32_t)(p.corners.size() / 3), p.indices.data(), (int32_t)p.indices.size() });
    std::vector<GpmSourceOccluder> occluders;
    for (const ImportedPortal& p : imp.occluders)
        occluders.push_back(GpmSourceOccluder { p.roomA, (const float(*)[3])p.corners.data(),
            (int32_t)(p.corners.size() / 3), p.indices.data(), (int32_t)p.indices.size() });
    // Checked after the mesh checks, so a source without drawn meshes is reported as such first.
    if (!imp.badName.empty())
        return tool_Fail(kTool,
            std::string(argv[2]) + ": the collision mesh \"" + imp.badName
                + "\" is not coll_solid_NODE, coll_region_CODE_NODE, coll_door_NODE or "
                  "coll_type_T_VALUE_NODE");
    std::vector<GpmSourceVolume> volumes;
    for (const ImportedVolume& v : imp.volumes) {
        GpmSourceVolume sv {};
        sv.type = v.type;
        sv.value = v.value;
        // -1 stands for not found. The builder wants the node as a place in LOD 0's mesh list, so
        // the name is looked up there, and a volume whose name matches no drawn mesh stops the
        // build.
        sv.node = -1;
        for (size_t k = 0; k < lods[0].size(); k++)
            if (str_ICmp(lods[0][k].name.c_str(), v.node.c_str()) == 0) sv.node = (int32_t)k;
        if (sv.node < 0)
            return tool_Fail(
                kTool, std::string(argv[2]) + ": a collision volume names no drawn mesh \"" + v.node + "\"");
        memcpy(sv.lo, v.lo, sizeof sv.lo);
        memcpy(sv.hi, v.hi, sizeof sv.hi);
        volumes.push_back(sv);
    }
    // A misspelt name would otherwise give a model that builds without complaint and draws that
    // mesh solid.
    for (const char* name : blendMeshes) {
        bool found = false;
        for (const ImportedMesh& m : lods[0])
            found = found || str_ICmp(m.name.c_str(), name) == 0;
        if (!found) return tool_Fail(kTool, std::string(argv[2]) + ": --blend names no drawn mesh \"" + name + "\"");
    }
    GpmModelSource src { srcLods, count };
    // Filled by position, so the order here must follow the struct's fields exactly; neighbours of
    // the same type would swap without a compiler error.
    GpmModelExtras extras { tag, renderAxes, srcTurns.data(), (int32_t)srcTurns.size(), portals.data(),
        (int32_t)portals.size(), occluders.data(), (int32_t)occluders.size(), material, partBoxes,
        volumes.data(), (int32_t)volumes.size(), lights.data(), (int32_t)lights.size(), alphaTest, glow,
        faceCamera, blendMeshes.data(), (int32_t)blendMeshes.size() };
    extras.glowFades = glowFades;
    ByteBuffer b;
    bytebuf_Init(&b);
    char err[128];
    if (gpm_BuildSegmentedEx(&src, &extras, &b, err, sizeof err) != 0) {
        bytebuf_Release(&b);
        return tool_Fail(kTool, std::string(argv[2]) + ": " + err);
    }
    bool ok = tool_WriteFile(argv[3], bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    if (!ok) return tool_Fail(kTool, std::string("cannot write ") + argv[3]);
    printf("%s: %d LOD(s)\n", argv[3], count);
    return 0;
}

// ---- show: the model drawn as the game draws it ------------------------------------------------

struct ShowOptions
{
    const char* model = nullptr;
    const char* out = nullptr;
    float yaw = 30.0f, pitch = 15.0f, dist = 0.0f;
    const char* pose = nullptr;
    int frame = 0;
    uint32_t features = 0; // capabilities turned off, as gpm_Reset takes them
};

// The one size for window, viewport, pixel buffer and PNG; they must agree or the frame read back
// would not fit.
enum
{
    SHOW_SIZE = 256
};

// The list is a ladder, each step turning off what the one before it did and one thing more. Its
// "blend" keeps pixel shaders, unlike the profile of that name used by plan. An unknown name
// leaves features as it was.
static bool ParseProfile(const char* name, uint32_t* features)
{
    static const struct
    {
        const char* name;
        uint32_t off;
    } kProfiles[] = {
        { "vs", 0 },
        { "blend", GPM_RESET_NO_VERTEX_SHADERS },
        { "software", GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_INDEXED_BLENDING },
        { "fixed", GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_INDEXED_BLENDING | GPM_RESET_NO_PIXEL_SHADERS },
    };
    for (const auto& p : kProfiles)
        if (strcmp(name, p.name) == 0) {
            *features = p.off;
            return true;
        }
    return false;
}

static bool ParseShow(int argc, char** argv, ShowOptions* o)
{
    if (argc < 4) return false;
    o->model = argv[2];
    o->out = argv[3];
    for (int i = 4; i < argc; i++) {
        const bool more = i + 1 < argc;
        char* end = nullptr;
        if ((strcmp(argv[i], "--yaw") == 0 || strcmp(argv[i], "--pitch") == 0 || strcmp(argv[i], "--dist") == 0)
            && more) {
            // The value must be a full, finite number. The third character of the option, y, p or
            // d, then picks the field it goes to.
            const float v = strtof(argv[i + 1], &end);
            if (!end || *end || !std::isfinite(v)) return false;
            (argv[i][2] == 'y' ? o->yaw : argv[i][2] == 'p' ? o->pitch : o->dist) = v;
            i++;
        } else if (strcmp(argv[i], "--pose") == 0 && i + 2 < argc) {
            o->pose = argv[i + 1];
            const long f = strtol(argv[i + 2], &end, 10);
            if (!end || *end || f < 0 || f > 1000000) return false;
            o->frame = (int)f;
            i += 2;
        } else if (strcmp(argv[i], "--profile") == 0 && more) {
            if (!ParseProfile(argv[++i], &o->features)) return false;
        } else {
            return false;
        }
    }
    // A negative distance would put the camera on the far side of the model, so it is refused; 0
    // passes as the automatic distance.
    return o->dist >= 0.0f;
}

// Centre and radius of the model's vertices (render axes).
static void ModelBounds(const ModelHeader* h, Vec3* centre, float* radius)
{
    const int size = gpm_MemVertexSize(h->kind);
    float lo[3] = { 1e30f, 1e30f, 1e30f }, hi[3] = { -1e30f, -1e30f, -1e30f };
    for (int32_t i = 0; size > 0 && h->vertices && i < h->vertexCount; i++) {
        const float* p = (const float*)((const uint8_t*)h->vertices + (size_t)i * size);
        for (int c = 0; c < 3; c++) {
            lo[c] = std::fmin(lo[c], p[c]);
            hi[c] = std::fmax(hi[c], p[c]);
        }
    }
    // The limits are still crossed when no vertex was read. A unit sphere at the origin then gives
    // the camera a usable distance.
    if (lo[0] > hi[0]) {
        *centre = { 0, 0, 0 };
        *radius = 1.0f;
        return;
    }
    *centre = { (lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f };
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    *radius = std::fmax(0.05f, 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
}

// A left-handed look-at view (row vectors).
static void LookAt(Matrix4* v, const Vec3& eye, const Vec3& at)
{
    auto norm = [](Vec3 a) {
        const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        return l > 0 ? Vec3 { a.x / l, a.y / l, a.z / l } : Vec3 { 0, 0, 1 };
    };
    auto cross = [](Vec3 a, Vec3 b) { return Vec3 { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; };
    auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const Vec3 z = norm({ at.x - eye.x, at.y - eye.y, at.z - eye.z });
    Vec3 x = cross({ 0, 1, 0 }, z);
    // Looking straight up or down, the view lies along the up vector and the cross product
    // vanishes. A fixed x axis keeps the matrix valid at a pitch of 90 degrees.
    if (dot(x, x) < 1e-8f) x = { 1, 0, 0 };
    x = norm(x);
    const Vec3 y = cross(z, x);
    *v = Matrix4 { { { x.x, y.x, z.x, 0 }, { x.y, y.y, z.y, 0 }, { x.z, y.z, z.z, 0 },
        { -dot(x, eye), -dot(y, eye), -dot(z, eye), 1 } } };
}

// One base matrix per segment: the identity, or the clip's bone matrices
// at the segments of the nodes the bones drive.
static bool PoseBase(const ModelHeader* h, const RenderModel* m, const ShowOptions& o, std::vector<Matrix4>* base,
    std::string* why)
{
    Matrix4 id;
    math_Matrix4Identity(&id);
    // At least one matrix is kept, so that base.data() points at something even for a model with
    // no segments.
    base->assign((size_t)std::max(m->segmentCount, 1), id);
    if (!o.pose) return true;
    std::string path = tool_GamePath(o.pose);
    BonesFile* clip = path.empty() ? nullptr : bonefile_LoadBonesFile(path.c_str());
    if (!clip) {
        *why = std::string(o.pose) + ": not a bones clip the game reads";
        return false;
    }
    // The bone pool has to exist before the channel is set up and the clip started; it is freed
    // again below, so a pose leaves nothing behind.
    if (bone_InitPool(BAD_MAX_BONES, 62.5f, nullptr) != 0) {
        mem_Free(clip);
        *why = "no memory for the pose";
        return false;
    }
    AnimController c {};
    bone_InitChannel(&c.channel, &c);
    // The clip starts at a fraction of its length, and frames past the end wrap round: frame 45 of
    // a 30-frame clip is frame 15, or 0.5. A clip of one frame or none starts at 0, which also
    // avoids dividing by zero.
    const float t = clip->frameCount > 1 ? (float)(o.frame % clip->frameCount) / (float)clip->frameCount : 0.0f;
    bone_StartClip(&c.channel, clip, BONE_DEFAULT_FLAGS, t);
    // The node matrices the game poses a level with: each bone turned into
    // render axes and placed about its segment's pivot under its parent.
    Matrix4 nodes[BAD_MAX_BONES];
    for (Matrix4& n : nodes)
        n = id;
    anim_BuildNodeMatrices(&c, nodes, m);
    // Stops at the shorter of the two arrays; segments beyond the bone limit keep the identity.
    // The matrices are copied by value, so the pool and the clip can be freed straight after.
    for (size_t seg = 0; seg < base->size() && seg < (size_t)BAD_MAX_BONES; seg++)
        (*base)[seg] = nodes[seg];
    bone_FreePool();
    mem_Free(clip);
    return true;
}

// The lighting is constant, so two pictures of one model differ by the options alone. The fields
// not named here stay zero.
static void ShowLights()
{
    SceneLightSet l {};
    l.keyOn = 1;
    l.key[0] = 0.85f;
    l.key[1] = 0.82f;
    l.key[2] = 0.75f;
    l.sky[0] = 0.42f;
    l.sky[1] = 0.45f;
    l.sky[2] = 0.52f;
    l.ground[0] = 0.26f;
    l.ground[1] = 0.23f;
    l.ground[2] = 0.2f;
    l.hemisphere = 1.0f;
    render_SetSceneLights(&l);
}

// Sets up the window and device, loads the model through the game's cache, draws one frame, reads
// it back, tears everything down and then writes the PNG. A failure after the device is open is
// kept in why and reported once the teardown has run.
static int Show(int argc, char** argv)
{
    ShowOptions o;
    if (!ParseShow(argc, argv, &o)) return Usage();
    std::error_code ec;
    // Resolved while the working folder is still the caller's. The PNG is written after the change
    // of folder, and a relative path would then land beside the model.
    const std::filesystem::path out = std::filesystem::absolute(o.out, ec);
    const std::filesystem::path model = std::filesystem::absolute(o.model, ec);
    std::string pose = o.pose ? std::filesystem::absolute(o.pose, ec).string() : "";
    if (o.pose) o.pose = pose.c_str();
    // Textures load by name from beside the model, as from the game's folder.
    std::filesystem::current_path(model.parent_path(), ec);
    if (ec) return tool_Fail(kTool, std::string("cannot reach ") + o.model);

    WNDCLASSA wc {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MODELTOOL";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "MODELTOOL", "modeltool", WS_OVERLAPPEDWINDOW, 0, 0, SHOW_SIZE, SHOW_SIZE,
        nullptr, nullptr, plat_Instance(), nullptr);
    // The backend is chosen before the device is opened, as ghw_OpenD3D and ghw_Init on the next
    // line build on it.
    d3dtest_SetBackend(D3DBACKEND_GL);
    if (!window || ghw_OpenD3D() != 0 || ghw_Init(nullptr, window, 0, SHOW_SIZE, SHOW_SIZE, 1, 1, 3, 0) != 0)
        return tool_Fail(kTool, "no OpenGL device (run with SDL_VIDEODRIVER=offscreen for a headless one)");
    // The same mask goes to the texture code here and to the model code at gpm_Reset below; with
    // different masks the two would disagree about what the card can do.
    tex_SetFeatureMask(o.features);
    tex_ResetRenderState(1000.0f);
    tex_CreateSystemTextures();
    tex_CreateEnvCubes();
    gpm_Reset(o.features);
    // The bare file name is enough, as the working folder is now the model's own.
    ModelHeader* h = gpm_LoadModel(model.filename().c_str(), nullptr);
    int rc = 1;
    std::string why;
    std::vector<uint32_t> px((size_t)SHOW_SIZE * SHOW_SIZE, 0);
    if (!h) {
        why = std::string(o.model) + ": " + gpm_LastReadError();
    } else if (!h->lods[0]) {
        why = std::string(o.model) + ": no LOD 0";
    } else {
        // Loading is closed and the vertex buffers are made before the draw, which takes its
        // geometry from them.
        gpm_FinishLoading();
        gpm_CreateBuffers();
        const RenderModel* m = h->lods[0];
        std::vector<Matrix4> base;
        if (PoseBase(h, m, o, &base, &why)) {
            Vec3 c;
            float r;
            ModelBounds(h, &c, &r);
            // For a radius of 1.5 the automatic distance is 3.9.
            const float dist = o.dist > 0.0f ? o.dist : 2.6f * r;
            const float yaw = o.yaw * 3.14159265f / 180.0f, pitch = o.pitch * 3.14159265f / 180.0f;
            // Places the eye on a sphere around the centre: yaw 0 is on the +z side and a positive
            // pitch lifts it. At 3.9 units, yaw 30 and pitch 15 give an offset of about (1.88,
            // 1.01, 3.26).
            const Vec3 eye { c.x + dist * std::sin(yaw) * std::cos(pitch), c.y + dist * std::sin(pitch),
                c.z + dist * std::cos(yaw) * std::cos(pitch) };
            Matrix4 view;
            LookAt(&view, eye, c);
            render_SetViewport(0, 0, SHOW_SIZE, SHOW_SIZE);
            // The depth range is fitted to the model: distance 3.9 and radius 1.5 give 0.6 and,
            // below, 10.9. With the eye inside the radius the first term goes negative, and 0.01
            // keeps the near plane in front of the eye.
            render_SetNearPlane(std::fmax(0.01f, (dist - r) * 0.25f));
            render_SetFarPlane(dist + 4.0f * r + 1.0f);
            render_SetFog(1e5f, 2e5f, 1);
            ghw_BeginScene();
            ghw_SetClearColor(0xFF404858u);
            ghw_Clear(nullptr, 3);
            render_SetCamera(&view, 60.0f);
            ShowLights();
            // The counters start from zero here, so that the test after the frame and the final
            // line report this draw alone.
            tex_ResetDrawCounters();
            // Solid surfaces come first and see-through ones after, so that blending has something
            // behind it; the sorted queue comes last because the draws before it may add to it.
            model_Draw(m, base.data());
            model_DrawAlpha(m, base.data());
            tex_DrawSortedQueue();
            ghw_EndScene();
            const int32_t rect[4] = { 0, 0, SHOW_SIZE, SHOW_SIZE };
            // A frame that was merely cleared would still make a valid PNG, so the draw counters
            // are checked too and a picture of bare background counts as a failure.
            if (ghw_TakeSnapshot(rect, px.data(), (int32_t)px.size(), 1) != 0)
                why = "the frame could not be read back";
            else if (TexCountersNow.listCalls + TexCountersNow.stripCalls == 0)
                why = "nothing was drawn (the model has no buffers or no passes)";
            else
                rc = 0;
        }
    }
    // Runs on success and failure alike, and in the reverse order of the setup. The pixels are
    // already in ordinary memory, so they outlive the device.
    gpm_Exit();
    tex_DestroyEnvCubes();
    ghw_Shutdown();
    ghw_ReleaseD3D();
    if (rc != 0) return tool_Fail(kTool, why);
    // The alpha left in the frame comes from blending and means nothing in a picture; setting it
    // to 255 keeps the PNG from showing holes.
    for (uint32_t& p : px)
        p |= 0xFF000000u;
    std::vector<uint8_t> png;
    if (dximg_WritePng(px.data(), SHOW_SIZE, SHOW_SIZE, &png) != 0 || !tool_WriteFile(out.string(), png.data(), png.size()))
        return tool_Fail(kTool, std::string("cannot write ") + o.out);
    printf("%s: %u triangles in %u draws\n", o.out, TexCountersNow.triangles,
        TexCountersNow.listCalls + TexCountersNow.stripCalls);
    return 0;
}

// ---- the buffer plan and the pass tables ----------------------------------------------------

struct PlanProfile
{
    const char* name;
    uint32_t resetFlags; // what gpm_Reset turns off of the capable device below
};

// The device generations the plan differs between: full shaders, indexed
// blending without vertex shaders, bare T&L, and software processing.
static const PlanProfile kProfiles[] = {
    { "vs", 0 },
    { "blend", GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS },
    { "tl", GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS | GPM_RESET_NO_INDEXED_BLENDING },
    { "software",
        GPM_RESET_NO_HWTL | GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_PIXEL_SHADERS
            | GPM_RESET_NO_INDEXED_BLENDING },
};

static const char* PoolName(int32_t pool)
{
    return pool == GPM_POOL_VIDEO ? "video" : pool == GPM_POOL_SYSTEM ? "system" : "none";
}

// Needs the model after gpm_CreateBuffers, since pools, bindings and the segments' draw flags are
// read back as that step left them.
static void PrintBufferPlan(const ModelResource* r, const ModelCaps* caps)
{
    const ModelHeader& h = r->header;
    const int32_t kind = gpm_VertexKindOf(r, caps);
    const int32_t stride = gpm_VertexKindStride(kind);
    printf("  layout %s, stride %d\n", gpm_VertexKindName(kind), stride);
    printf("  pools: primary %s, secondary %s; uses secondary path %d\n", PoolName(r->primaryPool),
        PoolName(r->secondaryPool), r->usesSecondaryPath);
    // The lists it joins, as the planner appends them: secondary pool first.
    printf("  lists:");
    int lists = 0;
    for (int32_t pool : { r->secondaryPool, r->primaryPool }) {
        // Skips a pool of "none", which lies below the system pool in number, and the primary when
        // it equals the secondary already printed. Both in video memory therefore give one list,
        // not two.
        if (pool < GPM_POOL_SYSTEM || (lists > 0 && pool == r->secondaryPool)) continue;
        printf(" %s %s", pool == GPM_POOL_VIDEO ? "Vid" : "Sys", gpm_VertexKindName(kind));
        lists++;
    }
    printf("%s\n", lists ? "" : " none");
    // An index takes two bytes, so 300 indices are 600 bytes. The vertex bytes are for one list; a
    // model that joins two takes them twice.
    printf("  vertices %d (%d bytes a list), indices %d (%d bytes)\n", h.vertexCount, h.vertexCount * stride,
        r->indexTotal, r->indexTotal * 2);
    printf("  bound: primary %s, secondary %s\n", r->binding.primary.vertexBuffer ? "yes" : "no",
        r->binding.secondary.vertexBuffer ? "yes" : "no");
    for (int l = 0; l < h.lodCount; l++)
        for (int32_t s = 0; h.lods[l] && s < h.lods[l]->segmentCount; s++)
            printf("  lod %d segment %d: draws on primary %d, secondary %d\n", l, (int)s,
                h.lods[l]->segments[s].drawsPrimary, h.lods[l]->segments[s].drawsSecondary);
}

static void PrintPassTables(const ModelResource* r)
{
    static const char* const sets[] = { "normal", "alternative", "third" };
    const ModelHeader& h = r->header;
    for (int l = 0; l < h.lodCount; l++) {
        const RenderModel* m = h.lods[l];
        for (int32_t i = 0; m && i < m->surfaceCount; i++) {
            const ModelSurface& surf = m->surfaces[i];
            printf("  lod %d surface %d: shader kind %d, flags 0x%X\n", l, (int)i, surf.shaderKind, surf.flags);
            for (int set = 0; set < 3; set++) {
                char text[1024];
                // The result tells three cases apart: 0 is an empty set and is skipped, a positive
                // value is complete text, and a negative one is text cut off at the buffer's end,
                // marked with dots below.
                int n = gpm_FormatPassSet(gpm_SurfacePassSet(&surf, set), text, sizeof text);
                if (n == 0) continue;
                printf("    %s set:\n", sets[set]);
                // Walks the text line by line to indent it without changing the buffer. The
                // newline is stepped over only where there is one, so a last line without it ends
                // on the terminator and not past it.
                for (const char* line = text; *line;) {
                    const char* end = strchr(line, '\n');
                    int len = end ? (int)(end - line) : (int)strlen(line);
                    printf("      %.*s\n", len, line);
                    line += len + (end ? 1 : 0);
                }
                if (n < 0) printf("      ...\n");
            }
        }
    }
}

// The capable adapter of the recording device, with indexed vertex blending,
// so that every profile is one set of gpm_Reset flags away.
static bool OpenPlanDevice()
{
    // Static, so that the address given to d3dtest_SetProfile stays good after this function
    // returns.
    static D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    // The reset flags can only take abilities away, so the device must start with blending from
    // many matrices; otherwise "vs" and "blend" would show indexed blending as missing.
    profile.adapters[0].caps.MaxVertexBlendMatrices = 24;
    profile.adapters[0].caps.MaxVertexBlendMatrixIndex = 255;
    d3dtest_SetProfile(&profile);
    HWND window = d3dtest_MakeWindow("MODELTOOL", 64, 64);
    return window && ghw_OpenD3D() == 0 && ghw_Init(nullptr, window, 0, 64, 64, 1, 1, 3, 0) == 0;
}

// Runs the whole life of a model once for each chosen profile on a single device, so that the
// printed plans differ by the reset flags alone.
static int Plan(int argc, char** argv)
{
    const char* only = nullptr;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            return Usage();
    }
    // An unknown name is caught before any files are copied; the loop over the profiles would
    // otherwise match nothing and end in success with no output.
    if (only) {
        bool known = false;
        for (const PlanProfile& p : kProfiles)
            known = known || strcmp(p.name, only) == 0;
        if (!known) return tool_Fail(kTool, std::string("no profile ") + only + " (vs, blend, tl or software)");
    }
    // The model goes through the game's own cache, with the images beside it
    // so that its textures are found as the game would find them. They are
    // copied into a scratch folder that is the working folder meanwhile: the
    // cache reads names relative to it and the device's log is written there.
    const std::filesystem::path file = std::filesystem::absolute(argv[2]);
    const std::string& scratch = tool_ScratchDir();
    std::error_code ec;
    if (scratch.empty()) return tool_Fail(kTool, "no scratch folder");
    const std::string name = file.filename().string();
    std::filesystem::copy_file(file, std::filesystem::path(scratch) / name, ec);
    if (ec) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    // An image that cannot be copied is passed over and does not stop the plan. Endings are put in
    // lower case first, so WALL.TGA is found too.
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext)
            c = (char)tolower((unsigned char)c);
        if (e.is_regular_file() && (ext == ".tga" || ext == ".dds" || ext == ".pcx" || ext == ".bmp" || ext == ".mdt"))
            std::filesystem::copy_file(e.path(), std::filesystem::path(scratch) / e.path().filename(), ec);
    }
    std::filesystem::current_path(scratch, ec);
    if (ec) return tool_Fail(kTool, "cannot enter the scratch folder");
    if (!OpenPlanDevice()) return tool_Fail(kTool, "no recording device (run with SDL_VIDEODRIVER=offscreen)");
    int rc = 0;
    for (const PlanProfile& p : kProfiles) {
        if (only && strcmp(p.name, only) != 0) continue;
        // Each round starts from a fresh reset and ends with gpm_Exit, so the model is loaded anew
        // and no buffers from the profile before it show up in the plan.
        gpm_Reset(p.resetFlags);
        ModelHeader* h = gpm_LoadModel(name.c_str(), nullptr);
        if (!h) {
            rc = tool_Fail(kTool, std::string(argv[2]) + ": " + gpm_LastReadError());
            break;
        }
        gpm_FinishLoading();
        // Cleared after loading and just before the buffers are made, so that the trace read below
        // holds the lines of this build and none from earlier rounds.
        gpm_ClearTrace();
        gpm_CreateBuffers();
        const ModelResource* r = gpm_ResourceOf(h);
        const ModelCaps* caps = gpm_Caps();
        if (p.resetFlags == 0)
            printf("model %s: kind %c, %d vertices, %d indices\n", argv[2], h->kind, h->vertexCount, r->indexTotal);
        printf("profile %s: T&L %d, vertex shaders %d, pixel shaders %d, indexed blending %d\n", p.name,
            caps->hardwareTL, caps->vertexShaders, caps->pixelShaders, caps->indexedBlending);
        PrintBufferPlan(r, caps);
        // The build's own lines for the pairs it made.
        for (const char* line = gpm_TraceText(); *line;) {
            const char* end = strchr(line, '\n');
            int len = end ? (int)(end - line) : (int)strlen(line);
            if (strncmp(line, "Created VB", 10) == 0) printf("  %.*s\n", len, line);
            line += len + (end ? 1 : 0);
        }
        PrintPassTables(r);
        // The printing above reads the resource owned by the cache, so nothing is released until
        // both tables are out.
        gpm_ReleaseTextures();
        gpm_ReleaseBuffers();
        gpm_Exit();
    }
    ghw_Shutdown();
    return rc;
}

int main(int argc, char** argv)
{
    // Every subcommand needs at least one operand, so argv[2] is there for Info and Plan, which
    // use it without a check of their own.
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    // Info takes no options: with extra arguments this test fails, no other name matches, and the
    // usage text comes up.
    if (strcmp(argv[1], "info") == 0 && argc == 3) return Info(argv[2]);
    if (strcmp(argv[1], "build") == 0) return Build(argc, argv);
    if (strcmp(argv[1], "dump") == 0) return Dump(argc, argv);
    if (strcmp(argv[1], "show") == 0) return Show(argc, argv);
    if (strcmp(argv[1], "plan") == 0) return Plan(argc, argv);
    return Usage();
}
