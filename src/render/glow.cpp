// Stand-in of the light glows: see glow.h.
#include "render/glow.h"

#include "core/svclog.h"

void light_DrawGlows(int32_t flag)
{
    svclog_Add("light_DrawGlows %d", flag);
}
