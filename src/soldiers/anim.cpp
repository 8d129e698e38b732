/*
 * Looks up a packed four-character kind tag in two constant tables and hands back the row's draw,
 * control and node hooks. Each lookup that returns hooks goes through anim_FindRenderClass, which
 * puts the first row of the second table in place of a tag found nowhere, so callers use the row
 * without a null test. anim_BindModelHooks runs the same lookup over a loaded model's level tags
 * and stores the results in the model.
 */
#include "soldiers/anim.h"

#include "ai/aiveh.h"
#include "render/models/gpmfile.h"
#include "soldiers/hook.h"
#include "weapons/heli.h"
#include "weapons/round.h"
#include "world/gun.h"
#include "world/mine.h"
#include "world/tgrp.h"

namespace {

// The array reference takes only literals of four characters and their terminator. The byte order
// matches anim_PackTag, so "gnrc" is 0x676E7263 from either.
constexpr uint32_t Tag(const char (&t)[5])
{
    return (uint32_t)(uint8_t)t[0] << 24 | (uint32_t)(uint8_t)t[1] << 16 | (uint32_t)(uint8_t)t[2] << 8
        | (uint32_t)(uint8_t)t[3];
}

// A real function that returns no placements, so the nodes column never holds a null pointer.
NodePlacement* NoNodes(ModelHeader*, Dcb*)
{
    return nullptr;
}

} // namespace

const RenderClassEntry RenderClasses1[RENDER_CLASSES_FIRST] = {
    { Tag("hlbn"), hlbn_DrawHook, hlbn_SetRenderRegisters, hlbn_NodeMatrices },
    { Tag("chel"), aiveh_HeloRenderSetup, aiveh_HeloControls, hook_GnrcNodes },
    { Tag("cveh"), aiveh_GroundDraw, aiveh_GroundControls, hook_GnrcNodes },
    { Tag("cpln"), aiveh_PlaneDraw, aiveh_PlaneControls, hook_GnrcNodes },
    { Tag("tgrp"), tgrp_Pose, hook_NoControls, tgrp_NodeMatrices },
    { Tag("aihl"), aihl_DrawHook, aihl_SetRenderRegisters, hlbn_NodeMatrices },
};

// Row 0 is the fallback of anim_FindRenderClass, so the generic row must stay first.
const RenderClassEntry RenderClasses2[RENDER_CLASSES_SECOND] = {
    { Tag("gnrc"), hook_GnrcDraw, hook_NoControls, hook_GnrcNodes },
    { Tag("bldg"), hook_BldgDraw, hook_NoControls, hook_BldgNodes },
    { Tag("ewpn"), hook_EwpnDraw, hook_NoControls, hook_EwpnNodes },
    { Tag("gnrc"), hook_GnrcDraw, hook_NoControls, hook_GnrcNodes },
    { Tag("org0"), hook_PersonDraw, hook_PersonControls, hook_PersonNodes },
    { Tag("pwp0"), hook_Pwp0Draw, hook_NoControls, NoNodes },
    { Tag("door"), hook_DoorDraw, hook_NoControls, hook_DoorNodes },
    { Tag("tree"), hook_TreeDraw, hook_NoControls, hook_TreeNodes },
    { Tag("bone"), hook_PersonDraw, hook_PersonControls, hook_PersonNodes },
    { Tag("bfst"), hook_BfstDraw, hook_PersonControls, hook_BfstNodes },
    { Tag("ewep"), gun_Draw, gun_SetCtrlRegs, hook_GnrcNodes },
    { Tag("trcr"), hook_GnrcDraw, round_TracerRenderHook, hook_GnrcNodes },
    { Tag("lndm"), mine_Draw, hook_NoControls, hook_GnrcNodes },
};

uint32_t anim_PackTag(const char text[4])
{
    uint32_t tag = 0;
    bool ended = false;
    // A shorter text ends at its terminator: nothing past it is read.
    for (int i = 0; i < 4; i++) {
        const uint8_t c = ended ? 0 : (uint8_t)text[i];
        // Once a zero byte is met the flag stays set and the rest are zeros: "ab" packs to
        // 0x61620000.
        if (!c) ended = true;
        tag = (tag << 8) | c;
    }
    return tag;
}

// The first match wins, and RenderClasses1 goes first, so a tag in both tables would bind the
// earlier row.
static const RenderClassEntry* Find(uint32_t tag)
{
    for (const RenderClassEntry& row : RenderClasses1)
        if (row.tag == tag) return &row;
    for (const RenderClassEntry& row : RenderClasses2)
        if (row.tag == tag) return &row;
    return nullptr;
}

int anim_IsRenderTag(uint32_t tag)
{
    return Find(tag) != nullptr;
}

const RenderClassEntry* anim_FindRenderClass(uint32_t tag)
{
    const RenderClassEntry* row = Find(tag);
    return row ? row : &RenderClasses2[0];
}

void anim_GetPoseHooks(uint32_t tag, ModelDrawHook* draw, ModelControlHook* control)
{
    const RenderClassEntry* row = anim_FindRenderClass(tag);
    if (draw) *draw = row->draw;
    if (control) *control = row->control;
}

ModelNodesHook anim_GetPoseFlags(uint32_t tag)
{
    return anim_FindRenderClass(tag)->nodes;
}

void anim_BindModelHooks(ModelHeader* model)
{
    if (!model) return;
    const int32_t levels = model->lodCount < GPM_MAX_LODS ? model->lodCount : GPM_MAX_LODS;
    for (int32_t i = 0; i < GPM_MAX_LODS; i++) {
        // Cleared first, so a level past the model's count holds null and not an old pointer.
        model->drawRoutine[i] = nullptr;
        if (i < levels) anim_GetPoseHooks(model->kindTag[i], &model->drawRoutine[i], nullptr);
    }
    model->poseRoutine = anim_GetPoseFlags(model->kindTag[0]);
}
