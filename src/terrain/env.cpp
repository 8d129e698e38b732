// The environment's values and view steps: see env.h.
#include "terrain/env.h"

#include "core/file.h"
#include "core/fileext.h"
#include "core/str.h"
#include "core/svclog.h"
#include "terrain/particles/particle.h"

int32_t EnvFogDistance;
int32_t EnvWind;
int32_t ViewDistance = 0x7FFFFFFF;
EnvironmentSettings_t EnvSettings = { 0x5A0000, 1000 << 16, 0, 0, 0xFFFFFF, 0, 0x4000000, 200, 0x4000000, {}, {}, {} };
FixedVec EnvCubeCentre;

void env_ResetSettings()
{
    EnvSettings = EnvironmentSettings_t { 0x5A0000, 1000 << 16, 0, 0, 0xFFFFFF, 0, 0x4000000, 200, 0x4000000, {}, {}, {} };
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

void env_SetDefaults()
{
    env_ResetSettings();
}

static int ReadOne(const char* name, const char* ext, LineCallback callback)
{
    char file[80];
    str_Copy(file, sizeof file, name);
    file_SetExtension(file, sizeof file, ext);
    if (!file_Exists(file)) return -1;
    return cfg_ReadDefFile(file, callback, 0) == 0 ? 0 : -1;
}

int env_LoadFile(const char* terrainName, const char* envName, LineCallback callback)
{
    static LineCallback extra;
    extra = callback;
    LineCallback each = [](TokenLine* line, int32_t n) -> int {
        if (extra && line) extra(line, n);
        return 0;
    };
    if (terrainName && ReadOne(terrainName, "trn", each) != 0) return -1;
    if (envName && envName[0] && ReadOne(envName, "env", each) != 0) return -1;
    return 0;
}

void env_ApplyFileValues()
{
    svclog_Add("env_ApplyFileValues");
}

void env_Reset()
{
    svclog_Add("env_Reset");
}

void env_Tick()
{
    svclog_Add("env_Tick");
}
