#include "weapons/heli.h"

#include <cstdlib>
#include <cstring>

#include "ai/aiveh.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "core/str.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/viewer.h"
#include "soldiers/hook.h"
#include "weapons/hlbn.h"
#include "weapons/ldo.h"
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

// The helicopter's parts its state shows or hides, by their names in the
// model: the blades below two thirds of full rotor speed and the disc above
// one third (between them both show); the stub wings with the stores fitted;
// each gear part while the gear doors stand open (a gear that is up is
// stowed out of sight) and the part is fitted; the bay doors with the bay.
struct PartRule
{
    const char* name;
    bool (*shown)(const HeloState* s, uint32_t bit);
    uint32_t bit;
};

bool BladesShown(const HeloState* s, uint32_t)
{
    return s->rotorSpeed < (uint32_t)HLBN_ROTOR_BLADES_BELOW;
}

bool DiscShown(const HeloState* s, uint32_t)
{
    return s->rotorSpeed > (uint32_t)HLBN_ROTOR_DISC_ABOVE;
}

bool FlagShown(const HeloState* s, uint32_t bit)
{
    return (s->flags & bit) != 0;
}

bool GearShown(const HeloState* s, uint32_t bit)
{
    return s->gear[0] != 0 && (s->flags & bit);
}

bool NeverShown(const HeloState*, uint32_t)
{
    return false;
}

const PartRule PartRules[] = {
    { "rotor", BladesShown, 0 },
    { "rotordisc", DiscShown, 0 },
    { "wingleft", FlagShown, HLBN_STORES_FITTED },
    { "wingright", FlagShown, HLBN_STORES_FITTED },
    { "gearleft", GearShown, 0x1 },
    { "geartail", GearShown, 0x2 },
    { "gearright", GearShown, 0x4 },
    { "bayleft", FlagShown, HLBN_BAY_FITTED },
    { "bayright", FlagShown, HLBN_BAY_FITTED },
    // The named points (the hardpoints, the muzzle, the dispenser) only
    // place things: their marks are never drawn.
    { "BAY_", NeverShown, 0 },
    { "EFAM_", NeverShown, 0 },
    { "gunmuzzle", NeverShown, 0 },
    { "flaredisp", NeverShown, 0 },
};

// A rule's name ending in "_" takes every name it begins.
const PartRule* RuleOf(const char* name)
{
    for (const PartRule& r : PartRules) {
        const size_t n = strlen(r.name);
        if (name && (r.name[n - 1] == '_' ? str_NICmp(name, r.name, n) == 0 : str_ICmp(name, r.name) == 0))
            return &r;
    }
    return nullptr;
}

// The local player's helicopter seen from its own seat: the cockpit model
// is drawn in place of the outside.
bool CockpitView(const Dcb* o)
{
    return o && o == hlbn_LocalHeli() && !CinePlaying && FollowCamState.target == o
        && FollowCamState.mode == TRACKCAM_OWN_VIEW;
}

const ModelNode* NamedNode(const ModelHeader* m, const char* name)
{
    for (int32_t i = 0; m && m->nodes && name && i < m->nodeCount; i++)
        if (str_ICmp(m->nodes[i].name, name) == 0) return &m->nodes[i];
    return nullptr;
}

// The store item a loaded hardpoint shows, or -1: the rack of two
// air-to-air missiles, the rocket pod, the anti-tank missile on its rail.
int32_t StoreItem(uint8_t hardpoint)
{
    const int32_t type = hardpoint & 0x0F, count = hardpoint >> 4;
    if (count == 0) return -1;
    if (type == HLBN_KIND_AIR_TO_AIR) return HELI_STORE_STINGERS;
    if (type == HLBN_KIND_ROCKETS) return HELI_STORE_ROCKETS;
    if (type == HLBN_KIND_ANTI_TANK && (count & 1)) return HELI_STORE_HELLFIRE;
    return -1;
}

// Node k of a store named "roundK" shows while the store holds k rounds or
// more; its other nodes always show.
int32_t RoundOf(const char* name)
{
    if (!name || str_NICmp(name, "round", 5) != 0) return 0;
    return atoi(name + 5);
}

