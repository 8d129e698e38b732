// The environment block, its key files, fades and tick: see env.h.
#include "terrain/env.h"

#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/fileext.h"
#include "core/str.h"
#include "gfx/ghwstate.h"
#include "render/view.h"
#include "render/lightsel.h"
#include "terrain/skylayer.h"
#include "world/dcb.h"

// Holds the mission's light, fog, sky, water and lens settings and moves them over time. Most
// values pass through three stages: the file value set by the defaults and key files, the target,
// and the current value that rendering uses. The working order is env_SetDefaults, env_LoadFile,
// env_ApplyFileValues, then env_Reset, which jumps to the targets and lets things settle. After
// that env_Tick eases current values towards their targets and adds flicker, lightning and quakes,
// and env_ApplyToView hands fog and sky height to the renderer. Store and restore copy the block
// as little-endian words.
EnvironmentSettings EnvSettings;
int32_t ViewDistance = 0x7FFFFFFF;
// 0 until a file names a known word, then 1 dawn, 2 day, 3 dusk, 4 night. It lies outside the
// block, so env_SetDefaults does not clear it and env_Store does not save it.
int32_t TimeOfDayCode;
FixedVec EnvCubeCentre;

namespace {

// Outside the block, not saved.
LineCallback g_extraKeys;
int32_t g_pushedFog; // fog distance last given to the renderer
int32_t g_pushedSky; // sky height last given to the sky layer
int32_t g_prevFlicker;
int32_t g_springPos, g_springVel, g_slowFlicker; // flicker table B's filter

// Colour channels are worked as level << 20, so this lets a channel move at most 40 levels a tick.
const uint32_t kDefaultStep = 40 << 20;

int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

// Byte 0 is the lowest, which is blue in the 0xRRGGBB words used here.
uint32_t Byte(uint32_t word, int i)
{
    return (word >> (8 * i)) & 0xFF;
}

uint32_t SatByte(int64_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v;
}

// Decimal integer; malformed reads 0, out-of-range stops at the int32 limits,
// so a value scaled to 16.16 or finer still fits the 64 bits it is worked in.
int64_t Int(const char* text)
{
    return text ? Clamp32(strtoll(text, nullptr, 10)) : 0;
}

// The three channel values of an "_rgb" key; each is clamped to 0..255, so a
// large value cannot spill into the neighbouring channel.
uint32_t Rgb(const TokenLine* line)
{
    // Missing channels read 0, so "300 16" after the key gives 0xFF1000.
    uint32_t c = 0;
    for (int i = 1; i <= 3; i++) {
        const int64_t v = i < line->count ? Int(line->tokens[i]) : 0;
        c = (c << 8) | SatByte(v);
    }
    return c;
}

void Name(char* field, const char* value, const char* ext)
{
    // The extension goes on in this roomier buffer before the name is cut to its field. A null
    // value is taken as an empty name.
    char buf[80];
    str_Copy(buf, sizeof buf, value ? value : "");
    if (ext) file_SetExtension(buf, sizeof buf, ext);
    // A longer name is cut to what the field holds.
    str_Copy(field, ENV_NAME, buf);
}

// The colours that take part in loading and resetting. One left out would get no target from its
// file value. The order is free here, unlike the one in env_Tick.
EnvColour* Records[] = {
    &EnvSettings.ceiling,
    &EnvSettings.cloud,
    &EnvSettings.floor,
    &EnvSettings.fog,
    &EnvSettings.skyFog,
    &EnvSettings.sun,
    &EnvSettings.sky,
    &EnvSettings.ambient,
    &EnvSettings.lightLevel,
    &EnvSettings.glareDimming,
};

// Gives -1 when the path cannot be built, the file is absent or the reader fails. The reader hands
// its lines to env_ReadKey.
int ReadFile(const char* name, const char* ext)
{
    char path[80];
    if (str_Copy(path, sizeof path, name) != 0) return -1;
    if (file_SetExtension(path, sizeof path, ext) != 0) return -1;
    if (!file_Exists(path)) return -1;
    return cfg_ReadDefFile(path, env_ReadKey, 0) == 0 ? 0 : -1;
}

// k is the brightness in 1/256. Lightning colour 0x808080 at k = 200 gives 100 a channel for the
// sky, 50 for both fogs and 25 for the ambient light. The flash stays on until the next call, so a
// strike has to end with Flash(0).
void Flash(int32_t k)
{
    const uint32_t L = EnvSettings.lightningColour;
    uint32_t sky = 0, fog = 0, ambient = 0;
    for (int i = 0; i < 4; i++) {
        const int64_t v = (int64_t)Byte(L, i) * k;
        sky |= SatByte(v >> 8) << (8 * i);
        fog |= SatByte(v >> 9) << (8 * i);
        ambient |= SatByte(v >> 10) << (8 * i);
    }
    EnvSettings.sky.flash = sky;
    EnvSettings.fog.flash = fog;
    EnvSettings.skyFog.flash = fog;
    EnvSettings.ambient.flash = ambient;
    EnvSettings.sun.flash = 0;
}

void Thunder(int32_t distance, int32_t pan)
{
    snd_PlayPanned("thunder", distance, pan);
}

// One lightning countdown: decrement, then act on the value reached.
struct FlashStep
{
    // at is the countdown value that triggers the step, k the brightness given to Flash.
    int32_t at, k;
};
void Lightning(int32_t* countdown, const FlashStep* steps, int n, int32_t distance, int32_t pan)
{
    if (*countdown <= 0) {
        *countdown = 0;
        return;
    }
    // The count drops before it is compared, so a strike must start one above its first step: from
    // 11 the step at 10 fires, from 10 it is missed. Reaching 0 clears the flash and plays the
    // thunder once.
    const int32_t c = --*countdown;
    for (int i = 0; i < n; i++)
        if (steps[i].at == c) Flash(steps[i].k);
    if (c == 0) {
        Flash(0);
        Thunder(distance, pan);
    }
}

uint32_t NextRandom()
{
    // Rotates left by 9 and adds a constant when the top bit is set; callers get the low 12 bits,
    // 0 to 4095. A state of 0 would stay 0 for good, so the seed must not be 0. The state is in
    // the block and is saved with it.
    uint32_t s = EnvSettings.randomState;
    s = (s << 9) | (s >> 23);
    if (s & 0x80000000u) s += 0x1ABB09;
    EnvSettings.randomState = s;
    return s & 0xFFF;
}

int32_t Fade(int32_t current, int32_t target)
{
    // Moves 1/32 of the remaining distance. The 31 rounds upward moves up, so a rising value
    // arrives exactly: a gap of 1 moves by 1. A falling value comes to rest up to 31 raw steps
    // above its target.
    return (int32_t)(((int64_t)target - current + 31) >> 5);
}

// The sign of the step is ignored, and a step of 0 holds the value still. The negation is done in
// 64 bits because INT32_MIN has no positive int32.
int32_t Limit(int32_t move, int32_t step)
{
    const int64_t s = step < 0 ? -(int64_t)step : step;
    if (move > s) return (int32_t)s;
    if (move < -s) return (int32_t)-s;
    return move;
}

// Shifts each item in use by raw 16.16 steps: x by 0 to 63, y by -512 to 508. For r = 0xABC that
// is 42 and -272. Each item draws a new number, so a quake also advances the generator that drives
// the flicker. The unsigned sums wrap instead of overflowing.
void Quake(uint32_t* r)
{
    if (!OItems) return;
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        Dcb* p = &OItems[i];
        if (!p->type_index) continue;
        p->place.x = (int32_t)((uint32_t)p->place.x + ((*r >> 6) & 0x3F));
        p->place.y = (int32_t)((uint32_t)p->place.y + (uint32_t)((int32_t)(int8_t)(*r & 0xFF) * 4));
        *r = NextRandom();
    }
}

} // namespace

