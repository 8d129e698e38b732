// The helicopter's tuning file and flight step: see hlbn.h.
#include "weapons/hlbn.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/lineread.h"
#include "core/str.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// Reads and writes the helicopter's tuning values as key/value text and advances one helicopter by
// one fixed-point flight step. The key table drives reading, writing and listing alike, and the
// step takes its three preset altitudes from the resulting model. A step turns pilot input into
// collective, lift, thrust and turn rates, resolves water, obstacles and ground contact, then
// updates the transform and derives the angles from it. Ground and water heights come through the
// callbacks in HeloWorldIn, and damage goes through hlbn_Damage, which depends on whether this
// machine is the host. A result out of range is dropped, and the helicopter is put back to rest.
HeloFlightModel HeloModel;
PilotControls PilotCtl;
HeloOptions HeloOpts = { 1, 0, 0, 0 };
HeloWorld HeloWorldIn;

namespace {

constexpr int32_t ONE = 0x10000;
constexpr int32_t DEG2 = 0x16C16C0; // 2 degrees
constexpr int32_t DEG15 = 0xAAAAAA0;

// Takes 64-bit input so callers can add or shift 32-bit values first and clamp the sum before it
// is narrowed.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return (int32_t)(v < lo ? lo : v > hi ? hi : v);
}

// Pins an oversized value at the end of the 32-bit range instead of wrapping it to a small number
// that would pass the sanity check in Insane.
int32_t Sat(int64_t v)
{
    return Clamp(v, INT32_MIN, INT32_MAX);
}

// Multiplies by a sine or cosine with 22 fraction bits: 0x58000 times a cosine of 1.0 (0x400000)
// gives 0x58000 again. The shift rounds down, so a tiny negative product becomes -1, not 0.
int64_t Mul22(int64_t a, int64_t b)
{
    return (a * b) >> 22;
}

// INT32_MIN has no positive counterpart, so it maps to INT32_MAX and still counts as huge in the
// range checks.
int32_t Abs(int32_t v)
{
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

// ---- the tuning file ----

enum Conversion
{
    UNITS, // value x 65536
    SECONDS, // integer
    PERCENT, // (value truncated) x 655
    IGNORED,
};

// The offset is used to read and write the model through an int32_t pointer, so a field listed in
// the table must be an int32_t.
struct Key
{
    const char* name;
    Conversion conversion;
    size_t offset;
};

#define FIELD(f) offsetof(HeloFlightModel, f)
const Key Keys[] = {
    { "HALB_LOW_ALT", UNITS, FIELD(lowAlt) },
    { "HALB_MED_ALT", UNITS, FIELD(medAlt) },
    { "HALB_HIGH_ALT", UNITS, FIELD(highAlt) },
    { "RotorSpinUpTime", SECONDS, FIELD(spinUpTime) },
    { "RotorSpinDnTime", SECONDS, FIELD(spinDownTime) },
    { "medloopfadeinstart", PERCENT, FIELD(medFadeInStart) },
    { "medloopfadeinend", PERCENT, FIELD(medFadeInEnd) },
    { "medloopfadeoutstart", PERCENT, FIELD(medFadeOutStart) },
    { "medloopfadeoutend", PERCENT, FIELD(medFadeOutEnd) },
    { "medlooppitchstart", PERCENT, FIELD(medPitchStart) },
    { "medlooppitchend", PERCENT, FIELD(medPitchEnd) },
    { "medlooppitchstartp", PERCENT, FIELD(medPitchStartP) },
    { "medlooppitchendp", PERCENT, FIELD(medPitchEndP) },
    { "crsloopfadeinstart", PERCENT, FIELD(crsFadeInStart) },
    { "crsloopfadeinend", PERCENT, FIELD(crsFadeInEnd) },
    { "crslooppitchstartp", PERCENT, FIELD(crsPitchStartP) },
    { "crslooppitchendp", PERCENT, FIELD(crsPitchEndP) },
    // Accepted and without effect: the flight step takes none of its values
    // from them.
    { "HALB_MAX_VERT_SPEED", IGNORED, 0 },
    { "HALB_MIN_VERT_SPEED", IGNORED, 0 },
    { "HALB_MAX_VERT_ACCEL", IGNORED, 0 },
    { "HALB_MAX_FWRD_ACCEL", IGNORED, 0 },
    { "HALB_MAX_FORWARD", IGNORED, 0 },
    { "HALB_MIN_FORWARD", IGNORED, 0 },
    { "HALB_MAX_SIDE", IGNORED, 0 },
    { "HALB_ALT_ADJST", IGNORED, 0 },
    { "HALB_ALT_TIME", IGNORED, 0 },
    { "HALB_FDRAG_CONST", IGNORED, 0 },
    { "HALB_LDRAG_CONST", IGNORED, 0 },
};
#undef FIELD

// atof's value of the word, truncated toward zero into 32 bits after the
// conversion's multiplication; a huge or non-numeric value saturates or is
// 0 rather than being undefined.
int32_t Convert(Conversion c, const char* word)
{
    const double v = std::atof(word);
    double r = 0.0;
    switch (c) {
    case UNITS:
        r = v * 65536.0;
        break;
    case SECONDS:
        r = v;
        break;
    case PERCENT:
        // The fraction is dropped before scaling, so 20.9 becomes 20 x 655 = 13100. The writer can
        // then recover the whole percent by dividing by 655.
        r = std::trunc(v) * 655.0;
        break;
    case IGNORED:
        return 0;
    }
    // Only NaN differs from itself. It must be caught here because it would pass both range tests
    // below and reach the cast.
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return (int32_t)r;
}

} // namespace

