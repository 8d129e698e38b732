// The game's sound sets, the named game sounds and the positional game
// sounds: see sound.h.
#include "audio/sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/sndtrig.h"
#include "core/file.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "core/settings.h"

// Plays one-shot and looping sounds around a single listener, drawing triggers from two sets.
// One-shot calls work out pan, volume and heard distance, hand the trigger to sndtrig_Play and
// note the result in a short play record; delayed sounds wait in a table until their countdown
// runs out. Loops are registered as emitters, and snd_UpdateEmitters turns the loudest of them
// into mixer channels on each call. The sets must be loaded before snd_StartMission, which binds
// the fixed names to triggers. The tables hold bare pointers into the sets and to world objects,
// so they have to be cleared before either goes away.
enum
{
    SND_HALF_UNIT = 0x8000,
    SND_QUARTER_UNIT = 0x4000,
    // In 16.16 units per tick, about 1.61, which at the 62 ticks a second used by snd_Doppler is
    // about 100 units a second.
    SND_LISTENER_JUMP = 0x19CE7, // a faster listener moved by a cut, not by motion
};

static SoundTriggerSet s_gameSet;
static SoundTriggerSet s_secondSet;

// A savedSfx of -1 means the effects are not muted; any value from 0 up is the level snd_UnmuteSfx
// will put back.
SoundLevels_t SoundLevels = { 1, 255, -1 };
uint32_t SoundTick;
int32_t SoundSpeed = SND_SPEED_OF_SOUND;
SoundListener Listener;
SoundEmitter SoundEmitters[SND_EMITTERS];

// Zero counts as a blocked line in Occluded, so while this default is installed both probes fail
// and a sound 10 units away is heard as if from 20.
static int NoSightLine(const Dcb*, const Dcb*, const FixedVec*, const FixedVec*)
{
    return 0;
}

static int AlwaysPresent(const Dcb*)
{
    return 1;
}

SoundWorldHooks SoundWorld = { NoSightLine, AlwaysPresent };

