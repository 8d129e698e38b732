// The world render: the order of one view's passes, the LOD scale and the
// water clip matrix it sets up, the building pass (group masks, exterior and
// interior light, shadow redraws, the reflection's clip matrix), the object
// and people passes (hidden objects, shadow redraws, the distance fade), the
// light records and the tint quad.
#include "render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/math.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "gfx/ghw.h"
#include "render/drawqueue.h"
#include "render/objlod.h"
#include "render/shadow.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/vis.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "terrain/env.h"
#include "terrain/trndraw.h"
#include "terrain/trnstate.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 0x10000; // one unit, 16.16

// What a pass had set when it drew an object.
struct Draw
{
    const Dcb* object;
    uint32_t hidden;
    int32_t sunOn; // the light record's sun: exterior (1) or interior (0)
    float fade;
    int32_t passDepth; // 2 with the water clip matrix pushed
};
std::vector<Draw> g_draws;

// Every draw counts five triangles, as a model would.
void Record(Dcb* object, int32_t, int32_t)
{
    g_draws.push_back(
        { object, NodeHideMask, WorldRender.light.on, RenderView.globalAlpha, tex_PassDepth() });
    tex_CountDraw(0, 5, 15);
}

class WorldRenderTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    ItemDef def {};

    void SetUp() override
    {
        math_InitSinTable();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        ASSERT_EQ(dcb_AllocPools(), 0);
        memset(&VisState, 0, sizeof VisState);
        WorldRender = WorldRender_t {};
        WorldRenderDraw = Record;
        g_draws.clear();
        tex_ResetPassStack();
        tex_ResetDrawCounters();
        env_SetDefaults();
        GameSettings.shadow_quality = 0;
        GameSettings.object_detail = 2;
        GameSettings.water_quality = 0;
        CaptureSwitches = 0;
        player_Reset();
        FollowCamState = FollowCam_t {};
        PlayerStart.missionFlags = 0;
        LocalIndoorBits = 0;
        TerrainWaterVisible = 0;
        // The shadows' receivers test casters against this view's planes.
        memset(&WorldView, 0, sizeof WorldView);
        shadow_Reset();
        def.kind = ITEM_OBJECT;
        svclog_Clear();
    }
    void TearDown() override
    {
        WorldRenderDraw = render_DrawObject;
        shadow_Reset();
        dcb_FreePools();
        gfxtest_End();
    }
    static std::vector<std::string> Log()
    {
        std::vector<std::string> out;
        for (int i = 0; i < svclog_Count(); i++)
            out.push_back(svclog_Line(i));
        return out;
    }
    // Building i of the pool on the list with its visibility word.
    Dcb* Building(int32_t i, uint32_t word, bool interior)
    {
        Dcb* b = &DItems[i];
        b->type_index = 1;
        b->radius = 4 * U;
        VisState.words[i] = word;
        VisEntry& e = VisState.buildings[VisState.buildingCount++];
        e = VisEntry {};
        e.object = b;
        e.flags = interior ? 1 : 0;
        return b;
    }
    // An object of one unit's radius on a draw list, 16 pixels across.
    Dcb* Listed(Dcb* o, VisEntry* list, int32_t* count)
    {
        o->type_index = 1;
        o->def = &def;
        o->radius = U;
        list[(*count)++] = VisEntry { o, 0x100000, 0, 0, 0, 0, 0 };
        return o;
    }
    // A rendered shadow of the caster that reaches every box round the
    // origin, cast by the sun (light 0) or a dynamic light.
    static void LayShadow(Dcb* caster, int32_t light)
    {
        caster->type_index = 1;
        caster->radius = U;
        ShadowRecord& r = ShadowRecords[shadow_Register(caster, 1) & 0x7FFF];
        r.hasTarget = 1;
        r.targetIndex = 0;
        r.halfSize = 100.0f;
        r.dirY = -1.0f;
        r.light = light;
    }
    Dcb* Object(Dcb* o) { return Listed(o, VisState.objects, &VisState.objectCount); }
    Dcb* Person(Dcb* o) { return Listed(o, VisState.people, &VisState.peopleCount); }
    int Draws(const Dcb* o) const
    {
        int n = 0;
        for (const Draw& d : g_draws)
            n += d.object == o;
        return n;
    }
    // Full-screen quads drawn since mark in that colour.
    static int Quads(size_t mark, uint32_t colour)
    {
        int n = 0;
        for (const CapturedDraw& d : capture_Since(mark))
            n += d.type == D3DPT_TRIANGLESTRIP && d.vertices.size() == 4 && d.vertices[0].diffuse == colour
                && d.vertices[3].x == 640.0f;
        return n;
    }
    // A view at `at` looking along +x over the whole 640 x 480 screen.
    void View(ViewFrustum* f, const Orient& at, int32_t width = 640)
    {
        ViewParams v {};
        v.camera = at;
        v.screenWidth = width;
        v.screenHeight = 480;
        v.right = width - 1;
        v.bottom = 479;
        v.fov = 90 * U;
        world_BuildViewFrustum(f, &v);
        render_SetViewport(0, 0, width, 480);
        render_SetCamera(&f->renderView, 90.0f);
    }
};

