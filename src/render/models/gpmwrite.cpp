// The 3DI writer: the inverse of the reader's layout, used by the model tool
// and by the tests to make their fixtures. It writes what the records hold;
// only the structure (counts, the order of blocks and the numbers that
// stand for pointers) comes from the records' links.
#include <cstring>

#include "core/bytebuf.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmrecords.h"

namespace {

// Turns a surface pointer into its index in the model's surface array, the form the link takes in
// the file: a pointer to surfaces[3] gives 3. A null pointer, a model without surfaces or a
// pointer outside the array gives -1, which the callers treat as a failed write, so no link to a
// surface of another model gets out.
int32_t SurfaceNumber(const RenderModel* m, const ModelSurface* s)
{
    if (!s || !m->surfaces || s < m->surfaces || s >= m->surfaces + m->surfaceCount) return -1;
    return (int32_t)(s - m->surfaces);
}

// Writes each batch as its head followed directly by its indices. The edits for the file form are
// made on a copy, so the model in memory stays as it was. A batch without a valid surface, or with
// a count but no indices, ends the write with -1 and leaves the earlier batches in the output.
int WriteBatches(
    GpmOut& out, const RenderModel* m, const PrimitiveBatch* list, int32_t count, bool skinned, bool twoBone)
{
    for (int32_t i = 0; i < count; i++) {
        PrimitiveBatch b = list[i];
        int32_t surface = SurfaceNumber(m, b.surface);
        if (surface < 0 || (b.count && !b.indices)) return -1;
        if (twoBone) {
            // The file form: bones as 32-bit values at 24 and 28, and the
            // highest index where memory keeps the span.
            uint8_t bones[2] = { b.palette[0], b.palette[1] };
            // The two bones are saved first because this clears the bytes they sit in. Each then
            // goes back as the low byte of a four-byte value: bones 5 and 9 become 5 0 0 0 9 0 0
            // 0.
            memset(b.palette, 0, sizeof b.palette);
            b.palette[0] = bones[0];
            b.palette[4] = bones[1];
            b.paletteSize = 0;
            // Memory holds the highest index plus one, so a span of 10 is stored as 9.
            b.span -= 1;
        }
        IoBatchHead(out, b, surface, skinned);
        for (uint16_t k = 0; k < b.count; k++)
            out.u16(b.indices[k]);
    }
    return 0;
}

// Writes the group heads without their batches, which WriteGroupLists adds in a later pass. A
// group that counts batches but has no list is refused here, before its head goes out.
int WriteGroups(GpmOut& out, const PrimitiveGroup* groups, int32_t count)
{
    if (count > 0 && !groups) return -1;
    for (int32_t g = 0; g < count; g++) {
        PrimitiveGroup copy = groups[g];
        if ((copy.firstCount && !copy.first) || (copy.secondCount && !copy.second)) return -1;
        IoGroup(out, copy);
    }
    return 0;
}

// Writes the batches of each group, the first list before the second. It does not check the list
// pointers itself, so WriteGroups must have accepted the same groups beforehand.
int WriteGroupLists(GpmOut& out, const RenderModel* m, const PrimitiveGroup* groups, int32_t count,
    bool skinned, bool twoBone)
{
    for (int32_t g = 0; g < count; g++)
        if (WriteBatches(out, m, groups[g].first, groups[g].firstCount, skinned, twoBone) != 0
            || WriteBatches(out, m, groups[g].second, groups[g].secondCount, skinned, twoBone) != 0)
            return -1;
    return 0;
}

// Writes one level without its head: points, segments, groups with their batches, surfaces, nodes,
// loose batches, projectors. Batches name surfaces by number, so they can come before the surfaces
// themselves. A failure may leave a partial body in the output, which is why gpm_WriteModel passes
// a scratch buffer.
int WriteLodBody(GpmOut& out, const RenderModel* m, uint8_t kindByte)
{
    const bool skinned = m->layoutFlags & GPM_LOD_SKINNED;
    // Both conditions are needed: a skinned level of another vertex kind keeps its batch palette
    // as it is in memory, and so does an unskinned level of an 'S' model.
    const bool twoBone = skinned && kindByte == 'S';
    // Lists are checked against their counts before the first byte is written. A null list is
    // accepted when its count is zero.
    if ((m->pointCount > 0 && !m->points) || (m->segmentCount > 0 && !m->segments)
        || (m->surfaceCount > 0 && !m->surfaces) || (skinned && !m->skin)
        || ((m->layoutFlags & GPM_LOD_HAS_NODES) && m->segmentCount > 0 && !m->nodes)
        || (m->looseCount > 0 && !m->loose) || (m->projectorCount > 0 && !m->projectors))
        return -1;
    for (int32_t i = 0; i < m->pointCount; i++) {
        RenderPoint p = m->points[i];
        IoPoint(out, p);
    }
    for (int32_t i = 0; i < m->segmentCount; i++) {
        ModelSegment s = m->segments[i];
        IoSegment(out, s);
    }
    // A skinned level has one set of groups in its skin block; an unskinned one has a set in each
    // segment.
    if (skinned) {
        SkinBlock skin = *m->skin;
        IoSkinHead(out, skin);
        if (WriteGroups(out, skin.groups, skin.groupCount) != 0
            || WriteGroupLists(out, m, skin.groups, skin.groupCount, true, twoBone) != 0)
            return -1;
    } else {
        // The heads of all segments' groups come before the first batch, hence two loops. Joining
        // them would mix heads and batches and change the layout.
        for (int32_t s = 0; s < m->segmentCount; s++)
            if (WriteGroups(out, m->segments[s].groups, m->segments[s].groupCount) != 0) return -1;
        for (int32_t s = 0; s < m->segmentCount; s++)
            if (WriteGroupLists(out, m, m->segments[s].groups, m->segments[s].groupCount, false, false) != 0)
                return -1;
    }
    for (int32_t i = 0; i < m->surfaceCount; i++) {
        ModelSurface s = m->surfaces[i];
        IoSurface(out, s);
    }
    // There is one node per segment, so the segment count serves as the node count.
    if (m->layoutFlags & GPM_LOD_HAS_NODES)
        for (int32_t i = 0; i < m->segmentCount; i++) {
            RenderNode n = m->nodes[i];
            IoRenderNode(out, n);
        }
    for (int32_t i = 0; i < m->looseCount; i++) {
        LooseBatch b = m->loose[i];
        int32_t surface = SurfaceNumber(m, b.surface);
        if (surface < 0 || (b.count && !b.indices)) return -1;
        IoLooseHead(out, b, surface);
        for (uint16_t k = 0; k < b.count; k++)
            out.u16(b.indices[k]);
    }
    for (int32_t i = 0; i < m->projectorCount; i++) {
        Projector p = m->projectors[i];
        int32_t surface = SurfaceNumber(m, p.surface);
        if (surface < 0) return -1;
        IoProjector(out, p, surface);
    }
    return 0;
}

// Writes the collision head and its seven lists. A null source is written as an empty model, so
// the head is present in either case.
int WriteCollision(GpmOut& out, const CollisionModel* src)
{
    CollisionModel c = src ? *src : CollisionModel {};
    // counts, lists and sizes are parallel arrays: entry i of each describes the same list. A list
    // added to the loops below needs an entry in all three, or the stored body size no longer
    // matches what follows the head.
    const int32_t counts[7] = { c.vertexCount, c.normalCount, c.faceCount, c.partCount, c.pointCount,
        c.planeCount, c.volumeCount };
    const void* lists[7] = { c.vertices, c.normals, c.faces, c.parts, c.points, c.planes, c.volumes };
    const int32_t sizes[7] = { GPM_COLLISION_VERTEX_SIZE, GPM_FACE_NORMAL_SIZE, GPM_COLLISION_FACE_SIZE,
        GPM_COLLISION_PART_SIZE, GPM_COLLISION_POINT_SIZE, GPM_VOLUME_PLANE_SIZE, GPM_VOLUME_SIZE };
    // Summed in 64 bits because a count times a record size can pass the 32-bit range. The total
    // is checked before it is narrowed.
    int64_t body = 0;
    for (int i = 0; i < 7; i++) {
        if (counts[i] < 0 || (counts[i] > 0 && !lists[i])) return -1;
        body += (int64_t)counts[i] * sizes[i];
    }
    if (body > 0x7FFFFFFF) return -1;
    // The size is worked out from the counts; the value held in the record is not used.
    c.bodySize = (int32_t)body;
    IoCollisionHead(out, c);
    for (int32_t i = 0; i < c.vertexCount; i++) {
        CollisionVertex v = c.vertices[i];
        IoCollisionVertex(out, v);
    }
    for (int32_t i = 0; i < c.normalCount; i++) {
        FaceNormal n = c.normals[i];
        IoFaceNormal(out, n);
    }
    for (int32_t i = 0; i < c.faceCount; i++) {
        CollisionFace f = c.faces[i];
        IoCollisionFace(out, f);
    }
    for (int32_t i = 0; i < c.partCount; i++) {
        CollisionPart p = c.parts[i];
        IoCollisionPart(out, p);
    }
    for (int32_t i = 0; i < c.pointCount; i++) {
        CollisionPoint p = c.points[i];
        IoCollisionPoint(out, p);
    }
    for (int32_t i = 0; i < c.planeCount; i++) {
        VolumePlane p = c.planes[i];
        IoVolumePlane(out, p);
    }
    for (int32_t i = 0; i < c.volumeCount; i++) {
        CollisionVolume v = c.volumes[i];
        IoVolume(out, v);
    }
    return 0;
}

// The vertex array is untyped, and the model's kind decides which record it is read as, and so the
// step from one vertex to the next. An unknown kind fails at the first vertex, so with no vertices
// it passes.
int WriteVertices(GpmOut& out, const ModelHeader* h)
{
    if (h->vertexCount < 0 || (h->vertexCount > 0 && !h->vertices)) return -1;
    for (int32_t i = 0; i < h->vertexCount; i++) {
        if (h->kind == 'M') {
            ModelVertexM v = ((const ModelVertexM*)h->vertices)[i];
            IoVertexM(out, v);
        } else if (h->kind == 'S') {
            ModelVertexS v = ((const ModelVertexS*)h->vertices)[i];
            IoVertexS(out, v);
        } else if (h->kind == 'P') {
            ModelVertexP v = ((const ModelVertexP*)h->vertices)[i];
            IoVertexP(out, v);
        } else {
            return -1;
        }
    }
    return 0;
}

void WriteLights(GpmOut& out, const LightBlock* l)
{
    if (!l) {
        out.i32(0); // an empty old block
        out.i32(0);
        return;
    }
    LightBlock head = *l;
    out.i32(head.version);
    // The byte size covers the light head and the lights but not the version and size words in
    // front of them.
    out.i32(GPM_LIGHT_HEAD_SIZE + GPM_LIGHT_SIZE * head.count);
    IoLightHead(out, head);
    for (int32_t i = 0; i < head.count; i++) {
        LightPoint p = l->lights[i];
        IoLight(out, p);
    }
}

// A stored size of 0 stands for vertex count x 24 bytes.
void WriteStream(GpmOut& out, const VertexStream* s, int32_t vertexCount)
{
    VertexStream head = s ? *s : VertexStream {};
    IoStreamHead(out, head);
    int32_t size = head.size ? head.size : vertexCount * GPM_STREAM_VERTEX_SIZE;
    for (int32_t i = 0; s && i < size / 4; i++)
        out.f32(s->data[i]);
    // Pads a size that is not a multiple of four: 10 bytes are two floats, then zeros at 8 and 9.
    for (int32_t i = (size / 4) * 4; i < size; i++)
        out.u8(0);
}

// Writes all occluder records first, then for each occluder in turn its vertices, planes and
// faces.
int WriteOccluders(GpmOut& out, const ModelHeader* h)
{
    if (h->occluderCount < 0 || (h->occluderCount > 0 && !h->occluders)) return -1;
    for (int32_t i = 0; i < h->occluderCount; i++) {
        Occluder o = h->occluders[i];
        IoOccluder(out, o);
    }
    for (int32_t i = 0; i < h->occluderCount; i++) {
        const Occluder& o = h->occluders[i];
        for (int32_t v = 0; v < o.vertexCount; v++)
            for (float f : o.vertices[v])
                out.f32(f);
        for (int32_t p = 0; p < o.planeCount; p++)
            for (float f : o.planes[p])
                out.f32(f);
        for (int32_t f = 0; f < o.faceCount; f++) {
            OccluderFace face = o.faces[f];
            IoOccluderFace(out, face);
        }
    }
    return 0;
}

} // namespace