namespace {

// A slot is taken while SNDDELAY_USED is set in flags. The position is a copy, so the caller's
// vector need not outlive the call that queued it.
struct DelayedSound
{
    uint32_t flags;
    int32_t countdown;
    SoundTrigger* trigger;
    FixedVec position;
};
DelayedSound s_delayed[SND_DELAYED];

// A null trigger marks a free slot; the countdown is in calls of snd_TickCooldowns, not in ticks.
struct Cooldown
{
    const SoundTrigger* trigger;
    int32_t countdown;
};
Cooldown s_cooldowns[SND_COOLDOWNS];

// Holds the lines waiting for the listener's object, oldest first. lastTick is the SoundTick at
// which a line was last taken for play, and the gaps between lines are measured from it.
struct VoiceQueue
{
    SoundTrigger* lines[SND_VOICE_QUEUE];
    int32_t count;
    uint32_t lastTick;
};
VoiceQueue s_voice;

// Ties a running channel to its emitter by value instead of by pointer, because rows of
// SoundEmitters are cleared and reused between updates.
struct EmitterKey
{
    const Dcb* owner;
    uint8_t layer, id;
};
// A zero handle marks a free channel. The index in s_channels also fixes the mixer slot,
// SND_EMITTER_SLOT plus that index.
struct EmitterChannel
{
    EmitterKey key;
    SoundHandle handle;
};
EmitterChannel s_channels[SND_EMITTER_CHANNELS];
uint32_t s_emitterTick;

// The game code's fixed sounds, bound by name at mission start.
const char* const kNamed[SND_NAMED] = {
    "HALBRN_BAY_OPEN",
    "HALBRN_BAY_CLOSE",
    "HALBRN_GEAR_DOWN",
    "HALBRN_GEAR_UP",
    "EFAMS_OFF",
    "GS_20MMTAIL",
    "ENG_HALBR_STRT",
    "FARP_START",
    "FARP_SELECT",
    "FARP_INCDEC",
    "FARP_DONE",
    "FARP_REPAIRDONE",
    "GF_SCOPE",
    "GF_SCOPE_ZERO",
    "NV_ON",
    "NV_OFF",
    "DRY_CLAYSATCH",
    "OCV_GEARUP",
    "OCV_GEARDOWN",
    "OCV_GEARDMG",
    "OCV_BAYOPEN",
    "OCV_BAYCLOSED",
    "OCV_BAYDMG",
    "OCV_CANNONDMG",
    "OCV_ROCKETDMG",
    "OCV_MISSILEDMG",
    "OCV_TADSDMG",
    "OCV_TARGETINGDMG",
    "OCV_FANTAILDMG",
    "OCV_ROTORDMG",
    "OCV_ENGINESDMG",
    "OCV_PASSWAYPNT",
    "IMP_DEBSML_WATER",
    "IMP_DEBSML_LAND",
    "IMP_DEBMED_WATER",
    "IMP_DEBMED_LAND",
    "IMP_DEBLRG_WATER",
    "IMP_DEBLRG_LAND",
    "IMP_VCL_DROP",
    "EXPLO_SHIP_TINY",
    "EXPLO_SHIP_SM",
    "EXPLO_SHIP_MED",
    "EXPLO_SHIP_LG",
    "EXPLO_SHIP_SM",
    "EXPLO_VEHCL_LG",
    "EXPLO_HELO_WATER",
    "EXPLO_HELO_LAND",
    "EXPLO_HELO_AIR",
    "SHIP_FIREALARM",
    "SHIP_GNRLALARM",
    "SHIP_HORN",
    "SHIP_GONE",
    "SHIP_HEEL",
    "SHIP_WATERFLOW",
    "SHIP_CREAK",
    "SHIP_GURGLE",
    "SHIP_CRUSH",
    "SHIP_WATERSUCK",
    "FLAME_ON",
    "FLAME_OFF",
    "SHSM_WATERFLOW",
    "SHSM_CREAK",
    "SHSM_GURGLE",
    "SHSM_CRUSH",
    "SHSM_HEEL",
    "SHSM_WATERSUCK",
    "SHSM_GONE",
    "WING_MYTARGET",
    "WING_ROGER",
    "WING_PATROL",
    "WING_RTB",
    "WING_FOLLOWENG",
    "WING_FOLLOWEVD",
    "WING_ROGER",
    "IMP_HALBRN_GRND",
    "IMP_ROTOR_THING",
    "TIRE_SKID",
    "WIN_WHOOSH",
    "TEXT_END",
    "THUNDER",
    "FS_DIRT_L",
    "FS_DIRT_R",
    "PUP_EMPTY",
    "GLASS_SMASH",
    "MEDIC_KIT_USE",
    "WATER_GAG",
    "SURFACE_GASP",
    "SURFACE_BREATH",
    "BODYWATER1",
    "SURFACE_WTR",
    "FLAG_DO_OT",
    "FLAG_PU_OT",
    "FLAG_SV_OT",
    "FLAG_DO_T",
    "FLAG_PU_T",
    "FLAG_SV_T",
    "FLAG_DO_P",
    "FLAG_PU_P",
    "FLAG_SV_P",
    "FLAG_VXDO_OT",
    "FLAG_VXPU_OT",
    "FLAG_VXSV_OT",
    "FLAG_VXDO_T",
    "FLAG_VXPU_T",
    "FLAG_VXSV_T",
    "FLAG_VXDO_P",
    "FLAG_VXPU_P",
    "FLAG_VXSV_P",
    "FLAG_WIN_OT",
    "FLAG_WIN_T",
    "FLAG_WIN_P",
    "FLAG_VWIN_OT",
    "FLAG_VWIN_T",
    "FLAG_VWIN_P",
    "SPGOAL_PU",
    "NEW_GOAL",
    "PSP_THREAT_T",
    "PSP_THREAT_OT",
    "PSP_WIN",
    "PSP_LOST",
    "PSP_LOSTVX",
    "PSP_THREATVX_OT",
    "PU_CSCREEN_BUTN",
    "PU_CSCREEN_CLOSE",
    "PU_CSCREEN_OPEN",
    "PU_EXIT_CONFIRM",
    "PU_STATMESSAGE",
    "PROMOTION",
    "MEDIC_REQUEST",
    "TO_CROUCH",
    "TO_PRONE",
    "TO_STAND",
    "VX_BERZERKER",
    "VX_BERZERKER_NEUT",
    "VX_WARN_TEAM",
    "VX_WARN_NEUT",
};
// Runs parallel to kNamed. The entries point into the trigger sets and are null for a name that
// neither set holds.
SoundTrigger* s_named[SND_NAMED];

static_assert(sizeof kNamed / sizeof kNamed[0] == SND_NAMED, "the named game sounds are 136 rows");

SoundPlayRecord s_record[SND_RECORD];
int32_t s_recordCount;

void Record(const char* name, int32_t how, const FixedVec* at, int32_t pan, int32_t volume, int32_t distance,
    int32_t played)
{
    // When full, the oldest note is shifted out, so index 0 stays the oldest and the last index
    // the newest.
    if (s_recordCount == SND_RECORD) {
        memmove(s_record, s_record + 1, sizeof s_record[0] * (SND_RECORD - 1));
        s_recordCount--;
    }
    SoundPlayRecord& r = s_record[s_recordCount++];
    r = SoundPlayRecord {};
    str_Copy(r.name, sizeof r.name, name ? name : "");
    r.how = how;
    r.position = at ? *at : FixedVec { 0, 0, 0 };
    r.pan = pan;
    r.volume = volume;
    r.distance = distance;
    r.played = played;
}

// Read afresh at each play, so a mute or a changed setting applies to the next sound without
// further steps.
int32_t Sfx()
{
    return GameSettings.SFXLevel;
}

// The set a trigger belongs to (its sounds load through it).
SoundTriggerSet* SetOf(const SoundTrigger* t)
{
    // Membership is decided by address: a trigger inside the second set's array belongs there, and
    // anything else, null included, is taken as the game set's.
    const SoundTriggerSet* s = &s_secondSet;
    if (t && s->triggers && t >= s->triggers && t < s->triggers + s->triggerCount) return &s_secondSet;
    return &s_gameSet;
}

// Coordinate differences are taken in 64 bits because two 32-bit positions can lie almost 2^32
// apart, which would overflow an int32_t.
int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// Limits only the upper end, so callers must pass a value that is not negative, such as a result
// of Abs64.
int32_t Clamp31(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// Direction of (dx, dy) as a binary angle (radians x 2^31 / pi).
BinAngle Direction(int64_t dx, int64_t dy)
{
    // atan2 gives -pi to pi, scaled here so that pi becomes 2^31; the offset (0, 1) gives
    // 0x40000000, a quarter turn. The cast through int64_t handles both negative angles and +2^31,
    // which does not fit a signed 32-bit value.
    const double a = std::atan2((double)dy, (double)dx);
    return (BinAngle)(int64_t)(a * 2147483648.0 / M_PI);
}

// The source is tested for null first because the listener's own fields may be null, and a sound
// without a source would then count as the listener's.
bool ListenerOwn(const Dcb* source)
{
    return source && (source == Listener.object || source == Listener.ride || source == Listener.mount);
}

// Each blocked probe adds half the distance.
int32_t Occluded(int32_t d, const FixedVec* at, const Dcb* skip)
{
    // Probes the line from listener to sound twice, the second time with both ends lowered by half
    // a unit, so an obstacle that blocks just one of them counts for less than one that blocks
    // both.
    const Dcb* from = Listener.object;
    FixedVec a = Listener.position, b = *at;
    int blocked = 0;
    blocked += SoundWorld.lineOfSight(from, skip, &a, &b) ? 0 : 1;
    a.z -= SND_HALF_UNIT;
    b.z -= SND_HALF_UNIT;
    blocked += SoundWorld.lineOfSight(from, skip, &a, &b) ? 0 : 1;
    // With d at 10 units, no blocked probe gives 10, one gives 15 and two give 20. The product is
    // formed in 64 bits and held at INT32_MAX, since doubling a long distance can pass the 32-bit
    // range.
    return Clamp31((int64_t)(2 + blocked) * (d >> 1));
}

// Plays without a position: no range test, no occlusion, and pan and distance exactly as given. A
// null trigger or disabled sound returns 0 and leaves no note in the record.
int32_t Trigger2D(SoundTrigger* t, int32_t pan, int32_t distance, int32_t how)
{
    if (!SoundLevels.enabled || !t) return 0;
    SoundPlayParams req = {};
    req.pitchScale = 0x10000;
    req.pan = pan;
    req.volume = Sfx();
    req.distance = distance;
    int32_t n = sndtrig_Play(t, &req, SetOf(t));
    Record(t->name, how, nullptr, pan, req.volume, distance, n);
    return n;
}

// All-zero is the empty state of each of these tables. Emitters and their channels are not
// touched; snd_ClearEmitters handles those.
void ClearTables()
{
    memset(s_delayed, 0, sizeof s_delayed);
    memset(s_cooldowns, 0, sizeof s_cooldowns);
    memset(&s_voice, 0, sizeof s_voice);
}

} // namespace

void snd_ResetLoops(const char*) { }

void snd_Init()
{
    SoundLevels.emitterLevel = 255;
    SoundLevels.savedSfx = -1;
    SoundLevels.enabled = 1;
}

SoundTriggerSet* snd_GameSet()
{
    return &s_gameSet;
}

SoundTriggerSet* snd_SecondSet()
{
    return &s_secondSet;
}

void snd_StartMission()
{
    SoundSpeed = SND_SPEED_OF_SOUND;
    // Paired with a tick count that starts over: with an old, higher value here the unsigned
    // difference in snd_UpdateEmitters would wrap to a huge step and use up every linger at once.
    s_emitterTick = 0;
    // Looks only in sets already marked loaded, so binding before loading would leave the named
    // sounds null.
    snd_BindNamedSounds();
    ClearTables();
}

// The named pointers are dropped first because they point into the sets being freed. Emitters,
// delayed sounds, cooldowns and voice lines hold such pointers too, so clear them beforehand with
// snd_StopMissionSounds or snd_ResetTables.
void snd_FreeSets()
{
    memset(s_named, 0, sizeof s_named);
    sndtrig_FreeSet(&s_secondSet);
    sndtrig_FreeSet(&s_gameSet);
}

// ---- triggers and named sounds ----

SoundTrigger* snd_FindTrigger(const char* name)
{
    if (!name || !name[0]) return nullptr;
    // The second set is searched first, so a trigger there hides one of the same name in the game
    // set.
    if (s_secondSet.loaded)
        if (SoundTrigger* t = sndtrig_FindTrigger(name, &s_secondSet)) return t;
    return s_gameSet.loaded ? sndtrig_FindTrigger(name, &s_gameSet) : nullptr;
}

// Must run again whenever either set is loaded anew, as the old pointers would refer to the
// previous trigger array.
void snd_BindNamedSounds()
{
    for (int32_t i = 0; i < SND_NAMED; i++)
        s_named[i] = snd_FindTrigger(kNamed[i]);
}

SoundTrigger* snd_NamedSound(const char* name)
{
    if (!name) return nullptr;
    // Some names fill two rows. The first match is returned, which is enough because both rows
    // were bound by the same name lookup. Null can mean an unknown name or one with no trigger.
    for (int32_t i = 0; i < SND_NAMED; i++)
        if (str_ICmp(kNamed[i], name) == 0) return s_named[i];
    return nullptr;
}

int32_t snd_TriggerRange(const SoundTrigger* trigger)
{
    // A range past 32767 units would not fit the 16.16 word: it is held there.
    if (!trigger) return 0;
    return (int32_t)(trigger->range > 0x7FFF ? 0x7FFF : trigger->range) << 16;
}

void snd_MuteSfx()
{
    // A second mute must not save again, or it would store the muted level 0 and the real level
    // would be lost.
    if (SoundLevels.savedSfx >= 0) return;
    SoundLevels.savedSfx = GameSettings.SFXLevel;
    GameSettings.SFXLevel = 0;
}

void snd_UnmuteSfx()
{
    // Without a mute in force there is nothing to put back. A level set while muted is overwritten
    // by the saved one.
    if (SoundLevels.savedSfx < 0) return;
    GameSettings.SFXLevel = SoundLevels.savedSfx;
    SoundLevels.savedSfx = -1;
}

// ---- listener ----

void snd_SetListener(const FixedVec* position, BinAngle heading, BinAngle angle)
{
    // Tick 0 is refused because a zero l.tick stands for a listener that has not been sampled yet.
    if (SoundTick == 0 || !position) return;
    SoundListener& l = Listener;
    // On the first sample, or when the tick count has started over, there is no earlier position
    // to measure from, so the velocity starts at zero.
    if (l.tick == 0 || SoundTick < l.tick) {
        l.velocity = FixedVec { 0, 0, 0 };
        l.tick = SoundTick;
        l.tickPosition = *position;
    } else if (SoundTick != l.tick) {
        // Velocity is per tick: 3 units moved over 3 ticks gives 0x10000 on that axis. Further
        // calls within one tick skip this branch, which keeps the velocity and avoids a division
        // by zero, while position and angles below are still updated.
        const int64_t dt = (int64_t)(SoundTick - l.tick);
        l.velocity.x = (int32_t)(((int64_t)position->x - l.tickPosition.x) / dt);
        l.velocity.y = (int32_t)(((int64_t)position->y - l.tickPosition.y) / dt);
        l.velocity.z = (int32_t)(((int64_t)position->z - l.tickPosition.z) / dt);
        if (Abs64(l.velocity.x) > SND_LISTENER_JUMP) l.velocity = FixedVec { 0, 0, 0 };
        l.tick = SoundTick;
        l.tickPosition = *position;
    }
    l.position = *position;
    l.heading = heading;
    l.angle = angle;
}

// The pointers are kept as given and not owned; they serve for comparison and as an argument to
// the sight-line hook, so they must be replaced before the objects are destroyed.
void snd_SetListenerObject(const Dcb* object, const Dcb* ride, const Dcb* mount)
{
    Listener.object = object;
    Listener.ride = ride;
    Listener.mount = mount;
}

int32_t snd_Pan(int32_t x, int32_t y, const Dcb* source)
{
    const int64_t dx = (int64_t)x - Listener.position.x, dy = (int64_t)y - Listener.position.y;
    if (ListenerOwn(source)) return 0;
    // Within half a unit on both axes the direction swings wildly with small movements, so the
    // sound is treated like the listener's own, with pan 0.
    if (Abs64(dx) <= SND_HALF_UNIT && Abs64(dy) <= SND_HALF_UNIT) return 0;
    // Adding 0x800000, half of one step, rounds the relative angle to the nearest of 256 steps. A
    // sound a quarter turn from the heading gives 0x40800000 >> 24 = 64, and an angle just below a
    // full turn wraps to 0.
    return (int32_t)((uint32_t)(Direction(dx, dy) - Listener.heading + 0x800000u) >> 24);
}

// ---- plays ----

static int32_t PlayAt(SoundTrigger* t, const FixedVec* at, const Dcb* source, int32_t volume)
{
    if (!SoundLevels.enabled || !t || !at) return 0;
    const int64_t range = snd_TriggerRange(t);
    const int64_t dx = Abs64((int64_t)at->x - Listener.position.x),
                  dy = Abs64((int64_t)at->y - Listener.position.y),
                  dz = Abs64((int64_t)at->z - Listener.position.z);
    // This box test turns away far sounds before the distance is computed and the sight-line hook
    // is called.
    if (dx > range || dy > range || dz > range) return 0;
    const int32_t d = math_FastDistance(Clamp31(dx), Clamp31(dy), Clamp31(dz));
    if (d > range) return 0;
    const int32_t heard = Occluded(d, at, source);
    // The range is tested again because occlusion lengthens the distance: at range 20, a sound 12
    // units away with both probes blocked is heard from 24 and does not play.
    if (heard > range) return 0;
    SoundPlayParams req = {};
    req.pitchScale = 0x10000;
    req.pan = snd_Pan(at->x, at->y, source);
    // Volume 255 is full but still loses a little to the shift: an effects level of 200 gives 200
    // * 255 >> 8 = 199.
    req.volume = Sfx() * volume >> 8;
    req.distance = heard;
    int32_t n = sndtrig_Play(t, &req, SetOf(t));
    Record(t->name, SNDPLAY_AT, at, req.pan, req.volume, heard, n);
    return n;
}

int32_t snd_PlayAt(SoundTrigger* trigger, const FixedVec* position, const Dcb* source, int32_t volume)
{
    return PlayAt(trigger, position, source, volume);
}

int32_t snd_PlayAtObject(SoundTrigger* trigger, const FixedVec* position, const Dcb* source)
{
    return PlayAt(trigger, position, source, 255);
}

int32_t snd_PlayAtPos(SoundTrigger* trigger, const FixedVec* position)
{
    return PlayAt(trigger, position, nullptr, 255);
}

int32_t snd_PlayAtPosVol(SoundTrigger* trigger, const FixedVec* position, int32_t volume)
{
    return PlayAt(trigger, position, nullptr, volume);
}

int32_t snd_PlayAtPos(const char* trigger, int32_t x, int32_t y, int32_t z)
{
    if (!SoundLevels.enabled || !trigger || !trigger[0]) return 0;
    const FixedVec at = { x, y, z };
    SoundTrigger* t = snd_FindTrigger(trigger);
    // A name no set knows is still noted, so its caller can be checked.
    if (!t) Record(trigger, SNDPLAY_AT, &at, 0, 0, 0, 0);
    return PlayAt(t, &at, nullptr, 255);
}

// Returns 0 once queued, or -1 for a null trigger or a full table. Of the caller's flags only
// SNDDELAY_UNPOSITIONED is kept.
int32_t snd_AddDelayed(SoundTrigger* trigger, const FixedVec* position, int32_t delay, uint32_t flags)
{
    if (!trigger) return -1;
    for (DelayedSound& s : s_delayed) {
        if (s.flags & SNDDELAY_USED) continue;
        s.flags = SNDDELAY_USED | (flags & SNDDELAY_UNPOSITIONED);
        // At least 1, so the sound goes off at the next snd_TickDelayed instead of counting down
        // from zero or below.
        s.countdown = delay > 0 ? delay : 1;
        s.trigger = trigger;
        s.position = position ? *position : FixedVec { 0, 0, 0 };
        // For a queued sound the distance field of the record holds the countdown, and played is 0
        // until the later play adds a note of its own.
        Record(trigger->name, SNDPLAY_DELAYED, &s.position, 0, 0, s.countdown, 0);
        return 0;
    }
    return -1;
}

void snd_PlayAtObjectDelayed(SoundTrigger* trigger, const FixedVec* position, const Dcb* source)
{
    if (!SoundLevels.enabled || !trigger || !position) return;
    const int64_t dx = Abs64((int64_t)position->x - Listener.position.x),
                  dy = Abs64((int64_t)position->y - Listener.position.y),
                  dz = Abs64((int64_t)position->z - Listener.position.z);
    // In whole units. This range test only decides whether to queue; PlayAt tests again against
    // the listener's position when the sound is due.
    const int32_t u = math_FastDistance(Clamp31(dx), Clamp31(dy), Clamp31(dz)) >> 16;
    if ((int64_t)u > (snd_TriggerRange(trigger) >> 16)) return;
    const int32_t speed = SoundSpeed >> 16;
    // Near sounds play at once and keep their source. The speed test also guards the division
    // below against zero.
    if (u < SND_NEAR_UNITS || speed <= 0) {
        PlayAt(trigger, position, source, 255);
        return;
    }
    // Travel time in ticks, divided by 4 to suit one snd_TickDelayed call every four ticks. At 310
    // units a second, 100 units take 6200 / 310 = 20 ticks, hence 5 steps.
    const int32_t travel = (int32_t)((int64_t)u * 62 / speed) / 4;
    snd_AddDelayed(trigger, position, travel, 0);
}

int32_t snd_Play2D(const SoundTrigger* trigger)
{
    return Trigger2D((SoundTrigger*)trigger, 0, 0, SNDPLAY_2D);
}

int32_t snd_PlayPanned(SoundTrigger* trigger, int32_t distance, int32_t pan)
{
    // The order changes here: callers pass distance before pan, while Trigger2D takes pan first.
    return Trigger2D(trigger, pan, distance, SNDPLAY_PANNED);
}

int32_t snd_PlayPanned(const char* trigger, int32_t distance, int32_t pan)
{
    SoundTrigger* t = snd_FindTrigger(trigger);
    if (!t && SoundLevels.enabled && trigger && trigger[0])
        Record(trigger, SNDPLAY_PANNED, nullptr, pan, 0, distance, 0);
    return Trigger2D(t, pan, distance, SNDPLAY_PANNED);
}

// Differs from PlayAt in using the dialogue level, which snd_MuteSfx leaves alone, and in skipping
// occlusion. Pan is worked out here because snd_Pan has a wider centre box.
int32_t snd_PlayVoiceAt(SoundTrigger* t, const FixedVec* at)
{
    if (!SoundLevels.enabled || !t || !at) return 0;
    const int64_t range = snd_TriggerRange(t);
    const int64_t sx = (int64_t)at->x - Listener.position.x, sy = (int64_t)at->y - Listener.position.y;
    const int64_t dx = Abs64(sx), dy = Abs64(sy), dz = Abs64((int64_t)at->z - Listener.position.z);
    const int32_t d = math_FastDistance(Clamp31(dx), Clamp31(dy), Clamp31(dz));
    if (d > range) return 0;
    SoundPlayParams req = {};
    req.pitchScale = 0x10000;
    req.pan = dx <= SND_QUARTER_UNIT && dy <= SND_QUARTER_UNIT
        ? 0
        : (int32_t)((uint32_t)(Direction(sx, sy) - Listener.heading + 0x800000u) >> 24);
    req.volume = GameSettings.DialogueLevel;
    req.distance = d;
    int32_t n = sndtrig_Play(t, &req, SetOf(t));
    Record(t->name, SNDPLAY_VOICE, at, req.pan, req.volume, d, n);
    return n;
}

// The trigger selects the action: SND_VOICE_CLEAR empties the queue, null lets the next waiting
// line play if its time has come, and any other value is a new line. Calls for objects other than
// the listener's are ignored.
void snd_QueueVoice(const Dcb* object, SoundTrigger* trigger, const FixedVec* at)
{
    if (!object || object != Listener.object) return;
    VoiceQueue& q = s_voice;
    if (trigger == SND_VOICE_CLEAR) {
        q.count = 0;
        q.lastTick = 0;
        return;
    }
    const uint32_t t = SoundTick - q.lastTick;
    if (!trigger) {
        if (t > SND_VOICE_GAP && q.count > 0) {
            // Positions are not queued, so a waiting line plays at the position given by this
            // later call. With sound disabled the line is still taken off, which keeps the queue
            // from filling up.
            if (SoundLevels.enabled) snd_PlayVoiceAt(q.lines[0], at);
            memmove(q.lines, q.lines + 1, sizeof q.lines[0] * (size_t)(q.count - 1));
            q.count--;
            q.lastTick = SoundTick;
        }
        return;
    }
    // A new line plays directly only after a quiet spell with nothing waiting, so it cannot
    // overtake queued lines. Otherwise it joins the end, or is dropped when the queue is full.
    if (t > SND_VOICE_QUIET && q.count == 0) {
        snd_PlayVoiceAt(trigger, at);
        q.lastTick = SoundTick;
    } else if (q.count < SND_VOICE_QUEUE) {
        q.lines[q.count++] = trigger;
    }
}

int32_t snd_VoiceQueued()
{
    return s_voice.count;
}

// ---- per-update steps ----

int32_t snd_ClaimCooldown(const SoundTrigger* trigger, int32_t updates)
{
    // Returns 1 when the caller may play and the trigger is now cooling down. A trigger already in
    // the table, a null one and a full table all give 0.
    if (!trigger) return 0;
    for (const Cooldown& c : s_cooldowns)
        if (c.trigger == trigger) return 0;
    for (Cooldown& c : s_cooldowns)
        if (!c.trigger) {
            c.trigger = trigger;
            c.countdown = updates;
            return 1;
        }
    return 0;
}

void snd_TickCooldowns()
{
    for (Cooldown& c : s_cooldowns)
        if (c.trigger && --c.countdown <= 0) c = Cooldown {};
}

void snd_TickDelayed()
{
    for (DelayedSound& s : s_delayed) {
        if (!(s.flags & SNDDELAY_USED)) continue;
        if (--s.countdown > 0) continue;
        // Copied out and cleared before playing, so the slot is already free while the sound is
        // started.
        const DelayedSound due = s;
        s = DelayedSound {};
        if (due.flags & SNDDELAY_UNPOSITIONED)
            Trigger2D(due.trigger, 0, 0, SNDPLAY_2D);
        else
            PlayAt(due.trigger, &due.position, nullptr, 255);
    }
}

int32_t snd_DelayedCount()
{
    int32_t n = 0;
    for (const DelayedSound& s : s_delayed)
        n += (s.flags & SNDDELAY_USED) ? 1 : 0;
    return n;
}

void snd_ResetTables()
{
    ClearTables();
    snd_ClearEmitters();
    snd_SetListenerObject(nullptr, nullptr, nullptr);
}

void snd_StopMissionSounds()
{
    snd_ClearEmitters();
    ClearTables();
    // The listener's objects go with the world; the next mission's camera
    // names its own.
    snd_SetListenerObject(nullptr, nullptr, nullptr);
}

// ---- emitters ----

void snd_SetEmitter(const SoundEmitterRequest* r)
{
    if (!SoundLevels.enabled || !r || !r->owner) return;
    // A zero level or pitch is the request to remove: it clears every layer registered under this
    // owner and id, and needs no trigger.
    if (r->level == 0 || r->pitch == 0) {
        for (SoundEmitter& e : SoundEmitters)
            if (e.trigger && e.owner == r->owner && e.id == r->id) e = SoundEmitter {};
        return;
    }
    if (!r->trigger) return;
    const uint32_t layers = r->trigger->layerCount < (uint32_t)SNDTRIG_MAX_LAYERS
        ? r->trigger->layerCount
        : (uint32_t)SNDTRIG_MAX_LAYERS;
    // Each layer takes its own row. A row with the same owner, id and layer is updated in place,
    // so its key is unchanged and snd_UpdateEmitters can keep the running loop instead of
    // restarting it.
    for (uint32_t layer = 0; layer < layers; layer++) {
        SoundEmitter* slot = nullptr;
        for (SoundEmitter& e : SoundEmitters)
            if (e.trigger && e.owner == r->owner && e.id == r->id && e.layer == layer) {
                slot = &e;
                break;
            }
        if (!slot)
            for (SoundEmitter& e : SoundEmitters)
                if (!e.owner) {
                    slot = &e;
                    break;
                }
        if (!slot) continue; // the table is full: this layer is not heard
        slot->trigger = r->trigger;
        slot->owner = r->owner;
        slot->layer = (uint8_t)layer;
        slot->position = r->position;
        slot->velocity = r->velocity;
        slot->id = r->id;
        slot->pitch = r->pitch;
        slot->level = r->level;
        slot->linger = r->linger;
        // Bit 0x80 marks the row as refreshed since the last snd_UpdateEmitters, which clears it.
        // An owner has to repeat its request between updates to keep the loop alive beyond its
        // linger.
        slot->state = 0x80;
    }
}

void snd_AttachEmitter(const Dcb* owner, SoundTrigger* trigger, const FixedVec* position, uint8_t id,
    uint16_t linger, int32_t pitch, uint16_t level, const FixedVec* velocity)
{
    if (!trigger) return;
    SoundEmitterRequest r = {};
    r.owner = owner;
    r.trigger = trigger;
    r.position = position ? *position : FixedVec { 0, 0, 0 };
    r.velocity = velocity ? *velocity : FixedVec { 0, 0, 0 };
    r.id = id;
    r.linger = linger;
    r.pitch = pitch;
    r.level = level;
    snd_SetEmitter(&r);
}

// Only clears the rows. Their channels stop at the next snd_UpdateEmitters, when no candidate
// matches their keys.
void snd_RemoveEmitters(const Dcb* object)
{
    if (!object) return;
    for (SoundEmitter& e : SoundEmitters)
        if (e.owner == object) e = SoundEmitter {};
}

// Emitters stay registered, so those still alive can start again on the next snd_UpdateEmitters.
void snd_StopAllChannels()
{
    audio_StopAll();
    memset(s_channels, 0, sizeof s_channels);
}

void snd_ClearEmitters()
{
    for (EmitterChannel& c : s_channels)
        if (c.handle) audio_StopChannel(c.handle);
    memset(s_channels, 0, sizeof s_channels);
    memset(SoundEmitters, 0, sizeof SoundEmitters);
}

const Dcb* snd_EmitterChannelOwner(int32_t j)
{
    if (j < 0 || j >= SND_EMITTER_CHANNELS || !s_channels[j].handle) return nullptr;
    return s_channels[j].key.owner;
}

void snd_Doppler(int32_t* pitch, const FixedVec* l, const FixedVec* vl, const FixedVec* s, const FixedVec* vs)
{
    if (!pitch || !l || !vl || !s || !vs) return;
    const bool still = !vl->x && !vl->y && !vl->z && !vs->x && !vs->y && !vs->z;
    if (still) return;
    const double k = 65535.0;
    const double nx = (l->x - (double)s->x) / k, ny = (l->y - (double)s->y) / k,
                 nz = (l->z - (double)s->z) / k;
    // The offset between listener and source one tick later, if both keep their velocities.
    const double mx = nx + (vl->x - (double)vs->x) / k, my = ny + (vl->y - (double)vs->y) / k,
                 mz = nz + (vl->z - (double)vs->z) / k;
    const double now = std::sqrt(nx * nx + ny * ny + nz * nz), next = std::sqrt(mx * mx + my * my + mz * mz);
    // Distance closed in one tick: positive when approaching, which raises the pitch, and negative
    // when parting.
    double o = now - next;
    if (o == 0.0) return;
    const double D = SoundSpeed / k / 62.0;
    if (D <= 0.0) return;
    // At half the speed of sound a tick or more the shift holds at 1.5 (towards)
    // or 0.5 (away): the pitch stays positive and bounded.
    if (o >= D / 2) o = D / 2;
    if (o <= -D / 2) o = -D / 2;
    // D is how far sound travels in a tick. With D = 5 and o = 1 the factor is 6 / 5, so a pitch
    // of 65536 becomes 78643.
    const double p = std::trunc(*pitch * (o + D) / D);
    *pitch = p < 1.0 ? 1 : p > 2147483647.0 ? INT32_MAX : (int32_t)p;
}

void snd_LerpByDistance(int32_t* out, int32_t x, int32_t near, int32_t far, int32_t a, int32_t b)
{
    // An empty or reversed span leaves *out as it was, which also keeps the division below from
    // meeting zero.
    if (!out || near >= far) return;
    if (x < near) {
        *out = a;
    } else if (x > far) {
        *out = b;
    } else {
        *out = a + (int32_t)std::trunc((double)(x - near) / (double)(far - near) * (double)(b - a));
    }
}

namespace {

// Lives for one snd_UpdateEmitters call. The entry points to a row of SoundEmitters, and kept is
// set once a running channel has taken the candidate over.
struct Candidate
{
    SoundEmitter* entry;
    int32_t volume, reverb;
    SoundObject* sound;
    int32_t pan;
    uint32_t pitch;
    int32_t kept;
};

bool OwnerGone(const Dcb* owner)
{
    return !owner || !SoundWorld.objectPresent(owner);
}

bool SameKey(const EmitterKey& k, const SoundEmitter* e)
{
    return k.owner == e->owner && k.layer == e->layer && k.id == e->id;
}

} // namespace

// Works in stages: age the emitters and gather the audible ones, move the loudest to the front,
// work out pitch and pan, update or stop running channels, then start the rest in free channels.
void snd_UpdateEmitters(uint32_t tick)
{
    const uint32_t dt = tick - s_emitterTick;
    s_emitterTick = tick;
    Candidate cands[SND_CANDIDATES];
    int32_t count = 0;
    for (SoundEmitter& e : SoundEmitters) {
        if (!e.trigger) continue;
        // A pause removes the emitters altogether, so their owners must register them again
        // afterwards.
        if (GamePaused || OwnerGone(e.owner)) {
            e = SoundEmitter {};
            continue;
        }
        // A row not refreshed lives on while it has linger left. With linger 10 and steps of 4 it
        // goes to 6, 2 and 0, staying for three more updates, and is removed on the fourth.
        if (!(e.state & 0x80) && e.linger) {
            e.state |= 0x80;
            e.linger = (uint16_t)(e.linger > dt ? e.linger - dt : 0);
        }
        if (e.layer >= e.trigger->layerCount || e.layer >= SNDTRIG_MAX_LAYERS) {
            e = SoundEmitter {};
            continue;
        }
        SoundLayer* layer = e.trigger->layers[e.layer];
        // A loop uses only the first member of its layer; no choice among members is made here.
        SoundMember* m = layer && layer->memberCount ? layer->members[0] : nullptr;
        SoundEntry* entry = m ? m->entry : nullptr;
        if (entry && !entry->loaded) sndtrig_LoadEntry(entry, SetOf(e.trigger), 0);
        if (!entry || !entry->sound) {
            e.state &= 0x7F;
            continue; // stays registered and silent
        }
        if (!(e.state & 0x80)) {
            e = SoundEmitter {};
            continue;
        }
        // Shifted in 64 bits because a band above 32767 units would overflow a signed 32-bit
        // value.
        const int64_t F = (int64_t)layer->farBand << 16, N = (int64_t)layer->nearBand << 16;
        const int64_t dx = (int64_t)e.position.x - Listener.position.x,
                      dy = (int64_t)e.position.y - Listener.position.y,
                      dz = (int64_t)e.position.z - Listener.position.z;
        e.state &= 0x7F;
        if (Abs64(dx) > F || Abs64(dy) > F || Abs64(dz) > F) continue;
        const int64_t d = std::llround(std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz));
        if (d > F) continue;
        const int32_t heard = Occluded((int32_t)d, &e.position, e.owner);
        // The high byte of the level scales both volumes: level 0x8000 gives 128, so a member
        // volume of 200 becomes 100.
        const int32_t lv = e.level >> 8;
        const int32_t vol = (int32_t)m->volume * lv >> 8, cap = (int32_t)m->cap * lv >> 8;
        int32_t fall = 0, reverb = 0;
        // Without a near band the fall-off runs from the listener to the far band. With one, it is
        // measured from the near band's edge both ways: for bands 10 and 50, a sound heard at 4
        // passes 6 of 10, and one at 20 passes 10 of 40.
        if (layer->nearBand == 0 && layer->farBand) {
            fall = sndtrig_FalloffVolume(heard >> 16, layer->farBand, vol, cap);
        } else if (layer->nearBand && heard < N) {
            fall = sndtrig_FalloffVolume((int32_t)((N - heard) >> 16), layer->nearBand, vol, cap);
        } else if (layer->nearBand) {
            fall = sndtrig_FalloffVolume(
                (int32_t)((heard - N) >> 16), layer->farBand - layer->nearBand, vol, cap);
        }
        // The fall-off gives the volume above its low byte, the reverb level in it.
        reverb = fall & 0xFF;
        fall >>= 8;
        const int32_t volume = fall * SoundLevels.emitterLevel >> 8;
        if (volume == 0 || count >= SND_CANDIDATES) continue;
        cands[count++]
            = Candidate { &e, volume, reverb * SoundLevels.emitterLevel >> 8, entry->sound, 0, 0, 0 };
    }
    const int32_t chosen = count < SND_EMITTER_CHANNELS ? count : SND_EMITTER_CHANNELS;
    // A partial selection sort: only the first `chosen` places need to be in order, since the
    // remaining candidates get no channel.
    for (int32_t i = 0; i < chosen; i++)
        for (int32_t j = i + 1; j < count; j++)
            if (cands[j].volume > cands[i].volume) {
                Candidate t = cands[i];
                cands[i] = cands[j];
                cands[j] = t;
            }
    const int32_t sfx = Sfx();
    for (int32_t i = 0; i < chosen; i++) {
        Candidate& c = cands[i];
        // The effects level is applied after the choice, so a low setting does not blur the
        // ranking, and at level 0 the loops keep their channels silently.
        c.volume = c.volume * sfx >> 8;
        c.reverb = c.reverb * sfx >> 8;
        int32_t pitch = c.entry->pitch ? c.entry->pitch : 0x10000;
        snd_Doppler(&pitch, &Listener.position, &Listener.velocity, &c.entry->position, &c.entry->velocity);
        c.pitch = (uint32_t)pitch;
        c.pan = snd_Pan(c.entry->position.x, c.entry->position.y, c.entry->owner);
    }
    // Runs before new loops are started, so that channels whose emitter is gone or was outranked
    // are free for them.
    for (EmitterChannel& ch : s_channels) {
        if (!ch.handle) continue;
        Candidate* hit = nullptr;
        for (int32_t i = 0; i < chosen && !hit; i++)
            if (SameKey(ch.key, cands[i].entry)) hit = &cands[i];
        if (hit) {
            audio_SetChannel(ch.handle, hit->pan, hit->volume, hit->reverb, hit->pitch);
            hit->kept = 1;
        } else {
            audio_StopChannel(ch.handle);
            ch = EmitterChannel {};
        }
    }
    for (int32_t i = 0; i < chosen; i++) {
        Candidate& c = cands[i];
        if (c.kept) continue;
        for (int32_t j = 0; j < SND_EMITTER_CHANNELS; j++) {
            EmitterChannel& ch = s_channels[j];
            if (ch.handle) continue;
            ch.key = EmitterKey { c.entry->owner, c.entry->layer, c.entry->id };
            // If no handle comes back, the channel still counts as free and the emitter can
            // compete again at the next update.
            ch.handle
                = audio_PlayLoopInSlot(c.sound, c.pan, c.volume, c.reverb, c.pitch, SND_EMITTER_SLOT + j);
            break;
        }
    }
}

// Scales the accumulated loop time: 0 discards the backlog and 0.5 halves it. The product is taken
// in double because a float cannot hold every 32-bit value exactly.
void game_ScaleTimeBacklog(float factor)
{
    GameLoop.accumulator = (uint32_t)((double)GameLoop.accumulator * factor);
}

// ---- the record ----

int32_t snd_RecordCount()
{
    return s_recordCount;
}

// The pointer refers to the live array, so its contents change once the full record shifts or is
// cleared and refilled.
const SoundPlayRecord* snd_Record(int32_t i)
{
    return i >= 0 && i < s_recordCount ? &s_record[i] : nullptr;
}

int32_t snd_RecordCountName(const char* prefix)
{
    // Case is ignored, and an empty prefix counts every note.
    if (!prefix) return 0;
    const size_t n = strlen(prefix);
    int32_t count = 0;
    for (int32_t i = 0; i < s_recordCount; i++)
        count += str_NICmp(s_record[i].name, prefix, n) == 0 ? 1 : 0;
    return count;
}

void snd_ClearRecord()
{
    s_recordCount = 0;
}