// Colours and most fading values are set as file values only; nothing reaches the targets until
// env_ApplyFileValues.
void env_SetDefaults()
{
    EnvironmentSettings& e = EnvSettings;
    e = EnvironmentSettings {};
    str_Copy(e.skyMap1, ENV_NAME, "cld_day1.pcx");
    str_Copy(e.skyMap2, ENV_NAME, "cld_day1b.pcx");
    str_Copy(e.sunModel, ENV_NAME, "fsun.3di");
    str_Copy(e.glareModel, ENV_NAME, "fglare.3di");
    str_Copy(e.starModel, ENV_NAME, "fstar.3di");
    e.sunSlope = 60;
    e.lightningColour = 0x808080;
    e.ceiling.file = 0x333640;
    e.cloud.file = 0x808080;
    e.floor.file = 0x2E1A1A;
    e.fog.file = 0xC0C0FF;
    // This value also serves as the "not set" mark that the fog_rgb key tests, so the two must be
    // changed together.
    e.skyFog.file = 0xC0C0FF;
    e.sun.file = 0x646440;
    e.sky.file = 0x404064;
    e.ambient.file = 0x202020;
    e.lightLevel.file = 0x404040;
    e.glareDimming.file = 0x404040;
    e.terrainColour = 0xFFFFFF;
    // The inverse that terrain_rgb works out for white: 32640 / 255 = 128 in each channel.
    e.terrainInverse = 0x808080;
    e.vertexColour = 0x808080;
    e.waterColour = 0x4080C0;
    e.murkColour = 0x308080;
    e.fogType = 1;
    e.fogLimit = 0x4000000;
    e.flickerAmount = 256;
    e.fogDistanceFile = 0x4000000;
    e.fovFile = 0x500000;
    e.skyHeightFile = 200;
    // These live outside the block, so assigning a fresh block does not clear them.
    g_prevFlicker = g_springPos = g_springVel = g_slowFlicker = 0;
    g_pushedFog = g_pushedSky = 0;
}