void hlbn_DefaultFlightModel(HeloFlightModel* m)
{
    if (!m) return;
    m->lowAlt = 15 * ONE;
    m->medAlt = 20 * ONE;
    m->highAlt = 75 * ONE;
    m->spinUpTime = 7;
    m->spinDownTime = 16;
    m->medFadeInStart = 13100;
    m->medFadeInEnd = 19650;
    m->medFadeOutStart = 39300;
    m->medFadeOutEnd = 58950;
    m->medPitchStart = 13100;
    m->medPitchEnd = 52400;
    m->medPitchStartP = 13100;
    m->medPitchEndP = 98250;
    m->crsFadeInStart = 39300;
    m->crsFadeInEnd = 52400;
    m->crsPitchStartP = 51090;
    m->crsPitchEndP = 65500;
}

// Returns 1 for a key in the table, even one whose value is ignored, and 0 for an unknown key,
// leaving the model untouched. A null value is converted as an empty word and stores 0.
int hlbn_SetFlightValue(HeloFlightModel* m, const char* key, const char* value)
{
    if (!m || !key || !key[0]) return 0;
    for (const Key& k : Keys) {
        if (str_ICmp(k.name, key) != 0) continue;
        if (k.conversion == IGNORED) return 1;
        int32_t* field = (int32_t*)((char*)m + k.offset);
        *field = Convert(k.conversion, value ? value : "");
        return 1;
    }
    return 0;
}

namespace {

// The line callback has no context argument, so the model being filled and the count travel
// through these two statics. They must be set before the reader runs, and two reads cannot
// overlap.
HeloFlightModel* s_reading;
int32_t s_readCount;

int ReadLine(TokenLine* line, int32_t)
{
    if (line && line->count >= 1)
        s_readCount += hlbn_SetFlightValue(s_reading, line->tokens[0], line->tokens[1]);
    // Unknown keys do not change the return value; they are just left out of the count.
    return 0;
}

} // namespace

// Defaults go in first, so a key absent from the text keeps its default. The result counts
// recognised lines, including ignored keys and repeats of the same key, so it can exceed the
// number of fields changed.
int32_t hlbn_ReadFlightModelText(HeloFlightModel* m, const char* text, size_t length)
{
    if (!m) return 0;
    hlbn_DefaultFlightModel(m);
    if (!text) return 0;
    s_reading = m;
    s_readCount = 0;
    cfg_ReadDiskText(text, length, ReadLine);
    s_reading = nullptr;
    return s_readCount;
}

void hlbn_LoadFlightModel()
{
    hlbn_DefaultFlightModel(&HeloModel);
    s_reading = &HeloModel;
    s_readCount = 0;
    cfg_ReadDefFileDisk("h7ctrl.cfg", ReadLine);
    s_reading = nullptr;
}

// Returns the text length without its terminator, or -1 when the arguments are unusable or the
// buffer is too small. Ignored keys are not written, so they are lost when a file is read and
// saved again.
int32_t hlbn_WriteFlightModelText(const HeloFlightModel* m, char* out, size_t cap)
{
    if (!m || !out || cap == 0) return -1;
    out[0] = 0;
    size_t at = 0;
    for (const Key& k : Keys) {
        if (k.conversion == IGNORED) continue;
        const int32_t v = *(const int32_t*)((const char*)m + k.offset);
        char line[96];
        // Back into the file's own numbers: units, whole seconds, percent.
        if (k.conversion == UNITS)
            str_Format(line, sizeof line, "%s %.6f\r\n", k.name, v / 65536.0);
        else if (k.conversion == SECONDS)
            str_Format(line, sizeof line, "%s %d\r\n", k.name, (int)v);
        else
            str_Format(line, sizeof line, "%s %d\r\n", k.name, (int)(v / 655));
        const size_t n = std::strlen(line);
        // The extra byte is for the terminator. Since each line is copied with its own terminator,
        // the buffer still holds a valid string of whole lines when this returns -1.
        if (at + n + 1 > cap) return -1;
        std::memcpy(out + at, line, n + 1);
        at += n;
    }
    return (int32_t)at;
}

int32_t hlbn_FlightKeyCount()
{
    return (int32_t)(sizeof Keys / sizeof Keys[0]);
}

// Walks the whole table, ignored keys included; used tells them apart and their value is 0. An
// index out of range returns null and leaves both outputs unwritten.
const char* hlbn_FlightKeyName(int32_t i, int32_t* value, const HeloFlightModel* m, int32_t* used)
{
    if (i < 0 || i >= hlbn_FlightKeyCount()) return nullptr;
    const Key& k = Keys[i];
    if (used) *used = k.conversion != IGNORED;
    if (value) *value = k.conversion == IGNORED || !m ? 0 : *(const int32_t*)((const char*)m + k.offset);
    return k.name;
}

// ---- the flight step ----