TEST_F(WorldRenderTest, OneViewDrawsItsPassesInOrder)
{
    ViewFrustum f;
    View(&f, Orient { 0, 0, 10 * U, 0, 0, 0 });
    WorldRender.shadowPolygons = 30;
    WorldRender.shadowDraws = 6;
    EnvSettings.waterHeight = 4 * U;
    TerrainWaterVisible = 1;
    PlayerStart.missionFlags = 0x100000; // stars
    EnvSettings.lightLevel.current = 0x102030;
    const SkyState before = SkyBodies;
    TerrainWaterDrawn = 0;
    render_World(&f, 0);
    const std::vector<std::string> expected = { "scar_DrawDecals" };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(TerrainWaterDrawn, 1) << "the water hook was asked for the surface";
    // The sun, its reflection on the water and the glare model each had
    // their frame.
    EXPECT_EQ(SkyBodies.lightFrame, before.lightFrame + 1);
    EXPECT_EQ(SkyBodies.reflection.frame, before.reflection.frame + 1);
    EXPECT_EQ(SkyBodies.sunGlare.frame, before.sunGlare.frame + 1);
    EXPECT_EQ(WorldRender.lastShadowPolygons, 30);
    EXPECT_EQ(WorldRender.lastShadowDraws, 6);
    EXPECT_EQ(WorldRender.shadowPolygons, 0);
    EXPECT_EQ(WorldRender.shadowDraws, 0);
    EXPECT_EQ(WorldRender.reflecting, 0);
    // The glare model is drawn white; the tint is the light level again after
    // it (6-bit channels x 4).
    EXPECT_EQ(RenderTintColour, 0x004080C0u);

    // Indoors without water in a view-through, no mission decals, no water.
    LocalIndoorBits = 0x8;
    PlayerStart.missionFlags = 0x80000;
    EnvSettings.waterHeight = 0;
    svclog_Clear();
    const SkyState dry = SkyBodies;
    TerrainWaterDrawn = 0;
    render_World(&f, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(TerrainWaterDrawn, 0);
    EXPECT_EQ(SkyBodies.reflection.frame, dry.reflection.frame) << "no water, no reflection";
    EXPECT_EQ(SkyBodies.sunGlare.frame, dry.sunGlare.frame + 1);
}

TEST_F(WorldRenderTest, UnderwaterTintFromTheWaterLevelDown)
{
    ViewFrustum f;
    EnvSettings.waterHeight = 10 * U;
    EnvSettings.waterColour = 0x80C040;
    const struct
    {
        int32_t z;
        int tinted;
    } cases[] = { { 10 * U + 1, 0 }, { 10 * U, 1 }, { 3 * U, 1 } };
    for (const auto& c : cases) {
        View(&f, Orient { 0, 0, c.z, 0, 0, 0 });
        const size_t mark = capture_Mark();
        render_World(&f, 0);
        // Every channel of the water colour halved, at alpha 0x80.
        EXPECT_EQ(Quads(mark, 0x80406020u), c.tinted) << c.z;
    }
    // Without water a low camera is not under anything.
    EnvSettings.waterHeight = 0;
    View(&f, Orient { 0, 0, -5 * U, 0, 0, 0 });
    const size_t mark = capture_Mark();
    render_World(&f, 0);
    EXPECT_EQ(Quads(mark, 0x80406020u), 0);
}

TEST_F(WorldRenderTest, LodScaleByDetailWidthAndCapture)
{
    const struct
    {
        int32_t detail, width;
        uint32_t capture;
        float scale;
    } cases[] = {
        { 2, 640, 0, 1.0f }, // (0.66 + 0.34) x 640 / 640
        { 0, 320, 0, 0.68f }, // 0.34 x 2
        { 1, 1280, 0, 0.335f }, // 0.67 / 2
        { 0, 640, 1, 4.0f },
        { 2, 320, 2, 4.0f },
    };
    ViewFrustum f;
    for (const auto& c : cases) {
        GameSettings.object_detail = c.detail;
        CaptureSwitches = c.capture;
        View(&f, Orient { 0, 0, 10 * U, 0, 0, 0 }, c.width);
        render_World(&f, 0);
        EXPECT_NEAR(ObjLodScale, c.scale, 1e-5) << c.detail << " " << c.width << " " << c.capture;
    }
}

TEST_F(WorldRenderTest, WaterClipMatrixGivesTheHeightAboveTheWater)
{
    ViewFrustum f;
    View(&f, Orient { 5 * U, 7 * U, 10 * U, 0x10000000u, 0, 0 });
    EnvSettings.waterHeight = 4 * U;
    render_World(&f, 0);
    // u = (world height - water level) + 0.5 for a camera-space point; the
    // camera itself stands 6 units above the water; one unit up in camera
    // space (y) is one unit of height for a level camera.
    const Matrix4& m = WorldRender.waterClip;
    EXPECT_NEAR(m.m[3][0], 6.5f, 1e-4);
    EXPECT_NEAR(m.m[1][0] + m.m[3][0], 7.5f, 1e-4);
    EXPECT_NEAR(m.m[3][3], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[3][1], 0.0f, 1e-6);
}

TEST_F(WorldRenderTest, BuildingsByInteriorRoomsAndDoors)
{
    // Outside and rooms 1 and 3 seen.
    Dcb* inner = Building(0, 0xB, true);
    Dcb* hidden = Building(1, 0xA, true); // the outside not seen
    Dcb* plain = Building(2, 0x1, false);
    ItemDef doors {};
    doors.attrib = ITEMA_DOOR;
    ((uint8_t*)&doors.class_params[0])[1] = 4; // groups 4 and up are doors
    Dcb* door = Building(3, 0x1, true);
    door->def = &doors;
    render_DrawBuildings();
    ASSERT_EQ(g_draws.size(), 7u);
    const struct
    {
        const Dcb* object;
        uint32_t hidden;
        int32_t sunOn;
    } expected[] = {
        { inner, 0xFFFFFFFE, 1 }, // the outside in sunlight
        { inner, 0xFFFFFFF5, 0 }, // rooms 1 and 3 in interior light
        { hidden, 0xFFFFFFFF, 1 }, { hidden, 0xFFFFFFF5, 0 }, { plain, 0xFFFFFFFE, 1 },
        { door, 0xFFFFFFFE, 1 }, { door, 0x0000000F, 0 }, // no room seen, but the doors
    };
    for (size_t i = 0; i < 7; i++) {
        EXPECT_EQ(g_draws[i].object, expected[i].object) << i;
        EXPECT_EQ(g_draws[i].hidden, expected[i].hidden) << i;
        EXPECT_EQ(g_draws[i].sunOn, expected[i].sunOn) << i;
        EXPECT_EQ(g_draws[i].passDepth, 1) << i;
    }
}

TEST_F(WorldRenderTest, ShadowQualityDecidesWhatIsRedrawn)
{
    Dcb* building = Building(0, 0x1, false);
    Dcb* object = Object(&MItems[0]);
    Dcb* person = Person(&OItems[0]);
    LayShadow(&OItems[1], 0);
    const struct
    {
        int32_t quality;
        int building, object, person;
    } cases[] = { { 0, 1, 1, 1 }, { 1, 1, 1, 1 }, { 2, 2, 1, 1 }, { 3, 2, 2, 1 } };
    for (const auto& c : cases) {
        GameSettings.shadow_quality = c.quality;
        g_draws.clear();
        WorldRender.shadowDraws = WorldRender.shadowPolygons = 0;
        render_DrawBuildings();
        render_DrawObjects();
        EXPECT_EQ(Draws(building), c.building) << c.quality;
        EXPECT_EQ(Draws(object), c.object) << c.quality;
        EXPECT_EQ(Draws(person), c.person) << c.quality;
        // Only the redraws count, five triangles each.
        const int redraws = c.building - 1 + c.object - 1;
        EXPECT_EQ(WorldRender.shadowDraws, redraws) << c.quality;
        EXPECT_EQ(WorldRender.shadowPolygons, 5 * redraws) << c.quality;
    }
}

TEST_F(WorldRenderTest, InteriorShadowsOnlyInTheCastersRooms)
{
    GameSettings.shadow_quality = 2;
    Dcb* b = Building(0, 0xB, true); // outside, rooms 1 and 3
    Dcb* sunCaster = &OItems[1];
    Dcb* lampCaster = &OItems[2];
    lampCaster->region_entries[0] = (0u << 20) | (3u << 12); // room 3 of this building
    lampCaster->region_entries[1] = (5u << 20) | (1u << 12); // another building's room
    LayShadow(sunCaster, 0);
    LayShadow(lampCaster, 7);
    render_DrawBuildings();
    ASSERT_EQ(g_draws.size(), 4u);
    // Pass 0: drawn, then the sun's shadow; pass 1: drawn, then the lamp's
    // shadow in room 3 alone.
    const uint32_t hidden[] = { 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFF5, 0xFFFFFFF7 };
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(g_draws[i].object, b);
        EXPECT_EQ(g_draws[i].hidden, hidden[i]) << i;
    }
}