// Writes the whole model in file order and returns 0, or -1 on failure. Counts and top-level lists
// are checked before any output, but the nested ones are checked on the way, so after -1 the
// buffer may hold part of a model and should be thrown away.
int gpm_WriteModel(const ModelResource* res, ByteBuffer* out)
{
    const ModelHeader* h = &res->header;
    if (h->lodCount < 0 || h->lodCount > GPM_MAX_LODS || h->nodeCount < 0 || (h->nodeCount > 0 && !h->nodes)
        || res->textureCount < 0 || (res->textureCount > 0 && !res->textures) || h->bindingCount < 0
        || (h->bindingCount > 0 && !h->bindings) || h->matrixCount < 0
        || (h->matrixCount > 0 && !h->matrices))
        return -1;
    for (int lod = 0; lod < h->lodCount; lod++)
        if (!h->lods[lod]) return -1;
    GpmOut o { out };
    ModelHeader head = *h;
    IoHeader(o, head);
    for (int32_t i = 0; i < h->nodeCount; i++) {
        ModelNode n = h->nodes[i];
        IoNode(o, n);
    }
    o.i32(res->textureCount);
    for (int32_t i = 0; i < res->textureCount; i++) {
        ModelTexture t = res->textures[i];
        IoTexture(o, t);
    }
    if (WriteCollision(o, h->collision) != 0 || WriteVertices(o, h) != 0) return -1;
    // Each level is built in a buffer of its own because its head comes first and carries the size
    // of the body, which is known only once the body is written. The size goes into a copy of the
    // level, and the buffer is released on both ways out.
    for (int lod = 0; lod < h->lodCount; lod++) {
        ByteBuffer body;
        bytebuf_Init(&body);
        GpmOut bo { &body };
        if (WriteLodBody(bo, h->lods[lod], h->kind) != 0) {
            bytebuf_Release(&body);
            return -1;
        }
        RenderModel m = *h->lods[lod];
        m.bodySize = bytebuf_GetSize(&body);
        IoLodHead(o, m);
        if (m.bodySize) bytebuf_Write(out, bytebuf_GetData(&body), m.bodySize);
        bytebuf_Release(&body);
    }
    for (int32_t i = 0; i < h->bindingCount; i++) {
        CtrlRegBinding b = h->bindings[i];
        IoBinding(o, b);
    }
    for (int32_t i = 0; i < h->matrixCount; i++) {
        NodeMatrix m = h->matrices[i];
        IoMatrix(o, m);
    }
    // The header flags decide whether the optional blocks are written, not the pointers: lights
    // without their flag are left out, and the flag without lights gives the empty block.
    if (h->flags & GPM_HAS_LIGHTS) WriteLights(o, h->lights);
    if (h->flags & GPM_HAS_STREAM) WriteStream(o, h->stream, h->vertexCount);
    if ((h->flags & GPM_HAS_OCCLUDERS) && WriteOccluders(o, h) != 0) return -1;
    return 0;
}