// The terrain file is read first, so the environment file overrides it; after a failure the second
// is not read. Keys found in neither file keep what the block held, so defaults must be set
// before. The callback is dropped at the end and is not used by later key reads.
int env_LoadFile(const char* terrainName, const char* envName, LineCallback callback)
{
    g_extraKeys = callback;
    int result = 0;
    if (terrainName && ReadFile(terrainName, "trn") != 0) result = -1;
    if (result == 0 && envName && envName[0] && ReadFile(envName, "env") != 0) result = -1;
    g_extraKeys = nullptr;
    return result;
}

int env_ReadKey(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count < 1) return 0; // the end-of-file call, or a blank line
    // The caller's callback sees each line first, and a non-zero answer claims it, even for a key
    // known below.
    if (g_extraKeys && g_extraKeys(line, lineNumber) != 0) return 0;
    EnvironmentSettings& e = EnvSettings;
    const char* key = line->tokens[0];
    const char* v1 = line->count > 1 ? line->tokens[1] : "";
    struct ColourKey
    {
        const char* key;
        EnvColour* colour;
        uint32_t* word;
    };
    // Each row fills either a colour record or a plain word. ambient_rgb and ground_rgb write the
    // same record, so the later line wins.
    const ColourKey colours[] = {
        { "sun_rgb", &e.sun, nullptr },
        { "ambient_rgb", &e.ambient, nullptr },
        { "ground_rgb", &e.ambient, nullptr },
        { "sky_rgb", &e.sky, nullptr },
        { "lightning_rgb", nullptr, &e.lightningColour },
        { "cloud_rgb", &e.cloud, nullptr },
        { "ceiling_rgb", &e.ceiling, nullptr },
        { "floor_rgb", &e.floor, nullptr },
        { "vertex_rgb", nullptr, &e.vertexColour },
        { "water_rgb", nullptr, &e.waterColour },
        { "murk_rgb", nullptr, &e.murkColour },
        { "skyfog_rgb", &e.skyFog, nullptr },
    };
    for (const ColourKey& c : colours) {
        if (str_ICmp(key, c.key) != 0) continue;
        if (c.colour) c.colour->file = Rgb(line);
        else *c.word = Rgb(line);
        return 0;
    }
    if (str_ICmp(key, "fog_rgb") == 0) {
        const uint32_t c = Rgb(line);
        // The sky fog follows the first fog colour only while it still has its default. A
        // skyfog_rgb line overrides it whether it comes before or after, unless it gives that same
        // default.
        if (e.skyFog.file == 0xC0C0FF) e.skyFog.file = c; // no sky-fog colour of its own yet
        e.fog.file = c;
    } else if (str_ICmp(key, "terrain_rgb") == 0) {
        const uint32_t c = Rgb(line);
        e.terrainColour = c;
        uint32_t inv = 0;
        for (int i = 0; i < 3; i++) {
            const uint32_t b = Byte(c, i);
            // The factor that brings the channel to about half brightness: 200 gives 163 and 255
            // gives 128, while 100 would need 326 and is held at 255. A channel of 0 takes 128,
            // which avoids the division.
            inv |= (b ? (32640 / b > 255 ? 255 : 32640 / b) : 128) << (8 * i);
        }
        e.terrainInverse = inv;
    } else if (str_ICmp(key, "sun_slope") == 0) {
        e.sunSlope = Clamp32(Int(v1));
    } else if (str_ICmp(key, "sky_height") == 0) {
        e.skyHeightFile = Clamp32(Int(v1) * 65536);
    } else if (str_ICmp(key, "sky_speed") == 0) {
        e.skySpeedFile = Clamp32(Int(v1) * 1024);
    } else if (str_ICmp(key, "water_height") == 0) {
        // The file gives half units: 21 becomes 0xA8000, which is 10.5. Fractions in the text are
        // dropped by the integer read.
        e.waterHeight = Clamp32(Int(v1) * 32768);
    } else if (str_ICmp(key, "water_opacity") == 0) {
        const double d = strtod(v1, nullptr) * 65536.0;
        // The limits are tested before the cast, because converting an out-of-range double to
        // int32 is undefined in C++.
        e.waterOpacity = d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : (int32_t)d;
    } else if (str_ICmp(key, "sky_map1") == 0) {
        Name(e.skyMap1, v1, "pcx");
    } else if (str_ICmp(key, "sky_map2") == 0) {
        Name(e.skyMap2, v1, "pcx");
    } else if (str_ICmp(key, "fog_level") == 0) {
        e.fogDistanceFile = Clamp32(Int(v1) * 65536);
    } else if (str_ICmp(key, "fog_type") == 0) {
        e.fogType = Clamp32(Int(v1));
    } else if (str_ICmp(key, "sun_3di") == 0) {
        Name(e.sunModel, v1, nullptr);
    } else if (str_ICmp(key, "glare_3di") == 0) {
        Name(e.glareModel, v1, nullptr);
    } else if (str_ICmp(key, "star_3di") == 0) {
        Name(e.starModel, v1, nullptr);
    } else if (str_ICmp(key, "timeofday") == 0) {
        static const char* const words[] = { "dawn", "day", "dusk", "night" };
        // Cleared first, so an unknown word leaves 0, not the previous time of day.
        TimeOfDayCode = 0;
        for (int i = 0; i < 4; i++)
            if (str_ICmp(v1, words[i]) == 0) TimeOfDayCode = i + 1;
    }
    return 0;
}

