// envtool: what the environment reader sees.
//   envtool keys TERRAIN [ENV]        the ".trn" (and ".env") keys read into
//                                     the block, then the block as a mission
//                                     starts it
//   envtool block FILE                a stored block (2764 bytes) as a load
//                                     game restores it
//   envtool store TERRAIN [ENV] OUT   the started block written as a save
//                                     game stores it
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frontend.h"
#include "terrain/env.h"
#include "toolsupport.h"

// Drives the environment code on one global block, EnvSettings, and shows or saves the result. The
// keys and store commands go through Start, which reads the text files and starts the block; the
// block command fills it with env_Restore from saved bytes instead. Print then lists the fields,
// or env_Store packs them for the output file. Since the block, TimeOfDayCode and the line counter
// are globals, a run carries out one command, and tool_Init comes before it. Bad arguments end in
// Usage and exit code 2.
static const char* kTool = "envtool";

static int Usage()
{
    fprintf(stderr,
        "usage: envtool keys TERRAIN [ENV]\n"
        "       envtool block FILE\n"
        "       envtool store TERRAIN [ENV] OUT\n");
    return 2;
}

// File-level because CountLines gets no user pointer through which it could reach a counter of the
// caller. Start zeroes it before the load.
static int32_t g_lines;
// Passed to env_LoadFile as its line callback. A null line or one without tokens is not counted,
// and the answer is 0 either way.
static int CountLines(TokenLine* line, int32_t)
{
    if (line && line->count > 0) g_lines++;
    return 0;
}

// %06X sets a least width, not a limit: 0xFF prints as 0000FF, while a value with its top byte set
// prints eight digits.
static void Colour(const char* name, const EnvColour& c)
{
    printf("%-14s file %06X target %06X current %06X flash %06X\n", name, c.file, c.target, c.current, c.flash);
}

// Fields in 16.16 fixed point are divided by 65536.0, so a stored 0x18000 prints as 1.5000. The
// ones printed with %d or %X are the raw stored values.
static void Print(const EnvironmentSettings& e)
{
    printf("sky maps       \"%s\" \"%s\"\n", e.skyMap1, e.skyMap2);
    printf("models         sun \"%s\" glare \"%s\" star \"%s\"\n", e.sunModel, e.glareModel, e.starModel);
    printf("sun slope      %d\n", e.sunSlope);
    printf("water          height %.4f opacity %.4f colour %06X murk %06X\n", e.waterHeight / 65536.0,
        e.waterOpacity / 65536.0, e.waterColour, e.murkColour);
    printf("lightning      %06X countdowns %d %d\n", e.lightningColour, e.lightningA, e.lightningB);
    // Pointers into e let ten colours share one format; they stay good for this call, as e
    // outlives the table.
    const struct
    {
        const char* name;
        const EnvColour* c;
    } colours[] = { { "ceiling", &e.ceiling }, { "cloud", &e.cloud }, { "floor", &e.floor }, { "fog", &e.fog },
        { "sky fog", &e.skyFog }, { "sun", &e.sun }, { "sky", &e.sky }, { "ambient", &e.ambient },
        { "light level", &e.lightLevel }, { "glare dimming", &e.glareDimming } };
    for (const auto& c : colours)
        Colour(c.name, *c.c);
    printf("terrain        %06X inverse %06X vertex %06X\n", e.terrainColour, e.terrainInverse, e.vertexColour);
    printf("sun-sky mixes  %06X %06X\n", e.sunSkyMix1, e.sunSkyMix2);
    printf("fog            type %d distance %.4f target %.4f step %.4f file %.4f limit %.4f\n", e.fogType,
        e.fogDistance / 65536.0, e.fogDistanceTarget / 65536.0, e.fogDistanceStep / 65536.0,
        e.fogDistanceFile / 65536.0, e.fogLimit / 65536.0);
    printf("sun cover      %.4f target %.4f step %.4f file %.4f\n", e.sunCover / 65536.0, e.sunCoverTarget / 65536.0,
        e.sunCoverStep / 65536.0, e.sunCoverFile / 65536.0);
    printf("field of view  %.4f target %.4f file %.4f\n", e.fov / 65536.0, e.fovTarget / 65536.0, e.fovFile / 65536.0);
    printf("sky height     %.4f target %.4f file %.4f (16.16 units)\n", e.skyHeight / 65536.0,
        e.skyHeightTarget / 65536.0, e.skyHeightFile / 65536.0);
    printf("sky speed      %d target %d file %d scroll %d\n", e.skySpeed, e.skySpeedTarget, e.skySpeedFile,
        e.skyScroll);
    printf("earthquake     %d darkening %d decay %d\n", e.quakeTicks, e.darkening, e.darkeningDecay);
    // The mask keeps the lookup within 0 to 255 whatever index a stored block brings: 256 reads
    // entry 0. The index itself is printed unmasked.
    printf("flicker        amount %d index %d random %08X A[index] %d B[index] %d\n", e.flickerAmount,
        e.flickerIndex, e.randomState, e.flickerA[e.flickerIndex & 255], e.flickerB[e.flickerIndex & 255]);
}

