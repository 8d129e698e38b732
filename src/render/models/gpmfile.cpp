// The 3DI reader. The file is taken whole into memory and read front to back
// with the bounded reader; every count is checked against the bytes left and
// every number that names another record against that record's count before
// anything is allocated or linked, so a malformed file is refused with the
// reason in gpm_LastReadError() and never read past its end.
#include "render/models/gpmfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmrecords.h"
#include "render/models/gpmvb.h"

namespace {

// The owner id goes on blocks that come from AllocTagged. Blocks from AllocPlain (the LOD and
// collision heads, the node and texture tables) carry neither tag nor id.
const int32_t kOwnerId = 0xAAAA;

char s_error[160];
// Selects the colour and texture column that PrepareSurface bakes into a surface during the read.
// Changing it later does not touch models that are already in memory.
int s_scheme;
// Running highs over the skinned batches of every model read so far. NumberList raises them and
// nothing here lowers them, not even gpm_FreeModel.
int32_t s_maxSkinSpan;
int32_t s_maxSkinIndices;
char s_trace[4096];
bool s_fieldReads;

int Fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Returns -1 so that a reader can leave with "return Fail(...)". The buffer holds one message, so
// a caller that gets -1 from another reader passes it on without calling Fail again, which would
// replace the more exact reason.
int Fail(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(s_error, sizeof s_error, fmt, ap);
    va_end(ap);
    return -1;
}

// Rounds up to the next multiple of 16: 0 stays 0, 1 becomes 16, 16 stays 16 and 17 becomes 32.
size_t Align16(size_t n)
{
    return (n + 15) & ~(size_t)15;
}

// A block of the main heap with the model owner id, its first `clear` bytes
// zeroed; NULL when the size does not fit the heap's 32-bit sizes or the
// heap is full.
void* AllocTagged(size_t size, const char* tag, size_t clear)
{
    // The limit is 16 below 2^31, so the cast to int32_t cannot turn negative. A size of 0 also
    // gives NULL, which callers would take for a full heap, so they deal with empty lists before
    // they ask.
    if (size == 0 || size > 0x7FFFFFF0u) return nullptr;
    void* p = mem_AllocTaggedId((int32_t)size, 16, 0, tag, kOwnerId);
    // Bytes past `clear` keep whatever the heap held. A caller that passes less than the full size
    // must write the rest itself before anything reads it.
    if (p) memset(p, 0, clear < size ? clear : size);
    return p;
}

void* AllocTagged(size_t size, const char* tag)
{
    return AllocTagged(size, tag, size);
}

// The arrays whose file layout is the memory layout on a little-endian
// machine (vertices less their dropped value, index lists) are copied and
// checked a block at a time; elsewhere, or when tests ask for it, field by
// field.
bool BlockReads()
{
    // Tested on each call, so a switch through gpm_SetFieldReads takes effect at the next list
    // read. Both ways must give the same records and the same verdict on a bad file.
    return std::endian::native == std::endian::little && !s_fieldReads;
}

// Clears the whole block. That matters for the LOD and collision heads: their pointers are NULL
// until filled, so gpm_FreeModel can release a model whose read stopped half way.
void* AllocPlain(size_t size)
{
    if (size == 0 || size > 0x7FFFFFF0u) return nullptr;
    void* p = mem_Alloc((int32_t)size, 16);
    if (p) memset(p, 0, size);
    return p;
}

void FreeBlock(void* p)
{
    if (p) mem_Free(p);
}

// count records of itemSize bytes fit in what is left of r.
bool Fits(const ByteReader* r, int64_t count, int64_t itemSize)
{
    // The product is taken in 64 bits. 0x40000000 records of 44 bytes make 47,244,640,256 here,
    // while in 32 bits the product would wrap to 0 and pass. Negative counts are refused first, so
    // callers may convert the count to size_t afterwards.
    return count >= 0 && count * itemSize <= (int64_t)br_Left(r);
}

// Carves consecutive 16-byte aligned arrays out of one block.
struct Carver
{
    uint8_t* at;
    template <class T> T* Take(size_t count)
    {
        // Nothing here knows where the block ends. The caller must have summed Align16(count *
        // size) for the same lists beforehand, or the later arrays run off the block.
        T* p = (T*)at;
        at += Align16(count * sizeof(T));
        // An empty list takes no room and comes back as NULL, not as a pointer to the next array.
        return count ? p : nullptr;
    }
};

// ---- collision model ------------------------------------------------------------------

void WidenBox(int32_t* box, const int32_t* add)
{
    // Axis a keeps its low bound at 2a and its high bound at 2a + 1. A box from -10 to 20 widened
    // by one from -15 to 12 becomes -15 to 20.
    for (int a = 0; a < 3; a++) {
        if (add[2 * a] < box[2 * a]) box[2 * a] = add[2 * a];
        if (add[2 * a + 1] > box[2 * a + 1]) box[2 * a + 1] = add[2 * a + 1];
    }
}

// Records whose file layout is their memory layout on a little-endian
// machine: a list of them is one copy (see BlockReads).
static_assert(sizeof(CollisionVertex) == GPM_COLLISION_VERTEX_SIZE && offsetof(CollisionVertex, unread6) == 6);
static_assert(sizeof(FaceNormal) == GPM_FACE_NORMAL_SIZE && offsetof(FaceNormal, unread6) == 6);
// CopyBlock copies the file bytes straight over these structs. A field added, moved or resized
// must stop the build here, since the copy would still run and put values in the wrong members.
static_assert(sizeof(CollisionFace) == GPM_COLLISION_FACE_SIZE && offsetof(CollisionFace, normal) == 6
    && offsetof(CollisionFace, d) == 8 && offsetof(CollisionFace, box) == 12 && offsetof(CollisionFace, flags) == 36
    && offsetof(CollisionFace, material) == 40 && offsetof(CollisionFace, unread41) == 41);

template <class T> void CopyBlock(ByteReader* r, T* out, int32_t count)
{
    const size_t bytes = sizeof(T) * (size_t)count;
    // A zero count leaves before memcpy, because the destination of an empty list is the NULL that
    // Carver::Take returns.
    if (!bytes || !br_Need(r, bytes)) return;
    memcpy((void*)out, r->cur, bytes);
    r->cur += bytes;
}

// Works in three steps: read the head, read seven lists into one block, then turn the counts in
// volumes and parts into pointers to runs of those lists. The checks of the last step rely on the
// lists being complete.
int ReadCollision(ModelHeader* h, ByteReader* r)
{
    CollisionModel* c = (CollisionModel*)AllocPlain(sizeof(CollisionModel));
    if (!c) return Fail("no memory for the collision head");
    // Hung on the header before the first check that can fail, so that gpm_FreeModel finds it
    // after a refused file.
    h->collision = c;
    GpmIn in { r };
    IoCollisionHead(in, *c);
    if (r->bad) return Fail("the collision head runs past the end of the file");
    if (c->bodySize < 0 || !Fits(r, c->bodySize, 1))
        return Fail("the collision body (%d bytes) runs past the end of the file", c->bodySize);
    const int32_t counts[7] = { c->vertexCount, c->normalCount, c->faceCount, c->partCount, c->pointCount,
        c->planeCount, c->volumeCount };
    const int64_t sizes[7] = { GPM_COLLISION_VERTEX_SIZE, GPM_FACE_NORMAL_SIZE, GPM_COLLISION_FACE_SIZE,
        GPM_COLLISION_PART_SIZE, GPM_COLLISION_POINT_SIZE, GPM_VOLUME_PLANE_SIZE, GPM_VOLUME_SIZE };
    int64_t listBytes = 0;
    for (int i = 0; i < 7; i++) {
        if (counts[i] < 0) return Fail("a collision list has a negative count");
        // The sizes are 64-bit, so the products and their sum are too. A negative count has to be
        // refused before this line, as it would lower the sum and hide an oversized list.
        listBytes += counts[i] * sizes[i];
    }
    // The lists may be shorter than the body. Bytes left over are passed by, because r skips the
    // stated body size and not what the lists used.
    if (listBytes > c->bodySize)
        return Fail("the collision lists (%lld bytes) do not fit the collision body (%d bytes)",
            (long long)listBytes, c->bodySize);

    size_t total = Align16(sizeof(CollisionVertex) * c->vertexCount)
        + Align16(sizeof(FaceNormal) * c->normalCount) + Align16(sizeof(CollisionFace) * c->faceCount)
        + Align16(sizeof(CollisionPart) * c->partCount) + Align16(sizeof(CollisionPoint) * c->pointCount)
        + Align16(sizeof(VolumePlane) * c->planeCount) + Align16(sizeof(CollisionVolume) * c->volumeCount);
    // The lists get a reader limited to the body, and r moves on at once. The vertices that follow
    // are then found from bodySize alone, and a list cannot read on into them.
    ByteReader body = br_Make(r->cur, (size_t)c->bodySize);
    br_Skip(r, (size_t)c->bodySize);
    // With seven empty lists there is nothing to allocate. body stays NULL and the model keeps
    // just the head.
    if (total == 0) return 0;
    c->body = AllocTagged(total, "GPM CModel");
    if (!c->body) return Fail("no memory for the collision body");
    Carver cv { (uint8_t*)c->body };
    c->vertices = cv.Take<CollisionVertex>(c->vertexCount);
    c->normals = cv.Take<FaceNormal>(c->normalCount);
    c->faces = cv.Take<CollisionFace>(c->faceCount);
    c->parts = cv.Take<CollisionPart>(c->partCount);
    c->points = cv.Take<CollisionPoint>(c->pointCount);
    c->planes = cv.Take<VolumePlane>(c->planeCount);
    c->volumes = cv.Take<CollisionVolume>(c->volumeCount);

    GpmIn bin { &body };
    if (BlockReads()) {
        // The first three lists have the file's layout in memory: one copy
        // each (the lists were measured against the body above).
        CopyBlock(&body, c->vertices, c->vertexCount);
        CopyBlock(&body, c->normals, c->normalCount);
        CopyBlock(&body, c->faces, c->faceCount);
    } else {
        for (int32_t i = 0; i < c->vertexCount; i++)
            IoCollisionVertex(bin, c->vertices[i]);
        for (int32_t i = 0; i < c->normalCount; i++)
            IoFaceNormal(bin, c->normals[i]);
        for (int32_t i = 0; i < c->faceCount; i++)
            IoCollisionFace(bin, c->faces[i]);
    }
    // The file gives no offsets for the lists, so the order of these loops is the format:
    // vertices, normals, faces, parts, points, planes, volumes.
    for (int32_t i = 0; i < c->partCount; i++)
        IoCollisionPart(bin, c->parts[i]);
    for (int32_t i = 0; i < c->pointCount; i++)
        IoCollisionPoint(bin, c->points[i]);
    for (int32_t i = 0; i < c->planeCount; i++)
        IoVolumePlane(bin, c->planes[i]);
    for (int32_t i = 0; i < c->volumeCount; i++)
        IoVolume(bin, c->volumes[i]);
    if (body.bad) return Fail("the collision lists run past the collision body");

    // Volumes take consecutive runs of the planes; parts take consecutive
    // runs of the vertices, faces, normals and volumes.
    int64_t planeAt = 0;
    // Volumes store a plane count and no position. With counts 6 and 5, the first volume gets
    // planes 0 to 5 and the second 6 to 10.
    for (int32_t i = 0; i < c->volumeCount; i++) {
        CollisionVolume* v = &c->volumes[i];
        // Checked before the pointer is formed. planeAt is 64-bit, so adding a huge count cannot
        // wrap round to a small sum.
        if (v->planeCount < 0 || planeAt + v->planeCount > c->planeCount)
            return Fail("collision volume %d names planes past the plane list", i);
        v->planes = v->planeCount ? c->planes + planeAt : nullptr;
        planeAt += v->planeCount;
    }
    // Running starts of the next part's vertices, faces, normals and volumes, in that order.
    int64_t at[4] = {};
    for (int32_t i = 0; i < c->partCount; i++) {
        CollisionPart* p = &c->parts[i];
        if (p->vertexCount < 0 || at[0] + p->vertexCount > c->vertexCount || p->faceCount < 0
            || at[1] + p->faceCount > c->faceCount || p->normalCount < 0
            || at[2] + p->normalCount > c->normalCount || p->volumeCount < 0
            || at[3] + p->volumeCount > c->volumeCount)
            return Fail("collision part %d runs past the collision lists", i);
        p->vertices = p->vertexCount ? c->vertices + at[0] : nullptr;
        p->faces = p->faceCount ? c->faces + at[1] : nullptr;
        p->normals = p->normalCount ? c->normals + at[2] : nullptr;
        p->volumes = p->volumeCount ? c->volumes + at[3] : nullptr;
        at[0] += p->vertexCount;
        at[1] += p->faceCount;
        at[2] += p->normalCount;
        at[3] += p->volumeCount;
        // Vertex and normal numbers in a face count from the part's own first entry, not from the
        // start of the model's list. They are therefore held against the part's counts.
        for (int32_t f = 0; f < p->faceCount; f++) {
            const CollisionFace& face = p->faces[f];
            for (int k = 0; k < 3; k++)
                if (face.vertex[k] < 0 || face.vertex[k] >= p->vertexCount)
                    return Fail("a face of collision part %d names vertex %d of %d", i, face.vertex[k],
                        p->vertexCount);
            if (face.normal < 0 || face.normal >= p->normalCount)
                return Fail(
                    "a face of collision part %d names normal %d of %d", i, face.normal, p->normalCount);
        }
        // The stored box is the starting value; it only ever grows.
        for (int32_t v = 0; v < p->volumeCount; v++)
            WidenBox(p->box, p->volumes[v].box);
    }
    return 0;
}

// ---- vertices ----------------------------------------------------------------------------

uint32_t ByteSum(const uint8_t* p, size_t n)
{
    // The sum wraps at 32 bits. The SSE2 path in CopyVertices cuts its total to 32 bits as well,
    // so both give the same value for the same bytes.
    uint32_t s = 0;
    for (size_t i = 0; i < n; i++)
        s += p[i];
    return s;
}

// Field by field, for any byte order; the block reads below make the same
// records where the machine's own order is the file's.
int ReadVerticesByField(ModelResource* res, ByteReader* r, int fileSize, int drop)
{
    // ReadVertices has already shown that vertexCount whole vertices are left in r, which is what
    // lets the sum below look at r->cur directly.
    ModelHeader* h = &res->header;
    GpmIn in { r };
    uint32_t sum = 0;
    for (int32_t i = 0; i < h->vertexCount; i++) {
        // The memory vertex is the file vertex less the dropped value, both
        // little-endian, so its bytes sum to the file bytes around that value.
        sum += ByteSum(r->cur, (size_t)drop) + ByteSum(r->cur + drop + 4, (size_t)(fileSize - drop - 4));
        // The sum above has to come before these calls, because they move r->cur on to the next
        // vertex.
        if (h->kind == 'M') {
            IoVertexM(in, ((ModelVertexM*)h->vertices)[i]);
        } else if (h->kind == 'S') {
            IoVertexS(in, ((ModelVertexS*)h->vertices)[i]);
        } else {
            ModelVertexP& v = ((ModelVertexP*)h->vertices)[i];
            IoVertexP(in, v);
            for (uint8_t b : v.bone)
                if (b > GPM_MAX_BONE)
                    return Fail("vertex %d has bone index %d (at most %d)", i, b, GPM_MAX_BONE);
        }
    }
    // Stored once the whole array has passed. After a refused bone index it keeps the 0 that
    // ReadVertices put there.
    res->vertexSum = sum;
    return 0;
}

#if defined(__SSE2__)
// The byte sum of n bytes at p (n a constant: 16-, 8- and 4-byte loads).
template <int N> inline __m128i SumBytes(const uint8_t* p, __m128i acc)
{
    // _mm_sad_epu8 against zero adds up each group of eight bytes into a 64-bit lane, so no single
    // byte can overflow. For N = 28 the steps are 16, 8 and 4 bytes. N has to be a multiple of 4,
    // since a shorter rest would be left out; CopyVertices asserts that.
    const __m128i zero = _mm_setzero_si128();
    int at = 0;
    for (; at + 16 <= N; at += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128((const __m128i*)(p + at)), zero));
    if (N - at >= 8) {
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadl_epi64((const __m128i*)(p + at)), zero));
        at += 8;
    }
    if (N - at >= 4) {
        int32_t w;
        memcpy(&w, p + at, 4);
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_cvtsi32_si128(w), zero));
    }
    return acc;
}
#endif

