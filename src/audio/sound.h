// The game's sounds in the world and unpositioned: the game's two sound
// trigger sets (which mission/missionsound.h loads with the mission's
// dialogs), the named game sounds, the listener, positional
// plays with their range, occlusion and pan, sounds delayed by their travel
// time, cooldowns, the local player's voice queue and the looping emitters,
// of which the six loudest hold the loop channels (slots 4-9) with their
// Doppler pitch. Main thread only; the per-update steps run from the game
// loop's update (62 a second).
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct SoundTrigger;
struct SoundTriggerSet;

enum
{
    SND_DELAYED = 128,
    SND_COOLDOWNS = 32,
    SND_EMITTERS = 511,
    SND_EMITTER_CHANNELS = 6,
    SND_EMITTER_SLOT = 4, // the first loop channel's slot
    SND_CANDIDATES = 64,
    SND_VOICE_QUEUE = 8,
    SND_VOICE_GAP = 124, // updates between two queued voice lines
    SND_VOICE_QUIET = 186, // updates of silence before a line plays at once
    SND_NAMED = 136,
    SND_SPEED_OF_SOUND = 0x14A0000, // 330.0 units a second
    SND_NEAR_UNITS = 30, // closer than this a delayed sound plays at once
};

// Delayed-sound flags.
enum : uint32_t
{
    SNDDELAY_USED = 1,
    SNDDELAY_UNPOSITIONED = 2,
};

// Resets the looping-sound state; the name ("loop.def" at start-up) is not
// used.
void snd_ResetLoops(const char* name);
// Program start: emitter level 255, no saved effects volume.
void snd_Init();

// Mission start's part of this module, after the mission's sets are loaded
// (mission/missionsound.h loads them): the speed of sound, the emitter
// clock, the named game sounds bound, the voice queue, delayed sounds and
// cooldowns cleared.
void snd_StartMission();
// Mission end's part: the named game sounds unbound, both sets freed.
void snd_FreeSets();
// The mission's game set and second set (empty records when not loaded).
SoundTriggerSet* snd_GameSet();
SoundTriggerSet* snd_SecondSet();

// ---- what the sounds ask of the world -----------------------------------------------

// The sound knows the world's objects only as the owners and listeners of
// its sounds; the two questions it asks of them go through this record.
// Loading a mission's sets fills it (mission/missionsound.h: positional
// sounds need a loaded set); until then no sight line is clear (each
// blocked probe adds half the distance) and every owner counts as present.
struct SoundWorldHooks
{
    // 1 when the line from a to b is clear of the ground and of every object
    // but from and skip (the world's near line of sight).
    int (*lineOfSight)(const Dcb* from, const Dcb* skip, const FixedVec* a, const FixedVec* b);
    // 0 once the object has left the world: its emitters go with it.
    int (*objectPresent)(const Dcb* object);
};
extern SoundWorldHooks SoundWorld;

// ---- triggers by name and the named game sounds ------------------------------------

// A trigger of the second set, else of the game set; NULL when neither has
// it (or the name is NULL or empty).
SoundTrigger* snd_FindTrigger(const char* name);
// Binds the 136 named game sounds (second set first); names absent from both
// stay NULL.
void snd_BindNamedSounds();
// A named game sound as bound at mission start (NULL when unbound or when
// the name is not one of the table's).
SoundTrigger* snd_NamedSound(const char* name);
// The trigger's range in 16.16 units (0 for NULL).
int32_t snd_TriggerRange(const SoundTrigger* trigger);

// ---- levels ---------------------------------------------------------------------------

// The levels the plays read beside the settings' effects and dialogue
// volumes: sounds enabled (0 starts nothing), emitter level, and the saved
// effects volume of snd_MuteSfx (-1 none).
struct SoundLevels_t
{
    int32_t enabled;
    int32_t emitterLevel;
    int32_t savedSfx;
};
extern SoundLevels_t SoundLevels;
// Once: saves the effects volume and sets it to 0 / puts the saved one back.
void snd_MuteSfx();
void snd_UnmuteSfx();
// The game tick counter the listener and the voice queue read (the game
// loop's update counter).
extern uint32_t SoundTick;
// Speed of sound, 16.16 units a second (0 plays every delayed sound at once).
extern int32_t SoundSpeed;

// ---- the listener -------------------------------------------------------------------

struct SoundListener
{
    FixedVec position;
    BinAngle heading, angle;
    FixedVec velocity; // units a game update, 16.16
    const Dcb* object; // the listener's own object (pan 0, and the probes start there)
    const Dcb* ride; // the object it rides
    const Dcb* mount; // the object it mans
    uint32_t tick; // the update of the last position taken for the velocity
    FixedVec tickPosition;
};
extern SoundListener Listener;
// Updates the listener from the camera; nothing while the tick counter is 0.
// Several calls in one update move the position; the velocity is the change
// since the previous update's position, divided by the updates between them;
// a velocity above 0x19CE7 on x (a jump or teleport) counts as 0.
void snd_SetListener(const FixedVec* position, BinAngle heading, BinAngle angle);
// The listener's own object and the two objects linked to it.
void snd_SetListenerObject(const Dcb* object, const Dcb* ride, const Dcb* mount);
// The pan byte of a source at (x, y) seen from the listener: 64 left, 192
// right, 0 within half a unit (or of the listener's own objects).
int32_t snd_Pan(int32_t x, int32_t y, const Dcb* source);

// ---- plays ----------------------------------------------------------------------------

