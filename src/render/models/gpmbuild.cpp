/*
 * Builds a model file in memory from plain meshes or from a skinned mesh with its skeleton. Both
 * builders check the source, fill a ModelStore with what every model has (textures, nodes,
 * register bindings, bounds) and a LodStore for each level of detail, then call ModelStore::Write,
 * which adds the collision and hands the records to gpm_WriteModel. The records refer to one
 * another by raw pointers into the stores' vectors, so lists are sized or filled before addresses
 * into them are kept, and the stores must live until Write returns. A refused source ends in Fail,
 * which gives the message and -1.
 */
#include "render/models/gpmbuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/bytes.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmctrl.h"

namespace {

// A glowing surface: blend kind 4 adds it to the frame; surface flag 0x100
// keeps its colour out of the scene's lights.
const uint8_t GLOW_BLEND = 4;
const uint8_t ALPHA_BLEND = 2; // by the source's alpha, no depth written
const uint32_t GLOW_OWN_LIGHTING = 0x100;


// Hands back -1 so that a check can end its function in one statement. The message is dropped when
// err is NULL or cap is 0, and the caller still gets the -1.
int Fail(char* err, size_t cap, const char* what)
{
    if (err && cap) str_Copy(err, cap, what);
    return -1;
}

// World units to 16.16 fixed point, cut toward zero: 1.5 gives 98304. The product is made in
// double and held to the int32 range before the cast, so 40000.0 gives INT32_MAX instead of
// overflowing.
int32_t ToFixed(float v)
{
    double f = (double)v * 65536.0;
    return f >= 2147483647.0 ? INT32_MAX : f <= -2147483648.0 ? INT32_MIN : (int32_t)f;
}

// Collision vertices are 1/256 world unit in 16 bits.
int16_t ToCollision(float v)
{
    // Rounds to the nearest step, where ToFixed cuts. 100.0 gives 25600; 200.0 would be 51200 and
    // is held at 32767, just under 128 units.
    double f = std::round((double)v * 256.0);
    return (int16_t)(f > 32767.0 ? 32767 : f < -32768.0 ? -32768 : f);
}

// Bounds, radius and half-sizes of the vertices of LOD 0.
struct Bounds
{
    // Without any Add the box stays a point at the origin, which is what a mesh without vertices
    // gets.
    float lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
    bool any = false;
    // Measured from the model's origin, not from the middle of the box, so turning the axes leaves
    // it unchanged.
    double radius = 0.0;

    void Add(const float p[3])
    {
        for (int a = 0; a < 3; a++) {
            // The first point replaces the zeros instead of being compared with them; otherwise a
            // mesh spanning 5 to 6 would get a box from 0 to 6.
            lo[a] = any ? fminf(lo[a], p[a]) : p[a];
            hi[a] = any ? fmaxf(hi[a], p[a]) : p[a];
        }
        any = true;
        radius = fmax(radius, std::sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]));
    }
};

// The parts every built model shares: header, textures, nodes and the box
// collision around LOD 0.
struct ModelStore
{
    // Its header is given pointers to other members of this object, so a store must not be copied
    // or moved once Write has set them.
    ModelResource res {};
    std::vector<ModelTexture> textures;
    std::vector<ModelNode> nodes;
    std::vector<CtrlRegBinding> bindings;
    std::vector<Occluder> occluders;
    Bounds bounds;
    GpmBoxCollision coll;
    // The source is in render axes (x right, y up, z forward): the fixed-point
    // parts (nodes, collision, sizes) are in world axes (x forward, y left,
    // z up) and are turned. Otherwise the source's numbers are copied as
    // they are.
    bool renderAxes = false;
    // Goes on every collision face, whichever of the three collision forms Write chooses.
    uint8_t collisionMaterial = 0;
    // One box part a LOD-0 mesh: the bounds of each mesh, and the parts'
    // lists laid end to end as the file keeps them.
    bool collisionPerMesh = false;
    // The alpha reference for textured surfaces; 0 leaves the test off.
    uint8_t alphaTest = 0;
    // One entry for each LOD 0 mesh, empty meshes included, so that the index is also the mesh's
    // node number and its collision part number.
    std::vector<Bounds> meshBounds;
    std::vector<GpmBoxCollision> meshBoxes;
    std::vector<CollisionVertex> partVertices;
    std::vector<FaceNormal> partNormals;
    std::vector<CollisionFace> partFaces;
    std::vector<CollisionPart> parts;
    // Six planes for each volume, in the order of partVolumes: the planes of volume v begin at 6 *
    // v.
    std::vector<VolumePlane> partPlanes;
    std::vector<CollisionVolume> partVolumes;
    CollisionModel partModel {};
    // When this holds anything, it takes the place of both the box per mesh and the single box.
    std::vector<GpmSourceVolume> volumes;
    std::vector<LightPoint> lights;
    LightBlock lightBlock {};

    ModelStore(uint8_t kind, uint32_t tag)
    {
        ModelHeader& h = res.header;
        h.magic[0] = 'G';
        h.magic[1] = 'P';
        h.kind = kind;
        h.format = GPM_FORMAT;
        h.version = GPM_VERSION_MAX;
        for (uint32_t& t : h.kindTag)
            t = tag;
    }

    // A white surface, textured from the list when a texture is named.
    int Surface(ModelSurface& surf, const char* texture, char* err, size_t errCap)
    {
        // An untextured surface keeps mode 1 and texture number -1; naming a texture raises the
        // mode to 2 below.
        surf.stage1Mode = 1;
        surf.alpha = 255;
        // Every colour scheme gets the same white, and further down the same texture, so changing
        // the scheme does not change how a built model looks.
        for (int c = 0; c < GPM_MAX_SCHEMES; c++) {
            surf.rgb[c][0] = surf.rgb[c][1] = surf.rgb[c][2] = 255;
            surf.schemeTexture[c] = -1;
        }
        surf.secondTexture = -1;
        surf.secondColour = 0xFFFFFFFFu;
        if (!texture || !texture[0]) return 0;
        // The name must leave room in its field for the closing zero.
        if (strlen(texture) >= GPM_NAME_FIELD) return Fail(err, errCap, "a texture name longer than 15 characters");
        int id = -1;
        // Names match in any case, so "Wall" and "WALL" share one texture record.
        for (size_t t = 0; t < textures.size(); t++)
            if (str_ICmp(textures[t].name, texture) == 0) id = textures[t].id;
        if (id < 0) {
            // Surfaces keep the texture number in a signed byte with -1 for none, so 127 textures,
            // numbered 0 to 126, stay within it.
            if (textures.size() >= 127) return Fail(err, errCap, "more than 127 textures");
            ModelTexture tex {};
            str_Copy(tex.name, sizeof tex.name, texture);
            tex.id = (int16_t)textures.size();
            // Only the name is known here; the size is a fixed 64 by 64 and is not read from the
            // texture.
            tex.width = tex.height = 64;
            id = tex.id;
            textures.push_back(tex);
        }
        surf.stage1Mode = 2;
        for (int c = 0; c < GPM_MAX_SCHEMES; c++)
            surf.schemeTexture[c] = (int8_t)id;
        // Untextured surfaces have already returned, so the alpha test is set only where there is
        // a texture to supply the alpha.
        if (alphaTest) {
            // The texture's alpha times the colour's, texels at or below the
            // reference dropped.
            surf.stage2Mode = 2;
            surf.flags |= 0x2;
            surf.alphaRef = alphaTest;
        }
        return 0;
    }