int hlbn_StepToward(int32_t* angle, int32_t goal, int32_t maxStep, int32_t high, int32_t low)
{
    // The result is 1 once the goal is reached, 0 while still moving and -1 when a limit stopped
    // the angle. The limits are applied last and override the other two results.
    if (!angle) return 0;
    int result;
    const int64_t d = (int64_t)goal - *angle;
    // The comparison is strict: from 0 to a goal of 10 with a step of 10 the angle lands on 10 but
    // returns 0, and the next call returns 1. The difference is plain subtraction, so it does not
    // take the short way round a circle.
    if ((d < 0 ? -d : d) < maxStep) {
        *angle = goal;
        result = 1;
    } else {
        *angle = Sat((int64_t)*angle + (d > 0 ? maxStep : -(int64_t)maxStep));
        result = 0;
    }
    if (*angle > high) {
        *angle = high;
        result = -1;
    } else if (*angle < low) {
        *angle = low;
        result = -1;
    }
    return result;
}

// Only the host changes hit points, stopping at 0. Elsewhere the amount is added to pendingDamage,
// capped at 0x7FFF, and hit_points stays as it was.
void hlbn_Damage(Dcb* heli, int32_t amount)
{
    HeloState* s = hlbn_State(heli);
    if (!s || amount <= 0) return;
    if (HeloWorldIn.isHost) {
        heli->hit_points = (int16_t)(heli->hit_points > amount ? heli->hit_points - amount : 0);
    } else {
        s->pendingDamage = (int16_t)Clamp((int64_t)s->pendingDamage + amount, 0, 0x7FFF);
    }
}

void hlbn_ResetSafe(Dcb* heli, const char* why)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    Orient& p = heli->place;
    // The last sound position: the transform's, when that one is finite.
    p.x = heli->transform.m[0][3];
    p.y = heli->transform.m[1][3];
    p.z = heli->transform.m[2][3];
    // Abs keeps INT32_MIN large, so that value also fails this test and the previous place is
    // used.
    if (Abs(p.x) > HLBN_SANE_POSITION || Abs(p.y) > HLBN_SANE_POSITION || Abs(p.z) > HLBN_SANE_POSITION)
        p.x = heli->prev_place.x, p.y = heli->prev_place.y, p.z = heli->prev_place.z;
    p.pitch = p.roll = 0;
    heli->velocity = FixedVec {};
    s->rates = FixedVec {};
    s->pedalAccumulator = 0;
    s->lookYawChange = s->lookPitchChange = 0;
    Orient level = p;
    // Yaw is kept while pitch and roll are zeroed. The transform is rebuilt from place so both
    // agree before the next step reads them.
    math_OrientToFixedMatrix(&heli->transform, &level);
    s->resets++;
    sys_ErrLogF("Helicopter: %s; put back to rest at %d %d %d", why ? why : "overflow", (int)(p.x >> 16),
        (int)(p.y >> 16), (int)(p.z >> 16));
}

namespace {

bool Insane(const Dcb* o, const HeloState* s)
{
    const int32_t v[3] = { o->velocity.x, o->velocity.y, o->velocity.z };
    for (int32_t c : v)
        if (Abs(c) > HLBN_SANE_SPEED) return true;
    const int32_t r[3] = { s->rates.x, s->rates.y, s->rates.z };
    for (int32_t c : r)
        if (Abs(c) > HLBN_SANE_RATE) return true;
    const int32_t p[3] = { o->transform.m[0][3], o->transform.m[1][3], o->transform.m[2][3] };
    for (int32_t c : p)
        if (Abs(c) > HLBN_SANE_POSITION) return true;
    return false;
}

int32_t Support(Dcb* heli, int32_t dx, int32_t dy)
{
    return HeloWorldIn.support ? HeloWorldIn.support(heli, dx, dy) : 0;
}

// Without a callback this answers INT32_MIN, which loses every comparison for the highest ground.
// Water does the same, while Support falls back to height 0.
int32_t Smooth(int32_t x, int32_t y)
{
    return HeloWorldIn.smoothGround ? HeloWorldIn.smoothGround(x, y) : INT32_MIN;
}

int32_t Water()
{
    return HeloWorldIn.waterLevel ? HeloWorldIn.waterLevel() : INT32_MIN;
}

// Never below 1, so the damage thresholds still work for an object without a definition.
int32_t MaxHitPoints(const Dcb* o)
{
    return o->def && o->def->hp > 0 ? o->def->hp : 1;
}

// Our helicopter model stands on its skids at its origin: nothing of it
// lies below, so only an object without a model keeps the 2.0 clearance.
int32_t ModelClearance(const Dcb* o)
{
    return o->model ? 0 : HLBN_NO_MODEL_CLEARANCE;
}

} // namespace