// One store at its hardpoint's point, turned as the helicopter is; the
// rounds it shows.
int32_t DrawStore(Dcb* heli, const ModelNode* point, uint8_t hardpoint, int32_t levelIndex)
{
    const int32_t item = item_FindById(StoreItem(hardpoint));
    if (item < 0 || !ItemDefs) return 0;
    const ModelHeader* store = ItemDefs[item].model_normal;
    if (!store || store->lodCount <= 0) return 0;
    int32_t level = levelIndex < store->lodCount - 1 ? levelIndex : store->lodCount - 1;
    if (level < 0) level = 0;
    const RenderModel* m = store->lods[level] ? store->lods[level] : store->lods[0];
    if (!m) return 0;
    FixedMatrix at = heli->transform;
    const FixedVec local { point->pos[0], point->pos[1], point->pos[2] };
    FixedVec world;
    math_TransformPoint(&heli->transform, &local, &world);
    at.m[0][3] = world.x;
    at.m[1][3] = world.y;
    at.m[2][3] = world.z;
    Matrix4 place;
    math_FixedMatrixToFloat(&place, &at);
    static Matrix4 nodes[GPM_MAX_SEGMENTS];
    const int32_t n = m->segmentCount > 0 && m->segmentCount < GPM_MAX_SEGMENTS ? m->segmentCount : 1;
    const int32_t count = hardpoint >> 4;
    int32_t shown = 0;
    for (int32_t i = 0; i < n; i++) {
        nodes[i] = place;
        const int32_t k = i < store->nodeCount && store->nodes ? RoundOf(store->nodes[i].name) : 0;
        if (k > count) nodes[i].m[3][3] = 0.0f;
        if (k > 0 && k <= count) shown++;
    }
    model_Draw(m, nodes);
    return shown;
}

// The stores on the hardpoints, outside view only.
void DrawStores(Dcb* heli, HeloState* s, int32_t levelIndex)
{
    s->drawnStores = 0;
    s->drawnRounds = 0;
    if (!(heli->flags & DCB_STATIC)) return;
    const uint32_t shown = hlbn_StoresShown(heli);
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        if (!(shown & (1u << p))) continue;
        const ModelNode* point = NamedNode(heli->model, ldo_PositionName(p));
        const int32_t rounds = DrawStore(heli, point, s->hardpoints[p], levelIndex);
        s->drawnStores |= (uint16_t)(1u << p);
        s->drawnRounds = (uint16_t)(s->drawnRounds + rounds);
    }
}

} // namespace

void hlbn_DrawHook(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    if (!CockpitView(object)) {
        hook_GnrcDraw(level, frustum, object, levelIndex);
        if (HeloState* s = hlbn_State(object)) DrawStores(object, s, levelIndex);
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

uint32_t hlbn_StoresShown(const Dcb* heli)
{
    HeloState* s = hlbn_State(const_cast<Dcb*>(heli));
    if (!s || !heli->model) return 0;
    // The bay's only while its doors are not shut, the wings' only while
    // the stores are fitted.
    const bool bay = (s->flags & HLBN_BAY_FITTED) && s->bay != 0xFFFF;
    uint32_t shown = 0;
    for (int32_t p = bay ? 0 : 6; p < HLBN_HARDPOINTS; p++) {
        if (p >= 6 && !(s->flags & HLBN_STORES_FITTED)) break;
        if (StoreItem(s->hardpoints[p]) >= 0 && NamedNode(heli->model, ldo_PositionName(p))) shown |= 1u << p;
    }
    return shown;
}

uint32_t hlbn_HiddenParts(const Dcb* object)
{
    HeloState* s = hlbn_State(const_cast<Dcb*>(object));
    const ModelHeader* m = object ? object->model : nullptr;
    if (!s || !m || !m->nodes) return 0;
    uint32_t hidden = 0;
    for (int32_t i = 0; i < m->nodeCount && i < 32; i++) {
        const PartRule* r = RuleOf(m->nodes[i].name);
        if (r && !r->shown(s, r->bit)) hidden |= 1u << i;
    }
    return hidden;
}

void hlbn_SetRenderRegisters(Dcb* object)
{
    const HeloState* s = hlbn_State(object);
    if (!s) return;
    aiveh_SetRotorRegisters(s->rotorPhase);
    CtrlRegValues[CTRLREG_HELO_GEARDOORS] = s->gear[0];
    CtrlRegValues[CTRLREG_HELO_GEAR] = s->gear[1];
    CtrlRegValues[CTRLREG_HELO_GEARB] = s->gear[2];
    CtrlRegValues[CTRLREG_HELO_BAYDOORS] = s->bay;
    // The parts this state hides, by name; any other part mask bit stays.
    const ModelHeader* m = object->model;
    uint32_t ours = 0;
    for (int32_t i = 0; m && m->nodes && i < m->nodeCount && i < 32; i++)
        if (RuleOf(m->nodes[i].name)) ours |= 1u << i;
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
