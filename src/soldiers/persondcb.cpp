/*
 * Readies a person's model for skeletal posing: every used detail level is tagged first, since the
 * hooks are then bound from those tags.
 */
#include "soldiers/persondcb.h"

#include "render/models/gpmfile.h"
#include "soldiers/anim.h"

int32_t GameDifficulty;

void anim_BindModelParts(ModelHeader* model)
{
    if (!model) return;
    const uint32_t bone = anim_PackTag("bone");
    const uint32_t bfst = anim_PackTag("bfst");
    const int32_t levels = model->lodCount < GPM_MAX_LODS ? model->lodCount : GPM_MAX_LODS;
    for (int32_t i = 0; i < levels; i++)
        if (model->kindTag[i] != bfst) model->kindTag[i] = bone;
    anim_BindModelHooks(model);
}