void hlbn_FlightControl(Dcb* o, PilotControls* ctl)
{
    HeloState* s = hlbn_State(o);
    if (!s || !ctl) return;
    PilotControls& in = *ctl;
    uint32_t& flags = s->flags;
    // 1
    if (in.collectiveSteps != 0) {
        in.request |= 0x100;
        in.collectiveAxis = in.collectiveSteps;
    }
    // 2
    const int16_t lookYaw0 = s->lookYaw, lookPitch0 = s->lookPitch;
    // 3
    const int32_t M = MaxHitPoints(o);
    const int32_t h = o->hit_points;
    // A wreck gets all damage bits first, which keeps the two voice warnings below silent.
    if (h < 1) s->damage = 0xFFFF;
    // The thresholds are 16, 11 and 3 sixty-fourths of the maximum: with 400 hit points they fall
    // at 100, 68 and 18. The bit test makes each warning sound once.
    if (h <= (M << 4) >> 6 && !(s->damage & HLBN_DMG_ENGINES)) {
        s->damage |= HLBN_DMG_ENGINES;
        hlbn_Voice(o, "OCV_ENGINESDMG");
    }
    if (h <= (M * 11) >> 6) s->damage |= HLBN_DMG_WORN;
    if (h <= (M * 3) >> 6 && !(s->damage & HLBN_DMG_TAIL_ROTOR)) {
        s->damage |= HLBN_DMG_TAIL_ROTOR;
        hlbn_Voice(o, "OCV_FANTAILDMG");
    }
    // 4
    Orient& pl = o->place;
    s->pitchWord = (int16_t)((int32_t)pl.pitch >> 16);
    // Saved before any change to the collective, because step 19 measures this step's change
    // against it.
    s->previousCollective = s->collective;
    s->groundClearance = ModelClearance(o);
    // 5
    const bool external = HeloWorldIn.externalCamera != 0;
    {
        // The look angle is kept as the high 16 bits of a binary angle. Pitch is limited to +35
        // degrees and -21 degrees, or -35 with the external camera; yaw to 100 degrees either way.
        const int32_t low = external ? (int32_t)0xE71C71E0 : (int32_t)0xF1111120;
        const int64_t p = ((int64_t)s->lookPitch + in.lookPitch) << 16;
        s->lookPitch = (int16_t)((Clamp(p, low, 0x18E38E20) + 0x8000) >> 16);
    }
    const int32_t y = Clamp(((int64_t)s->lookYaw + in.lookYaw) << 16, -0x471C7180, 0x471C7180);
    s->lookYaw = (int16_t)(((int64_t)y + 0x8000) >> 16);
    // 6
    if (in.request & 0x10) flags ^= HLBN_FREE_LOOK;
    // T is how far the nose turns to follow the look, and C takes the same angle off the look so
    // the view stays on its target. With the external camera T is an eighth of the look yaw, at
    // most about 3.5 degrees: 8 degrees gives 1. In free look both stay 0.
    int32_t T = 0, C = 0;
    if (!(flags & HLBN_FREE_LOOK)) {
        T = external ? Clamp(((int64_t)y + 4) >> 3, -0x2800000, 0x2800000) : y;
        C = -(int32_t)(((int64_t)T + 0x8000) >> 16);
    }
    // 7
    if (h <= (M * 3) >> 6 && !(flags & HLBN_LANDED))
        s->pedalAccumulator = (int16_t)(s->pedalAccumulator - 60);
    // 8
    {
        int16_t a = (int16_t)(s->pedalAccumulator + in.pedal);
        // An eighth leaks away each step, so a held pedal settles at about seven times its input
        // and fades after release.
        a = (int16_t)(a - (int16_t)((a + 4) >> 3));
        s->pedalAccumulator = a;
        const int32_t P = a * 3072;
        // The stronger of pedal and look sets the turn rate; they are not added together.
        s->rates.x = Abs(P) > Abs(T) ? P : T;
    }
    // 9
    if (in.toggles & 0x10) {
        flags ^= HLBN_ENGINE_ON;
        if (flags & HLBN_ENGINE_ON) hlbn_Sound(o, "ENG_HLBRN_STRT");
    }
    if (in.toggles & 0x20) {
        if (s->damage & HLBN_DMG_GEAR)
            hlbn_Voice(o, "OCV_GEARDMG");
        else
            flags ^= HLBN_GEAR_DOWN, flags |= HLBN_GEAR_MOVED;
    }
    if (in.toggles & 0x40) {
        if (s->damage & HLBN_DMG_BAY)
            hlbn_Voice(o, "OCV_BAYDMG");
        else
            flags ^= HLBN_BAY_OPEN;
    }
    if ((in.toggles & 0x80) && (flags & HLBN_STORES_FITTED)) {
        // Jettison: the wing racks go, their store types stay for the FARP.
        flags &= ~HLBN_STORES_FITTED;
        for (int i = 6; i < HLBN_HARDPOINTS; i++)
            s->hardpoints[i] &= 0x0F;
        hlbn_ThrowWings(o);
        hlbn_Sound(o, "EFAMS_OFF");
        hlbn_StoresChanged(o);
    }
    // 10: ground probes
    int32_t sn, cs;
    math_SinCosNearest(pl.yaw, &sn, &cs);
    const int32_t ax = (int32_t)Mul22(cs, 0x58000), ay = (int32_t)Mul22(sn, 0x58000); // 5.5 ahead
    const int32_t sx = (int32_t)Mul22(-sn, 0x16000), sy = (int32_t)Mul22(cs, 0x16000); // 1.375 left
    const int32_t F = Support(o, ax, ay), B = Support(o, -ax, -ay);
    const int32_t L = Support(o, sx, sy), Rt = Support(o, -sx, -sy);
    // Clamped before the shift so the angle fits 32 bits. The probes are 11 units apart, and a
    // height difference of 1 unit becomes about 5.6 degrees; the roll probes, 2.75 apart, give
    // 22.5.
    int32_t groundPitch = Clamp((int64_t)B - F, -10 * ONE, 10 * ONE) << 10;
    const int32_t groundRoll = Clamp((int64_t)Rt - L, -0x28000, 0x28000) << 12;
    int64_t S = ((int64_t)F + B + L + Rt + 2) >> 2;
    bool obstacle = false;
    // A probe more than 2 units above the mean counts as an obstacle and becomes the support
    // height. With the front at 10 and the rest at 0 the mean is 2.5, so S becomes 10. Later
    // probes are compared with the raised S.
    if (F > S + 2 * ONE) S = F, groundPitch -= DEG2, obstacle = true;
    if (B > S + 2 * ONE) S = B, groundPitch += DEG2, obstacle = true;
    if (L > S + 2 * ONE) S = L, obstacle = true;
    if (Rt > S + 2 * ONE) S = Rt, obstacle = true;
    const int32_t x = pl.x, yy = pl.y;
    // Two heights leave this step. G, the highest of support, water and nearby smooth ground, is
    // the base for lift. R comes from the support probes alone and decides contact, so the
    // helicopter can sink into water.
    int64_t G = S;
    const int64_t around[5] = { Water(), Smooth(x + 8 * ONE, yy), Smooth(x - 8 * ONE, yy),
        Smooth(x, yy + 8 * ONE), Smooth(x, yy - 8 * ONE) };
    for (int64_t g : around)
        if (g > G) G = g;
    G += s->groundClearance;
    const int64_t R = S + s->groundClearance;
    const int64_t z = pl.z;
    // 11
    const uint32_t code = in.request & 0xF;
    // Codes 0xB and 0xC lower and raise the collective directly, while 0xD to 0xF only set a goal
    // that step 13 approaches. All of them take control away from the axis.
    if (code >= 0xB) {
        flags &= ~HLBN_COLLECTIVE_AXIS;
        s->collectiveGoal = 0;
        in.collectiveSteps = 0;
        if (code == 0xB || code == 0xC) {
            int32_t d = Abs(o->velocity.z) < 0x43BB ? 6 : 5;
            if (s->collective < 512) d = 3;
            s->collective = code == 0xB
                ? (s->collective - d < 0 ? 0 : s->collective - d)
                : (s->collective + d > HLBN_COLLECTIVE_MAX ? HLBN_COLLECTIVE_MAX : s->collective + d);
        } else {
            const int32_t alt = code == 0xD ? HeloModel.lowAlt
                : code == 0xE               ? HeloModel.medAlt
                                            : HeloModel.highAlt;
            s->collectiveGoal = Clamp(alt / HLBN_COLLECTIVE_HEIGHT, 0, HLBN_COLLECTIVE_MAX);
        }
    }
    // 12
    if (in.request & 0x100) {
        const int32_t v = in.collectiveAxis;
        if (!(flags & HLBN_COLLECTIVE_AXIS)) {
            // The axis must move more than 100 from its last used value before it takes over, so a
            // resting stick cannot cancel a preset. That step only sets the flag; the collective
            // follows from the next one.
            if (Abs(s->lastCollectiveAxis - v) > 100) flags |= HLBN_COLLECTIVE_AXIS;
        } else {
            int32_t D = 125;
            if (s->collective < 512) {
                const int32_t cap = v > 0 ? 450 : 150;
                // Below 512 a larger divisor gives finer control. At collective 256 it is 265, so
                // an axis of 1000 lowers the collective by 4; above 512 the divisor is 125 and the
                // same axis lowers it by 8.
                D = (((512 - s->collective) * 140) >> 8) + 125;
                if (D > cap) D = cap;
            }
            s->lastCollectiveAxis = v;
            s->collective = Clamp((int64_t)s->collective - ((D >> 1) + v) / D, 0, HLBN_COLLECTIVE_MAX);
            s->collectiveGoal = 0;
        }
    }
    // 13
    if (s->collectiveGoal != 0) {
        if (s->collectiveGoal == s->collective) {
            s->collectiveGoal = 0;
        } else {
            // The pace is about three quarters of the height in units: 8 units up gives 2 + 4 = 6
            // per step. While sinking it is cut by a third with no minimum, so close to the ground
            // it can reach 0 and hold the collective.
            int64_t r = ((z - R) >> 18) + ((z - R) >> 17);
            if (o->velocity.z <= -0x200)
                r = r * 2 / 3;
            else if (r < 3)
                r = 3;
            if (r > 9) r = 9;
            s->collective
                = Clamp((int64_t)s->collective + Clamp((int64_t)s->collectiveGoal - s->collective, -r, r), 0,
                    HLBN_COLLECTIVE_MAX);
        }
    }
    // 15: lift
    int64_t Hc = (int64_t)s->collective * HLBN_COLLECTIVE_HEIGHT;
    if (in.request & 0x200) Hc = 300 * ONE;
    if (!(flags & HLBN_ENGINE_ON)) Hc = 0;
    // Up to 160 units the asked height is squeezed between the ground and 160: with ground at 40
    // and 80 asked, He is 60 and the target is 100.
    const int64_t He
        = (flags & HLBN_ENGINE_ON) && Hc > 160 * ONE ? Hc : ((160 * (int64_t)ONE - G) * Hc) / (160 * ONE);
    const int64_t L1 = Clamp((He - z + G) >> 8, 0, 2560);
    // Preserves the first 15 units over high ground, where the squeeze leaves little: with ground
    // at 80 and 10 asked, He is only 5, but this term still pulls toward 10.
    const int64_t L2 = Clamp(((Hc < 15 * ONE ? Hc : 15 * ONE) - z + G) >> 9, 0, 1280);
    int64_t lift = L1 > L2 ? L1 : L2;
    // Thins the lift with altitude: full at 180 units, half at 340 and none at 500.
    if (lift > 0 && z > 180 * ONE) lift = lift * (500 * (int64_t)ONE - z) / (320 * ONE);
    // 16: sideslip
    const int32_t vx = o->velocity.x, vy = o->velocity.y;
    const BinAngle track
        = (BinAngle)(int64_t)(std::atan2((double)vy, (double)vx) * 4294967296.0 / (2 * M_PI));
    int32_t slip = (int32_t)(pl.yaw - track);
    int32_t v16 = slip >> 16;
    if (slip > 0x40000000) v16 = 0x3000;
    if (slip < -0x40000000) v16 = -0x3000;
    const int32_t hs = math_FastDistance(Abs(vx), Abs(vy), 0);
    // The direction of a very small velocity means little, so the displayed slip is cut to a
    // quarter and then a sixteenth as speed drops. The forces below fade through hc, which is 0 at
    // standstill.
    if (hs < 0x800) v16 >>= 2;
    if (hs < 0x400) v16 >>= 2;
    s->sideslip = (int16_t)(s->sideslip + ((v16 - s->sideslip + 8) >> 4));
    const int32_t hc = hs < ONE ? hs : ONE;
    int32_t ss, sc;
    math_SinCos((BinAngle)slip, &ss, &sc);
    const int32_t side = (int32_t)Mul22(ss, hc), fwd = (int32_t)Mul22(sc, hc);
    if (HeloOpts.slipControl) {
        // This bank lasts only for the current step's thrust and roll rate, since place gets its
        // angles from the transform again at the end.
        pl.roll += (BinAngle)((uint32_t)side << 13);
    } else {
        int64_t f = slip;
        // Slip beyond 90 degrees is folded back, so 170 counts as 10, and then capped at 45. At a
        // speed of 1 unit or more the nose turns toward the motion by up to about 0.7 degrees per
        // step.
        if (f > 0x40000000) f = 0x80000000LL - f;
        if (f < -0x40000000) f = f + 0x80000000LL;
        f = Clamp(f, -0x20000000, 0x20000000);
        s->rates.x = Sat((int64_t)s->rates.x - ((((f + 0x20) >> 6) * hc) >> 16));
    }
    int32_t Fs = (side >> 7) + (side >> 6);
    // 17
    const int64_t hAbove = (z - R) & ~(int64_t)0xFFFF;
    if ((in.request & 0x200) && lift > 0) {
        int32_t e = (Abs(fwd) >> 6) + (Abs(fwd) >> 5);
        // hAbove is in whole units. The bonus is full up to 16, at most 1 from 17 to 32, and 0
        // above that.
        if (hAbove > 16 * ONE) e = e > 1 ? 1 : 0;
        if (hAbove > 32 * ONE) e = e > 1 ? 1 : 0;
        if (hAbove > 48 * ONE) e = e > 1 ? 1 : 0;
        lift += e;
    }
    // 18
    int32_t sp0, cp0;
    math_SinCos(pl.pitch, &sp0, &cp0);
    int64_t t = Mul22(sp0, fwd);
    // Nose-down flight costs less height than nose-up flight gains: the loss is quartered, halved
    // again below 40 units and once more below 20, where a sixteenth remains.
    if (t < 0) {
        if (hAbove < 20 * ONE) t >>= 1;
        if (hAbove < 40 * ONE) t >>= 1;
        t >>= 2;
    }
    lift += t >> 2;
    // 19
    {
        int64_t load = Abs(Fs >> 6) + 6 * ((int64_t)s->collective - s->previousCollective) + 65 + (t >> 8);
        load = (in.request & 0x200) ? 100 : Clamp(load, 35, 100);
        const int64_t f = s->rotorSpeed / HLBN_ROTOR_FRACTION_DIV;
        // The load closes an eighth of the gap per step, at most 3: from 60 toward 100 it rises by
        // 3, from 90 by 1.
        const int64_t d = Clamp((((load * f) >> 16) - s->engineLoad + 4) >> 3, -3, 3);
        s->engineLoad = (uint16_t)Clamp(s->engineLoad + d, 0, 0xFFFF);
        lift = (lift * f) >> 16;
    }
    // 20
    const int32_t pp
        = HeloOpts.limitCyclic ? (int32_t)pl.pitch : (int32_t)(((int64_t)(int32_t)pl.pitch * 0x8000) >> 16);
    const int32_t rr = (HeloOpts.limitCyclic || HeloOpts.slipControl)
        ? (int32_t)pl.roll
        : (int32_t)(((int64_t)(int32_t)pl.roll * 0x8000) >> 16);
    int32_t spp, cpp, srr, crr;
    math_SinCos((BinAngle)pp, &spp, &cpp);
    math_SinCos((BinAngle)rr, &srr, &crr);
    const int64_t cr2 = Mul22(crr, crr);
    // Squared three times, this is the eighth power of the cosine, so side thrust fades fast with
    // pitch: about 0.32 remains at 30 degrees and 0.06 at 45.
    int64_t cp8 = Mul22(cpp, cpp);
    cp8 = Mul22(cp8, cp8);
    cp8 = Mul22(cp8, cp8);
    const int64_t Af = Mul22(-Mul22(spp, 0xD0C), cr2);
    if (!HeloOpts.slipControl) Fs >>= 3;
    const int64_t As = Mul22(Mul22(srr, 0x9C9), cp8) - Fs;
    int32_t sy2, cy2;
    math_SinCos(pl.yaw, &sy2, &cy2);
    // Turns the forward and rightward acceleration by the yaw into world axes. Fs was subtracted
    // from the side part, so it works against sideways drift.
    int64_t nvx = (int64_t)vx + Mul22(cy2, Af) + Mul22(sy2, As);
    int64_t nvy = (int64_t)vy + Mul22(sy2, Af) - Mul22(cy2, As);
    int64_t nvz = (int64_t)o->velocity.z + lift - HLBN_GRAVITY;
    // 21
    int64_t rollRate = (int64_t)in.cyclicRoll << (HeloOpts.slipControl ? 15 : 13);
    int64_t pitchRate = (int64_t)in.cyclicPitch << 14;
    if (!HeloOpts.limitCyclic) {
        pitchRate = (pitchRate * 0x21000) >> 16;
        if (!HeloOpts.slipControl) rollRate = (rollRate * 0x21000) >> 16;
    }
    if (in.request & 0x200) pitchRate -= ((int64_t)(int32_t)pl.pitch + 8) >> 4;
    // 22: obstacles move the translation and kick the speed back
    int64_t tr[3] = { pl.x, pl.y, z };
    {
        int64_t hv[2] = { nvx, nvy };
        hlbn_Obstacles(o, tr, hv);
        nvx = hv[0];
        nvy = hv[1];
    }
    // 23: shake
    // (hitShake lives with the local player; the caller folds it in.)
    // 24: water
    const int32_t water = Water();
    int64_t yawRate = s->rates.x;
    // The first test keeps a world without water out of this branch. C is halved along with the
    // yaw rate so the look still matches the actual turn.
    if (water != INT32_MIN && tr[2] < (int64_t)s->groundClearance + water) {
        nvx = (nvx * 216 + 128) >> 8;
        nvy = (nvy * 216 + 128) >> 8;
        nvz = nvz < 0 ? ((nvz + 1) * 128) >> 8 : (nvz * 192 + 128) >> 8;
        pitchRate -= ((int64_t)(int32_t)pl.pitch + 4) >> 3;
        yawRate -= (yawRate + 1) >> 1;
        C -= (C + 1) >> 1;
        rollRate -= ((int64_t)(int32_t)pl.roll + 8) >> 4;
        // Deeper than half a unit, each step costs one hit point.
        if (tr[2] < (int64_t)s->groundClearance + water - 0x8000) {
            hlbn_Damage(o, 1);
            hlbn_Shake(o, 6);
        }
    }
    // 25
    pitchRate -= ((int64_t)(int32_t)pl.pitch + 4) >> 3;
    rollRate -= ((int64_t)(int32_t)pl.roll + 8) >> 4;
    // Losing a sixteenth per step limits vertical speed to about 15 times the net acceleration.
    nvz = (nvz * 240) >> 8;
    int64_t nz = tr[2] + nvz;
    // 26: damage wobble
    if (o->hit_points < 128) {
        const double d = 128 - o->hit_points, w = (double)(s->orthoTick);
        rollRate += (int64_t)(2958 * d * std::sin(0.2197802 * w)) + (int64_t)(4740 * d * std::cos(1.25 * w))
            + (int64_t)(4740 * d * std::cos(0.625 * w));
        pitchRate += (int64_t)(2700 * d * std::sin(0.1941748 * w))
            + (int64_t)(4500 * d * std::cos(1.4285714 * w)) + (int64_t)(4500 * d * std::sin(0.6666667 * w));
    }
    // 27: airborne or ground contact
    int64_t nx = tr[0], ny = tr[1];
    if (nz > R) {
        flags &= ~HLBN_LANDED;
        // The factors multiply: the last one always takes 1/128 of the horizontal speed, and
        // stores, an open bay and lowered gear each add a little more drag.
        int64_t k[4] = { ONE, ONE, ONE, 0xFE00 };
        if (flags & HLBN_STORES_FITTED) k[0] = 0xFFA0;
        if (flags & HLBN_BAY_OPEN) k[1] = 0xFFE0;
        if (flags & HLBN_GEAR_DOWN) k[2] = 0xFFE8;
        for (int64_t kk : k) {
            nvx = (nvx * kk + 0x8000) >> 16;
            nvy = (nvy * kk + 0x8000) >> 16;
        }
        nx += nvx;
        ny += nvy;
    } else {
        // Vertical speed counts only a quarter, so sliding into the ground hurts more than
        // dropping onto it.
        const int32_t impact = math_FastDistance(Abs(Sat(nvx)), Abs(Sat(nvy)), Abs(Sat(nvz)) >> 2);
        if (!(flags & (HLBN_GEAR_DOWN | HLBN_LANDED))) {
            hlbn_Damage(o, o->hit_points < 25 ? o->hit_points : 25);
            if (nvz < -0x1000) {
                hlbn_Sound(o, "IMP_HLBRON_GRND");
                if ((flags & HLBN_BAY_OPEN) && !(s->damage & HLBN_DMG_BAY)) {
                    s->damage |= HLBN_DMG_BAY;
                    hlbn_Voice(o, "OCV_BAYDMG");
                }
            }
            hlbn_Shake(o, 100);
        }
        if (impact > 0x4000) {
            // The threshold is a quarter unit per step, where the damage starts at 16; an impact
            // of 0x8000 costs 32 points.
            const int32_t d = impact >> 10;
            hlbn_Damage(o, o->hit_points < d ? o->hit_points : d);
            hlbn_Sound(o, obstacle ? "IMP_ROTOR_THING" : "IMP_HLBRON_GRND");
            const uint16_t part = (flags & HLBN_GEAR_DOWN) ? HLBN_DMG_GEAR
                : (flags & HLBN_BAY_OPEN)                  ? HLBN_DMG_BAY
                                                           : 0;
            if (part && !(s->damage & part)) {
                s->damage |= part;
                hlbn_Voice(o, part == HLBN_DMG_GEAR ? "OCV_GEARDMG" : "OCV_BAYDMG");
            }
            hlbn_Shake(o, 100);
        }
        // Height snaps to the support and nx, ny keep the values from before this step's motion,
        // so a contact step does not travel sideways.
        nz = R;
        if (Abs((int32_t)pl.roll) < DEG15 && Abs((int32_t)pl.pitch) < DEG15) {
            nvx = nvy = 0;
            if (nvz < -0x2000) {
                // A hard touch bounces at half speed: -0x4000 becomes 0x2000. The landed flag
                // waits for a contact that ends with no vertical speed.
                nvz = (nvz * 64 < 0 ? -(nvz * 64) : nvz * 64) >> 7;
            } else if (nvz < 0) {
                nvz = 0;
            }
            if (nvz == 0) {
                flags |= HLBN_LANDED;
                flags &= ~HLBN_GEAR_MOVED;
            }
        } else {
            nvx = (nvx * 120 < 0 ? -(nvx * 120) : nvx * 120) >> 7;
            nvy = (nvy * 120 < 0 ? -(nvy * 120) : nvy * 120) >> 7;
            nvz = (nvz * 120 < 0 ? -(nvz * 120) : nvz * 120) >> 7;
        }
        // Each contact step closes a quarter of the gap to the resting attitude, which is about 2
        // degrees nose up plus the ground slope.
        pitchRate = ((int64_t)0x16C16BE - (int32_t)pl.pitch - groundPitch) >> 2;
        rollRate = ((int64_t)-2 - (int32_t)pl.roll - groundRoll) >> 2;
        yawRate = (yawRate + 2) >> 2;
        if ((yawRate < 0 ? -yawRate : yawRate) < 0x40000) yawRate = 0;
        // Reduced like the yaw rate, so the look gives back only what the nose really turns.
        C = (int16_t)((C + 2) >> 2);
    }
    // 28
    s->turretYaw = (int16_t)(s->turretYaw + C);
    s->lookYaw = (int16_t)(s->lookYaw + C);
    // 29: the step's motion goes to the transform at once (one step a game
    // update), the look changes likewise.
    o->velocity = FixedVec { Sat(nvx), Sat(nvy), Sat(nvz) };
    s->rates = FixedVec { Sat(yawRate), Sat(pitchRate), Sat(rollRate) };
    s->lookYawChange = (int16_t)(s->lookYaw - lookYaw0);
    s->lookPitchChange = (int16_t)(s->lookPitch - lookPitch0);
    // Must come before the transform is written, because hlbn_ResetSafe takes the last good
    // position from it. Insane sees only that old position, so the new one is tested here
    // separately.
    if (Insane(o, s) || nx > HLBN_SANE_POSITION || nx < -HLBN_SANE_POSITION || ny > HLBN_SANE_POSITION
        || ny < -HLBN_SANE_POSITION || nz > HLBN_SANE_POSITION || nz < -HLBN_SANE_POSITION) {
        hlbn_ResetSafe(o, "flight step overflowed");
        return;
    }
    o->prev_place = pl;
    FixedMatrix& m = o->transform;
    m.m[0][3] = (int32_t)nx;
    m.m[1][3] = (int32_t)ny;
    m.m[2][3] = (int32_t)nz;
    math_FixedRotateAngles(&m, (BinAngle)s->rates.x, (BinAngle)s->rates.y, (BinAngle)s->rates.z);
    // 30
    if (++s->orthoTick % 310 == 0) math_OrthonormalizeFixed(&m);
    // The matrix holds the true attitude and the angles follow from it, so a change made only to
    // place does not survive the step.
    math_FixedMatrixToAngles(&pl, &m);
    o->flags |= DCB_STATIC;
}