// The positional core: range, two occlusion probes (each blocked probe adds
// half the distance), pan from the listener's heading, volume = effects
// volume x volume >> 8. The play's slot handle, or 0.
int32_t snd_PlayAt(SoundTrigger* trigger, const FixedVec* position, const Dcb* source, int32_t volume);
int32_t snd_PlayAtObject(SoundTrigger* trigger, const FixedVec* position, const Dcb* source);
int32_t snd_PlayAtPos(SoundTrigger* trigger, const FixedVec* position);
int32_t snd_PlayAtPosVol(SoundTrigger* trigger, const FixedVec* position, int32_t volume);
// By name (second set, then the game set), at full volume.
int32_t snd_PlayAtPos(const char* trigger, int32_t x, int32_t y, int32_t z);
// Plays now when nearer than 30 units (or without a speed of sound), else
// after floor(floor(u x 62 / speed) / 4) updates (u whole units); dropped
// beyond the range or when the delayed table is full.
void snd_PlayAtObjectDelayed(SoundTrigger* trigger, const FixedVec* position, const Dcb* source);
// Stores a delayed sound (a delay of 0 counts as 1); 0, or -1 when full.
int32_t snd_AddDelayed(SoundTrigger* trigger, const FixedVec* position, int32_t delay, uint32_t flags);
// Unpositioned at the effects volume.
int32_t snd_Play2D(const SoundTrigger* trigger);
// Unpositioned with a pan byte and a distance (16.16) for the bands.
int32_t snd_PlayPanned(SoundTrigger* trigger, int32_t distance, int32_t pan);
// By name, as the weather's thunder does.
int32_t snd_PlayPanned(const char* trigger, int32_t distance, int32_t pan);
// A voice line in the world at the voice volume, unoccluded.
int32_t snd_PlayVoiceAt(SoundTrigger* trigger, const FixedVec* position);
// The local player's voice queue: trigger 0 steps it (once an update),
// SND_VOICE_CLEAR empties it, another trigger plays at once after a quiet
// spell or waits its turn (dropped when 8 wait).
// The speaker is object (nothing unless it is the listener's own), its
// voice heard from at (mission/missionsound.h's snd_QueuePlayerVoice takes
// it from the object's place).
#define SND_VOICE_CLEAR ((SoundTrigger*)(intptr_t)-1)
void snd_QueueVoice(const Dcb* object, SoundTrigger* trigger, const FixedVec* at);
int32_t snd_VoiceQueued();

// ---- per-update steps --------------------------------------------------------------

// 1 when the trigger was not cooling down (it now is for `updates`), 0 when
// it is, the table is full or the trigger is NULL.
int32_t snd_ClaimCooldown(const SoundTrigger* trigger, int32_t updates);
void snd_TickCooldowns();
void snd_TickDelayed();
// Mission start: empties the delayed sounds, cooldowns, voice queue and
// emitters.
void snd_ResetTables();
// Mission teardown: stops the loop channels and empties the tables.
void snd_StopMissionSounds();
int32_t snd_DelayedCount();

// ---- emitters -------------------------------------------------------------------------

struct SoundEmitterRequest
{
    const Dcb* owner;
    SoundTrigger* trigger;
    FixedVec position;
    FixedVec velocity;
    uint8_t id;
    uint16_t linger;
    int32_t pitch; // 16.16, 0 removes
    uint16_t level; // volume in the upper byte, 0 removes
};
struct SoundEmitter
{
    SoundTrigger* trigger; // NULL = free
    const Dcb* owner;
    FixedVec position;
    FixedVec velocity;
    int32_t pitch;
    uint16_t level;
    uint16_t linger;
    uint8_t id;
    uint8_t state; // bit 7 refreshed since the last update
    uint8_t layer;
};
extern SoundEmitter SoundEmitters[SND_EMITTERS];
void snd_SetEmitter(const SoundEmitterRequest* request);
void snd_AttachEmitter(const Dcb* owner, SoundTrigger* trigger, const FixedVec* position, uint8_t id,
    uint16_t linger, int32_t pitch, uint16_t level, const FixedVec* velocity);
void snd_RemoveEmitters(const Dcb* object);
void snd_ClearEmitters();
void snd_StopAllChannels();
// Per update: the six loudest audible emitters hold slots 4-9.
void snd_UpdateEmitters(uint32_t tick);
// The owner and layer of the emitter on loop channel j (0-5); NULL when the
// channel is idle.
const Dcb* snd_EmitterChannelOwner(int32_t j);
// The pitch (in/out) changed by the approach of source and listener (16.16
// positions, velocities a game update); the factor stays within 0.5-1.5.
void snd_Doppler(int32_t* pitch, const FixedVec* listener, const FixedVec* listenerVelocity,
    const FixedVec* source, const FixedVec* sourceVelocity);
// Linear fade of a value over a distance band; *out untouched when near >= far.
void snd_LerpByDistance(int32_t* out, int32_t x, int32_t near, int32_t far, int32_t a, int32_t b);

// Multiplies the main loop's elapsed-time backlog by the factor (cinematics).
void game_ScaleTimeBacklog(float factor);

// ---- what was played, for tests and tools ------------------------------------------

enum
{
    SND_RECORD = 64
};
enum : int32_t
{
    SNDPLAY_AT = 1, // positional
    SNDPLAY_2D = 2,
    SNDPLAY_PANNED = 3,
    SNDPLAY_VOICE = 4,
    SNDPLAY_DELAYED = 5, // stored for later
};
struct SoundPlayRecord
{
    char name[24];
    int32_t how; // SNDPLAY_*
    FixedVec position;
    int32_t pan, volume, distance;
    int32_t played; // the trigger sounded (it had a loaded sound and a free slot)
};
// Every request that got past the enabled and null checks, oldest first (the
// oldest go when 64 are kept).
int32_t snd_RecordCount();
const SoundPlayRecord* snd_Record(int32_t i);
// Requests whose trigger name starts with `prefix` (letter case ignored).
int32_t snd_RecordCountName(const char* prefix);
void snd_ClearRecord();