// Each memory vertex is its file vertex with the 4 bytes at Drop left out:
// two fixed-size copies a vertex, summed from the same bytes as they pass.
template <int FileSize, int Drop> uint32_t CopyVertices(uint8_t* out, const uint8_t* in, int32_t count)
{
    // Bytes behind the dropped value. For 'M' the two copies together take 40 of the 44 file
    // bytes.
    constexpr int kRest = FileSize - Drop - 4;
    static_assert(Drop % 4 == 0 && kRest % 4 == 0, "vertices are whole 32-bit values");
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (int32_t i = 0; i < count; i++, in += FileSize, out += FileSize - 4) {
        memcpy(out, in, Drop);
        memcpy(out + Drop, in + Drop + 4, kRest);
        acc = SumBytes<kRest>(in + Drop + 4, SumBytes<Drop>(in, acc));
    }
    // The total is spread over two 64-bit lanes. They are added and cut to 32 bits to match the
    // wrap of ByteSum.
    uint64_t lanes[2];
    _mm_storeu_si128((__m128i*)lanes, acc);
    return (uint32_t)(lanes[0] + lanes[1]);
#else
    // Without SSE2 the sum is taken afterwards over the written vertices, which hold exactly the
    // bytes that were copied.
    uint8_t* first = out;
    for (int32_t i = 0; i < count; i++, in += FileSize, out += FileSize - 4) {
        memcpy(out, in, Drop);
        memcpy(out + Drop, in + Drop + 4, kRest);
    }
    return ByteSum(first, (size_t)(out - first));
#endif
}

