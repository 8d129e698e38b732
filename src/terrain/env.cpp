// The environment's values and view steps: see env.h.
#include "terrain/env.h"

#include "core/svclog.h"
#include "terrain/particles/particle.h"

int32_t EnvFogDistance;
int32_t EnvWind;
int32_t ViewDistance = 0x7FFFFFFF;
EnvironmentSettings_t EnvSettings = { 0x5A0000, 1000 << 16, 0, 0 };
FixedVec EnvCubeCentre;

void env_ResetSettings()
{
    EnvSettings = EnvironmentSettings_t { 0x5A0000, 1000 << 16, 0, 0 };
    EnvCubeCentre = FixedVec {};
    PartTimeScale = 1.0f;
}

void env_ApplyToView()
{
    svclog_Add("env_ApplyToView");
}

void env_DrawSunGlare()
{
    svclog_Add("env_DrawSunGlare");
}
