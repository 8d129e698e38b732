#include "weapons/heli.h"

#include "ai/aiveh.h"
#include "core/gamestate.h"
#include "core/settings.h"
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

void hlbn_SetRenderRegisters(Dcb* object)
{
    if (const HeloState* s = hlbn_State(object)) aiveh_SetRotorRegisters(s->rotorPhase);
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