// Reads straight from r->cur with no check of its own and relies on ReadVertices for the size
// test, the allocation and a vertex count above zero.
int ReadVerticesByBlock(ModelResource* res, ByteReader* r, int fileSize)
{
    ModelHeader* h = &res->header;
    uint8_t* out = (uint8_t*)h->vertices;
    uint32_t sum;
    if (h->kind == 'M')
        sum = CopyVertices<44, GPM_DROP_M>(out, r->cur, h->vertexCount);
    else if (h->kind == 'S')
        sum = CopyVertices<48, GPM_DROP_S>(out, r->cur, h->vertexCount);
    else
        sum = CopyVertices<60, GPM_DROP_P>(out, r->cur, h->vertexCount);
    if (h->kind == 'P') {
        // Any bone past the palette: then find the first, as the field reads would.
        uint8_t highest = 0;
        const ModelVertexP* v = (const ModelVertexP*)h->vertices;
        // Collects the high nibbles of all bone indices without a branch for each vertex. Index 15
        // (0x0F) adds nothing and 16 (0x10) sets a bit, so a result other than zero means that
        // some index is above 15.
        for (int32_t i = 0; i < h->vertexCount; i++)
            highest |= (uint8_t)((v[i].bone[0] | v[i].bone[1] | v[i].bone[2] | v[i].bone[3]) & 0xF0);
        if (highest)
            for (int32_t i = 0; i < h->vertexCount; i++)
                for (uint8_t b : v[i].bone)
                    if (b > GPM_MAX_BONE)
                        return Fail("vertex %d has bone index %d (at most %d)", i, b, GPM_MAX_BONE);
    }
    static_assert(GPM_MAX_BONE == 15, "the bone test looks at the high nibble");
    // The copies do not move the reader. It steps over the file vertices here, at the file size,
    // which is 4 bytes more a vertex than what was written.
    br_Skip(r, (size_t)h->vertexCount * fileSize);
    res->vertexSum = sum;
    return 0;
}

int ReadVertices(ModelResource* res, ByteReader* r)
{
    ModelHeader* h = &res->header;
    // The kind byte was limited to 'M', 'S' or 'P' by gpm_ReadModelBytes. For another kind both
    // sizes would be 0 and the size check below would mean nothing.
    const int fileSize = gpm_FileVertexSize(h->kind);
    const int memSize = gpm_MemVertexSize(h->kind);
    if (h->vertexCount < 0 || h->vertexCount > GPM_MAX_VERTICES)
        return Fail("%d vertices (at most %d)", h->vertexCount, GPM_MAX_VERTICES);
    if (!Fits(r, h->vertexCount, fileSize)) return Fail("the vertex array runs past the end of the file");
    res->vertexSum = 0;
    // A model without vertices is accepted, with vertices left NULL and a sum of 0. It has to
    // leave here because AllocTagged returns NULL for size 0.
    if (h->vertexCount == 0) return 0;
    // Every byte is written below: no clearing first.
    h->vertices
        = AllocTagged((size_t)h->vertexCount * memSize, h->kind == 'M' ? "GPM RVerts" : "GPM RPSVerts", 0);
    if (!h->vertices) return Fail("no memory for %d vertices", h->vertexCount);
    if (BlockReads()) return ReadVerticesByBlock(res, r, fileSize);
    const int drop = h->kind == 'M' ? GPM_DROP_M : h->kind == 'S' ? GPM_DROP_S : GPM_DROP_P;
    return ReadVerticesByField(res, r, fileSize, drop);
}

// ---- one level of detail --------------------------------------------------------------

// Where the sections of a LOD body start, and how many variable records
// they hold, found by walking the body once before anything is allocated.
struct LodLayout
{
    // Byte offsets from the start of the body. ReadLodBody uses them to read the surfaces ahead of
    // the sections that stand before them in the file.
    size_t segmentsAt, groupsAt, batchesAt, surfacesAt, nodesAt, looseAt, projectorsAt;
    // Totals over the whole LOD, used to size its one block. Loose indices are counted apart but
    // share the same array in memory.
    int64_t groups, batches, indices, looseIndices;
};

size_t Offset(const ByteReader* body, const uint8_t* start)
{
    return (size_t)(body->cur - start);
}

// Walks count batches of headSize bytes plus their indices; adds to the
// batch and index totals.
bool WalkBatches(ByteReader* r, int64_t count, int headSize, int nAt, int64_t* indices)
{
    // nAt is where the 16-bit index count sits in the head. Batches vary in length, so the next
    // one is found only by walking: a batch of 6 indices takes headSize + 12 bytes. A count that
    // is far too large ends at the first head that no longer fits.
    for (int64_t i = 0; i < count; i++) {
        if (!br_Need(r, (size_t)headSize)) return false;
        uint16_t n = le_U16(r->cur + nAt);
        br_Skip(r, (size_t)headSize);
        if (!br_Skip(r, (size_t)n * 2)) return false;
        *indices += n;
    }
    return true;
}

// Group records of count groups: their list counts, summed.
bool WalkGroups(ByteReader* r, int64_t count, int64_t* batches)
{
    if (!Fits(r, count, GPM_GROUP_SIZE)) return false;
    for (int64_t g = 0; g < count; g++) {
        // Bytes 4 and 12 of a group record hold its two list counts. A negative one is refused, as
        // it would lower the batch total and make the block too small for the lists read later.
        int32_t first = le_I32(r->cur + 4), second = le_I32(r->cur + 12);
        if (first < 0 || second < 0) return false;
        *batches += (int64_t)first + second;
        br_Skip(r, GPM_GROUP_SIZE);
    }
    return true;
}

// Walks the sections in file order: points, segments, groups (behind a skin head when skinned),
// batches, surfaces, optional nodes, loose batches, projectors. It allocates nothing and changes
// nothing in m, so ReadLodBody can refuse a bad body before it asks for memory.
int MeasureLod(const RenderModel* m, const uint8_t* start, size_t size, LodLayout* out)
{
    ByteReader r = br_Make(start, size);
    *out = LodLayout {};
    const bool skinned = m->layoutFlags & GPM_LOD_SKINNED;
    if (m->pointCount < 0 || m->segmentCount < 0 || m->surfaceCount < 0 || m->looseCount < 0
        || m->projectorCount < 0)
        return Fail("a LOD has a negative count");
    if (m->segmentCount > GPM_MAX_SEGMENTS)
        return Fail("a LOD has %d segments (at most %d)", m->segmentCount, GPM_MAX_SEGMENTS);
    if (!Fits(&r, m->pointCount, 12) || !br_Skip(&r, (size_t)m->pointCount * 12))
        return Fail("the render points run past the LOD body");
    out->segmentsAt = Offset(&r, start);
    if (!Fits(&r, m->segmentCount, GPM_SEGMENT_SIZE)) return Fail("the segments run past the LOD body");
    int64_t segGroups = 0;
    for (int32_t s = 0; s < m->segmentCount; s++) {
        // Byte 4 of a segment record is its group count. The raw read stays in bounds because the
        // whole segment table was just shown to fit.
        int32_t groups = le_I32(r.cur + 4);
        if (groups < 0) return Fail("segment %d has a negative group count", s);
        segGroups += groups;
        br_Skip(&r, GPM_SEGMENT_SIZE);
    }
    out->groupsAt = Offset(&r, start);
    // A skinned LOD has one list of groups under the skin head, and the sum of the segments' own
    // counts is then not used.
    if (skinned) {
        if (!br_Need(&r, GPM_SKIN_HEAD_SIZE)) return Fail("the skin block runs past the LOD body");
        int32_t groups = le_I32(r.cur + 4);
        br_Skip(&r, GPM_SKIN_HEAD_SIZE);
        if (groups < 0 || !WalkGroups(&r, groups, &out->batches))
            return Fail("the skin block's groups run past the LOD body");
        out->groups = groups;
    } else {
        if (!WalkGroups(&r, segGroups, &out->batches))
            return Fail("the primitive groups run past the LOD body");
        out->groups = segGroups;
    }
    out->batchesAt = Offset(&r, start);
    // The two batch heads differ in length, but both keep the index count at byte 8.
    int headSize = skinned ? GPM_BATCH_HEAD_SKINNED : GPM_BATCH_HEAD_SEGMENTED;
    if (!WalkBatches(&r, out->batches, headSize, 8, &out->indices))
        return Fail("the batches run past the LOD body");
    out->surfacesAt = Offset(&r, start);
    if (!Fits(&r, m->surfaceCount, GPM_SURFACE_SIZE)
        || !br_Skip(&r, (size_t)m->surfaceCount * GPM_SURFACE_SIZE))
        return Fail("the surfaces run past the LOD body");
    out->nodesAt = Offset(&r, start);
    // Without the flag the section takes no bytes, and nodesAt and looseAt come out equal.
    if (m->layoutFlags & GPM_LOD_HAS_NODES) {
        if (!Fits(&r, m->segmentCount, GPM_RENDERNODE_SIZE)
            || !br_Skip(&r, (size_t)m->segmentCount * GPM_RENDERNODE_SIZE))
            return Fail("the render nodes run past the LOD body");
    }
    out->looseAt = Offset(&r, start);
    if (!WalkBatches(&r, m->looseCount, GPM_LOOSE_HEAD_SIZE, 56, &out->looseIndices))
        return Fail("the loose batches run past the LOD body");
    out->projectorsAt = Offset(&r, start);
    if (!Fits(&r, m->projectorCount, GPM_PROJECTOR_SIZE)) return Fail("the projectors run past the LOD body");
    return 0;
}

