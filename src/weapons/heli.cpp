#include "weapons/heli.h"

#include "ai/aiveh.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "render/viewer.h"
#include "soldiers/hook.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/itemdef.h"

void heli_PrepareMission()
{
    for (int32_t id = HELI_FIRST_TYPE; id <= HELI_LAST_TYPE; id++)
        item_EnableById(id);
    item_EnableById(HELI_EXTRA_TYPE_A);
    item_EnableById(HELI_EXTRA_TYPE_B);
    hlbn_MissionSetup();
}

namespace {

// The local player's helicopter seen from its own seat: the cockpit model
// is drawn in place of the outside.
bool CockpitView(const Dcb* o)
{
    return o && o == hlbn_LocalHeli() && !CinePlaying && FollowCamState.target == o
        && FollowCamState.mode == TRACKCAM_OWN_VIEW;
}

} // namespace

void hlbn_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    if (!CockpitView(object)) {
        hook_GnrcDraw(level, frustum, object, levelIndex);
        return;
    }
    // The cockpit shows while the gun display is on (F3); nothing without
    // a cockpit model.
    const ModelHeader* cockpit = object->def ? object->def->model_display : nullptr;
    if (!cockpit || !(GameSettings.showgun & 1) || cockpit->lodCount <= 0) return;
    int32_t at = levelIndex < cockpit->lodCount ? levelIndex : cockpit->lodCount - 1;
    if (at < 0) at = 0;
    RenderModel* inside = cockpit->lods[at] ? cockpit->lods[at] : cockpit->lods[0];
    if (inside) hook_GnrcDraw(inside, frustum, object, at);
}

uint32_t hlbn_HiddenParts(const Dcb* object)
{
    HeloState* s = hlbn_State(const_cast<Dcb*>(object));
    const ModelHeader* m = object ? object->model : nullptr;
    if (!s || !m || !m->nodes) return 0;
    uint32_t hidden = 0;
    for (int32_t i = 0; i < m->nodeCount && i < 32; i++) {
        const char* name = m->nodes[i].name;
        // Blades below two thirds of full speed, the disc above one third:
        // between them both show.
        const bool hide = (str_ICmp(name, "rotor") == 0 && s->rotorSpeed >= (uint32_t)HLBN_ROTOR_BLADES_BELOW)
            || (str_ICmp(name, "rotordisc") == 0 && s->rotorSpeed <= (uint32_t)HLBN_ROTOR_DISC_ABOVE)
            || (str_ICmp(name, "wings") == 0 && !(s->flags & HLBN_STORES_FITTED));
        if (hide) hidden |= 1u << i;
    }
    return hidden;
}

void hlbn_SetRenderRegisters(Dcb* object)
{
    const HeloState* s = hlbn_State(object);
    if (!s) return;
    aiveh_SetRotorRegisters(s->rotorPhase);
    // The parts this state hides, by name; any other part mask bit stays.
    const ModelHeader* m = object->model;
    uint32_t ours = 0;
    for (int32_t i = 0; m && m->nodes && i < m->nodeCount && i < 32; i++) {
        const char* name = m->nodes[i].name;
        if (str_ICmp(name, "rotor") == 0 || str_ICmp(name, "rotordisc") == 0 || str_ICmp(name, "wings") == 0)
            ours |= 1u << i;
    }
    // The bits name the outside model's nodes: the cockpit model drawn in
    // its place hides none of its own.
    object->part_mask = (object->part_mask & ~ours) | (CockpitView(object) ? 0u : hlbn_HiddenParts(object));
}

NodePlacement* hlbn_NodeMatrices(ModelHeader* model, Dcb* object)
{
    return hook_GnrcNodes(model, object);
}

void aihl_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

void aihl_SetRenderRegisters(Dcb* object)
{
    aiveh_HeloControls(object);
}

int heli_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse)
{
    return hlbn_Command(id, arg1, arg2, arg3, reverse);
}

int heli_Camera(Dcb* object, Orient* out)
{
    return hlbn_Camera(object, out);
}