// Sets targets and leaves current values alone, so by itself it starts a fade; env_Reset after it
// makes the change immediate. It also ends any quake, lightning or darkening and restarts the
// random sequence from a fixed seed.
void env_ApplyFileValues()
{
    EnvironmentSettings& e = EnvSettings;
    for (EnvColour* c : Records)
        c->target = c->file;
    e.sunCoverTarget = e.sunCoverFile;
    e.fovTarget = e.fovFile;
    e.fogDistanceTarget = e.fogDistanceFile;
    e.skyHeightTarget = e.skyHeightFile;
    e.skySpeedTarget = e.skySpeedFile;
    e.quakeTicks = 0;
    e.darkening = 0;
    e.darkeningDecay = 0;
    e.lightningA = 0;
    e.lightningB = 0;
    e.randomState = 0x12333333;
}

// Reads the targets, so env_ApplyFileValues must come first. That call also clears the quake and
// lightning counts, which would otherwise run out during the ticks below.
void env_Reset()
{
    EnvironmentSettings& e = EnvSettings;
    for (EnvColour* c : Records)
        env_InitColour(c);
    e.fogDistance = e.fogDistanceTarget;
    e.sunCover = e.sunCoverTarget;
    e.fov = e.fovTarget;
    e.skyHeight = e.skyHeightTarget;
    e.skySpeed = e.skySpeedTarget;
    e.fogDistanceStep = 0x3E80000; // 1000.0 a tick
    // Makes the next env_ApplyToView send fog and sky height again, as long as they are not 0.
    g_pushedFog = 0;
    g_pushedSky = 0;
    // Running ticks fills flicker table entries, lets the flicker filters settle and passes the
    // colours through the light-level scaling. The sky scroll moves on by 255 steps too.
    for (int i = 0; i < 255; i++)
        env_Tick();
}