struct LodContext
{
    ModelResource* res;
    RenderModel* m;
    // Used just for the wording of error messages.
    int lod;
};

ModelSurface* SurfaceOf(RenderModel* m, int32_t number)
{
    // The pointer goes into the LOD's one block, which is not moved after it is carved, so batches
    // and projectors can keep it. NULL means a bad number, and the callers refuse the file.
    return number >= 0 && number < m->surfaceCount ? &m->surfaces[number] : nullptr;
}

int32_t HighestIndex(const uint16_t* indices, uint16_t n)
{
    // An empty list gives 0, the same as a list of zeros, so callers look at the count as well.
    uint16_t top = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Four running highs of eight lanes, so that the steps do not wait on
    // each other; the signed compare sees the indices moved down by 32768.
    const __m128i bias = _mm_set1_epi16((int16_t)0x8000);
    // The bias itself stands for index 0, the lowest value. With the top bit flipped, index 1
    // becomes -32767 and 0x9000 becomes 4096, so the signed maximum picks 0x9000 as it should. The
    // second flip at the end restores the index.
    __m128i h0 = bias, h1 = bias, h2 = bias, h3 = bias;
    for (; i + 32 <= n; i += 32) {
        const __m128i* p = (const __m128i*)(indices + i);
        h0 = _mm_max_epi16(h0, _mm_xor_si128(_mm_loadu_si128(p), bias));
        h1 = _mm_max_epi16(h1, _mm_xor_si128(_mm_loadu_si128(p + 1), bias));
        h2 = _mm_max_epi16(h2, _mm_xor_si128(_mm_loadu_si128(p + 2), bias));
        h3 = _mm_max_epi16(h3, _mm_xor_si128(_mm_loadu_si128(p + 3), bias));
    }
    uint16_t lanes[8];
    _mm_storeu_si128(
        (__m128i*)lanes, _mm_xor_si128(_mm_max_epi16(_mm_max_epi16(h0, h1), _mm_max_epi16(h2, h3)), bias));
    for (uint16_t v : lanes)
        top = std::max(top, v);
#endif
    // Takes what the blocks of 32 leave: of 70 indices, 64 go through the lanes and 6 through
    // here. Without SSE2 it does the whole list.
    for (; i < n; i++)
        top = std::max(top, indices[i]);
    return top;
}

// Checks a batch's indices against the model's vertices (and, skinned,
// against the span the draw pool is filled with).
int CheckBatch(const ModelResource* res, const PrimitiveBatch* b, bool skinned, int lod)
{
    const int32_t vertices = res->header.vertexCount;
    // A start equal to the vertex count passes here, which an empty batch may have. If the batch
    // has indices, the tests below refuse it. After this line vertices - baseVertex cannot be
    // negative.
    if (b->baseVertex < 0 || b->baseVertex > vertices)
        return Fail("a batch of LOD %d starts at vertex %d of %d", lod, b->baseVertex, vertices);
    // For a skinned batch span is a number of vertices, for a segmented one the highest index.
    // With 100 vertices and a start at 90, a skinned span may be 10 but a segmented one at most 9,
    // hence ">" here and ">=" below.
    if (skinned && (b->span < 0 || b->span > vertices - b->baseVertex))
        return Fail("a skinned batch of LOD %d spans %d vertices from %d of %d", lod, b->span, b->baseVertex,
            vertices);
    // The draw hands the device the vertex range up to the highest index.
    if (!skinned && b->count > 0 && (b->span < 0 || b->span >= vertices - b->baseVertex))
        return Fail("a batch of LOD %d has highest index %d from vertex %d of %d", lod, b->span,
            b->baseVertex, vertices);
    // Has to come before the loop over the palette below, which runs up to paletteSize. Models of
    // kind 'P' are then held to the shader's palette limit as well.
    if (skinned && b->paletteSize > GPM_PALETTE_SIZE)
        return Fail("a skinned batch of LOD %d has a palette of %d", lod, b->paletteSize);
    if (skinned && res->header.kind == 'P' && b->paletteSize > GPM_SHADER_PALETTE)
        return Fail("a skinned batch of LOD %d has a palette of %d (at most %d)", lod, b->paletteSize,
            GPM_SHADER_PALETTE);
    for (int i = 0; skinned && i < b->paletteSize; i++)
        if (b->palette[i] >= GPM_MAX_SEGMENTS)
            return Fail("a skinned batch of LOD %d names node %d", lod, b->palette[i]);
    // The highest index decides; only a batch that fails is walked for its
    // first index past the end.
    if (BlockReads()) {
        const int32_t highest = HighestIndex(b->indices, b->count);
        if (b->count == 0 || (b->baseVertex + highest < vertices && !(skinned && highest >= b->span)))
            return 0;
    }
    // When lists are read field by field this loop is the whole check. After a block read it runs
    // for a batch that has already failed, to name the first bad index.
    for (uint16_t i = 0; i < b->count; i++) {
        int32_t v = b->indices[i];
        if (b->baseVertex + v >= vertices || (skinned && v >= b->span))
            return Fail(
                "a batch of LOD %d uses vertex %d past the model's %d", lod, b->baseVertex + v, vertices);
    }
    return 0;
}

// n 16-bit indices from the reader: one bounds check and one copy where the
// file's byte order is the machine's.
void ReadIndices(ByteReader* r, uint16_t* out, uint16_t n)
{
    // An empty list may come with no buffer at all.
    if (n == 0) return;
    // Here the indices are copied in one go and the reader is moved by hand. In the other case
    // each value is put together by br_U16, whatever the byte order of the machine.
    if (BlockReads() && br_Need(r, (size_t)n * 2)) {
        memcpy(out, r->cur, (size_t)n * 2);
        r->cur += (size_t)n * 2;
        return;
    }
    for (uint16_t k = 0; k < n; k++)
        out[k] = br_U16(r);
}

// Reads count batches, each a head followed directly by its indices. indexAt belongs to the caller
// and moves on from list to list, so the indices of the whole LOD lie packed behind one another at
// the end of its block.
int ReadBatchList(LodContext* cx, ByteReader* r, PrimitiveBatch* list, int32_t count, uint16_t** indexAt)
{
    const bool skinned = cx->m->layoutFlags & GPM_LOD_SKINNED;
    GpmIn in { r };
    for (int32_t i = 0; i < count; i++) {
        PrimitiveBatch* b = &list[i];
        int32_t surface = 0;
        IoBatchHead(in, *b, surface, skinned);
        b->surface = SurfaceOf(cx->m, surface);
        if (!b->surface)
            return Fail("a batch of LOD %d names surface %d of %d", cx->lod, surface, cx->m->surfaceCount);
        // -1 means that the batch has no place in the index block yet. NumberList gives places to
        // the batches of first groups, and those of later groups keep -1.
        b->firstIndex = -1;
        b->indices = *indexAt;
        ReadIndices(r, b->indices, b->count);
        *indexAt += b->count;
        if (skinned && cx->res->header.kind == 'S') {
            // Two-bone heads hold their bones as 32-bit values at 24 and 28
            // and the highest index at 20.
            uint8_t bone1 = b->palette[4];
            memset(b->palette + 1, 0, sizeof b->palette - 1);
            b->palette[1] = bone1;
            b->paletteSize = 2;
            // The largest value is refused because the step below adds 1 to it.
            if (b->span == INT32_MAX || b->span < 0)
                return Fail("a two-bone batch of LOD %d has highest index %d", cx->lod, b->span);
            // Turns the highest index into a number of vertices, the meaning CheckBatch and
            // NumberList give to a skinned span: highest index 9 becomes span 10.
            b->span += 1;
        }
        // Tested before CheckBatch, so that a list cut short is reported as such and its indices
        // are not judged.
        if (r->bad) return Fail("the batches run past the LOD body");
        if (CheckBatch(cx->res, b, skinned, cx->lod) != 0) return -1;
    }
    return 0;
}

