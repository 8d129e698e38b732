// The terrain's scorch marks as mission start and teardown ask for them.
// Least form until they are built: each call is written to the service log.
#pragma once
#include <cstdint>

void scorch_Init();
void scorch_CreateBuffers();
void scorch_LoadTexture();
void scorch_FreeBuffers();
void scorch_Free();
// A scorch mark on the terrain at (x, y) for an explosion kind (7: a wreck
// or a debris piece landing; 8: the model-group class); least form: logged
// as "polytrn_AddScorchByKind <x> <y> <kind>".
void polytrn_AddScorchByKind(int32_t x, int32_t y, int32_t kind);