TEST_F(WorldRenderTest, TheReflectionCutsAtTheWaterAndSkipsShadows)
{
    GameSettings.shadow_quality = 3;
    EnvSettings.waterHeight = 2 * U;
    LayShadow(&OItems[5], 0);
    Dcb* low = Building(0, 0x1, false); // no model: its lowest point is its position
    low->place.z = 2 * U - 0x4001; // just below the water less a quarter unit
    Dcb* high = Building(1, 0x1, false);
    high->place.z = 2 * U - 0x4000;
    Dcb* wet = Object(&MItems[0]);
    wet->place.z = 2 * U + U - 1; // its radius reaches under the water
    render_ReflectionScene();
    EXPECT_EQ(Draws(low), 1) << "no shadow redraw through the clip matrix";
    EXPECT_EQ(Draws(high), 2);
    EXPECT_EQ(Draws(wet), 1);
    // The clipped draws are one pass deep, and so is the shadow's redraw of
    // the high one (its alternative surface set).
    std::vector<int32_t> highDepths;
    for (const Draw& d : g_draws)
        if (d.object == high)
            highDepths.push_back(d.passDepth);
        else
            EXPECT_EQ(d.passDepth, 2);
    EXPECT_EQ(highDepths, std::vector<int32_t>({ 1, 2 }));
    EXPECT_EQ(tex_PassDepth(), 1) << "every push popped";
    EXPECT_EQ(WorldRender.reflecting, 0);
    GameSettings.water_quality = 3;
    svclog_Clear();
    render_ReflectionScene();
    EXPECT_TRUE(Log().empty());
}