void NumberList(ModelResource* res, PrimitiveBatch* list, int32_t count, bool skinned)
{
    for (int32_t i = 0; i < count; i++) {
        // Positions run on across lists and LODs. Starting from 0, batches of 6, 12 and 3 indices
        // get 0, 6 and 18, and the total becomes 21.
        list[i].firstIndex = res->indexTotal;
        res->indexTotal += list[i].count;
        if (skinned) {
            if (list[i].span > s_maxSkinSpan) s_maxSkinSpan = list[i].span;
            if (list[i].count > s_maxSkinIndices) s_maxSkinIndices = list[i].count;
        }
    }
}

void PrepareSurface(ModelResource* res, ModelSurface* s)
{
    // Scales the stored value in place and drops the fraction: 10 becomes 6. It must run once for
    // a surface, since a second run would turn that 6 into 3.
    if (s->flags & GPM_SURF_FRAME_RUN) s->value = (int16_t)(int32_t)((float)s->value * 0.62f);
    const uint8_t* rgb = s->rgb[s_scheme];
    // Packed as 0x00RRGGBB: the bytes 255, 128, 0 give 0x00FF8000.
    s->colour = ((uint32_t)rgb[0] << 16) | ((uint32_t)rgb[1] << 8) | rgb[2];
    // Stage 1 decides when its mode is 2, even if the id it names is not in the texture list.
    // Stage 2 is looked at only when stage 1 has another mode. An id that stays negative skips the
    // search.
    int id = -1;
    if (s->stage1Mode == 2)
        id = s->schemeTexture[s_scheme];
    else if (s->stage2Mode == 2)
        id = s->secondTexture;
    s->texture = nullptr;
    // The first texture with the id wins if there are duplicates, and an unknown id leaves NULL
    // without failing the read. The texture list must be loaded before the LODs for this to find
    // anything.
    for (int32_t t = 0; id >= 0 && t < res->textureCount; t++)
        if (res->textures[t].id == id) {
            s->texture = &res->textures[t];
            break;
        }
}

// Measures the body, allocates one block for everything in it, reads the sections and links them
// by pointer, then gives the batches their index positions. After a failure the block stays on m
// for gpm_FreeModel.
int ReadLodBody(ModelResource* res, RenderModel* m, int lod, const uint8_t* start, size_t size)
{
    LodLayout lay;
    if (MeasureLod(m, start, size, &lay) != 0) return -1;
    const bool skinned = m->layoutFlags & GPM_LOD_SKINNED;
    // One term for each Take below; a list added in one place must be added in the other. The skin
    // block and the nodes are counted even when the LOD has none, so the total is never 0 and NULL
    // really means a full heap.
    size_t total = Align16(sizeof(RenderPoint) * m->pointCount)
        + Align16(sizeof(ModelSegment) * m->segmentCount) + Align16(sizeof(SkinBlock))
        + Align16(sizeof(PrimitiveGroup) * lay.groups) + Align16(sizeof(PrimitiveBatch) * lay.batches)
        + Align16(sizeof(ModelSurface) * m->surfaceCount) + Align16(sizeof(RenderNode) * m->segmentCount)
        + Align16(sizeof(LooseBatch) * m->looseCount) + Align16(sizeof(Projector) * m->projectorCount)
        + Align16(sizeof(uint16_t) * (lay.indices + lay.looseIndices));
    // The index lists come last and every one of them is read in whole.
    m->body = AllocTagged(
        total, "GPM RModel", total - Align16(sizeof(uint16_t) * (lay.indices + lay.looseIndices)));
    if (!m->body) return Fail("no memory for the body of LOD %d", lod);
    Carver cv { (uint8_t*)m->body };
    m->points = cv.Take<RenderPoint>(m->pointCount);
    m->segments = cv.Take<ModelSegment>(m->segmentCount);
    // Carved for each LOD, but m->skin is set only when the LOD is skinned.
    SkinBlock* skin = cv.Take<SkinBlock>(1);
    PrimitiveGroup* groups = cv.Take<PrimitiveGroup>(lay.groups);
    PrimitiveBatch* batches = cv.Take<PrimitiveBatch>(lay.batches);
    m->surfaces = cv.Take<ModelSurface>(m->surfaceCount);
    RenderNode* nodes = cv.Take<RenderNode>(m->segmentCount);
    m->loose = cv.Take<LooseBatch>(m->looseCount);
    m->projectors = cv.Take<Projector>(m->projectorCount);
    // Taken last, because the clearing above stops where this array begins. The group batches fill
    // it first and the loose batches follow.
    uint16_t* indexAt = cv.Take<uint16_t>(lay.indices + lay.looseIndices);

    // Surfaces first: batches and projectors name them by number.
    ByteReader r = br_Make(start + lay.surfacesAt, size - lay.surfacesAt);
    // Holds the address of r, not a copy. Assigning a new reader to r further down therefore also
    // moves what the Io calls read from.
    GpmIn in { &r };
    for (int32_t i = 0; i < m->surfaceCount; i++)
        IoSurface(in, m->surfaces[i]);
    for (int32_t i = 0; i < m->surfaceCount; i++) {
        ModelSurface* s = &m->surfaces[i];
        // The second layer needs an entry behind this one in the table, so the last surface cannot
        // claim one.
        if (s->hasSecondLayer && i + 1 >= m->surfaceCount)
            return Fail("the last surface of LOD %d claims a second layer", lod);
        if ((s->flags & GPM_SURF_FRAME_RUN) && (s->frameSelector < 0 || s->frameSelector > 15))
            return Fail("a surface of LOD %d uses frame selector %d", lod, s->frameSelector);
        // One such surface in one LOD is enough to mark the whole resource.
        if (s->hasSecondLayer) res->hasSecondLayer = 1;
        PrepareSurface(res, s);
    }

    // Back to the front of the body. After the points and segments r stands at the groups, and the
    // batches follow those without a gap.
    r = br_Make(start, size);
    for (int32_t i = 0; i < m->pointCount; i++)
        IoPoint(in, m->points[i]);
    for (int32_t i = 0; i < m->segmentCount; i++)
        IoSegment(in, m->segments[i]);

    LodContext cx { res, m, lod };
    // Hands out the batch array in file order. Groups with list counts 2 and 1, then 3 and 0, get
    // batches 0-1, 2, 3-5 and none.
    int32_t batchAt = 0;
    auto readGroupLists = [&](PrimitiveGroup* g) -> int {
        // The measuring walk has proven that the lists fit the body.
        g->first = g->firstCount ? batches + batchAt : nullptr;
        if (ReadBatchList(&cx, &r, batches + batchAt, g->firstCount, &indexAt) != 0) return -1;
        batchAt += g->firstCount;
        g->second = g->secondCount ? batches + batchAt : nullptr;
        if (ReadBatchList(&cx, &r, batches + batchAt, g->secondCount, &indexAt) != 0) return -1;
        batchAt += g->secondCount;
        return 0;
    };
    if (skinned) {
        m->skin = skin;
        IoSkinHead(in, *skin);
        skin->groups = skin->groupCount ? groups : nullptr;
        for (int32_t g = 0; g < skin->groupCount; g++)
            IoGroup(in, groups[g]);
        // A second loop is needed because the file stores the group records together, ahead of the
        // first batch. Reading a group and its lists in one step would take the next group record
        // for a batch head.
        for (int32_t g = 0; g < skin->groupCount; g++)
            if (readGroupLists(&groups[g]) != 0) return -1;
    } else {
        int32_t groupAt = 0;
        for (int32_t s = 0; s < m->segmentCount; s++) {
            ModelSegment* seg = &m->segments[s];
            seg->groups = seg->groupCount ? groups + groupAt : nullptr;
            for (int32_t g = 0; g < seg->groupCount; g++)
                IoGroup(in, groups[groupAt + g]);
            groupAt += seg->groupCount;
        }
        // The same split as for the skin block: the groups of every segment are read before the
        // first batch list.
        for (int32_t s = 0; s < m->segmentCount; s++)
            for (int32_t g = 0; g < m->segments[s].groupCount; g++)
                if (readGroupLists(&m->segments[s].groups[g]) != 0) return -1;
    }

    if (m->layoutFlags & GPM_LOD_HAS_NODES) {
        r = br_Make(start + lay.nodesAt, size - lay.nodesAt);
        // Set only with the flag, so m->nodes stays NULL for a LOD without nodes. BindControllers
        // tests for that.
        m->nodes = nodes;
        for (int32_t i = 0; i < m->segmentCount; i++) {
            IoRenderNode(in, nodes[i]);
            if (nodes[i].parent >= m->segmentCount || nodes[i].segment >= m->segmentCount)
                return Fail("render node %d of LOD %d names node %d, segment %d of %d", i, lod,
                    nodes[i].parent, nodes[i].segment, m->segmentCount);
            // Node matrices are built in table order, each from its parent's
            // finished matrix: a later parent would hand over last build's.
            if (nodes[i].parent > i)
                return Fail("render node %d of LOD %d has the later parent %d", i, lod, nodes[i].parent);
            // The header's matrix count: the table itself follows the LODs.
            if (nodes[i].frameMatrix >= 1 && nodes[i].frameMatrix >= res->header.matrixCount)
                return Fail("render node %d of LOD %d names node matrix %d of %d", i, lod,
                    nodes[i].frameMatrix, res->header.matrixCount);
        }
    }
    // Starts from the measured offset, because the reader may still stand behind the batches,
    // ahead of the surfaces.
    r = br_Make(start + lay.looseAt, size - lay.looseAt);
    for (int32_t i = 0; i < m->looseCount; i++) {
        LooseBatch* b = &m->loose[i];
        int32_t surface = 0;
        IoLooseHead(in, *b, surface);
        b->surface = SurfaceOf(m, surface);
        if (!b->surface)
            return Fail("a loose batch of LOD %d names surface %d of %d", lod, surface, m->surfaceCount);
        b->indices = indexAt;
        indexAt += b->count;
        ReadIndices(&r, b->indices, b->count);
        // Loose batches have no start vertex, so their indices count from the front of the model's
        // vertex array. The walk below runs in field mode or when the highest index has already
        // failed, and then names the first bad one.
        if (!BlockReads() || (b->count > 0 && HighestIndex(b->indices, b->count) >= res->header.vertexCount))
            for (uint16_t k = 0; k < b->count; k++)
                if (b->indices[k] >= res->header.vertexCount)
                    return Fail("a loose batch of LOD %d uses vertex %d of %d", lod, b->indices[k],
                        res->header.vertexCount);
        b->firstIndex = -1;
    }
    for (int32_t i = 0; i < m->projectorCount; i++) {
        int32_t surface = 0;
        IoProjector(in, m->projectors[i], surface);
        m->projectors[i].surface = SurfaceOf(m, surface);
        if (!m->projectors[i].surface)
            return Fail("a projector of LOD %d names surface %d of %d", lod, surface, m->surfaceCount);
    }
    // Covers the loose batches and projectors, the sections read since r was last restarted.
    // MeasureLod has walked the earlier ones within the same bounds.
    if (r.bad) return Fail("LOD %d runs past its body", lod);

    // Index positions in the order the index block is gathered: the first
    // group of the skin block or of each segment, first list then second,
    // then the loose batches. Later groups are never drawn.
    if (skinned) {
        if (skin->groupCount > 0) {
            NumberList(res, skin->groups[0].first, skin->groups[0].firstCount, true);
            NumberList(res, skin->groups[0].second, skin->groups[0].secondCount, true);
        }
    } else {
        for (int32_t s = 0; s < m->segmentCount; s++)
            if (m->segments[s].groupCount > 0) {
                NumberList(res, m->segments[s].groups[0].first, m->segments[s].groups[0].firstCount, false);
                NumberList(res, m->segments[s].groups[0].second, m->segments[s].groups[0].secondCount, false);
            }
    }
    // Loose batches come after the group batches of their own LOD and before those of the next
    // one.
    for (int32_t i = 0; i < m->looseCount; i++) {
        m->loose[i].firstIndex = res->indexTotal;
        res->indexTotal += m->loose[i].count;
    }

    // These pointers lead into res itself, so the ModelResource must stay at the same address for
    // as long as the model is in use.
    if (skinned) skin->binding = &res->binding;
    for (int32_t s = 0; s < m->segmentCount; s++)
        m->segments[s].binding = &res->binding;
    for (int32_t i = 0; i < m->looseCount; i++)
        m->loose[i].binding = &res->binding;
    return 0;
}