// Reads the pair and starts the block as the terrain's mission start does.
static int Start(const char* terrain, const char* env, bool verbose)
{
    const std::string trn = tool_GamePath(terrain);
    const std::string envPath = env ? tool_GamePath(env) : std::string();
    // An empty path means the folder could not be resolved. envPath is also empty when no ENV was
    // given, so env is tested first.
    if (trn.empty() || (env && envPath.empty())) return tool_Fail(kTool, "no such folder");
    math_InitSinTable();
    // Defaults go in before the load; set afterwards, they would wipe what the files had just
    // given.
    env_SetDefaults();
    TimeOfDayCode = 0;
    g_lines = 0;
    const int r = env_LoadFile(trn.c_str(), env ? envPath.c_str() : nullptr, CountLines);
    if (verbose) {
        printf("read           %s (%d key lines)\n", r == 0 ? "ok" : "FAILED: a file is missing or unreadable", g_lines);
        printf("time of day    %d\n", TimeOfDayCode);
    }
    // Runs after a failed load too, so the keys command can still print a block; the result code
    // keeps the failure.
    env_ApplyFileValues();
    env_Reset();
    return r == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    const char* cmd = argv[1];
    if (strcmp(cmd, "keys") == 0 && (argc == 3 || argc == 4)) {
        const int r = Start(argv[2], argc == 4 ? argv[3] : nullptr, true);
        Print(EnvSettings);
        return r;
    }
    if (strcmp(cmd, "block") == 0 && argc == 3) {
        std::string bytes;
        if (!tool_ReadFile(argv[2], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
        // env_Restore takes no length, so the size has to match exactly before the bytes are
        // handed over.
        if (bytes.size() != ENV_BLOCK_SIZE)
            return tool_Fail(kTool, "a stored block is 2764 bytes, this file holds " + std::to_string(bytes.size()));
        env_Restore((const uint8_t*)bytes.data());
        Print(EnvSettings);
        return 0;
    }
    if (strcmp(cmd, "store") == 0 && (argc == 4 || argc == 5)) {
        const int r = Start(argv[2], argc == 5 ? argv[3] : nullptr, false);
        // Unlike keys, store stops when a file could not be read, and leaves OUT unwritten.
        if (r != 0) return tool_Fail(kTool, "a file is missing or unreadable");
        uint8_t block[ENV_BLOCK_SIZE];
        env_Store(block);
        // OUT is the last argument: argv[3] with four arguments, argv[4] when ENV stands before
        // it.
        const std::string out = argv[argc - 1];
        if (!tool_WriteFile(out, block, sizeof block)) return tool_Fail(kTool, "cannot write " + out);
        return 0;
    }
    return Usage();
}