    // Adds a named point to the header's node list, in fixed point and world axes. The builders
    // call it in mesh or joint order, which makes a node's place in the list equal to its segment
    // number.
    void Node(const char* name, const float pos[3], int32_t segment)
    {
        ModelNode node {};
        float w[3] = { pos[0], pos[1], pos[2] };
        // The render point (1, 2, 3), being right, up and forward, becomes (3, -1, 2), being
        // forward, left and up.
        if (renderAxes) w[0] = pos[2], w[1] = -pos[0], w[2] = pos[1];
        for (int a = 0; a < 3; a++)
            node.pos[a] = ToFixed(w[a]);
        // The direction is 1.0 along the third axis, which is up in world axes.
        node.dir[2] = 1 << 16;
        node.segment = segment;
        str_Copy(node.name, sizeof node.name, name ? name : "");
        nodes.push_back(node);
    }

    // The binding number of a register name, added when new.
    int Binding(const char* name, char* err, size_t errCap)
    {
        if (!name || !name[0] || strlen(name) >= GPM_NAME_FIELD)
            return Fail(err, errCap, "a register name is empty or longer than 15 characters");
        // Parts that name the same register, in any case, get the same number and so follow one
        // value.
        for (size_t i = 0; i < bindings.size(); i++)
            if (str_ICmp(bindings[i].name, name) == 0) return (int)i;
        // Controllers keep the number in a byte; the limit makes the highest one 254.
        if (bindings.size() >= 255) return Fail(err, errCap, "more than 255 registers");
        CtrlRegBinding b {};
        str_Copy(b.name, sizeof b.name, name);
        bindings.push_back(b);
        return (int)bindings.size() - 1;
    }

    // Bounds in world axes.
    Bounds World(const Bounds& b) const
    {
        // The copy keeps the radius and the any mark, which a turn about the origin does not
        // change.
        Bounds w = b;
        if (renderAxes) {
            // World y is render x negated, so its low end comes from the high end of x: render x
            // from -1 to 2 becomes world y from -2 to 1.
            const float lo[3] = { b.lo[2], -b.hi[0], b.lo[1] };
            const float hi[3] = { b.hi[2], -b.lo[0], b.hi[1] };
            memcpy(w.lo, lo, sizeof lo);
            memcpy(w.hi, hi, sizeof hi);
        }
        return w;
    }

    // One box of a collision part: its volume, with the box's faces when
    // rounds are to meet it.
    struct PartBox
    {
        // The part the box belongs to. BuildParts needs its list sorted by this number, and each
        // number below partTotal.
        int32_t part;
        // Both are copied into the volume record, the value into its unread4 bytes.
        int32_t type, value;
        bool faces;
        Bounds box; // world axes
    };

    // The collision model of the given boxes (in part order, every part
    // from 0 to parts - 1 present even when it holds none), the whole
    // model's box around them.
    void BuildParts(const Bounds& whole, const std::vector<PartBox>& list, int32_t partTotal)
    {
        // Sized once, before references to its boxes are taken. The entries stay in list order,
        // because the second pass below walks them again.
        meshBoxes.resize(list.size());
        std::vector<int32_t> counts[4]; // vertices, normals, faces, volumes a part
        for (auto& c : counts)
            c.assign((size_t)partTotal, 0);
        for (size_t i = 0; i < list.size(); i++) {
            const PartBox& pb = list[i];
            GpmBoxCollision& b = meshBoxes[i];
            gpm_BuildBoxCollision(&b, pb.box.lo, pb.box.hi);
            // Replaces the type 1 that gpm_BuildBoxCollision gives every box.
            b.volume.type = pb.type;
            le_PutU32(b.volume.unread4, (uint32_t)pb.value);
            const size_t p = (size_t)pb.part;
            if (pb.faces) {
                // Face corners and normals are numbered within the part.
                for (CollisionFace& f : b.faces) {
                    // A box numbers its own corners 0 to 7 and its normals 0 to 5. As the second
                    // box with faces in a part, its corner 3 becomes 11 and its normal 2 becomes
                    // 8.
                    for (int16_t& v : f.vertex)
                        v = (int16_t)(v + counts[0][p]);
                    f.normal = (int16_t)(f.normal + counts[1][p]);
                    f.material = collisionMaterial;
                }
                partVertices.insert(partVertices.end(), std::begin(b.vertices), std::end(b.vertices));
                partNormals.insert(partNormals.end(), std::begin(b.normals), std::end(b.normals));
                partFaces.insert(partFaces.end(), std::begin(b.faces), std::end(b.faces));
                // Raised only after this box's faces were renumbered: until here the counts say
                // how many corners and normals the part's earlier boxes gave.
                counts[0][p] += 8;
                counts[1][p] += 6;
                counts[2][p] += 12;
            }
            // Planes and volume are added for every box, with or without faces; the arithmetic
            // that finds a volume's planes by its number relies on that.
            partPlanes.insert(partPlanes.end(), std::begin(b.planes), std::end(b.planes));
            partVolumes.push_back(b.volume);
            counts[3][p] += 1;
        }
        // The shared lists have stopped growing here, so addresses into them can be handed to the
        // parts.
        parts.assign((size_t)partTotal, CollisionPart {});
        // Where the current part's stretch begins in the vertex, normal, face and volume lists.
        // Each is moved on by the part's own count at the end of the loop.
        size_t at[4] = {};
        // Counts through meshBoxes across all the parts. It matches partVolumes because both
        // follow the sorted list.
        size_t box = 0;
        for (size_t p = 0; p < parts.size(); p++) {
            CollisionPart& part = parts[p];
            part.vertexCount = counts[0][p];
            part.vertices = part.vertexCount ? &partVertices[at[0]] : nullptr;
            part.normalCount = counts[1][p];
            part.normals = part.normalCount ? &partNormals[at[1]] : nullptr;
            part.faceCount = counts[2][p];
            part.faces = part.faceCount ? &partFaces[at[2]] : nullptr;
            part.volumeCount = counts[3][p];
            part.volumes = part.volumeCount ? &partVolumes[at[3]] : nullptr;
            for (int32_t v = 0; v < part.volumeCount; v++) {
                // The copied volume still points at the planes inside its meshBoxes entry; this
                // aims it at the joined list instead. Volume 2, for example, takes planes 12 to
                // 17.
                partVolumes[at[3] + (size_t)v].planes = &partPlanes[6 * (at[3] + (size_t)v)];
                // A box is stored as low and high in turn for x, y and z, so even entries take the
                // minimum and odd ones the maximum. The first volume sets the part's box outright;
                // a part without volumes keeps a zero box.
                const int32_t* vb = meshBoxes[box++].volume.box;
                for (int a = 0; a < 6; a++)
                    part.box[a] = v == 0 ? vb[a]
                        : (a & 1)        ? std::max(part.box[a], vb[a])
                                         : std::min(part.box[a], vb[a]);
            }
            at[0] += (size_t)counts[0][p];
            at[1] += (size_t)counts[1][p];
            at[2] += (size_t)counts[2][p];
            at[3] += (size_t)counts[3][p];
        }
        partModel = CollisionModel {};
        // The model's box is that of LOD 0's vertices, not the union of the volumes, which may be
        // smaller or reach further.
        for (int a = 0; a < 3; a++) {
            partModel.box[2 * a] = ToFixed(whole.lo[a]);
            partModel.box[2 * a + 1] = ToFixed(whole.hi[a]);
        }
        partModel.vertexCount = (int32_t)partVertices.size();
        partModel.vertices = partVertices.empty() ? nullptr : partVertices.data();
        partModel.normalCount = (int32_t)partNormals.size();
        partModel.normals = partNormals.empty() ? nullptr : partNormals.data();
        partModel.faceCount = (int32_t)partFaces.size();
        partModel.faces = partFaces.empty() ? nullptr : partFaces.data();
        partModel.partCount = (int32_t)parts.size();
        partModel.parts = parts.data();
        partModel.planeCount = (int32_t)partPlanes.size();
        partModel.planes = partPlanes.data();
        partModel.volumeCount = (int32_t)partVolumes.size();
        partModel.volumes = partVolumes.data();
    }