TEST_F(WorldRenderTest, HiddenObjectsOutsideBuildingsAreSkipped)
{
    // Walled in with no opening: everything outside is hidden.
    VisState.inside = 1;
    Dcb* outside = Object(&MItems[0]);
    Dcb* indoors = Object(&MItems[1]);
    indoors->region_entries[0] = (2u << 20) | (1u << 12);
    Dcb* person = Person(&OItems[0]);
    render_DrawObjects();
    EXPECT_EQ(Draws(outside), 0);
    EXPECT_EQ(Draws(indoors), 1);
    EXPECT_EQ(Draws(person), 0);
}

// A person at (100.5, -100.5) and the camera d units along +x from it.
struct FadeCase
{
    int32_t code;
    int32_t distance; // units
    int foliage; // all eight sample points on foliage
    float fade;
};

class PersonFade : public WorldRenderTest, public ::testing::WithParamInterface<FadeCase>
{
};

TEST_P(PersonFade, ByClassDistanceAndFoliage)
{
    const FadeCase& c = GetParam();
    std::vector<uint16_t> heights(1 << 20, 0);
    uint8_t foliage[1] = { 1 };
    polytrn_ClearState(&Terrain);
    Terrain.SectorMap[0][0] = 1;
    Terrain.heightField = heights.data();
    if (c.foliage) {
        Terrain.foliageMap = foliage;
        Terrain.foliageWidth = 1;
        Terrain.foliageExp = 0;
    }
    Dcb* p = Person(&OItems[0]);
    p->place = Orient { 100 * U + 0x8000, -100 * U - 0x8000, 0, 0, 0, 0 };
    p->placement_byte = (uint8_t)c.code;
    const FixedVec camera = { p->place.x + c.distance * U, p->place.y, 0 };
    EXPECT_NEAR(render_PersonFade(p, &camera), c.fade, 0.001);
    // In the pass: drawn at that fade, which is undone afterwards.
    WorldRender.camera = camera;
    render_DrawObjects();
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_NEAR(g_draws[0].fade, c.fade, 0.001);
    EXPECT_EQ(RenderView.globalAlpha, 1.0f);
    // Standing on another object: never faded.
    p->support = &MItems[3];
    g_draws.clear();
    render_DrawObjects();
    EXPECT_EQ(g_draws[0].fade, 1.0f);
    polytrn_ClearState(&Terrain);
}

