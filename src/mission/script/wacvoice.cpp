// The script's radio voice (one wave at a time in mixer slot 0, heard from a
// source object and shown spoken by a talker), the sound triggers scripts name
// (resolved to small numbers at compile time) and the game's name lookups for
// the compiler.
#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "mission/script/wac.h"
#include "soldiers/animmap.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

RadioVoice WacRadio;

enum
{
    RADIO_SLOT = 0,
};

// ---- sound triggers by number ----

static SoundTrigger* s_triggers[WAC_SOUND_TRIGGERS];
static int32_t s_triggerCount;

void wac_ClearSoundTriggers()
{
    memset(s_triggers, 0, sizeof s_triggers);
    s_triggerCount = 0;
}

int32_t wac_SoundTriggerNumber(SoundTrigger* trigger)
{
    if (!trigger) return 0;
    for (int32_t i = 0; i < s_triggerCount; i++)
        if (s_triggers[i] == trigger) return i + 1;
    if (s_triggerCount >= WAC_SOUND_TRIGGERS) return 0;
    s_triggers[s_triggerCount++] = trigger;
    return s_triggerCount;
}

SoundTrigger* wac_SoundTrigger(int32_t number)
{
    return number >= 1 && number <= s_triggerCount ? s_triggers[number - 1] : nullptr;
}

// ---- the game's names ----

static int32_t LookupAnim(const char* name)
{
    return anim_IdFromName(name);
}

static int32_t LookupAmmo(const char* name)
{
    return ammo_FindIndex(name);
}

static int32_t LookupEffect(const char* name)
{
    return part_GetStockHandle(name);
}

static int32_t LookupSound(const char* name)
{
    return wac_SoundTriggerNumber(snd_FindTrigger(name));
}

void wac_UseGameLookups()
{
    if (!WacLookups.anim) WacLookups.anim = LookupAnim;
    if (!WacLookups.ammo) WacLookups.ammo = LookupAmmo;
    if (!WacLookups.effect) WacLookups.effect = LookupEffect;
    if (!WacLookups.sound) WacLookups.sound = LookupSound;
}

// ---- the radio voice ----

// Distance (16.16, rounded) and pan byte from the listener to the source;
// both 0 when the source is the listener's own object or none.
static void DistanceAndPan(const Dcb* source, int32_t* distance, int32_t* pan)
{
    *distance = *pan = 0;
    if (!source || source == world_PlayerObject()) return;
    const double dx = (double)source->place.x - Listener.position.x,
                 dy = (double)source->place.y - Listener.position.y,
                 dz = (double)source->place.z - Listener.position.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    *distance = d >= 2147483647.0 ? INT32_MAX : (int32_t)std::llround(d);
    // Within a quarter unit across the voice has no side.
    if (std::fabs(dx) + std::fabs(dy) >= 0x4000) *pan = snd_Pan(source->place.x, source->place.y, nullptr);
}

// The volume pair of the fall-off curve: the volume above the low byte, the
// reverb level in it; 0 out of range.
static int32_t VolumePair(int32_t distance)
{
    return sndtrig_FalloffVolume(distance >> 16, WacRadio.range >> 16, WacRadio.volume, 255);
}

void wac_StartRadioWave(SoundObject* sound)
{
    int32_t distance, pan;
    DistanceAndPan(WacRadio.source, &distance, &pan);
    const int32_t pair = VolumePair(distance);
    WacRadio.channel
        = audio_PlayInSlot(RADIO_SLOT, sound, pan, pair >> 8, pair & 0xFF, (uint32_t)WacRadio.pitch);
}

void wac_StopRadio()
{
    if (WacRadio.channel) audio_StopChannel(WacRadio.channel);
    audio_StopSlot(RADIO_SLOT);
    if (WacRadio.wave) audio_FreeSound(WacRadio.wave);
    WacRadio = RadioVoice {};
}

void wac_PlayRadioWave(SoundTrigger* trigger, const Dcb* speaker)
{
    if (!trigger) return;
    if (WacRadio.channel) {
        // A wave still plays: the message is heard where its speaker stands.
        if (speaker) {
            const FixedVec at = { speaker->place.x, speaker->place.y, speaker->place.z };
            snd_PlayAtObject(trigger, &at, speaker);
        }
        return;
    }
    wac_StopRadio();
    uint32_t pitch = 0x10000;
    int32_t volume = 255, band = 0;
    SoundObject* sound = sndtrig_PickSound(trigger, &pitch, &volume, &band);
    if (!sound) return;
    WacRadio.source = speaker;
    WacRadio.talker = speaker;
    WacRadio.pitch = (int32_t)pitch;
    WacRadio.volume = volume;
    WacRadio.range = snd_TriggerRange(trigger);
    // The trigger's sound belongs to its set: the voice does not free it.
    wac_StartRadioWave(sound);
}

int32_t wac_PlayFileWave(const char* file, const Dcb* source, const Dcb* talker, int32_t rangeUnits)
{
    wac_StopRadio();
    if (!netgame_HasLocalPlayer() || !file || !file[0]) return 1;
    SoundObject* sound = audio_LoadSound(file);
    if (!sound) return 1;
    WacRadio.wave = sound;
    WacRadio.source = source;
    WacRadio.talker = talker;
    WacRadio.pitch = 0x10000;
    WacRadio.range
        = (int32_t)((int64_t)rangeUnits * 65536 > INT32_MAX ? INT32_MAX : (int64_t)rangeUnits * 65536);
    WacRadio.volume = (GameSettings.DialogueLevel * 210 + 128) / 256;
    wac_StartRadioWave(sound);
    return 0;
}

void wac_UpdateRadio()
{
    if (!WacRadio.channel) return;
    const Dcb* s = WacRadio.source;
    // A source that left the world or died silences its wave.
    if (s && (dcb_NetIndex(s) < 0 || !s->type_index || !s->def || (s->flags & DCB_NOT_ALIVE))) {
        audio_StopChannel(WacRadio.channel);
        WacRadio.channel = 0;
        WacRadio.source = nullptr;
        WacRadio.talker = nullptr;
        return;
    }
    if (!audio_IsPlaying(WacRadio.channel)) {
        WacRadio.channel = 0;
        if (WacRadio.wave) audio_FreeSound(WacRadio.wave);
        WacRadio.wave = nullptr;
        return;
    }
    int32_t distance, pan;
    DistanceAndPan(s, &distance, &pan);
    const int32_t pair = VolumePair(distance);
    audio_SetChannel(WacRadio.channel, pan, pair >> 8, pair & 0xFF, (uint32_t)WacRadio.pitch);
}
