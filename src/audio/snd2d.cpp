/*
 * Logs at most 24 characters; a null trigger logs an empty name.
 */
#include "audio/snd2d.h"

#include "audio/sndtrig.h"
#include "core/svclog.h"

void snd_Play2D(const SoundTrigger* trigger)
{
    svclog_Add("snd_Play2D %.24s", trigger ? trigger->name : "");
}
