/*
 * Draws the world view and the scene reflected in the water from the lists of visible buildings,
 * objects and people. render_World runs the passes in a fixed order, and render_ReflectionScene
 * reuses the building and object passes with the reflecting flag set. Before each draw the code
 * picks sun, interior or outdoor light, fills the shared record in WorldRender and hands it to the
 * scene lights. WorldRender also carries the camera, the water clip matrix and the shadow counts
 * from one step to the next. NodeHideMask and the light context are global too, so a pass that
 * changes them relies on the next one to set its own.
 */
#include "render/render.h"

#include <cmath>
#include <cstring>

#include "core/gameloop.h"
#include "core/settings.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "render/drawqueue.h"
#include "render/glow.h"
#include "render/lightsel.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/objlod.h"
#include "render/shadow.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/viewer.h"
#include "render/vis.h"
#include "terrain/decal.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "terrain/trndraw.h"
#include "terrain/trnquery.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "world/playerstart.h"

RenderState ModelRender = { {}, -1 };
WorldRender_t WorldRender;
// Buildings, objects, people and the shadow redraws are all drawn through this pointer. It is
// called without a null check, so a replacement must be a real function.
void (*WorldRenderDraw)(Dcb* object, int32_t size, int32_t frustum) = render_DrawObject;

// The blend mode has to be put back to -1 after the clearing, which would otherwise leave it at 0
// instead of its starting value.
void render_ResetState()
{
    memset(&ModelRender, 0, sizeof ModelRender);
    ModelRender.vertexBlendMode = -1;
}


void render_InitBuildingLists()
{
    vis_LinkViewThroughs();
}


void render_DrawSkyLayers()
{
    sky_DrawSun();
    sky_DrawGlareForCube();
}