int ReadLods(ModelResource* res, ByteReader* r)
{
    ModelHeader* h = &res->header;
    // Reset once for a model and not for each LOD, so that all its LODs share one numbering.
    res->indexTotal = 0;
    for (int lod = 0; lod < h->lodCount; lod++) {
        RenderModel* m = (RenderModel*)AllocPlain(sizeof(RenderModel));
        if (!m) return Fail("no memory for LOD %d", lod);
        // Stored before the head is read, so that gpm_FreeModel also releases a LOD that fails
        // half way.
        h->lods[lod] = m;
        GpmIn in { r };
        IoLodHead(in, *m);
        if (r->bad) return Fail("the head of LOD %d runs past the end of the file", lod);
        if (m->bodySize < 0 || !Fits(r, m->bodySize, 1))
            return Fail("the body of LOD %d (%d bytes) runs past the end of the file", lod, m->bodySize);
        const uint8_t* start = r->cur;
        // The next LOD is found from the stated body size, whatever the sections inside used of
        // it.
        br_Skip(r, (size_t)m->bodySize);
        if (ReadLodBody(res, m, lod, start, (size_t)m->bodySize) != 0) return -1;
    }
    return 0;
}

// ---- the blocks after the LODs -----------------------------------------------------------

int ReadLights(ModelHeader* h, ByteReader* r)
{
    // Version and size stand ahead of the block, which is how a block too old to be read can still
    // be stepped over.
    int32_t version = br_I32(r);
    int32_t size = br_I32(r);
    if (r->bad || size < 0 || !Fits(r, size, 1)) return Fail("the light block runs past the end of the file");
    ByteReader block = br_Make(r->cur, (size_t)size);
    br_Skip(r, (size_t)size);
    if (version < GPM_LIGHT_VERSION_MIN) return 0; // an old block: skipped, the model has no lights
    LightBlock head {};
    GpmIn in { &block };
    IoLightHead(in, head);
    if (block.bad || head.count < 0 || !Fits(&block, head.count, GPM_LIGHT_SIZE))
        return Fail("the light entries run past the light block");
    // Head and entries share one block, with the entries starting at the head's size rounded up to
    // 16. Freeing the head frees both.
    LightBlock* l = (LightBlock*)AllocTagged(
        Align16(sizeof(LightBlock)) + sizeof(LightPoint) * head.count, "GPM Lightinfo");
    if (!l) return 0; // skipped like an old block
    *l = head;
    l->version = version;
    l->size = size;
    l->lights = head.count ? (LightPoint*)((uint8_t*)l + Align16(sizeof(LightBlock))) : nullptr;
    for (int32_t i = 0; i < l->count; i++)
        IoLight(in, l->lights[i]);
    h->lights = l;
    return 0;
}

int ReadStream(ModelHeader* h, ByteReader* r)
{
    VertexStream head {};
    GpmIn in { r };
    IoStreamHead(in, head);
    if (r->bad) return Fail("the vertex stream head runs past the end of the file");
    // A stored size of 0 means one stream entry for each vertex. The real size is then written to
    // the head, so later code does not meet the 0.
    int64_t size = head.size == 0 ? (int64_t)h->vertexCount * GPM_STREAM_VERTEX_SIZE : head.size;
    if (size < 0 || !Fits(r, size, 1))
        return Fail("the vertex stream (%lld bytes) runs past the end of the file", (long long)size);
    head.size = (int32_t)size;
    VertexStream* s = (VertexStream*)AllocTagged(Align16(sizeof(VertexStream)) + (size_t)size, "GPM VStream");
    if (!s) {
        br_Skip(r, (size_t)size); // skipped; the model draws without tangents
        return 0;
    }
    *s = head;
    s->data = (float*)((uint8_t*)s + Align16(sizeof(VertexStream)));
    ByteReader data = br_Make(r->cur, (size_t)size);
    // Reads whole floats only: a size of 10 gives two, and the skip below steps over the remaining
    // 2 bytes with the rest.
    for (int64_t i = 0; i < size / 4; i++)
        s->data[i] = br_F32(&data);
    br_Skip(r, (size_t)size);
    h->stream = s;
    return 0;
}

