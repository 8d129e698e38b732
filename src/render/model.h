// The model renderer's detail, shadow sets, animation controllers and faces
// as mission start, the game loop, the world tick, the frame and teardown ask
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
// Places the face record (handle, 0 = none) on its object.
void model_FaceSetPosition(uint16_t handle, Dcb* object);
void model_UpdateFaces();
