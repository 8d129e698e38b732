#include "render/vis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/models/gpmfile.h"
#include "render/models/occfixture.h"
#include "terrain/env.h"
#include "world/coll.h"
#include "world/frustum.h"
#include "world/itemdef.h"

namespace {

// A square opening 2 wide and 2 high in the plane z = at (model space,
// render axes), its normal pointing +z from roomA into roomB: two triangles
// whose shared diagonal, stored once with the orientation bit on the
// triangle that runs it 2 -> 0, drops out of the outline.
struct Opening
{
    float vertices[4][3];
    float planes[1][4];
    OccluderFace faces[2];

    void Make(Occluder* rec, int kind, int roomA, int roomB, float at, float x = 0.0f)
    {
        const float c[4][2] = { { -1, 0 }, { 1, 0 }, { 1, 2 }, { -1, 2 } };
        for (int i = 0; i < 4; i++) {
            vertices[i][0] = x + c[i][0];
            vertices[i][1] = c[i][1];
            vertices[i][2] = at;
        }
        planes[0][0] = planes[0][1] = 0.0f;
        planes[0][2] = 1.0f;
        planes[0][3] = -at;
        memset(faces, 0, sizeof faces);
        faces[0].edge[0] = 0 | 1 << 8;
        faces[0].edge[1] = 1 | 2 << 8;
        faces[0].edge[2] = 0 | 2 << 8 | 0x8000;
        faces[1].vertex = 2;
        faces[1].edge[0] = 0 | 2 << 8;
        faces[1].edge[1] = 2 | 3 << 8;
        faces[1].edge[2] = 0 | 3 << 8 | 0x8000;
        memset(rec, 0, sizeof *rec);
        rec->unread0[0] = (uint8_t)kind;
        rec->unread0[1] = (uint8_t)roomA;
        rec->unread0[2] = (uint8_t)roomB;
        rec->vertexCount = 4;
        rec->vertices = vertices;
        rec->planeCount = 1;
        rec->planes = planes;
        rec->faceCount = 2;
        rec->faces = faces;
        gpm_OccluderDerive(rec);
    }
};

VisEntry Entry(Dcb* object)
{
    VisEntry e {};
    e.object = object;
    return e;
}

// Render axes (X right = -world y, Y up = world z, Z forward = world x) to
// the world's 16.16.
Orient At(float x, float y, float z)
{
    Orient o {};
    o.x = (int32_t)std::lround(z * 65536.0);
    o.y = (int32_t)std::lround(-x * 65536.0);
    o.z = (int32_t)std::lround(y * 65536.0);
    return o;
}

// A 90-degree view from `eye` along +Z, in the planes' inside-positive form.
struct View
{
    float planes[5][4];
    Vec3 eye;

    explicit View(Vec3 e)
        : eye(e)
    {
        const float k = 0.70710678f;
        const float n[5][3] = { { k, 0, k }, { -k, 0, k }, { 0, -k, k }, { 0, k, k }, { 0, 0, 1 } };
        for (int i = 0; i < 5; i++) {
            planes[i][0] = n[i][0];
            planes[i][1] = n[i][1];
            planes[i][2] = n[i][2];
            planes[i][3] = -(n[i][0] * e.x + n[i][1] * e.y + n[i][2] * e.z);
        }
        vis_BeginView(&eye, planes);
    }
};

class VisTest : public ::testing::Test
{
protected:
    ItemDef building {};
    std::vector<ModelResource*> models;

