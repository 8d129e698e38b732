#include "render/models/gpmbuild.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "render/models/gpmfile.h"

namespace {

int Fail(char* err, size_t cap, const char* what)
{
    if (err && cap) str_Copy(err, cap, what);
    return -1;
}

int32_t ToFixed(float v)
{
    double f = (double)v * 65536.0;
    return f >= 2147483647.0 ? INT32_MAX : f <= -2147483648.0 ? INT32_MIN : (int32_t)f;
}

// Collision vertices are 1/256 world unit in 16 bits.
int16_t ToCollision(float v)
{
    double f = std::round((double)v * 256.0);
    return (int16_t)(f > 32767.0 ? 32767 : f < -32768.0 ? -32768 : f);
}

struct LodStore
{
    RenderModel model {};
    std::vector<ModelSegment> segments;
    std::vector<ModelSurface> surfaces;
    std::vector<PrimitiveGroup> groups;
    std::vector<std::vector<PrimitiveBatch>> batches;
    std::vector<std::vector<uint16_t>> indices;
};

} // namespace

// The projection flags of a side's normal: the plane of the two other axes
// (x side: y-z 4, y side: x-z 2, z side: x-y 1), where its triangles are
// tested for the points they hold.
static const uint8_t kSideProjection[3] = { 4, 2, 1 };

