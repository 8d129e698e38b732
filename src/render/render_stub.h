// The model renderer's mission services: detail, shadows, buildings, the
// animation controllers and faces. Least form until the renderer is built:
// each call is written to the service log; the shadow switch is kept where
// the world tick reads it.
#pragma once
#include <cstdint>

// Model shadows on (1) or off (0); the world tick and the fine step read it.
void gpm_SetShadows(int32_t on);
void gpm_SetDetail(int32_t detail);
void model_SetDetailFull();
void model_SetDetailInPlace();
void model_CreateShadowSet();
void model_FinishShadows();
void model_FreeShadowSet();
void model_FreeShadowTargets();
void model_FreeDetailTables();
void model_StepControllers();
void render_InitBuildings();
void render_InitBuildingLists();
void render_FreeBuildings();