int32_t env_FlickerIndex(int32_t x, int32_t y, int32_t z)
{
    // The position shifts the table index, so lights in different places do not flicker in step:
    // one unit in x or y is 4 entries, one in z is 2. The mask needs ENV_FLICKER to be a power of
    // two.
    return (int32_t)(((uint32_t)EnvSettings.flickerIndex + (uint32_t)(x >> 14) + (uint32_t)(y >> 14)
                         + (uint32_t)(z >> 15))
        & (ENV_FLICKER - 1));
}

void env_InitColour(EnvColour* c)
{
    // The raw target, not yet scaled by light level or darkening; the next env_StepColour replaces
    // it.
    c->current = c->target;
    c->flash = 0;
    for (int i = 0; i < 4; i++) {
        c->channel[i] = (int32_t)(Byte(c->target, i) << 20);
        c->step[i] = kDefaultStep;
    }
}

// Sets only the speed, so the new target must be in place before the call. From 0 to 160 in 32
// ticks gives 5 levels a tick. env_StepColour also moves at most an eighth of the remaining gap,
// so the last 40 levels of that fade go slower and the whole takes longer than asked.
void env_FadeColorTo(EnvColour* c, int32_t ticks)
{
    const int64_t n = ticks < 1 ? 1 : ticks;
    for (int i = 0; i < 4; i++) {
        int64_t d = ((int64_t)Byte(c->target, i) << 20) - c->channel[i] + n / 2;
        if (d < 0) d = -d;
        c->step[i] = Clamp32(d / n);
    }
}

void env_StepColour(EnvColour* c)
{
    EnvironmentSettings& e = EnvSettings;
    // Colours are scaled by the light level, the light level by the glare dimming, and that by the
    // neutral 0x404040. This chain is why env_Tick steps those two first.
    uint32_t m = e.lightLevel.current;
    if (c == &e.lightLevel) m = e.glareDimming.current;
    else if (c == &e.glareDimming) m = 0x404040;
    int64_t s = 0x8000 - (int64_t)e.darkening;
    if (s < 0) s = 0;
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        const int64_t limit = c->step[i] < 0 ? -(int64_t)c->step[i] : c->step[i];
        int64_t move = (((int64_t)Byte(c->target, i) << 20) - c->channel[i]) >> 3;
        if (move > limit) move = limit;
        if (move < -limit) move = -limit;
        c->channel[i] = Clamp32(c->channel[i] + move);
        // Rounds to the nearest level. A rising channel can stop up to 7 raw steps short because
        // of the shift above, and the rounding hides that.
        const uint32_t b = SatByte(((int64_t)c->channel[i] + 0x80000) >> 20);
        const int64_t sum = SatByte((int64_t)b + Byte(c->flash, i));
        // 0x40 is the neutral multiplier: a sum of 100 gives 3200 * 2048 >> 16 = 100. A light
        // level of 0x80 doubles it, and a darkening of 0x4000 halves it to 50. From 0x8000 on, the
        // darkening gives black.
        const int64_t v = (((sum * Byte(m, i)) >> 1) * (s >> 4)) >> 16;
        out |= SatByte(v) << (8 * i);
    }
    c->current = out;
}

