// Stand-ins of debris, rotor downwash and wakes: see fx.h.
#include "terrain/fx.h"

#include "core/svclog.h"
#include "render/models/gpm.h"
#include "terrain/light.h"
#include "terrain/polytrn.h"

void fx_ReleaseDeviceObjects()
{
    svclog_Add("fx_ReleaseDeviceObjects");
    // Of the release order only the terrain's, the models' and the lights'
    // parts are built so far.
    gpm_OnDeviceLost();
    polytrn_DeviceLost();
    light_ReleaseDeviceObjects();
}

void fx_RestoreDeviceObjects()
{
    svclog_Add("fx_RestoreDeviceObjects");
    // Of the restore order only the terrain's, the models' and the lights'
    // parts are built so far.
    polytrn_DeviceRestore();
    gpm_OnDeviceRestore();
    light_BuildMaps();
}

void fx_ResetDownwash()
{
    svclog_Add("fx_ResetDownwash");
}

void fx_ResetWakes()
{
    svclog_Add("fx_ResetWakes");
}

void fx_CreateWakeTextures()
{
    svclog_Add("fx_CreateWakeTextures");
}

void fx_ReloadWakes()
{
    svclog_Add("fx_ReloadWakes");
}

void fx_FreeWakeTextures()
{
    svclog_Add("fx_FreeWakeTextures");
}

void fx_FreeWakes()
{
    svclog_Add("fx_FreeWakes");
}

void fx_TickDebris()
{
    svclog_Add("fx_TickDebris");
}

void fx_TickDownwashVolumes()
{
    svclog_Add("fx_TickDownwashVolumes");
}
