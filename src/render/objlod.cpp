#include "render/objlod.h"

#include "core/bytes.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/gfont.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/sky.h"
#include "render/view.h"
#include "terrain/decal.h"
#include "terrain/env.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "world/tick.h"
#include "world/world.h"

float ObjLodScale = 1.0f;
int32_t ObjForcedLod;
uint32_t NodeHideMask;

namespace {

enum
{
    LOD_MIN_SIZE = 0xC000, // 0.75 pixel: smaller objects are not drawn
    DESTROY_DURATION = 50, // ticks of one destruction stage when the type gives none
    DESTROY_STEP = 25, // ticks between stages when the type gives none
    DESTROY_STAGES = 5,
    LABEL_PEOPLE = 128,
    LABEL_COLOUR = (int32_t)0xFF00FF00,
    LABEL_NAME_GAP = 15, // pixels between the line's top and the name
    LABEL_NEAR = 0x800, // the view's near plane, 1/32 unit
    SIDE_SELECTOR = 4, // texture-frame selector that takes the object's side
    TINT_MATERIAL = 2,
    TINT_FLAGS = 0x300000, // no depth write, no depth test
};

// Mission header flag that keeps decals off objects.
constexpr uint32_t MISSION_NO_OBJECT_DECALS = 0x80000;

// The level to draw at a projected size, or -1 when nothing is drawn.
int32_t ChooseLevel(const ModelHeader* m, int32_t size)
{
    if (ObjForcedLod > 0) return ObjForcedLod - 1;
    const int32_t s = math_TruncSat((double)size * (double)ObjLodScale);
    if (s <= LOD_MIN_SIZE) return -1;
    if (s > m->lodThreshold[0] || m->lodCount <= 1) return 0;
    if (s > m->lodThreshold[1]) return 1;
    if (s > m->lodThreshold[2]) return 2;
    // The lowest level falls back to a coarser routine only at the very
    // smallest sizes; between T3 and T2 a missing one draws nothing.
    if (!m->drawRoutine[3] && s <= m->lodThreshold[3])
        for (int32_t l = 2; l >= 0; l--)
            if (m->drawRoutine[l]) return l;
    return 3;
}

// Draws level `level` of the model with the item's own routine or the
// level's; nothing when the level or its routine is missing.
void DrawLevel(Dcb* o, ModelHeader* m, int32_t level, int32_t frustum)
{
    if (level < 0 || level >= GPM_MAX_LODS) return;
    // A forced level the model does not have draws nothing.
    if (ObjForcedLod > 0 && m->lodCount < ObjForcedLod) return;
    RenderModel* rm = m->lods[level];
    ModelDrawHook routine = m->drawRoutine[level];
    if (!rm || !routine) return;
    ModelDrawHook custom = o->def ? o->def->render_draw : nullptr;
    (custom ? custom : routine)(rm, frustum, o, level);
}

int32_t Clamp16(double v)
{
    if (v <= 0.0) return 0;
    if (v >= 1.0) return 0x10000;
    return (int32_t)(v * 65536.0);
}

int32_t& SwitchTick(Dcb* o)
{
    return o->class_words_a[1];
}

// The model a player's body shows to this viewer: the other side's model
// when the viewer is on another side and the type has one.
ModelHeader* ModelForViewer(Dcb* o, ModelHeader* m)
{
    const Dcb* viewer = world_PlayerObject();
    if (viewer && viewer->side != o->side && o->def && o->def->model_enemy) return o->def->model_enemy;
    return m;
}

} // namespace

float render_DestroyControls(Dcb* o)
{
    for (int32_t i = 0; i <= DESTROY_STAGES; i++)
        CtrlRegValues[CTRLREG_OBJECT_DESTROY + i] = 0;
    if (!o) return 0.0f;
    const uint32_t now = WorldTick.tickCount;
    if (o->destroy_timer != 0) {
        if ((int64_t)(int32_t)(now - (uint32_t)SwitchTick(o)) < o->destroy_timer) return 0.0f;
        o->destroy_timer = 0;
        SwitchTick(o) = (int32_t)now;
    }
    const double e = (double)(int32_t)(now - (uint32_t)SwitchTick(o));
    // A type's timing that is zero or negative would stall or reverse the
    // stages (and divide by zero): the defaults stand in.
    int32_t d = o->def ? o->def->destroy_timing[1] : 0;
    int32_t s = o->def ? o->def->destroy_timing[2] : 0;
    if (d <= 0) d = DESTROY_DURATION;
    if (s <= 0) s = DESTROY_STEP;
    for (int32_t k = 0; k < DESTROY_STAGES; k++)
        CtrlRegValues[CTRLREG_OBJECT_DESTROY + 1 + k] = Clamp16((e - (double)k * s) / d);
    const double whole = (double)d + 4.0 * s;
    CtrlRegValues[CTRLREG_OBJECT_DESTROY] = Clamp16(e / whole);
    return (float)(e / whole);
}

