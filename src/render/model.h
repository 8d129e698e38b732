// The model renderer's detail, shadow sets and animation controllers as
// mission start, the game loop, the world tick, the frame and teardown ask
// for them. Least form until the model renderer is built: each call is written
// to the service log.
#pragma once
#include <cstdint>

struct Dcb;

void model_SetDetailFull();
void model_SetDetailInPlace();
void model_CreateShadowSet();
void model_FinishShadows();
void model_FreeShadowSet();
void model_FreeShadowTargets();
void model_FreeDetailTables();
void model_StepControllers();