    // Completes the header and writes the model. The collision comes from the first form that
    // applies: the source's own volumes, then a box for each mesh, then one box round everything.
    // The vertices come untyped, so their layout must suit the kind letter given to the
    // constructor: ModelVertexM for 'M', ModelVertexP for 'P'.
    int Write(void* vertices, int32_t vertexCount, ByteBuffer* out, char* err, size_t errCap)
    {
        ModelHeader& h = res.header;
        const Bounds w = World(bounds);
        if (!volumes.empty()) {
            std::vector<PartBox> list;
            for (const GpmSourceVolume& v : volumes) {
                // The box is still in the source's axes here; World turns it as a whole, so that
                // low and high stay in order.
                Bounds b;
                b.Add(v.lo);
                b.Add(v.hi);
                // Only volumes of type 1 get faces; the others are written as planes and a box.
                list.push_back(PartBox { v.node, v.type, v.value, v.type == 1, World(b) });
            }
            // Part k holds node k's volumes: the list goes in node order.
            std::stable_sort(
                list.begin(), list.end(), [](const PartBox& a, const PartBox& b) { return a.part < b.part; });
            // The part total is the number of LOD 0 meshes, not of volumes, so a mesh that no
            // volume names still has its empty part and later parts keep their numbers.
            BuildParts(w, list, (int32_t)meshBounds.size());
            h.collision = &partModel;
        } else if (collisionPerMesh && !meshBounds.empty()) {
            std::vector<PartBox> list;
            // A mesh without vertices still takes its place in the list, as a box of no size at
            // the origin, which keeps part k with mesh k.
            for (size_t k = 0; k < meshBounds.size(); k++)
                list.push_back(PartBox { (int32_t)k, 1, 0, true, World(meshBounds[k]) });
            BuildParts(w, list, (int32_t)meshBounds.size());
            h.collision = &partModel;
        } else {
            gpm_BuildBoxCollision(&coll, w.lo, w.hi);
            for (CollisionFace& f : coll.faces)
                f.material = collisionMaterial;
            h.collision = &coll.model;
        }
        h.radius = ToFixed((float)bounds.radius);
        // The farthest reach from the origin along world x or y, not half the box's width: x from
        // -3 to 1 and y from -2 to 2 give 3.
        h.halfSize
            = ToFixed(fmaxf(fmaxf(fabsf(w.lo[0]), fabsf(w.hi[0])), fmaxf(fabsf(w.lo[1]), fabsf(w.hi[1]))));
        h.halfHeight = ToFixed(fmaxf(fabsf(w.lo[2]), fabsf(w.hi[2])));
        h.vertexCount = vertexCount;
        h.vertices = vertexCount ? vertices : nullptr;
        h.nodeCount = (int32_t)nodes.size();
        h.nodes = nodes.empty() ? nullptr : nodes.data();
        h.bindingCount = (int32_t)bindings.size();
        h.bindings = bindings.empty() ? nullptr : bindings.data();
        h.occluderCount = (int32_t)occluders.size();
        h.occluders = occluders.empty() ? nullptr : occluders.data();
        // The flag goes with the list: it is set only when there are records, view-throughs
        // included, since they share this list.
        if (!occluders.empty()) h.flags |= GPM_HAS_OCCLUDERS;
        if (!lights.empty()) {
            lightBlock.version = GPM_LIGHT_VERSION_MIN;
            lightBlock.count = (int32_t)lights.size();
            lightBlock.lights = lights.data();
            h.lights = &lightBlock;
            h.flags |= GPM_HAS_LIGHTS;
        }
        res.textureCount = (int32_t)textures.size();
        res.textures = textures.empty() ? nullptr : textures.data();
        // The writer follows the pointers set above, so the caller's vertices and LOD records must
        // still be alive at this point.
        if (gpm_WriteModel(&res, out) != 0) return Fail(err, errCap, "the model could not be written");
        return 0;
    }
};

// The records of one LOD and the memory they point into: a segment points to its group, a group to
// its batches, a batch to its surface and indices. The outer lists are sized before any address
// into them is taken.
struct LodStore
{
    RenderModel model {};
    std::vector<ModelSegment> segments;
    std::vector<ModelSurface> surfaces;
    std::vector<PrimitiveGroup> groups;
    // One list for each mesh, since a long mesh is cut into several batches. The skinned builder
    // keeps its batches in a list of its own and leaves this empty.
    std::vector<std::vector<PrimitiveBatch>> batches;
    // One index list for each batch, in the order the batches were made; the linking passes pair
    // them up by that order.
    std::vector<std::vector<uint16_t>> indices;
    std::vector<RenderNode> nodes;
};

// View-through records live on: the occluders keep pointers into these.
struct PortalStore
{
    // Growth of the outer vector moves the inner vectors but not the numbers they hold, so
    // pointers taken from earlier records stay good.
    std::vector<std::vector<float>> corners;
    std::vector<std::vector<float>> planes;
    std::vector<std::vector<OccluderFace>> faces;
};

// An edge key: the lower corner in bits 0..7, the higher in bits 8..14, bit
// 15 when the triangle runs from the higher to the lower, so that an edge two
// triangles share has one key less the winding.
uint16_t EdgeKey(uint32_t a, uint32_t b)
{
    // Corners 2 and 5 give 0x0502 when run from 2 to 5, and 0x8502 when run from 5 to 2. Corner
    // numbers must stay below 128, or the higher one would reach into bit 15.
    return a < b ? (uint16_t)(a | b << 8) : (uint16_t)(b | a << 8 | 0x8000);
}

// A record of the given kind over its shape, which the store keeps.
void Keep(PortalStore& ps, Occluder& occ, int32_t kind, std::vector<float> corners, std::vector<float> planes,
    std::vector<OccluderFace> faces)
{
    // Clears the whole record, so anything the caller wants to add beyond the kind has to be
    // written after this call.
    occ = Occluder {};
    occ.unread0[0] = (uint8_t)kind;
    ps.corners.push_back(std::move(corners));
    ps.planes.push_back(std::move(planes));
    ps.faces.push_back(std::move(faces));
    // The shapes are flat runs of floats, three to a corner and four to a plane, which the record
    // sees as rows.
    occ.vertexCount = (int32_t)(ps.corners.back().size() / 3);
    occ.vertices = (float(*)[3])ps.corners.back().data();
    occ.planeCount = (int32_t)(ps.planes.back().size() / 4);
    occ.planes = (float(*)[4])ps.planes.back().data();
    occ.faceCount = (int32_t)ps.faces.back().size();
    occ.faces = ps.faces.back().data();
}

