// The terrain's scorch marks as mission start and teardown ask for them.
// Least form until they are built: each call is written to the service log.
#pragma once

void scorch_Init();
void scorch_CreateBuffers();
void scorch_LoadTexture();
void scorch_FreeBuffers();
void scorch_Free();