void render_DrawNextModel(Dcb* o, int32_t size, int32_t frustum)
{
    if (!o) return;
    ModelHeader* m = o->final_husk_model;
    if (!m) return;
    DrawLevel(o, m, ChooseLevel(m, size), frustum);
    if (m->nodeCount > 0) sky_DrawLightPoints(o, m);
}

void render_SetObjectControls(const Dcb* o)
{
    const EnvironmentSettings& e = EnvSettings;
    const int32_t i = env_FlickerIndex(o->place.x, o->place.y, o->place.z);
    CtrlRegValues[CTRLREG_FLICKER] = e.flickerA[i];
    CtrlRegValues[CTRLREG_SWING] = e.flickerB[i];
}

void render_DrawObject(Dcb* o, int32_t size, int32_t frustum)
{
    if (!o) return;
    const bool switching = (o->flags & DCB_HUSK) != 0;
    ModelHeader* m = switching && o->husk_model ? o->husk_model : o->model;
    if (o->flags & DCB_PLAYER_BODY) m = ModelForViewer(o, m);
    if (!m) return;
    if (switching && o->final_husk_model) {
        const float p = render_DestroyControls(o);
        const float delay = o->def ? o->def->husk_swap_at_sec : 0.0f;
        const float start = o->def ? o->def->husk_swap_at : 0.0f;
        bool finished = false, fading = false;
        if (delay != 0.0f) {
            const float e = (float)(int32_t)(WorldTick.tickCount - (uint32_t)SwitchTick(o));
            if (e >= delay) (e - delay >= start ? finished : fading) = true;
        } else if (p >= 1.0f) {
            finished = true;
        } else if (p >= start) {
            fading = true;
        }
        if (finished) {
            o->husk_model = o->final_husk_model;
            o->final_husk_model = nullptr;
            m = o->husk_model;
        } else if (fading) {
            render_DrawNextModel(o, size, frustum);
        }
    }
    TexFrameSelectors[SIDE_SELECTOR] = o->side;
    render_SetObjectControls(o);
    DrawLevel(o, m, ChooseLevel(m, size), frustum);
    if (!(le_U32(MissionHeaderBytes + MHDR_FLAGS) & MISSION_NO_OBJECT_DECALS)) scar_DrawObjectDecals(o);
    // Light-point glows are left to the destruction's next model.
}

void render_DrawLabels(const ViewFrustum* view)
{
    if (!view || !OItems) return;
    HudFont* font = &HudFonts[0];
    for (int32_t i = 0; i < LABEL_PEOPLE && i < DCB_OITEMS; i++) {
        const Dcb* o = &OItems[i];
        if (!o->type_index || !o->label_on || !o->name[0]) continue;
        const FixedVec at = { o->place.x, o->place.y, o->place.z };
        FixedVec v;
        math_TransformPoint(&view->view, &at, &v);
        if (v.x < LABEL_NEAR) continue;
        // Pixels per world unit at that depth; a person right at the near
        // plane projects far off the screen, so the sums stay in doubles.
        const double s = (double)view->distance * 65536.0 / (double)v.x;
        const int32_t x = math_TruncSat(view->centreX - (double)v.y / 65536.0 * s);
        const int32_t y = math_TruncSat(view->centreY - (double)v.z / 65536.0 * s);
        const int32_t top = math_TruncSat((double)y - s);
        const int32_t p0[3] = { x, y, 0 };
        const int32_t p1[3] = { x, top, 0 };
        draw2d_LinePixels(&Screen, p0, p1, (uint32_t)LABEL_COLOUR);
        draw2d_FontText(font, x, top - LABEL_NAME_GAP, o->name, draw2d_TextColour((uint32_t)LABEL_COLOUR), 0,
            GFONT_CENTRE);
    }
}

void render_DrawUnderwaterTint(const ViewFrustum*, uint32_t colour, int32_t alpha)
{
    const uint32_t argb = ((uint32_t)(alpha & 0xFF) << 24) | (colour & 0xFFFFFFu);
    const float x0 = (float)RenderView.viewportX, y0 = (float)RenderView.viewportY;
    const float x1 = x0 + (float)RenderView.viewportWidth, y1 = y0 + (float)RenderView.viewportHeight;
    GScreenVertex v[4] {};
    const float corners[4][2] = { { x0, y0 }, { x1, y0 }, { x0, y1 }, { x1, y1 } };
    for (int k = 0; k < 4; k++) {
        v[k].x = corners[k][0];
        v[k].y = corners[k][1];
        v[k].z = 0.5f;
        v[k].rhw = 1.0f;
        v[k].diffuse = argb;
    }
    gmat_Select(ghw_GetStdMaterial(TINT_MATERIAL), TINT_FLAGS);
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
}
