#include "world/gun.h"

#include "soldiers/hook.h"

void gun_Draw(RenderModel* level, int32_t frustum, Dcb* gun, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, gun, levelIndex);
}

void gun_SetCtrlRegs(Dcb*) { }