// Turns a flat polygon between two rooms into an occluder record. All its triangles share plane 0,
// which is worked out from the first triangle alone, so the order of that triangle's corners
// decides which way the plane faces.
int BuildPortal(const GpmSourcePortal& p, PortalStore& ps, Occluder& occ, char* err, size_t errCap)
{
    // Room 0 is the outside, so a view-through that has it on either side gets kind 2 below.
    if (p.roomA < 0 || p.roomA > 27 || p.roomB < 0 || p.roomB > 27 || p.roomA == p.roomB)
        return Fail(err, errCap, "a view-through joins two different rooms 0..27");
    if (p.cornerCount < 3 || p.cornerCount > 127 || !p.corners || p.indexCount < 3 || p.indexCount % 3
        || !p.indices)
        return Fail(err, errCap, "a view-through is a polygon of 3 to 127 corners and whole triangles");
    std::vector<float> corners;
    for (int32_t i = 0; i < p.cornerCount; i++)
        corners.insert(corners.end(), p.corners[i], p.corners[i] + 3);
    std::vector<OccluderFace> faces;
    for (int32_t t = 0; t < p.indexCount; t += 3) {
        const uint32_t* tri = p.indices + t;
        if (tri[0] >= (uint32_t)p.cornerCount || tri[1] >= (uint32_t)p.cornerCount
            || tri[2] >= (uint32_t)p.cornerCount)
            return Fail(err, errCap, "a view-through triangle names a corner it does not have");
        OccluderFace f {};
        f.vertex = (uint8_t)tri[0];
        f.plane = 0;
        for (int e = 0; e < 3; e++)
            f.edge[e] = EdgeKey(tri[e], tri[(e + 1) % 3]);
        faces.push_back(f);
    }
    // The plane of the first triangle, facing room B.
    const float* a = p.corners[p.indices[0]];
    const float* b = p.corners[p.indices[1]];
    const float* c = p.corners[p.indices[2]];
    float e1[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] }, e2[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
    float n[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negated test so that a length that is not a number is refused too; the division
    // below needs a real length.
    if (!(len > 1e-9f)) return Fail(err, errCap, "a view-through's first triangle has no area");
    std::vector<float> plane = { n[0] / len, n[1] / len, n[2] / len, 0 };
    // Chosen so that normal . point + d is 0 on the plane: a triangle lying at z = 5 with its
    // normal along +z gives -5.
    plane[3] = -(plane[0] * a[0] + plane[1] * a[1] + plane[2] * a[2]);

    // Kind 2 leads outside, 3 joins two rooms.
    Keep(ps, occ, (p.roomA == 0 || p.roomB == 0) ? 2 : 3, std::move(corners), std::move(plane),
        std::move(faces));
    // Keep has cleared the record, so the rooms can only go in now.
    occ.unread0[1] = (uint8_t)p.roomA;
    occ.unread0[2] = (uint8_t)p.roomB;
    return 0;
}

// An occluder from a closed convex shape. Faces carry outward planes, as
// the plane test of the visibility code reads them, and their corners run
// so that (c1 - c0) x (c2 - c0) points inward; triangles that lie in one
// plane share it.
int BuildOccluder(const GpmSourceOccluder& o, PortalStore& ps, Occluder& occ, char* err, size_t errCap)
{
    if (o.kind < 0 || o.kind > 1) return Fail(err, errCap, "an occluder is of kind 0 or 1");
    // Edge keys hold the second corner in 7 bits, and a face names its plane
    // in a byte.
    if (o.cornerCount < 4 || o.cornerCount > 127 || !o.corners || o.indexCount < 12 || o.indexCount % 3
        || o.indexCount / 3 > 255 || !o.indices)
        return Fail(
            err, errCap, "an occluder is a closed shape of 4 to 127 corners and 4 to 255 whole triangles");
    // The mean of the corners lies inside a convex shape, so it can tell the outer side of each
    // face from the inner one.
    double centre[3] = { 0, 0, 0 };
    for (int32_t i = 0; i < o.cornerCount; i++)
        for (int a = 0; a < 3; a++)
            centre[a] += o.corners[i][a] / (double)o.cornerCount;
    std::vector<float> corners;
    for (int32_t i = 0; i < o.cornerCount; i++)
        corners.insert(corners.end(), o.corners[i], o.corners[i] + 3);
    std::vector<float> planes;
    std::vector<OccluderFace> faces;
    for (int32_t t = 0; t < o.indexCount; t += 3) {
        // A copy, because the winding may be turned round below and the source is not to change.
        uint32_t tri[3] = { o.indices[t], o.indices[t + 1], o.indices[t + 2] };
        if (tri[0] >= (uint32_t)o.cornerCount || tri[1] >= (uint32_t)o.cornerCount
            || tri[2] >= (uint32_t)o.cornerCount)
            return Fail(err, errCap, "an occluder triangle names a corner it does not have");
        const float* a = o.corners[tri[0]];
        const float* b = o.corners[tri[1]];
        const float* c = o.corners[tri[2]];
        const double e1[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
        const double e2[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
        double n[3]
            = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 1e-9)) return Fail(err, errCap, "an occluder triangle has no area");
        for (double& v : n)
            v /= len;
        // The distance from the centre to the face's plane along the normal: positive when the
        // normal points away from the centre. Near 0 the plane runs through the centre, as in a
        // flat shape, and neither side is the outer one.
        const double out = n[0] * (a[0] - centre[0]) + n[1] * (a[1] - centre[1]) + n[2] * (a[2] - centre[2]);
        if (std::fabs(out) < 1e-6)
            return Fail(err, errCap, "an occluder is not a closed shape round its centre");
        if (out > 0) {
            // The winding faces out: turn it round.
            std::swap(tri[1], tri[2]);
        } else {
            // The winding already points inward as the record wants it, so only the plane's normal
            // is reversed. Both branches end with an outward plane and an inward winding.
            for (double& v : n)
                v = -v;
        }
        const double d = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
        // Looks for a plane already stored that agrees within the tolerances, so the 12 triangles
        // of a cube end up with 6 planes. The number fits the face's byte because there are at
        // most 255 triangles.
        size_t plane = 0;
        const size_t planeCount = planes.size() / 4;
        while (plane < planeCount
            && !(std::fabs(planes[4 * plane] - n[0]) < 1e-4 && std::fabs(planes[4 * plane + 1] - n[1]) < 1e-4
                && std::fabs(planes[4 * plane + 2] - n[2]) < 1e-4
                && std::fabs(planes[4 * plane + 3] - d) < 1e-3))
            plane++;
        if (plane == planeCount)
            planes.insert(planes.end(), { (float)n[0], (float)n[1], (float)n[2], (float)d });
        // Filled from the local triangle, after any swap, so the winding bits in the edge keys
        // follow the stored corner order.
        OccluderFace f {};
        f.vertex = (uint8_t)tri[0];
        f.plane = (uint8_t)plane;
        for (int e = 0; e < 3; e++)
            f.edge[e] = EdgeKey(tri[e], tri[(e + 1) % 3]);
        faces.push_back(f);
    }
    // Closed: every edge is run once each way by the two faces that share it,
    // so the outline of the shape from any eye is whole.
    std::vector<uint16_t> edges;
    for (const OccluderFace& f : faces)
        edges.insert(edges.end(), f.edge, f.edge + 3);
    // Sorts by the two corners first and by direction last, by moving bit 15 to the bottom: 0x0502
    // sorts as 0x0A04 and 0x8502 as 0x0A05, so the two runs of one edge become neighbours.
    std::sort(edges.begin(), edges.end(),
        [](uint16_t a, uint16_t b) { return ((a & 0x7FFF) << 1 | a >> 15) < ((b & 0x7FFF) << 1 | b >> 15); });
    // Each pair must be the forward key and then the same key with bit 15 set. An odd count, an
    // edge run twice the same way and an edge used by a third triangle all break the pattern and
    // are refused.
    for (size_t i = 0; i < edges.size(); i += 2)
        if (i + 1 >= edges.size() || (edges[i] | 0x8000) != edges[i + 1] || edges[i] & 0x8000
            || (i + 2 < edges.size() && (edges[i + 2] & 0x7FFF) == (edges[i] & 0x7FFF)))
            return Fail(
                err, errCap, "an occluder is not a closed shape (an edge is not shared by two triangles)");
    Keep(ps, occ, o.kind, std::move(corners), std::move(planes), std::move(faces));
    return 0;
}

// Names are compared in any case. Without extras, a mesh name or a list the answer is false, so
// callers need not test for them.
bool Blended(const GpmModelExtras* ex, const char* mesh)
{
    for (int32_t i = 0; ex && mesh && ex->blendMeshes && i < ex->blendMeshCount; i++)
        if (ex->blendMeshes[i] && str_ICmp(ex->blendMeshes[i], mesh) == 0) return true;
    return false;
}

// The first turn that names the mesh, or NULL. The mesh is matched by name and not by number, so a
// part turns in each LOD where a mesh bears that name.
const GpmSourceTurn* TurnOf(const GpmModelExtras* ex, const char* mesh)
{
    for (int32_t i = 0; ex && mesh && i < ex->turnCount; i++)
        if (ex->turns[i].mesh && str_ICmp(ex->turns[i].mesh, mesh) == 0) return &ex->turns[i];
    return nullptr;
}

} // namespace

