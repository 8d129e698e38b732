// Emplaced guns (class "ewep"): their drawing hooks. Least form until the
// gun class is built: the generic draw, no registers set.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

void gun_Draw(RenderModel* level, int32_t frustum, Dcb* gun, int32_t levelIndex);
// The gun's yaw, pitch and barrel-spin registers.
void gun_SetCtrlRegs(Dcb* gun);