void env_Tick()
{
    EnvironmentSettings& e = EnvSettings;
    uint32_t r = NextRandom();

    // Flicker table A: squared noise through a 1/16 low-pass.
    const int32_t index = (e.flickerIndex + 1) & (ENV_FLICKER - 1);
    e.flickerIndex = index;
    // 128 bits: a restored block may hold any flicker amount.
    const int64_t sum = (((int64_t)r * r) >> 8) + 15 * (int64_t)g_prevFlicker;
    // At the default amount of 256 this is 1/16 of the sum. From rest, r = 2048 gives 16384 / 16 =
    // 1024, and table A gets 0xFFFF - 2048 = 63487. Larger values darken the entry down to 0.
    const __int128 scaled = ((__int128)sum * e.flickerAmount) >> 12;
    const int64_t f = scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : (int64_t)scaled;
    const int64_t a = 0xFFFF - 2 * f;
    e.flickerA[index] = a < 0 ? 0 : Clamp32(a);
    g_prevFlicker = (int32_t)f;

    // Flicker table B: a damped spring driven by the same value, smoothed.
    g_springPos = Clamp32((int64_t)g_springPos + g_springVel + f);
    int64_t out = ((int64_t)g_slowFlicker * 31 + g_springPos) >> 5;
    // Pulls towards 0x8000 by 1/16 of the gap and loses 1/64 of the speed. It runs after the
    // position has moved, so the new speed acts in the next tick.
    g_springVel = Clamp32(((((int64_t)0x8000 - g_springPos) >> 4) + g_springVel) * 63 >> 6);
    if (out < 0) out = 0;
    if (out > 0xFFFF) out = 0xFFFF;
    g_slowFlicker = (int32_t)out;
    e.flickerB[index] = (int32_t)out;

    e.darkening = Clamp32((int64_t)e.darkening - e.darkeningDecay);
    if (e.darkening < 0) e.darkening = 0;

    if (e.quakeTicks != 0) {
        Quake(&r);
        // A negative count gives this one shake and then ends.
        e.quakeTicks = e.quakeTicks > 0 ? e.quakeTicks - 1 : 0;
    }

    static const FlashStep stepsA[] = { { 10, 200 }, { 6, 255 }, { 4, 200 }, { 2, 255 } };
    // Table A flashes near the end of its countdown, just before the thunder. Here the light goes
    // out at 20, so the quieter-placed thunder follows 20 ticks later. All steps need a starting
    // count of at least 32.
    static const FlashStep stepsB[] = { { 31, 200 }, { 28, 150 }, { 26, 200 }, { 24, 150 }, { 23, 100 }, { 22, 50 },
        { 20, 0 } };
    // Both run before the colours are stepped, so a flash shows in the same tick. If both call
    // Flash in one tick, the second overwrites the first.
    Lightning(&e.lightningA, stepsA, 4, 0x10000, 0);
    Lightning(&e.lightningB, stepsB, 7, 0xA0000, 100);

    e.fogDistance = Clamp32((int64_t)e.fogDistance + Limit(Fade(e.fogDistance, e.fogDistanceTarget), e.fogDistanceStep));
    e.sunCover = Clamp32((int64_t)e.sunCover + Limit(Fade(e.sunCover, e.sunCoverTarget), e.sunCoverStep));
    // These three have no step limit and move by the plain 1/32 share.
    e.fov = Clamp32((int64_t)e.fov + Fade(e.fov, e.fovTarget));
    e.skyHeight = Clamp32((int64_t)e.skyHeight + Fade(e.skyHeight, e.skyHeightTarget));
    e.skySpeed = Clamp32((int64_t)e.skySpeed + Fade(e.skySpeed, e.skySpeedTarget));

    // Order matters: glare dimming feeds the light level, which feeds the others. Stepped later,
    // either would act one tick late.
    EnvColour* const order[] = { &e.glareDimming, &e.lightLevel, &e.sun, &e.sky, &e.ambient, &e.fog, &e.skyFog,
        &e.ceiling, &e.cloud, &e.floor };
    for (EnvColour* c : order)
        env_StepColour(c);

    // Near the camera the sky fog blends into the fog colour.
    const int64_t H = e.fogLimit / 2, Q = H / 2, D = e.fogDistance;
    // With a fog limit of 1024 units, H is 512 and Q is 256. At distance 384 the two colours mix
    // half and half; up to 256 the sky fog equals the fog. The second test avoids dividing by 0
    // for a limit of 0. The blend does not build up, since env_StepColour recalculates the colour
    // from its channels each tick.
    if (D < H && H - Q > 0) {
        int64_t t = D - Q;
        if (t < 0) t = 0;
        const int64_t k = t * 65536 / (H - Q);
        uint32_t c = 0;
        for (int i = 0; i < 4; i++)
            c |= SatByte((Byte(e.fog.current, i) * (65536 - k) + Byte(e.skyFog.current, i) * k) >> 16) << (8 * i);
        e.skyFog.current = c;
    }

    uint32_t mix1 = 0, mix2 = 0;
    for (int i = 0; i < 4; i++) {
        const int64_t sun = Byte(e.sun.current, i), sky = Byte(e.sky.current, i);
        // Full sky plus about 0.71 of the sun, or 0.35 in the second mix: sun 100 and sky 64 give
        // 134 and 99.
        mix1 |= SatByte((sun * 181 + sky * 257) >> 8) << (8 * i);
        mix2 |= SatByte((sun * 90 + sky * 257) >> 8) << (8 * i);
    }
    e.sunSkyMix1 = mix1;
    e.sunSkyMix2 = mix2;

    e.skyScroll = (int32_t)((uint32_t)e.skyScroll + (uint32_t)e.skySpeed);

    // Comes last so that the lights get this tick's colours.
    render_SetEnvironmentLights(e.lightLevel.current, mix1, mix2);
    light_SetChannelScale(e.lightLevel.current);
}