namespace {

const uint32_t MISSION_STARS = 0x100000;
// The same bit value that render_DrawObject tests to keep decals off objects.
const uint32_t MISSION_NO_DECALS = 0x80000;
const uint32_t INDOOR_NO_WATER = 0x8; // indoor view flag: water only through a view-through
const uint32_t NO_DEPTH = 0x300000; // material flags: no depth test, no depth write

float Channel(uint32_t colour, int shift)
{
    return (float)((colour >> shift) & 0xFF) / 255.0f;
}

// Splits 0xRRGGBB into red, green and blue from 0 to 1 and ignores the top byte: 0xFF8000 gives
// 1.0, 0.502 and 0.
void Unpack(uint32_t colour, float out[3])
{
    out[0] = Channel(colour, 16);
    out[1] = Channel(colour, 8);
    out[2] = Channel(colour, 0);
}

// Night vision through the player's own eyes lifts what is lit from above
// and below toward the light level.
void NightVision(float c[3])
{
    if (!RenderViewer.nightVision() || FollowCamState.mode != TRACKCAM_OWN_VIEW) return;
    const uint32_t level = EnvSettings.lightLevel.current;
    // The colour keeps a quarter of its value and gains up to about 0.4 from the light level. With
    // a level channel of 255, black rises to 0.398 and full white drops to 0.648, so the contrast
    // shrinks. The sun colour does not pass through here.
    const int shifts[3] = { 16, 8, 0 };
    for (int i = 0; i < 3; i++)
        c[i] = c[i] * 0.25f + (float)((level >> shifts[i]) & 0xFF) * 0.0015625f;
}

// The record to the device's scene lights: the sun as the key light, the
// upper and lower colours as the hemisphere.
void ApplyLight()
{
    const ObjectLight& o = WorldRender.light;
    SceneLightSet L {};
    L.keyOn = o.on;
    for (int i = 0; i < 3; i++) {
        L.key[i] = o.sun[i];
        L.sky[i] = o.upper[i];
        L.ground[i] = o.lower[i];
        // The flat ambient is the mean of both hemisphere colours: 0.8 above and 0.4 below give
        // 0.6.
        L.ambient[i] = (o.upper[i] + o.lower[i]) * 0.5f;
    }
    L.hemisphere = o.strength;
    render_SetSceneLights(&L);
}

void UpperAndLower(uint32_t upper, uint32_t lower)
{
    ObjectLight& o = WorldRender.light;
    Unpack(upper, o.upper);
    Unpack(lower, o.lower);
    NightVision(o.upper);
    NightVision(o.lower);
    o.strength = 1.0f;
}

// Builds a texture matrix whose first coordinate is the height above the water plus 0.5. With the
// water at 2.0, a point at height 2.0 gets 0.5 and one at 1.5 gets 0. The camera matrix is applied
// first, so the result holds for one camera and water height, and each scene rebuilds it before
// drawing.
void SetWaterClip()
{
    Matrix4 w {};
    w.m[1][0] = 1.0f;
    w.m[3][0] = 0.5f - (float)EnvSettings.waterHeight / 65536.0f;
    w.m[3][3] = 1.0f;
    WorldRender.waterClip = *math_Matrix4Multiply(&RenderView.camera, &w);
}

// Projected sizes grow with the width of the view, so the scale shrinks with it to keep the level
// choice alike. Detail 2 gives 1.0 at 640 pixels and 0.5 at 1280. Any capture switch fixes the
// scale at 4.0, which favours the finer levels.
float LodScale(int32_t viewWidth)
{
    if (CaptureSwitches != 0) return 4.0f;
    // A view without width is drawn at the full screen's scale.
    const float width = viewWidth > 0 ? (float)viewWidth : 640.0f;
    return ((float)GameSettings.object_detail * 0.33f + 0.34f) * 640.0f / width;
}

// The building's slot in the building pool, -1 for any other object.
int32_t BuildingIndex(const Dcb* b)
{
    if (!DItems || b < DItems || b >= DItems + VIS_BUILDINGS) return -1;
    return (int32_t)(b - DItems);
}

bool InBuilding(const Dcb* o)
{
    for (uint32_t e : o->region_entries)
        if (e) return true;
    return false;
}

// The rooms of building bi that hold the caster, one bit each.
uint32_t CasterRooms(const Dcb* caster, int32_t bi)
{
    // An entry holds the building index from bit 20 up and the room in bits 12 to 16. Entry
    // 0x305000 is building 3, room 5, and sets bit 5 of the result when bi is 3. Entries of other
    // buildings are passed over.
    uint32_t rooms = 0;
    if (!caster) return 0;
    for (uint32_t e : caster->region_entries)
        if (e && (int32_t)(e >> 20) == bi) rooms |= 1u << ((e >> 12) & 0x1F);
    return rooms;
}

// The sums are made in 64 bits and clamped, because an object near the end of the coordinate range
// would otherwise wrap and turn its box inside out.
void Box(const Dcb* o, FixedVec* lo, FixedVec* hi)
{
    const int64_t r = o->radius;
    auto clamp = [](int64_t v) {
        return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    *lo = { clamp(o->place.x - r), clamp(o->place.y - r), clamp(o->place.z - r) };
    *hi = { clamp(o->place.x + r), clamp(o->place.y + r), clamp(o->place.z + r) };
}

void EnableLightsFor(const Dcb* o)
{
    FixedVec lo, hi;
    Box(o, &lo, &hi);
    light_EnableForBox(&lo, &hi);
}

uint32_t Triangles()
{
    uint32_t c[3];
    tex_GetDrawCounters(c);
    return c[0];
}

// A receiver redraw, counted for the shadows' detail choice.
void RedrawForShadow(const VisEntry& e)
{
    // The draw counter keeps running, so the cost of a redraw is the difference between two
    // readings. The totals are used and cleared at the start of render_World.
    const uint32_t before = Triangles();
    WorldRenderDraw(e.object, e.projectedRadius, e.frustum);
    WorldRender.shadowPolygons += (int32_t)(Triangles() - before);
    WorldRender.shadowDraws++;
}

// The lowest point of a building: its position raised by its model's lowest bound.
int64_t LowestPoint(const Dcb* b)
{
    const CollisionModel* c = b->model ? b->model->collision : nullptr;
    return (int64_t)b->place.z + (c ? c->box[4] : 0);
}

// Draws a building once, or its outside and inside in two passes when interior is set. Bits in
// word are the node groups to show, and NodeHideMask takes their inverse. With word 0x0B, pass 0
// shows node 0 in sunlight and pass 1 shows nodes 1 and 3 in interior light.
void DrawBuilding(const VisEntry& e, uint32_t word, int32_t pass, bool interior)
{
    WorldRender_t& w = WorldRender;
    Dcb* b = e.object;
    if (!interior) {
        NodeHideMask = ~word;
        render_SetSunLight();
    } else if (pass == 0) {
        // The outside (group 0) only while the outside is seen
        NodeHideMask = ~word | 0xFFFFFFFEu;
        render_SetSunLight();
    } else {
        NodeHideMask = ~word | 1u;
        render_SetInteriorLight();
    }
    bool pushed = false;
    // Only a building that reaches more than a quarter unit (0x4000) below the water gets the clip
    // matrix in a reflection.
    if (w.reflecting && LowestPoint(b) < (int64_t)EnvSettings.waterHeight - 0x4000) {
        tex_PushPassTexMatrix(&w.waterClip); // a refused push is still owed its pop
        pushed = true;
    }
    const FixedVec at = { b->place.x, b->place.y, b->place.z };
    if (GameSettings.shadow_quality > 1 && !pushed && shadow_TouchesBox(&at, b->radius)) {
        // The building is drawn once with its lights, which are then switched off so that the
        // shadow redraws do not run with them.
        EnableLightsFor(b);
        WorldRenderDraw(b, e.projectedRadius, e.frustum);
        light_DisableChosen();
        shadow_BeginReceiver();
        const int32_t bi = BuildingIndex(b);
        Dcb* caster = nullptr;
        while (shadow_NextOnReceiver(&caster, pass == 1)) {
            // Inside, a shadow is redrawn only in rooms that both hold the caster and are visible.
            // A caster in rooms 3 and 5 with only room 3 in word redraws room 3.
            if (pass == 1) NodeHideMask = ~(CasterRooms(caster, bi) & word) | 1u;
            RedrawForShadow(e);
        }
        shadow_EndReceiver();
    } else {
        EnableLightsFor(b);
        WorldRenderDraw(b, e.projectedRadius, e.frustum);
    }
    if (pushed) tex_PopPass();
}

// Eight points round the person: 0.2 in open ground, up to 1.0 deep in foliage.
float FoliageDepth(const Dcb* o)
{
    static const int32_t points[8][2] = {
        { -0x8000, -0x8000 },
        { -0x8000, 0x8000 },
        { 0x8000, 0x8000 },
        { 0x8000, -0x8000 },
        { 0xC000, 0 },
        { -0xC000, 0 },
        { 0, 0xC000 },
        { 0, -0xC000 },
    };
    int32_t n = 0;
    for (const auto& p : points)
        // Wrapping, as the terrain's own coordinates do at the world's edge.
        if (polytrn_FoliageMaskAt((int32_t)((uint32_t)o->place.x + (uint32_t)p[0]),
                (int32_t)((uint32_t)o->place.y + (uint32_t)p[1]))
            != 0)
            n++;
    // Each of the eight points found in foliage adds 0.1, so three of them give 0.5.
    return 0.1f * (float)(2 + n);
}

// Two coordinates can lie further apart than 32 bits hold, so the difference is taken in 64 bits
// and capped at INT32_MAX.
int32_t AbsDiff(int32_t a, int32_t b)
{
    const int64_t d = (int64_t)a - b;
    const int64_t v = d < 0 ? -d : d;
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// false while the person is nearer than its class starts fading.
bool PersonFade(const Dcb* o, const FixedVec* camera, float* factor)
{
    *factor = 1.0f;
    const int32_t d = math_FastDistance(
        AbsDiff(o->place.x, camera->x), AbsDiff(o->place.y, camera->y), AbsDiff(o->place.z, camera->z));
    const int32_t code = o->placement_byte;
    // The start distance, the length of the fade and its strength for codes that neither range
    // below matches. The lowest factor a person can reach is 1 minus the strength, here 0.6.
    float start = 400.0f, length = 600.0f, strength = 0.4f;
    if (code == 14 || (code >= 60 && code <= 67)) {
        start = 80.0f;
        length = 120.0f;
        strength = 0.85f;
    } else if (code == 13 || (code >= 52 && code <= 59)) {
        start = 200.0f;
        length = 400.0f;
        strength = 0.7f;
    }
    const float D = (float)d / 65536.0f;
    if (D < start) return false;
    // The fade grows from 0 at the start distance to 1 at start plus length and stays there. At
    // 700 units with the default values it is 0.5. Deep foliage (1.0) then gives a factor of about
    // 0.72, open ground (0.2) about 0.94, so the same distance hides a person better in foliage.
    const float f = std::fmin((D - start) / length, 1.0f);
    *factor = 1.0f - std::sin(f * FoliageDepth(o) * (float)M_PI / 2.0f) * strength;
    return true;
}

} // namespace

void render_SetSunLight()
{
    ObjectLight& o = WorldRender.light;
    o.on = 1;
    Unpack(EnvSettings.sun.current, o.sun);
    UpperAndLower(EnvSettings.sky.current, EnvSettings.ambient.current);
    ApplyLight();
}

// The sun is off and its colour cleared. The ceiling colour lights from above and the floor colour
// from below, in place of sky and ambient.
void render_SetInteriorLight()
{
    ObjectLight& o = WorldRender.light;
    o.on = 0;
    o.sun[0] = o.sun[1] = o.sun[2] = 0.0f;
    UpperAndLower(EnvSettings.ceiling.current, EnvSettings.floor.current);
    ApplyLight();
}

void render_LightOutdoor(Dcb* object, int32_t shade)
{
    if (shade < 0) shade = 0;
    if (shade > 0x10000) shade = 0x10000;
    // Shade takes away at most half of the sun: 0 leaves the full weight 0x10000, and full shade
    // 0x10000 leaves 0x8000, so a sun channel of 255 comes out as 0.5. The sky and ambient colours
    // are not shaded.
    const int64_t w = 0x10000 - shade / 2;
    // Four of four sun lines clear: the sun-occlusion test of objects that
    // ask for it is not kept by the object record, so every object sees the
    // whole sky.
    const int64_t d = 4;
    (void)object;
    ObjectLight& o = WorldRender.light;
    o.on = 1;
    const uint32_t sun = EnvSettings.sun.current;
    const int shifts[3] = { 16, 8, 0 };
    for (int i = 0; i < 3; i++)
        o.sun[i] = (float)((double)((sun >> shifts[i]) & 0xFF) * (double)(d * w) / (4.0 * 65536.0 * 255.0));
    UpperAndLower(EnvSettings.sky.current, EnvSettings.ambient.current);
    ApplyLight();
}

// Chooses light by the first region entry: zero means outdoors, with the terrain's shadow at the
// object's place, and anything else names a building and room. The dynamic lights round the object
// are enabled last, once the light context is set.
void render_LightObject(Dcb* object)
{
    if (!object) return;
    const uint32_t handle = object->region_entries[0];
    if (handle) {
        const int32_t bi = (int32_t)(handle >> 20);
        Dcb* building = DItems && bi < VIS_BUILDINGS ? &DItems[bi] : nullptr;
        if (building && building->model) {
            Matrix4 m;
            math_OrientToMatrix4(&m, &building->place);
            // The general interior light goes in first, then the light information of the
            // building's own model, placed by the building's position and angles.
            render_SetInteriorLight();
            render_StageObjectLightInfo(building->model, &m);
            light_SetContext(building, (int32_t)((handle >> 12) & 0x1F));
        }
    } else {
        render_LightOutdoor(
            object, polytrn_ShadowFactorAt(object->place.x, object->place.y, object->place.z));
        light_SetContext(nullptr, 0);
    }
    EnableLightsFor(object);
}

// The factor render_DrawObjects fades a person by, before its check for a support. It is 1.0 when
// an argument is null or the person is nearer than its fade start.
float render_PersonFade(const Dcb* person, const FixedVec* camera)
{
    float f = 1.0f;
    if (person && camera) PersonFade(person, camera, &f);
    return f;
}

void render_DrawBuildings()
{
    VisState_t& s = VisState;
    NodeHideMask = 0;
    render_SetSunLight();
    render_SetGlobalAlpha(1.0f);
    const int32_t count = s.buildingCount < VIS_BUILDINGS ? s.buildingCount : (int32_t)VIS_BUILDINGS;
    for (int32_t i = 0; i < count; i++) {
        const VisEntry& e = s.buildings[i];
        Dcb* b = e.object;
        if (!b) continue;
        const int32_t bi = BuildingIndex(b);
        // A building outside the pool has no visibility word and starts with no groups shown.
        uint32_t word = bi >= 0 ? s.words[bi] : 0;
        // Door groups are always drawn.
        if (b->def && (b->def->attrib & ITEMA_DOOR)) {
            // Shows the first door node and those after it up to 31: n = 5 adds 0xFFFFFFE0. The
            // range check also keeps the shift below 32, where its result would be undefined.
            const int32_t n = item_FirstDoorNode(b->def);
            if (n > 0 && n < 32) word |= 0xFFFFFFFFu << n;
        }
        light_SetContext(b, 0);
        const bool interior = (e.flags & 1) != 0;
        DrawBuilding(e, word, 0, interior);
        if (interior) DrawBuilding(e, word, 1, interior);
    }
}

void render_DrawObjects()
{
    WorldRender_t& w = WorldRender;
    VisState_t& s = VisState;
    // The building pass leaves the mask of its last building behind, which would hide nodes of
    // these models too.
    NodeHideMask = 0;
    render_SetGlobalAlpha(1.0f);
    const int32_t objects = s.objectCount < VIS_OBJECTS_MAX ? s.objectCount : (int32_t)VIS_OBJECTS_MAX;
    for (int32_t i = 0; i < objects; i++) {
        VisEntry& e = s.objects[i];
        Dcb* o = e.object;
        // The render_TOC test is made only for objects outside buildings; a nonzero result skips
        // the object.
        if (!o || (!InBuilding(o) && render_TOC(&e))) continue;
        render_LightObject(o);
        bool pushed = false;
        // The lowest point is estimated as place minus radius, in 64 bits so that it cannot wrap.
        // Unlike for buildings, there is no quarter unit of margin.
        if (w.reflecting && (int64_t)o->place.z - o->radius < EnvSettings.waterHeight) {
            tex_PushPassTexMatrix(&w.waterClip); // a refused push is still owed its pop
            pushed = true;
        }
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        if (GameSettings.shadow_quality > 2 && !pushed && o->def && shadow_TouchesBox(&at, o->radius)) {
            WorldRenderDraw(o, e.projectedRadius, e.frustum);
            light_DisableChosen();
            shadow_BeginReceiver();
            Dcb* caster = nullptr;
            // A caster counts only when its first region entry equals the object's. Both are zero
            // in the open, while indoors they must share building and room, so a shadow does not
            // pass through a wall.
            while (shadow_NextOnReceiver(&caster, InBuilding(o) ? 1 : 0))
                if (caster && caster->region_entries[0] == o->region_entries[0]) RedrawForShadow(e);
            shadow_EndReceiver();
        } else {
            WorldRenderDraw(o, e.projectedRadius, e.frustum);
        }
        if (pushed) tex_PopPass();
    }
    const int32_t people = s.peopleCount < VIS_PEOPLE_MAX ? s.peopleCount : (int32_t)VIS_PEOPLE_MAX;
    for (int32_t i = 0; i < people; i++) {
        VisEntry& e = s.people[i];
        Dcb* o = e.object;
        if (!o || (!InBuilding(o) && render_TOC(&e))) continue;
        render_LightObject(o);
        light_SetObjectContext(o, 0);
        float fade = 1.0f;
        const bool faded = !o->support && PersonFade(o, &w.camera, &fade);
        // The alpha and the blend override go together and are both put back after the draw; left
        // in place, they would carry over to whatever is drawn next.
        if (faded) {
            render_SetGlobalAlpha(fade);
            ghw_SetOverride(GHW_OVERRIDE_BLEND, 1);
        }
        WorldRenderDraw(o, e.projectedRadius, e.frustum);
        if (faded) {
            render_SetGlobalAlpha(1.0f);
            ghw_SetOverride(GHW_OVERRIDE_BLEND, -1);
        }
    }
    // Clears the contexts of the last object and person, so that the passes that follow are not
    // tied to their building.
    light_SetContext(nullptr, 0);
    light_SetObjectContext(nullptr, 0);
    render_ClearObjectLightInfo();
}

// Draws the view from back to front in stages: sky, buildings, objects, debris, water, glows,
// decals, particles, then the under-water tint and glare. The sorted queue is emptied between
// stages so that what a stage put there is drawn before the next begins. A null view draws
// nothing.
void render_World(ViewFrustum* view, int32_t)
{
    WorldRender_t& w = WorldRender;
    if (!view) return;
    // Uses the shadow counts gathered since the last call, so it has to run before they are saved
    // and cleared below.
    shadow_AdjustDetail(w.shadowPolygons, w.shadowDraws);
    w.lastShadowPolygons = w.shadowPolygons;
    w.lastShadowDraws = w.shadowDraws;
    w.shadowPolygons = w.shadowDraws = 0;
    ObjLodScale = LodScale(view->viewWidth);
    render_ClearTexFrames();
    SetWaterClip();
    w.reflecting = 0;
    w.camera = { view->camera.x, view->camera.y, view->camera.z };
    render_SetSunLight();
    vis_NearestObjects(view);
    sky_DrawSun();
    if (PlayerStart.missionFlags & MISSION_STARS) sky_DrawStars();
    tex_DrawSortedQueue();
    render_DrawBuildings();
    render_DrawObjects();
    fx_DrawDebris();
    // Lighting objects leaves the light of the last one in place, so the sun is set again for the
    // rest of the scene.
    render_SetSunLight();
    // Indoors the water shows only where a view-through sees it.
    const bool water = !((LocalIndoorBits & INDOOR_NO_WATER) && !VisState.waterSeen);
    // The water is drawn in two calls, with the queued primitives and the glows between them.
    if (water) polytrn_DrawWaterIfVisible(0);
    tex_DrawSortedQueue();
    light_DrawGlows(1);
    if (water) polytrn_DrawWaterIfVisible(1);
    if (!(PlayerStart.missionFlags & MISSION_NO_DECALS)) scar_DrawDecals();
    part_RenderAll();
    tex_DrawSortedQueue();
    const int32_t level = EnvSettings.waterHeight;
    if (level != 0) {
        sky_DrawSunReflection();
        tex_DrawSortedQueue();
    }
    // A mission without water (level 0) has nothing to be under.
    if (level != 0 && view->camera.z <= level) {
        GhwCaps caps {};
        // The tint is the water colour at half brightness, or at a quarter when the capability
        // query succeeds and reports no texture operations. 0x4080C0 becomes 0x204060 or 0x102030.
        const int shift = ghw_GetCaps(&caps) == 0 && caps.word[GHWCAP_TEXOPS] == 0 ? 2 : 1;
        const uint32_t c = EnvSettings.waterColour;
        const uint32_t tint
            = (((c >> 16 & 0xFF) >> shift) << 16) | (((c >> 8 & 0xFF) >> shift) << 8) | ((c & 0xFF) >> shift);
        render_DrawUnderwaterTint(view, tint, 0x80);
    }
    render_SetTintColour(0xFF404040u);
    sky_DrawGlareModel();
    tex_DrawSortedQueue();
    render_SetTintColour(EnvSettings.lightLevel.current);
    render_LightingOff();
}

// Redraws buildings and objects for the reflection; it sets no camera itself but uses the one in
// RenderView. The flag must be raised before the two passes, as it makes them clip what reaches
// below the water. Debris, particles and glows are added only at water quality 3.
void render_ReflectionScene()
{
    WorldRender_t& w = WorldRender;
    render_RestoreModelDefaults();
    render_SetSunLight();
    SetWaterClip();
    w.reflecting = 1;
    render_DrawBuildings();
    render_DrawObjects();
    tex_DrawSortedQueue();
    if (GameSettings.water_quality == 3) {
        fx_CollectVisibleDebris();
        fx_DrawDebris();
        part_RenderAll();
        tex_DrawSortedQueue();
        light_DrawGlows(1);
    }
    // Passes drawn after the reflection are not reflected ones.
    w.reflecting = 0;
}

// Fills the current viewport with one colour, whose top byte is passed on as given. A kind other
// than 0, 1 or 2 selects no material and draws with the one already set.
void render_DrawTintQuad(Screen2D*, int32_t, int32_t, uint32_t colour, int32_t kind)
{
    int32_t r[4];
    ghw_GetViewportRect(r);
    if (kind == 0)
        gmat_Select(ghw_GetStdMaterial(3), NO_DEPTH);
    else if (kind == 1 || kind == 2)
        gmat_Select(ghw_GetStdMaterial(2), NO_DEPTH);
    GScreenVertex v[4] {};
    // The corners run top left, top right, bottom left, bottom right, the order a strip needs to
    // make the quad from two triangles.
    const float x[4] = { (float)r[0], (float)r[2], (float)r[0], (float)r[2] };
    const float y[4] = { (float)r[1], (float)r[1], (float)r[3], (float)r[3] };
    for (int i = 0; i < 4; i++) {
        v[i].x = x[i];
        v[i].y = y[i];
        v[i].z = 0.5f;
        v[i].rhw = 1.0f;
        v[i].diffuse = colour;
        // The two bits of i give the texture corner: i = 2, the bottom left, gets 0 and 1.
        v[i].tu0 = (float)(i & 1);
        v[i].tv0 = (float)(i >> 1);
    }
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
}
