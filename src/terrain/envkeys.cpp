// The environment key-file writer: see envkeys.h.
#include "terrain/envkeys.h"

#include <cstdarg>
#include <cstring>

#include "core/bytebuf.h"
#include "core/str.h"
#include "terrain/env.h"

// Declared apart from the body so that the printf attribute can be attached; the compiler then
// checks each format string against its arguments.
static void Line(ByteBuffer* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void Line(ByteBuffer* out, const char* fmt, ...)
{
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof text, fmt, ap);
    va_end(ap);
    bytebuf_Write(out, text, (int32_t)strlen(text));
    // The text is written by its string length, so the terminator never reaches the buffer and the
    // line end is added here for every key.
    bytebuf_Write(out, "\r\n", 2);
}

static void Rgb(ByteBuffer* out, const char* key, uint32_t c)
{
    // Red comes first and the top byte is dropped: 0x00FF8000 under "fog_rgb" gives "fog_rgb 255
    // 128 0".
    Line(out, "%s %u %u %u", key, (c >> 16) & 255, (c >> 8) & 255, c & 255);
}

// value / unit as an integer key, when the division is exact.
static void Scaled(ByteBuffer* out, const char* key, int32_t value, int32_t unit)
{
    // Zero and negative multiples pass the test too: with unit 32768, -98304 is written as -3,
    // while 40000 leaves a remainder of 7232 and writes no line.
    if (value % unit == 0) Line(out, "%s %d", key, (int)(value / unit));
}

static void Name(ByteBuffer* out, const char* key, const char* field)
{
    // One byte longer than the field and zeroed, so a name filling all 16 bytes still ends. An
    // empty name writes no line.
    char name[ENV_NAME + 1] = {};
    memcpy(name, field, ENV_NAME); // a restored field may lack its terminator
    if (name[0]) Line(out, "%s %s", key, name);
}

int env_WriteKeys(const EnvironmentSettings* e, int32_t timeOfDay, ByteBuffer* out)
{
    Rgb(out, "sun_rgb", e->sun.file);
    Rgb(out, "ambient_rgb", e->ambient.file);
    Rgb(out, "sky_rgb", e->sky.file);
    Rgb(out, "lightning_rgb", e->lightningColour);
    Rgb(out, "cloud_rgb", e->cloud.file);
    Rgb(out, "ceiling_rgb", e->ceiling.file);
    Rgb(out, "floor_rgb", e->floor.file);
    Rgb(out, "terrain_rgb", e->terrainColour);
    Rgb(out, "vertex_rgb", e->vertexColour);
    Rgb(out, "water_rgb", e->waterColour);
    Rgb(out, "murk_rgb", e->murkColour);
    // The fog colour first: it also sets a sky fog still at its default.
    Rgb(out, "fog_rgb", e->fog.file);
    Rgb(out, "skyfog_rgb", e->skyFog.file);
    Line(out, "sun_slope %d", (int)e->sunSlope);
    Scaled(out, "sky_height", e->skyHeightFile, 65536);
    Scaled(out, "sky_speed", e->skySpeedFile, 1024);
    Scaled(out, "water_height", e->waterHeight, 32768);
    // Sixteen binary places are exact in seventeen significant digits.
    Line(out, "water_opacity %.17g", (double)e->waterOpacity / 65536.0);
    Scaled(out, "fog_level", e->fogDistanceFile, 65536);
    Line(out, "fog_type %d", (int)e->fogType);
    Name(out, "sky_map1", e->skyMap1);
    Name(out, "sky_map2", e->skyMap2);
    Name(out, "sun_3di", e->sunModel);
    Name(out, "glare_3di", e->glareModel);
    Name(out, "star_3di", e->starModel);
    static const char* const words[] = { "dawn", "day", "dusk", "night" };
    // The range test also guards the table index, since code 1 is entry 0.
    if (timeOfDay >= 1 && timeOfDay <= 4) Line(out, "timeofday %s", words[timeOfDay - 1]);
    return 0;
}