void env_ApplyToView()
{
    EnvironmentSettings& e = EnvSettings;
    // Fog and sky height are sent only when they differ from the last values sent; the fog colour
    // goes out on each call.
    if (e.fogDistance != g_pushedFog) {
        render_SetFog(0.5f, (float)(e.fogDistance / 65536.0), e.fogType);
        g_pushedFog = e.fogDistance;
    }
    if (e.skyHeight != g_pushedSky) {
        sky_SetHeight((float)(e.skyHeight / 65536.0));
        g_pushedSky = e.skyHeight;
    }
    ghw_SetFogColor(e.fog.current);
}

void env_WaterCrossing(const FixedVec* a, const FixedVec* b, FixedVec* out)
{
    // Sorted by height, so the ends may come in either order.
    const FixedVec* s = a->z <= b->z ? a : b;
    const FixedVec* t = s == a ? b : a;
    const int64_t g = (int64_t)EnvSettings.waterHeight - s->z;
    const int64_t dz = (int64_t)t->z - s->z;
    // No crossing when both ends are above the water, both below it, or the segment is level. out
    // is then left untouched, so the caller must fill it beforehand.
    if (g < 0 || dz == 0 || dz < g) return;
    // 0 <= g <= dz: the products need 65 bits only when both spans are huge.
    out->x = Clamp32(s->x + (int64_t)((__int128)((int64_t)t->x - s->x) * g / dz));
    // Measured from the lower end: heights 0 and 10 with water at 4 give 4/10 of the way. out may
    // be one of the two ends, since each coordinate is read before it is written.
    out->y = Clamp32(s->y + (int64_t)((__int128)((int64_t)t->y - s->y) * g / dz));
    out->z = EnvSettings.waterHeight;
}

// The names (80 bytes) go raw; everything after them is 32-bit words.
enum
{
    ENV_NAME_BYTES = 5 * ENV_NAME,
    ENV_WORDS = (ENV_BLOCK_SIZE - ENV_NAME_BYTES) / 4,
};
// Fails when the part after the names is not a whole number of 32-bit words, which the loops below
// would cut short.
static_assert(ENV_NAME_BYTES + ENV_WORDS * 4 == ENV_BLOCK_SIZE);

// Writes ENV_BLOCK_SIZE bytes. Field order and size are the saved format, so moving a field
// changes what old data means. Copying word by word lets dst have any alignment.
void env_Store(uint8_t* dst)
{
    const uint8_t* src = (const uint8_t*)&EnvSettings;
    memcpy(dst, src, ENV_NAME_BYTES);
    for (int i = 0; i < ENV_WORDS; i++) {
        uint32_t w;
        memcpy(&w, src + ENV_NAME_BYTES + 4 * i, 4);
        le_PutU32(dst + ENV_NAME_BYTES + 4 * i, w);
    }
}

// The flicker filter's state is not in the block and carries on from what it was. Fog and sky
// height reach the renderer at the next env_ApplyToView if they differ from the last ones sent.
void env_Restore(const uint8_t* src)
{
    uint8_t* dst = (uint8_t*)&EnvSettings;
    memcpy(dst, src, ENV_NAME_BYTES);
    for (int i = 0; i < ENV_WORDS; i++) {
        const uint32_t w = le_U32(src + ENV_NAME_BYTES + 4 * i);
        memcpy(dst + ENV_NAME_BYTES + 4 * i, &w, 4);
    }
    // A saved name that fills its field would run into the next one.
    char* names[] = { EnvSettings.skyMap1, EnvSettings.skyMap2, EnvSettings.sunModel, EnvSettings.glareModel,
        EnvSettings.starModel };
    for (char* n : names)
        n[ENV_NAME - 1] = 0;
}