int ReadOccluders(ModelHeader* h, ByteReader* r)
{
    const int32_t count = h->occluderCount;
    if (!Fits(r, count, GPM_OCCLUDER_SIZE)) return Fail("the occluder records run past the end of the file");
    if (count == 0) return 0;
    // The records first, to size the data behind them.
    ByteReader probe = *r;
    int64_t data = 0, mem = Align16(sizeof(Occluder) * count);
    for (int32_t i = 0; i < count; i++) {
        Occluder o {};
        GpmIn pin { &probe };
        IoOccluder(pin, o);
        if (o.vertexCount < 0 || o.planeCount < 0 || o.faceCount < 0)
            return Fail("occluder %d has %d vertices, %d planes, %d faces", i, o.vertexCount, o.planeCount,
                o.faceCount);
        // File bytes and memory bytes are summed apart, since each array in memory is rounded up
        // to 16. An occluder with 5 vertices, 4 planes and 2 faces has 60 + 64 + 24 = 148 bytes in
        // the file, while its vertices alone take 64 in memory.
        data += (int64_t)o.vertexCount * 12 + (int64_t)o.planeCount * 16 + (int64_t)o.faceCount * 12;
        mem += Align16(sizeof(float) * 3 * o.vertexCount) + Align16(sizeof(float) * 4 * o.planeCount)
            + Align16(sizeof(OccluderFace) * o.faceCount);
    }
    if (!Fits(&probe, data, 1)) return Fail("the occluder data runs past the end of the file");
    h->occluders = (Occluder*)AllocTagged((size_t)mem, "GPM OccData");
    if (!h->occluders) return Fail("no memory for %d occluders", count);
    // The carver starts at the records themselves. Its first Take steps over them, matching the
    // first term of mem, and the data arrays follow in the same block.
    Carver cv { (uint8_t*)h->occluders };
    cv.Take<Occluder>((size_t)count);
    GpmIn in { r };
    for (int32_t i = 0; i < count; i++)
        IoOccluder(in, h->occluders[i]);
    // The data of the occluders lies behind the last record, so this cannot be merged with the
    // loop above.
    for (int32_t i = 0; i < count; i++) {
        Occluder* o = &h->occluders[i];
        o->vertices = (float(*)[3])cv.Take<float>((size_t)o->vertexCount * 3);
        o->planes = (float(*)[4])cv.Take<float>((size_t)o->planeCount * 4);
        o->faces = cv.Take<OccluderFace>((size_t)o->faceCount);
        for (int32_t v = 0; v < o->vertexCount; v++)
            GPM_IO_ARRAY(in, o->vertices[v], f32);
        for (int32_t p = 0; p < o->planeCount; p++)
            GPM_IO_ARRAY(in, o->planes[p], f32);
        for (int32_t f = 0; f < o->faceCount; f++) {
            OccluderFace& face = o->faces[f];
            IoOccluderFace(in, face);
            // An edge packs two vertex numbers: the low byte, and bits 8 to 14. Bit 15 is masked
            // off before the check. 0x8305 names vertices 5 and 3 with the top bit set.
            bool ok = face.vertex < o->vertexCount && face.plane < o->planeCount;
            for (uint16_t e : face.edge)
                ok = ok && (e & 0xFF) < o->vertexCount && ((e >> 8) & 0x7F) < o->vertexCount;
            if (!ok) return Fail("a face of occluder %d names a vertex or plane it does not have", i);
        }
        // Needs the vertices, so it runs after they have been read.
        gpm_OccluderDerive(o);
    }
    return r->bad ? Fail("the occluder data runs past the end of the file") : 0;
}

// ---- control registers in controllers -----------------------------------------------------

int BindNode(const ModelHeader* h, NodeController* c)
{
    // Kinds above this one name a register. Their param arrives as a place in the file's binding
    // table and leaves as the register's index: if binding 2 has index 9, param 2 becomes 9. It
    // must run once for a controller, because a second run would take the 9 for a binding number.
    if (c->kind <= GPM_CTRL_REGISTER_KIND) return 0;
    if (c->param >= h->bindingCount)
        return Fail("a controller names register binding %d of %d", c->param, h->bindingCount);
    c->param = (uint8_t)h->bindings[c->param].index;
    return 0;
}

int BindColour(const ModelHeader* h, ColourController* c)
{
    // Wraps the two fields in a node controller so that the same rule applies, and copies back the
    // one field that BindNode can change.
    NodeController n { c->kind, c->param, 0, 0, 0 };
    if (BindNode(h, &n) != 0) return -1;
    c->param = n.param;
    return 0;
}

// Runs after the whole file is read, because the bindings stand behind the LODs that use them. It
// visits the surfaces and animated nodes of every LOD, then the lights, and stops at the first bad
// binding number.
int BindControllers(ModelHeader* h)
{
    if (h->bindingCount == 0) return 0;
    for (int lod = 0; lod < h->lodCount; lod++) {
        RenderModel* m = h->lods[lod];
        for (int32_t i = 0; i < m->surfaceCount; i++) {
            ModelSurface* s = &m->surfaces[i];
            if (BindNode(h, &s->animU) || BindNode(h, &s->animV) || BindColour(h, &s->colourAnim)
                || BindNode(h, &s->alphaAnim))
                return -1;
        }
        for (int32_t i = 0; m->nodes && i < m->segmentCount; i++) {
            RenderNode* n = &m->nodes[i];
            if (!(n->flags & GPM_NODE_ANIMATED)) continue;
            // ctrl[0] to ctrl[2] are the rotation and ctrl[3] to ctrl[5] the scale. A uniform
            // scale uses ctrl[3] alone and wins if both scale flags are set. Controllers whose
            // flag is off are left as they were read.
            int scales = (n->flags & GPM_NODE_UNIFORM_SCALE) ? 1 : (n->flags & GPM_NODE_AXIS_SCALE) ? 3 : 0;
            for (int k = 0; k < scales; k++)
                if (BindNode(h, &n->ctrl[3 + k])) return -1;
            for (int k = 0; (n->flags & GPM_NODE_ROTATION) && k < 3; k++)
                if (BindNode(h, &n->ctrl[k])) return -1;
        }
    }
    for (int32_t i = 0; h->lights && i < h->lights->count; i++)
        if (BindColour(h, &h->lights->lights[i].colour)) return -1;
    return 0;
}

} // namespace

int gpm_FileVertexSize(uint8_t kindByte)
{
    return kindByte == 'M' ? 44 : kindByte == 'S' ? 48 : kindByte == 'P' ? 60 : 0;
}

int gpm_MemVertexSize(uint8_t kindByte)
{
    // Each size is the file size less the one dropped 4-byte value.
    return kindByte == 'M' ? 40 : kindByte == 'S' ? 44 : kindByte == 'P' ? 56 : 0;
}

void gpm_SetFieldReads(int on)
{
    s_fieldReads = on != 0;
}

void gpm_SetReadScheme(int scheme)
{
    // A scheme outside the range falls back to 0, so PrepareSurface can index its arrays without a
    // check.
    s_scheme = scheme >= 0 && scheme < GPM_MAX_SCHEMES ? scheme : 0;
}
int gpm_ReadScheme()
{
    return s_scheme;
}
int32_t gpm_MaxSkinSpan()
{
    return s_maxSkinSpan;
}
int32_t gpm_MaxSkinIndices()
{
    return s_maxSkinIndices;
}
const char* gpm_LastReadError()
{
    // The text is the module's own buffer: the next read clears it, so copy it to keep it. It is
    // empty while no failure has been noted since that read began.
    return s_error;
}

void gpm_Trace(const char* fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof line, fmt, ap);
    va_end(ap);
    // When the next line and its end mark do not fit, the whole log is dropped and restarted with
    // that line. With 4000 characters held, a line of 100 needs 4101 bytes of 4096, and the log
    // then holds just those 100.
    if (strlen(s_trace) + strlen(line) + 1 > sizeof s_trace) s_trace[0] = 0;
    str_Append(s_trace, sizeof s_trace, line);
}

const char* gpm_TraceText()
{
    return s_trace;
}
void gpm_ClearTrace()
{
    s_trace[0] = 0;
}

