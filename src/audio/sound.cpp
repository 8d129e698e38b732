// Stand-ins of the positional game sounds: see sound.h.
#include "audio/sound.h"

#include "audio/sndtrig.h"
#include "core/svclog.h"

void snd_ResetLoops(const char* name) { }

void snd_LoadVoiceBanks(const char* first, const char* second)
{
    svclog_Add("snd_LoadVoiceBanks %s %s", first, second);
}

void snd_ResetTables()
{
    svclog_Add("snd_ResetTables");
}

void snd_StopMissionSounds()
{
    svclog_Add("snd_StopMissionSounds");
}

void snd_StopGameSounds()
{
    svclog_Add("snd_StopGameSounds");
}

void snd_FreeVoiceBanks()
{
    svclog_Add("snd_FreeVoiceBanks");
}

void snd_TickDelayed()
{
    svclog_Add("snd_TickDelayed");
}

void snd_TickCooldowns()
{
    svclog_Add("snd_TickCooldowns");
}

void snd_UpdatePositional(int32_t updateCounter)
{
    svclog_Add("snd_UpdatePositional %d", updateCounter);
}

void snd_Play2D(const SoundTrigger* trigger)
{
    svclog_Add("snd_Play2D %.24s", trigger ? trigger->name : "");
}