// The projection flags of a side's normal: the plane of the two other axes
// (x side: y-z 4, y side: x-z 2, z side: x-y 1), where its triangles are
// tested for the points they hold.
static const uint8_t kSideProjection[3] = { 4, 2, 1 };

// Makes a whole collision model of one box given in world axes. Its part, volume and model point
// at arrays inside *b, so a copy would still point at the first object; BuildParts therefore sets
// new pointers for what it copies out.
void gpm_BuildBoxCollision(GpmBoxCollision* b, const float lo[3], const float hi[3])
{
    *b = GpmBoxCollision {};
    int32_t box[6];
    for (int a = 0; a < 3; a++) {
        box[2 * a] = ToFixed(lo[a]);
        box[2 * a + 1] = ToFixed(hi[a]);
    }
    // Bits 0, 1 and 2 of the corner number choose the high end of x, y and z: corner 5 is high x,
    // low y, high z.
    for (int i = 0; i < 8; i++) {
        b->vertices[i].x = ToCollision((i & 1) ? hi[0] : lo[0]);
        b->vertices[i].y = ToCollision((i & 2) ? hi[1] : lo[1]);
        b->vertices[i].z = ToCollision((i & 4) ? hi[2] : lo[2]);
    }
    // Side k: axis k / 2, the high side when k is odd. Its corners are
    // those whose bit for the axis matches the side.
    for (int k = 0; k < 6; k++) {
        // Side 3 is the high y side: its corners are 2, 3, 6 and 7, cut into the triangles 2, 3, 7
        // and 2, 7, 6.
        int axis = k / 2, bit = 1 << axis;
        bool high = k & 1;
        // A length of 1 is 16384 in these 16-bit normals, but 65536 in the volume's planes further
        // down.
        int16_t* n = axis == 0 ? &b->normals[k].x : axis == 1 ? &b->normals[k].y : &b->normals[k].z;
        *n = high ? 16384 : -16384;
        b->normals[k].unread6[0] = kSideProjection[axis];
        int corner[4], c = 0;
        for (int i = 0; i < 8; i++)
            if (((i & bit) != 0) == high) corner[c++] = i;
        // corners 0, 1, 3, 2 go round the side.
        const int tri[2][3]
            = { { corner[0], corner[1], corner[3] }, { corner[0], corner[3], corner[2] } };
        for (int t = 0; t < 2; t++) {
            CollisionFace& f = b->faces[2 * k + t];
            for (int v = 0; v < 3; v++)
                f.vertex[v] = (int16_t)tri[t][v];
            f.normal = (int16_t)k;
            // Makes normal . point + d come to 0 on the side: the high side at x = 2 has normal +1
            // and d = -2, the low side at x = -1 has normal -1 and d = -1.
            f.d = high ? -box[2 * axis + 1] : box[2 * axis];
            memcpy(f.box, box, sizeof box);
            // The face's box is the whole box flattened onto the side, so both ends along the
            // side's axis are the same.
            f.box[2 * axis] = f.box[2 * axis + 1] = box[2 * axis + (high ? 1 : 0)];
        }
        b->planes[k].normal[axis] = high ? 65536 : -65536;
        b->planes[k].d = high ? -box[2 * axis + 1] : box[2 * axis];
    }
    b->volume.type = 1;
    memcpy(b->volume.box, box, sizeof box);
    b->volume.planeCount = 6;
    b->volume.planes = b->planes;
    b->part.vertexCount = 8;
    b->part.vertices = b->vertices;
    b->part.faceCount = 12;
    b->part.faces = b->faces;
    b->part.normalCount = 6;
    b->part.normals = b->normals;
    b->part.volumeCount = 1;
    b->part.volumes = &b->volume;
    memcpy(b->part.box, box, sizeof box);
    memcpy(b->model.box, box, sizeof box);
    b->model.vertexCount = 8;
    b->model.vertices = b->vertices;
    b->model.normalCount = 6;
    b->model.normals = b->normals;
    b->model.faceCount = 12;
    b->model.faces = b->faces;
    b->model.partCount = 1;
    b->model.parts = &b->part;
    b->model.planeCount = 6;
    b->model.planes = b->planes;
    b->model.volumeCount = 1;
    b->model.volumes = &b->volume;
}

int gpm_BuildSegmented(const GpmModelSource* src, ByteBuffer* out, char* err, size_t errCap)
{
    // Without extras the source's axes are kept as they are, nothing turns or glows, and the
    // collision is one box round LOD 0.
    return gpm_BuildSegmentedEx(src, nullptr, out, err, errCap);
}

