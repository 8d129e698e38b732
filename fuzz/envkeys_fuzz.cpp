// Environment key files: any ".trn"/".env" text is read key by key through
// the terrain's callback slot into a block whose names stay terminated and
// whose fades, ticks and stored bytes stay within bounds. An input of a whole
// block's size or more is also restored as a saved block and ticked.
#include <cstdlib>
#include <cstring>

#include "core/str.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "terrain/env.h"

static int TakeSome(TokenLine* line, int32_t)
{
    // The terrain's own keys: a line it takes never reaches the environment.
    return line && line->count > 0 && str_ICmp(line->tokens[0], "take") == 0;
}

static void CheckNames()
{
    for (const char* n : { EnvSettings.skyMap1, EnvSettings.skyMap2, EnvSettings.sunModel, EnvSettings.glareModel,
             EnvSettings.starModel })
        if (!memchr(n, 0, ENV_NAME)) abort();
}

static void Run()
{
    env_ApplyFileValues();
    env_Reset();
    for (int i = 0; i < 40; i++)
        env_Tick();
    CheckNames();
    static uint8_t a[ENV_BLOCK_SIZE], b[ENV_BLOCK_SIZE];
    env_Store(a);
    env_Restore(a);
    env_Store(b);
    if (memcmp(a, b, sizeof a) != 0) abort();
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string trn = fuzz_WriteInput("input.trn", data, size);
    fuzz_WriteInput("input.env", data, size);
    math_InitSinTable();
    env_SetDefaults();
    if (env_LoadFile(trn.c_str(), trn.c_str(), TakeSome) != 0) abort(); // both files exist
    Run();
    if (size >= ENV_BLOCK_SIZE) {
        env_Restore(data);
        CheckNames();
        for (int i = 0; i < 40; i++)
            env_Tick();
        FixedVec p {}, q {};
        env_WaterCrossing((const FixedVec*)&EnvSettings.fogDistance, (const FixedVec*)&EnvSettings.sunCover, &p);
        env_WaterCrossing(&q, (const FixedVec*)&EnvSettings.fov, &p);
    }
    return 0;
}