// 1 - sin(f x k x pi/2) x strength, f = (D - start) / length at most 1.
INSTANTIATE_TEST_SUITE_P(Cases, PersonFade,
    ::testing::Values(FadeCase { 14, 150, 0, 0.84510f }, // f 0.583, k 0.2, strength 0.85
        FadeCase { 14, 79, 0, 1.0f }, FadeCase { 14, 150, 1, 0.32565f }, // k 1.0
        FadeCase { 63, 500, 0, 0.73734f }, // f 1: 1 - sin(0.1 pi) x 0.85
        FadeCase { 13, 150, 0, 1.0f }, // starts at 200
        FadeCase { 55, 400, 0, 0.89050f }, // f 0.5: 1 - sin(0.05 pi) x 0.7
        FadeCase { 0, 1000, 0, 0.87639f })); // f 1, strength 0.4

TEST_F(WorldRenderTest, PeopleAcrossTheWholeWorldFadeFully)
{
    // The difference does not fit 32 bits: the person is as far as can be.
    Dcb* p = &OItems[0];
    p->place = Orient { INT32_MAX, INT32_MAX, 0, 0, 0, 0 };
    const FixedVec camera = { INT32_MIN, INT32_MIN, 0 };
    EXPECT_NEAR(render_PersonFade(p, &camera), 0.87639f, 0.001); // f 1, k 0.2, strength 0.4
}

TEST_F(WorldRenderTest, LightRecordsFromTheEnvironment)
{
    EnvSettings.sun.current = 0xFF8000;
    EnvSettings.sky.current = 0x0000FF;
    EnvSettings.ambient.current = 0x333333;
    EnvSettings.ceiling.current = 0x102030;
    EnvSettings.floor.current = 0x000000;
    EnvSettings.lightLevel.current = 0x404040;
    render_SetSunLight();
    const ObjectLight& o = WorldRender.light;
    EXPECT_EQ(o.on, 1);
    EXPECT_FLOAT_EQ(o.sun[0], 1.0f);
    EXPECT_FLOAT_EQ(o.sun[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(o.upper[2], 1.0f);
    EXPECT_FLOAT_EQ(o.lower[0], 0.2f);
    EXPECT_EQ(o.strength, 1.0f);
    EXPECT_EQ(RenderSceneLights.keyOn, 1);
    EXPECT_FLOAT_EQ(RenderSceneLights.key[1], 128.0f / 255.0f);

    render_SetInteriorLight();
    EXPECT_EQ(o.on, 0);
    EXPECT_FLOAT_EQ(o.upper[0], 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(o.upper[2], 48.0f / 255.0f);
    EXPECT_EQ(RenderSceneLights.keyOn, 0);

    // Full terrain shadow keeps half the sun; half shadow three quarters.
    Dcb* o1 = &MItems[0];
    render_LightOutdoor(o1, 0x10000);
    EXPECT_FLOAT_EQ(o.sun[0], 0.5f);
    render_LightOutdoor(o1, 0x8000);
    EXPECT_FLOAT_EQ(o.sun[0], 0.75f);

    // Night vision in the own view: colour x 0.25 + light level x 0.0015625.
    LocalPlayer.nightVision = 1;
    render_SetSunLight();
    EXPECT_FLOAT_EQ(o.upper[2], 0.25f + 64.0f * 0.0015625f);
    EXPECT_FLOAT_EQ(o.lower[0], 0.05f + 0.1f);
    FollowCamState.mode = TRACKCAM_BEHIND;
    render_SetSunLight();
    EXPECT_FLOAT_EQ(o.upper[2], 1.0f);
}

TEST_F(WorldRenderTest, TintQuadCoversTheViewport)
{
    render_SetViewport(10, 20, 300, 200);
    const size_t mark = capture_Mark();
    render_DrawTintQuad(nullptr, 0, 0, 0x80FFFFFFu, 2);
    std::vector<CapturedDraw> draws = capture_Since(mark);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    const float xs[4] = { 10, 310, 10, 310 }, ys[4] = { 20, 20, 220, 220 };
    for (int i = 0; i < 4; i++) {
        const GScreenVertex& v = draws[0].vertices[i];
        EXPECT_EQ(v.x, xs[i]);
        EXPECT_EQ(v.y, ys[i]);
        EXPECT_EQ(v.z, 0.5f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.diffuse, 0x80FFFFFFu);
        EXPECT_EQ(v.tu0, (float)(i & 1));
        EXPECT_EQ(v.tv0, (float)(i >> 1));
    }
}

} // namespace