int gpm_BuildSegmentedEx(
    const GpmModelSource* src, const GpmModelExtras* extras, ByteBuffer* out, char* err, size_t errCap)
{
    if (!src || src->lodCount < 1 || src->lodCount > GPM_MAX_LODS || !src->lods)
        return Fail(err, errCap, "a model has 1 to 4 LODs");
    // The counts are checked against their lists first, so the loops below can index them freely.
    // Extras may be NULL, which is why each later use tests it.
    if (extras
        && (extras->turnCount < 0 || (extras->turnCount && !extras->turns) || extras->portalCount < 0
            || (extras->portalCount && !extras->portals) || extras->occluderCount < 0
            || (extras->occluderCount && !extras->occluders)))
        return Fail(err, errCap, "the extras' counts and lists do not agree");
    ModelStore ms('M', extras ? extras->kindTag : 0);
    ms.renderAxes = extras && extras->renderAxes;
    if (extras && (extras->collisionMaterial < 0 || extras->collisionMaterial > 255))
        return Fail(err, errCap, "a collision material is 0..255");
    ms.collisionMaterial = extras ? (uint8_t)extras->collisionMaterial : 0;
    ms.collisionPerMesh = extras && extras->collisionPerMesh;
    if (extras && (extras->alphaTest < 0 || extras->alphaTest > 255))
        return Fail(err, errCap, "an alpha-test reference outside 0..255");
    ms.alphaTest = extras ? (uint8_t)extras->alphaTest : 0;
    ModelHeader& h = ms.res.header;

    if (extras && (extras->volumeCount < 0 || (extras->volumeCount && !extras->volumes)))
        return Fail(err, errCap, "the extras' counts and lists do not agree");
    for (int32_t i = 0; extras && i < extras->volumeCount; i++) {
        const GpmSourceVolume& v = extras->volumes[i];
        // A volume names its node by LOD 0 mesh number, which BuildParts later uses unchecked as
        // the part number.
        if (v.node < 0 || v.node >= src->lods[0].meshCount)
            return Fail(err, errCap, "a collision volume names a node past LOD 0's meshes");
        if (v.type <= 0 || v.type > 255) return Fail(err, errCap, "a collision volume's type is 1..255");
        // Equal ends pass, so a flat box is allowed; an end that is not a number fails the negated
        // comparison.
        for (int a = 0; a < 3; a++)
            if (!(v.lo[a] <= v.hi[a])) return Fail(err, errCap, "a collision volume's box is empty");
        ms.volumes.push_back(v);
    }
    if (extras && (extras->lightCount < 0 || (extras->lightCount && !extras->lights)))
        return Fail(err, errCap, "the extras' counts and lists do not agree");
    for (int32_t i = 0; extras && i < extras->lightCount; i++) {
        const GpmSourceLight& l = extras->lights[i];
        if (!(l.radius > 0.0f) || !std::isfinite(l.radius)) return Fail(err, errCap, "a lamp's reach is above 0");
        if (!std::isfinite(l.pos[0]) || !std::isfinite(l.pos[1]) || !std::isfinite(l.pos[2]))
            return Fail(err, errCap, "a lamp's point is not a number");
        LightPoint p {};
        // Lamps are kept in render axes whatever the source's are (+ 0.0f:
        // no negative zero from a point on the axis).
        if (ms.renderAxes) {
            p.pos[0] = l.pos[0], p.pos[1] = l.pos[1], p.pos[2] = l.pos[2];
        } else {
            // The reverse of the turn in Node: the world point (3, -1, 2) goes back to (1, 2, 3).
            p.pos[0] = 0.0f - l.pos[1] + 0.0f, p.pos[1] = l.pos[2], p.pos[2] = l.pos[0];
        }
        p.radius = l.radius;
        // A colour of 0 leaves the lamp's colour record zeroed instead of making a steady black.
        if (l.colour) {
            p.colour.kind = 24; // a steady colour: the low word, no waveform
            // Both ends hold the same colour, and the top byte of the source's value is dropped.
            p.colour.low = p.colour.high = l.colour & 0xFFFFFF;
        }
        ms.lights.push_back(p);
    }
    // One list serves all LODs; each batch finds its own stretch through baseVertex.
    std::vector<ModelVertexM> vertices;
    // A fixed array, so the address of each LOD's model, which the header keeps, does not move.
    LodStore lods[GPM_MAX_LODS];

    for (int l = 0; l < src->lodCount; l++) {
        const GpmSourceLod& sl = src->lods[l];
        if (sl.meshCount < 1 || sl.meshCount > GPM_MAX_SEGMENTS || !sl.meshes)
            return Fail(err, errCap, "a LOD has 1 to 64 meshes");
        LodStore& ls = lods[l];
        // Mesh k owns segment, surface, group, batch list and node k. All are sized here because
        // batches take the address of their surface while the loop is still running.
        ls.segments.resize((size_t)sl.meshCount);
        ls.surfaces.resize((size_t)sl.meshCount);
        ls.groups.resize((size_t)sl.meshCount);
        ls.batches.resize((size_t)sl.meshCount);
        ls.nodes.resize((size_t)sl.meshCount);
        bool turning = false;
        for (int k = 0; k < sl.meshCount; k++) {
            const GpmSourceMesh& mesh = sl.meshes[k];
            if (mesh.vertexCount < 0 || mesh.indexCount < 0 || mesh.indexCount % 3
                || (mesh.vertexCount && !mesh.vertices) || (mesh.indexCount && !mesh.indices))
                return Fail(err, errCap, "a mesh is not a triangle list");
            const int32_t base = (int32_t)vertices.size();
            // Widened to 64 bits so that a huge count cannot wrap round and pass the test.
            if (base + (int64_t)mesh.vertexCount > GPM_MAX_VERTICES)
                return Fail(err, errCap, "more than 32766 vertices in all LODs together");
            float centre[3] = { 0, 0, 0 };
            // Added before the vertices are read, so a mesh without any still has its entry.
            if (l == 0) ms.meshBounds.emplace_back();
            for (int32_t v = 0; v < mesh.vertexCount; v++) {
                const GpmSourceVertex& sv = mesh.vertices[v];
                ModelVertexM mv {};
                for (int a = 0; a < 3; a++) {
                    mv.pos[a] = sv.pos[a];
                    mv.normal[a] = sv.normal[a];
                    centre[a] += sv.pos[a] / (float)mesh.vertexCount;
                }
                mv.uv0[0] = mv.uv1[0] = sv.uv[0];
                mv.uv0[1] = mv.uv1[1] = sv.uv[1];
                vertices.push_back(mv);
                // Only the finest LOD counts for the bounds, and with them for the collision and
                // the sizes in the header.
                if (l == 0) {
                    ms.bounds.Add(sv.pos);
                    ms.meshBounds.back().Add(sv.pos);
                }
            }

            if (ms.Surface(ls.surfaces[(size_t)k], mesh.texture, err, errCap) != 0) return -1;
            if (Blended(extras, mesh.name)) {
                ModelSurface& surf = ls.surfaces[(size_t)k];
                surf.blend = ALPHA_BLEND;
                surf.stage2Mode = 2; // the texture's alpha times the colour's
                surf.flags |= GPM_SURF_TWO_SIDED;
            }
            // Comes after the alpha blending on purpose: a glowing model's blend kind replaces it
            // for every mesh, while the flags add up.
            if (extras && extras->glowRegister) {
                const int reg = ms.Binding(extras->glowRegister, err, errCap);
                if (reg < 0) return -1;
                ModelSurface& surf = ls.surfaces[(size_t)k];
                surf.blend = GLOW_BLEND;
                surf.flags |= GLOW_OWN_LIGHTING | GPM_SURF_TWO_SIDED;
                surf.colourAnim.kind = GPM_CTRL_REGISTER_KIND + 1;
                surf.colourAnim.param = (uint8_t)reg;
                // The two ends of the register's range: normally black at the low end and white at
                // the high one, the other way round when the glow fades.
                surf.colourAnim.low = extras->glowFades ? 0xFFFFFF : 0;
                surf.colourAnim.high = extras->glowFades ? 0 : 0xFFFFFF;
            }

            // A batch holds at most 65535 indices: split whole triangles.
            std::vector<PrimitiveBatch>& list = ls.batches[(size_t)k];
            for (int32_t at = 0; at < mesh.indexCount;) {
                // 65535 divides by 3, so a full batch is 21845 triangles. A mesh of 70002 indices
                // gives one batch of 65535 and one of 4467.
                int32_t n
                    = mesh.indexCount - at > 65535 - 65535 % 3 ? 65535 - 65535 % 3 : mesh.indexCount - at;
                ls.indices.emplace_back();
                std::vector<uint16_t>& idx = ls.indices.back();
                uint32_t highest = 0;
                for (int32_t i = 0; i < n; i++) {
                    uint32_t v = mesh.indices[at + i];
                    // Indices count from the mesh's own first vertex and stay below the model's
                    // vertex limit once checked, so the cut to 16 bits loses nothing.
                    if (v >= (uint32_t)mesh.vertexCount)
                        return Fail(err, errCap, "an index past its mesh's vertices");
                    idx.push_back((uint16_t)v);
                    highest = v > highest ? v : highest;
                }
                PrimitiveBatch b {};
                b.surface = &ls.surfaces[(size_t)k];
                b.count = (uint16_t)n;
                b.baseVertex = base;
                b.span = (int32_t)highest;
                list.push_back(b);
                at += n;
            }
            ModelSegment& seg = ls.segments[(size_t)k];
            RenderNode& rn = ls.nodes[(size_t)k];
            rn.segment = (uint8_t)k;
            if (const GpmSourceTurn* turn = TurnOf(extras, mesh.name)) {
                // The angle is kept in 16 bits with sign, and two full turns would be 32768, one
                // too many. An angle that is not a number is refused as well.
                if (turn->axis < 0 || turn->axis > 2 || !(fabsf(turn->turns) < 2.0f))
                    return Fail(err, errCap, "a turning part turns about axis 0..2 by less than two turns");
                int reg = ms.Binding(turn->reg, err, errCap);
                if (reg < 0) return -1;
                // Replaces the mean of the vertices before it is used as the segment's pivot and,
                // in LOD 0, as the node's position.
                if (turn->hasPivot) memcpy(centre, turn->pivot, sizeof centre);
                // Rotation controllers count 16384 to the turn; kind 113 reads
                // the register, 0x10000 giving the high end.
                NodeController& c = rn.ctrl[turn->axis];
                c.kind = GPM_CTRL_REGISTER_KIND + 1;
                c.param = (uint8_t)reg;
                c.low = 0;
                // A quarter turn gives 4096; a negative value turns the other way.
                c.high = (int16_t)std::lround(turn->turns * 16384.0f);
                // A plain assignment, so it has to come before the camera-facing flags, which are
                // added to whatever is here.
                rn.flags = GPM_NODE_ANIMATED | GPM_NODE_ROTATION;
                turning = true;
            }
            if (extras && extras->faceCamera) {
                rn.flags |= GPM_NODE_ANIMATED | MODEL_NODE_FACE_CAMERA;
                turning = true;
            }
            // The pivot stays in the source's axes, as the vertices do; only the copy that goes
            // through Node is turned.
            memcpy(seg.pivot, centre, sizeof centre);
            seg.drawsPrimary = 1;
            // Header nodes come from LOD 0 alone, so coarser LODs add no second node of the same
            // name.
            if (l == 0) ms.Node(mesh.name, centre, k);
        }
        if (turning) ls.model.layoutFlags |= GPM_LOD_HAS_NODES;
    }

    // Link the stores now that no vector grows any more.
    for (int l = 0; l < src->lodCount; l++) {
        LodStore& ls = lods[l];
        // Runs on across the meshes, since the index lists were added mesh by mesh and batch by
        // batch.
        size_t next = 0;
        for (size_t k = 0; k < ls.segments.size(); k++) {
            std::vector<PrimitiveBatch>& list = ls.batches[k];
            for (PrimitiveBatch& b : list)
                b.indices = ls.indices[next++].data();
            // A mesh without triangles keeps its segment and group, with no batches in it.
            ls.groups[k].first = list.empty() ? nullptr : list.data();
            ls.groups[k].firstCount = (int32_t)list.size();
            ls.segments[k].groups = &ls.groups[k];
            ls.segments[k].groupCount = 1;
        }
        RenderModel& m = ls.model;
        m.segmentCount = (int32_t)ls.segments.size();
        m.segments = ls.segments.data();
        m.surfaceCount = (int32_t)ls.surfaces.size();
        m.surfaces = ls.surfaces.data();
        // The node list is kept only where something turns or faces the camera; otherwise the LOD
        // goes without one.
        m.nodes = (m.layoutFlags & GPM_LOD_HAS_NODES) ? ls.nodes.data() : nullptr;
        h.lods[l] = &m;
        // Coarser LODs take over below 1/2, 1/4, 1/8 of the finest one's threshold.
        h.lodThreshold[l] = l + 1 < src->lodCount ? (64 >> l) << 16 : 0;
    }
    h.lodCount = src->lodCount;

    // Declared here so that it outlives Write, which still reads the shapes through the occluder
    // records.
    PortalStore ps;
    for (int32_t i = 0; extras && i < extras->portalCount; i++) {
        // The record list may move as it grows, but each record points only into ps, so earlier
        // ones stay valid. View-throughs come first, then occluders, told apart by their kind.
        ms.occluders.emplace_back();
        if (BuildPortal(extras->portals[i], ps, ms.occluders.back(), err, errCap) != 0) return -1;
    }
    for (int32_t i = 0; extras && i < extras->occluderCount; i++) {
        ms.occluders.emplace_back();
        if (BuildOccluder(extras->occluders[i], ps, ms.occluders.back(), err, errCap) != 0) return -1;
    }
    return ms.Write(vertices.data(), (int32_t)vertices.size(), out, err, errCap);
}

