// The wind and the drop pool: see weather.h.
#include "terrain/weather.h"

#include "core/rand.h"
#include "terrain/env.h"

WeatherWindState WeatherWind;
MissionWind_t MissionWind;
int32_t WeatherKind;
WeatherDrop WeatherDrops[WEATHER_DROPS];

namespace {

int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

BinAngle AngleOf(int32_t compass)
{
    // A compass runs clockwise from north, a mathematical angle counter-clockwise from east: 90
    // gives 0 and 0 gives 16384 << 16, a quarter turn. The 32-bit cast wraps negative results, so
    // 270 becomes 0x80000000.
    return (BinAngle)(uint32_t)((((int64_t)90 - compass) * 65536 / 360) << 16);
}

// The drift follows `along`; both setters share the rest.
void Wind(int32_t compass, int32_t speed, BinAngle along)
{
    WeatherWindState& w = WeatherWind;
    w.compass = compass;
    w.speed = speed;
    w.angle = AngleOf(compass);
    // 64-bit: the product overflows 32 bits from speed 33 up (speed 234 is
    // exactly one unit a tick).
    const int64_t perTick = (int64_t)speed * 65536000 / 60 / 60 / 65;
    w.speedPerTick = Clamp32(perTick);
    int32_t s = 0, c = 0;
    math_SinCos(along, &s, &c);
    w.driftX = Clamp32(((int64_t)c * w.speedPerTick) >> 22);
    w.driftY = Clamp32(((int64_t)s * w.speedPerTick) >> 22);
    w.halfDrift[0] = 0;
    w.halfDrift[1] = w.driftX >> 1;
    w.halfDrift[2] = w.driftY >> 1;
}

} // namespace

void weather_SetWind(int32_t compass, int32_t speed)
{
    // Half a turn, since compass says where the wind comes from: 90 drifts toward negative x. Only
    // the drift turns; the stored angle still follows the compass.
    Wind(compass, speed, AngleOf(compass) - 0x80000000u);
}

void weather_RandomWind()
{
    const int32_t compass = (int32_t)(((int64_t)(math_Random() & 0xFFFF) * 360) >> 16);
    const int32_t speed = (math_Random() & 0xFFFF) >> 11;
    Wind(compass, speed, AngleOf(compass));
}

void weather_SetKind(int32_t kind)
{
    WeatherKind = kind;
}

void weather_Tick(int32_t x, int32_t y, int32_t z)
{
    int32_t fall, spawn;
    if (WeatherKind == WEATHER_RAIN) {
        fall = -20480; // 0.3125 units a tick
        spawn = 5;
    } else if (WeatherKind == WEATHER_SNOW) {
        fall = -2048;
        spawn = 1;
    } else {
        return;
    }
    const int64_t floor = (int64_t)EnvSettings.waterHeight + 1024;
    int32_t spawned = 0;
    for (WeatherDrop& d : WeatherDrops) {
        // A landed drop only frees its entry here; the entry can be filled again from the next
        // tick on.
        if (d.active && d.z <= floor) {
            d.active = 0;
            continue;
        }
        // An active drop at or below -1.0 but still above the floor is not moved; it falls through
        // and is placed anew once the spawn allowance has room.
        if (d.active && d.z > -65536) {
            d.x = (int32_t)((uint32_t)d.x + (uint32_t)WeatherWind.driftX);
            d.y = (int32_t)((uint32_t)d.y + (uint32_t)WeatherWind.driftY);
            d.z = (int32_t)((uint32_t)d.z + (uint32_t)fall);
            continue;
        }
        if (spawned >= spawn) continue;
        const BinAngle a = (BinAngle)((uint32_t)(math_Random() & 0xFFFF) << 16);
        // The distance is drawn evenly, not the area, so drops gather more densely near the view.
        const int64_t distance = (int64_t)(math_Random() & 0xFFFF) << 6; // within 64 units
        int32_t s = 0, c = 0;
        math_SinCosNearest(a, &s, &c);
        d.x = Clamp32(x + (((int64_t)c * distance) >> 22));
        d.y = Clamp32(y + (((int64_t)s * distance) >> 22));
        // 16 units above the view: rain falls that far in 52 ticks, so at 5 a tick about 260 drops
        // are in the air over a view near the water.
        d.z = Clamp32((int64_t)z + 0x100000);
        d.active = 1;
        spawned++;
    }
}

void weather_Clear()
{
    // WeatherKind stays, so a later weather_Tick under rain or snow fills the pool again.
    for (WeatherDrop& d : WeatherDrops)
        d = WeatherDrop {};
    WeatherWind = WeatherWindState {};
}