    void SetUp() override
    {
        math_InitSinTable();
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        building.kind = ITEM_BUILDING;
        memset(&VisState, 0, sizeof VisState);
    }
    void TearDown() override
    {
        for (ModelResource* m : models)
            delete m;
        dcb_FreePools();
        DItemCount = 0;
    }
    // A building at a render-axes position whose model carries the records.
    Dcb* AddBuilding(int index, Vec3 at, Occluder* records, int count)
    {
        ModelResource* m = new ModelResource {};
        models.push_back(m);
        m->header.occluderCount = count;
        m->header.occluders = records;
        Dcb* b = &DItems[index];
        b->type_index = 1;
        b->def = &building;
        b->model = &m->header;
        b->place = At(at.x, at.y, at.z);
        if (DItemCount < index + 1) DItemCount = index + 1;
        return b;
    }
};

TEST_F(VisTest, FacingExteriorViewThroughsLinkWithinPointEightUnits)
{
    struct Case
    {
        float apart;
        bool linked;
    } cases[] = { { 0.8f, true }, { 0.81f, false }, { 0.0f, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart);
        Opening oa, ob;
        Occluder ra, rb;
        oa.Make(&ra, VIS_EXTERIOR, 3, 0, 5.0f);
        ob.Make(&rb, VIS_EXTERIOR, 4, 0, -5.0f);
        // Centres (0, 1, 5) + (10, 0, 0) and (0, 1, -5) + (10 + apart, 0, 10)
        AddBuilding(0, { 10.0f, 0.0f, 0.0f }, &ra, 1);
        AddBuilding(1, { 10.0f + c.apart, 0.0f, 10.0f }, &rb, 1);
        vis_LinkViewThroughs();
        if (c.linked) {
            ASSERT_EQ(VisLinkCount, 2);
            EXPECT_EQ(VisLinks[0].a, &DItems[0]);
            EXPECT_EQ(VisLinks[0].roomA, 3);
            EXPECT_EQ(VisLinks[0].b, &DItems[1]);
            EXPECT_EQ(VisLinks[0].roomB, 4);
            EXPECT_EQ(VisLinks[1].a, &DItems[1]);
            EXPECT_EQ(VisLinks[1].roomB, 3);
            EXPECT_EQ(vis_RecordKind(&ra), VIS_LINKED);
            EXPECT_EQ(vis_RecordKind(&rb), VIS_LINKED);
            EXPECT_EQ(VisMarks[0], VIS_HAS_LINKED);
        } else {
            EXPECT_EQ(VisLinkCount, 0);
            EXPECT_EQ(vis_RecordKind(&ra), VIS_EXTERIOR);
            EXPECT_EQ(VisMarks[0], VIS_HAS_EXTERIOR);
        }
    }
}

TEST_F(VisTest, LinkTableStopsAt2048)
{
    // Two buildings whose 1100 exterior openings all meet: 1100 pairs would
    // need 2200 links
    const int n = 1100;
    std::vector<Opening> oa(n), ob(n);
    std::vector<Occluder> ra(n), rb(n);
    for (int i = 0; i < n; i++) {
        oa[i].Make(&ra[i], VIS_EXTERIOR, 1, 0, 5.0f);
        ob[i].Make(&rb[i], VIS_EXTERIOR, 1, 0, -5.0f);
    }
    AddBuilding(0, { 0.0f, 0.0f, 0.0f }, ra.data(), n);
    AddBuilding(1, { 0.0f, 0.0f, 10.0f }, rb.data(), n);
    vis_LinkViewThroughs();
    EXPECT_EQ(VisLinkCount, VIS_LINKS);
    int linked = 0;
    for (int i = 0; i < n; i++)
        linked += vis_RecordKind(&ra[i]) == VIS_LINKED;
    EXPECT_EQ(linked, VIS_LINKS / 2);
    EXPECT_EQ(VisMarks[0], VIS_HAS_EXTERIOR | VIS_HAS_LINKED);
}

TEST_F(VisTest, InsideABuildingOnlyItsExteriorOpeningsLeadOut)
{
    // Camera in room 1 looking +Z at an opening 5 units ahead
    const Vec3 eye = { 0.0f, 1.0f, 0.0f };
    Dcb ahead {}, aside {};
    ahead.place = At(0.0f, 1.0f, 20.0f); // through the opening
    ahead.radius = 0x8000;
    aside.place = At(10.0f, 1.0f, 20.0f); // in view, but past the wall
    aside.radius = 0x8000;
    struct Case
    {
        int kind;
        uint32_t rooms;
        int frustums;
        int aheadHidden;
    } cases[] = {
        { VIS_INTERIOR, 0x6, 0, 1 }, // into room 2: nothing outside is seen
        { VIS_EXTERIOR, 0x3, 1, 0 }, // out: what the opening frames is seen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Opening o;
        Occluder rec;
        o.Make(&rec, c.kind, 1, c.kind == VIS_EXTERIOR ? 0 : 2, 5.0f);
        Dcb* b = AddBuilding(0, { 0.0f, 0.0f, 0.0f }, &rec, 1);
        View view(eye);
        EXPECT_EQ(vis_TraverseBuilding(b, 1, 1), c.rooms);
        EXPECT_EQ(VisState.global.frustumCount, c.frustums);
        VisEntry e1 = Entry(&ahead), e2 = Entry(&aside);
        EXPECT_EQ(render_TOC(&e1), c.aheadHidden);
        EXPECT_EQ(e1.object == nullptr, c.aheadHidden == 1);
        EXPECT_EQ(render_TOC(&e2), 1);
    }
}

TEST_F(VisTest, FullFrustumPoolKeepsWhatItHas)
{
    Opening o;
    Occluder rec;
    o.Make(&rec, VIS_EXTERIOR, 1, 0, 5.0f);
    Dcb* b = AddBuilding(0, { 0.0f, 0.0f, 0.0f }, &rec, 1);
    View view({ 0.0f, 1.0f, 0.0f });
    // Each pass stores the opening's four outline planes and its own plane;
    // the plane pool is full after 409 of them (2045 planes)
    for (int i = 0; i < VIS_FRUSTUMS + 20; i++)
        vis_TraverseBuilding(b, 1, 1);
    EXPECT_EQ(VisState.global.frustumCount, 409);
    EXPECT_EQ(VisState.global.planeCount, 2045);
    EXPECT_EQ(VisState.global.frustums[408].planes, &VisState.global.planes[2040]);
}

// An occluder record of kind 0 at render (0, 0, 0) in its building, of
// the given radius, for the choice of near occluders.
void Sized(Occluder* rec, float radius, float flatness)
{
    memset(rec, 0, sizeof *rec);
    rec->radius = radius;
    rec->flatness = flatness;
}

TEST_F(VisTest, NearOccludersNeedAnApparentSizeAboveOnePercent)
{
    struct Case
    {
        double s;
        int kept;
    } cases[] = { { 0.01, 0 }, { 0.0101, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        Occluder rec;
        Sized(&rec, (float)(std::sqrt(c.s) * 10.0), 1.0f); // at 10 units
        Dcb* b = AddBuilding(0, { 0.0f, 0.0f, 10.0f }, &rec, 1);
        const Vec3 eye = { 0.0f, 0.0f, 0.0f };
        vis_BeginView(&eye, nullptr);
        VisEntry e = Entry(b);
        vis_AddNearOccluders(&e);
        EXPECT_EQ(VisState.nearCount, c.kept);
        EXPECT_EQ(e.flags, 0); // kind 0 is no view-through
    }
}

TEST_F(VisTest, FourteenLargestOfTwentyOccludersAreKept)
{
    // Sizes 0.02 .. 0.21 in a shuffled order; keys are size x 2^24
    const int order[20] = { 7, 19, 3, 12, 0, 15, 9, 18, 1, 5, 14, 10, 2, 17, 6, 11, 16, 4, 13, 8 };
    Occluder recs[20];
    for (int i = 0; i < 20; i++)
        Sized(&recs[i], std::sqrt(0.02f + 0.01f * order[i]) * 10.0f, 1.0f);
    Dcb* b = AddBuilding(0, { 0.0f, 0.0f, 10.0f }, recs, 20);
    const Vec3 eye = { 0.0f, 0.0f, 0.0f };
    vis_BeginView(&eye, nullptr);
    VisEntry e = Entry(b);
    vis_AddNearOccluders(&e);
    ASSERT_EQ(VisState.nearCount, 20);
    vis_SortNearOccluders();
    ASSERT_EQ(VisState.nearCount, VIS_NEAR_KEPT);
    for (int i = 0; i < VIS_NEAR_KEPT; i++) {
        const double want = (0.02 + 0.01 * (19 - i)) * 16777216.0;
        EXPECT_NEAR(VisState.nearList[i].key, want, want * 1e-5) << i;
    }
}

TEST_F(VisTest, NearListStopsAt128)
{
    std::vector<Occluder> recs(130);
    for (Occluder& r : recs)
        Sized(&r, 2.0f, 1.0f);
    Dcb* b = AddBuilding(0, { 0.0f, 0.0f, 10.0f }, recs.data(), 130);
    const Vec3 eye = { 0.0f, 0.0f, 0.0f };
    vis_BeginView(&eye, nullptr);
    VisEntry e = Entry(b);
    vis_AddNearOccluders(&e);
    EXPECT_EQ(VisState.nearCount, VIS_NEAR_MAX);
}

TEST_F(VisTest, BuildingSizedOccludersHideOnlyWhileTheCameraIsOutside)
{
    Cube cube;
    cube.occ.unread0[0] = VIS_BUILDING_OCCLUDER;
    gpm_OccluderDerive(&cube.occ);
    Dcb* wall = AddBuilding(0, { 0.0f, 1.0f, 10.0f }, &cube.occ, 1);
    Dcb target {};
    target.place = At(0.0f, 1.0f, 30.0f);
    target.radius = 0x10000;
    View view({ 0.0f, 1.0f, 0.0f });
    VisEntry w = Entry(wall);
    vis_AddNearOccluders(&w);
    ASSERT_EQ(VisState.nearCount, 1);
    VisEntry e = Entry(&target);
    EXPECT_EQ(render_TOC(&e), 0); // its word lacks the outside bit
    VisState.words[0] = VIS_NEAR_OCCLUDER | VIS_OCCLUDES_OUTSIDE;
    EXPECT_EQ(render_TOC(&e), 1);
    // Moved aside past the silhouette it shows again
    target.place = At(6.0f, 1.0f, 30.0f);
    e = Entry(&target);
    EXPECT_EQ(render_TOC(&e), 0);
}

TEST_F(VisTest, SeenFromOutsideBuildingsGetAllRoomsOrTheExterior)
{
    // A cube occluder 10 ahead; a building straight behind it and two off to
    // the side, one with an exterior opening
    Cube cube;
    cube.occ.unread0[0] = VIS_BUILDING_OCCLUDER;
    gpm_OccluderDerive(&cube.occ);
    Opening o;
    Occluder open;
    o.Make(&open, VIS_EXTERIOR, 1, 0, 0.0f);
    Dcb* wall = AddBuilding(0, { 0.0f, 1.0f, 10.0f }, &cube.occ, 1);
    Dcb* behind = AddBuilding(1, { 0.0f, 1.0f, 30.0f }, nullptr, 0);
    Dcb* plain = AddBuilding(2, { 15.0f, 1.0f, 30.0f }, nullptr, 0);
    Dcb* windowed = AddBuilding(3, { -15.0f, 1.0f, 30.0f }, &open, 1);
    for (Dcb* d : { behind, plain, windowed })
        d->radius = 0x10000;
    vis_LinkViewThroughs();
    View view({ 0.0f, 1.0f, 0.0f });
    Dcb* all[4] = { wall, behind, plain, windowed };
    for (Dcb* d : all) {
        VisEntry& e = VisState.buildings[VisState.buildingCount++];
        e = Entry(d);
        vis_AddNearOccluders(&e);
    }
    vis_SortNearOccluders();
    ASSERT_EQ(VisState.nearCount, 1);
    vis_GatherVisible();
    EXPECT_EQ(VisState.words[0], VIS_NEAR_OCCLUDER | VIS_OCCLUDES_OUTSIDE);
    EXPECT_EQ(VisState.words[1], 0u); // hidden behind the cube
    EXPECT_EQ(VisState.buildings[1].object, nullptr);
    EXPECT_EQ(VisState.words[2], 1u);
    EXPECT_EQ(VisState.words[3], (uint32_t)VIS_ALL_ROOMS);
}

TEST_F(VisTest, AViewListsWhatIsInFrontAndLargeEnough)
{
    // Camera at the world origin looking along +x, 90 degrees, 640 x 480;
    // terrain culling off (indoors), fog at 500 units
    ViewParams v {};
    v.screenWidth = 640;
    v.screenHeight = 480;
    v.right = 639;
    v.bottom = 479;
    v.fov = 90 << 16;
    ViewFrustum f {};
    world_BuildViewFrustum(&f, &v);
    const int32_t indoor = LocalIndoorBits, fog = EnvSettings.fogDistance;
    LocalIndoorBits = 0x2;
    EnvSettings.fogDistance = 500 << 16;
    ItemDef vehicle {}, person {};
    vehicle.kind = ITEM_VEHICLE;
    person.kind = ITEM_PERSON;
    ModelResource m {};
    auto place = [&](Dcb* o, ItemDef* def, int32_t x, int32_t radius) {
        o->type_index = 1;
        o->def = def;
        o->model = &m.header;
        o->place.x = x << 16;
        o->radius = radius;
    };
    place(&MItems[0], &vehicle, 20, 0x10000); // ahead
    place(&MItems[1], &vehicle, -20, 0x10000); // behind the camera
    place(&MItems[2], &vehicle, 600, 0x10000); // past the fog
    place(&OItems[0], &person, 20, 0x10000); // about 16 pixels
    place(&OItems[1], &person, 100, 0x100); // a twentieth of a pixel
    MItemCount = 3;
    OItemCount = 2;
    AddBuilding(0, { 0.0f, 0.0f, 30.0f }, nullptr, 0)->radius = 0x20000;
    AddBuilding(1, { 0.0f, 0.0f, -30.0f }, nullptr, 0)->radius = 0x20000;
    // Rounds in flight (life in the think timer here): one showing a model
    // ahead; one ahead that shows none (not a tracer); one ended; one behind.
    static Dcb rounds[4];
    for (Dcb& r : rounds)
        r = Dcb {};
    place(&rounds[0], &vehicle, 30, 0);
    place(&rounds[1], &vehicle, 30, 0);
    rounds[1].model = nullptr;
    place(&rounds[2], &vehicle, 30, 0);
    place(&rounds[3], &vehicle, -30, 0);
    rounds[0].think_timer = rounds[1].think_timer = rounds[3].think_timer = 5;
    m.header.radius = 0x2000;
    VisRounds = VisRoundSource { []() { return &rounds[0]; }, 4,
        [](const Dcb* r) { return r->think_timer > 0 ? 1 : 0; } };
    vis_NearestObjects(&f);
    VisRounds = VisRoundSource {};
    EXPECT_EQ(VisState.buildingCount, 1);
    EXPECT_EQ(VisState.words[0], 1u); // no openings: the exterior
    EXPECT_EQ(VisState.words[1], 0u);
    ASSERT_EQ(VisState.objectCount, 2);
    EXPECT_EQ(VisState.objects[0].object, &MItems[0]);
    EXPECT_EQ(VisState.objects[1].object, &rounds[0]) << "the round in flight that shows a model";
    ASSERT_EQ(VisState.peopleCount, 1);
    EXPECT_EQ(VisState.people[0].object, &OItems[0]);
    LocalIndoorBits = indoor;
    EnvSettings.fogDistance = fog;
    MItemCount = OItemCount = 0;
}

} // namespace
