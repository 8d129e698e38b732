// Segment tests over random geometry: a few static, moving and people
// objects with any placement, radius, flags and kind, whose models hold
// collision parts with any planes, boxes, triangles (vertex and normal
// numbers out of range included) and projection flags; then one segment of
// any ends and thickness goes through every test and query. Nothing may
// read outside the arrays, divide by zero or overflow.
#include <cstring>

#include "core/bytes.h"
#include "core/math.h"
#include "fuzz_target.h"
#include "render/models/gpmfile.h"
#include "terrain/env.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/objclass.h"
#include "world/segment.h"
#include "world/sight.h"
#include "world/targetscan.h"

namespace {

// These sizes set both the arrays in FuzzModel and the limits handed to Count, so a count read
// from the input can't pass its array. Raise a limit only through the name, never at a single
// call.
enum
{
    MODELS = 3,
    PARTS = 3,
    VERTS = 8,
    FACES = 8,
    NORMALS = 4,
    VOLUMES = 2,
    PLANES = 6,
    OBJECTS = 6,
};

// One model with all the storage its pointers lead to. ReadModel points header, coll, parts and
// volumes at arrays in the same object, so a copied FuzzModel would still point into the one it
// came from.
struct FuzzModel
{
    ModelHeader header;
    CollisionModel coll;
    CollisionPart parts[PARTS];
    CollisionVertex vertices[PARTS][VERTS];
    CollisionFace faces[PARTS][FACES];
    FaceNormal normals[PARTS][NORMALS];
    CollisionVolume volumes[PARTS][VOLUMES];
    VolumePlane planes[PARTS][VOLUMES][PLANES];
};

FuzzModel g_models[MODELS];
ItemDef g_defs[8];

// Small counts stay in 0..max; the arrays always hold what the counts say.
int32_t Count(ByteReader* r, int32_t max)
{
    // The remainder of max + 1 makes max itself reachable: with PARTS at 3, a byte of 7 gives 7 %
    // 4 = 3 and a byte of 8 gives 0.
    return (int32_t)(br_U8(r) % (uint32_t)(max + 1));
}

void ReadModel(ByteReader* r, FuzzModel* m)
{
    // Clearing drops what the previous input left in these globals and starts coll.volumeCount at
    // zero, which the sum over the parts below relies on.
    memset(m, 0, sizeof *m);
    m->header.radius = br_I32(r);
    m->header.collision = &m->coll;
    m->coll.partCount = Count(r, PARTS);
    m->coll.parts = m->parts;
    for (int32_t p = 0; p < m->coll.partCount; p++) {
        CollisionPart& part = m->parts[p];
        for (int32_t& b : part.box) b = br_I32(r);
        part.vertexCount = Count(r, VERTS);
        part.vertices = m->vertices[p];
        for (int32_t v = 0; v < part.vertexCount; v++) {
            m->vertices[p][v].x = br_I16(r);
            m->vertices[p][v].y = br_I16(r);
            m->vertices[p][v].z = br_I16(r);
        }
        part.normalCount = Count(r, NORMALS);
        part.normals = m->normals[p];
        for (int32_t n = 0; n < part.normalCount; n++) {
            FaceNormal& fn = m->normals[p][n];
            fn.x = br_I16(r);
            fn.y = br_I16(r);
            fn.z = br_I16(r);
            fn.unread6[0] = br_U8(r);
        }
        part.faceCount = Count(r, FACES);
        part.faces = m->faces[p];
        for (int32_t f = 0; f < part.faceCount; f++) {
            CollisionFace& face = m->faces[p][f];
            // Numbers past the arrays too: the tests must bound them.
            for (int16_t& i : face.vertex) i = (int16_t)((int8_t)br_U8(r));
            // The cast through int8_t sign-extends, so numbers run from -128 to 127: byte 0xFF
            // becomes -1, and 0x7F lies far past the four normals.
            face.normal = (int16_t)((int8_t)br_U8(r));
            face.d = br_I32(r);
            for (int32_t& b : face.box) b = br_I32(r);
            face.flags = br_U8(r);
            face.material = br_U8(r);
        }
        part.volumeCount = Count(r, VOLUMES);
        part.volumes = m->volumes[p];
        // The model's total over its parts, kept beside each part's own count.
        m->coll.volumeCount += part.volumeCount;
        for (int32_t v = 0; v < part.volumeCount; v++) {
            CollisionVolume& vol = m->volumes[p][v];
            // An odd first byte gives type 1 at once; an even one spends a second byte as the
            // type, so 2 then 7 gives 7. Type 1 thus comes up in at least half of the byte values.
            vol.type = br_U8(r) & 1 ? 1 : br_U8(r);
            for (int32_t& b : vol.box) b = br_I32(r);
            vol.planeCount = Count(r, PLANES);
            vol.planes = m->planes[p][v];
            for (int32_t k = 0; k < vol.planeCount; k++) {
                for (int32_t& n : m->planes[p][v][k].normal) n = br_I32(r);
                m->planes[p][v][k].d = br_I32(r);
            }
        }
    }
}

void ReadObject(ByteReader* r, Dcb* o)
{
    memset(o, 0, sizeof *o);
    const uint8_t use = br_U8(r);
    // One byte makes three choices: bit 0 the type index, bit 1 whether there is a definition,
    // bits 2 to 4 which one. The top three bits pick a model, and 3 to 7 mean none. For 0x2B that
    // is type 1, definition 2 and model 1.
    o->type_index = use & 1;
    o->def = use & 2 ? &g_defs[(use >> 2) & 7] : nullptr;
    o->model = (use >> 5) < MODELS ? &g_models[use >> 5].header : nullptr;
    o->radius = br_I32(r);
    // A braced list is evaluated left to right, so the reads keep a fixed order; plain function
    // arguments would not promise that.
    o->place = { br_I32(r), br_I32(r), br_I32(r), br_U32(r), br_U32(r), br_U32(r) };
    o->flags = br_U32(r);
    o->side = (int8_t)br_U8(r);
    o->hit_points = br_I16(r);
    o->heat_signature = br_I16(r);
    // Scales stay within what definitions give (1/16 to 32).
    o->scale = br_U8(r) & 1 ? 0x1000 + br_U32(r) % 0x1FF000 : 0;
    o->first_door = -1;
}

FixedVec Vec(ByteReader* r)
{
    return { br_I32(r), br_I32(r), br_I32(r) };
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The sine table and pools are set up on the first call only and serve all later inputs. A
    // failed allocation is remembered too, and each later call then returns at once.
    static bool once = [] {
        math_InitSinTable();
        return dcb_AllocPoolsAt(0) == 0;
    }();
    if (!once) return 0;
    world_Clear();
    ByteReader r = br_Make(data, size);
    for (int i = 0; i < 8; i++) g_defs[i].kind = i;
    // Models, pools, water height, segment ends and widening are read in this order; moving a read
    // changes what saved inputs mean.
    for (FuzzModel& m : g_models) ReadModel(&r, &m);
    Dcb* const pools[3] = { DItems, MItems, OItems };
    int32_t* const counts[3] = { &DItemCount, &MItemCount, &OItemCount };
    for (int p = 0; p < 3; p++) {
        *counts[p] = Count(&r, OBJECTS);
        for (int32_t i = 0; i < *counts[p]; i++) ReadObject(&r, &pools[p][i]);
    }
    EnvSettings.waterHeight = br_I32(&r);
    const FixedVec a = Vec(&r), b = Vec(&r);
    const int32_t widening = br_I32(&r);

    SegmentTest s;
    // Only a segment that coll_InitSegment takes goes through the prepared tests. The queries
    // after this block use the raw ends and run either way.
    if (coll_InitSegment(&s, &a, &b, widening) == 0) {
        s.excluded[0] = &OItems[0];
        // The tests get a writable segment, so s stays as the untouched master and t is renewed
        // from it between groups. The two coll_ObjectBlocks calls share one copy on purpose of
        // order: the second starts from whatever the first left.
        SegmentTest t = s;
        coll_SegmentVsObjects(DItems, DItemCount, &t);
        t = s;
        coll_ObjectBlocks(DItems, DItemCount, &t, 1);
        coll_ObjectBlocks(OItems, OItemCount, &t, 0);
        t = s;
        coll_IndestructibleBlocks(MItems, MItemCount, &t, 0);
        t = s;
        // This second exclusion lasts for one test, since the next copy of s drops it.
        t.excluded[1] = &MItems[0];
        coll_RayVsSphereModel(DItems, DItemCount, &t);
        t = s;
        coll_SegmentVsSphereModel(MItems, MItemCount, &t);
        t = s;
        coll_SegmentWaterCrossing(&t);
    }
    coll_RayVsObject(&OItems[0], &a, nullptr, &b);
    coll_RayVsObjectNoTerrain(nullptr, &a, &OItems[1], &b);
    coll_LineOfSight(nullptr, nullptr, &a, &b, widening);
    coll_BlastLineOfSight(nullptr, nullptr, &a, &b, widening);
    coll_LineOfSightNear(nullptr, nullptr, &a, &b, widening, 1, nullptr);
    // The query takes a writable end point, so it is reset to b before each such call.
    FixedVec end = b;
    coll_SegmentNearestObject(&OItems[0], &a, &end, 1);
    end = b;
    coll_SegmentHitPoint(&OItems[0], &a, &end);
    end = b;
    coll_SegmentHitsPerson(&OItems[0], &a, &end);
    coll_PolygonSegmentNearest(nullptr, &a, &b);

    Orient seeker = { a.x, a.y, a.z, (BinAngle)b.x, (BinAngle)b.y, 0 };
    TargetScan scan {};
    scan.orientation = &seeker;
    // Widening is reused here: the low 15 bits are flags and the high 16 choose a kind from 0 to
    // 12. 0x00200005 gives flags 5 and kind 32 % 13 = 6. The unsigned shift keeps a negative
    // widening from giving a negative kind.
    scan.flags = (uint32_t)widening & 0x7FFF;
    scan.kind = (int32_t)((uint32_t)widening >> 16) % 13;
    scan.heatRange = scan.radarRange = scan.directRange = 0x7FFFFFFF;
    scan.heatCone = scan.radarCone = scan.directCone = (BinAngle)b.z;
    Dcb* list[TSCAN_MAX];
    coll_RoundVsObjects(&scan, list, TSCAN_MAX);
    return 0;
}
