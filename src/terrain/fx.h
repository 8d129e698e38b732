// Debris, rotor downwash, water wakes and the effects' device-loss hooks, as
// mission start, the world tick and teardown ask for them. Least form until
// they are built: each call is written to the service log.
#pragma once

// Device-loss hooks of the effects; the light table's device objects are
// released and its maps rebuilt through them.
void fx_ReleaseDeviceObjects();
void fx_RestoreDeviceObjects();
void fx_ResetDownwash();
void fx_ResetWakes();
void fx_CreateWakeTextures();
void fx_ReloadWakes();
void fx_FreeWakeTextures();
void fx_FreeWakes();
// One tick of the debris pieces and their effect slots.
void fx_TickDebris();
// One tick of the rotor downwash volumes.
void fx_TickDownwashVolumes();
