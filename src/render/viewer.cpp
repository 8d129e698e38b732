// Who the world is drawn for: see viewer.h.
#include "render/viewer.h"

FollowCam_t FollowCamState;

static int32_t NoNightVision()
{
    return 0;
}

RenderViewerHooks RenderViewer = { NoNightVision };