void gpm_OccluderDerive(Occluder* o)
{
    // The results are set first, so an occluder without vertices leaves with zeros and the
    // division by the vertex count is not reached.
    o->centre[0] = o->centre[1] = o->centre[2] = 0.0f;
    o->radius = 0.0f;
    o->flatness = 0.0f;
    if (o->vertexCount <= 0) return; // no shape: it hides nothing
    for (int32_t v = 0; v < o->vertexCount; v++)
        for (int a = 0; a < 3; a++)
            o->centre[a] += o->vertices[v][a];
    for (int a = 0; a < 3; a++)
        o->centre[a] /= (float)o->vertexCount;
    // xy, xz and yz are the radii of the shape as seen along each axis, and flatness is the
    // smallest of them over the full radius. A square with corners at +-1 in the xy plane has
    // radius 1.414 and smallest view 1, giving 0.707. A line along x gives 0.
    float radius = 0.0f, xy = 0.0f, xz = 0.0f, yz = 0.0f;
    for (int32_t v = 0; v < o->vertexCount; v++) {
        float dx = o->vertices[v][0] - o->centre[0];
        float dy = o->vertices[v][1] - o->centre[1];
        float dz = o->vertices[v][2] - o->centre[2];
        radius = fmaxf(radius, sqrtf(dx * dx + dy * dy + dz * dz));
        xy = fmaxf(xy, sqrtf(dx * dx + dy * dy));
        xz = fmaxf(xz, sqrtf(dx * dx + dz * dz));
        yz = fmaxf(yz, sqrtf(dy * dy + dz * dz));
    }
    o->radius = radius;
    // A shape of one point has no extent to be flat in.
    o->flatness = radius > 0.0f ? fminf(xy, fminf(xz, yz)) / radius : 0.0f;
}

// Reads the blocks strictly in file order. res must not hold a loaded model, because the header is
// wiped without freeing. On failure the blocks made so far stay on res, and the caller releases
// them with gpm_FreeModel.
int gpm_ReadModelBytes(ModelResource* res, const uint8_t* data, size_t size)
{
    s_error[0] = 0;
    ByteReader r = br_Make(data, size);
    ModelHeader* h = &res->header;
    *h = ModelHeader {};
    GpmIn in { &r };
    IoHeader(in, *h);
    if (r.bad) return Fail("the file is shorter than a model header");
    if (h->format != GPM_FORMAT) return Fail("format byte %d (must be %d)", h->format, GPM_FORMAT);
    if (h->version > GPM_VERSION_MAX)
        return Fail("version 0x%X (at most 0x%X)", (unsigned)h->version, GPM_VERSION_MAX);
    if (h->magic[0] != 'G' || h->magic[1] != 'P') return Fail("not a model file");
    if (h->kind != 'M' && h->kind != 'S' && h->kind != 'P')
        return Fail("model kind '%c' (must be M, S or P)", h->kind >= 32 && h->kind < 127 ? h->kind : '?');
    res->kind = h->kind == 'M' ? GPM_KIND_SEGMENTED : h->kind == 'S' ? GPM_KIND_TWO_BONE : GPM_KIND_PALETTE;
    res->skinned = h->kind != 'M';
    res->hasSecondLayer = 0;
    if (h->lodCount < 0 || h->lodCount > GPM_MAX_LODS)
        return Fail("%d LODs (at most %d)", h->lodCount, GPM_MAX_LODS);

    if (h->nodeCount < 0 || !Fits(&r, h->nodeCount, GPM_NODE_SIZE))
        return Fail("the node table runs past the end of the file");
    if (h->nodeCount > 0) {
        h->nodes = (ModelNode*)AllocPlain(sizeof(ModelNode) * h->nodeCount);
        if (!h->nodes) return Fail("no memory for %d nodes", h->nodeCount);
        for (int32_t i = 0; i < h->nodeCount; i++) {
            IoNode(in, h->nodes[i]);
            // -1 is the one negative value let through.
            if (h->nodes[i].segment < -1 || h->nodes[i].segment >= GPM_MAX_SEGMENTS)
                return Fail("node %d is carried by segment %d", i, h->nodes[i].segment);
        }
    }

    int32_t textures = br_I32(&r);
    if (r.bad || !Fits(&r, textures, GPM_TEXTURE_SIZE))
        return Fail("the texture list runs past the end of the file");
    res->textureCount = textures;
    if (textures > 0) {
        res->textures = (ModelTexture*)AllocPlain(sizeof(ModelTexture) * textures);
        if (!res->textures) return Fail("no memory for %d textures", textures);
        for (int32_t i = 0; i < textures; i++)
            IoTexture(in, res->textures[i]);
    }

    // This is the file's order, and the later steps lean on it: surfaces look up the textures read
    // above, and ReadVertices bounds the vertex count that the batches of the LODs are checked
    // against.
    if (ReadCollision(h, &r) != 0 || ReadVertices(res, &r) != 0 || ReadLods(res, &r) != 0) return -1;

    if (h->bindingCount < 0 || !Fits(&r, h->bindingCount, GPM_BINDING_SIZE))
        return Fail("the register bindings run past the end of the file");
    if (h->bindingCount > 0) {
        h->bindings = (CtrlRegBinding*)AllocTagged(sizeof(CtrlRegBinding) * h->bindingCount, "GPM CtrlReg");
        if (!h->bindings) return Fail("no memory for the register bindings");
        for (int32_t i = 0; i < h->bindingCount; i++) {
            IoBinding(in, h->bindings[i]);
            // The register is looked up by name once, here. BindControllers then copies the index
            // into the controllers.
            h->bindings[i].index = model_FindCtrlReg(h->bindings[i].name);
        }
    }
    if (h->matrixCount < 0 || !Fits(&r, h->matrixCount, GPM_MATRIX_SIZE))
        return Fail("the node matrices run past the end of the file");
    if (h->matrixCount > 0) {
        h->matrices = (NodeMatrix*)AllocTagged(sizeof(NodeMatrix) * h->matrixCount, "GPM RMatrix");
        if (!h->matrices) return Fail("no memory for the node matrices");
        for (int32_t i = 0; i < h->matrixCount; i++)
            IoMatrix(in, h->matrices[i]);
    }
    if ((h->flags & GPM_HAS_LIGHTS) && ReadLights(h, &r) != 0) return -1;
    if ((h->flags & GPM_HAS_STREAM) && ReadStream(h, &r) != 0) return -1;
    // Without the flag a count left in the header would have no records behind it, so it is set to
    // 0 to agree with the NULL pointer.
    if (!(h->flags & GPM_HAS_OCCLUDERS))
        h->occluderCount = 0;
    else if (ReadOccluders(h, &r) != 0)
        return -1;

    // Has to follow ReadLights, since the colour controllers of the lights are bound as well.
    if (BindControllers(h) != 0) return -1;
    // The matrix table is read after the LODs, so they get its address only now. They share it and
    // do not own it; gpm_FreeModel frees it once, through the header.
    for (int lod = 0; lod < h->lodCount; lod++) {
        h->lods[lod]->matrices = h->matrices;
        h->lods[lod]->kind = res->kind;
    }
    return 0;
}

int gpm_ReadModel(ModelResource* res, const char* path)
{
    gpm_Trace("Loading '%s'\n", path);
    s_error[0] = 0;
    int32_t size = 0;
    void* data = file_LoadFileSizedEx(path, &size);
    // Whether the file is there is asked only when the load failed: asking
    // first would open every model twice.
    if (!data) return file_Exists(path) ? Fail("cannot read '%s'", path) : Fail("no file '%s'", path);
    int result = gpm_ReadModelBytes(res, (const uint8_t*)data, (size_t)size);
    // The file bytes can go whether the read worked or not, because the records were copied into
    // blocks of their own.
    mem_Free(data);
    // Planned only for a model that was read in full. A failed one may lack LODs or links.
    if (result == 0) gpm_PlanModelPaths(res, gpm_Caps());
    return result;
}

// Works on a model whose read failed part way, since pieces that were not reached are NULL. The
// pointers are cleared as well, so a second call does not free a block twice.
void gpm_FreeModel(ModelResource* res)
{
    ModelHeader* h = &res->header;
    if (h->collision) {
        // The body goes first, because its address is stored in the head.
        FreeBlock(h->collision->body);
        FreeBlock(h->collision);
    }
    // Visits every slot instead of trusting lodCount, which may promise more LODs than were read
    // or be out of range in a refused file.
    for (RenderModel*& m : h->lods) {
        if (m) {
            FreeBlock(m->body);
            FreeBlock(m);
        }
        m = nullptr;
    }
    FreeBlock(h->nodes);
    FreeBlock(res->textures);
    FreeBlock(h->vertices);
    FreeBlock(h->matrices);
    FreeBlock(h->bindings);
    // The stream, lights and occluders are one block each, with their arrays inside, so a single
    // free is enough. The same holds for a LOD's body with its segments, batches and indices.
    FreeBlock(h->stream);
    FreeBlock(h->lights);
    FreeBlock(h->occluders);
    h->collision = nullptr;
    h->nodes = nullptr;
    res->textures = nullptr;
    res->textureCount = 0;
    h->vertices = nullptr;
    h->matrices = nullptr;
    h->bindings = nullptr;
    h->stream = nullptr;
    h->lights = nullptr;
    h->occluders = nullptr;
    gpm_Unlink(res);
}