// Cuts one skin into batches that each use a limited set of joints, and makes a single LOD of
// them. No volumes or lamps are put in the store, so Write gives the model one collision box round
// the vertices used.
int gpm_BuildSkinned(const GpmSkinnedSource* src, ByteBuffer* out, char* err, size_t errCap)
{
    if (!src || src->jointCount < 1 || src->jointCount > GPM_MAX_SEGMENTS || !src->joints)
        return Fail(err, errCap, "a skeleton has 1 to 64 joints");
    if (src->vertexCount < 0 || src->indexCount < 0 || src->indexCount % 3
        || (src->vertexCount && !src->vertices) || (src->indexCount && !src->indices))
        return Fail(err, errCap, "the skin is not a triangle list");
    // Parents before children lets one pass in list order place every joint, its parent being done
    // already. Joint 0 is the root and is its own parent.
    for (int32_t j = 0; j < src->jointCount; j++) {
        int32_t p = src->joints[j].parent;
        if (j == 0 ? p != 0 : (p < 0 || p >= j))
            return Fail(err, errCap, "a joint's parent comes after it (the first joint names itself)");
    }
    if (src->surfaceCount < 0 || src->surfaceCount > GPM_SKIN_SURFACES
        || (src->surfaceCount > 0 && (!src->surfaces || !src->triangleSurfaces)))
        return Fail(err, errCap, "a skin has 1 to 16 surfaces, each triangle naming one");
    ModelStore ms('P', src->kindTag);
    ms.renderAxes = true; // skinning works in render axes
    ModelHeader& h = ms.res.header;
    LodStore ls;
    // The batches point into this list: it is sized once.
    ls.surfaces.resize(src->surfaceCount > 0 ? (size_t)src->surfaceCount : 1);
    // Without a surface list there is one surface, made from the skin's own texture.
    for (size_t k = 0; k < ls.surfaces.size(); k++) {
        const GpmSkinSurface* one = src->surfaceCount > 0 ? &src->surfaces[k] : nullptr;
        if (ms.Surface(ls.surfaces[k], one ? one->texture : src->texture, err, errCap) != 0) return -1;
        if (one && one->characterTextures) {
            ls.surfaces[k].shaderKind = GPM_SKIN_CHARACTER_KIND;
            ls.surfaces[k].flags |= GPM_SURF_TANGENT_SPACE;
        }
    }
    ls.segments.resize((size_t)src->jointCount);
    ls.nodes.resize((size_t)src->jointCount);
    // Joint j becomes segment j, node j and header node j, so one number serves for all three.
    for (int32_t j = 0; j < src->jointCount; j++) {
        const GpmSourceJoint& sj = src->joints[j];
        memcpy(ls.segments[(size_t)j].pivot, sj.pivot, sizeof sj.pivot);
        ls.nodes[(size_t)j].parent = (uint8_t)sj.parent;
        ls.nodes[(size_t)j].segment = (uint8_t)j;
        ms.Node(sj.name, sj.pivot, j);
    }

    // Whole triangles go into batches of at most 16 joints; each batch copies
    // the vertices it uses, numbering their joints by its palette.
    std::vector<ModelVertexP> vertices;
    std::vector<PrimitiveBatch> batches;
    std::vector<std::vector<int32_t>> remaps; // source vertex -> batch vertex, per batch
    // Packs the joints that have a positive weight to the front of out4 and returns how many there
    // are, 0 to 4.
    auto jointsOf = [&](uint32_t v, uint8_t out4[4]) {
        int n = 0;
        for (int s = 0; s < 4; s++)
            if (src->vertices[v].weight[s] > 0.0f) out4[n++] = src->vertices[v].joint[s];
        return n;
    };
    // The joints of the batch now open, in the order they first appeared; a vertex's bone numbers
    // are places in this list.
    std::vector<uint8_t> palette;
    for (int32_t t = 0; t < src->indexCount; t += 3) {
        const uint8_t surface = src->surfaceCount > 0 ? src->triangleSurfaces[t / 3] : 0;
        if (surface >= ls.surfaces.size()) return Fail(err, errCap, "a triangle names a surface past the skin's");
        // Three corners with up to four joints each; repeats are kept here and sorted out by
        // missing.
        uint8_t want[12];
        int wants = 0;
        for (int c = 0; c < 3; c++) {
            uint32_t v = src->indices[t + c];
            if (v >= (uint32_t)src->vertexCount) return Fail(err, errCap, "an index past the skin's vertices");
            uint8_t js[4];
            int n = jointsOf(v, js);
            if (n == 0) return Fail(err, errCap, "a skin vertex has no weight");
            for (int k = 0; k < n; k++) {
                if (js[k] >= src->jointCount) return Fail(err, errCap, "a skin vertex names a joint past the skeleton");
                want[wants++] = js[k];
            }
        }
        // Counts the different joints this triangle would add to the palette. With 1 and 2 in the
        // palette, a triangle wanting 2, 5, 5 and 7 adds two.
        auto missing = [&]() {
            int m = 0;
            for (int k = 0; k < wants; k++) {
                bool seen = false;
                for (int e = 0; e < k && !seen; e++)
                    seen = want[e] == want[k];
                for (uint8_t p : palette)
                    seen = seen || p == want[k];
                m += !seen;
            }
            return m;
        };
        // Only the last batch is tried, so triangles grouped by surface give fewer batches. The
        // test for an empty list must stay first, as the others read the last batch. A triangle
        // wants at most 12 joints, so it always fits a fresh palette of 16.
        const bool full = batches.empty() || batches.back().surface != &ls.surfaces[surface]
            || (int)palette.size() + missing() > GPM_SHADER_PALETTE
            || batches.back().count + 3 > 65535 - 65535 % 3
            || vertices.size() - batches.back().baseVertex + 3 > 65535;
        if (full) {
            PrimitiveBatch b {};
            b.surface = &ls.surfaces[surface];
            b.baseVertex = (int32_t)vertices.size();
            batches.push_back(b);
            ls.indices.emplace_back();
            // Starts empty for each batch: a vertex shared by two batches is copied into both,
            // because its bone numbers depend on the palette.
            remaps.emplace_back((size_t)src->vertexCount, -1);
            palette.clear();
        }
        PrimitiveBatch& b = batches.back();
        // New joints go only at the end, so the bone numbers already written for this batch's
        // earlier vertices stay right.
        for (int k = 0; k < wants; k++)
            if (std::find(palette.begin(), palette.end(), want[k]) == palette.end()) palette.push_back(want[k]);
        b.paletteSize = (uint8_t)palette.size();
        memcpy(b.palette, palette.data(), palette.size());
        for (int c = 0; c < 3; c++) {
            uint32_t v = src->indices[t + c];
            // A reference into the batch's table, -1 until the vertex is copied; setting it below
            // makes later triangles reuse the copy.
            int32_t& at = remaps.back()[v];
            if (at < 0) {
                // The limit counts the copies, so a skin with fewer source vertices can still go
                // over it.
                if (vertices.size() >= (size_t)GPM_MAX_VERTICES)
                    return Fail(err, errCap, "more than 32766 vertices once cut into batches");
                const GpmSkinVertex& sv = src->vertices[v];
                ModelVertexP mv {};
                memcpy(mv.pos, sv.pos, sizeof mv.pos);
                memcpy(mv.normal, sv.normal, sizeof mv.normal);
                memcpy(mv.uv0, sv.uv, sizeof mv.uv0);
                memcpy(mv.uv1, sv.uv, sizeof mv.uv1);
                // The file keeps three weights; the fourth is what they leave of 1.
                float total = 0.0f;
                int slot = 0;
                for (int s = 0; s < 4; s++)
                    total += sv.weight[s] > 0.0f ? sv.weight[s] : 0.0f;
                for (int s = 0; s < 4; s++) {
                    // Skipping without moving slot keeps the used bones packed from slot 0.
                    if (!(sv.weight[s] > 0.0f)) continue;
                    uint8_t entry = (uint8_t)(std::find(palette.begin(), palette.end(), sv.joint[s]) - palette.begin());
                    mv.bone[slot] = entry;
                    // All four bones are kept but only three weights: 0.4, 0.3, 0.2 and 0.1 are
                    // stored as the first three, which leave 0.1 for the last.
                    if (slot < 3) mv.weight[slot] = sv.weight[s] / total;
                    slot++;
                }
                // Taken before the vertex is added: the list's size less the batch's start is the
                // number the new vertex will have in its batch.
                at = (int32_t)(vertices.size() - (size_t)b.baseVertex);
                vertices.push_back(mv);
                // Reached only for vertices that a triangle uses, so stray ones do not widen the
                // box.
                ms.bounds.Add(sv.pos);
            }
            ls.indices.back().push_back((uint16_t)at);
        }
        b.count = (uint16_t)(b.count + 3);
        b.span = (int32_t)(vertices.size() - (size_t)b.baseVertex);
    }
    if (batches.empty()) return Fail(err, errCap, "the skin has no triangles");
    // Done last, because the index lists grew with every triangle and their memory could move
    // until now.
    for (size_t i = 0; i < batches.size(); i++)
        batches[i].indices = ls.indices[i].data();

    // The block and its group are locals that the LOD points to, so they must stay in scope until
    // Write has returned.
    SkinBlock skin {};
    PrimitiveGroup group {};
    group.first = batches.data();
    group.firstCount = (int32_t)batches.size();
    skin.groups = &group;
    skin.groupCount = 1;
    RenderModel& m = ls.model;
    m.layoutFlags = GPM_LOD_SKINNED | GPM_LOD_HAS_NODES;
    m.skin = &skin;
    // The segments carry only the joints' pivots and have no groups of their own; the triangles
    // hang on the skin block.
    m.segmentCount = (int32_t)ls.segments.size();
    m.segments = ls.segments.data();
    m.surfaceCount = (int32_t)ls.surfaces.size();
    m.surfaces = ls.surfaces.data();
    m.nodes = ls.nodes.data();
    h.lods[0] = &m;
    h.lodCount = 1;
    return ms.Write(vertices.data(), (int32_t)vertices.size(), out, err, errCap);
}
