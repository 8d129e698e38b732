#include "world/tgrp.h"

#include "soldiers/hook.h"

void tgrp_Pose(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, object, levelIndex);
}

NodePlacement* tgrp_NodeMatrices(ModelHeader* model, Dcb* object)
{
    return hook_GnrcNodes(model, object);
}