void gpm_BuildBoxCollision(GpmBoxCollision* b, const float lo[3], const float hi[3])
{
    *b = GpmBoxCollision {};
    int32_t box[6];
    for (int a = 0; a < 3; a++) {
        box[2 * a] = ToFixed(lo[a]);
        box[2 * a + 1] = ToFixed(hi[a]);
    }
    for (int i = 0; i < 8; i++) {
        b->vertices[i].x = ToCollision((i & 1) ? hi[0] : lo[0]);
        b->vertices[i].y = ToCollision((i & 2) ? hi[1] : lo[1]);
        b->vertices[i].z = ToCollision((i & 4) ? hi[2] : lo[2]);
    }
    // Side k: axis k / 2, the high side when k is odd. Its corners are
    // those whose bit for the axis matches the side.
    for (int k = 0; k < 6; k++) {
        int axis = k / 2, bit = 1 << axis;
        bool high = k & 1;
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
            f.d = high ? -box[2 * axis + 1] : box[2 * axis];
            memcpy(f.box, box, sizeof box);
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
    if (!src || src->lodCount < 1 || src->lodCount > GPM_MAX_LODS || !src->lods)
        return Fail(err, errCap, "a model has 1 to 4 LODs");
    ModelResource res {};
    ModelHeader& h = res.header;
    h.magic[0] = 'G';
    h.magic[1] = 'P';
    h.kind = 'M';
    h.format = GPM_FORMAT;
    h.version = GPM_VERSION_MAX;

    std::vector<ModelVertexM> vertices;
    std::vector<ModelTexture> textures;
    std::vector<ModelNode> nodes;
    LodStore lods[GPM_MAX_LODS];
    float lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
    bool any = false;
    double radius = 0.0;

    for (int l = 0; l < src->lodCount; l++) {
        const GpmSourceLod& sl = src->lods[l];
        if (sl.meshCount < 1 || sl.meshCount > GPM_MAX_SEGMENTS || !sl.meshes)
            return Fail(err, errCap, "a LOD has 1 to 64 meshes");
        LodStore& ls = lods[l];
        ls.segments.resize((size_t)sl.meshCount);
        ls.surfaces.resize((size_t)sl.meshCount);
        ls.groups.resize((size_t)sl.meshCount);
        ls.batches.resize((size_t)sl.meshCount);
        for (int k = 0; k < sl.meshCount; k++) {
            const GpmSourceMesh& mesh = sl.meshes[k];
            if (mesh.vertexCount < 0 || mesh.indexCount < 0 || mesh.indexCount % 3
                || (mesh.vertexCount && !mesh.vertices) || (mesh.indexCount && !mesh.indices))
                return Fail(err, errCap, "a mesh is not a triangle list");
            const int32_t base = (int32_t)vertices.size();
            if (base + (int64_t)mesh.vertexCount > GPM_MAX_VERTICES)
                return Fail(err, errCap, "more than 32766 vertices in all LODs together");
            float centre[3] = { 0, 0, 0 };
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
                if (l == 0) {
                    for (int a = 0; a < 3; a++) {
                        lo[a] = any ? fminf(lo[a], sv.pos[a]) : sv.pos[a];
                        hi[a] = any ? fmaxf(hi[a], sv.pos[a]) : sv.pos[a];
                    }
                    any = true;
                    radius = fmax(radius,
                        std::sqrt((double)sv.pos[0] * sv.pos[0] + (double)sv.pos[1] * sv.pos[1]
                            + (double)sv.pos[2] * sv.pos[2]));
                }
            }

            ModelSurface& surf = ls.surfaces[(size_t)k];
            surf.stage1Mode = 1;
            surf.alpha = 255;
            for (int c = 0; c < GPM_MAX_SCHEMES; c++) {
                surf.rgb[c][0] = surf.rgb[c][1] = surf.rgb[c][2] = 255;
                surf.schemeTexture[c] = -1;
            }
            surf.secondTexture = -1;
            surf.secondColour = 0xFFFFFFFFu;
            if (mesh.texture && mesh.texture[0]) {
                if (strlen(mesh.texture) >= GPM_NAME_FIELD)
                    return Fail(err, errCap, "a texture name longer than 15 characters");
                int id = -1;
                for (size_t t = 0; t < textures.size(); t++)
                    if (str_ICmp(textures[t].name, mesh.texture) == 0) id = textures[t].id;
                if (id < 0) {
                    if (textures.size() >= 127) return Fail(err, errCap, "more than 127 textures");
                    ModelTexture tex {};
                    str_Copy(tex.name, sizeof tex.name, mesh.texture);
                    tex.id = (int16_t)textures.size();
                    tex.width = tex.height = 64;
                    id = tex.id;
                    textures.push_back(tex);
                }
                surf.stage1Mode = 2;
                for (int c = 0; c < GPM_MAX_SCHEMES; c++)
                    surf.schemeTexture[c] = (int8_t)id;
            }

            // A batch holds at most 65535 indices: split whole triangles.
            std::vector<PrimitiveBatch>& list = ls.batches[(size_t)k];
            for (int32_t at = 0; at < mesh.indexCount;) {
                int32_t n
                    = mesh.indexCount - at > 65535 - 65535 % 3 ? 65535 - 65535 % 3 : mesh.indexCount - at;
                ls.indices.emplace_back();
                std::vector<uint16_t>& idx = ls.indices.back();
                uint32_t highest = 0;
                for (int32_t i = 0; i < n; i++) {
                    uint32_t v = mesh.indices[at + i];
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
            memcpy(seg.pivot, centre, sizeof centre);
            seg.drawsPrimary = 1;
            if (l == 0) {
                ModelNode node {};
                for (int a = 0; a < 3; a++)
                    node.pos[a] = ToFixed(centre[a]);
                node.dir[2] = 1 << 16;
                node.segment = k;
                str_Copy(node.name, sizeof node.name, mesh.name ? mesh.name : "");
                nodes.push_back(node);
            }
        }
    }

    // Link the stores now that no vector grows any more.
    for (int l = 0; l < src->lodCount; l++) {
        LodStore& ls = lods[l];
        size_t next = 0;
        for (size_t k = 0; k < ls.segments.size(); k++) {
            std::vector<PrimitiveBatch>& list = ls.batches[k];
            for (PrimitiveBatch& b : list)
                b.indices = ls.indices[next++].data();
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
        h.lods[l] = &m;
        // Coarser LODs take over below 1/2, 1/4, 1/8 of the finest one's threshold.
        h.lodThreshold[l] = l + 1 < src->lodCount ? (64 >> l) << 16 : 0;
    }
    h.lodCount = src->lodCount;

    GpmBoxCollision coll;
    gpm_BuildBoxCollision(&coll, lo, hi);
    h.collision = &coll.model;
    h.radius = ToFixed((float)radius);
    float horiz = fmaxf(fmaxf(fabsf(lo[0]), fabsf(hi[0])), fmaxf(fabsf(lo[1]), fabsf(hi[1])));
    h.halfSize = ToFixed(horiz);
    h.halfHeight = ToFixed(fmaxf(fabsf(lo[2]), fabsf(hi[2])));
    h.vertexCount = (int32_t)vertices.size();
    h.vertices = vertices.empty() ? nullptr : vertices.data();
    h.nodeCount = (int32_t)nodes.size();
    h.nodes = nodes.empty() ? nullptr : nodes.data();
    res.textureCount = (int32_t)textures.size();
    res.textures = textures.empty() ? nullptr : textures.data();
    if (gpm_WriteModel(&res, out) != 0) return Fail(err, errCap, "the model could not be written");
    return 0;
}
