// Model groups that sway in rotor downwash (class "tgrp"): their drawing
// hooks. Least form until the class is built: the generic draw and
// placement.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

void tgrp_Pose(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* tgrp_NodeMatrices(ModelHeader* model, Dcb* object);
